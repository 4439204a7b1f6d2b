// The ship search against a loopback tile host: the database hit that makes no request, the request and the
// answers it takes or ignores, cutting names and call signs, one task per MMSI under the search's own task type,
// and a cancel that aborts a stalled request.
#include "net/ShipSearch.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "chart/EngineServices.h"
#include "chart/SpaceServices.h"
#include "net/OnlineEndpoints.h"
#include "net/ShipBlocks.h"
#include "net/TaskManager.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ShipBlockWriter.h"
#include "traffic/ShipDatabase.h"
#include "traffic/StoreOwner.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::PollUntil;

// A server record as the search answer carries it: id, MMSI, four dimensions, name, call sign, IMO, type, source.
std::string Record(uint32_t mmsi, const std::string& name, const std::string& callSign)
{
    return "[7," + std::to_string(mmsi) + ",1000,200,50,800,\"" + name + "\",\"" + callSign + "\",9000001,70,1]";
}

class ShipSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder_ = WorkingFolder();
        SetWorkingFolder(dir.Path());
    }

    void TearDown() override
    {
        EXPECT_TRUE(manager.Shutdown());
        OnlineEndpoints::Instance().Reset();
        SetWorkingFolder(savedFolder_);
    }

    // A tile host that answers every query with the response.
    void Serve(HttpTestResponse response)
    {
        server = std::make_unique<HttpTestServer>([response](const HttpTestRequest&) { return response; });
        OnlineEndpoints::Instance().SetTileHost({"127.0.0.1", server->Port()});
    }

    void SeedDatabase(const std::vector<ShipEntry>& ships)
    {
        mkdir(dir.Join("cacheDb").c_str(), 0755);
        ShipDatabase db;
        ASSERT_TRUE(db.Open(ShipDatabasePath(), true));
        ASSERT_TRUE(db.StoreShips({1, ships}, 0));
    }

    // Runs one search task on the manager to its end.
    void Search(uint32_t mmsi)
    {
        manager.Submit(new ShipSearchTask(mmsi, &table));
        ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    }

    std::pair<std::string, std::string> NameOf(uint32_t mmsi)
    {
        std::lock_guard<std::mutex> lock(table.Mutex());
        const ShipRecord* record = table.Find(mmsi);
        return record != nullptr ? std::make_pair(std::string(record->name), std::string(record->callSign))
                                 : std::make_pair(std::string("<none>"), std::string("<none>"));
    }

    TestSupport::TempDir dir;
    TaskManager manager;
    TargetTable table;
    std::unique_ptr<HttpTestServer> server;

private:
    std::string savedFolder_;
};

TEST_F(ShipSearchTest, ADatabaseHitIsWrittenWithoutARequest)
{
    ShipEntry known;
    known.id = 1;
    known.mmsi = 413000001;
    known.name = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
    known.callSign = "BCDEFGHIJ";              // 9 characters
    SeedDatabase({known});
    Serve(HttpTestResponse::Ok("[" + Record(413000001, "FROM SERVER", "BSRV") + "]"));
    {
        std::lock_guard<std::mutex> lock(table.Mutex());
        table.FindOrAdd(413000001)->sog = 77;
    }
    Search(413000001);
    EXPECT_EQ(server->RequestCount(), 0u);
    EXPECT_EQ(NameOf(413000001), std::make_pair(std::string("ABCDEFGHIJKLMNOPQRST"), std::string("BCDEFGH")));
    std::lock_guard<std::mutex> lock(table.Mutex());
    EXPECT_EQ(table.Find(413000001)->sog, 77);  // the rest of the record stays
}

// The block store writes the database on one thread while searches read it on task workers: each connection waits
// for the other's lock, so every search still finds the ship.
TEST_F(ShipSearchTest, SearchesReadTheDatabaseWhileBlocksAreStored)
{
    ShipEntry known;
    known.id = 1;
    known.mmsi = 413000050;
    known.name = "STEADY";
    SeedDatabase({known});
    Serve(HttpTestResponse::Ok("[]"));
    std::atomic<bool> storing{true};
    std::atomic<int> stored{0};
    std::thread writer([&] {
        ShipBatch batch{2, {}};
        for (int32_t id = 100; id < 400; ++id) {
            ShipEntry entry;
            entry.id = id;
            entry.mmsi = 414000000u + static_cast<uint32_t>(id);
            entry.name = "FILLER";
            batch.entries.push_back(entry);
        }
        for (int32_t round = 0; round < 15; ++round) {
            batch.version = round;
            stored += StoreBlock(TestSupport::ShipBlockBody(batch), 1 + round % 3) ? 1 : 0;
        }
        storing = false;
    });
    int searches = 0;
    while (storing.load() || searches < 5) {
        {
            std::lock_guard<std::mutex> lock(table.Mutex());
            table.Remove(413000050);
        }
        Search(413000050);
        ++searches;
        ASSERT_EQ(NameOf(413000050).first, "STEADY") << searches;
    }
    writer.join();
    EXPECT_EQ(stored.load(), 15);
    EXPECT_EQ(server->RequestCount(), 0u);
}

TEST_F(ShipSearchTest, AnUnknownMmsiAsksTheTileHost)
{
    ShipEntry other;
    other.id = 1;
    other.mmsi = 413000009;
    other.name = "OTHER";
    ShipEntry blank;
    blank.id = 2;
    blank.mmsi = 413000002;  // a row with neither name nor call sign does not count
    SeedDatabase({other, blank});
    Serve(HttpTestResponse::Ok("[" + Record(413000002, "FROM SERVER", "BSRV") + "]"));
    Search(413000002);
    const std::vector<HttpTestRequest> requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/query?t=1&k=413000002&c=3");
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1");
    EXPECT_EQ(NameOf(413000002), std::make_pair(std::string("FROM SERVER"), std::string("BSRV")));
    // Nothing of the answer goes into the database.
    ShipDatabase db;
    ASSERT_TRUE(db.Open(ShipDatabasePath(), false));
    std::string name;
    std::string callSign;
    EXPECT_FALSE(db.Lookup(413000002, name, callSign));
}

TEST_F(ShipSearchTest, WithoutADatabaseTheServerIsAskedAndNoFileIsMade)
{
    Serve(HttpTestResponse::Ok("[" + Record(413000003, "ASKED", "B3") + "]"));
    Search(413000003);
    EXPECT_EQ(server->RequestCount(), 1u);
    EXPECT_EQ(NameOf(413000003), std::make_pair(std::string("ASKED"), std::string("B3")));
    EXPECT_FALSE(FileExists(ShipDatabasePath()));
}

// A 200 answer whose body is shorter than its Content-Length (the server closed early) changes nothing.
TEST_F(ShipSearchTest, AContentLengthMismatchIsIgnored)
{
    const std::string body = "[" + Record(413000004, "SHORT", "B4") + "]";
    HttpTestResponse cut;
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 10) + "\r\n\r\n" + body;
    cut.close = true;
    Serve(cut);
    Search(413000004);
    EXPECT_EQ(server->RequestCount(), 1u);
    EXPECT_EQ(NameOf(413000004).first, "<none>");
}

// The answer rules, applied to a finished client and its body.
TEST_F(ShipSearchTest, AnswersAreTakenOnlyWhenWholeAndWellFormed)
{
    struct Case {
        const char* what;
        int32_t status;
        int32_t contentLength;  // -2: the body's own length
        std::string body;
        uint32_t mmsi;  // whose record is expected to change; 0 for none
        std::string name;
        std::string callSign;
    };
    const Case cases[] = {
        {"one record", 200, -2, "[" + Record(11, "ELEVEN", "B11") + "]", 11, "ELEVEN", "B11"},
        {"the first applicable of several", 200, -2,
         "[" + Record(12, "TWELVE", "B12") + "," + Record(13, "THIRTEEN", "B13") + "]", 12, "TWELVE", "B12"},
        {"a number, then an array", 200, -2, "[5," + Record(14, "FOURTEEN", "B14") + "]", 14, "FOURTEEN", "B14"},
        {"a record for kNoMmsi is passed over", 200, -2,
         "[" + Record(kNoMmsi, "NONE", "BN") + "," + Record(15, "FIFTEEN", "B15") + "]", 15, "FIFTEEN", "B15"},
        {"long texts are cut", 200, -2, "[" + Record(16, "ABCDEFGHIJKLMNOPQRSTUVWXY", "B12345678") + "]", 16,
         "ABCDEFGHIJKLMNOPQRST", "B123456"},
        {"a cut never splits a character", 200, -2,
         "[" + Record(17, "ABCDEFGHIJKLMNOPQRS\xe4\xb8\xad", "ABCDEF\xc3\xa9") + "]", 17, "ABCDEFGHIJKLMNOPQRS",
         "ABCDEF"},
        {"an empty array", 200, -2, "[]", 0, "", ""},
        {"status 404", 404, -2, "[" + Record(18, "ERR", "B") + "]", 0, "", ""},
        {"body shorter than Content-Length", 200, 500, "[" + Record(19, "CUT", "B") + "]", 0, "", ""},
        {"no Content-Length (chunked)", 200, -1, "[" + Record(20, "CHUNKED", "B") + "]", 0, "", ""},
        {"not JSON", 200, -2, "[[1,2", 0, "", ""},
        {"an object", 200, -2, "{\"a\":1}", 0, "", ""},
        {"a record of seven items ends it", 200, -2, "[[1,21,0,0,0,0,\"SEVEN\"]," + Record(22, "AFTER", "B") + "]", 0,
         "", ""},
        {"an MMSI that is a string ends it", 200, -2, "[[1,\"23\",0,0,0,0,\"N\",\"C\"]]", 0, "", ""},
        {"a name that is a number ends it", 200, -2, "[[1,24,0,0,0,0,5,\"C\"]]", 0, "", ""},
        {"a negative MMSI ends it", 200, -2, "[[1,-25,0,0,0,0,\"N\",\"C\"]]", 0, "", ""},
        {"an MMSI above 2^32-1 ends it", 200, -2, "[[1,4294967296,0,0,0,0,\"N\",\"C\"]]", 0, "", ""},
    };
    for (const Case& c : cases) {
        TargetTable fresh;
        RawHttp client;
        client.status = c.status;
        client.contentLength = c.contentLength == -2 ? static_cast<int32_t>(c.body.size()) : c.contentLength;
        EXPECT_EQ(ApplyShipSearchAnswer(client, c.body, fresh, 0), c.mmsi != 0) << c.what;
        std::lock_guard<std::mutex> lock(fresh.Mutex());
        if (c.mmsi == 0) {
            EXPECT_TRUE(fresh.Targets().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(fresh.Targets().size(), 1u) << c.what;
        const ShipRecord* record = fresh.Find(c.mmsi);
        ASSERT_NE(record, nullptr) << c.what;
        EXPECT_EQ(std::string(record->name), c.name) << c.what;
        EXPECT_EQ(std::string(record->callSign), c.callSign) << c.what;
    }
}

// A target that left the table meanwhile comes back with only its name and call sign.
TEST_F(ShipSearchTest, ARemovedTargetIsCreatedAgain)
{
    Serve(HttpTestResponse::Ok("[" + Record(413000030, "BACK", "BB") + "]"));
    Search(413000030);
    std::lock_guard<std::mutex> lock(table.Mutex());
    const ShipRecord* record = table.Find(413000030);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "BACK");
    EXPECT_FALSE(record->HasValidPosition());
    EXPECT_EQ(record->sog, 0);
}

TEST_F(ShipSearchTest, NoMmsiSearchesNothing)
{
    Serve(HttpTestResponse::Ok("[]"));
    Search(kNoMmsi);
    EXPECT_EQ(server->RequestCount(), 0u);
    EXPECT_FALSE(StartShipSearch(kNoMmsi, manager));
    EXPECT_FALSE(StartShipSearch(0, manager));
    EXPECT_FALSE(StartShipSearch(3000000000u, manager));
    EXPECT_TRUE(manager.IsIdle());
}

// Two searches for one MMSI start one task; a search for MMSI 4 is no storage download, and a search never hides
// or is hidden by the tasks of the other types.
TEST_F(ShipSearchTest, OneTaskPerMmsiUnderTheSearchesOwnType)
{
    HttpTestResponse slow = HttpTestResponse::Ok("[]");
    slow.delay = 300ms;
    Serve(slow);
    constexpr int32_t kOtherTypes[] = {0, 3, kStorageDownloadTask, 5, 6, 101, 199};
    for (int32_t type : kOtherTypes) {
        EXPECT_NE(kShipSearchTask, type);
    }
    EXPECT_TRUE(StartShipSearch(4, manager));
    EXPECT_FALSE(StartShipSearch(4, manager));
    EXPECT_TRUE(StartShipSearch(101, manager));
    EXPECT_TRUE(manager.HasTask(kShipSearchTask, 4));
    EXPECT_TRUE(manager.HasTask(kShipSearchTask, 101));
    EXPECT_FALSE(manager.HasTask(kShipSearchTask, 199));
    for (int32_t type : kOtherTypes) {
        EXPECT_FALSE(manager.HasTask(type, 0)) << type;
    }
    EXPECT_EQ(manager.RunningCount(), 2u);

    // A probe for MMSI 4 equals the running search; one for another MMSI does not.
    ShipSearchTask same(4, &table);
    ShipSearchTask other(5, &table);
    EXPECT_TRUE(manager.HasEqualTask(&same));
    EXPECT_FALSE(manager.HasEqualTask(&other));
    EXPECT_TRUE(same.IsSame(&same));
    EXPECT_FALSE(same.IsSame(&other));
    EXPECT_FALSE(same.IsSame(nullptr));

    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    EXPECT_TRUE(server->WaitForRequests(2));
    EXPECT_TRUE(StartShipSearch(4, manager));  // a finished search can be tried again
}

TEST_F(ShipSearchTest, CancelAbortsAStalledRequest)
{
    HttpTestResponse stalled = HttpTestResponse::Ok("[" + Record(413000040, "LATE", "BL") + "]");
    stalled.delay = 20s;
    Serve(stalled);
    manager.Submit(new ShipSearchTask(413000040, &table));
    ASSERT_TRUE(server->WaitForRequests(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager.Shutdown(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(NameOf(413000040).first, "<none>");
}

// A search belongs to the table it was made for: once the table has been handed over (to a playback session, back to
// the live inputs, or to a new generation of the AIS service), the search's answer reaches it no more, neither from
// the server (held until the handover is made) nor from the database (the handover made before the task runs). A
// table not handed over takes both.
TEST_F(ShipSearchTest, AnAnswerThatArrivesAfterTheTableWasHandedOverIsDropped)
{
    const uint32_t kFromServer = 413000060;
    const uint32_t kFromDatabase = 413000061;
    ShipEntry known;
    known.id = 1;
    known.mmsi = kFromDatabase;
    known.name = "FROM DATABASE";
    known.callSign = "BDB";
    SeedDatabase({known});
    const struct {
        const char* what;
        bool handedOver;
        StoreOwner owner;
    } cases[] = {
        {"not handed over", false, StoreOwner::Live()},
        {"handed to a playback session", true, StoreOwner::Playback(1)},
        {"handed back to the live inputs", true, StoreOwner::Live()},
        {"handed to a new generation of the AIS service", true, StoreOwner::Live(LiveInput::AisService, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table.ClearFor(StoreOwner::Live());

        // From the server: the answer waits at the server until the handover is made.
        std::promise<void> answer;
        std::shared_future<void> answerGiven = answer.get_future().share();
        server = std::make_unique<HttpTestServer>([answerGiven](const HttpTestRequest&) {
            answerGiven.wait_for(10s);
            return HttpTestResponse::Ok("[" + Record(413000060, "FROM SERVER", "BSRV") + "]");
        });
        OnlineEndpoints::Instance().SetTileHost({"127.0.0.1", server->Port()});
        manager.Submit(new ShipSearchTask(kFromServer, &table));
        const bool asked = server->WaitForRequests(1);
        if (c.handedOver) {
            table.ClearFor(c.owner);
        }
        answer.set_value();
        ASSERT_TRUE(asked);
        ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
        if (c.handedOver) {
            EXPECT_EQ(NameOf(kFromServer).first, "<none>");
        } else {
            EXPECT_EQ(NameOf(kFromServer), std::make_pair(std::string("FROM SERVER"), std::string("BSRV")));
        }

        // From the database: the task made, the handover, then the task run.
        auto* fromDatabase = new ShipSearchTask(kFromDatabase, &table);
        if (c.handedOver) {
            table.ClearFor(c.owner);
        }
        manager.Submit(fromDatabase);
        ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));

        if (c.handedOver) {
            EXPECT_EQ(NameOf(kFromDatabase).first, "<none>");
        } else {
            EXPECT_EQ(NameOf(kFromDatabase), std::make_pair(std::string("FROM DATABASE"), std::string("BDB")));
        }
    }
}

}  // namespace
}  // namespace Velkor
