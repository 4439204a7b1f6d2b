// The reader of a ship particulars block, as the tile host sends it for "/getblock": one zlib (or gzip) stream that
// inflates to one msgpack value
//
//   [version, [record, record, ...]]
//
// version: an integer that fits a signed 64-bit value; records: an array of arrays, one per ship:
//
//   index  0 id         integer, signed 32-bit          6 name       str or bin, its bytes taken as text
//          1 mmsi       non-negative, up to 2^32-1      7 call_sign  str or bin
//          2 length     non-negative, up to 65535       8 imo_no     non-negative, up to 2^32-1
//          3 width      non-negative, up to 65535       9 ship_type  non-negative, up to 255
//          4 left       non-negative, up to 65535      10 source     non-negative, up to 255
//          5 trail      non-negative, up to 65535
//
// Missing trailing elements keep their defaults (version 0, no records; a short record leaves its later fields 0 or
// empty); elements after those named are skipped whatever they hold. Any other type, or a value out of its range,
// makes the whole block unreadable: nothing of it is returned. Integers may come in any msgpack integer format.
// Bytes after the one value are ignored. Nesting deeper than 8 arrays or maps (only possible inside skipped
// elements) is a failure; nothing is allocated from a count the input announces.
//
// The reader is the msgpack-c parser with a visitor of our own: no msgpack object tree is built, and no exception
// leaves the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "traffic/ShipDatabase.h"

namespace Velkor {

// Why a block could not be read.
enum class ShipBlockError : uint8_t {
    None = 0,
    Inflate = 1,     // the body is no complete zlib or gzip stream (or inflates to nothing)
    Truncated = 2,   // the msgpack value ends before it is complete
    Malformed = 3,   // bytes that are no msgpack
    NotAnArray = 4,  // the value is not an array
    WrongType = 5,   // an element of another type than its place allows
    OutOfRange = 6,  // an integer outside its field's range
    TooDeep = 7,     // more than 8 nested arrays or maps
};

// Reads the msgpack bytes of a block into the batch (emptied first). False, with the batch empty, when they do not
// hold a readable block; the reason goes to error when given.
bool ReadShipBlock(const uint8_t* bytes, size_t size, ShipBatch& batch, ShipBlockError* error = nullptr);

// Inflates an answer body and reads the block in it.
bool DecodeShipBlock(std::string_view body, ShipBatch& batch, ShipBlockError* error = nullptr);

}  // namespace Velkor
