// The SDL objects behind the platform's own types, for the platform's sources only.
#pragma once

#include <SDL.h>

namespace Velkor {

class PlatformWindow;

// The SDL window of a platform window; null for null.
SDL_Window* NativeWindow(const PlatformWindow* window);
// Under the X11 driver, the connection of the window's display is watched for its loss (platform/XErrorLog.h);
// nothing under another driver.
void WatchWindowDisplay(SDL_Window* window);

}  // namespace Velkor
