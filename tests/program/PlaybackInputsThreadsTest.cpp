// Playback mode against the program's real inputs: the traffic's settings consumer in the core's hooks, the
// network I/O thread with loopback servers standing in for the AIS server and the network NMEA source, and the
// serial source on a pseudo-terminal. Opening the strip closes all three connections; closing it brings back the
// ones the settings select, the position input afresh: nothing its source left half read before playback is
// completed or shown after it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppCore.h"
#include "net/NetManager.h"
#include "net/OnlineEndpoints.h"
#include "program/TrafficServices.h"
#include "tests/program/LoopbackInputs.h"
#include "tests/panels/route/PlaybackFixture.h"
#include "tests/support/AisWriter.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/SerialPort.h"
#include "traffic/TargetTable.h"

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

// The own ship's latitude, course and speed as her readers take them now.
struct InputsOwnNow {
    int32_t latitude = kNoPosition;
    uint16_t cog = 0;
    uint16_t sog = 0;
};

InputsOwnNow ReadInputsOwnNow()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    const ShipRecord& ship = own.ShipNow();
    return {ship.latitude, ship.cog, ship.sog};
}

// Whether the own ship's latitude has become the given one (millionths of a degree).
bool OwnAtLatitude(int32_t latitude)
{
    return TestSupport::WaitFor([latitude] { return ReadInputsOwnNow().latitude == latitude; });
}

// The name of a ship of the target table; empty when it has none or is not there.
std::string InputsShipName(uint32_t mmsi)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const ShipRecord* ship = table.Find(mmsi);
    return ship != nullptr ? std::string(ship->name, strnlen(ship->name, sizeof ship->name)) : std::string();
}

// A ship's voyage message split after 30 characters (the name cut after 11 letters), each part a line.
std::vector<std::string> InputsVoyageLines(uint32_t mmsi, const char* name)
{
    TestSupport::RawStaticVoyage voyage;
    voyage.mmsi = mmsi;
    voyage.name = name;
    TestSupport::AisSentenceOptions options;
    options.firstPayloadChars = 30;
    options.sequenceId = "1";
    std::vector<std::string> lines = TestSupport::AisSentences(TestSupport::EncodeStaticVoyage(voyage), options);
    for (std::string& line : lines) {
        line += "\r\n";
    }
    return lines;
}

// A round trip through playback while the position source sends, on its own thread (the serial reader, the network
// I/O thread). Before playback: an RMC every tenth second (by hand: 090.0 degrees, 10 kn are 9000 hundredths and
// 5144 mm/s, standing three intervals, 30 s) and ship A's first part. After it, from the source the leave opened
// again: ship B's second part under the same id and channel, then a GGA. A is named from no part of B's, and the
// GGA shows no course or speed; B's own message, sent whole, names B. The lines of each step are known handled once
// the own ship has the latitude of the step's last line (one thread hands them on in order).
void RoundTripWhileTheSourceSends(const std::function<void(const std::string&)>& send,
                                  const std::function<void()>& enter, const std::function<void()>& leave,
                                  TestSupport::SharedFakeClock& clock)
{
    constexpr uint32_t kShipA = 413000010;
    constexpr uint32_t kShipB = 413000011;
    const std::vector<std::string> a = InputsVoyageLines(kShipA, "ABCDEFGHIJKLMNOPQRST");
    const std::vector<std::string> b = InputsVoyageLines(kShipB, "YYYYYYYYYYYYYYYYYYYY");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    const auto rmc = [](double latitude) { return TestSupport::Rmc(latitude, 122.0) + "\r\n"; };
    const auto gga = [](double latitude) { return TestSupport::Gga(latitude, 122.0, 8) + "\r\n"; };

    send(rmc(31.0));
    ASSERT_TRUE(OwnAtLatitude(31000000));
    clock.AdvanceSeconds(10);
    send(a[0] + rmc(31.002));
    ASSERT_TRUE(OwnAtLatitude(31002000));
    InputsOwnNow own = ReadInputsOwnNow();
    EXPECT_EQ(own.cog, 9000);
    EXPECT_EQ(own.sog, 5144);

    enter();
    leave();

    send(b[1] + gga(31.01));
    ASSERT_TRUE(OwnAtLatitude(31010000));
    EXPECT_EQ(InputsShipName(kShipA), "");
    own = ReadInputsOwnNow();
    EXPECT_EQ(own.cog, kCogLimit);
    EXPECT_EQ(own.sog, kSogNotAvailable);

    send(b[0] + b[1] + gga(31.02));
    ASSERT_TRUE(OwnAtLatitude(31020000));
    EXPECT_EQ(InputsShipName(kShipB), "YYYYYYYYYYYYYYYYYYYY");
    EXPECT_EQ(InputsShipName(kShipA), "");
}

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

// The serial reader hands on what the receiver sent before playback and after it: the clock stands still meanwhile,
// so B's second part comes within the 2 s a second part may take after A's first, and only the fresh start keeps
// them apart.
TEST_F(PlaybackInputsThreadsTest, TheSerialSourceStartsAfreshAfterARoundTripThroughPlayback)
{
    ASSERT_FALSE(slave_.empty());
    CurrentSettings().PosDev = 2;
    AppCore::ApplyPositionInput();
    ASSERT_TRUE(SerialPort().IsOpen());
    const auto send = [this](const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    const auto enter = [this] {
        ASSERT_NE(Open(), nullptr);
        EXPECT_FALSE(SerialPort().IsOpen());
    };
    const auto leave = [this] {
        ASSERT_NE(Strip(), nullptr);
        Strip()->Close();
        ASSERT_TRUE(SerialPort().IsOpen());
    };
    RoundTripWhileTheSourceSends(send, enter, leave, clock_);
}

// The network I/O thread hands on what the server sent on the connection before playback and on the one made after
// it (6 s of the clock later, the reconnection's delay: within the 30 s the RMC's course stands).
TEST_F(PlaybackInputsThreadsTest, TheNetworkSourceStartsAfreshAfterARoundTripThroughPlayback)
{
    CurrentSettings().PosDev = 1;
    AppCore::ApplyPositionInput();
    ASSERT_TRUE(WaitNmea(1));
    size_t connection = 0;
    const auto send = [this, &connection](const std::string& bytes) { servers_.SendNmea(connection, bytes); };
    const auto enter = [this] {
        ASSERT_NE(Open(), nullptr);
        EXPECT_TRUE(servers_.WaitNmeaFinished(1));
    };
    const auto leave = [this, &connection] {
        ASSERT_NE(Strip(), nullptr);
        Strip()->Close();
        // The reconnection's delay passed at once, then the connection awaited without moving the clock.
        clock_.AdvanceSeconds(6);
        EXPECT_TRUE(TestSupport::WaitFor([this] { return servers_.NmeaAccepted() >= 2; }, std::chrono::seconds(20)));
        connection = 1;
    };
    RoundTripWhileTheSourceSends(send, enter, leave, clock_);
}

// The network source restarted at the leave with the endpoint it had, the settings giving none it can use: it
// connects again in the position input's new generation, and what it sends reaches the own ship.
TEST_F(PlaybackInputsThreadsTest, ANetworkSourceKeptOnItsEndpointDeliversAfterPlayback)
{
    CurrentSettings().PosDev = 1;
    AppCore::ApplyPositionInput();
    ASSERT_TRUE(WaitNmea(1));
    UI::Playback* s = Open();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(servers_.WaitNmeaFinished(1));
    CurrentSettings().WifiHost = "";
    s->Close();
    ASSERT_TRUE(WaitNmea(2));
    servers_.SendNmea(1, TestSupport::Gga(31.03, 122.0, 8) + "\r\n");
    EXPECT_TRUE(OwnAtLatitude(31030000));
}

}  // namespace
}  // namespace Velkor::PlaybackTesting
