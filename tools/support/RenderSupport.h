// What the headless render programs share: the chart engine started over a chart folder (a working folder whose
// "data" links to it, the catalogue loaded through the setting-change path), and the test for a finished render of
// the main chart view.
#pragma once

#include <chrono>
#include <string>

namespace Velkor::ToolSupport {

// The path made absolute against the current folder (unchanged when it already is, or when that folder is unknown).
std::string AbsolutePath(const std::string& path);

// Makes "<base>/<name>" with "data" linked to the chart folder, installs the engine's services, starts the chart
// engine there and loads the chart folder's catalogue. False, after a message on stderr, when any step fails; the
// engine is then stopped again. Call StopChartEngine when done.
bool StartChartEngineOver(const std::string& charts, const std::string& base, const char* name);

// The render thread has finished the main chart view: not dirty, layers current, an image made.
bool MainViewRendered();
// Polls MainViewRendered every 5 ms until it holds (true) or the limit has passed (false).
bool WaitForMainViewRender(std::chrono::seconds limit);

}  // namespace Velkor::ToolSupport
