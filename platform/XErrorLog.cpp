#include "platform/XErrorLog.h"

#include <atomic>
#include <cstdio>

#include <X11/Xlib.h>

namespace Velkor {

namespace {

std::atomic<unsigned> loggedErrors{0};

int LogXError(Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof(text));
    std::fprintf(stderr, "X error (ignored): %s; request %u.%u, resource 0x%lx, serial %lu\n", text,
                 static_cast<unsigned>(event->request_code), static_cast<unsigned>(event->minor_code),
                 event->resourceid, event->serial);
    loggedErrors.fetch_add(1);
    return 0;
}

}  // namespace

void InstallXErrorLog()
{
    XSetErrorHandler(&LogXError);
}

unsigned LoggedXErrors()
{
    return loggedErrors.load();
}

}  // namespace Velkor
