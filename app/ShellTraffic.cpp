#include "app/ShellTraffic.h"

namespace Velkor {

namespace {

class NoTraffic : public ShellTraffic {
public:
    bool OwnShipWorldPosition(double&, double&) override { return false; }
    uint32_t PickedMmsi() override { return kNoPickedMmsi; }
};

NoTraffic noTraffic;
ShellTraffic* installed = nullptr;

}  // namespace

ShellTraffic& CurrentShellTraffic()
{
    return installed != nullptr ? *installed : noTraffic;
}

void SetShellTraffic(ShellTraffic* traffic)
{
    installed = traffic;
}

}  // namespace Velkor
