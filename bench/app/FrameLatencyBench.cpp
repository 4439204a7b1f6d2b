// The time from a pan or zoom input to the screen, measured on the running program under an X server (run it under
// xvfb-run): per kind of input, the time to the first changed frame and the time to the frame with the new chart,
// with no targets and with 500 replayed targets on the chart, beside a bare X client that answers each input with one
// full-screen put (bench/app/bare/BareXClient.cpp), the least any program can take here.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" build-rel/bench/app/bench_app
//
// How the frames are timed: the program and the bare client append a line to a frame log (HELMWARD_FRAME_LOG,
// app/FrameLog.h) at the end of every paint, once the X server has taken the frame, with the monotonic time, whether
// the frame was presented, and whether it showed the finished chart of the view's transform or the old picture moved
// or scaled in its place (a stand-in) while the new chart was being drawn, with that transform. For every input the
// benchmark takes the time just before it sends the input through the X server's test extension, then reads the log:
// - first: the first presented frame of a transform other than the one shown before the input;
// - settled: the first frame that shows the finished chart of such a transform (the new chart);
// - a stand-in shown first counts as a placeholder, and the time from it to the new chart is how long it was held.
// Between inputs the benchmark waits for the new chart and then 300 ms more (the render's work after the hand-over).
//
// The inputs, 40 of each kind, from the stored Chart 1 view (1:60000 over the compiled ECDIS Chart 1 cells, 15-inch
// screen), the program started anew for each benchmark:
// - pan_key: the right arrow key (the chart moves 100 pixels), always in one direction, so that no pan comes back to
//   tiles just drawn. The Chart 1 plate is about as wide as the screen at this scale, so the pans go in sweeps of
//   eight; between sweeps the view goes back left and one wheel notch (all of it not measured) takes it to a scale
//   no input has shown, whose tiles the raster cache does not hold.
// - wheel: one wheel notch at the middle of the screen, in and out in turn (factors 1.1 and 0.9, so every notch
//   comes to a new scale).
// - zoom_key: 'Z' and 'X' in turn (twice and half the scale); before each one wheel notch, not measured, so that the
//   zoom does not come back to a scale whose tiles are cached.
// The targets: a recording of 500 ships (bench/app/fleet/FleetRecording.h) around the view's middle, served in a loop
// by the replay tool on a loopback port to the program's network position source. With targets the program draws
// its target layer in the bands the layer chooses (bands:0) and, in the next case, in one band (bands:1: the
// environment variable HELMWARD_DRAWING_BANDS=1, render/BandWorkers.h); a HELMWARD_DRAWING_BANDS of the benchmark's
// own environment is not handed on.
//
// Counters (milliseconds unless said): first_ms and settled_ms the medians, settled_p90_ms and settled_max_ms,
// placeholders the number of inputs that showed a stand-in first, held_max_ms the longest a stand-in stayed on the
// screen before the new chart, frames the mean number of frames presented per input up to the new chart. The manual
// time of each iteration is its settled time. HELMWARD_BENCH_PROGRAM names another program (a release build's),
// HELMWARD_BENCH_CHARTS another chart folder, HELMWARD_BENCH_INPUTS another number of inputs per benchmark;
// HELMWARD_BENCH_EACH=1 prints every input's times.
#include <fcntl.h>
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
#include <optional>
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
#ifdef HELMWARD_NMEA_REPLAY
#include "bench/app/fleet/FleetRecording.h"
#endif

extern char** environ;

namespace Velkor {
namespace {

namespace fs = std::filesystem;
using XvfbSession::Clock;
using XvfbSession::Program;

#ifdef HELMWARD_CHART1_DIR
constexpr const char* kDefaultCharts = HELMWARD_CHART1_DIR;
#else
constexpr const char* kDefaultCharts = "";
#endif

// The stored view: the middle of the Chart 1 plate at 1:60000.
constexpr const char* kViewLongitude = "-5.067";
constexpr const char* kViewLatitude = "15.075";
constexpr double kViewLongitudeDegrees = -5.067;
constexpr double kViewLatitudeDegrees = 15.075;
constexpr int kDefaultInputs = 40;
constexpr int kPansPerSweep = 8;
constexpr auto kAfterChart = std::chrono::milliseconds(300);
constexpr auto kInputLimit = std::chrono::seconds(20);

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::string Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

// HELMWARD_BENCH_EACH=1 prints every input's times on standard error.
bool ShowEachInput()
{
    return Setting("HELMWARD_BENCH_EACH", "") == "1";
}

int InputsPerBenchmark()
{
    const int inputs = std::atoi(Setting("HELMWARD_BENCH_INPUTS", "0").c_str());
    return inputs > 0 ? inputs : kDefaultInputs;
}

int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// What one input showed.
struct InputTimes {
    double first = 0.0;    // seconds from the input to the first frame of the new view
    double settled = 0.0;  // to the frame with the new chart
    double held = 0.0;     // how long a stand-in was shown before it (0 without one)
    bool placeholder = false;
    int frames = 0;  // frames presented up to the new chart
};

// A program on the X server with a display connection of the benchmark's own: the helmward program over the chart
// folder (with or without replayed targets), or the bare client.
class Session {
public:
    // The kind of client and, for the program, the number of replayed targets and the bands it draws the target
    // layer in (0: its own choice).
    bool Start(bool bare, size_t targets, int bands, std::string& error)
    {
        bare_ = bare;
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            error = "no X display; run the benchmark under xvfb-run";
            return false;
        }
        XSetErrorHandler(&IgnoreXErrors);
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        height_ = DisplayHeight(display_, DefaultScreen(display_));
        char folder[] = "/tmp/helmward-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            error = "no temporary folder";
            return false;
        }
        folder_ = folder;
        std::error_code code;
        fs::create_directories(folder_ / "runtime", code);
        log_ = std::make_unique<FrameLogReader>(folder_ / "frames.log");

        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("XDG_RUNTIME_DIR=", 0) != 0 && text.rfind("TMPDIR=", 0) != 0 &&
                text.rfind("HELMWARD_FRAME_LOG=", 0) != 0 &&
                text.rfind("HELMWARD_DRAWING_BANDS=", 0) != 0) {
                environment.push_back(text);
            }
        }
        environment.push_back("XDG_RUNTIME_DIR=" + (folder_ / "runtime").string());
        environment.push_back("TMPDIR=" + (folder_ / "runtime").string());  // where a start also looks for a lock
        environment.push_back("HELMWARD_LOOPBACK_ONLY=1");
        environment.push_back("HELMWARD_FRAME_LOG=" + (folder_ / "frames.log").string());
        environment.push_back("SDL_VIDEODRIVER=x11");
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        if (bands > 0) {
            environment.push_back("HELMWARD_DRAWING_BANDS=" + std::to_string(bands));
        }

        std::vector<std::string> words;
        if (bare) {
            words.push_back(HELMWARD_BARE_X_CLIENT);
        } else {
            if (!PrepareProgram(targets, environment, error)) {
                return false;
            }
            words.push_back((folder_ / "helmward").string());
        }
        program_ = std::make_unique<Program>(words, environment);
        if (!program_->Started()) {
            error = "the program did not start";
            return false;
        }
        // Shown and painted: a finished chart (every picture of the bare client is one).
        if (!WaitForFinished(std::chrono::seconds(120))) {
            error = "the program showed no chart";
            return false;
        }
        if (targets > 0) {
            // Every target has reported (those at anchor every 10 s) and is drawn.
            Pause(std::chrono::seconds(12));
        }
        Pause(std::chrono::seconds(1));
        return true;
    }

    ~Session()
    {
        for (std::unique_ptr<Program>* process : {&program_, &replay_}) {
            if (*process != nullptr && (*process)->Running()) {
                (*process)->Signal(SIGTERM);
                (*process)->WaitForExit(std::chrono::seconds(30));
            }
            process->reset();
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        log_.reset();
        if (!folder_.empty()) {
            std::error_code code;
            fs::remove_all(folder_, code);
        }
    }

    // Sends the input and times it (false when no new chart came within the limit), then waits a little more.
    bool Measure(const std::function<void()>& input, InputTimes& times)
    {
        Collect();
        const int64_t sent = NowNanoseconds();
        input();
        XSync(display_, False);
        const int64_t deadline = sent + std::chrono::nanoseconds(kInputLimit).count();
        times = InputTimes{};
        std::optional<int64_t> first;
        std::optional<int64_t> placeholder;
        size_t seen = records_.size();
        for (;;) {
            Collect();
            for (; seen < records_.size(); ++seen) {
                const PaintRecord& record = records_[seen];
                const bool newView = bare_ ? record.time >= sent : record.transform != shownTransform_;
                if (!newView || record.chart == '-') {
                    continue;
                }
                if (record.presented) {
                    ++times.frames;
                    if (!first) {
                        first = record.time;
                    }
                }
                if (record.chart == '1') {
                    times.first = static_cast<double>((first ? *first : record.time) - sent) * 1e-9;
                    times.settled = static_cast<double>(record.time - sent) * 1e-9;
                    if (placeholder) {
                        times.placeholder = true;
                        times.held = static_cast<double>(record.time - *placeholder) * 1e-9;
                    }
                    shownTransform_ = record.transform;
                    Pause(kAfterChart);
                    return true;
                }
                if (record.presented && !placeholder) {
                    placeholder = record.time;
                }
            }
            if (NowNanoseconds() > deadline || !program_->Running()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    // An input that is not measured: sent, and waited for until its new chart is there.
    bool Unmeasured(const std::function<void()>& input)
    {
        InputTimes ignored;
        return Measure(input, ignored);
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
    // The program's folder beside the session's: the program copied (its working folder is its own folder), the
    // charts, the settings, and for targets the recording and the replay on a loopback port.
    bool PrepareProgram(size_t targets, const std::vector<std::string>& environment, std::string& error)
    {
        const std::string charts = Setting("HELMWARD_BENCH_CHARTS", kDefaultCharts);
        if (charts.empty() || !fs::exists(fs::path(charts) / "cells.cat")) {
            error = "no chart folder (HELMWARD_BENCH_CHARTS, or build chart1_charts)";
            return false;
        }
        std::error_code code;
        const fs::path executable = folder_ / "helmward";
        fs::copy_file(Setting("HELMWARD_BENCH_PROGRAM", HELMWARD_PROGRAM), executable, code);
        fs::permissions(executable, fs::perms::owner_all, code);
        fs::create_directories(folder_ / "Velkor.Pilot" / "data", code);
        fs::copy(charts, folder_ / "Velkor.Pilot" / "data", fs::copy_options::recursive, code);
        // The agreement accepted: its form would cover the chart, take the wheel and hold the timer's paint back.
        std::vector<std::pair<std::string, std::string>> settings = {
            {"ScreenSize", "15"},
            {"Agreement", "1"},
            {"ChartCenterX", kViewLongitude},
            {"ChartCenterY", kViewLatitude},
            {"ChartScale", "60000"},
        };
        if (targets > 0) {
            std::string port;
            if (!StartReplay(targets, environment, port, error)) {
                return false;
            }
            settings.insert(settings.end(),
                            {{"PosDev", "1"}, {"WifiHost", "127.0.0.1"}, {"WifiPort", port}, {"AisEnabled", "0"}});
        }
        KeyValueTable store;
        bool written = store.OpenFile((folder_ / "Velkor.Pilot" / ".velkor.cfg").string(), "config");
        for (const auto& [key, value] : settings) {
            written = written && store.Set(key, value);
        }
        if (!written) {
            error = "the settings store cannot be written";
            return false;
        }
        store.Close();
        return true;
    }

    bool StartReplay(size_t targets, const std::vector<std::string>& environment, std::string& port, std::string& error)
    {
#ifdef HELMWARD_NMEA_REPLAY
        FleetRecordingOptions options;
        options.targets = targets;
        options.longitude = kViewLongitudeDegrees;
        options.latitude = kViewLatitudeDegrees;
        const fs::path recording = folder_ / "fleet.nmea";
        std::ofstream(recording, std::ios::binary) << BuildFleetRecording(options);
        int out[2];
        if (::pipe(out) != 0) {
            error = "no pipe";
            return false;
        }
        replay_ = std::make_unique<Program>(std::vector<std::string>{HELMWARD_NMEA_REPLAY, "--tcp", "0", "--loop",
                                                                     "--wait-seconds", "120", recording.string()},
                                            environment, out);
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(out[0]);
        if (line.rfind("tcp ", 0) != 0) {
            error = "the replay tool gave no port";
            return false;
        }
        port = line.substr(4);
        return true;
#else
        (void)targets;
        (void)environment;
        (void)port;
        error = "replayed targets need a build with the tests (the AIS writers) and the replay tool";
        return false;
#endif
    }

    void Collect()
    {
        for (PaintRecord& record : log_->ReadNew()) {
            records_.push_back(std::move(record));
        }
    }

    // Waits for a finished chart; its transform is the one shown.
    bool WaitForFinished(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline && program_->Running()) {
            Collect();
            for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
                if (it->chart == '1') {
                    shownTransform_ = it->transform;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Pause(std::chrono::milliseconds time)
    {
        std::this_thread::sleep_for(time);
        Collect();
        // The last finished chart is what the screen shows now (targets may have moved meanwhile).
        for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
            if (it->chart == '1') {
                shownTransform_ = it->transform;
                break;
            }
        }
    }

    Display* display_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool bare_ = false;
    fs::path folder_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<Program> replay_;
    std::unique_ptr<FrameLogReader> log_;
    std::vector<PaintRecord> records_;
    std::string shownTransform_;
};

// One session at a time: only one program can own the screen (and the program runs as a single instance).
std::unique_ptr<Session>& CurrentSession()
{
    static std::unique_ptr<Session> session;
    return session;
}

std::unique_ptr<Session> StartSession(bool bare, size_t targets, int bands, std::string& error)
{
    auto session = std::make_unique<Session>();
    if (!session->Start(bare, targets, bands, error)) {
        session.reset();
    }
    return session;
}

enum class Input { PanKey, Wheel, ZoomKey };

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// One benchmark: a new session, then the inputs one by one.
void RunInputs(benchmark::State& state, bool bare, Input kind)
{
    const auto targets = static_cast<size_t>(state.range(0));
    const int bands = bare ? 0 : static_cast<int>(state.range(1));
    std::unique_ptr<Session>& session = CurrentSession();
    session.reset();
    std::string error;
    session = StartSession(bare, targets, bands, error);
    if (session == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    Session& s = *session;
    std::vector<double> first;
    std::vector<double> settled;
    double heldMax = 0.0;
    int64_t placeholders = 0;
    int64_t frames = 0;
    int count = 0;
    bool ok = true;
    for (auto _ : state) {
        const bool forward = count % 2 == 0;
        state.PauseTiming();
        // The inputs before the measured one, which bring the view to ground no input has shown.
        if (kind == Input::PanKey && count > 0 && count % kPansPerSweep == 0) {
            for (int i = 0; i < kPansPerSweep && ok; ++i) {
                ok = s.Unmeasured([&] { s.Key(XK_Left); });
            }
            const unsigned notch = (count / kPansPerSweep) % 2 == 1 ? 4u : 5u;
            ok = ok && s.Unmeasured([&] { s.Wheel(notch); });
        }
        if (kind == Input::ZoomKey) {
            ok = ok && s.Unmeasured([&] { s.Wheel(forward ? 4u : 5u); });
        }
        state.ResumeTiming();
        InputTimes times;
        ok = ok && s.Measure(
                       [&] {
                           switch (kind) {
                           case Input::PanKey: s.Key(XK_Right); break;
                           case Input::Wheel: s.Wheel(forward ? 4u : 5u); break;
                           case Input::ZoomKey: s.Key(forward ? XK_z : XK_x); break;
                           }
                       },
                       times);
        if (!ok) {
            state.SkipWithError("no new chart came after an input");
            break;
        }
        state.SetIterationTime(times.settled);
        if (ShowEachInput()) {
            const char* what = kind == Input::PanKey ? "pan key" : kind == Input::Wheel ? "wheel" : "zoom key";
            std::fprintf(stderr,
                         "%s, %s, %zu targets, input %d: first %.2f ms, settled %.2f ms, held %.2f ms, %d frames\n",
                         bare ? "bare client" : "program", what, targets, count, times.first * 1000.0,
                         times.settled * 1000.0, times.held * 1000.0, times.frames);
        }
        first.push_back(times.first * 1000.0);
        settled.push_back(times.settled * 1000.0);
        heldMax = std::max(heldMax, times.held * 1000.0);
        placeholders += times.placeholder ? 1 : 0;
        frames += times.frames;
        ++count;
    }
    session.reset();
    if (count > 0) {
        state.counters["first_ms"] = Median(first);
        state.counters["settled_ms"] = Median(settled);
        state.counters["settled_p90_ms"] = Percentile(settled, 0.9);
        state.counters["settled_max_ms"] = *std::max_element(settled.begin(), settled.end());
        state.counters["placeholders"] = static_cast<double>(placeholders);
        state.counters["held_max_ms"] = heldMax;
        state.counters["frames"] = static_cast<double>(frames) / count;
    }
}

void BM_BareClient(benchmark::State& state, Input kind)
{
    RunInputs(state, true, kind);
}

void BM_ProgramFrames(benchmark::State& state, Input kind)
{
    RunInputs(state, false, kind);
}

// Every input kind is timed by hand, per input, over the same number of inputs; the argument is the number of
// replayed targets.
void PerInput(benchmark::internal::Benchmark* run)
{
    run->ArgName("targets")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(InputsPerBenchmark());
}

// The program's cases: with no targets, and with 500 targets in the bands the target layer chooses (bands:0) and
// then in one band (bands:1, through HELMWARD_DRAWING_BANDS), one right after the other for each input.
void ProgramCases(benchmark::internal::Benchmark* run)
{
    run->ArgNames({"targets", "bands"})
        ->Args({0, 0})
        ->Args({500, 0})
        ->Args({500, 1})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(InputsPerBenchmark());
}

// The bare client answers keys and buttons alike; its zoom key is a key like the pan key.
BENCHMARK_CAPTURE(BM_BareClient, pan_key, Input::PanKey)->Arg(0)->Apply(PerInput);
BENCHMARK_CAPTURE(BM_BareClient, wheel, Input::Wheel)->Arg(0)->Apply(PerInput);

BENCHMARK_CAPTURE(BM_ProgramFrames, pan_key, Input::PanKey)->Apply(ProgramCases);
BENCHMARK_CAPTURE(BM_ProgramFrames, wheel, Input::Wheel)->Apply(ProgramCases);
BENCHMARK_CAPTURE(BM_ProgramFrames, zoom_key, Input::ZoomKey)->Apply(ProgramCases);

}  // namespace
}  // namespace Velkor
