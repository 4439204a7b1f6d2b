// The leaving form: asks whether the manually set dimensions stay in force once the boarded ship is left.
//
// 70 layout units wide and centred when the screen is wider than that, else from 0.05 to 0.95 of its width; 40 high,
// centred vertically, on the palette's panel colour. Under the title row ("退出虚拟登船", its close button cancels)
// the keep-dimensions switch (3 in, 7 × 4, centred vertically, off at first) with its caption
// "保存手动设置的船舶尺寸", and the buttons "确定" and "取消" along the bottom (drawn as BoardSetting::DrawButton).
//
// UI thread only.
#pragma once

#include "ui/uiForm.h"

namespace Velkor {
class uiSwitch;
}  // namespace Velkor

namespace UI {

class FormTitle;

class ExitBoard : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1041;
    static constexpr Velkor::uiViewId kSwitchId = 20;
    static constexpr Velkor::uiViewId kCaptionId = 21;
    static constexpr Velkor::uiViewId kOkId = 30;
    static constexpr Velkor::uiViewId kCancelId = 31;

    // The form for a screen of that width in pixels at the display scale (millimetres per pixel).
    ExitBoard(float screenWidthPx, float displayScale);
    ~ExitBoard() override;

    // Whether the form takes its fixed width of 70 layout units on that screen.
    static bool FixedWidthFits(float screenWidthPx, float displayScale);

    // The OK button, nothing without a root pack: the settings' "Manual" takes the switch, the boarding ends, the
    // own ship's manual-dimensions flag follows "Manual", "退出虚拟登船", "Manual" stored while the store is open,
    // the top popup closed.
    void OnOk();
    // Cancel and the title's close button: "取消退出虚拟登船", the top popup closed.
    void Cancel();

    FormTitle* titleRow = nullptr;
    Velkor::uiSwitch* keepDimensions = nullptr;
};

}  // namespace UI
