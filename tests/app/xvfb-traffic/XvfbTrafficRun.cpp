// The real program with traffic on the X server that xvfb-run started: the replay tool serves the crossing
// recording in a loop on a loopback TCP port, the program's network NMEA source reads it, and the chart is panned
// back and forth with real pointer drags for a minute while the program's resident memory is sampled every five
// seconds. After the first half minute the memory must stay flat, the chart centre saved at the close must show
// that the drags moved the chart, and the history recorder must have kept a day file of the traffic. The samples are printed; a screenshot of the last screen goes to helmward-xvfb-traffic.png in
// the build folder.
//
// Manual run (about 80 s): `cmake --build <build folder> --target xvfb_traffic_run`. HELMWARD_TRAFFIC_PROGRAM names
// another program to run (a build without sanitizers gives the meaningful figures), HELMWARD_TRAFFIC_SECONDS
// another length of the run.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/KeyValueTable.h"
#include "tests/app/xvfb-traffic/TrafficRunSession.h"

namespace Velkor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using XvfbSession::Clock;
using XvfbSession::kMainTitle;
using XvfbSession::Program;
using XvfbSession::StatusKiB;
using XvfbSession::WaitFor;

// Memory may grow by at most this much between the half-minute sample and the end: caches fill within the first
// seconds, so anything more is a leak.
constexpr double kFlatGrowth = 0.05;
constexpr int64_t kFlatSlackKiB = 4096;

// Ends a program with SIGTERM; true when it exited with code 0 within the limit.
bool Terminate(Program& program, std::chrono::seconds limit)
{
    if (!program.Running()) {
        return false;
    }
    program.Signal(SIGTERM);
    return program.WaitForExit(limit) == 0;
}

class XvfbTrafficRun : public XvfbSession::TrafficRunTest {
protected:
    // A drag of the chart by (dx, dy) pixels about the screen's centre, with the pointer's real events.
    void Drag(int dx, int dy)
    {
        const int x = screenWidth_ / 2 - dx / 2;
        const int y = screenHeight_ / 2 - dy / 2;
        DragFromTo(x, y, x + dx, y + dy);
    }
};

TEST_F(XvfbTrafficRun, MemoryStaysFlatWhileTrafficArrivesAndTheChartPans)
{
    const char* secondsText = std::getenv("HELMWARD_TRAFFIC_SECONDS");
    const int seconds = std::max(secondsText != nullptr ? std::atoi(secondsText) : 60, 35);

    // The replay serves the recording in a loop on a free loopback port.
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    StoreCrossingSettings(*port, "122.010000", "31.010000", "40000.000000");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return FindWindow(kMainTitle) != 0 || !program.Running(); }, 120s));
    ASSERT_TRUE(program.Running());
    // The minute starts once the program has drawn its first chart.
    ASSERT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";

    struct Sample {
        int second;
        int64_t kib;
    };
    std::vector<Sample> samples;
    const auto start = Clock::now();
    auto nextSample = start;
    int direction = 1;
    while (Clock::now() - start < std::chrono::seconds(seconds) && program.Running()) {
        if (Clock::now() >= nextSample) {
            const int second =
                static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
            samples.push_back({second, StatusKiB(program.Pid(), "VmRSS:")});
            std::printf("RSS at %2d s: %lld KiB\n", second, static_cast<long long>(samples.back().kib));
            std::fflush(stdout);
            nextSample += 5s;
        }
        // Back and forth, with a vertical share, so the chart keeps needing new tiles; the forth a little longer,
        // so the chart drifts and its saved centre shows that the drags arrived.
        Drag(direction > 0 ? 240 : -200, 90 * direction);
        direction = -direction;
        std::this_thread::sleep_for(100ms);
    }
    samples.push_back({seconds, StatusKiB(program.Pid(), "VmRSS:")});
    std::printf("RSS at %2d s: %lld KiB\n", seconds, static_cast<long long>(samples.back().kib));
    EXPECT_TRUE(Screenshot("helmward-xvfb-traffic.png"));
    ASSERT_TRUE(program.Running()) << "the program ended during the run";
    EXPECT_TRUE(Terminate(program, 60s));
    Terminate(*replay, 10s);

    // The drags moved the chart: the centre saved at the close is no longer the one stored before the start.
    {
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        const double centre = std::strtod(store.Get("ChartCenterX").c_str(), nullptr);
        std::printf("chart centre longitude after the run: %.6f\n", centre);
        EXPECT_GT(std::abs(centre - 122.01), 1e-4);
    }

    // The traffic arrived: the history recorder kept a day file of it.
    size_t dayFiles = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(work_ / "Velkor.Pilot" / "hisdb", error)) {
        dayFiles += entry.path().extension() == ".hdb" && entry.file_size() > 0 ? 1u : 0u;
    }
    EXPECT_EQ(dayFiles, 1u);

    // Flat after the first half minute: the largest later sample against the one at 30 s.
    const auto half = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.second >= 30; });
    ASSERT_NE(half, samples.end());
    int64_t largest = half->kib;
    for (auto sample = half; sample != samples.end(); ++sample) {
        largest = std::max(largest, sample->kib);
    }
    const int64_t growth = largest - half->kib;
    std::printf("RSS at 30 s %lld KiB, largest afterwards %lld KiB, growth %lld KiB\n",
                static_cast<long long>(half->kib), static_cast<long long>(largest), static_cast<long long>(growth));
    RecordProperty("rss_half_kib", std::to_string(half->kib));
    RecordProperty("rss_growth_kib", std::to_string(growth));
    EXPECT_LE(growth,
              std::max<int64_t>(kFlatSlackKiB, static_cast<int64_t>(static_cast<double>(half->kib) * kFlatGrowth)));
}

}  // namespace
}  // namespace Velkor
