// The ship search block's hand-over with the other threads: the AIS server client's thread sets the "results
// changed" flag while its answer grows, and the traffic thread moves the picked ship, while the UI thread ticks the
// block (the list takes the flag and the answer, the locate tick reads the ship's position). Run under
// ThreadSanitizer too. And the traffic thread brings ships in and lets them go while the UI thread ticks the block with
// a query standing (the list follows the table's names).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "panels/main/BkAIS.h"
#include "traffic/ServerNameQuery.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "ui/uiEditView.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

namespace Velkor {
namespace {

constexpr int kShipSearchThreadAnswers = 200;
constexpr uint32_t kShipSearchThreadShip = 412000001;

// The server's growing answer to whatever was asked last, guarded by its own mutex as the client's is.
class ShipSearchThreadServer : public ServerNameQuery {
public:
    void SetPendingQuery(uint8_t, std::string_view text, int32_t) override
    {
        std::lock_guard lock(mutex_);
        query_ = text;
    }
    bool CopyResults(uint8_t, std::string_view text, std::vector<NameHit>& out) override
    {
        std::lock_guard lock(mutex_);
        if (text != query_) {
            return false;
        }
        out.insert(out.end(), answer_.begin(), answer_.end());
        return true;
    }
    void Answer(NameHit hit)
    {
        std::lock_guard lock(mutex_);
        answer_.push_back(std::move(hit));
    }

private:
    std::mutex mutex_;
    std::string query_;
    std::vector<NameHit> answer_;
};

TEST(ShipSearchThreadsTest, OnlineAnswersAndAMovingShipReachTheBlockWhileItTicks)
{
    FakeClock clock;
    clock.AdvanceMilliseconds(1000000);
    ScopedClock scoped(clock);
    AppCoreHooks hooks;
    std::vector<int32_t> popups;
    hooks.panels.showMapTips = [&popups](int32_t mmsi, double, double) { popups.push_back(mmsi); };
    SetAppCoreHooks(hooks);
    ShipSearchSources sources;
    sources.positionServiceState = [] { return 2; };
    SetShipSearchSources(sources);
    ShipSearchThreadServer server;
    SetServerNameQuery(&server);
    CurrentSettings().SearchHistory.Clear();
    UI::BkAIS::lastLocateTick = 0;
    UI::BkAIS::locateRunCompleted = false;
    UI::BkAIS::locateAttempts = 0;
    TakePositionResultsChanged();
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        ShipRecord* ship = table.FindOrAdd(kShipSearchThreadShip);
        std::snprintf(ship->name, sizeof(ship->name), "%s", "ABLE");
        ship->latitude = 31000000;
        ship->longitude = 122000000;
        ship->x = 0.0;
        ship->y = 0.0;
        table.NameIndex().Add("ABLE", kShipSearchThreadShip);
    }

    {
        uiWindowHost host;
        host.root.displayScale = 0.2f;
        host.Resize(300, 500);
        auto* shelf = new UI::TransShelf;
        uiView::FillPack(shelf);
        ASSERT_TRUE(host.root.AddToRoot(shelf));
        auto* block = new UI::BkAIS;
        ASSERT_TRUE(shelf->Model().AddBlock(block));
        shelf->ReloadData();
        host.root.Layout();
        auto* field = dynamic_cast<uiEditView*>(block->pack.FindView(ShipSearchId::kField));
        ASSERT_NE(field, nullptr);
        field->SetText(L"ab");
        ASSERT_EQ(block->list->Model().items.size(), 1u);
        block->Pick(block->list->Model().items[0]);

        std::atomic<bool> done{false};
        std::thread service([&] {
            for (int i = 0; i < kShipSearchThreadAnswers; ++i) {
                server.Answer(NameHit{900000000u + static_cast<uint32_t>(i), "AB " + std::to_string(i)});
                SetPositionResultsChanged();
                TargetTable& table = TargetTable::Instance();
                std::lock_guard lock(table.Mutex());
                ShipRecord* ship = table.Find(kShipSearchThreadShip);
                ship->latitude = 31000000 + i;
                ship->longitude = 122000000;
                ship->x = 0.0;
                ship->y = static_cast<double>(i);
            }
            done = true;
        });
        while (!done) {
            clock.AdvanceMilliseconds(10);
            host.Timer();
        }
        service.join();
        for (int step = 0; step < 200; ++step) {
            clock.AdvanceMilliseconds(10);
            host.Timer();
        }

        // Every answer is listed after the local hit, and the ship was located once.
        EXPECT_FALSE(TakePositionResultsChanged());
        EXPECT_EQ(block->list->Model().items.size(), static_cast<size_t>(kShipSearchThreadAnswers) + 1u);
        EXPECT_TRUE(block->located);
        EXPECT_EQ(popups, std::vector<int32_t>{static_cast<int32_t>(kShipSearchThreadShip)});
    }

    std::vector<std::string> none;
    SearchTargets("", none);
    SetServerNameQuery(nullptr);
    SetShipSearchSources({});
    SetAppCoreHooks(AppCoreHooks{});
    TargetTable::Instance().Clear();
    TargetTable::Instance().NameIndex().Clear();
}

// Ships come in with their names on the traffic thread, and every third leaves again, while the UI thread ticks the
// block with a query standing: the list ends with exactly the matching ships the table holds, in name order, though
// no one typed.
TEST(ShipSearchThreadsTest, ShipsThatComeAndGoOnTheTrafficThreadReachTheListWhileItTicks)
{
    constexpr uint32_t kFirst = 412100000;
    constexpr int kShips = 60;  // 40 stay: fewer than the 50 hits a search gives
    FakeClock clock;
    clock.AdvanceMilliseconds(1000000);
    ScopedClock scoped(clock);
    SetAppCoreHooks(AppCoreHooks{});
    SetServerNameQuery(nullptr);
    ShipSearchSources sources;
    sources.positionServiceState = [] { return 2; };
    SetShipSearchSources(sources);
    CurrentSettings().SearchHistory.Clear();
    std::vector<std::string> expected;
    for (int i = 0; i < kShips; ++i) {
        if (i % 3 != 0) {
            expected.push_back("AB " + std::to_string(i));
        }
    }
    std::sort(expected.begin(), expected.end());

    {
        uiWindowHost host;
        host.root.displayScale = 0.2f;
        host.Resize(300, 500);
        auto* shelf = new UI::TransShelf;
        uiView::FillPack(shelf);
        ASSERT_TRUE(host.root.AddToRoot(shelf));
        auto* block = new UI::BkAIS;
        ASSERT_TRUE(shelf->Model().AddBlock(block));
        shelf->ReloadData();
        host.root.Layout();
        auto* field = dynamic_cast<uiEditView*>(block->pack.FindView(ShipSearchId::kField));
        ASSERT_NE(field, nullptr);
        field->SetText(L"ab");
        ASSERT_TRUE(block->list->Model().items.empty());

        std::atomic<bool> done{false};
        std::thread traffic([&] {
            TargetTable& table = TargetTable::Instance();
            for (int i = 0; i < kShips; ++i) {
                const auto mmsi = kFirst + static_cast<uint32_t>(i);
                const std::string name = "AB " + std::to_string(i);
                {
                    std::lock_guard lock(table.Mutex());
                    ShipRecord* ship = table.FindOrAdd(mmsi);
                    std::snprintf(ship->name, sizeof(ship->name), "%s", name.c_str());
                    table.NameIndex().Add(name, mmsi);
                }
                if (i % 3 == 0) {
                    std::lock_guard lock(table.Mutex());
                    table.Remove(mmsi);
                }
            }
            done = true;
        });
        while (!done) {
            clock.AdvanceMilliseconds(10);
            host.Timer();
        }
        traffic.join();
        for (int step = 0; step < 200; ++step) {
            clock.AdvanceMilliseconds(10);
            host.Timer();
        }

        std::vector<std::string> listed;
        for (const PPU::SearchItem& item : block->list->Model().items) {
            listed.push_back(item.name);
        }
        EXPECT_EQ(listed, expected);
        EXPECT_FALSE(block->list->Model().historyMode);
    }

    std::vector<std::string> none;
    SearchTargets("", none);
    SetShipSearchSources({});
    SetAppCoreHooks(AppCoreHooks{});
    TargetTable::Instance().Clear();
    TargetTable::Instance().NameIndex().Clear();
}

}  // namespace
}  // namespace Velkor
