/*
 * Builds and runs the form that adds a user mark from a name, a plot kind, a geometry and a style.
 * Choosing a geometry goes through ShowStyleList, which drops the chosen style and shows that
 * geometry's style list, making it on first use; OnStylePicked then sets ChosenStyle. OnConfirm
 * checks the name and the style, stores the mark and hands its id to the shared chart edit state,
 * so that its points can be added next. The form closes on success or cancel and stays open when a
 * check or the storing fails.
 */
#include "panels/route/AddObjectForm.h"

#include <string>
#include <utility>

#include "app/ChartEditState.h"
#include "base/Text.h"
#include "panels/main/ToolShelfOperations.h"
#include "panels/route/BkObjectList.h"
#include "render/Canvas.h"
#include "ui/CompositeStyles.h"
#include "ui/ConfirmForm.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/UserMarks.h"
#include "ui/uiEditView.h"
#include "ui/uiOptionList.h"
#include "ui/uiPointStyleList.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"
#include "ui/uiSymbolList.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr uint32_t kFormMask = 0x50000000u;
constexpr float kTextIndentUnits = 1.0f;

void DoNothing(uiView*, float, float) {}

// Puts the view's own point self (0 the near edge, 1 the far edge) at the given fraction of the
// anchor view, shifted by offsetUnits. Edge(0, 1, label) starts a view where the label ends;
// Edge(1, 1, kRootGroupId, -5.0f) ends it 5 units inside the root group's far edge.
uiDimension Edge(float self, float fraction, uiViewId anchorId, float offsetUnits = 0.0f)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, anchorId), uiLength::Mm(offsetUnits));
}

// Puts the view's own point self at the share t of the root group's extent: a label starting at 0
// with Between(1, 0.3f) as its width ends at 30 % of the group.
uiDimension Between(float self, float t)
{
    return uiDimension::Between(self, uiAnchor::OfId(0, kRootGroupId), uiAnchor::OfId(1, kRootGroupId), t,
                                uiLength{});
}

// The row hangs on the view named by below, so moving one row moves all rows chained under it. The
// caller adds the label to the pack.
TextView* MakeLabel(uiViewId viewId, std::wstring_view caption, uiViewId below, float gapUnits)
{
    auto* label = new TextView;
    label->id = viewId;
    label->text = L"  ";
    label->text += caption;
    label->textColour = ModeColorLabel();
    label->hAlign = 0;
    label->SetX(Edge(0, 0, kRootGroupId));
    label->SetWidth(Between(1, 0.3f));
    label->SetY(Edge(0, 1, below, gapUnits));
    label->SetHeight(uiDimension::Fixed(uiLength::Mm(AddObjectForm::kRowUnits)));
    return label;
}

uiOptionList* MakeOptions(uiViewId viewId, uiViewId label)
{
    auto* options = new uiOptionList;
    options->id = viewId;
    options->orientation = uiOrientation::Horizontal;
    options->SetX(Edge(0, 1, label));
    options->SetWidth(Edge(1, 1, kRootGroupId, -5.0f));
    options->SetY(Edge(0, 0, label));
    options->SetHeight(uiDimension::Fixed(uiLength::Mm(AddObjectForm::kRowUnits)));
    return options;
}

// Sets the look and the height only; the caller still has to give the horizontal and vertical
// place and the tap action.
TextView* MakeButton(std::wstring_view text, uiViewId viewId)
{
    auto* button = new TextView;
    button->id = viewId;
    button->text = text;
    button->textColour = kColorButtonText;
    button->background = kColorPanel;
    button->chromeBackground = true;
    button->border = kColorButtonBorder;
    button->pressColour1 = kColorButtonPressed1;
    button->pressColour2 = kColorButtonPressed2;
    button->SetHeight(uiDimension::Fixed(uiLength::Mm(AddObjectForm::kRowUnits)));
    button->OnLongPress = &DoNothing;
    return button;
}

uiViewId StyleListId(int kind)
{
    switch (kind) {
    case AddObjectForm::LineStyles: return AddObjectForm::kLineStylesId;
    case AddObjectForm::AreaStyles: return AddObjectForm::kAreaStylesId;
    case AddObjectForm::CircleStyles: return AddObjectForm::kCircleStylesId;
    default: return AddObjectForm::kPointStylesId;
    }
}

// The composite styles a style list of the kind offers.
CompositeStyleList& StylesOf(int kind)
{
    // Circles take the line styles, matching the Lines mode MakeStyleList gives their list. The
    // two choices must agree, because OnStylePicked uses the index from the shown list directly in
    // this one.
    switch (kind) {
    case AddObjectForm::LineStyles:
    case AddObjectForm::CircleStyles: return LineMarkStyles();
    case AddObjectForm::AreaStyles: return AreaMarkStyles();
    default: return PointMarkStyles();
    }
}

// An empty text gives true as well. Only the plain space counts, so a tab makes the text pass as a
// name.
bool OnlySpaces(const std::wstring& text)
{
    return text.find_first_not_of(L' ') == std::wstring::npos;
}

}  // namespace

AddObjectForm::AddObjectForm()
{
    id = kFormId;
    SetX(Edge(0.5f, 0.5f, kRootGroupId));
    SetWidth(uiDimension::Fixed(uiLength::Mm(kWidthUnits)));
    // The form runs from 30 % to 75 % of the parent's height, so it takes up 45 % of it.
    SetY(Between(0, 0.3f));
    SetHeight(Between(1, 0.75f));
    // Taps on the form stop here, short of the mask behind it.
    OnTap = &DoNothing;
    pack.rootGroup.OnTap = &DoNothing;
    pack.rootGroup.OnDraw = &AddObjectForm::DrawBackground;

    titleRow = new FormTitle;
    titleRow->Reinit(kTitleId);
    titleRow->title = Texts::Plots::kAddPlot;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnClose = [this]() { Cancel(); };

    pack.AddToRoot(MakeLabel(kNameLabelId, Texts::PlotGroups::kName, kTitleId, 1.0f));

    nameField = new uiEditView;
    nameField->id = kNameId;
    nameField->fontFamily = std::wstring(kFontMain);
    nameField->fontSize = kNameFontUnits;
    nameField->backgroundColor = kColorEditBackground;
    nameField->textColor = kColorEditText;
    nameField->SetX(Edge(0, 1, kNameLabelId));
    nameField->SetWidth(Edge(1, 1, kRootGroupId, -5.0f));
    nameField->SetY(Edge(0, 0, kNameLabelId));
    nameField->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowUnits)));
    // This is real text and not the hint: left unchanged, it is what OnConfirm reads as the name.
    nameField->SetText(Texts::RangeRingForm::kUnnamed);
    nameField->OnDraw = [this](uiView* view, Canvas* canvas) {
        DrawNameField(this, dynamic_cast<uiEditView*>(view), canvas);
    };
    pack.AddToRoot(nameField);

    pack.AddToRoot(MakeLabel(kPlotKindLabelId, Texts::Plots::kPlotType, kNameLabelId, 3.0f));
    pack.AddToRoot(MakeLabel(kGeometryLabelId, Texts::Plots::kGeometryType, kPlotKindLabelId, 3.0f));

    geometries = MakeOptions(kGeometryId, kGeometryLabelId);
    pack.AddToRoot(geometries);
    // The order of the options matters: the selected value is used as the style list kind and,
    // plus 1, as the mark's prim. Circle, the fourth option with value 3, gives prim 4.
    geometries->AddOption(std::wstring(Texts::PlotGroups::kPoint));
    geometries->AddOption(std::wstring(Texts::PlotGroups::kLine));
    geometries->SetSelected(0);
    geometries->AddOption(std::wstring(Texts::PlotGroups::kArea));
    geometries->AddOption(std::wstring(Texts::PlotGroups::kCircle));
    geometries->SetSelected(0);
    // Attached after the first selection has been made, so that selection does not reach
    // ShowStyleList; the call below makes the first list.
    geometries->OnSelect = [this](int value) { ShowStyleList(value); };

    ShowStyleList(PointStyles);

    plotKinds = MakeOptions(kPlotKindId, kPlotKindLabelId);
    pack.AddToRoot(plotKinds);
    plotKinds->AddOption(std::wstring(Texts::PlotGroups::kFreePlot));
    plotKinds->AddOption(std::wstring(Texts::PlotGroups::kWarningPlot));
    plotKinds->SetSelected(0);
    // Nothing is kept here, since OnConfirm reads the selected value itself; the choice only needs
    // a new layout and a repaint.
    plotKinds->OnSelect = [this](int) {
        pack.Layout();
        if (uiRootPack* root = RootPack()) {
            root->repaint = true;
        }
    };

    TextView* cancel = MakeButton(Texts::Common::kCancel, kCancelId);
    cancel->SetX(Edge(0, 1, kRootGroupId, -16.5f));
    cancel->SetWidth(Edge(1, 1, kRootGroupId, -5.5f));
    cancel->SetY(Edge(1, 1, kRootGroupId, -3.0f));
    cancel->OnTap = [this](uiView*, float, float) { Cancel(); };
    pack.AddToRoot(cancel);

    TextView* ok = MakeButton(Texts::Common::kOk, kOkId);
    // OK is placed from Cancel's left edge, which lies 16.5 units inside the form's right edge. It
    // therefore spans 30 to 18.5 units from that edge, 11.5 wide, with a gap of 2 before Cancel.
    ok->SetX(Edge(0, 0, kCancelId, -13.5f));
    ok->SetWidth(Edge(1, 0, kCancelId, -2.0f));
    ok->SetY(Edge(0.5f, 0.5f, kCancelId));
    ok->OnDoubleTap = &DoNothing;
    ok->OnTap = [this](uiView*, float, float) { OnConfirm(); };
    pack.AddToRoot(ok);
}

AddObjectForm::~AddObjectForm() = default;

// Null means an unknown kind or a list that has not been made yet; ShowStyleList uses this to
// choose between showing and making.
uiList* AddObjectForm::StyleList(int kind) const
{
    switch (kind) {
    case PointStyles: return pointStyles;
    case LineStyles: return lineStyles;
    case AreaStyles: return areaStyles;
    case CircleStyles: return circleStyles;
    default: return nullptr;
    }
}

// Call it only for a kind in range whose list does not exist yet: a second call would overwrite
// the stored pointer, and any unknown kind would end up in circleStyles.
uiList* AddObjectForm::MakeStyleList(int kind)
{
    uiList* made = nullptr;
    if (kind == PointStyles) {
        pointStyles = new uiPointStyleList;
        pointStyles->OnSelect = [this](int index) { OnStylePicked(PointStyles, index); };
        made = pointStyles;
    } else {
        auto* symbols = new uiSymbolList(kind == AreaStyles ? uiSymbolMode::Areas : uiSymbolMode::Lines);
        symbols->OnSelect = [this, kind](int index) { OnStylePicked(kind, index); };
        (kind == LineStyles ? lineStyles : kind == AreaStyles ? areaStyles : circleStyles) = symbols;
        made = symbols;
    }
    made->id = StyleListId(kind);
    made->SetX(Edge(0, 0, kRootGroupId, 2.0f));
    made->SetWidth(Edge(1, 1, kRootGroupId, -2.0f));
    // The list fills the space from 3 units under the geometry row down to 12 units above the
    // form's bottom, which leaves room for the buttons.
    made->SetY(Edge(0, 1, kGeometryId, 3.0f));
    made->SetHeight(Edge(1, 1, kRootGroupId, -12.0f));
    pack.AddToRoot(made);
    // The option rows have to stay above the list just added: the plot kind row is raised here,
    // the geometry row at the end of ShowStyleList.
    pack.BringToFront(kPlotKindId);
    return made;
}

void AddObjectForm::ShowStyleList(int kind)
{
    if (kind < PointStyles || kind > CircleStyles) {
        return;
    }
    StyleListKind = kind;
    // A style belongs to one geometry. After a line style is picked and the geometry changed to
    // area, OK must ask for a style again and not store the line style.
    ChosenStyle = nullptr;
    for (int other = PointStyles; other <= CircleStyles; ++other) {
        if (other == kind) {
            continue;
        }
        // The point list has its own type and needs its own branch. A list not made yet is
        // skipped: the cast of a null pointer gives null.
        if (other == PointStyles && pointStyles != nullptr) {
            pointStyles->Close();
        } else if (auto* symbols = dynamic_cast<uiSymbolList*>(StyleList(other))) {
            symbols->Close();
        }
    }
    if (uiList* shown = StyleList(kind)) {
        // The same geometry chosen again starts without a choice too.
        if (kind == PointStyles) {
            pointStyles->Model().selectedIndex = -1;
        } else if (auto* symbols = dynamic_cast<uiSymbolList*>(shown)) {
            symbols->Model().selectedIndex = -1;
        }
        pack.SetViewState(shown->id, uiViewState::Shown);
        pack.Layout();
        if (uiRootPack* root = RootPack()) {
            root->repaint = true;
        }
    } else {
        MakeStyleList(kind);
    }
    pack.Layout();
    pack.BringToFront(kGeometryId);
}

void AddObjectForm::OnStylePicked(int kind, int index)
{
    // The lists use -1 for no choice; cast to size_t it would become a huge index.
    if (index < 0) {
        return;
    }
    ChosenStyle = StylesOf(kind).At(static_cast<size_t>(index));
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
}

// Checks the name, then the style, and only then touches the store. A failed check returns with
// the form open and a mark on the field or list concerned, which the repaint requested at the
// start brings to the screen.
void AddObjectForm::OnConfirm()
{
    uiRootPack* root = RootPack();
    if (root != nullptr) {
        root->repaint = true;
    }
    const std::wstring name = nameField != nullptr ? nameField->text : std::wstring();
    const int geometry = geometries != nullptr ? geometries->selectedValue : 0;
    const int plotKind = plotKinds != nullptr ? plotKinds->selectedValue : 0;
    if (name.empty()) {
        NameRejected = true;
        return;
    }
    if (OnlySpaces(name)) {
        // Emptying the field lets DrawNameField show the hint in place of invisible spaces.
        nameField->SetText(L"");
        NameRejected = true;
        return;
    }
    if (ChosenStyle == nullptr) {
        if (StyleListKind == PointStyles && pointStyles != nullptr) {
            pointStyles->attention = true;
        } else if (auto* symbols = dynamic_cast<uiSymbolList*>(StyleList(StyleListKind))) {
            symbols->attention = true;
        }
        return;
    }
    ChartEditState& edit = CurrentChartEditState();
    // Set before the store is tried, so it holds after a failed add too; the other edit fields
    // change only on success.
    edit.objectKind = 0;

    UserMark mark;
    // Point, line, area and circle become 1, 2, 3 and 4; the same number is cast to EditGeometry
    // below.
    mark.prim = geometry + 1;
    mark.markName = WideToUtf8(name);
    mark.markType = plotKind;
    mark.toDistance = kWarningDistance;
    mark.active = false;

    BkObjectList* plots = nullptr;
    // The plot list block may not be on the shelf. plots then stays null and the steps that
    // release or reload its rows are skipped.
    if (auto* tools = FindToolShelf(root)) {
        const int index = tools->Model().IndexOfBlock(BkObjectList::kKind);
        if (index >= 0) {
            plots = dynamic_cast<BkObjectList*>(tools->Model().blocks[static_cast<size_t>(index)]);
        }
    }
    int32_t newId = -1;
    UserMarkStore* store = InstalledUserMarkStore();
    // Opening a store that is not loaded loads it, destroying the records the plot list's rows point at.
    if (plots != nullptr && store != nullptr && !store->Loaded()) {
        plots->ReleaseRows();
    }
    // newId stays -1 when the geometry is out of range, no store is installed or the file does not
    // open, so these cases share the failure path with a refused add.
    if (mark.prim >= 1 && mark.prim <= 4 && store != nullptr && store->OpenFile(true)) {
        // The store pauses the render thread around its own change.
        newId = store->AddMark(mark, ChosenStyle->name);
    }
    if (newId == -1) {
        if (plots != nullptr) {
            // Needed on failure as well: the rows may have been released above and would otherwise
            // stay missing from the list.
            plots->Reload();
        }
        ShowNotice(Texts::Plots::kAddPlot, Texts::Plots::kAddPlotFailed);
        return;
    }

    // Clear comes first so that nothing of an earlier edit remains and the values set next are
    // kept. From here on the edit state refers to the stored mark by its new id, in the mode that
    // adds points.
    edit.Clear();
    edit.editing = true;
    edit.objectId = newId;
    edit.objectName = mark.markName;
    edit.mode = EditMode::AddingPoints;
    edit.geometry = static_cast<EditGeometry>(mark.prim);

    if (plots != nullptr) {
        plots->Reload();
    }
    // The form is destroyed here: nothing of it is touched after.
    if (root != nullptr) {
        root->CloseTopForm();
    }
}

void AddObjectForm::Cancel()
{
    if (uiRootPack* root = RootPack()) {
        root->CloseTopForm();
    }
}

void AddObjectForm::ShowNotice(std::wstring_view title, std::wstring_view message)
{
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    auto* form = new ConfirmForm;
    form->SetTitle(std::wstring(title));
    form->SetMessage(std::wstring(message));
    // As long as ShowForm has not accepted the notice, it is owned here.
    if (root->ShowForm(form, kFormMask, false) == nullptr) {
        delete form;
    }
}

void AddObjectForm::DrawBackground(uiView* content, Canvas* canvas)
{
    if (content == nullptr || canvas == nullptr || content->frame.Width() <= 0 || content->frame.Height() <= 0) {
        return;
    }
    canvas->SetColor(ModeChrome(kBackground));
    canvas->DrawRect(content->frame, PaintMode::Fill);
}

void AddObjectForm::DrawNameField(AddObjectForm* form, uiEditView* field, Canvas* canvas)
{
    if (form == nullptr || field == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = field->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    // The refusal lasts from the rejected OK until the field is next drawn while being edited. No
    // frame is drawn here during editing.
    if (field->IsEditing()) {
        form->NameRejected = false;
    } else {
        canvas->SetStrokeColor(form->NameRejected ? kRefusedFrame : ModeColorText());
        canvas->DrawRect(f, PaintMode::Stroke);
    }
    const uiRootPack* root = field->RootPack();
    // Dividing layout units by the scale gives canvas units: at the fallback of 0.2 the indent of
    // 1 unit becomes 5. The test for a positive scale also keeps the division from meeting zero.
    const float scale = root != nullptr && root->displayScale > 0 ? root->displayScale : 0.2f;
    canvas->SetFont(kFontMain, kNameFontUnits / scale, false, false);
    std::wstring_view shown = field->text;
    if (shown.empty()) {
        shown = Texts::PlotGroups::kNameHint;
        canvas->SetTextColor(kColorEditHint);
    } else {
        canvas->SetTextColor(kColorEditText);
    }
    const RectF box = canvas->MeasureText(0, 0, shown);
    // The measured box need not start at 0, so its left and top are subtracted. In a field 40
    // high, a box 20 high with top -16 gives 10 + 16, so the text is drawn at f.top + 26 and looks
    // centred.
    canvas->DrawText(f.left + kTextIndentUnits / scale - box.left, f.top + (f.Height() - box.Height()) / 2 - box.top,
                     shown);
}

}  // namespace UI
