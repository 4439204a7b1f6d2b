// The shell's view of the traffic stores: once installed, it reads the own ship with its source mode and heading,
// the picked target and the orientation from the traffic's own stores.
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
        // Afresh, whatever an earlier test of the process left: a course held only until a tick gone by would be
        // given up at the reading.
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.Reset();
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

// The own ship's heading that head up turns the view to comes from the traffic: her transponder's heading while she
// is its record and it reports one (up to 359.00), else her course (up to 359.99), else none.
TEST(ShellTrafficLinkTest, TheOwnHeadingIsTheTransponderHeadingElseTheCourse)
{
    InstallShellTraffic();
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.Reset();
    }
    struct Case {
        SourceMode mode;
        uint16_t heading;
        uint16_t cog;
        bool known;
        double degrees;
    };
    const Case cases[] = {
        {SourceMode::OwnAis, 51100, 12000, true, 120.0},   // heading not available: the course
        {SourceMode::OwnAis, 35900, 12000, true, 359.0},   // the largest heading taken
        {SourceMode::OwnAis, 9000, 12000, true, 90.0},     // the transponder's heading
        {SourceMode::OwnGps, 9000, 12500, true, 125.0},    // own GPS: the course, whatever the heading field holds
        {SourceMode::OwnGps, 0, 36000, false, 0.0},        // own GPS without a course: none
        {SourceMode::OwnAis, 35950, 36000, false, 0.0},    // a heading above 359 and no course: none
        {SourceMode::OwnAis, 35950, 35999, true, 359.99},  // the course up to 359.99
        {SourceMode::OwnAis, 20000, 36000, true, 200.0},   // a reported heading needs no course
        {SourceMode::OwnGps, 0, 65535, false, 0.0},        // a course beyond the records' limits: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        SCOPED_TRACE(c.cog);
        {
            std::lock_guard<std::mutex> lock(own.Mutex());
            own.ownShip.latitude = 31000000;
            own.ownShip.longitude = 122000000;
            own.ownShip.heading = c.heading;
            own.ownShip.cog = c.cog;
        }
        own.sourceMode.store(c.mode);
        const ShipReading reading = CurrentShellTraffic().OwnShip();
        EXPECT_EQ(reading.headingKnown, c.known);
        if (c.known) {
            EXPECT_NEAR(reading.headingDegrees, c.degrees, 1e-9);
        }
    }
    {
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.Reset();
    }
    own.sourceMode.store(SourceMode::None);
    SetShellTraffic(nullptr);
}

}  // namespace
}  // namespace Velkor
