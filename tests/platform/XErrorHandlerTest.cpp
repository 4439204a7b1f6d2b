// The program's X error handler stays in place through the windowing system's whole life, its stop included: the
// X11 driver puts back, as it stops, the handler it found when it started, and then closes its connections, reading
// there the errors of its last requests (a wake-up sent to a window destroyed meanwhile, on a busy machine). Such an
// error, and any after the stop, is logged; none ends the process through Xlib's default handler ("X Error of
// failed request", status 1). In a child process on an X server of the test's own, so that the default handler, if
// it were in place, ends the child and not the test.
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/PlatformWindow.h"
#include "platform/VideoSystem.h"
#include "platform/XErrorLog.h"
#include "platform/XWindowSystem.h"
#include "platform/internal/SdlHandles.h"
#include "tests/platform/WindowOnServer.h"
#include "tests/support/PrivateXServer.h"

namespace Velkor {
namespace {

// A window id no client has made.
constexpr XID kNoSuchWindow = 0x7FFFFFF0;

// The child's exit codes of the steps that went wrong.
enum StopStep : int {
    Stopped = 0,
    VideoNotStarted = TestSupport::kVideoNotStarted,
    NoWindow = TestSupport::kNoWindow,
    NoDriverConnection = 12,
    NoConnectionAfterStop = 13,
    ErrorsNotLogged = 14,
};

TEST(XErrorHandlerTest, AnErrorReadWhileTheWindowingSystemStopsOrAfterItIsLogged)
{
    TestSupport::PrivateXServer server("320x200x24");
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    const std::string name = server.Display();
    EXPECT_EXIT(
        {
            WindowOptions options;
            options.width = 64;
            options.height = 48;
            std::unique_ptr<PlatformWindow> window = TestSupport::WindowOnServer(name, options);
            const std::vector<uint8_t> frame(64 * 48 * 4, 0x80);
            window->Present(frame.data(), 64, 48, 64 * 4);
            // A request that fails, left unanswered on the driver's connection: its error is read when the driver
            // closes the connection as it stops.
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(NativeWindow(window.get()), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
                ::_exit(NoDriverConnection);
            }
            Display* driverDisplay = info.info.x11.display;
            window.reset();
            const unsigned before = LoggedXErrors();
            XRaiseWindow(driverDisplay, kNoSuchWindow);
            XFlush(driverDisplay);
            StopVideo();
            // And one on a connection made after the stop.
            // The server resets as its last client (the driver's connection) goes, and refuses connections for that
            // moment: tried again, at most 20 s.
            Display* display = XOpenDisplay(name.c_str());
            for (int tries = 0; display == nullptr && tries < 400; ++tries) {
                ::usleep(50000);
                display = XOpenDisplay(name.c_str());
            }
            if (display == nullptr) {
                ::_exit(NoConnectionAfterStop);
            }
            XRaiseWindow(display, kNoSuchWindow);
            XSync(display, False);
            XCloseDisplay(display);
            ::_exit(LoggedXErrors() == before + 2 ? Stopped : ErrorsNotLogged);
        },
        ::testing::ExitedWithCode(Stopped), "X error \\(ignored\\)");
}

}  // namespace
}  // namespace Velkor
