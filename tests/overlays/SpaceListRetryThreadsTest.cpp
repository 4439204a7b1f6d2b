// The notice store's load from the cloud space, ticked as the application core ticks it, against a loopback storage
// server whose download answers are cut short: the store asks on every tick, the space manager sends the download
// again only after its pause, so ten seconds of ticks make one request (at most two), and the file is asked for
// again once the pause has passed. The clock is a fake one moved 10 ms a tick; a download the tick started runs to
// its end (real time, on a task thread) before the clock moves on.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/DeviceIdentity.h"
#include "base/KeyValueTable.h"
#include "chart/SpaceServices.h"
#include "net/CloudServices.h"
#include "net/ConnectionPool.h"
#include "net/HostCache.h"
#include "net/OnlineEndpoints.h"
#include "net/SpaceManager.h"
#include "net/TaskManager.h"
#include "overlays/NoticeStore.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/CloudTestSupport.h"
#include "tests/support/net/ScriptedNameQuery.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRetrySpace = "Pilots-East";

class SpaceListRetryThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings_.OpenFile(temp_.Join("settings.cfg"), "config"));
        ASSERT_TRUE(settings_.Set(kSpaceNameKey, kRetrySpace));
        OnlineEndpoints::Instance().SetCloudEndpoint({"127.0.0.1", storage_.Port()});
        SetDeviceId("00112233aabbccdd");
        manager_.pool = &pool_;
        manager_.dataFolder = temp_.MakeDir("data");
        InstallSpaceService(&service_);
        clock_.AdvanceMilliseconds(3600000);
    }

    void TearDown() override
    {
        InstallSpaceService(nullptr);
        EXPECT_TRUE(tasks_.Shutdown());
        OnlineEndpoints::Instance().Reset();
        SetDeviceId({});
        EXPECT_TRUE(cache_.WaitForLookups(5s));
    }

    // One tick of the application core: completions, then the store's load; a download it started ends before the
    // clock moves 10 ms on.
    void Tick(NoticeStore& store)
    {
        tasks_.Poll();
        store.LoadFromSpace();
        ASSERT_TRUE(TestSupport::PollUntil(tasks_, [&] { return tasks_.IsIdle(); }));
        clock_.AdvanceMilliseconds(10);
    }

    // Ticks for the milliseconds of fake time; stops early when the server has seen more downloads than `stopAbove`.
    void TickFor(NoticeStore& store, uint64_t milliseconds, size_t stopAbove)
    {
        for (uint64_t elapsed = 0; elapsed < milliseconds; elapsed += 10) {
            Tick(store);
            if (HasFatalFailure() || storage_.Downloads("announce.lst") > stopAbove) {
                return;
            }
        }
    }

    TestSupport::TempDir temp_;
    TestSupport::FakeStorageServer storage_{kRetrySpace};
    TestSupport::ScriptedNameQuery names_;
    HostCache cache_{names_.Query()};
    ConnectionPool pool_{cache_};
    TaskManager tasks_;
    KeyValueTable settings_;
    SpaceManager manager_{tasks_, settings_};
    SpaceManagerService service_{manager_};
    FakeClock clock_;
    ScopedClock scopedClock_{clock_};
};

TEST_F(SpaceListRetryThreadsTest, ACutDownloadIsAskedForAgainOnlyAfterThePause)
{
    storage_.Put("announce.lst", TestSupport::IncompressibleBytes(4096));
    storage_.SetDownloadCut(100);
    manager_.Load();
    ASSERT_TRUE(TestSupport::PollUntil(tasks_, [&] { return tasks_.IsIdle(); }));
    ASSERT_EQ(manager_.Files().size(), 1u);

    NoticeStore store;
    TickFor(store, 10000, 2);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GE(storage_.Downloads("announce.lst"), 1u);
    EXPECT_LE(storage_.Downloads("announce.lst"), 2u);
    EXPECT_FALSE(store.Loaded());

    // The file is not given up: once the first pause (30 s) has passed it is asked for once more, and the pause
    // after that second failure is longer than the rest of this run.
    const size_t before = storage_.Downloads("announce.lst");
    TickFor(store, 30000, before + 2);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(storage_.Downloads("announce.lst"), 2u);

    // A whole answer after the next pause loads the store.
    storage_.SetDownloadCut(std::nullopt);
    TickFor(store, 60000, 3);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(storage_.Downloads("announce.lst"), 3u);
    Tick(store);
    EXPECT_TRUE(store.Loaded());
}

}  // namespace
}  // namespace Velkor
