#include "overlays/CObjLyr.h"

namespace PPU {

void CObjLyr::Draw(Velkor::Canvas& /*canvas*/, Velkor::ChartView& /*view*/, const Velkor::ViewTransform& /*transform*/)
{
}

}  // namespace PPU
