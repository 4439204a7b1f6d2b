#include "overlays/NoticeLayer.h"

namespace Velkor {

void NoticeLayer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/)
{
}

}  // namespace Velkor
