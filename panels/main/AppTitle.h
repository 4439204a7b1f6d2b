// The title bar: the small strip in the top-right corner of the main view (view 112, 50 × 8 layout units) with the
// local date and time of the latest paint and four square buttons: the information shelf shown or hidden (122), and
// the window buttons minimise (114), full screen on or off (147) and quit (113). The main window's screen build
// creates it, adds it to the root group, then builds its buttons. It has no timer: the main window paints at least
// once a second, and each paint reads the clock again.
//
// The window buttons reach the program's main dialog through app/MainDialogControl.h; nothing they change is stored.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/uiGroup.h"

namespace Velkor {
class Canvas;
}

namespace UI {

class AppTitle : public Velkor::uiGroup {
public:
    // The bar with its id, rules and draw handler; full screen at start, as the main dialog is.
    AppTitle();
    ~AppTitle() override;

    // Creates the four buttons and adds them to the bar, which must be in the root group already.
    static void BuildViews(AppTitle* bar);

    // The bar's draw: the background, then the clock.
    static void DrawBar(Velkor::uiView* view, Velkor::Canvas* canvas);

    // The taps.
    static void TapQuit(Velkor::uiView* button);
    static void TapFullScreen(Velkor::uiView* button);
    static void TapMinimise(Velkor::uiView* button);
    // Shows the information shelf (view 111) when it is hidden in any way, else makes it gone (no space), then lays
    // the pack out and asks for a repaint. Nothing outside a root pack or without the shelf.
    static void TapShelf(Velkor::uiView* button);

    // Mirrors the main dialog's form: true while it is full screen.
    bool fullScreen = true;
};

}  // namespace UI

namespace Velkor {

// The clock text of the bar for calendar seconds: local time as "%m-%d %H:%M" (zero-padded month, day, hour and
// minute), empty when the conversion to local time fails.
std::wstring TitleClockText(int64_t calendarSeconds);

}  // namespace Velkor
