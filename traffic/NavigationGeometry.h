// The navigation arithmetic shared by the traffic monitor, the CPA and ship layers, route progress, range markers
// and the measure point: range, course, relative bearing and time to go from a ship to a point; the closest point
// of approach (CPA), the time to it (TCPA) and the bow crossing of two moving ships; the distance from a point to a
// segment.
//
// Units: positions in degrees; world coordinates in Mercator metres; distances in metres; speeds in millimetres per
// second; courses, headings and bearings in degrees clockwise from north; times in seconds. Rhumb-line distances and
// courses come from the ellipsoid passed in (the callers pass CurrentTrafficEllipsoid(), TrafficProjection.h).
//
// Every function here is a pure computation: no lock, any thread.
#pragma once

#include <climits>
#include <cstdint>

#include "base/Ellipsoid.h"

namespace Velkor {

// timeToGo when the point is not being closed or is more than 30 days away.
constexpr int32_t kNoTimeToGo = INT_MAX;
// Longest time to go reported, seconds (30 days).
constexpr double kLongestTimeToGo = 2592000.0;
// A bow crossing further ahead than this (50 nautical miles) is not reported, metres.
constexpr double kFarthestBowCrossing = 92600.0;

struct RangeBearingResult {
    int64_t fixTime = 0;           // calendar time of the own fix used, seconds
    double latitude = 0.0;         // the point, degrees (input)
    double longitude = 0.0;        // the point, degrees (input)
    double range = 0.0;            // rhumb-line distance from the ship to the point, metres
    double course = 0.0;           // rhumb-line course from the ship to the point, 0 to under 360
    double relativeBearing = 0.0;  // course minus the ship's heading, over -180 and up to 180
    int32_t timeToGo = kNoTimeToGo;
};

// The own ship's measure point (kept in the own-ship state, under the own-ship mutex).
struct MeasurePoint {
    uint8_t valid = 0;
    int64_t computedAt = 0;  // calendar seconds the point was set
    double x = 0.0;          // Mercator metres of the point
    double y = 0.0;
    RangeBearingResult result;
};

// A value modulo 360 in [0, 360), and in [-180, 180).
double Norm360(double degrees);
double Norm180(double degrees);

// Range, course, relative bearing and time to go from a ship at (longitude, latitude) with speed (mm/s), heading
// and course over ground (degrees) to the point result.latitude, result.longitude. Range and course stay as they
// were when a latitude lies outside +-90 (callers pass valid positions).
void ComputeRangeBearingTimeToGo(double longitude, double latitude, double speed, double heading,
                                 double courseOverGround, RangeBearingResult& result, const Ellipsoid& ellipsoid);

// CPA and TCPA of ship B (a target) seen from ship A (the own ship), and where B crosses A's heading line ahead:
// bowCrossingRange is the distance from A along its heading to that point, bowCrossingTime the time B needs to
// reach it in relative motion; both 0 when B does not cross ahead of A within 92600 m (a target that passes
// astern, or crossed already, makes no bow crossing).
// An opening target (the ships are not closing) gives cpa = the present distance and tcpa 0. False, with cpa the
// present distance and the other outputs 0, when neither ship moves or both move in parallel at equal speed. Same
// positions give true with every output 0.
bool ComputeCpaTcpa(double longitudeA, double latitudeA, double speedA, double courseA, double headingA,
                    double longitudeB, double latitudeB, double speedB, double courseB, double& cpa, double& tcpa,
                    double& bowCrossingRange, double& bowCrossingTime, const Ellipsoid& ellipsoid);

struct PlanePoint {
    double x = 0.0;
    double y = 0.0;
};

// Distance from P to the infinite line through A and B, with the perpendicular foot on that line (not clamped).
// The distance is negative when P lies to the left of the direction A to B (x east, y north). Returns -1 when the
// foot lies at or before A, 1 at or after B, 0 between them. When A and B coincide (within 1e-6 on both axes):
// the distance |PA| (not signed), the foot A, and -1.
int PointToSegmentDistance(PlanePoint p, PlanePoint a, PlanePoint b, double& distance, PlanePoint& foot);

// Distance from P to the segment AB, never negative.
double DistanceToSegment(PlanePoint p, PlanePoint a, PlanePoint b);

}  // namespace Velkor
