/*
 * Feeds a real network client from a loopback TCP server, so that a settings page can connect,
 * stop and remove its position input without hardware. Calls made on the consumers go to the
 * manager with the one client that the parts hold, and each manager cycle is run by the test. What
 * the client receives ends in the recorder, which is where the sentence count is read. A caller
 * therefore registers the endpoint with the server's port first and steps the cycles afterwards.
 */
#include "tests/panels/settings/LoopbackNmeaSource.h"

#include <chrono>
#include <thread>

#include "app/SettingsApply.h"
#include "net/HostCache.h"
#include "net/NetManager.h"
#include "net/WIFIClient.h"
#include "tests/support/AisWriter.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/traffic/SentenceRecorder.h"

namespace Velkor::SettingsTesting {

namespace {

// The position input's network calls on the loopback client.
class LoopbackConsumers : public SettingsConsumers {
public:
    LoopbackConsumers(NetManager& manager, WIFIClient& client) : manager_(manager), client_(client) {}
    void RegisterNmeaClient(const std::string& host, int32_t port) override
    {
        manager_.SetEndpoint(&client_, host, static_cast<uint16_t>(port));
    }
    void SetNmeaClientStopped(bool stopped) override { manager_.SetStopped(&client_, stopped); }
    void RemoveNmeaClient() override { manager_.Remove(&client_); }

private:
    NetManager& manager_;
    WIFIClient& client_;
};

std::string Rmc()
{
    return TestSupport::NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
}

}  // namespace

// Members are built from top to bottom and destroyed from bottom to top. The cache, the client and
// the consumers take earlier members in their initialisers, so the order has to stay.
struct LoopbackNmeaSource::Parts {
    TestSupport::TcpTestServer server{
        TestSupport::Script({TestSupport::Reply(Rmc() + "\r\n" + Rmc() + "\r\n"), TestSupport::WaitForPeerClose()})};
    TestSupport::ScriptedNameQuery names;
    HostCache cache{names.Query()};
    TestSupport::SentenceRecorder recorder;
    WIFIClient client{recorder.Sink()};
    NetManager manager{cache};
    LoopbackConsumers consumers{manager, client};
};

LoopbackNmeaSource::LoopbackNmeaSource() : parts_(std::make_unique<Parts>()) {}

LoopbackNmeaSource::~LoopbackNmeaSource()
{
    // This body runs while every part still exists. The manager is stopped first, then name
    // lookups get up to five seconds to finish before the cache goes.
    parts_->manager.Stop();
    parts_->cache.WaitForLookups(std::chrono::seconds(5));
}

uint16_t LoopbackNmeaSource::ServerPort() const
{
    return parts_->server.Port();
}

SettingsConsumers& LoopbackNmeaSource::Consumers()
{
    return parts_->consumers;
}

bool LoopbackNmeaSource::CycleUntilSentences(size_t count)
{
    for (int cycle = 0; cycle < 400; ++cycle) {
        parts_->manager.RunCycle();
        // Counts the sentences recorded since construction, so a second call needs a higher count
        // to wait for new ones.
        if (parts_->recorder.Sentences().size() >= count) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> LoopbackNmeaSource::Sentences() const
{
    return parts_->recorder.Sentences();
}

size_t LoopbackNmeaSource::Accepted() const
{
    return parts_->server.AcceptedCount();
}

}  // namespace Velkor::SettingsTesting
