// Draws the bearing lines. An overlay layer: drawn over the chart image on the UI thread at every paint
// (overlays/OverlayRules.h).
//
// Every line with both ends set first has its anchored ends moved to the own ship or target they follow
// (FollowToolAnchor); then, when its screen box meets the view: the line in "CHMGD" (flat caps, round joins, pen
// max(1 px, 0.2 mm)), a blue dot at the start and a green one (0, 122, 0) at the end, radius the whole pixels in
// 1 mm, and the label BearingLineLabel on an orange box (dimmed in the dusk and night palettes), left-aligned 1 mm left
// of the end point. The reading is measured between the stored world points, so it does not change with the zoom.
#pragma once

#include <cstdint>
#include <string>

#include "render/TrackingLayer.h"

namespace Velkor {

class RasterChartTextPainter;

// "距离 <FormatDistanceNm>\r\n方位角 <azimuth, one decimal>°".
std::wstring BearingLineLabel(double metres, double azimuth);

// Sets up the text painter of the tool labels: pixel pitch, max(1, text scale x 12) points, no halo, the colour.
void SetUpToolLabelText(RasterChartTextPainter& text, float pixelPitchMm, uint32_t colour);
// A tool label: its box measured at (x, y), left-aligned, centred vertically and moved right by half its height,
// filled with the box colour (ToolLabelColoursOf, overlays/ChartLabelColours.h: orange by day), and the text drawn in
// it.
void DrawToolLabel(Canvas& canvas, RasterChartTextPainter& text, float x, float y, const std::wstring& label,
                   uint32_t boxColour);

class EBLLyer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
};

}  // namespace Velkor
