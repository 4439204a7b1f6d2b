#include "overlays/FRMLyer.h"

namespace Velkor {

void FRMLyer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
