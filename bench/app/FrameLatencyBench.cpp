// The time from a pan or zoom input to the next frame the running program presents, measured from outside through
// the X server: the benchmark starts the helmward program on the display it runs on (run it under xvfb-run) over a
// chart folder, waits until the chart has settled, then per iteration sends one input through the X server's test
// extension and polls a band of the screen until it changes (the first presented frame showing the move), and
// until it has stopped changing for 400 ms (the frame with the chart rendered anew; the time of its last change).
// Inputs alternate direction (right/left arrow, wheel notch in/out), so the chart stays in place.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-test/bench/app/bench_app
//
// HELMWARD_BENCH_PROGRAM names another program (a release build's), HELMWARD_BENCH_CHARTS another chart folder.
// Times are wall-clock milliseconds per input (manual time). The band is read through a shared-memory image where
// the server offers one (one request, no copy through the socket) and compared as raw bytes, so that a poll takes
// a fraction of a millisecond even on a loaded machine; counter `poll_ms` gives the mean time of one poll, counter
// `frames` the mean number of different pictures the band showed per input (1: the new chart in one present).
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/KeyValueTable.h"
#include "tests/app/xvfb/ProgramProcess.h"

// Xlib last: its macros clash with names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace Velkor {
namespace {

namespace fs = std::filesystem;
using XvfbSession::Clock;
using XvfbSession::Program;
using XvfbSession::WaitFor;

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::string Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

#ifdef HELMWARD_CHART1_DIR
constexpr const char* kDefaultCharts = HELMWARD_CHART1_DIR;
#else
constexpr const char* kDefaultCharts = "";
#endif

// The program on the chart folder, with a display connection of the benchmark's own.
class Session {
public:
    bool Start(std::string& error)
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            error = "no X display; run the benchmark under xvfb-run";
            return false;
        }
        XSetErrorHandler(&IgnoreXErrors);
        root_ = DefaultRootWindow(display_);
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        height_ = DisplayHeight(display_, DefaultScreen(display_));
        AttachShared();
        const std::string charts = Setting("HELMWARD_BENCH_CHARTS", kDefaultCharts);
        if (charts.empty() || !fs::exists(fs::path(charts) / "cells.cat")) {
            error = "no chart folder (HELMWARD_BENCH_CHARTS, or build chart1_charts)";
            return false;
        }
        char folder[] = "/tmp/helmward-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            error = "no temporary folder";
            return false;
        }
        folder_ = folder;
        std::error_code code;
        const fs::path executable = folder_ / "helmward";
        fs::copy_file(Setting("HELMWARD_BENCH_PROGRAM", HELMWARD_PROGRAM), executable, code);
        fs::permissions(executable, fs::perms::owner_all, code);
        fs::create_directories(folder_ / "Velkor.Pilot" / "data", code);
        fs::create_directories(folder_ / "runtime", code);
        fs::copy(charts, folder_ / "Velkor.Pilot" / "data", fs::copy_options::recursive, code);
        // The agreement accepted: its form would cover the chart, take the wheel and hold the timer's paint back.
        KeyValueTable store;
        const std::pair<const char*, const char*> settings[] = {
            {"ScreenSize", "15"},       {"Agreement", "1"},      {"ChartCenterX", "-5.067"},
            {"ChartCenterY", "15.075"}, {"ChartScale", "60000"},
        };
        bool written = store.OpenFile((folder_ / "Velkor.Pilot" / ".velkor.cfg").string(), "config");
        for (const auto& [key, value] : settings) {
            written = written && store.Set(key, value);
        }
        if (!written) {
            error = "the settings store cannot be written";
            return false;
        }
        store.Close();
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("XDG_RUNTIME_DIR=", 0) != 0) {
                environment.push_back(text);
            }
        }
        environment.push_back("XDG_RUNTIME_DIR=" + (folder_ / "runtime").string());
        environment.push_back("HELMWARD_LOOPBACK_ONLY=1");
        environment.push_back("SDL_VIDEODRIVER=x11");
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        program_ = std::make_unique<Program>(executable.string(), environment);
        if (!program_->Started()) {
            error = "the program did not start";
            return false;
        }
        // Shown and painted: the band shows more than one colour.
        if (!WaitFor([&] { return !program_->Running() || ShowsMoreThanOneColour(Band()); },
                     std::chrono::seconds(120)) ||
            !program_->Running()) {
            error = "the program showed no chart";
            return false;
        }
        Settle();
        return true;
    }

    ~Session()
    {
        if (program_ != nullptr && program_->Running()) {
            program_->Signal(SIGTERM);
            program_->WaitForExit(std::chrono::seconds(30));
        }
        program_.reset();
        ReleaseShared();
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        if (!folder_.empty()) {
            std::error_code code;
            fs::remove_all(folder_, code);
        }
    }

    // A band of 64 rows across the middle of the screen: its pixels' bytes as the server holds them.
    std::vector<uint8_t> Band()
    {
        const Clock::time_point start = Clock::now();
        std::vector<uint8_t> band = ReadBand();
        pollSeconds_ += std::chrono::duration<double>(Clock::now() - start).count();
        ++polls_;
        return band;
    }
    // The mean time of one poll since the last call, milliseconds.
    double TakeMeanPollMs()
    {
        const double mean = polls_ > 0 ? pollSeconds_ / static_cast<double>(polls_) * 1000.0 : 0.0;
        pollSeconds_ = 0.0;
        polls_ = 0;
        return mean;
    }

    // Waits until the band has not changed for the quiet time, from the band last seen (or read now); the time of
    // its last change (or of the call), and with changes, how often it changed meanwhile.
    Clock::time_point Settle(std::vector<uint8_t> last = {}, int* changes = nullptr,
                             std::chrono::milliseconds quiet = std::chrono::milliseconds(400))
    {
        if (last.empty()) {
            last = Band();
        }
        Clock::time_point changed = Clock::now();
        const auto deadline = changed + std::chrono::seconds(30);
        while (Clock::now() - changed < quiet && Clock::now() < deadline) {
            std::vector<uint8_t> now = Band();
            if (now != last) {
                changed = Clock::now();
                last = std::move(now);
                if (changes != nullptr) {
                    ++*changes;
                }
            }
        }
        return changed;
    }

    // Sends the input and measures: the first change of the band and the last one before it settles, in seconds
    // after the input was flushed to the server, and how many different pictures the band showed (the presented
    // frames that reached it; one when the input's new chart came in one frame).
    bool Measure(const std::function<void()>& input, double& first, double& settled, int& frames)
    {
        const std::vector<uint8_t> before = Band();
        input();
        XSync(display_, False);
        const Clock::time_point sent = Clock::now();
        const auto deadline = sent + std::chrono::seconds(10);
        std::vector<uint8_t> seen = Band();
        while (seen == before) {
            if (Clock::now() > deadline || !program_->Running()) {
                return false;
            }
            seen = Band();
        }
        first = std::chrono::duration<double>(Clock::now() - sent).count();
        frames = 1;
        settled = std::chrono::duration<double>(Settle(std::move(seen), &frames) - sent).count();
        return true;
    }

    void Key(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    void Wheel(unsigned button)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), width_ / 2, height_ / 2, CurrentTime);
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }

private:
    static constexpr int kBandRows = 64;

    int BandTop() const { return height_ / 2 - kBandRows / 2; }

    // A shared-memory image of the band's size, when the server offers the extension and the segment can be had.
    void AttachShared()
    {
        if (XShmQueryExtension(display_) == False) {
            return;
        }
        const int screen = DefaultScreen(display_);
        shared_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                  static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr, &segment_,
                                  static_cast<unsigned>(width_), kBandRows);
        if (shared_ == nullptr) {
            return;
        }
        segment_.shmid =
            ::shmget(IPC_PRIVATE, static_cast<size_t>(shared_->bytes_per_line) * kBandRows, IPC_CREAT | 0600);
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
            ReleaseShared();
        }
    }

    void ReleaseShared()
    {
        if (shared_ == nullptr) {
            return;
        }
        XShmDetach(display_, &segment_);
        XSync(display_, False);
        ::shmdt(segment_.shmaddr);
        shared_->data = nullptr;
        XDestroyImage(shared_);
        shared_ = nullptr;
    }

    std::vector<uint8_t> ReadBand()
    {
        if (shared_ != nullptr && XShmGetImage(display_, root_, shared_, 0, BandTop(), AllPlanes) != False) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(shared_->data);
            return std::vector<uint8_t>(bytes, bytes + static_cast<ptrdiff_t>(shared_->bytes_per_line) * kBandRows);
        }
        XImage* image =
            XGetImage(display_, root_, 0, BandTop(), static_cast<unsigned>(width_), kBandRows, AllPlanes, ZPixmap);
        std::vector<uint8_t> band;
        if (image == nullptr) {
            return band;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(image->data);
        band.assign(bytes, bytes + static_cast<ptrdiff_t>(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return band;
    }

    // True when the band's 32-bit pixels show two colours (the padding byte aside).
    static bool ShowsMoreThanOneColour(const std::vector<uint8_t>& band)
    {
        if (band.size() < 8) {
            return false;
        }
        uint32_t first = 0;
        std::memcpy(&first, band.data(), 4);
        for (size_t at = 4; at + 4 <= band.size(); at += 4) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, band.data() + at, 4);
            if (((pixel ^ first) & 0xFFFFFFu) != 0) {
                return true;
            }
        }
        return false;
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
    fs::path folder_;
    std::unique_ptr<Program> program_;
    XImage* shared_ = nullptr;
    XShmSegmentInfo segment_{};
    double pollSeconds_ = 0.0;
    int64_t polls_ = 0;
};

Session* SharedSession(std::string& error)
{
    static std::string startError;
    static std::unique_ptr<Session> session = [] {
        auto made = std::make_unique<Session>();
        if (!made->Start(startError)) {
            made.reset();
        }
        return made;
    }();
    error = startError;
    return session.get();
}

// One benchmark per kind of input; the manual time is the first presented frame, the counters also give the time
// to the settled (re-rendered) frame.
void RunInputs(benchmark::State& state, const std::function<void(Session&, bool)>& input)
{
    std::string error;
    Session* session = SharedSession(error);
    if (session == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    session->TakeMeanPollMs();
    bool forward = true;
    double settledTotal = 0.0;
    double settledMax = 0.0;
    int64_t framesTotal = 0;
    int64_t count = 0;
    for (auto _ : state) {
        double first = 0.0;
        double settled = 0.0;
        int frames = 0;
        if (!session->Measure([&] { input(*session, forward); }, first, settled, frames)) {
            state.SkipWithError("the screen did not change after the input");
            return;
        }
        forward = !forward;
        state.SetIterationTime(first);
        settledTotal += settled;
        settledMax = std::max(settledMax, settled);
        framesTotal += frames;
        ++count;
    }
    if (count > 0) {
        state.counters["settled_ms"] = settledTotal / static_cast<double>(count) * 1000.0;
        state.counters["settled_max_ms"] = settledMax * 1000.0;
        state.counters["poll_ms"] = session->TakeMeanPollMs();
        state.counters["frames"] = static_cast<double>(framesTotal) / static_cast<double>(count);
    }
}

void BM_PanKeyToFrame(benchmark::State& state)
{
    RunInputs(state, [](Session& session, bool forward) { session.Key(forward ? XK_Right : XK_Left); });
}
BENCHMARK(BM_PanKeyToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WheelZoomToFrame(benchmark::State& state)
{
    RunInputs(state, [](Session& session, bool forward) { session.Wheel(forward ? 4u : 5u); });
}
BENCHMARK(BM_WheelZoomToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_KeyZoomToFrame(benchmark::State& state)
{
    RunInputs(state, [](Session& session, bool forward) { session.Key(forward ? XK_z : XK_x); });
}
BENCHMARK(BM_KeyZoomToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace Velkor
