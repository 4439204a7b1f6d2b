#include "panels/main/ItemView.h"

namespace UI {

ItemView::ItemView() = default;

ItemView::~ItemView() = default;

void ItemView::ShowTarget(int32_t /*popupId*/, int32_t mmsi)
{
    targetMmsi = mmsi;
    pointMode = 0;
}

void ItemView::ShowImageGroup(int32_t /*popupId*/)
{
    pointMode = 1;
}

void ItemView::Refresh(int32_t /*mmsi*/) {}

void ItemView::AddCpaRequest(int32_t /*mmsi*/) {}

void ItemView::SetCpaRequestFlags(int32_t /*mmsi*/) {}

void ItemView::RemoveCpaRequest(int32_t /*mmsi*/) {}

}  // namespace UI
