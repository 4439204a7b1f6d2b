// How long the program takes from its start to its first whole chart on the screen and to the chart's settled
// picture, side by side with how long a bare X client takes to map and paint a window, all measured on the display
// the benchmark runs on (a virtual X server of 1920 × 1080), in one command:
//
//   tests/support/xvfb-session.sh -s "-screen 0 1920x1080x24 -nolisten tcp"
//       taskset -c 4-7 build-rel/bench/app/bench_app --benchmark_filter=Start
//
// Each iteration is one start of a fresh process; time zero is the moment before the benchmark spawns it.
// - BM_StartBareXClient: bench_bare_x_client maps a window over the whole screen and puts one image of one
//   colour in it; its time is when a band of rows across the middle of the screen, polled through the X server
//   (through shared memory where the server offers it), shows that colour.
// - BM_StartChart1View, BM_StartHarbourView: the helmward program (this build's, or HELMWARD_BENCH_PROGRAM) in a
//   working folder of its own with the compiled ECDIS Chart 1 cells (a build's chart1_charts, or
//   HELMWARD_BENCH_CHARTS), a stored screen size of 15 inches, the agreement accepted and a stored view: the middle of
//   the Chart 1 panels at 1:60,000 (the sample charts' view), or the harbour view at 1:25,000 where the five harbour
//   cells and the approach cell under them are all on the screen. The program writes its frame log (app/FrameLog.h,
//   read with bench/app/FrameLogReader.h): a line for every paint with the monotonic clock's time of the present
//   (the same clock as the benchmark's), whether the chart was whole (the render thread's finished picture of the
//   view's current transform: no tile missing, nothing kept from another transform) and the fingerprint of a whole
//   chart's image. The first presented whole chart is the first whole chart on the screen (first_ms, the
//   iteration's time); the last whole chart whose image differs from the whole chart before it, once none has
//   followed for 3 s, is the settled picture (settled_ms): the program paints at least once a second, so a chart
//   that was still changing would have been logged within that. window_ms is when the band first changed (the
//   window mapped and painted); cpu_ms is the program's user and system CPU time when its settled chart was read
//   from the log.
// Every figure is the median of the iterations (five starts; HELMWARD_BENCH_STARTS changes the number), and each
// start's figures are also written on standard error. Before the timed starts one start runs untimed in the same
// working folder, so that they find what a first start makes (the user folders, the cache database) and the files
// in the page cache, as a pilot's start does.
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/KeyValueTable.h"
#include "bench/app/FrameLogReader.h"
#include "bench/app/Median.h"
#include "platform/XWindowSystem.h"
#include "tests/app/xvfb/ProgramProcess.h"

extern char** environ;

namespace Velkor {
namespace {

namespace fs = std::filesystem;
using StartClock = std::chrono::steady_clock;

#ifdef HELMWARD_CHART1_DIR
constexpr const char* kStartCharts = HELMWARD_CHART1_DIR;
#else
constexpr const char* kStartCharts = "";
#endif

// The colour of the bare client's window.
constexpr uint32_t kBareColour = 0x2A7FD4;
// No new whole chart for this long: the picture has settled.
constexpr auto kSettleQuiet = std::chrono::seconds(3);
// The longest a start may take to show its first whole chart, and to settle.
constexpr auto kFirstChartLimit = std::chrono::seconds(60);
constexpr auto kSettleLimit = std::chrono::seconds(60);

std::string EnvironmentSetting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

int64_t StartsPerBenchmark()
{
    const long starts = std::strtol(EnvironmentSetting("HELMWARD_BENCH_STARTS", "5").c_str(), nullptr, 10);
    return starts >= 1 ? starts : 5;
}

double Milliseconds(StartClock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

int IgnoreXErrorsAtStart(Display*, XErrorEvent*)
{
    return 0;
}

// A band of rows across the middle of the screen, read through the X server.
class ScreenBand {
public:
    bool Open(std::string& error)
    {
        // A server busy with the previous start's clients may refuse a connection for a moment.
        for (int attempt = 0; attempt < 20 && display_ == nullptr; ++attempt) {
            display_ = XOpenDisplay(nullptr);
            if (display_ == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (display_ == nullptr) {
            error = "no X display; run the benchmark on a virtual X server (tests/support/xvfb-session.sh)";
            return false;
        }
        XSetErrorHandler(&IgnoreXErrorsAtStart);
        root_ = DefaultRootWindow(display_);
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        top_ = DisplayHeight(display_, DefaultScreen(display_)) / 2 - kRows / 2;
        AttachShared();
        return true;
    }

    ~ScreenBand()
    {
        if (shared_ != nullptr) {
            XShmDetach(display_, &segment_);
            XSync(display_, False);
            ::shmdt(segment_.shmaddr);
            shared_->data = nullptr;
            XDestroyImage(shared_);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    // The band's pixels as the server holds them (32 bits each, the padding byte masked off).
    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> pixels;
        if (shared_ != nullptr && XShmGetImage(display_, root_, shared_, 0, top_, AllPlanes) != False) {
            Copy(*shared_, pixels);
            return pixels;
        }
        XImage* image = XGetImage(display_, root_, 0, top_, static_cast<unsigned>(width_), kRows, AllPlanes, ZPixmap);
        if (image != nullptr) {
            Copy(*image, pixels);
            XDestroyImage(image);
        }
        return pixels;
    }

private:
    static constexpr int kRows = 32;

    static void Copy(const XImage& image, std::vector<uint32_t>& pixels)
    {
        pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
        for (int y = 0; y < image.height; ++y) {
            const char* row = image.data + static_cast<ptrdiff_t>(y) * image.bytes_per_line;
            uint32_t* to = pixels.data() + static_cast<ptrdiff_t>(y) * image.width;
            std::memcpy(to, row, static_cast<size_t>(image.width) * 4);
            for (int x = 0; x < image.width; ++x) {
                to[x] &= 0xFFFFFFu;
            }
        }
    }

    void AttachShared()
    {
        const int screen = DefaultScreen(display_);
        if (XShmQueryExtension(display_) == False || DefaultDepth(display_, screen) < 24) {
            return;
        }
        shared_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                  static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr, &segment_,
                                  static_cast<unsigned>(width_), kRows);
        if (shared_ == nullptr) {
            return;
        }
        segment_.shmid = ::shmget(IPC_PRIVATE, static_cast<size_t>(shared_->bytes_per_line) * kRows, IPC_CREAT | 0600);
        void* address = segment_.shmid >= 0 ? ::shmat(segment_.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (address == reinterpret_cast<void*>(-1)) {
            if (segment_.shmid >= 0) {
                ::shmctl(segment_.shmid, IPC_RMID, nullptr);
            }
            XDestroyImage(shared_);
            shared_ = nullptr;
            return;
        }
        segment_.shmaddr = static_cast<char*>(address);
        shared_->data = segment_.shmaddr;
        segment_.readOnly = False;
        const bool attached = XShmAttach(display_, &segment_) != False;
        XSync(display_, False);
        // Gone with the last detach, also if the benchmark dies.
        ::shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (!attached) {
            ::shmdt(segment_.shmaddr);
            shared_->data = nullptr;
            XDestroyImage(shared_);
            shared_ = nullptr;
        }
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    int width_ = 0;
    int top_ = 0;
    XImage* shared_ = nullptr;
    XShmSegmentInfo segment_{};
};

// The band of the one display connection the benchmarks share; null (with the reason) when there is no display.
ScreenBand* SharedBand(std::string& error)
{
    static std::string openError;
    static std::unique_ptr<ScreenBand> band = [] {
        auto made = std::make_unique<ScreenBand>();
        if (!made->Open(openError)) {
            made.reset();
        }
        return made;
    }();
    error = openError;
    return band.get();
}

// One started process, its standard error thrown away, and the time it was started at.
class StartedProcess {
public:
    StartedProcess(const std::vector<std::string>& words, const std::vector<std::string>& environment)
        : started(StartClock::now()), process_(words, environment, XvfbSession::ProgramPlace{"/dev/null"})
    {
    }

    ~StartedProcess() { Stop(); }

    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    bool Running() { return process_.Running(); }
    bool Started() const { return process_.Started(); }

    // User and system CPU time so far, milliseconds; negative when it cannot be read.
    double CpuMilliseconds() const
    {
        std::ifstream file("/proc/" + std::to_string(process_.Pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The fields after the command name, which ends with the last ')'; utime and stime are the 14th and 15th.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) {
            return -1.0;
        }
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0.0;
        for (int index = 3; index <= 15 && (fields >> field); ++index) {
            if (index >= 14) {
                ticks += std::strtod(field.c_str(), nullptr);
            }
        }
        return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // Asks it to end (SIGTERM: the program ends as its quit does) and waits; killed after 30 s.
    void Stop()
    {
        if (!Running()) {
            return;
        }
        process_.Signal(SIGTERM);
        if (process_.WaitForEnd(std::chrono::seconds(30)) == "running") {
            process_.Signal(SIGKILL);
            process_.WaitForEnd(std::chrono::seconds(30));
        }
    }

    const StartClock::time_point started;

private:
    XvfbSession::Program process_;
};

std::vector<std::string> ChildEnvironment(const fs::path& runtime)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("XDG_RUNTIME_DIR=", 0) != 0 && text.rfind("TMPDIR=", 0) != 0 &&
            text.rfind("HELMWARD_TEST_KEYS=", 0) != 0 &&
            text.rfind("HELMWARD_FRAME_LOG=", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    environment.push_back("TMPDIR=" + runtime.string());  // where a start also looks for a lock holder
    environment.push_back("HELMWARD_LOOPBACK_ONLY=1");
    return environment;
}

// A temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        char folder[] = "/tmp/helmward-start-XXXXXX";
        if (::mkdtemp(folder) != nullptr) {
            path = folder;
        }
    }
    ~TemporaryFolder()
    {
        if (!path.empty()) {
            std::error_code error;
            fs::remove_all(path, error);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    fs::path path;
};

// A stored view of the charts.
struct StoredView {
    const char* longitude;
    const char* latitude;
    const char* scale;
};

// The program in a working folder of its own over the compiled charts.
class ProgramFolder {
public:
    bool Make(std::string& error)
    {
        const std::string charts = EnvironmentSetting("HELMWARD_BENCH_CHARTS", kStartCharts);
        if (charts.empty() || !fs::exists(fs::path(charts) / "cells.cat")) {
            error = "no chart folder (HELMWARD_BENCH_CHARTS, or build chart1_charts)";
            return false;
        }
        if (folder_.path.empty()) {
            error = "no temporary folder";
            return false;
        }
        std::error_code code;
        program_ = folder_.path / "helmward";
        fs::copy_file(EnvironmentSetting("HELMWARD_BENCH_PROGRAM", HELMWARD_PROGRAM), program_, code);
        fs::permissions(program_, fs::perms::owner_all, code);
        fs::create_directories(folder_.path / "Velkor.Pilot" / "data", code);
        fs::create_directories(Runtime(), code);
        fs::copy(charts, folder_.path / "Velkor.Pilot" / "data", fs::copy_options::recursive, code);
        if (code) {
            error = "the program or the charts cannot be copied: " + code.message();
            return false;
        }
        return true;
    }

    // The view and the rest of what the start reads, stored before each start (the program saves its view when it
    // ends).
    bool StoreSettings(const StoredView& view)
    {
        KeyValueTable store;
        // The agreement accepted: its form would cover the chart.
        const std::pair<const char*, const char*> settings[] = {
            {"ScreenSize", "15"},
            {"Agreement", "1"},
            {"ChartCenterX", view.longitude},
            {"ChartCenterY", view.latitude},
            {"ChartScale", view.scale},
        };
        bool written = store.OpenFile((folder_.path / "Velkor.Pilot" / ".velkor.cfg").string(), "config");
        for (const auto& [key, value] : settings) {
            written = written && store.Set(key, value);
        }
        store.Close();
        return written;
    }

    // A start of the program, with a frame log of its own (none of an earlier start's lines in it).
    std::unique_ptr<StartedProcess> Start() const
    {
        std::error_code code;
        fs::remove(FrameLog(), code);
        std::vector<std::string> environment = ChildEnvironment(Runtime());
        environment.push_back("SDL_VIDEODRIVER=x11");
        environment.push_back("HELMWARD_FRAME_LOG=" + FrameLog().string());
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        return std::make_unique<StartedProcess>(std::vector<std::string>{program_.string()}, environment);
    }

    fs::path Runtime() const { return folder_.path / "runtime"; }
    fs::path FrameLog() const { return folder_.path / "frames.log"; }

private:
    TemporaryFolder folder_;
    fs::path program_;
};

struct StartFigures {
    double windowMs = 0.0;
    double firstMs = 0.0;
    double settledMs = 0.0;
    double cpuMs = 0.0;
};

StartClock::time_point LogTime(const PaintRecord& record)
{
    return StartClock::time_point(
        std::chrono::duration_cast<StartClock::duration>(std::chrono::nanoseconds(record.time)));
}

// One start of the program: its window, first whole chart and settled chart.
bool MeasureStart(const ProgramFolder& folder, ScreenBand& band, StartFigures& figures, std::string& error)
{
    const std::vector<uint32_t> before = band.Read();
    std::unique_ptr<StartedProcess> program = folder.Start();
    if (!program->Started()) {
        error = "the program did not start";
        return false;
    }
    FrameLogReader log(folder.FrameLog());
    const StartClock::time_point zero = program->started;
    bool windowSeen = false;
    bool firstSeen = false;
    std::string lastImage;
    StartClock::time_point lastChange;
    StartClock::time_point lastArrival;
    for (;;) {
        const StartClock::time_point now = StartClock::now();
        if (!program->Running()) {
            error = "the program ended during its start";
            return false;
        }
        if (!firstSeen && now - zero > kFirstChartLimit) {
            error = "no whole chart was presented";
            return false;
        }
        if (firstSeen && (now - lastArrival > kSettleQuiet || now - zero > kSettleLimit)) {
            break;
        }
        if (!windowSeen) {
            if (band.Read() != before) {
                windowSeen = true;
                figures.windowMs = Milliseconds(StartClock::now() - zero);
            }
        }
        for (const PaintRecord& record : log.ReadNew()) {
            if (record.chart != '1') {
                continue;
            }
            if (!firstSeen && record.presented) {
                firstSeen = true;
                figures.firstMs = Milliseconds(LogTime(record) - zero);
                lastChange = LogTime(record);
                lastArrival = StartClock::now();
                figures.cpuMs = program->CpuMilliseconds();
            }
            // A whole chart whose image differs from the last one's (a line without a fingerprint tells nothing of
            // the image: the picture was replaced before it was taken, and the next paint shows the new one).
            if (firstSeen && !record.fingerprint.empty() && record.fingerprint != lastImage) {
                lastImage = record.fingerprint;
                lastChange = LogTime(record);
                lastArrival = StartClock::now();
                figures.cpuMs = program->CpuMilliseconds();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    figures.settledMs = Milliseconds(lastChange - zero);
    program->Stop();
    return true;
}

// One start of the bare client: the time until its colour fills the band.
bool MeasureBareClient(ScreenBand& band, double& milliseconds, std::string& error)
{
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%06X", kBareColour);
    TemporaryFolder runtime;
    StartedProcess client({HELMWARD_BARE_X_CLIENT, colour}, ChildEnvironment(runtime.path));
    if (!client.Started()) {
        error = "the bare client did not start";
        return false;
    }
    const auto deadline = client.started + std::chrono::seconds(30);
    for (;;) {
        const std::vector<uint32_t> pixels = band.Read();
        if (!pixels.empty() &&
            std::all_of(pixels.begin(), pixels.end(), [](uint32_t pixel) { return pixel == kBareColour; })) {
            milliseconds = Milliseconds(StartClock::now() - client.started);
            break;
        }
        if (!client.Running() || StartClock::now() > deadline) {
            error = "the bare client showed nothing";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    client.Stop();
    return true;
}

void BM_StartBareXClient(benchmark::State& state)
{
    std::string error;
    ScreenBand* band = SharedBand(error);
    if (band == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        double milliseconds = 0.0;
        if (!MeasureBareClient(*band, milliseconds, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::fprintf(stderr, "bare X client start %zu: mapped and painted %.0f ms\n", times.size() + 1, milliseconds);
        times.push_back(milliseconds);
        state.SetIterationTime(milliseconds / 1000.0);
    }
    state.counters["paint_ms"] = Median(times);
}
BENCHMARK(BM_StartBareXClient)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(StartsPerBenchmark());

void RunStarts(benchmark::State& state, const char* name, const StoredView& view)
{
    std::string error;
    ScreenBand* band = SharedBand(error);
    ProgramFolder folder;
    if (band == nullptr || !folder.Make(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    StartFigures figures;
    if (!folder.StoreSettings(view) || !MeasureStart(folder, *band, figures, error)) {
        state.SkipWithError(error.empty() ? "the settings store cannot be written" : error.c_str());
        return;
    }
    std::vector<double> window;
    std::vector<double> first;
    std::vector<double> settled;
    std::vector<double> cpu;
    for (auto _ : state) {
        if (!folder.StoreSettings(view) || !MeasureStart(folder, *band, figures, error)) {
            state.SkipWithError(error.empty() ? "the settings store cannot be written" : error.c_str());
            return;
        }
        std::fprintf(stderr, "%s start %zu: window %.0f ms, first whole chart %.0f ms, settled %.0f ms, CPU %.0f ms\n",
                     name, first.size() + 1, figures.windowMs, figures.firstMs, figures.settledMs, figures.cpuMs);
        window.push_back(figures.windowMs);
        first.push_back(figures.firstMs);
        settled.push_back(figures.settledMs);
        cpu.push_back(figures.cpuMs);
        state.SetIterationTime(figures.firstMs / 1000.0);
    }
    state.counters["window_ms"] = Median(window);
    state.counters["first_ms"] = Median(first);
    state.counters["settled_ms"] = Median(settled);
    state.counters["cpu_ms"] = Median(cpu);
}

void BM_StartChart1View(benchmark::State& state)
{
    RunStarts(state, "Chart 1 view", StoredView{"-5.067", "15.075", "60000"});
}
BENCHMARK(BM_StartChart1View)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(StartsPerBenchmark());

void BM_StartHarbourView(benchmark::State& state)
{
    RunStarts(state, "harbour view", StoredView{"-5.067", "15.11", "25000"});
}
BENCHMARK(BM_StartHarbourView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(StartsPerBenchmark());

}  // namespace
}  // namespace Velkor
