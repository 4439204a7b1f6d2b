// The other-tools panel (view 1018): a narrow strip left of the title bar (its right edge 5 layout units left of the
// title bar's left edge, 8 wide, 24 high, 5 below the top) without a background. The screen build creates it and
// adds it to the root group, then BuildButtons stacks its three 8-high buttons from its top: the distance ruler,
// the next navigational notice and virtual boarding. Every button swallows double taps.
//
// UI thread only.
#pragma once

#include <functional>

#include "ui/uiGroup.h"

namespace Velkor {
class Canvas;
}  // namespace Velkor

namespace UI {

class ToolOthers : public Velkor::uiGroup {
public:
    ToolOthers();
    ~ToolOthers() override;

    // The panel's buttons, 103, 104 and 133 from the top; the panel must be in the root group already.
    static void BuildButtons(ToolOthers* panel);

    // Ends the chart tool edit; in a root pack the editor blocks close and the ruler goes on, or off with its
    // points emptied.
    void ToggleRuler();
    // Ends the chart tool edit; "航行通告已隐藏" while the notices are hidden; else steps to the next notice (the
    // first after the last, or after none shown) and centres the chart on it, or "没有航行通告" without notices.
    // Following the own ship always ends.
    void ShowNextNotice();

    static int ButtonIcon(Velkor::uiViewId id);
    static void DrawButton(Velkor::uiView* button, Velkor::Canvas* canvas);

    // Until virtual boarding arrives: whether a ship is boarded (the boarding icon) and what the boarding button
    // does; both empty mean not boarded and nothing.
    static std::function<bool()>& BoardingActive();
    static std::function<void(Velkor::uiView*)>& OnVirtualBoarding();
};

}  // namespace UI
