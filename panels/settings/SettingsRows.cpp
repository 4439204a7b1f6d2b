/*
 * Paints the settings rows and supplies the tap actions that pages put on them. A row draws
 * through the OnDraw of its pack's root group: the rectangle below the gap is worked out first,
 * DrawFrame fills it, then the label and any value text go on top. The patterns replace OnTap
 * handlers, and the choice and editor patterns open a form over the row's root pack. A form's
 * confirm callback holds a reference to the row beside its life token and tests the token before
 * it touches the row. An editor's text must pass ParseEditorValue before the setup's commit can
 * write anything.
 */
#include "panels/settings/SettingsRows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

#include "base/Text.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/InputForm.h"
#include "panels/settings/BkSettings.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"
#include "ui/uiSwitch.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr uint32_t kFormMask = 0x50000000u;
constexpr float kEdgeUnits = 2.0f;
constexpr float kMarkedLabelUnits = 3.0f;
constexpr float kArrowValueUnits = 4.0f;
constexpr float kMarkUnits = 1.0f;
constexpr float kArrowUnits = 1.6f;
constexpr float kLabelFraction = 0.5f;
constexpr float kValueFraction = 0.4f;
constexpr const wchar_t* kRowFont = L"Consolas";

void DoNothing(uiView*, float, float) {}

// The text drawn vertically centred in the rectangle, from x.
void DrawCentredText(Canvas* canvas, float x, const RectF& drawn, std::wstring_view text)
{
    // The measured box need not start at the origin, so its left and top are subtracted to centre
    // the box itself. In a rectangle 40 high, a box from -3 to 17 is 20 high, so the text is drawn
    // at top + 10 + 3.
    const RectF box = canvas->MeasureText(0, 0, text);
    canvas->DrawText(x - box.left, drawn.top + (drawn.Height() - box.Height()) / 2 - box.top, text);
}

}  // namespace

// --- Both rows --------------------------------------------------------------------------------------------------

BkStItem::BkStItem()
{
    dragMode = uiDragMode::None;
    pack.rootGroup.OnDoubleTap = &DoNothing;
}

BkStItem::~BkStItem() = default;

float BkStItem::Width() const
{
    return HostShelfWidth(*this);
}

float BkStItem::Height() const
{
    // The gap is part of the block's height, so the shelf reserves it. With a unit of 5 pixels, no
    // RowHeight and a gap of 12, the block is 8 * 5 + 12 = 52 pixels high.
    return (RowHeight > 0.0f ? RowHeight : Units(kRowUnits)) + TopGap;
}

RectF BkStItem::DrawnRect(const RectF& frame) const
{
    RectF drawn = frame;
    // The minimum keeps a gap taller than the frame from turning the rectangle upside down. Its
    // height is then 0, and both Draw methods return early.
    drawn.top = std::min(frame.bottom, frame.top + TopGap);
    return drawn;
}

void BkStItem::SetTopGap(float pixels)
{
    TopGap = pixels;
}

uiRootPack* BkStItem::Root() const
{
    return pack.rootGroup.RootPack();
}

void BkStItem::DrawFrame(Canvas* canvas, const RectF& drawn, bool noPressFill)
{
    // A colour word of 0 means unset for the back, press and mark colours, and that layer is
    // skipped. The order matters: the press fill covers the back, and the mark bar and arrow stay
    // visible over both.
    if (BackColor.Word() != 0) {
        canvas->SetColor(ModeChrome(BackColor));
        canvas->DrawRect(drawn, PaintMode::Fill);
    }
    const uiRootPack* root = Root();
    // The target is compared with the row's content group, so a press whose target is another
    // view, such as the switch, does not fill the row.
    if (!noPressFill && root != nullptr && root->pressTarget == &pack.rootGroup) {
        Color press{0u};
        if (root->pressState == uiPressState::Hover) {
            press = PressColor1;
        } else if (root->pressState == uiPressState::Pressed) {
            press = PressColor2;
        }
        if (press.Word() != 0) {
            canvas->SetColor(press);
            canvas->DrawRect(drawn, PaintMode::Fill);
        }
    }
    if (MarkColor.Word() != 0) {
        canvas->SetColor(MarkColor);
        canvas->DrawRect(drawn.left, drawn.top, drawn.left + Units(kMarkUnits), drawn.bottom, PaintMode::Fill);
    }
    if (ShowArrow) {
        // A play glyph: a filled triangle pointing right, its tip 2 units left of the right edge.
        const float tip = drawn.right - Units(kEdgeUnits);
        // With 1.6 units of height, half is 0.8 and the triangle is 0.8 * 1.5 = 1.2 units wide. It
        // spans 3.2 to 2 units from the right edge, clear of the value text, which ends at 4
        // units.
        const float half = Units(kArrowUnits) / 2;
        const float middle = drawn.top + drawn.Height() / 2;
        canvas->SetColor(ModeColorText());
        canvas->MoveTo(tip, middle);
        canvas->LineTo(tip - half * 1.5f, middle - half);
        canvas->LineTo(tip - half * 1.5f, middle + half);
        canvas->ClosePath();
        canvas->EndPath(PaintMode::Fill);
    }
}

void ApplyRowLook(BkStItem& row)
{
    row.BackColor = kRowBackColor;
    row.PressColor1 = kRowPressColor;
    row.PressColor2 = kRowPressColor;
}

// --- Value row --------------------------------------------------------------------------------------------------

BkStNormalItem::BkStNormalItem()
{
    // The handler holds the bare row pointer. A page may wrap it in a handler of its own, but a
    // copy must not be called after the row is gone.
    pack.rootGroup.OnDraw = [this](uiView* content, Canvas* canvas) { Draw(this, content, canvas); };
}

void BkStNormalItem::Draw(BkStNormalItem* row, uiView* content, Canvas* canvas)
{
    if (row == nullptr || content == nullptr || canvas == nullptr) {
        return;
    }
    const RectF drawn = row->DrawnRect(content->frame);
    if (drawn.Width() <= 0 || drawn.Height() <= 0) {
        return;
    }
    row->DrawFrame(canvas, drawn, false);
    if (!row->Label.empty()) {
        const float indent = Units(row->MarkColor.Word() != 0 ? kMarkedLabelUnits : kEdgeUnits);
        canvas->Save();
        // The clip stops a long label from running into the value text. Save and Restore confine
        // it to the label, since the value text needs a different clip.
        canvas->ClipRect(drawn.left, drawn.top, drawn.left + drawn.Width() / 2, drawn.bottom);
        canvas->SetFont(kRowFont, drawn.Height() * kLabelFraction, false, false);
        canvas->SetTextColor(ModeColorLabel());
        DrawCentredText(canvas, drawn.left + indent, drawn, row->Label);
        canvas->Restore();
    }
    if (!row->ValueText.empty()) {
        const float right = drawn.right - Units(row->ShowArrow ? kArrowValueUnits : kEdgeUnits);
        canvas->Save();
        canvas->ClipRect(drawn.left, drawn.top, right, drawn.bottom);
        canvas->SetFont(kRowFont, drawn.Height() * kValueFraction, false, false);
        canvas->SetTextColor(ModeColorText());
        // Measured first because the text is placed by its right end. A value wider than the row
        // starts left of it, and the clip then cuts its beginning and keeps its end.
        const RectF box = canvas->MeasureText(0, 0, row->ValueText);
        DrawCentredText(canvas, right - box.Width(), drawn, row->ValueText);
        canvas->Restore();
    }
}

// --- Switch row -------------------------------------------------------------------------------------------------

BkStSwitchItem::BkStSwitchItem() : SwitchOnColor(ModeColorSwitchOn()), SwitchOnColorDisabled(ModeColorSwitchTrack())
{
    pack.rootGroup.OnDraw = [this](uiView* content, Canvas* canvas) { Draw(this, content, canvas); };
    Switch = new uiSwitch;
    Switch->id = kSwitchId;
    Switch->OnDoubleTap = &DoNothing;
    // OnSwitch receives the state the switch has at the tap. It is copied before the call so that
    // a handler which assigns a new OnSwitch does not destroy the function while it runs.
    // SetSwitchAction replaces this whole handler, so OnSwitch is not called for rows set up that
    // way.
    Switch->OnTap = [this](uiView*, float, float) {
        if (!Disabled && OnSwitch) {
            const std::function<void(bool)> handler = OnSwitch;
            handler(Switch->on);
        }
    };
    Switch->OnDraw = [this](uiView* view, Canvas* canvas) { DrawSwitch(this, view, canvas); };
    pack.AddToRoot(Switch);
    // Places the switch for the first time, so it has to follow the creation of Switch.
    SetTopGap(0.0f);
}

void BkStSwitchItem::SetTopGap(float pixels)
{
    TopGap = pixels;
    // The switch keeps 2 mm from the right edge and is centred on the drawn part, not on the whole
    // block. With a gap of 10 in a block 50 high, the middle is 25 + 5 = 30, halfway between 10
    // and 50.
    Switch->SetX(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kEdgeUnits)));
    Switch->SetY(uiDimension::RelativeOffset(0.5f, uiAnchor::OfId(0.5f, kRootGroupId), uiLength::Px(pixels / 2)));
}

void BkStSwitchItem::Draw(BkStSwitchItem* row, uiView* content, Canvas* canvas)
{
    if (row == nullptr || content == nullptr || canvas == nullptr) {
        return;
    }
    const RectF drawn = row->DrawnRect(content->frame);
    if (drawn.Width() <= 0 || drawn.Height() <= 0) {
        return;
    }
    // A disabled row passes noPressFill, so it gives no sign of reacting to a press.
    row->DrawFrame(canvas, drawn, row->Disabled);
    if (!row->Label.empty()) {
        const float indent = Units(row->MarkColor.Word() != 0 ? kMarkedLabelUnits : kEdgeUnits);
        canvas->SetFont(kRowFont, drawn.Height() * kLabelFraction, false, false);
        canvas->SetTextColor(ModeColorLabel());
        DrawCentredText(canvas, drawn.left + indent, drawn, row->Label);
    }
}

void BkStSwitchItem::DrawSwitch(BkStSwitchItem* row, uiView* view, Canvas* canvas)
{
    if (row == nullptr || row->Switch == nullptr) {
        return;
    }
    row->SwitchOnColor = ModeColorSwitchOn();
    row->SwitchOnColorDisabled = ModeColorSwitchTrack();
    row->Switch->thumbColor = ModeColorText();
    row->Switch->onColor = row->Disabled ? row->SwitchOnColorDisabled : row->SwitchOnColor;
    row->Switch->offColor = ModeChrome(uiSwitch::kDayOffColor);
    uiSwitch::Draw(view, canvas);
}

// --- Patterns ---------------------------------------------------------------------------------------------------

void SetSwitchAction(BkStSwitchItem& row, std::function<bool()> current, std::function<void(BkStSwitchItem&)> action)
{
    // Without a current function the switch shows off, here and after each action.
    row.Switch->on = current ? current() : false;
    auto run = [&row, current, action](uiView*, float, float) {
        if (row.Disabled) {
            return;
        }
        if (action) {
            action(row);
        }
        // The state is read back instead of flipped, so an action that declines the change leaves
        // the switch at the old value, whatever the tap did to the switch itself.
        row.Switch->on = current ? current() : false;
        if (uiRootPack* root = row.Root()) {
            root->repaint = true;
        }
    };
    row.pack.rootGroup.OnTap = run;
    row.Switch->OnTap = run;
}

void SetSubPageAction(BkStNormalItem& row, int page)
{
    row.ShowArrow = true;
    row.pack.rootGroup.OnTap = [&row, page](uiView*, float, float) {
        // The page root is looked up at the tap because the row may not stand on a shelf yet when
        // the action is set. If the shelf, its host pack or the page root is missing, the tap does
        // nothing.
        uiPack* host = row.shelf != nullptr ? row.shelf->hostPack : nullptr;
        auto* pageRoot = host != nullptr ? dynamic_cast<PageRoot*>(host->FindView(PageRoot::kViewId)) : nullptr;
        if (pageRoot != nullptr) {
            pageRoot->PushPage(page, row.Label);
        }
    };
}

std::wstring FindSelectionText(const std::vector<PPU::SelectionItem>& items, float value)
{
    for (const PPU::SelectionItem& item : items) {
        // From 16 upwards neighbouring floats lie more than 1e-6 apart, so the tolerance matters
        // only for small values and larger ones must match exactly. A value between entries, such
        // as 75 among 50 and 100, gives the empty text.
        if (std::fabs(static_cast<double>(item.value) - static_cast<double>(value)) <= 1e-6) {
            return item.text;
        }
    }
    return std::wstring();
}

bool OpenChoice(BkStNormalItem& row, std::vector<PPU::SelectionItem> items, float current,
                std::function<void(BkStNormalItem& row, const PPU::SelectionItem& chosen)> onSelect)
{
    uiRootPack* root = row.Root();
    if (root == nullptr) {
        return false;
    }
    auto* form = new SelectionForm;
    form->SetItems(std::move(items));
    form->SelectByValue(current);
    // Taken before the form is shown, because the confirm callback runs later and can tell only
    // from this token whether its row still exists.
    const std::weak_ptr<void> alive = row.LifeToken();
    form->OnConfirm = [form, &row, alive, onSelect](PPU::SelectionItem chosen) {
        // OK without a chosen entry would hand on an empty entry of value 0: nothing is changed then.
        if (form->list == nullptr || form->list->Model().selected < 0 || alive.expired() || !onSelect) {
            return;
        }
        onSelect(row, chosen);
        if (uiRootPack* shown = row.Root()) {
            shown->repaint = true;
        }
    };
    // When ShowForm gives null the form was not taken over, so it is deleted here; after a
    // successful show this function no longer touches it.
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
        return false;
    }
    return true;
}

// Only the start of the text has to be a number: "12.5 m" gives 12.5, "abc" gives 0 and "1e999" is
// refused. A 0 from unreadable text still has to pass the range test. The value argument is
// written only when the result is true.
bool ParseEditorValue(const std::wstring& text, const ValueEditorSetup& setup, double& value)
{
    // The leading decimal number in the C locale; a text that is not a number gives 0.
    const std::string narrow = WideToUtf8(text);
    std::istringstream in(narrow);
    in.imbue(std::locale::classic());
    double parsed = 0.0;
    if (!(in >> parsed)) {
        // A text the stream refuses is 0, except a number too large for a double, which the stream also refuses.
        const bool overflow = IsNumberText(narrow) && std::isinf(std::strtod(narrow.c_str(), nullptr));
        if (overflow) {
            return false;
        }
        parsed = 0.0;
    }
    if (!std::isfinite(parsed)) {
        return false;
    }
    switch (setup.kind) {
    // The limits are one wider on each side because truncation goes toward zero: 2147483647.9
    // still becomes 2147483647, while 2147483648 is refused.
    case EditorValueKind::Int32:
        // The integer the setting keeps is the number truncated: it must fit before it is converted.
        if (!(parsed > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
              parsed < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0)) {
            return false;
        }
        break;
    case EditorValueKind::Float:
        if (std::fabs(parsed) > static_cast<double>(std::numeric_limits<float>::max())) {
            return false;
        }
        break;
    case EditorValueKind::Double: break;
    }
    // Runs after the kind check, so a range test may itself convert the number to the setting's
    // type, as the depth margin's does.
    if (setup.inRange && !setup.inRange(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool CommitEditorText(BkStNormalItem& row, const ValueEditorSetup& setup, const std::wstring& text)
{
    double value = 0.0;
    if (!ParseEditorValue(text, setup, value)) {
        return false;
    }
    // The row shows what commit returns, not what was typed. Without a commit the text is accepted
    // and the row keeps its value text.
    if (setup.commit) {
        row.ValueText = setup.commit(value);
    }
    if (uiRootPack* root = row.Root()) {
        root->repaint = true;
    }
    return true;
}

bool OpenValueEditor(BkStNormalItem& row, ValueEditorSetup setup)
{
    uiRootPack* root = row.Root();
    if (root == nullptr) {
        return false;
    }
    auto* form = new InputForm;
    form->CheckNumber = true;
    if (!setup.rangeText.empty()) {
        form->Placeholder = setup.rangeText;
    }
    form->SetTitle(setup.title);
    form->SetHint(setup.hint);
    // The field is filled from the row's value text at this moment. Callers that want another text
    // in it have to change ValueText before the call.
    form->editView->SetText(row.ValueText);
    const std::weak_ptr<void> alive = row.LifeToken();
    // The setup is captured by value, so it lasts as long as the form. A row that is gone counts
    // as a refused text and nothing is written.
    form->OnConfirm = [&row, alive, setup](std::wstring text) {
        return !alive.expired() && CommitEditorText(row, setup, text);
    };
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
        return false;
    }
    return true;
}

}  // namespace UI
