// The shell's view of the traffic stores: once installed, it reads the own ship with its source mode, the picked target and the orientation from the traffic's own stores.
#include "program/ShellTrafficLink.h"

#include <mutex>

#include <gtest/gtest.h>

#include "app/ShellTraffic.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

TEST(ShellTrafficLinkTest, TheTrafficStoresAreTheShellsTraffic)
{
    SetShellTraffic(nullptr);
    EXPECT_FALSE(CurrentShellTraffic().OwnShip().Valid());
    InstallShellTraffic();
    ShellTraffic& traffic = CurrentShellTraffic();

    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.ownShip.latitude = 31000000;
        own.ownShip.longitude = 122000000;
        own.ownShip.x = 1000.0;
        own.ownShip.y = 2000.0;
        own.ownShip.cog = 4500;
        own.ownShip.heading = 51100;
    }
    own.sourceMode.store(SourceMode::OwnAis);
    own.orientationMode.store(OrientationMode::RouteUp);
    const ShipReading reading = traffic.OwnShip();
    EXPECT_TRUE(reading.Valid());
    EXPECT_DOUBLE_EQ(reading.x, 1000.0);
    EXPECT_EQ(reading.course, 4500);
    EXPECT_EQ(reading.heading, 51100);
    EXPECT_EQ(reading.sourceMode, 3);
    EXPECT_EQ(traffic.Orientation(), ChartOrientation::RouteUp);
    double x = 0.0;
    double y = 0.0;
    EXPECT_TRUE(traffic.OwnShipWorldPosition(x, y));
    EXPECT_DOUBLE_EQ(y, 2000.0);

    TargetTable& table = TargetTable::Instance();
    EXPECT_EQ(traffic.PickedMmsi(), kNoPickedMmsi);
    {
        std::lock_guard<std::mutex> lock(table.Mutex());
        ShipRecord* target = table.FindOrAdd(412000001);
        target->latitude = 30000000;
        target->longitude = 121000000;
        target->x = 5.0;
        table.pickedMmsi = 412000001;
    }
    EXPECT_EQ(traffic.PickedMmsi(), 412000001u);
    EXPECT_TRUE(traffic.PickedTarget().Valid());
    EXPECT_DOUBLE_EQ(traffic.PickedTarget().x, 5.0);

    table.Clear();
    {
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.Reset();
    }
    own.orientationMode.store(OrientationMode::Free);
    SetShellTraffic(nullptr);
}

}  // namespace
}  // namespace Velkor
