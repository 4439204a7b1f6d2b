/*
 * Edits the waypoints of one route of the local store in a tool shelf block: a list of points, a
 * form for the chosen one, and buttons that add, insert, delete and modify. The points, their data
 * and the selection live in the shared chart edit state, not in the block, and the constructor and
 * destructor mark the time during which the editor is open. Deleting and modifying build new
 * arrays, save them and replace the edit state only after the save succeeded, followed by
 * AfterSave. Button and row handlers run inside a HandlerScope, so that BackToRouteList can retire
 * the block while it is still running.
 */
#include "panels/route/BkRouteCoor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "app/AppCore.h"
#include "app/ChartEditState.h"
#include "app/ShellState.h"
#include "base/Text.h"
#include "overlays/RouteLayer.h"
#include "overlays/RouteStore.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/ToolShelfOperations.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/CoordinateEditorViews.h"
#include "panels/route/CoordinateEntry.h"
#include "panels/route/RouteList.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "ui/CoordList.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiEditView.h"
#include "ui/uiEditWindow.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"

namespace Velkor {

// Converts the points from the edit state's unit to the store's centimetres. The data is meant to
// hold one entry per point in the same order; on false the callers keep their edit state as it
// was.
bool SaveEditedRoute(const std::string& name, const std::vector<DoublePoint>& points, const nlohmann::json& data)
{
    return LocalRoutes().SaveRoute(name, WorldCentimetres(points), data);
}

}  // namespace Velkor

namespace UI {

using namespace Velkor;

namespace {

// The field's font, relative to the field's height.
constexpr float kFieldFontFactor = 0.6f;

TextView* MakeButton(std::wstring_view text, uiViewId viewId)
{
    return MakeEditorButton(text, viewId, BkRouteCoor::kButtonText, BkRouteCoor::kButtonFace,
                            BkRouteCoor::kButtonPressed1, BkRouteCoor::kButtonPressed2, BkRouteCoor::kRowUnits);
}

// Sets the look and the height only; the caller gives the left edge, the width and the top.
TextView* MakeLabel(std::wstring_view text, uiViewId viewId)
{
    auto* label = new TextView;
    label->id = viewId;
    label->text = text;
    label->textColour = BkRouteCoor::kLabelText;
    label->hAlign = 3;
    label->SetHeight(EditorUnits(BkRouteCoor::kRowUnits));
    return label;
}

// The waypoint data entry at the index; the data becomes an array extended with nulls up to it (data of another
// kind is left alone and gives a null entry).
nlohmann::json EntryAt(nlohmann::json& data, size_t index)
{
    if (data.is_null()) {
        data = nlohmann::json::array();
    }
    if (!data.is_array()) {
        return nlohmann::json();
    }
    // For index 3 and an array with one entry, three nulls are added, so that the entry exists.
    // The caller's data grows by this, and the result is a copy: changing it does not change the
    // data.
    while (data.size() <= index) {
        data.push_back(nullptr);
    }
    return data[index];
}

// A null entry, a missing key and a value that is not a number all read as 0.
double NumberOf(const nlohmann::json& entry, const char* key)
{
    if (!entry.is_object()) {
        return 0.0;
    }
    const auto found = entry.find(key);
    return found != entry.end() && found->is_number() ? found->get<double>() : 0.0;
}

std::wstring OneDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // to_chars writes a point as the decimal separator in any locale, so 12.34 gives "12.3". A
    // number too long for the buffer in fixed notation gives "0.0".
    if (result.ec != std::errc()) {
        return L"0.0";
    }
    // The buffer has no terminating zero, so the length is taken from the end pointer.
    return Utf8ToWide(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

void RedrawChart()
{
    AppCore::RequestRedraw();
}

}  // namespace

// --- Handler scope -----------------------------------------------------------------------------------------------

BkRouteCoor::HandlerScope::HandlerScope(BkRouteCoor* block) : block_(block)
{
    // Handlers declare their scope as the first local, so it ends after the other locals and
    // nothing of the handler runs on a destroyed block.
    ++block_->handlerDepth_;
}

BkRouteCoor::HandlerScope::~HandlerScope()
{
    // With nested handlers the count drops from 2 to 1 first and the block stays; only the step to
    // 0 destroys a retired one. The block must not be touched after this.
    if (--block_->handlerDepth_ == 0 && block_->retired_) {
        delete block_;
    }
}

// --- The block ---------------------------------------------------------------------------------------------------

BkRouteCoor::BkRouteCoor()
{
    // Chart picking stays off and the open flag stays on for as long as the block exists; the
    // destructor turns both back, so no way of closing the editor has to think of it.
    CurrentChartEditState().pickingEnabled = false;
    RouteEditorOpen().store(true);
    dragMode = uiDragMode::Vertical;
    pack.rootGroup.OnDraw = &BkRouteCoor::DrawBackground;

    titleRow = new FormTitle;
    titleRow->title = Texts::InputForm::kCoordinateEditing;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnClose = [this]() { BackToRouteList(); };

    struct ButtonRow {
        std::wstring_view text;
        uiViewId id;
        float from;
        float to;
        void (BkRouteCoor::*action)();
    };
    // The columns meet at 0.32 and 0.68 of the width, so a changed border has to be changed in two
    // neighbouring rows.
    const ButtonRow buttons[] = {
        {Texts::Common::kAdd, kAppendId, 0.0f, 0.32f, &BkRouteCoor::StartAppend},
        {Texts::Common::kInsert, kInsertId, 0.32f, 0.68f, &BkRouteCoor::StartInsert},
        {Texts::Common::kDelete, kDeleteId, 0.68f, 1.0f, &BkRouteCoor::DeleteWaypoints},
    };
    for (const ButtonRow& row : buttons) {
        TextView* button = MakeButton(row.text, row.id);
        button->SetX(EditorBetween(0, row.from));
        button->SetWidth(EditorBetween(1, row.to));
        button->SetY(EditorEdge(0, 1, titleRow->id));
        // Copied out because the table ends with the constructor, while the tap handler lives on
        // with the button.
        const auto action = row.action;
        button->OnTap = [this, action](uiView*, float, float) { (this->*action)(); };
        pack.AddToRoot(button);
    }

    // Gives the five input fields the same look and handlers; the position is set by each caller.
    const auto makeField = [this](uiViewId viewId) {
        auto* field = new uiEditView;
        field->id = viewId;
        field->fontFamily = std::wstring(kFontMain);
        field->backgroundColor = kFieldFace;
        field->textColor = kFieldText;
        field->SetHeight(EditorUnits(kRowUnits));
        field->OnDraw = [this](uiView* view, Canvas* canvas) { DrawField(dynamic_cast<uiEditView*>(view), canvas); };
        // Typing in the refused field takes its mark away at once; changes in other fields leave
        // the mark.
        field->OnTextChanged = [this](uiEditView* changed) {
            if (refused_ == changed) {
                refused_ = nullptr;
            }
        };
        return field;
    };

    // The form is laid out from a line kFormUnits above the bottom of the block, and the other
    // rows hang below this label. Another row therefore also needs a larger kFormUnits.
    TextView* tgLabel = MakeLabel(Texts::InfoBlocks::kTg, kTgLabelId);
    tgLabel->SetX(EditorEdge(0, 0, kRootGroupId, 2.0f));
    tgLabel->SetWidth(EditorUnits(kRowUnits));
    tgLabel->SetY(EditorEdge(0, 1, kRootGroupId, -kFormUnits));
    pack.AddToRoot(tgLabel);

    TgField = makeField(kTgFieldId);
    TgField->SetX(EditorEdge(0, 1, kTgLabelId));
    TgField->SetWidth(EditorEdge(1, 1, kRootGroupId, -2.0f));
    TgField->SetY(EditorEdge(0, 0, kTgLabelId));
    pack.AddToRoot(TgField);

    TextView* latLabel = MakeLabel(Texts::CoordinateEditors::kLatitude, kLatLabelId);
    latLabel->SetX(EditorEdge(0, 0, kTgLabelId));
    latLabel->SetWidth(EditorUnits(kRowUnits));
    latLabel->SetY(EditorEdge(0, 1, kTgLabelId, 1.0f));
    pack.AddToRoot(latLabel);

    LatField = makeField(kLatFieldId);
    LatField->SetX(EditorEdge(0, 1, kLatLabelId));
    LatField->SetWidth(EditorEdge(1, 1, kTgFieldId));
    LatField->SetY(EditorEdge(0, 0, kLatLabelId));
    pack.AddToRoot(LatField);

    TextView* lonLabel = MakeLabel(Texts::CoordinateEditors::kLongitude, kLonLabelId);
    lonLabel->SetX(EditorEdge(0, 0, kLatLabelId));
    lonLabel->SetWidth(EditorEdge(1, 1, kLatLabelId));
    lonLabel->SetY(EditorEdge(0, 1, kLatLabelId, 1.0f));
    pack.AddToRoot(lonLabel);

    LonField = makeField(kLonFieldId);
    LonField->SetX(EditorEdge(0, 1, kLonLabelId));
    LonField->SetWidth(EditorEdge(1, 1, kLatFieldId));
    LonField->SetY(EditorEdge(0, 0, kLonLabelId));
    pack.AddToRoot(LonField);

    TextView* xtdLabel = MakeLabel(Texts::InfoBlocks::kXtd, kXtdLabelId);
    xtdLabel->SetX(EditorEdge(0, 0, kTgLabelId));
    xtdLabel->SetWidth(EditorUnits(kRowUnits));
    xtdLabel->SetY(EditorEdge(0, 1, kLonLabelId, 1.0f));
    pack.AddToRoot(xtdLabel);

    // The limit row is split: this field has a fixed width of 20 units, and the speed label and
    // field share what is left up to the right edge of the fields above.
    XtdField = makeField(kXtdFieldId);
    XtdField->SetX(EditorEdge(0, 1, kXtdLabelId));
    XtdField->SetWidth(EditorUnits(20.0f));
    XtdField->SetY(EditorEdge(0, 0, kXtdLabelId));
    pack.AddToRoot(XtdField);

    TextView* speedLabel = MakeLabel(Texts::InfoBlocks::kSpeedLimit, kSpeedLabelId);
    speedLabel->SetX(EditorEdge(0, 1, kXtdFieldId));
    speedLabel->SetWidth(EditorUnits(kRowUnits));
    speedLabel->SetY(EditorEdge(0, 0, kXtdLabelId));
    pack.AddToRoot(speedLabel);

    SpeedField = makeField(kSpeedFieldId);
    SpeedField->SetX(EditorEdge(0, 1, kSpeedLabelId, 1.0f));
    SpeedField->SetWidth(EditorEdge(1, 1, kLatFieldId));
    SpeedField->SetY(EditorEdge(0, 0, kSpeedLabelId));
    pack.AddToRoot(SpeedField);

    TextView* modify = MakeButton(Texts::Common::kModify, kModifyId);
    modify->SetX(EditorEdge(0, 0, kRootGroupId));
    modify->SetWidth(EditorEdge(1, 1, kRootGroupId));
    modify->SetY(EditorEdge(0, 1, kXtdLabelId, 1.0f));
    modify->OnTap = [this](uiView*, float, float) { ModifyWaypoint(); };
    pack.AddToRoot(modify);

    WaypointList = new CCoordList;
    WaypointList->id = kListId;
    WaypointList->SetX(EditorEdge(0, 0, kRootGroupId));
    WaypointList->SetWidth(EditorEdge(1, 1, kRootGroupId));
    // The list fills the space between the button row and the form, ending 1 unit above the form,
    // so it alone takes up a change of the block's height.
    WaypointList->SetY(EditorEdge(0, 1, kAppendId));
    WaypointList->SetHeight(EditorEdge(1, 0, kTgLabelId, -1.0f));
    WaypointList->OnTapRow = [this](int index) { OnWaypointTapped(index); };
    pack.AddToRoot(WaypointList);
}

// Ends the edit whichever way the block goes, also when its shelf destroys it without
// BackToRouteList.
BkRouteCoor::~BkRouteCoor()
{
    ChartEditState& edit = CurrentChartEditState();
    edit.pickingEnabled = true;
    RouteEditorOpen().store(false);
    edit.Clear();
}

void BkRouteCoor::ReloadWaypoints()
{
    // The anchor is a row index, which may mean another waypoint after a change, so it is dropped
    // before the rows are loaded again.
    WaypointList->Model().anchor = -1;
    WaypointList->ReloadData();
}

// Call it once the edit state holds the saved points: list and chart are refreshed from here. The
// repaint is skipped while the block has no root.
void BkRouteCoor::AfterSave()
{
    ReloadWaypoints();
    RedrawChart();
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

void BkRouteCoor::SelectWaypoint(int index)
{
    ChartEditState& edit = CurrentChartEditState();
    // Stored even when the index is out of range, in which case the fields keep their texts. The
    // selected set is left alone, and that set, not this index, decides what ModifyWaypoint and
    // DeleteWaypoints work on.
    edit.activeIndex = index;
    if (index < 0 || static_cast<size_t>(index) >= edit.points.size()) {
        return;
    }
    std::wstring latitude;
    std::wstring longitude;
    PositionTexts(edit.points[static_cast<size_t>(index)], latitude, longitude);
    LonField->SetText(longitude);
    LatField->SetText(latitude);
    // Works on the edit state's own data, so looking at a waypoint without an entry extends the
    // array with nulls.
    const nlohmann::json entry = EntryAt(edit.json, static_cast<size_t>(index));
    std::wstring name;
    if (entry.is_object()) {
        const auto found = entry.find("tgname");
        if (found != entry.end() && found->is_string()) {
            name = Utf8ToWide(found->get<std::string>());
        }
    }
    TgField->SetText(name);
    SpeedField->SetText(OneDecimal(NumberOf(entry, "maxv")));
    XtdField->SetText(OneDecimal(NumberOf(entry, "xte")));
    // The new texts come from the stored waypoint, so an earlier refusal no longer applies.
    refused_ = nullptr;
}

void BkRouteCoor::OnWaypointTapped(int index)
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    // A tap on a row ends a running add or insert, even if the index turns out to be invalid
    // below.
    if (edit.editing) {
        edit.mode = EditMode::Idle;
    }
    if (Root() == nullptr || index < 0 || static_cast<size_t>(index) >= edit.points.size()) {
        return;
    }
    SelectWaypoint(index);
    const DoublePoint point = edit.points[static_cast<size_t>(index)];
    CenterViewOn(MainChartView(), point.x, point.y);
    RedrawChart();
}

void BkRouteCoor::StartAppend()
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    // A point object has room for one position, so once it has one there is nothing to append.
    if (edit.geometry == EditGeometry::Point && !edit.points.empty()) {
        return;
    }
    if (edit.editing) {
        // Only the mode changes here; no waypoint is added and nothing is saved by the button
        // itself.
        edit.mode = EditMode::AddingPoints;
    }
}

void BkRouteCoor::StartInsert()
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    if (edit.geometry == EditGeometry::Point && !edit.points.empty()) {
        return;
    }
    // Needs exactly one selected waypoint; with none or several selected the mode stays as it is.
    if (edit.selected.size() == 1 && edit.editing) {
        edit.mode = EditMode::Inserting;
    }
}

void BkRouteCoor::DeleteWaypoints()
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    if (edit.selected.empty()) {
        return;
    }
    // A copy, because EntryAt may extend the array and the edit state must stay unchanged if the
    // save fails.
    nlohmann::json data = edit.json;
    std::vector<DoublePoint> kept;
    nlohmann::json keptData = nlohmann::json::array();
    for (size_t i = 0; i < edit.points.size(); ++i) {
        // The selection holds indices of the old array, so the loop runs over the old points and
        // appends the rest: with four points and {1} selected, points 0, 2 and 3 are kept as 0, 1
        // and 2.
        if (edit.selected.count(static_cast<int>(i)) != 0) {
            continue;
        }
        kept.push_back(edit.points[i]);
        const nlohmann::json entry = EntryAt(data, i);
        // The two limits are written as numbers for every kept point, 0 where there was none,
        // while the name is copied only if it exists. Points and entries thus stay in step.
        nlohmann::json keptEntry{{"maxv", NumberOf(entry, "maxv")}, {"xte", NumberOf(entry, "xte")}};
        if (entry.is_object() && entry.contains("tgname")) {
            keptEntry["tgname"] = entry["tgname"];
        }
        keptData.push_back(std::move(keptEntry));
    }
    if (!SaveEditedRoute(edit.objectName, kept, keptData)) {
        Toast(Texts::PlotGroups::kSaveFailed);
        return;
    }
    // The remaining waypoints have new indices, so the old selection would point at the wrong
    // ones.
    edit.selected.clear();
    edit.points = std::move(kept);
    edit.json = std::move(keptData);
    AfterSave();
}

void BkRouteCoor::ModifyWaypoint()
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
    if (!edit.editing || edit.selected.size() != 1) {
        return;
    }
    // There is exactly one selected index here, but it is still checked against the points, since
    // the set is shared state that other code can change.
    const int selected = *edit.selected.begin();
    if (selected < 0 || static_cast<size_t>(selected) >= edit.points.size()) {
        return;
    }
    const auto index = static_cast<size_t>(selected);
    DoublePoint position = edit.points[index];
    CoordinateAxis failed = CoordinateAxis::Latitude;
    // Position, speed and cross-track limit are read in this order, and the first one refused ends
    // the handler before anything is copied or saved.
    if (ReadPosition(LatField->text, LonField->text, position, failed) != CoordinateRefusal::None) {
        Refuse(failed == CoordinateAxis::Latitude ? LatField : LonField, CoordinateRefusalMessage(failed));
        return;
    }
    double speed = 0.0;
    if (!ReadLimitText(SpeedField->text, speed)) {
        Refuse(SpeedField, Texts::ScreenSizeDialog::kEnterValidNumber);
        return;
    }
    double xte = 0.0;
    if (!ReadLimitText(XtdField->text, xte)) {
        Refuse(XtdField, Texts::ScreenSizeDialog::kEnterValidNumber);
        return;
    }
    std::vector<DoublePoint> points = edit.points;
    points[index] = position;
    nlohmann::json source = edit.json;
    nlohmann::json data = nlohmann::json::array();
    // Writes one entry per point even if the stored data is shorter: with three points, one entry
    // and index 1, the result is the old entry, the new one and a null.
    for (size_t j = 0; j < points.size(); ++j) {
        if (j == index) {
            data.push_back(nlohmann::json{{"maxv", speed}, {"xte", xte}, {"tgname", WideToUtf8(TgField->text)}});
        } else {
            data.push_back(EntryAt(source, j));
        }
    }
    // The edit state is replaced only after this succeeds, so on a failure the texts stay in the
    // fields and the tap can be repeated. The selection is kept either way.
    if (!SaveEditedRoute(edit.objectName, points, data)) {
        Toast(Texts::PlotGroups::kSaveFailed);
        return;
    }
    refused_ = nullptr;
    edit.points = std::move(points);
    edit.json = std::move(data);
    AfterSave();
}

// The order matters: the route list gets its place first, then the editor leaves the shelf and is
// marked retired, and the scope destroys it when the outermost handler ends. Called from outside a
// handler, the block is gone on return.
void BkRouteCoor::BackToRouteList()
{
    HandlerScope scope(this);
    uiRootPack* root = Root();
    if (shelf == nullptr || root == nullptr) {
        return;
    }
    // The destructor clears the edit too, but runs only after the list has been rebuilt and the
    // chart zoomed, which should happen with the edit already over.
    CurrentChartEditState().Clear();
    uiShelf* tools = FindToolShelf(root);
    if (tools == nullptr) {
        return;
    }
    uiShelfModel& model = tools->Model();
    BkNewRoute* routeList = nullptr;
    // A route list already in the shelf is used again; otherwise a new one is inserted at the
    // editor's own index, which moves the editor one place down until it is removed.
    const int listAt = model.IndexOfBlock(kRouteListKind);
    if (listAt >= 0) {
        routeList = dynamic_cast<BkNewRoute*>(model.blocks[static_cast<size_t>(listAt)]);
    } else {
        const auto self = std::find(model.blocks.begin(), model.blocks.end(), this);
        const int here = self != model.blocks.end() ? static_cast<int>(self - model.blocks.begin())
                                                    : model.IndexOfBlock(kKind);
        routeList = new BkNewRoute;
        model.InsertBlock(here, routeList);
        // The reload comes before the scrolling because itemStarts must already include the new
        // block.
        tools->ReloadData();
        const auto at = static_cast<size_t>(std::max(here, 0));
        tools->ScrollTo(at < tools->itemStarts.size() ? tools->itemStarts[at] : 0.0f);
    }
    // Held in a local, so the reload after the removal does not depend on the block's own shelf
    // field.
    uiShelf* host = shelf;
    if (host->Model().RemoveBlock(this)) {
        host->ReloadData();
    }
    retired_ = true;
    // Also done for a list that was there before, whose rows may date from before the waypoints
    // were edited.
    if (routeList != nullptr) {
        routeList->list->BuildSections();
        routeList->list->ReloadData();
    }
    if (!LocalRoutes().ActiveRouteName().empty()) {
        LocalRoutes().ZoomToActiveRoute();
    } else {
        ShowReplyToast(root, WideToUtf8(Texts::Routes::kNoRouteSelected));
    }
    root->Layout();
    root->repaint = true;
}

void BkRouteCoor::DrawBackground(uiView* content, Canvas* canvas)
{
    if (content == nullptr || canvas == nullptr || content->frame.Width() <= 0 || content->frame.Height() <= 0) {
        return;
    }
    canvas->SetColor(ModeChrome(kBackground));
    canvas->DrawRect(content->frame, PaintMode::Fill);
}

void BkRouteCoor::DrawField(uiEditView* field, Canvas* canvas)
{
    if (field == nullptr || canvas == nullptr || field->frame.Width() <= 0 || field->frame.Height() <= 0) {
        return;
    }
    const float height = field->frame.Height();
    // Computed at each paint from the current frame, so the font follows a layout change. The
    // drawing call below gets the size without the field's scale.
    field->fontSize = kFieldFontFactor * height * EditorFieldScale(field);
    DrawEditorField(field, canvas, field == refused_, kRefusedFrame, kFieldFrame, kFieldText,
                    kFieldFontFactor * height);
}

// --- Opening from the chart ----------------------------------------------------------------------------------------

bool OpenWaypointEditor(uiRootPack& root, int index)
{
    // Expects the route's points to be in the chart edit state already: nothing here loads them.
    // Without a tool shelf it returns false and changes nothing.
    uiShelf* tools = FindToolShelf(&root);
    if (tools == nullptr) {
        return false;
    }
    uiShelfModel& model = tools->Model();
    int at = model.IndexOfBlock(BkRouteCoor::kKind);
    auto* editor = at >= 0 ? dynamic_cast<BkRouteCoor*>(model.blocks[static_cast<size_t>(at)]) : nullptr;
    // An open editor is used again; a new one is added to the shelf, and the code below takes it
    // to be the last block.
    if (editor == nullptr) {
        editor = new BkRouteCoor;
        model.AddBlock(editor);
        tools->ReloadData();
        at = static_cast<int>(model.blocks.size()) - 1;
    }
    const auto slot = static_cast<size_t>(at);
    // Needs the start positions from the reload above; a slot without one scrolls to the top.
    tools->ScrollTo(slot < tools->itemStarts.size() ? tools->itemStarts[slot] : 0.0f);
    // Fills the form for the waypoint; an index out of range leaves the fields as they are, and
    // the function still returns true.
    editor->SelectWaypoint(index);
    editor->ReloadWaypoints();
    root.repaint = true;
    return true;
}

}  // namespace UI
