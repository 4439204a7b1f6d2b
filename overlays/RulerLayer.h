// Draws the distance ruler (app/RulerStore.h). An overlay layer: drawn over the chart image on the UI thread at every
// paint (overlays/OverlayRules.h), with a chart painter and a text painter of its own.
//
// The path in "CHBLK"; at every point inside the viewport a ring in "CHRED" over "CHWHT", the point's longitude and
// latitude, and the distance and course of the leg that starts there at the leg's middle; the total above the last
// point, wherever that point lies. Labels are "CHRED" text on "CHWHT" boxes by day; in the dusk and night palettes
// the palette's brightest text on its darkest box, opaque (ToolLabelColoursOf, overlays/ChartLabelColours.h).
//
// At a paint the layer copies the ruler first (PreparePaint), so that the overlay pass keeps its picture while
// nothing it shows changes (render/OverlayPaintCache.h); the Draw that may follow in the same paint draws that copy.
#pragma once

#include <string>

#include "app/RulerStore.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class RulerLayer : public TrackingLayer {
public:
    // Nothing for an empty ruler, or without a presentation library with a colour table.
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
    // Copies the ruler and keys the drawing: the transform, the pitch, the text scale, the three colours, the
    // labels' colours, the ellipsoid and every point with the total.
    bool PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key) override;

private:
    RulerCopy planned_;
    uint64_t plannedIn_ = 0;
};

// A ruler distance: metres with one decimal and "m" below 1000 m, else nautical miles with two decimals and "nm"
// ("999.9m", "0.54nm").
std::wstring RulerDistanceText(double metres);
// A ruler course in degrees with as many decimals as the distance of its leg shows, and a degree sign ("45.0°" for a
// leg below 1000 m, "45.00°" otherwise), 0 to under 360 (FormatBearingDegrees).
std::wstring RulerCourseText(double degrees, double legMetres);

}  // namespace Velkor
