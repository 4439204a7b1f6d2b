// The registration of the later subsystems' hooks (collected in rank order, registration order within a rank) and
// the process-wide objects built once in their fixed order, the later subsystems' among them.
#include "app/AppCoreHooks.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ProcessObjects.h"

namespace Velkor {
namespace {

std::vector<std::string>& Order()
{
    static std::vector<std::string> order;
    return order;
}

void AddNet(AppCoreHooks& hooks)
{
    Order().push_back("net");
    hooks.startNetworkThread = [] { Order().push_back("net thread"); };
}

void AddTraffic(AppCoreHooks& hooks)
{
    Order().push_back("traffic");
    hooks.startMonitorThread = [] { Order().push_back("monitor thread"); };
    hooks.buildProcessObjects = [] { Order().push_back("traffic objects"); };
}

void AddTrafficLater(AppCoreHooks& hooks)
{
    Order().push_back("traffic later");
    hooks.stopMonitorThread = [] { Order().push_back("monitor stopped"); };
}

TEST(AppCoreHooksTest, ContributorsAreCollectedInRankOrder)
{
    RegisterAppCoreHooks(9, &AddNet);
    RegisterAppCoreHooks(8, &AddTraffic);
    RegisterAppCoreHooks(8, &AddTrafficLater);
    RegisterAppCoreHooks(1, nullptr);
    const AppCoreHooks hooks = RegisteredAppCoreHooks();
    EXPECT_EQ(Order(), (std::vector<std::string>{"traffic", "traffic later", "net"}));
    ASSERT_TRUE(hooks.startNetworkThread);
    ASSERT_TRUE(hooks.startMonitorThread);
    ASSERT_TRUE(hooks.stopMonitorThread);
    EXPECT_FALSE(hooks.dropPlanPush);
    EXPECT_TRUE(hooks.settings.empty());

    // The process-wide objects: the shell's and the engine's first, then the later subsystems', once.
    Order().clear();
    SetAppCoreHooks(hooks);
    BuildProcessObjects();
    BuildProcessObjects();
    SetAppCoreHooks({});
    EXPECT_EQ(Order(), (std::vector<std::string>{"traffic objects"}));
    EXPECT_EQ(BuiltProcessObjects(),
              (std::vector<std::string>{"position results flag", "portrayal settings", "engine clock",
                                        "WGS-84 ellipsoid", "view mutex and main chart view", "later subsystems",
                                        "ruler", "settings record", "composite style lists", "chart edit record"}));
}

}  // namespace
}  // namespace Velkor
