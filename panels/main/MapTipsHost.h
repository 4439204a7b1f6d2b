// The host of the map-tips popups in the main window's root pack: the popup for a picked target or a held chart
// point, reusing the first popup that is not pinned (hidden or shown, target or point) and making a new draggable
// one with its card when every popup is pinned or there is none. The chart taps, the ship search, the meeting block
// and the meeting layer's pick reach it through the main window's ShowMapTips and ShowPointTips (app/MainWindow.h),
// whose panel hooks the main view panels fill with ShowMainMapTips and ShowMainPointTips.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace Velkor {
class uiRootPack;
}

namespace UI {

// The target's popup beside the screen point (pixels); nothing for MMSI INT_MAX. A pinned popup that shows the
// target already ends the search with nothing changed.
void ShowMapTipsOn(Velkor::uiRootPack& root, int32_t mmsi, double x, double y);
// The chart point's popup beside the screen point.
void ShowPointTipsOn(Velkor::uiRootPack& root, double x, double y);

// The same on the main window's root pack; nothing without one.
void ShowMainMapTips(int32_t mmsi, double x, double y);
void ShowMainPointTips(double x, double y);

// Hides the first popup that is not pinned (a ship search that gave up locating its ship); the pinned ones stay.
void HideMapTipsOn(Velkor::uiRootPack& root);
void HideMainMapTips();

// Closes every popup that shows a ship, pinned or not, shown or hidden: its entries go, its card shows no ship (so
// its request on the CPA layer goes too), it is unpinned and hidden, ready for the next pick. Popups of a chart
// point stay. For the ship stores changing hands (playback entered, left or begun anew, the AIS service switched
// off): a card keeps its last values when its ship leaves the table by age, but not a ship of the other side.
void CloseShipTipsOn(Velkor::uiRootPack& root);
void CloseMainShipTips();
// The same for the popups of the ships given (MMSIs) only: ships that left the table together at a jump of the
// playback clock (the next listed day), whose cards close, pinned or not, while those of the ships kept stay.
void CloseShipTipsOn(Velkor::uiRootPack& root, const std::vector<uint32_t>& mmsis);
void CloseMainShipTipsOf(const std::vector<uint32_t>& mmsis);

}  // namespace UI
