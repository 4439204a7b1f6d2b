// The display-mode palette and the shared glyph painters, checked on the primitives they draw at 0.25 mm per pixel.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "platform/Resources.h"
#include "render/CanvasRecorder.h"
#include "tests/render/DrawingSurface.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiGlyphs.h"

namespace Velkor {
namespace {

using Lines = std::vector<std::string>;

// Checks colours and glyphs against literal values: palette words for each display mode, and the
// text lines that a recording canvas writes for each primitive. The display mode and the pixel
// size are shared state outside the tests, so a test sets the mode it needs before it reads a
// colour or draws. The glyph fixture fixes both before each of its tests, which is what makes the
// expected coordinates and line widths exact. Where one test draws several times, it clears the
// recording between cases so that each comparison sees only its own lines.
struct PaletteCase {
    const char* name;
    // A function rather than a colour, because the table is built once while the value behind the
    // function changes with the mode.
    Color (*colour)();
    uint32_t day;
    uint32_t dusk;
    uint32_t night;
};

// Each word is alpha, blue, green, red from the high byte to the low one. In most rows only the
// alpha falls from day to night; Label and Text also change their grey.
const PaletteCase kPalette[] = {
    {"Label", &ModeColorLabel, 0xC8C8C8C8, 0xC8C3C3C3, 0x96BEBEBE},
    {"Text", &ModeColorText, 0xFFFFFFFF, 0x96C8C8C8, 0xD2B4B4B4},
    {"Highlight", &ModeColorHighlight, 0xC800FFFF, 0x9600FFFF, 0x6400FFFF},
    {"Inactive", &ModeColorInactive, 0xFF808080, 0x80808080, 0x50808080},
    {"Alert", &ModeColorAlert, 0xC80000FF, 0x800000FF, 0x500000FF},
    {"Green", &ModeColorGreen, 0xFF008000, 0x80008000, 0x50008000},
    {"BrightGreen", &ModeColorBrightGreen, 0xFF00FF00, 0x8000FF00, 0x5000FF00},
    {"SwitchOn", &ModeColorSwitchOn, 0xFFFBC150, 0x80FBC150, 0x50FBC150},
    {"SwitchTrack", &ModeColorSwitchTrack, 0x96FBC150, 0x64FBC150, 0x32FBC150},
    {"Pressed", &ModeColorPressed, 0xC8E8A200, 0x96E8A200, 0x50E8A200},
    {"Panel", &ModeColorPanel, 0xE83B494B, 0x963B494B, 0x503B494B},
    {"Button", &ModeColorButton, 0xE8774950, 0x96774950, 0x50774950},
    {"Cyan", &PaletteCyan, 0xC8FFFF00, 0x80FFFF00, 0x50FFFF00},
};

// Modes other than 0 and 1 read the night column, so callers pass only 0, 1 or 2.
uint32_t Column(const PaletteCase& c, int32_t mode)
{
    return mode == 0 ? c.day : mode == 1 ? c.dusk : c.night;
}

TEST(PaletteTest, EachModeSetsEveryColourToItsColumn)
{
    // In this order each step changes the mode, and day is reached from night, so colours left
    // over from the step before would be noticed.
    for (int32_t mode : {2, 0, 1}) {
        SetDisplayModePalette(mode);
        EXPECT_EQ(DisplayMode(), mode);
        for (const PaletteCase& c : kPalette) {
            SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(mode));
            EXPECT_EQ(c.colour().Word(), Column(c, mode));
        }
    }
    // The words hold red in the low byte: the switch colour is sky blue.
    SetDisplayModePalette(0);
    EXPECT_EQ(ModeColorSwitchOn(), (Color{80, 193, 251, 255}));
    EXPECT_EQ(ModeColorLabel(), (Color{200, 200, 200, 200}));
}

// An unknown mode changes what DisplayMode returns but not the colours, so the two can disagree.
// Code that depends on the mode number, such as the icon opacity, then behaves differently from
// code that reads a palette colour.
TEST(PaletteTest, AnyOtherModeIsStoredAndKeepsTheColours)
{
    for (int32_t other : {3, -1, 100}) {
        // Set again in each round, so the colours that must survive are known to be those of dusk.
        SetDisplayModePalette(1);
        SetDisplayModePalette(other);
        EXPECT_EQ(DisplayMode(), other);
        for (const PaletteCase& c : kPalette) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.colour().Word(), c.dusk);
        }
    }
}

// Chrome colours keep red, green and blue, and scale their alpha by the ratio of the panel's alpha
// in the mode to its alpha by day, rounded to the nearest whole number. For alpha 120, dusk gives
// 120 * 150 / 232 = 77.6, so 78 (0x4E), and night gives 41.4, so 41 (0x29).
TEST(PaletteTest, ChromeDarkensAsThePanelColourDoes)
{
    struct Case {
        uint32_t day;
        uint32_t dusk;
        uint32_t night;
    };
    const Case cases[] = {
        // The panel colour itself: the palette's panel colour in every mode.
        {0xE83B494B, 0x963B494B, 0x503B494B},
        // The information shelf's fill (alpha 120) and the title bands (alpha 208): scaled by 150 / 232 and 80 / 232.
        {0x783B494B, 0x4E3B494B, 0x293B494B},
        {0xD0382030, 0x86382030, 0x48382030},
        {0xFFFFFFFF, 0xA5FFFFFF, 0x58FFFFFF},
        {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.day);
        for (int32_t mode : {0, 1, 2}) {
            SetDisplayModePalette(mode);
            const uint32_t expected = mode == 0 ? c.day : mode == 1 ? c.dusk : c.night;
            // ModeChrome uses the current palette and ModeChromeIn the mode it is given; for the
            // three known modes they must agree.
            EXPECT_EQ(ModeChrome(Color(c.day)).Word(), expected) << "mode " << mode;
            EXPECT_EQ(ModeChromeIn(Color(c.day), mode).Word(), expected) << "mode " << mode;
        }
    }
    SetDisplayModePalette(2);
    EXPECT_EQ(ModeChrome(Color(0xE83B494Bu)), ModeColorPanel());
    // Another mode keeps the colours of the mode before it; ModeChromeIn takes it as the day.
    SetDisplayModePalette(3);
    EXPECT_EQ(ModeChrome(Color(0xE83B494Bu)).Word(), 0x503B494Bu);
    EXPECT_EQ(ModeChromeIn(Color(0xE83B494Bu), 3).Word(), 0xE83B494Bu);
    // The palette outlives the test, so it is put back to day.
    SetDisplayModePalette(0);
}

// Glyphs at 0.25 mm per pixel in the day palette: 0.38 mm lines are 1.52 pixels, 1.2 mm is 4.8 pixels.
class GlyphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StorePixelSizeMm(0.25f);
        SetDisplayModePalette(0);
    }
    // The pixel size is shared by the whole process; restoring it keeps the 0.25 of these tests
    // away from others.
    void TearDown() override { StorePixelSizeMm(kDefaultPixelSizeMm); }

    // Declared before the reference below, because members are initialised in order of declaration
    // and the canvas belongs to this object.
    RecordingCanvas recording{200, 200};
    Canvas& canvas = recording.Canvas();
    Lines Drawn() { return recording.Log().Lines(); }
};

// The arm length is the height less two fifths of the width, centred in the rectangle. For 20 by
// 10 that is 10 - 8 = 2, so the lines run from 109 to 111 around x = 110. The negative width needs
// a check of its own: the formula alone would give 10 + 4 = 14 and draw a cross.
TEST_F(GlyphTest, CrossInRect)
{
    struct Case {
        RectF rect;
        Lines lines;
    };
    const Case cases[] = {
        // Two fifths of the width (4) exceed the height: nothing.
        {{0, 0, 10, 3}, {}},
        // A square of 10: an X 6 across around the centre.
        {{0, 0, 10, 10}, {"Line 2 2 8 8 stroke=ffffffff width=1.52", "Line 2 8 8 2 stroke=ffffffff width=1.52"}},
        // Wide: the height less two fifths of the width.
        {{100, 50, 120, 60},
         {"Line 109 54 111 56 stroke=ffffffff width=1.52", "Line 109 56 111 54 stroke=ffffffff width=1.52"}},
        // A negative width.
        {{10, 0, 0, 10}, {}},
    };
    for (const Case& c : cases) {
        recording.Log().Clear();
        DrawCrossInRect(&canvas, c.rect);
        EXPECT_EQ(Drawn(), c.lines);
        // Checked in the empty cases too: the pen is set even when no line follows.
        EXPECT_EQ(canvas.State().lineCap, LineCap::Flat);
        EXPECT_FLOAT_EQ(canvas.State().lineWidth, 1.52f);
    }
}

TEST_F(GlyphTest, StatusTrianglesAndTypesThatDrawNothing)
{
    const Color before{1, 2, 3, 4};
    // Values that name no triangle. They draw nothing and leave the colours alone, yet the line
    // width still goes back to 1.
    for (int32_t type : {0, 5, -1}) {
        // A width and a colour that the glyph would not set itself, so a change or the lack of one
        // is visible.
        canvas.SetLineWidth(7);
        canvas.SetColor(before);
        canvas.SetStrokeColor(before);
        DrawStatusGlyph(&canvas, 100, 50, 10, static_cast<StatusGlyph>(type));
        EXPECT_TRUE(Drawn().empty());
        EXPECT_EQ(canvas.State().lineWidth, 1.0f);
        EXPECT_EQ(canvas.State().fillColor, before);
        EXPECT_EQ(canvas.State().strokeColor, before);
    }
    DrawStatusGlyph(nullptr, 100, 50, 10, StatusGlyph::Up);

    struct Case {
        StatusGlyph type;
        std::string path;
        Color colour;
    };
    // The point is the middle of the top edge of the glyph's area, and the sides are fractions of
    // the size 10. Up has its tip at the point and is 4 wide and 4 high; Down is only 3 high.
    // Right and Left start at x = 100 and are centred on y = 55, half the size below the point.
    const Case cases[] = {
        {StatusGlyph::Up, "Path M 98 54 L 100 50 L 102 54 Z mode=0 fill=ffffffff", ModeColorText()},
        {StatusGlyph::Right, "Path M 100 53 L 104 55 L 100 57 Z mode=0 fill=ff00ff00", ModeColorBrightGreen()},
        {StatusGlyph::Left, "Path M 100 53 L 96 55 L 100 57 Z mode=0 fill=c80000ff", ModeColorAlert()},
        {StatusGlyph::Down, "Path M 98 50 L 100 53 L 102 50 Z mode=0 fill=ffffffff", ModeColorText()},
    };
    for (const Case& c : cases) {
        recording.Log().Clear();
        canvas.SetLineWidth(7);
        DrawStatusGlyph(&canvas, 100, 50, 10, c.type);
        EXPECT_EQ(Drawn(), (Lines{c.path}));
        EXPECT_EQ(canvas.State().lineWidth, 1.0f);
        EXPECT_EQ(canvas.State().fillColor, c.colour);
        EXPECT_EQ(canvas.State().strokeColor, c.colour);
    }
}

// The size is that of a square centred on the point: 12 around 50 runs from 44 to 56. Each bar is
// 4 wide, which leaves a gap of 4 between them.
TEST_F(GlyphTest, PauseBarsAreAThirdOfTheSizeWide)
{
    DrawPauseGlyph(&canvas, 50, 50, 12, Color(0xFF123456));
    EXPECT_EQ(Drawn(), (Lines{"Rect 44 44 48 56 mode=0 fill=ff123456", "Rect 52 44 56 56 mode=0 fill=ff123456"}));
}

// DrawBoxGlyph shrinks the caller's rectangle by 4.8 pixels on each side and then draws along it,
// so repeated calls nest their boxes. With true it also fills a band along the top, 2.4 pixels
// high: from 9.6 to 12 in the second box.
TEST_F(GlyphTest, EachBoxLiesAFurtherInsetInside)
{
    RectF rect{0, 0, 40, 30};
    DrawBoxGlyph(&canvas, rect, false);
    EXPECT_EQ(rect, (RectF{4.8f, 4.8f, 35.2f, 25.2f}));
    DrawBoxGlyph(&canvas, rect, true);
    EXPECT_FLOAT_EQ(rect.left, 9.6f);
    EXPECT_FLOAT_EQ(rect.bottom, 20.4f);
    EXPECT_EQ(Drawn(), (Lines{"Rect 4.8 4.8 35.2 25.2 mode=1 stroke=ffffffff width=1.52",
                              "Rect 9.6 9.6 30.4 20.4 mode=1 stroke=ffffffff width=1.52",
                              "Rect 9.6 9.6 30.4 12 mode=0 fill=ffffffff"}));
    EXPECT_EQ(canvas.State().lineCap, LineCap::Flat);
}

// Both glyphs are centred on their point. The cross reaches 4.8 pixels each way, from 15.2 to
// 24.8. The chevron points right and reaches 2.4 pixels sideways and 5.28 up and down.
TEST_F(GlyphTest, CrossAndChevronAtAPoint)
{
    DrawCrossGlyph(&canvas, 20, 20);
    DrawChevronGlyph(&canvas, 50, 20);
    // The chevron stays open: no closing segment.
    EXPECT_EQ(Drawn(), (Lines{"Line 15.2 15.2 24.8 24.8 stroke=ffffffff width=1.52",
                              "Line 15.2 24.8 24.8 15.2 stroke=ffffffff width=1.52",
                              "Path M 47.6 14.72 L 52.4 20 L 47.6 25.28 mode=1 stroke=ffffffff width=1.52"}));
    EXPECT_EQ(canvas.State().lineCap, LineCap::Flat);
}

// A base line with a three-sided box on one side and a stem on the other. The base line stops c
// short of both ends and the box g short: for a length of 50 they run from 10 to 40 and from 20 to
// 30. The far side of the box is doubled by a second line one line width further in, at 30 - 0.8 =
// 29.2. Upright, the same parts are turned so that the base line runs down.
TEST_F(GlyphTest, ThreePartGlyphInBothOrientations)
{
    // 50 × 30: c = 10, g = 20; 0.2 mm lines are 0.8 pixels.
    DrawThreePartGlyph(&canvas, RectF{0, 0, 50, 30}, true);
    EXPECT_EQ(Drawn(),
              (Lines{"Line 10 20 40 20 stroke=ffffffff width=0.8", "Line 20 10 20 20 stroke=ffffffff width=0.8",
                     "Line 20 10 30 10 stroke=ffffffff width=0.8", "Line 30 10 30 20 stroke=ffffffff width=0.8",
                     "Line 29.2 10 29.2 20 stroke=ffffffff width=0.8", "Line 25 20 25 30 stroke=ffffffff width=0.8"}));
    recording.Log().Clear();
    DrawThreePartGlyph(&canvas, RectF{0, 0, 30, 60}, false);
    // c = 6, g = 12, the base line at x = 10, the stem at y = 30.
    EXPECT_EQ(Drawn(),
              (Lines{"Line 10 6 10 54 stroke=ffffffff width=0.8", "Line 10 12 24 12 stroke=ffffffff width=0.8",
                     "Line 24 12 24 48 stroke=ffffffff width=0.8", "Line 10 48 24 48 stroke=ffffffff width=0.8",
                     "Line 10 47.2 24 47.2 stroke=ffffffff width=0.8", "Line 0 30 10 30 stroke=ffffffff width=0.8"}));
    EXPECT_EQ(canvas.State().lineCap, LineCap::Flat);
}

// The first drawing serves as the reference for the second, which has the same size but starts at
// (100, 120). A coordinate computed from the size alone, without the left or top edge, would fail
// to move.
TEST_F(GlyphTest, TheThreePartGlyphFollowsItsRectangleAwayFromTheOrigin)
{
    for (bool horizontal : {true, false}) {
        recording.Log().Clear();
        DrawThreePartGlyph(&canvas, RectF{0, 0, 50, 30}, horizontal);
        const auto atOrigin = recording.Log().Records();
        recording.Log().Clear();
        DrawThreePartGlyph(&canvas, RectF{100, 120, 150, 150}, horizontal);
        const auto moved = recording.Log().Records();
        // Has to stop the test on a mismatch, since the loop uses one index for both lists.
        ASSERT_EQ(moved.size(), atOrigin.size());
        for (size_t i = 0; i < moved.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(moved[i].coords[0], atOrigin[i].coords[0] + 100);
            EXPECT_FLOAT_EQ(moved[i].coords[1], atOrigin[i].coords[1] + 120);
            EXPECT_FLOAT_EQ(moved[i].coords[2], atOrigin[i].coords[2] + 100);
            EXPECT_FLOAT_EQ(moved[i].coords[3], atOrigin[i].coords[3] + 120);
        }
    }
}

TEST_F(GlyphTest, DimmedIconOpacityFollowsTheMode)
{
    Image source = TestSupport::SolidImage(20, 10, Color{10, 20, 30, 255});
    // Static, so the encoded bytes outlive the registration.
    static std::vector<uint8_t> png;
    ASSERT_TRUE(source.EncodePng(png));
    // The name is the text form of the number 4310 that DrawDimmedIcon is given.
    RegisterResource("#4310", "PNG", png);

    struct Case {
        int32_t mode;
        const char* opacity;
    };
    // Mode 3 keeps the night colours but draws at full opacity.
    const Case cases[] = {{0, "1"}, {1, "0.5"}, {2, "0.3"}, {3, "1"}};
    for (const Case& c : cases) {
        recording.Log().Clear();
        SetDisplayModePalette(c.mode);
        // 30 pixels high from the top: 60 wide, centred on x = 50.
        DrawDimmedIcon(&canvas, RectF{0, 5, 100, 50}, 4310, 30);
        EXPECT_EQ(Drawn(), (Lines{std::string("Image 20 5 80 35 source=0,0,20,10 size=20x10 opacity=") + c.opacity}));
    }
    recording.Log().Clear();
    // A number without a registered resource and a null canvas both draw nothing.
    DrawDimmedIcon(&canvas, RectF{0, 5, 100, 50}, 4311, 30);
    DrawDimmedIcon(nullptr, RectF{0, 5, 100, 50}, 4310, 30);
    EXPECT_TRUE(Drawn().empty());
    // The registration is shared state, so it is taken back before the test ends.
    UnregisterResource("#4310", "PNG");
}

TEST_F(GlyphTest, NothingWithoutACanvas)
{
    RectF rect{0, 0, 40, 30};
    DrawThreePartGlyph(nullptr, rect, true);
    DrawPauseGlyph(nullptr, 0, 0, 10, Color(0xFFFFFFFF));
    DrawBoxGlyph(nullptr, rect, true);
    DrawCrossGlyph(nullptr, 0, 0);
    DrawCrossInRect(nullptr, rect);
    DrawChevronGlyph(nullptr, 0, 0);
    // DrawBoxGlyph leaves the caller's rectangle as it was when it has no canvas: the inset
    // belongs to the drawing.
    EXPECT_EQ(rect, (RectF{0, 0, 40, 30}));
}

}  // namespace
}  // namespace Velkor
