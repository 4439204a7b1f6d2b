// Two ships on straight courses, worked out apart from the program's navigation code for tests to compare with: the
// target's place seen from the own ship in rhumb-line polar coordinates (GeographicLib, exact mode), then plane
// vectors (metres east and north, metres per second). The closest point of approach comes from the relative motion
// (the time that minimises |r + t v|); the bow crossing by Cramer's rule: BCR is where the target's track relative
// to the own ship meets the own ship's line (s h = r + t v), BCT the target's own run along her course to that line
// (s h = r + w u) over her speed. In those coordinates the program's arithmetic is plane trigonometry too, so the
// two agree to the rounding of the positions the records store (a millionth of a degree, about 0.1 m).
//
// Suites that include this header link GeographicLib.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include <GeographicLib/Rhumb.hpp>

#include "base/Ellipsoid.h"
#include "base/GeometryTypes.h"

namespace Velkor::TestSupport {

// Metres (or metres per second) east and north.
struct PlaneVector {
    double east = 0.0;
    double north = 0.0;
};

// The unit vector of a course in degrees.
inline PlaneVector CourseUnit(double course)
{
    const double radians = course * std::numbers::pi / 180.0;
    return {std::sin(radians), std::cos(radians)};
}

// A ship's velocity: her speed (m/s) along her course (degrees).
inline PlaneVector Velocity(double course, double speed)
{
    const PlaneVector unit = CourseUnit(course);
    return {unit.east * speed, unit.north * speed};
}

// s and t of s a = r + t b, by Cramer's rule.
inline void SolveCramer(const PlaneVector& a, const PlaneVector& r, const PlaneVector& b, double& s, double& t)
{
    const double determinant = -a.east * b.north + a.north * b.east;
    s = (-r.east * b.north + r.north * b.east) / determinant;
    t = (a.east * r.north - a.north * r.east) / determinant;
}

// Where a hull's centre (half her length from the stern, on her centre line) lies from her antenna, in metres east
// and north: her dimensions and the antenna's distances from her port side and her stern (metres), her hull laid
// along a heading (degrees). Ahead by half the length less the stern distance, to starboard by half the beam less the
// port distance.
inline PlaneVector HullCentreFromAntenna(double heading, double length, double beam, double portOffset,
                                         double sternOffset)
{
    const PlaneVector ahead = CourseUnit(heading);
    const PlaneVector starboard = CourseUnit(heading + 90.0);
    const double forward = length / 2.0 - sternOffset;
    const double across = beam / 2.0 - portOffset;
    return {ahead.east * forward + starboard.east * across, ahead.north * forward + starboard.north * across};
}

// Rhumb lines on an ellipsoid, worked exactly.
class ExactRhumb {
public:
    explicit ExactRhumb(const Ellipsoid& ellipsoid) : rhumb_(ellipsoid.a, ellipsoid.f, true) {}

    GeoPoint Travel(const GeoPoint& from, double course, double metres) const
    {
        GeoPoint to;
        rhumb_.Direct(from.latitude, from.longitude, course, metres, to.latitude, to.longitude);
        return to;
    }
    // The rhumb line's length (metres) and course (degrees) from one point to another.
    void Inverse(const GeoPoint& from, const GeoPoint& to, double& distance, double& course) const
    {
        rhumb_.Inverse(from.latitude, from.longitude, to.latitude, to.longitude, distance, course);
    }
    // Where a point lies from another: the rhumb line's length along its course, east and north.
    PlaneVector Offset(const GeoPoint& from, const GeoPoint& to) const
    {
        double distance = 0.0;
        double course = 0.0;
        Inverse(from, to, distance, course);
        const PlaneVector unit = CourseUnit(course);
        return {unit.east * distance, unit.north * distance};
    }

private:
    GeographicLib::Rhumb rhumb_;
};

// What two ships on straight courses come to.
struct Encounter {
    // False when neither moves relative to the other: there is no closest point.
    bool closestPoint = false;
    // The closest point: metres, and seconds to it; ships already opening have it now (TCPA 0, DCPA their range).
    double dcpa = 0.0;
    double tcpa = 0.0;
    // Metres along the own ship's line to where the target's relative track meets it (negative behind her), and the
    // seconds of the target's own run along her course to that line (negative when she has passed it).
    double bcr = 0.0;
    double bct = 0.0;
    // The seconds of the relative motion to where the target's relative track meets the own ship's line (negative
    // when that was before now; not finite when the track runs parallel to the line).
    double relativeTime = 0.0;
};

// The target at r from the own ship, each ship's course (degrees) and speed (m/s), and the line the own ship's bow
// crossing is measured along (degrees: her heading, or her course where she has none).
inline Encounter WorkEncounter(const PlaneVector& r, double ownCourse, double ownSpeed, double targetCourse,
                               double targetSpeed, double line)
{
    const PlaneVector own = Velocity(ownCourse, ownSpeed);
    const PlaneVector target = Velocity(targetCourse, targetSpeed);
    const PlaneVector v{target.east - own.east, target.north - own.north};
    Encounter encounter;
    const double relativeSquared = v.east * v.east + v.north * v.north;
    if (relativeSquared > 0.0) {
        encounter.closestPoint = true;
        encounter.tcpa = std::max(0.0, -(r.east * v.east + r.north * v.north) / relativeSquared);
        encounter.dcpa = std::hypot(r.east + v.east * encounter.tcpa, r.north + v.north * encounter.tcpa);
    }
    SolveCramer(CourseUnit(line), r, v, encounter.bcr, encounter.relativeTime);
    double alongLine = 0.0;
    double run = 0.0;
    SolveCramer(CourseUnit(line), r, CourseUnit(targetCourse), alongLine, run);
    encounter.bct = run / targetSpeed;
    return encounter;
}

}  // namespace Velkor::TestSupport
