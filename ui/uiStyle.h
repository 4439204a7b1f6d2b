// Reading and writing the style keys of a view's JSON style object (the key names are in ui/UiConstants.h). No
// operation throws: a value of the wrong JSON type reads as "not found" or is left unchanged.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Velkor {

// Sets VELKOR_MASKCOLOR to the colour as an unsigned number; a null style first becomes an empty object. False, with
// the style unchanged, for a style that is neither null nor an object.
bool StyleSetMaskColor(nlohmann::json& style, uint32_t colour);
// The value of VELKOR_MASKCOLOR: a string read as a signed decimal integer (leading white space and a sign allowed,
// saturated to the signed 32-bit range), an integer as it is, a floating number truncated, a boolean as 0 or 1; found
// is false, with 0, for a missing key, another kind of value or a style that is not an object.
uint32_t StyleGetColor(const nlohmann::json& style, bool& found);
// True for a true boolean, a non-zero integer, a floating number beyond ±0.000001 and a non-empty string ("0"
// included); false for anything else, a missing key and a style that is not an object.
bool StyleGetFlag(const nlohmann::json& style, std::string_view key);
// Erases VELKOR_OUTCLICKTOCLOSE; true when it was there.
bool StyleRemoveOutClickToClose(nlohmann::json& style);

}  // namespace Velkor
