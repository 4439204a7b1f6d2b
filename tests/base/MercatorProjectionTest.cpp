/*
 * Checks the Mercator projection in both directions, on the WGS84 ellipsoid and on a sphere,
 * together with the rounding of metres to whole centimetres. Limits and special latitudes are
 * compared exactly, because a clamped or snapped input should follow the same arithmetic as the
 * limit itself. Accuracy is measured against GeographicLib over a grid, and separately by a round
 * trip through the projection's own two methods. Changing the reference latitude is expected to
 * scale both axes alike and to be undone by the inverse.
 */
#include "base/MercatorProjection.h"

#include <cmath>

#include <GeographicLib/LambertConformalConic.hpp>
#include <gtest/gtest.h>

namespace Velkor {
namespace {

constexpr double kMetresPerDegree = 111320.0;  // of latitude, near enough to turn angle errors into ground errors

// Both eccentricity fields are zeroed together, as either one left over would mix ellipsoid and
// sphere. The semi-major axis keeps its WGS84 value.
MercatorProjection SphereProjection()
{
    MercatorProjection sphere;
    sphere.e = 0.0;
    sphere.e2 = 0.0;
    return sphere;
}

TEST(MercatorProjection, ClampsLatitudeAndLongitude)
{
    const MercatorProjection& projection = DefaultProjection();
    double x90 = 0, y90 = 0, xLimit = 0, yLimit = 0;
    // Both inputs are out of range, so 200 becomes 180 and 90 becomes the latitude limit, which
    // gives exactly the result of the next call.
    projection.Forward(200.0, 90.0, x90, y90);
    projection.Forward(180.0, kLatitudeLimit, xLimit, yLimit);
    EXPECT_EQ(x90, xLimit);
    EXPECT_EQ(y90, yLimit);
    EXPECT_NEAR(xLimit, kHalfWorldWidth, 1e-6);
    // The latitude limit lands about 0.15 mm inside the half world width.
    EXPECT_LT(yLimit, kHalfWorldWidth);
    // The tolerance accepts a gap between 0.05 mm and 0.25 mm.
    EXPECT_NEAR(kHalfWorldWidth - yLimit, 0.00015, 0.0001);

    double xs = 0, ys = 0;
    projection.Forward(-200.0, -90.0, xs, ys);
    // Exact equality: the negative side must mirror the positive one bit for bit.
    EXPECT_EQ(xs, -xLimit);
    EXPECT_EQ(ys, -yLimit);
}

TEST(MercatorProjection, ParallelRadiusAndReferenceLatitude)
{
    MercatorProjection projection;
    EXPECT_EQ(projection.ParallelRadius(0.0), projection.a);
    // A latitude this close to zero counts as the equator, so the radius is exactly the semi-major
    // axis.
    EXPECT_EQ(projection.ParallelRadius(5e-11), projection.a);
    EXPECT_EQ(projection.ParallelRadius(90.0), projection.ParallelRadius(kLatitudeLimit));

    projection.SetReferenceLatitude(89.0);
    // The stored latitude is the clamped one, so the reference radius agrees with it.
    EXPECT_EQ(projection.referenceLatitude, kLatitudeLimit);
    EXPECT_EQ(projection.referenceRadius, projection.ParallelRadius(kLatitudeLimit));
    projection.SetReferenceLatitude(-5e-11);
    EXPECT_EQ(projection.referenceLatitude, 0.0);
    EXPECT_EQ(projection.referenceRadius, projection.a);

    // On the sphere the parallel radius is a cos(latitude).
    EXPECT_NEAR(SphereProjection().ParallelRadius(60.0), kWgs84SemiMajorAxis / 2.0, 1e-6);
}

TEST(MercatorProjection, InverseDoesNotClampOrNormalise)
{
    const MercatorProjection& projection = DefaultProjection();
    double longitude = 0, latitude = 0;
    // Longitude is linear in x: half the world width is 180 degrees, so three times that gives
    // 540, and it is not wrapped back to 180.
    projection.Inverse(3.0 * kHalfWorldWidth, 0.0, longitude, latitude);
    EXPECT_NEAR(longitude, 540.0, 1e-9);
    EXPECT_EQ(latitude, 0.0);
    // The latitude runs towards the pole as y grows and passes the limit that the forward
    // direction enforces.
    projection.Inverse(0.0, 1e12, longitude, latitude);
    EXPECT_NEAR(latitude, 90.0, 1e-12);
    projection.Inverse(0.0, -1e12, longitude, latitude);
    EXPECT_NEAR(latitude, -90.0, 1e-12);
}

// Forward and inverse agree with GeographicLib's Mercator (its conformal conic with the equator as standard
// parallel, accurate to about 10 nm) over a grid from the equator to 85 degrees, on both sides of the equator and
// across the antimeridian.
//
// Tolerance 0.1 mm on the ground. The forward projection is a closed formula (rounding only, micrometres at most);
// the inverse sums the conformal-to-geodetic latitude series to the eighth power of the eccentricity, whose
// truncation error stays below 1e-11 radians (0.06 mm).
void ExpectAgreesWithReference(const MercatorProjection& projection, double flattening)
{
    // The last two arguments put the standard parallel on the equator with scale 1, which makes
    // the cone a Mercator cylinder. The flattening must match the projection's eccentricity, or
    // the two would describe different bodies.
    const GeographicLib::LambertConformalConic reference(projection.a, flattening, 0.0, 1.0);
    constexpr double kTolerance = 1e-4;  // metres
    double worstForward = 0.0;
    double worstInverse = 0.0;
    // 2.5 is exact in binary, so the loop does reach 85 and passes through 0: 69 latitudes by 10
    // longitudes, 690 points.
    for (double latitude = -85.0; latitude <= 85.0; latitude += 2.5) {
        for (const double longitude : {-180.0, -179.999, -135.5, -60.25, 0.0, 0.001, 45.0, 121.47, 179.999, 180.0}) {
            double x = 0, y = 0;
            projection.Forward(longitude, latitude, x, y);
            double referenceX = 0, referenceY = 0;
            // The first argument is the central meridian, and latitude comes before longitude, the
            // reverse of our own order.
            reference.Forward(0.0, latitude, longitude, referenceX, referenceY);
            worstForward = std::max({worstForward, std::fabs(x - referenceX), std::fabs(y - referenceY)});

            double backLongitude = 0, backLatitude = 0;
            // The inverse is fed the reference's coordinates and not our own, so an error in the
            // forward direction cannot cancel out.
            projection.Inverse(referenceX, referenceY, backLongitude, backLatitude);
            // A degree of longitude shrinks with the cosine of the latitude. At 60 degrees it
            // covers half the ground it does at the equator.
            const double groundError =
                std::hypot((backLatitude - latitude) * kMetresPerDegree,
                           (backLongitude - longitude) * kMetresPerDegree * std::cos(latitude * kDegreesToRadians));
            worstInverse = std::max(worstInverse, groundError);
        }
    }
    EXPECT_LT(worstForward, kTolerance);
    EXPECT_LT(worstInverse, kTolerance);
}

TEST(MercatorProjection, AgreesWithGeographicLibOnWgs84)
{
    ExpectAgreesWithReference(DefaultProjection(), kWgs84Flattening);
}

TEST(MercatorProjection, AgreesWithGeographicLibOnTheSphere)
{
    ExpectAgreesWithReference(SphereProjection(), 0.0);
}

TEST(MercatorProjection, InverseOfForwardIsIdentityInsideTheLimit)
{
    const MercatorProjection& projection = DefaultProjection();
    for (double latitude = -85.08; latitude <= 85.08; latitude += 0.37) {
        double x = 0, y = 0, longitude = 0, back = 0;
        projection.Forward(12.5, latitude, x, y);
        projection.Inverse(x, y, longitude, back);
        // 1e-9 degrees is about 0.1 mm of latitude. Longitude involves no series and is held to a
        // tighter bound.
        EXPECT_NEAR(back, latitude, 1e-9) << latitude;
        EXPECT_NEAR(longitude, 12.5, 1e-12);
    }
}

TEST(MercatorProjection, ReferenceLatitudeScalesBothAxes)
{
    MercatorProjection projection;
    projection.SetReferenceLatitude(30.0);
    // Both axes scale by the radius of the reference parallel over the equatorial radius, so the
    // unscaled default projection can predict the result.
    const double ratio = projection.referenceRadius / projection.a;
    double x = 0, y = 0, x0 = 0, y0 = 0;
    projection.Forward(10.0, 40.0, x, y);
    DefaultProjection().Forward(10.0, 40.0, x0, y0);
    EXPECT_NEAR(x, x0 * ratio, 1e-6);
    EXPECT_NEAR(y, y0 * ratio, 1e-6);
    double longitude = 0, latitude = 0;
    // The same object has to do the inverse, since it divides by the reference radius that the
    // forward direction used.
    projection.Inverse(x, y, longitude, latitude);
    EXPECT_NEAR(longitude, 10.0, 1e-12);
    EXPECT_NEAR(latitude, 40.0, 1e-10);
}

TEST(MercatorProjection, MetresToCentimetresRoundsHalfAwayAndClamps)
{
    struct Case {
        double metres;
        int32_t centimetres;
    };
    // 0.125 is exact in binary, so 12.5 cm is a true tie and goes to 13, while 12.4 goes to 12.
    // 3e7 m would be 3e9 cm, beyond int32_t. The lower bound is -2147483647, one above the type's
    // minimum, so negating a clamped value cannot overflow.
    const Case cases[] = {
        {0.125, 13},
        {-0.125, -13},
        {0.124, 12},
        {-0.124, -12},
        {0.0, 0},
        {3e7, 2147483647},
        {-3e7, -2147483647},
        {kHalfWorldWidth, 2003750834},
        {-kHalfWorldWidth, -2003750834},
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        // The negated value goes in as y, so each row tests both axes and both signs.
        MetresToCentimetres(c.metres, -c.metres, x, y);
        EXPECT_EQ(x, c.centimetres) << c.metres;
        EXPECT_EQ(y, c.metres == 0.0 ? 0 : -c.centimetres) << c.metres;
    }
    EXPECT_EQ(WorldRectToCentimetres({-0.125, 0.125, 3e7, -3e7}), (IntRect{-13, 13, 2147483647, -2147483647}));
}

}  // namespace
}  // namespace Velkor
