#include "overlays/OwnShipLayer.h"

namespace Velkor {

void OwnShipLayer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
