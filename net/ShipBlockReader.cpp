/*
 * Turns a compressed block of ship records into a ShipBatch. The body is inflated, then the
 * msgpack parser walks the bytes and reports each value to a visitor, which builds no object tree
 * but judges the value by its position and stores it straight into the batch. The position comes
 * from a stack with one level per open array or map, so the order of the parser's callbacks is
 * what gives a value its meaning. The first error stops the walk, and the caller gets either a
 * whole batch or an empty one.
 */
#include "net/ShipBlockReader.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <msgpack.hpp>

#include "base/Codecs.h"

namespace Velkor {

namespace {

// Counts the outermost array too: eight nested levels are accepted and the ninth fails, even
// inside a part that is being skipped.
constexpr size_t kDepthLimit = 8;
// Positions 0 to 10 are id, mmsi, length, width, left, trail, name, callSign, imo, shipType and
// source. Later elements of a record are skipped, and a shorter record leaves its missing fields
// as the new entry had them.
constexpr size_t kRecordFields = 11;

// The msgpack-c parser's visitor: checks every value against its place in the block and fills the batch as it
// goes. A false return stops the parser at once.
class BlockVisitor {
public:
    explicit BlockVisitor(ShipBatch& batch) : batch_(batch) {}

    ShipBlockError Error() const { return error_; }
    bool Complete() const { return complete_; }

    bool visit_nil() { return Scalar(); }
    bool visit_boolean(bool) { return Scalar(); }
    bool visit_float32(float) { return Scalar(); }
    bool visit_float64(double) { return Scalar(); }
    bool visit_ext(const char*, uint32_t) { return Scalar(); }
    bool visit_positive_integer(uint64_t value) { return Integer(false, value, 0); }
    bool visit_negative_integer(int64_t value)
    {
        // The signed formats arrive here whatever their sign.
        return value >= 0 ? Integer(false, static_cast<uint64_t>(value), 0) : Integer(true, 0, value);
    }
    bool visit_str(const char* bytes, uint32_t size) { return Text(bytes, size); }
    bool visit_bin(const char* bytes, uint32_t size) { return Text(bytes, size); }

    // The announced count is ignored, so a header that promises billions of elements reserves
    // nothing here; the batch grows just with records that really arrive.
    bool start_array(uint32_t) { return Aggregate(true); }
    bool start_array_item() { return true; }
    // Called after each element, the last included. By then a nested array or map has been left,
    // so the level on top is again the one that holds the element.
    bool end_array_item() { return Advance(); }
    bool end_array() { return Leave(); }
    // Map entries do not advance a level. None is needed, as a map is accepted just where
    // everything in it is skipped.
    bool start_map(uint32_t) { return Aggregate(false); }
    bool start_map_key() { return true; }
    bool end_map_key() { return true; }
    bool start_map_value() { return true; }
    bool end_map_value() { return true; }
    bool end_map() { return Leave(); }

    void parse_error(size_t, size_t) { Fail(ShipBlockError::Malformed); }
    void insufficient_bytes(size_t, size_t) { Fail(ShipBlockError::Truncated); }
    // Text copies its bytes, so the batch holds nothing that points into the input.
    bool referenced() const { return false; }
    void set_referenced(bool) {}

private:
    // What an open array or map is to the block.
    enum class Frame : uint8_t { Top, Records, Record, Skipped };
    struct Level {
        Frame frame;
        size_t item = 0;  // the element being read
    };
    // What the next value is.
    enum class Place : uint8_t { Root, Version, Records, Record, Field, Skipped };

    // Works from the top level alone. For [2, [[-5, 300]]], the outer array is the Root, 2 is the
    // Version at item 0, the array at item 1 is Records, the inner one a Record, -5 its field 0
    // (id) and 300 its field 1 (mmsi). What follows item 1 of the outer array is skipped.
    Place NextPlace() const
    {
        if (levels_.empty()) {
            return Place::Root;
        }
        const Level& level = levels_.back();
        switch (level.frame) {
        case Frame::Top: return level.item == 0 ? Place::Version : level.item == 1 ? Place::Records : Place::Skipped;
        case Frame::Records: return Place::Record;
        case Frame::Record: return level.item < kRecordFields ? Place::Field : Place::Skipped;
        case Frame::Skipped: break;
        }
        return Place::Skipped;
    }

    // Keeps the first reason, which is the most exact one; a later report from the parser cannot
    // replace it. Returning false lets a caller stop the parser in the same statement.
    bool Fail(ShipBlockError error)
    {
        if (error_ == ShipBlockError::None) {
            error_ = error;
        }
        return false;
    }

    // nil, booleans, floats and ext values are welcome only where anything is skipped.
    bool Scalar()
    {
        const Place place = NextPlace();
        if (place == Place::Skipped) {
            return true;
        }
        return Fail(place == Place::Root ? ShipBlockError::NotAnArray : ShipBlockError::WrongType);
    }

    bool Aggregate(bool array)
    {
        const Place place = NextPlace();
        // Checked before the place is looked at, so the stack cannot grow past the limit whatever
        // the value is.
        if (levels_.size() >= kDepthLimit) {
            return Fail(ShipBlockError::TooDeep);
        }
        switch (place) {
        case Place::Root:
            if (!array) {
                return Fail(ShipBlockError::NotAnArray);
            }
            levels_.push_back({Frame::Top});
            return true;
        case Place::Records:
            if (!array) {
                return Fail(ShipBlockError::WrongType);
            }
            levels_.push_back({Frame::Records});
            return true;
        case Place::Record:
            if (!array) {
                return Fail(ShipBlockError::WrongType);
            }
            // The entry is added when the record opens, so entries.back() is valid for each of its
            // fields. An empty record therefore still yields an entry.
            batch_.entries.emplace_back();
            levels_.push_back({Frame::Record});
            return true;
        // Everything below this level is skipped too, because a Skipped frame gives its children
        // the same place.
        case Place::Skipped: levels_.push_back({Frame::Skipped}); return true;
        case Place::Version:
        case Place::Field: break;
        }
        return Fail(ShipBlockError::WrongType);
    }

    bool Advance()
    {
        if (!levels_.empty()) {
            ++levels_.back().item;
        }
        return true;
    }

    bool Leave()
    {
        if (!levels_.empty()) {
            levels_.pop_back();
        }
        // An empty stack means that the outermost array has been closed, which is what marks the
        // block as complete.
        if (levels_.empty()) {
            complete_ = true;
        }
        return true;
    }

    // The value comes in two forms because neither 64-bit type holds the whole msgpack range:
    // negative tells which one counts, and the other is 0.
    bool Integer(bool negative, uint64_t positive, int64_t signedValue)
    {
        const Place place = NextPlace();
        if (place == Place::Skipped) {
            return true;
        }
        if (place == Place::Version) {
            if (negative) {
                batch_.version = signedValue;
                return true;
            }
            if (positive > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                return Fail(ShipBlockError::OutOfRange);
            }
            batch_.version = static_cast<int64_t>(positive);
            return true;
        }
        if (place != Place::Field) {
            return Fail(place == Place::Root ? ShipBlockError::NotAnArray : ShipBlockError::WrongType);
        }
        // Place::Field comes just from an open Record level, so both the entry and the level exist
        // here.
        ShipEntry& entry = batch_.entries.back();
        const size_t field = levels_.back().item;
        if (field == 0) {
            // The id: any signed 32-bit value.
            if (negative) {
                if (signedValue < std::numeric_limits<int32_t>::min()) {
                    return Fail(ShipBlockError::OutOfRange);
                }
                entry.id = static_cast<int32_t>(signedValue);
                return true;
            }
            if (positive > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
                return Fail(ShipBlockError::OutOfRange);
            }
            entry.id = static_cast<int32_t>(positive);
            return true;
        }
        // Positions 6 and 7 are the name and the call sign, which Text fills; a number there is of
        // the wrong type.
        if (field == 6 || field == 7) {
            return Fail(ShipBlockError::WrongType);
        }
        // Past the id the numbers are unsigned. A negative one is a number of the right type, so
        // it counts as out of range and not as a wrong type.
        if (negative) {
            return Fail(ShipBlockError::OutOfRange);
        }
        // Each limit is the largest value of the field it guards, so the casts below cannot cut
        // anything off: a length of 65535 is stored, while 65536 is refused instead of becoming 0.
        // Positions 9 and 10 keep the 8-bit limit. A new field needs its limit here as well as its
        // case below.
        uint64_t limit = std::numeric_limits<uint8_t>::max();
        if (field == 1 || field == 8) {
            limit = std::numeric_limits<uint32_t>::max();
        } else if (field >= 2 && field <= 5) {
            limit = std::numeric_limits<uint16_t>::max();
        }
        if (positive > limit) {
            return Fail(ShipBlockError::OutOfRange);
        }
        switch (field) {
        case 1: entry.mmsi = static_cast<uint32_t>(positive); break;
        case 2: entry.length = static_cast<uint16_t>(positive); break;
        case 3: entry.width = static_cast<uint16_t>(positive); break;
        case 4: entry.left = static_cast<uint16_t>(positive); break;
        case 5: entry.trail = static_cast<uint16_t>(positive); break;
        case 8: entry.imo = static_cast<uint32_t>(positive); break;
        case 9: entry.shipType = static_cast<uint8_t>(positive); break;
        // Just position 10 gets here: 0, 6 and 7 were dealt with above, and positions from 11 on
        // are skipped.
        default: entry.source = static_cast<uint8_t>(positive); break;
        }
        return true;
    }

    // Strings and binary values are treated alike, and the bytes are stored as they come, without
    // a check of their encoding.
    bool Text(const char* bytes, uint32_t size)
    {
        const Place place = NextPlace();
        if (place == Place::Skipped) {
            return true;
        }
        if (place != Place::Field) {
            return Fail(place == Place::Root ? ShipBlockError::NotAnArray : ShipBlockError::WrongType);
        }
        const size_t field = levels_.back().item;
        if (field != 6 && field != 7) {
            return Fail(ShipBlockError::WrongType);
        }
        std::string& text = field == 6 ? batch_.entries.back().name : batch_.entries.back().callSign;
        text.assign(bytes, size);
        return true;
    }

    ShipBatch& batch_;
    std::vector<Level> levels_;
    ShipBlockError error_ = ShipBlockError::None;
    bool complete_ = false;
};

}  // namespace

// The batch is cleared at the start and again on failure, because the visitor fills it during
// parsing and a late error would otherwise leave half the records in it. The error pointer may be
// null; when given, it is written on success too, with None.
bool ReadShipBlock(const uint8_t* bytes, size_t size, ShipBatch& batch, ShipBlockError* error)
{
    batch = ShipBatch{};
    ShipBlockError reason = ShipBlockError::None;
    if (bytes == nullptr || size == 0) {
        reason = ShipBlockError::Truncated;
    } else {
        BlockVisitor visitor(batch);
        bool parsed = false;
        try {
            size_t offset = 0;
            parsed = msgpack::parse(reinterpret_cast<const char*>(bytes), size, offset, visitor);
        } catch (...) {
            // The parser refuses some announced sizes (an ext of 2^32-1 bytes) by throwing; memory may run out.
            parsed = false;
        }
        reason = visitor.Error();
        if (parsed && !visitor.Complete()) {
            reason = ShipBlockError::NotAnArray;
        } else if (!parsed && reason == ShipBlockError::None) {
            // Reached when an exception ended the parse before the visitor had a reason. Input
            // that merely ends too early has already been reported as Truncated.
            reason = ShipBlockError::Malformed;
        }
    }
    if (reason != ShipBlockError::None) {
        batch = ShipBatch{};
    }
    if (error != nullptr) {
        *error = reason;
    }
    return reason == ShipBlockError::None;
}

bool DecodeShipBlock(std::string_view body, ShipBatch& batch, ShipBlockError* error)
{
    std::vector<uint8_t> inflated;
    int produced = 0;
    // The inflater takes its length as int, so a larger body is not passed on. It leaves produced
    // at 0, as an empty body does, and both end as an Inflate error.
    if (!body.empty() && body.size() <= static_cast<size_t>(std::numeric_limits<int>::max())) {
        produced =
            InflateToVector(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()), inflated);
    }
    if (produced <= 0) {
        batch = ShipBatch{};
        if (error != nullptr) {
            *error = ShipBlockError::Inflate;
        }
        return false;
    }
    // The length passed on is the count the inflater returned, not the size of the vector.
    return ReadShipBlock(inflated.data(), static_cast<size_t>(produced), batch, error);
}

}  // namespace Velkor
