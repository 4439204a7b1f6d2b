// The chart tools panel (view 1017): the panel under the information shelf, as wide as the title bar and level with
// it, 32.9 layout units high at the bottom of the screen, filled with the panel colour. The screen build creates it
// and adds it to the root group, then BuildChartTools adds its six buttons in a grid of three columns and two rows:
// display category, palette and orientation above; bearing line, range rings and the own-ship lock below. Each
// button ends the chart tool edit first (the bearing-line and range-marker tools off, their points cleared).
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/uiGroup.h"

namespace Velkor {
class Canvas;
class uiRootPack;
}  // namespace Velkor

namespace UI {

class ToolsForm : public Velkor::uiGroup {
public:
    ToolsForm();
    ~ToolsForm() override;

    // The panel's chart tools; the panel must be in the root group already. Created in the order 105, 106, 109,
    // 167, 169, 110; every one swallows double taps.
    static void BuildChartTools(ToolsForm* panel);

    // Takes the plot list, coordinates, route list and waypoint table blocks (kinds 11, 14, 12, 13, in this order)
    // off the tool shelf; nothing without a tool shelf.
    static void CloseEditorBlocks(Velkor::uiRootPack* root);

    // The display category steps 1, 2, 3, 1 through the portrayal settings' paused change.
    static void NextDisplayCategory(Velkor::uiView* button);
    // The palette steps 0, 1, 2, 0: the screens' colours at once, the chart's through the paused change when the
    // key changes. No setting is written.
    static void NextPalette(Velkor::uiView* button);
    // North up, head up, route up, north up: the previous mode kept, the chart put on the own ship at once, the
    // label and a toast naming the new mode.
    void CycleOrientation();
    // Following the own ship on or off. Off ends any chart drag; on puts the chart on the own ship and keeps it
    // where it is, or without a valid position toasts "本船未定位" and stays off.
    void ToggleLock();

    // "EBL": in a root pack, the editor blocks closed, the ruler off and emptied, and the bearing-line tool on at its
    // first step (waiting for the first end) with a new line's id (-1 when the line could not be stored; the tool
    // stays on all the same).
    static void StartBearingLine(Velkor::uiView* button);
    // "距标圈": in a root pack, the toast "本船已有固定距标圈" when a marker is already centred on the own ship;
    // otherwise the editor blocks closed, the ruler off and emptied, the range-marker tool shown and the range-ring
    // form opened over a mask that a tap does not close, with AddOwnShipRangeMarker as its callback.
    void OpenRangeRingForm();
    // The range-ring form's callback: 1 a count outside 1 to 10, 2 a spacing outside 0.1 to 2.0 nautical miles
    // (nothing added); else a new marker of that count and spacing: centred on the own ship's fix (its centre mode
    // the own ship, the centre saved, the chart redrawn) giving 3, or, without a fix, waiting with the range-marker
    // tool at its first step for the next chart tap to give its centre (4). UI::kRangeMarkerNotStored when the
    // marker could not be stored: no tool is left on.
    static int32_t AddOwnShipRangeMarker(int32_t count, float spacing);

    // The label and the icon resource of the chart tool button with the id (empty and 0 for other ids).
    std::wstring ButtonLabel(Velkor::uiViewId id) const;
    static int ButtonIcon(Velkor::uiViewId id);

    static void DrawButton(Velkor::uiView* button, Velkor::Canvas* canvas);

    // The orientation button's label: "真北" at start whatever the mode, then that of the mode last stepped to.
    std::wstring orientationLabel = L"真北";
};

// The texts of the orientation modes 1 to 3 (north up for any other): the button's label and the toast.
std::wstring_view OrientationLabel(int mode);
std::string_view OrientationToast(int mode);

}  // namespace UI
