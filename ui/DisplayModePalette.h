// The display-mode palette: the colours of the screens that follow the chart's display mode (0 day, 1 dusk,
// 2 night, the same numbers as the chart's palette key). SetDisplayModePalette stores the mode and, for 0, 1 or 2,
// sets every colour to that mode's value; panels, lists and buttons read them while they paint, so a change shows
// at the next paint. Every colour is transparent until the first call.
//
// UI thread only: the colours are written without a lock and read only by UI-thread paints.
#pragma once

#include <cstdint>

#include "base/Color.h"

namespace Velkor {

// Stores the mode; for 0, 1 or 2 sets all the colours to that mode's column. Any other mode keeps the colours.
void SetDisplayModePalette(int32_t mode);

// The mode last passed to SetDisplayModePalette (0 before the first call).
int32_t DisplayMode();

// Secondary text: labels and captions.
Color ModeColorLabel();
// Main text, outlines and the shared glyphs (ui/uiGlyphs.h).
Color ModeColorText();
// The yellow accent of the tide block.
Color ModeColorHighlight();
// Grey of inactive or stopped controls and text views.
Color ModeColorInactive();
// Red of warnings and of the left status triangle.
Color ModeColorAlert();
// Green of range rings and good-state dots.
Color ModeColorGreen();
// The right status triangle.
Color ModeColorBrightGreen();
// Switched-on items.
Color ModeColorSwitchOn();
// Tracks of switches and list highlights.
Color ModeColorSwitchTrack();
// Face of a pressed button or selected row.
Color ModeColorPressed();
// Background of panels, lists and blocks.
Color ModeColorPanel();
// Face of buttons and rows.
Color ModeColorButton();
// Cyan markings.
Color PaletteCyan();

// A fixed colour of the screens' chrome (the backgrounds of bars, shelves, blocks, popups and forms, and the bands
// over them) as it shows in the display mode in force: as given by day; at dusk and at night its opacity scaled as
// the panel colour's scales (150 / 232 and 80 / 232), so that chrome laid over the chart darkens with it as the
// panels' own mode colours do, instead of staying a day-coloured layer under them. ModeChrome of the day panel
// colour is the mode's panel colour. Modes other than 0, 1 and 2 keep the colour of the mode in force before them.
Color ModeChrome(Color day);
// The same for a given mode (0 day, 1 dusk, 2 night; any other value gives the day colour); reads no palette state,
// so any thread may call it.
Color ModeChromeIn(Color day, int32_t mode);

}  // namespace Velkor
