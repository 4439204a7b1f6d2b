#include "base/JsonFields.h"

#include <nlohmann/json.hpp>

#include "base/Color.h"

namespace Velkor {

namespace {

// The member, or null when the value is not an object or has no such member.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view name)
{
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(std::string(name));
    return found == object.end() ? nullptr : &*found;
}

// The bits of an integer value, signed or unsigned (the caller has checked is_number_integer).
uint64_t IntegerBits(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>();
    }
    return static_cast<uint64_t>(value.get<int64_t>());
}

}  // namespace

void JsonGetUInt(const nlohmann::json& object, std::string_view name, uint32_t& out)
{
    const nlohmann::json* member = FindMember(object, name);
    if (member != nullptr && member->is_number_integer()) {
        out = static_cast<uint32_t>(IntegerBits(*member));
    }
}

void JsonGetInt64(const nlohmann::json& object, std::string_view name, int64_t& out)
{
    const nlohmann::json* member = FindMember(object, name);
    if (member != nullptr && member->is_number_integer()) {
        out = static_cast<int64_t>(IntegerBits(*member));
    }
}

void JsonGetAnyNumber(const nlohmann::json& object, std::string_view name, float& out)
{
    const nlohmann::json* member = FindMember(object, name);
    if (member == nullptr) {
        return;
    }
    if (member->is_number_unsigned()) {
        out = static_cast<float>(member->get<uint64_t>());
    } else if (member->is_number_integer()) {
        out = static_cast<float>(member->get<int64_t>());
    } else if (member->is_number_float()) {
        out = static_cast<float>(member->get<double>());
    }
}

void JsonGetString(const nlohmann::json& object, std::string_view name, std::string& out)
{
    const nlohmann::json* member = FindMember(object, name);
    if (member != nullptr && member->is_string()) {
        out = member->get_ref<const std::string&>();
    }
}

void JsonGetStringArray(const nlohmann::json& object, std::string_view name, std::vector<std::string>& out)
{
    const nlohmann::json* member = FindMember(object, name);
    if (member == nullptr || !member->is_array()) {
        return;
    }
    for (const nlohmann::json& element : *member) {
        if (element.is_string()) {
            out.push_back(element.get_ref<const std::string&>());
        }
    }
}

void JsonGetColor(const nlohmann::json& object, std::string_view name, uint32_t& out)
{
    const nlohmann::json* member = FindMember(object, name);
    if (member == nullptr || !member->is_array() || (member->size() != 3 && member->size() != 4)) {
        return;
    }
    const nlohmann::json& array = *member;
    for (size_t i = 0; i < 3; ++i) {
        if (!array[i].is_number_integer()) {
            return;
        }
    }
    if (array.size() == 4 && !array[3].is_number_unsigned()) {
        return;
    }
    auto byte = [&](size_t i) { return static_cast<uint8_t>(IntegerBits(array[i])); };
    out = PackColor(byte(0), byte(1), byte(2), array.size() == 4 ? byte(3) : 255);
}

}  // namespace Velkor
