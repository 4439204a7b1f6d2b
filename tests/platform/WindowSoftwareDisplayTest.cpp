// A window on an X server that offers no direct rendering (a virtual X server of the test's own, as the program's
// sessions and benchmarks run on) takes the frames into its own pixel buffer without making a renderer to find out:
// no OpenGL library is loaded into the process, and the frame reaches the server's screen. In a child process, so
// that the windowing system and the libraries it loads are the child's alone.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/PlatformWindow.h"
#include "platform/VideoSystem.h"
#include "platform/XWindowSystem.h"
#include "platform/internal/SdlHandles.h"
#include "tests/support/PrivateXServer.h"

namespace Velkor {
namespace {

using TestSupport::PrivateXServer;

// True when a library of OpenGL or a graphics driver is mapped into the process.
bool OpenGlLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        for (const char* library : {"libGL.so", "libGLX", "libEGL", "_dri.so", "libLLVM"}) {
            if (line.find(library) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// The screen pixel at (x, y) as 0xRRGGBB, read through a connection of its own.
uint32_t ScreenPixel(const std::string& display, int x, int y)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return 0xDEADBEEF;
    }
    XImage* image = XGetImage(connection, DefaultRootWindow(connection), x, y, 1, 1, AllPlanes, ZPixmap);
    const uint32_t pixel = image != nullptr ? static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFFu) : 0xDEADBEEF;
    if (image != nullptr) {
        XDestroyImage(image);
    }
    XCloseDisplay(connection);
    return pixel;
}

TEST(WindowSoftwareDisplayTest, AServerWithoutDirectRenderingGetsFramesWithoutAnyOpenGlLoaded)
{
    PrivateXServer server("320x200x24");
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    const std::string name = server.Display();
    // The child's exit code tells which step went wrong.
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", name.c_str(), 1);
            // The system's own choice of renderer, as a user's start has it.
            ::unsetenv("SDL_RENDER_DRIVER");
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
            if (OpenGlLoaded()) {
                ::_exit(9);
            }
            if (!StartVideo()) {
                ::_exit(10);
            }
            WindowOptions options;
            options.width = 64;
            options.height = 48;
            options.bordered = false;
            std::unique_ptr<PlatformWindow> window = PlatformWindow::Create(options);
            if (window == nullptr) {
                ::_exit(11);
            }
            window->Show();
            // Blue, green, red, alpha: 0x3060C0 on the screen.
            std::vector<uint8_t> frame(64 * 48 * 4);
            for (size_t at = 0; at < frame.size(); at += 4) {
                frame[at] = 0xC0;
                frame[at + 1] = 0x60;
                frame[at + 2] = 0x30;
                frame[at + 3] = 0xFF;
            }
            if (!window->Present(frame.data(), 64, 48, 64 * 4)) {
                ::_exit(12);
            }
            if (SDL_GetRenderer(NativeWindow(window.get())) != nullptr) {
                ::_exit(13);
            }
            if (OpenGlLoaded()) {
                ::_exit(14);
            }
            int x = 0;
            int y = 0;
            window->GetPosition(x, y);
            if (ScreenPixel(name, x + 10, y + 10) != 0x3060C0u) {
                ::_exit(15);
            }
            window.reset();
            StopVideo();
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Velkor
