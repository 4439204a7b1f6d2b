// Where the own ship's position comes from.
#pragma once

#include <cstdint>

namespace Velkor {

enum class SourceMode : uint8_t {
    None = 0,
    OwnGps = 1,    // NMEA fixes of the own GPS
    Recorded = 2,  // occurs only in recorded history
    OwnAis = 3,    // own transponder, the own MMSI, a server record or virtual boarding
};

}  // namespace Velkor
