#include "net/HostCache.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TestClock.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::ScriptedNameQuery;
using TestSupport::SharedFakeClock;

class HostCacheTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        names.ReleaseHung();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(TestSupport::WaitForLookupThreads());
    }

    // Starts the lookup of a name (Lookup gives false) and waits until it has finished.
    void LookupAndWait(const std::string& host)
    {
        ResolvedAddress address;
        EXPECT_FALSE(cache.Lookup(host, address)) << host;
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(TestSupport::WaitForLookupThreads());
    }

    SharedFakeClock clock;
    ScopedClock installed{clock};
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
};

TEST_F(HostCacheTest, AddressLiteralsResolveAtOnceWithoutAQuery)
{
    struct Case {
        const char* host;
        uint8_t ipv6;
    };
    for (const Case& test : {Case{"127.0.0.1", 0}, Case{"::1", 1}, Case{"192.0.2.9", 0}, Case{"fd00::9", 1}}) {
        ResolvedAddress address;
        ASSERT_TRUE(cache.Lookup(test.host, address)) << test.host;
        EXPECT_EQ(address.ipv6, test.ipv6);
        EXPECT_EQ(address.Text(), test.host);
        EXPECT_EQ(address.Port(), 0);
        EXPECT_TRUE(cache.IsResolved(test.host));
    }
    EXPECT_EQ(names.TotalQueries(), 0u);
    EXPECT_EQ(cache.RunningLookups(), 0u);
}

TEST_F(HostCacheTest, NameIsLookedUpInTheBackgroundThenAnsweredFromTheCache)
{
    names.Answer("chart.test", {"127.0.0.2", "::1"});
    LookupAndWait("chart.test");
    ResolvedAddress address;
    ASSERT_TRUE(cache.Lookup("chart.test", address));
    EXPECT_EQ(address.ipv6, 1) << "the IPv6 answer is preferred";
    EXPECT_EQ(address.Text(), "::1");
    ASSERT_TRUE(cache.Resolve("chart.test", address));
    EXPECT_EQ(names.QueryCount("chart.test"), 1u);
}

TEST_F(HostCacheTest, SecondLookupWhileOneRunsStartsNoOther)
{
    names.Hang("slow.test");
    ResolvedAddress address;
    EXPECT_FALSE(cache.Lookup("slow.test", address));
    ASSERT_TRUE(names.WaitForQueries(1, 5s));
    EXPECT_FALSE(cache.Lookup("slow.test", address));
    EXPECT_FALSE(cache.Lookup("slow.test", address));
    EXPECT_EQ(names.QueryCount("slow.test"), 1u);
    EXPECT_EQ(cache.RunningLookups(), 1u);
    EXPECT_TRUE(cache.IsPending("slow.test"));
}

TEST_F(HostCacheTest, FailedNameIsBlockedUntilExpireDropsItMoreThanFiveSecondsLater)
{
    names.Fail("gone.test");
    LookupAndWait("gone.test");
    ResolvedAddress address;
    EXPECT_FALSE(cache.Lookup("gone.test", address));
    EXPECT_TRUE(cache.IsPending("gone.test"));

    clock.AdvanceSeconds(5);
    cache.Expire();
    EXPECT_FALSE(cache.Lookup("gone.test", address));
    EXPECT_TRUE(cache.WaitForLookups(5s));
    EXPECT_EQ(names.QueryCount("gone.test"), 1u) << "still blocked 5 s after the failure";

    clock.AdvanceSeconds(1);
    cache.Expire();
    EXPECT_FALSE(cache.IsPending("gone.test"));
    LookupAndWait("gone.test");
    EXPECT_EQ(names.QueryCount("gone.test"), 2u);
}

TEST_F(HostCacheTest, ResolveConsumesAFailureSoTheNextCallQueriesAgain)
{
    names.Fail("gone.test");
    ResolvedAddress address;
    EXPECT_FALSE(cache.Resolve("gone.test", address));
    EXPECT_FALSE(cache.IsPending("gone.test"));
    EXPECT_EQ(names.QueryCount("gone.test"), 1u);
    EXPECT_FALSE(cache.Resolve("gone.test", address));
    EXPECT_EQ(names.QueryCount("gone.test"), 2u);
}

TEST_F(HostCacheTest, ResolveWaitsForTheLookupItStarts)
{
    names.Answer("tiles.test", {"127.0.0.5"});
    ResolvedAddress address;
    address.SetPort(8080);
    ASSERT_TRUE(cache.Resolve("tiles.test", address));
    EXPECT_EQ(address.Text(), "127.0.0.5");
    EXPECT_EQ(address.Port(), 0) << "the caller stores the port afterwards";
}

TEST_F(HostCacheTest, ResolveGivesUpOnceMoreThanFiveSecondsHavePassed)
{
    names.Hang("stuck.test");
    const uint64_t readsBefore = clock.MonotonicReads();
    std::future<bool> resolved = std::async(std::launch::async, [this] {
        ResolvedAddress address;
        return cache.Resolve("stuck.test", address);
    });
    // Whatever happens below, the waiting thread is released before the future's end waits for it.
    struct Release {
        SharedFakeClock& clock;
        ~Release() { clock.AdvanceSeconds(3600); }
    } release{clock};
    ASSERT_TRUE(names.WaitForQueries(1, 5s));
    // Two reads of the monotonic clock: the start time and the first check of the wait.
    for (int wait = 0; wait < 500 && clock.MonotonicReads() < readsBefore + 2; ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(clock.MonotonicReads(), readsBefore + 2);
    clock.AdvanceMilliseconds(5000);
    EXPECT_EQ(resolved.wait_for(100ms), std::future_status::timeout) << "5 s are not more than 5 s";
    clock.AdvanceMilliseconds(1);
    ASSERT_EQ(resolved.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(resolved.get());
    EXPECT_TRUE(cache.IsPending("stuck.test")) << "the lookup still runs";
}

TEST_F(HostCacheTest, EmptyHostFailsInTheBackgroundAndResolveGivesFalse)
{
    LookupAndWait("");
    EXPECT_TRUE(cache.IsPending(""));
    ResolvedAddress address;
    EXPECT_FALSE(cache.Resolve("", address));
    EXPECT_EQ(names.TotalQueries(), 0u);
}

TEST_F(HostCacheTest, ResolvedNameIsKeptThreeHundredSecondsAndDroppedAfter)
{
    names.Answer("chart.test", {"127.0.0.2"});
    LookupAndWait("chart.test");
    ResolvedAddress address;
    ASSERT_TRUE(cache.Lookup("127.0.0.1", address));
    clock.AdvanceSeconds(300);
    cache.Expire();
    EXPECT_TRUE(cache.IsResolved("chart.test"));
    EXPECT_TRUE(cache.IsResolved("127.0.0.1"));
    clock.AdvanceSeconds(1);
    cache.Expire();
    EXPECT_FALSE(cache.IsResolved("chart.test"));
    EXPECT_FALSE(cache.IsResolved("127.0.0.1"));
    LookupAndWait("chart.test");
    EXPECT_EQ(names.QueryCount("chart.test"), 2u);
}

TEST_F(HostCacheTest, ExpireKeepsRunningLookups)
{
    names.Hang("slow.test");
    ResolvedAddress address;
    EXPECT_FALSE(cache.Lookup("slow.test", address));
    ASSERT_TRUE(names.WaitForQueries(1, 5s));
    clock.AdvanceSeconds(60);
    cache.Expire();
    EXPECT_TRUE(cache.IsPending("slow.test"));
    EXPECT_FALSE(cache.Lookup("slow.test", address));
    EXPECT_EQ(names.QueryCount("slow.test"), 1u);
}

// A resolver that never answers must not hold up the cache's end (and so the process's exit).
TEST(HostCacheShutdown, DestructionDoesNotWaitForAHungLookup)
{
    ASSERT_TRUE(TestSupport::WaitForLookupThreads());
    ScriptedNameQuery names;
    names.Hang("stuck.test");
    auto cache = std::make_unique<HostCache>(names.Query());
    ResolvedAddress address;
    EXPECT_FALSE(cache->Lookup("stuck.test", address));
    ASSERT_TRUE(names.WaitForQueries(1, 5s));
    std::future<void> destroyed = std::async(std::launch::async, [&cache] { cache.reset(); });
    ASSERT_EQ(destroyed.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(names.HungQueries(), 1u) << "the lookup was still hung when the cache went";
    EXPECT_EQ(HostCache::RunningLookupThreads(), 1u);
    names.ReleaseHung();
    // The released lookup still records its failure in the state it kept alive, then ends.
    EXPECT_TRUE(TestSupport::WaitForLookupThreads());
}

TEST(HostCacheInstance, IsOneObject)
{
    EXPECT_EQ(&HostCache::Instance(), &HostCache::Instance());
}

}  // namespace
}  // namespace Velkor
