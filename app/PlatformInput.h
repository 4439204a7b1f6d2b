// The platform's events as the view-host windows take them: mouse, wheel and touch become the toolkit's input
// records (mouse events the system made from touch keep that mark, so the window host ignores them), typed text and
// the input method's composition go to the edit field, and size, paint and focus changes reach the window. Keys are
// left to the caller, which may translate them first (the main dialog turns Esc into Return).
//
// UI thread only.
#pragma once

#include "platform/VideoSystem.h"
#include "ui/uiInputEvents.h"

namespace Velkor {

class ViewHostWindow;

// The toolkit's mouse record of a mouse or wheel event; false for any other event (and a middle button).
bool ToMouseEvent(const PlatformEvent& event, uiMouseEvent& out);
// The toolkit's touch record of a touch event; false for any other event.
bool ToTouchEvent(const PlatformEvent& event, uiTouchEvent& out);
// The toolkit's key modifier flags of the platform's.
unsigned ToKeyModifiers(unsigned platformModifiers);

// Hands every event but a key press (and Quit, CloseRequested, FocusGained) to the window. True when the window took it.
bool DeliverToWindow(ViewHostWindow& window, const PlatformEvent& event);

}  // namespace Velkor
