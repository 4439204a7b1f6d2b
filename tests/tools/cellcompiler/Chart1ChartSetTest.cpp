// The compiled Chart 1 folder as the program opens it: the chart set loads its catalogue, selects the cells of a
// view in drawing order, and opens them.
#include <gtest/gtest.h>

#include "base/ViewTransform.h"
#include "chart/CellCatalog.h"
#include "chart/ChartSet.h"
#include "tests/tools/cellcompiler/CompilerFixture.h"

namespace Velkor::CompilerTest {
namespace {

TEST(Chart1ChartSet, TheCatalogueLoadsAndAViewSelectsItsCells)
{
    ChartSet chartSet(HELMWARD_CHART1_DIR);
    ASSERT_TRUE(chartSet.LoadCatalogFile());
    EXPECT_EQ(chartSet.ProjectionKind(), CatalogProjection::Wgs84);
    ASSERT_EQ(chartSet.Cells().size(), Chart1Cells().size());
    for (const std::string& name : Chart1Cells()) {
        const CatalogCell* entry = chartSet.FindCell(name);
        ASSERT_NE(entry, nullptr) << name;
        ZNCFile cell;
        ASSERT_TRUE(cell.Open(Chart1Compiled(name)));
        EXPECT_EQ(entry->Extent, (DoubleRect{cell.Extent()[0], cell.Extent()[1], cell.Extent()[2], cell.Extent()[3]}));
    }

    // A view of the harbour cell AA5C1AB1 at about its compilation scale (1:14000): the overview below, the cell
    // itself drawn last (most detailed).
    const CatalogCell* harbour = chartSet.FindCell("AA5C1AB1");
    ASSERT_NE(harbour, nullptr);
    EXPECT_EQ(harbour->UsageBand, 5);
    ViewTransform view;
    view.width = 800;
    view.height = 800;
    view.FitRect(harbour->Extent, 1.0);
    std::vector<const CatalogCell*> cells;
    chartSet.SelectCellsForView(view, 0.25f, cells);
    std::vector<std::string> names;
    for (const CatalogCell* cell : cells) {
        names.push_back(cell->Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"AA4C1XMS", "AA5C1AB1"}));
}

}  // namespace
}  // namespace Velkor::CompilerTest
