#include "app/FrameLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "render/MainChartViewPaint.h"

namespace Velkor {

namespace {

// The open log and the path it was opened for; a path that could not be opened is not tried again.
struct OpenLog {
    std::string path;
    int file = -1;
} openLog;

// The log named by the environment now, opened on first use; -1 without one.
int LogFile()
{
    const char* path = std::getenv("HELMWARD_FRAME_LOG");
    if (path == nullptr || *path == '\0') {
        path = "";
    }
    if (openLog.path != path) {
        if (openLog.file >= 0) {
            ::close(openLog.file);
        }
        openLog.path = path;
        openLog.file = *path != '\0' ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    return openLog.file;
}

}  // namespace

std::string FrameLogLine(uint64_t monotonicNanoseconds, bool presented, const MainChartPaintReport& chart)
{
    const char* kind = !chart.painted ? "-" : chart.finished ? "1" : "0";
    const ViewTransform& t = chart.transform;
    char text[192];
    std::snprintf(text, sizeof(text), "paint %llu %d %s %.17g %.17g %.17g %d",
                  static_cast<unsigned long long>(monotonicNanoseconds), presented ? 1 : 0, kind, t.scale, t.offsetX,
                  t.offsetY, t.rotation);
    return text;
}

void LogPaint(uint64_t monotonicNanoseconds, bool presented, const MainChartPaintReport& chart)
{
    const int file = LogFile();
    if (file < 0) {
        return;
    }
    const std::string line = FrameLogLine(monotonicNanoseconds, presented, chart) + "\n";
    // One write per line, so that a reader never sees a line in two pieces; a failed write ends the log.
    if (::write(file, line.data(), line.size()) < 0) {
        ::close(file);
        openLog.file = -1;
    }
}

}  // namespace Velkor
