// The tool bar: the vertical strip along the left edge of the main view (view 101, 10 layout units wide, full
// height) with five buttons that open the working blocks in the tool shelf (view 119) beside it: "设置" the settings
// block at the top, and from the bottom up "航线" the route list, "船舶" the ship search, "标绘" the plot list and
// "会遇" the meeting block. The tool shelf holds one working block at a time: every button empties it and shows a
// fresh block of its own. The blocks come from the makers in the panels' hooks (app/AppCoreHooks.h); a button whose
// maker is not set ends its chart tools and opens nothing.
//
// Reads and writes the chart edit state's tools and points and the ruler flag (app), the route stores through
// app/RouteSelection.h (each under its own mutex).
//
// UI thread only.
#pragma once

#include <functional>
#include <string_view>

#include "ui/uiGroup.h"

namespace Velkor {
class Canvas;
class uiRootPack;
}  // namespace Velkor

namespace UI {

class ToolBar : public Velkor::uiGroup {
public:
    // The bar with its id, rules and background.
    ToolBar();
    ~ToolBar() override;

    // Creates the five buttons (ids 102, 108, 107, 164, 173, in that order) and adds them to the bar, which must be
    // in the root group already.
    static void BuildButtons(ToolBar* bar);

    // The taps of "设置", "航线", "船舶" and "标绘"; the button must be one of the bar's.
    static void OpenSettings(Velkor::uiView* button);
    static void OpenRouteList(Velkor::uiView* button);
    static void OpenShipSearch(Velkor::uiView* button);
    static void OpenPlotList(Velkor::uiView* button);

    // The close handler of every block opened from the bar: the playback form (view 1019), when there is one,
    // stands beside the tool bar again and the pack is laid out.
    static void AnchorPlaybackBesideToolBar(Velkor::uiRootPack* root);

    // A button's draw: its label in the lowest 3 layout units, the pressed fill, its icon.
    static void DrawButton(Velkor::uiView* button, Velkor::Canvas* canvas);

    // Empties the distance ruler's path (the application core's, replaced by tests to count the calls).
    std::function<void()> clearToolPoints;
};

// The label and icon resource of a tool bar button id; empty and 0 for another id.
std::wstring_view ToolBarLabel(Velkor::uiViewId id);
int ToolBarIcon(Velkor::uiViewId id);

}  // namespace UI
