/*
 * Holds one global palette and fills it from a table with a day, dusk and night column per colour.
 * Setting a mode copies a whole column, and the getters return the stored copies without looking
 * at the mode. Chrome colours are not stored: they are computed on request by scaling the alpha of
 * a given day colour.
 */
#include "ui/DisplayModePalette.h"

namespace Velkor {

namespace {

// One colour in the three modes: day, dusk, night.
struct ModeColor {
    uint32_t day;
    uint32_t dusk;
    uint32_t night;
};

// The values are packed as alpha, blue, green, red from the top byte down: kAlert by day,
// 0xC80000FF, is red with an alpha of 200.
constexpr ModeColor kLabel{0xC8C8C8C8, 0xC8C3C3C3, 0x96BEBEBE};
constexpr ModeColor kText{0xFFFFFFFF, 0x96C8C8C8, 0xD2B4B4B4};
// From here on the columns differ in alpha alone; the label and text greys above change shade as
// well.
constexpr ModeColor kHighlight{0xC800FFFF, 0x9600FFFF, 0x6400FFFF};
constexpr ModeColor kInactive{0xFF808080, 0x80808080, 0x50808080};
constexpr ModeColor kAlert{0xC80000FF, 0x800000FF, 0x500000FF};
constexpr ModeColor kGreen{0xFF008000, 0x80008000, 0x50008000};
constexpr ModeColor kBrightGreen{0xFF00FF00, 0x8000FF00, 0x5000FF00};
constexpr ModeColor kSwitchOn{0xFFFBC150, 0x80FBC150, 0x50FBC150};
constexpr ModeColor kSwitchTrack{0x96FBC150, 0x64FBC150, 0x32FBC150};
constexpr ModeColor kPressed{0xC8E8A200, 0x96E8A200, 0x50E8A200};
constexpr ModeColor kPanel{0xE83B494B, 0x963B494B, 0x503B494B};
constexpr ModeColor kButton{0xE8774950, 0x96774950, 0x50774950};
constexpr ModeColor kCyan{0xC8FFFF00, 0x80FFFF00, 0x50FFFF00};

// The palette in force.
struct Palette {
    int32_t mode = 0;
    // The mode whose colours are in force: the last of 0, 1 and 2 passed (0 before the first call).
    int32_t colourMode = 0;
    Color label;
    Color text;
    Color highlight;
    Color inactive;
    Color alert;
    Color green;
    Color brightGreen;
    Color switchOn;
    Color switchTrack;
    Color pressed;
    Color panel;
    Color button;
    Color cyan;
};

Palette palette;

Color InMode(const ModeColor& colour, int32_t mode)
{
    // Whatever is not 0 or 1 takes the night column, so callers must sort out other modes first.
    return mode == 0 ? colour.day : mode == 1 ? colour.dusk : colour.night;
}

}  // namespace

void SetDisplayModePalette(int32_t mode)
{
    // Stored before the range check: after night and then 7, DisplayMode() gives 7 while
    // colourMode stays 2 and the night colours remain.
    palette.mode = mode;
    if (mode < 0 || mode > 2) {
        return;
    }
    palette.colourMode = mode;
    palette.label = InMode(kLabel, mode);
    palette.text = InMode(kText, mode);
    palette.highlight = InMode(kHighlight, mode);
    palette.inactive = InMode(kInactive, mode);
    palette.alert = InMode(kAlert, mode);
    palette.green = InMode(kGreen, mode);
    palette.brightGreen = InMode(kBrightGreen, mode);
    palette.switchOn = InMode(kSwitchOn, mode);
    palette.switchTrack = InMode(kSwitchTrack, mode);
    palette.pressed = InMode(kPressed, mode);
    palette.panel = InMode(kPanel, mode);
    palette.button = InMode(kButton, mode);
    palette.cyan = InMode(kCyan, mode);
}

int32_t DisplayMode()
{
    return palette.mode;
}

Color ModeColorLabel()
{
    return palette.label;
}

Color ModeColorText()
{
    return palette.text;
}

Color ModeColorHighlight()
{
    return palette.highlight;
}

Color ModeColorInactive()
{
    return palette.inactive;
}

Color ModeColorAlert()
{
    return palette.alert;
}

Color ModeColorGreen()
{
    return palette.green;
}

Color ModeColorBrightGreen()
{
    return palette.brightGreen;
}

Color ModeColorSwitchOn()
{
    return palette.switchOn;
}

Color ModeColorSwitchTrack()
{
    return palette.switchTrack;
}

Color ModeColorPressed()
{
    return palette.pressed;
}

Color ModeColorPanel()
{
    return palette.panel;
}

Color ModeColorButton()
{
    return palette.button;
}

Color PaletteCyan()
{
    return palette.cyan;
}

Color ModeChrome(Color day)
{
    // Uses colourMode, not mode, so that chrome matches the stored colours after an out-of-range
    // mode.
    return ModeChromeIn(day, palette.colourMode);
}

Color ModeChromeIn(Color day, int32_t mode)
{
    if (mode != 1 && mode != 2) {
        return day;
    }
    // The panel colour's alpha in the mode over its day alpha, rounded to the nearest step.
    const uint32_t dayPanel = Color(kPanel.day).a;
    const uint32_t modePanel = Color(InMode(kPanel, mode)).a;
    Color colour = day;
    // Adding half the divisor rounds the integer division. An alpha of 200 at night gives (200 *
    // 80 + 116) / 232 = 69, where plain division would give 68. The largest result, for 255 at
    // dusk, is 165 and fits the byte.
    colour.a = static_cast<uint8_t>((day.a * modePanel + dayPanel / 2) / dayPanel);
    return colour;
}

}  // namespace Velkor
