// The plan entries of a map-tips popup while the plan push's I/O thread replaces the plan list: the popup copies the
// list under the plan mutex and builds its entries from the copy, so every build shows one whole list.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ShellState.h"
#include "base/Clock.h"
#include "net/PlanPush.h"
#include "panels/main/MapTips.h"
#include "panels/main/MapTipsHost.h"
#include "panels/main/PilotView.h"
#include "render/ChartView.h"
#include "ui/uiWindowHost.h"

namespace UI {
namespace {

TEST(MapTipsThreads, EntriesAreBuiltFromOneWholePlanListWhileThePushReplacesIt)
{
    Velkor::FakeClock clock;
    Velkor::ScopedClock scopedClock(clock);
    Velkor::uiWindowHost host;
    host.Resize(1280, 800);
    host.root.displayScale = 0.2f;
    Velkor::SetMainViewSize(1280, 700);
    MapTipsServices& services = CurrentMapTipsServices();
    services.targetName = [](uint32_t) { return std::string("SHIP"); };
    services.startShipSearch = [](uint32_t) {};

    // Two lists: two plans of the ship named "一", or three named "二".
    const std::string two = R"({"items":[{"mmsi":1001,"planTime":1,"nameZH":"一"},)"
                            R"({"mmsi":1001,"planTime":2,"nameZH":"一"}]})";
    const std::string three = R"({"items":[{"mmsi":1001,"planTime":1,"nameZH":"二"},)"
                              R"({"mmsi":1001,"planTime":2,"nameZH":"二"},{"mmsi":1001,"planTime":3,"nameZH":"二"}]})";
    Velkor::ApplyPlanText(two);
    std::atomic<bool> done{false};
    std::thread push([&] {
        for (int i = 0; i < 2000 && !done.load(); ++i) {
            Velkor::ApplyPlanText(i % 2 == 0 ? three : two);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ShowMapTipsOn(host.root, 1001, 400, 400);
        std::vector<std::string> names;
        for (Velkor::uiView* child : host.root.rootGroup.children) {
            if (auto* entry = dynamic_cast<PilotView*>(child)) {
                names.push_back(entry->item.nameZH);
            }
        }
        const bool whole = names == std::vector<std::string>(2, "一") || names == std::vector<std::string>(3, "二");
        EXPECT_TRUE(whole) << i;
    }
    done.store(true);
    push.join();
    host.root.RemoveView(0, true);
    ResetMapTipsServices();
    Velkor::ApplyPlanText("[]");
}

}  // namespace
}  // namespace UI
