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

// The log named by the environment now, opened on first use; -1 without one, or where a link (or anything but a file
// of its own that can be written) stands at its name.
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
        // Never through a link at its name: the environment names a file, not a place another account can turn.
        openLog.file = *path != '\0'
                           ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600)
                           : -1;
    }
    return openLog.file;
}

}  // namespace

std::string FrameLogLine(uint64_t monotonicNanoseconds, bool presented, const MainChartPaintReport& chart)
{
    const bool finished = chart.painted && chart.finished;
    const char* kind = !chart.painted ? "-" : finished ? "1" : "0";
    char fingerprint[20] = "-";
    if (finished && chart.fingerprint != 0) {
        std::snprintf(fingerprint, sizeof(fingerprint), "%016llx", static_cast<unsigned long long>(chart.fingerprint));
    }
    const ViewTransform& t = chart.transform;
    char text[224];
    std::snprintf(text, sizeof(text), "paint %llu %d %s %.17g %.17g %.17g %d %s",
                  static_cast<unsigned long long>(monotonicNanoseconds), presented ? 1 : 0, kind, t.scale, t.offsetX,
                  t.offsetY, t.rotation, fingerprint);
    return text;
}

bool FrameLogOpen()
{
    return LogFile() >= 0;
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
