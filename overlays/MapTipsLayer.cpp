#include "overlays/MapTipsLayer.h"

namespace PPU {

void MapTipsLayer::Draw(Velkor::Canvas& /*canvas*/, Velkor::ChartView& /*view*/,
                        const Velkor::ViewTransform& /*transform*/)
{
}

}  // namespace PPU
