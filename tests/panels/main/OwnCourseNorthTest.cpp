// The own course as the own GPS gives it, with two decimals, and as it gives none. RMC sentences of 359.90, 359.97,
// 359.99 and 360.00 dispatched into the own-ship state, then read by the target card's time to go, the CPA layer's
// values (one render) and the sailing block's course: each is a course (360.00 is north, 0.00), and none reads
// "360.0". An RMC with an empty course field: no course, so under way nothing is worked out along one, and at rest
// none is needed.
//
// The expected values are worked out apart from the card and the layer, on the positions the records hold and the
// course the fix gave, along which she also crosses (a GPS gives no heading): the time to go from the exact rhumb
// line's range and bearing, the layer's values from plane vectors in rhumb-line polar coordinates
// (TestSupport::WorkEncounter, tests/support/ShipEncounter.h). Both sides work on the same stored positions, so they
// agree to a millimetre and a millisecond (tolerances 0.05 m and 0.01 s); a course 0.03 degrees off moves this DCPA
// by 0.6 m, its TCPA by 0.14 s and its BCR by 0.25 m.
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panels/main/BkParallel.h"
#include "panels/main/BkSail.h"
#include "panels/main/ItemGroup.h"
#include "panels/main/ItemView.h"
#include "tests/panels/main/TargetCardBench.h"
#include "tests/support/AisWriter.h"
#include "tests/support/ShipEncounter.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::CardBench;
using TestSupport::CardTargetScript;
using TestSupport::TrafficRhumb;

constexpr uint32_t kNorthTarget = 413000001;
constexpr uint16_t kNorthTenKnots = 5144;
constexpr double kNorthSpeed = 5.144;  // m/s: 10 knots as the records store it
// The agreement of two computations on the same stored positions: metres and seconds.
constexpr double kSameMetres = 0.05;
constexpr double kSameSeconds = 0.01;

// The own ship as her record holds her.
struct OwnFix {
    GeoPoint position;
    uint16_t sog = 0;
    uint16_t cog = 0;
};

// The own GPS's fix at 31°N 122°E with the RMC speed and course fields given.
OwnFix DispatchOwnFix(const std::string& speed, const std::string& course)
{
    DispatchSentence(
        TestSupport::NmeaSentence("GPRMC,080000,A,3100.0000,N,12200.0000,E," + speed + "," + course + ",010124,,"));
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    return {{own.ownShip.longitude / 1e6, own.ownShip.latitude / 1e6}, own.ownShip.sog, own.ownShip.cog};
}

// A target 1.5 nautical miles off the own ship on 010°, steering 270 at 10 kn, put into the table and onto the card;
// one render of the layer, then the card's refresh. Her position as the table holds it.
GeoPoint ShowCrosser(CardBench& bench, const GeoPoint& own)
{
    const GeoPoint placed = TrafficRhumb().Travel(own, 10.0, 1.5 * 1852.0);
    CardTargetScript target;
    target.mmsi = kNorthTarget;
    target.longitude = static_cast<int32_t>(std::lround(placed.longitude * 1e6));
    target.latitude = static_cast<int32_t>(std::lround(placed.latitude * 1e6));
    target.sog = kNorthTenKnots;
    target.cog = 27000;
    target.heading = 27000;
    TestSupport::ScriptCardTarget(target);
    bench.card->ShowTarget(1, static_cast<int32_t>(kNorthTarget));
    EXPECT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
    bench.card->Refresh(static_cast<int32_t>(kNorthTarget));
    return {target.longitude / 1e6, target.latitude / 1e6};
}

TEST(OwnCourseNorthTest, AnOwnCourseNearNorthIsACourseForTheCardTheLayerAndTheSailingBlock)
{
    struct Case {
        const char* field;  // the RMC course field
        double course;      // the course it is, degrees
        const char* sailing;
    };
    const Case cases[] = {
        {"359.90", 359.90, "359.9"},
        {"359.97", 359.97, "00.0"},
        {"359.99", 359.99, "00.0"},
        {"360.00", 0.0, "00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        CardBench bench;
        const OwnFix fix = DispatchOwnFix("10.0", c.field);
        ASSERT_EQ(fix.sog, kNorthTenKnots);
        const GeoPoint own = fix.position;
        const GeoPoint target = ShowCrosser(bench, own);

        // The card's time to go: her range over the speed she makes good towards the target along the course.
        double range = 0.0;
        double bearing = 0.0;
        TrafficRhumb().Inverse(own, target, range, bearing);
        const double closing = kNorthSpeed * std::cos((bearing - c.course) * M_PI / 180.0);
        ASSERT_GT(closing, 0.0);
        EXPECT_NEAR(bench.card->timeToGo, range / closing, kSameSeconds);
        const UI::CardRowTexts time = UI::TimeToGoRowTexts(bench.card->range, bench.card->timeToGo);
        EXPECT_EQ(time.unit, L"min");
        EXPECT_NE(time.value, L"-.-");

        // The layer's values, worked out along the course the fix gave. A GPS gives no heading: the line she crosses
        // along is her course too (her record's heading is the 0 of its reset). The target crosses ahead.
        const TestSupport::Encounter expected = TestSupport::WorkEncounter(TrafficRhumb().Offset(own, target), c.course,
                                                                           kNorthSpeed, 270.0, kNorthSpeed, c.course);
        ASSERT_TRUE(expected.closestPoint);
        ASSERT_GT(expected.tcpa, 0.0);
        ASSERT_GT(expected.bcr, 0.0);
        ASSERT_GT(expected.bct, 0.0);
        EXPECT_NEAR(bench.card->dcpa, expected.dcpa, kSameMetres);
        EXPECT_NEAR(bench.card->tcpa, expected.tcpa, kSameSeconds);
        EXPECT_NEAR(bench.card->bcr, expected.bcr, kSameMetres);
        EXPECT_NEAR(bench.card->bct, expected.bct, kSameSeconds);

        // The sailing block's course: never "---" for a course, never "360.0".
        std::vector<int32_t> status;
        GetOwnShipStatus(status);
        UI::BkParallel row;
        UI::UpdateCourseRow(row, status);
        EXPECT_EQ(row.leftValue, c.sailing);
    }
}

// An RMC whose course field is empty gives no course: "not available", never north. Under way (10 kn) her motion is
// not known: the layer works nothing out for the target and the card reads "-.-" for DCPA, TCPA, BCR and BCT and for
// the time to go (taken as steering 000 it read the values of the 360.00 case above). At rest (SOG 0) she needs no
// course: the target's closest point is worked out from the target's motion alone, as at a berth, but without a
// heading line she has no bow crossing. The target's bearing and range show in both.
TEST(OwnCourseNorthTest, AnEmptyCourseIsNoCourseUnderWayAndNoneIsNeededAtRest)
{
    struct Case {
        const char* name;
        const char* speed;  // the RMC speed field, knots
        bool motionKnown;
    };
    const Case cases[] = {{"under way", "10.0", false}, {"at rest", "0.0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardBench bench;
        const OwnFix fix = DispatchOwnFix(c.speed, "");
        EXPECT_EQ(fix.cog, kCogLimit);
        const GeoPoint own = fix.position;
        const GeoPoint target = ShowCrosser(bench, own);
        double range = 0.0;
        double bearing = 0.0;
        TrafficRhumb().Inverse(own, target, range, bearing);
        EXPECT_EQ(UI::RangeRowTexts(bench.card->range), (UI::CardRowTexts{L"1.50", L"nm"}));
        EXPECT_NEAR(bench.card->range, range, kSameMetres);
        EXPECT_EQ(bench.card->bearingText, L"10.0");
        EXPECT_EQ(UI::TimeToGoRowTexts(bench.card->range, bench.card->timeToGo).value, L"-.-");

        double dcpa = 0.0;
        double tcpa = 0.0;
        double bcr = 0.0;
        double bct = 0.0;
        EXPECT_EQ(bench.layer->FindTargetCpa(kNorthTarget, dcpa, tcpa, bcr, bct), c.motionKnown);
        if (!c.motionKnown) {
            EXPECT_EQ(TestSupport::CardCpaRowsOf(*bench.card), TestSupport::NoCardCpaRows());
            continue;
        }
        // Only at rest is her motion known: she makes no way.
        const TestSupport::Encounter expected =
            TestSupport::WorkEncounter(TrafficRhumb().Offset(own, target), 0.0, 0.0, 270.0, kNorthSpeed, 0.0);
        ASSERT_TRUE(expected.closestPoint);
        EXPECT_NEAR(bench.card->dcpa, expected.dcpa, kSameMetres);
        EXPECT_NEAR(bench.card->tcpa, expected.tcpa, kSameSeconds);
        // But she has no heading line (a GPS gives no heading, and she gives no course): no bow crossing, "-.-" (taken
        // along 000 the card read 1.48 nm and 1.6 min, the values of the 360.00 case), while DCPA and TCPA show.
        const TestSupport::CardCpaRows rows = TestSupport::CardCpaRowsOf(*bench.card);
        EXPECT_EQ(rows.dcpa, (UI::CardValue{L"1.48", L"nm"}));
        EXPECT_EQ(rows.tcpa, (UI::CardRowTexts{L"1.6", L"min"}));
        EXPECT_EQ(rows.bcr, (UI::CardValue{L"-.-", L""}));
        EXPECT_EQ(rows.bct, (UI::CardRowTexts{L"-.-", L""}));
    }
}

}  // namespace
}  // namespace Velkor
