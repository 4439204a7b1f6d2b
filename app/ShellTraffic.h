// What the shell reads of the traffic stores: the own ship's projected position and the target the user picked.
// The traffic subsystem installs its stores here; until it does, and in tests that install nothing, there is no own
// ship and no picked target.
//
// UI thread only.
#pragma once

#include <cstdint>

namespace Velkor {

// The MMSI that means "no target".
constexpr uint32_t kNoPickedMmsi = 0xFFFFFFFFu;

class ShellTraffic {
public:
    virtual ~ShellTraffic() = default;
    // The own ship's Mercator position in metres, read under the own-ship mutex; false when there is none.
    virtual bool OwnShipWorldPosition(double& x, double& y) = 0;
    // The picked target's MMSI, read under the target-table mutex; kNoPickedMmsi for none.
    virtual uint32_t PickedMmsi() = 0;
};

// The traffic in use: the installed one, or one without an own ship and without targets.
ShellTraffic& CurrentShellTraffic();
// Installs the traffic (not owned; it must outlive its use); null restores the empty one.
void SetShellTraffic(ShellTraffic* traffic);

}  // namespace Velkor
