// The main window's handlers of taps and presses on the chart itself, outside the panels. Each handler runs its
// steps in a fixed order; the steps of the bearing-line and range-marker edits, the ruler and the point editors take
// their places between them as those tools arrive.
#include <climits>
#include <cmath>
#include <mutex>
#include <sstream>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/PinMarkers.h"
#include "app/RulerStore.h"
#include "app/ShellCore.h"
#include "app/ShellState.h"
#include "app/ShellTraffic.h"
#include "base/GeoShape.h"
#include "base/MercatorProjection.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "ui/UiTexts.h"
#include "ui/UserMarks.h"

namespace Velkor {

namespace {

// The caption of a notice pin's box.
constexpr const char* kPinCaption = "通告";
// How near an edit point a press grabs it, and the own ship a point lies on it, millimetres on the screen.
constexpr double kGrabToleranceMm = 1.5;
constexpr double kOwnShipToleranceMm = 3.0;
// The pixel pitch when the core reports none, millimetres per pixel.
constexpr float kFallbackPitch = 0.2f;

ViewTransform ChartTransform()
{
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

// The world square holds the point (Mercator metres).
bool InsideWorld(const DoublePoint& point)
{
    return std::fabs(point.x) <= kHalfWorldWidth && std::fabs(point.y) <= kHalfWorldWidth;
}

// The edited route saved through the chart edits' hook; false without one.
bool SaveRouteEdit(const ChartEditState& edit)
{
    const auto& save = CurrentAppCoreHooks().chartEdits.saveEditedRoute;
    return save && save(edit);
}

// A route is being edited.
bool EditingRoute(const ChartEditState& edit)
{
    return edit.editing && edit.objectKind == 1;
}

// The bearing-line step, then the range-marker step of a tap; true when one took it.
bool TapEditsTool(const ChartEditHooks& tools, const ChartToolInput& input)
{
    if (tools.tapBearingLine && tools.tapBearingLine(input)) {
        return true;
    }
    return tools.tapRangeMarker && tools.tapRangeMarker(input);
}

// The tap's bearing-line step while a bearing line is edited, then its range-marker step while a range marker is;
// true when one took it.
bool TapContinuesToolEdit(const ChartEditHooks& tools, const ChartToolInput& input)
{
    if (CurrentChartEditState().bearingLineTool && tools.tapBearingLine && tools.tapBearingLine(input)) {
        return true;
    }
    return CurrentChartEditState().rangeMarkerTool && tools.tapRangeMarker && tools.tapRangeMarker(input);
}

// A user mark is being edited (not a route, nor a bearing line or range marker).
bool EditingMark(const ChartEditState& edit)
{
    return edit.editing && edit.objectKind == 0 && !edit.bearingLineTool && !edit.rangeMarkerTool;
}

// World metres as the stored centimetres.
IntPoint CentimetrePoint(const DoublePoint& point)
{
    IntPoint out;
    MetresToCentimetres(point.x, point.y, out.x, out.y);
    return out;
}

std::vector<IntPoint> CentimetrePoints(const std::vector<DoublePoint>& points)
{
    std::vector<IntPoint> out;
    out.reserve(points.size());
    for (const DoublePoint& p : points) {
        out.push_back(CentimetrePoint(p));
    }
    return out;
}

// The edited mark's geometry stored with the radius (centimetres): false without a store or when it refused.
bool SaveMarkEdit(const ChartEditState& edit, double radius)
{
    UserMarkStore* store = InstalledUserMarkStore();
    return store != nullptr && store->SaveMarkGeometry(edit.objectId, CentimetrePoints(edit.points), radius);
}

// The edited mark's stored radius (centimetres), 0 when the store does not hold the mark.
double StoredMarkRadius(int32_t id)
{
    UserMarkStore* store = InstalledUserMarkStore();
    const UserMark* mark = store != nullptr ? store->Find(id) : nullptr;
    return mark != nullptr ? mark->rad : 0.0;
}

}  // namespace

ChartToolInput MainWindow::ToolInput(float x, float y)
{
    ChartToolInput input;
    input.x = x;
    input.y = y;
    input.pixelPitch = core_ != nullptr && core_->PixelPitch() > 0.0f ? core_->PixelPitch() : kFallbackPitch;
    input.lastMouse = IntPoint{lastMouseX, lastMouseY};
    input.lastLeftDown = IntPoint{lastLeftDownX, lastLeftDownY};
    input.lastClick = IntPoint{lastClickX, lastClickY};
    input.onOwnShip = HitOwnShip(x, y);
    input.root = &host.root;
    return input;
}

void MainWindow::InstallChartTaps()
{
    uiGroup& chart = host.root.rootGroup;
    chart.OnTap = [this](uiView*, float x, float y) { OnChartClick(x, y); };
    chart.OnDoubleTap = [this](uiView*, float x, float y) { OnChartDoubleTap(x, y); };
    chart.OnLongPress = [this](uiView*, float x, float y) { OnChartLongPress(x, y); };
    chart.OnRightDown = [this](uiView*, float x, float y) { OnChartRightDown(x, y); };
    chart.OnMouseDown = [this](uiView*, float x, float y) { GrabEditPoint(x, y); };
    chart.OnMouseMove = [this](uiView*, float x, float y) { OnChartMouseMove(x, y); };
}

std::string RulerClipboardText(double longitude, double latitude)
{
    std::ostringstream text;
    text << "\"x\":\"" << longitude << "\",\r\n\"y\":\"" << latitude << '"';
    return text.str();
}

void MainWindow::OnChartClick(float x, float y)
{
    lastClickX = static_cast<int32_t>(std::trunc(x));
    lastClickY = static_cast<int32_t>(std::trunc(y));
    if (TapShowsPin(x, y)) {
        return;
    }
    // The selected bearing line's and range marker's edits take the tap here, before the ruler. A line or marker
    // that is not being edited is selected by a double tap only: a single tap near one of its rings still picks
    // the ship there and leaves the tool shelf's blocks alone.
    if (TapContinuesToolEdit(CurrentAppCoreHooks().chartEdits, ToolInput(x, y))) {
        return;
    }
    if (TapAddsRulerPoint(x, y)) {
        return;
    }
    TapPicksTarget(x, y);
    TapAsksMeetingLayer(x, y);
    if (TapAddsRoutePoint()) {
        return;
    }
    // The point being added to an edited mark, or else the user-mark selection.
    if (TapAddsMarkPoint()) {
        return;
    }
    SelectUserMarkAt(x, y);
}

bool MainWindow::TapShowsPin(float x, float y)
{
    const std::string name = PinMarkers::HitTest(x, y);
    if (name.empty()) {
        return false;
    }
    ShowMessageBox(name, kPinCaption);
    ChartEditState& edit = CurrentChartEditState();
    edit.bearingLineTool = false;
    edit.rangeMarkerTool = false;
    return true;
}

bool MainWindow::TapAddsRulerPoint(float x, float y)
{
    if (!RulerActive()) {
        return false;
    }
    const auto sx = static_cast<int32_t>(std::trunc(x));
    const auto sy = static_cast<int32_t>(std::trunc(y));
    AddRulerPoint(sx, sy);
    AppCore::RequestRedraw();
    double wx = 0.0;
    double wy = 0.0;
    {
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().transform.ScreenToWorld(sx, sy, wx, wy);
    }
    double longitude = 0.0;
    double latitude = 0.0;
    ChartSetProjection().Inverse(wx, wy, longitude, latitude);
    CopyTextToClipboard(RulerClipboardText(longitude, latitude));
    return true;
}

void MainWindow::TapPicksTarget(float x, float y)
{
    ShellTraffic& traffic = CurrentShellTraffic();
    if (traffic.PickAt(static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(y)))) {
        AppCore::RequestRedraw();
    }
    const uint32_t picked = traffic.PickedMmsi();
    if (picked != kNoPickedMmsi && picked <= static_cast<uint32_t>(INT_MAX)) {
        ShowMapTips(static_cast<int32_t>(picked), x, y);
    }
}

void MainWindow::TapAsksMeetingLayer(float x, float y)
{
    if (const auto& hitTest = CurrentAppCoreHooks().overlays.meetingHitTest) {
        hitTest(x, y);
    }
}

void MainWindow::OnChartDoubleTap(float x, float y)
{
    if (RulerActive()) {
        SetRulerActive(false);
        AppCore::ClearToolPoints();
        return;
    }
    // A bearing line or range marker is selected here first.
    if (TapEditsTool(CurrentAppCoreHooks().chartEdits, ToolInput(x, y))) {
        return;
    }
    const ChartEditState& edit = CurrentChartEditState();
    if (!edit.bearingLineTool && !edit.rangeMarkerTool && !edit.editing && core_ != nullptr) {
        core_->ZoomIn();
    }
}

void MainWindow::OnChartLongPress(float x, float y)
{
    const ChartEditState& edit = CurrentChartEditState();
    if (edit.rangeMarkerTool && edit.dragging) {
        return;
    }
    ShowPointTips(x, y);
    CurrentShellTraffic().SetMeasurePointAt(static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(y)));
}

void MainWindow::OnChartRightDown(float, float)
{
    if (RulerActive()) {
        AppCore::RemoveLastToolPoint();
        return;
    }
    ChartEditState& edit = CurrentChartEditState();
    if (edit.bearingLineTool) {
        edit.Clear();
        edit.bearingLineTool = false;
        return;
    }
    if (edit.rangeMarkerTool) {
        edit.Clear();
        edit.rangeMarkerTool = false;
        return;
    }
    if (edit.mode == EditMode::Idle) {
        return;
    }
    edit.activeIndex = -1;
    if (edit.editing) {
        edit.mode = EditMode::Idle;
    }
    AppCore::RequestRedraw();
}

void MainWindow::OnChartMouseMove(float x, float y)
{
    if (RulerActive()) {
        AppCore::RemoveLastToolPoint();
        AddRulerPoint(static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(y)));
        AppCore::RequestRedraw();
    }
    host.root.repaint = true;
}

void MainWindow::GrabEditPoint(float x, float y)
{
    ChartEditState& edit = CurrentChartEditState();
    if (edit.mode == EditMode::AddingPoints) {
        return;
    }
    const float pitch = core_ != nullptr && core_->PixelPitch() > 0.0f ? core_->PixelPitch() : kFallbackPitch;
    const double tolerance = kGrabToleranceMm / pitch;
    const ViewTransform transform = ChartTransform();
    edit.grabbedPoint = -1;
    for (size_t i = 0; i < edit.points.size(); ++i) {
        int32_t sx = 0;
        int32_t sy = 0;
        transform.WorldToScreen(edit.points[i].x, edit.points[i].y, sx, sy);
        const double dx = sx - static_cast<int32_t>(std::trunc(x));
        const double dy = sy - static_cast<int32_t>(std::trunc(y));
        if (std::hypot(dx, dy) < tolerance) {
            edit.selected.clear();
            edit.grabbedPoint = static_cast<int32_t>(i);
            break;
        }
    }
    edit.activeIndex = edit.grabbedPoint;
}

bool MainWindow::HitOwnShip(float x, float y)
{
    double shipX = 0.0;
    double shipY = 0.0;
    if (!CurrentShellTraffic().OwnShipWorldPosition(shipX, shipY)) {
        return false;
    }
    const float pitch = core_ != nullptr && core_->PixelPitch() > 0.0f ? core_->PixelPitch() : kFallbackPitch;
    const ViewTransform transform = ChartTransform();
    double wx = 0.0;
    double wy = 0.0;
    transform.ScreenToWorld(x, y, wx, wy);
    return std::hypot(wx - shipX, wy - shipY) <= kOwnShipToleranceMm / pitch / transform.scale;
}

void MainWindow::Mouse(const uiMouseEvent& event, unsigned modifiers)
{
    switch (event.action) {
    case uiMouseAction::LeftDown: LeftButtonDown(event.x, event.y); break;
    case uiMouseAction::Move: MouseMoved(event.x, event.y); break;
    case uiMouseAction::LeftUp: LeftButtonUp(event.x, event.y); break;
    default: ViewHostWindow::Mouse(event, modifiers); return;
    }
    ViewHostWindow::Mouse(event, modifiers);
    host.root.repaint = true;
}

void MainWindow::LeftButtonDown(float x, float y)
{
    lastLeftDownX = static_cast<int32_t>(x);
    lastLeftDownY = static_cast<int32_t>(y);
    CurrentChartEditState().pointer = DoublePoint{x, y};
    // A press on a ring of the selected range marker starts its drag here.
    if (const auto& press = CurrentAppCoreHooks().chartEdits.pressRangeRing) {
        press(ToolInput(x, y));
    }
    CurrentChartEditState().pressed = true;
}

void MainWindow::MouseMoved(float x, float y)
{
    lastMouseX = static_cast<int32_t>(x);
    lastMouseY = static_cast<int32_t>(y);
    // The edit layers draw the point being placed or moved, and the ring label, where the pointer is.
    CurrentChartEditState().pointer = DoublePoint{x, y};
    // A dragged range ring follows, and the bearing-line and range-marker edits hover over targets, here.
    ChartToolHover hover;
    if (const auto& move = CurrentAppCoreHooks().chartEdits.moveToolPointer) {
        hover = move(ToolInput(x, y));
    }
    ChartEditState& edit = CurrentChartEditState();
    if (!edit.cursorLock && hover.hovered) {
        edit.snapOnObject = hover.valid;
        if (hover.valid) {
            edit.cursorPoint = hover.point;
        }
    } else if (!edit.cursorLock) {
        double shipX = 0.0;
        double shipY = 0.0;
        if (HitOwnShip(x, y) && CurrentShellTraffic().OwnShipWorldPosition(shipX, shipY)) {
            edit.cursorPoint = DoublePoint{shipX, shipY};
            edit.snapOnObject = true;
        } else {
            ChartTransform().ScreenToWorld(x, y, edit.cursorPoint.x, edit.cursorPoint.y);
            edit.snapOnObject = false;
        }
    }
    if (edit.grabbedPoint != -1) {
        edit.mode = EditMode::MovingPoint;
    }
}

void MainWindow::LeftButtonUp(float x, float y)
{
    // The selected bearing line's and range marker's delete buttons take the release here first.
    const ChartEditHooks& tools = CurrentAppCoreHooks().chartEdits;
    const ChartToolInput input = ToolInput(x, y);
    if (tools.releaseOnDeleteBox && tools.releaseOnDeleteBox(input)) {
        lastClickX = 0;
        lastClickY = 0;
    }
    ChartEditState& edit = CurrentChartEditState();
    edit.pressed = false;
    // A dragged range ring is let go here.
    if (tools.releaseRangeRing) {
        tools.releaseRangeRing(input);
    }
    lastClickX = 0;
    lastClickY = 0;
    // A dragged waypoint is stored here; the ends of the edited bearing line or range marker are anchored, and a
    // dragged tool point is stored.
    DropRoutePoint();
    DropMarkPoint();
    if (tools.anchorToolPoint) {
        tools.anchorToolPoint(input);
    }
    if (edit.grabbedPoint != -1 && edit.mode == EditMode::MovingPoint && tools.storeDraggedToolPoint) {
        tools.storeDraggedToolPoint(input);
    }
    if (edit.grabbedPoint != -1) {
        edit.mode = EditMode::Idle;
    }
    edit.grabbedPoint = -1;
}

// --- The edited route --------------------------------------------------------------------------------------------

bool MainWindow::TapAddsRoutePoint()
{
    ChartEditState& edit = CurrentChartEditState();
    if (!EditingRoute(edit)) {
        return false;
    }
    if (!InsideWorld(edit.cursorPoint)) {
        return true;
    }
    const std::vector<DoublePoint> points = edit.points;
    const nlohmann::json data = edit.json;
    const EditMode mode = edit.mode;
    int32_t index = -1;
    if (!edit.AddPoint(edit.cursorPoint, index)) {
        return false;
    }
    if (!SaveRouteEdit(edit)) {
        edit.points = points;
        edit.json = data;
        ShowReplyToast(&host.root, Texts::PlotGroups::kSaveFailed);
        return true;
    }
    // An inserted point ends the inserting: the next tap selects again.
    if (mode == EditMode::Inserting) {
        edit.mode = EditMode::Idle;
    }
    OpenWaypointEditor(index);
    return true;
}

void MainWindow::DropRoutePoint()
{
    ChartEditState& edit = CurrentChartEditState();
    const int32_t grabbed = edit.grabbedPoint;
    if (grabbed < 0 || !EditingRoute(edit) || edit.bearingLineTool || edit.rangeMarkerTool) {
        return;
    }
    if (edit.mode == EditMode::MovingPoint && static_cast<size_t>(grabbed) < edit.points.size() &&
        InsideWorld(edit.cursorPoint)) {
        const std::vector<DoublePoint> points = edit.points;
        edit.points[static_cast<size_t>(grabbed)] = edit.cursorPoint;
        if (!SaveRouteEdit(edit)) {
            edit.points = points;
            ShowReplyToast(&host.root, Texts::PlotGroups::kSaveFailed);
        }
    }
    OpenWaypointEditor(grabbed);
}

void MainWindow::OpenWaypointEditor(int32_t index)
{
    const auto& open = CurrentAppCoreHooks().chartEdits.openWaypointEditor;
    const bool opened = open && open(host.root, index);
    ChartEditState& edit = CurrentChartEditState();
    edit.selected.clear();
    if (index != -1 && opened && edit.editing) {
        edit.selected.insert(index);
    }
    host.root.repaint = true;
    AppCore::RequestRedraw();
}

// --- The edited mark ---------------------------------------------------------------------------------------------

bool MainWindow::TapAddsMarkPoint()
{
    ChartEditState& edit = CurrentChartEditState();
    if (!EditingMark(edit)) {
        return false;
    }
    if (!InsideWorld(edit.cursorPoint)) {
        return true;
    }
    const std::vector<DoublePoint> points = edit.points;
    const EditMode mode = edit.mode;
    int32_t index = -1;
    if (!edit.AddPoint(edit.cursorPoint, index)) {
        return false;
    }
    const bool circle = edit.geometry == EditGeometry::Circle;
    if (circle && edit.points.size() == 2) {
        // The second point of a circle sets the radius and is not kept.
        const DoublePoint centre = edit.points[0];
        const DoublePoint rim = edit.points[1];
        const double radius = std::hypot(rim.x - centre.x, rim.y - centre.y);
        edit.mode = EditMode::Idle;
        edit.points.pop_back();
        if (!SaveMarkEdit(edit, radius * 100.0)) {
            edit.points = points;
            ShowReplyToast(&host.root, Texts::PlotGroups::kSaveFailed);
            return true;
        }
        AppCore::ResetPlotEditState();
        OpenCoordinateEditor(0);
        return true;
    }
    if (circle && edit.points.size() != 1) {
        // Nothing else goes into a circle.
        edit.points = points;
        return true;
    }
    if (!SaveMarkEdit(edit, 0.0)) {
        edit.points = points;
        ShowReplyToast(&host.root, Texts::PlotGroups::kSaveFailed);
        return true;
    }
    // An inserted point ends the inserting: the next tap selects again.
    if (mode == EditMode::Inserting) {
        edit.mode = EditMode::Idle;
    }
    AppCore::ResetPlotEditState();
    OpenCoordinateEditor(index);
    return true;
}

void MainWindow::DropMarkPoint()
{
    ChartEditState& edit = CurrentChartEditState();
    const int32_t grabbed = edit.grabbedPoint;
    if (grabbed < 0 || !EditingMark(edit)) {
        return;
    }
    if (edit.mode == EditMode::MovingPoint && static_cast<size_t>(grabbed) < edit.points.size() &&
        InsideWorld(edit.cursorPoint)) {
        const std::vector<DoublePoint> points = edit.points;
        edit.points[static_cast<size_t>(grabbed)] = edit.cursorPoint;
        const double radius = edit.geometry == EditGeometry::Circle ? StoredMarkRadius(edit.objectId) : 0.0;
        if (SaveMarkEdit(edit, radius)) {
            AppCore::ResetPlotEditState();
        } else {
            edit.points = points;
            ShowReplyToast(&host.root, Texts::PlotGroups::kSaveFailed);
        }
    }
    // Pressed and let go without a move, or dragged: the editor shows the grabbed point, as for a waypoint.
    OpenCoordinateEditor(grabbed);
}

void MainWindow::OpenCoordinateEditor(int32_t index)
{
    const auto& open = CurrentAppCoreHooks().chartEdits.openCoordinateEditor;
    const bool opened = open && open(host.root, index);
    ChartEditState& edit = CurrentChartEditState();
    edit.selected.clear();
    if (index != -1 && opened && edit.editing) {
        edit.selected.insert(index);
    }
    host.root.repaint = true;
    AppCore::RequestRedraw();
}

void MainWindow::SelectUserMarkAt(float x, float y)
{
    const ChartEditHooks& hooks = CurrentAppCoreHooks().chartEdits;
    const int target = hooks.markSelectionTarget ? hooks.markSelectionTarget(host.root) : 0;
    ChartEditState& edit = CurrentChartEditState();
    edit.bearingLineTool = false;
    if (edit.rangeMarkerTool) {
        edit.rangeMarkerTool = false;
        edit.Clear();
    }
    UserMarkStore* store = InstalledUserMarkStore();
    if (edit.editing || store == nullptr) {
        AppCore::RequestRedraw();
        return;
    }
    const float pitch = core_ != nullptr && core_->PixelPitch() > 0.0f ? core_->PixelPitch() : kFallbackPitch;
    const ViewTransform transform = ChartTransform();
    double wx = 0.0;
    double wy = 0.0;
    transform.ScreenToWorld(x, y, wx, wy);
    const IntPoint at = CentimetrePoint(DoublePoint{wx, wy});
    const double tolerance = transform.scale > 0.0 ? kGrabToleranceMm / pitch / transform.scale * 100.0 : 0.0;
    int32_t hitId = -1;
    std::vector<IntPoint> hitPoints;
    {
        std::lock_guard<std::mutex> lock(store->Mutex());
        const std::vector<UserMark*>& marks = store->Marks();
        for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
            const UserMark* mark = *it;
            if (mark == nullptr || mark->points.empty()) {
                continue;
            }
            GeoShape shape;
            shape.type = mark->prim >= 1 && mark->prim <= 3 ? static_cast<uint8_t>(mark->prim)
                                                            : static_cast<uint8_t>(kShapeNone);
            shape.pointCount = static_cast<int32_t>(mark->points.size());
            shape.points = mark->points.data();
            if (shape.HitTest(at, tolerance)) {
                hitId = mark->id;
                hitPoints = mark->points;
                break;
            }
        }
    }
    if (target == 1) {
        if (hooks.selectPlotListMark) {
            hooks.selectPlotListMark(host.root, hitId);
        }
    } else if (target == 2 && hitId >= 0) {
        edit.points.clear();
        for (const IntPoint& p : hitPoints) {
            edit.points.push_back(DoublePoint{p.x / 100.0, p.y / 100.0});
        }
    }
    host.root.repaint = true;
    AppCore::RequestRedraw();
}

}  // namespace Velkor
