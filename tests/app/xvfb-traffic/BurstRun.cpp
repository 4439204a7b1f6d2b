// What a burst of input costs the real program afterwards, measured from outside as a pilot would meet it: the program
// on the X server that xvfb-run started, its network NMEA source reading a TCP server inside this run on a loopback
// port, the chart at 1:10,000 about the own ship so that her track and the targets' tracks are painted. The server
// first sends normal traffic, one fix a second (the own ship's RMC and GGA, two targets' class A position reports),
// and the program's resident memory is taken as the figure before the burst. Then the burst: 10 s at 50,000 lines a
// second, the own ship and the two targets repeating their last 30 positions. Then nothing: the connection stays open
// and silent, and the program's resident memory, its share of one core (utime and stime from /proc/<pid>/stat over
// the wall time between two samples) and its threads are sampled every 5 s for a minute. The figures that count are
// those between 30 and 40 s after the burst: the memory must be back within 20 MB of the figure before, the program
// under 10 % of a core. The samples are printed as a table; a screenshot of the last screen goes to
// helmward-xvfb-burst.png in the build folder. After the program has ended, the history day file it wrote is read:
// its size before the burst and at the end, and its target rows, of which a target may have at most one for each
// second of her reports however fast they came.
//
// Manual run (about two minutes): `cmake --build <build folder> --target xvfb_burst_run`. HELMWARD_TRAFFIC_PROGRAM
// names another program to run: a release build gives the figures that count. HELMWARD_BURST_TARGETS sets how many
// targets report (2 unless set, at most 2000): the first two as above, the others steaming on courses of their own
// within some 3.5 km of the own ship.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/SqliteBase.h"
#include "tests/app/xvfb-traffic/TrafficRunSession.h"
#include "tests/support/AisWriter.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/traffic/HarbourRecording.h"

namespace Velkor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::TcpTestConnection;
using TestSupport::TcpTestServer;
using XvfbSession::Clock;
using XvfbSession::kMainTitle;
using XvfbSession::Program;
using XvfbSession::StatusKiB;
using XvfbSession::WaitFor;

constexpr int kNormalSeconds = 30;      // one fix a second before the burst
constexpr int kRepeatedPositions = 30;  // the burst repeats the last 30 seconds' positions
constexpr int kBurstSeconds = 10;
constexpr int64_t kBurstLinesPerSecond = 50000;
constexpr size_t kBurstChunkLines = 500;  // the most lines written at once: 10 ms of the burst
constexpr int kQuietSampleSeconds = 5;
constexpr int kQuietSeconds = 60;  // sampled after the burst
constexpr int kCountFrom = 30;     // the samples that count: 30 to 40 s after the burst
constexpr int kCountTo = 40;
constexpr int64_t kMemoryBoundKiB = 20 * 1000 * 1000 / 1024;  // 20 MB
constexpr double kCpuBoundPercent = 10.0;

// The own ship's first position, where the chart is centred: 1500 m north of 31°N 122°E, where the own ship of
// OwnShipSentences starts her circle.
constexpr double kBurstCentreLongitude = 122.0;
constexpr double kBurstCentreLatitude = 31.0 + 1500.0 / 6378137.0 * 180.0 / std::numbers::pi;

// What /proc/<pid>/stat says of the process's time and threads; empty when it could not be read.
struct ProcessTimes {
    int64_t ticks = 0;  // utime + stime, clock ticks
    int64_t threads = 0;
};
std::optional<ProcessTimes> ReadProcessTimes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) {
        return std::nullopt;
    }
    // The fields after the command name, which is in parentheses and may hold spaces: state is field 3, utime 14,
    // stime 15, num_threads 20.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(close + 1));
    std::vector<std::string> words;
    for (std::string word; words.size() < 18 && fields >> word;) {
        words.push_back(word);
    }
    if (words.size() < 18) {
        return std::nullopt;
    }
    return ProcessTimes{std::stoll(words[11]) + std::stoll(words[12]), std::stoll(words[17])};
}

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The process's share of one core between two readings, percent.
double CorePercent(int64_t ticks, double seconds)
{
    static const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return seconds > 0.0 ? 100.0 * static_cast<double>(ticks) / ticksPerSecond / seconds : 0.0;
}

// A class A position report of a target steaming straight from its start (metres east and north of the chart's
// centre) at the second `second` of the run.
struct BurstTarget {
    uint32_t mmsi;
    double eastMetres;
    double northMetres;
    double courseDegrees;
    double knots;
};
std::string TargetReport(const BurstTarget& target, int second, int64_t calendarSecond)
{
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double run = target.knots * 1852.0 / 3600.0 * second;
    const double east = target.eastMetres + run * std::sin(target.courseDegrees * kRadians);
    const double north = target.northMetres + run * std::cos(target.courseDegrees * kRadians);
    TestSupport::RawPositionReport raw;
    raw.mmsi = target.mmsi;
    raw.status = 0;
    raw.sog = static_cast<uint32_t>(std::lround(target.knots * 10.0));
    raw.longitude = TestSupport::AisAngle(kBurstCentreLongitude +
                                          east / (6378137.0 * std::cos(kBurstCentreLatitude * kRadians)) / kRadians);
    raw.latitude = TestSupport::AisAngle(kBurstCentreLatitude + north / 6378137.0 / kRadians);
    raw.cog = static_cast<uint32_t>(std::lround(target.courseDegrees * 10.0));
    raw.heading = static_cast<uint32_t>(std::lround(target.courseDegrees));
    raw.second = static_cast<uint32_t>(calendarSecond % 60);
    return TestSupport::AisSentence(TestSupport::EncodePositionReport(raw));
}

// The targets of the run: HELMWARD_BURST_TARGETS of them (2 unless set, at most 2000), the first two fixed, the
// others spread about the own ship on courses and speeds of their own.
const std::vector<BurstTarget>& BurstTargets()
{
    static const std::vector<BurstTarget> targets = [] {
        std::vector<BurstTarget> made{{413100001, 900.0, 200.0, 270.0, 10.0}, {413100002, -600.0, -800.0, 30.0, 8.0}};
        const char* asked = std::getenv("HELMWARD_BURST_TARGETS");
        const long count = std::clamp(asked != nullptr ? std::strtol(asked, nullptr, 10) : 2L, 2L, 2000L);
        for (long k = 2; k < count; ++k) {
            const double bearing = static_cast<double>(k) * 137.5 * std::numbers::pi / 180.0;
            const double metres = 300.0 + static_cast<double>(k % 20) * 150.0;
            made.push_back({static_cast<uint32_t>(413100001 + k), metres * std::sin(bearing),
                            metres * std::cos(bearing), static_cast<double>((k * 53) % 360),
                            6.0 + static_cast<double>(k % 10)});
        }
        return made;
    }();
    return targets;
}

// The lines of one second of traffic: the own ship's RMC and GGA, the targets' reports, each with CR LF.
std::vector<std::string> SecondOfTraffic(int second, int64_t firstCalendarSecond)
{
    TestSupport::HarbourRecordingOptions own;
    own.traffic.endTime = firstCalendarSecond + kNormalSeconds;
    own.traffic.seconds = kNormalSeconds;
    std::vector<std::string> lines = TestSupport::OwnShipSentences(own, firstCalendarSecond + second);
    for (const BurstTarget& target : BurstTargets()) {
        lines.push_back(TargetReport(target, second, firstCalendarSecond + second));
    }
    for (std::string& line : lines) {
        line += "\r\n";
    }
    return lines;
}

// The bytes of the history day files in the folder.
int64_t DayFileBytes(const fs::path& folder)
{
    int64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        bytes += entry.path().extension() == ".hdb" ? static_cast<int64_t>(entry.file_size(error)) : 0;
    }
    return bytes;
}

// The target rows of the day files in the folder: all of them, those of the seconds from `from` to `to`, and the
// most rows any target has for one second.
struct TargetRowCounts {
    int64_t rows = 0;
    int64_t burstRows = 0;
    int64_t mostInASecond = 0;
};
TargetRowCounts CountTargetRows(const fs::path& folder, int64_t from, int64_t to)
{
    TargetRowCounts counts;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        SqliteBase file;
        if (entry.path().extension() != ".hdb" || !file.Open(entry.path().string())) {
            continue;
        }
        SqlStatement all(file, "SELECT count(*), count(CASE WHEN t BETWEEN ? AND ? THEN 1 END) FROM oth");
        all.BindInt64(1, from);
        all.BindInt64(2, to);
        if (all.Step() == kSqlRow) {
            counts.rows += all.ColumnInt64(0);
            counts.burstRows += all.ColumnInt64(1);
        }
        SqlStatement most(file, "SELECT max(n) FROM (SELECT count(*) AS n FROM oth GROUP BY i, t)");
        if (most.Step() == kSqlRow) {
            counts.mostInASecond = std::max(counts.mostInASecond, most.ColumnInt64(0));
        }
    }
    return counts;
}

// What the feeding connection did, for the test's thread.
struct BurstFeed {
    std::atomic<bool> go{false};         // the chart is drawn: the traffic may start
    std::atomic<bool> burstDone{false};  // the burst is over (or the feed failed)
    std::mutex mutex;
    std::string failure;
    int64_t beforeKiB = -1;
    std::optional<ProcessTimes> normalTimesFrom;  // 10 s before the burst
    std::optional<ProcessTimes> normalTimesTo;    // as it starts
    std::optional<ProcessTimes> burstTimesTo;     // as it ends
    Clock::time_point normalFrom;
    Clock::time_point burstStart;
    Clock::time_point burstEnd;
    int64_t burstFirstSecond = 0;  // calendar seconds of the burst
    int64_t burstLastSecond = 0;
    int64_t dayFileBytesBefore = -1;
    int64_t burstLines = 0;
    size_t burstBytes = 0;
};

// Feeds the traffic, then the burst, then stays silent until the server stops (at most `silence`).
void FeedBurst(TcpTestConnection& connection, BurstFeed& feed, pid_t pid, const fs::path& dayFiles,
               std::chrono::seconds silence)
{
    const auto fail = [&](const std::string& what) {
        const std::lock_guard lock(feed.mutex);
        feed.failure = what;
        feed.burstDone = true;
    };
    // Wait for the chart, within a bound.
    for (int waited = 0; !feed.go; ++waited) {
        if (waited > 3000 || !connection.Pause(100ms)) {
            return fail("the chart was not drawn before the traffic was due");
        }
    }
    const int64_t firstCalendarSecond = static_cast<int64_t>(std::time(nullptr));
    const auto start = Clock::now();
    for (int second = 0; second < kNormalSeconds; ++second) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        if (second == kNormalSeconds - 10) {
            const std::lock_guard lock(feed.mutex);
            feed.normalFrom = Clock::now();
            feed.normalTimesFrom = ReadProcessTimes(pid);
        }
        std::string text;
        for (const std::string& line : SecondOfTraffic(second, firstCalendarSecond)) {
            text += line;
        }
        if (!connection.Write(text)) {
            return fail("the program stopped reading the normal traffic");
        }
    }
    std::this_thread::sleep_until(start + std::chrono::seconds(kNormalSeconds));

    // The burst's lines: the last 30 seconds' positions, over and over.
    std::vector<std::string> repeated;
    for (int second = kNormalSeconds - kRepeatedPositions; second < kNormalSeconds; ++second) {
        for (std::string& line : SecondOfTraffic(second, firstCalendarSecond)) {
            repeated.push_back(std::move(line));
        }
    }
    {
        const std::lock_guard lock(feed.mutex);
        feed.beforeKiB = StatusKiB(pid, "VmRSS:");
        feed.normalTimesTo = ReadProcessTimes(pid);
        feed.dayFileBytesBefore = DayFileBytes(dayFiles);
        feed.burstStart = Clock::now();
        feed.burstFirstSecond = static_cast<int64_t>(std::time(nullptr));
    }
    const auto burstStart = Clock::now();
    const auto burstEnd = burstStart + std::chrono::seconds(kBurstSeconds);
    int64_t sent = 0;
    size_t bytes = 0;
    std::string chunk;
    while (Clock::now() < burstEnd) {
        const int64_t due =
            static_cast<int64_t>(SecondsBetween(burstStart, Clock::now()) * static_cast<double>(kBurstLinesPerSecond));
        if (due <= sent) {
            if (!connection.Pause(1ms)) {
                return fail("the server stopped during the burst");
            }
            continue;
        }
        chunk.clear();
        const int64_t lines = std::min<int64_t>(due - sent, static_cast<int64_t>(kBurstChunkLines));
        for (int64_t i = 0; i < lines; ++i) {
            chunk += repeated[static_cast<size_t>(sent + i) % repeated.size()];
        }
        if (!connection.Write(chunk)) {
            return fail("the program stopped reading during the burst");
        }
        sent += lines;
        bytes += chunk.size();
    }
    {
        const std::lock_guard lock(feed.mutex);
        feed.burstEnd = Clock::now();
        feed.burstLastSecond = static_cast<int64_t>(std::time(nullptr));
        feed.burstTimesTo = ReadProcessTimes(pid);
        feed.burstLines = sent;
        feed.burstBytes = bytes;
    }
    feed.burstDone = true;
    // Silent, the connection open, until the server stops.
    const auto silentUntil = Clock::now() + silence;
    while (Clock::now() < silentUntil && connection.Pause(100ms)) {
    }
}

// Ends the program with SIGTERM when the test leaves early; the program's own destructor kills what is left.
struct TerminateOnExit {
    Program& program;
    ~TerminateOnExit()
    {
        if (program.Running()) {
            program.Signal(SIGTERM);
            program.WaitForExit(60s);
        }
    }
};

class BurstRun : public XvfbSession::TrafficRunTest {};

TEST_F(BurstRun, MemoryAndCpuSettleAfterABurstOfInput)
{
    BurstFeed feed;
    std::atomic<pid_t> pid{0};
    const fs::path dayFiles = work_ / "Velkor.Pilot" / "hisdb";
    const auto silence = std::chrono::seconds(kQuietSeconds + 120);
    TcpTestServer server([&](TcpTestConnection& connection) {
        if (connection.Index() == 0) {
            FeedBurst(connection, feed, pid.load(), dayFiles, silence);
        }
    });
    ASSERT_TRUE(server.Listening());
    char longitude[32];
    char latitude[32];
    std::snprintf(longitude, sizeof(longitude), "%.6f", kBurstCentreLongitude);
    std::snprintf(latitude, sizeof(latitude), "%.6f", kBurstCentreLatitude);
    StoreCrossingSettings(std::to_string(server.Port()), longitude, latitude, "10000.000000");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    const TerminateOnExit ending{program};
    pid = program.Pid();
    ASSERT_TRUE(WaitFor([&] { return FindWindow(kMainTitle) != 0 || !program.Running(); }, 120s));
    ASSERT_TRUE(program.Running());
    ASSERT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
    ASSERT_TRUE(server.WaitForAccepted(1, 60s)) << "the program did not connect to the NMEA server";
    feed.go = true;

    ASSERT_TRUE(WaitFor([&] { return feed.burstDone.load() || !program.Running(); },
                        std::chrono::seconds(kNormalSeconds + kBurstSeconds + 120)));
    ASSERT_TRUE(program.Running()) << "the program ended before the burst was over";
    Clock::time_point burstEnd;
    int64_t beforeKiB = -1;
    {
        const std::lock_guard lock(feed.mutex);
        ASSERT_TRUE(feed.failure.empty()) << feed.failure;
        burstEnd = feed.burstEnd;
        beforeKiB = feed.beforeKiB;
        const double burstSeconds = SecondsBetween(feed.burstStart, feed.burstEnd);
        std::printf("before the burst (after %d s of one fix a second): RSS %.1f MiB", kNormalSeconds,
                    static_cast<double>(beforeKiB) / 1024.0);
        if (feed.normalTimesFrom && feed.normalTimesTo) {
            std::printf(", %.1f %% of a core over its last 10 s",
                        CorePercent(feed.normalTimesTo->ticks - feed.normalTimesFrom->ticks,
                                    SecondsBetween(feed.normalFrom, feed.burstStart)));
        }
        std::printf("\nburst: %lld lines (%.1f MiB) in %.2f s, %.0f lines/s", static_cast<long long>(feed.burstLines),
                    static_cast<double>(feed.burstBytes) / 1048576.0, burstSeconds,
                    static_cast<double>(feed.burstLines) / burstSeconds);
        if (feed.normalTimesTo && feed.burstTimesTo) {
            // The program reading it: its share of a core while the burst came.
            std::printf(", the program at %.1f %% of a core meanwhile",
                        CorePercent(feed.burstTimesTo->ticks - feed.normalTimesTo->ticks, burstSeconds));
        }
        std::printf("\n");
        RecordProperty("burst_lines_per_second",
                       std::to_string(std::lround(static_cast<double>(feed.burstLines) / burstSeconds)));
    }
    ASSERT_GT(beforeKiB, 0);

    struct Sample {
        int second;
        Clock::time_point at;
        int64_t kib;
        ProcessTimes times;
    };
    std::vector<Sample> samples;
    std::printf("%8s %9s %12s %8s\n", "after s", "RSS MiB", "CPU % core", "threads");
    for (int second = 0; second <= kQuietSeconds; second += kQuietSampleSeconds) {
        std::this_thread::sleep_until(burstEnd + std::chrono::seconds(second));
        const std::optional<ProcessTimes> times = ReadProcessTimes(program.Pid());
        ASSERT_TRUE(program.Running() && times.has_value()) << "the program ended " << second << " s after the burst";
        samples.push_back({second, Clock::now(), StatusKiB(program.Pid(), "VmRSS:"), *times});
        const Sample& now = samples.back();
        if (samples.size() > 1) {
            const Sample& last = samples[samples.size() - 2];
            std::printf("%8d %9.1f %12.1f %8lld\n", second, static_cast<double>(now.kib) / 1024.0,
                        CorePercent(now.times.ticks - last.times.ticks, SecondsBetween(last.at, now.at)),
                        static_cast<long long>(now.times.threads));
        } else {
            std::printf("%8d %9.1f %12s %8lld\n", second, static_cast<double>(now.kib) / 1024.0, "-.-",
                        static_cast<long long>(now.times.threads));
        }
        std::fflush(stdout);
    }
    EXPECT_TRUE(Screenshot("helmward-xvfb-burst.png"));

    // The figures that count: between 30 and 40 s after the burst.
    const auto at = [&](int second) {
        return *std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.second == second; });
    };
    const Sample from = at(kCountFrom);
    const Sample to = at(kCountTo);
    int64_t largestKiB = 0;
    for (const Sample& sample : samples) {
        largestKiB = sample.second >= kCountFrom && sample.second <= kCountTo ? std::max(largestKiB, sample.kib)
                                                                              : largestKiB;
    }
    const double cpu = CorePercent(to.times.ticks - from.times.ticks, SecondsBetween(from.at, to.at));
    std::printf("%d to %d s after the burst: RSS at most %.1f MiB, %+.1f MiB against before (bound %.1f MiB); "
                "CPU %.1f %% of a core (bound %.0f %%)\n",
                kCountFrom, kCountTo, static_cast<double>(largestKiB) / 1024.0,
                static_cast<double>(largestKiB - beforeKiB) / 1024.0, static_cast<double>(kMemoryBoundKiB) / 1024.0,
                cpu, kCpuBoundPercent);
    RecordProperty("rss_before_kib", std::to_string(beforeKiB));
    RecordProperty("rss_after_kib", std::to_string(largestKiB));
    RecordProperty("cpu_after_percent", std::to_string(cpu));
    EXPECT_LE(largestKiB - beforeKiB, kMemoryBoundKiB) << "the memory did not come back after the burst";
    EXPECT_LT(cpu, kCpuBoundPercent) << "the program stayed busy after the burst";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(60s), 0);
    server.Stop();

    // The day file: a target has at most one row for each second of her reports, however fast they came.
    const TargetRowCounts rows = CountTargetRows(dayFiles, feed.burstFirstSecond, feed.burstLastSecond);
    const int64_t dayFileBytes = DayFileBytes(dayFiles);
    std::printf("day file: %.2f MB before the burst, %.2f MB at the end; %lld target rows of %zu targets, %lld of them "
                "in the burst's %lld s; the most rows of one target and second: %lld\n",
                static_cast<double>(feed.dayFileBytesBefore) / 1e6, static_cast<double>(dayFileBytes) / 1e6,
                static_cast<long long>(rows.rows), BurstTargets().size(), static_cast<long long>(rows.burstRows),
                static_cast<long long>(feed.burstLastSecond - feed.burstFirstSecond + 1),
                static_cast<long long>(rows.mostInASecond));
    RecordProperty("day_file_bytes_before", std::to_string(feed.dayFileBytesBefore));
    RecordProperty("day_file_bytes_after", std::to_string(dayFileBytes));
    RecordProperty("burst_target_rows", std::to_string(rows.burstRows));
    EXPECT_GT(rows.rows, 0) << "no target row reached the day file";
    EXPECT_LE(rows.mostInASecond, 1) << "a target has more than one row for a second";
}

}  // namespace
}  // namespace Velkor
