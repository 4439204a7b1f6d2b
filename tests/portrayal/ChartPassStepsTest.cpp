// The first and second pass of a cell over writer-made cells, drawn through the recording painters: shared edges,
// label anchors of areas and edges, covered anchors, text declutter, and the placement of soundings across tile
// borders. The view is 1 pixel per metre, north up, 400 pixels high: chart (x, y) centimetres land at pixel
// (x / 100, 400 - y / 100).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/CoverageMask.h"
#include "base/PixelSize.h"
#include "base/PolygonClipper.h"
#include "base/ViewMatrix.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "portrayal/DrawItems.h"
#include "portrayal/FirstPass.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PassProcedures.h"
#include "portrayal/SecondPass.h"
#include "tests/portrayal/PortrayalFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

constexpr int32_t kView = 400;

class ChartPassStepsTest : public PortrayalTest {
protected:
    void SetUp() override
    {
        PortrayalTest::SetUp();
        // Each test puts in the procedures it needs; the others yield nothing.
        ThePassProcedures() = PassProcedures{};
        savedPixelSize_ = PixelSizeMm();
        StorePixelSizeMm(0.25f);
        SetTileOrigin(0, 0, kView);
        PassWorldRect() = {-10000000, -10000000, 10000000, 10000000};
        SetPolylineClipRect({-2, -2, kView + 2, kView + 2});
        SymbolMarginPainter() = TheChartPainter();
        LabelList().count = 0;
        Log().Clear();
    }
    void TearDown() override
    {
        ThePassProcedures() = BuiltInPassProcedures();
        RenderThreadedMode() = 0;
        RedrawRequestedFlag() = false;
        FirstPassDrawList().SetCoverageMask(nullptr);
        SymbolMarginPainter() = nullptr;
        StorePixelSizeMm(savedPixelSize_);
        PortrayalTest::TearDown();
    }

    // The view matrix of a canvas whose top-left pixel is view pixel (left, top), m pixels square.
    static void SetTileOrigin(int32_t left, int32_t top, int32_t m)
    {
        ViewMatrix& matrix = ChartViewMatrix();
        matrix = ViewMatrix{};
        matrix.m00 = 0.01;
        matrix.m11 = -0.01;
        matrix.m02 = -left;
        matrix.m12 = kView - top;
        matrix.i00 = 100.0;
        matrix.i11 = -100.0;
        matrix.i02 = left * 100.0;
        matrix.i12 = (kView - top) * 100.0;
        matrix.centimetresPerPixel = 100.0;
        PassViewportRect() = {0, 0, m, m};
    }

    static ZncGroup Group(int32_t objectClass, uint8_t geometry, int32_t record)
    {
        ZncGroup group;
        group.objectClass = objectClass;
        group.geometry = geometry;
        group.primaryRecord = record;
        group.alternateRecord = record;
        return group;
    }
    // A square of four edges appended to the cell, pixels (x, y) to (x + side, y + side).
    static ZncFeature Square(ZncCell& cell, int32_t x, int32_t y, int32_t side)
    {
        const auto cx = [](int32_t px) { return px * 100; };
        const auto cy = [](int32_t py) { return (kView - py) * 100; };
        const ZncPoint a{cx(x), cy(y)}, b{cx(x + side), cy(y)}, c{cx(x + side), cy(y + side)}, d{cx(x), cy(y + side)};
        ZncFeature feature;
        for (const auto& [from, to] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}}) {
            feature.edges.push_back({static_cast<int32_t>(cell.edges.size()), 0});
            cell.edges.push_back({{from, to}});
        }
        return feature;
    }
    static ZncFeature Point(int32_t px, int32_t py, std::string name = {})
    {
        ZncFeature feature;
        feature.x = px * 100;
        feature.y = (kView - py) * 100;
        if (!name.empty()) {
            feature.attributes = {{Fixture::kOBJNAM, std::move(name)}};
        }
        return feature;
    }
    void AddRecord(ZncCell& cell, uint8_t priority, const char* instructions, int32_t viewingGroup = 26010)
    {
        cell.portrayalRecords.push_back({priority, 0, 1, viewingGroup, Bytes(instructions)});
    }

    void FirstPass(TestCell& cell)
    {
        S57DrawC& builder = FirstPassDrawList();
        BuildFirstPassItems(builder, cell.File(), cell.State());
        DrawFirstPassItems(builder);
        builder.Clear();
    }
    void SecondPass(TestCell& cell)
    {
        S57DrawT& builder = SecondPassDrawList();
        BuildSecondPassLineAndAreaItems(builder, cell.File(), cell.State());
        DrawSecondPassItems(builder);
        builder.Clear();
    }

    std::vector<std::string> LinesStarting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log_->Lines()) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    int16_t SymbolIndex(const char* name) const { return static_cast<int16_t>(Library().symbols.IndexOf(name)); }

    float savedPixelSize_ = 0.2f;
};

// Two lines share an edge: it is drawn once, with the list of the higher priority, and edges are drawn by
// priority.
TEST_F(ChartPassStepsTest, SharedEdgeDrawnOnceWithTheHigherPriority)
{
    ZncCell cell;
    cell.edges = {{{{0, 20000}, {20000, 20000}}}, {{{20000, 20000}, {30000, 20000}}}, {{{0, 10000}, {10000, 10000}}}};
    ZncGroup contours = Group(Fixture::kDEPCNT, 2, 1);
    ZncFeature contour;
    contour.edges = {{0, 0}, {2, 0}};
    contours.features = {contour};
    ZncGroup coast = Group(Fixture::kCOALNE, 2, 2);
    ZncFeature shore;
    shore.edges = {{0, 0}, {1, 0}};
    coast.features = {shore};
    cell.groups = {coast, contours};
    AddRecord(cell, 3, "LS(DASH,1,CHBLK)");
    AddRecord(cell, 5, "LS(SOLD,2,CSTLN)");
    TestCell test(cell);
    SecondPass(test);
    const std::vector<std::string> lines = LinesStarting("DrawStyledPolyline");
    ASSERT_EQ(lines.size(), 3u) << log_->Text();
    // The contour's own edge first (priority 3), then the two coast edges, the shared one among them.
    EXPECT_NE(lines[0].find("kind 1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("0,300 100,300"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("kind 0"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("0,200 200,200"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("200,200 300,200"), std::string::npos) << lines[2];
}

// The area anchor needs a screen box larger than 15 mm (60 pixels at 0.25 mm): a 60-pixel square gets neither
// its centred symbol nor its name; a 61-pixel one gets both, at its anchor.
TEST_F(ChartPassStepsTest, AreaSymbolsAndTextsAtTheAnchorOfLargeEnoughAreas)
{
    struct Case {
        int32_t side;
        bool placed;
    };
    for (const Case& c : {Case{60, false}, Case{61, true}, Case{200, true}}) {
        SCOPED_TRACE(c.side);
        ZncCell cell;
        ZncGroup areas = Group(Fixture::kRESARE, 3, 1);
        ZncFeature square = Square(cell, 100, 100, c.side);
        square.attributes = {{Fixture::kOBJNAM, "Zone"}};
        areas.features = {square};
        cell.groups = {areas};
        AddRecord(cell, 6, "SY(BOYCAN60);TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)");
        TestCell test(cell);
        Log().Clear();
        LabelList().count = 0;
        FirstPass(test);
        const std::vector<std::string> symbols = LinesStarting("DrawSymbol BOYCAN60");
        const std::vector<std::string> labels = LinesStarting("DrawLabel \"Zone\"");
        if (!c.placed) {
            EXPECT_TRUE(symbols.empty() && labels.empty()) << log_->Text();
            continue;
        }
        ASSERT_EQ(symbols.size(), 1u) << log_->Text();
        ASSERT_EQ(labels.size(), 1u) << log_->Text();
        // The symbol lies inside the square; the text is drawn after it.
        int x = 0;
        int y = 0;
        ASSERT_EQ(sscanf(symbols[0].c_str(), "DrawSymbol BOYCAN60 at %d,%d", &x, &y), 2);
        EXPECT_GT(x, 100);
        EXPECT_LT(x, 100 + c.side);
        EXPECT_GT(y, 100);
        EXPECT_LT(y, 100 + c.side);
        const auto& lines = log_->Lines();
        EXPECT_LT(std::find(lines.begin(), lines.end(), symbols[0]), std::find(lines.begin(), lines.end(), labels[0]));
    }
}

// A depth area whose procedure gives its safety-contour edges digit labels: the digits sit at the middle of each
// edge that is long enough; a contour edge without labels is not collected by the first pass.
TEST_F(ChartPassStepsTest, SafetyContourLabelsAtTheMiddleOfEachEdge)
{
    const int16_t digits = SymbolIndex("SAFCON10");
    ASSERT_GE(digits, 0);
    ThePassProcedures().depare = [&](bool, uint8_t, bool, S57Draw& builder, int32_t, InstList&) {
        auto list = std::make_unique<InstList>();
        auto sys = std::make_unique<InstSYS>();
        sys->symbols = {static_cast<uint16_t>(digits)};
        list->Append(std::move(sys));
        auto line = std::make_unique<InstLS>();
        list->Append(std::move(line));
        builder.SubmitFeatureEdges(3, 0, 8, std::move(list), 0);
    };
    ZncCell cell;
    ZncGroup depths = Group(Fixture::kDEPARE, 3, 1);
    ZncFeature square = Square(cell, 100, 100, 200);
    depths.features = {square};
    cell.groups = {depths};
    AddRecord(cell, 1, "AC(DEPVS);CS(DEPARE02)", 13030);
    TestCell test(cell);
    FirstPass(test);
    const std::vector<std::string> expected = {
        "DrawSymbol SAFCON10 at 200,100 rotation 0", "DrawSymbol SAFCON10 at 300,200 rotation 0",
        "DrawSymbol SAFCON10 at 200,300 rotation 0", "DrawSymbol SAFCON10 at 100,200 rotation 0"};
    std::vector<std::string> drawn = LinesStarting("DrawSymbol");
    std::sort(drawn.begin(), drawn.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(drawn, sorted) << log_->Text();
}

// Anchors on pixels that a cell drawn earlier covers are left out: the area's symbol and text and the point's
// text; those on uncovered pixels are drawn.
TEST_F(ChartPassStepsTest, AnchorsOnCoveredPixelsAreSuppressed)
{
    CoverageMask mask;
    mask.Reset(0, 0, kView, kView);
    const IntPoint left[4] = {{0, 0}, {200, 0}, {200, kView}, {0, kView}};
    mask.FillRings(left, 4, nullptr, 0, false);
    FirstPassDrawList().SetCoverageMask(&mask);

    ZncCell cell;
    ZncGroup areas = Group(Fixture::kRESARE, 3, 1);
    ZncFeature covered = Square(cell, 20, 100, 120);
    covered.attributes = {{Fixture::kOBJNAM, "West"}};
    ZncFeature open = Square(cell, 250, 100, 120);
    open.attributes = {{Fixture::kOBJNAM, "East"}};
    areas.features = {covered, open};
    ZncGroup points = Group(Fixture::kACHARE, 1, 2);
    points.features = {Point(50, 350, "Hidden"), Point(300, 350, "Shown")};
    cell.groups = {areas, points};
    AddRecord(cell, 6, "SY(BOYCAN60);TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)");
    AddRecord(cell, 6, "TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)");
    TestCell test(cell);
    FirstPass(test);
    ASSERT_EQ(LinesStarting("DrawSymbol BOYCAN60").size(), 1u) << log_->Text();
    EXPECT_EQ(LinesStarting("DrawSymbol BOYCAN60 at 3")[0].substr(0, 22), "DrawSymbol BOYCAN60 at");
    EXPECT_TRUE(LinesStarting("DrawLabel \"West\"").empty());
    EXPECT_TRUE(LinesStarting("DrawLabel \"Hidden\"").empty());
    EXPECT_EQ(LinesStarting("DrawLabel \"East\"").size(), 1u);
    EXPECT_EQ(LinesStarting("DrawLabel \"Shown\"").size(), 1u);
}

// Texts are placed from the last queued to the first: an equal text within two text heights is dropped, a text on
// a placed label moves one height down, and one wholly outside the view is never drawn. Without decluttering every
// text is drawn where it is and nothing is recorded.
TEST_F(ChartPassStepsTest, TextDeclutter)
{
    ZncCell cell;
    ZncGroup points = Group(Fixture::kACHARE, 1, 1);
    points.features = {Point(100, 100, "Bay"), Point(110, 104, "Bay"), Point(300, 101, "Rock"), Point(300, 100, "Reef"),
                       Point(900, 100, "Far")};
    cell.groups = {points};
    AddRecord(cell, 6, "TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)");
    TestCell test(cell);
    FirstPass(test);
    EXPECT_EQ(LinesStarting("DrawLabel \"Bay\"").size(), 1u) << log_->Text();
    EXPECT_TRUE(LinesStarting("DrawLabel \"Far\"").empty());
    const std::vector<std::string> reef = LinesStarting("DrawLabel \"Reef\"");
    const std::vector<std::string> rock = LinesStarting("DrawLabel \"Rock\"");
    ASSERT_EQ(reef.size(), 1u);
    ASSERT_EQ(rock.size(), 1u);
    float left = 0, reefTop = 0, rockTop = 0, right = 0, reefBottom = 0;
    ASSERT_EQ(sscanf(reef[0].c_str(), "DrawLabel \"Reef\" box %f,%f %f,%f", &left, &reefTop, &right, &reefBottom), 4);
    ASSERT_EQ(sscanf(rock[0].c_str(), "DrawLabel \"Rock\" box %f,%f", &left, &rockTop), 2);
    // Reef was queued later, so it was placed first; Rock moved one text height down below it.
    EXPECT_NEAR(rockTop, reefTop + 1.0f + (reefBottom - reefTop), 1.01f) << log_->Text();
    EXPECT_EQ(LabelList().count, 3);

    CurrentPortrayalSettings().DeclutterTexts = false;
    LabelList().count = 0;
    Log().Clear();
    FirstPass(test);
    EXPECT_EQ(LinesStarting("DrawLabel").size(), 5u) << log_->Text();
    EXPECT_EQ(LabelList().count, 0);
}

// Soundings decluttered across a tile border: of two soundings crossing the border at the same height the
// shallower one is chosen, the same way by both tiles, so it is drawn (in part) in each and the deeper in neither;
// a sounding crossing a corner is always drawn; inside a tile, one overlapping a placed sounding is dropped. Without
// decluttering every sounding is drawn.
TEST_F(ChartPassStepsTest, SoundingsDeclutteredAcrossTileBorders)
{
    const int16_t shallow = SymbolIndex("SOUNDG10");
    const int16_t deep = SymbolIndex("SOUNDG20");
    auto* painter = static_cast<RecordingChartPainter*>(TheChartPainter());
    for (const int16_t symbol : {shallow, deep, SymbolIndex("SOUNDG30"), SymbolIndex("SOUNDGC2")}) {
        painter->SetSymbolExtent(static_cast<uint16_t>(symbol), {-8, -5, 8, 5});
    }
    SoundingSymbolExtent() = {-8, -5, 8, 5};
    ThePassProcedures().soundingSymbols = [&](double depth, bool, bool, std::vector<uint16_t>& out) {
        out = {static_cast<uint16_t>(depth < 4.0 ? shallow : deep)};
    };
    ZncCell cell;
    cell.soundingDivisor = 10;
    ZncGroup soundings = Group(Fixture::kSOUNDG, 1, 1);
    auto sounding = [](int32_t px, int32_t py, int32_t depth) {
        ZncFeature f = Point(px, py);
        f.depth = depth;
        return f;
    };
    soundings.features = {sounding(196, 50, 55), sounding(203, 50, 31), sounding(198, 198, 80), sounding(100, 100, 60),
                          sounding(104, 102, 20)};
    for (size_t i = 1; i < soundings.features.size(); ++i) {
        soundings.features[i].sharedRecord = 0;
    }
    cell.groups = {soundings};
    AddRecord(cell, 6, "CS(SOUNDG02)", 33010);
    TestCell test(cell);

    SetTileOrigin(0, 0, 200);
    SecondPass(test);
    EXPECT_EQ(LinesStarting("DrawSymbol"), (std::vector<std::string>{"DrawSymbol SOUNDG10 at 203,50 rotation 0",
                                                                     "DrawSymbol SOUNDG20 at 198,198 rotation 0",
                                                                     "DrawSymbol SOUNDG20 at 100,100 rotation 0"}))
        << log_->Text();
    Log().Clear();
    SetTileOrigin(200, 0, 200);
    SecondPass(test);
    EXPECT_EQ(LinesStarting("DrawSymbol"), (std::vector<std::string>{"DrawSymbol SOUNDG10 at 3,50 rotation 0",
                                                                     "DrawSymbol SOUNDG20 at -2,198 rotation 0"}))
        << log_->Text();

    CurrentPortrayalSettings().DeclutterSoundings = false;
    Log().Clear();
    SetTileOrigin(0, 0, 200);
    SecondPass(test);
    EXPECT_EQ(LinesStarting("DrawSymbol").size(), 5u) << log_->Text();
}

TEST(BorderSoundingTest, KeepsTheShallowerThenTheWesternmostThenTheNorthernmost)
{
    BorderMap right;
    BorderMap corners;
    KeepBorderSounding(4, 4, {0, 198, 50, 40}, right, corners);
    KeepBorderSounding(4, 4, {1, 199, 50, 30}, right, corners);
    KeepBorderSounding(4, 4, {2, 197, 50, 30}, right, corners);
    KeepBorderSounding(4, 4, {3, 197, 50, 35}, right, corners);
    KeepBorderSounding(4, 12, {4, 199, 199, 90}, right, corners);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right.at(50).ordinal, 2);
    ASSERT_EQ(corners.size(), 1u);
    EXPECT_EQ(corners.at(12).ordinal, 4);
}

// A redraw request in the middle of the second pass's points stops it: the edges and the first point drawn before
// it stay, nothing after it is drawn, and the clear leaves the builder empty.
TEST_F(ChartPassStepsTest, AbortInTheMiddleStopsAndTheClearEmptiesTheBuilder)
{
    ZncCell cell;
    ZncGroup coast = Group(Fixture::kCOALNE, 2, 1);
    for (int32_t i = 0; i < 3; ++i) {
        cell.edges.push_back({{{0, 1000 * (i + 1)}, {20000, 1000 * (i + 1)}}});
        ZncFeature f;
        f.edges = {{i, 0}};
        coast.features.push_back(f);
    }
    ZncGroup buoys = Group(Fixture::kACHARE, 1, 2);
    buoys.features = {Point(50, 50), Point(60, 60), Point(70, 70)};
    cell.groups = {coast, buoys};
    AddRecord(cell, 5, "LS(SOLD,2,CSTLN)");
    AddRecord(cell, 8, "SY(BOYCAN60);CS(SYMINS02)");
    TestCell test(cell);
    RenderThreadedMode() = 1;
    int calls = 0;
    ThePassProcedures().symins = [&](const CurrentFeature&, InstList&) {
        ++calls;
        RedrawRequestedFlag() = true;
    };
    S57DrawT& builder = SecondPassDrawList();
    BuildSecondPassLineAndAreaItems(builder, test.File(), test.State());
    DrawSecondPassItems(builder);
    EXPECT_EQ(LinesStarting("DrawStyledPolyline").size(), 3u) << log_->Text();
    EXPECT_EQ(LinesStarting("DrawSymbol BOYCAN60"),
              (std::vector<std::string>{"DrawSymbol BOYCAN60 at 50,50 rotation 0"}));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(builder.PointItems().empty());
    builder.Clear();
    EXPECT_TRUE(builder.AreaItems().empty() && builder.LineItems().empty() && builder.PointItems().empty());
    EXPECT_TRUE(builder.Edges().Empty());

    // A request standing before the build stops it before the first group.
    Log().Clear();
    BuildSecondPassLineAndAreaItems(builder, test.File(), test.State());
    EXPECT_TRUE(builder.LineItems().empty() && builder.PointItems().empty());
    builder.Clear();
}

}  // namespace
}  // namespace Velkor
