// The loss of the connection to an X server, with the program's X error handlers installed: on a watched connection
// the request that finds the loss returns, the loss is noted with the display's name and later requests return at
// once, so the program can end by its own path; on a connection that is not watched the process ends at once with
// status 1 and a message naming the display, instead of Xlib's exit() with the program's threads still running.
// Each test runs an X server of its own and ends it on purpose.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/PlatformWindow.h"
#include "platform/VideoSystem.h"
#include "platform/XErrorLog.h"
#include "platform/XWindowSystem.h"
#include "platform/internal/DisplayCall.h"
#include "tests/platform/WindowOnServer.h"
#include "tests/support/PrivateXServer.h"

namespace Velkor {
namespace {

using TestSupport::PrivateXServer;

using TestSupport::WindowOnServer;

// The window of the tests: 64 × 48.
WindowOptions SmallWindow()
{
    WindowOptions options;
    options.width = 64;
    options.height = 48;
    return options;
}

// Whether the server of the display is gone within half a minute: gone once nobody can connect to it any more.
bool ServerGone(const std::string& name)
{
    for (int attempt = 0; attempt <= 600; ++attempt) {
        Display* probe = XOpenDisplay(name.c_str());
        if (probe == nullptr) {
            return true;
        }
        XCloseDisplay(probe);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class XDisplayLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.emplace("320x200x24");
        ASSERT_TRUE(server_->Started()) << "Xvfb did not start";
        display_ = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(display_, nullptr) << server_->Display();
        previousError_ = XSetErrorHandler(nullptr);
        previousIoError_ = XSetIOErrorHandler(nullptr);
        XSetErrorHandler(previousError_);
        XSetIOErrorHandler(previousIoError_);
        InstallXErrorLog();
    }
    void TearDown() override
    {
        // Closed as a watched connection: one whose server ended unnoticed finds the loss here and still closes.
        if (display_ != nullptr) {
            WatchXDisplay(display_);
            testing::internal::CaptureStderr();
            XCloseDisplay(display_);
            testing::internal::GetCapturedStderr();
        }
        server_.reset();
        UnwatchXDisplays();
        ForgetLostXDisplay();
        XSetErrorHandler(previousError_);
        XSetIOErrorHandler(previousIoError_);
    }

    // A round trip to the server: it reaches it while the connection holds.
    void RoundTrip() { XSync(display_, False); }

    std::optional<PrivateXServer> server_;
    Display* display_ = nullptr;
    XErrorHandler previousError_ = nullptr;
    XIOErrorHandler previousIoError_ = nullptr;
};

TEST_F(XDisplayLossTest, OnAWatchedConnectionTheLossIsNotedAndTheRequestsReturn)
{
    WatchXDisplay(display_);
    WatchXDisplay(display_);
    RoundTrip();
    ASSERT_FALSE(XDisplayLost());
    EXPECT_EQ(LostXDisplayName(), "");

    ASSERT_TRUE(server_->Stop(SIGTERM));
    testing::internal::CaptureStderr();
    RoundTrip();
    const std::string said = testing::internal::GetCapturedStderr();

    // The process is still here, the request returned, and the loss is known with the display's name.
    EXPECT_TRUE(XDisplayLost());
    EXPECT_EQ(LostXDisplayName(), server_->Display());
    EXPECT_NE(said.find("\"" + server_->Display() + "\" was lost"), std::string::npos) << said;
    // Later requests, and event queries of a loop, return at once without a second message.
    testing::internal::CaptureStderr();
    RoundTrip();
    EXPECT_EQ(XPending(display_), 0);
    XFlush(display_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(XDisplayLost());
}

TEST_F(XDisplayLossTest, OnAConnectionThatIsNotWatchedTheProcessEndsAtOnceWithStatusOne)
{
    ASSERT_TRUE(server_->Stop(SIGTERM));
    const std::string name = server_->Display();
    EXPECT_EXIT(
        {
            RoundTrip();
            // Not reached: the loss ends the process.
            ::_exit(0);
        },
        ::testing::ExitedWithCode(1), "cannot go on without the display \"" + name + "\"");
}

Bool NeverMatches(Display*, XEvent*, XPointer)
{
    return False;
}

// XIfEvent waits for its event in a loop that, once the connection is lost, would go on for ever: the call made
// through CallDisplay is left where the loss is found. In a child process with an alarm, so that a wait that does
// not end ends the child (by its signal) instead of the test.
TEST_F(XDisplayLossTest, ACallThatWaitsForTheServerIsLeftWhereTheLossIsFound)
{
    WatchXDisplay(display_);
    ASSERT_TRUE(server_->Stop(SIGTERM));
    EXPECT_EXIT(
        {
            ::alarm(30);
            XEvent event;
            const bool reached = CallDisplay([&] { XIfEvent(display_, &event, &NeverMatches, nullptr); });
            ::_exit(!reached && XDisplayLost() && DisplayCallLanding() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "was lost");
}

TEST_F(XDisplayLossTest, ALossInANestedCallLeavesOnlyThatCall)
{
    ASSERT_TRUE(server_->Stop(SIGTERM));
    bool innerReached = true;
    bool afterInner = false;
    testing::internal::CaptureStderr();
    const bool outerReached = CallDisplay([&] {
        sigjmp_buf* const outer = DisplayCallLanding();
        // Not watched, yet inside a call: left, not ended.
        innerReached = CallDisplay([&] { XSync(display_, False); });
        afterInner = DisplayCallLanding() == outer;
    });
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outerReached);
    EXPECT_FALSE(innerReached);
    EXPECT_TRUE(afterInner) << "the outer call's landing is the current one again";
    EXPECT_EQ(DisplayCallLanding(), nullptr);
    EXPECT_TRUE(XDisplayLost());
}

// The windowing system on the server, in a child process (SDL stays as the loss leaves it there): the server ends
// under a window; every wait then gives a Quit, the window does nothing more, and stopping the windowing system
// finds nothing to fail on. The child's exit code tells which step went wrong.
TEST_F(XDisplayLossTest, TheWindowingSystemOnAServerThatEndsQuitsEveryWaitAndStopsWithoutFailing)
{
    const std::string name = server_->Display();
    const pid_t serverPid = server_->Pid();
    EXPECT_EXIT(
        {
            std::unique_ptr<PlatformWindow> window = WindowOnServer(name, SmallWindow());
            const std::vector<uint8_t> frame(64 * 48 * 4, 0x80);
            if (!window->Present(frame.data(), 64, 48, 64 * 4)) {
                ::_exit(12);
            }
            ::kill(serverPid, SIGTERM);
            if (!ServerGone(name)) {
                ::_exit(13);
            }
            // A loop's next waits find the loss and give Quit, each of them.
            PlatformEvent event;
            bool quit = false;
            for (int wait = 0; wait < 50 && !quit; ++wait) {
                quit = WaitPlatformEvent(event, 100) && event.kind == PlatformEventKind::Quit;
            }
            if (!quit || !DisplayLost() || LostDisplayName() != name) {
                ::_exit(14);
            }
            if (!WaitPlatformEvent(event, 60000) || event.kind != PlatformEventKind::Quit) {
                ::_exit(15);
            }
            if (window->Present(frame.data(), 64, 48, 64 * 4) || PlatformWindow::Create(WindowOptions{}) != nullptr) {
                ::_exit(16);
            }
            window->SetGeometry(0, 0, 32, 32);
            window->Show();
            window.reset();
            StopVideo();
            ::_exit(DisplayLost() ? 0 : 17);
        },
        ::testing::ExitedWithCode(0), "\"" + name + "\" was lost");
}

// A server that ends after the windows have gone, while the program itself ends: stopping the windowing system
// finds the loss instead of failing on it.
TEST_F(XDisplayLossTest, AServerThatEndsBeforeTheWindowingSystemStopsIsFoundThere)
{
    const std::string name = server_->Display();
    const pid_t serverPid = server_->Pid();
    EXPECT_EXIT(
        {
            // The window goes at once: the server ends after the windows have gone.
            WindowOnServer(name, WindowOptions{});
            ::kill(serverPid, SIGTERM);
            if (!ServerGone(name)) {
                ::_exit(13);
            }
            StopVideo();
            ::_exit(DisplayLost() && !VideoStarted() ? 0 : 14);
        },
        ::testing::ExitedWithCode(0), "\"" + name + "\" was lost");
}

// The process's open connections to X servers: the Unix sockets whose peer is bound at an X server's path
// ("/tmp/.X11-unix/X<n>", in the file system or the abstract namespace).
std::vector<int> XServerConnections()
{
    std::vector<int> connections;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return connections;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const int descriptor = std::atoi(entry->d_name);
        sockaddr_un peer = {};
        socklen_t length = sizeof(peer);
        if (descriptor == ::dirfd(folder) ||
            ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX ||
            length <= offsetof(sockaddr_un, sun_path)) {
            continue;
        }
        const std::string path(peer.sun_path, length - offsetof(sockaddr_un, sun_path));
        if (path.find("/tmp/.X11-unix/X") != std::string::npos) {
            connections.push_back(descriptor);
        }
    }
    ::closedir(folder);
    return connections;
}

// Another thread wakes the UI thread's waits while every connection of the process to the server but the windows'
// one is cut (as a server that ends cuts them all, in whatever order the threads find it). A wake that went over the
// display would find the cut connection on the waking thread, and leaving that call there would keep the windowing
// system's locks, so that the UI thread's next event call waited for them for ever. Here the wakes never reach the
// display: each wait ends, woken or by the window's events, the windows' connection is not lost, and the window's
// events still arrive. In a child process with an alarm, so that a wait that does not end ends the child (by its
// signal) instead of the test; its exit code tells which step went wrong.
TEST_F(XDisplayLossTest, WakesFromAnotherThreadNeverReachTheDisplaySoALossThereCannotStopTheUiThread)
{
    const std::string name = server_->Display();
    EXPECT_EXIT(
        {
            ::signal(SIGPIPE, SIG_IGN);
            std::unique_ptr<PlatformWindow> window = WindowOnServer(name, SmallWindow());
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(SDL_GetWindowFromID(window->Id()), &info) != SDL_TRUE) {
                ::_exit(12);
            }
            const int windowsConnection = ConnectionNumber(info.info.x11.display);
            const Window xWindow = info.info.x11.window;
            PlatformEvent event;
            while (WaitPlatformEvent(event, 0)) {
            }
            int cut = 0;
            for (const int connection : XServerConnections()) {
                if (connection != windowsConnection && ::shutdown(connection, SHUT_RDWR) == 0) {
                    ++cut;
                }
            }
            if (cut == 0) {
                ::_exit(13);
            }
            ::alarm(60);
            // The waker wakes every millisecond; the test's own connection sends the window a message every 20 ms,
            // which ends a wait in progress through the display.
            std::atomic<bool> done{false};
            std::thread waker([&done] {
                while (!done.load()) {
                    WakePlatformWait();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            std::thread sender([&done, &name, xWindow] {
                Display* own = XOpenDisplay(name.c_str());
                if (own == nullptr) {
                    return;
                }
                XEvent message = {};
                message.xclient.type = ClientMessage;
                message.xclient.window = xWindow;
                message.xclient.format = 32;
                message.xclient.message_type = XInternAtom(own, "HELMWARD_TEST_MESSAGE", False);
                while (!done.load()) {
                    XSendEvent(own, xWindow, False, NoEventMask, &message);
                    XSync(own, False);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                XCloseDisplay(own);
            });
            // 2 s waits, far longer than a wake or a message takes: one that lasts that long was not woken.
            int woken = 0;
            for (int wait = 0; wait < 200; ++wait) {
                const Uint64 start = SDL_GetTicks64();
                const bool got = WaitPlatformEvent(event, 2000);
                if (!got && SDL_GetTicks64() - start < 1000) {
                    ++woken;
                }
                if (got && event.kind == PlatformEventKind::Quit) {
                    break;
                }
            }
            done.store(true);
            waker.join();
            sender.join();
            if (DisplayLost() || woken < 100) {
                ::_exit(14);
            }
            // The window's events still come: the pointer moved into it, then within it.
            Display* own = XOpenDisplay(name.c_str());
            if (own == nullptr) {
                ::_exit(15);
            }
            XWarpPointer(own, None, xWindow, 0, 0, 0, 0, 10, 10);
            XWarpPointer(own, None, xWindow, 0, 0, 0, 0, 20, 20);
            XSync(own, False);
            XCloseDisplay(own);
            bool moved = false;
            for (int wait = 0; wait < 50 && !moved; ++wait) {
                moved = WaitPlatformEvent(event, 100) && event.kind == PlatformEventKind::MouseMove;
            }
            if (!moved || DisplayLost()) {
                ::_exit(16);
            }
            window.reset();
            StopVideo();
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(XDisplayLossTest, ForgettingTheLossAndTheWatchedConnectionsStartsAfresh)
{
    WatchXDisplay(display_);
    ASSERT_TRUE(server_->Stop(SIGTERM));
    testing::internal::CaptureStderr();
    RoundTrip();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(XDisplayLost());

    ForgetLostXDisplay();
    EXPECT_FALSE(XDisplayLost());
    EXPECT_EQ(LostXDisplayName(), "");
    // Watching null does nothing.
    WatchXDisplay(nullptr);
    UnwatchXDisplays();
    EXPECT_FALSE(XDisplayLost());
}

}  // namespace
}  // namespace Velkor
