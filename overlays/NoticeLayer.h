// Draws the notices of the notice store (overlays/NoticeStore.h) in the colour "NINFO" with a 0.43 mm pen: a point
// notice as a circled letter i at each of its points inside the view, a line notice as an open polyline and an area
// notice as its closed outline (not filled), each when its box meets the view. Nothing while notices are hidden.
// A raster layer: drawn into the chart image on the render thread, after the chart (overlays/OverlayRules.h).
#pragma once

#include <vector>

#include "base/GeometryTypes.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class Canvas;

// The circled i of a point notice about (x, y) with M = 1.8 mm in pixels: the circle of radius M, the dot (the
// ellipse in the rectangle left, top, right, bottom) and the stem (the line from x, top to x, bottom).
struct NoticeSign {
    float radius = 0.0f;
    float dotLeft = 0.0f;
    float dotTop = 0.0f;
    float dotRight = 0.0f;
    float dotBottom = 0.0f;
    float stemTop = 0.0f;
    float stemBottom = 0.0f;
};
NoticeSign NoticeSignAt(float x, float y, float pixelPitchMm);

class NoticeLayer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;

private:
    std::vector<IntPoint> screen_;
};

}  // namespace Velkor
