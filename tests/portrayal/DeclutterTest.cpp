// The declutter of the chart passes over writer-made cells, drawn through the recording painters: overlapping
// soundings keep the shoalest, shoal or deep, inside a tile and across its borders, and chart texts keep a gap
// between them. The view is north up, 400 pixels high, 0.25 mm per pixel.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "base/PolygonClipper.h"
#include "base/ViewMatrix.h"
#include "chart/ChartPainter.h"
#include "chart/PortrayalSettings.h"
#include "portrayal/FirstPass.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PassProcedures.h"
#include "portrayal/SecondPass.h"
#include "portrayal/SymbolMargins.h"
#include "tests/portrayal/PortrayalFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

class DeclutterTest : public PortrayalTest {
protected:
    static constexpr int32_t kViewHeight = 400;
    // The nominal box of a sounding and the extent of its one digit symbol: 16 by 10 pixels around the point.
    static constexpr PixelExtent kSoundingBox{-8, -5, 8, 5};

    void SetUp() override
    {
        PortrayalTest::SetUp();
        ThePassProcedures() = PassProcedures{};
        savedPixelSize_ = PixelSizeMm();
        savedViewport_ = PassViewportRect();
        savedWorld_ = PassWorldRect();
        savedSoundingBox_ = SoundingSymbolExtent();
        StorePixelSizeMm(0.25f);
        PassWorldRect() = {-100000000, -100000000, 100000000, 100000000};
        SetPolylineClipRect({-2, -2, kViewHeight + 2, kViewHeight + 2});
        SymbolMarginPainter() = TheChartPainter();
        LabelList().count = 0;
        Log().Clear();
    }
    void TearDown() override
    {
        ThePassProcedures() = BuiltInPassProcedures();
        SymbolMarginPainter() = nullptr;
        StorePixelSizeMm(savedPixelSize_);
        PassViewportRect() = savedViewport_;
        PassWorldRect() = savedWorld_;
        SoundingSymbolExtent() = savedSoundingBox_;
        LabelList().count = 0;
        PortrayalTest::TearDown();
    }

    // The view matrix of a square tile of m pixels whose top-left pixel is view pixel (left, top), at the chart
    // centimetres of one pixel.
    static void SetTile(int32_t left, int32_t top, int32_t m, double centimetres)
    {
        ViewMatrix& matrix = ChartViewMatrix();
        matrix = ViewMatrix{};
        matrix.m00 = 1.0 / centimetres;
        matrix.m11 = -1.0 / centimetres;
        matrix.m02 = -left;
        matrix.m12 = kViewHeight - top;
        matrix.i00 = centimetres;
        matrix.i11 = -centimetres;
        matrix.i02 = left * centimetres;
        matrix.i12 = (kViewHeight - top) * centimetres;
        matrix.centimetresPerPixel = centimetres;
        PassViewportRect() = {0, 0, m, m};
    }

    struct Sounding {
        int32_t x;  // view pixels
        int32_t y;
        int32_t depth;     // decimetres
        int32_t band = 0;  // 1: in a second group, shown to 1:90,000
    };
    // A cell of soundings in the given order at view pixels of the given chart centimetres per pixel, every one
    // drawn as the digit symbol SOUNDG10 whose extent is the sounding box; those of band 1 in a second sounding group
    // (as a cell keeps soundings of another scale band).
    ZncCell SoundingCell(const std::vector<Sounding>& soundings, double centimetres)
    {
        const int16_t digit = SymbolIndex("SOUNDG10");
        auto* painter = static_cast<RecordingChartPainter*>(TheChartPainter());
        for (const char* name : {"SOUNDG10", "SOUNDG30", "SOUNDGC2"}) {
            painter->SetSymbolExtent(static_cast<uint16_t>(SymbolIndex(name)), kSoundingBox);
        }
        SoundingSymbolExtent() = kSoundingBox;
        ThePassProcedures().soundingSymbols = [digit](double, bool, bool, std::vector<uint16_t>& out) {
            out = {static_cast<uint16_t>(digit)};
        };
        ZncCell cell;
        cell.soundingDivisor = 10;
        ZncGroup bands[2];
        for (int band = 0; band < 2; ++band) {
            bands[band].objectClass = Fixture::kSOUNDG;
            bands[band].geometry = 1;
            bands[band].primaryRecord = bands[band].alternateRecord = 1;
            bands[band].scale = band == 0 ? 0 : 90000;
        }
        for (const Sounding& s : soundings) {
            ZncGroup& group = bands[s.band == 0 ? 0 : 1];
            ZncFeature f;
            f.x = static_cast<int32_t>(s.x * centimetres);
            f.y = static_cast<int32_t>((kViewHeight - s.y) * centimetres);
            f.depth = s.depth;
            f.sharedRecord = group.features.empty() ? -1 : 0;
            group.features.push_back(f);
        }
        for (const ZncGroup& group : bands) {
            if (!group.features.empty()) {
                cell.groups.push_back(group);
            }
        }
        cell.portrayalRecords.push_back({6, 0, 1, 33010, Bytes("CS(SOUNDG02)")});
        return cell;
    }

    void SecondPass(TestCell& cell)
    {
        S57DrawT& builder = SecondPassDrawList();
        BuildSecondPassLineAndAreaItems(builder, cell.File(), cell.State());
        DrawSecondPassItems(builder);
        builder.Clear();
    }
    void FirstPass(TestCell& cell)
    {
        S57DrawC& builder = FirstPassDrawList();
        BuildFirstPassItems(builder, cell.File(), cell.State());
        DrawFirstPassItems(builder);
        builder.Clear();
    }

    // The points of the symbols drawn, moved by (dx, dy), in drawing order.
    std::vector<IntPoint> DrawnPoints(int32_t dx = 0, int32_t dy = 0) const
    {
        std::vector<IntPoint> points;
        for (const std::string& line : log_->Lines()) {
            char name[32] = {};
            IntPoint p{};
            if (std::sscanf(line.c_str(), "DrawSymbol %31s at %d,%d", name, &p.x, &p.y) == 3) {
                points.push_back({p.x + dx, p.y + dy});
            }
        }
        return points;
    }
    static std::vector<IntPoint> Sorted(std::vector<IntPoint> points)
    {
        std::sort(points.begin(), points.end(),
                  [](IntPoint a, IntPoint b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        points.erase(
            std::unique(points.begin(), points.end(), [](IntPoint a, IntPoint b) { return a.x == b.x && a.y == b.y; }),
            points.end());
        return points;
    }
    static std::string Text(const std::vector<IntPoint>& points)
    {
        std::string text;
        for (const IntPoint& p : points) {
            text += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
        }
        return text;
    }
    // Whether the sounding boxes at two points overlap.
    static bool BoxesOverlap(IntPoint a, IntPoint b)
    {
        return std::abs(a.x - b.x) < kSoundingBox.x2 - kSoundingBox.x1 &&
               std::abs(a.y - b.y) < kSoundingBox.y2 - kSoundingBox.y1;
    }
    static size_t OverlappingPairs(const std::vector<IntPoint>& points)
    {
        size_t pairs = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            for (size_t j = i + 1; j < points.size(); ++j) {
                pairs += BoxesOverlap(points[i], points[j]) ? 1u : 0u;
            }
        }
        return pairs;
    }

    int16_t SymbolIndex(const char* name) const { return static_cast<int16_t>(Library().symbols.IndexOf(name)); }

    float savedPixelSize_ = 0.25f;
    IntRect savedViewport_{};
    IntRect savedWorld_{};
    PixelExtent savedSoundingBox_{};
};

// Of overlapping soundings the shoalest is drawn and the deeper give way, whether they are shoaler than the safety
// depth or not, at 1:25,000: soundings 7 pixels apart (44 m) keep only the shoaler, equal ones the western, and in
// a chain whose ends do not overlap each other both ends stay, also when the cell keeps them in groups of different
// scale bands. No two drawn soundings overlap.
TEST_F(DeclutterTest, OverlappingSoundingsKeepTheShoalestShoalOrDeep)
{
    struct Case {
        const char* name;
        double safetyDepth;
        std::vector<Sounding> soundings;
        std::vector<IntPoint> drawn;  // sorted by x, then y
    };
    const std::vector<Case> cases = {
        {"two shoal soundings 7 px apart", 10.0, {{200, 200, 8}, {207, 200, 4}}, {{207, 200}}},
        {"two deep soundings 7 px apart", 10.0, {{200, 200, 150}, {207, 200, 120}}, {{207, 200}}},
        {"a shoal and a deep one, the deep read first", 10.0, {{200, 200, 150}, {207, 200, 40}}, {{207, 200}}},
        {"one shoal above the other", 10.0, {{200, 200, 80}, {200, 209, 40}}, {{200, 209}}},
        {"equal depths keep the western", 10.0, {{207, 200, 40}, {200, 200, 40}}, {{200, 200}}},
        {"a shoal chain keeps both ends",
         10.0,
         {{228, 200, 15}, {214, 200, 10}, {200, 200, 5}},
         {{200, 200}, {228, 200}}},
        {"a chain across the safety depth keeps both ends",
         1.2,
         {{228, 200, 15}, {214, 200, 10}, {200, 200, 5}},
         {{200, 200}, {228, 200}}},
        {"a box width apart both stay", 10.0, {{200, 200, 40}, {216, 200, 80}}, {{200, 200}, {216, 200}}},
        {"two shoal soundings 7 px apart in two scale bands", 10.0, {{200, 200, 8}, {207, 200, 4, 1}}, {{207, 200}}},
        {"the deeper of the two bands read first", 10.0, {{200, 200, 40, 1}, {207, 200, 150}}, {{200, 200}}},
        {"a chain over two bands keeps both ends",
         10.0,
         {{228, 200, 15}, {214, 200, 10, 1}, {200, 200, 5}},
         {{200, 200}, {228, 200}}},
    };
    const double centimetres = 25000 * 0.025;
    CurrentScaleDenominator() = 25000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentPortrayalSettings().SafetyDepth = c.safetyDepth;
        TestCell cell(SoundingCell(c.soundings, centimetres));
        SetTile(0, 0, kViewHeight, centimetres);
        Log().Clear();
        SecondPass(cell);
        const std::vector<IntPoint> drawn = DrawnPoints();
        EXPECT_EQ(Sorted(drawn), c.drawn) << Text(drawn);
        EXPECT_EQ(OverlappingPairs(drawn), 0u) << Text(drawn);
    }
}

// A sounding crossing the border between two tiles is drawn by both or by neither, and never in the way of a
// shoaler sounding it overlaps: it gives way to any shoaler sounding that overlaps it, so that the tiles on both
// sides, which see the same soundings near the border, decide alike. A deeper sounding next to a shoaler one on
// the border gives way in either tile. Tiles of 200 pixels at 1 m per pixel; points in view pixels.
TEST_F(DeclutterTest, SoundingsOnATileBorderNeverHideShoalerOnes)
{
    struct Case {
        const char* name;
        double safetyDepth;
        std::vector<Sounding> soundings;
        std::vector<IntPoint> west;  // drawn by the tile left of x = 200
        std::vector<IntPoint> east;  // drawn by the tile right of it
    };
    const std::vector<Case> cases = {
        {"a deeper sounding on the border beside a shoaler one inside",
         0.0,
         {{203, 100, 50}, {190, 100, 20}},
         {{190, 100}},
         {}},
        {"the same, both shoaler than the safety depth", 10.0, {{203, 100, 50}, {190, 100, 20}}, {{190, 100}}, {}},
        {"a shoaler sounding on the border beside deeper ones in both tiles",
         10.0,
         {{190, 100, 50}, {214, 100, 50}, {203, 100, 20}},
         {{203, 100}},
         {{203, 100}}},
        {"a sounding on the border beside a shoaler one that gives way itself",
         10.0,
         {{200, 100, 30}, {185, 100, 20}, {170, 100, 10}},
         {{170, 100}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentPortrayalSettings().SafetyDepth = c.safetyDepth;
        TestCell cell(SoundingCell(c.soundings, 100.0));
        SetTile(0, 0, 200, 100.0);
        Log().Clear();
        SecondPass(cell);
        const std::vector<IntPoint> west = DrawnPoints();
        SetTile(200, 0, 200, 100.0);
        Log().Clear();
        SecondPass(cell);
        const std::vector<IntPoint> east = DrawnPoints(200, 0);
        EXPECT_EQ(Sorted(west), c.west) << Text(west);
        EXPECT_EQ(Sorted(east), c.east) << Text(east);
        std::vector<IntPoint> both = west;
        both.insert(both.end(), east.begin(), east.end());
        EXPECT_EQ(OverlappingPairs(Sorted(both)), 0u) << Text(both);
    }
}

// Texts sharing rows keep half the taller one's height apart across, rounded up to a pixel (7 pixels for a
// 14-pixel text); one above the other they may meet. A text that comes nearer steps one height down, else up, else
// is left out.
TEST_F(DeclutterTest, LabelsKeepHalfTheirHeightApartAcross)
{
    EXPECT_EQ(LabelGap(0), 0);
    EXPECT_EQ(LabelGap(1), 1);
    EXPECT_EQ(LabelGap(12), 6);
    EXPECT_EQ(LabelGap(13), 7);
    EXPECT_EQ(LabelGap(14), 7);
    const IntRect area{0, 0, 1000, 1000};
    const IntRect placed{100, 100, 200, 114};
    struct Case {
        const char* name;
        IntRect box;
        std::optional<int32_t> offset;
    };
    const std::vector<Case> cases = {
        {"touching on the right", {200, 100, 260, 114}, 14},
        {"6 px to the right", {206, 100, 266, 114}, 14},
        {"7 px to the right", {207, 100, 267, 114}, 0},
        {"6 px to the left", {34, 100, 94, 114}, 14},
        {"6 px to the right, sharing one row", {206, 113, 266, 127}, 14},
        {"6 px to the right, touching below", {206, 114, 266, 128}, 0},
        {"touching below", {100, 114, 160, 128}, 0},
        {"overlapping by a row below", {100, 113, 160, 127}, 14},
        {"touching above", {100, 86, 160, 100}, 0},
        // An 8-pixel text keeps the 14-pixel one's gap; its steps of 8 pixels keep it beside it.
        {"a smaller text 4 px to the right", {204, 103, 234, 111}, std::nullopt},
        {"a smaller text 7 px to the right", {207, 103, 237, 111}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelList().count = 0;
        AppendLabelRect(placed, 1);
        EXPECT_EQ(PlaceLabel(c.box, 2, area), c.offset);
        EXPECT_EQ(LabelList().count, c.offset ? 2 : 1);
    }
    // Stepping down and up both meet other labels: the text is left out.
    LabelList().count = 0;
    AppendLabelRect(placed, 1);
    AppendLabelRect({100, 114, 200, 128}, 3);
    AppendLabelRect({100, 86, 200, 100}, 4);
    EXPECT_EQ(PlaceLabel({150, 100, 250, 114}, 2, area), std::nullopt);
    EXPECT_EQ(LabelList().count, 3);
}

// Two chart texts side by side less than a word space apart are not both drawn where they are: the one placed
// second (queued first) steps one text height down. A 10-point text is 14.04 pixels high here, 8.424 per character;
// boxes are rounded to whole pixels. Texts a word space apart on one line stay, and so do texts whose boxes meet one
// above the other.
TEST_F(DeclutterTest, TextsSideBySideLessThanAWordSpaceApartAreNotDrawnTogether)
{
    struct Text {
        int32_t x;
        int32_t y;
        const char* name;
        int vertical;  // 2 centred on the point, 3 below it
        const char* chars;
    };
    struct Case {
        const char* name;
        Text first;   // queued first: placed second
        Text second;  // queued second: placed first
        int32_t step;
    };
    const std::vector<Case> cases = {
        // 13 characters from x 100 end at 209.512; the next text starts at 210.
        {"side by side, 0.49 px apart", {100, 100, "Outer Channel", 2, "15110"}, {210, 100, "Rock", 2, "15110"}, 14},
        {"side by side, 6.49 px apart", {100, 100, "Outer Channel", 2, "15110"}, {216, 100, "Rock", 2, "15110"}, 14},
        {"side by side, a word space apart",
         {100, 100, "Outer Channel", 2, "15110"},
         {217, 100, "Rock", 2, "15110"},
         0},
        // The 8-point text ends at 105.616, the 10-point one begins at 106.
        {"one above the other, 0.38 px apart",
         {100, 106, "Outer Channel", 3, "15110"},
         {100, 100, "Rock", 2, "15108"},
         0},
    };
    const auto top = [](const Text& t) {
        const float height = std::string(t.chars) == "15110" ? 14.04f : 11.232f;
        return static_cast<float>(t.y) - (t.vertical == 2 ? height / 2.0f : 0.0f);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZncCell cell;
        int32_t record = 0;
        for (const Text& t : {c.first, c.second}) {
            ZncGroup group;
            group.objectClass = Fixture::kACHARE;
            group.geometry = 1;
            group.primaryRecord = group.alternateRecord = ++record;
            ZncFeature f;
            f.x = t.x * 100;
            f.y = (kViewHeight - t.y) * 100;
            f.attributes = {{Fixture::kOBJNAM, t.name}};
            group.features = {f};
            cell.groups.push_back(group);
            // Left-justified.
            const std::string tx = "TX(OBJNAM,3," + std::to_string(t.vertical) + ",2,'" + t.chars + "',0,0,CHBLK,26)";
            cell.portrayalRecords.push_back({6, 0, 1, 26010, Bytes(tx)});
        }
        TestCell test(cell);
        SetTile(0, 0, kViewHeight, 100.0);
        LabelList().count = 0;
        Log().Clear();
        FirstPass(test);
        float left = 0, boxTop = 0;
        std::optional<float> firstTop, secondTop;
        for (const std::string& line : log_->Lines()) {
            if (std::sscanf(line.c_str(), "DrawLabel \"Outer Channel\" box %f,%f", &left, &boxTop) == 2) {
                firstTop = boxTop;
            } else if (std::sscanf(line.c_str(), "DrawLabel \"Rock\" box %f,%f", &left, &boxTop) == 2) {
                secondTop = boxTop;
            }
        }
        ASSERT_TRUE(firstTop && secondTop) << log_->Text();
        EXPECT_NEAR(*secondTop, top(c.second), 0.01f) << log_->Text();
        EXPECT_NEAR(*firstTop, top(c.first) + static_cast<float>(c.step), 0.01f) << log_->Text();
        EXPECT_EQ(LabelList().count, 2);
    }
}

}  // namespace
}  // namespace Velkor
