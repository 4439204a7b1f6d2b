#include "overlays/CPALyr.h"

#include "overlays/LayerSlot.h"

namespace Velkor {

namespace {

LayerSlot<CPALyr>& Handle()
{
    static LayerSlot<CPALyr> handle;
    return handle;
}

}  // namespace

std::shared_ptr<CPALyr> CPALyr::Create()
{
    auto layer = std::make_shared<CPALyr>();
    Handle().Set(layer);
    return layer;
}

std::shared_ptr<CPALyr> CPALyr::Current()
{
    return Handle().Get();
}

void CPALyr::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/) {}

}  // namespace Velkor
