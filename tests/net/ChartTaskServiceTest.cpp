// The task manager as the chart folders reach it: the chart set's task interface forwarded to a manager, its
// process-wide installation, and the engine's tick and stop driving the manager through the task hooks.
#include "net/ChartTaskService.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "chart/SpaceServices.h"
#include "render/ChartEngine.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::PollUntil;
using TestSupport::ProbedTask;
using TestSupport::TaskProbe;
using TestSupport::WaitUntil;

constexpr int32_t kDownload = kStorageDownloadTask;

class ChartTaskServiceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetEngineHooks(DefaultEngineHooks());
        for (const auto& probe : probes) {
            probe->Open();
        }
        EXPECT_TRUE(manager.Shutdown());
    }

    // A gated task of the type with a limit of one running at a time.
    ProbedTask* Make(int32_t type, int32_t key)
    {
        probes.push_back(std::make_shared<TaskProbe>());
        return new ProbedTask(probes.back(), type, 1, key);
    }

    TaskManager manager;
    std::vector<std::shared_ptr<TaskProbe>> probes;
};

TEST_F(ChartTaskServiceTest, TheChartSetsQuestionsAndDropsReachTheManager)
{
    TaskManagerTaskService service(manager);
    manager.Submit(Make(kDownload, 10001));  // runs
    manager.Submit(Make(kDownload, 10002));  // waits behind it
    manager.Submit(Make(kDownload, 10000));  // waits too
    ASSERT_TRUE(WaitUntil([&] { return probes[0]->started.load(); }));

    EXPECT_TRUE(service.HasTask(kDownload, 0));
    EXPECT_TRUE(service.HasTask(kDownload, 10001));
    EXPECT_TRUE(service.HasTask(kDownload, 10002));
    EXPECT_FALSE(service.HasTask(kDownload, 10003));
    EXPECT_FALSE(service.HasTask(kDownload + 1, 0));

    // The chart set drops a view's waiting downloads only: the running one goes on.
    service.DropTasks(kDownload, true, 10002);
    EXPECT_TRUE(probes[1]->deleted.load());
    EXPECT_FALSE(service.HasTask(kDownload, 10002));
    EXPECT_TRUE(service.HasTask(kDownload, 10000));
    service.DropTasks(kDownload, true, 10001);
    EXPECT_TRUE(service.HasTask(kDownload, 10001));
    EXPECT_FALSE(probes[0]->cancelRequested.load());
    EXPECT_FALSE(probes[0]->deleted.load());

    // Without waiting-only the running one is cancelled as well.
    service.DropTasks(kDownload, false, 0);
    EXPECT_TRUE(probes[0]->cancelRequested.load());
    EXPECT_TRUE(probes[2]->deleted.load());
    EXPECT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    EXPECT_EQ(probes[0]->completions.load(), 0);
}

TEST_F(ChartTaskServiceTest, TheInstalledServiceAnswersForTheProcessWideManager)
{
    InstallChartTaskService();
    TaskService* service = InstalledTaskService();
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(service->HasTask(kDownload, 10000));
    TaskManager::Instance().Submit(Make(kDownload, 10000));
    EXPECT_TRUE(service->HasTask(kDownload, 10000));
    EXPECT_FALSE(service->HasTask(kDownload, 10001));

    probes[0]->Open();
    EXPECT_TRUE(PollUntil(TaskManager::Instance(), [&] { return TaskManager::Instance().IsIdle(); }));
    EXPECT_FALSE(service->HasTask(kDownload, 10000));
    InstallTaskService(nullptr);
}

TEST_F(ChartTaskServiceTest, TheEngineTickPollsTheManagerAndItsStopShutsItDown)
{
    TestSupport::TempDir temp;
    EngineHooks hooks;
    AddTaskManagerHooks(hooks, manager);
    SetEngineHooks(hooks);
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));

    // A finished task completes on the tick.
    manager.Submit(Make(7, 0));
    probes[0]->Open();
    ASSERT_TRUE(WaitUntil([&] { return probes[0]->ran.load(); }));
    ASSERT_TRUE(WaitUntil([&] {
        TickChartEngine();
        return probes[0]->completions.load() == 1;
    }));

    // The stop cancels the running download, drops the waiting one and returns once both are gone.
    manager.Submit(Make(kDownload, 10001));
    manager.Submit(Make(kDownload, 10002));
    ASSERT_TRUE(WaitUntil([&] { return probes[1]->started.load(); }));
    StopChartEngine();
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_TRUE(probes[1]->cancelRequested.load());
    EXPECT_TRUE(probes[1]->deleted.load());
    EXPECT_TRUE(probes[2]->deleted.load());
    EXPECT_EQ(probes[1]->completions.load(), 0);
    EXPECT_EQ(probes[2]->completions.load(), 0);
}

}  // namespace
}  // namespace Velkor
