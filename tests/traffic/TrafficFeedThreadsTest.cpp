// The serial source, the traffic monitor and the state interface at once: sentences arrive through a
// pseudo-terminal on the serial reader thread, the monitor thread rates and ages the targets, and the test thread
// calls the state interface as the panels would. Meant to run under ThreadSanitizer as well as AddressSanitizer.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/PseudoTerminal.h"
#include "tests/traffic/TrafficFakes.h"
#include "tests/traffic/TrafficLinkFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/SerialPort.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficMonitor.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFirstTarget = 413800000;
constexpr int kTargets = 20;
constexpr int kRounds = 150;

TEST(TrafficFeedThreads, SerialSourceMonitorAndPanels)
{
    TestSupport::ScopedTimeZone zone("UTC0");
    TestSupport::ResetTrafficState();
    TestSupport::RecordingChartView chart;
    chart.view.width = 1000;
    chart.view.height = 800;
    SetAlarmSettings(true, true, 100.0f, 5000.0f, 3600);

    TestSupport::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.IsOpen());
    SetSerialDeviceMap([&terminal](int32_t) { return terminal.SlavePath(); });
    ASSERT_EQ(OpenSerialPort(1, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(StartMonitorThread());
    EXPECT_TRUE(StartMonitorThread());  // already running

    std::thread device([&terminal] {
        for (int round = 0; round < kRounds; ++round) {
            std::string bytes = TestSupport::Rmc(31.0 + round * 1e-5, 122.0) + "\r\n";
            for (int index = 0; index < kTargets; ++index) {
                // Targets a few hundred metres north of the own ship, heading south at about 10 knots.
                bytes += TestSupport::PositionSentence(kFirstTarget + static_cast<uint32_t>(index), false,
                                                       31.003 + index * 1e-4, 122.0 + index * 1e-4, 180, 0, 100) +
                         "\r\n";
            }
            if (!terminal.Write(bytes)) {
                return;
            }
            std::this_thread::sleep_for(2ms);
        }
    });

    std::vector<std::string> hits;
    std::vector<int32_t> status;
    std::vector<uint16_t> dimensions;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool alarmed = false;
    while (!alarmed && std::chrono::steady_clock::now() < deadline) {
        SearchTargets("A", hits);
        GetTargetSearchResults(hits);
        GetOwnShipStatus(status);
        HoverTargetAt(500, 400);
        CenterOnTarget(kFirstTarget + 3);
        CenterOnPickedTarget();
        GetPickedTargetDimensions(dimensions);
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        alarmed = own.collisionAlarm != 0;
    }
    device.join();

    const auto stopping = std::chrono::steady_clock::now();
    StopMonitorThread();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
    StopMonitorThread();  // nothing left to stop
    SerialPort().Close();
    SetSerialDeviceMap({});

    EXPECT_TRUE(alarmed);
    EXPECT_FALSE(chart.Centres().empty());
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        EXPECT_EQ(table.Targets().size(), static_cast<size_t>(kTargets));
    }
    TestSupport::ResetTrafficState();
}


// Two sources at once, as in the moments of a switch from the network source to the serial port, when the old
// source's last lines are still being handed on while the new one has begun: each thread dispatches its own targets'
// reports and GPS fixes. Each sentence is decoded and dispatched whole, so every target ends at the last position its
// own thread gave it (under ThreadSanitizer: the shared decoders are never used by two threads at once).
TEST(TrafficFeedThreads, TwoSourcesAtOnceAreDecodedOneSentenceAtATime)
{
    TestSupport::ScopedTimeZone zone("UTC0");
    TestSupport::ResetTrafficState();
    constexpr int kPerSource = 10;
    constexpr int kSourceRounds = 200;
    auto source = [](uint32_t first, double longitude) {
        for (int round = 0; round < kSourceRounds; ++round) {
            DispatchSentence(TestSupport::Rmc(31.0 + round * 1e-5, longitude));
            for (int index = 0; index < kPerSource; ++index) {
                DispatchSentence(TestSupport::PositionSentence(first + static_cast<uint32_t>(index), false,
                                                               30.0 + round * 1e-4, longitude + index * 1e-3));
            }
        }
    };
    std::thread network(source, kFirstTarget, 122.0);
    std::thread serial(source, kFirstTarget + 100, 121.0);
    network.join();
    serial.join();
    // The last round's latitude, 30 + 199e-4 degrees, in millionths (AIS gives 1/10000 minute: 30.0199 exactly).
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    for (const auto& [first, longitude] : {std::pair{kFirstTarget, 122000000}, std::pair{kFirstTarget + 100, 121000000}}) {
        for (int index = 0; index < kPerSource; ++index) {
            const ShipRecord* target = table.Find(first + static_cast<uint32_t>(index));
            ASSERT_NE(target, nullptr) << first + static_cast<uint32_t>(index);
            EXPECT_EQ(target->latitude, 30019900);
            EXPECT_EQ(target->longitude, longitude + index * 1000);
        }
    }
}

}  // namespace
}  // namespace Velkor
