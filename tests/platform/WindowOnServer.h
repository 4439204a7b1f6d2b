// In a death test's child: the windowing system started on the named X server (its X11 driver; software drawing
// unless the system is to choose its renderer) and a window of the options on it. The child ends with
// kVideoNotStarted where the windowing system does not start, with kNoWindow where the window cannot be made.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

#include <SDL.h>
#include <stdlib.h>

#include "platform/PlatformWindow.h"
#include "platform/VideoSystem.h"

namespace Velkor::TestSupport {

inline constexpr int kVideoNotStarted = 10;
inline constexpr int kNoWindow = 11;

inline std::unique_ptr<PlatformWindow> WindowOnServer(const std::string& display, const WindowOptions& options,
                                                      bool softwareDrawing = true)
{
    ::setenv("DISPLAY", display.c_str(), 1);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    if (softwareDrawing) {
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    }
    if (!StartVideo()) {
        ::_exit(kVideoNotStarted);
    }
    std::unique_ptr<PlatformWindow> window = PlatformWindow::Create(options);
    if (window == nullptr) {
        ::_exit(kNoWindow);
    }
    return window;
}

}  // namespace Velkor::TestSupport
