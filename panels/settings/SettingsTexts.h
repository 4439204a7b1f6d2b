// The settings block's texts that the shared text table does not hold.
#pragma once

#include <string_view>

namespace UI::SettingsTexts {

constexpr std::wstring_view kLeaveBoardingFirst = L"请先退出虚拟登船";
constexpr std::wstring_view kExternalDevice = L"外置设备";
constexpr std::wstring_view kFromTrack = L"根据轨迹推算";
constexpr std::wstring_view kAbout = L"关于";

}  // namespace UI::SettingsTexts
