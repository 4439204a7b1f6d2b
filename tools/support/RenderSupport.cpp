/*
 * Starts the chart engine over a given chart folder and lets a caller wait until the main view is
 * drawn. The start builds a working folder, installs the services, starts the engine and loads the
 * catalogue, in that order. The wait polls state shared with the render thread, taking the view
 * mutex anew for each look.
 */
#include "tools/support/RenderSupport.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"

namespace Velkor::ToolSupport {

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return path;
    }
    return std::string(buffer.data()) + "/" + path;
}

bool StartChartEngineOver(const std::string& charts, const std::string& base, const char* name)
{
    const std::string working = base + "/" + name;
    // The link target must be absolute, since a relative one would be resolved from the working
    // folder. symlink also fails when "data" already exists, so each run needs a fresh base or
    // name.
    if (!EnsureFolder(working, false) ||
        ::symlink(AbsolutePath(charts).c_str(), (working + "/data").c_str()) != 0) {
        std::fprintf(stderr, "cannot prepare the working folder in %s\n", base.c_str());
        return false;
    }
    InstallChartEngineServices();
    if (!StartChartEngine(name, base, L"")) {
        std::fprintf(stderr, "the chart engine did not start\n");
        return false;
    }
    bool loaded = false;
    ApplySettingChange([&] { loaded = ChartSet::Instance().LoadCatalogFile(); });
    if (!loaded) {
        std::fprintf(stderr, "%s: no readable cells.cat\n", charts.c_str());
        StopChartEngine();
        return false;
    }
    return true;
}

bool MainViewRendered()
{
    ChartView& view = MainChartView();
    // Held while the render state is followed to its front image; the sleep between polls happens
    // outside it.
    std::lock_guard<std::mutex> guard(ViewMutex());
    const ViewRenderState* state = view.RenderState();
    return state != nullptr && !view.dirty.load() && state->layersCurrent.load() &&
           state->front->Image().HasBitmap();
}

bool WaitForMainViewRender(std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The time is tested first, so a limit of 0 returns false without looking at the view.
    while (std::chrono::steady_clock::now() < end) {
        if (MainViewRendered()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace Velkor::ToolSupport
