/*
 * Puts up a label, an edit field, a unit label and two buttons, and turns the answer into a stored
 * number and a result. OnOK takes the field's text, has ParseScreenSizeText check it, writes the
 * number to the store and then sets result. The loop showing the dialog runs until result is no
 * longer None, so a refused text keeps the question open. The view handlers capture this, so the
 * dialog must be alive whenever they run.
 */
#include "app/ScreenSizeDialog.h"

#include <algorithm>
#include <functional>

#include "app/DialogLook.h"
#include "app/MessageBox.h"
#include "app/SettingsRecord.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

void DrawLabelText(uiView* view, Canvas* canvas, const std::wstring& label, int horizontal)
{
    SetDialogTextFont(*canvas, view->DisplayScale());
    DrawTextAligned(canvas, label, view->frame, horizontal, 2, false);
}

uiView* AddLabel(uiRootPack& root, const std::wstring& label, int horizontal, float x, float y, float width,
                 float height)
{
    auto* view = new uiView;
    PlaceDialogView(view, x, y, width, height);
    // The handler holds its own copy of the label, because drawing happens after AddLabel has
    // returned and the caller's temporary string is gone.
    view->OnDraw = [label, horizontal](uiView* self, Canvas* canvas) {
        DrawLabelText(self, canvas, label, horizontal);
    };
    root.AddToRoot(view);
    return view;
}

// Reports a store failure; nothing is stored while the store is not open.
void StoreScreenSize(KeyValueTable* store, float inches)
{
    if (store == nullptr || !store->IsOpen()) {
        return;
    }
    if (!store->SetFloat(SettingsKey::ScreenSize, inches)) {
        ShowMessageBox(kStoreScreenSizeFailedMessage);
    }
}

}  // namespace

bool ParseScreenSizeText(std::string_view text, float& inches)
{
    int digits = 0;
    int points = 0;
    for (char c : text) {
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    // Empty text and a lone "." have no digit, and "1.2.3" has two points; "15." and ".5" pass
    // this test.
    if (digits == 0 || points > 1) {
        return false;
    }
    const float value = static_cast<float>(LeadingDecimal(text));
    // The negated comparison would also refuse a NaN; "0.0" ends here, as does a number so small
    // that it becomes 0 as a float.
    if (!(value > 0.0f)) {
        return false;
    }
    // The output is written only on success, so a refused text leaves the caller's value as it
    // was.
    inches = std::min(value, kLargestScreenSize);
    return true;
}

ScreenSizeDialog::ScreenSizeDialog(KeyValueTable* store) : store_(store) {}

void ScreenSizeDialog::Build(uiRootPack& root)
{
    AddLabel(root, L"您的屏幕尺寸", 2, 10, 30, 130, 36);
    edit = new uiEditViewEx;
    PlaceDialogView(edit, 150, 30, 150, 36);
    edit->fontSize = kDialogTextMm;
    edit->SetText(WideToUtf8(text));
    edit->editView->OnEnter = [this](uiEditView*) { OnOK(); };
    root.AddToRoot(edit);
    AddLabel(root, L"英寸", 0, 310, 30, 80, 36);
    okButton = AddDialogButton(root, L"确定", 150, 94, [this] { OnOK(); });
    cancelButton = AddDialogButton(root, L"退出", 270, 94, [this] { OnCancel(); });
    root.Layout();
}

bool ScreenSizeDialog::OnOK()
{
    // Before Build there is no edit view, and the text set by the caller is checked instead.
    if (edit != nullptr) {
        text = edit->editView->text;
    }
    float inches = 0.0f;
    if (!ParseScreenSizeText(WideToUtf8(text), inches)) {
        ShowMessageBox(kInvalidNumberMessage);
        return false;
    }
    StoreScreenSize(store_, inches);
    result = DialogResult::Ok;
    return true;
}

void ScreenSizeDialog::OnCancel()
{
    StoreScreenSize(store_, kCancelledScreenSize);
    result = DialogResult::Cancel;
}

void ScreenSizeDialog::OnQuit()
{
    result = DialogResult::Cancel;
}

}  // namespace Velkor
