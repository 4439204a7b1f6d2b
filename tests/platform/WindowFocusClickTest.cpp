// A click that reaches a window together with the keyboard focus is the window's all the same. Without a window
// manager (the program's virtual X servers) a window that is shown takes the focus at once; a click made before the
// program next reads its events comes in the same read as the focus, and the windowing system would drop its press
// as a click that only brought the window forward, and its release with it (the first tap on the agreement's button
// was lost so). On an X server of the test's own, in a child process, so that the windowing system is the child's
// alone.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/PlatformWindow.h"
#include "platform/VideoSystem.h"
#include "platform/XWindowSystem.h"
#include "tests/platform/WindowOnServer.h"
#include "tests/support/PrivateXServer.h"

namespace Velkor {
namespace {

using TestSupport::PrivateXServer;

// Exit codes of the child: which step went wrong.
enum Step : int {
    Clicked = 0,
    VideoNotStarted = TestSupport::kVideoNotStarted,
    NoWindow = TestSupport::kNoWindow,
    NoConnection = 12,
    NoPress = 13,
    NoRelease = 14,
};

// A click of the left button at the screen point, through the X server's test extension on a connection of its own.
bool ClickOnScreen(const std::string& display, int x, int y)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    XTestFakeMotionEvent(connection, DefaultScreen(connection), x, y, CurrentTime);
    XTestFakeButtonEvent(connection, 1, True, CurrentTime);
    XTestFakeButtonEvent(connection, 1, False, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
    return true;
}

TEST(WindowFocusClickTest, AClickThatComesWithTheFocusIsTaken)
{
    PrivateXServer server("320x200x24");
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    const std::string name = server.Display();
    EXPECT_EXIT(
        {
            WindowOptions options;
            options.width = 200;
            options.height = 100;
            options.bordered = false;
            std::unique_ptr<PlatformWindow> window = TestSupport::WindowOnServer(name, options, false);
            // Shown: the window takes the focus, which waits with the click below for the next read of events.
            window->Show();
            int x = 0;
            int y = 0;
            window->GetPosition(x, y);
            if (!ClickOnScreen(name, x + 100, y + 50)) {
                ::_exit(NoConnection);
            }
            bool pressed = false;
            bool released = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            PlatformEvent event;
            while (!released && std::chrono::steady_clock::now() < deadline) {
                if (!WaitPlatformEvent(event, 100) || event.windowId != window->Id() ||
                    event.button != PlatformMouseButton::Left) {
                    continue;
                }
                pressed = pressed || event.kind == PlatformEventKind::MouseDown;
                released = event.kind == PlatformEventKind::MouseUp;
            }
            window.reset();
            StopVideo();
            ::_exit(!pressed ? NoPress : !released ? NoRelease : Clicked);
        },
        ::testing::ExitedWithCode(Clicked), "");
}

}  // namespace
}  // namespace Velkor
