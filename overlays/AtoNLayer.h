// Draws the AIS aids to navigation of the target table: a diamond with a cross in the colour RESBL at each aid in
// the view, and below 1:50,000 the aid's name 2 mm under it. Nothing above 1:1,000,000.
//
// A raster layer: drawn into the chart image on the render thread, after the chart (overlays/OverlayRules.h), with
// the render thread's process-wide chart painter and text painter. It reads the table's aid list one record at a
// time under the target-table mutex (the list may change between two records: an aid added or removed meanwhile is
// seen or missed), draws with no lock held, and stops when a new redraw is requested.
#pragma once

#include "render/TrackingLayer.h"

namespace Velkor {

class AtoNLayer : public TrackingLayer {
public:
    // Above this display scale denominator nothing is drawn.
    static constexpr double kHiddenAbove = 1000000.0;
    // Below this display scale denominator the names are drawn.
    static constexpr double kNamesBelow = 50000.0;

    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
};

}  // namespace Velkor
