// What the runs of the real program with replayed traffic share: the program they start (another build through
// HELMWARD_TRAFFIC_PROGRAM), a sanitiser setting under which freed memory does not read as growth, and the memory
// figures of a process as /proc gives them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/xvfb/XvfbSession.h"

namespace Velkor::XvfbSession {

// A line of the process's status ("VmRSS:", "RssAnon:", "RssFile:") in KiB; -1 when absent.
inline int64_t StatusKiB(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtoll(line.c_str() + field.size(), nullptr, 10);
        }
    }
    return -1;
}

class TrafficRunTest : public XvfbRunTest {
protected:
    std::string ProgramPath() const override
    {
        const char* program = std::getenv("HELMWARD_TRAFFIC_PROGRAM");
        return program != nullptr ? program : HELMWARD_PROGRAM;
    }

    std::vector<std::string> Environment() const override
    {
        std::vector<std::string> environment = XvfbRunTest::Environment();
        for (std::string& entry : environment) {
            // A small quarantine, so that a sanitised program's freed memory does not read as growth.
            if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
                entry = "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16:abort_on_error=1";
            }
        }
        return environment;
    }
};

}  // namespace Velkor::XvfbSession
