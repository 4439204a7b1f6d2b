// The settings block's main menu (page 1), built from the settings record each time it is shown. Its rows in
// screen order:
//   1 "取消定位"      stops the position input ("PosDev" 0)
//   2 "WIFI设备"      the network source form (SourceForms.h), value "host:port"
//   3 "串口设备"      the serial source form, value "COM<port>:<rate>"
//   4 "船位服务"      switch of the ship position service ("AisEnabled"); off empties the target table
//   5-7              the display, chart and ship display pages
//   8 "ROT來源"       choice "AIS" 0, "外置设备" 1, "根据轨迹推算" 2 ("ROTSetting"), handed to the own ship through
//                    the settings consumers, the same path the start-up apply takes
//   9 "海图下载模式"   choice "关闭" 0, "可见区域" 1, "全部" 2 ("DownMode")
//   10 "数据更新"     a listing of the cloud space
//   11 "重置数据"     after a confirmation: the shared routes, the notices and the corrections cleared with the render
//                    thread paused, then the cloud space reset, which deletes the local copies in "data". The user's
//                    own routes and marks in "userdb" stay.
//   12 "面板设置", 13 "历史回放", 14 "关于": the panel form, the playback strip and the about form.
// The rows 1 to 3 carry the source marks (0xFFFBC150 on the active source, 0xFF1E1E80 on the others).
//
// Rows 1, 2, 3 and 13 refuse during virtual boarding with "请先退出虚拟登船". While a history playback runs, rows 1
// to 4 change the settings and the marks only; the live inputs are applied when the playback ends.
//
// The reset and the listing of the cloud space are SpaceActions.h's.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/Color.h"

namespace Velkor {
class uiRootPack;
class uiShelf;
}  // namespace Velkor

namespace UI {

class BkStItem;

// The rows' indices in the page's model.
namespace MainMenuRow {
constexpr int kCancelPositioning = 0;
constexpr int kWifi = 1;
constexpr int kSerial = 2;
constexpr int kPositionService = 3;
constexpr int kDisplay = 4;
constexpr int kChart = 5;
constexpr int kShips = 6;
constexpr int kRotSource = 7;
constexpr int kDownMode = 8;
constexpr int kDataUpdate = 9;
constexpr int kResetData = 10;
constexpr int kPanels = 11;
constexpr int kPlayback = 12;
constexpr int kAbout = 13;
constexpr int kCount = 14;
}  // namespace MainMenuRow

constexpr Velkor::Color kActiveSourceMark{0xFFFBC150u};
constexpr Velkor::Color kInactiveSourceMark{0xFF1E1E80u};

// What the main menu reaches outside the settings record and the settings consumers (the cloud space: SpaceActions.h);
// each empty member falls back to the program's own (the playback clock, the chart download mode, the target table, the
// meeting table, the panel and about forms). Tests replace them.
struct MainMenuServices {
    std::function<bool()> playbackActive;
    std::function<void(uint8_t mode)> setDownMode;
    std::function<void()> clearTargets;
    std::function<void()> resetMeetingTable;
    // Rows 12 and 14: their forms (nothing until their folders fill these).
    std::function<void(Velkor::uiRootPack* root)> openPanelSettings;
    std::function<void(Velkor::uiRootPack* root)> openAbout;
};
MainMenuServices& MainMenuServicesInUse();

// The page (a shelf with view id 1) with its fourteen rows.
Velkor::uiShelf* CreateMainMenuPage();

// Stops the live position input: the network source stopped, the serial port closed, the own ship's state reset
// and handed to a new generation of the input (traffic/StoreOwner.h), so that nothing the stopped source still hands
// on reaches her; a source started afterwards writes in that generation.
void StopPositionInput();
// The row texts of the sources from the record.
std::wstring WifiRowText(const std::string& host, int32_t port);
std::wstring SerialRowText(int32_t port, int32_t baudRate);
// The rate-of-turn row's text of a setting: 1 "外置设备", 2 "根据轨迹推算", any other "AIS".
std::wstring RotSourceText(int32_t setting);

}  // namespace UI
