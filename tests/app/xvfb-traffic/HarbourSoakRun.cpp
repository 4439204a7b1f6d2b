// The real program with a busy harbour's traffic on the X server that xvfb-run started, for an hour of traffic
// played four times faster than it was recorded: the replay tool serves the harbour recording (500 ships and the
// own ship steaming among them, written by helmward_nmea_harbour) on a loopback TCP port, the program's network NMEA
// source reads it, and the program shows the harbour at 1:25,000 with the targets' names, tracks and vectors while
// its history recorder writes the day file. The program's resident memory is sampled every 30 s; after the first
// eight minutes of the run (32 minutes of traffic: the table, the caches and the tracks, which keep six minutes of the
// program's clock and so four times as much traffic, are full by then) it must stay flat. The samples are printed
// with the minute of traffic they stand for; a screenshot of the last screen goes to helmward-xvfb-harbour.png in the
// build folder.
//
// Manual run (about 16 minutes): `cmake --build <build folder> --target xvfb_harbour_soak`. HELMWARD_TRAFFIC_PROGRAM
// names another program to run (a release build gives the meaningful figures), HELMWARD_SOAK_SPEED another pace
// (default 4), HELMWARD_SOAK_SETTLE another number of minutes of the run before the memory counts (default 8). The
// tracks keep six minutes of the program's clock whatever the pace, so a faster pace needs a settling time of at
// least six minutes too (at 20 times the pace the tracks are still filling an hour of traffic in).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

// Growth allowed between the settled sample and the largest later one: the allocator's own slack.
constexpr int64_t kHarbourSlackKiB = 2048;
constexpr int64_t kHarbourSampleSeconds = 30;

// The environment variable as a whole number within [low, high]; the fallback for anything else.
int HarbourSetting(const char* name, int fallback, int low, int high)
{
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return fallback;
    }
    const int value = std::atoi(text);
    return value >= low && value <= high ? value : fallback;
}

class HarbourSoakRun : public XvfbSession::TrafficRunTest {};

TEST_F(HarbourSoakRun, MemoryStaysFlatThroughAnHourOfHarbourTraffic)
{
    ASSERT_TRUE(fs::exists(HELMWARD_HARBOUR_NMEA)) << "build the target nmea_harbour_fixture first";
    const int speed = HarbourSetting("HELMWARD_SOAK_SPEED", 4, 1, 20);
    const int settleMinutes = HarbourSetting("HELMWARD_SOAK_SETTLE", 8, 1, 600);

    // The recording is played once, at the pace asked for; it lasts as long as its traffic divided by the pace.
    std::optional<Program> replay;
    const std::optional<std::string> port =
        StartRecordingReplay(replay, HELMWARD_HARBOUR_NMEA, {"--speed", std::to_string(speed)});
    ASSERT_TRUE(port.has_value());
    StoreCrossingSettings(*port, "122.000000", "31.000000", "25000.000000");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return FindWindow(kMainTitle) != 0 || !program.Running(); }, 120s));
    ASSERT_TRUE(program.Running());

    struct Sample {
        int64_t second;
        int64_t kib;
    };
    std::vector<Sample> samples;
    const auto start = Clock::now();
    for (int64_t second = 0; replay->Running() && program.Running(); second += kHarbourSampleSeconds) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        samples.push_back({second, StatusKiB(program.Pid(), "VmRSS:")});
        // The resident set's own memory (heap, stacks) and its mapped files (libraries, fonts) apart: the files'
        // pages come and go with what is drawn, the own memory is what would grow.
        std::printf("RSS at %4lld s (traffic minute %5.1f): %lld KiB (anonymous %lld, files %lld)\n",
                    static_cast<long long>(second), static_cast<double>(second * speed) / 60.0,
                    static_cast<long long>(samples.back().kib),
                    static_cast<long long>(StatusKiB(program.Pid(), "RssAnon:")),
                    static_cast<long long>(StatusKiB(program.Pid(), "RssFile:")));
        std::fflush(stdout);
    }
    EXPECT_TRUE(Screenshot("helmward-xvfb-harbour.png"));
    ASSERT_TRUE(program.Running()) << "the program ended during the run";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(60s), 0);

    // The traffic arrived: the history recorder kept a day file of it.
    size_t dayFileBytes = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(work_ / "Velkor.Pilot" / "hisdb", error)) {
        dayFileBytes += entry.path().extension() == ".hdb" ? static_cast<size_t>(entry.file_size()) : 0u;
    }
    std::printf("day files: %zu KiB\n", dayFileBytes / 1024);
    EXPECT_GT(dayFileBytes, 1024u * 1024u);

    const auto settled =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.second >= settleMinutes * 60; });
    ASSERT_NE(settled, samples.end()) << "the run ended before the memory settled";
    int64_t largest = settled->kib;
    for (auto sample = settled; sample != samples.end(); ++sample) {
        largest = std::max(largest, sample->kib);
    }
    const int64_t growth = largest - settled->kib;
    std::printf("RSS at %lld s %lld KiB, largest afterwards %lld KiB, growth %lld KiB\n",
                static_cast<long long>(settled->second), static_cast<long long>(settled->kib),
                static_cast<long long>(largest), static_cast<long long>(growth));
    RecordProperty("rss_settled_kib", std::to_string(settled->kib));
    RecordProperty("rss_growth_kib", std::to_string(growth));
    EXPECT_LE(growth, kHarbourSlackKiB);
}

}  // namespace
}  // namespace Velkor
