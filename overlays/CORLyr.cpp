#include "overlays/CORLyr.h"

namespace Velkor {

void CORLyr::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
