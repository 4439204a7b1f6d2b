// The palette of the screens: 55 colour words (0xAABBGGRR: red in the low byte, alpha in the top byte; in memory
// red, green, blue, alpha as the canvas reads them), in this order. Several share a value; they are distinct
// constants, and a screen that uses one of them does not use its twins. Colours marked "spare" have no screen that
// uses them yet. The display-mode colours that follow day, dusk and night are not here but in the display-mode
// palette.
#pragma once

#include "render/CanvasTypes.h"

namespace Velkor {

// The panel colour: backgrounds of buttons in most forms, of every settings row, of the information blocks, the
// map tips, the playback form, the tool bar and the tools panel; text of coordinate-list rows; the radio outline.
constexpr Color kColorPanel = 0xE83B494B;
// Opaque blue: one state of the target card's status dot; drawing colour of target-card rows and the map tips layer.
constexpr Color kColorOpaqueBlue = 0xFFFF0000;
// Opaque red: the other state of that status dot; drawing colour of target-card rows.
constexpr Color kColorOpaqueRed = 0xFF0000FF;
constexpr Color kColorSpareFaintRed = 0x640000FF;
// Light text of edit fields and labels handed in by the forms, title-bar icons, selection-form entries.
constexpr Color kColorLightText = 0xE8FFFFFF;
// Cyan marking of the meeting list item.
constexpr Color kColorMarkingCyan = 0xE8FFFF00;
// Background of form title rows, the application title bar and the meeting list header.
constexpr Color kColorTitleBackground = 0xD0382030;
// Button text.
constexpr Color kColorButtonText = 0xE8FFFFFF;
// Button border; white drawing colour of the target card, the ship-search box and the title bar.
constexpr Color kColorButtonBorder = 0xFFFFFFFF;
// First press colour of buttons; fill of the target card's image group; title-bar status icons.
constexpr Color kColorButtonPressed1 = 0xC8E8A200;
// Second press colour of buttons.
constexpr Color kColorButtonPressed2 = 0xC8E87800;
// Half-transparent red: the selected range ring and bearing line, map tips and title-bar highlights, the pressed
// close button of a form title.
constexpr Color kColorHighlightRed = 0x800000FF;
// Background of the buttons of the meeting block, coordinate editors, route and plot lists, selection and version
// forms.
constexpr Color kColorButtonFace = 0xE8774950;
// The pressed back button of a form title.
constexpr Color kColorPressedBack = 0x3000FF00;
// Marking colour of the meeting list item.
constexpr Color kColorMarkingBlue = 0xFFFBC150;
// Grey caption text of text views used as labels.
constexpr Color kColorLabelCaption = 0xC8C8C8C8;
constexpr Color kColorSpareLightGrey = 0xFFC8C8C8;
// Red text of one text view of the input form.
constexpr Color kColorInputFormRedText = 0xFF0000FF;
constexpr Color kColorSpareYellow = 0xFF00DCF5;
// Edit-field text.
constexpr Color kColorEditText = 0xE8FFFFFF;
// Grey hint and caption text of edit fields.
constexpr Color kColorEditHint = 0xC8808080;
// Edit text of the serial-port form.
constexpr Color kColorSerialEditText = 0xE8FFFFFF;
// Edit-field background.
constexpr Color kColorEditBackground = 0xFF505050;
// Drawing colour of the input form.
constexpr Color kColorInputFormDrawing = 0x80000080;
constexpr Color kColorSpareSilver = 0xFFC0C0C0;
constexpr Color kColorSpareFaintSilver = 0x32C0C0C0;
// Red accent of the edit fields of the range-ring, add-plot and input forms and of the style and symbol pickers.
constexpr Color kColorRedAccent = 0xFF0000E6;
// Red text of the edit fields of the range-ring form.
constexpr Color kColorRangeRingEditText = 0xFF0000E6;
// Light grey text of the ship-search box and list, the empty selection list and a caption of the input form.
constexpr Color kColorLightGreyText = 0xFFC8C8C8;
// White message text of the confirm form, the ship-search list and the version form's note.
constexpr Color kColorMessageText = 0xFFFFFFFF;
// Grey background that fills the whole content of a form or panel.
constexpr Color kColorContentBackground = 0xD0808080;
constexpr Color kColorSpareGrey = 0xFF808080;
constexpr Color kColorSpareLightGrey2 = 0xFFC8C8C8;
// Press colour of settings rows; hover fill of the radio circle; drawing colour of the target card, tool bar and
// tools panel.
constexpr Color kColorRowPressed = 0xE89A860F;
// Caption text of settings rows.
constexpr Color kColorRowCaption = 0xFFFFFFFF;
// Value text of the normal settings row.
constexpr Color kColorRowValue = 0xFFC8C8C8;
// The selected disc inside the radio circle.
constexpr Color kColorOptionSelected = 0xFF804000;
constexpr Color kColorSparePanel = 0xE83B494B;
// Value text of a choice row that is not the current choice.
constexpr Color kColorChoiceOther = 0xFF1E1E80;
// Value text of the choice row that is the current choice.
constexpr Color kColorChoiceCurrent = 0xFFFBC150;
// A drawing colour of the ship-search list.
constexpr Color kColorSearchListDrawing = 0x80A0A0A0;
constexpr Color kColorSpareWhite = 0xFFFFFFFF;
constexpr Color kColorSpareTranslucentYellow = 0xC800FFFF;
// Overlay of a tool button in press state 1 and in press state 2.
constexpr Color kColorToolPressed1 = 0x80A0A0A0;
constexpr Color kColorToolPressed2 = 0x80606060;
constexpr Color kColorSpareGreen = 0xD030FF30;
constexpr Color kColorSpareRed = 0xD06060FF;
constexpr Color kColorSpareDarkGrey = 0xD0303030;
constexpr Color kColorSpareSilver2 = 0xFFC0C0C0;
constexpr Color kColorSpareCharcoal = 0xFF505050;
constexpr Color kColorSpareNearBlack = 0xFF303030;
constexpr Color kColorSpareNearWhite = 0xFFFAFAFA;
constexpr Color kColorSpareGrey2 = 0xFF808080;
constexpr Color kColorSpareCharcoal2 = 0xFF505050;
constexpr Color kColorSpareAmber = 0xC84AADFD;

}  // namespace Velkor
