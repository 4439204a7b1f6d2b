// The texts of the panel form, the about form and the version form.
#pragma once

#include <string_view>

namespace UI::DialogTexts {

constexpr std::wstring_view kPanelFormTitle = L"面板设置";
constexpr std::wstring_view kPanelConnection = L"连接状态";
constexpr std::wstring_view kPanelSailing = L"航行信息";
constexpr std::wstring_view kPanelRoute = L"当前航线";
constexpr std::wstring_view kPanelMotion = L"运动态势";
constexpr std::wstring_view kPanelOwnShip = L"本船信息";
constexpr std::wstring_view kPanelBerthing = L"靠泊";
constexpr std::wstring_view kPanelTide = L"潮汐图";
constexpr std::wstring_view kPanelCursor = L"光标";
constexpr std::wstring_view kPanelUnnamed = L"未命名";

constexpr std::wstring_view kAgreementTitle = L"用户须知";
constexpr std::wstring_view kAboutTitle = L"关于";
constexpr std::wstring_view kAgree = L"同意";
constexpr std::wstring_view kRefuse = L"拒绝";
constexpr std::wstring_view kCheckVersion = L"检查版本更新";
// The edition line is this, " v" and the program's version.
constexpr std::wstring_view kEdition = L"Corvane企业版 ";

constexpr std::wstring_view kNewVersionTitle = L"发现新版本";
constexpr std::wstring_view kUpdate = L"更新";
constexpr std::wstring_view kClose = L"关闭";

}  // namespace UI::DialogTexts
