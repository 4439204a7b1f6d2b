// The hooks in use (set whole, read back, emptied) and the process-wide objects: the shell's and the engine's first,
// then the later subsystems' groups in the folder order, then the shell's records, each built once.
#include "app/AppCoreHooks.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ProcessObjects.h"

namespace Velkor {
namespace {

TEST(AppCoreHooksTest, TheInstalledSetIsTheOneInUseUntilItIsReplaced)
{
    int started = 0;
    AppCoreHooks hooks;
    hooks.network.startNetworkThread = [&started] { ++started; };
    SetAppCoreHooks(hooks);
    ASSERT_TRUE(CurrentAppCoreHooks().network.startNetworkThread);
    CurrentAppCoreHooks().network.startNetworkThread();
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(CurrentAppCoreHooks().traffic.startMonitorThread);
    SetAppCoreHooks({});
    EXPECT_FALSE(CurrentAppCoreHooks().network.startNetworkThread);
}

TEST(AppCoreHooksTest, TheGroupsBuildTheirObjectsInTheFolderOrder)
{
    std::vector<std::string> order;
    AppCoreHooks hooks;
    // Filled out of order, and the space group left empty: the order is the groups', not the filling's.
    hooks.cloud.buildProcessObjects = [&order] { order.push_back("cloud"); };
    hooks.network.buildProcessObjects = [&order] { order.push_back("network"); };
    hooks.traffic.buildProcessObjects = [&order] { order.push_back("traffic"); };
    std::vector<std::string> built{"earlier"};
    BuildHookedProcessObjects(hooks, built);
    EXPECT_EQ(order, (std::vector<std::string>{"traffic", "network", "cloud"}));
    EXPECT_EQ(built,
              (std::vector<std::string>{"earlier", "traffic", "network", "cloud configuration", "space", "overlays"}));
}

TEST(AppCoreHooksTest, TheProcessObjectsAreBuiltOnceInTheirOrder)
{
    BuildProcessObjects();
    const std::vector<std::string> first = BuiltProcessObjects();
    BuildProcessObjects();
    EXPECT_EQ(BuiltProcessObjects(), first);
    EXPECT_EQ(first, (std::vector<std::string>{"position results flag", "portrayal settings", "engine clock",
                                               "WGS-84 ellipsoid", "view mutex and main chart view", "traffic",
                                               "network", "cloud configuration", "space", "overlays", "ruler",
                                               "settings record", "composite style lists", "chart edit record"}));
}

}  // namespace
}  // namespace Velkor
