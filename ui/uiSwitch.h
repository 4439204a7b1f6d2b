// An on/off switch: a pill in the on or off colour with a white thumb at the right (on) or the left (off) end,
// greyed while pressed. It takes no input of its own: the owner sets OnTap (and usually a do-nothing OnDoubleTap)
// and flips the on field itself, or reports the tap and lets its own callback decide; the switch shows whatever the
// on field holds at the next paint.
//
// UI thread only.
#pragma once

#include "base/Color.h"
#include "ui/uiView.h"

namespace Velkor {

class uiSwitch : public uiView {
public:
    // 8 mm wide and 5 mm high (fixed rules in layout units) with Draw as OnDraw; owners set the position rules.
    uiSwitch();
    ~uiSwitch() override = default;

    static void Draw(uiView* view, Canvas* canvas);

    // The colours a switch is made with: its day look.
    static constexpr Color kDayOnColor{80, 193, 251, 255};
    static constexpr Color kDayOffColor{133, 133, 133, 255};
    static constexpr Color kDayThumbColor{255, 255, 255, 255};

    bool on = false;
    Color onColor = kDayOnColor;
    Color offColor = kDayOffColor;
    Color thumbColor = kDayThumbColor;
};

}  // namespace Velkor
