// What the other-tools panel's boarding button does (its hooks ToolOthers::BoardingActive and
// ToolOthers::OnVirtualBoarding, set by AddMainPanelHooks): whether a ship is boarded, and the button's action.
//
// UI thread only. The picked MMSI and the picked record are read under the target-table mutex; the own MMSI is an
// atomic.
#pragma once

#include "ui/uiView.h"

namespace UI {

// A ship is boarded: the own MMSI is set.
bool VirtualBoardingActive();

// The boarding button's action, nothing without the button's root pack: with no target picked and none boarded
// "请选择一个AIS船舶"; while boarded the leaving form (UI::ExitBoard), whatever is picked; else the picked target looked
// up without adding a record: "虚拟登船失败，该船舶已被删除" when it is not in the table, "虚拟登船失败，该船舶已超过1分钟没有
// 更新" when its last report lies 61 s or more before the program's now (the playback clock during a playback), else
// the boarding form (UI::BoardSetting) prefilled with its dimensions, with the own-GPS switch while "PosDev" is not
// 0. Both forms show over a mask of 0x50000000.
void OpenVirtualBoarding(Velkor::uiView* button);

}  // namespace UI
