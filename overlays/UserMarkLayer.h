// Draws the user marks of the installed user mark store (ui/UserMarks.h) over the chart, each with the composite
// style its name gives (ui/CompositeStyles.h): symbols at point marks, lines along line marks and circles, fills and
// outlines on areas. A raster layer: drawn into the chart image on the render thread, after the chart
// (overlays/OverlayRules.h).
//
// Reads, without the store's mutex, the store's loaded flag, its mark list and each mark's prim, name, points and
// radius, and the three composite style lists: the store changes them only with the render thread paused, and the
// style lists are replaced only before the render thread starts or with it paused. Each pass draws with a chart
// painter of its own, synchronised with the process-wide presentation library, so no symbol cache outlives a library
// reload.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/GeometryTypes.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class ChartPainter;
class UserMarkStore;

class UserMarkLayer : public TrackingLayer {
public:
    using PainterMaker = std::function<std::unique_ptr<ChartPainter>()>;

    // Draws the store's marks (null: the installed store's), each pass with a painter the maker makes (empty: a
    // raster chart painter; tests record the calls).
    explicit UserMarkLayer(UserMarkStore* store = nullptr, PainterMaker makePainter = {});
    ~UserMarkLayer() override;

    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;

private:
    UserMarkStore* store_ = nullptr;
    PainterMaker makePainter_;
    // Screen points reused from pass to pass (lines, areas and circles).
    std::vector<IntPoint> screen_;
    // The world points of a circle.
    std::vector<IntPoint> arc_;
};

// The rotation DrawSymbol gets for an SYD angle in degrees: the angle reduced modulo 360 into 0..360 and rounded half
// away from zero, then 360 − angle (0 when the angle is 0 or 360; 0 for an angle that is not a number).
uint16_t MarkSymbolRotation(double angle);

}  // namespace Velkor
