// What every information block of the information shelf shares: the block contract (a kind, a height in layout
// units, the host shelf's width) and the block chrome (the panel-coloured background, the 0.2-unit separator above
// every block but the first of its shelf, the bottom gap, icon opacity by display mode, the "Consolas" texts and the
// GBK narrow texts), with the few outside readings the blocks take through a replaceable source so that tests can
// script them.
//
// Layout units are millimetres of screen: a length in units divided by the display scale (PixelSizeMm, base/
// PixelSize.h) gives pixels. Colours come from the display-mode palette (ui/DisplayModePalette.h): labels in its
// caption colour, values in its text colour.
//
// UI thread only: blocks paint on the UI thread and read the palette and the sources without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/Color.h"
#include "render/CanvasTypes.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiBlock.h"

namespace Velkor {

class Canvas;

// The kinds the blocks report (uiBlock::BlockId); shelves find and replace blocks by them.
enum class BlockKind : int32_t {
    Connection = 0,  // also every plain row block
    Sailing = 1,     // also the ship search block
    Route = 2,
    Speed = 3,
    OwnShip = 4,
    Settings = 5,
    Tide = 6,
    Cursor = 7,
    PlotList = 11,
    RouteList = 12,
    WaypointTable = 13,
    Coordinates = 14,
    Meeting = 15,
    CrossTrack = -1,
};

// The background of every information block by day; FillBlockBackground darkens it with the display mode
// (ModeChrome, ui/DisplayModePalette.h), so that at night the blocks are as dark as the palette's panel colour.
constexpr Color kBlockBackground = kColorPanel;
// The gap above every block but the first of its shelf, layout units.
constexpr float kBlockSeparatorUnits = 0.2f;
// The background stops this many pixels above the block's bottom edge: half a layout unit at the start-up display
// scale, fixed for the whole run.
constexpr float kBlockBottomGap = kHalfMillimetreWidth;
// The one font family of the blocks' texts.
constexpr std::wstring_view kBlockFont = kFontMain;

// Pixels of a length in layout units at the display scale in force.
float Units(float units);

// The width of the frame of the shelf that hosts the block; 0 without a host.
float HostShelfWidth(const uiBlock& block);
// The block is not the first of its shelf: its index in the host's model is above 0, or the host carries it in
// arrange mode and the index it was lifted from is above 0. False without a host.
bool HasBlockAbove(const uiBlock& block);
// The top separator inset in pixels: 0.2 units for a block with a block above it, else 0.
float BlockTopInset(const uiBlock& block);
// Fills (left, top, right, bottom) with the block background in the display mode in force; nothing for an empty
// rectangle.
void FillBlockBackground(Canvas* canvas, float left, float top, float right, float bottom);
// The opacity of the blocks' PNG icons: 1.0 by day, 0.5 at dusk, 0.3 at night.
float BlockIconOpacity();

// Draws the PNG resource with its top-left corner at (left, top), height pixels high and as wide as its aspect ratio
// gives, at the icon opacity. The rectangle drawn, or an empty one (nothing drawn) when the image cannot be loaded.
RectF DrawBlockIcon(Canvas* canvas, int32_t resourceId, float left, float top, float height);

// Sets the blocks' font ("Consolas") at the size and weight.
void SetBlockFont(Canvas* canvas, float size, bool bold);
// The width of the text in the canvas's current font (trailing blanks not counted).
float TextWidth(Canvas* canvas, std::wstring_view text);
// Sets the font of the family at the size, or at a smaller one (down to a quarter of it) at which the widest of the
// texts fits the width (pixels); gives the size set. Views clip what they paint, so a text wider than its room would
// lose its end, and how wide a text runs depends on the font the system finds for the family.
float SetFontFitting(Canvas* canvas, std::wstring_view family, bool bold,
                     std::initializer_list<std::wstring_view> texts, float size, float width);
// Draws one line in the current font and text colour with its left edge at x, centred vertically between top and
// bottom; gives the box drawn.
RectF DrawTextLeftAt(Canvas* canvas, std::wstring_view text, float x, float top, float bottom);
// Likewise centred horizontally between left and right.
RectF DrawTextCentredIn(Canvas* canvas, std::wstring_view text, float left, float right, float top, float bottom);

// The blocks' narrow texts are in the system code page (GBK): these convert to and from it.
std::string ToAnsiText(std::wstring_view text);
std::wstring FromAnsiText(std::string_view text);

// What a block shows for a value it has not got (a heading, course, speed or dimension).
constexpr std::string_view kNoValueText = "---";
// The unit to show beside a value's text: none beside kNoValueText, which is no measure of anything.
std::string UnitBeside(std::string_view value, std::string_view unit);

// A font of the blocks' texts: family, size in pixels, weight.
struct BlockTextFont {
    std::wstring_view family = kBlockFont;
    float size = 0.0f;
    bool bold = false;
};

// Where a value and the unit beside it stand in their cell, pixels.
struct ValueUnitPlace {
    float valueLeft = 0.0f;
    float valueWidth = 0.0f;
    // The value's font size: the one asked for, or a smaller one where the value and its unit are wider than the
    // cell.
    float valueSize = 0.0f;
    // The value's right end plus the gap; the value's right end when there is no unit.
    float unitLeft = 0.0f;
};

// The room a value and its unit keep from either edge of their cell or a mark beside them, layout units.
constexpr float kValueCellMarginUnits = 0.5f;

// Places a value with its unit gap pixels to its right (no unit when it is empty) inside the room from left to
// right, kValueCellMarginUnits clear of either edge. The room is the value's cell, less what a mark drawn in the cell
// beside the value takes of it (an arrow): a cell edge is a divider or the shelf's edge, and a view clips what it
// paints, so a unit that ran past it would lose its end; a value drawn under a mark would lose its first or last
// figures. The value's middle stands at centre, where the block puts it, whenever the value and unit then lie inside
// the room; otherwise the two move left or right together just as far as they need, and where together they are
// wider than the room the value's font steps down until they fit. Leaves the canvas's font set to the value's.
ValueUnitPlace PlaceValueAndUnit(Canvas* canvas, std::wstring_view value, const BlockTextFont& valueFont,
                                 std::wstring_view unit, const BlockTextFont& unitFont, float gap, float centre,
                                 float left, float right);

// The tick count of the blink timers: milliseconds of the program clock (base/Clock.h), 32 bits, wrapping.
uint32_t BlockTickMilliseconds();

// The outside readings of the blocks that tests cannot script through the own-ship state. Empty members read the
// program's own: the network manager's state of the network NMEA client, the own-ship motion predictor and the
// serial position source.
struct InfoBlockSources {
    // The state of the network NMEA source client (2 connected), or -1 when the manager does not hold it.
    std::function<int32_t()> nmeaClientState;
    // The three speeds of GetRecentOwnShipPrediction (traffic/TrafficInterface.h), metres per second; none (out
    // empty) while the predictor has no fix of the last 30 s.
    std::function<void(std::vector<double>& out)> ownShipPrediction;
    // The serial source's port is open and delivers sentences (SerialSourceDelivering, traffic/SerialPort.h).
    std::function<bool()> serialSourceDelivering;
};

// Installs the sources (tests); an empty struct restores the program's own.
void SetInfoBlockSources(InfoBlockSources sources);
int32_t ReadNmeaClientState();
void ReadOwnShipPrediction(std::vector<double>& out);
bool ReadSerialSourceDelivering();

}  // namespace Velkor

namespace UI {

// The base of the information blocks: the kind it reports, the height in layout units, and the shared width.
class InfoBlock : public Velkor::uiBlock {
public:
    InfoBlock(Velkor::BlockKind kind, float heightUnits) : kind_(kind), heightUnits_(heightUnits) {}
    ~InfoBlock() override = default;

    int BlockId() const override { return static_cast<int>(kind_); }
    // The host shelf's width, 0 without a host.
    float Width() const override;
    // The height in layout units divided by the display scale.
    float Height() const override;

private:
    Velkor::BlockKind kind_;
    float heightUnits_;
};

}  // namespace UI
