// The frame log: while the environment variable HELMWARD_FRAME_LOG names a file, the main window appends one line to
// it for every paint, so that a program watching from outside (the frame latency benchmark) can tell when a new view
// reached the screen and whether it showed the finished chart or the old picture moved or scaled in its place while
// the new chart was being drawn:
//
//   paint <monotonic ns> <presented> <chart> <scale> <x offset> <y offset> <rotation>
//
// The time is the monotonic clock's (CLOCK_MONOTONIC): of a presented frame, once the window system had taken it;
// else of the end of the paint. presented is 1 when the frame went to the window, 0 when it equalled the frame the
// window shows already (so the screen showed this picture before). chart is 1 for the finished chart of the transform, 0 for the stand-in
// picture, - when the paint drew no chart. Scale (pixels per metre), offsets (pixels) and rotation (hundredths of a
// degree) are the transform the chart was painted for, the numbers with 17 significant digits, so that two lines
// compare equal exactly when the transforms were equal.
//
// UI thread only. Without the variable nothing is written. The variable is read at every paint: the file is opened
// when it first names it (and appended to), closed when it names another or none; a file that cannot be opened is
// not tried again while the variable names it.
#pragma once

#include <cstdint>
#include <string>

namespace Velkor {

struct MainChartPaintReport;

// One line of the log, without its line end.
std::string FrameLogLine(uint64_t monotonicNanoseconds, bool presented, const MainChartPaintReport& chart);

// Appends the line of a paint to the log named by HELMWARD_FRAME_LOG; nothing without it.
void LogPaint(uint64_t monotonicNanoseconds, bool presented, const MainChartPaintReport& chart);

}  // namespace Velkor
