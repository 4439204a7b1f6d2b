// The own-ship track predictor: validity, filter feeding, pivot point, rate of turn and track prediction.
#include "traffic/ShipPredictor.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/Ellipsoid.h"

namespace Velkor {
namespace {

constexpr double kLength = 100.0;
constexpr double kBeam = 20.0;
constexpr double kStart = 1000.0;  // seconds
const GeoPoint kOrigin{122.0, 31.0};

const Ellipsoid& Wgs84()
{
    static const Ellipsoid ellipsoid = [] {
        Ellipsoid value;
        InitWgs84Ellipsoid(value);
        return value;
    }();
    return ellipsoid;
}

GeoPoint Travel(GeoPoint from, double course, double distance)
{
    GeoPoint to;
    EXPECT_TRUE(Wgs84().RhumbDirect(from.latitude, from.longitude, course, distance, to.latitude, to.longitude));
    return to;
}

// Course (degrees) and distance (metres) between two positions.
PointMotion Between(GeoPoint from, GeoPoint to)
{
    PointMotion out;
    EXPECT_TRUE(Wgs84().RhumbInverse(from.latitude, from.longitude, to.latitude, to.longitude, out.course, out.speed));
    return out;
}

double AngleDifference(double a, double b)
{
    double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
    return std::fabs(d);
}

// A predictor of a 100 x 20 m hull with the antenna at the midship centre.
struct Hull {
    Hull() { EXPECT_TRUE(predictor.Init(kLength, kBeam, 10.0, 50.0, 600.0, 1e-6)); }
    ShipPredictor predictor;
};

// Feeds a steady run straight along a course at a speed, one fix a second.
void RunStraight(ShipPredictor& predictor, double course, double speed, int seconds)
{
    for (int i = 0; i <= seconds; ++i) {
        const GeoPoint at = Travel(kOrigin, course, speed * i);
        predictor.AddFix(kStart + i, at.longitude, at.latitude, course);
    }
}

// A starboard turn: the hull's pivot point (along-fraction 0.7) runs clockwise on a circle of 300 m at 3 m/s,
// 0.01 rad/s or about 34.4 degrees a minute. Returns the antenna position and heading at a time.
struct Turn {
    static constexpr double kPivot = 0.7;
    static constexpr double kRadius = 300.0;
    static constexpr double kSpeed = 3.0;
    static constexpr double kDegreesPerSecond = kSpeed / kRadius * 57.29577951308232;
    static constexpr double kDegreesPerMinute = kDegreesPerSecond * 60.0;

    GeoPoint centre = kOrigin;

    double HeadingAt(double t) const { return std::fmod(90.0 + kDegreesPerSecond * t, 360.0); }
    GeoPoint PivotAt(double t) const { return Travel(centre, kDegreesPerSecond * t, kRadius); }
    GeoPoint AntennaAt(const ShipPredictor& p, double t) const
    {
        return HullPointPosition(kLength, kBeam, HeadingAt(t), {0.0, kPivot}, PivotAt(t), p.Antenna());
    }
    void Feed(ShipPredictor& p, double from, double to) const
    {
        for (double t = from; t <= to; t += 1.0) {
            const GeoPoint at = AntennaAt(p, t);
            p.AddFix(kStart + t, at.longitude, at.latitude, HeadingAt(t));
        }
    }
};

TEST(ShipPredictor, InitChecksTheDimensions)
{
    struct Case {
        double length, beam, fromPort, fromStern;
        bool valid;
    };
    const Case cases[] = {
        {100, 20, 20, 100, true},  // the antenna may sit on the starboard side and at the bow line
        {100, 20, 0, 0, true},    {100, 20, 21, 50, false},  {0, 20, 10, 50, false},     {100, 0, 0, 50, false},
        {100, 20, -1, 50, false}, {100, 20, 10, 101, false}, {100, 20, 10, -0.5, false},
    };
    for (const Case& c : cases) {
        ShipPredictor predictor;
        EXPECT_EQ(predictor.Init(c.length, c.beam, c.fromPort, c.fromStern, 600.0, 1e-6), c.valid)
            << c.length << " " << c.beam << " " << c.fromPort << " " << c.fromStern;
        EXPECT_EQ(predictor.valid, c.valid);
        EXPECT_EQ(predictor.length, c.length);
        EXPECT_EQ(predictor.fromStern, c.fromStern);
    }
}

TEST(ShipPredictor, StartsInvalidAndAnInvalidPredictorIsInert)
{
    ShipPredictor predictor;
    EXPECT_FALSE(predictor.valid);
    for (const KalmanFilterPtr& filter : predictor.filters) {
        ASSERT_TRUE(filter);
        EXPECT_DOUBLE_EQ(filter->observationNoise.data[0][0], 1e-6);  // noise 1 until real dimensions arrive
    }
    predictor.AddFix(kStart, kOrigin.longitude, kOrigin.latitude, 10.0);
    EXPECT_EQ(predictor.firstFixTime, 0.0);
    EXPECT_EQ(predictor.lastFixTime, 0.0);
    EXPECT_EQ(predictor.PredictedPoint(1).speed, 0.0);
    EXPECT_EQ(predictor.PivotPoint(), kUnknownEstimate);
    GeoPoint position;
    double heading = -1.0;
    EXPECT_FALSE(predictor.PredictTrack(kOrigin, 60.0, position, heading));
    EXPECT_EQ(heading, -1.0);
}

TEST(ShipPredictor, FirstFixSetsEveryFilterToItsHullPoint)
{
    Hull hull;
    ShipPredictor& p = hull.predictor;
    p.AddFix(kStart, kOrigin.longitude, kOrigin.latitude, 30.0);
    EXPECT_EQ(p.firstFixTime, kStart);
    EXPECT_EQ(p.lastFixTime, kStart);
    EXPECT_EQ(p.lastUpdateTime, kStart);
    EXPECT_EQ(p.heading, 30.0);
    EXPECT_EQ(p.rateOfTurn, 0.0);
    for (int i = 0; i < kHullPointCount; ++i) {
        const GeoPoint expected = HullPointPosition(kLength, kBeam, 30.0, p.Antenna(), kOrigin, kTrackedHullPoints[i]);
        const KalmanFilter& f = *p.filters[i];
        EXPECT_NEAR(f.stateEstimate.data[0][0], expected.latitude * 1000.0, 1e-9) << i;
        EXPECT_NEAR(f.stateEstimate.data[1][0], expected.longitude * 1000.0, 1e-9) << i;
        EXPECT_EQ(f.stateEstimate.data[2][0], 0.0) << i;
        EXPECT_EQ(f.stateTransition.data[0][2], 0.0) << i;  // observed with zero elapsed time
    }
}

TEST(ShipPredictor, FiltersUpdateOncePerSecondUnlessTheHeadingChanges)
{
    Hull hull;
    ShipPredictor& p = hull.predictor;
    p.AddFix(kStart, kOrigin.longitude, kOrigin.latitude, 30.0);
    const double before = p.filters[6]->stateEstimate.data[0][0];
    const GeoPoint moved = Travel(kOrigin, 30.0, 1.0);

    p.AddFix(kStart + 0.4, moved.longitude, moved.latitude, 30.0);
    EXPECT_EQ(p.filters[6]->stateEstimate.data[0][0], before);
    EXPECT_EQ(p.lastUpdateTime, kStart);
    EXPECT_EQ(p.lastFixTime, kStart + 0.4);

    p.AddFix(kStart + 0.4, moved.longitude, moved.latitude, 31.0);
    EXPECT_NE(p.filters[6]->stateEstimate.data[0][0], before);
    EXPECT_NEAR(p.filters[6]->stateTransition.data[0][2], 0.0004, 1e-15);
    EXPECT_EQ(p.lastUpdateTime, kStart + 0.4);
    EXPECT_EQ(p.heading, 31.0);
}

TEST(ShipPredictor, FixesThatAreNotNumbersAreIgnored)
{
    Hull hull;
    ShipPredictor& p = hull.predictor;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    p.AddFix(kStart, kOrigin.longitude, kOrigin.latitude, nan);
    p.AddFix(nan, kOrigin.longitude, kOrigin.latitude, 10.0);
    p.AddFix(kStart, nan, kOrigin.latitude, 10.0);
    p.AddFix(kStart, kOrigin.longitude, 95.0, 10.0);  // beyond the pole: the hull points cannot be placed
    EXPECT_EQ(p.firstFixTime, 0.0);
    RunStraight(p, 10.0, 4.0, 3);
    p.AddFix(kStart + 4.0, kOrigin.longitude, std::numeric_limits<double>::infinity(), 10.0);
    EXPECT_EQ(p.lastFixTime, kStart + 3.0);
    EXPECT_TRUE(std::isfinite(p.filters[0]->stateEstimate.data[0][0]));
}

TEST(ShipPredictor, AStraightRunHasNoPivotNoTurnAndNoPrediction)
{
    for (double course : {0.0, 45.0, 200.0}) {
        Hull hull;
        ShipPredictor& p = hull.predictor;
        RunStraight(p, course, 5.0, 30);
        EXPECT_EQ(p.PivotPoint(), kUnknownEstimate) << course;
        EXPECT_EQ(p.rateOfTurn, 0.0) << course;
        const PointMotion midship = p.PredictedPoint(kMidshipCentre);
        EXPECT_NEAR(midship.speed, 5.0, 0.05) << course;
        EXPECT_LT(AngleDifference(midship.course, course), 0.5) << course;
        GeoPoint position;
        double heading = 0.0;
        EXPECT_FALSE(p.PredictTrack(Travel(kOrigin, course, 150.0), 60.0, position, heading)) << course;
    }
}

TEST(ShipPredictor, PredictedPointRefusesOtherIndexes)
{
    Hull hull;
    RunStraight(hull.predictor, 90.0, 5.0, 5);
    for (int index : {7, -1, 100}) {
        const PointMotion motion = hull.predictor.PredictedPoint(index);
        EXPECT_EQ(motion.speed, 0.0) << index;
        EXPECT_EQ(motion.course, 0.0) << index;
    }
    EXPECT_GT(hull.predictor.PredictedPoint(0).speed, 4.0);
}

TEST(ShipPredictor, ATurnGivesPivotPointAndRateOfTurn)
{
    Hull hull;
    ShipPredictor& p = hull.predictor;
    Turn turn;
    turn.Feed(p, 0.0, 5.0);
    EXPECT_EQ(p.rateOfTurn, 0.0);  // not estimated until more than 5 s after the first fix
    turn.Feed(p, 6.0, 90.0);
    // The constant-velocity filters lag the turning velocities by a few seconds; the lag adds the same sideways
    // speed to bow and stern, which moves the estimated pivot forward of the true one but leaves their difference,
    // and so the rate of turn, close to the truth.
    const double pivot = p.PivotPoint();
    EXPECT_GT(pivot, Turn::kPivot);
    EXPECT_LT(pivot, 1.0);
    EXPECT_NEAR(p.rateOfTurn, Turn::kDegreesPerMinute, 0.05 * Turn::kDegreesPerMinute);

    // Sixty seconds ahead at the estimated rate: about 34 degrees further round the circle.
    const double now = 90.0;
    GeoPoint position;
    double heading = 0.0;
    ASSERT_TRUE(p.PredictTrack(turn.AntennaAt(p, now), 60.0, position, heading));
    EXPECT_LT(AngleDifference(heading, turn.HeadingAt(now + 60.0)), 2.0);
    const GeoPoint expected = HullPointPosition(kLength, kBeam, turn.HeadingAt(now + 60.0), {0.0, Turn::kPivot},
                                                turn.PivotAt(now + 60.0), {0.0, 0.5});
    EXPECT_LT(Between(position, expected).speed, 20.0);  // of some 180 m run
}

TEST(ShipPredictor, TurnsBeyondAFullCircleAreNotPredicted)
{
    Hull hull;
    ShipPredictor& p = hull.predictor;
    Turn turn;
    turn.Feed(p, 0.0, 30.0);
    ASSERT_NE(p.PivotPoint(), kUnknownEstimate);
    GeoPoint position;
    double heading = 0.0;
    const GeoPoint antenna = turn.AntennaAt(p, 30.0);
    EXPECT_FALSE(p.PredictTrack(antenna, 721.0, position, heading, 30.0));
    ASSERT_TRUE(p.PredictTrack(antenna, 720.0, position, heading, 30.0));
    EXPECT_NEAR(heading, p.heading, 1e-9);  // a whole turn comes back to the same heading
    EXPECT_FALSE(p.PredictTrack(antenna, 721.0, position, heading, -30.0));
}

TEST(ShipPredictor, ABasisTakenOncePredictsAsPredictTrackDoes)
{
    Hull hull;
    ShipPredictor& p = hull.predictor;
    Turn turn;
    turn.Feed(p, 0.0, 30.0);
    const GeoPoint antenna = turn.AntennaAt(p, 30.0);
    for (const double rate : {kUnknownEstimate, 30.0, -600.0}) {
        TrackPrediction basis;
        ASSERT_TRUE(p.TrackBasis(antenna, basis, rate));
        for (const double seconds : {0.0, 1.0, 35.0, 60.0, 720.0, 721.0}) {
            GeoPoint expected;
            double expectedHeading = 0.0;
            GeoPoint got;
            double gotHeading = 0.0;
            const bool predicted = p.PredictTrack(antenna, seconds, expected, expectedHeading, rate);
            ASSERT_EQ(basis.Predict(seconds, got, gotHeading), predicted) << rate << " " << seconds;
            if (predicted) {
                EXPECT_EQ(got.longitude, expected.longitude) << rate << " " << seconds;
                EXPECT_EQ(got.latitude, expected.latitude) << rate << " " << seconds;
                EXPECT_EQ(gotHeading, expectedHeading) << rate << " " << seconds;
            }
        }
    }
    // Without a fix there is no basis.
    Hull fresh;
    TrackPrediction none;
    EXPECT_FALSE(fresh.predictor.TrackBasis(antenna, none));
}

TEST(ShipPredictor, NoTurnWithAKnownPivotPredictsTheStraightRun)
{
    Hull hull;
    ShipPredictor& p = hull.predictor;
    Turn turn;
    // Within the first five seconds the pivot point is known while the estimated rate of turn is still 0.
    turn.Feed(p, 0.0, 4.0);
    ASSERT_NE(p.PivotPoint(), kUnknownEstimate);
    ASSERT_EQ(p.rateOfTurn, 0.0);
    const GeoPoint antenna = turn.AntennaAt(p, 4.0);
    const GeoPoint midshipNow = HullPointPosition(kLength, kBeam, p.heading, p.Antenna(), antenna, {0.0, 0.5});
    const PointMotion midship = p.PredictedPoint(kMidshipCentre);
    const double ahead = std::cos((midship.course - p.heading) * kDegreesToRadians) * midship.speed;
    ASSERT_GT(ahead, 0.0);

    for (double rate : {kUnknownEstimate, 0.0}) {
        GeoPoint position;
        double heading = 0.0;
        ASSERT_TRUE(p.PredictTrack(antenna, 60.0, position, heading, rate));
        EXPECT_TRUE(std::isfinite(position.longitude) && std::isfinite(position.latitude));
        EXPECT_EQ(heading, p.heading);
        const GeoPoint expected = Travel(midshipNow, p.heading, ahead * 60.0);
        EXPECT_LT(Between(position, expected).speed, 1e-3);

        // No time ahead: the midship centre where it is.
        ASSERT_TRUE(p.PredictTrack(antenna, 0.0, position, heading, rate));
        EXPECT_LT(Between(position, midshipNow).speed, 1e-3);
    }
}

TEST(ShipPredictor, HullPointPositions)
{
    const HullPoint midship{0.0, 0.5};
    // The point itself comes back unchanged.
    const GeoPoint same = HullPointPosition(kLength, kBeam, 77.0, midship, kOrigin, midship);
    EXPECT_EQ(same.longitude, kOrigin.longitude);
    EXPECT_EQ(same.latitude, kOrigin.latitude);

    struct Case {
        HullPoint point;
        double heading;
        double course;    // expected course from the reference
        double distance;  // expected distance, metres
    };
    const Case cases[] = {
        {{0.0, 1.0}, 0.0, 0.0, 50.0},                                        // bow: ahead
        {{0.0, 0.0}, 0.0, 180.0, 50.0},                                      // stern: astern
        {{0.5, 0.5}, 0.0, 90.0, 10.0},                                       // starboard beam
        {{-0.5, 0.5}, 0.0, 270.0, 10.0},                                     // port beam
        {{0.5, 1.0}, 90.0, 90.0 + 11.309932474020215, 50.99019513592785},    // starboard bow, heading east
        {{-0.5, 0.0}, 90.0, 270.0 + 11.309932474020215, 50.99019513592785},  // port stern, heading east
        {{0.0, 1.0}, 350.0, 350.0, 50.0},
    };
    for (const Case& c : cases) {
        const GeoPoint at = HullPointPosition(kLength, kBeam, c.heading, midship, kOrigin, c.point);
        const PointMotion got = Between(kOrigin, at);
        // The rhumb-line round trip of the foundation's series is good to well under 0.1 mm over 50 m.
        EXPECT_NEAR(got.speed, c.distance, 1e-4) << c.point.across << " " << c.point.along;
        EXPECT_LT(AngleDifference(got.course, c.course), 1e-4) << c.point.across << " " << c.point.along;
    }
    // Beyond a pole nothing can be placed.
    const GeoPoint refused = HullPointPosition(kLength, kBeam, 0.0, midship, {0.0, 91.0}, {0.0, 1.0});
    EXPECT_EQ(refused.latitude, kUnknownEstimate);
}

}  // namespace
}  // namespace Velkor
