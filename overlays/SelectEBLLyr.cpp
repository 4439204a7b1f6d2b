#include "overlays/SelectEBLLyr.h"

namespace PPU {

void SelectEBLLyr::Draw(Velkor::Canvas& /*canvas*/, Velkor::ChartView& /*view*/, const Velkor::ViewTransform& /*transform*/)
{
}

}  // namespace PPU
