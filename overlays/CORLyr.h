// Draws the chart corrections of the correction store (overlays/CorrectionStore.h), under every other layer: each
// with the composite style (ui/CompositeStyles.h) of its kind that its name selects, point corrections with their
// text labels. A correction is left out without points, when its box misses the view, and when its scale limit is
// not 0 and the display scale denominator exceeds it by more than 1. A raster layer: drawn into the chart image on
// the render thread, after the chart (overlays/OverlayRules.h).
#pragma once

#include <cstdint>
#include <vector>

#include "base/GeometryTypes.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class ChartPainter;
class ChartTextPainter;
class InstList;
struct CorrectionText;

// The rotation argument of DrawSymbol for an SYD angle in degrees: a = the angle brought into [0, 360) and rounded
// half away from zero; 360 - a, and 0 for a = 0 or 360 (an angle that is no number counts as 0).
uint16_t SymbolRotationArgument(float degrees);

// Whether a correction with the scale limit is drawn at the display scale denominator.
bool CorrectionInScale(int32_t scaleLimit, double denominator);

// One point of a point correction at p: its SY and SYD symbols, then its label (when given) in "CHBLK" on a
// "DEPMD" halo.
void DrawCorrectionPoint(ChartPainter& painter, ChartTextPainter& texts, const IntPoint& p,
                         const InstList& instructions, const CorrectionText* label);
// One area correction on its closed screen ring of n points: LS, LC, AC, AP and SL in their order.
void DrawCorrectionArea(ChartPainter& painter, const IntPoint* ring, int32_t n, const InstList& instructions);

class CORLyr : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;

private:
    std::vector<IntPoint> screen_;
};

}  // namespace Velkor
