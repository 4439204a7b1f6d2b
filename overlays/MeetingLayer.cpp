#include "overlays/MeetingLayer.h"

#include "overlays/LayerSlot.h"

namespace Velkor {

namespace {

LayerSlot<MeetingLayer>& Handle()
{
    static LayerSlot<MeetingLayer> handle;
    return handle;
}

}  // namespace

std::shared_ptr<MeetingLayer> MeetingLayer::Create()
{
    auto layer = std::make_shared<MeetingLayer>();
    Handle().Set(layer);
    return layer;
}

std::shared_ptr<MeetingLayer> MeetingLayer::Current()
{
    return Handle().Get();
}

void MeetingLayer::Draw(Canvas& /*canvas*/, ChartView& /*view*/, const ViewTransform& /*transform*/) {}

}  // namespace Velkor
