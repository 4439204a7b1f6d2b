// The SDL objects behind the platform's own types, for the platform's sources only.
#pragma once

#include <SDL.h>

namespace Velkor {

class PlatformWindow;

// The SDL window of a platform window; null for null.
SDL_Window* NativeWindow(const PlatformWindow* window);

}  // namespace Velkor
