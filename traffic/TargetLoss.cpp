/*
 * Judges by age and speed whether a target's last report is too old; the shorter overloads fill in
 * the record's fields and the settings' lost time and end in one comparison.
 */
#include "traffic/TargetLoss.h"

#include <algorithm>

#include "traffic/ShipDisplaySettings.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

int64_t TargetLostAfter(uint16_t sog, int64_t lostTime)
{
    const bool slow = IsValidSog(sog) && sog <= kLostSlowSpeed;
    const int64_t bound = slow ? kLostSlowSeconds : kLostUnderWaySeconds;
    return lostTime > 0 ? std::min(bound, lostTime) : bound;
}

bool IsTargetLost(int64_t fixTime, uint16_t sog, int64_t now, int64_t lostTime)
{
    if (fixTime <= 0) {
        return false;  // no position report yet: nothing is worked out from her anyway
    }
    // At 1000 mm/s with lostTime 600 the bound is min(1080, 600) = 600: age 600 is still live, 601
    // is lost.
    return now - fixTime > TargetLostAfter(sog, lostTime);
}

bool IsTargetLost(int64_t fixTime, uint16_t sog, int64_t now)
{
    return IsTargetLost(fixTime, sog, now, ShipDisplaySettings::Instance().targetDeleteTime.load());
}

bool IsTargetLost(const ShipRecord& ship, int64_t now)
{
    return IsTargetLost(ship.time, ship.sog, now);
}

}  // namespace Velkor
