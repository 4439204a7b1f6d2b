// The chart cell preferred at a world point: order, compilation scale, usage band, name, catalogue order; only chart
// cells whose extent holds the point, borders included.
#include "overlays/ChartCellAtPoint.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/ChartSet.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor {
namespace {

// Checks which chart cell is chosen at a world point, at two levels. A table of in-memory entries
// goes straight to PreferredCellAt, then a catalogue written to a temporary directory is loaded
// into a ChartSet and queried through FindChartCellAtPoint. Entry builds the table's rows; its
// defaults, a Cell covering 0 to 100 on both axes, let a row spell out only what it tests.
CatalogCell Entry(std::string name, int32_t order, uint32_t scale, uint8_t band,
                  CatalogEntryKind kind = CatalogEntryKind::Cell, DoubleRect extent = {0, 0, 100, 100})
{
    CatalogCell cell;
    cell.Name = std::move(name);
    cell.Order = order;
    cell.CompilationScale = scale;
    cell.UsageBand = band;
    cell.Kind = kind;
    cell.Extent = extent;
    return cell;
}

TEST(ChartCellAtPoint, ThePreferredCellFollowsOrderScaleBandAndName)
{
    struct Case {
        const char* what;
        std::vector<CatalogCell> entries;
        double x, y;
        int expected;  // index into entries, -1 for none
    };
    // Negative orders rank as equal: in the first row -1 does not beat -5, so scale 20000 wins
    // over 50000 and index 1 is expected. The data source row gives B the better order, scale and
    // band, so only its kind can rule it out.
    const Case cases[] = {
        {"two negative orders tie: the smaller scale wins",
         {Entry("A", -1, 50000, 1), Entry("B", -5, 20000, 1)},
         50,
         50,
         1},
        {"a higher order beats a smaller scale", {Entry("A", 3, 50000, 1), Entry("B", -1, 20000, 1)}, 50, 50, 0},
        {"on equal scale the larger usage band", {Entry("A", 2, 20000, 5), Entry("B", 2, 20000, 3)}, 50, 50, 0},
        {"then the larger name", {Entry("A", -1, 20000, 3), Entry("B", -1, 20000, 3)}, 50, 50, 1},
        {"a full tie keeps the earlier entry", {Entry("A", -1, 20000, 3), Entry("A", -2, 20000, 3)}, 50, 50, 0},
        {"a data source covering the point is ignored",
         {Entry("A", -1, 50000, 1), Entry("B", 9, 1000, 6, CatalogEntryKind::DataSource)},
         50,
         50,
         0},
        {"a point on the border is inside",
         {Entry("A", -1, 50000, 1, CatalogEntryKind::Cell, {0, 0, 100, 100})},
         100,
         0,
         0},
        {"a point outside every extent", {Entry("A", -1, 50000, 1)}, 100.5, 50, -1},
        {"no entries", {}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        std::vector<const CatalogCell*> pointers;
        for (const CatalogCell& entry : c.entries) {
            pointers.push_back(&entry);
        }
        const CatalogCell* best = PreferredCellAt(pointers, c.x, c.y);
        if (c.expected < 0) {
            EXPECT_EQ(best, nullptr) << c.what;
        } else {
            // Compares addresses, not names, because both entries of the full tie row are called
            // "A".
            EXPECT_EQ(best, pointers[static_cast<size_t>(c.expected)]) << c.what;
        }
    }
}

TEST(ChartCellAtPoint, TheChartSetsCatalogueIsSearchedAndNoChartSetGivesNoCell)
{
    EXPECT_FALSE(FindChartCellAtPoint(nullptr, 0.0, 0.0).has_value());

    TestSupport::TempDir dir;
    Writers::CatalogFile catalogue;
    Writers::CatalogRecord coarse;
    coarse.name = "COARSE";
    coarse.x2 = coarse.y2 = 1000.0;
    coarse.compilationScale = 90000;
    // Copied after the coarse record is filled in, so the two differ only in name, extent and
    // scale.
    Writers::CatalogRecord harbour = coarse;
    harbour.name = "HARBOUR";
    harbour.x1 = harbour.y1 = 400.0;
    harbour.x2 = harbour.y2 = 600.0;
    harbour.compilationScale = 8000;
    catalogue.records = {coarse, harbour};
    ASSERT_TRUE(Writers::WriteCatalogFile(dir.Join("cells.cat"), catalogue));
    ChartSet chartSet(dir.Path());
    // Stops the test on a failed load, since the lookups below dereference their results
    // unchecked.
    ASSERT_TRUE(chartSet.LoadCatalogFile());
    // Both extents hold (500, 500), so scale 8000 beats 90000; (100, 100) lies outside the
    // harbour's 400 to 600, which leaves the coarse cell.
    EXPECT_EQ(FindChartCellAtPoint(&chartSet, 500.0, 500.0)->Name, "HARBOUR");
    EXPECT_EQ(FindChartCellAtPoint(&chartSet, 100.0, 100.0)->Name, "COARSE");
    EXPECT_FALSE(FindChartCellAtPoint(&chartSet, 2000.0, 100.0).has_value());
}

}  // namespace
}  // namespace Velkor
