// The process-wide values of the chart pass being drawn. The passes (render/) write them on the render thread
// before and while they build a cell; the builders, filters and conditional procedures read them there. Each keeps
// the value of the last pass until the next one writes it. No lock: only one chart pass runs at a time.
//
// Held elsewhere and reached through their own accessors: the pass's view matrix (ChartViewMatrix, base/
// ViewMatrix.h), the coverage mask (CoverageMask::Instance, base/CoverageMask.h), the point buffer
// (SharedPointBuffer, base/PointBuffer.h) and the clip rectangle of the clipper (PolygonClipper::Instance, which
// SetPolylineClipRect sets).
#pragma once

#include <cstdint>
#include <vector>

#include "base/GeometryTypes.h"
#include "chart/ChartPainter.h"
#include "chart/ZNCFile.h"

namespace Velkor {

class CoverageMask;

// Display scale denominator at the centre of the cell being drawn; the SCAMIN tests read it.
double& CurrentScaleDenominator();
// Parallel radius over the semi-major axis at that centre (1 on the equator).
double& CurrentParallelRatio();
// Rotation of the view being drawn, hundredths of a degree (0 to 35999).
int32_t& CurrentViewRotation();
// The pass's canvas rectangle: the view's viewport in the view pass, (0, 0, m, m) in the tile pass of tile size m.
IntRect& PassViewportRect();
// The chart rectangle (centimetres) that the builders query features in.
IntRect& PassWorldRect();
// The rectangle labels are placed in (view pass).
IntRect& LabelAreaRect();
// The rectangle that polylines and polygons are clipped to: the process-wide clipper's.
void SetPolylineClipRect(const IntRect& rect);
IntRect PolylineClipRect();
// The nominal footprint of a sounding around its pivot (tile pass).
PixelExtent& SoundingSymbolExtent();
// The painter through which the tile pass measures symbols and line styles; null outside a tile pass.
ChartPainter*& SymbolMarginPainter();
// The coverage mask while a view pass runs; null otherwise.
const CoverageMask*& ActiveCoverageMask();
// The point feature being portrayed: both passes store its entry before its steps and procedures run.
ZNCFile::PointEntry& CurrentPointEntry();

// The labels placed in the view pass: the first count rectangles with their identities. The storage is kept
// between passes; the view pass sets count to 0 before it draws.
struct LabelRectList {
    std::vector<IntRect> rects;
    std::vector<int32_t> ids;
    int32_t count = 0;
};
LabelRectList& LabelList();

}  // namespace Velkor
