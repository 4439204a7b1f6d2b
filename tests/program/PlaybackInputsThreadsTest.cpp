// Playback mode against the program's real inputs: the traffic's settings consumer in the core's hooks, the
// network I/O thread with loopback servers standing in for the AIS server and the network NMEA source, and the
// serial source on a pseudo-terminal. Opening the strip closes all three connections; closing it brings back the
// ones the settings select.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/AppCore.h"
#include "net/NetManager.h"
#include "net/OnlineEndpoints.h"
#include "program/TrafficServices.h"
#include "tests/program/LoopbackInputs.h"
#include "tests/panels/route/PlaybackFixture.h"
#include "traffic/SerialPort.h"

namespace Velkor::PlaybackTesting {
namespace {

using namespace std::chrono_literals;

class PlaybackInputsThreadsTest : public PlaybackScreen {
protected:
    PlaybackInputsThreadsTest()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            const char* name = ptsname(master_);
            slave_ = name != nullptr ? name : "";
        }
        const std::string slave = slave_;
        SetSerialDeviceMap([slave](int32_t port) { return port == 3 ? slave : std::string("/nonexistent"); });
        OnlineEndpoints::Instance().SetAisServiceEndpoint({"127.0.0.1", servers_.AisPort()});
        AppCoreHooks hooks;
        hooks.settings.push_back(&TrafficSettingsConsumer());
        SetAppCoreHooks(hooks);
        NetManager::Instance().Start();
        SettingsRecord& record = CurrentSettings();
        record.AisEnabled = true;
        record.WifiHost = "127.0.0.1";
        record.WifiPort = servers_.NmeaPort();
        record.ComPort = 3;
        record.ComBaudRate = 4800;
    }

    ~PlaybackInputsThreadsTest() override
    {
        host_.reset();
        NetManager::Instance().Stop();
        SerialPort().Close();
        SetSerialDeviceMap({});
        OnlineEndpoints::Instance().Reset();
        if (master_ >= 0) {
            close(master_);
        }
    }

    // Waits until the server has accepted the count of connections, moving the shared fake clock on so that the
    // network thread's reconnect delays pass.
    template <typename Accepted>
    bool WaitAccepted(Accepted accepted, size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (accepted() < count && std::chrono::steady_clock::now() < deadline) {
            clock_.AdvanceMilliseconds(200);
            std::this_thread::sleep_for(5ms);
        }
        return accepted() >= count;
    }
    bool WaitAis(size_t count)
    {
        return WaitAccepted([this] { return servers_.AisAccepted(); }, count);
    }
    bool WaitNmea(size_t count)
    {
        return WaitAccepted([this] { return servers_.NmeaAccepted(); }, count);
    }

    LoopbackInputs servers_;
    int master_ = -1;
    std::string slave_;
};

TEST_F(PlaybackInputsThreadsTest, TheNetworkSourcesCloseWhilePlaybackRunsAndConnectAgainAfterIt)
{
    CurrentSettings().PosDev = 1;
    AppCore::ApplyAisService();
    AppCore::ApplyPositionInput();
    ASSERT_TRUE(WaitAis(1));
    ASSERT_TRUE(WaitNmea(1));

    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    // Both clients close their connections and stay away.
    EXPECT_TRUE(servers_.WaitAisFinished(1));
    EXPECT_TRUE(servers_.WaitNmeaFinished(1));
    clock_.AdvanceSeconds(60);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(servers_.AisAccepted(), 1u);
    EXPECT_EQ(servers_.NmeaAccepted(), 1u);

    // A day played and paused, then the strip closed: the thread is joined and both connect again.
    s->OnFileChosen("20240309");
    s->OnPlay();
    ASSERT_TRUE(TestSupport::WaitFor([] { return HistoryPlayer::Instance().WindowsPlayed() >= 1; }));
    s->OnPlay();
    s->Close();
    EXPECT_EQ(HistoryPlayer::Instance().running.load(), 0);
    EXPECT_TRUE(WaitAis(2));
    EXPECT_TRUE(WaitNmea(2));
}

TEST_F(PlaybackInputsThreadsTest, TheSerialSourceClosesWhilePlaybackRunsAndOpensAgainAfterIt)
{
    ASSERT_FALSE(slave_.empty());
    CurrentSettings().PosDev = 2;
    AppCore::ApplyPositionInput();
    ASSERT_TRUE(SerialPort().IsOpen());

    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(SerialPort().IsOpen());
    s->Close();
    EXPECT_TRUE(SerialPort().IsOpen());
}

}  // namespace
}  // namespace Velkor::PlaybackTesting
