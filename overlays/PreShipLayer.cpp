#include "overlays/PreShipLayer.h"

namespace Velkor {

void PreShipLayer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
