// The per-thread holder of the text machinery that canvases and images share: the thread's font map and text
// context, made on first need and released when the thread ends. The first holder of the process also loads the
// program's own font configuration, so every thread draws with the same pinned fonts.
#pragma once

#include <cstddef>

namespace Velkor {

struct GraphicsFactories;

// The calling thread's holder, set up on the first call in the thread. Threads that draw or decode may call it when
// they start; every canvas operation that needs the holder calls it too.
GraphicsFactories& EnsureComInitialized();

// True when the program's font configuration was loaded (false means the system's configuration is in use).
bool ProjectFontsLoaded();

// How many of the drawing library's fonts text measured or drawn on any thread holds for the life of the process.
// Such a font is never let go, so no thread can drop it while another thread draws with it.
size_t HeldTextFontCount();

}  // namespace Velkor
