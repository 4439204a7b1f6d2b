// What the scripted sessions of the helmward program on a virtual X server share: waiting with a limit, a started
// copy of the program, and a fixture that gives each run a folder of its own beside the test (a link to the program,
// whose working folder is made beside it, and a runtime folder for the single-instance lock), finds windows by their
// titles, reads the screen, writes screenshots and sends real input through the X server's test extension.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "render/Image.h"
#include "tests/app/xvfb/ProgramProcess.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/support/TempDir.h"

// Xlib last: its macros (None, Bool, Status) would clash with names of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// The crossing target's mean position over the crossing recording's minute (she runs west along 31°01'N): where the
// sessions over that recording centre the chart.
constexpr const char* kCrosserLongitude = "122.017824";
constexpr const char* kCrosserLatitude = "31.016667";

inline int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// One channel of a 0xRRGGBB pixel (shift 16 red, 8 green, 0 blue).
inline int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// Whether the pixel is the colour 0xRRGGBB to less than `tolerance` in every channel.
inline bool Near(uint32_t pixel, uint32_t colour, int tolerance = 0x18)
{
    return std::abs(Channel(pixel, 16) - Channel(colour, 16)) < tolerance &&
           std::abs(Channel(pixel, 8) - Channel(colour, 8)) < tolerance &&
           std::abs(Channel(pixel, 0) - Channel(colour, 0)) < tolerance;
}

// How a session clicks the running program: where the pointer rests after a click (off what the session reads), how
// long it waits before moving it there, the gap between the captures that tell a settled screen, and, for a click
// made again until the screen changes, how many clicks at most, how long each may take to show, how long the change
// is given to finish, and whether the screen before the click is taken settled.
struct ClickPace {
    int restX = 1200;
    int restY = 600;
    std::chrono::milliseconds beforeRest{0};
    std::chrono::milliseconds settleGap{500};
    int attempts = 4;
    std::chrono::milliseconds changeLimit{8000};
    std::chrono::milliseconds afterChange{700};
    bool settledBefore = false;
};

class XvfbRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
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

    // The program the run starts (linked into the run's folder).
    virtual std::string ProgramPath() const { return HELMWARD_PROGRAM; }

    virtual std::vector<std::string> Environment() const
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("XDG_RUNTIME_DIR=", 0) == 0 || text.rfind("LSAN_OPTIONS=", 0) == 0 ||
                text.rfind("ASAN_OPTIONS=", 0) == 0 || text.rfind("HELMWARD_LOOPBACK_ONLY=", 0) == 0) {
                continue;
            }
            environment.push_back(text);
        }
        environment.push_back("XDG_RUNTIME_DIR=" + runtime_);
        environment.push_back("HELMWARD_LOOPBACK_ONLY=1");
        environment.push_back("SDL_VIDEODRIVER=x11");
        // No leak check in the program: the windowing library's session-bus connection is never freed, and what
        // the bus library allocates for it comes without a stack to suppress it by. The shell's own code is leak
        // checked by its unit tests.
        environment.push_back("LSAN_OPTIONS=detect_leaks=0");
        environment.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
        return environment;
    }

    std::string StorePath() const { return (work_ / "Velkor.Pilot" / ".velkor.cfg").string(); }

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

    // A left-button drag from one point to another in steps, as a hand on a mouse makes it.
    void DragFromTo(int fromX, int fromY, int toX, int toY, int steps = 10)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), fromX, fromY, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        for (int step = 1; step <= steps; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

    // The screen once it has stopped changing: two captures `gap` apart that are the same; the last capture when
    // it never settles within the limit.
    std::vector<uint32_t> SettledScreen(std::chrono::milliseconds limit = std::chrono::seconds(60),
                                        std::chrono::milliseconds gap = std::chrono::milliseconds(800))
    {
        const auto deadline = Clock::now() + limit;
        std::vector<uint32_t> before = CaptureScreen();
        for (;;) {
            std::this_thread::sleep_for(gap);
            std::vector<uint32_t> now = CaptureScreen();
            if (now == before || Clock::now() >= deadline) {
                return now;
            }
            before = std::move(now);
        }
    }

    // The pixel of a capture.
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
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

    // Types the text key by key (letters and digits), `gap` after each key and `after` at the end.
    void TypeText(const std::string& text, std::chrono::milliseconds gap = std::chrono::milliseconds(60),
                  std::chrono::milliseconds after = std::chrono::milliseconds(300))
    {
        for (const char c : text) {
            PressKey(XStringToKeysym(std::string(1, c).c_str()));
            std::this_thread::sleep_for(gap);
        }
        std::this_thread::sleep_for(after);
    }

    // A click, the pointer moved to its rest and the screen once it has settled (the live traffic keeps parts of it
    // moving: the wait ends at its limit then).
    std::vector<uint32_t> ClickAndSettle(int x, int y)
    {
        ClickAt(x, y);
        std::this_thread::sleep_for(pace_.beforeRest);
        MovePointer(pace_.restX, pace_.restY);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return SettledScreen(std::chrono::seconds(6), pace_.settleGap);
    }

    // Clicks until the condition holds on the screen (a click the busy program swallowed is made again).
    bool ClickUntil(int x, int y, const std::function<bool(const std::vector<uint32_t>&)>& shown)
    {
        for (int attempt = 0; attempt < pace_.attempts; ++attempt) {
            ClickAt(x, y);
            std::this_thread::sleep_for(pace_.beforeRest);
            MovePointer(pace_.restX, pace_.restY);
            if (WaitFor([&] { return shown(CaptureScreen()); }, pace_.changeLimit)) {
                std::this_thread::sleep_for(pace_.afterChange);
                return true;
            }
        }
        return false;
    }

    // Clicks until the rectangle changed from the screen before the click.
    bool ClickUntilChanged(int x, int y, int left, int top, int width, int height, double threshold = 8.0)
    {
        for (int attempt = 0; attempt < pace_.attempts; ++attempt) {
            const std::vector<uint32_t> before =
                pace_.settledBefore ? SettledScreen(std::chrono::seconds(6), pace_.settleGap) : CaptureScreen();
            ClickAt(x, y);
            std::this_thread::sleep_for(pace_.beforeRest);
            MovePointer(pace_.restX, pace_.restY);
            if (WaitFor([&] { return MeanChange(before, CaptureScreen(), left, top, width, height) > threshold; },
                        pace_.changeLimit)) {
                std::this_thread::sleep_for(pace_.afterChange);
                return true;
            }
        }
        return false;
    }

    // Clicks the field of a form and types the text into it.
    void TypeInto(int x, int y, const std::string& text)
    {
        ClickAndSettle(x, y);
        TypeText(text);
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
