#include "base/Ellipsoid.h"

#include <cmath>
#include <vector>

#include <GeographicLib/Rhumb.hpp>
#include <gtest/gtest.h>

namespace Velkor {
namespace {

constexpr double kMetresPerDegree = 111320.0;

Ellipsoid Sphere()
{
    Ellipsoid sphere;
    InitSphereEllipsoid(sphere);
    return sphere;
}

double Quarter(const Ellipsoid& ellipsoid)
{
    return ellipsoid.MeridianArc(kDegreesToRadians * 90.0);
}

// Ground distance between two positions in metres, near enough for small errors.
double GroundError(double latitude1, double longitude1, double latitude2, double longitude2)
{
    const double dLongitude = NormalizeLongitude(longitude2 - longitude1);
    return std::hypot((latitude2 - latitude1) * kMetresPerDegree,
                      dLongitude * kMetresPerDegree * std::cos(latitude1 * kDegreesToRadians));
}

TEST(Ellipsoid, Wgs84AndSphereCoefficients)
{
    const Ellipsoid& wgs84 = DefaultEllipsoid();
    EXPECT_EQ(wgs84.a, 6378137.0);
    EXPECT_EQ(wgs84.e2, 0.006694379990141316);
    // The quarter meridian of WGS-84 is 10001965.7292 m.
    EXPECT_NEAR(Quarter(wgs84), 10001965.7293, 0.001);

    const Ellipsoid sphere = Sphere();
    EXPECT_EQ(sphere.c[0], 1.0);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(sphere.c[i], 0.0);
    }
    for (const double d : sphere.d) {
        EXPECT_EQ(d, 0.0);
    }
    EXPECT_DOUBLE_EQ(Quarter(sphere), 6378137.0 * kDegreesToRadians * 90.0);
}

TEST(Ellipsoid, NormalizeLongitude)
{
    struct Case {
        double in;
        double out;
    };
    const Case cases[] = {{0.0, 0.0},       {180.0, -180.0}, {-180.0, -180.0}, {540.0, -180.0},
                          {-540.0, -180.0}, {359.5, -0.5},   {-359.5, 0.5},    {179.5, 179.5},
                          {-181.0, 179.0},  {720.25, 0.25},  {-190.0, 170.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeLongitude(c.in), c.out) << c.in;
    }
}

TEST(Ellipsoid, RhumbInverseEdgeCases)
{
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    double course = -1, distance = -1;
    ASSERT_TRUE(ellipsoid.RhumbInverse(12.0, 34.0, 12.0, 34.0, course, distance));
    EXPECT_EQ(course, 0.0);
    EXPECT_EQ(distance, 0.0);

    course = distance = -1;
    EXPECT_FALSE(ellipsoid.RhumbInverse(90.5, 0.0, 10.0, 0.0, course, distance));
    EXPECT_FALSE(ellipsoid.RhumbInverse(10.0, 0.0, -90.5, 0.0, course, distance));
    EXPECT_EQ(course, -1);
    EXPECT_EQ(distance, -1);

    // East across the antimeridian, 2 degrees of longitude along the parallel.
    ASSERT_TRUE(ellipsoid.RhumbInverse(30.0, 179.0, 30.0, -179.0, course, distance));
    EXPECT_EQ(course, 90.0);
    EXPECT_NEAR(distance, 2.0 * kDegreesToRadians * DefaultProjection().ParallelRadius(30.0), 1e-6);
    // And back west; 540 is the same meridian as 180.
    ASSERT_TRUE(ellipsoid.RhumbInverse(30.0, -179.0, 30.0, 540.0, course, distance));
    EXPECT_EQ(course, 270.0);
    EXPECT_NEAR(distance, kDegreesToRadians * DefaultProjection().ParallelRadius(30.0), 1e-6);

    // To and from the poles along the meridian.
    ASSERT_TRUE(ellipsoid.RhumbInverse(0.0, 10.0, 90.0, 77.0, course, distance));
    EXPECT_EQ(course, 0.0);
    EXPECT_NEAR(distance, Quarter(ellipsoid), 1e-6);
    ASSERT_TRUE(ellipsoid.RhumbInverse(90.0, 10.0, 0.0, 77.0, course, distance));
    EXPECT_EQ(course, 180.0);
    EXPECT_NEAR(distance, Quarter(ellipsoid), 1e-6);
    ASSERT_TRUE(ellipsoid.RhumbInverse(90.0, 10.0, 90.0, 77.0, course, distance));
    EXPECT_EQ(distance, 0.0);
    ASSERT_TRUE(ellipsoid.RhumbInverse(-90.0, 10.0, -90.0, 77.0, course, distance));
    EXPECT_EQ(distance, 0.0);

    // Due south along one meridian.
    ASSERT_TRUE(ellipsoid.RhumbInverse(10.0, 5.0, -10.0, 5.0, course, distance));
    EXPECT_EQ(course, 180.0);
    EXPECT_NEAR(distance, 2.0 * ellipsoid.MeridianArc(10.0 * kDegreesToRadians), 1e-6);
}

TEST(Ellipsoid, RhumbDirectEdgeCases)
{
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    const double quarter = Quarter(ellipsoid);
    double latitude = -1, longitude = -1;

    // From the north pole due south by a quarter meridian reaches the equator; any other course fails.
    ASSERT_TRUE(ellipsoid.RhumbDirect(90.0, 20.0, 180.0, quarter, latitude, longitude));
    EXPECT_NEAR(latitude, 0.0, 1e-9);
    EXPECT_EQ(longitude, 20.0);
    EXPECT_FALSE(ellipsoid.RhumbDirect(90.0, 20.0, 90.0, quarter, latitude, longitude));
    // From the north pole due south by two quarters reaches the south pole exactly.
    ASSERT_TRUE(ellipsoid.RhumbDirect(90.0, 20.0, 180.0, 2.0 * quarter, latitude, longitude));
    EXPECT_EQ(latitude, -90.0);
    EXPECT_FALSE(ellipsoid.RhumbDirect(90.0, 20.0, 180.0, 2.0 * quarter + 1.0, latitude, longitude));
    // From the south pole only due north.
    ASSERT_TRUE(ellipsoid.RhumbDirect(-90.0, 20.0, 0.0, quarter, latitude, longitude));
    EXPECT_NEAR(latitude, 0.0, 1e-9);
    EXPECT_FALSE(ellipsoid.RhumbDirect(-90.0, 20.0, 180.0, quarter, latitude, longitude));

    // A course of 0 that would pass the north pole fails and leaves the outputs alone.
    latitude = longitude = -1;
    EXPECT_FALSE(ellipsoid.RhumbDirect(80.0, 0.0, 0.0, 2000000.0, latitude, longitude));
    EXPECT_FALSE(ellipsoid.RhumbDirect(45.0, 0.0, 10.0, -5.0, latitude, longitude));
    EXPECT_FALSE(ellipsoid.RhumbDirect(90.5, 0.0, 10.0, 5.0, latitude, longitude));
    EXPECT_EQ(latitude, -1);
    EXPECT_EQ(longitude, -1);

    // Distance 0: the start, longitude normalised; it succeeds even from a latitude with no course.
    ASSERT_TRUE(ellipsoid.RhumbDirect(12.0, 540.0, 33.0, 0.0, latitude, longitude));
    EXPECT_EQ(latitude, 12.0);
    EXPECT_EQ(longitude, -180.0);
    ASSERT_TRUE(ellipsoid.RhumbDirect(12.0, 10.0, 33.0, -1e-7, latitude, longitude));
    EXPECT_EQ(longitude, 10.0);

    // Due east across the antimeridian.
    const double oneDegree = kDegreesToRadians * DefaultProjection().ParallelRadius(30.0);
    ASSERT_TRUE(ellipsoid.RhumbDirect(30.0, 179.5, 90.0, oneDegree, latitude, longitude));
    EXPECT_DOUBLE_EQ(latitude, 30.0);
    EXPECT_NEAR(longitude, -179.5, 1e-9);
}

// A destination within centimetres of a pole is the pole: latitude 90, a finite longitude (the start's on a
// meridian course), never NaN.
TEST(Ellipsoid, RhumbDirectEndingAtAPoleGivesThePole)
{
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    struct Case {
        double latitude, longitude, course, distance;
    };
    for (const Case& c : {Case{0.0, 0.0, 0.0, 10001965.719223}, Case{-30.0, 10.0, 10.0, 13527593.661215}}) {
        SCOPED_TRACE(c.distance);
        double latitude = -1, longitude = -1;
        ASSERT_TRUE(ellipsoid.RhumbDirect(c.latitude, c.longitude, c.course, c.distance, latitude, longitude));
        EXPECT_EQ(latitude, 90.0);
        EXPECT_TRUE(std::isfinite(longitude));
        if (c.course == 0.0) {
            EXPECT_EQ(longitude, c.longitude);
        }
    }
    // Approaching either pole ever closer on several courses: every answer is finite, and those short of the
    // pole by more than the pole's reach are the line's own points.
    for (const double course : {0.0, 10.0, 45.0, 89.0, 180.0, 190.0, 271.0}) {
        const bool north = std::cos(course * kDegreesToRadians) > 0.0;
        for (const double startLatitude : {-30.0, 0.0, 60.0}) {
            const double start = ellipsoid.MeridianArc(startLatitude * kDegreesToRadians);
            const double toPole = (north ? Quarter(ellipsoid) - start : Quarter(ellipsoid) + start) /
                                  std::fabs(std::cos(course * kDegreesToRadians));
            for (const double shortBy : {100.0, 1.0, 0.1, 0.05, 0.02, 0.01, 1e-3, 1e-5, 1e-7, 0.0}) {
                SCOPED_TRACE(::testing::Message() << course << " " << startLatitude << " " << shortBy);
                double latitude = -1, longitude = -1;
                if (!ellipsoid.RhumbDirect(startLatitude, 5.0, course, toPole - shortBy, latitude, longitude)) {
                    EXPECT_LT(shortBy, 1e-3);  // only a line that would reach the pole itself may fail
                    continue;
                }
                EXPECT_TRUE(std::isfinite(latitude) && std::isfinite(longitude));
                EXPECT_LE(std::fabs(latitude), 90.0);
                if (std::fabs(latitude) == 90.0) {
                    // Only within centimetres of the pole, measured along the meridian.
                    EXPECT_LE(shortBy * std::fabs(std::cos(course * kDegreesToRadians)), 0.1);
                }
            }
        }
    }
}

// A NaN or infinite input is a failure of both rhumb functions, with the outputs left alone.
TEST(Ellipsoid, RhumbFunctionsRefuseNonFiniteInputs)
{
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double good[4] = {30.0, 10.0, 45.0, 1000.0};
    for (int slot = 0; slot < 4; ++slot) {
        for (const double bad : {nan, inf, -inf}) {
            double in[4] = {good[0], good[1], good[2], good[3]};
            in[slot] = bad;
            SCOPED_TRACE(::testing::Message() << "slot " << slot << " " << bad);
            double a = -1, b = -1;
            EXPECT_FALSE(ellipsoid.RhumbDirect(in[0], in[1], in[2], in[3], a, b));
            EXPECT_FALSE(ellipsoid.RhumbInverse(in[0], in[1], in[2], in[3], a, b));
            EXPECT_EQ(a, -1);
            EXPECT_EQ(b, -1);
        }
    }
    // A zero distance with a bad longitude or course fails too.
    double a = -1, b = -1;
    EXPECT_FALSE(ellipsoid.RhumbDirect(30.0, nan, 45.0, 0.0, a, b));
    EXPECT_FALSE(ellipsoid.RhumbDirect(30.0, 10.0, nan, 0.0, a, b));
}

struct Position {
    double latitude;
    double longitude;
};

// Positions from the equator to 85 degrees on both sides, including pairs on either side of the antimeridian.
std::vector<Position> ReferenceGrid()
{
    std::vector<Position> grid;
    for (const double latitude : {0.0, 0.4, 17.0, 33.3, 51.0, 68.0, 79.9, 85.0}) {
        for (const double longitude : {-179.9, -120.0, -45.5, 0.0, 0.3, 60.0, 135.25, 179.9}) {
            grid.push_back({latitude, longitude});
            if (latitude != 0.0) {
                grid.push_back({-latitude, longitude});
            }
        }
    }
    return grid;
}

// Course and distance agree with GeographicLib's rhumb lines (its exact mode, accurate to a few nanometres).
// Tolerance: relative distance error 1e-9 and course error 1e-8 degrees. The meridian arc and footpoint series stop
// at e^8, so their truncation error is of order e^10 (about 1e-11 relative); doubles add rounding of order 1e-13.
void ExpectRhumbInverseAgrees(const Ellipsoid& ellipsoid)
{
    const GeographicLib::Rhumb reference(ellipsoid.a, ellipsoid.f, true);
    const std::vector<Position> grid = ReferenceGrid();
    double worstRelative = 0.0;
    double worstCourse = 0.0;
    for (const Position& from : grid) {
        for (const Position& to : grid) {
            double course = 0, distance = 0;
            ASSERT_TRUE(
                ellipsoid.RhumbInverse(from.latitude, from.longitude, to.latitude, to.longitude, course, distance));
            double referenceDistance = 0, referenceCourse = 0;
            reference.Inverse(from.latitude, from.longitude, to.latitude, to.longitude, referenceDistance,
                              referenceCourse);
            if (referenceDistance == 0.0) {
                EXPECT_EQ(distance, 0.0);
                continue;
            }
            worstRelative = std::max(worstRelative, std::fabs(distance - referenceDistance) / referenceDistance);
            worstCourse = std::max(worstCourse, std::fabs(NormalizeLongitude(course - referenceCourse)));
            EXPECT_GE(course, 0.0);
            EXPECT_LT(course, 360.0);
        }
    }
    EXPECT_LT(worstRelative, 1e-9);
    EXPECT_LT(worstCourse, 1e-8);
}

// Positions reached agree with GeographicLib within 1 mm for courses all round (including courses a hair off east
// and west, where the longitude step is a small difference divided by a small cosine) and distances from 1 m to
// 5000 km; a line that would pass a pole fails in both.
void ExpectRhumbDirectAgrees(const Ellipsoid& ellipsoid)
{
    const GeographicLib::Rhumb reference(ellipsoid.a, ellipsoid.f, true);
    std::vector<double> courses;
    for (double course = 0.0; course < 360.0; course += 22.5) {
        courses.push_back(course);
    }
    courses.insert(courses.end(), {89.9999, 90.00001, 269.999999, 270.0001, 0.000001, 179.99999});
    double worst = 0.0;
    for (const Position& from : ReferenceGrid()) {
        for (const double course : courses) {
            for (const double distance : {1.0, 1000.0, 100000.0, 1000000.0, 5000000.0}) {
                double latitude = 0, longitude = 0;
                const bool reached =
                    ellipsoid.RhumbDirect(from.latitude, from.longitude, course, distance, latitude, longitude);
                double referenceLatitude = 0, referenceLongitude = 0;
                reference.Direct(from.latitude, from.longitude, course, distance, referenceLatitude,
                                 referenceLongitude);
                // GeographicLib marks a line that passes a pole by a NaN longitude.
                if (std::isnan(referenceLatitude) || std::isnan(referenceLongitude)) {
                    EXPECT_FALSE(reached) << from.latitude << " " << course << " " << distance;
                    continue;
                }
                ASSERT_TRUE(reached) << from.latitude << " " << course << " " << distance;
                worst = std::max(worst, GroundError(referenceLatitude, referenceLongitude, latitude, longitude));
            }
        }
    }
    EXPECT_LT(worst, 0.001);
}

TEST(Ellipsoid, RhumbInverseAgreesWithGeographicLibOnWgs84)
{
    ExpectRhumbInverseAgrees(DefaultEllipsoid());
}
TEST(Ellipsoid, RhumbInverseAgreesWithGeographicLibOnTheSphere)
{
    ExpectRhumbInverseAgrees(Sphere());
}
TEST(Ellipsoid, RhumbDirectAgreesWithGeographicLibOnWgs84)
{
    ExpectRhumbDirectAgrees(DefaultEllipsoid());
}
TEST(Ellipsoid, RhumbDirectAgreesWithGeographicLibOnTheSphere)
{
    ExpectRhumbDirectAgrees(Sphere());
}

// Nearly east-west lines: a latitude change of a few millimetres over hundreds of kilometres.
TEST(Ellipsoid, NearlyEastWestLinesKeepTheirDigits)
{
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    const GeographicLib::Rhumb reference(ellipsoid.a, ellipsoid.f, true);
    for (const double latitude : {1.0, 45.0, 80.0}) {
        const double step = 1e-8;  // degrees, about 1 mm
        double course = 0, distance = 0, referenceCourse = 0, referenceDistance = 0;
        ASSERT_TRUE(ellipsoid.RhumbInverse(latitude, 10.0, latitude + step, 13.0, course, distance));
        reference.Inverse(latitude, 10.0, latitude + step, 13.0, referenceDistance, referenceCourse);
        EXPECT_LT(std::fabs(distance - referenceDistance) / referenceDistance, 1e-9) << latitude;
        EXPECT_NEAR(course, referenceCourse, 1e-8);

        double reachedLatitude = 0, reachedLongitude = 0, referenceLatitude = 0, referenceLongitude = 0;
        ASSERT_TRUE(ellipsoid.RhumbDirect(latitude, 10.0, 90.0 - 1e-9, 300000.0, reachedLatitude, reachedLongitude));
        reference.Direct(latitude, 10.0, 90.0 - 1e-9, 300000.0, referenceLatitude, referenceLongitude);
        EXPECT_LT(GroundError(referenceLatitude, referenceLongitude, reachedLatitude, reachedLongitude), 0.001);
    }
}

TEST(Ellipsoid, DirectThenInverseReturnsCourseAndDistance)
{
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    double latitude = 0, longitude = 0, course = 0, distance = 0;
    ASSERT_TRUE(ellipsoid.RhumbDirect(31.2, 121.5, 47.0, 250000.0, latitude, longitude));
    ASSERT_TRUE(ellipsoid.RhumbInverse(31.2, 121.5, latitude, longitude, course, distance));
    // The footpoint series' own error (below 1e-11 radians in latitude) bounds how well the course comes back.
    EXPECT_NEAR(course, 47.0, 1e-7);
    EXPECT_NEAR(distance, 250000.0, 1e-3);
}

}  // namespace
}  // namespace Velkor
