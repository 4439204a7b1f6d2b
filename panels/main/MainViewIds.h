// The fixed view ids of the main screen's panels in the root pack: panels place themselves by rules that name them,
// so they never change. 116 is the title row of a block or form.
#pragma once

#include "ui/uiTypes.h"

namespace Velkor::MainViewId {

constexpr uiViewId kToolBar = 101;
constexpr uiViewId kSettingsButton = 102;
constexpr uiViewId kRulerButton = 103;
constexpr uiViewId kNoticeButton = 104;
constexpr uiViewId kCategoryButton = 105;
constexpr uiViewId kPaletteButton = 106;
constexpr uiViewId kShipSearchButton = 107;
constexpr uiViewId kRouteButton = 108;
constexpr uiViewId kOrientationButton = 109;
constexpr uiViewId kLockButton = 110;
constexpr uiViewId kInformationShelf = 111;
constexpr uiViewId kTitleBar = 112;
constexpr uiViewId kQuitButton = 113;
constexpr uiViewId kMinimiseButton = 114;
constexpr uiViewId kBlockTitle = 116;
constexpr uiViewId kToolShelf = 119;
constexpr uiViewId kSearchField = 120;
constexpr uiViewId kShelfButton = 122;
constexpr uiViewId kBoardingButton = 133;
constexpr uiViewId kFullScreenButton = 147;
constexpr uiViewId kPlotButton = 164;
constexpr uiViewId kBearingLineButton = 167;
constexpr uiViewId kRangeRingButton = 169;
constexpr uiViewId kMeetingButton = 173;
constexpr uiViewId kChartToolsPanel = 1017;
constexpr uiViewId kOtherToolsPanel = 1018;
constexpr uiViewId kPlaybackForm = 1019;

}  // namespace Velkor::MainViewId
