#include "tests/program/LoopbackInputs.h"

#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "tests/support/net/FakeAisServer.h"
#include "tests/support/net/TcpTestServer.h"

namespace Velkor::PlaybackTesting {

namespace {

// What the test has given each NMEA connection to send and it has not sent yet, by the connection's index.
class NmeaOutbox {
public:
    void Add(size_t connection, std::string bytes)
    {
        std::lock_guard lock(mutex_);
        pending_[connection] += bytes;
    }

    std::string Take(size_t connection)
    {
        std::lock_guard lock(mutex_);
        std::string bytes;
        auto entry = pending_.find(connection);
        if (entry != pending_.end()) {
            bytes = std::move(entry->second);
            pending_.erase(entry);
        }
        return bytes;
    }

private:
    std::mutex mutex_;
    std::map<size_t, std::string> pending_;
};

}  // namespace

struct LoopbackInputs::Servers {
    NmeaOutbox outbox;
    TestSupport::FakeAisServer ais;
    // Each connection sends what the test gives it until its peer closes it or the server stops: it looks for both
    // every 20 ms.
    TestSupport::TcpTestServer nmea{[this](TestSupport::TcpTestConnection& connection) {
        while (!connection.Stopping()) {
            const std::string bytes = outbox.Take(connection.Index());
            if (!bytes.empty() && !connection.Write(bytes)) {
                return;
            }
            connection.ReadSome(65536, std::chrono::milliseconds(20));
            if (connection.PeerClosed()) {
                return;
            }
        }
    }};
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

void LoopbackInputs::SendNmea(size_t connection, std::string bytes)
{
    servers_->outbox.Add(connection, std::move(bytes));
}

}  // namespace Velkor::PlaybackTesting
