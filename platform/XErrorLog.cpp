#include "platform/XErrorLog.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <SDL.h>

#include "platform/ProgramName.h"
#include "platform/XWindowSystem.h"
#include "platform/internal/DisplayCall.h"
#include "platform/internal/SdlHandles.h"

namespace Velkor {

namespace {

// The status of a process that ends at once on a lost connection that was not watched.
constexpr int kLostDisplayStatus = 1;

std::atomic<unsigned> loggedErrors{0};
std::atomic<bool> displayLost{false};
std::mutex lostMutex;
// Guarded by lostMutex.
std::string lostName;
std::vector<Display*> watched;

int LogXError(Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof(text));
    std::fprintf(stderr, "%s: X error (ignored): %s; request %u.%u, resource 0x%lx, serial %lu\n", kProgramName, text,
                 static_cast<unsigned>(event->request_code), static_cast<unsigned>(event->minor_code),
                 event->resourceid, event->serial);
    loggedErrors.fetch_add(1);
    return 0;
}

// Xlib calls it after the I/O error handler on a watched connection; by returning it lets the failed request return
// instead of ending the process.
void ContinueWithoutDisplay(Display*, void*) {}

// Notes the loss of the display's connection (the first one with its name and a message); whether the connection is
// watched.
bool RecordLoss(Display* display, int error)
{
    const char* name = DisplayString(display);
    const std::string displayName = name != nullptr ? name : "";
    std::lock_guard<std::mutex> lock(lostMutex);
    if (!displayLost.load()) {
        lostName = displayName;
        displayLost.store(true);
        std::fprintf(stderr, "%s: the connection to the X display \"%s\" was lost (%s).\n", kProgramName,
                     displayName.c_str(),
                     error != 0 && error != EAGAIN ? std::strerror(error) : "closed by the server");
    }
    return std::find(watched.begin(), watched.end(), display) != watched.end();
}

// Xlib would call exit() after the handler, from this thread, with the program's threads running: the process
// ends here instead, without the static destructors.
[[noreturn]] void EndWithoutDisplay(Display* display)
{
    const char* name = DisplayString(display);
    std::fprintf(stderr, "%s: the program cannot go on without the display \"%s\" and ends now.\n", kProgramName,
                 name != nullptr ? name : "");
    std::fflush(stderr);
    ::_exit(kLostDisplayStatus);
}

// Xlib's I/O error handler: the connection is gone. It runs on the thread whose request found the loss. Nothing
// here has a destructor: the jump leaves this frame too.
int NoteLostDisplay(Display* display)
{
    const bool goesOn = RecordLoss(display, errno);
    if (sigjmp_buf* landing = DisplayCallLanding()) {
        siglongjmp(*landing, 1);
    }
    if (!goesOn) {
        EndWithoutDisplay(display);
    }
    return 0;
}

}  // namespace

sigjmp_buf*& DisplayCallLanding()
{
    thread_local sigjmp_buf* landing = nullptr;
    return landing;
}

void InstallXErrorLog()
{
    XSetErrorHandler(&LogXError);
    XSetIOErrorHandler(&NoteLostDisplay);
}

unsigned LoggedXErrors()
{
    return loggedErrors.load();
}

void WatchXDisplay(_XDisplay* display)
{
    if (display == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(lostMutex);
        if (std::find(watched.begin(), watched.end(), display) != watched.end()) {
            return;
        }
        watched.push_back(display);
    }
    XSetIOErrorExitHandler(display, &ContinueWithoutDisplay, nullptr);
}

void WatchWindowDisplay(SDL_Window* window)
{
    if (window == nullptr) {
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        WatchXDisplay(info.info.x11.display);
    }
}

bool XDisplayLost()
{
    return displayLost.load();
}

std::string LostXDisplayName()
{
    std::lock_guard<std::mutex> lock(lostMutex);
    return lostName;
}

void ProbeWatchedXDisplays()
{
    std::vector<Display*> displays;
    {
        std::lock_guard<std::mutex> lock(lostMutex);
        displays = watched;
    }
    // Without the lock: a loss found here is noted by NoteLostDisplay, which takes it.
    for (Display* display : displays) {
        XSync(display, False);
    }
}

int WatchedXConnectionDescriptor()
{
    std::lock_guard<std::mutex> lock(lostMutex);
    return watched.empty() ? -1 : ConnectionNumber(watched.front());
}

void UnwatchXDisplays()
{
    std::lock_guard<std::mutex> lock(lostMutex);
    watched.clear();
}

void ForgetLostXDisplay()
{
    std::lock_guard<std::mutex> lock(lostMutex);
    lostName.clear();
    displayLost.store(false);
}

}  // namespace Velkor
