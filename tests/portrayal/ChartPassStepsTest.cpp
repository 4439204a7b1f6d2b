// The first and second pass of a cell over writer-made cells, drawn through the recording painters: shared edges,
// label anchors of areas and edges, covered anchors, text declutter, and the placement of soundings across tile
// borders. The view is 1 pixel per metre, north up, 400 pixels high: chart (x, y) centimetres land at pixel
// (x / 100, 400 - y / 100).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

    // The view matrix of a canvas whose top-left pixel is view pixel (left, top), m pixels square, at the given
    // chart centimetres per pixel.
    static void SetTileOrigin(int32_t left, int32_t top, int32_t m, double centimetres = 100.0)
    {
        ViewMatrix& matrix = ChartViewMatrix();
        matrix = ViewMatrix{};
        matrix.m00 = 1.0 / centimetres;
        matrix.m11 = -1.0 / centimetres;
        matrix.m02 = -left;
        matrix.m12 = kView - top;
        matrix.i00 = centimetres;
        matrix.i11 = -centimetres;
        matrix.i02 = left * centimetres;
        matrix.i12 = (kView - top) * centimetres;
        matrix.centimetresPerPixel = centimetres;
        PassViewportRect() = {0, 0, m, m};
    }
    // The whole view at a scale (0.25 mm pixels): the chart centimetres of one pixel, set as the view's.
    static double SetScale(double denominator)
    {
        const double centimetres = denominator * 0.025;
        SetTileOrigin(0, 0, kView, centimetres);
        CurrentScaleDenominator() = denominator;
        return centimetres;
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

// Features that share an edge each draw their line along it, lower display priority first: the contour's
// (priority 3) on both its edges, then the coast's over it (priority 5), then the boarding area's dashed boundary
// (priority 4) where it runs along the coast is drawn between the two. The same list offered for an edge twice, by
// two areas with the same boundary, is drawn once.
TEST_F(ChartPassStepsTest, EveryFeatureDrawsItsLineOnASharedEdgeInPriorityOrder)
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
    ZncGroup boarding = Group(Fixture::kRESARE, 3, 3);
    ZncFeature north = Square(cell, 200, 100, 100);
    ZncFeature south = Square(cell, 200, 200, 100);
    // The two squares share their common side with the coast's second edge.
    north.edges[2] = {1, 0x20};
    south.edges[0] = {1, 0};
    boarding.features = {north, south};
    cell.groups = {coast, contours, boarding};
    AddRecord(cell, 3, "LS(DASH,1,CHBLK)");
    AddRecord(cell, 5, "LS(SOLD,2,CSTLN)");
    AddRecord(cell, 4, "LC(CTYARE51)");
    TestCell test(cell);
    SecondPass(test);
    std::vector<std::string> lines;
    for (const std::string& line : log_->Lines()) {
        if (line.rfind("DrawStyledPolyline", 0) == 0 || line.rfind("DrawComplexPolyline", 0) == 0) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 11u) << log_->Text();
    const auto has = [&](size_t at, const char* what) { return lines[at].find(what) != std::string::npos; };
    // The contour on its two edges, the shared one among them.
    EXPECT_TRUE(has(0, "kind 1") && has(0, "0,200 200,200")) << lines[0];
    EXPECT_TRUE(has(1, "kind 1") && has(1, "0,300 100,300")) << lines[1];
    // The boarding areas' seven distinct sides, the shared side once.
    for (size_t at = 2; at < 9; ++at) {
        EXPECT_TRUE(has(at, "DrawComplexPolyline CTYARE51")) << lines[at];
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("200,200 300,200") != std::string::npos &&
                                       line.find("CTYARE51") != std::string::npos;
                            }) +
                  std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("300,200 200,200") != std::string::npos &&
                                           line.find("CTYARE51") != std::string::npos;
                                }),
              1);
    // The coast last, over the contour on the shared edge.
    EXPECT_TRUE(has(9, "kind 0") && has(9, "0,200 200,200")) << lines[9];
    EXPECT_TRUE(has(10, "kind 0") && has(10, "200,200 300,200")) << lines[10];
}

// A text needs an area whose screen box is larger than 15 mm (60 pixels at 0.25 mm); its symbol goes to the
// anchor of any visible area: a 60-pixel square gets its centred symbol without its name; a 61-pixel one both.
TEST_F(ChartPassStepsTest, AreaSymbolsAtEveryAnchorAndTextsAtThoseOfLargeEnoughAreas)
{
    struct Case {
        int32_t side;
        bool named;
    };
    for (const Case& c : {Case{4, false}, Case{60, false}, Case{61, true}, Case{200, true}}) {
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
        // The symbol lies inside the square.
        ASSERT_EQ(symbols.size(), 1u) << log_->Text();
        int x = 0;
        int y = 0;
        ASSERT_EQ(sscanf(symbols[0].c_str(), "DrawSymbol BOYCAN60 at %d,%d", &x, &y), 2);
        EXPECT_GT(x, 100);
        EXPECT_LT(x, 100 + c.side);
        EXPECT_GT(y, 100);
        EXPECT_LT(y, 100 + c.side);
        if (!c.named) {
            EXPECT_TRUE(labels.empty()) << log_->Text();
            continue;
        }
        // The text is drawn after the symbol.
        ASSERT_EQ(labels.size(), 1u) << log_->Text();
        const auto& lines = log_->Lines();
        EXPECT_LT(std::find(lines.begin(), lines.end(), symbols[0]), std::find(lines.begin(), lines.end(), labels[0]));
    }
}

// A depth area whose procedure gives its safety-contour edges digit labels: the digits sit at the middle of each
// edge that is long enough for a text, and on no edge of a small area; a contour edge without labels is not
// collected by the first pass.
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

    // The digits are labels: a depth area 20 pixels across (5 mm) gets none on its edges.
    ZncCell small;
    ZncGroup smallDepths = Group(Fixture::kDEPARE, 3, 1);
    smallDepths.features = {Square(small, 100, 100, 20)};
    small.groups = {smallDepths};
    AddRecord(small, 1, "AC(DEPVS);CS(DEPARE02)", 13030);
    TestCell smallTest(small);
    Log().Clear();
    FirstPass(smallTest);
    EXPECT_TRUE(LinesStarting("DrawSymbol").empty()) << log_->Text();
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
// a sounding crossing a corner is always drawn; inside a tile, of overlapping soundings the shoalest is kept. Without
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
    // None is at or shoaler than the safety depth, which makes no difference to the thinning.
    CurrentPortrayalSettings().SafetyDepth = 0.0;

    // Inside the tile the shoaler of the two overlapping soundings (2 m) is kept; the shoalest are drawn first.
    SetTileOrigin(0, 0, 200);
    SecondPass(test);
    EXPECT_EQ(LinesStarting("DrawSymbol"), (std::vector<std::string>{"DrawSymbol SOUNDG10 at 104,102 rotation 0",
                                                                     "DrawSymbol SOUNDG10 at 203,50 rotation 0",
                                                                     "DrawSymbol SOUNDG20 at 198,198 rotation 0"}))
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

// Symbols of small areas and lines, at 1:25,000 and 1:50,000: a foul area 2 mm across at 1:25,000 keeps the danger
// symbol its hazard procedure gives it, a gate line 3 mm long its symbol, and a lake 1 mm across its centred symbol;
// none of them is large enough for its name.
TEST_F(ChartPassStepsTest, SmallAreasAndLinesKeepTheirSymbolsAtEveryScale)
{
    const int16_t danger = SymbolIndex("DANGER01");
    ASSERT_GE(danger, 0);
    ThePassProcedures().obstrn = [&](S57Draw&, int32_t, uint8_t, HazardRequest& fields) {
        auto symbol = std::make_unique<InstSY>();
        symbol->symbol = danger;
        fields.out->Append(std::move(symbol));
        return true;
    };
    for (const double scale : {25000.0, 50000.0}) {
        SCOPED_TRACE(scale);
        // Chart centimetres of one millimetre on the screen at 1:25,000 (four pixels).
        const int32_t mm = 2500;
        const auto square = [&](ZncCell& cell, int32_t x, int32_t y, int32_t side) {
            const ZncPoint a{x, y}, b{x + side, y}, c{x + side, y + side}, d{x, y + side};
            ZncFeature feature;
            for (const auto& [from, to] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}}) {
                feature.edges.push_back({static_cast<int32_t>(cell.edges.size()), 0});
                cell.edges.push_back({{from, to}});
            }
            feature.attributes = {{Fixture::kOBJNAM, "Small"}};
            return feature;
        };
        ZncCell cell;
        ZncGroup foul = Group(Fixture::kOBSTRN, 3, 1);
        foul.features = {square(cell, 50000, 50000, 2 * mm)};
        ZncGroup lake = Group(Fixture::kDRGARE, 3, 2);
        lake.features = {square(cell, 150000, 50000, mm)};
        ZncGroup gates = Group(Fixture::kGATCON, 2, 3);
        ZncFeature gate;
        gate.edges = {{static_cast<int32_t>(cell.edges.size()), 0}};
        gate.attributes = {{Fixture::kOBJNAM, "Small"}};
        cell.edges.push_back({{{100000, 150000}, {100000 + 3 * mm, 150000}}});
        gates.features = {gate};
        cell.groups = {foul, lake, gates};
        AddRecord(cell, 4, "CS(OBSTRN04);TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)", 34050);
        AddRecord(cell, 4, "SY(LOWACC01);TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)");
        AddRecord(cell, 5, "SY(BOYCAN60);TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)");
        TestCell test(cell);
        const double centimetres = SetScale(scale);
        Log().Clear();
        LabelList().count = 0;
        FirstPass(test);
        const auto near = [&](const char* symbol, double cx, double cy) {
            const std::vector<std::string> drawn = LinesStarting(std::string("DrawSymbol ") + symbol + " at ");
            if (drawn.size() != 1) {
                return false;
            }
            int x = 0;
            int y = 0;
            const std::string format = std::string("DrawSymbol ") + symbol + " at %d,%d";
            return sscanf(drawn[0].c_str(), format.c_str(), &x, &y) == 2 && std::abs(x - cx / centimetres) <= 2 &&
                   std::abs(y - (kView - cy / centimetres)) <= 2;
        };
        EXPECT_TRUE(near("DANGER01", 50000 + mm, 50000 + mm)) << log_->Text();
        EXPECT_TRUE(near("LOWACC01", 150000 + mm / 2, 50000 + mm / 2)) << log_->Text();
        EXPECT_TRUE(near("BOYCAN60", 100000 + 1.5 * mm, 150000)) << log_->Text();
        EXPECT_TRUE(LinesStarting("DrawLabel").empty()) << log_->Text();
    }
}

// Sounding thinning never hides a sounding in favour of a deeper one that overlaps it: of a cluster of 0.3, 0.6, 7,
// 12 and 30 m soundings (listed deepest first) the 0.3 m one is drawn at every scale from 1:5,000 to 1:100,000, and
// it alone, whether the others are shoaler than the safety depth or not.
TEST_F(ChartPassStepsTest, SoundingThinningKeepsTheShoalest)
{
    const std::vector<std::pair<int32_t, const char*>> byDepth = {
        {3, "SOUNDG00"}, {6, "SOUNDG10"}, {70, "SOUNDG20"}, {120, "SOUNDG30"}, {300, "SOUNDG40"}};
    auto* painter = static_cast<RecordingChartPainter*>(TheChartPainter());
    for (const auto& [depth, name] : byDepth) {
        painter->SetSymbolExtent(static_cast<uint16_t>(SymbolIndex(name)), {-8, -5, 8, 5});
    }
    SoundingSymbolExtent() = {-8, -5, 8, 5};
    ThePassProcedures().soundingSymbols = [&](double metres, bool, bool, std::vector<uint16_t>& out) {
        for (const auto& [depth, name] : byDepth) {
            if (std::abs(metres - depth / 10.0) < 1e-6) {
                out = {static_cast<uint16_t>(SymbolIndex(name))};
            }
        }
    };
    ZncCell cell;
    cell.soundingDivisor = 10;
    ZncGroup soundings = Group(Fixture::kSOUNDG, 1, 1);
    // Within 4 m of each other beside a breakwater head, the deepest first.
    const std::vector<std::pair<int32_t, int32_t>> offsets = {{0, 0}, {300, 100}, {-200, 300}, {100, -300}, {250, 250}};
    for (size_t i = 0; i < byDepth.size(); ++i) {
        ZncFeature f;
        f.x = 1000000 + offsets[i].first;
        f.y = 1000000 + offsets[i].second;
        f.depth = byDepth[byDepth.size() - 1 - i].first;
        if (i > 0) {
            f.sharedRecord = 0;
        }
        soundings.features.push_back(f);
    }
    cell.groups = {soundings};
    AddRecord(cell, 6, "CS(SOUNDG02)", 33010);
    TestCell test(cell);
    for (const double safety : {0.0, 1.0, 50.0}) {
        CurrentPortrayalSettings().SafetyDepth = safety;
        for (const double scale : {5000.0, 10000.0, 20000.0, 50000.0, 100000.0}) {
            SCOPED_TRACE(std::to_string(scale) + " safety depth " + std::to_string(safety));
            // The cluster in the middle of the view.
            const double centimetres = scale * 0.025;
            const auto pixels = static_cast<int32_t>(1000000.0 / centimetres);
            SetTileOrigin(pixels - 200, kView - 200 - pixels, kView, centimetres);
            Log().Clear();
            SecondPass(test);
            EXPECT_EQ(LinesStarting("DrawSymbol SOUNDG00").size(), 1u) << log_->Text();
            // All five overlap: none of the deeper ones is drawn.
            EXPECT_TRUE(LinesStarting("DrawSymbol SOUNDG10").empty()) << log_->Text();
            EXPECT_TRUE(LinesStarting("DrawSymbol SOUNDG20").empty()) << log_->Text();
            EXPECT_TRUE(LinesStarting("DrawSymbol SOUNDG30").empty()) << log_->Text();
            EXPECT_TRUE(LinesStarting("DrawSymbol SOUNDG40").empty()) << log_->Text();
        }
    }
}

// A look-up text that names a symbol, line style or pattern the library lacks gives QUESMRK1 in its place: at the
// point, and at the anchors of the line and the area, so that none of the features is invisible.
TEST_F(ChartPassStepsTest, MissingDrawingsShowTheQuestionMark)
{
    ZncCell cell;
    ZncGroup landmarks = Group(Fixture::kACHARE, 1, 1);
    landmarks.features = {Point(50, 50)};
    ZncGroup lines = Group(Fixture::kCOALNE, 2, 2);
    ZncFeature line;
    line.edges = {{0, 0}};
    cell.edges.push_back({{{10000, 20000}, {30000, 20000}}});
    lines.features = {line};
    ZncGroup areas = Group(Fixture::kRESARE, 3, 3);
    areas.features = {Square(cell, 300, 300, 40)};
    cell.groups = {landmarks, lines, areas};
    AddRecord(cell, 4, "SY(WIMCOM01)");
    AddRecord(cell, 5, "LC(NOSUCH01)");
    AddRecord(cell, 6, "AP(NOSUCH02)");
    TestCell test(cell);
    FirstPass(test);
    SecondPass(test);
    std::vector<std::string> drawn = LinesStarting("DrawSymbol QUESMRK1");
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<std::string>{"DrawSymbol QUESMRK1 at 200,200 rotation 0",
                                               "DrawSymbol QUESMRK1 at 320,320 rotation 0",
                                               "DrawSymbol QUESMRK1 at 50,50 rotation 0"}))
        << log_->Text();
}

// A SYMINS text keeps the blanks after the commas inside its quoted text.
TEST_F(ChartPassStepsTest, SyminsTextsKeepTheirBlanks)
{
    ThePassProcedures() = BuiltInPassProcedures();
    ZncCell cell;
    ZncGroup notes = Group(Fixture::kACHARE, 1, 1);
    ZncFeature note = Point(100, 100);
    note.attributes = {
        {Fixture::kSYMINS, "TX('Seabed, obstructions, pipelines, etc. (J, K, L)',1,2,2,'15110',0,0,CHBLK,26)"}};
    notes.features = {note};
    cell.groups = {notes};
    AddRecord(cell, 6, "CS(SYMINS02)");
    TestCell test(cell);
    // The text is wider than the view: drawn where it is, without the declutter's placement.
    CurrentPortrayalSettings().DeclutterTexts = false;
    FirstPass(test);
    EXPECT_EQ(LinesStarting("DrawLabel \"Seabed, obstructions, pipelines, etc. (J, K, L)\"").size(), 1u)
        << log_->Text();
    EXPECT_TRUE(LinesStarting("DrawLabel \"Seabed,obstructions").empty()) << log_->Text();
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
