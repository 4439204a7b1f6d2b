#include "overlays/UserMarkLayer.h"

namespace Velkor {

void UserMarkLayer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
