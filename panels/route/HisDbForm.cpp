/*
 * Builds the pick list of recorded days and passes one name back through a callback. SetNames
 * turns names into HisDbItem rows inside a uiViewList, and each row draws itself and keeps its own
 * Selected flag. That flag is the sole record of the choice: a tap clears it on the other rows
 * through ClearSelection, and Confirm scans the rows for it. The form must have its views built
 * before names arrive, which the constructor sees to. Closing goes through the root pack that
 * holds the form.
 */
#include "panels/route/HisDbForm.h"

#include <utility>

#include "base/Text.h"
#include "panels/main/FormParts.h"
#include "render/Canvas.h"
#include "traffic/HistoryEntryPoints.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiDrawing.h"
#include "ui/uiRootPack.h"
#include "ui/uiViewList.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kFormWidth = 80.0f;
constexpr float kFormHeight = 60.0f;
constexpr float kButtonHeight = 6.0f;
constexpr float kButtonFontPart = 0.7f;
// A row of 10 units in a pitch of 10.5 leaves half a unit of background between neighbours.
constexpr float kRowHeight = 10.0f;
constexpr float kRowPitch = 10.5f;
constexpr float kTextIndent = 2.0f;
constexpr float kLineBoxPart = 0.6f;
constexpr float kSecondLineTopPart = 0.4f;
constexpr float kNameFontPart = 0.48f;
constexpr float kSummaryFontPart = 0.36f;
constexpr float kEmptyFontSize = 3.5f;

void DoNothing(uiView*, float, float) {}

TextView* MakeButton(std::wstring_view text, uiViewId viewId)
{
    auto* button = new TextView;
    button->id = viewId;
    button->text = text;
    button->fontFactor = kButtonFontPart;
    button->fontFamily = std::wstring(kFontMain);
    // The palette is read at every draw: the look follows the display mode.
    button->OnDraw = [](uiView* view, Canvas* canvas) {
        // The cast relies on this handler being installed on the TextView made above.
        auto* self = static_cast<TextView*>(view);
        self->textColour = ModeColorText();
        self->background = ModeColorPanel();
        self->pressColour1 = ModeColorSwitchTrack();
        self->pressColour2 = ModeColorSwitchTrack();
        TextView::Draw(view, canvas);
    };
    button->OnDoubleTap = &DoNothing;
    return button;
}

// Units divided by this scale give canvas lengths: 2 units at 0.2 become 10. A zero, negative or
// NaN scale falls back to 0.2, so callers can divide by the result.
float ScaleOf(const uiView* view)
{
    const float scale = view->DisplayScale();
    return scale > 0.0f ? scale : 0.2f;
}

}  // namespace

// The summary is looked up from name_, not from the parameter, which has been moved from by then.
// This works because name_ is declared before summary_ in the class; swapping the two members
// would read an unconstructed string. The colours are taken once here, whereas the form's buttons
// read the palette at each draw.
HisDbItem::HisDbItem(std::string historyName)
    : nameColour(ModeColorText()),
      summaryColour(ModeColorLabel()),
      highlightColour(ModeColorSwitchOn()),
      name_(std::move(historyName)),
      summary_(AppCore::DescribeHistory(name_))
{
    OnDraw = &HisDbItem::Draw;
    OnTap = [this](uiView*, float, float) { Select(); };
}

HisDbItem::~HisDbItem() = default;

void HisDbItem::Select()
{
    // Clearing has to come first: the callback SetNames installs walks all the rows, this one
    // included, and would wipe a flag set earlier.
    if (ClearSelection) {
        ClearSelection();
    }
    Selected = true;
    // A row that is in no root pack still changes its flag; only the repaint is skipped.
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
}

void HisDbItem::Draw(uiView* view, Canvas* canvas)
{
    auto* row = dynamic_cast<HisDbItem*>(view);
    if (row == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = row->frame;
    const float h = f.Height();
    // Written as a negated test so that a NaN size is refused along with zero and negative ones.
    if (!(f.Width() > 0.0f && h > 0.0f)) {
        return;
    }
    bool held = false;
    if (const uiRootPack* root = row->RootPack()) {
        // In the Hover state just the press target itself lights up; from Pressed on, the list's
        // own gesture tracking decides. The comparison depends on the order of the uiPressState
        // values.
        held = (root->pressState == uiPressState::Hover && root->pressTarget == row) ||
               (root->pressState >= uiPressState::Pressed && uiList::IsGestureTarget(row));
    }
    if (row->Selected || held) {
        canvas->SetColor(row->highlightColour);
        canvas->DrawRect(f, PaintMode::Fill);
    }
    const float indent = kTextIndent / ScaleOf(row);
    canvas->SetEllipsis(true);
    canvas->SetTextAlign(0, 2);
    canvas->SetFont(kFontMain, kNameFontPart * h, false, false);
    canvas->SetTextColor(row->nameColour);
    // Only the stem is drawn; name_ keeps the full name, which is what Confirm returns and what
    // callers compare.
    canvas->DrawTextInRect(f.left + indent, f.top, f.Width() - 2 * indent, kLineBoxPart * h,
                           Utf8ToWide(ExtractFileStem(row->name_)));
    canvas->SetFont(kFontMain, kSummaryFontPart * h, false, false);
    canvas->SetTextColor(row->summaryColour);
    // The two line boxes overlap on purpose of the fractions: in a row 50 high the name has 0 to
    // 30 and the summary 20 to 50, with fonts of 24 and 18.
    canvas->DrawTextInRect(f.left + indent, f.top + kSecondLineTopPart * h, f.Width() - 2 * indent,
                           (1.0f - kSecondLineTopPart) * h, Utf8ToWide(row->summary_));
    // The ellipsis setting belongs to the canvas, so it is switched off again for whatever is
    // drawn next.
    canvas->SetEllipsis(false);
}

HisDbForm::HisDbForm()
{
    CentreForm(*this, kFormWidth, kFormHeight);
    pack.rootGroup.OnDraw = [](uiView* content, Canvas* canvas) {
        if (canvas != nullptr && content->frame.Width() > 0 && content->frame.Height() > 0) {
            canvas->SetColor(ModeColorPanel());
            canvas->DrawRect(content->frame, PaintMode::Fill);
        }
    };
    BuildViews();
}

HisDbForm::~HisDbForm()
{
    OnSelect = nullptr;
}

void HisDbForm::BuildViews()
{
    titleRow = AddClosingTitle(pack, kTitle, [this] { Cancel(); });

    cancelButton = MakeButton(Texts::Common::kCancel, kCancelId);
    cancelButton->OnTap = [this](uiView*, float, float) { Cancel(); };
    okButton = MakeButton(Texts::Common::kOk, kOkId);
    okButton->OnTap = [this](uiView*, float, float) { Confirm(); };
    PlaceBottomButtons(*okButton, *cancelButton, kButtonHeight);
    pack.AddToRoot(cancelButton);
    pack.AddToRoot(okButton);

    list = new uiViewList;
    list->id = kListId;
    list->SetX(FormEdge(0, 0, kRootGroupId));
    list->SetWidth(FormEdge(1, 1, kRootGroupId));
    // The list takes the room between the lower edge of the title and the upper edge of the OK
    // button. It names both by id, so renumbering either view means changing these anchors.
    list->SetY(FormEdge(0, 1, titleRow->id));
    list->SetHeight(FormEdge(1, 0, kOkId));
    list->OnDrawBackground = &HisDbForm::DrawEmpty;
    pack.AddToRoot(list);
}

void HisDbForm::SetNames(const std::vector<std::string>& names)
{
    if (list == nullptr) {
        return;
    }
    // Rows are appended to what the list already holds, so a second call adds to the first set
    // instead of replacing it. Each row built here reads its own summary, which makes the cost
    // grow with the number of names.
    for (const std::string& name : names) {
        auto* row = new HisDbItem(name);
        row->SetX(FormEdge(0, 0, kRootGroupId));
        row->SetWidth(FormEdge(1, 1, kRootGroupId));
        row->SetY(FormEdge(0, 0, kRootGroupId));
        row->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowHeight)));
        // Rows() is evaluated at each tap, so rows added after this one are cleared too. The
        // lambda holds the form's address and is valid only while the form lives.
        row->ClearSelection = [this] {
            for (HisDbItem* each : Rows()) {
                each->Selected = false;
            }
        };
        list->entries.push_back({row, uiLength::Mm(kRowPitch)});
    }
    list->RequestReload();
}

std::vector<HisDbItem*> HisDbForm::Rows() const
{
    std::vector<HisDbItem*> rows;
    if (list != nullptr) {
        for (const uiViewList::Entry& entry : list->entries) {
            // Entries whose view is not a HisDbItem are left out, so the result can be shorter
            // than the list.
            if (auto* row = dynamic_cast<HisDbItem*>(entry.view)) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

void HisDbForm::Confirm()
{
    std::string chosen;
    // The first selected row in list order wins; with none selected, chosen stays empty and is
    // still handed on.
    for (const HisDbItem* row : Rows()) {
        if (row->Selected) {
            chosen = row->Name();
            break;
        }
    }
    // Fetched before the callback runs. From the callback on, only local variables are used, so
    // the rest does not depend on what the callback does to the form.
    uiRootPack* root = RootPack();
    if (OnSelect) {
        // A copy: the callback may replace itself.
        const std::function<void(const std::string&)> select = OnSelect;
        select(chosen);
    }
    if (root != nullptr) {
        // This closes whichever form is on top, so OnSelect must not leave a form of its own open
        // above this one.
        root->CloseTopForm();
    }
}

void HisDbForm::Cancel()
{
    if (uiRootPack* root = RootPack()) {
        root->CloseTopForm();
    }
}

void HisDbForm::DrawEmpty(uiList* list, Canvas* canvas)
{
    auto* rows = dynamic_cast<uiViewList*>(list);
    // Once there is a row the background is not painted here at all, neither the fill nor the
    // message.
    if (rows == nullptr || canvas == nullptr || !rows->entries.empty()) {
        return;
    }
    const RectF& f = rows->frame;
    if (!(f.Width() > 0.0f && f.Height() > 0.0f)) {
        return;
    }
    canvas->SetColor(ModeColorText());
    canvas->DrawRect(f, PaintMode::Fill);
    canvas->SetFont(kFontMain, kEmptyFontSize / ScaleOf(rows), false, false);
    canvas->SetTextColor(ModeColorLabel());
    DrawTextAligned(canvas, kNoHistory, f, 1, 2, false);
}

}  // namespace UI
