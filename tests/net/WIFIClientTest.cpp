// The TCP position source against a loopback server, with the network manager's cycles stepped by the test.
#include "net/WIFIClient.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "net/NetManager.h"
#include "tests/support/AisWriter.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TestClock.h"
#include "tests/traffic/SentenceRecorder.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace TestSupport;

const std::string kRmc = NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kGga = NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

class WIFIClientTest : public ::testing::Test {
protected:
    ~WIFIClientTest() override
    {
        manager.Stop();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(WaitForLookupThreads());
    }

    template <typename Condition>
    bool CycleUntil(Condition condition, int cycles = 200)
    {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            manager.RunCycle();
            if (condition()) {
                return true;
            }
        }
        return false;
    }

    SharedFakeClock clock;
    ScopedClock installed{clock};
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    SentenceRecorder recorder;
    WIFIClient client{recorder.Sink()};
    NetManager manager{cache};
};

TEST_F(WIFIClientTest, SentencesSplitOverWritesAreFramed)
{
    TcpTestServer server(Script({ReplySplit(kRmc + "\r\n" + kGga + "\r\n", 7, 2ms), WaitForPeerClose()}));
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    EXPECT_EQ(client.IdleTimeout(), 180);
    EXPECT_FALSE(client.StopOnIdle());
    ASSERT_TRUE(CycleUntil([&] { return recorder.Sentences().size() >= 2; }));
    EXPECT_EQ(recorder.Sentences(), (std::vector<std::string>{kRmc, kGga}));
}

TEST_F(WIFIClientTest, AReconnectDropsTheHalfSentence)
{
    // The first connection ends in the middle of a sentence; the second continues where the sentence would have
    // gone on, then sends a whole one. Only the whole one is dispatched.
    TcpTestServer server([](TcpTestConnection& connection) {
        if (connection.Index() == 0) {
            connection.Write(kRmc.substr(0, 30));
            connection.Close();
            return;
        }
        connection.Write(kRmc.substr(30) + "\r\n" + kGga + "\r\n");
        connection.WaitForPeerClose();
    });
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    ASSERT_TRUE(CycleUntil([&] { return server.FinishedCount() >= 1 && !client.socket().IsOpen(); }));
    EXPECT_EQ(client.Framer().Size(), 30u);
    // The next attempt comes more than 5 s after the last.
    clock.AdvanceSeconds(6);
    ASSERT_TRUE(CycleUntil([&] { return !recorder.Sentences().empty(); }));
    EXPECT_EQ(server.AcceptedCount(), 2u);
    EXPECT_EQ(recorder.Sentences(), std::vector<std::string>{kGga});
}

}  // namespace
}  // namespace Velkor
