// Range, bearing and time to go; CPA, TCPA and bow crossing; point-to-segment distances.
#include "traffic/NavigationGeometry.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/Ellipsoid.h"
#include "base/GeometryTypes.h"
#include "tests/support/ShipEncounter.h"

namespace Velkor {
namespace {

constexpr double kLatitude = 30.0;
constexpr double kLongitude = 122.0;
constexpr double kTenKnots = 5144.0;  // mm/s

// The position reached from the reference position along a rhumb line (GeographicLib's exact rhumb line on the
// WGS-84 shape, not our ellipsoid's arithmetic).
GeoPoint Along(double course, double distance)
{
    static const TestSupport::ExactRhumb rhumb(DefaultEllipsoid());
    return rhumb.Travel({kLongitude, kLatitude}, course, distance);
}

TEST(RangeBearingTest, PointAheadOfAStationaryShip)
{
    RangeBearingResult result;
    const GeoPoint point = Along(0.0, 1000.0);
    result.latitude = point.latitude;
    result.longitude = point.longitude;
    ComputeRangeBearingTimeToGo(kLongitude, kLatitude, 0.0, 0.0, 0.0, result, DefaultEllipsoid());
    EXPECT_NEAR(result.range, 1000.0, 1e-6);
    EXPECT_NEAR(result.course, 0.0, 1e-9);
    EXPECT_NEAR(result.relativeBearing, 0.0, 1e-9);
    EXPECT_EQ(result.timeToGo, kNoTimeToGo);
}

TEST(RangeBearingTest, TimeToGoByClosingSpeed)
{
    struct Case {
        double course;  // of the ship; the point lies due east
        double distance;
        double speed;
        int32_t timeToGo;
    };
    const Case cases[] = {
        {90.0, 1852.0, kTenKnots, 360},           // straight at it: 1852 / 5.144 = 360.03 s
        {0.0, 1852.0, kTenKnots, kNoTimeToGo},    // 90 degrees off: not closing
        {270.0, 1852.0, kTenKnots, kNoTimeToGo},  // away from it
        {90.0, 926000.0, 257.0, kNoTimeToGo},     // 500 NM at half a knot: about 3603000 s, beyond 30 days
        {150.0, 1000.0, 2000.0, 1000},            // 60 degrees off: closing at 1 m/s
    };
    for (const Case& c : cases) {
        RangeBearingResult result;
        const GeoPoint point = Along(90.0, c.distance);
        result.latitude = point.latitude;
        result.longitude = point.longitude;
        ComputeRangeBearingTimeToGo(kLongitude, kLatitude, c.speed, c.course, c.course, result, DefaultEllipsoid());
        EXPECT_NEAR(result.range, c.distance, 1e-5);
        EXPECT_EQ(result.timeToGo, c.timeToGo) << c.course << " " << c.distance;
    }
}

TEST(RangeBearingTest, RelativeBearingRange)
{
    struct Case {
        double heading;
        double course;  // to the point
        double relative;
    };
    const Case cases[] = {
        {350.0, 10.0, 20.0}, {10.0, 350.0, -20.0}, {0.0, 180.0, 180.0}, {-90.0, 0.0, 90.0}, {720.0, 359.0, -1.0},
    };
    for (const Case& c : cases) {
        RangeBearingResult result;
        const GeoPoint point = Along(c.course, 5000.0);
        result.latitude = point.latitude;
        result.longitude = point.longitude;
        ComputeRangeBearingTimeToGo(kLongitude, kLatitude, 0.0, c.heading, 0.0, result, DefaultEllipsoid());
        EXPECT_NEAR(result.course, c.course, 1e-7);
        EXPECT_NEAR(result.relativeBearing, c.relative, 1e-7) << c.heading << " " << c.course;
    }
}

TEST(RangeBearingTest, LatitudeOutOfRangeKeepsRangeAndCourse)
{
    RangeBearingResult result;
    result.latitude = 95.0;
    result.range = 12.0;
    result.course = 34.0;
    ComputeRangeBearingTimeToGo(kLongitude, kLatitude, 1000.0, 0.0, 0.0, result, DefaultEllipsoid());
    EXPECT_EQ(result.range, 12.0);
    EXPECT_EQ(result.course, 34.0);
}

// An independent CPA: both ships in the local plane of A (B's offset from its bearing and distance), velocities as
// vectors, the classic closest approach of the relative motion, and the bow crossing as the intersection of B's
// relative track with A's heading line (TestSupport::WorkEncounter, tests/support/ShipEncounter.h), kept when it lies
// ahead of A, in the future and within kFarthestBowCrossing. The method under test works in the same plane from rhumb
// distance and course with angles instead, so the two agree to the rhumb-line accuracy (relative 1e-9 on 10 km,
// about 1e-5 m). Speeds are mm/s, as the records store them.
struct Independent {
    double cpa = 0.0;
    double tcpa = 0.0;
    bool crossesAhead = false;
    double crossingRange = 0.0;
    double crossingTime = 0.0;
};

Independent Solve(double speedA, double courseA, double headingA, double bearing, double distance, double speedB,
                  double courseB)
{
    const TestSupport::PlaneVector unit = TestSupport::CourseUnit(bearing);
    const TestSupport::Encounter encounter = TestSupport::WorkEncounter(
        {unit.east * distance, unit.north * distance}, courseA, speedA / 1000.0, courseB, speedB / 1000.0, headingA);
    Independent out;
    out.cpa = encounter.dcpa;
    out.tcpa = encounter.tcpa;
    // A relative track parallel to the heading line meets it nowhere (time and range not finite), one all but
    // parallel only far off (time or range huge): these comparisons drop both.
    const double time = encounter.relativeTime;
    const double along = encounter.bcr;
    if (time > 0.0 && along > 0.0 && along <= kFarthestBowCrossing) {
        out.crossesAhead = true;
        out.crossingRange = along;
        out.crossingTime = time;
    }
    return out;
}

TEST(CpaTest, AgreesWithAnIndependentComputation)
{
    struct Case {
        const char* name;
        double speedA, courseA, headingA;
        double bearing, distance;  // of B from A
        double speedB, courseB;
        bool crossing;  // B crosses ahead of A
    };
    const Case cases[] = {
        {"crossing from starboard", kTenKnots, 0, 0, 45, 3000, 6000, 270, true},
        {"crossing from port", kTenKnots, 0, 0, 330, 4000, 8000, 100, true},
        {"fine crossing from starboard", kTenKnots, 0, 0, 20, 5000, 4000, 240, true},
        {"crossing, own ship heading 060", 6000, 60, 60, 90, 4000, 5000, 320, true},
        {"crossing, heading off the course", 6000, 60, 65, 90, 4000, 5000, 320, true},
        {"crossing astern from port", kTenKnots, 0, 0, 315, 4000, 5000, 90, false},
        {"head-on", kTenKnots, 0, 0, 0, 10000, kTenKnots, 180, false},
        {"head-on, passing to starboard", kTenKnots, 0, 0, 5, 6000, kTenKnots, 180, false},
        {"overtaking from astern", kTenKnots, 0, 0, 180, 2000, 8000, 0, false},
        {"overtaking, converging from astern", kTenKnots, 0, 0, 170, 3000, 9000, 5, false},
        {"opening", kTenKnots, 0, 0, 90, 1000, 3000, 90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeoPoint b = Along(c.bearing, c.distance);
        double cpa = -1.0, tcpa = -1.0, range = -1.0, time = -1.0;
        EXPECT_TRUE(ComputeCpaTcpa(kLongitude, kLatitude, c.speedA, c.courseA, c.headingA, b.longitude, b.latitude,
                                   c.speedB, c.courseB, cpa, tcpa, range, time, DefaultEllipsoid()));
        const Independent expected = Solve(c.speedA, c.courseA, c.headingA, c.bearing, c.distance, c.speedB, c.courseB);
        EXPECT_NEAR(cpa, expected.cpa, 1e-3);
        EXPECT_NEAR(tcpa, expected.tcpa, 1e-3);
        EXPECT_EQ(expected.crossesAhead, c.crossing);
        if (c.crossing) {
            EXPECT_NEAR(range, expected.crossingRange, 1e-3);
            EXPECT_NEAR(time, expected.crossingTime, 1e-3);
        } else {
            EXPECT_EQ(range, 0.0);
            EXPECT_EQ(time, 0.0);
        }
    }
}

TEST(CpaTest, ReciprocalCoursesOnAMeridian)
{
    const GeoPoint b = Along(0.0, 10000.0);
    double cpa = -1.0, tcpa = -1.0, range = -1.0, time = -1.0;
    EXPECT_TRUE(ComputeCpaTcpa(kLongitude, kLatitude, kTenKnots, 0.0, 0.0, b.longitude, b.latitude, kTenKnots, 180.0,
                               cpa, tcpa, range, time, DefaultEllipsoid()));
    EXPECT_NEAR(cpa, 0.0, 1e-6);
    EXPECT_NEAR(tcpa, 10000.0 / (2 * 5.144), 1e-3);  // about 972 s
}

TEST(CpaTest, NoRelativeMotionGivesTheDistanceAndFalse)
{
    const GeoPoint astern = Along(180.0, 1500.0);
    struct Case {
        double speedA, speedB;
    };
    for (const Case c : {Case{kTenKnots, kTenKnots}, Case{0.0, 0.0}}) {
        double cpa = -1.0, tcpa = -1.0, range = -1.0, time = -1.0;
        EXPECT_FALSE(ComputeCpaTcpa(kLongitude, kLatitude, c.speedA, 0.0, 0.0, astern.longitude, astern.latitude,
                                    c.speedB, 0.0, cpa, tcpa, range, time, DefaultEllipsoid()));
        EXPECT_NEAR(cpa, 1500.0, 1e-5);
        EXPECT_EQ(tcpa, 0.0);
        EXPECT_EQ(range, 0.0);
        EXPECT_EQ(time, 0.0);
    }
}

TEST(CpaTest, SamePositionGivesZeros)
{
    double cpa = -1.0, tcpa = -1.0, range = -1.0, time = -1.0;
    EXPECT_TRUE(ComputeCpaTcpa(kLongitude, kLatitude, kTenKnots, 0.0, 0.0, kLongitude + 5e-7, kLatitude, 1000.0, 90.0,
                               cpa, tcpa, range, time, DefaultEllipsoid()));
    EXPECT_EQ(cpa, 0.0);
    EXPECT_EQ(tcpa, 0.0);
}

TEST(CpaTest, OpeningTargetStillGetsItsBowCrossing)
{
    // B lies ahead to starboard and runs away north-west faster than A closes: opening, but its track crosses
    // A's heading line ahead.
    const GeoPoint b = Along(30.0, 2000.0);
    double cpa = -1.0, tcpa = -1.0, range = -1.0, time = -1.0;
    EXPECT_TRUE(ComputeCpaTcpa(kLongitude, kLatitude, 1000.0, 0.0, 0.0, b.longitude, b.latitude, 8000.0, 330.0, cpa,
                               tcpa, range, time, DefaultEllipsoid()));
    EXPECT_NEAR(cpa, 2000.0, 1e-5);
    EXPECT_EQ(tcpa, 0.0);
    const Independent expected = Solve(1000.0, 0.0, 0.0, 30.0, 2000.0, 8000.0, 330.0);
    ASSERT_TRUE(expected.crossesAhead);
    EXPECT_NEAR(range, expected.crossingRange, 1e-3);
    EXPECT_NEAR(time, expected.crossingTime, 1e-3);
}

TEST(CpaTest, CrossingBeyondFiftyMilesIsNotReported)
{
    // B abeam, overtaking fast on a course a tenth of a degree to port: its relative track meets A's heading line
    // about 516 km ahead.
    const GeoPoint b = Along(90.0, 1000.0);
    double cpa = -1.0, tcpa = -1.0, range = -1.0, time = -1.0;
    EXPECT_TRUE(ComputeCpaTcpa(kLongitude, kLatitude, 1000.0, 0.0, 0.0, b.longitude, b.latitude, 10000.0, 359.9, cpa,
                               tcpa, range, time, DefaultEllipsoid()));
    EXPECT_EQ(range, 0.0);
    EXPECT_EQ(time, 0.0);
    // A little less fine, and it crosses within the limit.
    EXPECT_TRUE(ComputeCpaTcpa(kLongitude, kLatitude, 1000.0, 0.0, 0.0, b.longitude, b.latitude, 10000.0, 355.0, cpa,
                               tcpa, range, time, DefaultEllipsoid()));
    const Independent expected = Solve(1000.0, 0.0, 0.0, 90.0, 1000.0, 10000.0, 355.0);
    ASSERT_TRUE(expected.crossesAhead);
    EXPECT_NEAR(range, expected.crossingRange, 1e-3);
}

TEST(SegmentTest, PointToSegmentDistance)
{
    struct Case {
        PlanePoint p;
        double distance;
        PlanePoint foot;
        int result;
    };
    const PlanePoint a{0.0, 0.0};
    const PlanePoint b{10.0, 0.0};
    const Case cases[] = {
        {{5.0, 3.0}, -3.0, {5.0, 0.0}, 0},  {{5.0, -3.0}, 3.0, {5.0, 0.0}, 0},  {{-5.0, 3.0}, -3.0, {-5.0, 0.0}, -1},
        {{15.0, 0.0}, 0.0, {15.0, 0.0}, 1}, {{0.0, 2.0}, -2.0, {0.0, 0.0}, -1}, {{10.0, -1.0}, 1.0, {10.0, 0.0}, 1},
    };
    for (const Case& c : cases) {
        double distance = 99.0;
        PlanePoint foot{99.0, 99.0};
        EXPECT_EQ(PointToSegmentDistance(c.p, a, b, distance, foot), c.result) << c.p.x << " " << c.p.y;
        EXPECT_DOUBLE_EQ(distance, c.distance);
        EXPECT_DOUBLE_EQ(foot.x, c.foot.x);
        EXPECT_DOUBLE_EQ(foot.y, c.foot.y);
    }
    double distance = 0.0;
    PlanePoint foot;
    EXPECT_EQ(PointToSegmentDistance({3.0, 4.0}, a, {1e-7, 0.0}, distance, foot), -1);
    EXPECT_DOUBLE_EQ(distance, 5.0);
    EXPECT_EQ(foot.x, 0.0);
}

TEST(SegmentTest, DistanceToSegment)
{
    const PlanePoint a{0.0, 0.0};
    const PlanePoint b{10.0, 0.0};
    EXPECT_DOUBLE_EQ(DistanceToSegment({-5.0, 3.0}, a, b), std::sqrt(34.0));
    EXPECT_DOUBLE_EQ(DistanceToSegment({5.0, -3.0}, a, b), 3.0);
    EXPECT_DOUBLE_EQ(DistanceToSegment({13.0, 4.0}, a, b), 5.0);
    EXPECT_DOUBLE_EQ(DistanceToSegment({3.0, 4.0}, a, a), 5.0);
}

TEST(AngleTest, Normalisation)
{
    EXPECT_EQ(Norm360(360.0), 0.0);
    EXPECT_EQ(Norm360(-90.0), 270.0);
    EXPECT_LT(Norm360(-1e-20), 360.0);
    EXPECT_EQ(Norm180(180.0), -180.0);
    EXPECT_EQ(Norm180(179.0), 179.0);
    EXPECT_EQ(Norm180(-181.0), 179.0);
}

}  // namespace
}  // namespace Velkor
