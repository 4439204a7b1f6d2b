/*
 * Passes the panels' MMSI on unchanged to the ship search.
 */
#include "panels/main/ShipSearchLink.h"

#include "net/ShipSearch.h"

namespace Velkor {

void StartPanelShipSearch(uint32_t mmsi)
{
    StartShipSearch(mmsi);
}

}  // namespace Velkor
