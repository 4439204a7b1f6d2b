// A labelled row: a caption on the left, a value in the middle (plain text, or an edit field the user types into)
// and an optional unit on the right, drawn in the display-mode colours. The owner sets the row's id and rules, the
// texts, the caption alignment and the text-changed callback, adds the row to its group and then calls
// BuildChildren once.
//
// Children, with b = the row's id + 1: the caption (id b, from 2 mm inside the left edge to 40 % of the width), the
// value (id b + 1, from 1 mm right of the caption to 80 % of the width, 6 mm high, centred on the caption) and, when
// the unit text is not empty, the unit (id b + 2, from 1 mm right of 80 % to the right edge).
//
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/uiGroup.h"

namespace Velkor {

class uiEditView;

class LabelText : public uiGroup {
public:
    // Non-zero: the value is a plain view; zero: an edit field.
    explicit LabelText(int readOnlyValue);
    ~LabelText() override = default;

    // Creates the children (see above); call once, after the row has its id, texts and a host pack.
    void BuildChildren();
    // On an editable row: the edit field (found by its id in the host pack) takes the text. Nothing on a read-only
    // row or when the field cannot be found.
    void SetValueText(std::wstring text);
    // The edit field of an editable row, found by its id; null otherwise.
    uiEditView* ValueEdit() const;

    static void DrawCaption(LabelText* row, uiView* view, Canvas* canvas);
    static void DrawValue(LabelText* row, uiView* view, Canvas* canvas);
    static void DrawUnit(LabelText* row, uiView* view, Canvas* canvas);
    static void DrawEdit(LabelText* row, uiEditView* edit, Canvas* canvas);

    // With a copy of the edit field's text after every change.
    std::function<void(std::wstring)> OnTextChanged;
    std::wstring captionText;
    std::wstring valueText;
    std::wstring unitText;
    int readOnly;
    // 0 left, 1 centred, 2 right; any other value draws no caption.
    int captionAlignment = 1;
    // The row's id plus 1, written by BuildChildren.
    uiViewId childIdBase = 0;
    // Shown in an empty edit field.
    std::wstring placeholder;
};

}  // namespace Velkor
