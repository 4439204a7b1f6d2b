// How the settings' main menu opens the history playback strip (its row "历史回放"): the strip added to the root
// group as a modeless form beside the tool shelf, or brought to the front when it is already open.
//
// UI thread only.
#pragma once

#include <string_view>

namespace Velkor {
class uiRootPack;
}

namespace UI {

// The refusal while a ship is virtually boarded.
constexpr std::string_view kLeaveBoardingFirst = "请先退出虚拟登船";

// On the main window's root pack; nothing without one.
void OpenPlaybackStrip();

// Refused with "请先退出虚拟登船" while a ship is virtually boarded. With a strip (view 1019) open already, that strip
// comes to the front: a second strip with the same id would leave playback mode under the first when closed.
// Otherwise a new strip joins the root group as a modeless form that a press outside does not close, beside the
// tool shelf when one is there.
void OpenPlaybackStripOn(Velkor::uiRootPack& root);

}  // namespace UI
