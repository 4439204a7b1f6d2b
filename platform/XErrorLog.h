// The X11 driver's errors, handled by the program instead of ending it.
//
// Protocol errors are logged: Xlib's own handler ends the process on any protocol error, also on one that only names
// a window the server has already destroyed (an input focus, raise or property request racing a window that went
// away, which a busy machine makes likely); with this handler such a request fails, the error is written to standard
// error with its request codes, and the program goes on. That holds while the windowing system stops too: its X11
// driver then puts back the handler it found when it started (the program's, installed first) and closes its
// connections, where the errors of its last requests are read (a wake-up sent to a window destroyed meanwhile).
//
// A broken connection (the X server ended, or the connection to it was cut) would make Xlib call exit() from inside
// the failed request, with the program's workers still running and nothing saved. Here the loss is noted instead and
// written to standard error naming the display; the windowing system's event wait then hands every message loop a
// Quit event and the windows do nothing more (platform/VideoSystem.h), so the program saves what it can without the
// display and ends by its own path. The request that found the loss is left where it was: a call made through
// CallDisplay (platform/internal/DisplayCall.h; every call of the platform that may reach the display) gives false
// from there; elsewhere, on a watched connection (that of every window the platform makes) the failed request
// returns, and every later request on it fails at once. A loss found elsewhere on a connection that is not watched
// ends the process at once with status 1 and a message, without running the static destructors (whose threads may
// still run).
#pragma once

#include <string>

struct _XDisplay;

namespace Velkor {

// Installs both handlers. Idempotent. Called before the windowing system starts (its X11 driver puts back the
// handler it found when it stops, and reads the errors of its last requests after that) and again once it has
// started with its X11 driver (which puts a handler of its own in place while it runs).
void InstallXErrorLog();
// How many X protocol errors were logged since the process started.
unsigned LoggedXErrors();

// Makes the loss of the connection a noted loss instead of the end of the process (above). Idempotent; null does
// nothing.
void WatchXDisplay(_XDisplay* display);
// Forgets every watched connection (the windowing system stops, or a test ends).
void UnwatchXDisplays();
// A round trip on every watched connection: a server that has ended meanwhile is found as a noted loss here, before
// the windowing system closes its other connections to it.
void ProbeWatchedXDisplays();
// The file descriptor of the first watched connection (the one the windows' events come on), for a wait until the
// server sends something; -1 while none is watched.
int WatchedXConnectionDescriptor();

// Whether a connection to an X server was lost since the process started (or since ForgetLostXDisplay).
bool XDisplayLost();
// The name of the display whose connection was lost first (as DISPLAY names it, ":99"); empty while none was.
std::string LostXDisplayName();
// Forgets a loss (for tests).
void ForgetLostXDisplay();

}  // namespace Velkor
