/*
 * Checks the kind of a parsed JSON value before fetching it, so that the library's type errors are
 * never raised. Lookups by name all pass through JsonFindMember; the array and object finders add
 * a type test, and the member readers convert what was found. A failed check returns before the
 * output is touched. Found members are pointers into the caller's document, so they must not
 * outlive it or a change that removes the member.
 */
#include "base/JsonFields.h"

#include <nlohmann/json.hpp>

#include "base/Color.h"

namespace Velkor {

namespace {

// The bits of an integer value, signed or unsigned (the caller has checked is_number_integer).
uint64_t IntegerBits(const nlohmann::json& value)
{
    // Casting a negative value keeps its two's complement pattern: -1 becomes 64 one bits, so any
    // narrower cut of it is all ones too.
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>();
    }
    return static_cast<uint64_t>(value.get<int64_t>());
}

}  // namespace

const nlohmann::json* JsonFindMember(const nlohmann::json& object, std::string_view name)
{
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(std::string(name));
    return found == object.end() ? nullptr : &*found;
}

const nlohmann::json* JsonFindArray(const nlohmann::json& object, std::string_view name)
{
    const nlohmann::json* member = JsonFindMember(object, name);
    return member != nullptr && member->is_array() ? member : nullptr;
}

const nlohmann::json* JsonFindObject(const nlohmann::json& object, std::string_view name)
{
    const nlohmann::json* member = JsonFindMember(object, name);
    return member != nullptr && member->is_object() ? member : nullptr;
}

bool JsonReadInt64(const nlohmann::json& value, int64_t& out)
{
    // A number written as 3.0 is held as floating point and is refused here, although it is whole.
    if (!value.is_number_integer()) {
        return false;
    }
    // Unsigned values above the signed maximum come out negative: 18446744073709551615 gives -1.
    // JsonReadExactInteger therefore asks JsonIsUnsignedInteger before it judges the range.
    out = static_cast<int64_t>(IntegerBits(value));
    return true;
}

bool JsonIsUnsignedInteger(const nlohmann::json& value)
{
    return value.is_number_unsigned();
}

bool JsonReadString(const nlohmann::json& value, std::string& out)
{
    if (!value.is_string()) {
        return false;
    }
    out = value.get_ref<const std::string&>();
    return true;
}

bool JsonGetUInt(const nlohmann::json& object, std::string_view name, uint32_t& out)
{
    // Out of range values wrap instead of failing: -1 gives 4294967295 and 4294967296 gives 0.
    return JsonGetInteger(object, name, out);
}

bool JsonGetInt64(const nlohmann::json& object, std::string_view name, int64_t& out)
{
    const nlohmann::json* member = JsonFindMember(object, name);
    return member != nullptr && JsonReadInt64(*member, out);
}

bool JsonGetAnyNumber(const nlohmann::json& object, std::string_view name, float& out)
{
    const nlohmann::json* member = JsonFindMember(object, name);
    if (member == nullptr) {
        return false;
    }
    // The unsigned test must come first, because is_number_integer is true for unsigned values as
    // well, and fetching a large one as signed would turn it negative.
    if (member->is_number_unsigned()) {
        out = static_cast<float>(member->get<uint64_t>());
    } else if (member->is_number_integer()) {
        out = static_cast<float>(member->get<int64_t>());
    } else if (member->is_number_float()) {
        out = static_cast<float>(member->get<double>());
    } else {
        return false;
    }
    return true;
}

bool JsonGetString(const nlohmann::json& object, std::string_view name, std::string& out)
{
    const nlohmann::json* member = JsonFindMember(object, name);
    return member != nullptr && JsonReadString(*member, out);
}

bool JsonGetStringArray(const nlohmann::json& object, std::string_view name, std::vector<std::string>& out)
{
    const nlohmann::json* member = JsonFindArray(object, name);
    if (member == nullptr) {
        return false;
    }
    // The list is not cleared first, and an empty array still counts as success.
    for (const nlohmann::json& element : *member) {
        if (element.is_string()) {
            out.push_back(element.get_ref<const std::string&>());
        }
    }
    return true;
}

bool JsonGetColor(const nlohmann::json& object, std::string_view name, uint32_t& out)
{
    const nlohmann::json* member = JsonFindArray(object, name);
    if (member == nullptr || (member->size() != 3 && member->size() != 4)) {
        return false;
    }
    const nlohmann::json& array = *member;
    // Every element is checked before the colour is packed, so a bad one leaves the output whole.
    for (size_t i = 0; i < 3; ++i) {
        if (!array[i].is_number_integer()) {
            return false;
        }
    }
    // A negative alpha refuses the whole colour, while a negative red, green or blue is cut to a
    // byte.
    if (array.size() == 4 && !array[3].is_number_unsigned()) {
        return false;
    }
    // Keeps the low 8 bits without clamping: 300 gives 44, and -1 gives 255.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(IntegerBits(array[i])); };
    out = PackColor(byte(0), byte(1), byte(2), array.size() == 4 ? byte(3) : 255);
    return true;
}

bool JsonGetDouble(const nlohmann::json& object, std::string_view name, double& out)
{
    const nlohmann::json* member = JsonFindMember(object, name);
    // Integers are accepted too; beyond 2^53 they may be rounded.
    if (member == nullptr || !member->is_number()) {
        return false;
    }
    out = member->get<double>();
    return true;
}

bool JsonGetBool(const nlohmann::json& object, std::string_view name, bool& out)
{
    const nlohmann::json* member = JsonFindMember(object, name);
    // The numbers 0 and 1 are not taken as booleans.
    if (member == nullptr || !member->is_boolean()) {
        return false;
    }
    out = member->get<bool>();
    return true;
}

}  // namespace Velkor
