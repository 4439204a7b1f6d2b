// Fixtures of the ship particulars blocks: a small msgpack writer (on msgpack-c's packer) for well-formed and
// damaged values, the msgpack bytes of a whole block, and the zlib stream the tile host sends.
//
// A block is [version, [record, ...]] with records of the eleven items id, mmsi, length, width, left, trail, name,
// call_sign, imo_no, ship_type, source (names and call signs as msgpack str). Integers take msgpack's shortest
// form: non-negative values its unsigned formats, negative ones its signed formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "traffic/ShipDatabase.h"

namespace Velkor::TestSupport {

class MsgpackWriter {
public:
    MsgpackWriter& Array(uint32_t count);
    MsgpackWriter& Map(uint32_t count);
    MsgpackWriter& Int(int64_t value);
    MsgpackWriter& Uint(uint64_t value);
    MsgpackWriter& Str(std::string_view text);
    MsgpackWriter& Bin(std::string_view bytes);
    MsgpackWriter& Nil();
    MsgpackWriter& Bool(bool value);
    // msgpack-c packs a double without a fractional part as an integer: give a value with one to get a float.
    MsgpackWriter& Double(double value);
    // Bytes written as they are (a damaged value, a cut-off one).
    MsgpackWriter& Raw(const std::vector<uint8_t>& bytes);
    // The first count items of a ship record (0 to 11), then extra nil items.
    MsgpackWriter& Record(const ShipEntry& entry, uint32_t count = 11, uint32_t extra = 0);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The msgpack bytes of [version, [records]].
std::vector<uint8_t> PackShipBlock(const ShipBatch& batch);

// The bytes as one zlib stream (as a body text).
std::string CompressBlock(const std::vector<uint8_t>& bytes);

// CompressBlock(PackShipBlock(batch)).
std::string ShipBlockBody(const ShipBatch& batch);

}  // namespace Velkor::TestSupport
