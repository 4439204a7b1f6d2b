// An own course just west of north as the own GPS gives it, with two decimals: RMC sentences of 359.90, 359.97,
// 359.99 and 360.00 dispatched into the own-ship state, then read by the target card's time to go, the CPA layer's
// values (one render) and the sailing block's course. Each is a course (360.00 is north, 0.00), and none reads
// "360.0". The layer's values are compared with the navigation arithmetic on the same positions and the course the
// fix gave, along which she also crosses (a GPS gives no heading), which it must reproduce to a micrometre; a course
// 0.03 degrees off moves this DCPA by 0.6 m, its TCPA by 0.14 s and its BCR by 0.25 m.
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panels/main/BkParallel.h"
#include "panels/main/BkSail.h"
#include "panels/main/CardValueText.h"
#include "panels/main/ItemGroup.h"
#include "panels/main/ItemView.h"
#include "tests/panels/main/TargetCardBench.h"
#include "tests/support/AisWriter.h"
#include "traffic/NavigationGeometry.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::CardBench;
using TestSupport::CardTargetScript;

constexpr uint32_t kNorthTarget = 413000001;
constexpr uint16_t kNorthTenKnots = 5144;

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
        // The own fix: 31°N 122°E, 10 kn.
        DispatchSentence(TestSupport::NmeaSentence(std::string("GPRMC,080000,A,3100.0000,N,12200.0000,E,10.0,") +
                                                   c.field + ",010124,,"));
        double ownLongitude = 0.0;
        double ownLatitude = 0.0;
        double ownSpeed = 0.0;
        {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            ownLongitude = own.ownShip.longitude / 1e6;
            ownLatitude = own.ownShip.latitude / 1e6;
            ownSpeed = own.ownShip.sog;
            ASSERT_EQ(own.ownShip.sog, kNorthTenKnots);
        }

        // A target 1.5 nautical miles off on 010°, steering 270 at 10 kn: she crosses ahead.
        double latitude = 0.0;
        double longitude = 0.0;
        ASSERT_TRUE(
            CurrentTrafficEllipsoid().RhumbDirect(ownLatitude, ownLongitude, 10.0, 1.5 * 1852.0, latitude, longitude));
        CardTargetScript target;
        target.mmsi = kNorthTarget;
        target.longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
        target.latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
        target.sog = kNorthTenKnots;
        target.cog = 27000;
        target.heading = 27000;
        TestSupport::ScriptCardTarget(target);
        bench.card->ShowTarget(1, static_cast<int32_t>(kNorthTarget));
        ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
        bench.card->Refresh(static_cast<int32_t>(kNorthTarget));

        // The card's time to go, made good along the course.
        double bearing = 0.0;
        double range = 0.0;
        ASSERT_TRUE(CurrentTrafficEllipsoid().RhumbInverse(ownLatitude, ownLongitude, target.latitude / 1e6,
                                                           target.longitude / 1e6, bearing, range));
        const double timeToGo = UI::CardTimeToGo(range, bearing, c.course, ownSpeed / 1000.0);
        ASSERT_TRUE(std::isfinite(timeToGo));
        EXPECT_NEAR(bench.card->timeToGo, timeToGo, 1e-9);
        const UI::CardRowTexts time = UI::TimeToGoRowTexts(bench.card->range, bench.card->timeToGo);
        EXPECT_EQ(time.unit, L"min");
        EXPECT_NE(time.value, L"-.-");

        // The layer's values, worked out along the course the fix gave. A GPS gives no heading: the line she crosses
        // along is her course too (her record's heading is the 0 of its reset).
        double dcpa = 0.0;
        double tcpa = 0.0;
        double bcr = 0.0;
        double bct = 0.0;
        ComputeCpaTcpa(ownLongitude, ownLatitude, ownSpeed, c.course, c.course, target.longitude / 1e6,
                       target.latitude / 1e6, target.sog, 270.0, dcpa, tcpa, bcr, bct, CurrentTrafficEllipsoid());
        ASSERT_GT(tcpa, 0.0);
        EXPECT_NEAR(bench.card->dcpa, dcpa, 1e-6);
        EXPECT_NEAR(bench.card->tcpa, tcpa, 1e-6);
        EXPECT_NEAR(std::fabs(bench.card->bcr), std::fabs(bcr), 1e-6);
        EXPECT_GT(bench.card->bct, 0.0);

        // The sailing block's course: never "---" for a course, never "360.0".
        std::vector<int32_t> status;
        GetOwnShipStatus(status);
        UI::BkParallel row;
        UI::UpdateCourseRow(row, status);
        EXPECT_EQ(row.leftValue, c.sailing);
    }
}

}  // namespace
}  // namespace Velkor
