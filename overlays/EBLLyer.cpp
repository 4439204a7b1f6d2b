/*
 * Plans the bearing lines and paints them from that plan. PreparePaint has PlanBearingLines move
 * the anchored ends, convert them to pixels and write the labels, then stores the plan with the
 * current paint number and feeds it to the paint key. Draw uses the stored plan when it belongs to
 * the same paint and otherwise works out a new one. The label helpers are separate functions that
 * take their painter and colours from the caller.
 */
#include "overlays/EBLLyer.h"

#include <algorithm>
#include <cstdint>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "base/ViewTransform.h"
#include "chart/PortrayalSettings.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/MeasuringTools.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OverlayPaintCache.h"
#include "render/PaintKey.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"

namespace Velkor {

namespace {

// The dots keep these colours in every palette, unlike the line and label, whose colours are
// looked up for each plan.
constexpr Color kStartDot(0, 0, 255, 255);
constexpr Color kEndDot(0, 122, 0, 255);
constexpr float kLabelPoints = 12.0f;
// Left-aligned, centred vertically, half a line right of the anchor.
constexpr int kLeft = 3;
constexpr int kCentre = 2;
constexpr int8_t kHalfLineRight = 1;

// Compares bounding boxes, so a slanting line that passes a corner of the view may be kept; the
// clip in Draw hides it. Touching the edge counts as meeting.
bool MeetsView(const IntPoint& a, const IntPoint& b, const ViewTransform& t)
{
    const int64_t left = std::min(a.x, b.x);
    const int64_t right = std::max(a.x, b.x);
    const int64_t top = std::min(a.y, b.y);
    const int64_t bottom = std::max(a.y, b.y);
    // Added in 64 bits, since position plus size can exceed a 32-bit integer.
    return right >= t.x && left <= int64_t{t.x} + t.width && bottom >= t.y && top <= int64_t{t.y} + t.height;
}

}  // namespace

void SetUpToolLabelText(RasterChartTextPainter& text, float pixelPitchMm, uint32_t colour)
{
    // Reads the setting at the moment of the call. Draw passes the planned scale instead, so the
    // text matches what was keyed.
    SetUpToolLabelText(text, pixelPitchMm, colour, CurrentPortrayalSettings().TextScale);
}

void SetUpToolLabelText(RasterChartTextPainter& text, float pixelPitchMm, uint32_t colour, float textScale)
{
    text.SetPixelSize(pixelPitchMm);
    text.SetFont(L"", std::max(1.0f, textScale * kLabelPoints), false, false);
    text.textColour = colour;
    text.halo = false;
}

void DrawToolLabel(Canvas& canvas, RasterChartTextPainter& text, float x, float y, const std::wstring& label,
                   uint32_t boxColour)
{
    // Measuring and drawing must use the same anchor and alignment values, or the box would not
    // sit behind the text. The box is filled first because the text goes over it.
    const TextBox box = text.MeasureLabel(x, y, label, kLeft, kCentre, kHalfLineRight, 0);
    canvas.SetColor(Color(boxColour));
    canvas.FillRect(box.left, box.top, box.right, box.bottom);
    text.DrawLabel(x, y, label, kLeft, kCentre, kHalfLineRight, 0);
}

std::wstring BearingLineLabel(double metres, double azimuth)
{
    const std::wstring course = Utf8ToWide(FormatBearingDegrees(azimuth, 1));
    return L"距离 " + FormatDistanceNm(metres) + L"\r\n方位角 " + course + L"\u00B0";
}

// Besides building the plan this writes to the shared records, as following an anchor moves the
// stored end points.
BearingLineDrawing PlanBearingLines(const ViewTransform& transform)
{
    BearingLineDrawing plan;
    EBLs& lines = EBLs::Instance();
    if (lines.records.empty()) {
        return plan;
    }
    RasterChartPainter painter;
    // This painter serves only to look up colours. Returning here leaves the plan not ready, and
    // Draw then paints nothing.
    if (!painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return plan;
    }
    // Ready means the colours and sizes are valid; the list of lines may still be empty.
    plan.ready = true;
    plan.pitch = PixelSizeMm();
    plan.pen = std::max(1.0f, MillimetresToPixels(0.2, plan.pitch));
    // Rounded to whole pixels, while the label offset below keeps its fraction: at a pitch of 0.3
    // mm the radius is 3 and the offset about 3.33.
    plan.dot = static_cast<float>(RoundHalfAway(MillimetresToPixels(1.0, plan.pitch)));
    plan.labelLeft = MillimetresToPixels(1.0, plan.pitch);
    plan.lineColour = painter.TokenColour("CHMGD");
    const ToolLabelColours labelColours = ToolLabelColoursOf(painter, painter.TokenColour("CHBLK"));
    plan.textColour = labelColours.text;
    plan.labelBoxColour = labelColours.box;
    plan.textScale = CurrentPortrayalSettings().TextScale;
    for (const auto& record : lines.records) {
        EBL& ebl = *record;
        if (!ebl.HasStart() || !ebl.HasEnd()) {
            continue;
        }
        // Done before the view test, so a line outside the view keeps following its target and can
        // come back into sight.
        FollowToolAnchor(ToolPoint::LineStart, ebl.id, ebl.startOnOwnShip, ebl.startTarget, ebl.startX, ebl.startY);
        FollowToolAnchor(ToolPoint::LineEnd, ebl.id, ebl.endOnOwnShip, ebl.endTarget, ebl.endX, ebl.endY);
        BearingLineDrawing::Line line;
        // Stored coordinates are whole centimetres; the transform takes metres.
        transform.WorldToScreen(ebl.startX / 100.0, ebl.startY / 100.0, line.start.x, line.start.y);
        transform.WorldToScreen(ebl.endX / 100.0, ebl.endY / 100.0, line.end.x, line.end.y);
        if (!MeetsView(line.start, line.end, transform)) {
            continue;
        }
        // Local copies receive the fresh reading, so the record's own distance and azimuth are not
        // overwritten here.
        double distance = ebl.distance;
        double azimuth = ebl.azimuth;
        ToolRhumbInverse({ebl.startX, ebl.startY}, {ebl.endX, ebl.endY}, distance, azimuth);
        line.label = BearingLineLabel(distance, azimuth);
        plan.lines.push_back(std::move(line));
    }
    return plan;
}

bool EBLLyer::PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key)
{
    planned_ = PlanBearingLines(transform);
    // Marks which paint the plan belongs to; Draw compares it before using the plan.
    plannedIn_ = view.OverlayPaint().PaintNumber();
    const BearingLineDrawing& p = planned_;
    // Every value Draw takes from the plan has to be in the key. A field added to
    // BearingLineDrawing but not here could change while the old picture is kept.
    key.Add(transform).Add(p.ready).Add(p.pitch).Add(p.pen).Add(p.dot).Add(p.labelLeft).Add(p.lineColour);
    key.Add(p.textColour).Add(p.labelBoxColour).Add(p.textScale).Add(static_cast<uint64_t>(p.lines.size()));
    for (const BearingLineDrawing::Line& line : p.lines) {
        key.Add(line.start).Add(line.end).Add(line.label);
    }
    return true;
}

void EBLLyer::Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform)
{
    const uint64_t paint = view.OverlayPaint().PaintNumber();
    // Number 0 is not accepted as a match, because plannedIn_ also starts at 0 and a new layer
    // would otherwise draw its empty plan.
    const BearingLineDrawing plan = paint != 0 && paint == plannedIn_ ? planned_ : PlanBearingLines(transform);
    RasterChartPainter painter;
    // The plan carries colours but no painter, so this new one has to load the presentation
    // library itself before it can draw.
    if (!plan.ready || !painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return;
    }
    canvas.Save();
    canvas.ClipRect(static_cast<float>(transform.x), static_cast<float>(transform.y),
                    static_cast<float>(int64_t{transform.x} + transform.width),
                    static_cast<float>(int64_t{transform.y} + transform.height));
    painter.AttachCanvas(&canvas);
    RasterChartTextPainter text;
    SetUpToolLabelText(text, plan.pitch, plan.textColour, plan.textScale);
    text.AttachCanvas(&canvas);

    const float r = plan.dot;
    // Within a line the later parts cover the earlier: line, start dot, end dot, label. If both
    // ends fall on one pixel, the end dot is the one seen.
    for (const BearingLineDrawing::Line& line : plan.lines) {
        const IntPoint screen[2] = {line.start, line.end};
        canvas.SetLineWidth(plan.pen);
        painter.DrawPolyline(screen, 2, plan.pen, plan.lineColour, 1, 0);
        const IntPoint& s = line.start;
        const IntPoint& e = line.end;
        canvas.SetColor(kStartDot);
        canvas.DrawEllipse(static_cast<float>(s.x) - r, static_cast<float>(s.y) - r, static_cast<float>(s.x) + r,
                           static_cast<float>(s.y) + r, PaintMode::Fill);
        canvas.SetColor(kEndDot);
        canvas.DrawEllipse(static_cast<float>(e.x) - r, static_cast<float>(e.y) - r, static_cast<float>(e.x) + r,
                           static_cast<float>(e.y) + r, PaintMode::Fill);
        DrawToolLabel(canvas, text, static_cast<float>(e.x) - plan.labelLeft, static_cast<float>(e.y), line.label,
                      plan.labelBoxColour);
    }
    // Both painters let go of the canvas before its saved state, including the clip, is restored.
    text.DetachCanvas();
    painter.DetachCanvas();
    canvas.Restore();
}

}  // namespace Velkor
