// The drawing of data sources: temporary ".zde" files made by the fixture writer (and the program's own
// DataSource::CreateLayer for an attribute-only layer), drawn through the recording painters.
//
// The view is 400 pixels square at 1 pixel per world metre, north up, world (0, 0) at its bottom-left corner, at
// 0.25 mm per pixel: 15 mm (the least label extent) is 60 pixels. A screen point (x, y) is the chart point
// (100 x, 100 (400 - y)) in centimetres.
#include "render/DataSourceDrawing.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/CoverageMask.h"
#include "base/FieldInfo.h"
#include "base/PixelSize.h"
#include "base/PointBuffer.h"
#include "base/SqlCursor.h"
#include "base/ViewMatrix.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "chart/EngineServices.h"
#include "chart/InstList.h"
#include "chart/InstructionText.h"
#include "chart/Instructions.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/PassGlobals.h"
#include "render/ChartPasses.h"
#include "tests/portrayal/PortrayalFixture.h"
#include "tests/support/DataSourceWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// The side of the square view in pixels and, at one pixel per metre, in world metres too. At() and
// the entry extents below depend on both readings, so a view at another scale would need two
// constants.
constexpr int32_t kView = 400;
// Display groups for text instructions: the tests expect texts in group 21 to be drawn and texts
// in group 99 to be left out. Tx() and Te() use the shown group unless told otherwise.
constexpr int32_t kShownGroup = 21;
constexpr int32_t kHiddenGroup = 99;

// Colours as the log writes them: red in the low byte, alpha on top.
constexpr const char* kRed = "ff0000ff";
constexpr const char* kYellow = "ff00ffff";
constexpr const char* kGrey = "ff808080";
// CHMGD is 197, 69, 195 in the palette, or c5, 45, c3 in hexadecimal. With red in the low byte
// that reads c3 45 c5 after the alpha.
constexpr const char* kMagenta = "ffc345c5";

// The order of the tokens matters: an instruction stores a colour as its index here, so 2 is CHRED
// and 3 is CHYLW, and the palette lists its six colours in the same order. The symbol DEFSYM01 and
// the colours CHRED, CHYLW and CHGRF are what unstyled layers are expected to draw with, so
// removing or renaming one changes those tests.
const char kLibraryJson[] = R"({
 "version": 20170405,
 "tokens": ["NODTA", "CHBLK", "CHRED", "CHYLW", "CHGRF", "CHMGD"],
 "palettes": [
  {"key": 0, "colors": [[147, 174, 187], [0, 0, 0], [255, 0, 0], [255, 255, 0], [128, 128, 128], [197, 69, 195]]}
 ],
 "symbols": [
  {"name": "DEFSYM01", "pivot": "0,0", "strokes": [
   {"pen": "255,CHMGD,1", "path": "M-100,-100;L100,-100;L100,100;L-100,100;Z"}]},
  {"name": "BOYCAN60", "pivot": "0,0", "strokes": [
   {"pen": "255,CHBLK,1", "brush": "255,CHMGD", "path": "M-100,-200;L100,-200;L100,200;L-100,200;Z"}]}
 ],
 "linestyles": [],
 "patterns": []
})";

// Turns a screen pixel into the file's centimetres, flipping y because the chart's y grows
// upwards: At(100, 100) gives (10000, 30000). Tests can then give the same numbers to the writer
// and to the expected log lines.
WriterPoint At(int32_t x, int32_t y)
{
    return {100 * x, 100 * (kView - y)};
}

// The kind has to agree with the shapes put into the layer: 1 for PointShape, 2 for LineShape and
// 3 for Square.
WriterLayer Layer(std::string name, uint8_t kind)
{
    WriterLayer layer;
    layer.name = std::move(name);
    layer.kind = kind;
    return layer;
}

WriterShape PointShape(int32_t x, int32_t y)
{
    return {1, {}, {At(x, y)}};
}

// The parts are point counts, not start indices, and should add up to the number of points: {2, 2}
// splits four points into two separate lines. Without parts all points form one line.
WriterShape LineShape(std::vector<IntPoint> screen, std::vector<int32_t> parts = {})
{
    WriterShape shape{2, std::move(parts), {}};
    for (const IntPoint& p : screen) {
        shape.points.push_back(At(p.x, p.y));
    }
    return shape;
}

// The first corner is repeated at the end to close the ring, which is why the expected outlines
// list five points for four corners.
WriterShape Square(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return {3, {}, {At(x1, y1), At(x2, y1), At(x2, y2), At(x1, y2), At(x1, y1)}};
}

class DataSourceDrawingTest : public PortrayalTest {
protected:
    std::unique_ptr<PresentationLibrary> MakeLibrary() const override
    {
        // EXPECT_TRUE is used because a gtest ASSERT macro returns without a value and so cannot
        // stand in a function that returns one. A library that fails to parse is therefore
        // reported, and the test still runs on.
        auto library = std::make_unique<PresentationLibrary>();
        EXPECT_TRUE(PresentationLibraryFromJson(kLibraryJson, *library));
        return library;
    }

    // Sets up the view through state that outlives a single test. The order counts: the old pixel
    // size is read before it is replaced, the matrix is built before the world rectangle is
    // derived from it, and the log is cleared last so that each test starts with no calls
    // recorded.
    void SetUp() override
    {
        PortrayalTest::SetUp();
        savedPixelSize_ = PixelSizeMm();
        StorePixelSizeMm(0.25f);
        ViewTransform transform;
        transform.snapToWorldWidth = false;
        transform.width = kView;
        transform.height = kView;
        transform.scale = 1.0;
        transform.offsetX = 0.0;
        transform.offsetY = kView;
        BuildViewMatrix(ChartViewMatrix(), transform, 2);
        const IntRect viewport{0, 0, kView, kView};
        PassViewportRect() = viewport;
        LabelAreaRect() = viewport;
        SetPolylineClipRect(viewport);
        PassWorldRect() = ChartViewMatrix().TransformRect(viewport);
        CurrentScaleDenominator() = 10000.0;
        CurrentParallelRatio() = 1.0;
        LabelList().count = 0;
        ActiveCoverageMask() = nullptr;
        SymbolMarginPainter() = TheChartPainter();
        Log().Clear();
    }
    // Undoes what the tests change in shared state, such as the redraw request, the coverage mask
    // and the parallel ratio. Left in place, a raised redraw flag or an active mask would carry
    // over into later tests and drop their symbols or labels. A test that sets further shared
    // state should reset it here.
    void TearDown() override
    {
        source_.reset();
        SymbolMarginPainter() = nullptr;
        ActiveCoverageMask() = nullptr;
        LabelList().count = 0;
        CurrentParallelRatio() = 1.0;
        RenderThreadedMode() = 0;
        RedrawRequestedFlag() = false;
        StorePixelSizeMm(savedPixelSize_);
        PortrayalTest::TearDown();
    }

    // The serialised form of a list, as a STYLE or VELKOR_STYLE blob.
    std::vector<uint8_t> Style(const InstList& list) const
    {
        // Encoding needs the library as well as the list, so the blob should be read back with the
        // same library that the fixture draws with.
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(list.Encode(bytes, Library()));
        return PackStyle(bytes);
    }
    std::vector<uint8_t> Style(std::string_view s52) const { return Style(List(s52)); }
    // A list of the extended style texts (SL, AC with its alpha).
    InstList StyleList(std::string_view text) const
    {
        InstList list;
        ParseStyleInstructions(text, Library(), list);
        return list;
    }

    // Makes a text instruction. Quotes inside the text matter: "'Bay'" is the literal Bay, while
    // "NAME" without quotes takes the value of that column in the feature's row.
    static std::unique_ptr<InstTX> Tx(std::string text, int32_t group = kShownGroup)
    {
        auto tx = std::make_unique<InstTX>();
        tx->text = std::move(text);
        tx->style = 0;
        tx->displayGroup = group;
        return tx;
    }
    // Makes a formatted text: the format is given in its own quotes, and the attributes supply its
    // conversions in order, each being a column name or a quoted literal.
    static std::unique_ptr<InstTE> Te(std::string format, std::vector<std::string> attributes,
                                      int32_t group = kShownGroup)
    {
        auto te = std::make_unique<InstTE>();
        te->text = std::move(format);
        te->attributes = std::move(attributes);
        te->style = 0;
        te->displayGroup = group;
        return te;
    }
    // Takes the texts by value and moves them into the list, as unique pointers cannot be copied.
    // A braced list of them will not compile for the same reason, so the tests start from
    // Texts({}) and append.
    static InstList Texts(std::vector<std::unique_ptr<InstTX>> texts)
    {
        InstList list;
        for (auto& text : texts) {
            list.Append(std::move(text));
        }
        return list;
    }

    // Writes the layers into a new file and opens it.
    DataSource& Open(std::vector<WriterLayer> layers)
    {
        WriterDataSource file;
        file.layers = std::move(layers);
        const std::string path = temp_.Join("sample.zde");
        std::string error;
        EXPECT_TRUE(WriteDataSource(path, file, &error)) << error;
        source_ = std::make_unique<DataSource>();
        EXPECT_TRUE(source_->Open(path));
        return *source_;
    }

    // The log lines that begin with the prefix.
    std::vector<std::string> Calls(std::string_view prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log_->Lines()) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    // The texts drawn, each as "text@left,top".
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> out;
        for (const std::string& line : Calls("DrawLabel \"")) {
            // The prefix with its opening quote is 11 characters long, so the text starts at index
            // 11 and runs to the next quote; a text with a quote inside would be cut short there.
            // The position is what stands between " box " and the following space, that is, left
            // and top.
            const size_t end = line.find('"', 11);
            const size_t box = line.find(" box ") + 5;
            out.push_back(line.substr(11, end - 11) + "@" + line.substr(box, line.find(' ', box) - box));
        }
        return out;
    }

    TempDir temp_;
    // Declared after temp_, so it is destroyed before the folder that holds its file. TearDown
    // releases it earlier still.
    std::unique_ptr<DataSource> source_;
    float savedPixelSize_ = 0.2f;
};

// --- Scale limits -------------------------------------------------------------------------------------------------

TEST(DataSourceScaleTest, LimitsHoldWithinOneOfTheirEdge)
{
    // The limits are multiplied by the ratio first, and the tolerance of 1 is added unscaled. At
    // ratio 0.5 a minimum of 50000 becomes 25000, so 25001 is shown and 25002 is not; a maximum of
    // 20000 becomes 10000, so 9999 is shown and 9998 is not. Zero and negative limits do not
    // restrict: with -5 as a real minimum, a denominator of 1 would be hidden.
    struct Case {
        int32_t scamin;
        int32_t scamax;
        double denominator;
        double ratio;
        bool shown;
    };
    const Case cases[] = {
        {50000, 0, 50000.0, 1.0, true},  {50000, 0, 50001.0, 1.0, true},     {50000, 0, 50001.5, 1.0, false},
        {50000, 0, 25001.0, 0.5, true},  {50000, 0, 25002.0, 0.5, false},    {0, 20000, 19999.0, 1.0, true},
        {0, 20000, 19998.5, 1.0, false}, {0, 20000, 9999.0, 0.5, true},      {0, 20000, 9998.0, 0.5, false},
        {-5, -5, 1.0, 1.0, true},        {50000, 20000, 30000.0, 1.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LayerInScale(c.scamin, c.scamax, c.denominator, c.ratio), c.shown)
            << c.scamin << " " << c.scamax << " at " << c.denominator << " ratio " << c.ratio;
    }
}

TEST_F(DataSourceDrawingTest, ScaminAndScamaxLayersAtTheirBoundaries)
{
    // One layer has only a minimum and the other only a maximum, so every case tells which limit
    // acted. At 19998 the maximum hides the second layer, at 50002 the minimum hides the first,
    // and both show from 19999 to 50001.
    WriterLayer minimum = Layer("MINIMUM", 1);
    minimum.scaleMinimum = 50000;
    minimum.features = {{0, PointShape(100, 100), {}}};
    WriterLayer maximum = Layer("MAXIMUM", 1);
    maximum.scaleMaximum = 20000;
    maximum.features = {{0, PointShape(200, 200), {}}};
    DataSource& source = Open({minimum, maximum});
    struct Case {
        double denominator;
        std::vector<std::string> symbols;
    };
    const std::vector<Case> cases = {
        {19998.0, {"DrawSymbol DEFSYM01 at 100,100 rotation 0"}},
        {19999.0, {"DrawSymbol DEFSYM01 at 100,100 rotation 0", "DrawSymbol DEFSYM01 at 200,200 rotation 0"}},
        {50001.0, {"DrawSymbol DEFSYM01 at 100,100 rotation 0", "DrawSymbol DEFSYM01 at 200,200 rotation 0"}},
        {50002.0, {"DrawSymbol DEFSYM01 at 200,200 rotation 0"}},
    };
    for (const Case& c : cases) {
        Log().Clear();
        CurrentScaleDenominator() = c.denominator;
        EXPECT_TRUE(DrawDataSourceGeometry(source));
        EXPECT_EQ(Calls("DrawSymbol"), c.symbols) << c.denominator;
    }
    // With ratio 0.5 the limits become 25000 and 10000. 25002 is more than 1 above the first, so
    // the MINIMUM layer goes, while the MAXIMUM layer stays because 25002 is well over 9999.
    CurrentParallelRatio() = 0.5;
    CurrentScaleDenominator() = 25002.0;
    Log().Clear();
    DrawDataSourceGeometry(source);
    EXPECT_EQ(Calls("DrawSymbol"), std::vector<std::string>{"DrawSymbol DEFSYM01 at 200,200 rotation 0"});
}

// --- Styles -------------------------------------------------------------------------------------------------------

TEST_F(DataSourceDrawingTest, LayersWithoutAStyleTakeTheDefaultStyles)
{
    WriterLayer points = Layer("POINTS", 1);
    points.features = {{0, PointShape(100, 100), {}}, {0, PointShape(150, 120), {}}};
    WriterLayer lines = Layer("LINES", 2);
    lines.features = {{0, LineShape({{10, 300}, {110, 300}}), {}}};
    WriterLayer areas = Layer("AREAS", 3);
    areas.features = {{0, Square(200, 200, 300, 300), {}}};
    EXPECT_TRUE(DrawDataSourceGeometry(Open({points, lines, areas})));
    // The whole log is compared, not just one kind of call, so this also fixes the order: layers
    // and rows run first to last, and an area is filled before its outline is drawn, or the fill
    // would cover part of the line.
    const std::vector<std::string> expected = {
        "DrawSymbol DEFSYM01 at 100,100 rotation 0",
        "DrawSymbol DEFSYM01 at 150,120 rotation 0",
        std::string("DrawStyledPolyline kind 0 width 1 colour ") + kRed + " 10,300 110,300",
        std::string("FillPolygon colour ") + kYellow + " 200,200 300,200 300,300 200,300 200,200",
        std::string("DrawStyledPolyline kind 0 width 1 colour ") + kGrey + " 200,200 300,200 300,300 200,300 200,200",
    };
    EXPECT_EQ(Log().Lines(), expected);
}

TEST_F(DataSourceDrawingTest, DefaultStylesOfALibraryWithoutTheirNamesUseIndexZero)
{
    // The same list is passed to all three calls without being cleared. It goes from two
    // instructions to one to none, so each call has to replace the contents rather than add to
    // them, even for a kind that has no default style.
    PresentationLibrary empty;
    InstList list;
    DefaultDataSourceStyle(3, empty, list);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(static_cast<const InstAC&>(list.At(0)).colour, 0);
    EXPECT_EQ(static_cast<const InstLS&>(list.At(1)).colour, 0);
    DefaultDataSourceStyle(1, empty, list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(static_cast<const InstSY&>(list.At(0)).symbol, 0);
    DefaultDataSourceStyle(101, empty, list);
    EXPECT_TRUE(list.Empty());
}

TEST_F(DataSourceDrawingTest, StylesSuitTheirGeometry)
{
    // A style suits a geometry when it holds something that can be drawn on it. LS serves both
    // lines and area outlines, and a text alone suits nothing, which is what sends a layer with
    // only texts to the default symbol. 101 stands for a kind that is none of the three.
    struct Case {
        const char* s52;
        bool point, line, area;
    };
    const Case cases[] = {
        {"SY(BOYCAN60)", true, false, false},
        {"LS(SOLD,1,CHRED)", false, true, true},
        {"AC(CHYLW)", false, false, true},
        {"TX('Bay',1,2,2,'15110',0,0,CHBLK,21)", false, false, false},
    };
    for (const Case& c : cases) {
        const InstList list = List(c.s52);
        ASSERT_FALSE(list.Empty()) << c.s52;
        EXPECT_EQ(StyleSuitsGeometry(list, 1), c.point) << c.s52;
        EXPECT_EQ(StyleSuitsGeometry(list, 2), c.line) << c.s52;
        EXPECT_EQ(StyleSuitsGeometry(list, 3), c.area) << c.s52;
        EXPECT_FALSE(StyleSuitsGeometry(list, 101)) << c.s52;
    }
}

TEST_F(DataSourceDrawingTest, FeatureStylesAndTheirFallBack)
{
    // Layer style: BOYCAN60. Feature 1 has its own DEFSYM01 style, feature 2 a line style (no use on a point),
    // feature 3 a blob shorter than its count, feature 4 none.
    std::vector<uint8_t> cut = Style("SY(DEFSYM01)");
    // Dropping the last byte leaves the stated length one more than what follows, so the blob must
    // be refused as a whole and the layer style used instead.
    cut.resize(cut.size() - 1);
    WriterLayer layer = Layer("STYLED", 1);
    layer.fields = {{"VELKOR_STYLE", 5}};
    layer.style = Style("SY(BOYCAN60)");
    layer.features = {{0, PointShape(10, 10), {Style("SY(DEFSYM01)")}},
                      {0, PointShape(20, 20), {Style("LS(SOLD,1,CHRED)")}},
                      {0, PointShape(30, 30), {cut}},
                      {0, PointShape(40, 40), {}}};
    // The same features in a layer whose style cannot be read fall back to the default symbol.
    WriterLayer unstyled = layer;
    unstyled.name = "UNSTYLED";
    unstyled.style = std::vector<uint8_t>{9, 0, 0, 0, 1};
    for (auto& feature : unstyled.features) {
        // The shift is in the file's centimetres: 10000 is 100 pixels, so the copies land at x 110
        // to 140 and can be told from the originals in the log.
        feature.shape.points[0].x += 10000;
    }
    EXPECT_TRUE(DrawDataSourceGeometry(Open({layer, unstyled})));
    const std::vector<std::string> expected = {
        "DrawSymbol DEFSYM01 at 10,10 rotation 0",  "DrawSymbol BOYCAN60 at 20,20 rotation 0",
        "DrawSymbol BOYCAN60 at 30,30 rotation 0",  "DrawSymbol BOYCAN60 at 40,40 rotation 0",
        "DrawSymbol DEFSYM01 at 110,10 rotation 0", "DrawSymbol DEFSYM01 at 120,20 rotation 0",
        "DrawSymbol DEFSYM01 at 130,30 rotation 0", "DrawSymbol DEFSYM01 at 140,40 rotation 0",
    };
    // The order of choice is the feature's own style, then the layer's, then the default, and a
    // style that does not suit a point is passed over like an unreadable one. In the second layer
    // the feature at 110 uses its own DEFSYM01 and the other three use the default, which is the
    // same symbol, so those lines look alike.
    EXPECT_EQ(Calls("DrawSymbol"), expected);
}

TEST_F(DataSourceDrawingTest, ATextOnlyPointStyleShowsTheDefaultSymbolUnlessFeaturesHaveStyles)
{
    InstList texts = Texts({});
    texts.Append(Tx("'Bay'"));
    WriterLayer plain = Layer("PLAIN", 1);
    plain.style = Style(texts);
    plain.features = {{0, PointShape(100, 100), {}}};
    // The copy keeps the text-only style and differs in having a VELKOR_STYLE column. The column
    // alone is enough to suppress the default symbol, even though this feature leaves it empty;
    // its text is still drawn.
    WriterLayer styled = plain;
    styled.name = "STYLED";
    styled.fields = {{"VELKOR_STYLE", 5}};
    styled.features = {{0, PointShape(200, 200), {}}};
    DataSource& source = Open({plain, styled});
    DrawDataSourceGeometry(source);
    EXPECT_EQ(Calls("DrawSymbol"), std::vector<std::string>{"DrawSymbol DEFSYM01 at 100,100 rotation 0"});
    Log().Clear();
    CurrentPortrayalSettings().DeclutterTexts = false;
    DrawDataSourceLabels(source);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Bay@100,100", "Bay@200,200"}));
}

TEST_F(DataSourceDrawingTest, LinesAndAreasDrawTheirInstructionsInOrder)
{
    WriterLayer lines = Layer("LINES", 2);
    lines.style = Style(StyleList("LS(DASH,2,CHMGD);SL(4,CHRED,BUTT,BEVEL)"));
    lines.features = {{0, LineShape({{10, 10}, {60, 10}, {60, 60}, {90, 60}}, {2, 2}), {}}};
    WriterLayer areas = Layer("AREAS", 3);
    areas.style = Style(StyleList("AC(CHRED,128);LS(DOTT,1,CHBLK)"));
    // Reaches past the left edge of the view: the fill is clipped, the outline is not.
    areas.features = {{0, Square(-50, 100, 50, 200), {}}};
    // Checks that the parser took both instructions. If it skipped one, the comparison below would
    // fail as if the drawing were at fault.
    ASSERT_EQ(StyleList("LS(DASH,2,CHMGD);SL(4,CHRED,BUTT,BEVEL)").Count(), 2u);
    EXPECT_TRUE(DrawDataSourceGeometry(Open({lines, areas})));
    // Both instructions of the line layer receive the parts, so no stroke joins (60, 10) to (60,
    // 60). The alpha of 128 appears as 80 in the top byte of the fill. Clipping moves the fill's
    // left edge from -50 to 0 and gives four points, whereas the outline keeps all five of its
    // own.
    const std::vector<std::string> expected = {
        std::string("DrawStyledPolylineParts kind 1 width 2 colour ") + kMagenta + " [10,10 60,10] [60,60 90,60]",
        std::string("DrawPolylineParts width 4 colour ") + kRed + " cap 1 join 2 [10,10 60,10] [60,60 90,60]",
        "FillPolygon colour 800000ff 0,100 50,100 50,200 0,200",
        "DrawStyledPolyline kind 2 width 1 colour ff000000 -50,100 50,100 50,200 -50,200 -50,100",
    };
    EXPECT_EQ(Log().Lines(), expected);
}

TEST_F(DataSourceDrawingTest, AttributeOnlyLayersAndMissingLibraryDrawNothing)
{
    DataSource& source = Open({});
    FieldList fields;
    fields.AddField("NAME", kFieldText);
    // The layer is added through the source itself after opening, because it has fields but no
    // geometry. False from the geometry pass means that nothing was drawn, so a caller can tell
    // this from a drawn source.
    ASSERT_NE(source.CreateLayer("TABLE", fields), nullptr);
    EXPECT_FALSE(DrawDataSourceGeometry(source));
    DrawDataSourceLabels(source);
    EXPECT_TRUE(Log().Lines().empty());
}

TEST_F(DataSourceDrawingTest, ARedrawRequestEndsThePassAfterTheCurrentFeature)
{
    WriterLayer points = Layer("POINTS", 1);
    points.features = {{0, PointShape(10, 10), {}}, {0, PointShape(20, 20), {}}};
    WriterLayer more = points;
    more.name = "MORE";
    DataSource& source = Open({points, more});
    RenderThreadedMode() = 1;
    // The request is raised before the pass starts, yet the first feature is still drawn: the flag
    // is looked at after a feature, not before. The second feature and the whole second layer are
    // then skipped, and the result is false.
    RedrawRequestedFlag() = true;
    EXPECT_FALSE(DrawDataSourceGeometry(source));
    EXPECT_EQ(Calls("DrawSymbol"), std::vector<std::string>{"DrawSymbol DEFSYM01 at 10,10 rotation 0"});
}

// --- Texts --------------------------------------------------------------------------------------------------------

TEST_F(DataSourceDrawingTest, TextFormattingTable)
{
    WriterLayer layer = Layer("VALUES", 1);
    // The field types go with the values below: 4 holds strings, 3 a floating-point number, and
    // the monostate leaves EMPTY null.
    layer.fields = {{"DEPTH", 4}, {"PI", 3}, {"EMPTY", 4}};
    layer.features = {{0, PointShape(10, 10), {std::string("12"), 3.14159, std::monostate{}}}};
    DataSource& source = Open({layer});
    DataSourceLayer* opened = source.FindLayer("VALUES");
    ASSERT_NE(opened, nullptr);
    SqlCursor row;
    ASSERT_TRUE(opened->OpenQuery({}, row, opened->Fields(), false, false));
    ASSERT_TRUE(row.Next());
    struct Case {
        const char* format;
        std::vector<std::string> names;
        const char* text;
    };
    // Each conversion takes the next name. When the names run out, the rest of the format stays as
    // written, so '%d/%d' with one name gives "12/%d", but with no names at all the text is empty.
    // Null and unknown columns give an empty string. The value is converted to what the conversion
    // asks for: the string "12" under %x becomes the number 12 and prints as c.
    const Case cases[] = {
        {"'%s m'", {"DEPTH"}, "12 m"},
        {"'%.1f'", {"PI"}, "3.1"},
        {"'%d/%d'", {"DEPTH"}, "12/%d"},
        {"'abc%'", {"DEPTH"}, "abc"},
        {"'%s'", {"EMPTY"}, ""},
        {"'%s'", {}, ""},
        {"''", {"DEPTH"}, ""},
        {"'%s %s'", {"'lit'", "DEPTH"}, "lit 12"},
        {"'%s|%s'", {"", "DEPTH"}, "|12"},
        {"'%s'", {"MISSING"}, ""},
        {"'%05.1f'", {"PI"}, "003.1"},
        {"'%x'", {"DEPTH"}, "c"},
        // Conversions that could write or read what is not there give nothing.
        {"'a%nb'", {"DEPTH"}, "ab"},
        {"'a%*db'", {"DEPTH"}, "ab"},
        {"'a%.*fb'", {"PI"}, "ab"},
        {"'a%pb'", {"DEPTH"}, "ab"},
        {"'%20d'", {"DEPTH"}, "                  12"},
        // A number wider than 31 characters is left out.
        {"'<%99999d>'", {"DEPTH"}, "<>"},
    };
    for (const Case& c : cases) {
        auto te = Te(c.format, c.names);
        EXPECT_EQ(FormatDataSourceText(*te, row), c.text) << c.format;
    }
    // The row is closed while the source is still open; all the cases above read from this one
    // row.
    row.Close();
}

TEST_F(DataSourceDrawingTest, TextLiteralsAndFieldNames)
{
    WriterLayer layer = Layer("NAMES", 1);
    layer.fields = {{"X", 4}, {"NAME", 4}};
    InstList list = Texts({});
    list.Append(Tx("'Bay'"));
    // An empty literal should give no label at all, not a label without characters, so it must not
    // show up in the expected list.
    list.Append(Tx("''"));
    list.Append(Tx("X"));
    list.Append(Tx("NAME", kHiddenGroup));
    layer.style = Style(list);
    layer.features = {{0, PointShape(100, 100), {std::string("field x"), std::string("hidden")}}};
    // Both visible texts belong to one point. With overlap avoidance on, the second would be moved
    // off the first, so it is switched off to show the positions as requested.
    CurrentPortrayalSettings().DeclutterTexts = false;
    DrawDataSourceLabels(Open({layer}));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Bay@100,100", "field x@100,100"}));
}

TEST_F(DataSourceDrawingTest, TextAppearanceFollowsTheInstruction)
{
    WriterLayer layer = Layer("LOOKS", 1);
    auto tx = Tx("'Look'");
    tx->bodySize = 20;
    // The style is a set of bits: 1 alone is italic, as in the second text, and 3 adds bold.
    tx->style = 3;
    tx->colour = 2;  // CHRED
    tx->halo = 1;
    tx->haloColour = 3;  // CHYLW
    tx->wrap = 1;        // four characters do not wrap
    InstList list;
    list.Append(std::move(tx));
    auto italic = Tx("'A very long text'");
    italic->style = 1;
    italic->wrap = 1;
    list.Append(std::move(italic));
    layer.style = Style(list);
    layer.features = {{0, PointShape(100, 100), {}}};
    CurrentPortrayalSettings().DeclutterTexts = false;
    // The scale applies to the text size: 20 becomes 40pt. The second text leaves its size at the
    // default and comes out at 20pt.
    CurrentPortrayalSettings().TextScale = 2.0f;
    DrawDataSourceLabels(Open({layer}));
    const std::vector<std::string> lines = Log().Lines();
    // Four lines are a font change and a label for each of the two texts. The count is asserted
    // because the indexing below would otherwise run past the end of the vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "SetFont \"\" 40pt bold italic");
    EXPECT_EQ(lines[1].substr(0, 17), "DrawLabel \"Look\" ");
    EXPECT_NE(lines[1].find(std::string("colour ") + kRed + " halo " + kYellow), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "SetFont \"\" 20pt italic");
    EXPECT_EQ(lines[3].substr(0, 41), "DrawWrappedLabel \"A very long text\" width");
}

TEST_F(DataSourceDrawingTest, RepeatedTextsAreDroppedAndTakenPlacesAvoided)
{
    // With overlap avoidance rows come last to first: feature 3 is placed first.
    WriterLayer layer = Layer("PLACES", 1);
    layer.fields = {{"NAME", 4}};
    // The test leaves DeclutterTexts as the fixture has it and expects it to be on; with it off,
    // every text would be drawn where it was asked for, as in the tests that clear it.
    InstList list = Texts({});
    list.Append(Tx("NAME"));
    layer.style = Style(list);
    layer.features = {{0, PointShape(100, 160), {std::string("A")}},
                      {0, PointShape(100, 130), {std::string("A")}},
                      {0, PointShape(100, 100), {std::string("A")}}};
    WriterLayer stack = Layer("STACK", 1);
    InstList four = Texts({});
    for (const char* text : {"'B1'", "'B2'", "'B3'", "'B4'"}) {
        four.Append(Tx(text));
    }
    stack.style = Style(four);
    stack.features = {{0, PointShape(300, 300), {}}};
    // Layers also run last to first: the stack first.
    DrawDataSourceLabels(Open({layer, stack}));
    // A text 14 pixels high: "A" at 100 is drawn, the one 30 pixels below it (within 28 of its box) is not, the one
    // 60 below is. B2 moves one height down, B3 one up, B4 finds no place.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"B1@300,300", "B2@300,314", "B3@300,286", "A@100,100", "A@100,160"}));
    // Only labels that found a place enter the list. Seven texts were offered, three A and four B;
    // the repeated A at 130 and B4 were dropped, which leaves five.
    EXPECT_EQ(LabelList().count, 5);
}

TEST_F(DataSourceDrawingTest, ALabelOnACoveredPixelIsNotDrawn)
{
    WriterLayer layer = Layer("COVERED", 1);
    InstList list = Texts({});
    list.Append(Tx("'Here'"));
    layer.style = Style(list);
    layer.features = {{0, PointShape(50, 50), {}}, {0, PointShape(300, 300), {}}};
    CoverageMask& mask = CoverageMask::Instance();
    // The mask is a shared instance, so it is first reset to the size of the view, which also
    // clears what an earlier use marked. The ring then covers the top left 200 pixels, with the
    // first label at (50, 50) inside and the second at (300, 300) outside.
    mask.Reset(0, 0, kView, kView);
    const IntPoint ring[] = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    mask.FillRings(ring, 4, nullptr, 0, false);
    ActiveCoverageMask() = &mask;
    CurrentPortrayalSettings().DeclutterTexts = false;
    DrawDataSourceLabels(Open({layer}));
    EXPECT_EQ(Labels(), std::vector<std::string>{"Here@300,300"});
}

TEST_F(DataSourceDrawingTest, AFeatureStyleWithoutVisibleTextGetsNoLabel)
{
    InstList hidden = Texts({});
    hidden.Append(Tx("'Own'", kHiddenGroup));
    const InstList symbol = List("SY(BOYCAN60)");
    // The symbol is cloned because the list it comes from keeps ownership of its own instruction.
    // Its presence makes this a usable point style whose only text is hidden.
    hidden.Append(symbol.At(0).Clone());
    InstList shown = Texts({});
    shown.Append(Tx("'Own'"));
    InstList layerTexts = Texts({});
    layerTexts.Append(Tx("'Layer'"));
    WriterLayer layer = Layer("OWN", 1);
    layer.fields = {{"VELKOR_STYLE", 5}};
    layer.style = Style(layerTexts);
    layer.features = {{0, PointShape(10, 10), {Style(hidden)}},
                      {0, PointShape(100, 100), {Style(shown)}},
                      {0, PointShape(200, 200), {}}};
    CurrentPortrayalSettings().DeclutterTexts = false;
    DrawDataSourceLabels(Open({layer}));
    // The first feature gets neither its own hidden text nor the layer's: a readable style of its
    // own replaces the layer's texts completely. Only the feature without a style falls back to
    // 'Layer'.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Own@100,100", "Layer@200,200"}));
}

TEST_F(DataSourceDrawingTest, LineLabelsNeedFifteenMillimetresPerPart)
{
    // 14 mm is 56 pixels, 16 mm 64.
    WriterLayer layer = Layer("LINES", 2);
    InstList list = Texts({});
    list.Append(Tx("'L'"));
    layer.style = Style(list);
    layer.features = {
        {0, LineShape({{20, 50}, {76, 50}}), {}},
        {0, LineShape({{20, 100}, {84, 100}}), {}},
        {0, LineShape({{20, 200}, {84, 200}, {20, 300}, {40, 300}, {200, 350}, {300, 350}}, {2, 2, 2}), {}}};
    CurrentPortrayalSettings().DeclutterTexts = false;
    DrawDataSourceLabels(Open({layer}));
    // Each part is measured by itself and labelled at its middle: 20 to 84 gives 52. The parts of
    // the third feature are 64, 20 and 100 pixels long, so the first and last get labels and the
    // middle one does not; their total plays no role.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"L@52,100", "L@52,200", "L@250,350"}));
}

TEST_F(DataSourceDrawingTest, SelectLabelledPartsTable)
{
    PointBuffer buffer;
    std::vector<LabelledPart> parts;
    SelectLabelledParts(buffer, 10.0, parts);
    EXPECT_TRUE(parts.empty());
    buffer.AppendPoint(0, 0);
    // The two points are 5 apart (3 across, 4 down). A part must be longer than the limit, so 4.9
    // selects it and exactly 5.0 does not. Until part lengths are appended, all points in the
    // buffer count as one part.
    buffer.AppendPoint(3, 4);
    SelectLabelledParts(buffer, 4.9, parts);
    EXPECT_EQ(parts, (std::vector<LabelledPart>{{0, 2}}));
    SelectLabelledParts(buffer, 5.0, parts);
    EXPECT_TRUE(parts.empty());
    // With lengths 2, 2 and 1 the buffer now holds parts 5 and 20 long and a single point of
    // length 0, which is left out. Each result is the index of the first point and the number of
    // points, so the second part reads {2, 2}. The results replace those of the earlier call.
    buffer.AppendPoint(10, 10);
    buffer.AppendPoint(10, 30);
    buffer.AppendPoint(10, 31);
    buffer.AppendPartLength(2);
    buffer.AppendPartLength(2);
    buffer.AppendPartLength(1);
    SelectLabelledParts(buffer, 4.0, parts);
    EXPECT_EQ(parts, (std::vector<LabelledPart>{{0, 2}, {2, 2}}));
}

TEST_F(DataSourceDrawingTest, AreaLabelsNeedFifteenMillimetres)
{
    WriterLayer layer = Layer("AREAS", 3);
    InstList list = Texts({});
    list.Append(Tx("'Small'"));
    list.Append(Tx("'Large'"));
    layer.style = Style(list);
    // The first square is 56 pixels a side, under the 60 that 15 mm needs, and gets nothing. The
    // second is 100 by 80 and carries both texts at its centre, (150, 140); the texts are not
    // named after the squares.
    layer.features = {{0, Square(10, 10, 66, 66), {}}, {0, Square(100, 100, 200, 180), {}}};
    CurrentPortrayalSettings().DeclutterTexts = false;
    DrawDataSourceLabels(Open({layer}));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Small@150,140", "Large@150,140"}));
}

TEST_F(DataSourceDrawingTest, WithoutOverlapAvoidanceLayersAndRowsRunFirstToLast)
{
    WriterLayer first = Layer("FIRST", 1);
    first.fields = {{"NAME", 4}};
    InstList list = Texts({});
    list.Append(Tx("NAME"));
    first.style = Style(list);
    first.features = {{0, PointShape(10, 10), {std::string("f1")}}, {0, PointShape(10, 40), {std::string("f2")}}};
    // The second layer copies the fields and the style of the first, and only the names and
    // positions differ. The labels stand far enough apart that none is moved or dropped, so the
    // two expected lists differ in order alone.
    WriterLayer second = first;
    second.name = "SECOND";
    second.features = {{0, PointShape(200, 10), {std::string("s1")}}, {0, PointShape(200, 40), {std::string("s2")}}};
    DataSource& source = Open({first, second});
    CurrentPortrayalSettings().DeclutterTexts = false;
    DrawDataSourceLabels(source);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"f1@10,10", "f2@10,40", "s1@200,10", "s2@200,40"}));
    Log().Clear();
    CurrentPortrayalSettings().DeclutterTexts = true;
    DrawDataSourceLabels(source);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"s2@200,40", "s1@200,10", "f2@10,40", "f1@10,10"}));
}

// --- In the chart passes ------------------------------------------------------------------------------------------

// One data-source entry over the whole view.
class DataSourceEntry : public ChartPassSource {
public:
    explicit DataSourceEntry(DataSource& source) : source_(source)
    {
        entry_.Kind = CatalogEntryKind::DataSource;
        entry_.Name = "sample";
        // The extent is in world metres and matches the view. A pass can only leave out a tile by
        // comparing against this, since the selection methods below do not filter.
        entry_.Extent = {0.0, 0.0, kView, kView};
        entry_.Transparent = 1;
    }
    void SelectForView(const ViewTransform&, float, std::vector<const CatalogCell*>& out) override { out = {&entry_}; }
    void SelectInRect(const ViewTransform&, float, const DoubleRect&, std::vector<const CatalogCell*>& out) override
    {
        out = {&entry_};
    }
    bool IsSkipped(const CatalogCell&) const override { return false; }
    const ZNCFile* OpenCell(const CatalogCell&) override { return nullptr; }
    // Entries are recognised by address, not by name, so a copy of the entry would get null.
    DataSource* OpenDataSource(const CatalogCell& entry) override { return &entry == &entry_ ? &source_ : nullptr; }
    CellReadState& ReadState() override { return state_; }
    const MercatorProjection& Projection() const override { return projection_; }
    void CollectInRect(const DoubleRect&, std::vector<const CatalogCell*>& out) override { out = {&entry_}; }

private:
    DataSource& source_;
    CatalogCell entry_;
    MercatorProjection projection_;
    // Must stay declared before state_, which is initialised from it; members are initialised in
    // the order of their declaration.
    PointBuffer points_;
    CellReadState state_{points_};
};

TEST_F(DataSourceDrawingTest, TheChartPassesDrawDataSources)
{
    WriterLayer layer = Layer("PASSES", 1);
    InstList list = List("SY(BOYCAN60)");
    list.Append(Tx("'Mark'"));
    layer.style = Style(list);
    layer.features = {{0, PointShape(100, 100), {}}};
    DataSourceEntry entry(Open({layer}));
    ViewTransform transform;
    transform.snapToWorldWidth = false;
    transform.width = kView;
    transform.height = kView;
    transform.scale = 1.0;
    transform.offsetX = 0.0;
    transform.offsetY = kView;
    Log().Clear();
    // Tile rows count down from world y = 0: screen y 100 lies in row 2, whose top is at screen y -112.
    EXPECT_TRUE(DrawChartTilePass(entry, transform, nullptr, 0, 2, 0, 256));
    // Tile calls use coordinates relative to the tile's top left corner: 100 less -112 gives 212.
    // The top comes from 400 - 2 × 256, so the tile spans screen y -112 to 144.
    EXPECT_EQ(Calls("DrawSymbol"), std::vector<std::string>{"DrawSymbol BOYCAN60 at 100,212 rotation 0"});
    Log().Clear();
    ChartPassView view;
    view.transform = transform;
    DrawChartViewPass(entry, view, nullptr);
    // The view pass works in view coordinates again, so the label sits at (100, 100) without the
    // tile's shift.
    EXPECT_EQ(Labels(), std::vector<std::string>{"Mark@100,100"});
    // A tile beside the data source draws nothing and says so.
    Log().Clear();
    // Row 0 starts at screen y 400, just below the view and so outside the entry's extent.
    EXPECT_FALSE(DrawChartTilePass(entry, transform, nullptr, 0, 0, 0, 256));
    EXPECT_TRUE(Calls("DrawSymbol").empty());
}

TEST_F(DataSourceDrawingTest, AChartFolderServesItsCatalogueDataSources)
{
    // A folder whose catalogue lists one data source over the view, and a hidden one whose file is missing.
    WriterLayer layer = Layer("MARKS", 1);
    InstList list = List("SY(BOYCAN60)");
    list.Append(Tx("'Mark'"));
    layer.style = Style(list);
    layer.features = {{0, PointShape(100, 100), {}}};
    WriterDataSource file;
    file.layers = {layer};
    const std::string folder = temp_.MakeDir("charts");
    // The file's base name has to equal the record's name below, as that is how the entry leads to
    // its data source. Both files must be written before the chart set loads its catalogue.
    ASSERT_TRUE(WriteDataSource(temp_.Join("charts/MARKS.zde"), file));
    CatalogFile catalogue;
    CatalogRecord record;
    record.kind = 1;
    record.usageBand = 5;
    record.transparent = 1;
    record.x2 = kView;
    record.y2 = kView;
    record.name = "MARKS";
    catalogue.records = {record};
    // The record is reused with another name, so MISSING has the same kind and extent as MARKS. It
    // is the file alone that is absent, and the passes below must draw MARKS regardless.
    record.name = "MISSING";
    catalogue.records.push_back(record);
    ASSERT_TRUE(WriteCatalogFile(temp_.Join("charts/cells.cat"), catalogue));
    ChartSet chartSet(folder);
    ASSERT_TRUE(chartSet.LoadCatalogFile());
    ChartSetPassSource source(chartSet);

    ViewTransform transform;
    transform.snapToWorldWidth = false;
    transform.width = kView;
    transform.height = kView;
    transform.scale = 1.0;
    transform.offsetX = 0.0;
    transform.offsetY = kView;
    Log().Clear();
    EXPECT_TRUE(DrawChartTilePass(source, transform, nullptr, 0, 2, 0, 256));
    EXPECT_EQ(Calls("DrawSymbol"), std::vector<std::string>{"DrawSymbol BOYCAN60 at 100,212 rotation 0"});
    Log().Clear();
    ChartPassView view;
    view.transform = transform;
    DrawChartViewPass(source, view, nullptr);
    EXPECT_EQ(Labels(), std::vector<std::string>{"Mark@100,100"});
    // An entry whose file is absent gives null rather than an empty source, so callers must check
    // the result. Both entries are looked up and dereferenced, which relies on the catalogue
    // having loaded two records.
    EXPECT_EQ(source.OpenDataSource(*chartSet.FindCell("MISSING")), nullptr);
    EXPECT_NE(source.OpenDataSource(*chartSet.FindCell("MARKS")), nullptr);
}

}  // namespace
}  // namespace Velkor
