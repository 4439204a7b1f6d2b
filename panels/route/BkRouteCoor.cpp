#include "panels/route/BkRouteCoor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "app/AppCore.h"
#include "app/ChartEditState.h"
#include "base/Text.h"
#include "overlays/RouteLayer.h"
#include "overlays/RouteStore.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/ToolShelfOperations.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/CoordinateEntry.h"
#include "panels/route/RouteList.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "ui/CoordList.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiEditView.h"
#include "ui/uiEditWindow.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"
#include "ui/uiToast.h"

namespace Velkor {

bool SaveEditedRoute(const std::string& name, const std::vector<DoublePoint>& points, const nlohmann::json& data)
{
    return LocalRoutes().SaveRoute(name, WorldCentimetres(points), data);
}

}  // namespace Velkor

namespace UI {

using namespace Velkor;

namespace {

// The field's font and the text's indent, relative to the field's height and in layout units.
constexpr float kFieldFontFactor = 0.6f;
constexpr float kTextIndentUnits = 1.0f;
// The display scale of a field outside any root pack.
constexpr float kDetachedScale = 0.2f;

uiDimension Edge(float self, float fraction, uiViewId anchorId, float offsetMm = 0.0f)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, anchorId), uiLength::Mm(offsetMm));
}

uiDimension Between(float self, float t)
{
    return uiDimension::Between(self, uiAnchor::OfId(0, kRootGroupId), uiAnchor::OfId(1, kRootGroupId), t,
                                uiLength::Mm(0));
}

uiDimension Units(float units)
{
    return uiDimension::Fixed(uiLength::Mm(units));
}

TextView* MakeButton(std::wstring_view text, uiViewId viewId)
{
    auto* button = new TextView;
    button->id = viewId;
    button->text = text;
    button->textColour = BkRouteCoor::kButtonText;
    button->background = BkRouteCoor::kButtonFace;
    button->pressColour1 = BkRouteCoor::kButtonPressed1;
    button->pressColour2 = BkRouteCoor::kButtonPressed2;
    button->SetHeight(Units(BkRouteCoor::kRowUnits));
    return button;
}

TextView* MakeLabel(std::wstring_view text, uiViewId viewId)
{
    auto* label = new TextView;
    label->id = viewId;
    label->text = text;
    label->textColour = BkRouteCoor::kLabelText;
    label->hAlign = 3;
    label->SetHeight(Units(BkRouteCoor::kRowUnits));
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
    while (data.size() <= index) {
        data.push_back(nullptr);
    }
    return data[index];
}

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
    if (result.ec != std::errc()) {
        return L"0.0";
    }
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
    ++block_->handlerDepth_;
}

BkRouteCoor::HandlerScope::~HandlerScope()
{
    if (--block_->handlerDepth_ == 0 && block_->retired_) {
        delete block_;
    }
}

// --- The block ---------------------------------------------------------------------------------------------------

BkRouteCoor::BkRouteCoor()
{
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
    const ButtonRow buttons[] = {
        {Texts::Common::kAdd, kAppendId, 0.0f, 0.32f, &BkRouteCoor::StartAppend},
        {Texts::Common::kInsert, kInsertId, 0.32f, 0.68f, &BkRouteCoor::StartInsert},
        {Texts::Common::kDelete, kDeleteId, 0.68f, 1.0f, &BkRouteCoor::DeleteWaypoints},
    };
    for (const ButtonRow& row : buttons) {
        TextView* button = MakeButton(row.text, row.id);
        button->SetX(Between(0, row.from));
        button->SetWidth(Between(1, row.to));
        button->SetY(Edge(0, 1, titleRow->id));
        const auto action = row.action;
        button->OnTap = [this, action](uiView*, float, float) { (this->*action)(); };
        pack.AddToRoot(button);
    }

    const auto makeField = [this](uiViewId viewId) {
        auto* field = new uiEditView;
        field->id = viewId;
        field->fontFamily = std::wstring(kFontMain);
        field->backgroundColor = kFieldFace;
        field->textColor = kFieldText;
        field->SetHeight(Units(kRowUnits));
        field->OnDraw = [this](uiView* view, Canvas* canvas) { DrawField(dynamic_cast<uiEditView*>(view), canvas); };
        field->OnTextChanged = [this](uiEditView* changed) {
            if (refused_ == changed) {
                refused_ = nullptr;
            }
        };
        return field;
    };

    TextView* tgLabel = MakeLabel(Texts::InfoBlocks::kTg, kTgLabelId);
    tgLabel->SetX(Edge(0, 0, kRootGroupId, 2.0f));
    tgLabel->SetWidth(Units(kRowUnits));
    tgLabel->SetY(Edge(0, 1, kRootGroupId, -kFormUnits));
    pack.AddToRoot(tgLabel);

    TgField = makeField(kTgFieldId);
    TgField->SetX(Edge(0, 1, kTgLabelId));
    TgField->SetWidth(Edge(1, 1, kRootGroupId, -2.0f));
    TgField->SetY(Edge(0, 0, kTgLabelId));
    pack.AddToRoot(TgField);

    TextView* latLabel = MakeLabel(Texts::CoordinateEditors::kLatitude, kLatLabelId);
    latLabel->SetX(Edge(0, 0, kTgLabelId));
    latLabel->SetWidth(Units(kRowUnits));
    latLabel->SetY(Edge(0, 1, kTgLabelId, 1.0f));
    pack.AddToRoot(latLabel);

    LatField = makeField(kLatFieldId);
    LatField->SetX(Edge(0, 1, kLatLabelId));
    LatField->SetWidth(Edge(1, 1, kTgFieldId));
    LatField->SetY(Edge(0, 0, kLatLabelId));
    pack.AddToRoot(LatField);

    TextView* lonLabel = MakeLabel(Texts::CoordinateEditors::kLongitude, kLonLabelId);
    lonLabel->SetX(Edge(0, 0, kLatLabelId));
    lonLabel->SetWidth(Edge(1, 1, kLatLabelId));
    lonLabel->SetY(Edge(0, 1, kLatLabelId, 1.0f));
    pack.AddToRoot(lonLabel);

    LonField = makeField(kLonFieldId);
    LonField->SetX(Edge(0, 1, kLonLabelId));
    LonField->SetWidth(Edge(1, 1, kLatFieldId));
    LonField->SetY(Edge(0, 0, kLonLabelId));
    pack.AddToRoot(LonField);

    TextView* xtdLabel = MakeLabel(Texts::InfoBlocks::kXtd, kXtdLabelId);
    xtdLabel->SetX(Edge(0, 0, kTgLabelId));
    xtdLabel->SetWidth(Units(kRowUnits));
    xtdLabel->SetY(Edge(0, 1, kLonLabelId, 1.0f));
    pack.AddToRoot(xtdLabel);

    XtdField = makeField(kXtdFieldId);
    XtdField->SetX(Edge(0, 1, kXtdLabelId));
    XtdField->SetWidth(Units(20.0f));
    XtdField->SetY(Edge(0, 0, kXtdLabelId));
    pack.AddToRoot(XtdField);

    TextView* speedLabel = MakeLabel(Texts::InfoBlocks::kSpeedLimit, kSpeedLabelId);
    speedLabel->SetX(Edge(0, 1, kXtdFieldId));
    speedLabel->SetWidth(Units(kRowUnits));
    speedLabel->SetY(Edge(0, 0, kXtdLabelId));
    pack.AddToRoot(speedLabel);

    SpeedField = makeField(kSpeedFieldId);
    SpeedField->SetX(Edge(0, 1, kSpeedLabelId, 1.0f));
    SpeedField->SetWidth(Edge(1, 1, kLatFieldId));
    SpeedField->SetY(Edge(0, 0, kSpeedLabelId));
    pack.AddToRoot(SpeedField);

    TextView* modify = MakeButton(Texts::Common::kModify, kModifyId);
    modify->SetX(Edge(0, 0, kRootGroupId));
    modify->SetWidth(Edge(1, 1, kRootGroupId));
    modify->SetY(Edge(0, 1, kXtdLabelId, 1.0f));
    modify->OnTap = [this](uiView*, float, float) { ModifyWaypoint(); };
    pack.AddToRoot(modify);

    WaypointList = new CCoordList;
    WaypointList->id = kListId;
    WaypointList->SetX(Edge(0, 0, kRootGroupId));
    WaypointList->SetWidth(Edge(1, 1, kRootGroupId));
    WaypointList->SetY(Edge(0, 1, kAppendId));
    WaypointList->SetHeight(Edge(1, 0, kTgLabelId, -1.0f));
    WaypointList->OnTapRow = [this](int index) { OnWaypointTapped(index); };
    pack.AddToRoot(WaypointList);
}

BkRouteCoor::~BkRouteCoor()
{
    ChartEditState& edit = CurrentChartEditState();
    edit.pickingEnabled = true;
    RouteEditorOpen().store(false);
    edit.Clear();
}

float BkRouteCoor::Width() const
{
    return HostShelfWidth(*this);
}

float BkRouteCoor::Height() const
{
    const float most = Velkor::Units(kMaxUnits);
    return shelf != nullptr ? std::min(shelf->frame.Height() / 2, most) : most;
}

uiRootPack* BkRouteCoor::Root() const
{
    return pack.rootGroup.RootPack();
}

void BkRouteCoor::Toast(std::string_view utf8) const
{
    ShowToast(Root(), utf8);
}

void BkRouteCoor::Refuse(uiEditView* field, std::wstring_view message)
{
    refused_ = field;
    Toast(WideToUtf8(message));
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

void BkRouteCoor::ReloadWaypoints()
{
    WaypointList->Model().anchor = -1;
    WaypointList->ReloadData();
}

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
    edit.activeIndex = index;
    if (index < 0 || static_cast<size_t>(index) >= edit.points.size()) {
        return;
    }
    std::wstring latitude;
    std::wstring longitude;
    PositionTexts(edit.points[static_cast<size_t>(index)], latitude, longitude);
    LonField->SetText(longitude);
    LatField->SetText(latitude);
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
    refused_ = nullptr;
}

void BkRouteCoor::OnWaypointTapped(int index)
{
    HandlerScope scope(this);
    ChartEditState& edit = CurrentChartEditState();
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
    if (edit.geometry == EditGeometry::Point && !edit.points.empty()) {
        return;
    }
    if (edit.editing) {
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
    nlohmann::json data = edit.json;
    std::vector<DoublePoint> kept;
    nlohmann::json keptData = nlohmann::json::array();
    for (size_t i = 0; i < edit.points.size(); ++i) {
        if (edit.selected.count(static_cast<int>(i)) != 0) {
            continue;
        }
        kept.push_back(edit.points[i]);
        const nlohmann::json entry = EntryAt(data, i);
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
    const int selected = *edit.selected.begin();
    if (selected < 0 || static_cast<size_t>(selected) >= edit.points.size()) {
        return;
    }
    const auto index = static_cast<size_t>(selected);
    DoublePoint position = edit.points[index];
    CoordinateAxis failed = CoordinateAxis::Latitude;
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
    for (size_t j = 0; j < points.size(); ++j) {
        if (j == index) {
            data.push_back(nlohmann::json{{"maxv", speed}, {"xte", xte}, {"tgname", WideToUtf8(TgField->text)}});
        } else {
            data.push_back(EntryAt(source, j));
        }
    }
    if (!SaveEditedRoute(edit.objectName, points, data)) {
        Toast(Texts::PlotGroups::kSaveFailed);
        return;
    }
    refused_ = nullptr;
    edit.points = std::move(points);
    edit.json = std::move(data);
    AfterSave();
}

void BkRouteCoor::BackToRouteList()
{
    HandlerScope scope(this);
    uiRootPack* root = Root();
    if (shelf == nullptr || root == nullptr) {
        return;
    }
    CurrentChartEditState().Clear();
    uiShelf* tools = FindToolShelf(root);
    if (tools == nullptr) {
        return;
    }
    uiShelfModel& model = tools->Model();
    BkNewRoute* routeList = nullptr;
    const int listAt = model.IndexOfBlock(kRouteListKind);
    if (listAt >= 0) {
        routeList = dynamic_cast<BkNewRoute*>(model.blocks[static_cast<size_t>(listAt)]);
    } else {
        const auto self = std::find(model.blocks.begin(), model.blocks.end(), this);
        const int here = self != model.blocks.end() ? static_cast<int>(self - model.blocks.begin())
                                                    : model.IndexOfBlock(kKind);
        routeList = new BkNewRoute;
        model.InsertBlock(here, routeList);
        tools->ReloadData();
        const auto at = static_cast<size_t>(std::max(here, 0));
        tools->ScrollTo(at < tools->itemStarts.size() ? tools->itemStarts[at] : 0.0f);
    }
    uiShelf* host = shelf;
    if (host->Model().RemoveBlock(this)) {
        host->ReloadData();
    }
    retired_ = true;
    if (routeList != nullptr) {
        routeList->list->BuildSections();
        routeList->list->ReloadData();
    }
    if (!LocalRoutes().ActiveRouteName().empty()) {
        LocalRoutes().ZoomToActiveRoute();
    } else {
        ShowToast(root, WideToUtf8(Texts::Routes::kNoRouteSelected));
    }
    root->Layout();
    root->repaint = true;
}

void BkRouteCoor::DrawBackground(uiView* content, Canvas* canvas)
{
    if (content == nullptr || canvas == nullptr || content->frame.Width() <= 0 || content->frame.Height() <= 0) {
        return;
    }
    canvas->SetColor(kBackground);
    canvas->DrawRect(content->frame, PaintMode::Fill);
}

void BkRouteCoor::DrawField(uiEditView* field, Canvas* canvas)
{
    if (field == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = field->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    const uiRootPack* root = field->RootPack();
    const float scale = root != nullptr && root->displayScale > 0 ? root->displayScale : kDetachedScale;
    field->fontSize = kFieldFontFactor * f.Height() * scale;
    if (field == refused_) {
        canvas->SetStrokeColor(kRefusedFrame);
        canvas->DrawRect(f, PaintMode::Stroke);
    } else if (!field->IsEditing()) {
        canvas->SetStrokeColor(kFieldFrame);
        canvas->DrawRect(f, PaintMode::Stroke);
    }
    canvas->SetFont(kFontMain, kFieldFontFactor * f.Height(), false, false);
    canvas->SetTextColor(kFieldText);
    const std::wstring_view shown = field->text;
    const RectF box = canvas->MeasureText(0, 0, shown);
    canvas->DrawText(f.left + kTextIndentUnits / scale - box.left, f.top + (f.Height() - box.Height()) / 2 - box.top,
                     shown);
}

// --- Opening from the chart ----------------------------------------------------------------------------------------

bool OpenWaypointEditor(uiRootPack& root, int index)
{
    uiShelf* tools = FindToolShelf(&root);
    if (tools == nullptr) {
        return false;
    }
    uiShelfModel& model = tools->Model();
    int at = model.IndexOfBlock(BkRouteCoor::kKind);
    auto* editor = at >= 0 ? dynamic_cast<BkRouteCoor*>(model.blocks[static_cast<size_t>(at)]) : nullptr;
    if (editor == nullptr) {
        editor = new BkRouteCoor;
        model.AddBlock(editor);
        tools->ReloadData();
        at = static_cast<int>(model.blocks.size()) - 1;
    }
    const auto slot = static_cast<size_t>(at);
    tools->ScrollTo(slot < tools->itemStarts.size() ? tools->itemStarts[slot] : 0.0f);
    editor->SelectWaypoint(index);
    editor->ReloadWaypoints();
    root.repaint = true;
    return true;
}

}  // namespace UI
