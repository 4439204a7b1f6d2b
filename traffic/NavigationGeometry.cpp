#include "traffic/NavigationGeometry.h"

#include <cmath>

#include "base/MercatorProjection.h"

namespace Velkor {

namespace {

constexpr double kSmall = 1e-6;
// Below this the bow-crossing triangle has no usable angle at the crossing point (the relative track runs along
// the heading line).
constexpr double kParallelSine = 1e-12;

double SinDegrees(double degrees)
{
    return std::sin(degrees * kDegreesToRadians);
}

double CosDegrees(double degrees)
{
    return std::cos(degrees * kDegreesToRadians);
}

}  // namespace

double Norm360(double degrees)
{
    double value = std::fmod(degrees, 360.0);
    if (value < 0.0) {
        value += 360.0;
    }
    // A tiny negative remainder plus 360 rounds to 360 itself.
    if (value >= 360.0) {
        value -= 360.0;
    }
    return value;
}

double Norm180(double degrees)
{
    const double value = Norm360(degrees);
    return value >= 180.0 ? value - 360.0 : value;
}

void ComputeRangeBearingTimeToGo(double longitude, double latitude, double speed, double heading,
                                 double courseOverGround, RangeBearingResult& result, const Ellipsoid& ellipsoid)
{
    double course = result.course;
    double range = result.range;
    if (ellipsoid.RhumbInverse(latitude, longitude, result.latitude, result.longitude, course, range)) {
        result.course = course;
        result.range = range;
    }
    result.course = Norm360(result.course);

    const double h = Norm360(heading);
    double relative = (result.course < h ? result.course + 360.0 : result.course) - h;
    if (relative > 180.0) {
        relative -= 360.0;
    }
    result.relativeBearing = relative;

    const double closing = speed * CosDegrees(result.course - courseOverGround);
    if (!(closing > 0.0)) {
        result.timeToGo = kNoTimeToGo;
        return;
    }
    const double t = result.range * 1000.0 / closing;
    result.timeToGo = t > kLongestTimeToGo ? kNoTimeToGo : static_cast<int32_t>(std::lround(t));
}

bool ComputeCpaTcpa(double longitudeA, double latitudeA, double speedA, double courseA, double headingA,
                    double longitudeB, double latitudeB, double speedB, double courseB, double& cpa, double& tcpa,
                    double& bowCrossingRange, double& bowCrossingTime, const Ellipsoid& ellipsoid)
{
    cpa = 0.0;
    tcpa = 0.0;
    bowCrossingRange = 0.0;
    bowCrossingTime = 0.0;
    if (std::fabs(longitudeB - longitudeA) <= kSmall && std::fabs(latitudeB - latitudeA) <= kSmall) {
        return true;
    }

    double courseBA = 0.0;
    double distanceBA = 0.0;
    ellipsoid.RhumbInverse(latitudeB, longitudeB, latitudeA, longitudeA, courseBA, distanceBA);
    if (std::fabs(speedA) <= kSmall && std::fabs(speedB) <= kSmall) {
        cpa = distanceBA;
        return false;
    }

    // Velocity of B relative to A: x east, y north.
    const double vx = speedB * CosDegrees(90.0 - courseB) - speedA * CosDegrees(90.0 - courseA);
    const double vy = speedB * SinDegrees(90.0 - courseB) - speedA * SinDegrees(90.0 - courseA);
    if (std::fabs(vx) <= kSmall && std::fabs(vy) <= kSmall) {
        cpa = distanceBA;
        return false;
    }
    const double relativeSpeed = std::hypot(vx, vy);
    const double relativeCourse = 90.0 - std::atan2(vy, vx) * kRadiansToDegrees;

    double theta = Norm360(relativeCourse - courseBA);
    if (theta >= 270.0) {
        theta = 360.0 - theta;
    }
    if (theta >= 90.0) {
        cpa = distanceBA;
        tcpa = 0.0;
    } else {
        cpa = distanceBA * SinDegrees(theta);
        tcpa = distanceBA * CosDegrees(theta) * 1000.0 / relativeSpeed;
    }

    double courseAB = 0.0;
    double distanceAB = 0.0;
    ellipsoid.RhumbInverse(latitudeA, longitudeA, latitudeB, longitudeB, courseAB, distanceAB);
    const double side = Norm180(courseAB - courseA);
    const double turn = Norm180(courseB - courseA);
    if ((side > 0.0 && turn > 0.0) || (side <= 0.0 && turn < 0.0)) {
        return true;
    }

    // The point X where B's relative track meets A's heading line, from the triangle A, B, X with signed angles:
    // the distance from A to X along the heading and the relative distance from B to X are both positive only
    // when B crosses ahead of A and has yet to get there. A crossing astern, or one already past, is not a bow
    // crossing.
    const double sineX = SinDegrees(headingA - relativeCourse);
    if (std::fabs(sineX) < kParallelSine) {
        return true;
    }
    const double range = distanceAB * SinDegrees(courseAB - relativeCourse) / sineX;
    const double time = distanceAB * SinDegrees(courseAB - headingA) / sineX * 1000.0 / relativeSpeed;
    if (!std::isfinite(range) || !std::isfinite(time) || !(range > 0.0) || !(time > 0.0) ||
        range > kFarthestBowCrossing) {
        return true;
    }
    bowCrossingRange = range;
    bowCrossingTime = time;
    return true;
}

int PointToSegmentDistance(PlanePoint p, PlanePoint a, PlanePoint b, double& distance, PlanePoint& foot)
{
    if (std::fabs(a.x - b.x) <= kSmall && std::fabs(a.y - b.y) <= kSmall) {
        distance = std::hypot(p.x - a.x, p.y - a.y);
        foot = a;
        return -1;
    }
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double t = ((p.y - a.y) * dy + (p.x - a.x) * dx) / (dx * dx + dy * dy);
    foot = {a.x + t * dx, a.y + t * dy};
    distance = std::hypot(p.x - foot.x, p.y - foot.y);
    if (distance > 0.0 && (p.y - a.y) * dx - (p.x - a.x) * dy > 0.0) {
        distance = -distance;
    }
    if (t <= 0.0) {
        return -1;
    }
    return t >= 1.0 ? 1 : 0;
}

double DistanceToSegment(PlanePoint p, PlanePoint a, PlanePoint b)
{
    if (std::fabs(a.x - b.x) <= kSmall && std::fabs(a.y - b.y) <= kSmall) {
        return std::hypot(p.x - a.x, p.y - a.y);
    }
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    const double t = ((p.y - a.y) * dy + (p.x - a.x) * dx) / (length * length);
    if (t < 0.0 || std::fabs(t) <= kSmall) {
        return std::hypot(p.x - a.x, p.y - a.y);
    }
    if (t > 1.0 || std::fabs(t - 1.0) <= kSmall) {
        return std::hypot(p.x - b.x, p.y - b.y);
    }
    return std::fabs((p.y - a.y) * dx - (p.x - a.x) * dy) / length;
}

}  // namespace Velkor
