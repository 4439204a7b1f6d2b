#include "overlays/AtoNLayer.h"

namespace Velkor {

void AtoNLayer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
