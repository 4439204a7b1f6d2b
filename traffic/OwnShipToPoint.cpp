/*
 * Relates a chart point to the own ship in three stages: copy her fix and motion under the mutex,
 * compute on the copies, then lock again to publish. The result is built in a local, so a reader
 * holding the mutex meets either the old values or the complete new set. A rejected point loses
 * only its valid flag.
 */
#include "traffic/OwnShipToPoint.h"

#include <mutex>

#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

void MarkInvalid(MeasurePoint& point)
{
    std::lock_guard lock(OwnShipState::Instance().Mutex());
    point.valid = 0;
}

}  // namespace

bool ComputeOwnShipToPoint(MeasurePoint& point, double x, double y)
{
    // Written as a negated range test so that a NaN coordinate, which fails every comparison, is
    // rejected too.
    if (!(x >= -kHalfWorldWidth && x <= kHalfWorldWidth && y >= -kHalfWorldWidth && y <= kHalfWorldWidth)) {
        MarkInvalid(point);
        return false;
    }
    const int64_t now = ProgramNowSeconds();

    OwnShipState& own = OwnShipState::Instance();
    int64_t fixTime = 0;
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    SourceMode mode = SourceMode::None;
    {
        // One lock covers the whole copy, so position, motion and time belong to the same record,
        // and SetSourceMode cannot change the mode midway.
        std::lock_guard lock(own.Mutex());
        const ShipRecord& ship = own.ShipNow();
        fixTime = ship.time;
        latitude = ship.latitude;
        longitude = ship.longitude;
        sog = ship.sog;
        cog = ship.cog;
        heading = ship.heading;
        mode = own.sourceMode.load();
    }
    // The speed is made good along the course over ground: without a course there is no closing speed, and the time
    // to go is none rather than one worked out along a course of 0.
    const double speed = SpeedAlongCourse(sog, cog);
    const double course = IsValidCog(cog) ? cog / 100.0 : 0.0;
    const double headingDegrees = OwnHeadingDegrees(mode, heading, course);

    // With a limit of 30, a fix 29 seconds old passes and one of exactly 30 is refused.
    if (!IsValidPosition(latitude, longitude) || now - fixTime >= kMeasureFixMaxAge) {
        MarkInvalid(point);
        return false;
    }

    RangeBearingResult result;
    result.fixTime = fixTime;
    CurrentTrafficProjection().Inverse(x, y, result.longitude, result.latitude);
    ComputeRangeBearingTimeToGo(longitude / 1e6, latitude / 1e6, speed, headingDegrees, course, result,
                                CurrentTrafficEllipsoid());

    std::lock_guard lock(own.Mutex());
    point.valid = 1;
    point.computedAt = now;
    point.x = x;
    point.y = y;
    point.result = result;
    return true;
}

}  // namespace Velkor
