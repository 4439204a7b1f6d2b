// The compiled Chart 1 folder as the program opens it: the chart set loads its catalogue, selects the cells of a
// view in drawing order, and opens them.
#include <gtest/gtest.h>

#include "base/ViewTransform.h"
#include "chart/CellCatalog.h"
#include "chart/ChartSet.h"
#include "tests/tools/cellcompiler/CompilerFixture.h"

// The cell store of the chart set opens the cells; the tests below need it.
#if __has_include("chart/CellStore.h")
#include <filesystem>

#include "chart/CellStore.h"
#include "chart/ChartSetTables.h"
#include "tests/support/writers/ChartSetTablesWriter.h"
#define HELMWARD_CHART_SET_OPENS_CELLS 1
#endif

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

#ifdef HELMWARD_CHART_SET_OPENS_CELLS
TEST(Chart1ChartSet, EveryCellOpensThroughTheChartSetWithItsTables)
{
    ChartSet chartSet(HELMWARD_CHART1_DIR);
    ASSERT_TRUE(chartSet.LoadCatalogFile());
    ChartSet::CellLock lock = chartSet.LockCells();
    for (const auto& [name, entry] : chartSet.Cells()) {
        ZNCFile* cell = lock.OpenCellFile(*entry);
        ASSERT_NE(cell, nullptr) << name;
        EXPECT_GT(cell->GroupCount(), 0) << name;
        EXPECT_EQ(cell->Suppressed(), nullptr) << name << ": tables without entries hide nothing";
    }
    const CellStore* store = chartSet.CellStoreIfMade();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->ScaleTableError(), TableLoadError::None);
    EXPECT_EQ(store->FeatureTableError(), TableLoadError::None);
    EXPECT_EQ(store->UsedNames().size(), Chart1Cells().size());
}

TEST(Chart1ChartSet, AFeatureTableHidesACompiledFeatureByItsKey)
{
    // The compiled folder with a "global.ftb" that hides the lateral buoy 987133168/265 of the overview.
    TestSupport::TempDir folder;
    for (const std::string& name : Chart1Cells()) {
        std::filesystem::create_symlink(Chart1Compiled(name), folder.Join(name + ".znc"));
    }
    std::filesystem::create_symlink(std::string(HELMWARD_CHART1_DIR) + "/cells.cat", folder.Join("cells.cat"));
    Writers::FeatureTableFile tables;
    Writers::FeatureKeyRecord hidden;
    hidden.key = {static_cast<int32_t>(987133168u), 265, 1810};
    tables.points.push_back(hidden);
    ASSERT_TRUE(Writers::WriteFeatureTableFile(folder.Join("global.ftb"), tables));

    ChartSet chartSet(folder.Path());
    ASSERT_TRUE(chartSet.LoadCatalogFile());
    ChartSet::CellLock lock = chartSet.LockCells();
    const CatalogCell* overview = chartSet.FindCell("AA4C1XMS");
    ASSERT_NE(overview, nullptr);
    ZNCFile* cell = lock.OpenCellFile(*overview);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->Suppressed(), nullptr);
    const References references = ReadReferences(Chart1Compiled("AA4C1XMS"));
    const int32_t record = references.points.at(Key{987133168u, 265, 1810});
    EXPECT_EQ(cell->Suppressed()->points, (std::unordered_set<int32_t>{record}));
}
#endif

}  // namespace
}  // namespace Velkor::CompilerTest
