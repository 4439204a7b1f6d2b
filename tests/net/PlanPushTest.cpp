// The plan document reader and the plan push against an in-process Redis stand-in on loopback.
#include "net/PlanPush.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Clock.h"
#include "base/Color.h"
#include "net/NetManager.h"
#include "tests/net/FakeRedisServer.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TestClock.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace TestSupport;

const std::string kDocument = R"({"formatVersion":"1.2","spaceName":"Harbour","lastTime":1700000000123,
  "defaultColor":[255,128,0],
  "items":[{"mmsi":412000001,"nameEN":"EAST STAR","nameZH":"东星","callSign":"BXYZ","imo":9123456,"country":"CN",
            "length":189.5,"width":32,"draft":11.25,"planTime":1700003600,"dynamic":"in","startPos":"A1",
            "endPos":"B7","pilots":["Wang",3,"Li"],"remarks":"tug"},
           7,
           {"mmsi":412.5,"nameEN":5}]})";

// One document covers three kinds of element: a complete ship, the bare number 7, and an object
// whose fields have the wrong types.
TEST(PlanListTest, ReadsADocument)
{
    PlanList list;
    ASSERT_TRUE(list.FromJson(nlohmann::json::parse(kDocument)));
    EXPECT_EQ(list.formatVersion, "1.2");
    EXPECT_EQ(list.spaceName, "Harbour");
    // 1700000000123 does not fit in 32 bits, so this fails if the time is narrowed on the way.
    EXPECT_EQ(list.lastTime, 1700000000123);
    // A colour of three numbers gets an alpha of 255.
    EXPECT_EQ(list.defaultColor, PackColor(255, 128, 0, 255));
    ASSERT_EQ(list.items.size(), 2u);  // the element that is not an object is skipped
    const PlanItem& first = list.items[0];
    EXPECT_EQ(first.mmsi, 412000001u);
    EXPECT_EQ(first.nameEN, "EAST STAR");
    EXPECT_EQ(first.nameZH, "东星");
    EXPECT_EQ(first.callSign, "BXYZ");
    EXPECT_EQ(first.imo, 9123456u);
    EXPECT_EQ(first.country, "CN");
    EXPECT_FLOAT_EQ(first.length, 189.5f);
    EXPECT_FLOAT_EQ(first.width, 32.0f);
    EXPECT_FLOAT_EQ(first.draft, 11.25f);
    EXPECT_EQ(first.planTime, 1700003600);
    EXPECT_EQ(first.dynamic, "in");
    EXPECT_EQ(first.startPos, "A1");
    EXPECT_EQ(first.endPos, "B7");
    // The number 3 between the names is dropped without losing the pilots around it or their
    // order.
    EXPECT_EQ(first.pilots, (std::vector<std::string>{"Wang", "Li"}));
    EXPECT_EQ(first.remarks, "tug");
    // A floating MMSI and a name of the wrong kind leave the defaults; the default MMSI goes into the index.
    EXPECT_EQ(list.items[1], PlanItem());
    EXPECT_EQ(list.items[1].mmsi, 2147483647u);
    EXPECT_TRUE(list.HasShip(412000001));
    EXPECT_TRUE(list.HasShip(2147483647));
    EXPECT_FALSE(list.HasShip(412000002));
}

TEST(PlanListTest, EdgeDocuments)
{
    struct Case {
        const char* json;
        bool ok;
        size_t items;
        uint32_t color;
    };
    // A document that is an object is accepted even when its "items" or colour is unusable. A
    // colour needs three or four numbers, and a negative fourth one leaves it at 0. Negative or
    // large values in the other places keep their low eight bits: -1 becomes 255 and 258 becomes
    // 2.
    const std::vector<Case> cases = {
        {R"({"items":{"mmsi":1}})", true, 0, 0},
        {R"({"items":"none"})", true, 0, 0},
        {R"({})", true, 0, 0},
        {R"({"defaultColor":[1,2,3,-4]})", true, 0, 0},
        {R"({"defaultColor":[1,2]})", true, 0, 0},
        {R"({"defaultColor":[1,2,3,4,5]})", true, 0, 0},
        {R"({"defaultColor":"red"})", true, 0, 0},
        {R"({"defaultColor":[-1,258,3,4]})", true, 0, PackColor(255, 2, 3, 4)},
        {R"({"items":[{},{}]})", true, 2, 0},
        {R"([])", false, 0, 0},
        {R"("text")", false, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.json);
        PlanList list;
        // Three stale items stand in the list beforehand, so a count of 0 shows that FromJson
        // emptied it, also where it returns false, as for "[]".
        list.items.resize(3);
        EXPECT_EQ(list.FromJson(nlohmann::json::parse(test.json)), test.ok);
        EXPECT_EQ(list.items.size(), test.items);
        EXPECT_EQ(list.defaultColor, test.color);
        // None of the cases carries a format version, so the default must be there after success
        // and failure alike.
        EXPECT_EQ(list.formatVersion, "1.1");
    }
}

class PlanPushTest : public ::testing::Test {
protected:
    PlanPushTest()
    {
        // The list is global, so whatever an earlier test left in it goes before the push is
        // pointed at this server.
        ClearPlanList();
        SetPlanPushServer("127.0.0.1", server.Port(), &manager);
        // The lambda reads the members when it is called, so a test changes the space by assigning
        // spaceName and spaceState before StartPlanPush. It captures this, so it must not stay
        // installed after the fixture is gone.
        SetPlanPushSource([this](std::string& name) {
            name = spaceName;
            return spaceState;
        });
    }
    ~PlanPushTest() override
    {
        // The order matters: the push ends while its manager still exists, then the source and the
        // manager pointer leave the global settings, where they would dangle once the members are
        // destroyed. Lookup threads are awaited last, because they may still use the cache and the
        // name query.
        ClearPlanList();
        SetPlanPushSource(nullptr);
        SetPlanPushServer("127.0.0.1", 6379, nullptr);
        manager.Stop();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(WaitForLookupThreads());
    }

    // Runs at least one cycle before it looks at the condition, and gives up with false after the
    // given number of cycles, so a push that stalls fails the test instead of hanging it.
    template <typename Condition>
    bool CycleUntil(Condition condition, int cycles = 400)
    {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            manager.RunCycle();
            if (condition()) {
                return true;
            }
        }
        return false;
    }
    // Runs a fixed number of cycles with no condition, to let late replies arrive or to give
    // something unwanted the chance to happen.
    void Cycles(int count)
    {
        for (int cycle = 0; cycle < count; ++cycle) {
            manager.RunCycle();
        }
    }

    // Starts the push for "Harbour" and waits until both clients are connected, subscribed and the first GET has
    // been answered.
    void StartAndSettle()
    {
        StartPlanPush();
        // A failed ASSERT in this helper returns from the helper and not from the calling test.
        ASSERT_TRUE(
            CycleUntil([&] { return server.SubscribedConnections("Harbour") == 1 && server.Count("GET") == 1; }));
        // The counts above tell what the server has seen; these cycles give the client time to
        // read the reply to its GET.
        Cycles(5);
    }

    // Members are built in this order and destroyed in reverse. The fake clock is installed before
    // the cache and the manager exist, the server is listening before the constructor body asks
    // for its port, and the manager goes before the server and the cache it was given.
    SharedFakeClock clock;
    ScopedClock installed{clock};
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    FakeRedisServer server;
    NetManager manager{cache};
    std::string spaceName = "Harbour";
    // The tests treat 2 as an active space and 1 as one that is not.
    int32_t spaceState = 2;
};

TEST_F(PlanPushTest, ConnectionsSendTheirCommandsAndReadTheDocument)
{
    server.Set("Harbour", kDocument);
    StartPlanPush();
    ASSERT_TRUE(CycleUntil([&] { return GetPlanList().items.size() == 2 && server.Count("SUBSCRIBE") == 1; }));
    EXPECT_EQ(GetPlanPushSpace(), "Harbour");
    EXPECT_EQ(GetPlanList().spaceName, "Harbour");
    // One connection authenticates and reads; the other authenticates and subscribes.
    const std::vector<FakeRedisCommand> commands = server.Commands();
    // The order in which the two connections are accepted is not fixed, so the GET command itself
    // identifies the query connection.
    size_t queryConnection = 0;
    for (const FakeRedisCommand& command : commands) {
        if (command.words[0] == "GET") {
            queryConnection = command.connection;
        }
    }
    std::vector<std::vector<std::string>> query;
    std::vector<std::vector<std::string>> subscriber;
    for (const FakeRedisCommand& command : commands) {
        (command.connection == queryConnection ? query : subscriber).push_back(command.words);
    }
    using Words = std::vector<std::vector<std::string>>;
    // The comparison is exact: AUTH must come before the command it permits, and neither
    // connection may send anything more.
    EXPECT_EQ(query, (Words{{"AUTH", "pknbqe7395"}, {"GET", "Harbour"}}));
    EXPECT_EQ(subscriber, (Words{{"AUTH", "pknbqe7395"}, {"SUBSCRIBE", "Harbour"}}));
}

TEST_F(PlanPushTest, MessagesLeadToOneGetEach)
{
    StartAndSettle();
    EXPECT_TRUE(GetPlanList().items.empty());  // the key does not exist yet: nil keeps the defaults
    server.Set("Harbour", kDocument);
    // Replies that are not an "AddOrUpdate" message on the channel are ignored.
    server.Publish("Harbour", "Delete");
    // A pattern message has four elements, and the channel and text sit one place later than in a
    // plain message.
    server.SendRaw(FakeRedisServer::Serialize(RedisValue::Command({"pmessage", "Harb*", "Harbour", "AddOrUpdate"})),
                   "Harbour");
    // Same length, channel and text as a real message, but the first word is "subscribe", so the
    // kind has to be checked too.
    server.SendRaw(FakeRedisServer::Serialize(RedisValue::Command({"subscribe", "Harbour", "AddOrUpdate"})), "Harbour");
    // Written by hand for a form that differs in type alone: the third element is a simple string,
    // marked "+", and not a bulk string. An error reply follows it on the same connection.
    server.SendRaw("*3\r\n$7\r\nmessage\r\n$7\r\nHarbour\r\n+AddOrUpdate\r\n-ERR no\r\n", "Harbour");
    Cycles(20);
    // The document is already stored, so one wrongly accepted reply would raise this count and
    // fill the list.
    EXPECT_EQ(server.Count("GET"), 1u);
    EXPECT_TRUE(GetPlanList().items.empty());
    server.Publish("Harbour", "AddOrUpdate");
    ASSERT_TRUE(CycleUntil([&] { return GetPlanList().items.size() == 2; }));
    // Further cycles after the list has arrived, so that a second GET for the same message would
    // be counted.
    Cycles(10);
    EXPECT_EQ(server.Count("GET"), 2u);
}

TEST_F(PlanPushTest, NilNonJsonAndEmptyArrayDocuments)
{
    server.Set("Harbour", kDocument);
    StartAndSettle();
    ASSERT_EQ(GetPlanList().items.size(), 2u);
    struct Step {
        std::optional<std::string> stored;
        size_t items;
        std::string format;
    };
    // The steps build on each other. The first two need the list of two ships from the start in
    // order to show that it is kept; the third empties it, and the fourth shows that the push
    // still works afterwards.
    const std::vector<Step> steps = {
        {std::nullopt, 2, "1.2"},              // nil: the list stays
        {std::string("{not json"), 2, "1.2"},  // not JSON: the list stays
        {std::string("[]"), 0, "1.1"},         // JSON but not an object: emptied
        {std::string(R"({"items":[{}]})"), 1, "1.1"},
    };
    size_t gets = server.Count("GET");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stored.value_or("nil"));
        server.Set("Harbour", step.stored);
        server.Publish("Harbour", "AddOrUpdate");
        // One message must lead to one GET, so the expected count grows by one per step from
        // wherever it stood after the start.
        ++gets;
        ASSERT_TRUE(CycleUntil([&] { return server.Count("GET") == gets; }));
        Cycles(10);
        EXPECT_EQ(GetPlanList().items.size(), step.items);
        // A return to "1.1" shows that a new document replaces the whole list and is not merged
        // into the old one, which had "1.2".
        EXPECT_EQ(GetPlanList().formatVersion, step.format);
    }
}

TEST_F(PlanPushTest, AReconnectReadsTheDocumentAgain)
{
    server.Set("Harbour", R"({"items":[{"mmsi":1}]})");
    StartAndSettle();
    ASSERT_TRUE(GetPlanList().HasShip(1));
    // Stored without a Publish, so ship 2 can reach the list only through the read that follows a
    // new connection.
    server.Set("Harbour", R"({"items":[{"mmsi":2}]})");
    server.DropAll();
    // Both connections must have ended before the clock moves, or a client might not yet be
    // waiting to reconnect.
    ASSERT_TRUE(CycleUntil([&] { return server.Tcp().FinishedCount() >= 2; }));
    Cycles(5);
    // Carries the fake clock past the wait before a reconnect.
    clock.AdvanceSeconds(6);
    ASSERT_TRUE(CycleUntil([&] { return GetPlanList().HasShip(2) && server.Count("SUBSCRIBE") == 2; }));
    // One GET for each time the query client connected, and none besides.
    EXPECT_EQ(server.Count("GET"), 2u);
}

TEST_F(PlanPushTest, StartFollowsTheSpace)
{
    server.Set("Harbour", R"({"items":[{"mmsi":1}]})");
    StartAndSettle();
    ASSERT_TRUE(GetPlanList().HasShip(1));
    // The same space again: nothing changes, no new connection.
    StartPlanPush();
    Cycles(10);
    // Two is the pair from the first start; a restart for the same space would have raised it to
    // four.
    EXPECT_EQ(server.Tcp().AcceptedCount(), 2u);
    EXPECT_TRUE(GetPlanList().HasShip(1));
    // A space that is not active leaves the push as it is.
    spaceState = 1;
    spaceName = "Other";
    StartPlanPush();
    EXPECT_EQ(GetPlanPushSpace(), "Harbour");
    EXPECT_TRUE(GetPlanList().HasShip(1));
    // Another active space: the list is cleared and a new pair connects for it.
    spaceState = 2;
    StartPlanPush();
    // Checked before another cycle runs: the new space and the empty list are in place when
    // StartPlanPush returns, so ships of the old space are not shown under the new name.
    EXPECT_EQ(GetPlanPushSpace(), "Other");
    EXPECT_TRUE(GetPlanList().items.empty());
    ASSERT_TRUE(CycleUntil([&] { return server.SubscribedConnections("Other") == 1; }));
    // An active space with an empty name ends the push.
    spaceName.clear();
    StartPlanPush();
    EXPECT_EQ(GetPlanPushSpace(), "");
    // The server learns of the closed connections through the network, so its count needs some
    // cycles to fall.
    Cycles(10);
    EXPECT_EQ(server.SubscribedConnections("Other"), 0u);
}

TEST_F(PlanPushTest, DisconnectWithoutAnIoThreadReturnsAtOnce)
{
    // The manager is stepped by the test and never started: nothing else would act on the removal.
    auto client = std::make_unique<BizClient>(&manager);
    client->Connect("127.0.0.1", "pw", {"Harbour"}, server.Port());
    ASSERT_TRUE(CycleUntil([&] { return server.SubscribedConnections("Harbour") == 1; }));
    // Taken before the client goes away; from then on the two pointers serve as keys for
    // IsRegistered and are not dereferenced.
    RedisCli* query = client->QueryClient();
    RedisCli* subscriber = client->Subscriber();
    // Real time, because the fixture's fake clock would not show a blocked call.
    const auto start = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(manager.IsRegistered(query));
    EXPECT_FALSE(manager.IsRegistered(subscriber));
    ASSERT_TRUE(server.Tcp().WaitForFinished(2));
}

// Runs a function once from the I/O thread's poll.
class PollHook : public NetCli {
public:
    std::function<void()> once;
    void OnPoll() override
    {
        if (once) {
            // The function is moved to a local and the member cleared before the call, so a later
            // poll does not run it again and the function may set a new one. A moved-from
            // std::function has an unspecified state, hence the explicit nullptr.
            std::function<void()> run = std::move(once);
            once = nullptr;
            run();
        }
    }
};

TEST_F(PlanPushTest, AClientDroppedOnTheIoThreadIsRemovedLater)
{
    auto client = std::make_shared<BizClient>(&manager);
    client->Connect("127.0.0.1", "pw", {"Harbour"}, server.Port());
    ASSERT_TRUE(CycleUntil([&] { return server.SubscribedConnections("Harbour") == 1; }));
    RedisCli* query = client->QueryClient();
    RedisCli* subscriber = client->Subscriber();
    PollHook hook;
    bool dropped = false;
    // The hook is polled from within RunCycle, so the client is destroyed in the middle of a
    // manager cycle. Waiting there for its connections to be removed would wait for the very cycle
    // that makes the call.
    hook.once = [&] {
        client.reset();  // on the I/O thread: must not wait for itself
        dropped = true;
    };
    ASSERT_TRUE(manager.AddRedisClient(&hook, "127.0.0.1", server.Port()));
    ASSERT_TRUE(CycleUntil([&] { return dropped; }));
    // Both connections may stay registered when the reset returns; later cycles must take them
    // out.
    ASSERT_TRUE(CycleUntil([&] { return !manager.IsRegistered(query) && !manager.IsRegistered(subscriber); }));
    // Later messages reach nobody.
    server.Publish("Harbour", "AddOrUpdate");
    Cycles(5);
    // The one GET dates from the connect; the message published above must not cause another.
    EXPECT_EQ(server.Count("GET"), 1u);
    // The hook lives on this stack frame and the manager holds a pointer to it, so it is taken
    // out, with cycles to act on that, before the function returns.
    manager.Remove(&hook);
    Cycles(2);
    ClearPlanList();  // releases the parked clients
}

TEST_F(PlanPushTest, RunsOnTheIoThread)
{
    // The threaded path: the manager's own I/O thread serves the push while this thread reads copies.
    server.Set("Harbour", R"({"items":[{"mmsi":5}]})");
    manager.Start();
    StartPlanPush();
    // A single limit of ten real seconds covers all three waits below.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!GetPlanList().HasShip(5) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(GetPlanList().HasShip(5));
    // Redis does not keep messages for later subscribers, so publishing before the subscription
    // stands would lose the announcement and ship 6 would not arrive.
    while (server.SubscribedConnections("Harbour") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    server.Set("Harbour", R"({"items":[{"mmsi":6}]})");
    server.Publish("Harbour", "AddOrUpdate");
    while (!GetPlanList().HasShip(6) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(GetPlanList().HasShip(6));
    {
        // CopyPlanList is called here with PlanMutex held by the caller, unlike GetPlanList. The
        // inner block releases the lock before ClearPlanList runs.
        std::lock_guard<std::mutex> lock(PlanMutex);
        EXPECT_EQ(CopyPlanList().items.size(), 1u);
    }
    ClearPlanList();
    EXPECT_TRUE(GetPlanList().items.empty());
}

}  // namespace
}  // namespace Velkor
