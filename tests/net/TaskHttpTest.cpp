// HTTP requests as tasks against the loopback test servers: the collected body, four downloads at a time, a
// cancelled download, and the shutdown of the task manager during a stalled download.
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "net/AsyncTask.h"
#include "net/TaskManager.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ScriptedNameQuery.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::PollUntil;
using TestSupport::WaitUntil;

// Runs HTTP downloads as background tasks against a server on the loopback address and checks what
// comes back. Download builds a task on the fixture's connection pool, a test submits it, and
// polling from the test thread runs its onComplete, which files status and body under the path in
// the shared record that the assertions read. Server handlers hold or delay answers, so that a
// test can look at the manager while downloads are still open. Teardown shuts the manager down
// before it waits for the cache's lookups, since a task still at work might need the cache.
class TaskHttpTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(manager.Shutdown());
        EXPECT_TRUE(cache.WaitForLookups(5s));
    }

    // A download task for the server's path, completing into `completed`.
    TaskHttp* Download(uint16_t port, const std::string& path, int32_t type = 4, uint32_t limit = 4, int32_t key = 0)
    {
        // Submit hands the task over to the manager, so the caller must submit the returned
        // pointer and not delete it.
        auto* task = new TaskHttp();
        task->type = type;
        task->limit = limit;
        task->key = key;
        task->http->pool = &pool;
        task->http->port = port;
        task->http->path = path;
        task->http->requestHeaders = {{"Host", "127.0.0.1"}};
        // The callback shares ownership of the text and the record but holds the client as a raw
        // pointer, which is good only while the task keeps its http object.
        std::shared_ptr<std::string> text = task->ResponseBodyText;
        RawHttp* client = task->http.get();
        auto results = completed;
        task->onComplete = [results, text, client, path] {
            std::lock_guard<std::mutex> lock(results->mutex);
            // The path is the key, so two downloads of one path would leave a single entry and
            // Count would stay short.
            results->bodies[path] = std::to_string(client->status) + " " + *text;
        };
        return task;
    }

    struct Completed {
        std::mutex mutex;
        std::map<std::string, std::string> bodies;  // path -> "status body"
        size_t Count()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return bodies.size();
        }
        bool Has(const std::string& path)
        {
            std::lock_guard<std::mutex> lock(mutex);
            return bodies.count(path) != 0;
        }
    };

    // Members are destroyed in reverse order: the manager goes first, then the record, the pool,
    // the cache it refers to, and the names behind that cache.
    TestSupport::ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
    std::shared_ptr<Completed> completed = std::make_shared<Completed>();
    TaskManager manager;
};

TEST_F(TaskHttpTest, CollectsTheBodyAndCompletesOnThePollingThread)
{
    HttpTestServer server([](const HttpTestRequest& request) {
        HttpTestResponse response = HttpTestResponse::Ok("{\"blockVersions\":[1,2,3]}");
        // The body has 25 characters, so with pieces of 4 the exact comparison below also covers
        // putting the parts together.
        response.writePiece = 4;
        return response;
    });
    TaskHttp* task = Download(server.Port(), "/getblocklist", 0, 0);
    EXPECT_EQ(task->http->timeout, 30u);
    EXPECT_FALSE(task->IsCancelled());
    manager.Submit(task);
    ASSERT_TRUE(PollUntil(manager, [&] { return completed->Count() == 1; }));
    // Indexing the map would insert an empty text for a missing path, hence the check of Count
    // first.
    EXPECT_EQ(completed->bodies["/getblocklist"], "200 {\"blockVersions\":[1,2,3]}");
    EXPECT_TRUE(manager.IsIdle());
}

// Five downloads: the server holds every answer until the test releases it, so at most four requests are ever in
// flight, and the fifth goes out only once the Poll that completes one of the four has started it.
TEST_F(TaskHttpTest, FiveDownloadsRunFourAtATime)
{
    struct Gates {
        std::mutex mutex;
        std::map<std::string, std::shared_ptr<std::promise<void>>> promises;
        std::atomic<int> inFlight{0};
        std::atomic<int> mostInFlight{0};
        // Handler and test may ask for a gate in either order; whoever comes first creates it, so
        // a release before the wait is not lost.
        std::shared_ptr<std::promise<void>> For(const std::string& path)
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto& gate = promises[path];
            if (gate == nullptr) {
                gate = std::make_shared<std::promise<void>>();
            }
            return gate;
        }
    };
    auto gates = std::make_shared<Gates>();
    HttpTestServer server([gates](const HttpTestRequest& request) {
        const int now = gates->inFlight.fetch_add(1) + 1;
        int most = gates->mostInFlight.load();
        // Raises the maximum without a lock. A failed exchange reloads `most`: with now 3 and most
        // 2, if another handler stores 4 first, most becomes 4 and the loop ends.
        while (now > most && !gates->mostInFlight.compare_exchange_weak(most, now)) {
        }
        // The bound keeps a failed test from blocking the handler for good. A promise gives out
        // its future once, so a path may be requested only once.
        gates->For(request.target)->get_future().wait_for(5s);
        // Counted down before the answer leaves, so the fifth request cannot overlap with the one
        // whose end let it start.
        gates->inFlight.fetch_sub(1);
        return HttpTestResponse::Ok("file " + request.target);
    });
    for (int index = 1; index <= 5; ++index) {
        manager.Submit(Download(server.Port(), "/f" + std::to_string(index)));
    }
    ASSERT_TRUE(server.WaitForRequests(4));
    // A request the server has counted may not have reached the handler's increment yet, so this
    // waits for the handlers too.
    ASSERT_TRUE(WaitUntil([&] { return gates->inFlight.load() == 4; }));
    EXPECT_EQ(manager.RunningCount(), 4u);
    EXPECT_EQ(manager.WaitingCount(), 1u);
    manager.Poll();
    EXPECT_EQ(server.RequestCount(), 4u);

    // The first to finish is the second download.
    const std::string second = server.Requests()[1].target;
    // Four downloads race to the server, so the second request may be for any of /f1 to /f4; its
    // gate is found by target, not by number.
    gates->For(second)->set_value();
    ASSERT_TRUE(PollUntil(manager, [&] {
        if (!completed->Has(second)) {
            EXPECT_EQ(manager.WaitingCount(), 1u);
            return false;
        }
        return true;
    }));
    EXPECT_EQ(manager.WaitingCount(), 0u);
    ASSERT_TRUE(server.WaitForRequests(5));
    EXPECT_EQ(server.Requests()[4].target, "/f5");
    ASSERT_TRUE(WaitUntil([&] { return gates->inFlight.load() == 4; }));

    for (const HttpTestRequest& request : server.Requests()) {
        // Setting a promise twice throws, so the gate that is already open is left out.
        if (request.target != second) {
            gates->For(request.target)->set_value();
        }
    }
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    EXPECT_EQ(completed->Count(), 5u);
    EXPECT_EQ(completed->bodies["/f5"], "200 file /f5");
    // Exactly 4 shows both that four overlapped and that a fifth never joined them.
    EXPECT_EQ(gates->mostInFlight.load(), 4);
}

TEST_F(TaskHttpTest, ACancelledDownloadEndsThroughItsAbortFlagAndGetsNoCompletion)
{
    HttpTestResponse stall = HttpTestResponse::Ok("too late");
    stall.delay = 1h;
    // The handler refers to `stall`, which is declared before the server and so outlives it.
    HttpTestServer server([&](const HttpTestRequest&) { return stall; });
    TaskHttp* task = Download(server.Port(), "/stalled");
    manager.Submit(task);
    ASSERT_TRUE(server.WaitForRequests(1));
    TaskHttp probe;
    // The probe stays on the stack and is not submitted. It sets neither path nor key, so the
    // match with the running download does not depend on them.
    probe.type = 4;
    EXPECT_TRUE(manager.Cancel(&probe));
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    EXPECT_EQ(completed->Count(), 0u);
    EXPECT_EQ(pool.IdleCount("127.0.0.1", server.Port()), 0u);
}

TEST_F(TaskHttpTest, ShutdownDuringAStalledDownloadEndsWithinTheBoundedWait)
{
    HttpTestResponse stall = HttpTestResponse::Ok("too late");
    stall.delay = 1h;
    HttpTestServer server([&](const HttpTestRequest&) { return stall; });
    manager.Submit(Download(server.Port(), "/stalled"));
    // With a limit of 1 and one download of type 4 already running, this one has to wait; the
    // request count at the end shows that it was not sent.
    manager.Submit(Download(server.Port(), "/waiting", 4, 1));
    ASSERT_TRUE(server.WaitForRequests(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager.Shutdown());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_EQ(completed->Count(), 0u);
    EXPECT_EQ(server.RequestCount(), 1u);
}

}  // namespace
}  // namespace Velkor
