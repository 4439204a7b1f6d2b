#include "platform/VideoSystem.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/PlatformWindow.h"
#include "platform/ProgramName.h"
#include "platform/TerminationSignals.h"
#include "platform/VirtualKeys.h"
#include "platform/XErrorLog.h"
#include "platform/XWindowSystem.h"
#include "platform/internal/DisplayCall.h"
#include "platform/internal/SdlHandles.h"

namespace Velkor {

namespace {

std::atomic<bool> videoStarted{false};

// The UI thread's wait is woken through a descriptor of its own, never through the windowing system: a wake-up sent
// over the display from another thread would be that thread's request, and a loss of the display found there would
// leave the call (platform/internal/DisplayCall.h) with the windowing system's own locks held, which the UI thread's
// next event call waits for without end. Made once for the process and kept open (other threads may wake at any
// time); -1 when it could not be made, and the waits then end at their time.
int WakeDescriptor()
{
    static const int descriptor = [] {
        const int made = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (made < 0) {
            std::fprintf(stderr, "%s: the UI thread's wait cannot be woken early (eventfd: %s); it ends at its time.\n",
                         kProgramName, std::strerror(errno));
        }
        return made;
    }();
    return descriptor;
}

// Takes the wakes that came since the last one taken; whether there were any.
bool TakeWakes()
{
    const int descriptor = WakeDescriptor();
    uint64_t count = 0;
    return descriptor >= 0 && ::read(descriptor, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count)) &&
           count > 0;
}

// Sleeps until the display's connection has something to read, a wake comes, a signal reaches this thread or the
// milliseconds have passed.
void SleepUntilInput(int timeoutMs)
{
    pollfd sources[2] = {};
    nfds_t count = 0;
    for (const int descriptor : {WakeDescriptor(), WatchedXConnectionDescriptor()}) {
        if (descriptor >= 0) {
            sources[count].fd = descriptor;
            sources[count].events = POLLIN;
            ++count;
        }
    }
    // Whatever ended it, the caller looks again.
    ::poll(sources, count, timeoutMs);
}

// Why no display can be used where DISPLAY names one that cannot be opened, followed by "; "; empty when it names
// none, or one that opens.
std::string NamedDisplayUnreachable()
{
    const char* named = std::getenv("DISPLAY");
    if (named == nullptr || named[0] == '\0') {
        return {};
    }
    if (Display* display = XOpenDisplay(named)) {
        XCloseDisplay(display);
        return {};
    }
    return "DISPLAY names the display \"" + std::string(named) +
           "\", which cannot be opened (no X server answers there, or it refuses this program); ";
}

float FingerCoordinate(float normalised, int size)
{
    return normalised * static_cast<float>(size);
}

int32_t WheelDelta(const SDL_MouseWheelEvent& wheel)
{
    double notches = static_cast<double>(wheel.preciseY);
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        notches = -notches;
    }
    const double delta = std::round(notches * 120.0);
    const double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::clamp(delta, -limit, limit));
}

PlatformMouseButton Button(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return PlatformMouseButton::Left;
    case SDL_BUTTON_MIDDLE: return PlatformMouseButton::Middle;
    case SDL_BUTTON_RIGHT: return PlatformMouseButton::Right;
    default: return PlatformMouseButton::None;
    }
}

// Fills the event from an SDL event; false for one the program does not use.
bool Translate(const SDL_Event& sdl, PlatformEvent& event)
{
    event = PlatformEvent{};
    switch (sdl.type) {
    case SDL_QUIT: event.kind = PlatformEventKind::Quit; return true;
    case SDL_WINDOWEVENT:
        event.windowId = sdl.window.windowID;
        switch (sdl.window.event) {
        case SDL_WINDOWEVENT_CLOSE: event.kind = PlatformEventKind::CloseRequested; return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            event.kind = PlatformEventKind::Resized;
            event.width = sdl.window.data1;
            event.height = sdl.window.data2;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: event.kind = PlatformEventKind::Exposed; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: event.kind = PlatformEventKind::FocusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: event.kind = PlatformEventKind::FocusLost; return true;
        default: return false;
        }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.kind = sdl.type == SDL_MOUSEBUTTONDOWN ? PlatformEventKind::MouseDown : PlatformEventKind::MouseUp;
        event.windowId = sdl.button.windowID;
        event.button = Button(sdl.button.button);
        event.x = static_cast<float>(sdl.button.x);
        event.y = static_cast<float>(sdl.button.y);
        event.fromTouch = sdl.button.which == SDL_TOUCH_MOUSEID;
        event.modifiers = ModifiersFromSdlKeymod(static_cast<uint32_t>(SDL_GetModState()));
        return event.button != PlatformMouseButton::None;
    case SDL_MOUSEMOTION:
        event.kind = PlatformEventKind::MouseMove;
        event.windowId = sdl.motion.windowID;
        event.x = static_cast<float>(sdl.motion.x);
        event.y = static_cast<float>(sdl.motion.y);
        event.fromTouch = sdl.motion.which == SDL_TOUCH_MOUSEID;
        return true;
    case SDL_MOUSEWHEEL:
        event.kind = PlatformEventKind::Wheel;
        event.windowId = sdl.wheel.windowID;
        event.x = static_cast<float>(sdl.wheel.mouseX);
        event.y = static_cast<float>(sdl.wheel.mouseY);
        event.wheelDelta = WheelDelta(sdl.wheel);
        event.fromTouch = sdl.wheel.which == SDL_TOUCH_MOUSEID;
        return event.wheelDelta != 0;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        event.kind = sdl.type == SDL_FINGERDOWN     ? PlatformEventKind::TouchDown
                     : sdl.type == SDL_FINGERMOTION ? PlatformEventKind::TouchMove
                                                    : PlatformEventKind::TouchUp;
        event.windowId = sdl.tfinger.windowID;
        SDL_Window* window = SDL_GetWindowFromID(sdl.tfinger.windowID);
        if (window == nullptr) {
            return false;
        }
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        event.x = FingerCoordinate(sdl.tfinger.x, width);
        event.y = FingerCoordinate(sdl.tfinger.y, height);
        event.touchId = static_cast<uint64_t>(sdl.tfinger.fingerId);
        return true;
    }
    case SDL_KEYDOWN:
        event.kind = PlatformEventKind::KeyDown;
        event.windowId = sdl.key.windowID;
        event.virtualKey = VirtualKeyFromSdlKeycode(sdl.key.keysym.sym);
        event.modifiers = ModifiersFromSdlKeymod(sdl.key.keysym.mod);
        event.repeat = sdl.key.repeat != 0;
        return true;
    case SDL_TEXTINPUT:
        event.kind = PlatformEventKind::TextInput;
        event.windowId = sdl.text.windowID;
        event.text = sdl.text.text;
        return !event.text.empty();
    case SDL_TEXTEDITING:
        event.kind = PlatformEventKind::TextEditing;
        event.windowId = sdl.edit.windowID;
        event.text = sdl.edit.text;
        event.cursor = sdl.edit.start;
        return true;
    default: return false;
    }
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool VideoDriverRefused(std::string_view driver, const char* hint)
{
    if (!SameName(driver, "offscreen") && !SameName(driver, "dummy")) {
        return false;
    }
    std::string_view names = hint != nullptr ? std::string_view(hint) : std::string_view();
    while (!names.empty()) {
        const size_t comma = names.find(',');
        if (SameName(names.substr(0, comma), driver)) {
            return false;
        }
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return true;
}

bool StartVideo(std::string* error)
{
    if (videoStarted.load()) {
        return true;
    }
    // Closing a dialog's window must not end the program; termination signals still do (as Quit).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Where the program handles the termination signals itself, SDL adds no handlers of its own.
    if (TerminationHandlersInstalled()) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    // Touch reaches the windows as touch; the mouse events the system makes from it are marked and ignored there.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A click that comes with the keyboard focus is the window's: SDL's X11 driver would drop a press read within
    // 10 ms of the focus (and then its release, the button not being down), so that a tap made as a window is
    // shown, whose focus waits in the same read as the tap where no window manager runs, was lost.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The X11 driver keeps the X error handler it finds as it starts and puts it back as it stops, before it closes
    // its connections and reads the errors of its last requests there: the handler it finds is the program's, so
    // that no error ends the process through Xlib's default handler then (platform/XErrorLog.h).
    InstallXErrorLog();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (error != nullptr) {
            *error = NamedDisplayUnreachable() + SDL_GetError();
        }
        return false;
    }
    // Without a display the windowing system may fall back to a driver that shows nothing: the program would run
    // unseen, holding the single-instance lock. Only where that driver was asked for by name (tests) is it used.
    const char* const current = SDL_GetCurrentVideoDriver();
    const std::string driver = current != nullptr ? current : "";
    if (VideoDriverRefused(driver, SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
        if (error != nullptr) {
            *error = NamedDisplayUnreachable() + "the windowing system found no display and fell back to its \"" +
                     driver + "\" driver, which shows nothing; SDL_VIDEODRIVER=" + driver + " runs on it all the same";
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    // Text input runs only while an edit field has the focus.
    SDL_StopTextInput();
    // A protocol error of the X11 driver is logged, not fatal (platform/XErrorLog.h); the driver put a handler of
    // its own in place as it started.
    if (driver == "x11") {
        InstallXErrorLog();
    }
    // Wakes meant for an earlier run of the windowing system end no wait of this one.
    TakeWakes();
    videoStarted.store(true);
    return true;
}

void StopVideo()
{
    if (!videoStarted.exchange(false)) {
        return;
    }
    // A display that is gone, also one that went while the program ended, cannot be taken down: closing the
    // windowing system's connections to it would fail where a failure ends the process. The process is ending.
    CallDisplay([] { ProbeWatchedXDisplays(); });
    if (!XDisplayLost()) {
        CallDisplay([] {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_Quit();
        });
    }
    UnwatchXDisplays();
}

bool VideoStarted()
{
    return videoStarted.load();
}

ScreenRect VirtualScreenBounds()
{
    ScreenRect result;
    const int count = SDL_GetNumVideoDisplays();
    bool any = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) {
            continue;
        }
        if (!any) {
            left = bounds.x;
            top = bounds.y;
            right = bounds.x + bounds.w;
            bottom = bounds.y + bounds.h;
            any = true;
        } else {
            left = std::min(left, bounds.x);
            top = std::min(top, bounds.y);
            right = std::max(right, bounds.x + bounds.w);
            bottom = std::max(bottom, bounds.y + bounds.h);
        }
    }
    if (any) {
        result = ScreenRect{left, top, right - left, bottom - top};
    }
    return result;
}

ScreenRect PrimaryScreenBounds()
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        return ScreenRect{};
    }
    return ScreenRect{bounds.x, bounds.y, bounds.w, bounds.h};
}

bool WaitPlatformEvent(PlatformEvent& event, int32_t timeoutMs)
{
    if (!videoStarted.load()) {
        return false;
    }
    SDL_Event sdl;
    // Events the program does not use do not end the wait.
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(std::max(timeoutMs, 0));
    for (;;) {
        // Asked to end from outside the windows: every loop gets its Quit.
        if (TerminationSignal() != 0 || XDisplayLost()) {
            event = PlatformEvent{};
            event.kind = PlatformEventKind::Quit;
            return true;
        }
        if (TakeWakes()) {
            return false;
        }
        int got = 0;
        if (!CallDisplay([&] {
                SDL_PumpEvents();
                got = SDL_PeepEvents(&sdl, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            })) {
            // The display went while the events were read: the next round gives the Quit.
            continue;
        }
        if (got > 0) {
            if (Translate(sdl, event)) {
                return true;
            }
            continue;
        }
        const Uint64 now = SDL_GetTicks64();
        if (now >= deadline) {
            return false;
        }
        SleepUntilInput(static_cast<int>(std::min<Uint64>(deadline - now, std::numeric_limits<int>::max())));
    }
}

void WakePlatformWait()
{
    if (!videoStarted.load()) {
        return;
    }
    const int descriptor = WakeDescriptor();
    const uint64_t one = 1;
    if (descriptor >= 0 && ::write(descriptor, &one, sizeof(one)) < 0) {
        // Only a counter at its limit refuses more, and that wakes the wait already.
    }
}

unsigned HeldModifiers()
{
    return ModifiersFromSdlKeymod(static_cast<uint32_t>(SDL_GetModState()));
}

std::string GetClipboardText()
{
    char* text = nullptr;
    if (!CallDisplay([&text] { text = SDL_GetClipboardText(); })) {
        return {};
    }
    if (text == nullptr) {
        return {};
    }
    std::string result = text;
    SDL_free(text);
    return result;
}

bool DisplayLost()
{
    return XDisplayLost();
}

std::string LostDisplayName()
{
    return LostXDisplayName();
}

bool PostQuitEvent()
{
    // Without the display every wait gives a Quit anyway.
    if (DisplayLost()) {
        return true;
    }
    SDL_Event event{};
    event.type = SDL_QUIT;
    int pushed = 0;
    CallDisplay([&] { pushed = SDL_PushEvent(&event); });
    return pushed == 1 || DisplayLost();
}

bool SetClipboardText(const std::string& utf8)
{
    const char* const text = utf8.c_str();
    int result = -1;
    CallDisplay([&] { result = SDL_SetClipboardText(text); });
    return result == 0;
}

bool ShowSystemMessageBox(const std::string& caption, const std::string& text, PlatformWindow* parent)
{
    const char* const title = caption.c_str();
    const char* const message = text.c_str();
    SDL_Window* const owner = NativeWindow(parent);
    int result = -1;
    CallDisplay([&] { result = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, message, owner); });
    return result == 0;
}

uint32_t PlatformTicks()
{
    return SDL_GetTicks();
}

}  // namespace Velkor
