// The tide service against loopback HTTP and HTTPS servers: the day cache and when a request is sent at all, how
// the address becomes the request, which answers are kept for the day, the listener slot under concurrent use, and
// the reading of the answer into stations with the extremes merged into a station's curve.
//
// Local time matters here (the day and hour texts): every test runs with TZ set to eight hours east of UTC, so the
// fake clock's 1700000000 (2023-11-14 22:13:20 UTC) is 2023-11-15 06:13:20 local.
#include <atomic>
#include <cmath>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "net/OnlineEndpoints.h"
#include "net/SSLSession.h"
#include "net/TaskManager.h"
#include "net/TideConfig.h"
#include "net/TideStations.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TestClock.h"
#include "tests/support/net/TlsTestSupport.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using PPU::TideStation;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::HttpTestServerOptions;

constexpr int64_t kMorning = 1700000000;          // 2023-11-15 06:13:20 local
// 63999 seconds (17:46:39) after kMorning. One second more and the local day is 20231116.
constexpr int64_t kLastSecondOfDay = 1700063999;  // 2023-11-15 23:59:59 local
constexpr const char* kToday = "20231115";
constexpr const char* kAnswer = R"([{"station":"Wusong","date":20231115,"data":[{"time":100,"tide":1.5}]}])";

// What the listener received, in order.
class ListenerLog {
public:
    // The lock lets a listener add texts on one thread while the test reads them on another.
    void Add(std::string text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(std::move(text));
    }
    // Returns a copy, so the caller can compare and index it without holding the lock.
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

class TideServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // POSIX writes the offset with the opposite sign: "CST-8" is eight hours east of UTC.
        // tzset then makes the C library take up the new value.
        ASSERT_EQ(setenv("TZ", "CST-8", 1), 0);
        tzset();
        clock.SetCalendarSeconds(kMorning);
        ASSERT_TRUE(store.OpenFile(temp.Join("settings.db"), "settings"));
        // The listener slot belongs to the process, not to the fixture. The lambda holds its own
        // share of the log, so the log exists as long as the listener does.
        auto log = listened;
        PPU::SetTideDataListener([log](std::string text) { log->Add(std::move(text)); });
    }
    void TearDown() override
    {
        // The manager stops first, so that no task still uses the store, the pool or the listener.
        // The listener slot and the endpoints are shared by the whole process and would carry over
        // into the next test, so both are cleared before the last lookups are waited for.
        EXPECT_TRUE(manager.Shutdown());
        PPU::SetTideDataListener({});
        OnlineEndpoints::Instance().Reset();
        EXPECT_TRUE(cache.WaitForLookups(5s));
    }

    // Runs one tide task through the manager until it is done.
    void Fetch(std::shared_ptr<TlsClientContext> tls = nullptr)
    {
        // Store, pool and TLS context are set before Submit, since the task may start at once.
        // After Submit the pointer is neither used nor deleted here.
        auto* task = new PPU::TideConfig();
        task->store = &store;
        task->Http().pool = &pool;
        task->Http().tlsContext = std::move(tls);
        manager.Submit(task);
        // The manager has to be polled for the task to complete, so the listener and the store are
        // ready to be checked once it is idle. A failed ASSERT leaves Fetch alone: the calling
        // test runs on with the failure recorded.
        ASSERT_TRUE(TestSupport::PollUntil(manager, [this] { return manager.IsIdle(); }));
    }

    // A missing key reads as an empty text. Tests that must tell a missing key from an empty value
    // call Get with its found flag.
    std::string Stored(const char* key) const { return store.Get(key); }

    // The order of the members matters: useClock refers to clock, the cache is built from names
    // and the pool from the cache. Destruction runs backwards, so the manager goes before the
    // pool, the cache and the store its tasks work with.
    TestSupport::SharedFakeClock clock;
    ScopedClock useClock{clock};
    TestSupport::TempDir temp;
    KeyValueTable store;
    TestSupport::ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
    TaskManager manager;
    std::shared_ptr<ListenerLog> listened = std::make_shared<ListenerLog>();
};

HttpTestServer::Handler Answer(int status, std::string body)
{
    // Status and body are copied into the handler, so it can outlive the arguments, and every
    // request gets the same answer.
    return [status, body](const HttpTestRequest&) {
        HttpTestResponse response = HttpTestResponse::Status(status, body);
        return response;
    };
}

// The scheme is taken over letter by letter, because its case decides between TLS and plain HTTP.
std::string Address(const char* scheme, uint16_t port, const char* rest)
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + rest;
}

TEST_F(TideServiceTest, CachedDayFeedsTheListenerWithoutARequest)
{
    // The server would answer correctly if asked, so its count of 0 shows that the cache alone was
    // used.
    HttpTestServer server(Answer(200, kAnswer));
    OnlineEndpoints::Instance().SetTideServiceUrl(Address("http", server.Port(), "/tide"));
    // The cache counts when the stored day is today's local date and the data isn't empty. The
    // cached text differs from the server's answer, so the listener's text shows where it came
    // from.
    ASSERT_TRUE(store.Set(PPU::kTodayTideKey, kToday));
    ASSERT_TRUE(store.Set(PPU::kTodayTideDataKey, "[\"cached\"]"));

    Fetch();

    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(listened->Texts(), std::vector<std::string>{"[\"cached\"]"});
}

TEST_F(TideServiceTest, CachedDayWithoutDataOrAnotherDayAsksTheService)
{
    struct Case {
        const char* day;
        const char* data;
    };
    // The first row has the right day but no data, the second has data of the day before. Both
    // must lead to one request, and the fresh answer replaces both keys.
    const Case cases[] = {{kToday, ""}, {"20231114", "[\"yesterday\"]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.day) + " / " + c.data);
        HttpTestServer server(Answer(200, kAnswer));
        OnlineEndpoints::Instance().SetTideServiceUrl(Address("http", server.Port(), "/tide"));
        ASSERT_TRUE(store.Set(PPU::kTodayTideKey, c.day));
        ASSERT_TRUE(store.Set(PPU::kTodayTideDataKey, c.data));

        Fetch();

        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(Stored(PPU::kTodayTideKey), kToday);
        EXPECT_EQ(Stored(PPU::kTodayTideDataKey), kAnswer);
    }
}

TEST_F(TideServiceTest, EmptyOrUnusableAddressGivesTheListenerAnEmptyTextAndSendsNothing)
{
    // No address at all, a text without a usable host, and a scheme followed directly by a path.
    // Each run gives the listener one empty text, so three are expected.
    for (const char* url : {"", "no address", "http:///path-without-host"}) {
        SCOPED_TRACE(url);
        OnlineEndpoints::Instance().SetTideServiceUrl(url);
        Fetch();
    }
    EXPECT_EQ(listened->Texts(), (std::vector<std::string>{"", "", ""}));
    // Starts as true so that Get has to clear it; comparing the value with "" couldn't tell a
    // missing key from an empty one.
    bool found = true;
    store.Get(PPU::kTodayTideKey, &found);
    EXPECT_FALSE(found);
}

TEST_F(TideServiceTest, ClosedSettingsStoreDoesNothing)
{
    HttpTestServer server(Answer(200, kAnswer));
    OnlineEndpoints::Instance().SetTideServiceUrl(Address("http", server.Port(), "/tide"));
    store.Close();

    Fetch();

    EXPECT_EQ(server.RequestCount(), 0u);
    // Unlike an unusable address, a closed store doesn't even produce an empty text for the
    // listener.
    EXPECT_TRUE(listened->Texts().empty());
}

TEST_F(TideServiceTest, PlainAddressWithPortAndQuerySendsPathDateHourAndWholeDay)
{
    HttpTestServer server(Answer(200, kAnswer));
    // The query and the fragment of the configured address are dropped and the task's own query
    // takes their place. The date is the local day followed by the hour: 20231115 and 06 give
    // 2023111506.
    OnlineEndpoints::Instance().SetTideServiceUrl(Address("http", server.Port(), "/api/tide?station=1#top"));

    Fetch();

    ASSERT_EQ(server.RequestCount(), 1u);
    const HttpTestRequest request = server.Requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/tide?date=2023111506&wholeday=1");
    // The Host header carries the host without the port, although the server listens on a port of
    // its own.
    EXPECT_EQ(request.Header("Host"), "127.0.0.1");
    EXPECT_EQ(listened->Texts(), std::vector<std::string>{kAnswer});
    EXPECT_EQ(Stored(PPU::kTodayTideKey), kToday);
    EXPECT_EQ(Stored(PPU::kTodayTideDataKey), kAnswer);
}

TEST_F(TideServiceTest, LowerCaseHttpsSpeaksTlsAndCapitalsArePlain)
{
    TestSupport::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Valid());
    // Built from the test CA's certificate, so the certificate that CA issues to the secure server
    // passes the check.
    std::shared_ptr<TlsClientContext> trusting = TlsClientContext::Create(authority.CertificatePem(), false);
    ASSERT_NE(trusting, nullptr);
    HttpTestServerOptions options;
    options.tls = TestSupport::TlsServerContext::Create(authority.Issue());
    ASSERT_NE(options.tls, nullptr);
    HttpTestServer secure(Answer(200, kAnswer), options);
    HttpTestServer plain(Answer(200, kAnswer));

    OnlineEndpoints::Instance().SetTideServiceUrl(Address("https", secure.Port(), "/p"));
    Fetch(trusting);
    ASSERT_EQ(secure.RequestCount(), 1u);
    EXPECT_EQ(secure.Requests().front().target, "/p?date=2023111506&wholeday=1");

    // A plain server would not understand a TLS handshake: the capitals must give plain HTTP.
    ASSERT_TRUE(store.Remove(PPU::kTodayTideKey));
    OnlineEndpoints::Instance().SetTideServiceUrl(Address("HTTPS", plain.Port(), "/p"));
    Fetch(trusting);
    ASSERT_EQ(plain.RequestCount(), 1u);
    EXPECT_EQ(plain.Requests().front().target, "/p?date=2023111506&wholeday=1");
    EXPECT_EQ(listened->Texts(), (std::vector<std::string>{kAnswer, kAnswer}));
}

TEST_F(TideServiceTest, AddressesSplitIntoHostPortTlsAndPath)
{
    struct Case {
        const char* url;
        bool valid;
        bool tls;
        const char* host;
        uint16_t port;
        const char* path;
    };
    // Only the exact lower-case "https" gives TLS and default port 443; any other scheme, even
    // ftp, is plain with port 80. Port 0 counts as not given, 99999 exceeds 65535 and makes the
    // address invalid, the brackets of an IPv6 host are removed, and a missing path stays empty.
    const Case cases[] = {
        {"https://tide.example/p", true, true, "tide.example", 443, "/p"},
        {"HTTPS://tide.example/p", true, false, "tide.example", 80, "/p"},
        {"Https://tide.example/p", true, false, "tide.example", 80, "/p"},
        {"http://tide.example:8080/p?q=1#f", true, false, "tide.example", 8080, "/p"},
        {"https://tide.example:8443", true, true, "tide.example", 8443, ""},
        {"http://tide.example:0/p", true, false, "tide.example", 80, "/p"},
        {"ftp://tide.example/p", true, false, "tide.example", 80, "/p"},
        {"http://[::1]:9000/x", true, false, "::1", 9000, "/x"},
        {"/only/a/path", false, false, "", 80, "/only/a/path"},
        {"", false, false, "", 0, ""},
        {"http://tide.example:99999/p", false, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const PPU::TideAddress address = PPU::SplitTideServiceUrl(c.url);
        EXPECT_EQ(address.valid, c.valid);
        // For an invalid address just the flag is checked; the other columns of those rows aren't
        // compared.
        if (c.valid) {
            EXPECT_EQ(address.tls, c.tls);
            EXPECT_EQ(address.host, c.host);
            EXPECT_EQ(address.port, c.port);
            EXPECT_EQ(address.path, c.path);
        }
    }
}

// HELMWARD_TIDE_URL as the test found it, put back at the end.
class KeptTideVariable {
public:
    KeptTideVariable()
    {
        // The value is copied because a later setenv or unsetenv may invalidate the pointer getenv
        // returned.
        if (const char* value = getenv(PPU::kTideServiceVariable)) {
            found_ = value;
        }
    }
    ~KeptTideVariable()
    {
        // A variable that was set but empty is put back as empty; one that wasn't set is removed
        // again.
        if (found_) {
            setenv(PPU::kTideServiceVariable, found_->c_str(), 1);
        } else {
            unsetenv(PPU::kTideServiceVariable);
        }
    }
    // A copy would write the variable back a second time, at the end of its own life.
    KeptTideVariable(const KeptTideVariable&) = delete;
    KeptTideVariable& operator=(const KeptTideVariable&) = delete;

private:
    std::optional<std::string> found_;
};

// The program's start takes the address from HELMWARD_TIDE_URL: only an http or https address naming a host; any
// other text is reported and leaves the address as it was (empty as the program starts).
TEST_F(TideServiceTest, TheEnvironmentNamesTheServiceOrIsReportedAndLeavesItUnset)
{
    // Declared first, so it restores the variable on each way out of the test, also when an ASSERT
    // returns early.
    const KeptTideVariable kept;
    struct Case {
        const char* value;  // null: the variable unset
        bool accepted;
        const char* address;  // the tide service address afterwards
    };
    // Unset and empty are both accepted and mean no service. The check is stricter than
    // SplitTideServiceUrl, which calls the capital HTTPS and the ftp address valid; here both are
    // refused, as is a host with a space in it.
    const Case cases[] = {
        {nullptr, true, ""},
        {"", true, ""},
        {"https://tide.example/api/tide", true, "https://tide.example/api/tide"},
        {"http://127.0.0.1:8081/tide", true, "http://127.0.0.1:8081/tide"},
        {"http://[::1]:9000/x?station=1", true, "http://[::1]:9000/x?station=1"},
        {"tide.example/api/tide", false, ""},
        {"127.0.0.1:8081", false, ""},
        {"/only/a/path", false, ""},
        {"HTTPS://tide.example/p", false, ""},
        {"ftp://tide.example/p", false, ""},
        {"https://", false, ""},
        {"http://tide.example:99999/p", false, ""},
        {"https://tide example/p", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        // Puts the address back to empty before each row. Otherwise an address accepted in an
        // earlier row would still stand when a refused one leaves it as it was.
        OnlineEndpoints::Instance().Reset();
        if (c.value != nullptr) {
            ASSERT_EQ(setenv(PPU::kTideServiceVariable, c.value, 1), 0);
        } else {
            ASSERT_EQ(unsetenv(PPU::kTideServiceVariable), 0);
        }
        std::string message;
        EXPECT_EQ(PPU::ApplyTideServiceUrlFromEnvironment(&message), c.accepted);
        EXPECT_EQ(OnlineEndpoints::Instance().TideServiceUrl(), c.address);
        if (c.accepted) {
            // Success, including the unset variable, leaves the message empty, so text in it means
            // that a value was refused.
            EXPECT_TRUE(message.empty()) << message;
        } else {
            // The line names the variable and quotes the value.
            EXPECT_NE(message.find(PPU::kTideServiceVariable), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("\"") + c.value + "\""), std::string::npos) << message;
        }
    }
}

// An address taken from the environment is the one the task asks.
TEST_F(TideServiceTest, TheAddressFromTheEnvironmentIsAsked)
{
    const KeptTideVariable kept;
    HttpTestServer server(Answer(200, kAnswer));
    ASSERT_EQ(setenv(PPU::kTideServiceVariable, Address("http", server.Port(), "/tide").c_str(), 1), 0);
    std::string message;
    ASSERT_TRUE(PPU::ApplyTideServiceUrlFromEnvironment(&message)) << message;
    // Fetch gives the task no address, so the request can reach this server only through the value
    // applied from the environment.
    Fetch();
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests().front().target, "/tide?date=2023111506&wholeday=1");
    EXPECT_EQ(listened->Texts(), std::vector<std::string>{kAnswer});
}

TEST_F(TideServiceTest, OnlyAnOkJsonArrayIsKeptForTheDay)
{
    struct Case {
        int status;
        const char* body;
        bool kept;
    };
    // Status 200 and a JSON array are both needed. An empty array is enough, while the good answer
    // with status 404 and a JSON object with status 200 are not.
    const Case cases[] = {
        {200, kAnswer, true},
        {200, "[]", true},
        {404, "<html><body>Not Found</body></html>", false},
        {404, kAnswer, false},
        {500, "[1]", false},
        {200, "{\"error\":\"busy\"}", false},
        {200, "<html>maintenance</html>", false},
        {200, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // An answer kept by an earlier row would be served from the cache, and this row's server
        // would see no request. Removing a key that isn't there succeeds too, as in the first row.
        ASSERT_TRUE(store.Remove(PPU::kTodayTideKey));
        ASSERT_TRUE(store.Remove(PPU::kTodayTideDataKey));
        // The log grows across the rows, so each row checks that exactly one text was added.
        const size_t before = listened->Texts().size();
        HttpTestServer server(Answer(c.status, c.body));
        OnlineEndpoints::Instance().SetTideServiceUrl(Address("http", server.Port(), "/tide"));

        Fetch();

        ASSERT_EQ(server.RequestCount(), 1u);
        // A missing key reads as an empty text, which is what the rows that aren't kept expect.
        EXPECT_EQ(Stored(PPU::kTodayTideKey), c.kept ? kToday : "");
        EXPECT_EQ(Stored(PPU::kTodayTideDataKey), c.kept ? c.body : "");
        // The listener hears every complete answer, kept or not.
        const std::vector<std::string> texts = listened->Texts();
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back(), c.body);
    }
}

TEST_F(TideServiceTest, AnswerAfterMidnightIsHandedOnButNotStored)
{
    // The request leaves at 23:59:59, and the handler moves the clock two seconds on before it
    // answers. The answer therefore arrives at 00:00:01 of the next day: it was asked for
    // 20231115, which is no longer today, so neither key is written.
    clock.SetCalendarSeconds(kLastSecondOfDay);
    // The handler gets a pointer to the fixture's clock, which lives longer than the server
    // declared below.
    TestSupport::SharedFakeClock* moving = &clock;
    HttpTestServer server([moving](const HttpTestRequest&) {
        moving->AdvanceSeconds(2);
        return HttpTestResponse::Ok(kAnswer);
    });
    OnlineEndpoints::Instance().SetTideServiceUrl(Address("http", server.Port(), "/tide"));

    Fetch();

    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests().front().target, "/tide?date=2023111523&wholeday=1");
    EXPECT_EQ(listened->Texts(), std::vector<std::string>{kAnswer});
    bool found = true;
    store.Get(PPU::kTodayTideKey, &found);
    EXPECT_FALSE(found);
    store.Get(PPU::kTodayTideDataKey, &found);
    EXPECT_FALSE(found);
}

TEST_F(TideServiceTest, FailedRequestStoresNothingAndCallsNoListener)
{
    // Borrows a port from a server that is then stopped, so the connect finds nobody listening.
    // The port is read before the stop.
    TestSupport::TcpTestServer closed;
    const uint16_t unused = closed.Port();
    closed.Stop();
    OnlineEndpoints::Instance().SetTideServiceUrl(Address("http", unused, "/tide"));

    Fetch();

    // An error status still reaches the listener with its body; a request without any answer
    // doesn't, not even as an empty text.
    EXPECT_TRUE(listened->Texts().empty());
    bool found = true;
    store.Get(PPU::kTodayTideKey, &found);
    EXPECT_FALSE(found);
}

TEST_F(TideServiceTest, ShutdownDuringAStalledAnswerIsBounded)
{
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse response = HttpTestResponse::Ok(kAnswer);
        // Three times the limit checked below, so a Shutdown that waited for the answer would fail
        // the test.
        response.delay = 3s;
        return response;
    });
    OnlineEndpoints::Instance().SetTideServiceUrl(Address("http", server.Port(), "/tide"));
    // Submitted by hand, because Fetch would wait until the task is done.
    auto* task = new PPU::TideConfig();
    task->store = &store;
    task->Http().pool = &pool;
    manager.Submit(task);
    // Makes sure that the request is under way, so Shutdown meets a running task and not one still
    // waiting to start.
    ASSERT_TRUE(server.WaitForRequests(1));

    // Real time is measured here; the fixture's clock is a fake that moves when a test moves it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager.Shutdown());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(listened->Texts().empty());
    bool found = true;
    store.Get(PPU::kTodayTideKey, &found);
    EXPECT_FALSE(found);
}

TEST_F(TideServiceTest, StartsOnlyWhenNoTideTaskWaitsOrRuns)
{
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse response = HttpTestResponse::Ok(kAnswer);
        // Keeps the first task busy long enough for the second start to find it.
        response.delay = 200ms;
        return response;
    });
    OnlineEndpoints::Instance().SetTideServiceUrl(Address("http", server.Port(), "/tide"));
    // The started task uses the process-wide store and pool: give it this test's store through the settings.
    ASSERT_TRUE(KeyValueTable::Open(temp.Join("global.db"), "settings"));
    // The first call submits the task. The second finds it still waiting or running and returns
    // false, which is why the server sees one request and the listener one text.
    EXPECT_TRUE(PPU::StartTideFetch(manager));
    EXPECT_FALSE(PPU::StartTideFetch(manager));
    EXPECT_TRUE(manager.HasTask(PPU::kTideTaskType, 0));
    ASSERT_TRUE(TestSupport::PollUntil(manager, [this] { return manager.IsIdle(); }));
    // Closed once the manager is idle, since the started task works with this store.
    KeyValueTable::CloseGlobal();
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(listened->Texts(), std::vector<std::string>{kAnswer});
}

// The slot is replaced on one thread while another calls it: once a clear has returned, the old listener never
// runs again.
TEST_F(TideServiceTest, ClearedListenerIsNeverCalledAfterTheClearReturns)
{
    std::atomic<bool> stop{false};
    std::atomic<int> callsAfterClear{0};
    std::atomic<bool> cleared{false};
    // Calls without any pause, so that many clears fall into the middle of a call. Those are the
    // cases in which the clear has to wait for the running listener.
    std::thread caller([&] {
        while (!stop.load()) {
            PPU::CallTideDataListener("x");
        }
    });
    for (int round = 0; round < 200; ++round) {
        // Back to false before the new listener goes in; otherwise its rightful calls would be
        // counted as late ones.
        cleared.store(false);
        PPU::SetTideDataListener([&](std::string) {
            if (cleared.load()) {
                callsAfterClear.fetch_add(1);
            }
        });
        // Gives the calling thread a chance to enter the listener before it is taken away.
        std::this_thread::yield();
        PPU::SetTideDataListener({});
        // Set after the clear has returned. A listener still running, or started later, would read
        // true and be counted, so the final 0 means that the clear waits for a call in progress.
        cleared.store(true);
    }
    stop.store(true);
    // The listeners and the thread refer to local variables, so the thread must have ended before
    // the test returns.
    caller.join();
    EXPECT_EQ(callsAfterClear.load(), 0);
    // With the slot empty the call reports false.
    EXPECT_FALSE(PPU::CallTideDataListener("y"));
}

TEST(TideStations, HeightsAreTakenOnlyWhenWrittenAsFloatingNumbers)
{
    std::vector<TideStation> records;
    // Each field shows one rule: 2 and 2.0 differ because heights need a floating literal, times
    // and dates lose their fraction (20231115.9 gives 20231115), and 4294967297 is 2^32 + 1, which
    // leaves 1 in the low 32 bits. Null and text in a number field leave 0.
    const std::string text = R"([
        {"station":"A","date":20231115.9,"max_tide":2,"min_tide":2.0,"low_water":-1.5e0,"orgasm":"3.0",
         "max_tide_time":-7.9,"min_tide_time":4294967297,"low_water_time":null,
         "data":[{"time":10,"tide":1},{"time":20.5,"tide":0.25},{"tide":1.0}]}])";
    EXPECT_EQ(PPU::ParseTideStations(text, records), PPU::TideParseStop::Complete);
    ASSERT_EQ(records.size(), 1u);
    const TideStation& a = records[0];
    EXPECT_EQ(a.station, "A");
    EXPECT_EQ(a.date, 20231115);
    EXPECT_EQ(a.max_tide, 0.0f) << "an integer literal leaves the height 0";
    // Exact comparison works here because 2.0, -1.5, 0.25 and 1.0 have exact binary forms.
    EXPECT_EQ(a.min_tide, 2.0f);
    EXPECT_EQ(a.low_water, -1.5f);
    EXPECT_EQ(a.orgasm, 0.0f) << "a text is of another kind";
    EXPECT_EQ(a.max_tide_time, -7) << "truncated toward zero";
    EXPECT_EQ(a.min_tide_time, 1) << "an integer keeps its low 32 bits";
    EXPECT_EQ(a.low_water_time, 0);
    ASSERT_EQ(a.points.size(), 3u);
    EXPECT_EQ(a.points[0].time, 10);
    EXPECT_EQ(a.points[0].tide, 0.0f);
    EXPECT_EQ(a.points[1].time, 20);
    EXPECT_EQ(a.points[1].tide, 0.25f);
    // A point without a time isn't dropped: it stays in its place with time 0.
    EXPECT_EQ(a.points[2].time, 0);
    EXPECT_EQ(a.points[2].tide, 1.0f);
}

TEST(TideStations, ReadingStopsAtTheFirstElementThatIsNoObject)
{
    struct Case {
        const char* text;
        PPU::TideParseStop stop;
        std::vector<std::string> stations;
    };
    // A bad element ends the reading but keeps the stations completed before it: A and B in the
    // first row. A bad point discards its whole station, so the second row keeps A without B.
    // Values of the wrong kind don't stop anything; they leave an empty name or no points. Text
    // that isn't complete JSON yields no station at all.
    const Case cases[] = {
        {R"([{"station":"A"},{"station":"B"},3,{"station":"D"}])", PPU::TideParseStop::StationNotObject, {"A", "B"}},
        {R"([{"station":"A"},{"station":"B","data":[{"time":1},2]},{"station":"C"}])",
         PPU::TideParseStop::PointNotObject,
         {"A"}},
        {R"([{"station":5,"data":"none"}])", PPU::TideParseStop::Complete, {""}},
        {R"({"station":"A"})", PPU::TideParseStop::NotArray, {}},
        {R"([{"station":"A"})", PPU::TideParseStop::NotJson, {}},
        {"", PPU::TideParseStop::NotJson, {}},
        {R"([{"max_tide":1e300,"max_tide_time":1e300,"min_tide_time":-1e300}])", PPU::TideParseStop::Complete, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Two blank records to begin with: if the parser failed to clear the vector, they would
        // appear as extra empty names.
        std::vector<TideStation> records(2);  // cleared first
        EXPECT_EQ(PPU::ParseTideStations(c.text, records), c.stop);
        std::vector<std::string> stations;
        for (const TideStation& record : records) {
            stations.push_back(record.station);
        }
        EXPECT_EQ(stations, c.stations);
    }
    std::vector<TideStation> records;
    // Floating numbers beyond the range don't wrap as integers do: the height becomes infinite and
    // the times stop at the limits of a 32-bit integer.
    PPU::ParseTideStations(R"([{"max_tide":1e300,"max_tide_time":1e300,"min_tide_time":-1e300}])", records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(std::isinf(records[0].max_tide));
    EXPECT_EQ(records[0].max_tide_time, 2147483647);
    // Written as a difference because 2147483648 doesn't fit an int, and the minus sign would be
    // applied to it afterwards.
    EXPECT_EQ(records[0].min_tide_time, -2147483647 - 1);
}

TEST(TideStations, ExtremesMergeBeforeTheFirstPointAtOrAfterThem)
{
    TideStation wusong;
    wusong.station = "Wusong";
    // The points are in ascending order, and each extreme is put before the first point whose time
    // isn't smaller than its own. One that finds no such point isn't appended.
    wusong.points = {{100, 1.0f}, {200, 2.0f}, {300, 3.0f}};
    wusong.max_tide_time = 200;  // equal to a point: before it
    wusong.max_tide = 4.5f;
    wusong.orgasm_time = 50;  // before every point
    wusong.orgasm = 0.5f;
    wusong.min_tide_time = 400;  // after every point: left out
    wusong.min_tide = 9.0f;
    wusong.low_water_time = 0;  // no time: left out
    wusong.low_water = 7.0f;
    // Its name begins with the wanted one and it stands first in the list, so a search by prefix
    // would return the wrong station.
    TideStation other;
    other.station = "Wusongkou";
    other.points = {{1, 1.0f}};

    const TideStation found = PPU::FindTideStation({other, wusong}, "Wusong");

    EXPECT_EQ(found.station, "Wusong");
    std::vector<std::pair<int32_t, float>> points;
    for (const PPU::TidePoint& point : found.points) {
        points.emplace_back(point.time, point.tide);
    }
    // Three points and two extremes: 50 goes before 100, and 4.5 at 200 goes before the point
    // already at 200. The extremes at 400 and 0 add nothing.
    const std::vector<std::pair<int32_t, float>> expected = {
        {50, 0.5f}, {100, 1.0f}, {200, 4.5f}, {200, 2.0f}, {300, 3.0f}};
    EXPECT_EQ(points, expected);
    EXPECT_EQ(found.min_tide_time, 400) << "the other fields stay";
}

TEST(TideStations, ExtremeTimesCompareAsUnsignedNumbers)
{
    TideStation station;
    station.station = "S";
    // Compared as signed numbers, 20 would find no later point and be left out, while the extreme
    // at -1 would go in front of 10. The unsigned order reverses both results.
    station.points = {{10, 1.0f}, {-5, 2.0f}};  // -5 is 4294967291 unsigned: the latest
    station.max_tide_time = 20;                 // before the -5 point
    station.max_tide = 3.0f;
    station.orgasm_time = -1;  // 4294967295: later than every point, left out
    station.orgasm = 4.0f;

    const TideStation found = PPU::FindTideStation({station}, "S");

    // The two points and the one extreme at 20, which stands between them.
    ASSERT_EQ(found.points.size(), 3u);
    EXPECT_EQ(found.points[1].time, 20);
    EXPECT_EQ(found.points[2].time, -5);
}

TEST(TideStations, UnknownNameGivesAnEmptyRecord)
{
    TideStation station;
    station.station = "S";
    // Date and points are filled in so that a wrongly matched record would show. The names differ
    // in case alone, and that is enough for no match: the result is a blank record, not an error.
    station.date = 5;
    station.points = {{1, 1.0f}};
    const TideStation found = PPU::FindTideStation({station}, "s");
    EXPECT_TRUE(found.station.empty());
    EXPECT_EQ(found.date, 0);
    EXPECT_EQ(found.max_tide, 0.0f);
    EXPECT_TRUE(found.points.empty());
}

}  // namespace
}  // namespace Velkor
