// Writer of the AIS server protocol's frames, both directions, for the tests of the server client and a fake server:
// the frame header, varints, the light-position entries with their running deltas, target records with 2- or 8-byte
// ages, target batches compressed into LZ4 blocks, detail and query-result answers, and the client's requests as the
// protocol describes them. Built from the protocol's tables, not from the client's code. All integers little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/PackedAidWriter.h"

namespace Velkor::TestSupport {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& out, uint16_t value);
void PutU32(Bytes& out, uint32_t value);
void PutU64(Bytes& out, uint64_t value);
// Seven bits a byte, least significant group first, bit 7 set on every byte but the last.
void PutVarint(Bytes& out, uint32_t value);

// i32 payload length, i16 type, the payload.
Bytes AisFrame(int16_t type, const Bytes& payload);

// One target record (the part after the MMSI).
struct ServerTarget {
    uint8_t dynamicFlag = 1;  // 0 nothing, 1 age and position, other values the age only
    uint64_t age = 0;         // written in 2 bytes in a batch, 8 in a detail answer
    int32_t longitude = 0;
    int32_t latitude = 0;
    uint8_t reserved = 0;
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint16_t heading = 0;
    int16_t rot = 0;
    uint8_t accuracy = 0;
    uint8_t navigationStatus = 0;
    uint8_t staticFlag = 0;
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    std::string callSign;  // at most 255 bytes written
    std::string name;
    uint8_t shipType = 0;
    uint8_t epfd = 0;
    uint8_t voyageFlag = 0;
    int32_t imo = 0;
    uint8_t eta[4] = {};
    uint16_t draught = 0;
    std::string destination;
};
void AppendTargetRecord(Bytes& out, const ServerTarget& target, bool shortAge);

struct BatchShip {
    uint32_t mmsi = 0;
    ServerTarget record;
};
struct BatchAid {
    uint32_t mmsi = 0;
    PackedAid record;
};
// The decompressed batch: s64 version, i32 ship count, i32 aid count, the ships, the aids. Counts of -1 write the
// real numbers; others are written as given (to build batches whose counts lie).
Bytes TargetBatch(int64_t version, const std::vector<BatchShip>& ships, const std::vector<BatchAid>& aids,
                  int32_t shipCount = -1, int32_t aidCount = -1);
// A type-3 frame: u32 raw size (the batch's size unless announced is given) and the batch as one LZ4 block.
Bytes TargetBatchFrame(const Bytes& batch, int64_t announcedSize = -1);
// An LZ4 block of the bytes.
Bytes Lz4Block(const Bytes& raw);

// One light entry as the server writes it: the id word, w (age in the low 14 bits, bit 14 negates the longitude
// step, bit 15 the latitude step) and, unless bit 31 of the id word is set, the two steps as varints.
struct LightEntry {
    uint32_t idWord = 0;
    uint16_t w = 0;
    uint32_t longitudeStep = 0;
    uint32_t latitudeStep = 0;
};
// The entry that moves the running sums from (previous longitude, latitude) to a position, with an age.
LightEntry LightMove(uint32_t id, uint16_t age, int32_t previousLongitude, int32_t previousLatitude, int32_t longitude,
                     int32_t latitude);
// An age-only entry (bit 31 set).
LightEntry LightAge(uint32_t id, uint16_t age);
// A type-2 frame: s64 version, u32 count (the entries' number unless given), the entries.
Bytes LightPositionsFrame(int64_t version, const std::vector<LightEntry>& entries, int64_t count = -1);

// A type-4 frame: s64 detail version, i32 MMSI, the record with an 8-byte age.
Bytes TargetDetailFrame(int64_t version, uint32_t mmsi, const ServerTarget& target);

struct QueryHit {
    uint32_t mmsi = 0;
    std::string name;
};
// A type-1 answer: u32 count (the hits' number unless given), byte kind, then the MMSIs (kind above 3) or the MMSIs
// with their names (kind 3 or below).
Bytes QueryResultFrame(uint8_t kind, const std::vector<QueryHit>& hits, int64_t count = -1);

// The client's requests.
Bytes GreetingFrame();
Bytes QueryRequestFrame(uint8_t kind, std::string_view text, int32_t limit);
Bytes DetailRequestFrame(uint32_t mmsi, int64_t version);
// A group of cells that share a version.
struct CellGroup {
    int64_t version = 0;
    std::vector<uint32_t> keys;  // ascending as unsigned
};
// Type 2 or 3: the four degrees, then the groups (ascending by version) as the protocol codes them.
Bytes AreaRequestFrame(int16_t type, int16_t firstLongitude, int16_t firstLatitude, int16_t lastLongitude,
                       int16_t lastLatitude, const std::vector<CellGroup>& groups);

// The frames in a byte stream, complete ones only.
struct ParsedFrame {
    int32_t length = 0;
    int16_t type = 0;
    Bytes payload;
};
std::vector<ParsedFrame> SplitFrames(const Bytes& stream);

inline std::string AsString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
inline Bytes AsBytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

}  // namespace Velkor::TestSupport
