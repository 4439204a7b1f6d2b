// What the scripted sessions of the helmward program on a virtual X server share: waiting with a limit, a started
// copy of the program, and a fixture that gives each run a folder of its own beside the test (a link to the program,
// whose working folder is made beside it, and a runtime folder for the single-instance lock), finds windows by their
// titles, reads the screen, writes screenshots and sends real input through the X server's test extension. A session
// waits for what it checks, never for time: the program's test reports (the chart it shows, a test key taken, a list
// loaded; tests/app/xvfb/ProgramReports.h), the pixels of the panel or form a step reads, stored values; every wait
// has a limit that only bounds a failure. Sleeps are left to the input itself (a press held, the steps of a drag).
// Every started program's standard error is kept in the run's folder: a test fails when one of them ended through
// Xlib's default error handler, and after any failure they are printed.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>

#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "platform/XWindowSystem.h"
#include "render/Image.h"
#include "tests/app/xvfb/ProgramProcess.h"
#include "tests/app/xvfb/ProgramReports.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace Velkor {
namespace XvfbSession {

namespace fs = std::filesystem;

constexpr const char* kMainTitle = "Helmward - Corvane";
constexpr const char* kScreenSizeTitle = "设置屏幕尺寸";
constexpr const char* kMessageCaption = "Helmward";
// Generous: the sanitised program loads the presentation library before it shows anything.
constexpr auto kStartLimit = std::chrono::seconds(90);
constexpr auto kEndLimit = std::chrono::seconds(60);
// How long a session waits for the program to report a state it checks (a chart drawn, a list loaded, a key taken):
// a bound on a failure, never a pause; generous for the sanitised program sharing two cores with other sessions.
constexpr auto kReportLimit = std::chrono::seconds(120);

// The crossing target's mean position over the crossing recording's minute (she runs west along 31°01'N): where the
// sessions over that recording centre the chart.
constexpr const char* kCrosserLongitude = "122.017824";
constexpr const char* kCrosserLatitude = "31.016667";
// The own ship's first fix in the crossing recording.
constexpr double kCrossingFixLongitude = 122.0;
constexpr double kCrossingFixLatitude = 31.0;
// The pixel of the sessions' 1280 × 800 screen with the stored 15-inch size, millimetres.
inline double FifteenInchPixelMm()
{
    return 25.4 * 15.0 / std::hypot(1280.0, 800.0);
}

inline int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// One channel of a 0xRRGGBB pixel (shift 16 red, 8 green, 0 blue).
inline int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// The pixel of a capture of the sessions' 1280 × 800 screen.
inline uint32_t PixelAt(const std::vector<uint32_t>& screen, int x, int y)
{
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(ScreenPlaces::kScreenWidth) + static_cast<size_t>(x);
    return at < screen.size() ? screen[at] : 0;
}

// Whether the pixel is the colour 0xRRGGBB to less than `tolerance` in every channel.
inline bool Near(uint32_t pixel, uint32_t colour, int tolerance = 0x18)
{
    return std::abs(Channel(pixel, 16) - Channel(colour, 16)) < tolerance &&
           std::abs(Channel(pixel, 8) - Channel(colour, 8)) < tolerance &&
           std::abs(Channel(pixel, 0) - Channel(colour, 0)) < tolerance;
}

// How a session clicks the running program: where the pointer rests after a click (off what the session reads), and,
// for a click made again until the screen shows its effect, how many clicks at most and how long each may take to
// show (a bound on a swallowed click, generous for a busy machine: a second click too early would undo a toggle).
struct ClickPace {
    int restX = 1200;
    int restY = 600;
    int attempts = 4;
    std::chrono::milliseconds changeLimit{20000};
};

class XvfbRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
        // The X server resets whenever its last client has gone (between two tests of a session) and refuses
        // connections for that moment: a display that is named is tried again, within a bound.
        const char* named = std::getenv("DISPLAY");
        if (display_ == nullptr && named != nullptr && *named != '\0') {
            WaitFor(
                [this] {
                    display_ = XOpenDisplay(nullptr);
                    return display_ != nullptr;
                },
                std::chrono::seconds(20));
        }
        if (display_ == nullptr) {
            GTEST_SKIP() << "no X display; run this test under xvfb-run";
        }
        XSetErrorHandler(&IgnoreXErrors);
        root_ = DefaultRootWindow(display_);
        screenWidth_ = DisplayWidth(display_, DefaultScreen(display_));
        screenHeight_ = DisplayHeight(display_, DefaultScreen(display_));

        work_ = fs::path(HELMWARD_WORK_DIR) / ("run-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        // Every started program's standard error is kept in the run's folder, for the checks of TearDown.
        ProgramErrors() = KeptProgramErrors{work_.string(), {}};
        executable_ = (work_ / "helmward").string();
        std::error_code error;
        fs::create_hard_link(ProgramPath(), executable_, error);
        if (error) {
            fs::copy_file(ProgramPath(), executable_, error);
        }
        ASSERT_FALSE(error) << error.message();
        // A short path, so the lock's socket name fits.
        char runtime[] = "/tmp/helmward-xvfb-XXXXXX";
        ASSERT_NE(::mkdtemp(runtime), nullptr);
        runtime_ = runtime;
    }

    void TearDown() override
    {
        CheckProgramErrors();
        // What the program last reported, beside a failure's messages.
        if (HasFailure() && !work_.empty()) {
            std::fprintf(stderr, "the program's last reports (%s):\n%s", ReportPath().c_str(),
                         Reports().Tail(24).c_str());
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        if (!runtime_.empty()) {
            fs::remove_all(runtime_);
        }
        if (!work_.empty()) {
            fs::remove_all(work_);
        }
    }

    // The standard error of every program the test started: no end went through Xlib's default error handler (its
    // "X Error of failed request" and exit), which the program's own handler keeps from ending it; after a failed
    // check, printed whole.
    void CheckProgramErrors()
    {
        const std::vector<KeptProgramErrors::Entry> files = std::move(ProgramErrors().files);
        ProgramErrors() = KeptProgramErrors{};
        std::vector<std::string> texts;
        for (const KeptProgramErrors::Entry& entry : files) {
            std::ifstream in(entry.file, std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            EXPECT_EQ(texts.back().find("X Error of failed request"), std::string::npos)
                << entry.executable << " went through Xlib's default error handler";
        }
        for (size_t i = 0; HasFailure() && i < files.size(); ++i) {
            const std::string& said = texts[i];
            std::fprintf(stderr, "standard error of %s (%s):\n%s%s", files[i].executable.c_str(), files[i].file.c_str(),
                         said.c_str(), said.empty() || said.back() == '\n' ? "" : "\n");
        }
    }

    // The program the run starts (linked into the run's folder).
    virtual std::string ProgramPath() const { return HELMWARD_PROGRAM; }

    virtual std::vector<std::string> Environment() const
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("XDG_RUNTIME_DIR=", 0) == 0 || text.rfind("TMPDIR=", 0) == 0 ||
                text.rfind("LSAN_OPTIONS=", 0) == 0 || text.rfind("ASAN_OPTIONS=", 0) == 0 ||
                text.rfind("HELMWARD_LOOPBACK_ONLY=", 0) == 0 || text.rfind("HELMWARD_TEST_REPORTS=", 0) == 0) {
                continue;
            }
            environment.push_back(text);
        }
        environment.push_back("XDG_RUNTIME_DIR=" + runtime_);
        // A start looks for another copy's lock in the temporary folder too: the session's own keeps the run apart
        // from the copies of other sessions and of the user.
        environment.push_back("TMPDIR=" + runtime_);
        environment.push_back("HELMWARD_LOOPBACK_ONLY=1");
        // The program reports what the session waits for (app/TestReports.h).
        environment.push_back("HELMWARD_TEST_REPORTS=" + ReportPath());
        environment.push_back("SDL_VIDEODRIVER=x11");
        // No leak check in the program: the windowing library's session-bus connection is never freed, and what
        // the bus library allocates for it comes without a stack to suppress it by. The shell's own code is leak
        // checked by its unit tests.
        environment.push_back("LSAN_OPTIONS=detect_leaks=0");
        environment.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
        return environment;
    }

    std::string StorePath() const { return (work_ / "Velkor.Pilot" / ".velkor.cfg").string(); }

    // The file the program's runs write their test reports to.
    std::string ReportPath() const { return (work_ / "helmward-reports.txt").string(); }
    ProgramReports Reports() const { return ProgramReports(ReportPath()); }
    // How many report lines the program's run has written so far: a step's reports come after it.
    size_t ReportCount(const Program& program) const { return Reports().RunLines(program.Pid()).size(); }

    // Waits until the run's last chart report satisfies the condition: the chart the screen shows then. The report,
    // or nothing when the limit passed or the program ended first.
    std::optional<ChartReport> WaitForChart(Program& program, const std::function<bool(const ChartReport&)>& wanted,
                                            std::chrono::milliseconds limit = kReportLimit)
    {
        std::optional<ChartReport> found;
        WaitFor(
            [&] {
                const std::optional<ChartReport> last = Reports().LastChart(program.Pid());
                if (last.has_value() && wanted(*last)) {
                    found = last;
                    return true;
                }
                return !program.Running();
            },
            limit);
        return found;
    }

    // Waits for the chart of a view that the program has finished drawing and shows: the run's last chart report
    // shows the view within `metres` of the centre (degrees) and at the scale.
    std::optional<ChartReport> WaitForView(Program& program, double longitude, double latitude, double scale,
                                           double metres = 1.0, std::chrono::milliseconds limit = kReportLimit)
    {
        return WaitForChart(
            program, [&](const ChartReport& chart) { return ShowsView(chart, longitude, latitude, scale, metres); },
            limit);
    }

    // Waits for `count` chart reports after the run's first `from` report lines: charts finished after a step, the
    // second one begun after it for certain. The last of them, or nothing at the limit.
    std::optional<ChartReport> WaitForChartsAfter(Program& program, size_t from, size_t count = 2,
                                                  std::chrono::milliseconds limit = kReportLimit)
    {
        return WaitForChart(
            program,
            [&](const ChartReport& last) {
                size_t after = 0;
                for (const ChartReport& chart : Reports().Charts(program.Pid())) {
                    after += chart.line >= from ? 1 : 0;
                }
                return last.line >= from && after >= count;
            },
            limit);
    }

    // Waits until the run has reported the line; its place among the run's lines, or nothing at the limit.
    std::optional<size_t> WaitForReport(Program& program, const std::string& line, size_t from = 0,
                                        std::chrono::milliseconds limit = kReportLimit)
    {
        std::optional<size_t> found;
        WaitFor(
            [&] {
                found = Reports().Find(program.Pid(), line, from);
                return found.has_value() || !program.Running();
            },
            limit);
        return found;
    }

    // The screen point of the position (degrees) on the chart of the reported view, the screen's middle its centre
    // (the 15-inch screen's pixels).
    std::pair<int, int> ScreenPointOf(const ChartReport& view, double longitude, double latitude) const
    {
        double dx = 0.0;
        double dy = 0.0;
        ScreenOffset(view, longitude, latitude, FifteenInchPixelMm(), dx, dy);
        return {static_cast<int>(std::lround(screenWidth_ / 2.0 + dx)),
                static_cast<int>(std::lround(screenHeight_ / 2.0 + dy))};
    }
    // The crossing target's mean position on that screen.
    std::pair<int, int> CrosserPoint(const ChartReport& view) const
    {
        return ScreenPointOf(view, std::atof(kCrosserLongitude), std::atof(kCrosserLatitude));
    }

    // Whether the main window covers the whole screen (at its top left, at its size).
    bool MainWindowFullScreen()
    {
        const Window main = FindWindow(kMainTitle);
        if (main == 0) {
            return false;
        }
        const XWindowAttributes attributes = Attributes(main);
        int x = -1;
        int y = -1;
        Window child = 0;
        XTranslateCoordinates(display_, main, root_, 0, 0, &x, &y, &child);
        return x == 0 && y == 0 && attributes.width == screenWidth_ && attributes.height == screenHeight_;
    }

    // The screen and the chart report of what it shows: captured while the main window covers the screen, between
    // two looks at the reports that find the same view of the screen's size, so that no new view was presented
    // meanwhile. The chart must be the second one reported since the window was seen covering the screen (a frame
    // presented before the program took the window's new size may still show: the layout of the whole screen in
    // the window's old size). With `from`, only charts reported after the run's first `from` report lines count:
    // ones drawn after a step. Nothing when no such chart was reported within the limit.
    struct ChartScreen {
        std::vector<uint32_t> pixels;
        ChartReport chart;
    };
    std::optional<ChartScreen> CaptureChart(Program& program, size_t from = 0,
                                            std::chrono::milliseconds limit = kReportLimit)
    {
        std::optional<ChartScreen> shown;
        std::optional<size_t> fullSince;
        WaitFor(
            [&] {
                if (!MainWindowFullScreen()) {
                    fullSince.reset();
                    return !program.Running();
                }
                if (!fullSince.has_value()) {
                    fullSince = ReportCount(program);
                }
                const std::vector<ChartReport> charts = Reports().Charts(program.Pid());
                size_t after = 0;
                for (const ChartReport& chart : charts) {
                    after += chart.line >= std::max(from, *fullSince) ? 1u : 0u;
                }
                if (after < 2 || charts.back().width != screenWidth_ || charts.back().height != screenHeight_) {
                    return !program.Running();
                }
                const ChartReport before = charts.back();
                std::vector<uint32_t> pixels = CaptureScreen();
                const std::optional<ChartReport> now = Reports().LastChart(program.Pid());
                if (now.has_value() && SameView(before, *now) && MainWindowFullScreen()) {
                    shown = ChartScreen{std::move(pixels), *now};
                    return true;
                }
                return !program.Running();
            },
            limit);
        return shown;
    }

    // The screen while the main window covers it and shows a chart of the reported view, for a view the program
    // reported once its screen was laid out at the window's size (the run's second chart or a later one): captured
    // between two looks at the run's reports that find the same last chart, of that view. Unlike CaptureChart it
    // needs no chart reported after it was called, so it also reads a program that draws nothing more. Nothing when
    // no such look came within the limit.
    std::optional<std::vector<uint32_t>> ScreenShowing(Program& program, const ChartReport& view,
                                                       std::chrono::milliseconds limit = kReportLimit)
    {
        std::optional<std::vector<uint32_t>> screen;
        WaitFor(
            [&] {
                const std::optional<ChartReport> before = Reports().LastChart(program.Pid());
                if (!before.has_value() || !SameView(*before, view) || !MainWindowFullScreen()) {
                    return !program.Running();
                }
                std::vector<uint32_t> pixels = CaptureScreen();
                const std::optional<ChartReport> after = Reports().LastChart(program.Pid());
                if (after.has_value() && after->image == before->image && MainWindowFullScreen()) {
                    screen = std::move(pixels);
                    return true;
                }
                return !program.Running();
            },
            limit);
        return screen;
    }

    void StoreScreenSize(const char* inches)
    {
        fs::create_directories(work_ / "Velkor.Pilot");
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        ASSERT_TRUE(store.Set("ScreenSize", inches));
        // The user agreement taken, so that it does not stand over the screen of the session.
        ASSERT_TRUE(store.Set("Agreement", "1"));
    }

#ifdef HELMWARD_NMEA_REPLAY
    // Starts the replay tool serving a recording in a loop on a free loopback port (its first output line names the
    // port); the port, or none when the tool said something else. pace replaces the loop by other options of the
    // tool (such as "--speed", "4").
    std::optional<std::string> StartRecordingReplay(std::optional<Program>& replay, const std::string& recording,
                                                    const std::vector<std::string>& pace = {"--loop"})
    {
        int out[2];
        if (pipe(out) != 0) {
            return std::nullopt;
        }
        std::vector<std::string> words{HELMWARD_NMEA_REPLAY, "--tcp", "0", "--wait-seconds", "120"};
        words.insert(words.end(), pace.begin(), pace.end());
        words.push_back(recording);
        replay.emplace(words, Environment(), out);
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(out[0]);
        if (line.rfind("tcp ", 0) != 0) {
            return std::nullopt;
        }
        return line.substr(4);
    }

#ifdef HELMWARD_CROSSING_NMEA
    // The crossing recording served as above.
    std::optional<std::string> StartCrossingReplay(std::optional<Program>& replay)
    {
        return StartRecordingReplay(replay, HELMWARD_CROSSING_NMEA);
    }
#endif
#endif

#ifdef HELMWARD_NMEA_REPLAY
    // The chart of a run over a held replay (stopped with SIGSTOP before the program started): once the chart is
    // drawn at the stored view (centre in degrees, scale), the replay goes on, and the own ship's first fix (the
    // recording's first; 31°N 122°E in the crossing recording) centres the chart on her, once. The centred view the
    // program reports, or nothing when a step did not come within its limit. The chart's place no longer depends on
    // whether the first fix or the chart's first paint came first.
    std::optional<ChartReport> ReleaseReplayOntoChart(Program& program, Program& replay, double longitude,
                                                      double latitude, double scale, double fixLongitude,
                                                      double fixLatitude)
    {
        if (!WaitForView(program, longitude, latitude, scale).has_value()) {
            ADD_FAILURE() << "no chart at the stored view";
            return std::nullopt;
        }
        replay.Signal(SIGCONT);
        // Near the fix: the own ship may have run on a little before the monitor saw her.
        std::optional<ChartReport> centred = WaitForChart(program, [&](const ChartReport& chart) {
            return MetresBetween(chart.longitude, chart.latitude, fixLongitude, fixLatitude) < 50.0;
        });
        EXPECT_TRUE(centred.has_value()) << "the chart was not centred on the own ship's first fix";
        return centred;
    }
#endif

    // The settings of a run over the crossing replay: the 15-inch screen, the agreement taken, the network position
    // source on the replay's loopback port, no AIS server, and the chart at the centre (degrees) and scale.
    void StoreCrossingSettings(const std::string& port, const std::string& longitude, const std::string& latitude,
                               const std::string& scale)
    {
        StoreSettings({
            {"ScreenSize", "15"},
            {"Agreement", "1"},
            {"PosDev", "1"},
            {"WifiHost", "127.0.0.1"},
            {"WifiPort", port},
            {"AisEnabled", "0"},
            {"ChartCenterX", longitude},
            {"ChartCenterY", latitude},
            {"ChartScale", scale},
        });
    }

    std::string StoredValue(const char* key)
    {
        KeyValueTable store;
        if (!store.OpenFile(StorePath(), "config")) {
            return "(no store)";
        }
        bool found = false;
        std::string value = store.Get(key, &found);
        return found ? value : "(none)";
    }

    std::string WindowTitle(Window window)
    {
        Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            title.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return title;
    }

    // The root's children, bottom to top.
    std::vector<Window> StackingOrder()
    {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> order;
        if (XQueryTree(display_, root_, &rootReturn, &parent, &children, &count) != 0 && children != nullptr) {
            order.assign(children, children + count);
            XFree(children);
        }
        return order;
    }

    // The mapped top-level window with the title; 0 when there is none.
    Window FindWindow(const std::string& title)
    {
        for (Window window : StackingOrder()) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable &&
                WindowTitle(window) == title) {
                return window;
            }
        }
        return 0;
    }

    XWindowAttributes Attributes(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        return attributes;
    }

    // The screen's pixel as 0xRRGGBB.
    uint32_t ScreenPixel(int x, int y)
    {
        XImage* image = XGetImage(display_, root_, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return 0;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return static_cast<uint32_t>(pixel & 0xFFFFFF);
    }

    // 0xRRGGBB words, row by row, as a PNG in the build folder.
    static bool WritePng(const std::vector<uint32_t>& pixels, int width, int height, const std::string& name)
    {
        if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
            return false;
        }
        Image image;
        if (!image.Create(width, height)) {
            return false;
        }
        ImagePixelLock lock;
        if (!lock.Lock(image)) {
            return false;
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel =
                    pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                uint8_t* to = lock.PixelAt(x, y);
                to[0] = static_cast<uint8_t>(pixel & 0xFF);
                to[1] = static_cast<uint8_t>((pixel >> 8) & 0xFF);
                to[2] = static_cast<uint8_t>((pixel >> 16) & 0xFF);
                to[3] = 255;
            }
        }
        lock.Unlock();
        std::vector<uint8_t> png;
        if (!image.EncodePng(png)) {
            return false;
        }
        std::ofstream out(fs::path(HELMWARD_SCREENSHOT_DIR) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        return static_cast<bool>(out);
    }

    // Writes the whole screen as a PNG into the build folder.
    bool Screenshot(const std::string& name)
    {
        return WritePng(CaptureScreen(), screenWidth_, screenHeight_, name);
    }

    // Real input through the X server: a key press and release, a wheel notch away from the user at a point.
    void PressKey(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
    }
    void ClickAt(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }
    // Taps the screen-size field at (x, y) until its text shows selected (blue behind it), so a tap that a busy
    // machine turned into a long press is made again; false when it never shows.
    bool SelectFieldAt(int x, int y)
    {
        auto selected = [&] {
            XImage* image = XGetImage(display_, root_, x - 70, y - 12, 140, 24, AllPlanes, ZPixmap);
            if (image == nullptr) {
                return false;
            }
            bool blue = false;
            for (int row = 0; row < 24 && !blue; ++row) {
                for (int column = 0; column < 140 && !blue; ++column) {
                    const unsigned long pixel = XGetPixel(image, column, row);
                    const unsigned long red = (pixel >> 16) & 0xFF;
                    const unsigned long blueLevel = pixel & 0xFF;
                    blue = blueLevel > 150 && red < 100;
                }
            }
            XDestroyImage(image);
            return blue;
        };
        for (int attempt = 0; attempt < 5; ++attempt) {
            ClickAt(x, y);
            if (WaitFor(selected, std::chrono::seconds(3))) {
                return true;
            }
        }
        return false;
    }
    void WheelUpAt(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 4, True, CurrentTime);
        XTestFakeButtonEvent(display_, 4, False, CurrentTime);
        XSync(display_, False);
    }

    // A left-button drag from one point to another in steps, as a hand on a mouse makes it. The first step goes to
    // the server with the press, as a hand that drags moves at once: a pause between them (this process or the
    // server kept waiting on a busy machine) would otherwise reach the program as a press held still, which it takes
    // for a long press once half a second has passed.
    void DragFromTo(int fromX, int fromY, int toX, int toY, int steps = 10)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), fromX, fromY, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        for (int step = 1; step <= steps; ++step) {
            if (step > 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            XTestFakeMotionEvent(display_, DefaultScreen(display_), fromX + (toX - fromX) * step / steps,
                                 fromY + (toY - fromY) * step / steps, CurrentTime);
            XSync(display_, False);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    // The whole screen as 0xRRGGBB words, row by row; empty when it cannot be read.
    std::vector<uint32_t> CaptureScreen()
    {
        std::vector<uint32_t> pixels;
        XImage* shot = XGetImage(display_, root_, 0, 0, static_cast<unsigned>(screenWidth_),
                                 static_cast<unsigned>(screenHeight_), AllPlanes, ZPixmap);
        if (shot == nullptr) {
            return pixels;
        }
        pixels.resize(static_cast<size_t>(screenWidth_) * static_cast<size_t>(screenHeight_));
        for (int y = 0; y < screenHeight_; ++y) {
            for (int x = 0; x < screenWidth_; ++x) {
                pixels[static_cast<size_t>(y) * static_cast<size_t>(screenWidth_) + static_cast<size_t>(x)] =
                    static_cast<uint32_t>(XGetPixel(shot, x, y) & 0xFFFFFF);
            }
        }
        XDestroyImage(shot);
        return pixels;
    }

    // Whether two captures are the same over the rectangle.
    bool SameArea(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int left, int top, int width,
                  int height) const
    {
        if (a.size() != b.size() ||
            a.size() != static_cast<size_t>(screenWidth_) * static_cast<size_t>(screenHeight_)) {
            return false;
        }
        for (int y = std::max(top, 0); y < std::min(top + height, screenHeight_); ++y) {
            for (int x = std::max(left, 0); x < std::min(left + width, screenWidth_); ++x) {
                if (At(a, x, y) != At(b, x, y)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The screen once the rectangle that a step reads has stopped changing (a block sliding in, a form being laid
    // out): two captures `gap` apart that are the same over it; what moves elsewhere (the live traffic, a clock) does
    // not count. Nothing when it still changes at the limit.
    std::optional<std::vector<uint32_t>> SettledArea(int left, int top, int width, int height,
                                                     std::chrono::milliseconds limit = std::chrono::seconds(30),
                                                     std::chrono::milliseconds gap = std::chrono::milliseconds(300))
    {
        const auto deadline = Clock::now() + limit;
        std::vector<uint32_t> before = CaptureScreen();
        for (;;) {
            std::this_thread::sleep_for(gap);
            std::vector<uint32_t> now = CaptureScreen();
            if (SameArea(before, now, left, top, width, height)) {
                return now;
            }
            if (Clock::now() >= deadline) {
                return std::nullopt;
            }
            before = std::move(now);
        }
    }

    // The pixel of a capture.
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
    }

    // How many pixels of a capture in a rectangle (cut at the screen's edges) the test takes.
    template <typename Test>
    int PixelsWhere(const std::vector<uint32_t>& screen, int left, int top, int width, int height,
                    const Test& test) const
    {
        int count = 0;
        for (int y = std::max(top, 0); y < std::min(top + height, screenHeight_); ++y) {
            for (int x = std::max(left, 0); x < std::min(left + width, screenWidth_); ++x) {
                count += test(At(screen, x, y)) ? 1 : 0;
            }
        }
        return count;
    }

    // The mean difference of the channels between two captures over a rectangle (every second pixel).
    double MeanChange(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int left, int top, int width,
                      int height) const
    {
        double sum = 0.0;
        int count = 0;
        for (int y = std::max(top, 0); y < std::min(top + height, screenHeight_); y += 2) {
            for (int x = std::max(left, 0); x < std::min(left + width, screenWidth_); x += 2) {
                const size_t i = static_cast<size_t>(y * screenWidth_ + x);
                for (int shift : {0, 8, 16}) {
                    sum += std::abs(Channel(a[i], shift) - Channel(b[i], shift));
                }
                count += 3;
            }
        }
        return count == 0 ? 0.0 : sum / count;
    }

    // Whether a pixel of the capture within `reach` pixels of (x, y) has the colour 0xRRGGBB within `tolerance` in
    // every channel.
    bool ColourNear(const std::vector<uint32_t>& screen, int x, int y, uint32_t colour, int reach = 5,
                    int tolerance = 40) const
    {
        if (screen.size() != static_cast<size_t>(screenWidth_) * static_cast<size_t>(screenHeight_)) {
            return false;
        }
        for (int row = std::max(y - reach, 0); row <= std::min(y + reach, screenHeight_ - 1); ++row) {
            for (int column = std::max(x - reach, 0); column <= std::min(x + reach, screenWidth_ - 1); ++column) {
                if (Near(At(screen, column, row), colour, tolerance + 1)) {
                    return true;
                }
            }
        }
        return false;
    }
    // The same on the screen as it is now.
    bool ColourNear(int x, int y, uint32_t colour, int reach, int tolerance)
    {
        return ColourNear(CaptureScreen(), x, y, colour, reach, tolerance);
    }

    void MovePointer(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
    }

    // Types the text key by key (letters, digits and the full stop), `gap` after each key. What the typing shows is
    // for the caller to wait for.
    void TypeText(const std::string& text, std::chrono::milliseconds gap = std::chrono::milliseconds(60))
    {
        for (const char c : text) {
            PressKey(c == '.' ? KeySym{XK_period} : XStringToKeysym(std::string(1, c).c_str()));
            std::this_thread::sleep_for(gap);
        }
    }

    // Clicks until the condition holds on the screen (a click the busy program swallowed is made again).
    bool ClickUntil(int x, int y, const std::function<bool(const std::vector<uint32_t>&)>& shown)
    {
        for (int attempt = 0; attempt < pace_.attempts; ++attempt) {
            ClickAt(x, y);
            MovePointer(pace_.restX, pace_.restY);
            if (WaitFor([&] { return shown(CaptureScreen()); }, pace_.changeLimit)) {
                return true;
            }
        }
        return false;
    }

    // Clicks until the rectangle changed from how it stood before the click (waited for to stand still first, so
    // that the end of an earlier step's change is not taken for this click's; as it is when something in it keeps
    // moving).
    bool ClickUntilChanged(int x, int y, int left, int top, int width, int height, double threshold = 8.0)
    {
        for (int attempt = 0; attempt < pace_.attempts; ++attempt) {
            const std::optional<std::vector<uint32_t>> settled =
                SettledArea(left, top, width, height, std::chrono::seconds(10));
            const std::vector<uint32_t> before = settled.has_value() ? *settled : CaptureScreen();
            ClickAt(x, y);
            MovePointer(pace_.restX, pace_.restY);
            if (WaitFor([&] { return MeanChange(before, CaptureScreen(), left, top, width, height) > threshold; },
                        pace_.changeLimit)) {
                return true;
            }
        }
        return false;
    }

    // Turns on the CPA switch of the target card in a ship's map-tips popup with that top-left corner: the disc of the
    // card's second row, 3.5 mm in from the popup's left and 22.3 mm below its top, turns blue when on. False when
    // no click turned it.
    bool SwitchCardCpaOn(int popupLeft, int popupTop)
    {
        constexpr uint32_t kSwitchOn = 0x0000FF;
        const int x = popupLeft + 14;
        const int y = popupTop + 89;
        return ClickUntil(
            x, y, [&](const std::vector<uint32_t>& screen) { return ColourNear(screen, x, y, kSwitchOn, 3, 40); });
    }

    // A rectangle of a capture of the whole screen (clipped to it) as a PNG in the build folder.
    bool WriteScreenPart(const std::vector<uint32_t>& screen, int left, int top, int width, int height,
                         const std::string& name)
    {
        left = std::clamp(left, 0, screenWidth_ - 1);
        top = std::clamp(top, 0, screenHeight_ - 1);
        width = std::min(width, screenWidth_ - left);
        height = std::min(height, screenHeight_ - top);
        std::vector<uint32_t> part;
        part.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                part.push_back(PixelAt(screen, x, y));
            }
        }
        return WritePng(part, width, height, name);
    }

    // Clicks around the point until one click lands on a ship: her map-tips popup (`width` × `height`) opens beside
    // the click, which the screen shows within `limit` of it. The offsets widen from the point, so that a ship running
    // along her track is met wherever she is. The clicked point, or nothing when no click opened a popup.
    std::optional<std::pair<int, int>> ClickShipNear(int x, int y, int width, int height,
                                                     std::chrono::milliseconds limit = std::chrono::seconds(8))
    {
        for (int dy : {0, -12, 12, -24, 24}) {
            for (int dx : {0, -12, 12, -24, 24, -36, 36, -48, 48}) {
                const int px = x + dx;
                const int py = y + dy;
                const std::vector<uint32_t> before = CaptureScreen();
                ClickAt(px, py);
                const bool opened = WaitFor(
                    [&] {
                        return MeanChange(before, CaptureScreen(), px + ScreenPlaces::kRightOfPick + 10,
                                          py - ScreenPlaces::kShipAbove + 30, width - 20, height - 40) > 25.0;
                    },
                    limit);
                if (opened) {
                    return std::make_pair(px, py);
                }
            }
        }
        return std::nullopt;
    }

    // How many pixels of the rectangle differ between two captures by more than `threshold` in a channel.
    size_t StronglyChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int left, int top, int width,
                           int height, int threshold = 40) const
    {
        if (a.size() != b.size() ||
            a.size() != static_cast<size_t>(screenWidth_) * static_cast<size_t>(screenHeight_)) {
            return 0;
        }
        size_t count = 0;
        for (int y = std::max(top, 0); y < std::min(top + height, screenHeight_); ++y) {
            for (int x = std::max(left, 0); x < std::min(left + width, screenWidth_); ++x) {
                const uint32_t p = At(a, x, y);
                const uint32_t q = At(b, x, y);
                bool strong = false;
                for (int shift : {0, 8, 16}) {
                    strong = strong || std::abs(Channel(p, shift) - Channel(q, shift)) > threshold;
                }
                count += strong ? 1 : 0;
            }
        }
        return count;
    }

    // Clicks the field of a form (its text box within `width` × `height` pixels around the point: the text starts at
    // the box's left, wherever the click lands in it) until it shows that it
    // has the focus (its caret appears, or its hint goes), erases `erase` characters with the backspace key, types the
    // text and waits until the box shows it. False when the focus or the text did not show.
    bool TypeInto(int x, int y, const std::string& text, int erase = 0, int width = 260, int height = 22)
    {
        const int left = x - width / 2;
        const int top = y - height / 2;
        std::vector<uint32_t> before = CaptureScreen();
        bool focused = false;
        for (int attempt = 0; attempt < pace_.attempts && !focused; ++attempt) {
            ClickAt(x, y);
            MovePointer(pace_.restX, pace_.restY);
            focused = WaitFor([&] { return StronglyChanged(before, CaptureScreen(), left, top, width, height) > 0; },
                              pace_.changeLimit);
        }
        if (!focused) {
            ADD_FAILURE() << "the field at " << x << ", " << y << " did not take the focus";
            return false;
        }
        // The caret blinks: the typed text is what shows besides it.
        const std::vector<uint32_t> empty = CaptureScreen();
        for (int i = 0; i < erase; ++i) {
            PressKey(XStringToKeysym("BackSpace"));
        }
        TypeText(text, std::chrono::milliseconds(20));
        const size_t least = 8 * text.size();
        const bool typed = WaitFor(
            [&] { return StronglyChanged(empty, CaptureScreen(), left, top, width, height) >= least; }, kReportLimit);
        EXPECT_TRUE(typed) << "the field at " << x << ", " << y << " does not show \"" << text << "\"";
        return typed;
    }

    // Whether a list block's header (the palette's mid grey) shows in the tool shelf.
    bool ListHeaderShown(const std::vector<uint32_t>& screen) const
    {
        return Near(At(screen, ScreenPlaces::kShelfLeft + 200, ScreenPlaces::kHeaderY), 0x808080, 0x10);
    }

    // A list block opened by its tool bar button ("航线", "标绘"): clicked until the list's header shows.
    bool OpenList(int buttonY)
    {
        return ClickUntil(ScreenPlaces::kToolX, buttonY,
                          [this](const std::vector<uint32_t>& screen) { return ListHeaderShown(screen); });
    }

    // The settings written into the store, each one checked.
    void StoreSettings(const std::vector<std::pair<const char*, std::string>>& settings)
    {
        fs::create_directories(work_ / "Velkor.Pilot");
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        for (const auto& [key, value] : settings) {
            ASSERT_TRUE(store.Set(key, value)) << key;
        }
    }

    // The mapped window with the title once the started program shows it; 0 when the program ended first or the
    // limit passed.
    Window WaitForWindow(Program& program, const std::string& title,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(kStartLimit))
    {
        Window window = 0;
        WaitFor(
            [&] {
                window = FindWindow(title);
                return window != 0 || !program.Running();
            },
            limit);
        return window;
    }

    // Whether the started program shows its main window within the start's limit and runs on.
    bool MainWindowShown(Program& program)
    {
        return WaitForWindow(program, kMainTitle) != 0 && program.Running();
    }

    // Ends the program with SIGTERM, which it answers with a clean exit (status 0).
    void EndProgram(Program& program)
    {
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0));
    }

    // Ends the program as above, and then the replay tool.
    void EndWithReplay(Program& program, std::optional<Program>& replay)
    {
        EndProgram(program);
        if (replay.has_value()) {
            replay->Signal(SIGTERM);
            replay->WaitForExit(std::chrono::seconds(10));
        }
    }

    // Asks the window to close, as a window manager's close button does.
    void RequestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    fs::path work_;
    std::string executable_;
    std::string runtime_;
    ClickPace pace_;
};

}  // namespace XvfbSession
}  // namespace Velkor
