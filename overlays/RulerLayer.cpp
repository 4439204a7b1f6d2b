#include "overlays/RulerLayer.h"

namespace Velkor {

void RulerLayer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
