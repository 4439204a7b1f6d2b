// The notice and correction layers on recording painters (0.25 mm per pixel, day palette): the circled i, lines and
// outlines of notices and nothing while they are hidden; corrections by their composite styles (unknown styles,
// styles without instructions, labels), the scale limit, the SYD rotation argument, and lines and areas with every
// instruction they keep.
#include "overlays/CORLyr.h"
#include "overlays/NoticeLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/CorrectionStore.h"
#include "overlays/NoticeStore.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/support/RecordingLayerFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/RouteListWriter.h"
#include "ui/CompositeStyles.h"

namespace Velkor {
namespace {

using TestSupport::kLayerTestPixelSize;
using Writers::PackCorrectionText;
using Writers::PackRouteGeometry;
using Writers::RouteListRow;

const GeoPoint kCentre{122.0, 30.0};
constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;
// At 0.25 mm per pixel this denominator makes a pixel 20000 × 0.25 mm = 5 m of chart, so the 400
// by 300 view spans roughly 2 km by 1.5 km and its middle is the screen point 200,150 that most
// tests place their mark on.
constexpr double kDenominator = 20000.0;

// "Bare" is a known style with an empty instruction, which must behave differently from a name
// that is missing altogether: a label still draws with the first and not with the second. The
// tests use "Unknown" as the missing name, so no style here may take it.
constexpr std::string_view kPointStyles =
    R"json([{"name":"Buoy","inst":"SY(BOYLAT13)"},{"name":"Turned","inst":"SY(BOYLAT13,90)"},
            {"name":"Bare","inst":""}])json";
// Three line instructions in one style, each reaching a different painter call: LS a styled
// polyline, LC a complex one and SL a plain one. A layer that stopped at the first would log a
// single line.
constexpr std::string_view kLineStyles =
    R"json([{"name":"Every","inst":"LS(DASH,2,CHMGD);LC(NAVARE51);SL(3,CHBLK,BUTT,MITER)"}])json";
// The fill, the pattern and the outline are each logged separately, in the order written here.
constexpr std::string_view kAreaStyles =
    R"json([{"name":"Filled","inst":"AC(CHYLW,64);AP(DIAMOND1);LS(SOLD,1,CHGRF)"}])json";

// Each test describes its rows in screen pixels. At turns them into chart centimetres, Row packs
// them, and a Load method writes them to a list file and has the store read it back, so the tests
// pass through the file format as well as the drawing. A Draw method then runs a fresh layer over
// view_. Output lands in two places: what the layer draws directly is in the canvas records, what
// it asks of the chart painter is in Log().
class NoticeLayerTest : public TestSupport::RecordingLayerTest {
protected:
    void SetUp() override
    {
        RecordingLayerTest::SetUp();
        // The styles live in tables shared by the whole process, so they are filled before each
        // test and freed in TearDown. A fatal failure here keeps the test body from running with
        // styles missing.
        ASSERT_TRUE(ParseCompositeStyles(PointMarkStyles(), kPointStyles));
        ASSERT_TRUE(ParseCompositeStyles(LineMarkStyles(), kLineStyles));
        ASSERT_TRUE(ParseCompositeStyles(AreaMarkStyles(), kAreaStyles));
        // Set before any row is built, because At reads this view to place the points.
        view_ = View(kCentre, kDenominator, kWidth, kHeight);
    }
    void TearDown() override
    {
        TheNoticeStore().Clear();
        // The hidden flag is reset beside the contents, so that a test that hides the notices does
        // not leave the next one drawing nothing.
        TheNoticeStore().SetHidden(false);
        TheCorrectionStore().Clear();
        FreeCompositeStyles(PointMarkStyles());
        FreeCompositeStyles(LineMarkStyles());
        FreeCompositeStyles(AreaMarkStyles());
        RecordingLayerTest::TearDown();
    }

    // Chart centimetres of a screen point of the view.
    std::pair<int32_t, int32_t> At(double sx, double sy) const
    {
        double x = 0.0;
        double y = 0.0;
        view_.ScreenToWorld(sx, sy, x, y);
        int32_t cx = 0;
        int32_t cy = 0;
        // The lists hold whole centimetres. At about 5 m a pixel the rounding moves a point by
        // some 0.002 of a pixel, too little to show in the coordinates the tests expect.
        MetresToCentimetres(x, y, cx, cy);
        return {cx, cy};
    }

    // The prim is 1 for points, 2 for a line and 3 for an outline or area. For corrections the
    // name carries the composite style and the json text the scale limit; notices leave both
    // empty.
    static RouteListRow Row(int32_t prim, const std::vector<std::pair<int32_t, int32_t>>& points,
                            std::string style = {}, std::string json = {})
    {
        RouteListRow row;
        row.order = 0;
        row.prim = prim;
        row.name = std::move(style);
        row.geometry = PackRouteGeometry(points);
        row.json = std::move(json);
        return row;
    }

    void LoadNotices(const std::vector<RouteListRow>& rows)
    {
        // The same file is written again on every call, and tests that load in a loop count on
        // Load replacing the rows read before. If the write fails, the assertion leaves only this
        // helper, before the store reads anything.
        ASSERT_TRUE(Writers::WriteRouteList(dir_.Join("announce.lst"), rows));
        TheNoticeStore().Load(dir_.Join("announce.lst"));
    }
    void LoadCorrections(const std::vector<RouteListRow>& rows)
    {
        ASSERT_TRUE(Writers::WriteRouteList(dir_.Join("correct.lst"), rows));
        TheCorrectionStore().Load(dir_.Join("correct.lst"));
    }

    // The canvas records of one notice layer draw.
    std::vector<CanvasRecord> DrawNotices()
    {
        RecordingCanvas canvas(kWidth, kHeight);
        NoticeLayer layer;
        // Clearing first leaves the log holding this draw alone. A caller that wants the painter's
        // lines must copy them before it draws again.
        Log().Clear();
        layer.Draw(canvas.Canvas(), chartView_, view_);
        return canvas.Log().Records();
    }
    // The painter log of one correction layer draw, and the labels drawn.
    std::vector<std::string> DrawCorrections()
    {
        RecordingCanvas canvas(kWidth, kHeight);
        CORLyr layer;
        Log().Clear();
        // Labels go to the text painter and not into the returned lines, so they are emptied here
        // too; otherwise the counts would add up over the cases of a loop.
        TextPainter().labels.clear();
        layer.Draw(canvas.Canvas(), chartView_, view_);
        std::vector<std::string> drawn;
        for (const std::string& line : Log().Lines()) {
            // Only drawing calls are kept, so tests can index the result by position without
            // regard to other calls the painter logs.
            if (line.rfind("Draw", 0) == 0 || line.rfind("Fill", 0) == 0) {
                drawn.push_back(line);
            }
        }
        return drawn;
    }
    static size_t Starting(const std::vector<std::string>& lines, std::string_view prefix)
    {
        return static_cast<size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    TestSupport::TempDir dir_;
    ChartView chartView_;
    ViewTransform view_;
};

TEST(NoticeSignTest, TheCircledIStandsOnItsPointAtAQuarterMillimetrePerPixel)
{
    // With y growing downwards the dot spans 44.6 to 47.48 and the stem 48.56 to 55.4, which
    // leaves a gap of 1.08 pixels between them. Both stay inside the circle of radius 7.2 about
    // 100,50.
    const float m = 1.8f / 0.25f;  // 7.2 pixels
    const NoticeSign sign = NoticeSignAt(100.0f, 50.0f, 0.25f);
    EXPECT_FLOAT_EQ(sign.radius, m);
    EXPECT_FLOAT_EQ(sign.dotLeft, 100.0f - m / 5.0f);
    EXPECT_FLOAT_EQ(sign.dotTop, 50.0f - 3.0f * m / 4.0f);
    EXPECT_FLOAT_EQ(sign.dotRight, 100.0f + m / 5.0f);
    EXPECT_FLOAT_EQ(sign.dotBottom, 50.0f - 7.0f * m / 20.0f);
    EXPECT_FLOAT_EQ(sign.stemTop, 50.0f - m / 5.0f);
    EXPECT_FLOAT_EQ(sign.stemBottom, 50.0f + 3.0f * m / 4.0f);
}

TEST(SymbolRotationTest, TheSydAngleTurnsIntoTheDrawingArgument)
{
    struct Case {
        float angle;
        uint16_t argument;
    };
    // The argument is 360 less the angle, brought into 0 to 359 with its fraction dropped: 90
    // gives 270, -90 gives 450 and so 90, 45.5 gives 314.5 and so 314, 359.6 gives 0.4 and so 0.
    // Angles that are not finite give 0, since converting them to an integer has no defined
    // result.
    for (const Case c : {Case{90.0f, 270}, Case{-90.0f, 90}, Case{360.0f, 0}, Case{0.0f, 0}, Case{45.5f, 314},
                         Case{359.6f, 0}, Case{-720.0f, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0},
                         Case{std::numeric_limits<float>::infinity(), 0}}) {
        EXPECT_EQ(SymbolRotationArgument(c.angle), c.argument) << c.angle;
    }
}

TEST(CorrectionScaleTest, TheLimitAllowsOneAboveItAndZeroAllowsEveryScale)
{
    struct Case {
        int32_t limit;
        double denominator;
        bool drawn;
    };
    // The limit is compared with one added: 50001.0 is still within 50000 + 1, 50001.5 is not. A
    // smaller denominator, a larger scale, is always within the limit.
    for (const Case c : {Case{50000, 50000.0, true}, Case{50000, 50001.0, true}, Case{50000, 50001.5, false},
                         Case{50000, 1000.0, true}, Case{0, 1e9, true}}) {
        EXPECT_EQ(CorrectionInScale(c.limit, c.denominator), c.drawn) << c.limit << " at " << c.denominator;
    }
}

TEST_F(NoticeLayerTest, HiddenNoticesDrawNothingWhileCorrectionsStillDraw)
{
    LoadNotices({Row(1, {At(200, 150)})});
    LoadCorrections({Row(1, {At(200, 150)}, "Buoy")});

    const std::vector<CanvasRecord> shown = DrawNotices();
    // One notice makes three records, in this order: the ring, the dot and the stem.
    ASSERT_EQ(shown.size(), 3u);
    const NoticeSign sign = NoticeSignAt(200.0f, 150.0f, kLayerTestPixelSize);
    EXPECT_EQ(shown[0].op, CanvasOp::Ellipse);
    EXPECT_EQ(shown[0].coords, (std::vector<float>{200 - sign.radius, 150 - sign.radius, 200 + sign.radius,
                                                   150 + sign.radius}));
    EXPECT_EQ(shown[0].mode, PaintMode::Stroke);
    EXPECT_EQ(shown[1].coords, (std::vector<float>{sign.dotLeft, sign.dotTop, sign.dotRight, sign.dotBottom}));
    EXPECT_EQ(shown[1].mode, PaintMode::Fill);
    EXPECT_EQ(shown[2].op, CanvasOp::Line);
    EXPECT_EQ(shown[2].coords, (std::vector<float>{200, sign.stemTop, 200, sign.stemBottom}));
    EXPECT_EQ(shown[2].strokeColor.Word(), TokenColour("NINFO"));
    // The stroke is 0.43 mm wide whatever the pixel size, here 0.43 / 0.25 = 1.72 pixels.
    EXPECT_FLOAT_EQ(shown[2].lineWidth, 0.43f / kLayerTestPixelSize);

    // The notice stays loaded while hidden, and the corrections, kept in a store of their own, are
    // not touched by the flag.
    TheNoticeStore().SetHidden(true);
    EXPECT_TRUE(DrawNotices().empty());
    EXPECT_EQ(DrawCorrections(), (std::vector<std::string>{"DrawSymbol BOYLAT13 at 200,150 rotation 0"}));
}

TEST_F(NoticeLayerTest, LinesAndOutlinesAreDrawnWhenTheirBoxMeetsTheView)
{
    LoadNotices({
        Row(2, {At(100, 100), At(5000, 100)}),                   // one point in the view
        Row(3, {At(10, 10), At(60, 10), At(60, 60)}),             // an outline, closed on the screen
        Row(2, {At(-3000, -3000), At(-2000, -3000)}),            // box beside the view
        Row(1, {At(-100, 150), At(300, 150)}),                   // only the second point is in the view
        Row(7, {At(100, 100), At(200, 200)}),                    // no such prim
    });
    DrawNotices();
    std::vector<std::string> polylines;
    for (const std::string& line : Log().Lines()) {
        if (line.rfind("DrawClippedPolyline", 0) == 0) {
            polylines.push_back(line);
        }
    }
    // Only the first two rows qualify. The line running to x = 5000 is passed on whole, and the
    // outline has its first point repeated at the end to close it.
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(polylines[0], "DrawClippedPolyline 100,100 5000,100");
    EXPECT_EQ(polylines[1], "DrawClippedPolyline 10,10 60,10 60,60 10,10");
    const std::vector<CanvasRecord> records = DrawNotices();
    // The polylines go to the painter's log, so these three records are a single sign. The stem's
    // x of 300 shows that it belongs to the point in the view and not to the one at -100.
    ASSERT_EQ(records.size(), 3u);  // one circled i
    EXPECT_EQ(records[2].coords[0], 300.0f);
}

TEST_F(NoticeLayerTest, PointCorrectionsNeedAKnownStyleAndSomethingToDraw)
{
    const std::vector<uint8_t> text = PackCorrectionText("Wreck", 10.0f, true, false, 1, 2, 0, 0);
    struct Case {
        const char* style;
        bool label;
        size_t symbols;
        size_t labels;
    };
    const Case cases[] = {
        {"Unknown", true, 0, 0},  // not even the text
        {"Bare", true, 0, 1},     // only the text
        {"Bare", false, 0, 0},
        {"Buoy", true, 1, 1},
        {"Buoy", false, 1, 0},
    };
    for (const Case& c : cases) {
        RouteListRow row = Row(1, {At(200, 150)}, c.style);
        if (c.label) {
            // The packed label travels in this field of the row; left empty, the correction has no
            // text.
            row.reserved2 = text;
        }
        LoadCorrections({row});
        const std::vector<std::string> drawn = DrawCorrections();
        EXPECT_EQ(Starting(drawn, "DrawSymbol"), c.symbols) << c.style << " " << c.label;
        // Fatal, because the label is read by index just below.
        ASSERT_EQ(TextPainter().labels.size(), c.labels) << c.style << " " << c.label;
        if (c.labels == 1) {
            const TestSupport::LabelShape& label = TextPainter().labels[0];
            EXPECT_EQ(label.text, L"Wreck");
            EXPECT_EQ(label.x, 200.0f);
            EXPECT_EQ(label.horizontal, 1);
            EXPECT_EQ(label.vertical, 2);
            EXPECT_EQ(label.textColour, TokenColour("CHBLK"));
            EXPECT_TRUE(label.halo);
            EXPECT_EQ(label.haloColour, TokenColour("DEPMD"));
            EXPECT_EQ(label.sizePoints, 10.0f);
        }
    }
}

TEST_F(NoticeLayerTest, TheScaleLimitAndTheViewDecideWhichCorrectionsAreDrawn)
{
    struct Case {
        std::string limit;
        double denominator;
        size_t drawn;
    };
    const Case cases[] = {
        {"50000", 50001.0, 1},
        {"50000", 50001.5, 0},
        {"0", 5000000.0, 1},
        {"", 20.0, 1},
    };
    for (const Case& c : cases) {
        // The view is rebuilt before the rows, since At must place the points for this case's
        // scale.
        view_ = View(kCentre, c.denominator, kWidth, kHeight);
        // Only the first row can draw. The second lies 50 pixels left of the view and the third
        // has no points; neither has a limit, so it is their position, not the scale, that keeps
        // them out.
        LoadCorrections({Row(1, {At(200, 150)}, "Buoy", c.limit), Row(1, {At(-50, 150)}, "Buoy"), Row(1, {}, "Buoy")});
        EXPECT_EQ(DrawCorrections().size(), c.drawn) << c.limit << " at " << c.denominator;
    }
}

TEST_F(NoticeLayerTest, SydTurnsTheSymbolAndLinesAndAreasUseEveryInstruction)
{
    LoadCorrections({
        Row(1, {At(50, 50)}, "Turned"),
        Row(2, {At(10, 20), At(300, 20)}, "Every"),
        Row(3, {At(10, 100), At(100, 100), At(100, 200)}, "Filled"),
        Row(2, {At(10, 20), At(300, 20)}, "Unknown"),
    });
    const std::vector<std::string> drawn = DrawCorrections();
    // One symbol, three line instructions and three area instructions; the row of unknown style
    // adds nothing. The order is that of the rows and, within a row, that of its style's
    // instructions.
    ASSERT_EQ(drawn.size(), 7u);
    // The style's 90 arrives as 360 - 90 = 270.
    EXPECT_EQ(drawn[0], "DrawSymbol BOYLAT13 at 50,50 rotation 270");
    EXPECT_EQ(drawn[1].rfind("DrawStyledPolyline kind 1 width 2 colour", 0), 0u) << drawn[1];
    EXPECT_EQ(drawn[2], "DrawComplexPolyline NAVARE51 10,20 300,20");
    EXPECT_EQ(drawn[3].rfind("DrawPolyline width 3 colour", 0), 0u) << drawn[3];
    EXPECT_NE(drawn[3].find("10,20 300,20"), std::string::npos) << drawn[3];
    Color fill(TokenColour("CHYLW"));
    fill.a = 64;
    EXPECT_EQ(drawn[4].rfind("FillPolygon colour ", 0), 0u) << drawn[4];
    EXPECT_NE(drawn[4].find("10,100 100,100 100,200 10,100"), std::string::npos) << drawn[4];
    // The area was given three points; the ring handed to the painter ends on the first one again.
    EXPECT_EQ(drawn[5], "FillPatternRing DIAMOND1 10,100 100,100 100,200 10,100");
    EXPECT_EQ(drawn[6].rfind("DrawStyledPolyline kind 0 width 1", 0), 0u) << drawn[6];
}

}  // namespace
}  // namespace Velkor

namespace Velkor {
namespace {

// In the night palette a correction's text is the light one: it stands on the chart without the halo, which is
// darker than it and would swallow its strokes.
TEST_F(NoticeLayerTest, AtNightACorrectionsTextGoesWithoutAHaloDarkerThanIt)
{
    // The painters follow the painter settings' palette: night for this test, then as it was.
    struct NightPalette {
        // Initialised before the constructor's body runs, so it holds the settings from before the
        // switch. The destructor puts them back even when a failed assertion leaves the test
        // early.
        PainterSettings saved = CurrentPainterSettings();
        NightPalette() { StorePainterSettings({saved.symbolScale, 2}); }
        ~NightPalette() { StorePainterSettings(saved); }
    } night;
    // The fixture's painter is brought to the night palette as well, so that the token colour
    // compared below is the night one.
    ASSERT_TRUE(
        Painter().SyncPresentationLibrary(CurrentPresentationLibrary(), TestSupport::kLayerTestPixelSize, 1.0f, 2));
    // A style without instructions leaves the text as the only thing drawn.
    RouteListRow row = Row(1, {At(200, 150)}, "Bare");
    row.reserved2 = PackCorrectionText("Wreck", 10.0f, true, false, 1, 2, 0, 0);
    LoadCorrections({row});
    DrawCorrections();
    ASSERT_EQ(TextPainter().labels.size(), 1u);
    const TestSupport::LabelShape& label = TextPainter().labels[0];
    EXPECT_EQ(label.textColour, Painter().TokenColour("CHBLK"));
    // The label is packed with the same values as in the day test, where it has a halo, so the
    // palette alone makes the difference.
    EXPECT_FALSE(label.halo);
}

}  // namespace
}  // namespace Velkor
