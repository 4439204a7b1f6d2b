// The view and tile passes over the compiled ECDIS Chart 1 folder with the program's built-in presentation library,
// drawn through the recording painters, 0.25 mm per pixel. Two views: the depths and hazards cell AA5C1HIO at its
// compilation scale 1:14000, with the general cell AA4C1XMS under it, and the buoys, lights and restricted areas in
// the south of AA4C1XMS at about 1:56000; each a 768-pixel square view and the nine 384-pixel tiles of the grid that
// meet it. The logs are compared with the golden texts in data/; they are drawn with the conditional procedures the
// program holds, every date shown.
//
// After a deliberate change rewrite them with
//   HELMWARD_UPDATE_GOLDEN=1 build-test/tests/render/chart1/test_render_chart1
// and read the difference before committing it.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "chart/ChartSet.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"
#include "render/ChartPasses.h"
#include "tests/support/portrayal/RecordingPainters.h"

namespace Velkor {
namespace {

using namespace TestSupport;

constexpr int32_t kViewSize = 768;
constexpr int32_t kTile = 384;

class Chart1PassesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeChartEngineGlobals();
        PresentationLibraryHooks hooks;
        hooks.createPainters = [this](const PresentationLibrary& library) {
            log_ = InstallRecordingPainters(library, 0.25f);
            return log_ != nullptr;
        };
        AddPortrayalHooks(hooks);
        LoadPresentationLibrary(hooks);
        ASSERT_TRUE(PresentationLibraryLoaded());
        ASSERT_TRUE(CreateDrawItemPool());
        savedPixelSize_ = PixelSizeMm();
        StorePixelSizeMm(0.25f);
        ASSERT_TRUE(chartSet_.LoadCatalogFile());
        // Many Chart 1 features carry dates long past; the panels show them all.
        CurrentPortrayalSettings().ShowAllDates = true;
    }
    void TearDown() override
    {
        StorePixelSizeMm(savedPixelSize_);
        FirstPassDrawList().Clear();
        SecondPassDrawList().Clear();
        PortrayalRecordPool::Instance().Clear();
        FreeChartEngineGlobals();
        DestroyDrawItemPool();
        InitPortrayalSettings(CurrentPortrayalSettings());
    }

    // The view pass and the four tiles of a view centred on the cell, as one text.
    // The view pass and the tiles of a view centred on a world point (metres) at a number of metres per pixel.
    std::string Dump(const char* name, double cx, double cy, double metresPerPixel, ChartSetPassSource& source)
    {
        ChartPassView view;
        ViewTransform& transform = view.transform;
        transform.snapToWorldWidth = false;
        transform.width = kViewSize;
        transform.height = kViewSize;
        transform.scale = 1.0 / metresPerPixel;
        transform.SetCenter(cx, cy);
        view.showOutlines = true;
        view.showOutlineNames = true;
        std::ostringstream out;
        log_->Clear();
        DrawChartViewPass(source, view, nullptr);
        out << "view of " << name << "\n" << log_->Text();
        const int32_t firstColumn = static_cast<int32_t>(std::floor(-transform.offsetX / kTile));
        const int32_t firstRow = static_cast<int32_t>(std::floor(transform.offsetY / kTile)) + 1;
        for (int32_t row = firstRow; row > firstRow - 3; --row) {
            for (int32_t column = firstColumn; column < firstColumn + 3; ++column) {
                log_->Clear();
                const bool drawn = DrawChartTilePass(source, transform, nullptr, column, row, 0, kTile);
                out << "tile " << column << "," << row << (drawn ? " drawn" : " empty") << "\n" << log_->Text();
            }
        }
        return out.str();
    }

    void CompareWithGolden(const std::string& actual, const std::string& name)
    {
        const std::string path = std::string(HELMWARD_TEST_DATA_DIR) + "/" + name;
        const char* update = std::getenv("HELMWARD_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1") {
            std::ofstream(path, std::ios::binary) << actual;
        }
        std::ifstream file(path, std::ios::binary);
        std::stringstream expected;
        expected << file.rdbuf();
        EXPECT_EQ(actual, expected.str()) << "golden file: " << path;
    }

    ChartSet chartSet_{HELMWARD_CHART1_DIR};
    std::shared_ptr<PainterCallLog> log_;
    float savedPixelSize_ = 0.2f;
};

TEST_F(Chart1PassesTest, DepthsAndHazards)
{
    ChartSetPassSource source(chartSet_);
    // 1:14000 at 0.25 mm per pixel is 3.5 m per pixel at the equator; the cells lie near 15 degrees north.
    const CatalogCell* cell = chartSet_.FindCell("AA5C1HIO");
    ASSERT_NE(cell, nullptr);
    const std::string actual = Dump("AA5C1HIO", (cell->Extent.x1 + cell->Extent.x2) / 2.0,
                                    (cell->Extent.y1 + cell->Extent.y2) / 2.0, 3.5, source);
    EXPECT_NE(actual.find("tile"), std::string::npos);
    EXPECT_EQ(source.OpenCounts().count("AA5C1HIO"), 1u);
    CompareWithGolden(actual, "view-AA5C1HIO.txt");
}

TEST_F(Chart1PassesTest, LightsBuoysAndRestrictedAreas)
{
    ChartSetPassSource source(chartSet_);
    // The aids to navigation and restricted areas in the south of the general cell, about 1:56000.
    const std::string actual = Dump("AA4C1XMS south", -565900.0, 1683900.0, 14.0, source);
    EXPECT_EQ(source.OpenCounts().count("AA4C1XMS"), 1u);
    CompareWithGolden(actual, "view-AA4C1XMS-south.txt");
}

}  // namespace
}  // namespace Velkor
