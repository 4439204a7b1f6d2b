// The fork-and-kill harness of the crash tests: a child process writes (a store, a layer, day files) and reports
// each completed step through a pipe as a fixed-size record; it is killed with SIGKILL a random time after its
// first report, so that the kill lands among writes however slowly the machine runs. The test then checks what the
// files hold against the last step reported.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Velkor::TestSupport {

struct KilledWriterRun {
    bool started = false;         // the pipe and the child were made
    bool reportedInTime = false;  // a first whole record arrived within the first-report wait
    bool killed = false;          // SIGKILL was sent to the child
    bool reaped = false;          // waitpid returned the child
    int status = 0;               // the child's wait status (WIFSIGNALED for a kill)
    std::string reports;          // the whole records that arrived, in order (a torn last record is left out)

    // The reports as records of type T (trivially copyable, of the size the run was given).
    template <typename T>
    std::vector<T> Records() const
    {
        std::vector<T> records(reports.size() / sizeof(T));
        if (!records.empty()) {
            std::memcpy(records.data(), reports.data(), records.size() * sizeof(T));
        }
        return records;
    }
};

// Forks a child that runs writer(reportFd) (writer must not return; if it does, the child ends with status 90),
// waits up to firstReportWait for its first record of recordSize bytes, then a further delay (kept to the
// microsecond, so that kills can be spread over a step shorter than a millisecond) while reading the records, kills
// the child with SIGKILL, reaps it and reads what it wrote before it died (until its end of the pipe
// closes).
KilledWriterRun RunWriterUntilKilled(const std::function<void(int reportFd)>& writer, size_t recordSize,
                                     std::chrono::microseconds delay,
                                     std::chrono::seconds firstReportWait = std::chrono::seconds(20));

}  // namespace Velkor::TestSupport
