// Readers of one member of a JSON object into a typed variable. A missing member, a member of another type or a
// value that is not an object leaves the variable as it was, so that record readers can fill defaults first and
// overwrite only what a document provides. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Velkor {

// An integer member (signed or unsigned): its low 32 bits.
void JsonGetUInt(const nlohmann::json& object, std::string_view name, uint32_t& out);
// An integer member: its 64 bits (an unsigned value keeps its bit pattern).
void JsonGetInt64(const nlohmann::json& object, std::string_view name, int64_t& out);
// Any number member, converted to float.
void JsonGetAnyNumber(const nlohmann::json& object, std::string_view name, float& out);
// A string member.
void JsonGetString(const nlohmann::json& object, std::string_view name, std::string& out);
// The string elements of an array member, appended in order; other elements are skipped.
void JsonGetStringArray(const nlohmann::json& object, std::string_view name, std::vector<std::string>& out);
// An array of three or four integers [red, green, blue, alpha]: the first three signed or unsigned, alpha
// non-negative (255 when absent), each cut to its low 8 bits, packed into the colour word (base/Color.h).
void JsonGetColor(const nlohmann::json& object, std::string_view name, uint32_t& out);

}  // namespace Velkor
