#include "portrayal/PassGlobals.h"

#include "base/PolygonClipper.h"

namespace Velkor {

namespace {

struct PassValues {
    double scaleDenominator = 0.0;
    double parallelRatio = 1.0;
    int32_t viewRotation = 0;
    IntRect viewportRect;
    IntRect worldRect;
    IntRect labelAreaRect;
    PixelExtent soundingExtent;
    ChartPainter* marginPainter = nullptr;
    const CoverageMask* activeMask = nullptr;
    ZNCFile::PointEntry pointEntry{0, 0, 0, 0};
    LabelRectList labels;
};

PassValues& Values()
{
    static PassValues values;
    return values;
}

}  // namespace

double& CurrentScaleDenominator()
{
    return Values().scaleDenominator;
}

double& CurrentParallelRatio()
{
    return Values().parallelRatio;
}

int32_t& CurrentViewRotation()
{
    return Values().viewRotation;
}

IntRect& PassViewportRect()
{
    return Values().viewportRect;
}

IntRect& PassWorldRect()
{
    return Values().worldRect;
}

IntRect& LabelAreaRect()
{
    return Values().labelAreaRect;
}

void SetPolylineClipRect(const IntRect& rect)
{
    PolygonClipper::Instance().SetClipRect(rect.x1, rect.y1, rect.x2, rect.y2);
}

IntRect PolylineClipRect()
{
    const PolygonClipper& clipper = PolygonClipper::Instance();
    return {clipper.ClipX1(), clipper.ClipY1(), clipper.ClipX2(), clipper.ClipY2()};
}

PixelExtent& SoundingSymbolExtent()
{
    return Values().soundingExtent;
}

ChartPainter*& SymbolMarginPainter()
{
    return Values().marginPainter;
}

const CoverageMask*& ActiveCoverageMask()
{
    return Values().activeMask;
}

ZNCFile::PointEntry& CurrentPointEntry()
{
    return Values().pointEntry;
}

LabelRectList& LabelList()
{
    return Values().labels;
}

}  // namespace Velkor
