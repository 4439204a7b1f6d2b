// The windowing system of the program (SDL2 underneath, which no other folder sees): starting and stopping it, the
// screens' geometry, the one event queue of the UI thread in the program's own event records, the clipboard, the
// keyboard's modifier state and the system's plain message box.
//
// Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Velkor {

class PlatformWindow;

// A rectangle of the screen, pixels.
struct ScreenRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

enum class PlatformEventKind : int32_t {
    None = 0,
    // The program is asked to end: the title bar's quit (PostQuitEvent), a termination signal
    // (platform/TerminationSignals.h), the session ending, or the display lost. After a termination signal or the loss
    // of the display every wait gives it again, so that every message loop, also the one under a closing message
    // box, ends.
    Quit,
    // The user asked to close the window (its close button, the window manager's close).
    CloseRequested,
    MouseDown,
    MouseUp,
    MouseMove,
    Wheel,
    TouchDown,
    TouchMove,
    TouchUp,
    KeyDown,
    // Committed text of the keyboard or the input method.
    TextInput,
    // The input method's composition while it runs.
    TextEditing,
    // The client area has a new size.
    Resized,
    // The window must be painted again (uncovered, shown).
    Exposed,
    FocusGained,
    FocusLost,
};

enum class PlatformMouseButton : int32_t { None = 0, Left = 1, Middle = 2, Right = 3 };

// One event, in the window's client pixels.
struct PlatformEvent {
    PlatformEventKind kind = PlatformEventKind::None;
    // The window it belongs to (PlatformWindow::Id); 0 for none.
    uint32_t windowId = 0;
    PlatformMouseButton button = PlatformMouseButton::None;
    float x = 0.0f;
    float y = 0.0f;
    // Wheel: 120 per notch, positive when the wheel turns away from the user.
    int32_t wheelDelta = 0;
    // A mouse event the system made from touch input.
    bool fromTouch = false;
    // Touch: the finger, stable while it touches.
    uint64_t touchId = 0;
    // KeyDown: the virtual-key code (platform/VirtualKeys.h; 0 for a key without one) and whether the key repeats.
    // KeyDown, MouseDown, MouseUp: the modifiers held (PlatformModifier flags).
    unsigned virtualKey = 0;
    unsigned modifiers = 0;
    bool repeat = false;
    // TextInput, TextEditing: UTF-8; the composition's cursor in characters.
    std::string text;
    int32_t cursor = 0;
    // Resized: the new client size.
    int32_t width = 0;
    int32_t height = 0;
};

// Starts the windowing system; false with the reason in error when no display can be used: none that the windowing
// system can open, or only a driver that shows nothing which nobody named (VideoDriverRefused). Idempotent.
bool StartVideo(std::string* error = nullptr);
// Whether a start refuses the windowing system's driver: one that shows nothing on any screen ("offscreen", "dummy",
// which the windowing system may fall back to without a display) unless the video-driver hint names it. The hint is
// the windowing system's comma-separated list of driver names, as the variable SDL_VIDEODRIVER or a hint set in the
// process gives it (null or empty: none named); names compare without regard to case.
bool VideoDriverRefused(std::string_view driver, const char* hint);
// Ends it; every window must be destroyed first. After the display was lost (also when that is found here) the
// windowing system is left as it is, for the process that is ending.
void StopVideo();
bool VideoStarted();

// The bounding box of all screens (the virtual screen).
ScreenRect VirtualScreenBounds();
// The primary screen's rectangle (the desktop).
ScreenRect PrimaryScreenBounds();

// Waits up to timeoutMs milliseconds (0: not at all) for the next event; false when none came or the wait was woken
// (WakePlatformWait). Events the program does not use are dropped on the way.
bool WaitPlatformEvent(PlatformEvent& event, int32_t timeoutMs);
// Ends the UI thread's current or next WaitPlatformEvent early, without an event (another thread has something
// for it to show). Callable from any thread; it never reaches the display, so a display lost meanwhile is found by
// the UI thread alone. Nothing happens before StartVideo.
void WakePlatformWait();

// Whether the connection to the display was lost while the windowing system ran (the X server ended or the
// connection was cut): windows can no longer be shown, every later call about them does nothing, and every wait gives
// a Quit event. The name of that display (as DISPLAY named it), empty while none was lost.
bool DisplayLost();
std::string LostDisplayName();

// Puts a Quit event on the queue, as when the user asks the program to end; false when it could not be queued.
bool PostQuitEvent();

// The PlatformModifier flags of the keys held now.
unsigned HeldModifiers();

// The clipboard's text (UTF-8), empty when it holds none; putting text on it, false when that failed.
std::string GetClipboardText();
bool SetClipboardText(const std::string& utf8);

// The system's modal message box with an OK button; false when it could not be shown.
bool ShowSystemMessageBox(const std::string& caption, const std::string& text, PlatformWindow* parent);

// Milliseconds since the windowing system started (wraps after 49 days, like the system tick).
uint32_t PlatformTicks();

}  // namespace Velkor
