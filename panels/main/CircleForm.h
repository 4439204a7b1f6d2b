// The range-ring form (view 1014): the popup in which the pilot gives the number of range rings around the own ship
// and their spacing. The chart tools' range-ring button shows it over a mask that a tap does not close and gives it
// its apply callback (UI::ToolsForm::AddOwnShipRangeMarker); "确定" parses both fields and hands the numbers on.
//
// The callback's answer: 1 the count is refused ("圈数应为 1-10 之间的整数", the count field marked), 2 the spacing
// ("半径应在 0.1- 2 海里之间", the spacing field marked), kRangeMarkerNotStored the marker could not be stored
// ("保存失败"); the form stays open after each of these and closes on any other answer. "取消" and the title's close
// button only close it.
//
// A marked field is drawn with its frame and hint in the attention colour until it gains the input focus; the marks
// are process-wide and outlive the form (a field refused in one opening is still marked in the next).
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "ui/uiForm.h"

namespace Velkor {
class uiEditView;
}  // namespace Velkor

namespace UI {

class FormTitle;
class TextView;

// The apply callback's answer when the marker could not be stored.
constexpr int32_t kRangeMarkerNotStored = -1;

// The count text's leading integer: after leading blanks and an optional sign, the digits up to the first other
// character; 0 without digits. Saturates at the 32-bit limits.
int32_t ParseRingCount(std::wstring_view text);
// The spacing text as a decimal number cut (towards zero) to two decimals, exactly: "0.29" gives 0.29, "2.009" 2.00,
// "0.099" 0.09. -1 for a text that ends with a point or holds anything but digits and at most one point that is not
// its first character; 0 for an empty text.
float ParseRingSpacing(std::wstring_view text);

class CircleForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1014;
    static constexpr Velkor::uiViewId kCountLabelId = 1;
    static constexpr Velkor::uiViewId kSpacingLabelId = 2;
    static constexpr Velkor::uiViewId kMilesLabelId = 3;
    static constexpr Velkor::uiViewId kCountEditId = 4;
    static constexpr Velkor::uiViewId kSpacingEditId = 5;
    static constexpr Velkor::uiViewId kOkId = 6;
    static constexpr Velkor::uiViewId kCancelId = 7;
    static constexpr Velkor::uiViewId kCountHintId = 8;
    static constexpr Velkor::uiViewId kSpacingHintId = 9;

    using ApplyCallback = std::function<int32_t(int32_t count, float spacing)>;

    // The form with its views; not shown, no callback.
    CircleForm();
    ~CircleForm() override;

    // The "确定" action (see the top of this file).
    void OnOk();
    // The "取消" and close action: the top form closed, nothing said.
    void Cancel();

    // The fields' draw: the frame (none while the field has the focus; the attention colour while it is marked),
    // then the text or the placeholder.
    static void DrawField(CircleForm* form, Velkor::uiEditView* edit, Velkor::Canvas* canvas);

    // The process-wide marks, true while a field is not marked.
    static bool& CountVisited();
    static bool& SpacingVisited();

    ApplyCallback onApply;
    // The values parsed by the last "确定".
    int32_t ringCount = 0;
    float spacing = 0.0f;

    FormTitle* titleRow = nullptr;
    Velkor::uiEditView* countEdit = nullptr;
    Velkor::uiEditView* spacingEdit = nullptr;
    TextView* countHint = nullptr;
    TextView* spacingHint = nullptr;
};

}  // namespace UI
