// Calls that may reach the X server, on a thread that can leave them when the connection is lost inside one.
//
// Xlib reports a lost connection from inside the request that found it. Returning from there is not enough: some of
// the windowing system's calls wait for the server's answer in a loop that never ends once the server is gone (a
// window's unmap or map waits for its notification). So a call made through CallDisplay is left where the loss was
// found: the loss handler (platform/XErrorLog.cpp) notes the loss and jumps back to CallDisplay, which gives false.
// Only plain calls into SDL, and functions of ours with plain local values, belong inside: a frame that is left
// this way runs no destructors, and a lock the windowing system held in it stays held. So only the UI thread makes
// such calls (no other thread may wait for those locks; its own later calls are refused once the loss is known).
// Calls nest. For the platform's sources only.
#pragma once

#include <setjmp.h>

#include "platform/XErrorLog.h"

namespace Velkor {

// Where the innermost CallDisplay of this thread lands; null outside one.
sigjmp_buf*& DisplayCallLanding();

// Runs the call; false when the display's connection was lost inside it and the call was left there, or was lost
// before (then the call is not made: it could only fail, or wait for ever).
template <typename Call>
bool CallDisplay(Call&& call)
{
    if (XDisplayLost()) {
        return false;
    }
    sigjmp_buf landing;
    sigjmp_buf* const outer = DisplayCallLanding();
    if (sigsetjmp(landing, 0) != 0) {
        DisplayCallLanding() = outer;
        return false;
    }
    DisplayCallLanding() = &landing;
    call();
    DisplayCallLanding() = outer;
    return true;
}

}  // namespace Velkor
