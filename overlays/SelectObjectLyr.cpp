#include "overlays/SelectObjectLyr.h"

namespace PPU {

void SelectObjectLyr::Draw(Velkor::Canvas& /*canvas*/, Velkor::ChartView& /*view*/, const Velkor::ViewTransform& /*transform*/)
{
}

}  // namespace PPU
