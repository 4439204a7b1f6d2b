// Draws the bearing lines. An overlay layer: drawn over the chart image on the UI thread at every paint
// (overlays/OverlayRules.h).
//
// Every line with both ends set first has its anchored ends moved to the own ship or target they follow
// (FollowToolAnchor); then, when its screen box meets the view: the line in "CHMGD" (flat caps, round joins, pen
// max(1 px, 0.2 mm)), a blue dot at the start and a green one (0, 122, 0) at the end, radius the whole pixels in
// 1 mm, and the label BearingLineLabel on an orange box (the palette's brightest text on its darkest box in the dusk
// and night palettes), left-aligned 1 mm left of the end point. The reading is measured between the stored world
// points, so it does not change with the zoom.
//
// At a paint the layer first follows the anchors and works the drawing out (PreparePaint, PlanBearingLines), so that
// the overlay pass keeps its picture while nothing it shows changes (render/OverlayPaintCache.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class RasterChartTextPainter;

// "距离 <FormatDistanceNm>\r\n方位角 <azimuth, one decimal, 0.0 to 359.9>°".
std::wstring BearingLineLabel(double metres, double azimuth);

// Sets up the text painter of the tool labels: pixel pitch, max(1, text scale x 12) points, no halo, the colour; the
// text scale of the portrayal settings, or the one given.
void SetUpToolLabelText(RasterChartTextPainter& text, float pixelPitchMm, uint32_t colour);
void SetUpToolLabelText(RasterChartTextPainter& text, float pixelPitchMm, uint32_t colour, float textScale);
// A tool label: its box measured at (x, y), left-aligned, centred vertically and moved right by half its height,
// filled with the box colour (ToolLabelColoursOf, overlays/ChartLabelColours.h: orange by day), and the text drawn in
// it.
void DrawToolLabel(Canvas& canvas, RasterChartTextPainter& text, float x, float y, const std::wstring& label,
                   uint32_t boxColour);

// What one draw of the bearing lines shows, worked out (anchors followed) before anything is drawn: nothing without
// a presentation library with a colour table; else the pens, the colours (the labels' text and box as
// ToolLabelColoursOf gives them in the palette in use), the label settings and every line whose screen box meets the
// view, with its label.
struct BearingLineDrawing {
    struct Line {
        IntPoint start;
        IntPoint end;
        std::wstring label;
    };
    bool ready = false;
    float pitch = 0.0f;
    float pen = 1.0f;
    float dot = 0.0f;
    float labelLeft = 0.0f;
    uint32_t lineColour = 0;
    uint32_t textColour = 0;
    uint32_t labelBoxColour = 0;
    float textScale = 1.0f;
    std::vector<Line> lines;
};

// Follows every line's anchors and works out what the layer draws with the transform. UI thread.
BearingLineDrawing PlanBearingLines(const ViewTransform& transform);

class EBLLyer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
    // Follows the anchors and keys the drawing: the transform and everything PlanBearingLines gives.
    bool PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key) override;

private:
    BearingLineDrawing planned_;
    uint64_t plannedIn_ = 0;
};

}  // namespace Velkor
