// A folder of S-57 cells into a chart data folder: the same bytes every time, one bad file reported while the
// others compile, and the catalogue and chart-set tables beside the cells.
#include "tools/cell-compiler/ChartFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/tools/cellcompiler/CompilerFixture.h"
#include "tools/cell-compiler/S57Source.h"

namespace Velkor::CompilerTest {
namespace {

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Compile(const std::string& cell)
{
    CompilerSetup::Get();
    Compiler::S57Dataset dataset;
    std::string error;
    EXPECT_TRUE(Compiler::ReadS57Dataset(Chart1Source(cell), dataset, error)) << error;
    Compiler::CompiledCell compiled;
    Compiler::CellReport report;
    EXPECT_TRUE(Compiler::CompileCell(dataset, CompilerSetup::Get().Context(), compiled, report));
    return compiled.bytes;
}

TEST(ChartFolder, ACellCompiledTwiceGivesTheSameBytes)
{
    for (const std::string cell : {"AA4C1XMS", "AA5C1HIO"}) {
        SCOPED_TRACE(cell);
        const std::vector<uint8_t> first = Compile(cell);
        const std::vector<uint8_t> second = Compile(cell);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first == second);
        // And the same as the build's compiler program wrote.
        EXPECT_TRUE(first == FileBytes(Chart1Compiled(cell)));
    }
}

TEST(ChartFolder, AnUnreadableCellIsReportedAndTheOthersCompile)
{
    CompilerSetup::Get();
    TestSupport::TempDir source, output;
    for (const std::string cell : {"AA5C1AB1", "AA5C1AB2"}) {
        std::filesystem::create_symlink(Chart1Source(cell), source.Join(cell + ".000"));
    }
    source.WriteFile("AA5BROKEN.000", "this is not an ISO 8211 file");
    source.WriteFile("README.txt", "not a cell");

    Compiler::FolderReport report;
    EXPECT_FALSE(Compiler::CompileChartFolder(source.Path(), output.Path(), CompilerSetup::Get().Context(), report));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_NE(report.failures[0].find("AA5BROKEN.000: the S-57 driver cannot open it"), std::string::npos)
        << report.failures[0];
    EXPECT_TRUE(report.errors.empty());
    ASSERT_EQ(report.cells.size(), 2u);

    // The two good cells, the same as the build's, and a catalogue of them.
    for (const std::string cell : {"AA5C1AB1", "AA5C1AB2"}) {
        EXPECT_TRUE(FileBytes(output.Join(cell + ".znc")) == FileBytes(Chart1Compiled(cell))) << cell;
    }
    EXPECT_FALSE(std::filesystem::exists(output.Join("AA5BROKEN.znc")));
    const std::vector<uint8_t> catalogue = FileBytes(output.Join("cells.cat"));
    ASSERT_GE(catalogue.size(), 12u);
    EXPECT_EQ(std::string(catalogue.begin(), catalogue.begin() + 4), std::string("CAT\0", 4));
    EXPECT_EQ(catalogue[8], 2);  // two records
    // The tables of the chart set, without entries.
    EXPECT_EQ(FileBytes(output.Join("global.smc")), (std::vector<uint8_t>{'S', 'M', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(FileBytes(output.Join("global.ftb")),
              (std::vector<uint8_t>{'F', 'T', 'B', 0, 0x43, 0xC8, 0x33, 0x01, 0, 0, 0, 0,
                                    0,   0,   0,   0, 0,    0,    0,    0,    0, 0, 0, 0}));
}

TEST(ChartFolder, TheCatalogueEntryTellsTheCellsUsageScaleAndExtent)
{
    Compiler::S57Dataset dataset;
    std::string error;
    CompilerSetup::Get();
    ASSERT_TRUE(Compiler::ReadS57Dataset(Chart1Source("AA5C1AB1"), dataset, error)) << error;
    Compiler::CompiledCell compiled;
    Compiler::CellReport report;
    ASSERT_TRUE(Compiler::CompileCell(dataset, CompilerSetup::Get().Context(), compiled, report));
    const Writers::CatalogRecord& entry = compiled.catalog;
    EXPECT_EQ(entry.name, "AA5C1AB1");
    EXPECT_EQ(entry.kind, 0);
    EXPECT_EQ(entry.usageBand, 5);  // DSID INTU: harbour
    EXPECT_EQ(entry.compilationScale, 14000u);
    ZNCFile cell;
    ASSERT_TRUE(cell.Open(Chart1Compiled("AA5C1AB1")));
    EXPECT_EQ(cell.Extent(), (std::array<double, 4>{entry.x1, entry.y1, entry.x2, entry.y2}));
    EXPECT_EQ(cell.DateStamp(), 20170811);  // issued 2013-08-27, stamped to carry its reference block
    EXPECT_EQ(cell.Header52(), 14000);
    EXPECT_TRUE(report.problems.empty());
}

}  // namespace
}  // namespace Velkor::CompilerTest
