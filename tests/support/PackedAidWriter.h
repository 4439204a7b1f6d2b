// Writer of the AIS server's packed aid-to-navigation records (the part after the MMSI), little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Velkor::TestSupport {

struct PackedAid {
    uint8_t kind = 1;  // 0 nothing follows, 1 full record, other values only the age
    uint16_t age = 0;
    uint8_t aidType = 0;
    uint8_t accuracy = 0;
    int32_t latitude = 0;
    int32_t longitude = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    uint8_t epfd = 0;
    uint8_t offPosition = 0;
    uint8_t virtualAid = 0;
    uint8_t assignedMode = 0;
    std::string name;  // at most 255 bytes are written
};

// Appends kind, then the age unless kind is 0, then for kind 1 the full fields and the name with its length byte.
void AppendPackedAid(std::vector<uint8_t>& out, const PackedAid& aid);

}  // namespace Velkor::TestSupport
