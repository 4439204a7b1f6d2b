// Where the main screen's bars, shelves and common forms stand on the sessions' 1280 × 800 screen with the stored
// 15-inch size, so 0.25 mm a pixel (4 pixels a millimetre). Shared by the scripted sessions that click them or read
// their pixels.
#pragma once

namespace Velkor {
namespace ScreenPlaces {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// The tool bar, 10 mm wide at the left: "设置" its top button; from the bottom up, 10 mm buttons 3 mm apart with the
// lowest 3 mm above the screen's bottom: "航线", "船舶", "标绘", "会遇".
constexpr int kToolBarRight = 40;
constexpr int kToolX = 20;
constexpr int kSettingsY = 20;
constexpr int kRouteY = kScreenHeight - 12 - 20;
constexpr int kShipY = kRouteY - 52;
constexpr int kPlotY = kShipY - 52;
constexpr int kMeetingY = kPlotY - 52;

// The tool shelf, 60 mm wide right of the tool bar. A block's title row is 8 mm, with its back button at the left
// and its close button at the right; a list's 10 mm header under it.
constexpr int kShelfLeft = kToolBarRight;
constexpr int kShelfWidth = 240;
constexpr int kShelfRight = kShelfLeft + kShelfWidth;
constexpr int kTitleRowY = 16;
constexpr int kBackX = 50;
constexpr int kBlockCloseX = kShelfRight - 16;
constexpr int kHeaderY = 32 + 20;
// The settings main menu: 8 mm rows under gaps of 0.2 mm within a group and 2 mm between groups, their texts from
// the row's middle, the active source's mark at the left.
constexpr int kRowTextX = 160;
constexpr int kMarkX = 41;
constexpr int kCancelRowY = 48;
constexpr int kWifiRowY = 81;
constexpr int kSerialRowY = 114;
constexpr int kDisplayRowY = 194;
constexpr int kChartRowY = 226;
constexpr int kShipsRowY = 266;
constexpr int kPanelRowY = 459;
constexpr int kPlaybackRowY = 499;
constexpr int kAboutRowY = 539;
// The ship display page's "安全设置"; the safety page's "DCPA" row.
constexpr int kSafetyRowY = 300;
constexpr int kDcpaRowY = 154;
constexpr int kDcpaTop = 140;
constexpr int kDcpaBottom = 168;

// The title bar, 50 mm × 8 mm at the top right: the shelf button 1.5 mm in from its left, its buttons 5 mm wide.
constexpr int kTitleLeft = kScreenWidth - 200;
constexpr int kTitleBottom = 32;
constexpr int kTitleButtonY = 16;
constexpr int kShelfButtonX = kTitleLeft + 6 + 10;

// The chart tools panel, 200 × 132 pixels at the bottom right: palette and orientation in the middle and right
// thirds of its upper row; the bearing line, the range rings and the lock in its lower row. The other tools' panel
// left of it: the ruler and the boarding buttons.
constexpr int kToolsLeft = kScreenWidth - 200;
constexpr int kToolsTop = kScreenHeight - 132;
constexpr int kUpperToolsY = kToolsTop + 29;
constexpr int kLowerToolsY = kToolsTop + 95;
constexpr int kPaletteX = kToolsLeft + 99;
constexpr int kOrientationX = kToolsLeft + 166;
constexpr int kBearingLineX = kToolsLeft + 33;
constexpr int kRangeRingX = kToolsLeft + 99;
constexpr int kLockX = kToolsLeft + 166;
constexpr int kOtherToolsX = kToolsLeft - 20 - 16;
constexpr int kRulerY = 20 + 16;
constexpr int kBoardingY = 100;

// The information shelf, 50 mm wide at the right from under the title bar down to the chart tools panel; with the
// default blocks the connection block (16.5 mm) stands first and the route block (54.5 mm) under it.
constexpr int kInfoLeft = kScreenWidth - 200;
constexpr int kInfoTop = kTitleBottom;
constexpr int kInfoBottom = kToolsTop;
constexpr int kConnectionBlockBottom = 98;
constexpr int kRouteBlockTop = kConnectionBlockBottom;
constexpr int kRouteBlockBottom = 316;

// The input form (67 × 32 mm) centred at half the width and 45 % of the height: its field and "确定".
constexpr int kInputLeft = kScreenWidth / 2 - 134;
constexpr int kInputTop = kScreenHeight * 45 / 100 - 64;
constexpr int kInputBottom = kInputTop + 128;
constexpr int kInputFieldY = kInputTop + 32 + 16 + 12;
constexpr int kInputOkY = kInputFieldY + 12 + 16 + 12;
// The route name form, the same place: its field and "确定".
constexpr int kRouteNameFieldX = 690;
constexpr int kRouteNameFieldY = 356;
constexpr int kRouteNameOkX = 677;
constexpr int kRouteNameOkY = 396;

// The agreement form, 720 pixels wide and the whole height, centred: "同意" 38 units left of its right edge and 6
// above its bottom.
constexpr int kAgreeX = kScreenWidth / 2 + 360 - 38 * 4;
constexpr int kAgreeY = kScreenHeight - 6 * 4;

// A ship's map-tips popup, 52.8 × 30 mm: 5 mm right of the pick and 35 mm above it; a point's 27 mm above it.
constexpr int kRightOfPick = 20;
constexpr int kShipAbove = 139;
constexpr int kShipWidth = 209;
constexpr int kShipHeight = 119;
constexpr int kPointAbove = 107;

}  // namespace ScreenPlaces
}  // namespace Velkor
