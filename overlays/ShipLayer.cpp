#include "overlays/ShipLayer.h"

namespace Velkor {

void ShipLayer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
