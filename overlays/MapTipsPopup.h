// What the map-tips layer reads and writes of a map-tips popup: the popup is a form of the main view panels, which
// the overlays cannot name, so it offers itself through this interface. A popup is a child of the root group of the
// main window's root pack whose tag is not zero; AsMapTipsPopup finds the interface behind such a child.
//
// The layer reads whether the popup is shown, its target (INT_MAX while it shows a chart point), the chart point,
// its frame and the new and dragging flags; it writes the positioned flag and moves the popup (its left and top
// rules) back into the chart view. UI thread only.
#pragma once

#include <climits>
#include <cstdint>

#include "ui/uiView.h"

namespace Velkor {

// The chart point of a popup that has none yet.
constexpr double kUnsetTipsPoint = 1.7e308;

class MapTipsPopup {
public:
    virtual ~MapTipsPopup() = default;

    // The popup's view in the root pack: frame, hidden state, left and top rules.
    virtual uiView* PopupView() = 0;

    // Shown (not hidden and not gone).
    bool PopupShown() { return PopupView()->hiddenState == uiViewState::Shown; }
    // Puts the popup's left and top edges at the pixel position of the root pack; the next layout places it there.
    void MovePopupTo(float left, float top)
    {
        uiView* view = PopupView();
        view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(left)));
        view->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(top)));
    }

    // Only the left edge, or only the top edge, moved (the other rule stays).
    void MovePopupLeft(float left)
    {
        PopupView()->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(left)));
    }
    void MovePopupTop(float top)
    {
        PopupView()->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(top)));
    }

    // The target shown, INT_MAX while the popup shows a chart point.
    int32_t targetMmsi = INT_MAX;
    // The chart point, Mercator metres; kUnsetTipsPoint until the popup shows one.
    double pointX = kUnsetTipsPoint;
    double pointY = kUnsetTipsPoint;
    // Set while the popup is dragged by the user, cleared when the drag ends.
    uint8_t dragging = 0;
    // Set by the layer once it has moved a dragged popup back into the chart view.
    uint8_t positioned = 0;
    // Set by the host right after it created and placed the popup; the layer clears it after the first leader.
    uint8_t isNew = 0;
};

// The popup behind a child of the root group, or null for any other view (and for null).
inline MapTipsPopup* AsMapTipsPopup(uiView* view)
{
    if (view == nullptr || view->tag == 0) {
        return nullptr;
    }
    return dynamic_cast<MapTipsPopup*>(view);
}

}  // namespace Velkor
