// The program's one idiom for reading JSON documents: readers of one value, or of one member of an object, into a
// typed variable. Each answers true when the value is there and of the wanted type (and writes the variable), and
// false when it is missing or mistyped, leaving the variable as it was, so that record readers can fill defaults
// first and overwrite only what a document provides, or refuse a document that lacks what they need. Nothing here
// throws; parse documents with nlohmann::json::parse(text, nullptr, false) and check is_discarded().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Velkor {

// The member, or null when the value is not an object or has no such member.
const nlohmann::json* JsonFindMember(const nlohmann::json& object, std::string_view name);
// The member when it is an array (an object), or null.
const nlohmann::json* JsonFindArray(const nlohmann::json& object, std::string_view name);
const nlohmann::json* JsonFindObject(const nlohmann::json& object, std::string_view name);

// An integer value (signed or unsigned): its 64 bits (an unsigned value keeps its bit pattern).
bool JsonReadInt64(const nlohmann::json& value, int64_t& out);
// The value is an unsigned integer (the JSON library keeps integers written without a minus sign as unsigned).
bool JsonIsUnsignedInteger(const nlohmann::json& value);
// An integer value cut to the width of the variable (its low bits, as a cast would).
template <typename Integer>
bool JsonReadInteger(const nlohmann::json& value, Integer& out)
{
    int64_t bits = 0;
    if (!JsonReadInt64(value, bits)) {
        return false;
    }
    out = static_cast<Integer>(bits);
    return true;
}
// An integer value that the variable holds exactly; false (the variable as it was) for a floating-point number,
// whole or not, and for an integer outside the variable's range. For fields whose format gives no rule for a wider
// value, where cutting it would load something the document never said.
template <typename Integer>
bool JsonReadExactInteger(const nlohmann::json& value, Integer& out)
{
    int64_t bits = 0;
    if (!JsonReadInt64(value, bits)) {
        return false;
    }
    const bool fits = JsonIsUnsignedInteger(value) ? std::in_range<Integer>(static_cast<uint64_t>(bits))
                                                   : std::in_range<Integer>(bits);
    if (!fits) {
        return false;
    }
    out = static_cast<Integer>(bits);
    return true;
}
// A string value.
bool JsonReadString(const nlohmann::json& value, std::string& out);

// An integer member (signed or unsigned): its low 32 bits.
bool JsonGetUInt(const nlohmann::json& object, std::string_view name, uint32_t& out);
// An integer member: its 64 bits (an unsigned value keeps its bit pattern).
bool JsonGetInt64(const nlohmann::json& object, std::string_view name, int64_t& out);
// An integer member cut to the width of the variable.
template <typename Integer>
bool JsonGetInteger(const nlohmann::json& object, std::string_view name, Integer& out)
{
    const nlohmann::json* member = JsonFindMember(object, name);
    return member != nullptr && JsonReadInteger(*member, out);
}
// An integer member that the variable holds exactly (see JsonReadExactInteger).
template <typename Integer>
bool JsonGetExactInteger(const nlohmann::json& object, std::string_view name, Integer& out)
{
    const nlohmann::json* member = JsonFindMember(object, name);
    return member != nullptr && JsonReadExactInteger(*member, out);
}
// Any number member, converted to float.
bool JsonGetAnyNumber(const nlohmann::json& object, std::string_view name, float& out);
// Any number member (integer or floating), as a double.
bool JsonGetDouble(const nlohmann::json& object, std::string_view name, double& out);
// A boolean member.
bool JsonGetBool(const nlohmann::json& object, std::string_view name, bool& out);
// A string member.
bool JsonGetString(const nlohmann::json& object, std::string_view name, std::string& out);
// The string elements of an array member, appended in order; other elements are skipped. True when the member is
// an array.
bool JsonGetStringArray(const nlohmann::json& object, std::string_view name, std::vector<std::string>& out);
// An array of three or four integers [red, green, blue, alpha]: the first three signed or unsigned, alpha
// non-negative (255 when absent), each cut to its low 8 bits, packed into the colour word (base/Color.h).
bool JsonGetColor(const nlohmann::json& object, std::string_view name, uint32_t& out);

}  // namespace Velkor
