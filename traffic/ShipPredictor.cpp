/*
 * Estimates a ship's motion from its position fixes and extrapolates its midship position and
 * heading. AddFix carries each antenna fix to the tracked hull points and feeds one Kalman filter
 * per point; PredictedPoint turns a filter's state back into course and speed. The sideways speeds
 * of bow and stern then give the pivot point and the rate of turn. TrackBasis copies these into a
 * TrackPrediction, whose Predict works without the filters. Init must have accepted the dimensions
 * and a first fix must have been taken before a prediction can succeed.
 */
#include "traffic/ShipPredictor.h"

#include <algorithm>
#include <cmath>

#include "base/Ellipsoid.h"

namespace Velkor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTolerance = 1e-6;       // metres between hull points that count as the same point
constexpr double kFilterInterval = 1.0;   // seconds between filter updates while the heading stays
constexpr double kRateOfTurnDelay = 5.0;  // seconds after the first fix before a rate of turn is estimated

const Ellipsoid& Wgs84()
{
    static const Ellipsoid ellipsoid = [] {
        Ellipsoid value;
        InitWgs84Ellipsoid(value);
        return value;
    }();
    return ellipsoid;
}

bool IsUnknown(const GeoPoint& point)
{
    return point.longitude == kUnknownEstimate || point.latitude == kUnknownEstimate;
}

// The position reached from a start along a course, or unknown when the rhumb line refuses.
GeoPoint Travel(const GeoPoint& start, double course, double distance)
{
    GeoPoint end;
    if (!Wgs84().RhumbDirect(start.latitude, start.longitude, course, distance, end.latitude, end.longitude)) {
        return {kUnknownEstimate, kUnknownEstimate};
    }
    return end;
}

// An angle in degrees brought into [0, 360).
double Normalize360(double degrees)
{
    // fmod keeps the sign, so -90 stays -90 and becomes 270 below. A tiny negative value plus 360
    // can round to exactly 360, which the last line turns into 0.
    double value = std::fmod(degrees, 360.0);
    if (value < 0.0) {
        value += 360.0;
    }
    return value >= 360.0 ? 0.0 : value;
}

}  // namespace

// Turns the offset between two hull points into a distance and a bearing from the bow, then adds
// the heading to get the course to travel. Across grows to starboard and along grows towards the
// bow. With length 100, heading 90 and a reference at (0, 0.5), the point (0, 1) lies 50 m ahead,
// so the result is 50 m due east of the reference.
GeoPoint HullPointPosition(double length, double beam, double heading, HullPoint reference, GeoPoint referencePosition,
                           HullPoint point)
{
    const double dx = beam * (point.across - reference.across);
    const double dy = length * (point.along - reference.along);
    const bool sameAcross = std::fabs(dx) <= kTolerance;
    const bool sameAlong = std::fabs(dy) <= kTolerance;
    if (sameAcross && sameAlong) {
        return referencePosition;
    }
    double bearing = 0.0;
    if (sameAcross) {
        bearing = point.along > reference.along ? 0.0 : kPi;
    } else if (sameAlong) {
        bearing = point.across > reference.across ? kPi / 2.0 : 4.71238898038469;
    } else {
        bearing = std::acos(dy / std::hypot(dx, dy));
        // acos covers only 0 to 180 degrees, the starboard side, so a point to port is mirrored:
        // dx -10 and dy 10 give 45 degrees, then 315.
        if (point.across < reference.across) {
            bearing = 2.0 * kPi - bearing;
        }
    }
    const double distance = std::hypot(dx, dy);
    const double course = bearing * kRadiansToDegrees + heading;
    return Travel(referencePosition, course, distance);
}

ShipPredictor::ShipPredictor()
{
    for (KalmanFilterPtr& filter : filters) {
        filter = NewKalmanFilter(1.0, 1e-6);
    }
    // The zero dimensions leave the predictor invalid, so fixes are ignored until Init is called
    // with real ones.
    Init(0.0, 0.0, 0.0, 0.0, 1.0, 1e-6);
}

bool ShipPredictor::Init(double lengthMetres, double beamMetres, double fromPortMetres, double fromSternMetres,
                         double noise, double positionNoise)
{
    // The antenna must lie within the hull, and a NaN fails the comparisons. Length and beam must
    // be above zero because Antenna divides by them. Refused dimensions are still stored and the
    // state is still reset.
    valid = lengthMetres > 0.0 && beamMetres > 0.0 && fromPortMetres >= 0.0 && fromPortMetres <= beamMetres &&
            fromSternMetres >= 0.0 && fromSternMetres <= lengthMetres;
    length = lengthMetres;
    beam = beamMetres;
    fromPort = fromPortMetres;
    fromStern = fromSternMetres;
    lastFixTime = 0.0;
    heading = 0.0;
    lastFix = GeoPoint();
    for (KalmanFilterPtr& filter : filters) {
        if (filter) {
            KalmanFilter::FreeMatrices(*filter);
            *filter = KalmanFilter::Create(noise, positionNoise);
        } else {
            filter = NewKalmanFilter(noise, positionNoise);
        }
    }
    lastUpdateTime = 0.0;
    rateOfTurn = 0.0;
    // Zero means that no fix has been taken: AddFix and TrackBasis test for it, so fix times have
    // to be positive.
    firstFixTime = 0.0;
    return valid;
}

HullPoint ShipPredictor::Antenna() const
{
    // Across runs from -0.5 at the port side to 0.5 at starboard, along from 0 at the stern to 1
    // at the bow. An antenna 5 m from port on a 20 m beam and 30 m from the stern of a 100 m ship
    // gives (-0.25, 0.3).
    return {(fromPort - 0.5 * beam) / beam, fromStern / length};
}

void ShipPredictor::AddFix(double time, double longitude, double latitude, double fixHeading)
{
    if (!valid) {
        return;
    }
    if (!std::isfinite(time) || !std::isfinite(longitude) || !std::isfinite(latitude) || !std::isfinite(fixHeading)) {
        return;
    }
    const GeoPoint fix{longitude, latitude};
    const HullPoint antenna = Antenna();
    GeoPoint points[kHullPointCount];
    // Every point is worked out before any state changes, so a fix that fails for one point leaves
    // all filters in step.
    for (int i = 0; i < kHullPointCount; ++i) {
        points[i] = HullPointPosition(length, beam, fixHeading, antenna, fix, kTrackedHullPoints[i]);
        if (IsUnknown(points[i])) {
            return;
        }
    }

    const bool first = firstFixTime <= 0.0;
    lastFixTime = time;
    lastFix = fix;
    if (first) {
        firstFixTime = time;
        heading = fixHeading;
        rateOfTurn = 0.0;
        for (int i = 0; i < kHullPointCount; ++i) {
            KalmanFilter::Observe(filters[i], points[i].longitude, points[i].latitude, 0.0);
        }
        lastUpdateTime = time;
        return;
    }

    const bool headingChanged = !(fixHeading == heading);
    const double elapsed = time - lastUpdateTime;
    // A steady heading limits the filters to one update a second, while any change of heading
    // updates them at once. With fixes at 10.0, 10.4 and 11.1 s on one heading, the second is
    // skipped and the third is observed with 1.1 s elapsed.
    if (elapsed >= kFilterInterval || headingChanged) {
        for (int i = 0; i < kHullPointCount; ++i) {
            KalmanFilter::Observe(filters[i], points[i].longitude, points[i].latitude, elapsed);
        }
        lastUpdateTime = time;
    }
    // Has to precede the rate of turn, which measures the bow and stern courses against the
    // current heading.
    if (headingChanged) {
        heading = fixHeading;
    }

    if (time - firstFixTime > kRateOfTurnDelay) {
        const double pivot = PivotPoint();
        if (pivot == kUnknownEstimate) {
            rateOfTurn = 0.0;
        } else {
            const PointMotion bow = PredictedPoint(kBowCentre);
            const PointMotion stern = PredictedPoint(kSternCentre);
            const double bowSide = std::sin((bow.course - heading) * kPi / 180.0) * bow.speed;
            const double sternSide = std::sin((stern.course - heading) * kPi / 180.0) * stern.speed;
            // The end with the larger sideways speed gives the angle turned in a second, with its
            // distance from the pivot as the lever. For length 100, pivot 0.25 and a bow moving
            // 0.75 m/s to starboard, the lever is 75 m and the angle about 0.573 degrees, or 34.4
            // degrees a minute.
            const double angle = std::fabs(bowSide) > std::fabs(sternSide)
                                     ? std::atan2(bowSide, length - length * pivot)
                                     : std::atan2(-sternSide, length * pivot);
            rateOfTurn = angle * kRadiansToDegrees * 60.0;
        }
    }
}

PointMotion ShipPredictor::PredictedPoint(int index) const
{
    if (!valid || index < 0 || index >= kHullPointCount || !filters[index] || !filters[index]->Allocated()) {
        return {};
    }
    // The state holds latitude before longitude, though Observe takes longitude first. Positions
    // are scaled by 1000 and rates by 1000000, so 31000 and 10 mean latitude 31 moving to
    // 31.00001. The rhumb line between the two points gives course and speed.
    double** state = filters[index]->stateEstimate.data;
    const double latitude = state[0][0] / 1000.0;
    const double longitude = state[1][0] / 1000.0;
    const double laterLatitude = latitude + state[2][0] / 1e6;
    const double laterLongitude = longitude + state[3][0] / 1e6;
    PointMotion motion;
    if (!Wgs84().RhumbInverse(latitude, longitude, laterLatitude, laterLongitude, motion.course, motion.speed)) {
        return {};
    }
    return motion;
}

double ShipPredictor::PivotPoint() const
{
    if (!valid) {
        return kUnknownEstimate;
    }
    const PointMotion bow = PredictedPoint(kBowCentre);
    const PointMotion stern = PredictedPoint(kSternCentre);
    const double a = std::sin((bow.course - heading) * kDegreesToRadians) * bow.speed;
    const double b = std::sin((stern.course - heading) * kDegreesToRadians) * stern.speed;
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return kUnknownEstimate;
    }
    // Nearly equal sideways speeds mean the ship is hardly turning, and the division below would
    // blow up. For 100 m the tolerance is about 0.017.
    const double tolerance = length / 100.0 / 60.0;
    if (a + tolerance >= b && b >= a - tolerance) {
        return kUnknownEstimate;
    }
    // Takes the sideways speed as linear from b at the stern (0) to a at the bow (1) and returns
    // where it is zero: a 0.75 and b -0.25 give 0.25. When both have the same sign the pivot lies
    // off the hull: a 2 and b 1 give -1.
    return (0.0 * a - b) / (a - b);
}

bool ShipPredictor::TrackBasis(GeoPoint position, TrackPrediction& basis, double rateOfTurnPerMinute) const
{
    if (firstFixTime <= 0.0 || !valid) {
        return false;
    }
    const double pivot = PivotPoint();
    if (pivot == kUnknownEstimate) {
        return false;
    }
    const PointMotion midship = PredictedPoint(kMidshipCentre);
    const GeoPoint pivotNow = HullPointPosition(length, beam, heading, Antenna(), position, {0.0, pivot});
    if (IsUnknown(pivotNow)) {
        return false;
    }
    basis.length = length;
    basis.beam = beam;
    basis.heading = heading;
    basis.rateOfTurn = rateOfTurnPerMinute == kUnknownEstimate ? rateOfTurn : rateOfTurnPerMinute;
    basis.pivot = pivot;
    // Signed speed along the heading: negative when the ship moves astern, which Predict uses to
    // reverse the chord.
    basis.ahead = std::cos((midship.course - heading) * kDegreesToRadians) * midship.speed;
    basis.pivotNow = pivotNow;
    return true;
}

bool TrackPrediction::Predict(double seconds, GeoPoint& predictedPosition, double& predictedHeading) const
{
    const double turn = rateOfTurn / 60.0 * seconds;
    if (!std::isfinite(turn) || std::fabs(turn) > 360.0) {
        return false;
    }
    const double newHeading = Normalize360(turn + heading);
    // The chord of an arc points half the turn away from the starting heading. At 60 degrees a
    // minute for 90 s from heading 0, the ship ends on 90 and the chord runs on 45.
    double chordCourse = turn * 0.5 + heading;
    if (ahead < 0.0) {
        chordCourse += 180.0;
    }
    chordCourse = Normalize360(chordCourse);

    const double theta = std::fabs(turn) * kDegreesToRadians;
    const double arc = std::fabs(ahead) * seconds;
    double chord = 0.0;
    if (theta == 0.0) {
        // No turn: the pivot runs straight ahead (the limit of the chord as the turn goes to 0).
        chord = arc;
    } else if (theta <= kPi) {
        // Chord of a circle whose radius is arc / theta: an arc of 90 m over 90 degrees has a
        // radius of 57.3 m and a chord of 81 m.
        chord = 2.0 * std::sin(theta / 2.0) * arc / theta;
    } else {
        chord = std::max(0.0, 2.0 * std::sin(kPi - theta / 2.0) * arc / theta);
    }
    if (!std::isfinite(chord)) {
        return false;
    }

    const GeoPoint pivotThen = Travel(pivotNow, chordCourse, chord);
    if (IsUnknown(pivotThen)) {
        return false;
    }
    // The pivot moves along the chord first; the midship point is then laid off from it on the new
    // heading.
    const GeoPoint midshipThen = HullPointPosition(length, beam, newHeading, {0.0, pivot}, pivotThen, {0.0, 0.5});
    if (IsUnknown(midshipThen) || !std::isfinite(midshipThen.longitude) || !std::isfinite(midshipThen.latitude)) {
        return false;
    }
    predictedPosition = midshipThen;
    predictedHeading = newHeading;
    return true;
}

// For a single time; for several times from one position, TrackBasis can be called once and
// Predict for each.
bool ShipPredictor::PredictTrack(GeoPoint position, double seconds, GeoPoint& predictedPosition,
                                 double& predictedHeading, double rateOfTurnPerMinute) const
{
    TrackPrediction basis;
    return TrackBasis(position, basis, rateOfTurnPerMinute) &&
           basis.Predict(seconds, predictedPosition, predictedHeading);
}

}  // namespace Velkor
