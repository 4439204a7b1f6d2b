// The helmward program on the X server that xvfb-run started for this test: the first start asks for the screen
// size, and closing that question ends the program after storing 15; a text that is no number brings up the message
// box and leaves the question open; with a size stored the main window covers the whole screen with the chart; a
// second start ends at once and brings the first one's window to the top; a termination signal ends the program
// cleanly. Screenshots of the screen go into the build folder.
//
// Each run works in a folder of its own beside the test: a link to the program (its working folder is made beside
// it) and a runtime folder for the single-instance lock.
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>

#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "render/Image.h"
#include "tests/support/TempDir.h"

// Xlib last: its macros (None, Bool, Status) would clash with names of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace Velkor {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kMainTitle = "Helmward - Corvane";
constexpr const char* kScreenSizeTitle = "设置屏幕尺寸";
constexpr const char* kMessageCaption = "Helmward";
// Generous: the sanitised program loads the presentation library before it shows anything.
constexpr auto kStartLimit = std::chrono::seconds(90);
constexpr auto kEndLimit = std::chrono::seconds(60);

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Waits until the condition holds or the limit passes; the condition's last answer.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// One started copy of the program.
class Program {
public:
    Program(const std::string& executable, const std::vector<std::string>& environment)
    {
        std::vector<char*> argv{const_cast<char*>(executable.c_str()), nullptr};
        std::vector<char*> envp;
        for (const std::string& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        if (::posix_spawn(&pid_, executable.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
    }
    ~Program()
    {
        if (Running()) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    bool Started() const { return pid_ > 0; }
    bool Running()
    {
        if (pid_ <= 0 || status_) {
            return false;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return false;
        }
        return true;
    }
    // The exit code once it ended within the limit; empty when it is still running or was killed by a signal.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit)
    {
        WaitFor([this] { return !Running(); }, limit);
        if (!status_ || !WIFEXITED(*status_)) {
            return std::nullopt;
        }
        return WEXITSTATUS(*status_);
    }
    void Signal(int signal) { ::kill(pid_, signal); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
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
        fs::create_hard_link(HELMWARD_PROGRAM, executable_, error);
        if (error) {
            fs::copy_file(HELMWARD_PROGRAM, executable_, error);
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

    std::vector<std::string> Environment() const
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("XDG_RUNTIME_DIR=", 0) == 0 || text.rfind("LSAN_OPTIONS=", 0) == 0 ||
                text.rfind("ASAN_OPTIONS=", 0) == 0) {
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

    // Writes the whole screen as a PNG into the build folder.
    bool Screenshot(const std::string& name)
    {
        XImage* shot = XGetImage(display_, root_, 0, 0, static_cast<unsigned>(screenWidth_),
                                 static_cast<unsigned>(screenHeight_), AllPlanes, ZPixmap);
        if (shot == nullptr) {
            return false;
        }
        Image image;
        bool written = false;
        if (image.Create(screenWidth_, screenHeight_)) {
            ImagePixelLock lock;
            if (lock.Lock(image)) {
                for (int y = 0; y < screenHeight_; ++y) {
                    for (int x = 0; x < screenWidth_; ++x) {
                        const unsigned long pixel = XGetPixel(shot, x, y);
                        uint8_t* to = lock.PixelAt(x, y);
                        to[0] = static_cast<uint8_t>(pixel & 0xFF);
                        to[1] = static_cast<uint8_t>((pixel >> 8) & 0xFF);
                        to[2] = static_cast<uint8_t>((pixel >> 16) & 0xFF);
                        to[3] = 255;
                    }
                }
                lock.Unlock();
                std::vector<uint8_t> png;
                if (image.EncodePng(png)) {
                    std::ofstream out(fs::path(HELMWARD_SCREENSHOT_DIR) / name, std::ios::binary);
                    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
                    written = static_cast<bool>(out);
                }
            }
        }
        XDestroyImage(shot);
        return written;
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
};

TEST_F(XvfbRunTest, TheFirstStartAsksForTheScreenSizeAndClosingTheQuestionStoresFifteenAndEnds)
{
    Program program(executable_, Environment());
    ASSERT_TRUE(program.Started());
    Window dialog = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            dialog = FindWindow(kScreenSizeTitle);
            return dialog != 0 || !program.Running();
        },
        kStartLimit));
    ASSERT_NE(dialog, 0u) << "the program ended without asking";
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    const XWindowAttributes attributes = Attributes(dialog);
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 150);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, dialog, root_, 0, 0, &x, &y, &child);
    // Painted: the dialog's background at its top left corner.
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == 0x3B494B; }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Screenshot("helmward-xvfb-screen-size.png"));

    // The window shown is the one the program keeps: its renderer was made before it was shown.
    EXPECT_EQ(FindWindow(kScreenSizeTitle), dialog);
    RequestClose(dialog);
    EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0));
    EXPECT_EQ(StoredValue("ScreenSize"), "15.000000");
}

TEST_F(XvfbRunTest, ASizeTypedIntoTheQuestionIsStoredAndTheMainWindowFollows)
{
    Program program(executable_, Environment());
    ASSERT_TRUE(program.Started());
    Window dialog = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            dialog = FindWindow(kScreenSizeTitle);
            return dialog != 0 || !program.Running();
        },
        kStartLimit));
    ASSERT_NE(dialog, 0u);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, dialog, root_, 0, 0, &x, &y, &child);
    ASSERT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == 0x3B494B; }, std::chrono::seconds(20)));
    // A tap on the field selects its text; typing replaces it; Enter answers OK. A text that is no number brings up
    // the message box over the question, which stays open once the box is closed.
    ASSERT_TRUE(SelectFieldAt(x + 225, y + 48));
    for (KeySym key : {KeySym{XK_1}, KeySym{XK_period}, KeySym{XK_2}, KeySym{XK_period}, KeySym{XK_3}}) {
        PressKey(key);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PressKey(XK_Return);
    Window message = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            message = FindWindow(kMessageCaption);
            return message != 0 || !program.Running();
        },
        std::chrono::seconds(20)));
    ASSERT_NE(message, 0u) << "no message box; main window " << FindWindow(kMainTitle) << ", question "
                           << FindWindow(kScreenSizeTitle);
    int messageX = 0;
    int messageY = 0;
    XTranslateCoordinates(display_, message, root_, 0, 0, &messageX, &messageY, &child);
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(messageX + 2, messageY + 2) == 0x3B494B; }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Screenshot("helmward-xvfb-message-box.png"));
    RequestClose(message);
    EXPECT_TRUE(WaitFor([&] { return FindWindow(kMessageCaption) == 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(FindWindow(kScreenSizeTitle), dialog);
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    ASSERT_TRUE(SelectFieldAt(x + 225, y + 48));
    for (KeySym key : {KeySym{XK_2}, KeySym{XK_1}, KeySym{XK_period}, KeySym{XK_5}}) {
        PressKey(key);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(Screenshot("helmward-xvfb-screen-size-typed.png"));
    PressKey(XK_Return);
    Window main = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            main = FindWindow(kMainTitle);
            return main != 0 || !program.Running();
        },
        kStartLimit));
    EXPECT_NE(main, 0u);
    EXPECT_EQ(FindWindow(kScreenSizeTitle), 0u);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0));
    EXPECT_EQ(StoredValue("ScreenSize"), "21.500000");
}

TEST_F(XvfbRunTest, TheMainWindowCoversTheScreenAndASecondStartRaisesItAndEnds)
{
    StoreScreenSize("15");
    Program first(executable_, Environment());
    ASSERT_TRUE(first.Started());
    Window main = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            main = FindWindow(kMainTitle);
            return main != 0 || !first.Running();
        },
        kStartLimit));
    ASSERT_NE(main, 0u) << "the program ended without showing its window";
    // Full screen: the whole virtual screen, without a frame.
    EXPECT_TRUE(WaitFor(
        [&] {
            const XWindowAttributes attributes = Attributes(main);
            int x = -1;
            int y = -1;
            Window child = 0;
            XTranslateCoordinates(display_, main, root_, 0, 0, &x, &y, &child);
            return attributes.width == screenWidth_ && attributes.height == screenHeight_ && x == 0 && y == 0;
        },
        std::chrono::seconds(20)));
    // Painted: the chart's colour everywhere (no panels yet), the same in the middle and in the corners.
    uint32_t chart = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            chart = ScreenPixel(screenWidth_ / 2, screenHeight_ / 2);
            return chart != 0 && ScreenPixel(0, 0) == chart &&
                   ScreenPixel(screenWidth_ - 1, screenHeight_ - 1) == chart;
        },
        std::chrono::seconds(30)));

    // Another window covers part of the screen; the second start must bring the first one's window back on top.
    XSetWindowAttributes cover{};
    cover.override_redirect = True;
    cover.background_pixel = 0xCC2020;
    const Window covering = XCreateWindow(display_, root_, 100, 100, 300, 200, 0, CopyFromParent, InputOutput,
                                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover);
    XMapRaised(display_, covering);
    XSync(display_, False);
    auto above = [this](Window upper, Window lower) {
        const std::vector<Window> order = StackingOrder();
        const auto upperAt = std::find(order.begin(), order.end(), upper);
        const auto lowerAt = std::find(order.begin(), order.end(), lower);
        return upperAt != order.end() && lowerAt != order.end() && upperAt > lowerAt;
    };
    ASSERT_TRUE(above(covering, main));
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(200, 200) == 0xCC2020; }, std::chrono::seconds(5)));

    const auto secondStart = Clock::now();
    Program second(executable_, Environment());
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(0));
    // It ended at once: no core start, no window of its own.
    EXPECT_LT(Clock::now() - secondStart, kEndLimit);
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(WaitFor([&] { return above(main, covering); }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(200, 200) == chart; }, std::chrono::seconds(10)));
    XDestroyWindow(display_, covering);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(Screenshot("helmward-xvfb-main.png"));

    // Keys and the wheel reach the chart: the right arrow twice moves the chart 200 pixels left, the wheel zooms in
    // by 10 % about the pointer in the middle; Esc (as Return) closes nothing.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), screenWidth_ / 2, screenHeight_ / 2, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PressKey(XK_Right);
    PressKey(XK_Right);
    PressKey(XK_Escape);
    WheelUpAt(screenWidth_ / 2, screenHeight_ / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(first.Running());

    // A termination signal ends it cleanly; its lock's socket goes with it, and the chart's new centre and scale are
    // saved.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForExit(kEndLimit), std::optional<int>(0));
    struct stat info;
    EXPECT_NE(::stat((runtime_ + "/Helmward - Corvane.sock").c_str(), &info), 0);
    EXPECT_EQ(StoredValue("ScreenSize"), "15");
    // 200 pixels of a 15-inch screen's pitch at 1:30,000,000 along the parallel of 31° N, in degrees of longitude
    // (a sphere's degree is close enough for the half-degree tolerance).
    const double pitchMm = 15.0 * 25.4 / std::hypot(screenWidth_, screenHeight_);
    const double metres = 200.0 * pitchMm / 1000.0 * 30000000.0;
    const double degree = 6378137.0 * std::cos(31.0 * M_PI / 180.0) * M_PI / 180.0;
    const double longitude = LeadingDecimal(StoredValue("ChartCenterX"));
    EXPECT_NEAR(longitude, 122.0 + metres / degree, 0.5);
    EXPECT_NEAR(LeadingDecimal(StoredValue("ChartScale")) / (30000000.0 / 1.1), 1.0, 1e-3);
}

}  // namespace
}  // namespace Velkor
