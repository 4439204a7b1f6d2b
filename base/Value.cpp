#include "base/Value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/LittleEndian.h"

namespace Velkor {

namespace {

// Rounds half away from zero and clamps to the target's range; NaN gives 0.
template <typename Integer>
Integer RoundToInteger(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    double rounded = value > 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
    // The limits as doubles: the lower one is exact, the upper one is 2^(bits-1), just above the maximum.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    constexpr double aboveHighest = -lowest;
    if (rounded <= lowest) {
        return std::numeric_limits<Integer>::min();
    }
    if (rounded >= aboveHighest) {
        return std::numeric_limits<Integer>::max();
    }
    return static_cast<Integer>(rounded);
}

// The decimal prefix of a text as strtoll reads it (leading blanks, a sign, digits); 0 when there is none.
// Values out of range clamp.
int64_t LeadingDecimal(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The number stored little-endian in the first bytes of a blob (the caller has checked its size).
template <typename T>
T LittleEndian(const std::string& bytes)
{
    return LoadLittleEndian<T>(reinterpret_cast<const uint8_t*>(bytes.data()));
}

}  // namespace

void Value::SetInt(int32_t value)
{
    Clear();
    kind_ = kFieldInt;
    integer_ = value;
}

void Value::SetInt64(int64_t value)
{
    Clear();
    kind_ = kFieldInt64;
    integer_ = value;
}

void Value::SetDouble(double value)
{
    Clear();
    kind_ = kFieldDouble;
    real_ = value;
}

void Value::SetText(std::string_view text)
{
    Clear();
    kind_ = kFieldText;
    bytes_.assign(text);
}

void Value::SetBlob(const void* data, size_t size)
{
    Clear();
    kind_ = kFieldBlob;
    if (data != nullptr && size > 0) {
        bytes_.assign(static_cast<const char*>(data), size);
    }
}

void Value::SetBool(bool value)
{
    Clear();
    kind_ = kFieldBool;
    integer_ = value ? 1 : 0;
}

void Value::Clear()
{
    kind_ = kFieldEmpty;
    integer_ = 0;
    real_ = 0.0;
    std::string().swap(bytes_);
}

int32_t Value::ToInt() const
{
    switch (kind_) {
    case kFieldInt:
    case kFieldBool: return static_cast<int32_t>(integer_);
    case kFieldInt64:
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(integer_)));  // the low 32 bits
    case kFieldDouble: return RoundToInteger<int32_t>(real_);
    case kFieldText: {
        int64_t value = LeadingDecimal(bytes_);
        if (value < std::numeric_limits<int32_t>::min()) {
            return std::numeric_limits<int32_t>::min();
        }
        if (value > std::numeric_limits<int32_t>::max()) {
            return std::numeric_limits<int32_t>::max();
        }
        return static_cast<int32_t>(value);
    }
    case kFieldBlob: return bytes_.size() == 4 ? LittleEndian<int32_t>(bytes_) : 0;
    default: return 0;
    }
}

int64_t Value::ToInt64() const
{
    switch (kind_) {
    case kFieldInt:
    case kFieldInt64:
    case kFieldBool: return integer_;
    case kFieldDouble: return RoundToInteger<int64_t>(real_);
    case kFieldText: return LeadingDecimal(bytes_);
    case kFieldBlob: return bytes_.size() == 8 ? LittleEndian<int64_t>(bytes_) : 0;
    default: return 0;
    }
}

double Value::ToDouble() const
{
    switch (kind_) {
    case kFieldInt:
    case kFieldInt64:
    case kFieldBool: return static_cast<double>(integer_);
    case kFieldDouble: return real_;
    case kFieldText: return bytes_.empty() ? 0.0 : std::strtod(bytes_.c_str(), nullptr);
    case kFieldBlob: {
        if (bytes_.size() != 8) {
            return 0.0;
        }
        return LittleEndian<double>(bytes_);
    }
    default: return 0.0;
    }
}

std::string Value::ToText() const
{
    switch (kind_) {
    case kFieldInt:
    case kFieldInt64: return std::to_string(integer_);
    case kFieldDouble: {
        // Six significant digits in general notation, as a default-formatted stream writes a double.
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, real_, std::chars_format::general, 6);
        return std::string(buffer, result.ptr);
    }
    case kFieldText: return bytes_;
    case kFieldBlob: {
        if (bytes_.empty()) {
            return {};
        }
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string text = "0X";
        text.reserve(2 + bytes_.size() * 2);
        for (char c : bytes_) {
            auto byte = static_cast<uint8_t>(c);
            text += kDigits[byte >> 4];
            text += kDigits[byte & 15];
        }
        return text;
    }
    case kFieldBool: return integer_ != 0 ? "TRUE" : "FALSE";
    default: return {};
    }
}

}  // namespace Velkor
