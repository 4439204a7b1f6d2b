// When a target is lost: the one judgement (traffic/TargetLoss.h) by her speed, the age of her last position report
// and the settings' lost time, for a record of every source, and her next report bringing her back.
//
// The bounds are worked here from the rule's own words, not from the code: 3 knots is 3 × 1852 / 3600 m/s =
// 1543.3 mm/s, so AIS's 30 tenths of a knot (kept as 1543 mm/s) are 3 knots or less and 31 tenths (1595 mm/s), or a GPS
// speed of 1544 mm/s, are above; 3 minutes are 180 s and 18 minutes 1080 s.
#include "traffic/TargetLoss.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/AisServerWriter.h"
#include "tests/traffic/TrafficFakes.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/ShipRecord.h"
#include "traffic/ShipUnits.h"

namespace Velkor {
namespace {

constexpr int64_t kLossNow = 1700000000;
constexpr uint16_t kLossTenKnots = 5144;
constexpr uint16_t kLossThreeKnotsAis = 1543;        // 30 tenths of a knot as AIS's are kept
constexpr uint16_t kLossJustAboveThreeKnots = 1544;  // 3.0013 knots
constexpr uint16_t kLossThreePointOneKnots = 1595;   // 31 tenths
constexpr uint16_t kLossSpeedNotAvailable = 52628;   // AIS's 1023
constexpr int64_t kLossThreeMinutes = 3 * 60;
constexpr int64_t kLossEighteenMinutes = 18 * 60;

TEST(TargetLossTest, BySpeedAgeAndTheSettingsLostTime)
{
    struct Case {
        const char* name;
        uint16_t sog;
        int64_t age;       // seconds since her last position report
        int64_t lostTime;  // the settings' lost time, seconds
        bool lost;
    };
    const Case cases[] = {
        {"10 kn, 3 min", kLossTenKnots, kLossThreeMinutes, 1200, false},
        {"10 kn, 3 min 1 s", kLossTenKnots, kLossThreeMinutes + 1, 1200, true},
        {"10 kn, 25 min", kLossTenKnots, 25 * 60, 1200, true},
        {"3.1 kn, 3 min", kLossThreePointOneKnots, kLossThreeMinutes, 1200, false},
        {"3.1 kn, 3 min 1 s", kLossThreePointOneKnots, kLossThreeMinutes + 1, 1200, true},
        {"just above 3 kn, 3 min 1 s", kLossJustAboveThreeKnots, kLossThreeMinutes + 1, 1200, true},
        {"3 kn, 3 min 1 s", kLossThreeKnotsAis, kLossThreeMinutes + 1, 1200, false},
        {"3 kn, 18 min", kLossThreeKnotsAis, kLossEighteenMinutes, 1200, false},
        {"3 kn, 18 min 1 s", kLossThreeKnotsAis, kLossEighteenMinutes + 1, 1200, true},
        {"at anchor, 10 min", 0, 10 * 60, 1200, false},
        {"at anchor, 18 min", 0, kLossEighteenMinutes, 1200, false},
        {"at anchor, 18 min 1 s", 0, kLossEighteenMinutes + 1, 1200, true},
        // The lost time of the settings where it is shorter: 10 minutes.
        {"at anchor, 10 min, lost time 10 min", 0, 10 * 60, 600, false},
        {"at anchor, 10 min 1 s, lost time 10 min", 0, 10 * 60 + 1, 600, true},
        {"10 kn, 3 min, lost time 10 min", kLossTenKnots, kLossThreeMinutes, 600, false},
        {"10 kn, 3 min 1 s, lost time 10 min", kLossTenKnots, kLossThreeMinutes + 1, 600, true},
        {"10 kn, 2 min 1 s, lost time 2 min", kLossTenKnots, 121, 120, true},
        // A lost time that is longer changes nothing; one of 0 or less is none.
        {"at anchor, 18 min 1 s, lost time 60 min", 0, kLossEighteenMinutes + 1, 3600, true},
        {"at anchor, 10 min, lost time 0", 0, 10 * 60, 0, false},
        {"10 kn, 3 min 1 s, lost time 0", kLossTenKnots, kLossThreeMinutes + 1, 0, true},
        // A speed not known is taken as under way.
        {"speed not known, 3 min", kLossSpeedNotAvailable, kLossThreeMinutes, 1200, false},
        {"speed not known, 3 min 1 s", kLossSpeedNotAvailable, kLossThreeMinutes + 1, 1200, true},
        // A report later than now (a playback clock put back) is not old.
        {"10 kn, report 5 min ahead", kLossTenKnots, -5 * 60, 1200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTargetLost(kLossNow - c.age, c.sog, kLossNow, c.lostTime), c.lost);
    }
    // A record without a position report (time 0) is not judged lost, however old "0" is.
    EXPECT_FALSE(IsTargetLost(0, kLossTenKnots, kLossNow, 1200));
}

// The record's form takes her time and SOG, and the lost time of the settings in force.
TEST(TargetLossTest, ARecordIsJudgedWithTheSettingsInForce)
{
    ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    const int32_t kept = settings.targetDeleteTime.load();
    ShipRecord ship(412000001);
    ship.sog = 0;
    ship.time = kLossNow - (10 * 60 + 1);
    settings.targetDeleteTime.store(1200);
    EXPECT_FALSE(IsTargetLost(ship, kLossNow));
    settings.targetDeleteTime.store(600);
    EXPECT_TRUE(IsTargetLost(ship, kLossNow));
    ship.sog = kLossTenKnots;
    ship.time = kLossNow - kLossThreeMinutes;
    EXPECT_FALSE(IsTargetLost(ship, kLossNow));
    ship.time = kLossNow - kLossThreeMinutes - 1;
    EXPECT_TRUE(IsTargetLost(ship, kLossNow));
    settings.targetDeleteTime.store(kept);
}

class TargetLossRecordTest : public testing::Test {
protected:
    TargetLossRecordTest() { clock_.SetCalendarSeconds(kLossNow); }

    FakeClock clock_;
    ScopedClock installed_{clock_};
    TestSupport::ScopedTimeZone zone_{"UTC0"};
    TestSupport::RecordingHistory history_;
    TestSupport::RecordingTable table_;
};

// An AIS server record says how old it is: a ship at 10 kn whose record was made 181 s before it arrived is lost as
// it arrives, one made 180 s before is not, until a second later.
TEST_F(TargetLossRecordTest, AnAisServerRecordIsJudgedByItsOwnAge)
{
    for (const int64_t age : {int64_t{180}, int64_t{181}}) {
        SCOPED_TRACE(age);
        TestSupport::ServerTarget record;
        record.dynamicFlag = 1;
        record.age = static_cast<uint64_t>(age);
        record.longitude = 121500000;
        record.latitude = 31250000;
        record.sog = kLossTenKnots;
        record.cog = 9000;
        record.heading = 9000;
        TestSupport::Bytes bytes;
        TestSupport::AppendTargetRecord(bytes, record, true);
        ShipRecord ship(412000001);
        size_t position = 0;
        ASSERT_TRUE(ship.ReadFromBatch(bytes, position, DefaultProjection(), true));
        const int64_t now = clock_.CalendarSeconds();
        EXPECT_EQ(IsTargetLost(ship.time, ship.sog, now, 1200), age > kLossThreeMinutes);
        EXPECT_TRUE(IsTargetLost(ship.time, ship.sog, now + (kLossThreeMinutes + 1 - age), 1200));
    }
}

// Lost after 3 min 1 s of silence at 10 kn, she is live again at her next position report, whatever its kind: the
// judgement keeps nothing of her silence.
TEST_F(TargetLossRecordTest, HerNextReportMakesHerLiveAgainAtOnce)
{
    ShipRecord ship(412000001);
    AisPositionReport report;
    report.mmsi = 412000001;
    report.sog = kLossTenKnots;
    report.cog = 9000;
    report.heading = 9000;
    report.longitude = 121500000;
    report.latitude = 31250000;
    ship.ApplyPositionReport(false, report, DefaultProjection());
    ASSERT_EQ(ship.time, kLossNow);
    clock_.AdvanceMilliseconds((kLossThreeMinutes + 1) * 1000);
    const int64_t silent = clock_.CalendarSeconds();
    ASSERT_EQ(silent, kLossNow + kLossThreeMinutes + 1);
    EXPECT_TRUE(IsTargetLost(ship.time, ship.sog, silent, 1200));

    report.longitude += 1000;
    ship.ApplyPositionReport(false, report, DefaultProjection());
    EXPECT_FALSE(IsTargetLost(ship.time, ship.sog, silent, 1200));

    // A class B report likewise.
    clock_.AdvanceMilliseconds((kLossThreeMinutes + 1) * 1000);
    const int64_t later = clock_.CalendarSeconds();
    EXPECT_TRUE(IsTargetLost(ship.time, ship.sog, later, 1200));
    AisClassBPosition classB;
    classB.mmsi = 412000001;
    classB.sog = kLossTenKnots;
    classB.cog = 9000;
    classB.heading = 9000;
    classB.longitude = report.longitude + 1000;
    classB.latitude = report.latitude;
    ship.ApplyShortPosition(false, classB, DefaultProjection());
    EXPECT_FALSE(IsTargetLost(ship.time, ship.sog, later, 1200));
}

}  // namespace
}  // namespace Velkor
