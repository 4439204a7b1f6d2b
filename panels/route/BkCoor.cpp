/*
 * Edits the points of one user mark from a block in the tool shelf. The constructor builds the
 * views and binds them to handlers, which work on the shared chart edit state instead of a copy of
 * their own. A change to the points is prepared in a separate vector, written to the store by
 * SaveGeometry and only then moved into the edit state, after which AfterSave refreshes list and
 * chart. OpenCoordinateEditor puts the block into the shelf and Close exchanges it for a plot
 * list. The free functions at the end direct a mark selection to whichever block the shelf shows.
 */
#include "panels/route/BkCoor.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/AppCore.h"
#include "app/ChartEditState.h"
#include "base/Text.h"
#include "overlays/SelectedMarks.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/ToolShelfOperations.h"
#include "panels/route/BkObjectList.h"
#include "panels/route/CoordinateEditorViews.h"
#include "panels/route/CoordinateEntry.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "ui/CoordList.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/UserMarks.h"
#include "ui/uiEditView.h"
#include "ui/uiGroupList.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"
#include "ui/uiToast.h"

namespace UI {

using namespace Velkor;

namespace {

// The palette's white on the fixed face at every drawing, then the text view's own drawing.
void DrawButton(uiView* button, Canvas* canvas)
{
    if (auto* text = dynamic_cast<TextView*>(button)) {
        // Set at each drawing, so a button made under one display mode takes the colour of the
        // mode in force now.
        text->textColour = ModeColorText();
    }
    TextView::Draw(button, canvas);
}

TextView* MakeButton(std::wstring_view text, uiViewId viewId)
{
    TextView* button = MakeEditorButton(text, viewId, ModeColorText(), BkCoor::kButtonFace, BkCoor::kButtonPressed1,
                                        BkCoor::kButtonPressed2, BkCoor::kRowUnits);
    button->fontFamily = std::wstring(kFontMain);
    button->OnDraw = &DrawButton;
    return button;
}

TextView* MakeLabel(std::wstring_view text, uiViewId viewId)
{
    auto* label = new TextView;
    label->id = viewId;
    label->text = text;
    label->fontFamily = std::wstring(kFontMain);
    label->textColour = ModeColorLabel();
    label->hAlign = 3;
    label->SetHeight(EditorUnits(BkCoor::kRowUnits));
    return label;
}

bool IsPoint(const ChartEditState& edit, int index)
{
    // With three points the indices 0 to 2 pass; -1, which stands for no current point, and 3 do
    // not.
    return index >= 0 && static_cast<size_t>(index) < edit.points.size();
}

// The stored radius (centimetres) of the edited mark, 0 when the store does not hold it.
double StoredRadius(int32_t id)
{
    UserMarkStore* store = InstalledUserMarkStore();
    if (store == nullptr) {
        return 0.0;
    }
    const UserMark* mark = store->Find(id);
    return mark != nullptr ? mark->rad : 0.0;
}

// Writes the points as the edited mark's geometry with the radius (centimetres): true when stored.
bool SaveGeometry(int32_t id, const std::vector<DoublePoint>& points, double radius)
{
    // The store takes the whole geometry at once, so the caller passes all points of the mark,
    // changed or not. An empty vector is written as a mark without points, and without an
    // installed store nothing is written and the caller gets false.
    UserMarkStore* store = InstalledUserMarkStore();
    if (store == nullptr) {
        return false;
    }
    std::vector<IntPoint> centimetres;
    centimetres.reserve(points.size());
    for (const auto& [x, y] : WorldCentimetres(points)) {
        centimetres.push_back(IntPoint{x, y});
    }
    return store->SaveMarkGeometry(id, centimetres, radius);
}

}  // namespace

// --- Handler scope -----------------------------------------------------------------------------------------------

BkCoor::HandlerScope::HandlerScope(BkCoor* block) : block_(block)
{
    // Counts the handlers now running on the block; a handler called from another raises the count
    // to 2, and only the outermost one brings it back to 0.
    ++block_->handlerDepth_;
}

// The deletion point of a retired block. Since the block may be gone after this, a handler
// declares its scope first, so that its other locals are destroyed before it and nothing touches a
// member afterwards.
BkCoor::HandlerScope::~HandlerScope()
{
    if (--block_->handlerDepth_ == 0 && block_->retired_) {
        delete block_;
    }
}

// --- The block ---------------------------------------------------------------------------------------------------

BkCoor::BkCoor()
{
    // Only the picking switch is changed here. The points, selection and mark id in the edit state
    // stay as the opener filled them, and the views read them from there.
    CurrentChartEditState().pickingEnabled = false;
    dragMode = uiDragMode::Vertical;
    pack.rootGroup.OnDraw = &BkCoor::DrawBackground;

    titleRow = new FormTitle;
    titleRow->title = Texts::InputForm::kCoordinateEditing;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnClose = [this]() { Close(); };

    struct ButtonRow {
        std::wstring_view text;
        uiViewId id;
        float from;
        float to;
        void (BkCoor::*action)();
    };
    // The three buttons share one row below the title and split its width 30, 40 and 30 percent.
    const ButtonRow buttons[] = {
        {Texts::Common::kAdd, kAppendId, 0.0f, 0.3f, &BkCoor::ArmAppend},
        {Texts::Common::kInsert, kInsertId, 0.3f, 0.7f, &BkCoor::ArmInsert},
        {Texts::Common::kDelete, kDeleteId, 0.7f, 1.0f, &BkCoor::DeleteSelectedPoints},
    };
    for (const ButtonRow& row : buttons) {
        TextView* button = MakeButton(row.text, row.id);
        button->SetX(EditorBetween(0, row.from));
        button->SetWidth(EditorBetween(1, row.to));
        button->SetY(EditorEdge(0, 1, titleRow->id));
        // Copied out of the table, because the table ends with the constructor while the tap
        // handler lives as long as the button.
        const auto action = row.action;
        button->OnTap = [this, action](uiView*, float, float) { (this->*action)(); };
        pack.AddToRoot(button);
    }

    TextView* modify = MakeButton(Texts::Common::kModify, kModifyId);
    // The button is 13 units high (from 14 above the bottom to 1 above it), so 0.3 gives letters
    // of 3.9 units; the 0.5 of the other buttons would give 6.5 here, against 3 on their 6-unit
    // rows.
    modify->fontFactor = kModifyFontFactor;
    modify->SetX(EditorEdge(0, 1, kRootGroupId, -kModifyWidthUnits));
    modify->SetWidth(EditorEdge(1, 1, kRootGroupId));
    // The top of this button is the reference for the field rows: a label of 6 units, the spacer
    // of 1 and a second label of 6 fill its 13 units exactly. Changing a row height means changing
    // kFieldRowsUnits with it.
    modify->SetY(EditorEdge(0, 1, kRootGroupId, -kFieldRowsUnits));
    modify->SetHeight(EditorEdge(1, 1, kRootGroupId, -1.0f));
    modify->OnTap = [this](uiView*, float, float) { ModifySelectedPoint(); };
    pack.AddToRoot(modify);

    const auto makeField = [this](uiViewId viewId) {
        auto* field = new uiEditView;
        field->id = viewId;
        field->fontFamily = std::wstring(kFontMain);
        field->fontSize = kFieldFontUnits;
        field->backgroundColor = kFieldFace;
        field->textColor = kFieldText;
        field->SetHeight(EditorUnits(kRowUnits));
        field->OnDraw = [this](uiView* view, Canvas* canvas) {
            DrawCoordField(dynamic_cast<uiEditView*>(view), canvas);
        };
        field->OnTextChanged = [this](uiEditView* changed) {
            // Only the edited field loses its red frame; typing in the other one leaves the
            // refusal standing.
            if (refused_ == changed) {
                refused_ = nullptr;
            }
        };
        return field;
    };

    TextView* latLabel = MakeLabel(Texts::CoordinateEditors::kLatitude, kLatLabelId);
    latLabel->SetX(EditorEdge(0, 0, kRootGroupId));
    latLabel->SetWidth(EditorUnits(kRowUnits));
    latLabel->SetY(EditorEdge(0, 0, kModifyId));
    pack.AddToRoot(latLabel);

    LatField = makeField(kLatFieldId);
    LatField->SetX(EditorEdge(0, 1, kLatLabelId, 1.0f));
    LatField->SetWidth(EditorEdge(1, 0, kModifyId, -1.0f));
    LatField->SetY(EditorEdge(0, 0, kModifyId));
    pack.AddToRoot(LatField);

    // An empty view that serves as the anchor between the two rows: the longitude label hangs from
    // its lower edge, so its height is the gap.
    auto* spacer = new uiView;
    spacer->id = kSpacerId;
    spacer->SetX(EditorEdge(0, 0, kRootGroupId));
    spacer->SetWidth(EditorEdge(1, 1, kModifyId));
    spacer->SetY(EditorEdge(0, 1, kLatLabelId));
    spacer->SetHeight(EditorUnits(1.0f));
    pack.AddToRoot(spacer);

    TextView* lonLabel = MakeLabel(Texts::CoordinateEditors::kLongitude, kLonLabelId);
    lonLabel->SetX(EditorEdge(0, 0, kLatLabelId));
    lonLabel->SetWidth(EditorEdge(1, 1, kLatLabelId));
    lonLabel->SetY(EditorEdge(0, 1, kSpacerId));
    pack.AddToRoot(lonLabel);

    LonField = makeField(kLonFieldId);
    LonField->SetX(EditorEdge(0, 0, kLatFieldId));
    LonField->SetWidth(EditorEdge(1, 1, kLatFieldId));
    LonField->SetY(EditorEdge(0, 0, kLonLabelId));
    pack.AddToRoot(LonField);

    PointList = new CCoordList;
    PointList->id = kListId;
    PointList->SetX(EditorEdge(0, 0, kRootGroupId));
    PointList->SetWidth(EditorEdge(1, 1, kRootGroupId));
    PointList->SetY(EditorEdge(0, 1, kAppendId));
    // The list takes whatever height remains between the buttons and the fields, ending 1 unit
    // above the latitude label.
    PointList->SetHeight(EditorEdge(1, 0, kLatLabelId, -1.0f));
    PointList->OnTapRow = [this](int index) { OnPointTapped(index); };
    pack.AddToRoot(PointList);
}

// Resets the shared edit state however the block came to be destroyed, not only after Close.
// Anything put into that state for a next edit before this runs is therefore lost, so an old
// editor has to be gone before the state is filled again.
BkCoor::~BkCoor()
{
    OnClose = nullptr;
    ChartEditState& edit = CurrentChartEditState();
    edit.pickingEnabled = true;
    edit.Clear();
    edit.objectId = 0;
}

void BkCoor::ReloadPoints()
{
    // The anchor is a row index from before the change and may name another point, or none, once
    // points have been added or deleted.
    PointList->Model().anchor = -1;
    PointList->ReloadData();
}

// Runs after the edit state holds the saved points, since the list and the chart are drawn from
// them.
void BkCoor::AfterSave()
{
    ReloadPoints();
    AppCore::RequestRedraw();
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

void BkCoor::SelectPoint(int index)
{
    ChartEditState& edit = CurrentChartEditState();
    // Set even for an index that names no point, so -1 also clears the current point. The refusal
    // is dropped as well, because the fields are about to get texts that nobody typed.
    edit.activeIndex = index;
    refused_ = nullptr;
    if (!IsPoint(edit, index)) {
        LonField->SetText(L"");
        LatField->SetText(L"");
        return;
    }
    std::wstring latitude;
    std::wstring longitude;
    // The texts come back latitude first, while the fields are filled longitude first.
    PositionTexts(edit.points[static_cast<size_t>(index)], latitude, longitude);
    LonField->SetText(longitude);
    LatField->SetText(latitude);
}

void BkCoor::OnPointTapped(int index)
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    // The mode drops to Idle before the index is checked, so a tap on a row without a point still
    // ends adding or inserting.
    if (edit.editing) {
        edit.mode = EditMode::Idle;
    }
    if (Root() == nullptr || !IsPoint(edit, index)) {
        return;
    }
    SelectPoint(index);
    const DoublePoint point = edit.points[static_cast<size_t>(index)];
    CenterViewOn(MainChartView(), point.x, point.y);
    AppCore::RequestRedraw();
}

void BkCoor::ArmAppend()
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    // A point mark whose point was deleted has an empty vector and may be given a new one; with
    // one point in place the button does nothing.
    if ((edit.geometry == EditGeometry::Point && !edit.points.empty()) || edit.bearingLineTool) {
        return;
    }
    if (edit.editing) {
        edit.mode = EditMode::AddingPoints;
    }
}

void BkCoor::ArmInsert()
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    // The new point goes before the selected one, so none or several selected points leave no
    // definite place and the tap is ignored.
    if ((edit.geometry == EditGeometry::Point && !edit.points.empty()) || edit.selected.size() != 1 ||
        edit.bearingLineTool) {
        return;
    }
    if (edit.editing) {
        edit.mode = EditMode::Inserting;
    }
}

void BkCoor::DeleteSelectedPoints()
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    if (edit.bearingLineTool || edit.selected.empty()) {
        return;
    }
    // The remaining points are collected in a new vector in their old order: of A, B, C, D with 1
    // and 3 selected, A and C are kept. The edit state is untouched until the store has accepted
    // them.
    std::vector<DoublePoint> kept;
    for (size_t i = 0; i < edit.points.size(); ++i) {
        if (edit.selected.count(static_cast<int>(i)) == 0) {
            kept.push_back(edit.points[i]);
        }
    }
    // The radius goes to 0 with the points, so a circle does not keep one without its centre.
    if (!SaveGeometry(edit.objectId, kept, 0.0)) {
        Toast(Texts::PlotGroups::kSaveFailed);
        return;
    }
    // The selection holds indices into the old points. In the example above a remaining 1 would
    // now mean C, which was not selected.
    edit.selected.clear();
    edit.points = std::move(kept);
    AfterSave();
}

void BkCoor::ModifySelectedPoint()
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    if (!edit.editing || edit.selected.size() != 1) {
        return;
    }
    // The size check above makes this dereference valid; the index is then checked against the
    // points as well, since selection and points are separate containers.
    const int selected = *edit.selected.begin();
    if (!IsPoint(edit, selected)) {
        return;
    }
    DoublePoint position = edit.points[static_cast<size_t>(selected)];
    // ReadPosition reports the refused axis through this variable, and its value picks both the
    // field to frame and the message. On a refusal the function returns before the mode, the
    // points or the store have been touched.
    CoordinateAxis failed = CoordinateAxis::Latitude;
    if (ReadPosition(LatField->text, LonField->text, position, failed) != CoordinateRefusal::None) {
        Refuse(failed == CoordinateAxis::Latitude ? LatField : LonField, CoordinateRefusalMessage(failed));
        return;
    }
    // A circle keeps its radius with its centre moved, and the tap mode stays: the next tap adds nothing to a
    // circle that has its centre and radius. Any other mark appends with the next tap.
    const bool circle = edit.geometry == EditGeometry::Circle;
    // Read from the store because SaveGeometry writes the radius along with the points, and
    // passing 0 would wipe the circle's radius.
    const double radius = circle ? StoredRadius(edit.objectId) : 0.0;
    if (!circle) {
        edit.mode = EditMode::AddingPoints;
    }
    // A copy takes the new position, so a failed save leaves the shown points equal to the stored
    // ones.
    std::vector<DoublePoint> points = edit.points;
    points[static_cast<size_t>(selected)] = position;
    if (!SaveGeometry(edit.objectId, points, radius)) {
        Toast(Texts::PlotGroups::kSaveFailed);
        return;
    }
    refused_ = nullptr;
    edit.points = std::move(points);
    AfterSave();
}

// The order matters: the edit state is cleared, the opener's handler told, a plot list put in this
// block's place, and only then the block itself removed. The scope keeps the block alive through
// all of it.
void BkCoor::Close()
{
    HandlerScope scope(this);
    uiRootPack* root = Root();
    if (shelf == nullptr || root == nullptr) {
        return;
    }
    ChartEditState& edit = CurrentChartEditState();
    edit.Clear();
    edit.objectId = 0;
    if (OnClose) {
        // A copy is called, so the running function stays intact even if the handler replaces or
        // empties OnClose.
        const std::function<void(int)> closed = OnClose;
        closed(-1);
    }
    uiShelf* tools = FindToolShelf(root);
    if (tools == nullptr) {
        return;
    }
    uiShelfModel& model = tools->Model();
    BkObjectList* fresh = nullptr;
    if (model.IndexOfBlock(kPlotListKind) < 0) {
        // The place is looked up by identity first and by kind second. With blocks X, this, Y the
        // fresh list goes in at 1, giving X, list, this, Y, and the removal below leaves X, list,
        // Y.
        const auto self = std::find(model.blocks.begin(), model.blocks.end(), this);
        const int here = self != model.blocks.end() ? static_cast<int>(self - model.blocks.begin())
                                                    : model.IndexOfBlock(kKind);
        fresh = new BkObjectList;
        model.InsertBlock(std::max(here, 0), fresh);
        tools->ReloadData();
        const auto at = static_cast<size_t>(std::max(here, 0));
        tools->ScrollTo(at < tools->itemStarts.size() ? tools->itemStarts[at] : 0.0f);
    }
    if (shelf != nullptr) {
        // Kept in a local, so the reload goes to the shelf the block was removed from, whatever
        // the removal does to the member.
        uiShelf* host = shelf;
        if (host->Model().RemoveBlock(this)) {
            host->ReloadData();
        }
    }
    // The flag alone is enough, as the scope above holds the count at 1 or more; the deletion
    // follows when the outermost scope ends, after the layout below.
    retired_ = true;
    root->Layout();
    root->repaint = true;
}

void BkCoor::DrawBackground(uiView* content, Canvas* canvas)
{
    if (content == nullptr || canvas == nullptr || content->frame.Width() <= 0 || content->frame.Height() <= 0) {
        return;
    }
    canvas->SetColor(ModeChrome(kBackground));
    canvas->DrawRect(content->frame, PaintMode::Fill);
}

void BkCoor::DrawCoordField(uiEditView* field, Canvas* canvas)
{
    // The null check comes first because refused_ is null while nothing is refused, and a null
    // field would otherwise count as the refused one.
    DrawEditorField(field, canvas, field != nullptr && field == refused_, kRefusedFrame, ModeColorText(),
                    ModeColorText(), kFieldFontUnits / EditorFieldScale(field));
}

// --- Opening from the chart ----------------------------------------------------------------------------------------

bool OpenCoordinateEditor(uiRootPack& root, int index)
{
    uiShelf* tools = FindToolShelf(&root);
    if (tools == nullptr) {
        return false;
    }
    uiShelfModel& model = tools->Model();
    int at = model.IndexOfBlock(BkCoor::kKind);
    // A block of the right kind but another class gives null here and is treated like no editor at
    // all.
    auto* editor = at >= 0 ? dynamic_cast<BkCoor*>(model.blocks[static_cast<size_t>(at)]) : nullptr;
    if (editor == nullptr) {
        editor = new BkCoor;
        const int listAt = model.IndexOfBlock(BkCoor::kPlotListKind);
        uiBlock* list = nullptr;
        if (listAt >= 0) {
            // The editor goes in at the list's index before the list is taken out, so it ends up
            // at that same index and the other blocks keep their order.
            list = model.blocks[static_cast<size_t>(listAt)];
            model.InsertBlock(listAt, editor);
            model.RemoveBlock(list);
            at = listAt;
        } else {
            model.AddBlock(editor);
            at = static_cast<int>(model.blocks.size()) - 1;
        }
        // The shelf gives the list's pack back before the list goes.
        tools->ReloadData();
        // Does nothing when the shelf had no plot list, as the pointer is then null.
        delete list;
    }
    const auto slot = static_cast<size_t>(at);
    tools->ScrollTo(slot < tools->itemStarts.size() ? tools->itemStarts[slot] : 0.0f);
    uiRootPack* host = &root;
    // Set at each opening, also for an editor that was there already. It captures the root pack
    // and not the editor, looks the shelf up again when called, and needs the pack to outlive the
    // editor.
    editor->OnClose = [host](int) {
        uiShelf* shelf = FindToolShelf(host);
        if (shelf == nullptr) {
            return;
        }
        const int list = shelf->Model().IndexOfBlock(BkCoor::kPlotListKind);
        if (list >= 0 && static_cast<size_t>(list) < shelf->itemStarts.size()) {
            shelf->ScrollTo(shelf->itemStarts[static_cast<size_t>(list)]);
        }
    };
    editor->PointList->Model().anchor = -1;
    editor->SelectPoint(index);
    editor->ReloadPoints();
    root.repaint = true;
    return true;
}

MarkSelectionTarget FindMarkSelectionTarget(uiRootPack& root)
{
    uiShelf* tools = FindToolShelf(&root);
    if (tools == nullptr) {
        return MarkSelectionTarget::None;
    }
    uiShelfModel& model = tools->Model();
    // The plot list is looked for first and wins over an editor; only this branch scrolls the
    // shelf, the editor branch leaves it where it is.
    const int list = model.IndexOfBlock(BkCoor::kPlotListKind);
    if (list >= 0) {
        const auto slot = static_cast<size_t>(list);
        tools->ScrollTo(slot < tools->itemStarts.size() ? tools->itemStarts[slot] : 0.0f);
        return MarkSelectionTarget::PlotList;
    }
    if (model.IndexOfBlock(BkCoor::kKind) >= 0 || model.IndexOfBlock(BkCoor::kWaypointEditorKind) >= 0) {
        return MarkSelectionTarget::Editor;
    }
    return MarkSelectionTarget::None;
}

void SelectPlotListMark(uiRootPack& root, int32_t id)
{
    uiShelf* tools = FindToolShelf(&root);
    if (tools == nullptr) {
        return;
    }
    const int at = tools->Model().IndexOfBlock(BkCoor::kPlotListKind);
    auto* plots = at >= 0 ? dynamic_cast<BkObjectList*>(tools->Model().blocks[static_cast<size_t>(at)]) : nullptr;
    if (plots == nullptr) {
        return;
    }
    GroupListModel& model = plots->list->Model();
    // The two fields speak different languages: checked holds mark ids, selected a row index. Mark
    // 42 on row 5 gives checked {42} and selected 5.
    model.checked.clear();
    model.selected = -1;
    if (id >= 0) {
        model.checked.insert(id);
        for (size_t i = 0; i < model.rows.size(); ++i) {
            // Header rows are passed over, so a group whose id equals the mark's is not taken for
            // it. If no row holds the id, selected stays -1 while the id remains checked.
            if (!model.rows[i]->groupHeader && model.rows[i]->id == id) {
                model.selected = static_cast<int32_t>(i);
                break;
            }
        }
    }
    plots->list->ReloadData();
    // Published from the list's own selection after the reload, in ascending order as the set
    // holds it.
    const std::set<int32_t>& ids = plots->Selection();
    PublishSelectedMarkIds(std::vector<int32_t>(ids.begin(), ids.end()));
    root.repaint = true;
}

}  // namespace UI
