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

// How many of the drawing library's fonts the text measured or drawn on any thread holds now. A font text is measured
// or drawn with is held from then on, so that no thread drops it while another thread takes it up, until it is let
// go while no thread measures or draws text (see ReleaseUnusedTextFonts).
size_t HeldTextFontCount();

// The held fonts a text operation may leave held: the operation that passes it lets go of every held font nothing
// else uses any more (no layout, canvas or font of any thread), once the text operations of the other threads have
// ended. Held fonts that are still in use stay; when they alone are more than half the bound, the next release waits
// for half the bound more.
inline constexpr size_t kHeldTextFontBound = 4096;

// Lets go now of every held font nothing else uses, once no other thread measures or draws text (it waits for their
// present operations to end and keeps new ones waiting meanwhile); gives how many fonts were let go. Called inside a
// text operation of the calling thread (which cannot happen from outside the drawing layer) it lets go of nothing.
size_t ReleaseUnusedTextFonts();

}  // namespace Velkor
