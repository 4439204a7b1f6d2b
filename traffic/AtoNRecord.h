// What the program keeps of one AIS aid to navigation, filled from a decoded message 21 or from a packed record of
// an AIS server batch. Records are owned by the target table and read and written under its mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/MercatorProjection.h"
#include "traffic/AisMessages.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

// How a packed record was taken.
enum class PackedAidStatus : uint8_t {
    Applied = 0,      // read and stored (ReadPacked gives true)
    KeptFresher = 1,  // skipped: the record holds a sentence fill less than 30 s old
    Truncated = 2,    // the record runs past the end of the buffer: nothing read, the batch cannot go on
};

// Where the record's data came from last.
enum class AtoNSource : uint8_t {
    None = 0,
    Sentence = 1,
    Server = 2,
};

struct AtoNRecord {
    explicit AtoNRecord(uint32_t mmsiValue = kNoMmsi) : mmsi(mmsiValue) {}

    uint32_t mmsi = kNoMmsi;
    int64_t updated = 0;  // calendar seconds of the last fill
    uint8_t aidType = 0;  // 0..31
    uint8_t accuracy = 0;
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    double x = kNotProjected;  // Mercator metres; kNotProjected while there is no valid position
    double y = kNotProjected;
    uint16_t length = 0;  // decimetres
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    uint8_t epfdType = 0;
    uint8_t offPosition = 0;
    uint8_t virtualAid = 0;
    uint8_t assignedMode = 0;
    std::string name;  // name and name extension joined; empty = none
    AtoNSource source = AtoNSource::None;

    // Fills the record from a decoded message 21 (nothing when its position is invalid). With withName the
    // report's full name (name and extension joined and cleaned, at most 34 characters) becomes the name; without,
    // the name stays.
    void FromAisReport(const AisAtoNReport& report, bool withName, const MercatorProjection& projection);

    // Reads one packed record of a server batch from position (the caller has read its MMSI) and moves position
    // past it. Layout, little-endian: kind (1: 0 nothing follows, 1 full record, other values only the age);
    // age (u16 seconds before now) unless kind is 0; for kind 1: aid type, accuracy, latitude (i32), longitude
    // (i32), length, beam, port offset, stern offset (u16 each), EPFD, off-position, virtual aid, assigned mode,
    // name length n and n name bytes.
    // True when applied (source becomes Server). False when the record holds a sentence fill less than 30 s old:
    // the bytes are stepped over and nothing changes. False, with position and record unchanged and status
    // Truncated, when the record runs past the buffer's end.
    bool ReadPacked(std::span<const uint8_t> buffer, size_t& position, const MercatorProjection& projection,
                    PackedAidStatus* status = nullptr);
};

}  // namespace Velkor
