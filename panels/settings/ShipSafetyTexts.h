// The texts of the own ship, other ships and safety pages that the shared text table does not hold: the units of the
// value texts and choices, and the ranges of the dimension editors.
#pragma once

#include <string_view>

namespace UI::ShipSafetyTexts {

constexpr std::wstring_view kMetres = L"m";
constexpr std::wstring_view kCentimetres = L"cm";
constexpr std::wstring_view kSeconds = L"s";
constexpr std::wstring_view kCountUnit = L"个";
constexpr std::wstring_view kMinutes = L"min";
// The length's editor hint is the label itself.
constexpr std::wstring_view kLengthHint = L"船长";

// What the own ship takes of each dimension: at least 0 and below the bound.
constexpr std::wstring_view kLengthRange = L"范围是[0，1022)";
constexpr std::wstring_view kBeamRange = L"范围是[0，126)";
constexpr std::wstring_view kPortDistanceRange = L"范围是[0，63)";
constexpr std::wstring_view kSternDistanceRange = L"范围是[0，511)";
constexpr std::wstring_view kDraughtRange = L"范围是[0，2550)";

}  // namespace UI::ShipSafetyTexts
