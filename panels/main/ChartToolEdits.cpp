/*
 * Turns pointer events on the chart into changes of the bearing lines and range markers. Each
 * handler takes a copy of the view transform, converts the pointer from pixels to metres and then
 * centimetres, tests it against the records, and updates the one shared chart edit state. A ring
 * drag runs through press, move and release, tied together by the dragging flag, the marker's
 * grabbed flag and the spacing noted at the press. When a placed or dragged point cannot be saved,
 * the edit's points are put back and a toast is shown.
 */
#include "panels/main/ChartToolEdits.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/ShellState.h"
#include "base/GeoShape.h"
#include "base/MercatorProjection.h"
#include "base/Text.h"
#include "overlays/MeasuringTools.h"
#include "panels/main/ToolsForm.h"
#include "render/ChartView.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficInterface.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// Millimetres on the screen: every line, centre and ring hit.
constexpr double kHitMm = 1.0;
// The selected line's button square beside its upper end: 3 mm wide, from 6.5 to 3.5 mm above the line.
constexpr double kButtonWidthMm = 3.0;
constexpr double kButtonTopMm = 6.5;
constexpr double kButtonBottomMm = 3.5;
// Half the side of the world square, metres.
constexpr double kWorldHalf = 20037508.3427892;

// Returns a copy taken under the view mutex, so a handler computes with one consistent transform
// and holds no lock during hit tests or saves.
ViewTransform MainTransform()
{
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

// The edge itself counts as inside, and a NaN coordinate fails the comparison and counts as
// outside. A point that passes is at most 2,003,750,834 cm from zero on each axis, which still
// fits a signed 32-bit integer (limit 2,147,483,647).
bool InsideWorld(DoublePoint p)
{
    return std::fabs(p.x) <= kWorldHalf && std::fabs(p.y) <= kWorldHalf;
}

IntPoint ToCentimetres(DoublePoint p)
{
    IntPoint c;
    MetresToCentimetres(p.x, p.y, c.x, c.y);
    return c;
}

// The divisor is a double so that the centimetres survive as a fraction: 12345 becomes 123.45,
// where integer division would give 123.
DoublePoint ToMetres(int32_t x, int32_t y)
{
    return DoublePoint{x / 100.0, y / 100.0};
}

std::vector<IntPoint> ToCentimetres(const std::vector<DoublePoint>& points)
{
    std::vector<IntPoint> out;
    out.reserve(points.size());
    for (const DoublePoint& p : points) {
        out.push_back(ToCentimetres(p));
    }
    return out;
}

DoublePoint WorldAt(const ViewTransform& transform, double x, double y)
{
    DoublePoint world;
    transform.ScreenToWorld(x, y, world.x, world.y);
    return world;
}

// 1 mm on the screen in world centimetres.
double HitToleranceCentimetres(const ChartToolInput& input, const ViewTransform& transform)
{
    // Without a known pixel size, 0.2 mm per pixel is assumed, which also avoids a division by
    // zero.
    const double pitch = input.pixelPitch > 0.0f ? input.pixelPitch : 0.2;
    // Millimetres to pixels, to metres, to centimetres. With a pitch of 0.2 and a scale of 0.5
    // pixels per metre, 1 mm is 5 pixels, 10 m, so 1000.
    return kHitMm / pitch / transform.scale * 100.0;
}

// True in the two steps in which a point is still following the pointer; only then do the handlers
// look for a target to snap or anchor to.
bool Placing(EditMode mode)
{
    return mode == EditMode::AddingPoints || mode == EditMode::MovingPoint;
}

void Redraw()
{
    AppCore::RequestRedraw();
}

void ToastSaveFailed(uiRootPack* root)
{
    if (root != nullptr) {
        ShowReplyToast(root, Texts::PlotGroups::kSaveFailed);
    }
}

// The line is hit: its segment when both ends are placed, its start while only that is.
bool LineHit(const EBL& line, IntPoint point, double tolerance)
{
    if (!line.HasStart()) {
        return false;
    }
    // The second entry is filled even when the end is not placed; the point count of 1 keeps it
    // out of the test. The shape only points at this array, so the array has to live until HitTest
    // returns.
    const IntPoint ends[2] = {{line.startX, line.startY}, {line.endX, line.endY}};
    GeoShape shape;
    shape.type = line.HasEnd() ? kShapeLines : kShapePoints;
    shape.pointCount = line.HasEnd() ? 2 : 1;
    shape.points = ends;
    return shape.HitTest(point, tolerance);
}

bool CentreHit(const FRM& marker, IntPoint point, double tolerance)
{
    if (!marker.HasCentre()) {
        return false;
    }
    const IntPoint centre{marker.centreX, marker.centreY};
    GeoShape shape;
    shape.type = kShapePoints;
    shape.pointCount = 1;
    shape.points = &centre;
    return shape.HitTest(point, tolerance);
}

// The edit of a tool: the editor blocks closed, nothing else edited, the tool's points and id.
void SelectTool(const ChartToolInput& input, bool bearingLine, std::vector<DoublePoint> points, int32_t id)
{
    UI::ToolsForm::CloseEditorBlocks(input.root);
    ChartEditState& edit = CurrentChartEditState();
    // The reset comes first, so that what is assigned below is what remains of the edit.
    edit.Clear();
    edit.mode = EditMode::Idle;
    edit.points = std::move(points);
    edit.objectId = id;
    edit.geometry = bearingLine ? EditGeometry::Line : EditGeometry::Point;
    edit.editing = true;
    edit.toolShown = true;
    // Exactly one of the two tool flags is set here; the handlers branch on them and expect a
    // single tool to be edited.
    edit.bearingLineTool = bearingLine;
    edit.rangeMarkerTool = !bearingLine;
    // A marker has only its centre to edit, so index 0 becomes active at once. A line has two
    // ends, and neither is chosen here.
    if (!bearingLine) {
        edit.activeIndex = 0;
    }
    Redraw();
}

// The selected line's button square (screen pixels) from its first two edit points.
bool InButtonSquare(const ChartToolInput& input, const ChartEditState& edit, const ViewTransform& transform)
{
    // Needs at least two edit points; TapBearingLine checks the count before it calls.
    int32_t ax = 0;
    int32_t ay = 0;
    int32_t bx = 0;
    int32_t by = 0;
    transform.WorldToScreen(edit.points[0].x, edit.points[0].y, ax, ay);
    transform.WorldToScreen(edit.points[1].x, edit.points[1].y, bx, by);
    const double perMm = 1.0 / (input.pixelPitch > 0.0f ? input.pixelPitch : 0.2);
    // Screen y grows downwards, so the smaller y is the upper end. The larger x may belong to the
    // other end. Ends at (100, 200) and (160, 300) with a pitch of 0.2 mm give 5 pixels per
    // millimetre, so a square from x 160 to 175 and y 167.5 to 182.5.
    const double left = std::max(ax, bx);
    const double right = left + kButtonWidthMm * perMm;
    const double top = std::min(ay, by) - kButtonTopMm * perMm;
    const double bottom = std::min(ay, by) - kButtonBottomMm * perMm;
    const IntPoint& mouse = input.lastMouse;
    // The pointer must still be exactly where the click was; after any movement the square is not
    // hit.
    return mouse == input.lastClick && mouse.x >= left && mouse.x <= right && mouse.y >= top && mouse.y <= bottom;
}

// The spacing of the marker whose ring a press grabbed, as it was at the press.
float& SpacingAtPress()
{
    // One value is enough because one ring is dragged at a time. PressRangeRing writes it;
    // ReleaseRangeRing compares with it and restores from it.
    static float spacing = 0.0f;
    return spacing;
}

// Finds the marker whose ring was taken by HitTestRing. The record list keeps ownership, so the
// pointer is good only while the record stays in the list.
FRM* GrabbedMarker()
{
    for (const auto& marker : FRMs::Instance().records) {
        if (marker->grabbed) {
            return marker.get();
        }
    }
    return nullptr;
}

int32_t AnchorTarget(const ChartToolInput& input)
{
    // The pick works on whole pixels, so the fraction is cut off: 12.9 becomes 12.
    const uint32_t mmsi = PickTargetAt(static_cast<int32_t>(std::trunc(input.x)), static_cast<int32_t>(std::trunc(input.y)));
    // The records hold the target as a signed number with kUnsetCoordinate for none. Ids above
    // that value are treated as no target too, which keeps the cast in range.
    return mmsi == kNoMmsi || mmsi > static_cast<uint32_t>(kUnsetCoordinate) ? kUnsetCoordinate
                                                                              : static_cast<int32_t>(mmsi);
}

bool SaveMarkerCentre(FRM& marker, IntPoint centre)
{
    // The old centre is kept because the new one is written into the record before the save; a
    // refused save puts it back.
    const int32_t oldX = marker.centreX;
    const int32_t oldY = marker.centreY;
    marker.centreX = centre.x;
    marker.centreY = centre.y;
    if (FRMs::Instance().Load() && !marker.Save(1)) {
        marker.centreX = oldX;
        marker.centreY = oldY;
        return false;
    }
    return true;
}

}  // namespace

// Tries three things in turn: select a placed line under the tap, end the edit of the selected
// line, place the next end. Each stage returns early when the tap is settled, so their order
// decides which meaning wins.
bool TapBearingLine(const ChartToolInput& input)
{
    if (RulerActive()) {
        return false;
    }
    ChartEditState& edit = CurrentChartEditState();
    const ViewTransform transform = MainTransform();
    EBLs& lines = EBLs::Instance();
    // With no lines there is nothing to hit, so only an active line tool goes on to the placing
    // step.
    if (lines.records.empty()) {
        if (!edit.bearingLineTool) {
            return false;
        }
    } else {
        const IntPoint point = ToCentimetres(WorldAt(transform, input.x, input.y));
        const double tolerance = HitToleranceCentimetres(input, transform);
        bool placing = false;
        for (const auto& line : lines.records) {
            if (!LineHit(*line, point, tolerance)) {
                continue;
            }
            // A line with only its start cannot be selected yet. The scan stops and the tap falls
            // through to the placing step, to become the line's end.
            if (!line->HasEnd()) {
                placing = true;
                break;
            }
            SelectTool(input, true, {ToMetres(line->startX, line->startY), ToMetres(line->endX, line->endY)},
                       line->id);
            return true;
        }
        // Turns the line tool on for the unfinished line, so that the placing step below accepts
        // the tap while points are being added.
        if (placing) {
            edit.bearingLineTool = true;
            edit.rangeMarkerTool = false;
        } else if (!edit.bearingLineTool) {
            return false;
        }
        // A tap off the selected line's button square ends its edit.
        if (edit.mode == EditMode::Idle && edit.points.size() >= 2 && !InButtonSquare(input, edit, transform)) {
            edit.Clear();
            edit.bearingLineTool = false;
            Redraw();
            // The tap ended the edit but is not consumed, so the caller may still use it for
            // something else.
            return false;
        }
    }
    if (!edit.bearingLineTool || edit.mode != EditMode::AddingPoints) {
        return false;
    }
    // Placing: the cursor point (the pointer, or the own ship or target it snapped to) becomes the next end.
    if (!InsideWorld(edit.cursorPoint)) {
        // The tap belongs to the line and is consumed, but a point off the world square is not
        // added.
        return true;
    }
    // Kept for the undo, since the point goes into the edit before the store is asked.
    const std::vector<DoublePoint> before = edit.points;
    int32_t index = -1;
    if (edit.AddPoint(edit.cursorPoint, index)) {
        if (lines.SetEndpoints(edit.objectId, ToCentimetres(edit.points))) {
            edit.selected.clear();
        } else {
            edit.points = before;
            ToastSaveFailed(input.root);
        }
        // Tested after a possible undo. If storing the second end fails, one point is left and the
        // mode stays AddingPoints, so the next tap tries again.
        if (edit.points.size() >= 2) {
            edit.mode = EditMode::Idle;
        }
        Redraw();
    }
    return true;
}

bool TapRangeMarker(const ChartToolInput& input)
{
    ChartEditState& edit = CurrentChartEditState();
    const ViewTransform transform = MainTransform();
    FRMs& markers = FRMs::Instance();
    if (!markers.records.empty() && !RulerActive()) {
        const IntPoint point = ToCentimetres(WorldAt(transform, input.x, input.y));
        const double tolerance = HitToleranceCentimetres(input, transform);
        for (const auto& marker : markers.records) {
            // The centre is tried first. HitTestRing also grabs the ring it hits, so a hit on the
            // centre leaves the grab as it was. Where markers overlap, the first in record order
            // wins.
            if (CentreHit(*marker, point, tolerance) || marker->HitTestRing(point, tolerance)) {
                SelectTool(input, false, {ToMetres(marker->centreX, marker->centreY)}, marker->id);
                return true;
            }
        }
    }
    // A selected marker already has its centre in the points; only an empty edit is waiting for
    // one.
    if (!edit.rangeMarkerTool || !edit.points.empty()) {
        return false;
    }
    // A marker waiting for its centre takes the cursor point.
    if (!InsideWorld(edit.cursorPoint)) {
        return true;
    }
    int32_t index = -1;
    if (edit.AddPoint(edit.cursorPoint, index)) {
        if (FRM* marker = markers.Find(edit.objectId)) {
            if (!SaveMarkerCentre(*marker, ToCentimetres(edit.points.back()))) {
                // Emptying the points leaves the marker waiting for its centre, so another tap can
                // retry.
                edit.points.clear();
                ToastSaveFailed(input.root);
                return true;
            }
        }
        edit.selected.clear();
        Redraw();
    }
    // The list was empty before, so one point means the centre was taken, and the edit is
    // finished.
    if (edit.points.size() == 1) {
        edit.Clear();
        return true;
    }
    return false;
}

int32_t HitRangeRing(const ChartToolInput& input)
{
    const ChartEditState& edit = CurrentChartEditState();
    if (!edit.rangeMarkerTool || RulerActive()) {
        return -1;
    }
    const ViewTransform transform = MainTransform();
    const IntPoint point = ToCentimetres(WorldAt(transform, input.x, input.y));
    const double tolerance = HitToleranceCentimetres(input, transform);
    for (const auto& marker : FRMs::Instance().records) {
        // This is more than a question: a hit changes the marker's grab, and it does so for the
        // hover test in MoveToolPointer as well as for a press.
        if (marker->HitTestRing(point, tolerance)) {
            return marker->id;
        }
    }
    return -1;
}

// Starts a ring drag. The hit test has grabbed the ring; from here on the move and release
// handlers find the marker through GrabbedMarker.
void PressRangeRing(const ChartToolInput& input)
{
    ChartEditState& edit = CurrentChartEditState();
    const int32_t ring = HitRangeRing(input);
    FRM* marker = ring != -1 ? FRMs::Instance().Find(ring) : nullptr;
    if (marker == nullptr || edit.bearingLineTool || !edit.pickingEnabled || RulerActive()) {
        edit.dragging = false;
        // A hover or the hit test just made may have left a grab behind. It is dropped on every
        // marker, so that no later drag step picks one up.
        for (const auto& each : FRMs::Instance().records) {
            each->grabbed = false;
        }
        return;
    }
    edit.dragging = true;
    // Taken before the first move changes the spacing, so the release can tell whether it changed
    // and can go back to it.
    SpacingAtPress() = marker->spacing;
    // Sets up the marker edit much as SelectTool does, but leaves the editor blocks open and asks
    // for no redraw.
    edit.Clear();
    edit.mode = EditMode::Idle;
    edit.points = {ToMetres(marker->centreX, marker->centreY)};
    edit.objectId = ring;
    edit.geometry = EditGeometry::Point;
    edit.editing = true;
    edit.toolShown = true;
    edit.rangeMarkerTool = true;
}

// Does two jobs: it pulls a grabbed ring along, then reports the target under the pointer while a
// point is being placed.
ChartToolHover MoveToolPointer(const ChartToolInput& input)
{
    ChartEditState& edit = CurrentChartEditState();
    if (edit.pressed && edit.dragging) {
        if (FRM* marker = GrabbedMarker()) {
            const DoublePoint world = WorldAt(MainTransform(), input.lastMouse.x, input.lastMouse.y);
            // Off the world square the ring keeps the spacing it last reached.
            if (InsideWorld(world)) {
                marker->DragRingTo(ToCentimetres(world));
            }
        }
    }
    ChartToolHover hover;
    uint32_t hovered = kNoMmsi;
    const auto px = static_cast<int32_t>(std::trunc(input.x));
    const auto py = static_cast<int32_t>(std::trunc(input.y));
    if (edit.bearingLineTool && Placing(edit.mode)) {
        hovered = HoverTargetAt(px, py);
        edit.ringHovered = false;
    }
    // While a line is being placed with the marker tool off, this branch runs as well;
    // HitRangeRing then answers -1 at once.
    if (!edit.rangeMarkerTool || !Placing(edit.mode)) {
        // A dragged ring stays under the pointer (and keeps its grab, which a fresh hit test could drop).
        edit.ringHovered = edit.dragging || HitRangeRing(input) != -1;
    } else {
        hovered = HoverTargetAt(px, py);
    }
    // The same bound as in AnchorTarget keeps the cast to a signed id in range.
    if (hovered != kNoMmsi && hovered <= static_cast<uint32_t>(kUnsetCoordinate)) {
        hover.hovered = true;
        // A target can be hovered without being valid, when no position is available for it; the
        // point is meant for use only when valid is set.
        hover.valid = AnchorWorldPosition(false, static_cast<int32_t>(hovered), hover.point.x, hover.point.y);
    }
    return hover;
}

bool ReleaseOnDeleteBox(const ChartToolInput& input)
{
    ChartEditState& edit = CurrentChartEditState();
    const auto inside = [&input](const EditBox& box) {
        // A box of all zeros counts as absent; without this test a release at pixel (0, 0) would
        // hit it and delete.
        const bool none = box.left == 0.0f && box.top == 0.0f && box.right == 0.0f && box.bottom == 0.0f;
        return !none && input.x >= box.left && input.x <= box.right && input.y >= box.top && input.y <= box.bottom;
    };
    bool deleted = false;
    if (inside(edit.bearingLineDeleteBox)) {
        // The id comes from the edit, so the delete has to run before Clear.
        EBLs::Instance().DeleteSelected(edit.objectId);
        edit.Clear();
        edit.bearingLineTool = false;
        // Emptying the box keeps a second release at the same place from deleting again.
        edit.bearingLineDeleteBox = EditBox{};
        deleted = true;
        Redraw();
    }
    if (inside(edit.rangeMarkerDeleteBox)) {
        FRMs::Instance().DeleteSelected(edit.objectId);
        edit.Clear();
        edit.rangeMarkerTool = false;
        edit.rangeMarkerDeleteBox = EditBox{};
        deleted = true;
        Redraw();
    }
    return deleted;
}

void ReleaseRangeRing(const ChartToolInput& input)
{
    ChartEditState& edit = CurrentChartEditState();
    if (!edit.dragging) {
        return;
    }
    // Dropped before the early return below, so the drag ends even when no marker is grabbed.
    edit.dragging = false;
    FRM* marker = GrabbedMarker();
    if (marker == nullptr) {
        return;
    }
    const DoublePoint world = WorldAt(MainTransform(), input.lastMouse.x, input.lastMouse.y);
    // A release where the button went down is a click, not a drag. Without this test, a click up
    // to 1 mm beside the ring would shift the spacing.
    if (InsideWorld(world) && input.lastMouse != input.lastLeftDown) {
        marker->DragRingTo(ToCentimetres(world));
    }
    marker->grabbed = false;
    // What the rings show is what is stored: the last spacing the drag reached, also when the release itself lies
    // past the limit (the ring then stays where it stopped). A failed write puts the rings back.
    if (marker->spacing != SpacingAtPress() && !marker->Save(0)) {
        marker->spacing = SpacingAtPress();
        ToastSaveFailed(input.root);
    }
    Redraw();
}

// Changes the anchor in the record only; nothing is saved here.
void AnchorToolPoint(const ChartToolInput& input)
{
    ChartEditState& edit = CurrentChartEditState();
    if (!Placing(edit.mode)) {
        return;
    }
    if (edit.bearingLineTool) {
        EBL* line = EBLs::Instance().Find(edit.objectId);
        if (line == nullptr) {
            return;
        }
        // The end being placed (the start while the line has no point yet) or the end being dragged.
        const bool end = edit.mode == EditMode::AddingPoints ? !edit.points.empty() : edit.grabbedPoint != 0;
        // The references let the same assignments serve either end. Adding with one point present
        // picks the end; moving point 0 picks the start.
        bool& onOwnShip = end ? line->endOnOwnShip : line->startOnOwnShip;
        int32_t& target = end ? line->endTarget : line->startTarget;
        onOwnShip = input.onOwnShip;
        // On the own ship the earlier target id is left alone and only the flag changes.
        target = input.onOwnShip ? target : AnchorTarget(input);
    } else if (edit.rangeMarkerTool) {
        FRM* marker = FRMs::Instance().Find(edit.objectId);
        if (marker == nullptr) {
            return;
        }
        marker->onOwnShip = input.onOwnShip;
        marker->centreTarget = input.onOwnShip ? marker->centreTarget : AnchorTarget(input);
    }
}

// False means that no line or marker is being edited. With either tool active the drag is
// consumed, even when the point is refused or the save fails.
bool StoreDraggedToolPoint(const ChartToolInput& input)
{
    ChartEditState& edit = CurrentChartEditState();
    if (!edit.bearingLineTool && !edit.rangeMarkerTool) {
        return false;
    }
    const int32_t index = edit.grabbedPoint;
    // The sign is tested before the cast to an unsigned size, because a negative index would turn
    // into a huge one.
    if (index < 0 || static_cast<size_t>(index) >= edit.points.size() || !InsideWorld(edit.cursorPoint)) {
        return true;
    }
    const std::vector<DoublePoint> before = edit.points;
    edit.points[static_cast<size_t>(index)] = edit.cursorPoint;
    bool saved = true;
    if (edit.bearingLineTool) {
        saved = EBLs::Instance().SetEndpoints(edit.objectId, ToCentimetres(edit.points));
    } else if (FRM* marker = FRMs::Instance().Find(edit.objectId)) {
        saved = SaveMarkerCentre(*marker, ToCentimetres(edit.points.front()));
    }
    if (!saved) {
        edit.points = before;
        ToastSaveFailed(input.root);
    }
    Redraw();
    return true;
}

// Sets these eight members and leaves the other hooks as they are. HitRangeRing has no hook, since
// the press and move handlers call it directly.
void AddChartToolEditHooks(ChartEditHooks& hooks)
{
    hooks.tapBearingLine = &TapBearingLine;
    hooks.tapRangeMarker = &TapRangeMarker;
    hooks.pressRangeRing = &PressRangeRing;
    hooks.moveToolPointer = &MoveToolPointer;
    hooks.releaseOnDeleteBox = &ReleaseOnDeleteBox;
    hooks.releaseRangeRing = &ReleaseRangeRing;
    hooks.anchorToolPoint = &AnchorToolPoint;
    hooks.storeDraggedToolPoint = &StoreDraggedToolPoint;
}

}  // namespace Velkor
