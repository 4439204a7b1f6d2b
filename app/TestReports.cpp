#include "app/TestReports.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace Velkor {

namespace {

std::mutex& SinkMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

TestReportSink& Sink()
{
    static TestReportSink* sink = new TestReportSink;
    return *sink;
}

// The report file named by the environment, opened for appending on first use; -1 when none is named or it cannot
// be opened. Never closed: reports may come until the process ends.
int ReportFile()
{
    static const int file = [] {
        const char* path = std::getenv("HELMWARD_TEST_REPORTS");
        if (path == nullptr || *path == '\0') {
            return -1;
        }
        return OpenTestReportFile(path);
    }();
    return file;
}

std::atomic<uint64_t> finishedChartImages{0};

}  // namespace

int OpenTestReportFile(const std::string& path)
{
    // Never through a link at its name, and never waiting on a pipe put there.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
}

bool TestReportsOn()
{
    {
        std::lock_guard<std::mutex> lock(SinkMutex());
        if (Sink()) {
            return true;
        }
    }
    return ReportFile() >= 0;
}

void ReportTestState(std::string_view report)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (const TestReportSink& sink = Sink()) {
        sink(report);
        return;
    }
    const int file = ReportFile();
    if (file < 0) {
        return;
    }
    // The process's first report says which run of the program the lines below it come from.
    static bool headed = false;
    std::string lines;
    if (!headed) {
        headed = true;
        lines = "started " + std::to_string(::getpid()) + "\n";
    }
    lines.append(report);
    lines += '\n';
    // One write per report on a file opened for appending: lines of other writers never cut into it.
    const char* at = lines.data();
    size_t left = lines.size();
    while (left > 0) {
        const ssize_t written = ::write(file, at, left);
        if (written <= 0) {
            return;
        }
        at += written;
        left -= static_cast<size_t>(written);
    }
}

void SetTestReportSink(TestReportSink sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

void CountFinishedChartImage()
{
    finishedChartImages.fetch_add(1);
}

uint64_t FinishedChartImages()
{
    return finishedChartImages.load();
}

}  // namespace Velkor
