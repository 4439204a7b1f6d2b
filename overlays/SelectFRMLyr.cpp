#include "overlays/SelectFRMLyr.h"

namespace PPU {

void SelectFRMLyr::Draw(Velkor::Canvas& /*canvas*/, Velkor::ChartView& /*view*/, const Velkor::ViewTransform& /*transform*/)
{
}

}  // namespace PPU
