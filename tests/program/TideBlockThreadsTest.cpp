// The tide block as the program makes it (the panel maker of InstallServices), with the tide listener called on
// other threads: a text handed over from another thread is applied on the UI thread at the next timer step, blocks
// destroyed while a worker keeps calling the listener are never reached, and a block built again after a panel
// toggle shows the day's tide from the settings store's cache at once.
//
// The block is reached through the view contract only (its strip is view 10, a text list), and the timer step is
// its root group's tick, which the root pack's timer step runs for a block in a shelf.
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "base/KeyValueTable.h"
#include "net/OnlineEndpoints.h"
#include "net/TaskManager.h"
#include "net/TideConfig.h"
#include "program/InstallServices.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/uiBlock.h"
#include "ui/uiTextList.h"

namespace Velkor {
namespace {

constexpr const char* kThreadsTideText = R"([{"station":"吴淞","data":[{"time":1797033600,"tide":120.5}]},)"
                                         R"({"station":"洋山","data":[{"time":1797033600,"tide":80.5}]}])";

class TideBlockThreads : public testing::Test {
protected:
    TideBlockThreads()
    {
        AppCoreHooks hooks;
        InstallServices(hooks);
        maker = hooks.panels.infoBlockMakers[6];
    }
    ~TideBlockThreads() override
    {
        PPU::SetTideDataListener({});
        TestSupport::PollUntil(TaskManager::Instance(), [] { return TaskManager::Instance().IsIdle(); });
        KeyValueTable::CloseGlobal();
    }

    static std::vector<std::string> StationNames(uiBlock* block)
    {
        auto* list = dynamic_cast<uiList*>(block->pack.FindView(10));
        auto* names = list != nullptr ? dynamic_cast<uiTextListModel*>(list->model) : nullptr;
        return names != nullptr ? names->items : std::vector<std::string>{};
    }

    // One timer step of the block's root pack.
    static void Tick(uiBlock* block) { block->pack.rootGroup.OnTick(&block->pack.rootGroup); }

    std::function<uiBlock*()> maker;
    // The settings store's folder, removed only after the store is closed (a member outlives the destructor's body): a
    // store whose file went away while open would be made anew, and said so, at its close.
    TestSupport::TempDir temp_;
};

TEST_F(TideBlockThreads, TextFromAnotherThreadIsAppliedAtTheNextTimerStep)
{
    ASSERT_TRUE(maker);
    std::unique_ptr<uiBlock> block(maker());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->BlockId(), 6);
    ASSERT_TRUE(block->pack.rootGroup.OnTick);
    std::thread worker([] { EXPECT_TRUE(PPU::CallTideDataListener(kThreadsTideText)); });
    worker.join();
    EXPECT_TRUE(StationNames(block.get()).empty()) << "nothing is applied on the worker";
    Tick(block.get());
    EXPECT_EQ(StationNames(block.get()), (std::vector<std::string>{"吴淞", "洋山"}));
}

// A worker calls the listener without pause while blocks are built, ticked and destroyed on this thread.
TEST_F(TideBlockThreads, BlockDestroyedWhileTheWorkerCallsTheListenerIsNeverReached)
{
    ASSERT_TRUE(maker);
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread worker([&] {
        while (!stop.load()) {
            if (PPU::CallTideDataListener(kThreadsTideText)) {
                delivered.fetch_add(1);
            }
        }
    });
    for (int round = 0; round < 50; ++round) {
        std::unique_ptr<uiBlock> block(maker());
        if (round == 0) {
            // A busy machine may not run the worker at all during a few rounds: the first block waits until the
            // worker has reached a listener once (bounded, so a broken hand-over fails below instead of hanging).
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (delivered.load() == 0 && std::chrono::steady_clock::now() < limit) {
                std::this_thread::yield();
            }
        }
        for (int step = 0; step < 3; ++step) {
            Tick(block.get());
            std::this_thread::yield();
        }
        // Either nothing arrived yet or the whole text did.
        const std::vector<std::string> names = StationNames(block.get());
        EXPECT_TRUE(names.empty() || names == (std::vector<std::string>{"吴淞", "洋山"})) << round;
    }
    stop.store(true);
    worker.join();
    EXPECT_GT(delivered.load(), 0);
    // The last block took its listener with it.
    EXPECT_FALSE(PPU::CallTideDataListener(kThreadsTideText));
}

// The panel settings form rebuilds every block at each toggle: the new tide block asks for the day's tide again,
// and the task answers from "TodayTide" and "TodayTideData" without a request (no service address is set).
TEST_F(TideBlockThreads, BlockBuiltAgainAfterAPanelToggleShowsTheCachedDayAtOnce)
{
    ASSERT_TRUE(maker);
    ASSERT_TRUE(KeyValueTable::Open(temp_.Join("settings.db"), "settings"));
    OnlineEndpoints::Instance().SetTideServiceUrl("");
    KeyValueTable& settings = KeyValueTable::Settings();
    ASSERT_TRUE(settings.Set(PPU::kTodayTideKey, PPU::LocalDayText(std::time(nullptr))));
    ASSERT_TRUE(settings.Set(PPU::kTodayTideDataKey, kThreadsTideText));

    TaskManager& tasks = TaskManager::Instance();
    const std::vector<std::string> cached{"吴淞", "洋山"};
    for (const char* build : {"start-up", "after the toggle"}) {
        std::unique_ptr<uiBlock> block(maker());
        const bool shown = TestSupport::PollUntil(tasks, [&] {
            Tick(block.get());
            return !StationNames(block.get()).empty();
        });
        ASSERT_TRUE(shown) << build;
        EXPECT_EQ(StationNames(block.get()), cached) << build;
        ASSERT_TRUE(TestSupport::PollUntil(tasks, [&] { return tasks.IsIdle(); })) << build;
    }
}

}  // namespace
}  // namespace Velkor
