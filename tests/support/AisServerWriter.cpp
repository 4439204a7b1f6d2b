/*
 * Builds framed AIS messages as bytes in memory, replies and requests alike, and cuts a byte
 * stream back into frames. The Put functions append to the caller's buffer, least significant byte
 * first, so the order of the calls is the order of the fields in the message. A frame function
 * gathers its payload this way and hands it to AisFrame, which puts the six-byte header in front.
 * Target batches are compressed as one LZ4 block before they are framed. Nothing is kept between
 * calls, and several counts and sizes can be overridden so that a frame announces something other
 * than what it holds.
 */
#include "tests/support/AisServerWriter.h"

#include <algorithm>

#include <lz4.h>

namespace Velkor::TestSupport {

namespace {

// One length byte, then the text without a terminator. The length has to fit that byte, so a
// longer text is cut after 255 bytes, even inside a multi-byte character; an empty text is the
// single byte 0.
void PutText(Bytes& out, std::string_view text)
{
    const size_t length = std::min<size_t>(text.size(), 255);
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// The length counts the payload alone, not these six bytes; SplitFrames relies on the same rule.
Bytes Header(int32_t length, int16_t type)
{
    Bytes out;
    PutU32(out, static_cast<uint32_t>(length));
    PutU16(out, static_cast<uint16_t>(type));
    return out;
}

}  // namespace

void PutU16(Bytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(Bytes& out, uint32_t value)
{
    for (int index = 0; index < 4; ++index) {
        out.push_back(static_cast<uint8_t>((value >> (8 * index)) & 0xFF));
    }
}

void PutU64(Bytes& out, uint64_t value)
{
    for (int index = 0; index < 8; ++index) {
        out.push_back(static_cast<uint8_t>((value >> (8 * index)) & 0xFF));
    }
}

// Seven bits a byte, lowest group first, the top bit set on each byte but the last: 300 becomes AC
// 02. A 32-bit value takes at most five bytes.
void PutVarint(Bytes& out, uint32_t value)
{
    // Tested at the end so that zero still writes one byte.
    do {
        uint8_t group = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            group |= 0x80;
        }
        out.push_back(group);
    } while (value != 0);
}

Bytes AisFrame(int16_t type, const Bytes& payload)
{
    Bytes out = Header(static_cast<int32_t>(payload.size()), type);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Each flag byte decides what follows it, so a reader must take the fields in this order. The age
// is there for any non-zero dynamic flag, the position and motion for 1 alone; a zero static or
// voyage flag ends the record at once.
void AppendTargetRecord(Bytes& out, const ServerTarget& target, bool shortAge)
{
    out.push_back(target.dynamicFlag);
    if (target.dynamicFlag != 0) {
        if (shortAge) {
            // Keeps the low 16 bits: an age of 70000 is written as 4464.
            PutU16(out, static_cast<uint16_t>(target.age));
        } else {
            PutU64(out, target.age);
        }
    }
    if (target.dynamicFlag == 1) {
        PutU32(out, static_cast<uint32_t>(target.longitude));
        PutU32(out, static_cast<uint32_t>(target.latitude));
        out.push_back(target.reserved);
        PutU16(out, target.sog);
        PutU16(out, target.cog);
        PutU16(out, target.heading);
        PutU16(out, static_cast<uint16_t>(target.rot));
        out.push_back(target.accuracy);
        out.push_back(target.navigationStatus);
    }
    out.push_back(target.staticFlag);
    if (target.staticFlag == 0) {
        return;
    }
    PutU16(out, target.length);
    PutU16(out, target.beam);
    PutU16(out, target.portOffset);
    PutU16(out, target.sternOffset);
    PutText(out, target.callSign);
    PutText(out, target.name);
    out.push_back(target.shipType);
    out.push_back(target.epfd);
    out.push_back(target.voyageFlag);
    if (target.voyageFlag == 0) {
        return;
    }
    PutU32(out, static_cast<uint32_t>(target.imo));
    out.insert(out.end(), std::begin(target.eta), std::end(target.eta));
    PutU16(out, target.draught);
    PutText(out, target.destination);
}

// A count of -1 stands for the real number of records; any other value is written as given while
// the records stay the same, so the two can disagree. Both counts come before the first ship.
Bytes TargetBatch(int64_t version, const std::vector<BatchShip>& ships, const std::vector<BatchAid>& aids,
                  int32_t shipCount, int32_t aidCount)
{
    Bytes out;
    PutU64(out, static_cast<uint64_t>(version));
    PutU32(out, static_cast<uint32_t>(shipCount == -1 ? static_cast<int32_t>(ships.size()) : shipCount));
    PutU32(out, static_cast<uint32_t>(aidCount == -1 ? static_cast<int32_t>(aids.size()) : aidCount));
    for (const BatchShip& ship : ships) {
        PutU32(out, ship.mmsi);
        AppendTargetRecord(out, ship.record, true);
    }
    for (const BatchAid& aid : aids) {
        PutU32(out, aid.mmsi);
        AppendPackedAid(out, aid.record);
    }
    return out;
}

Bytes Lz4Block(const Bytes& raw)
{
    // With the buffer at LZ4's worst-case bound, even data that does not compress fits.
    Bytes block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(raw.size()))));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()),
                                          reinterpret_cast<char*>(block.data()), static_cast<int>(raw.size()),
                                          static_cast<int>(block.size()));
    // LZ4 returns 0 when it fails, which leaves an empty block.
    block.resize(static_cast<size_t>(std::max(size, 0)));
    return block;
}

// A raw LZ4 block does not record its uncompressed size, so that goes in front of it; a negative
// announcedSize means the batch's true size.
Bytes TargetBatchFrame(const Bytes& batch, int64_t announcedSize)
{
    const Bytes block = Lz4Block(batch);
    Bytes payload;
    payload.reserve(4 + block.size());
    PutU32(payload, static_cast<uint32_t>(announcedSize < 0 ? static_cast<int64_t>(batch.size()) : announcedSize));
    payload.insert(payload.end(), block.begin(), block.end());
    return AisFrame(3, payload);
}

// The steps are stored as magnitudes with their signs in the two top bits of w, which leaves 14
// bits for the age. Longitude 1000 to 940 and latitude 500 to 520 at age 5 give w 0x4005 and steps
// 60 and 20. The id must be below 0x80000000, or LightPositionsFrame takes the entry for one
// without steps.
LightEntry LightMove(uint32_t id, uint16_t age, int32_t previousLongitude, int32_t previousLatitude, int32_t longitude,
                     int32_t latitude)
{
    LightEntry entry;
    entry.idWord = id;
    entry.w = static_cast<uint16_t>(age & 0x3FFF);
    // Subtracted in 64 bits, since the difference of two 32-bit positions can overflow 32; its
    // magnitude still fits the unsigned field.
    const int64_t longitudeStep = static_cast<int64_t>(longitude) - previousLongitude;
    const int64_t latitudeStep = static_cast<int64_t>(latitude) - previousLatitude;
    if (longitudeStep < 0) {
        entry.w = static_cast<uint16_t>(entry.w | 0x4000);
    }
    if (latitudeStep < 0) {
        entry.w = static_cast<uint16_t>(entry.w | 0x8000);
    }
    entry.longitudeStep = static_cast<uint32_t>(longitudeStep < 0 ? -longitudeStep : longitudeStep);
    entry.latitudeStep = static_cast<uint32_t>(latitudeStep < 0 ? -latitudeStep : latitudeStep);
    return entry;
}

LightEntry LightAge(uint32_t id, uint16_t age)
{
    LightEntry entry;
    // The top bit marks an entry that carries an age and no movement.
    entry.idWord = id | 0x80000000u;
    entry.w = static_cast<uint16_t>(age & 0x3FFF);
    return entry;
}

Bytes LightPositionsFrame(int64_t version, const std::vector<LightEntry>& entries, int64_t count)
{
    Bytes payload;
    PutU64(payload, static_cast<uint64_t>(version));
    PutU32(payload, static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(entries.size()) : count));
    for (const LightEntry& entry : entries) {
        PutU32(payload, entry.idWord);
        PutU16(payload, entry.w);
        // Steps are written only where the mark is clear; a reader knows from the id word whether
        // two varints follow.
        if ((entry.idWord & 0x80000000u) == 0) {
            PutVarint(payload, entry.longitudeStep);
            PutVarint(payload, entry.latitudeStep);
        }
    }
    return AisFrame(2, payload);
}

Bytes TargetDetailFrame(int64_t version, uint32_t mmsi, const ServerTarget& target)
{
    Bytes payload;
    PutU64(payload, static_cast<uint64_t>(version));
    PutU32(payload, mmsi);
    // The age goes out in its full 64 bits here, unlike in a batch.
    AppendTargetRecord(payload, target, false);
    return AisFrame(4, payload);
}

Bytes QueryResultFrame(uint8_t kind, const std::vector<QueryHit>& hits, int64_t count)
{
    Bytes payload;
    PutU32(payload, static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(hits.size()) : count));
    payload.push_back(kind);
    for (const QueryHit& hit : hits) {
        PutU32(payload, hit.mmsi);
        // Kinds above 3 list the numbers alone.
        if (kind <= 3) {
            PutText(payload, hit.name);
        }
    }
    return AisFrame(1, payload);
}

Bytes GreetingFrame()
{
    // A header with no payload: 00 00 00 00 64 00.
    return AisFrame(100, {});
}

// Has the same frame type as QueryResultFrame but another layout, with the kind first.
Bytes QueryRequestFrame(uint8_t kind, std::string_view text, int32_t limit)
{
    Bytes payload;
    payload.push_back(kind);
    PutText(payload, text);
    PutU32(payload, static_cast<uint32_t>(limit));
    return AisFrame(1, payload);
}

// The number comes before the version, the reverse of TargetDetailFrame.
Bytes DetailRequestFrame(uint32_t mmsi, int64_t version)
{
    Bytes payload;
    PutU32(payload, mmsi);
    PutU64(payload, static_cast<uint64_t>(version));
    return AisFrame(4, payload);
}

// Versions and keys are sent as differences, so both should ascend. Versions 100 and 103 go out as
// the base 100, then steps 0 and 3; keys 5, 9 and 12 as 5, 4 and 3. Without groups the payload
// ends after a zero count, with no base version.
Bytes AreaRequestFrame(int16_t type, int16_t firstLongitude, int16_t firstLatitude, int16_t lastLongitude,
                       int16_t lastLatitude, const std::vector<CellGroup>& groups)
{
    Bytes payload;
    PutU16(payload, static_cast<uint16_t>(firstLongitude));
    PutU16(payload, static_cast<uint16_t>(firstLatitude));
    PutU16(payload, static_cast<uint16_t>(lastLongitude));
    PutU16(payload, static_cast<uint16_t>(lastLatitude));
    PutVarint(payload, static_cast<uint32_t>(groups.size()));
    if (!groups.empty()) {
        PutU64(payload, static_cast<uint64_t>(groups.front().version));
        int64_t previous = groups.front().version;
        for (const CellGroup& group : groups) {
            const uint64_t step = static_cast<uint64_t>(group.version - previous);
            // A step too wide for 32 bits is sent as the largest value; a falling version wraps to
            // a huge unsigned step and ends up the same. The next step still counts from the true
            // version.
            PutVarint(payload, step >= (uint64_t{1} << 32) ? 0xFFFFFFFFu : static_cast<uint32_t>(step));
            previous = group.version;
            PutVarint(payload, static_cast<uint32_t>(group.keys.size()));
            // Starts afresh in each group, so a group's first key is absolute.
            uint32_t key = 0;
            for (size_t index = 0; index < group.keys.size(); ++index) {
                PutVarint(payload, index == 0 ? group.keys[index] : group.keys[index] - key);
                key = group.keys[index];
            }
        }
    }
    return AisFrame(type, payload);
}

// Returns the complete frames from the front of the stream; an incomplete tail is left out without
// any sign of it.
std::vector<ParsedFrame> SplitFrames(const Bytes& stream)
{
    std::vector<ParsedFrame> frames;
    size_t offset = 0;
    // The offset never passes the end, because a frame is taken only when all of it is there, so
    // this unsigned subtraction cannot wrap.
    while (stream.size() - offset >= 6) {
        ParsedFrame frame;
        uint32_t length = 0;
        for (int index = 0; index < 4; ++index) {
            length |= static_cast<uint32_t>(stream[offset + static_cast<size_t>(index)]) << (8 * index);
        }
        frame.length = static_cast<int32_t>(length);
        frame.type = static_cast<int16_t>(stream[offset + 4] | (stream[offset + 5] << 8));
        // A negative length, or one beyond the bytes left, ends the split; the frames already
        // found are kept.
        if (frame.length < 0 || stream.size() - offset - 6 < static_cast<size_t>(frame.length)) {
            break;
        }
        const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(offset + 6);
        frame.payload.assign(begin, begin + frame.length);
        frames.push_back(std::move(frame));
        offset += 6 + static_cast<size_t>(length);
    }
    return frames;
}

}  // namespace Velkor::TestSupport
