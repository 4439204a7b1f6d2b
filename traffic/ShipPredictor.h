// The own-ship track predictor: turns the own ship's successive fixes with heading into a model of how the hull
// moves. It tracks seven points of the hull, each with its own Kalman filter (KalmanFilter.h), derives from the
// sideways speeds of bow and stern where the ship pivots and how fast it turns, and predicts where the ship and its
// heading will be after a given time if it keeps turning at that rate.
//
// Positions are (longitude, latitude) pairs in degrees throughout; times are the caller's clock in seconds; the
// rhumb-line steps use the WGS-84 ellipsoid. kUnknownEstimate stands for unknown in arguments and results.
//
// The predictor has no lock: its owner's mutex (the own-ship mutex) is held around every call.
#pragma once

#include "base/GeometryTypes.h"
#include "traffic/KalmanFilter.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

constexpr double kUnknownEstimate = kNotProjected;  // 1.7e308

// A point of the hull: across, the distance from the centre line as a fraction of the beam (positive to
// starboard); along, the distance from the stern as a fraction of the length.
struct HullPoint {
    double across = 0.0;
    double along = 0.0;
};

// The seven tracked points, by filter index.
constexpr int kHullPointCount = 7;
constexpr HullPoint kTrackedHullPoints[kHullPointCount] = {
    {-0.5, 1.0},  // 0 port bow corner
    {0.0, 1.0},   // 1 bow centre
    {0.5, 1.0},   // 2 starboard bow corner
    {-0.5, 0.0},  // 3 port stern corner
    {0.0, 0.0},   // 4 stern centre
    {0.5, 0.0},   // 5 starboard stern corner
    {0.0, 0.5},   // 6 midship centre
};
constexpr int kBowCentre = 1;
constexpr int kSternCentre = 4;
constexpr int kMidshipCentre = 6;

// Speed over ground (metres per second) and course over ground (degrees) of a tracked point.
struct PointMotion {
    double speed = 0.0;
    double course = 0.0;
};

// The position of a hull point, given the position of a reference point of the same hull and the heading
// (degrees). The point itself when the two lie within 1e-6 m of each other. Both coordinates kUnknownEstimate
// when the rhumb-line step refuses (a position beyond a pole).
GeoPoint HullPointPosition(double length, double beam, double heading, HullPoint reference, GeoPoint referencePosition,
                           HullPoint point);

// What a track prediction takes from the predictor that does not depend on the time ahead: the hull, the heading,
// the rate of turn, the pivot point, the speed ahead and where the pivot point is now. A plain value: taken once
// under the owner's mutex (ShipPredictor::TrackBasis), it predicts for any number of times without the predictor.
struct TrackPrediction {
    double length = 0.0;  // metres
    double beam = 0.0;
    double heading = 0.0;     // degrees
    double rateOfTurn = 0.0;  // degrees per minute
    double pivot = 0.0;       // along-fraction
    double ahead = 0.0;       // metres per second of the midship centre along the heading
    GeoPoint pivotNow;

    // The midship-centre position and the heading after `seconds`, as ShipPredictor::PredictTrack gives them.
    // False for a turn of more than 360 degrees or when a position cannot be placed.
    bool Predict(double seconds, GeoPoint& predictedPosition, double& predictedHeading) const;
};

class ShipPredictor {
public:
    // Seven filters of noise 1 and position noise 1e-6, then Init(0, 0, 0, 0, 1.0, 1e-6): invalid until real
    // dimensions arrive.
    ShipPredictor();
    ShipPredictor(const ShipPredictor&) = delete;
    ShipPredictor& operator=(const ShipPredictor&) = delete;

    // Stores the dimensions (metres) and whether they are usable (length > 0, beam > 0, 0 <= fromPort <= beam,
    // 0 <= fromStern <= length), forgets every fix and re-creates the seven filters. Returns the valid flag.
    bool Init(double length, double beam, double fromPort, double fromStern, double noise, double positionNoise);

    // Feeds one fix: time (seconds), antenna position (degrees), heading (degrees). The filters are updated at
    // most once a second unless the heading changes; the rate of turn is estimated from the sixth second after the
    // first fix on. Nothing while invalid, and nothing for a fix with a value that is not a finite number or whose
    // hull points cannot be placed.
    void AddFix(double time, double longitude, double latitude, double heading);

    // Speed and course of tracked point 0..6 from its filter; (0, 0) when invalid, for any other index, for an
    // empty filter slot or when the rhumb-line step refuses.
    PointMotion PredictedPoint(int index) const;

    // The along-fraction (0 stern, 1 bow, possibly outside) at which the hull has no sideways speed, or
    // kUnknownEstimate when invalid or when bow and stern move sideways at nearly the same speed (not turning).
    double PivotPoint() const;

    // The midship-centre position and the heading after `seconds`, from the current antenna position, turning
    // about the pivot point at rateOfTurn (degrees per minute; kUnknownEstimate for the estimated rate). False
    // without a fix, without a known pivot point, for a turn of more than 360 degrees, or when a position cannot
    // be placed. A turn of 0 predicts the straight run along the heading.
    bool PredictTrack(GeoPoint position, double seconds, GeoPoint& predictedPosition, double& predictedHeading,
                      double rateOfTurnPerMinute = kUnknownEstimate) const;

    // The part of PredictTrack that does not depend on the time ahead, from the current antenna position; false
    // when PredictTrack would refuse for every time (no fix, no known pivot point, a position not placed).
    // PredictTrack(position, t, ...) is TrackBasis(position, basis) followed by basis.Predict(t, ...).
    bool TrackBasis(GeoPoint position, TrackPrediction& basis, double rateOfTurnPerMinute = kUnknownEstimate) const;

    // The antenna as a hull point.
    HullPoint Antenna() const;

    double length = 0.0;     // metres
    double beam = 0.0;       // metres
    double fromPort = 0.0;   // antenna distance from the port side, metres
    double fromStern = 0.0;  // antenna distance from the stern, metres
    bool valid = false;
    double lastFixTime = 0.0;
    double heading = 0.0;  // heading of the last fix, degrees
    GeoPoint lastFix;
    KalmanFilterPtr filters[kHullPointCount];
    double lastUpdateTime = 0.0;
    double rateOfTurn = 0.0;    // degrees per minute, positive to starboard
    double firstFixTime = 0.0;  // 0 or less: no fix since Init
};

}  // namespace Velkor
