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

}  // namespace Velkor
