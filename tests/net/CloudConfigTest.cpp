// The cloud configuration against a loopback web host: the 30-second throttle on a fake clock, the conditional
// request, what a 200, a 304 and a refused document leave behind, the "cloud" and "lbs" sections, the cache record,
// and the start-up path that keeps the cached AIS endpoint while the server answers 304.
#include "net/CloudConfig.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Clock.h"
#include "net/AISClient.h"
#include "net/CallbackList.h"
#include "net/ConnectionPool.h"
#include "net/HostCache.h"
#include "net/NetManager.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/CloudTestSupport.h"
#include "tests/support/net/HostileAnswers.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TestClock.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::PollUntil;

// The web host's answers, set by the test; every request is answered with the current one.
struct WebHostScript {
    // Guards response, which the test replaces while the server's handler may be reading it.
    std::mutex mutex;
    // Until a test scripts something else the host answers 304, so a check made without a script
    // takes no document.
    HttpTestResponse response = HttpTestResponse::Status(304);

    void Set(HttpTestResponse next)
    {
        std::lock_guard<std::mutex> lock(mutex);
        response = std::move(next);
    }
    // Hands out a copy made under the lock, so a later Set cannot change an answer that is already
    // being sent.
    HttpTestResponse Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return response;
    }
};

// An empty eTag or lastModified leaves its header out altogether instead of sending it with an
// empty value; the reset test uses this to give a document only one validator.
HttpTestResponse Document(const std::string& body, const std::string& eTag = "\"v1\"",
                          const std::string& lastModified = "Sat, 12 Dec 2026 10:00:00 GMT")
{
    TestSupport::HttpHeaders headers;
    if (!eTag.empty()) {
        headers.emplace_back("ETag", eTag);
    }
    if (!lastModified.empty()) {
        headers.emplace_back("Last-Modified", lastModified);
    }
    return HttpTestResponse::Ok(body, headers);
}

// The server entry is first written out as JSON text, then enciphered, and the result goes into
// "lbs" as a string. A plain object in that place does not read, as the table of "lbs" cases below
// shows.
std::string LbsDocument(const std::string& host, uint16_t port)
{
    const std::string section = nlohmann::json{{"host", host}, {"port", port}}.dump();
    return nlohmann::json{{"lbs", TestSupport::EncipherServerSection(kServerSectionKey, section)}, {"tags", {}}}.dump();
}

class CloudConfigTest : public ::testing::Test {
protected:
    // config was constructed with a reference to the store before the table had a file behind it,
    // so the file has to be opened here, ahead of any check or cached load. The pool is set so
    // that requests resolve names through the fixture's cache and its scripted query.
    void SetUp() override
    {
        ASSERT_TRUE(store.OpenFile(temp.Join("settings.cfg"), "config"));
        endpoints.SetWebHost({"127.0.0.1", server.Port()});
        config.pool = &pool;
    }

    // The tasks go first: one that still runs may be using the pool, the cache or the server,
    // which are destroyed after this returns. Lookups still in progress then get up to five
    // seconds to end before the cache goes.
    void TearDown() override
    {
        EXPECT_TRUE(tasks.Shutdown());
        EXPECT_TRUE(cache.WaitForLookups(5s));
    }

    // One check and the task it started, completed.
    void CheckAndComplete()
    {
        // Inside the throttle this starts nothing; the manager is then idle at once and the helper
        // returns without a request, which is what lets a test count requests. Otherwise the
        // polling completes the task on this thread, so listeners have run by the time it returns.
        // A failed ASSERT leaves only this helper, not the calling test.
        config.CheckForUpdate();
        ASSERT_TRUE(PollUntil(tasks, [&] { return tasks.IsIdle(); }));
    }

    // With no record under the key the vector stays empty, and the tests read an empty result as
    // "nothing was stored".
    std::vector<uint8_t> StoredRecord()
    {
        std::vector<uint8_t> bytes;
        store.GetBinary(kCloudConfigKey, bytes);
        return bytes;
    }

    // The clock and its installation come before the other members, so those are built under fake
    // time and destroyed while it is still in force.
    TestSupport::SharedFakeClock clock;
    ScopedClock scopedClock{clock};
    TestSupport::TempDir temp;
    WebHostScript script;
    // The handler reads script through this, so script must be declared earlier: the server is
    // then destroyed first and no handler can reach a dead script.
    HttpTestServer server{[this](const HttpTestRequest&) { return script.Get(); }};
    TestSupport::ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
    TaskManager tasks;
    KeyValueTable store;
    OnlineEndpoints endpoints;
    // Declared last because it keeps using the task manager, the store and the endpoints it is
    // given; they are constructed before it and outlive it.
    CloudConfig config{tasks, store, endpoints};
};

// Covers removal from inside a callback, removal of an id that is already gone, and the numbering
// after removals.
TEST(CallbackList, IdsStartAtOneAndFireRunsInIdOrderWithoutRemovedOnes)
{
    CallbackList<int> list;
    std::vector<std::string> calls;
    const int64_t first = list.Add([&](int value) { calls.push_back("a" + std::to_string(value)); });
    const int64_t second = list.Add([&](int value) { calls.push_back("b" + std::to_string(value)); });
    // Declared ahead of the Add call because the callback captures it by reference and needs the
    // final id when it runs, not the zero it holds while being registered.
    int64_t third = 0;
    third = list.Add([&](int value) {
        calls.push_back("c" + std::to_string(value));
        list.Remove(third);
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    list.Fire(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"a7", "b7", "c7"}));
    EXPECT_TRUE(list.Remove(first));
    EXPECT_FALSE(list.Remove(first));
    calls.clear();
    list.Fire(8);
    // "a" was removed from outside and "c" removed itself during the first Fire, so only "b" is
    // left.
    EXPECT_EQ(calls, (std::vector<std::string>{"b8"}));
    // Two of the three earlier ids have been removed, yet the next is 4: ids are not reused. An
    // empty callback takes an id as well.
    EXPECT_EQ(list.Add({}), 4);
}

TEST_F(CloudConfigTest, ChecksTwentyNineSecondsApartStartOneTaskAndThirtySecondsStartAnother)
{
    CheckAndComplete();
    EXPECT_EQ(server.RequestCount(), 1u);
    // The fake clock moves only when told to. At 29 seconds the check is dropped and the count
    // stays at 1; one more second makes exactly 30, which is enough for the second request.
    clock.AdvanceSeconds(29);
    CheckAndComplete();
    EXPECT_EQ(server.RequestCount(), 1u);
    clock.AdvanceSeconds(1);
    CheckAndComplete();
    EXPECT_EQ(server.RequestCount(), 2u);

    // A task that still runs 30 seconds later keeps the next one back.
    HttpTestResponse stalled = HttpTestResponse::Status(304);
    // This delay is real time, while the 30-second steps are fake, so the task is still waiting
    // for its answer when the clock jumps past the throttle.
    stalled.delay = 300ms;
    script.Set(stalled);
    clock.AdvanceSeconds(30);
    config.CheckForUpdate();
    // The third request must have reached the server before the clock moves on, otherwise the next
    // check might meet a task that has not begun its request.
    ASSERT_TRUE(server.WaitForRequests(3));
    clock.AdvanceSeconds(30);
    config.CheckForUpdate();
    // Running and waiting tasks are added up because a second task could also be queued behind the
    // first; either way the sum would be 2.
    EXPECT_EQ(tasks.RunningCount() + tasks.WaitingCount(), 1u);
    ASSERT_TRUE(PollUntil(tasks, [&] { return tasks.IsIdle(); }));
    EXPECT_EQ(server.RequestCount(), 3u);
}

// A web host that trickles its answer a byte at a time never lets the inactivity time-out fire; the request's
// deadline ends the task, and the next check starts a new one instead of finding the old one still running.
TEST_F(CloudConfigTest, ATricklingWebHostHoldsTheCheckOnlyUntilTheDeadline)
{
    // One byte about every 2 ms of real time, so data keeps arriving through each 20 ms sleep
    // below.
    TestSupport::TcpTestServer trickling(TestSupport::TrickledBody(2ms));
    endpoints.SetWebHost({"127.0.0.1", trickling.Port()});
    config.CheckForUpdate();
    ASSERT_TRUE(trickling.WaitForReceived(0, 1)) << "the request has begun";
    // Seven seconds at a time, so the bytes that arrive in between keep the time-out from firing.
    for (int step = 0; step < 8; ++step) {
        clock.AdvanceSeconds(7);
        std::this_thread::sleep_for(20ms);
        // Without this poll a task that had already ended would not be completed, and HasTask
        // could still report it.
        tasks.Poll();
        EXPECT_TRUE(tasks.HasTask(kCloudConfigTaskType, 0)) << "56 seconds are within the deadline";
    }
    // Eight steps of 7 make 56 seconds and this one makes 63, so the test places the deadline
    // after 56 and no later than 63 seconds from the start.
    clock.AdvanceSeconds(7);
    ASSERT_TRUE(PollUntil(tasks, [&] { return tasks.IsIdle(); }));
    EXPECT_TRUE(config.Document().is_null()) << "nothing was taken";
    // No further clock step is needed: 63 seconds have passed since the last check, more than the
    // 30 of the throttle.
    config.CheckForUpdate();
    EXPECT_TRUE(tasks.HasTask(kCloudConfigTaskType, 0)) << "a new check starts";
}

TEST_F(CloudConfigTest, TheRequestIsConditionalOnlyOnTheValidatorsOfAnAcceptedDocument)
{
    script.Set(Document(R"({"tags":{}})", "\"abc\"", "Sat, 12 Dec 2026 10:00:00 GMT"));
    CheckAndComplete();
    clock.AdvanceSeconds(30);
    script.Set(HttpTestResponse::Status(304));
    CheckAndComplete();

    const std::vector<HttpTestRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Lists the header names in the order they were sent, without "Connection", so the comparison
    // covers exactly which headers the check adds to a plain request.
    auto headerNames = [](const HttpTestRequest& request) {
        std::vector<std::string> out;
        for (const auto& [name, value] : request.headers) {
            if (name != "Connection") {
                out.push_back(name);
            }
        }
        return out;
    };
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/cloudconfig.json");
    EXPECT_EQ(headerNames(requests[0]), (std::vector<std::string>{"Host"}));
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1");
    EXPECT_EQ(headerNames(requests[1]), (std::vector<std::string>{"Host", "If-None-Match", "If-Modified-Since"}));
    EXPECT_EQ(requests[1].Header("If-None-Match"), "\"abc\"");
    EXPECT_EQ(requests[1].Header("If-Modified-Since"), "Sat, 12 Dec 2026 10:00:00 GMT");
}

// A reset puts the configuration back as the process started: no document, no validators and no recent check, so a
// check at once asks unconditionally; the listeners stay.
TEST_F(CloudConfigTest, AResetForgetsTheDocumentItsValidatorsAndTheLastCheckButKeepsTheListeners)
{
    int fired = 0;
    config.AddListener([&] { ++fired; });
    script.Set(Document(R"({"tags":{}})", "\"abc\"", "Sat, 12 Dec 2026 10:00:00 GMT"));
    CheckAndComplete();
    ASSERT_EQ(fired, 1);
    ASSERT_EQ(config.ETag(), "\"abc\"");

    // The clock is not advanced between the two checks, so the second request can go out only
    // because the reset also cleared the time of the last check.
    config.Reset();
    EXPECT_TRUE(config.Document().is_null());
    EXPECT_EQ(config.ETag(), "");
    EXPECT_EQ(config.LastModified(), "");
    // This document carries no Last-Modified, and its tag differs from the first, so the value
    // asserted below can only come from the new answer.
    script.Set(Document(R"({"tags":{}})", "\"def\"", ""));
    CheckAndComplete();
    const std::vector<HttpTestRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u) << "the second check starts at once";
    EXPECT_FALSE(requests[1].HasHeader("If-None-Match"));
    EXPECT_FALSE(requests[1].HasHeader("If-Modified-Since"));
    EXPECT_EQ(config.ETag(), "\"def\"");
    // The listener was added before the reset and not added again; the second call shows that it
    // was kept.
    EXPECT_EQ(fired, 2);
}

TEST_F(CloudConfigTest, AnAcceptedDocumentSetsTheCloudEndpointIsCachedAndFiresEveryListenerInOrder)
{
    std::vector<int> fired;
    config.AddListener([&] { fired.push_back(1); });
    config.AddListener([&] { fired.push_back(2); });
    const std::string body = R"({"cloud":{"host":"storage.test","port":9000},"tags":{"a":1}})";
    script.Set(Document(body, "\"e1\"", "Fri, 11 Dec 2026 09:00:00 GMT"));
    CheckAndComplete();

    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    EXPECT_EQ(endpoints.CloudEndpoint(), (Endpoint{"storage.test", 9000}));
    EXPECT_EQ(config.ETag(), "\"e1\"");
    EXPECT_EQ(config.LastModified(), "Fri, 11 Dec 2026 09:00:00 GMT");
    // The expected bytes come from the same writer the record test below checks byte by byte, so
    // this comparison shows which values are stored rather than how they are laid out.
    std::vector<uint8_t> expected;
    WriteCloudConfigRecord({"\"e1\"", "Fri, 11 Dec 2026 09:00:00 GMT", body}, expected);
    EXPECT_EQ(StoredRecord(), expected);

    // A 304 keeps all of it and calls nobody.
    clock.AdvanceSeconds(30);
    script.Set(HttpTestResponse::Status(304));
    CheckAndComplete();
    // The count proves that the 304 really was fetched; a check held back by the throttle would
    // leave everything unchanged too.
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(endpoints.CloudEndpoint(), (Endpoint{"storage.test", 9000}));
    EXPECT_EQ(config.ETag(), "\"e1\"");
    EXPECT_EQ(config.Document().value("tags", nlohmann::json()).value("a", 0), 1);
    EXPECT_EQ(StoredRecord(), expected);
}

// What one 200 answer leaves: whether the listeners ran and the record was stored, and the cloud endpoint.
TEST_F(CloudConfigTest, TheCloudSectionTakesOnlyAnIntegerPortCutToSixteenBitsAndARefusedDocumentChangesNothing)
{
    struct Case {
        const char* name;
        std::string body;
        // Says whether the document as a whole is taken, not its cloud section: an object with an
        // unusable port still fires the listeners and is stored while the endpoint stays built in.
        bool accepted;
        Endpoint cloud;
    };
    const Endpoint builtIn = OnlineEndpoints::DefaultCloudEndpoint();
    // A port keeps its low sixteen bits: 65537 becomes 1 and is used, while 65536 becomes 0 and
    // leaves the built-in endpoint. 9000.0 is a whole number but a JSON float, so it is not taken
    // as a port.
    const std::vector<Case> cases = {
        {"integer port", R"({"cloud":{"host":"h.test","port":9000}})", true, {"h.test", 9000}},
        {"float port", R"({"cloud":{"host":"h.test","port":9000.0}})", true, builtIn},
        {"port 65537", R"({"cloud":{"host":"h.test","port":65537}})", true, {"h.test", 1}},
        {"port 65536", R"({"cloud":{"host":"h.test","port":65536}})", true, builtIn},
        {"no cloud", R"({"tags":{}})", true, builtIn},
        {"host not a string", R"({"cloud":{"host":7,"port":9000}})", true, builtIn},
        {"not an object", R"([1,2])", false, builtIn},
        {"not JSON", R"({"cloud":)", false, builtIn},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from the built-in endpoint, or the one set by the case before would
        // hide a section that was ignored. The reset covers the web host too, so it is pointed at
        // the test server again, and the old record is removed so that a stored one belongs to
        // this case.
        endpoints.Reset();
        endpoints.SetWebHost({"127.0.0.1", server.Port()});
        store.Remove(kCloudConfigKey);
        int fired = 0;
        const int64_t id = config.AddListener([&] { ++fired; });
        script.Set(Document(test.body));
        // Every case makes its own check, so each has to step over the throttle; otherwise no
        // request would go out and the case would judge the previous answer.
        clock.AdvanceSeconds(30);
        CheckAndComplete();
        // The listener refers to this round's fired, which ends with the loop body, so it must be
        // gone before the next case.
        config.RemoveListener(id);

        EXPECT_EQ(fired, test.accepted ? 1 : 0);
        EXPECT_EQ(StoredRecord().empty(), !test.accepted);
        EXPECT_EQ(endpoints.CloudEndpoint(), test.cloud);
        if (!test.accepted) {
            // The validators are forgotten, so the next request asks unconditionally.
            EXPECT_TRUE(config.ETag().empty());
            // A refused document leaves an empty object, not the null of a configuration that has
            // taken nothing yet.
            EXPECT_TRUE(config.Document().is_object() && config.Document().empty());
        }
    }
}

TEST_F(CloudConfigTest, AChunkedAnswerWithoutContentLengthAndOtherStatusesAreNotTaken)
{
    int fired = 0;
    config.AddListener([&] { ++fired; });
    // The body is one that would be accepted with a Content-Length, so the missing length alone
    // makes the difference; the 404 carries the same body to show that the status decides there.
    HttpTestResponse chunked = Document(R"({"cloud":{"host":"h.test","port":9000}})");
    chunked.framing = TestSupport::HttpFraming::Chunked;
    chunked.chunkSize = 5;
    for (const HttpTestResponse& answer :
         {chunked, HttpTestResponse::Status(404, R"({"cloud":{"host":"h.test","port":9000}})"),
          HttpTestResponse::Status(500)}) {
        script.Set(answer);
        clock.AdvanceSeconds(30);
        CheckAndComplete();
    }
    // All three checks did reach the server, so the unchanged state below is due to the answers
    // and not to the throttle.
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(StoredRecord().empty());
    // Still null: these answers never get as far as being parsed as a document, unlike a refused
    // 200, which leaves an empty object.
    EXPECT_TRUE(config.Document().is_null());
    EXPECT_EQ(endpoints.CloudEndpoint(), OnlineEndpoints::DefaultCloudEndpoint());
}

TEST(CloudConfigRecord, TheRecordIsLaidOutAsLengthsAndBytesAndATruncatedOneIsRefused)
{
    std::vector<uint8_t> bytes;
    WriteCloudConfigRecord({"ab", "xyz", "{}"}, bytes);
    // Both validators have a two-byte length, the document a four-byte one, low byte first: "ab"
    // gives 2, 0 and "{}" gives 2, 0, 0, 0. That makes 4 + 5 + 6 = 15 bytes.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 0, 'a', 'b', 3, 0, 'x', 'y', 'z', 2, 0, 0, 0, '{', '}'}));
    CloudConfigRecord record;
    CloudRecordError error = CloudRecordError::None;
    ASSERT_TRUE(ReadCloudConfigRecord(bytes.data(), bytes.size(), record, &error));
    EXPECT_EQ(record.eTag, "ab");
    EXPECT_EQ(record.lastModified, "xyz");
    EXPECT_EQ(record.document, "{}");

    // Any shortfall refuses the whole record: every cut of it, and a document length beyond the bytes.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // The same record object is passed each time, still filled from the good read at first, so
        // the empty document below shows that a failed read clears what was there.
        EXPECT_FALSE(ReadCloudConfigRecord(bytes.data(), cut, record, &error)) << cut;
        EXPECT_EQ(error, cut == 0 ? CloudRecordError::Empty : CloudRecordError::Truncated);
        EXPECT_TRUE(record.document.empty());
    }
    std::vector<uint8_t> longer = bytes;
    // Offset 9 follows the 4 bytes of the tag and the 5 of the date, so it is the low byte of the
    // document length. It now claims three bytes where two remain.
    longer[9] = 3;
    EXPECT_FALSE(ReadCloudConfigRecord(longer.data(), longer.size(), record, &error));
    // A zero document length reads as an empty text.
    WriteCloudConfigRecord({"", "", ""}, bytes);
    // Only the three lengths are left: 2 + 2 + 4 bytes.
    EXPECT_EQ(bytes.size(), 8u);
    EXPECT_TRUE(ReadCloudConfigRecord(bytes.data(), bytes.size(), record));
}

TEST_F(CloudConfigTest, TheCachedRecordRoundTripsAndATruncatedOneLeavesTheBuiltInEndpoint)
{
    const std::string body = R"({"cloud":{"host":"cached.test","port":8100}})";
    script.Set(Document(body, "\"c\"", "Thu, 10 Dec 2026 08:00:00 GMT"));
    CheckAndComplete();

    // Stands for the next run: it shares the store but has endpoints of its own, so the address
    // found there can only have come from the cached record.
    OnlineEndpoints otherEndpoints;
    CloudConfig restarted(tasks, store, otherEndpoints);
    int fired = 0;
    restarted.AddListener([&] { ++fired; });
    ASSERT_TRUE(restarted.LoadCached());
    // Loading the cache sets the endpoint and the validators but calls no listener; only a
    // document taken from the server does that.
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(restarted.ETag(), "\"c\"");
    EXPECT_EQ(restarted.LastModified(), "Thu, 10 Dec 2026 08:00:00 GMT");
    EXPECT_EQ(otherEndpoints.CloudEndpoint(), (Endpoint{"cached.test", 8100}));

    std::vector<uint8_t> record = StoredRecord();
    // The last byte belongs to the document, whose stored length is now one more than the bytes
    // that follow it.
    record.pop_back();
    ASSERT_TRUE(store.SetBinary(kCloudConfigKey, record.data(), record.size()));
    OnlineEndpoints thirdEndpoints;
    CloudConfig truncated(tasks, store, thirdEndpoints);
    EXPECT_FALSE(truncated.LoadCached());
    EXPECT_TRUE(truncated.ETag().empty());
    EXPECT_EQ(thirdEndpoints.CloudEndpoint(), OnlineEndpoints::DefaultCloudEndpoint());

    // A record whose document is not an object is refused too; none at all gives false.
    std::vector<uint8_t> notObject;
    // This record is well formed in its lengths, so it is the content check that refuses it: "[]"
    // is valid JSON but an array.
    WriteCloudConfigRecord({"", "", "[]"}, notObject);
    ASSERT_TRUE(store.SetBinary(kCloudConfigKey, notObject.data(), notObject.size()));
    EXPECT_FALSE(truncated.LoadCached());
    store.Remove(kCloudConfigKey);
    EXPECT_FALSE(truncated.LoadCached());
}

TEST_F(CloudConfigTest, TheLbsSectionIsDecipheredAndOnlyAWellFormedOneReads)
{
    const std::string good = nlohmann::json{{"host", "ais.test"}, {"port", 7001}}.dump();
    struct Case {
        const char* name;
        nlohmann::json lbs;
        bool reads;
    };
    const std::string encoded = TestSupport::EncipherServerSection(kServerSectionKey, good);
    // Base64 text is read in groups of four characters. Padding until one is left over gives a
    // length that cannot be valid, since a single character holds six bits, less than one byte.
    std::string remainderOne = encoded;
    while (remainderOne.size() % 4 != 1) {
        remainderOne += 'A';
    }
    const std::vector<Case> cases = {
        {"enciphered object", encoded, true},
        {"block-aligned plaintext",
         TestSupport::EncipherServerSection(kServerSectionKey, R"({"host":"ais.test","port":7001}    )"), true},
        {"wrong key", TestSupport::EncipherServerSection("other!", good), false},
        {"plain object", nlohmann::json{{"host", "ais.test"}, {"port", 7001}}, false},
        {"not base64", "*not base64*", false},
        {"length leaves one", remainderOne, false},
        {"empty text", "", false},
        {"no port", TestSupport::EncipherServerSection(kServerSectionKey, R"({"host":"ais.test"})"), false},
        {"float port", TestSupport::EncipherServerSection(kServerSectionKey, R"({"host":"ais.test","port":7001.0})"),
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The document is accepted in every case, even with an "lbs" that cannot be read: the
        // section is judged only when ReadSection asks for it. No request is involved, so the
        // clock and the throttle play no part.
        ASSERT_TRUE(config.Update("", "", nlohmann::json{{"lbs", test.lbs}}.dump()));
        ServerEntry entry;
        EXPECT_EQ(config.ReadSection("lbs", entry, kServerSectionKey), test.reads);
        if (test.reads) {
            EXPECT_EQ(entry.host, "ais.test");
            EXPECT_EQ(entry.port, 7001);
        }
    }
}

TEST_F(CloudConfigTest, AnLbsSectionMadeWithOurOwnCipherRetargetsTheAisClient)
{
    TestSupport::TcpTestServer aisServer;
    NetManager manager(cache);
    AISClient client(manager);
    // The listener refers to the client and manager of this test body, while config belongs to the
    // fixture and outlives them, so no document may be accepted after the test returns.
    config.AddListener([&] { ApplyServerEndpoints(&client, config, manager); });
    script.Set(Document(LbsDocument("127.0.0.1", aisServer.Port())));
    CheckAndComplete();

    EXPECT_EQ(endpoints.AisServiceEndpoint(), (Endpoint{"127.0.0.1", aisServer.Port()}));
    // Registration happens while the manager is not yet started; the connection follows only once
    // Start runs, and its arrival at aisServer shows that the client was pointed at the address
    // from the document.
    EXPECT_TRUE(manager.IsRegistered(&client));
    manager.Start();
    EXPECT_TRUE(aisServer.WaitForAccepted(1));
    EXPECT_TRUE(manager.Stop());

    // A document whose "lbs" does not read changes neither the endpoint nor the client.
    config.Update("", "", R"({"lbs":"AAAA"})");
    // The apply step is called directly with the unreadable section in place, and the address from
    // the earlier document must survive it.
    ApplyServerEndpoints(&client, config, manager);
    EXPECT_EQ(endpoints.AisServiceEndpoint(), (Endpoint{"127.0.0.1", aisServer.Port()}));
}

TEST_F(CloudConfigTest, ARestartAnswered304KeepsTheCachedAisEndpointWithoutRegisteringTheClient)
{
    NetManager manager(cache);
    AISClient client(manager);
    // This first run has no listener, so the document is stored without touching the client, and a
    // registration seen later could only come from the restarted configuration.
    script.Set(Document(LbsDocument("127.0.0.1", 47001), "\"l\""));
    CheckAndComplete();

    // The next run: the cached document is loaded at start and the server answers 304 from then on.
    OnlineEndpoints restartedEndpoints;
    CloudConfig restarted(tasks, store, restartedEndpoints);
    restarted.pool = &pool;
    restarted.AddListener([&] { ApplyServerEndpoints(&client, restarted, manager); });
    ASSERT_TRUE(restarted.LoadCached());
    EXPECT_EQ(restartedEndpoints.AisServiceEndpoint(), (Endpoint{"127.0.0.1", 47001}));
    // The cached load set the endpoint without firing the listener, and it is the listener that
    // would register the client.
    EXPECT_FALSE(manager.IsRegistered(&client));

    script.Set(HttpTestResponse::Status(304));
    // The new endpoints start with the built-in web host, so they have to be pointed at the test
    // server before the check.
    restartedEndpoints.SetWebHost({"127.0.0.1", server.Port()});
    clock.AdvanceSeconds(30);
    restarted.CheckForUpdate();
    ASSERT_TRUE(PollUntil(tasks, [&] { return tasks.IsIdle(); }));
    // The tag was never received by the restarted configuration itself, so it must have been read
    // back from the stored record.
    EXPECT_EQ(server.Requests().back().Header("If-None-Match"), "\"l\"");
    EXPECT_EQ(restartedEndpoints.AisServiceEndpoint(), (Endpoint{"127.0.0.1", 47001}));
    // A 304 takes no document and so fires no listener: the endpoint is known, but the client
    // stays unregistered.
    EXPECT_FALSE(manager.IsRegistered(&client));
}

}  // namespace
}  // namespace Velkor
