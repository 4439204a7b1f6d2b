// X protocol errors of the windowing system's X11 driver, logged instead of ending the program. Xlib's own handler
// ends the process on any protocol error, also on one that only names a window the server has already destroyed
// (an input focus, raise or property request racing a window that went away, which a busy machine makes likely);
// with this handler such a request fails, the error is written to standard error with its request codes, and the
// program goes on. A broken connection to the X server still ends the program (Xlib's I/O error handler).
#pragma once

namespace Velkor {

// Installs the logging handler; call after the windowing system has started with its X11 driver. Idempotent.
void InstallXErrorLog();
// How many X protocol errors were logged since the process started.
unsigned LoggedXErrors();

}  // namespace Velkor
