// The test reports of the overlays' hooks (app/TestReports.h): each load of the cloud space's notice or correction
// list through the hooks reports the list and its count, and a call that loads nothing reports nothing.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/TestReports.h"
#include "chart/EngineServices.h"
#include "overlays/OverlayServices.h"
#include "tests/chart/ChartSetFakes.h"
#include "tests/overlays/support/OverlayListStores.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/RouteListWriter.h"

namespace Velkor {
namespace {

Writers::RouteListRow ListRow(int32_t order, int32_t prim)
{
    Writers::RouteListRow row;
    row.order = order;
    row.prim = prim;
    row.geometry = Writers::PackRouteGeometry({{1000 * order, 0}, {1000 * order + 500, 800}});
    return row;
}

// The stores, the working folder and the report sink are process-wide: each test gives them back as it found them.
class SpaceListReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::ClearOverlayListStores();
        SetTestReportSink([this](std::string_view report) { reports.emplace_back(report); });
    }
    void TearDown() override
    {
        SetTestReportSink(nullptr);
        TestSupport::ClearOverlayListStores();
        SetWorkingFolder({});
    }

    std::vector<std::string> reports;
};

TEST_F(SpaceListReportsTest, EachLoadOfANoticeOrCorrectionListIsReportedWithItsCount)
{
    TestSupport::TempDir dir;
    dir.MakeDir("data");
    ASSERT_TRUE(Writers::WriteRouteList(dir.Join("data/announce.lst"), {ListRow(1, 2), ListRow(2, 1)}));
    ASSERT_TRUE(Writers::WriteRouteList(dir.Join("data/correct.lst"), {ListRow(1, 2)}));
    SetWorkingFolder(dir.Path());
    ChartSetTesting::FakeTasks tasks;
    ChartSetTesting::FakeSpace space(tasks);
    AppCoreHooks hooks;
    AddOverlayHooks(hooks);

    // Not in the space yet: nothing loaded, nothing reported.
    EXPECT_FALSE(hooks.overlays.loadNotices());
    EXPECT_FALSE(hooks.overlays.loadCorrections());
    EXPECT_TRUE(reports.empty());

    space.List("announce.lst", 1);
    space.List("correct.lst", 1);
    EXPECT_TRUE(hooks.overlays.loadNotices());
    EXPECT_TRUE(hooks.overlays.loadCorrections());
    // Loaded already: no second report.
    EXPECT_FALSE(hooks.overlays.loadNotices());
    EXPECT_EQ(reports, (std::vector<std::string>{"notices 2", "corrections 1"}));

    // A change of the space's list: cleared and loaded again, reported again.
    hooks.overlays.clearNotices();
    EXPECT_TRUE(hooks.overlays.loadNotices());
    EXPECT_EQ(reports, (std::vector<std::string>{"notices 2", "corrections 1", "notices 2"}));
}

}  // namespace
}  // namespace Velkor
