// Every request of the online services against a server whose answer never ends: each task stops reading at its
// own body limit and fails the way its failures show (the update check unreadable, no block listed or stored, no
// search result, no tide, no tile), and the process never holds much more than that limit while it runs.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "chart/EngineServices.h"
#include "net/ConnectionPool.h"
#include "net/HostCache.h"
#include "net/OnlineEndpoints.h"
#include "net/ShipBlocks.h"
#include "net/ShipSearch.h"
#include "net/TideConfig.h"
#include "net/UpdateTask.h"
#include "net/WebMapTask.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/HostileAnswers.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "traffic/ShipDatabase.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;

class AnswerLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder_ = WorkingFolder();
        SetWorkingFolder(temp.Path());
        ASSERT_TRUE(store.OpenFile(temp.Join("settings.db"), "settings"));
    }
    void TearDown() override
    {
        PPU::SetTideDataListener({});
        OnlineEndpoints::Instance().Reset();
        SetWorkingFolder(savedFolder_);
        EXPECT_TRUE(cache.WaitForLookups(5s));
    }

    TestSupport::TempDir temp;
    KeyValueTable store;
    TestSupport::ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
    std::string savedFolder_;
};

TEST_F(AnswerLimitsTest, EachTaskStopsAtItsLimitAndFailsWithItsOwnOutcome)
{
    struct Case {
        const char* name;
        uint64_t limit;
        // Runs the task against the port on this thread and checks how it failed.
        std::function<void(uint16_t port)> runAndCheck;
    };
    const std::vector<Case> cases = {
        {"update manifest", PPU::kUpdateManifestLimit,
         [&](uint16_t port) {
             OnlineEndpoints::Instance().SetWebHost({"127.0.0.1", port});
             PPU::UpdateTask task("1.0.0.0");
             task.Http().pool = &pool;
             task.Run();
             EXPECT_EQ(task.Http().failure, HttpFailure::TooLarge);
             EXPECT_EQ(task.Decide("").outcome, PPU::UpdateCheckOutcome::Unreadable);
         }},
        {"ship-block list", kBlockListLimit,
         [&](uint16_t port) {
             OnlineEndpoints::Instance().SetTileHost({"127.0.0.1", port});
             BlockListTask task;
             task.http->pool = &pool;
             task.Run();
             EXPECT_EQ(task.http->failure, HttpFailure::TooLarge);
         }},
        {"ship block", kShipBlockLimit,
         [&](uint16_t port) {
             OnlineEndpoints::Instance().SetTileHost({"127.0.0.1", port});
             DownloadBlock(0, -1);
             EXPECT_FALSE(FileExists(ShipDatabasePath())) << "nothing was stored";
         }},
        {"ship search", kShipSearchLimit,
         [&](uint16_t port) {
             OnlineEndpoints::Instance().SetTileHost({"127.0.0.1", port});
             TargetTable table;
             ShipSearchTask task(412345678, &table);
             task.Http().pool = &pool;
             task.Run();
             EXPECT_EQ(task.Http().failure, HttpFailure::TooLarge);
             EXPECT_EQ(table.Find(412345678), nullptr);
         }},
        {"tide answer", PPU::kTideAnswerLimit,
         [&](uint16_t port) {
             OnlineEndpoints::Instance().SetTideServiceUrl("http://127.0.0.1:" + std::to_string(port) + "/tide");
             std::atomic<int> heard{0};
             PPU::SetTideDataListener([&heard](std::string) { heard.fetch_add(1); });
             PPU::TideConfig task;
             task.store = &store;
             task.Http().pool = &pool;
             task.Run();
             PPU::SetTideDataListener({});
             EXPECT_EQ(task.Http().failure, HttpFailure::TooLarge);
             EXPECT_EQ(heard.load(), 0);
             EXPECT_EQ(store.Get(PPU::kTodayTideDataKey), "");
         }},
        {"web-map tile", kWebMapTileLimit,
         [&](uint16_t port) {
             auto source = std::make_shared<WebMapSource>();
             source->host = "127.0.0.1";
             source->port = port;
             source->pathPattern = "/tiles/%z/%x/%y.png";
             WebMapTask task(source, WebMapTileKey{2, 1, 1});
             task.pool = &pool;
             task.Run();
             EXPECT_FALSE(task.Answered());
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Well past the limit and past what the loopback's socket buffers hold.
        const uint64_t offered = 4 * item.limit + (uint64_t{32} << 20);
        std::atomic<uint64_t> written{0};
        TestSupport::TcpTestServer server(
            TestSupport::EndlessBody(TestSupport::EndlessFraming::Chunked, offered, &written));
        TestSupport::HeapProbe heap;
        item.runAndCheck(server.Port());
        const size_t peak = heap.Stop();
        server.Stop();
        // A body's buffer never grows past the limit; while it moves to its last size the old one is still held, so
        // twice the limit and a little more is the most the task may take.
        EXPECT_LT(peak, 2 * item.limit + (size_t{1} << 20)) << "heap growth while the task ran";
        EXPECT_LT(written.load(), offered) << "the task stopped reading";
        EXPECT_EQ(server.AcceptedCount(), 1u) << "one request, nothing after the failed one";
    }
}

}  // namespace
}  // namespace Velkor
