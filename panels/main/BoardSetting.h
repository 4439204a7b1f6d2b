// The boarding form: the pilot confirms or corrects the picked ship's dimensions before she becomes the own ship.
//
// 100 × 60 layout units, centred across the screen with its centre at 0.45 of the screen's height, on the palette's
// panel colour. Under the title row ("虚拟登船设置", its close button cancels) five labelled rows, 6 high and 1.5
// apart: length, beam and draught in the left column (1.5 in to 1.5 short of the middle), port and stern distance in
// the right one (the middle to 1.5 from the right edge), prefilled in metres (the draught in centimetres), the
// stored decimetres and millimetres integer-divided by 10. With a position device the own-GPS switch (6 × 3.5) and
// its caption "使用AIS+GPS" follow 1.5 below the draught row. The hint in the alarm colour fills the room down to 5
// above the bottom; the buttons "确定" and "取消" share the bottom row.
//
// OK reads each row's leading integer (an empty row 0) times 10, checks it against its limit and boards the picked
// ship; the dimensions are stored and applied only when the boarding succeeds, so a refused boarding leaves the
// settings and the own ship as they were and the form open with what was typed.
//
// UI thread only. It takes the target-table mutex and the own-ship mutex one after the other, never together.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/uiForm.h"

namespace Velkor {
class uiSwitch;
}  // namespace Velkor

namespace UI {

class EditView;
class FormTitle;

// Dimensions as the ship records hold them: decimetres, the draught in millimetres.
struct BoardingDimensions {
    uint16_t length = 0;
    uint16_t beam = 0;
    uint16_t portDistance = 0;
    uint16_t sternDistance = 0;
    uint16_t draught = 0;
};

class BoardSetting : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1040;
    static constexpr Velkor::uiViewId kLengthRowId = 11;
    static constexpr Velkor::uiViewId kBeamRowId = 12;
    static constexpr Velkor::uiViewId kDraughtRowId = 13;
    static constexpr Velkor::uiViewId kPortRowId = 14;
    static constexpr Velkor::uiViewId kSternRowId = 15;
    static constexpr Velkor::uiViewId kSwitchId = 20;
    static constexpr Velkor::uiViewId kCaptionId = 21;
    static constexpr Velkor::uiViewId kHintId = 22;
    static constexpr Velkor::uiViewId kOkId = 30;
    static constexpr Velkor::uiViewId kCancelId = 31;

    // The form prefilled with the dimensions; the own-GPS switch only when asked for.
    BoardSetting(const BoardingDimensions& prefill, bool ownGpsSwitch);
    ~BoardSetting() override;

    // The picked target's dimensions and draught; zeros when nothing is picked or it is not in the table.
    static BoardingDimensions PickedDimensions();

    // The leading integer of a text: blanks skipped, an optional sign, then decimal digits (the rest is ignored);
    // 0 without digits. Saturates at the 32-bit limits instead of overflowing.
    static int32_t LeadingInteger(std::string_view text);
    // What a row holds in stored units: 0 for an empty text, else its leading integer times 10.
    static int64_t RowValue(std::string_view text);

    // The OK button: nothing without a root pack (see the top of this file).
    void OnOk();
    // Cancel and the title's close button: "取消虚拟登船", the top popup closed.
    void Cancel();

    // A form button: the pressed colour while a press of the mouse or a finger runs on it, or while the mouse
    // hovers over it (press state 1 outside touch input); else the button colour; the text centred with an ellipsis
    // at 0.7 of its height. Shared with the leaving form.
    static void DrawButton(Velkor::uiView* button, Velkor::Canvas* canvas);
    // Whether the button shows its pressed colour.
    static bool ShowsPressed(const Velkor::uiView* button);
    // The palette's panel colour over the whole view.
    static void DrawBackground(Velkor::uiView* view, Velkor::Canvas* canvas);

    FormTitle* titleRow = nullptr;
    EditView* lengthRow = nullptr;
    EditView* beamRow = nullptr;
    EditView* portRow = nullptr;
    EditView* sternRow = nullptr;
    EditView* draughtRow = nullptr;
    // Null without a position device.
    Velkor::uiSwitch* ownGps = nullptr;
};

// A text button of the boarding forms (a UI::TextView drawn by BoardSetting::DrawButton) with the tap action; it
// swallows double taps. The caller gives the rules.
Velkor::uiView* MakeBoardingButton(std::wstring_view text, Velkor::uiViewId id, Velkor::uiPointerHandler onTap);

// The boarding forms' bottom row, added to the pack: "确定" with okId over the left half, "取消" with cancelId over
// the right one, both 6 high.
void AddBoardingButtons(Velkor::uiPack& pack, Velkor::uiViewId okId, Velkor::uiViewId cancelId,
                        Velkor::uiPointerHandler onOk, Velkor::uiPointerHandler onCancel);

}  // namespace UI
