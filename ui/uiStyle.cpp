/*
 * Reads and writes single entries of a JSON style object, testing the type of the style and of the
 * value before each access. A colour may be stored as several JSON types, so the reader brings
 * them all to a signed 64-bit number and keeps its low 32 bits. Flags are reduced to true or false
 * in a similar way.
 */
#include "ui/uiStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/Text.h"
#include "ui/UiConstants.h"

namespace Velkor {

namespace {

// Below this magnitude a floating flag counts as false.
constexpr double kFlagEpsilon = 0.000001;

// A double truncated towards zero into 64 bits without leaving the range (a NaN gives 0).
int64_t TruncateToInt64(double value)
{
    // Tested first because NaN fails both comparisons below and would reach the cast, whose result
    // is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // As a double this literal rounds up to 2^63, the first value too large for int64_t, so the
    // test must be >= and not >.
    constexpr double kLimit = 9223372036854775807.0;
    if (value >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

}  // namespace

bool StyleSetMaskColor(nlohmann::json& style, uint32_t colour)
{
    if (style.is_null()) {
        style = nlohmann::json::object();
    }
    if (!style.is_object()) {
        return false;
    }
    style[std::string(kStyleMaskColor)] = colour;
    return true;
}

uint32_t StyleGetColor(const nlohmann::json& style, bool& found)
{
    found = false;
    if (!style.is_object()) {
        return 0;
    }
    auto entry = style.find(std::string(kStyleMaskColor));
    if (entry == style.end()) {
        return 0;
    }
    const nlohmann::json& value = *entry;
    int64_t number = 0;
    if (value.is_string()) {
        // A signed decimal number, saturated to the signed 32-bit range as a 32-bit string-to-long does.
        const long long read = LeadingInteger(value.get_ref<const std::string&>());
        // "-1" ends up as 0xFFFFFFFF, while "4294967295" is capped at 2147483647 and gives
        // 0x7FFFFFFF.
        number = std::clamp<long long>(read, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    } else if (value.is_number_unsigned()) {
        // The unsigned test precedes the integer one because is_number_integer is also true for
        // unsigned numbers.
        number = static_cast<int64_t>(value.get<uint64_t>());
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else if (value.is_number_float()) {
        number = TruncateToInt64(value.get<double>());
    } else if (value.is_boolean()) {
        number = value.get<bool>() ? 1 : 0;
    } else {
        return 0;
    }
    found = true;
    // The conversion is modulo 2^32, so a negative number keeps its bit pattern: -16777216 gives
    // 0xFF000000.
    return static_cast<uint32_t>(number);
}

bool StyleGetFlag(const nlohmann::json& style, std::string_view key)
{
    if (!style.is_object()) {
        return false;
    }
    auto entry = style.find(std::string(key));
    if (entry == style.end()) {
        return false;
    }
    const nlohmann::json& value = *entry;
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>() != 0;
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>() != 0;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // A NaN fails both comparisons and so counts as false.
        return number > kFlagEpsilon || number < -kFlagEpsilon;
    }
    if (value.is_string()) {
        return !value.get_ref<const std::string&>().empty();
    }
    return false;
}

bool StyleRemoveOutClickToClose(nlohmann::json& style)
{
    if (!style.is_object()) {
        return false;
    }
    return style.erase(std::string(kStyleOutClickToClose)) != 0;
}

}  // namespace Velkor
