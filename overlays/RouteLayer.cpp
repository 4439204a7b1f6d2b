#include "overlays/RouteLayer.h"

namespace Velkor {

void RouteLayer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
