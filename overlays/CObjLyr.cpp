/*
 * Draws the preview of the chart object being edited: the working outline, a handle at each point,
 * the cross at the pointer and a label with course and distance. Draw converts the pointer to a
 * world position, EditWorkingPoints merges it into a copy of the points, and EditSegment picks the
 * segment to measure. The pointer's index in that list then decides how the handles are coloured
 * and which one is left out. Circles get their own preview first. The edit state is only read
 * here, but the shown state of the tool is published for the render thread.
 */
#include "overlays/CObjLyr.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "base/ViewTransform.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/EBLLyer.h"
#include "overlays/OverlayRules.h"
#include "overlays/RouteProgress.h"
#include "overlays/SelectedMarks.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OverlayPaintCache.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "ui/UserMarks.h"

namespace PPU {

using namespace Velkor;

namespace {

constexpr Color kBlack(0, 0, 0, 255);
constexpr uint8_t kSquareFillAlpha = 128;

Color WithAlpha(uint32_t word, uint8_t alpha)
{
    Color colour(word);
    colour.a = alpha;
    return colour;
}

void DrawCross(Canvas& canvas, float x, float y, float half)
{
    canvas.DrawLine(x - half, y, x + half, y);
    canvas.DrawLine(x, y - half, x, y + half);
}

// Rhumb course (degrees) and distance (metres) from one world point (metres) to another on the chart set's
// projection and ellipsoid; false when they cannot be computed.
bool RhumbBetween(DoublePoint from, DoublePoint to, double& course, double& distance)
{
    const RouteGeometry geometry = CurrentRouteGeometry();
    double longitude1 = 0.0;
    double latitude1 = 0.0;
    double longitude2 = 0.0;
    double latitude2 = 0.0;
    // Inverse delivers longitude first, while RhumbInverse takes latitude first. All four are
    // doubles, so the compiler would not notice a swap.
    geometry.projection.Inverse(from.x, from.y, longitude1, latitude1);
    geometry.projection.Inverse(to.x, to.y, longitude2, latitude2);
    return geometry.ellipsoid.RhumbInverse(latitude1, longitude1, latitude2, longitude2, course, distance);
}

bool Inside(const IntPoint& p, const ViewTransform& t)
{
    // Both edges are inclusive, and the sums are widened to 64 bits so that they cannot overflow.
    return p.x >= t.x && int64_t{p.x} <= int64_t{t.x} + t.width && p.y >= t.y &&
           int64_t{p.y} <= int64_t{t.y} + t.height;
}

}  // namespace

// Copies the edited points and adds the pointer where the mode calls for it; moving is its index,
// or -1 when it was not added. With points A B C, adding gives A B C P and moving 3. Inserting
// with point 1 selected gives A P B C and moving 1, so the pointer goes in front of the selected
// point. A selection of several points, or an index out of range, leaves the list as it was.
void EditWorkingPoints(const ChartEditState& edit, DoublePoint pointer, std::vector<DoublePoint>& points,
                       int32_t& moving)
{
    points = edit.points;
    moving = -1;
    if (edit.mode == EditMode::AddingPoints) {
        points.push_back(pointer);
        moving = static_cast<int32_t>(points.size() - 1);
    } else if (edit.mode == EditMode::Inserting && edit.selected.size() == 1) {
        const int k = *edit.selected.begin();
        if (k >= 0 && static_cast<size_t>(k) < edit.points.size()) {
            points.insert(points.begin() + k, pointer);
            moving = k;
        }
    }
}

// Picks the segment to be labelled: m is the point that follows the pointer, q the fixed point it
// is measured against, and from tells that the course runs from m to q instead of from q to m.
// When it returns true, both are valid indexes into a list of count points; when false, m and q
// are left untouched.
bool EditSegment(const ChartEditState& edit, size_t count, int32_t moving, int32_t& m, int32_t& q, bool& from)
{
    from = false;
    if ((edit.geometry != EditGeometry::Line && edit.geometry != EditGeometry::Area) || count < 2) {
        return false;
    }
    const auto n = static_cast<int64_t>(count);
    if (edit.mode == EditMode::AddingPoints && moving >= 0) {
        m = moving;
        // The count includes the pointer, so the last fixed point is n - 2: with three points set,
        // n is 4, m is 3 and q is 2.
        q = static_cast<int32_t>(n - 2);
        return true;
    }
    if (edit.mode == EditMode::Inserting && moving >= 0 && moving + 1 < n) {
        m = moving;
        // The selected point was pushed back by one when the pointer was put in front of it.
        q = moving + 1;
        return true;
    }
    if (edit.mode == EditMode::MovingPoint && edit.bearingLineTool && edit.grabbedPoint >= 0 && edit.grabbedPoint < n) {
        m = edit.grabbedPoint;
        // The moved point is measured against the last point, or against the one before it when
        // the last itself moves. On a line of two, moving point 0 gives q = 1 and from true;
        // moving point 1 gives q = 0 and from false.
        q = static_cast<int32_t>(m == n - 1 ? n - 2 : n - 1);
        // The moved start of the line: the course still runs from the start to the end.
        from = m == n - 2;
        return true;
    }
    return false;
}

std::wstring EditSegmentLabel(double course, double metres)
{
    return Utf8ToWide(FormatBearingDegrees(course, 1)) + L"\u00B0 " + FormatDistanceNm(metres);
}

void CObjLyr::DrawCirclePreview(Canvas& canvas, const ChartEditState& edit, const ViewTransform& transform,
                                DoublePoint pointerWorld, float pitch, const ChartPainter& painter)
{
    UserMarkStore* store = InstalledUserMarkStore();
    const UserMark* mark = store != nullptr ? store->Find(edit.objectId) : nullptr;
    if (mark == nullptr) {
        return;
    }
    const float px = static_cast<float>(edit.pointer.x);
    const float py = static_cast<float>(edit.pointer.y);
    canvas.SetLineWidth(1.0f);
    canvas.SetStrokeColor(kBlack);
    if (edit.mode == EditMode::AddingPoints) {
        DrawCross(canvas, px, py, MillimetresToPixels(1.5, pitch));
    }
    // Until the centre has been set, the cross at the pointer is all there is to show.
    if (edit.points.empty()) {
        return;
    }
    double sx = 0.0;
    double sy = 0.0;
    transform.WorldToScreenF(edit.points[0].x, edit.points[0].y, sx, sy);
    // Cut to whole pixels once, so that the dot, the radius line and the ring share the same
    // centre.
    const auto cx = static_cast<float>(std::trunc(sx));
    const auto cy = static_cast<float>(std::trunc(sy));
    const float dot = MillimetresToPixels(0.5, pitch);
    canvas.SetColor(kBlack);
    canvas.DrawEllipse(cx - dot, cy - dot, cx + dot, cy + dot, PaintMode::Fill);

    float radius = 0.0f;
    // A mark with a radius of its own fixes the ring: rad 5000 at a scale of 0.1 gives 5000 / 100
    // * 0.1 = 5 pixels. With rad 0 the ring passes through the pointer, and the radius line and
    // its label are drawn as well.
    if (mark->rad != 0.0) {
        radius = static_cast<float>(mark->rad / 100.0 * transform.scale);
    } else {
        const float tx = std::trunc(px);
        const float ty = std::trunc(py);
        radius = std::hypot(tx - cx, ty - cy);
        canvas.DrawLine(cx, cy, tx, ty);
        double course = 0.0;
        double distance = 0.0;
        if (RhumbBetween(pointerWorld, edit.points[0], course, distance)) {
            RasterChartTextPainter text;
            const ToolLabelColours labelColours = ToolLabelColoursOf(painter, kBlack.Word());
            SetUpToolLabelText(text, pitch, labelColours.text);
            text.AttachCanvas(&canvas);
            DrawToolLabel(canvas, text, tx, ty, BearingLineLabel(distance, course), labelColours.box);
            text.DetachCanvas();
        }
    }
    // Pen and colour are set again because the label is drawn on the same canvas.
    canvas.SetLineWidth(1.0f);
    canvas.SetStrokeColor(kBlack);
    canvas.DrawEllipse(cx - radius, cy - radius, cx + radius, cy + radius, PaintMode::Stroke);
}

bool CObjLyr::PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key)
{
    return DescribeByDrawing(*this, view, transform, key);
}

void CObjLyr::Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform)
{
    const ChartEditState& edit = CurrentChartEditState();
    // The selection frames are drawn on the render thread from the published record: a tool shown or hidden since
    // the last paint is published here, and the chart image is rendered again so that the frames follow.
    const bool toolInUse = edit.ToolInUse();
    // Stands before the return for an idle tool, so that hiding the tool is published too. The
    // comparison limits the redraw request to an actual change; without it each paint would ask
    // for another.
    if (CopySelectedMarks().toolShown != toolInUse) {
        PublishToolShown(toolInUse);
        if (view.Enabled()) {
            RequestViewRedraw({}, &view);
        }
    }
    if (!toolInUse) {
        return;
    }
    RasterChartPainter painter;
    if (!painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return;
    }
    DoublePoint p;
    transform.ScreenToWorld(edit.pointer.x, edit.pointer.y, p.x, p.y);
    // Written as negated tests so that a position that is not a number is refused along with one
    // outside the world.
    if (!(std::fabs(p.x) <= kHalfWorldWidth) || !(std::fabs(p.y) <= kHalfWorldWidth)) {
        return;
    }
    const float pitch = PixelSizeMm();
    // The code below still runs for a circle: its handles are drawn there, while the outline and
    // the segment label are kept to lines and areas.
    if (edit.geometry == EditGeometry::Circle) {
        DrawCirclePreview(canvas, edit, transform, p, pitch, painter);
    }

    const uint32_t black = painter.TokenColour("CHBLK");
    const uint32_t red = painter.TokenColour("CHRED");
    const float s = MillimetresToPixels(1.5, pitch);
    const float px = static_cast<float>(edit.pointer.x);
    const float py = static_cast<float>(edit.pointer.y);
    canvas.SetLineWidth(1.0f);
    if (edit.mode == EditMode::AddingPoints) {
        canvas.SetStrokeColor(Color(black));
        DrawCross(canvas, px, py, s);
    }

    int32_t t = -1;
    EditWorkingPoints(edit, p, world_, t);
    const size_t n = world_.size();
    // The grabbed index is checked against the list before it is used to write into world_ and
    // screen_ below.
    const bool moved = edit.mode == EditMode::MovingPoint && edit.grabbedPoint >= 0 &&
                       static_cast<size_t>(edit.grabbedPoint) < n;

    int32_t m = -1;
    int32_t q = -1;
    bool from = false;
    std::wstring label;
    if (EditSegment(edit, n, t, m, q, from)) {
        const DoublePoint other = world_[static_cast<size_t>(q)];
        double course = 0.0;
        double distance = 0.0;
        // The pointer position p stands for point m, which in MovingPoint mode still has its old
        // place in world_ here. If the calculation fails, the label stays empty and is not drawn.
        if (from ? RhumbBetween(p, other, course, distance) : RhumbBetween(other, p, course, distance)) {
            label = EditSegmentLabel(course, distance);
        }
    }

    screen_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        transform.WorldToScreen(world_[i].x, world_[i].y, screen_[i].x, screen_[i].y);
    }
    if (moved) {
        const auto k = static_cast<size_t>(edit.grabbedPoint);
        world_[k] = p;
        // Taken from the pointer itself, not by way of world coordinates, so the point sits
        // exactly under it.
        screen_[k] = {RoundHalfAway(edit.pointer.x), RoundHalfAway(edit.pointer.y)};
    }

    const bool line = edit.geometry == EditGeometry::Line;
    const bool area = edit.geometry == EditGeometry::Area;
    if ((line || area) && n >= 2) {
        canvas.SetStrokeColor(Color(black));
        canvas.MoveTo(static_cast<float>(screen_[0].x), static_cast<float>(screen_[0].y));
        for (size_t i = 1; i < n; ++i) {
            canvas.LineTo(static_cast<float>(screen_[i].x), static_cast<float>(screen_[i].y));
        }
        // Two points enclose nothing, so an area is closed only from the third point on.
        if (area && n >= 3) {
            canvas.ClosePath();
        }
        canvas.EndPath(PaintMode::Stroke);
    }

    for (size_t i = 0; i < n; ++i) {
        const IntPoint& at = screen_[i];
        // Leaves out the handle only; the outline above has been drawn through this point all the
        // same.
        if (!Inside(at, transform)) {
            continue;
        }
        const auto x = static_cast<float>(at.x);
        const auto y = static_cast<float>(at.y);
        const auto index = static_cast<int32_t>(i);
        uint32_t colour = black;
        // Without the pointer in the list, indexes match those of the edited points. The grabbed
        // point becomes a cross while it moves and is red otherwise; any other point is red only
        // as the active one.
        if (t < 0) {
            if (index == edit.grabbedPoint) {
                if (edit.mode == EditMode::MovingPoint) {
                    canvas.SetStrokeColor(Color(black));
                    DrawCross(canvas, x, y, s);
                    continue;
                }
                colour = red;
            } else if (index == edit.activeIndex) {
                colour = red;
            }
        } else {
            if (index == t) {
                continue;
            }
            // The selection counts the points without the pointer, so indexes behind it are one
            // too high: with t = 1, entry 2 is point 1. The pointer's own entry was skipped above
            // and gets no handle.
            const int32_t point = index > t ? index - 1 : index;
            colour = edit.selected.count(point) != 0 ? red : black;
        }
        canvas.SetColor(WithAlpha(colour, kSquareFillAlpha));
        canvas.SetStrokeColor(Color(colour));
        canvas.DrawRect(x - s, y - s, x + s, y + s, PaintMode::FillStroke);
    }

    if (!label.empty()) {
        // A label exists only after EditSegment succeeded, so m is a valid index here.
        const IntPoint& at = screen_[static_cast<size_t>(m)];
        canvas.SetFont(L"Consolas", MillimetresToPixels(3.0, pitch), false, false);
        canvas.SetTextColor(Color(black));
        canvas.DrawText(static_cast<float>(at.x) + MillimetresToPixels(2.0, pitch), static_cast<float>(at.y), label);
    }
}

}  // namespace PPU
