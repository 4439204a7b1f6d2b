#include "tests/program/LoopbackInputs.h"

#include "tests/support/net/FakeAisServer.h"
#include "tests/support/net/TcpTestServer.h"

namespace Velkor::PlaybackTesting {

struct LoopbackInputs::Servers {
    TestSupport::FakeAisServer ais;
    TestSupport::TcpTestServer nmea;
};

LoopbackInputs::LoopbackInputs() : servers_(std::make_unique<Servers>()) {}

LoopbackInputs::~LoopbackInputs() = default;

uint16_t LoopbackInputs::AisPort() const
{
    return servers_->ais.Port();
}

uint16_t LoopbackInputs::NmeaPort() const
{
    return servers_->nmea.Port();
}

size_t LoopbackInputs::AisAccepted() const
{
    return servers_->ais.Server().AcceptedCount();
}

size_t LoopbackInputs::NmeaAccepted() const
{
    return servers_->nmea.AcceptedCount();
}

bool LoopbackInputs::WaitAisFinished(size_t count) const
{
    return servers_->ais.Server().WaitForFinished(count);
}

bool LoopbackInputs::WaitNmeaFinished(size_t count) const
{
    return servers_->nmea.WaitForFinished(count);
}

}  // namespace Velkor::PlaybackTesting
