/*
 * Reads the body of a feature record into attributes, two located arrays and an optional value
 * block, and writes value blocks back to bytes. ParseBody indexes the shared record buffer without
 * copying the attribute text: it stores positions, sorts them by code and leaves one entry per
 * code, which is what lets FindAttribute search by halves. The typed getters all go through that
 * search and then convert the text leniently. FeatureValueBlock::Parse undoes the Serialise
 * methods, except that the kind byte has already been taken off by its caller. A record that fails
 * part-way is emptied, so no partial result is left.
 */
#include "chart/ZNCFeature.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "base/ByteCursor.h"
#include "base/LittleEndian.h"
#include "base/Text.h"
#include "chart/S57Dictionary.h"

namespace Velkor {

namespace {

int32_t SetBitsOf(uint8_t group)
{
    // Bits 2 and 3 do not count: group 3 gives 2, group 12 gives 0.
    return (group & 1) + ((group >> 1) & 1);
}

int32_t ClampToInt32(long long value)
{
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The C library's reading of a decimal floating-point number: leading white space, then the longest number; 0
// when there is none.
double LeadingDouble(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && kWhitespace.find(text[i]) != std::string_view::npos) {
        ++i;
    }
    // from_chars does not accept a leading "+", so the sign is taken off by hand and applied at
    // the end.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0.0;
    const char* first = text.data() + i;
    auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it is out of range; the C library gives 0 for an underflow (a
        // negative exponent) and HUGE_VAL for an overflow.
        std::string_view number(first, static_cast<size_t>(end - first));
        size_t exponent = number.find_first_of("eE");
        bool underflow = exponent != std::string_view::npos && exponent + 1 < number.size() &&
                         number[exponent + 1] == '-';
        value = underflow ? 0.0 : HUGE_VAL;
    } else if (error != std::errc() || (end > first && *first == '-')) {
        // Having taken one sign already, from_chars would still accept a minus, so "+-5" is caught
        // here and gives 0, as does text without a number.
        return 0.0;
    }
    return negative ? -value : value;
}

}  // namespace

// ---- Value blocks

void FeatureValueByte::Serialise(std::vector<uint8_t>& bytes) const
{
    bytes.push_back(Kind());
    bytes.push_back(value_);
}

void FeatureValueItems::Serialise(std::vector<uint8_t>& bytes) const
{
    // One kind byte, a 4-byte count and 16 bytes for each pair: two pairs take 37 bytes, which
    // SerialisedSize must match.
    bytes.push_back(Kind());
    AppendI32(bytes, Count());
    for (const auto& [first, second] : items_) {
        AppendDouble(bytes, first);
        AppendDouble(bytes, second);
    }
}

void FeatureValueDoubles::Serialise(std::vector<uint8_t>& bytes) const
{
    bytes.push_back(Kind());
    bytes.push_back(flag_);
    AppendI32(bytes, Count());
    for (double value : values_) {
        AppendDouble(bytes, value);
    }
}

FeatureValuePacked::FeatureValuePacked(const std::vector<uint8_t>& groups, std::vector<double> values)
    : count_(static_cast<int32_t>(groups.size())), packed_((groups.size() + 1) / 2, 0), values_(std::move(values))
{
    // Groups 1, 3, 2 pack into the bytes 0x31 and 0x02. The mask keeps the upper bits of one
    // element from spilling into its neighbour's half.
    for (size_t k = 0; k < groups.size(); ++k) {
        uint8_t group = groups[k] & 0x0F;
        packed_[k / 2] |= (k % 2 == 0) ? group : static_cast<uint8_t>(group << 4);
    }
}

uint8_t FeatureValuePacked::Group(int32_t k) const
{
    if (k < 0 || k >= count_) {
        return 0;
    }
    uint8_t byte = packed_[static_cast<size_t>(k) / 2];
    return (k % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
}

int32_t FeatureValuePacked::ValueCount() const
{
    int32_t count = 0;
    for (int32_t k = 0; k < count_; ++k) {
        count += SetBitsOf(Group(k));
    }
    return count;
}

int32_t FeatureValuePacked::SerialisedSize() const
{
    // The 5 is the kind byte and the 4-byte count. Groups 1, 3, 2 announce 4 doubles, so the size
    // is 32 + 5 + 2 = 39. This agrees with what Serialise writes only while values_ holds exactly
    // ValueCount() doubles.
    return 8 * ValueCount() + 5 + static_cast<int32_t>(packed_.size());
}

void FeatureValuePacked::Serialise(std::vector<uint8_t>& bytes) const
{
    bytes.push_back(Kind());
    AppendI32(bytes, count_);
    bytes.insert(bytes.end(), packed_.begin(), packed_.end());
    for (double value : values_) {
        AppendDouble(bytes, value);
    }
}

std::unique_ptr<FeatureValueBlock> FeatureValueBlock::Parse(uint8_t kind, const uint8_t* data, size_t size,
                                                            size_t& used)
{
    // Stays 0 on each failing path; a successful one sets it to the bytes consumed, without the
    // kind byte.
    used = 0;
    // Every count is checked against the bytes that remain before anything is allocated.
    auto readCount = [&](size_t at, size_t unit, int32_t& count) {
        if (at + 4 > size) {
            return false;
        }
        count = LoadInt32LE(data + at);
        // A negative count is refused before the cast to unsigned. The product is formed in 64
        // bits, where the largest count times 16 still fits, and the subtraction cannot wrap
        // because of the test above.
        return count >= 0 && static_cast<uint64_t>(count) * unit <= size - at - 4;
    };
    auto readDoubles = [&](size_t at, int32_t count, std::vector<double>& values) {
        values.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            values[static_cast<size_t>(i)] = LoadDoubleLE(data + at + 8 * static_cast<size_t>(i));
        }
    };
    int32_t count = 0;
    switch (kind) {
    case 1:
        if (size < 1) {
            return nullptr;
        }
        used = 1;
        return std::make_unique<FeatureValueByte>(data[0]);
    case 2: {
        if (!readCount(0, 16, count)) {
            return nullptr;
        }
        std::vector<std::pair<double, double>> items(static_cast<size_t>(count));
        for (size_t i = 0; i < items.size(); ++i) {
            items[i] = {LoadDoubleLE(data + 4 + 16 * i), LoadDoubleLE(data + 12 + 16 * i)};
        }
        used = 4 + 16 * items.size();
        return std::make_unique<FeatureValueItems>(std::move(items));
    }
    case 3: {
        // The flag is byte 0, the count starts at byte 1 and the doubles at byte 5; two doubles
        // therefore consume 21 bytes.
        if (size < 1 || !readCount(1, 8, count)) {
            return nullptr;
        }
        std::vector<double> values;
        readDoubles(5, count, values);
        used = 5 + 8 * values.size();
        return std::make_unique<FeatureValueDoubles>(data[0], std::move(values));
    }
    case 4: {
        // Unit 0 checks only that the count is there and not negative, since its groups take half
        // a byte each; their size is tested next. Five groups need 3 bytes.
        if (!readCount(0, 0, count)) {
            return nullptr;
        }
        size_t groupBytes = (static_cast<size_t>(count) + 1) / 2;
        if (groupBytes > size - 4) {
            return nullptr;
        }
        auto block = std::make_unique<FeatureValuePacked>();
        block->count_ = count;
        block->packed_.assign(data + 4, data + 4 + groupBytes);
        // How many doubles follow is known only from the groups, so count_ and packed_ must be
        // filled before ValueCount is asked. With an odd count the unused upper half of the last
        // byte is not looked at.
        size_t valueCount = static_cast<size_t>(block->ValueCount());
        size_t at = 4 + groupBytes;
        if (valueCount > (size - at) / 8) {
            return nullptr;
        }
        readDoubles(at, static_cast<int32_t>(valueCount), block->values_);
        used = at + 8 * valueCount;
        return block;
    }
    default: return nullptr;
    }
}

// ---- The current feature record

void CurrentFeature::Clear()
{
    // The buffer keeps its bytes and capacity, but nothing refers to them any more.
    attributes_.clear();
    bodySize_ = 0;
    firstArray_ = 0;
    secondArray_ = 0;
    valueBlock_.reset();
}

// The record must have been cleared, because attributes are appended and an earlier value block is
// not reset here. The body must hold at least the 10 bytes up to and including the attribute
// count, which are read without a check. From there on, at never exceeds n, so the subtractions n
// - at cannot wrap.
bool CurrentFeature::ParseBody(int32_t size)
{
    const uint8_t* body = buffer_.data();
    const size_t n = static_cast<size_t>(size);
    // Body offsets: 8 bytes not read, the attribute count at 8, attributes from 10.
    size_t at = 8;
    const uint16_t attributeCount = LoadUInt16LE(body + at);
    at += 2;
    // The count has 16 bits, so this reserves at most 65,535 entries even when the body turns out
    // too short for them.
    attributes_.reserve(attributeCount);
    for (uint16_t i = 0; i < attributeCount; ++i) {
        if (n - at < 6) {
            Clear();
            return false;
        }
        const int32_t code = LoadInt32LE(body + at);
        const uint16_t length = LoadUInt16LE(body + at + 4);
        at += 6;
        if (n - at < length) {
            Clear();
            return false;
        }
        attributes_.push_back({code, static_cast<int32_t>(at), length});
        at += length;
    }
    // A later attribute with the same code replaces the earlier one: sort stably, keep the last of each code.
    std::stable_sort(attributes_.begin(), attributes_.end(),
                     [](const Attribute& a, const Attribute& b) { return a.code < b.code; });
    // last marks the newest entry kept. With codes 5, 5, 7 the second 5 overwrites the first, 7
    // moves up to the second place, and the third place is erased.
    auto last = attributes_.begin();
    for (auto it = attributes_.begin(); it != attributes_.end(); ++it) {
        if (last != it && last->code == it->code) {
            *last = *it;
        } else if (last != it) {
            *++last = *it;
        }
    }
    if (!attributes_.empty()) {
        attributes_.erase(last + 1, attributes_.end());
    }
    // The two arrays of 8-byte values are located and skipped.
    int32_t* positions[2] = {&firstArray_, &secondArray_};
    // Each stored position is that of the array's 2-byte count, not of its first value. An empty
    // array still takes those 2 bytes.
    for (int32_t* position : positions) {
        if (n - at < 2) {
            Clear();
            return false;
        }
        const size_t values = LoadUInt16LE(body + at);
        if ((n - at - 2) / 8 < values) {
            Clear();
            return false;
        }
        *position = static_cast<int32_t>(at);
        at += 2 + 8 * values;
    }
    if (at < n) {
        const uint8_t kind = body[at++];
        // An unknown kind is passed over together with the rest of the body and the record stays
        // valid, without a block; a known kind that does not parse fails the whole record.
        if (FeatureValueBlock::IsKnownKind(kind)) {
            size_t used = 0;
            // Bytes left over after the block are accepted: used is not examined.
            valueBlock_ = FeatureValueBlock::Parse(kind, body + at, n - at, used);
            if (!valueBlock_) {
                Clear();
                return false;
            }
        }
    }
    bodySize_ = size;
    return true;
}

std::optional<std::string_view> CurrentFeature::FindAttribute(int32_t code) const
{
    auto it = std::lower_bound(attributes_.begin(), attributes_.end(), code,
                               [](const Attribute& a, int32_t wanted) { return a.code < wanted; });
    if (it == attributes_.end() || it->code != code) {
        return std::nullopt;
    }
    // The view points into buffer_, so reading the next record into this object invalidates it.
    return std::string_view(reinterpret_cast<const char*>(buffer_.data()) + it->position, it->length);
}

namespace {

// The attribute's value when the code is not 0 and the record holds it.
std::optional<std::string_view> PresentAttribute(const CurrentFeature& feature, int32_t code)
{
    return code == 0 ? std::nullopt : feature.FindAttribute(code);
}

// Value 0 and missing true first; false without the attribute; a non-empty value is read and clears missing.
template <typename T, typename Read>
bool ReadAttributeNumber(const CurrentFeature& feature, int32_t code, T& value, bool& missing, Read read)
{
    value = 0;
    missing = true;
    std::optional<std::string_view> text = PresentAttribute(feature, code);
    if (!text) {
        return false;
    }
    // An attribute that is present but empty returns true with missing still set. Text that is no
    // number yields 0 with missing cleared, so the two cases can be told apart.
    if (!text->empty()) {
        value = read(*text);
        missing = false;
    }
    return true;
}

}  // namespace

bool CurrentFeature::AttrInt(int32_t code, int32_t& value, bool& missing) const
{
    return ReadAttributeNumber(*this, code, value, missing,
                               [](std::string_view text) { return ClampToInt32(LeadingInteger(text)); });
}

bool CurrentFeature::AttrDouble(int32_t code, double& value, bool& missing) const
{
    return ReadAttributeNumber(*this, code, value, missing, LeadingDouble);
}

bool CurrentFeature::AttrDouble(const S57Dictionary* dictionary, std::string_view acronym, double& value,
                                bool& missing) const
{
    // Set here as well because the return for a null dictionary comes before the other overload
    // would do it.
    value = 0.0;
    missing = true;
    if (dictionary == nullptr) {
        return false;
    }
    const S57Attribute* attribute = dictionary->FindAttribute(acronym);
    // An unknown acronym is passed on as code 0, which PresentAttribute treats as absent.
    return AttrDouble(attribute == nullptr ? 0 : attribute->code, value, missing);
}

bool CurrentFeature::AttrIntList(int32_t code, std::array<bool, 32>& flags) const
{
    flags.fill(false);
    std::optional<std::string_view> text = PresentAttribute(*this, code);
    if (!text) {
        return false;
    }
    std::vector<std::string> pieces;
    if (text->find(',') != std::string_view::npos) {
        SplitString(*text, pieces, ",");
    } else if (text->find('/') != std::string_view::npos) {
        SplitString(*text, pieces, "/");
    } else {
        std::string whole(*text);
        Trim(whole);
        // A blank value adds no piece, so it sets no flag, though the function still returns true.
        if (!whole.empty()) {
            pieces.push_back(std::move(whole));
        }
    }
    for (const std::string& piece : pieces) {
        long long v = LeadingInteger(piece);
        // "3,40,7" sets flags 3 and 7; 40 lies outside the array and is dropped without failing
        // the call.
        if (v >= 0 && v <= 31) {
            flags[static_cast<size_t>(v)] = true;
        }
    }
    return true;
}

}  // namespace Velkor
