// The catalogue's quadtree (placement of entries, walks), the drawing order, IsCellSkipped and ClassifyChartFile.
#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "chart/CellCatalog.h"

namespace Velkor {
namespace {

CatalogCell Cell(const std::string& name, DoubleRect extent)
{
    CatalogCell cell;
    cell.Name = name;
    cell.Extent = extent;
    return cell;
}

std::vector<const CatalogCell*> Pointers(const std::deque<CatalogCell>& cells)
{
    std::vector<const CatalogCell*> out;
    for (const CatalogCell& cell : cells) {
        out.push_back(&cell);
    }
    return out;
}

std::vector<std::string> Names(const std::vector<const CatalogCell*>& cells)
{
    std::vector<std::string> names;
    for (const CatalogCell* cell : cells) {
        names.push_back(cell->Name);
    }
    return names;
}

// Every node's box is the union of the entries below it, a node holds at most 16 entries, and every entry appears
// once. Returns the number of entries found.
size_t CheckNode(const CellCatalog& node, std::multiset<const CatalogCell*>& seen)
{
    EXPECT_LE(node.Items().size(), CellCatalog::kNodeCapacity);
    DoubleRect box{1e300, 1e300, -1e300, -1e300};
    size_t count = 0;
    auto grow = [&box](const DoubleRect& r) {
        box = {std::min(box.x1, r.x1), std::min(box.y1, r.y1), std::max(box.x2, r.x2), std::max(box.y2, r.y2)};
    };
    for (const CatalogCell* cell : node.Items()) {
        seen.insert(cell);
        grow(cell->Extent);
        ++count;
    }
    for (int i = 0; i < 4; ++i) {
        if (const CellCatalog* child = node.Child(i)) {
            EXPECT_TRUE(
                child->Items().size() + (child->Child(0) || child->Child(1) || child->Child(2) || child->Child(3)) > 0);
            count += CheckNode(*child, seen);
            grow(child->Box());
        }
    }
    EXPECT_EQ(node.Box(), box);
    return count;
}

TEST(CellCatalogTree, EntriesGoToTheQuadrantTheyLieIn)
{
    // The first entry spans the box 0..100, so the centre is 50, 50.
    std::deque<CatalogCell> cells = {
        Cell("root", {0, 0, 100, 100}),
        Cell("q3", {10, 10, 20, 20}),
        Cell("q4", {60, 10, 70, 20}),
        Cell("q2", {10, 60, 20, 70}),
        Cell("q1", {60, 60, 70, 70}),
        Cell("q3-edge", {0, 0, 49.9, 49.9}),
        Cell("touches-centre-x", {40, 10, 50, 20}),  // x2 = cx: not below the centre line
        Cell("starts-at-centre", {50, 10, 60, 20}),  // x1 = cx: quadrant 4
        Cell("q1-corner", {50, 50, 100, 100}),
        Cell("crosses-y", {60, 40, 70, 60}),
    };
    CellCatalog root;
    root.Insert(20.0, 20.0, Pointers(cells));
    EXPECT_EQ(root.Box(), (DoubleRect{0, 0, 100, 100}));
    EXPECT_EQ(Names(root.Items()), (std::vector<std::string>{"root", "touches-centre-x", "crosses-y"}));
    // Child 1 spans 50..100 and splits again about 75, 75: "q1" lies in its third quadrant.
    const CellCatalog* child1 = root.Child(0);
    ASSERT_NE(child1, nullptr);
    EXPECT_EQ(child1->Box(), (DoubleRect{50, 50, 100, 100}));
    EXPECT_EQ(Names(child1->Items()), (std::vector<std::string>{"q1-corner"}));
    ASSERT_NE(child1->Child(2), nullptr);
    EXPECT_EQ(Names(child1->Child(2)->Items()), (std::vector<std::string>{"q1"}));
    // Child 2 holds one entry of 10 by 10, below the minimum size.
    ASSERT_NE(root.Child(1), nullptr);
    EXPECT_EQ(Names(root.Child(1)->Items()), (std::vector<std::string>{"q2"}));
    EXPECT_EQ(root.Child(1)->Box(), (DoubleRect{10, 60, 20, 70}));
    // Child 3 is the union of its two entries and splits about 24.95.
    const CellCatalog* child3 = root.Child(2);
    ASSERT_NE(child3, nullptr);
    EXPECT_EQ(child3->Box(), (DoubleRect{0, 0, 49.9, 49.9}));
    EXPECT_EQ(Names(child3->Items()), (std::vector<std::string>{"q3-edge"}));
    ASSERT_NE(child3->Child(2), nullptr);
    EXPECT_EQ(Names(child3->Child(2)->Items()), (std::vector<std::string>{"q3"}));
    // Child 4 is 20 by 10, at the minimum size: both entries stay in it.
    ASSERT_NE(root.Child(3), nullptr);
    EXPECT_EQ(root.Child(3)->Box(), (DoubleRect{50, 10, 70, 20}));
    EXPECT_EQ(Names(root.Child(3)->Items()), (std::vector<std::string>{"q4", "starts-at-centre"}));
    EXPECT_EQ(root.Child(3)->Child(0), nullptr);

    // Walk order: the node's items, then children 1 to 4 depth-first.
    std::vector<const CatalogCell*> out;
    root.CollectInRect({-1, -1, 101, 101}, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"root", "touches-centre-x", "crosses-y", "q1-corner", "q1", "q2",
                                                    "q3-edge", "q3", "q4", "starts-at-centre"}));
}

TEST(CellCatalogTree, SeventeenthCrossingEntryGoesByItsCentre)
{
    std::deque<CatalogCell> cells;
    for (int i = 0; i < 16; ++i) {
        cells.push_back(Cell("keep" + std::to_string(i), {0, 0, 100, 100}));
    }
    cells.push_back(Cell("lower-left", {10, 10, 60, 60}));   // centre 35, 35: child 3
    cells.push_back(Cell("lower-right", {45, 10, 90, 60}));  // centre 67.5, 35: child 4
    cells.push_back(Cell("upper-left", {10, 45, 60, 90}));   // centre 35, 67.5: child 2
    cells.push_back(Cell("upper-right", {40, 40, 60, 60}));  // centre on the centre: child 1
    CellCatalog root;
    root.Insert(20.0, 20.0, Pointers(cells));
    EXPECT_EQ(root.Items().size(), 16u);
    ASSERT_TRUE(root.Child(0) && root.Child(1) && root.Child(2) && root.Child(3));
    EXPECT_EQ(Names(root.Child(0)->Items()), (std::vector<std::string>{"upper-right"}));
    EXPECT_EQ(Names(root.Child(1)->Items()), (std::vector<std::string>{"upper-left"}));
    EXPECT_EQ(Names(root.Child(2)->Items()), (std::vector<std::string>{"lower-left"}));
    EXPECT_EQ(Names(root.Child(3)->Items()), (std::vector<std::string>{"lower-right"}));
    // Child boxes are the unions of their entries and overlap the quadrants.
    EXPECT_EQ(root.Child(2)->Box(), (DoubleRect{10, 10, 60, 60}));
}

TEST(CellCatalogTree, NodeAtMinimumSizeKeepsSixteenThenSpillsByCentre)
{
    // Twenty small entries in a box below the minimum size: no quadrant test, 16 stay, the rest go by centre.
    std::deque<CatalogCell> cells;
    for (int i = 0; i < 20; ++i) {
        const double x = (i % 2) * 6.0;
        cells.push_back(Cell("e" + std::to_string(i), {x, 0, x + 4, 4}));
    }
    CellCatalog root;
    root.Insert(20.0, 20.0, Pointers(cells));
    EXPECT_EQ(root.Box(), (DoubleRect{0, 0, 10, 4}));
    EXPECT_EQ(root.Items().size(), 16u);
    // e16 and e18 (centre x 2 < 5, centre y 2 = cy) go to child 2; e17 and e19 (centre x 8) to child 1.
    ASSERT_NE(root.Child(1), nullptr);
    EXPECT_EQ(Names(root.Child(1)->Items()), (std::vector<std::string>{"e16", "e18"}));
    ASSERT_NE(root.Child(0), nullptr);
    EXPECT_EQ(Names(root.Child(0)->Items()), (std::vector<std::string>{"e17", "e19"}));
    EXPECT_EQ(root.Child(2), nullptr);
    EXPECT_EQ(root.Child(3), nullptr);
}

TEST(CellCatalogTree, ManyEqualExtentsBuildWalkAndFreeWithoutDeepRecursion)
{
    // 20,000 entries of one extent make a chain of 1,250 nodes.
    const CatalogCell cell = Cell("same", {0, 0, 1, 1});
    const size_t count = 20000;
    auto root = std::make_unique<CellCatalog>();
    root->Insert(0.2, 0.2, std::vector<const CatalogCell*>(count, &cell));
    size_t depth = 0;
    for (const CellCatalog* node = root.get(); node != nullptr; node = node->Child(0)) {
        ++depth;
    }
    EXPECT_EQ(depth, count / CellCatalog::kNodeCapacity);
    std::vector<const CatalogCell*> out;
    root->CollectInRect({0.5, 0.5, 2, 2}, out);
    EXPECT_EQ(out.size(), count);
    root.reset();
}

TEST(CellCatalogTree, RandomTreesHoldEveryEntryOnceUnderUnionBoxes)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> position(-1e6, 1e6);
    std::uniform_real_distribution<double> size(0.0, 2e5);
    for (int round = 0; round < 20; ++round) {
        std::deque<CatalogCell> cells;
        const int count = 1 + round * 37;
        for (int i = 0; i < count; ++i) {
            const double x = position(random);
            const double y = position(random);
            cells.push_back(Cell(std::to_string(i), {x, y, x + size(random), y + size(random)}));
        }
        std::vector<const CatalogCell*> entries = Pointers(cells);
        CellCatalog root;
        root.Insert(2e5, 2e5, entries);
        std::multiset<const CatalogCell*> seen;
        EXPECT_EQ(CheckNode(root, seen), cells.size());
        EXPECT_EQ(seen, std::multiset<const CatalogCell*>(entries.begin(), entries.end()));

        // CollectInRect finds exactly the entries that truly overlap a rectangle, and keeps what out held.
        for (int q = 0; q < 20; ++q) {
            const double x = position(random);
            const double y = position(random);
            const DoubleRect rect{x, y, x + size(random) * 3, y + size(random) * 3};
            std::vector<const CatalogCell*> out{nullptr};
            root.CollectInRect(rect, out);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.front(), nullptr);
            std::set<const CatalogCell*> found(out.begin() + 1, out.end());
            EXPECT_EQ(found.size(), out.size() - 1);
            std::set<const CatalogCell*> expected;
            for (const CatalogCell& cell : cells) {
                const DoubleRect& e = cell.Extent;
                if (!(e.x1 >= rect.x2 || rect.x1 >= e.x2 || e.y1 >= rect.y2 || rect.y1 >= e.y2)) {
                    expected.insert(&cell);
                }
            }
            EXPECT_EQ(found, expected);
        }
    }
}

TEST(CellCatalogTree, TouchingIsNotOverlapping)
{
    std::deque<CatalogCell> cells = {
        Cell("left", {-10, 0, 0, 10}),  Cell("right", {10, 0, 20, 10}), Cell("below", {0, -10, 10, 0}),
        Cell("above", {0, 10, 10, 20}), Cell("corner", {-5, -5, 0, 0}), Cell("in-left", {-10, 0, 0.001, 10}),
        Cell("inside", {2, 2, 3, 3}),   Cell("point-in", {5, 5, 5, 5}), Cell("covering", {-100, -100, 100, 100}),
    };
    CellCatalog root;
    root.Insert(40, 40, Pointers(cells));
    std::vector<const CatalogCell*> out;
    root.CollectInRect({0, 0, 10, 10}, out);
    std::vector<std::string> names = Names(out);
    std::sort(names.begin(), names.end());
    // A zero-size entry strictly inside the rectangle counts; one on its border would not.
    EXPECT_EQ(names, (std::vector<std::string>{"covering", "in-left", "inside", "point-in"}));
    out.clear();
    root.CollectInRect({std::nan(""), 0, 10, 10}, out);
    EXPECT_TRUE(out.empty());
}

TEST(CellCatalogTree, ClearEmptiesTheNode)
{
    std::deque<CatalogCell> cells;
    for (int i = 0; i < 40; ++i) {
        cells.push_back(Cell(std::to_string(i), {i * 1.0, 0, i + 1.0, 1}));
    }
    CellCatalog root;
    root.Insert(1, 1, Pointers(cells));
    ASSERT_NE(root.Child(0), nullptr);
    root.Clear();
    EXPECT_EQ(root.Box(), DoubleRect{});
    EXPECT_TRUE(root.Items().empty());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(root.Child(i), nullptr);
    }
}

TEST(CellCatalogOrder, KeysDecideInTheirOrder)
{
    auto make = [](const std::string& name, int32_t order, uint32_t scale, uint8_t band, uint8_t kind) {
        CatalogCell cell;
        cell.Name = name;
        cell.Order = order;
        cell.CompilationScale = scale;
        cell.UsageBand = band;
        cell.Kind = static_cast<CatalogEntryKind>(kind);
        return cell;
    };
    struct Case {
        const char* what;
        CatalogCell a;
        CatalogCell b;
        bool aFirst;
        bool bFirst;
    };
    const Case cases[] = {
        {"-5 and -1 tie on order, scale decides", make("a", -5, 100, 1, 0), make("b", -1, 200, 1, 0), false, true},
        {"-1 and -7 tie, name decides", make("a", -1, 100, 1, 0), make("b", -7, 100, 1, 0), true, false},
        {"order 0 after none", make("z", -1, 1, 9, 1), make("a", 0, 900, 0, 0), true, false},
        {"ranks ascending", make("a", 2, 900, 0, 0), make("b", 1, 1, 9, 1), false, true},
        {"larger scale first", make("a", -1, 50000, 1, 0), make("b", -1, 50001, 1, 0), false, true},
        {"scale compared unsigned", make("a", -1, 3000000000u, 1, 0), make("b", -1, 1, 1, 0), true, false},
        {"smaller band first", make("a", -1, 100, 4, 0), make("b", -1, 100, 3, 0), false, true},
        {"cell before data source", make("a", -1, 100, 3, 1), make("b", -1, 100, 3, 0), false, true},
        {"kind 2 after data source", make("a", -1, 100, 3, 2), make("b", -1, 100, 3, 1), false, true},
        {"names byte-wise", make("a", -1, 100, 3, 0), make("B", -1, 100, 3, 0), false, true},
        {"high bytes after ASCII", make("\xC3\xA9", -1, 100, 3, 0), make("z", -1, 100, 3, 0), false, true},
        {"same entry", make("a", -1, 100, 3, 0), make("a", -1, 100, 3, 0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CellCatalog::CompareCells(&c.a, &c.b), c.aFirst);
        EXPECT_EQ(CellCatalog::CompareCells(&c.b, &c.a), c.bFirst);
    }
}

TEST(CellCatalogSkip, HiddenOrNamedEntriesAreSkipped)
{
    const std::set<std::string> skipped = {"SKIPME", "x\xC3\xA9"};
    CatalogCell plain = Cell("plain", {});
    CatalogCell hidden = Cell("hidden", {});
    hidden.Hidden = 3;
    CatalogCell named = Cell("SKIPME", {});
    CatalogCell otherCase = Cell("skipme", {});
    CatalogCell bytes = Cell("x\xC3\xA9", {});
    EXPECT_FALSE(IsCellSkipped(nullptr, skipped));
    EXPECT_FALSE(IsCellSkipped(&plain, skipped));
    EXPECT_TRUE(IsCellSkipped(&hidden, skipped));
    EXPECT_TRUE(IsCellSkipped(&hidden, {}));
    EXPECT_TRUE(IsCellSkipped(&named, skipped));
    EXPECT_FALSE(IsCellSkipped(&named, {}));
    EXPECT_FALSE(IsCellSkipped(&otherCase, skipped));
    EXPECT_TRUE(IsCellSkipped(&bytes, skipped));
}

TEST(ChartFileKinds, ClassifiesByWholeNameOrLowerCaseExtension)
{
    struct Case {
        std::string name;
        ChartFileKind kind;
        const char* stem;
    };
    const Case cases[] = {
        {"cells.cat", ChartFileKind::Catalog, ""},
        {"global.smc", ChartFileKind::ScaleTableFile, ""},
        {"global.ftb", ChartFileKind::FeatureTableFile, ""},
        {"CELLS.CAT", ChartFileKind::Other, ""},
        {"Global.smc", ChartFileKind::Other, ""},
        {"data/cells.cat", ChartFileKind::Other, ""},
        {"other.cat", ChartFileKind::Other, ""},
        {"GB5X01SW.znc", ChartFileKind::Cell, "GB5X01SW"},
        {"harbour.zde", ChartFileKind::DataSource, "harbour"},
        {"a.ZNC", ChartFileKind::Other, ""},
        {"a.Zde", ChartFileKind::Other, ""},
        {".znc", ChartFileKind::Other, ""},
        {"dir/.zde", ChartFileKind::Other, ""},
        {"C:.znc", ChartFileKind::Other, ""},
        {"cell.001.znc", ChartFileKind::Cell, "cell.001"},
        {"C:\\data\\cell.001.znc", ChartFileKind::Cell, "cell.001"},
        {"C:cell.znc", ChartFileKind::Cell, "cell"},
        {"a/b\\c.zde", ChartFileKind::DataSource, "c"},
        {".hidden.znc", ChartFileKind::Cell, ".hidden"},
        {"cell.znc.bak", ChartFileKind::Other, ""},
        {"cell.znc/", ChartFileKind::Other, ""},
        {"dir.znc/cell", ChartFileKind::Other, ""},
        {"cell.", ChartFileKind::Other, ""},
        {"cell", ChartFileKind::Other, ""},
        {"", ChartFileKind::Other, ""},
        {std::string("a\0b.znc", 7), ChartFileKind::Other, ""},
        {std::string("cells.cat\0", 10), ChartFileKind::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stem = "previous";
        EXPECT_EQ(ClassifyChartFile(c.name, stem), c.kind);
        EXPECT_EQ(stem, c.stem);
    }
}

}  // namespace
}  // namespace Velkor
