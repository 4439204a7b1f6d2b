#include "overlays/SnapPointLyr.h"

namespace PPU {

void SnapPointLyr::Draw(Velkor::Canvas& /*canvas*/, Velkor::ChartView& /*view*/, const Velkor::ViewTransform& /*transform*/)
{
}

}  // namespace PPU
