// soak_traffic: an hour of a busy harbour run through the program's traffic code on a fake clock, much faster than
// real time, with the process's memory sampled once a minute of traffic time. What runs is what the program runs
// for traffic: the harbour recording (500 ships and the own ship steaming among them,
// tests/support/traffic/HarbourRecording.h) framed and dispatched into the target table and the own-ship state, the
// traffic monitor's cycle five times a second (ageing out, track trimming, collision rating), the history recorder's
// thread writing the day file into a temporary history folder, and the target layer drawing the targets with their
// tracks, vectors and name labels into a 1280 × 800 image at 1:25,000 every two seconds. The ship display settings
// are the settings' defaults (6 minutes of target track, 10 of own track, targets dropped after 20 minutes).
//
//   soak_traffic [--ships N] [--minutes M] [--every K] [--settle S] [--labels 0]
//
// Each minute it waits for the recorder to write what was noted, then samples the allocator's bytes in use
// (mallinfo2), the resident set, SQLite's heap, the targets, light records and names the table holds, the track
// points with the bytes their storage takes, and the text layouts the drawing thread keeps; every K-th minute (5) is
// printed. The closing line compares the bytes in use after S minutes (10, when the tracks and the table are full)
// with the largest later sample: flat memory has a growth near 0. The recording's ships converge on the harbour
// (each ends inside it), so more of them come into the view, and their name labels into the kept text layouts, as
// the hour goes on; --labels 0 draws without labels and tells that share.
//
// Run from a release build folder: `cmake --build build-rel --target soak_traffic`, then
// `HELMWARD_LOOPBACK_ONLY=1 build-rel/bench/overlays/soak/soak_traffic`.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/SqliteBase.h"
#include "bench/overlays/BenchView.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibrary.h"
#include "overlays/ShipLayer.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OffscreenLayer.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/ShipLayerLibrary.h"
#include "tests/support/traffic/HarbourRecording.h"
#include "traffic/HistoryRecorder.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceFraming.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficMonitor.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr double kScale = 25000.0;
constexpr int kCyclesPerSecond = 5;
constexpr int kDrawEverySeconds = 2;

struct SoakOptions {
    size_t ships = 500;
    int minutes = 60;
    int every = 5;
    int settle = 10;
    bool labels = true;
};

struct Sample {
    int minute = 0;
    int64_t heapKiB = 0;
    int64_t rssKiB = 0;
    int64_t sqliteKiB = 0;
    size_t targets = 0;
    size_t lights = 0;
    size_t names = 0;
    size_t trackPoints = 0;
    size_t trackKiB = 0;
    size_t layouts = 0;
    int64_t dayFileKiB = 0;
};

int64_t HeapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>((info.uordblks + info.hblkhd) / 1024);
}

int64_t ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtoll(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

int64_t FolderKiB(const fs::path& folder)
{
    std::error_code error;
    uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        bytes += entry.is_regular_file(error) ? entry.file_size(error) : 0;
    }
    return static_cast<int64_t>(bytes / 1024);
}

// Waits until the recorder has written everything noted so far (at most 60 s of real time).
bool WaitRecorderIdle()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!HistoryRecorder::Instance().IsIdle()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Sample TakeSample(int minute, const fs::path& history)
{
    Sample sample;
    sample.minute = minute;
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        sample.targets = table.Targets().size();
        sample.lights = table.Lights().size();
        size_t capacity = 0;
        for (const auto& target : table.Targets()) {
            if (target->track) {
                sample.trackPoints += target->track->Size();
                capacity += target->track->Capacity();
            }
        }
        sample.trackKiB = capacity * sizeof(TrackPoint) / 1024;
    }
    sample.names = table.NameIndex().Size();
    sample.layouts = KeptTextLayouts();
    sample.sqliteKiB = SqliteMemoryInUse() / 1024;
    sample.heapKiB = HeapInUseKiB();
    sample.rssKiB = ResidentKiB();
    sample.dayFileKiB = FolderKiB(history);
    return sample;
}

void PrintHeader()
{
    std::printf("%6s %10s %10s %9s %7s %7s %6s %8s %8s %8s %9s\n", "minute", "heap KiB", "RSS KiB", "SQLite", "targets",
                "lights", "names", "track pt", "track KiB", "layouts", "file KiB");
}

void PrintSample(const Sample& s)
{
    std::printf("%6d %10lld %10lld %9lld %7zu %7zu %6zu %8zu %8zu %8zu %9lld\n", s.minute,
                static_cast<long long>(s.heapKiB), static_cast<long long>(s.rssKiB),
                static_cast<long long>(s.sqliteKiB), s.targets, s.lights, s.names, s.trackPoints, s.trackKiB, s.layouts,
                static_cast<long long>(s.dayFileKiB));
    std::fflush(stdout);
}

bool ParseOptions(int argc, char** argv, SoakOptions& options)
{
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            return false;
        }
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--labels") == 0) {
            options.labels = value != 0;
            continue;
        }
        if (value < 1) {
            return false;
        }
        if (std::strcmp(argv[i], "--ships") == 0) {
            options.ships = static_cast<size_t>(value);
        } else if (std::strcmp(argv[i], "--minutes") == 0) {
            options.minutes = static_cast<int>(value);
        } else if (std::strcmp(argv[i], "--every") == 0) {
            options.every = static_cast<int>(value);
        } else if (std::strcmp(argv[i], "--settle") == 0) {
            options.settle = static_cast<int>(value);
        } else {
            return false;
        }
    }
    return options.settle < options.minutes;
}

ViewTransform HarbourView(const TestSupport::HarbourTrafficOptions& traffic)
{
    return BenchView(kWidth, kHeight, kScale, PixelSizeMm(), CurrentTrafficProjection(), traffic.longitude,
                     traffic.latitude);
}

int RunSoak(const SoakOptions& options)
{
    TestSupport::HarbourRecordingOptions recording;
    recording.traffic.ships = options.ships;
    recording.traffic.seconds = options.minutes * 60;
    const int64_t start = recording.traffic.endTime - recording.traffic.seconds;
    const std::vector<TestSupport::TimedSentence> sentences = TestSupport::HarbourRecording(recording);

    // The program's display settings (the settings' defaults) and a history folder of the run's own.
    ShipDisplaySettings& display = ShipDisplaySettings::Instance();
    display.targetTrackTime.store(360);
    display.ownTrackTime.store(600);
    display.targetDeleteTime.store(1200);
    display.labelType.store(options.labels ? 1 : 0);
    char folderName[] = "/tmp/helmward-soak-XXXXXX";
    if (mkdtemp(folderName) == nullptr) {
        std::fprintf(stderr, "soak_traffic: no temporary folder\n");
        return 2;
    }
    const fs::path work = folderName;
    const fs::path history = work / "hisdb";
    fs::create_directories(history);
    SetHistoryFolder(history.string());

    FakeClock clock;
    ScopedClock scopedClock(clock);
    clock.SetCalendarSeconds(start);

    auto library = std::make_unique<PresentationLibrary>();
    if (!PresentationLibraryFromJson(TestSupport::kShipLayerLibraryJson, *library)) {
        std::fprintf(stderr, "soak_traffic: no presentation library\n");
        return 2;
    }
    InstallChartPainters(std::make_unique<RasterChartPainter>(), std::make_unique<RasterChartTextPainter>());
    TheChartPainter()->SyncPresentationLibrary(library.get(), PixelSizeMm(), 1.0f, 0);
    TheChartTextPainter()->SetPixelSize(PixelSizeMm());
    const ViewTransform view = HarbourView(recording.traffic);
    OffscreenLayer image(kWidth, kHeight);
    ChartView chartView;
    ShipLayer layer;

    HistoryRecorder::Instance().Start();
    SentenceFramer framer;
    TrafficMonitor monitor;
    std::vector<Sample> samples;
    std::printf("%zu ships, %d minutes of traffic (%zu sentences), a sample a minute, every %d-th printed\n",
                options.ships, options.minutes, sentences.size(), options.every);
    PrintHeader();
    const auto began = std::chrono::steady_clock::now();
    auto next = sentences.begin();
    for (int64_t second = 0; second <= recording.traffic.seconds; ++second) {
        const int64_t now = start + second;
        for (; next != sentences.end() && next->time <= now; ++next) {
            const std::string line = next->text + "\r\n";
            framer.Append(reinterpret_cast<const uint8_t*>(line.data()), line.size());
        }
        for (int cycle = 0; cycle < kCyclesPerSecond; ++cycle) {
            monitor.RunCycle();
            clock.AdvanceMilliseconds(1000 / kCyclesPerSecond);
        }
        if (second % kDrawEverySeconds == 0) {
            Canvas& canvas = image.Canvas();
            canvas.BeginDraw();
            canvas.Clear(Color(0, 0, 0, 0));
            layer.Draw(canvas, chartView, view);
            canvas.EndDraw();
        }
        if (second > 0 && second % 60 == 0) {
            if (!WaitRecorderIdle()) {
                std::fprintf(stderr, "soak_traffic: the recorder did not catch up\n");
            }
            samples.push_back(TakeSample(static_cast<int>(second / 60), history));
            if (samples.back().minute % options.every == 0 || samples.back().minute == 1) {
                PrintSample(samples.back());
            }
        }
    }
    const double realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    HistoryRecorder::Instance().Stop();
    TargetTable::Instance().Clear();
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.Reset();
    }
    FreeChartPainters();
    std::error_code error;
    fs::remove_all(work, error);

    const auto settled =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.minute >= options.settle; });
    if (settled == samples.end()) {
        return 1;
    }
    int64_t largest = settled->heapKiB;
    int64_t largestRss = settled->rssKiB;
    for (auto s = settled; s != samples.end(); ++s) {
        largest = std::max(largest, s->heapKiB);
        largestRss = std::max(largestRss, s->rssKiB);
    }
    std::printf("ran %.1f s for %d minutes of traffic; heap in use at minute %d: %lld KiB, largest afterwards %lld KiB "
                "(growth %lld KiB); RSS %lld KiB, largest afterwards %lld KiB (growth %lld KiB)\n",
                realSeconds, options.minutes, settled->minute, static_cast<long long>(settled->heapKiB),
                static_cast<long long>(largest), static_cast<long long>(largest - settled->heapKiB),
                static_cast<long long>(settled->rssKiB), static_cast<long long>(largestRss),
                static_cast<long long>(largestRss - settled->rssKiB));
    return 0;
}

}  // namespace
}  // namespace Velkor

int main(int argc, char** argv)
{
    Velkor::SoakOptions options;
    if (!Velkor::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: soak_traffic [--ships N] [--minutes M] [--every K] [--settle S] [--labels 0]\n");
        return 1;
    }
    return Velkor::RunSoak(options);
}
