#include "overlays/EBLLyer.h"

namespace Velkor {

void EBLLyer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
