// The user mark layer's draw pass, traced with a recording chart painter: what each kind of mark draws with its
// style, what is culled, thinned, closed or skipped, and when nothing is drawn at all.
#include "overlays/UserMarkLayer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/PixelSize.h"
#include "base/ViewMatrix.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/support/portrayal/RecordingPainters.h"
#include "ui/CompositeStyles.h"
#include "ui/UserMarks.h"

namespace Velkor {
namespace {

using TestSupport::PainterCallLog;
using TestSupport::RecordingChartPainter;

// The tests put marks into an in-memory store, run one draw pass of the layer and compare the text
// log of a recording painter with the expected calls. The fixture loads the presentation library
// once for the suite, then before each test installs recording painters and parses the preset
// styles plus a few of its own. Marks are in centimetres with y pointing north, while the log
// shows pixels with y pointing down, so (10000, -5000) appears as 300,200. Painter settings,
// styles and render flags are global, so a test that changes them affects later passes until they
// are set again.
class FakeMarkStore : public UserMarkStore {
public:
    std::mutex& Mutex() override { return mutex; }
    std::vector<UserMark*>& Marks() override { return marks; }
    bool Loaded() const override { return loaded; }

    // Ids count up from 1 in the order of adding. The style argument goes into the mark's name, by
    // which the layer finds the style. The returned reference stays valid when more marks are
    // added, because each mark has its own heap allocation.
    UserMark& Add(int32_t prim, const std::string& style, std::vector<IntPoint> points, double rad = 0.0)
    {
        auto mark = std::make_unique<UserMark>();
        mark->id = static_cast<int32_t>(owned.size()) + 1;
        mark->prim = prim;
        mark->name = style;
        mark->points = std::move(points);
        mark->rad = rad;
        marks.push_back(mark.get());
        owned.push_back(std::move(mark));
        return *owned.back();
    }

    std::mutex mutex;
    std::vector<UserMark*> marks;
    // Owns the marks; the list above holds plain pointers to the same objects for the layer to
    // read.
    std::vector<std::unique_ptr<UserMark>> owned;
    bool loaded = true;
};

// The presets with the test's own styles after them.
std::string StylesWith(CompositeStyleKind kind, const std::vector<std::pair<std::string, std::string>>& extra)
{
    // The presets are a JSON array of objects with a name and an instruction string, so a test
    // style is appended in the same form.
    nlohmann::json styles = nlohmann::json::parse(PresetCompositeStyles(kind));
    for (const auto& [name, inst] : extra) {
        styles.push_back({{"name", name}, {"inst", inst}});
    }
    return styles.dump();
}

class UserMarkLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadPresentationLibrary(); }
    // Styles and painters are released before the library they were set up with.
    static void TearDownTestSuite()
    {
        FreeCompositeStyles(PointMarkStyles());
        FreeCompositeStyles(LineMarkStyles());
        FreeCompositeStyles(AreaMarkStyles());
        FreeChartPainters();
        FreePresentationLibraryGlobals();
    }

    void SetUp() override
    {
        library_ = CurrentPresentationLibrary();
        ASSERT_NE(library_, nullptr);
        StorePixelSizeMm(0.25f);
        StorePainterSettings({1.0f, 0});
        // Installed anew for each test, because one test frees the painters.
        ASSERT_NE(TestSupport::InstallRecordingPainters(*library_, 0.25f), nullptr);
        ASSERT_TRUE(ParseCompositeStyles(PointMarkStyles(),
                                         StylesWith(CompositeStyleKind::Point, {{"turned", "SY(LIGHTS11,-90)"}})));
        ASSERT_TRUE(ParseCompositeStyles(
            LineMarkStyles(),
            StylesWith(CompositeStyleKind::Line,
                       {{"styled", "SL(4,CHRED,BUTT,MITER)"}, {"both", "LS(DOTT,1,CHBLK);SL(2,CHGRF,SQUARE,BEVEL)"}})));
        ASSERT_TRUE(ParseCompositeStyles(
            AreaMarkStyles(), StylesWith(CompositeStyleKind::Area, {{"patterned", "AP(DIAMOND1);AC(CHRED,100)"}})));

        // 400 × 300 pixels, one pixel per metre, world (0, 0) in the middle: the viewport sees x from −200 m to
        // 200 m and y from −150 m to 150 m. The thinning tolerance is 0.5 mm / 0.25 mm = 2 pixels = 200 cm.
        transform_.width = 400;
        transform_.height = 300;
        transform_.scale = 1.0;
        // The offsets put the world origin at pixel 200,150; a point's x in metres is added to 200
        // and its y subtracted from 150.
        transform_.offsetX = 200.0;
        transform_.offsetY = 150.0;
    }

    // The pixel size is global and would otherwise stay at 0.25 for tests outside this fixture.
    void TearDown() override { StorePixelSizeMm(kDefaultPixelSizeMm); }

    // The drawing calls of one pass (the painter's canvas binding left out).
    std::vector<std::string> Draw()
    {
        // The log is shared with the painter that the layer creates, so it can still be read
        // whatever becomes of that painter.
        auto log = std::make_shared<PainterCallLog>();
        UserMarkLayer layer(&store_, [log] { return std::make_unique<RecordingChartPainter>(log); });
        Canvas canvas;
        ChartView view;
        layer.Draw(canvas, view, transform_);
        std::vector<std::string> calls;
        for (const std::string& line : log->Lines()) {
            if (line != "AttachCanvas" && line != "DetachCanvas") {
                calls.push_back(line);
            }
        }
        return calls;
    }

    // Looks the token up with the library and palette key 0, as the fixture's settings do, and
    // prints it as eight hex digits like the log. A negative alpha keeps the colour's own;
    // otherwise it replaces the top byte, so 100 gives a text starting with 64.
    std::string Colour(const char* token, int alpha = -1) const
    {
        RecordingChartPainter painter;
        painter.SyncPresentationLibrary(library_, 0.25f, 1.0f, 0);
        uint32_t word = painter.TokenColour(token);
        if (alpha >= 0) {
            word = (word & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
        }
        char text[16];
        std::snprintf(text, sizeof text, "%08x", word);
        return text;
    }

    const PresentationLibrary* library_ = nullptr;
    ViewTransform transform_;
    FakeMarkStore store_;
};

TEST_F(UserMarkLayerTest, PointMarksDrawTheirSymbolsWithTheStylesRotation)
{
    // A mark with several points gets one symbol for each of them.
    store_.Add(1, "默认符号", {{0, 0}, {10000, -5000}});
    store_.Add(1, "红色灯标", {{-10000, 10000}});
    store_.Add(1, "turned", {{100, 100}});
    EXPECT_EQ(Draw(), (std::vector<std::string>{
                          "DrawSymbol DEFSYM01 at 200,150 rotation 0",
                          "DrawSymbol DEFSYM01 at 300,200 rotation 0",
                          "DrawSymbol LIGHTS11 at 100,50 rotation 225",
                          "DrawSymbol LIGHTS11 at 201,149 rotation 90",
                      }));
}

TEST_F(UserMarkLayerTest, SymbolRotationsAreTheReducedAngleTakenFrom360)
{
    // The fraction is dropped after the subtraction: 0.5 gives 359.5 and so 359, while 359.6 gives
    // 0.4 and so 0. 450 is first reduced to 90, which gives 270. A result of 360 becomes 0, as for
    // -0.4. NaN must give 0 too, not an undefined conversion to an integer.
    const std::vector<std::pair<double, uint16_t>> cases = {
        {0.0, 0},   {135.0, 225}, {-90.0, 90}, {360.0, 0}, {450.0, 270},
        {359.6, 0}, {0.5, 359},   {-0.4, 0},   {1e300, 0}, {std::nan(""), 0},
    };
    for (const auto& [angle, rotation] : cases) {
        EXPECT_EQ(MarkSymbolRotation(angle), rotation) << angle;
    }
}

TEST_F(UserMarkLayerTest, APointOneCentimetreOutsideTheViewportsWorldRectangleIsNotDrawn)
{
    ViewMatrix matrix;
    BuildViewMatrix(matrix, transform_, 2.0);
    const IntRect world = matrix.TransformRect({0, 0, 400, 300});
    // Pins the rectangle on which the points below depend, so a change in the view setup fails
    // here first.
    ASSERT_EQ(world, (IntRect{-20000, -15000, 20000, 15000}));
    // The edges are inclusive: two opposite corners are drawn, the three points one centimetre
    // further out are not. Points are tested singly, so one outside doesn't hide the rest of its
    // mark.
    store_.Add(1, "默认符号", {{20000, 15000}, {20001, 0}, {0, -15001}, {-20000, -15000}, {-20001, 0}});
    EXPECT_EQ(Draw(), (std::vector<std::string>{
                          "DrawSymbol DEFSYM01 at 400,0 rotation 0",
                          "DrawSymbol DEFSYM01 at 0,300 rotation 0",
                      }));
}

TEST_F(UserMarkLayerTest, LinesAreThinnedAndDrawnWithEveryInstructionOfTheirStyle)
{
    const std::string mgd = Colour("CHMGD");
    // A line with a single point has no segment and leaves no call in the log.
    store_.Add(2, "实线", {{0, 0}});
    // The interior vertices lie within 200 cm of the first in both x and y: the first-to-last segment remains.
    store_.Add(2, "虚线", {{0, 0}, {150, 150}, {-199, 100}, {5000, 5000}});
    // Neighbouring vertices are 1000 cm apart in x or y, beyond the tolerance of 200 cm, so the
    // four vertices remain.
    store_.Add(2, "styled", {{0, 0}, {1000, 0}, {1000, 1000}, {2000, 0}});
    // Two instructions in one style give two calls over the same points, in the order in which the
    // style lists them.
    store_.Add(2, "both", {{0, 0}, {-3000, 0}});
    store_.Add(2, "航道边线", {{0, 0}, {0, 3000}});
    EXPECT_EQ(Draw(),
              (std::vector<std::string>{
                  "DrawStyledPolyline kind 1 width 2 colour " + mgd + " 200,150 250,100",
                  "DrawPolyline width 4 colour " + Colour("CHRED") + " cap 1 join 1 200,150 210,150 210,140 220,150",
                  "DrawStyledPolyline kind 2 width 1 colour " + Colour("CHBLK") + " 200,150 170,150",
                  "DrawPolyline width 2 colour " + Colour("CHGRF") + " cap 2 join 2 200,150 170,150",
                  "DrawComplexPolyline NAVARE51 200,150 200,120",
              }));
}

TEST_F(UserMarkLayerTest, AreasAreClosedOnceAndFilledWithTheirInstructionsAlpha)
{
    // This ring is open, so the log repeats 200,150 at its end. The next one already ends on its
    // first point and must not get a second copy.
    store_.Add(3, "默认面", {{0, 0}, {1000, 0}, {1000, 1000}});
    store_.Add(3, "patterned", {{0, 0}, {-1000, 0}, {-1000, -1000}, {0, 0}});
    // The preset is filled before its outline is drawn, so the outline stays on top. The alphas 64
    // and 100 come from the fill instructions, not from the colour table.
    EXPECT_EQ(Draw(),
              (std::vector<std::string>{
                  "FillPolygon colour " + Colour("CHYLW", 64) + " 200,150 210,150 210,140 200,150",
                  "DrawStyledPolyline kind 0 width 1 colour " + Colour("CHGRF") + " 200,150 210,150 210,140 200,150",
                  "FillPatternRing DIAMOND1 200,150 190,150 190,160 200,150",
                  "FillPolygon colour " + Colour("CHRED", 100) + " 200,150 190,150 190,160 200,150",
              }));
}

TEST_F(UserMarkLayerTest, CirclesAreDrawnWithTheirRadiusInWholeCentimetres)
{
    store_.Add(4, "实线", {{0, 0}}, 0.0);
    // 0.9 is cut to 0 whole centimetres and so counts as no radius, just like 0 and -50. Of the
    // four circles one is left to draw.
    store_.Add(4, "实线", {{0, 0}}, 0.9);
    store_.Add(4, "实线", {{0, 0}}, -50.0);
    store_.Add(4, "实线", {{0, 0}}, 1234.9);
    const std::vector<std::string> calls = Draw();
    ASSERT_EQ(calls.size(), 1u);
    const std::string prefix = "DrawStyledPolyline kind 0 width 2 colour " + Colour("CHMGD") + " ";
    ASSERT_EQ(calls[0].rfind(prefix, 0), 0u) << calls[0];
    // 73 points from 0 to 360 degrees: the radius of 1234 cm is 12.34 pixels, so the first point, the one at
    // 90 degrees (north, up the screen) and the last lie there.
    std::vector<std::string> points;
    std::string rest = calls[0].substr(prefix.size());
    // Splits the points at the spaces. The last point has no space after it, so the end is capped
    // at the text's length; the next start then lies past it and ends the loop.
    for (size_t start = 0; start <= rest.size();) {
        const size_t end = std::min(rest.find(' ', start), rest.size());
        points.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    // 73 points are 72 steps of 5 degrees, which puts 90 degrees at index 18.
    ASSERT_EQ(points.size(), 73u);
    // 200 + 12.34 is 212.34 and gives 212; for the north point 150 - 12.34 is 137.66 and gives
    // 138, so pixels are rounded, not cut.
    EXPECT_EQ(points[0], "212,150");
    EXPECT_EQ(points[18], "200,138");
    EXPECT_EQ(points[72], "212,150");
}

TEST_F(UserMarkLayerTest, MarksWithoutPointsOrWithAMissingOrEmptyStyleAreSkipped)
{
    store_.Add(1, "无符号", {{0, 0}});
    store_.Add(1, "no such style", {{0, 0}});
    store_.Add(1, "默认符号", {});
    // Styles are looked up by the kind of mark: a point style is not found for a line, nor a line
    // style for an area. Circles use the line styles, so the area style two lines below fails for
    // them.
    store_.Add(2, "默认符号", {{0, 0}, {1000, 0}});
    store_.Add(3, "实线", {{0, 0}, {1000, 0}, {0, 1000}});
    store_.Add(4, "默认面", {{0, 0}}, 500.0);
    // 7 is none of the kinds 1 to 4 used in these tests, so the mark is passed over although its
    // style name exists for lines.
    store_.Add(7, "实线", {{0, 0}, {1000, 0}});
    // A valid mark at the end shows that a skipped mark doesn't stop the pass.
    store_.Add(1, "删除符号", {{0, 0}});
    EXPECT_EQ(Draw(), (std::vector<std::string>{"DrawSymbol CHCRDEL1 at 200,150 rotation 0"}));
}

TEST_F(UserMarkLayerTest, ARedrawAskedForDuringAThreadedRenderEndsThePassAfterTheCurrentMark)
{
    store_.Add(1, "默认符号", {{0, 0}});
    store_.Add(1, "删除符号", {{0, 0}});
    RenderThreadedMode().store(1);
    // Set before the pass starts, yet the first mark is still drawn: the request is looked at
    // after a mark, not before it.
    RedrawRequestedFlag().store(true);
    const std::vector<std::string> threaded = Draw();
    RenderThreadedMode().store(0);
    // The request is not withdrawn between the two passes, so the second shows that it has no
    // effect outside threaded mode.
    const std::vector<std::string> unthreaded = Draw();
    // Both flags are global and must be back at their resting values for the tests that follow.
    RedrawRequestedFlag().store(false);
    EXPECT_EQ(threaded, (std::vector<std::string>{"DrawSymbol DEFSYM01 at 200,150 rotation 0"}));
    EXPECT_EQ(unthreaded.size(), 2u);
}

TEST_F(UserMarkLayerTest, NothingIsDrawnWithoutALoadedStoreAColourTableOrATextPainter)
{
    store_.Add(1, "默认符号", {{0, 0}});
    store_.loaded = false;
    EXPECT_TRUE(Draw().empty());
    store_.loaded = true;
    // Drawing succeeds again between the failing conditions, so each empty pass is due to the one
    // thing just changed.
    ASSERT_EQ(Draw().size(), 1u);
    // Palette key 255 selects no colour table.
    StorePainterSettings({1.0f, 255});
    EXPECT_TRUE(Draw().empty());
    StorePainterSettings({1.0f, 0});
    ASSERT_EQ(Draw().size(), 1u);

    FreeChartPainters();
    auto log = std::make_shared<PainterCallLog>();
    // Built by hand instead of through Draw(), which filters out the canvas binding: here not even
    // AttachCanvas may be logged.
    UserMarkLayer layer(&store_, [log] { return std::make_unique<RecordingChartPainter>(log); });
    Canvas canvas;
    ChartView view;
    layer.Draw(canvas, view, transform_);
    EXPECT_TRUE(log->Lines().empty());
}

}  // namespace
}  // namespace Velkor
