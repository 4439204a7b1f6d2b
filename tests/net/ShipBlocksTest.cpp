// The ship particulars blocks against a loopback tile host: the block list, each block requested with the version
// held for its own number, blocks stored into the ship database (a version-only block, a block that fails whole),
// lists that request nothing, and a cancel that ends the list task between blocks and inside a stalled block.
#include "net/ShipBlocks.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/SqliteBase.h"
#include "chart/EngineServices.h"
#include "net/OnlineEndpoints.h"
#include "net/TaskManager.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ShipBlockWriter.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::MsgpackWriter;
using TestSupport::PollUntil;

ShipEntry Ship(int32_t id, uint32_t mmsi, std::string name)
{
    ShipEntry entry;
    entry.id = id;
    entry.mmsi = mmsi;
    entry.length = 1200;
    entry.width = 200;
    entry.name = std::move(name);
    entry.callSign = "BCALL";
    entry.imo = 9100000;
    entry.shipType = 70;
    entry.source = 1;
    return entry;
}

// A tile host: the list answer and one answer per block index; every block request is noted as "b,v".
class TileHost {
public:
    explicit TileHost(std::string list) : list_(std::move(list)) {}

    void SetBlock(int32_t index, HttpTestResponse response)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_[index] = std::move(response);
    }

    HttpTestResponse Answer(const HttpTestRequest& request)
    {
        if (request.target == "/getblocklist") {
            return HttpTestResponse::Ok(list_);
        }
        const std::string prefix = "/getblock?b=";
        if (request.target.rfind(prefix, 0) != 0) {
            return HttpTestResponse::Status(404);
        }
        const std::string query = request.target.substr(prefix.size());
        const size_t split = query.find("&v=");
        std::lock_guard<std::mutex> lock(mutex_);
        requested_.push_back(query.substr(0, split) + "," + query.substr(split + 3));
        const auto found = blocks_.find(std::stoi(query.substr(0, split)));
        return found != blocks_.end() ? found->second : HttpTestResponse::Ok(TestSupport::ShipBlockBody({1, {}}));
    }

    std::vector<std::string> Requested() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requested_;
    }

private:
    std::string list_;
    mutable std::mutex mutex_;
    std::map<int32_t, HttpTestResponse> blocks_;
    std::vector<std::string> requested_;
};

class ShipBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder_ = WorkingFolder();
        SetWorkingFolder(dir.Path());
        SetBlockVersions({});
    }

    void TearDown() override
    {
        EXPECT_TRUE(manager.Shutdown());
        OnlineEndpoints::Instance().Reset();
        SetBlockVersions({});
        SetWorkingFolder(savedFolder_);
    }

    // Starts the tile host with the list answer and points the tile endpoint at it.
    TileHost& Serve(std::string list)
    {
        tile = std::make_shared<TileHost>(std::move(list));
        std::shared_ptr<TileHost> host = tile;
        server =
            std::make_unique<HttpTestServer>([host](const HttpTestRequest& request) { return host->Answer(request); });
        OnlineEndpoints::Instance().SetTileHost({"127.0.0.1", server->Port()});
        return *tile;
    }

    // Runs the block-list task to its end.
    void RunList()
    {
        manager.Submit(new BlockListTask());
        ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    }

    // Stores blocks straight into the database, as an earlier run would have.
    void Seed(const std::vector<std::pair<int32_t, ShipBatch>>& blocks)
    {
        mkdir(dir.Join("cacheDb").c_str(), 0755);
        ShipDatabase db;
        ASSERT_TRUE(db.Open(ShipDatabasePath(), true));
        for (const auto& [index, batch] : blocks) {
            ASSERT_TRUE(db.StoreShips(batch, index));
        }
    }

    BlockVersionMap StoredVersions()
    {
        ShipDatabase db;
        BlockVersionMap versions;
        if (db.Open(ShipDatabasePath(), false)) {
            db.ReadBlockVersions(versions);
        }
        return versions;
    }

    std::string StoredName(uint32_t mmsi)
    {
        ShipDatabase db;
        std::string name;
        std::string callSign;
        if (db.Open(ShipDatabasePath(), false)) {
            db.Lookup(mmsi, name, callSign);
        }
        return name;
    }

    TestSupport::TempDir dir;
    TaskManager manager;
    std::shared_ptr<TileHost> tile;
    std::unique_ptr<HttpTestServer> server;

private:
    std::string savedFolder_;
};

TEST_F(ShipBlocksTest, OpeningTheCacheCreatesTheFolderAndTheDatabase)
{
    OpenBlockCache();
    EXPECT_TRUE(BlockVersions().empty());
    ShipDatabase db;
    EXPECT_TRUE(db.Open(dir.Join("cacheDb/cache.db"), false));
}

TEST_F(ShipBlocksTest, WithoutAWorkingFolderNothingIsCreated)
{
    SetBlockVersions({{0, 4}});
    SetWorkingFolder("");
    OpenBlockCache();
    EXPECT_TRUE(BlockVersions().empty());
    EXPECT_FALSE(StoreBlock(TestSupport::ShipBlockBody({3, {}}), 0));
    SetWorkingFolder(dir.Path());
    EXPECT_FALSE(std::filesystem::exists("cacheDb"));
    EXPECT_FALSE(std::filesystem::exists(dir.Join("cacheDb")));
}

TEST_F(ShipBlocksTest, FirstStartRequestsEveryBlockWithNoVersion)
{
    TileHost& host = Serve("{\"blockVersions\":[0,0,0]}");
    OpenBlockCache();
    RunList();
    EXPECT_EQ(host.Requested(), (std::vector<std::string>{"0,-1", "1,-1", "2,-1"}));
    const std::vector<HttpTestRequest> requests = server->Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const HttpTestRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.Header("Host"), "127.0.0.1");
    }
    EXPECT_EQ(StoredVersions(), (BlockVersionMap{{0, 1}, {1, 1}, {2, 1}}));
}

// The versions are taken by block number: the stored rows are in another order and block 1 failed before, so a
// mapping by row position would send block 1 the version of block 2.
TEST_F(ShipBlocksTest, EachBlockIsRequestedWithItsOwnVersion)
{
    Seed({{2, {70, {}}}, {0, {50, {}}}, {4, {90, {}}}});
    TileHost& host = Serve("{\"blockVersions\":[1,1,1,1,1,1]}");
    OpenBlockCache();
    EXPECT_EQ(BlockVersions(), (BlockVersionMap{{0, 50}, {2, 70}, {4, 90}}));
    RunList();
    EXPECT_EQ(host.Requested(), (std::vector<std::string>{"0,50", "1,-1", "2,70", "3,-1", "4,90", "5,-1"}));
}

TEST_F(ShipBlocksTest, ThreeStoredVersionsAndAFourthBlock)
{
    Seed({{0, {5, {}}}, {1, {6, {}}}, {2, {7, {}}}});
    TileHost& host = Serve("{\"blockVersions\":[9,9,9,9]}");
    OpenBlockCache();
    RunList();
    EXPECT_EQ(host.Requested(), (std::vector<std::string>{"0,5", "1,6", "2,7", "3,-1"}));
}

TEST_F(ShipBlocksTest, AVersionOnlyBlockStoresItsVersionAndNoShips)
{
    TileHost& host = Serve("{\"blockVersions\":[0]}");
    host.SetBlock(0, HttpTestResponse::Ok(TestSupport::CompressBlock(MsgpackWriter().Array(1).Int(12).Bytes())));
    OpenBlockCache();
    RunList();
    EXPECT_EQ(StoredVersions(), (BlockVersionMap{{0, 12}}));
    SqliteBase raw;
    ASSERT_TRUE(raw.Open(ShipDatabasePath()));
    SqlStatement count(raw, "SELECT count(*) FROM ships");
    ASSERT_EQ(count.Step(), kSqlRow);
    EXPECT_EQ(count.ColumnInt64(0), 0);
}

// A negative MMSI fails its whole block: neither its version nor any of its ships is stored, and what the block
// held before stays. The next block is still requested and stored.
TEST_F(ShipBlocksTest, ANegativeMmsiFailsTheWholeBlock)
{
    Seed({{0, {3, {Ship(1, 413000001, "KEPT")}}}});
    TileHost& host = Serve("{\"blockVersions\":[0,0]}");
    MsgpackWriter bad;
    bad.Array(2).Int(4).Array(2).Record(Ship(1, 413000001, "REPLACED"));
    bad.Array(2).Int(2).Int(-413000002);
    host.SetBlock(0, HttpTestResponse::Ok(TestSupport::CompressBlock(bad.Bytes())));
    host.SetBlock(1, HttpTestResponse::Ok(TestSupport::ShipBlockBody({8, {Ship(7, 413000007, "NEXT")}})));
    OpenBlockCache();
    RunList();
    EXPECT_EQ(host.Requested(), (std::vector<std::string>{"0,3", "1,-1"}));
    EXPECT_EQ(StoredVersions(), (BlockVersionMap{{0, 3}, {1, 8}}));
    EXPECT_EQ(StoredName(413000001), "KEPT");
    EXPECT_EQ(StoredName(413000007), "NEXT");
}

// Blocks whose ids have gaps, stored and then updated by a later run.
TEST_F(ShipBlocksTest, IdsWithGapsAreStoredAndUpdatedAcrossRuns)
{
    TileHost& host = Serve("{\"blockVersions\":[0]}");
    host.SetBlock(0, HttpTestResponse::Ok(TestSupport::ShipBlockBody(
                         {1, {Ship(1, 413000001, "ONE"), Ship(2, 413000002, "TWO"), Ship(5, 413000005, "FIVE")}})));
    OpenBlockCache();
    RunList();
    host.SetBlock(0, HttpTestResponse::Ok(TestSupport::ShipBlockBody({2, {Ship(5, 413000005, "FIVE RENAMED")}})));
    OpenBlockCache();
    RunList();
    EXPECT_EQ(host.Requested(), (std::vector<std::string>{"0,-1", "0,1"}));
    EXPECT_EQ(StoredName(413000001), "ONE");
    EXPECT_EQ(StoredName(413000002), "TWO");
    EXPECT_EQ(StoredName(413000005), "FIVE RENAMED");
    EXPECT_EQ(StoredVersions(), (BlockVersionMap{{0, 2}}));
}

// Answers that are no block, failed requests and error statuses skip their block and leave it as it was.
TEST_F(ShipBlocksTest, UnusableAnswersSkipTheirBlock)
{
    Seed({{1, {6, {}}}});
    TileHost& host = Serve("{\"blockVersions\":[0,0,0,0]}");
    host.SetBlock(0, HttpTestResponse::Ok("not compressed"));
    host.SetBlock(1, HttpTestResponse::Status(500, "oops"));
    HttpTestResponse cut;
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\nshort";
    cut.close = true;
    host.SetBlock(2, cut);
    host.SetBlock(3, HttpTestResponse::Ok(TestSupport::ShipBlockBody({11, {}})));
    OpenBlockCache();
    RunList();
    EXPECT_EQ(host.Requested(), (std::vector<std::string>{"0,-1", "1,6", "2,-1", "3,-1"}));
    EXPECT_EQ(StoredVersions(), (BlockVersionMap{{1, 6}, {3, 11}}));
}

TEST_F(ShipBlocksTest, ListsWithoutABlockArrayRequestNothing)
{
    for (const char* list :
         {"{}", "{\"blockVersions\":3}", "{\"blockVersions\":{}}", "[1,2]", "not json", "", "{\"blockVersions\":[]}"}) {
        TileHost& host = Serve(list);
        RunList();
        EXPECT_TRUE(host.Requested().empty()) << list;
        EXPECT_EQ(server->RequestCount(), 1u) << list;
    }
}

TEST_F(ShipBlocksTest, StoringWithoutADatabaseFolderSkipsTheBlock)
{
    // No OpenBlockCache: "cacheDb/" does not exist, so the database cannot be created.
    EXPECT_FALSE(StoreBlock(TestSupport::ShipBlockBody({3, {}}), 0));
    ShipBlockError error = ShipBlockError::Inflate;
    EXPECT_FALSE(StoreBlock("junk", 0, &error));
    EXPECT_EQ(error, ShipBlockError::Inflate);
    OpenBlockCache();
    EXPECT_TRUE(StoreBlock(TestSupport::ShipBlockBody({3, {}}), 0, &error));
    EXPECT_EQ(error, ShipBlockError::None);
}

// A cancel while a block stalls aborts it at once and requests no further block: shutdown does not wait for the
// block's time-out nor for the blocks after it.
TEST_F(ShipBlocksTest, CancelEndsTheListTaskInsideAStalledBlock)
{
    TileHost& host = Serve("{\"blockVersions\":[0,0,0]}");
    HttpTestResponse stalled = HttpTestResponse::Ok(TestSupport::ShipBlockBody({4, {}}));
    stalled.delay = 20s;
    host.SetBlock(1, stalled);
    OpenBlockCache();
    manager.Submit(new BlockListTask());
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return host.Requested().size() == 2; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager.Shutdown(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(host.Requested(), (std::vector<std::string>{"0,-1", "1,-1"}));
    EXPECT_EQ(StoredVersions(), (BlockVersionMap{{0, 1}}));
}

// A cancel that arrives before the next block starts: that block fails at once without being sent.
TEST_F(ShipBlocksTest, ACancelledControlAbortsEveryLaterBlock)
{
    TileHost& host = Serve("{\"blockVersions\":[0]}");
    OpenBlockCache();
    BlockRequestControl control;
    control.Cancel();
    EXPECT_TRUE(control.IsCancelled());
    DownloadBlock(0, 5, &control);
    EXPECT_TRUE(host.Requested().empty());
    DownloadBlock(0, 5, nullptr);
    EXPECT_EQ(host.Requested(), (std::vector<std::string>{"0,5"}));
}

}  // namespace
}  // namespace Velkor
