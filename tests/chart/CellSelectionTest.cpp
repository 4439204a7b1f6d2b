// Selecting the cells of a view: the scale rules, the drawing order, the culling of detailed cells that a coarser
// cell stands in for, and a comparison of the tree walk with a plain scan of every entry over many random views.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "chart/ByteReader.h"
#include "chart/ChartSet.h"
#include "tests/support/CatalogSamples.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor {
namespace {

using Writers::CatalogRecord;

// At this view scale and a pixel size of 0.25 mm one screen millimetre is 4096 m and the display scale at the
// equator is exactly 1:4,096,000; both are exact in binary.
constexpr double kScale = 1.0 / 1024.0;
constexpr float kPixelMm = 0.25f;
// Metres per screen millimetre, 1 / (kPixelMm * kScale) = 1024 / 0.25. It must be changed together
// with those two constants, since the tests use it to turn millimetres into extents.
constexpr double kMm = 4096.0;
// This is 1000 * kMm. The tables below place their limits one or two units either side of it.
constexpr double kEquatorScale = 4096000.0;

// Rotation is in hundredths of a degree, so 9000 is a quarter turn. The rotation centre is the
// same point as the view centre, so turning a view does not move what it is centred on.
ViewTransform MakeView(double centreX, double centreY, double scale, int32_t rotation = 0, int32_t width = 1000,
                       int32_t height = 800)
{
    ViewTransform view;
    view.width = width;
    view.height = height;
    view.snapToWorldWidth = false;
    view.scale = scale;
    view.SetRotationCenter(centreX, centreY);
    view.SetRotation(rotation);
    view.SetCenter(centreX, centreY);
    return view;
}

// Goes through the catalogue's byte format rather than filling the set directly, so the tests also
// depend on the writer and on LoadCatalog. The bytes live until loading has finished. Callers
// assert the result, because a failed load would make later checks meaningless.
bool LoadRecords(ChartSet& set, const std::vector<CatalogRecord>& records, uint8_t projectionKind = 0)
{
    const std::vector<uint8_t> bytes = TestSupport::CatalogBytes(records, projectionKind);
    MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return set.LoadCatalog(reader);
}

// Keeps the order of the cells, so comparing names checks the drawing order as well as the
// selection. Every pointer must be non-null.
std::vector<std::string> Names(const std::vector<const CatalogCell*>& cells)
{
    std::vector<std::string> names;
    for (const CatalogCell* cell : cells) {
        names.push_back(cell->Name);
    }
    return names;
}

// An entry of w by h screen millimetres (at kScale) centred on the equator at x.
CatalogCell EquatorCell(double widthMm, double heightMm, double x = 0.0)
{
    CatalogCell cell;
    // The extent is in metres: 25 mm wide gives 25 * 4096 = 102,400 m, from 51,200 m west of x to
    // 51,200 m east of it. Being centred on the equator keeps the latitude factor at 1.
    cell.Extent = {x - widthMm * kMm / 2, -heightMm * kMm / 2, x + widthMm * kMm / 2, heightMm * kMm / 2};
    return cell;
}

// With no minimum scale an entry is out when both sides are under 30 mm, or when D is more than 4
// times the compilation scale and both sides are under 100 mm. One long side is enough to keep it.
TEST(CellScale, SizeAndScaleRulesWithoutMinimumScale)
{
    struct Case {
        const char* what;
        double widthMm, heightMm;
        uint32_t compilationScale;
        int32_t minimumScale;
        bool out;
    };
    // A compilation scale of 1,024,000 gives a limit of exactly 4,096,000, which D does not
    // exceed; 1,023,999 gives 4,095,996, which it does. A value of 1,000,000,000 keeps that rule
    // out of play, so only the 30 mm rule decides. The last row would fail if 3,000,000,000 were
    // read as a negative number, since D would then exceed four times it.
    const Case cases[] = {
        {"25 by 25 mm at its compilation scale", 25, 25, 1000000000u, 0, true},
        {"25 by 25 mm zoomed out", 25, 25, 1, 0, true},
        {"25 by 40 mm at D = 4 x compilation scale", 25, 40, 1024000, 0, false},
        {"25 by 40 mm just beyond", 25, 40, 1023999, 0, true},
        {"90 by 90 mm at D = 4 x compilation scale", 90, 90, 1024000, 0, false},
        {"90 by 90 mm just beyond", 90, 90, 1023999, 0, true},
        {"120 by 20 mm far zoomed out", 120, 20, 1, 0, false},
        {"20 by 120 mm far zoomed out", 20, 120, 1, 0, false},
        {"exactly 30 by 30 mm", 30, 30, 1000000000u, 0, false},
        {"just under 30 by 30 mm", 29.99, 29.99, 1000000000u, 0, true},
        {"exactly 100 mm wide zoomed out", 100, 99, 1, 0, false},
        {"just under 100 by 100 mm zoomed out", 99.9, 99.9, 1, 0, true},
        {"negative minimum scale counts as none", 25, 25, 1000000000u, -7, true},
        {"compilation scale above the signed range", 90, 90, 3000000000u, 0, false},
    };
    // The cells are made by hand and passed straight to IsOutOfScale, so no catalogue is loaded.
    ChartSet set("/nowhere");
    const ViewTransform view = MakeView(0, 0, kScale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CatalogCell cell = EquatorCell(c.widthMm, c.heightMm);
        cell.CompilationScale = c.compilationScale;
        cell.MinimumScale = c.minimumScale;
        EXPECT_EQ(set.IsOutOfScale(cell, &view, kPixelMm), c.out);
        EXPECT_FALSE(set.IsOutOfScale(cell, nullptr, kPixelMm));  // no view: always in scale
    }
}

// An entry is out when D - 1 exceeds its minimum scale or D + 1 is below its maximum scale. With D
// = 4,096,000, a minimum of 4,095,999 still passes because D - 1 only equals it, and 4,095,998
// fails.
TEST(CellScale, MinimumAndMaximumScalesHaveOneUnitOfTolerance)
{
    struct Case {
        const char* what;
        double sizeMm;
        int32_t minimumScale;
        int32_t maximumScale;
        bool out;
    };
    const Case cases[] = {
        {"minimum scale equal to D", 200, 4096000, 0, false},
        {"D exceeds the minimum scale by 1", 200, 4095999, 0, false},
        {"D exceeds the minimum scale by 2", 200, 4095998, 0, true},
        {"a minimum scale overrides the size rules", 1, 4096000, 0, false},
        {"maximum scale 1 above D", 200, 0, 4096001, false},
        {"maximum scale 2 above D", 200, 0, 4096002, true},
        {"maximum scale below D", 200, 0, 1000, false},
        {"in by minimum scale, out by maximum scale", 1, 5000000, 4096002, true},
        {"small and out by its size, whatever the maximum scale", 1, 0, 1000, true},
    };
    ChartSet set("/nowhere");
    const ViewTransform view = MakeView(0, 0, kScale);
    // Exact equality is intended: a rounding error here would move the cases that lie one unit
    // from the limit, and their failures would be hard to read.
    ASSERT_EQ(view.ScaleDenominatorAt(0, 0, set.Projection(), kPixelMm), kEquatorScale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CatalogCell cell = EquatorCell(c.sizeMm, c.sizeMm);
        // So large that D stays below four times it. The rows without a minimum scale are then
        // decided by the 30 mm rule and the maximum scale alone.
        cell.CompilationScale = 1000000000u;
        cell.MinimumScale = c.minimumScale;
        cell.MaximumScale = c.maximumScale;
        EXPECT_EQ(set.IsOutOfScale(cell, &view, kPixelMm), c.out);
    }
}

TEST(CellScale, ScalesAreReducedByTheLatitudeFactor)
{
    // At 60 degrees the factor k is about 0.5: D = k x 4,096,000, and an entry is out when D - 1 > k x minimum,
    // that is when the minimum scale lies more than 1 / k (about 2) below 4,096,000.
    for (uint8_t kind : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ChartSet set("/nowhere");
        // The empty catalogue is loaded only to give the set its projection kind.
        ASSERT_TRUE(LoadRecords(set, {}, kind));
        double x = 0.0;
        double y = 0.0;
        set.Projection().Forward(0.0, 60.0, x, y);
        CatalogCell cell;
        // The extent is only 20 m across, so its middle lies at 60 degrees. Its tiny size does not
        // matter, because a positive minimum scale replaces the size rules.
        cell.Extent = {x - 10, y - 10, x + 10, y + 10};
        const ViewTransform view = MakeView(x, y, kScale);
        // One unit below 4,096,000 is about 0.5 after the factor, which is within the tolerance of
        // 1.
        cell.MinimumScale = 4095999;
        EXPECT_FALSE(set.IsOutOfScale(cell, &view, kPixelMm));
        // Three units below is about 1.5 after the factor, which is beyond the tolerance. Two
        // units would come to about 1 and hang on rounding, so that value is tried only at the
        // equator.
        cell.MinimumScale = 4095997;
        EXPECT_TRUE(set.IsOutOfScale(cell, &view, kPixelMm));
        // At the equator the same minimum scale is 3 units too small as well.
        cell.Extent = {-10, -10, 10, 10};
        EXPECT_TRUE(set.IsOutOfScale(cell, &view, kPixelMm));
        cell.MinimumScale = 4095998;
        EXPECT_TRUE(set.IsOutOfScale(cell, &view, kPixelMm));
    }
}

// An entry with a side above 4e7 m is held to a 10 mm limit instead of the 30 and 100 mm ones. A
// width of 4.1e7 m shows as about 9.8 mm and is out; 4.2e7 m shows as about 10.01 mm and is kept.
TEST(CellScale, WorldSizeEntriesOnlyNeedTenMillimetres)
{
    // At this scale one millimetre is 4,194,304 m: 10 mm is 41,943,040 m and 30 mm 125,829,120 m.
    const double scale = 1.0 / (1024.0 * 1024.0);
    struct Case {
        const char* what;
        double width, height;
        bool out;
    };
    const Case cases[] = {
        {"world-size, under 10 mm", 4.1e7, 1e6, true},
        {"world-size, over 10 mm", 4.2e7, 1e6, false},
        {"world-size by its height, over 10 mm", 1e6, 4.2e7, false},
        {"not world-size, under 30 mm", 3.9e7, 1e6, true},
        {"exactly 4e7 is not world-size", 4e7, 1e6, true},
    };
    ChartSet set("/nowhere");
    const ViewTransform view = MakeView(0, 0, scale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CatalogCell cell;
        cell.Extent = {-c.width / 2, -c.height / 2, c.width / 2, c.height / 2};
        cell.CompilationScale = 1;  // far beyond 4 x compilation scale: no matter for world-size entries
        EXPECT_EQ(set.IsOutOfScale(cell, &view, kPixelMm), c.out);
    }
}

// A zero, negative, NaN or infinite pixel size must give an empty selection and put every cell out
// of scale, rather than let a meaningless millimetre size through the comparisons.
TEST(CellScale, UnusablePixelSizeSelectsNothing)
{
    ChartSet set("/nowhere");
    CatalogRecord record;
    record.name = "a";
    record.x1 = -1e6;
    record.y1 = -1e6;
    record.x2 = 1e6;
    record.y2 = 1e6;
    record.compilationScale = 1000000000u;
    ASSERT_TRUE(LoadRecords(set, {record}));
    const ViewTransform view = MakeView(0, 0, kScale);
    std::vector<const CatalogCell*> out;
    // The usable pixel size comes first for two reasons: it proves that the entry would be
    // selected, and it leaves out filled, so the empty results below also show that each call
    // clears the vector.
    set.SelectCellsForView(view, kPixelMm, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"a"}));
    for (float pixel :
         {0.0f, -0.25f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(pixel);
        set.SelectCellsForView(view, pixel, out);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(set.IsOutOfScale(*set.FindCell("a"), &view, pixel));
    }
}

// Culling: a coarse cell C (band 1, 1:1,000,000, 1000 mm square) and a detailed cell S (band 3, 1:200,000, 300 mm
// square) inside it, seen at 1:4,096,000, where S is shown beyond twice its compilation scale.
struct CullingCase {
    const char* what;
    std::function<void(std::vector<CatalogRecord>&)> change;  // records[0] is C, records[1] is S
    // The names in drawing order, since the result is compared as a list and not as a set.
    std::vector<std::string> expected;
};

// The position x is in metres, while the sizes are in screen millimetres at kScale. The record is
// always centred on the equator, so tests that need another latitude move y1 and y2 afterwards. A
// size of 0 gives a point whose corners can then be set by hand.
CatalogRecord SquareRecord(const std::string& name, double x, double widthMm, double heightMm, uint8_t band,
                           uint32_t scale)
{
    CatalogRecord record;
    record.name = name;
    record.x1 = x - widthMm * kMm / 2;
    record.x2 = x + widthMm * kMm / 2;
    record.y1 = -heightMm * kMm / 2;
    record.y2 = heightMm * kMm / 2;
    record.usageBand = band;
    record.compilationScale = scale;
    return record;
}

// Culling walks the sorted list from its end. In the base case S passes every test: 2 * 200,000 is
// below D, S is under 600 mm, and C contains it, has a lower band and is less than 8 * 200,000 =
// 1,600,000. Most rows change one of these conditions; the others change which cell the walk meets
// first.
TEST(CellSelection, CullsDetailedCellsThatACoarserCellCovers)
{
    const CullingCase cases[] = {
        {"covered detailed cell is culled", [](auto&) {}, {"C"}},
        {"a transparent cell covers nothing", [](auto& r) { r[0].transparent = 1; }, {"C", "S"}},
        {"a cover 8 times coarser does not count", [](auto& r) { r[0].compilationScale = 1600000; }, {"C", "S"}},
        {"a cover just under 8 times coarser counts", [](auto& r) { r[0].compilationScale = 1599999; }, {"C"}},
        {"a cell 600 mm wide stays", [](auto& r) { r[1] = SquareRecord("S", 0, 600, 300, 3, 200000); }, {"C", "S"}},
        {"a cell just under 600 mm goes", [](auto& r) { r[1] = SquareRecord("S", 0, 599, 599, 3, 200000); }, {"C"}},
        {"a minimum scale keeps the cell", [](auto& r) { r[1].minimumScale = 10000000; }, {"C", "S"}},
        {"a cover that does not contain the cell", [](auto& r) { r[1].x2 = r[0].x2 + 1; }, {"C", "S"}},
        {"a cover of the same band", [](auto& r) { r[0].usageBand = 3; }, {"C", "S"}},
        {"a band-1 cell at the end stops the culling",
         [](auto& r) { r.push_back(SquareRecord("T", 1e7, 150, 150, 1, 100000)); },
         {"C", "S", "T"}},
        {"a cell shown at twice its compilation scale stops the culling",
         [](auto& r) {
             // C is made coarser so that it still sorts ahead of S. At its usual 1,000,000 it
             // would sort last, and its band would stop the walk before S was looked at. Twice
             // 2,048,000 equals D, which is enough to stop at S.
             r[0].compilationScale = 3000000;
             r[1].compilationScale = 2048000;
         },
         {"C", "S"}},
        {"a cell shown just beyond twice its compilation scale is culled",
         [](auto& r) {
             // Twice 2,047,999 is 4,095,998, just below D, so the walk goes on to look for a cover
             // and finds C.
             r[0].compilationScale = 3000000;
             r[1].compilationScale = 2047999;
         },
         {"C"}},
        {"only the tail is culled: the coarse cell sorting last stops it",
         [](auto& r) {
             // Order outranks compilation scale, so C now sorts after S. The walk meets C first
             // and ends at its band 1.
             r[0].order = 0;
             r[1].order = -1;
         },
         {"S", "C"}},
        {"a cell culled later may still cover, and the rest keep their order",
         [](auto& r) {
             // The sorted list is C, S, X, S2. S2 goes first, covered by S, because C at 1,000,000
             // is not below 8 * 100,000. X has no cover and stays. S is then covered by C,
             // although it has just served as a cover itself.
             r.push_back(SquareRecord("X", 1e7, 300, 300, 3, 150000));  // outside C: kept
             r.push_back(SquareRecord("S2", 0, 150, 150, 4, 100000));   // inside S, too fine for C
         },
         {"C", "X"}},
    };
    for (const CullingCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CatalogRecord> records = {SquareRecord("C", 0, 1000, 1000, 1, 1000000),
                                              SquareRecord("S", 0, 300, 300, 3, 200000)};
        c.change(records);
        ChartSet set("/nowhere");
        ASSERT_TRUE(LoadRecords(set, records));
        const ViewTransform view = MakeView(0, 0, kScale);
        std::vector<const CatalogCell*> out;
        // The rectangle takes in every record, including those at x = 1e7 that lie outside the
        // view. The view only supplies the scale here.
        set.SelectCells(view, kPixelMm, {-1e8, -1e8, 1e8, 1e8}, out);
        EXPECT_EQ(Names(out), c.expected);
    }
}

// The keys, in turn, are the order, the coarser compilation scale, the lower band, the kind and
// the name. Orders below -1 count as -1, so "minus-5" ties with "minus-1" and the name decides.
// "ordered-3" is the coarsest entry and still comes last, because order is compared first.
TEST(CellSelection, SortsByOrderScaleBandKindAndName)
{
    std::vector<CatalogRecord> records;
    auto add = [&records](const std::string& name, int32_t order, uint32_t scale, uint8_t band, uint8_t kind) {
        // At 200 mm an entry clears the 100 mm rule, which the ones at 1:100,000 would otherwise
        // fail at this scale.
        CatalogRecord record = SquareRecord(name, 0, 200, 200, band, scale);
        record.order = order;
        record.kind = kind;
        records.push_back(record);
    };
    // Bands 0 and 1 only, so that nothing is culled.
    add("ordered-0", 0, 5000000, 0, 0);
    add("ordered-3", 3, 9000000, 0, 0);
    add("minus-5", -5, 100000, 1, 0);
    add("minus-1", -1, 100000, 1, 0);
    add("source", -1, 100000, 1, 1);
    add("coarse", -1, 3000000, 1, 0);
    add("band-0", -1, 100000, 0, 0);
    ChartSet set("/nowhere");
    ASSERT_TRUE(LoadRecords(set, records));
    std::vector<const CatalogCell*> out;
    set.SelectCellsForView(MakeView(0, 0, kScale), kPixelMm, out);
    EXPECT_EQ(Names(out),
              (std::vector<std::string>{"coarse", "band-0", "minus-1", "minus-5", "source", "ordered-0", "ordered-3"}));
}

TEST(CellSelection, ViewSelectsWhatItsRectangleMeets)
{
    // Entries in a row along the equator, 200 mm wide at the view scale; the view is 1000 by 800 pixels of
    // 0.25 mm, so it shows 250 by 200 mm.
    std::vector<CatalogRecord> records;
    // Entry i covers 250 * i - 100 to 250 * i + 100 mm, which leaves gaps of 50 mm between
    // neighbours. E3 is the one in the middle.
    for (int i = -3; i <= 3; ++i) {
        records.push_back(SquareRecord("E" + std::to_string(i + 3), i * 250 * kMm, 200, 200, 1, 1000000));
    }
    ChartSet set("/nowhere");
    ASSERT_TRUE(LoadRecords(set, records));
    // Starts with a null pointer, which Names would dereference if the call added to the vector
    // instead of replacing its contents.
    std::vector<const CatalogCell*> out{nullptr};
    set.SelectCellsForView(MakeView(0, 0, kScale), kPixelMm, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"E3"}));
    // Half a view to the east the view meets E3 and E4.
    set.SelectCellsForView(MakeView(125 * kMm, 0, kScale), kPixelMm, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"E3", "E4"}));
    // Turned by 90 degrees the view is 200 mm wide and 250 mm high: only E3.
    set.SelectCellsForView(MakeView(0, 0, kScale, 9000), kPixelMm, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"E3"}));
    // Turned by 45 degrees its bounding box reaches about 159 mm either side: E2, E3 and E4.
    set.SelectCellsForView(MakeView(0, 0, kScale, 4500), kPixelMm, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"E2", "E3", "E4"}));
    // Far away from every entry.
    set.SelectCellsForView(MakeView(0, 1e7, kScale), kPixelMm, out);
    EXPECT_TRUE(out.empty());
}

// An overlap must have some width: an entry that only shares an edge with the rectangle is left
// out.
TEST(CellSelection, TouchingExtentsAreNotSelected)
{
    std::vector<CatalogRecord> records = {
        SquareRecord("west", -1000 * kMm, 1000, 200, 1, 1000000),  // ends at x = -500 mm
        SquareRecord("inside", 0, 200, 200, 1, 1000000),
    };
    ChartSet set("/nowhere");
    ASSERT_TRUE(LoadRecords(set, records));
    const ViewTransform view = MakeView(0, 0, kScale);
    std::vector<const CatalogCell*> out;
    set.SelectCells(view, kPixelMm, {-500 * kMm, -100 * kMm, 500 * kMm, 100 * kMm}, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"inside"}));
    // One metre further west is enough to bring "west" in. It is listed second because the two
    // entries tie on all the keys before the name.
    set.SelectCells(view, kPixelMm, {-500 * kMm - 1, -100 * kMm, 500 * kMm, 100 * kMm}, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"inside", "west"}));
}

// The selection written again from the rules, over every entry without the tree.
bool ReferenceOutOfScale(const CatalogCell& cell, const ViewTransform& view, float pixel,
                         const MercatorProjection& projection)
{
    // The display scale is taken at the middle of the extent, because the latitude factor changes
    // with y.
    const double midX = (cell.Extent.x1 + cell.Extent.x2) / 2;
    const double midY = (cell.Extent.y1 + cell.Extent.y2) / 2;
    double k = 1.0;
    const double d = view.ScaleDenominatorAt(midX, midY, projection, pixel, &k);
    // Turns screen millimetres into metres at this view: with the constants above, 10 mm gives
    // 40,960 m.
    auto mm = [&](double m) { return m / pixel / view.scale; };
    const double w = cell.Width();
    const double h = cell.Height();
    // A positive minimum scale replaces the size rules altogether. The limit is multiplied by k
    // because d already contains that factor.
    if (cell.MinimumScale > 0) {
        if (d - 1 > cell.MinimumScale * k) {
            return true;
        }
    } else if (w > 4e7 || h > 4e7) {
        if (w < mm(10) && h < mm(10)) {
            return true;
        }
    } else if ((w < mm(30) && h < mm(30)) || (d > 4.0 * cell.CompilationScale && w < mm(100) && h < mm(100))) {
        return true;
    }
    // Checked for every entry that got past the rules above, including those let in by their
    // minimum scale.
    return cell.MaximumScale > 0 && d + 1 < cell.MaximumScale * k;
}

// Filters every entry by extent and scale, sorts what is left and then culls from the end, with no
// use of the tree. The culled count is added to and not reset, so a caller can total it over many
// views.
std::vector<const CatalogCell*> ReferenceSelection(const ChartSet& set, const ViewTransform& view, float pixel,
                                                   size_t& culled)
{
    // Starts inside out, so the first entry's extent replaces all four values.
    DoubleRect root{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (const auto& [name, cell] : set.Cells()) {
        root = {std::min(root.x1, cell->Extent.x1), std::min(root.y1, cell->Extent.y1),
                std::max(root.x2, cell->Extent.x2), std::max(root.y2, cell->Extent.y2)};
    }
    const DoubleRect world = view.SetWorldRect(
        {double(view.x), double(view.y), double(view.x) + view.width, double(view.y) + view.height}, false);
    // The view is clipped to the extent of the whole catalogue. This matters for an entry of zero
    // width lying on the outer edge: the strict comparison below then leaves it out, even when the
    // view reaches beyond it.
    const DoubleRect rect{std::max(world.x1, root.x1), std::max(world.y1, root.y1), std::min(world.x2, root.x2),
                          std::min(world.y2, root.y2)};
    std::vector<const CatalogCell*> out;
    for (const auto& [name, cell] : set.Cells()) {
        const DoubleRect& e = cell->Extent;
        // The comparisons make touching edges count as apart, while an entry of zero size strictly
        // inside the rectangle still overlaps it.
        const bool overlaps = !(e.x1 >= rect.x2 || rect.x1 >= e.x2 || e.y1 >= rect.y2 || rect.y1 >= e.y2);
        if (overlaps && !ReferenceOutOfScale(*cell, view, pixel, set.Projection())) {
            out.push_back(cell.get());
        }
    }
    auto key = [](const CatalogCell* c) {
        // The compilation scale is widened to a signed type before it is negated, since negating
        // the unsigned value would wrap around. The name comes last, so entries equal in
        // everything else still have a fixed order.
        return std::make_tuple(std::max(c->Order, -1), -static_cast<int64_t>(c->CompilationScale), c->UsageBand,
                               static_cast<int>(c->Kind), c->Name);
    };
    std::sort(out.begin(), out.end(), [&](const CatalogCell* a, const CatalogCell* b) { return key(a) < key(b); });
    // Runs from the last entry and stops before the first, which has nothing ahead of it to act as
    // a cover. Erasing entry n - 1 shifts only entries already visited, so the index stays right.
    for (size_t n = out.size(); n > 1; --n) {
        const CatalogCell* s = out[n - 1];
        // An entry with a minimum scale is passed over and the walk goes on, whereas the two tests
        // below end it for all earlier entries too.
        if (s->MinimumScale > 0) {
            continue;
        }
        if (s->UsageBand <= 1) {
            break;
        }
        const double d = view.ScaleDenominatorAt((s->Extent.x1 + s->Extent.x2) / 2, (s->Extent.y1 + s->Extent.y2) / 2,
                                                 set.Projection(), pixel);
        // The factor is a double, so doubling a large 32-bit compilation scale cannot overflow.
        if (2.0 * s->CompilationScale >= d) {
            break;
        }
        // The search starts at the entry just before s and goes towards the front. With 5 entries
        // and n = 4, s is out[3] and the offset is 2, which is out[2]. Entries drawn after s are
        // therefore never taken as its cover.
        const auto cover = std::find_if(
            out.rbegin() + static_cast<std::ptrdiff_t>(out.size() - (n - 1)), out.rend(), [s](const CatalogCell* c) {
                return c->Transparent == 0 && c->UsageBand < s->UsageBand && c->Extent.x1 <= s->Extent.x1 &&
                       c->Extent.x2 >= s->Extent.x2 && c->Extent.y1 <= s->Extent.y1 && c->Extent.y2 >= s->Extent.y2 &&
                       c->CompilationScale < 8.0 * s->CompilationScale;
            });
        // 600 screen millimetres in metres. Both sides of s must be below this for it to be
        // culled.
        const double limit = 600.0 / pixel / view.scale;
        if (cover != out.rend() && s->Width() < limit && s->Height() < limit) {
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(n - 1));
            ++culled;
        }
    }
    return out;
}

TEST(CellSelection, TreeSelectionEqualsAScanOfEveryEntryOverRandomViews)
{
    // A chart-like catalogue around 30 degrees north, with entries of equal extents, zero size, world size and
    // high latitudes added.
    double x0 = 0.0;
    double y0 = 0.0;
    DefaultProjection().Forward(120.0, 30.0, x0, y0);
    const DoubleRect region{x0 - 1.5e6, y0 - 1.5e6, x0 + 1.5e6, y0 + 1.5e6};
    std::vector<CatalogRecord> records = TestSupport::ChartLikeCatalog(11, 3000, region);
    // Forty entries share one extent, which gives the tree nothing to separate them by. Their
    // bands run from 2 to 5 and their scales from 20,000 to 59,000.
    for (int i = 0; i < 40; ++i) {
        CatalogRecord same = SquareRecord("same" + std::to_string(i), x0, 50, 50, static_cast<uint8_t>(2 + i % 4),
                                          static_cast<uint32_t>(20000 + 1000 * i));
        // SquareRecord centres on the equator, so the entry is moved north into the region.
        same.y1 += y0;
        same.y2 += y0;
        records.push_back(same);
    }
    CatalogRecord point = SquareRecord("point", x0 + 1000, 0, 0, 3, 5000);
    records.push_back(point);
    CatalogRecord world = SquareRecord("world", 0, 0, 0, 0, 100000000);
    world.x1 = -kHalfWorldWidth;
    world.x2 = kHalfWorldWidth;
    world.y1 = -1.5e7;
    world.y2 = 1.5e7;
    records.push_back(world);
    CatalogRecord north = SquareRecord("north", x0, 0, 0, 2, 200000);
    north.y1 = 1.7e7;
    north.y2 = 1.8e7;
    north.x2 = x0 + 1e6;
    records.push_back(north);

    // The seed is fixed, so a failing round can be run again.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const float pixels[] = {0.2f, 0.25f, 0.2645833f};
    for (uint8_t kind : {uint8_t{0}, uint8_t{1}}) {
        ChartSet set("/nowhere");
        ASSERT_TRUE(LoadRecords(set, records, kind));
        // The counters start afresh for each projection kind, so each kind has to meet the minimum
        // counts on its own.
        size_t selected = 0;
        size_t rotated = 0;
        size_t culled = 0;
        for (int round = 0; round < 300; ++round) {
            const float pixel = pixels[round % 3];
            // Display scales from 1:1,000 to 1:100,000,000.
            const double denominator = std::pow(10.0, 3.0 + 5.0 * unit(random));
            // Inverts the display scale formula at the equator: a pixel of 0.25 mm and 1:4,096,000
            // give 1/1024. Further north the actual denominator is smaller by the latitude factor.
            const double scale = 1000.0 / pixel / denominator;
            const int32_t rotation = round % 2 == 0 ? 0 : static_cast<int32_t>(unit(random) * 36000);
            // Counts the angles actually used, since a drawn angle can be cut down to 0.
            rotated += rotation != 0;
            // Centres may lie up to 200 km outside the region, so some views hang over the edge of
            // the catalogue.
            const double cx = region.x1 - 2e5 + unit(random) * (region.x2 - region.x1 + 4e5);
            const double cy = region.y1 - 2e5 + unit(random) * (region.y2 - region.y1 + 4e5);
            const ViewTransform view = MakeView(cx, cy, scale, rotation,
                                                200 + static_cast<int32_t>(unit(random) * 1800),
                                                200 + static_cast<int32_t>(unit(random) * 1000));
            std::vector<const CatalogCell*> out;
            set.SelectCellsForView(view, pixel, out);
            const std::vector<const CatalogCell*> expected = ReferenceSelection(set, view, pixel, culled);
            // Names are compared in order, so a difference in sorting or culling fails as well.
            // Stopping at the first mismatch keeps the round number in view.
            ASSERT_EQ(Names(out), Names(expected)) << "round " << round << " projection " << int(kind);
            selected += out.size();
        }
        // The views met a fair share of the catalogue, rotated ones included, and culling took place.
        EXPECT_GT(selected, 1000u);
        EXPECT_GT(rotated, 100u);
        EXPECT_GT(culled, 0u);
    }
}

TEST(CellSelection, TreeSelectionEqualsAScanAtTheRulesBoundaries)
{
    // Sizes, compilation scales and display-scale limits drawn independently of each other, and views whose scale
    // puts one entry right at one of the rules' thresholds: a screen size of 10, 30, 100 or 600 mm, or a display
    // scale at its minimum or maximum scale (with their tolerance), at 2 or 4 times its compilation scale.
    double x0 = 0.0;
    double y0 = 0.0;
    DefaultProjection().Forward(10.0, 55.0, x0, y0);
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Spreads the draws evenly over orders of magnitude. A plain uniform draw from 50 to 3,000,000
    // would hardly ever give a small entry.
    auto logUniform = [&](double low, double high) { return low * std::pow(high / low, unit(random)); };
    std::vector<CatalogRecord> records;
    for (int i = 0; i < 2000; ++i) {
        CatalogRecord record;
        record.name = "R" + std::to_string(i);
        const double w = logUniform(50.0, 3e6);
        const double h = w * logUniform(0.2, 5.0);
        record.x1 = x0 + (unit(random) - 0.5) * 4e6;
        record.y1 = y0 + (unit(random) - 0.5) * 4e6;
        record.x2 = record.x1 + w;
        record.y2 = record.y1 + h;
        record.usageBand = static_cast<uint8_t>(unit(random) * 7);
        record.compilationScale = static_cast<uint32_t>(logUniform(1e3, 1e7));
        record.minimumScale = unit(random) < 0.3 ? static_cast<int32_t>(logUniform(1e3, 1e8)) : 0;
        record.maximumScale = unit(random) < 0.2 ? static_cast<int32_t>(logUniform(1e3, 1e6)) : 0;
        record.transparent = unit(random) < 0.1;
        // One entry in ten draws an order of -1, 0 or 1, and the rest have -1, so that order
        // sometimes overrides the compilation scale.
        record.order = unit(random) < 0.1 ? static_cast<int32_t>(unit(random) * 3) - 1 : -1;
        records.push_back(record);
    }
    ChartSet set("/nowhere");
    ASSERT_TRUE(LoadRecords(set, records));
    const float pixel = 0.25f;
    size_t selected = 0;
    size_t culled = 0;
    for (int round = 0; round < 600; ++round) {
        // Every index from 0 to 1999 was loaded above under such a name, so the lookup finds an
        // entry.
        const CatalogCell& target = *set.FindCell("R" + std::to_string(static_cast<int>(unit(random) * 2000)));
        const double midX = (target.Extent.x1 + target.Extent.x2) / 2;
        const double midY = (target.Extent.y1 + target.Extent.y2) / 2;
        double k = 1.0;
        // Used only to get the latitude factor k at the target, which is needed before the view
        // scale can be worked out. The returned denominator is ignored.
        ViewTransform probe;
        probe.ScaleDenominatorAt(midX, midY, set.Projection(), pixel, &k);
        // The view scale that gives a display scale d at the target, or shows a length as m millimetres.
        auto scaleForDenominator = [&](double d) { return k * 1000.0 / pixel / d; };
        // For example, 30 mm at 0.25 mm per pixel is 120 pixels, so a length of 120,000 m needs a
        // scale of 0.001.
        auto scaleForLength = [&](double metres, double mm) { return mm / pixel / metres; };
        double scale = 0.0;
        switch (round % 8) {
        case 0: scale = scaleForLength(target.Width(), 30.0); break;
        case 1: scale = scaleForLength(target.Height(), 100.0); break;
        case 2: scale = scaleForLength(target.Width(), 600.0); break;
        case 3: scale = scaleForLength(std::max(target.Width(), target.Height()), 10.0); break;
        // The 4 times limit belongs to the size rules and the 2 times limit in the next case to
        // the culling, so the two cases test different steps of the selection.
        case 4: scale = scaleForDenominator(4.0 * target.CompilationScale); break;
        case 5: scale = scaleForDenominator(2.0 * target.CompilationScale); break;
        case 6:
            // The offsets are 0.5, 1 and 1.5 above the minimum scale, which puts D inside, on and
            // beyond the tolerance of 1. The rounds that reach this case take all three in turn. A
            // target without a minimum scale gets an ordinary scale instead.
            scale = target.MinimumScale > 0 ? scaleForDenominator(target.MinimumScale * k + 0.5 + round % 3 * 0.5)
                                            : scaleForDenominator(1e6);
            break;
        default:
            // The mirror image for the maximum scale: D lies 0.5, 1 or 1.5 below the limit, and
            // only the last is clearly out.
            scale = target.MaximumScale > 0 ? scaleForDenominator(target.MaximumScale * k - 0.5 - round % 3 * 0.5)
                                            : scaleForDenominator(3e7);
            break;
        }
        // A hair either side of the threshold, or on it.
        scale *= 1.0 + (static_cast<int>(round / 8) % 3 - 1) * 1e-12;
        // Thresholds of very small or very coarse entries can call for a scale outside the
        // permitted range. Such rounds are skipped, and the negated form would skip a NaN too.
        if (!(scale >= kMinViewScale && scale <= kMaxViewScale)) {
            continue;
        }
        const int32_t rotation = round % 5 == 0 ? static_cast<int32_t>(unit(random) * 36000) : 0;
        // Centred on the middle of the target, so the entry whose threshold is being tested lies
        // in the view and has the k used above.
        const ViewTransform view = MakeView(midX, midY, scale, rotation,
                                            400 + static_cast<int32_t>(unit(random) * 1600),
                                            300 + static_cast<int32_t>(unit(random) * 900));
        std::vector<const CatalogCell*> out;
        set.SelectCellsForView(view, pixel, out);
        // The reference runs inside the assertion, which evaluates its arguments once, so culled
        // is counted once a round.
        ASSERT_EQ(Names(out), Names(ReferenceSelection(set, view, pixel, culled))) << "round " << round;
        selected += out.size();
    }
    // Without these two checks the comparison could pass on empty selections, or without the
    // culling having removed a single entry.
    EXPECT_GT(selected, 1000u);
    EXPECT_GT(culled, 0u);
}

}  // namespace
}  // namespace Velkor
