// One labelled row of the boarding form: a grey label on the left (2 layout units in, 20 wide, the row's full
// height, drawn at half the row's height, left-aligned and centred vertically) and a framed edit field
// (Velkor::uiEditViewEx) from the label's right edge to 2 units from the row's right edge. The owner gives the row
// its position rules.
//
// UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "base/Color.h"
#include "ui/uiForm.h"

namespace Velkor {
class uiEditViewEx;
}  // namespace Velkor

namespace UI {

class EditView : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kLabelId = 1;
    static constexpr Velkor::uiViewId kEditId = 2;

    // The label and the field, the field holding the value (both UTF-8).
    EditView(std::string_view label, std::string_view value);
    ~EditView() override;

    // Copies both texts; the field takes the value when it exists.
    void SetTexts(std::string_view label, std::string_view value);
    // The field's current text as UTF-8: "0" when the row has no field, empty when the field has no edit view.
    std::string GetText() const;

    // The label in the label colour, the default font at half the row's height.
    static void DrawLabel(EditView* row, Velkor::uiView* label, Velkor::Canvas* canvas);

    Velkor::Color labelColour{0xFF808080u};
    Velkor::uiView* labelView = nullptr;
    Velkor::uiEditViewEx* editView = nullptr;
    // Layout units.
    float labelWidth = 20.0f;
    float margin = 2.0f;
    std::string labelText;
    std::string valueText;
};

}  // namespace UI
