// What the program tells the scripted sessions under Xvfb, so that they wait for the state they check rather than for
// time. Off unless the environment variable HELMWARD_TEST_REPORTS names a file (read once); each report is then
// appended to that file as one line, in one write, so that a reader never sees half a line; the first line a run of
// the program writes is "started <process id>". The reports:
//   "chart <n> centre <longitude> <latitude> scale <denominator> rotation <hundredths> size <width>x<height>": the
//       main window has presented the n-th finished chart image that the render thread handed over, drawn for the
//       view it shows and the view's size in pixels (app/MainWindow.cpp); n counts from 1 in each run of the program;
//   "toast shown <text>", "toast hidden": the main window has presented a frame that shows the toast with the text
//       (UTF-8), or no toast after one (app/MainWindow.cpp);
//   "key <key> <0|1>": a test key (HELMWARD_TEST_KEYS) reached the overlays, and whether it acted;
//   "notices <count>", "corrections <count>": the cloud space's notice or correction list was loaded
//       (overlays/OverlayServices.cpp).
// Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Velkor {

// Whether reports are written: the environment names a report file, or a test has set a sink.
bool TestReportsOn();
// Writes the report (without its line end) when reports are on.
void ReportTestState(std::string_view report);

// Opens the report file at the path as the environment's is opened: for appending, made where missing, never through
// a link at its name (nor waiting on a pipe there); -1 with errno set where it cannot be.
int OpenTestReportFile(const std::string& path);

// Tests: where the reports go instead of the environment's file; an empty function goes back to the file.
using TestReportSink = std::function<void(std::string_view report)>;
void SetTestReportSink(TestReportSink sink);

// The finished chart images the render thread has handed over in this process: the shell's image-ready hook
// counts them. The count only grows.
void CountFinishedChartImage();
uint64_t FinishedChartImages();

}  // namespace Velkor
