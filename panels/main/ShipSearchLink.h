// The ship search as the panels start it. The search's header brings the TLS library's declarations, whose global
// type named UI clashes with the panels' namespace, so the panels reach it through this one function, defined in a
// file that includes no panel.
#pragma once

#include <cstdint>

namespace Velkor {

// Starts the ship database and online search for the MMSI on the process-wide task manager (none while one runs
// for it).
void StartPanelShipSearch(uint32_t mmsi);

}  // namespace Velkor
