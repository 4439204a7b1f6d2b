// The root pack's delayed calls: queued from any thread, run by the timer step on the UI thread 2000 ms later, never
// sooner, dropped uncalled with the root pack, and never once the root pack's timed work has been stopped.
#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "InputTestSupport.h"

namespace Velkor {
namespace {

using TestSupport::InputFixture;

TEST(RunLaterTest, ACallRunsInTheFirstTimerStepAtLeast2000MsLaterInQueueOrder)
{
    InputFixture f;
    std::vector<std::string> ran;
    std::vector<uint64_t> ranAt;
    const uint64_t start = f.clock.TickMilliseconds();
    f.root.RunLater([&] {
        ran.push_back("first");
        ranAt.push_back(f.clock.TickMilliseconds() - start);
    });
    f.Wait(5);
    f.root.RunLater([&] {
        ran.push_back("second");
        ranAt.push_back(f.clock.TickMilliseconds() - start);
    });
    f.Wait(1990);
    EXPECT_TRUE(ran.empty());
    f.Wait(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    f.Wait(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ranAt, (std::vector<uint64_t>{2000, 2005}));
    // Run once only.
    f.Wait(3000);
    EXPECT_EQ(ran.size(), 2u);
}

TEST(RunLaterTest, AStoppedRootPackRunsNoTimedWork)
{
    InputFixture f;
    bool ran = false;
    f.root.RunLater([&] { ran = true; });
    f.root.stateWord.store(kRootPackStopped);
    f.Wait(3000);
    EXPECT_FALSE(ran);
}

TEST(RunLaterTest, ACallMayQueueAnotherWhichWaitsItsOwn2000Ms)
{
    InputFixture f;
    int runs = 0;
    uint64_t secondAt = 0;
    const uint64_t start = f.clock.TickMilliseconds();
    f.root.RunLater([&] {
        ++runs;
        f.root.RunLater([&] {
            ++runs;
            secondAt = f.clock.TickMilliseconds() - start;
        });
    });
    f.Wait(2000);
    EXPECT_EQ(runs, 1);
    f.Wait(2000);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(secondAt, 4000u);
}

TEST(RunLaterTest, CallsStillQueuedAreDestroyedUncalledWithTheRootPack)
{
    auto token = std::make_shared<int>(0);
    bool called = false;
    {
        InputFixture f;
        f.root.RunLater([token, &called] { called = true; });
        f.Wait(1000);
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(called);
}

// A worker posts while the UI thread keeps stepping the clock and the timer: every call runs on the UI thread, and
// none before 2000 ms have passed since the worker read the clock just before posting it.
TEST(RunLaterTest, CallsPostedFromAnotherThreadRunOnTheUiThreadNeverEarly)
{
    InputFixture f;
    constexpr int kPosts = 200;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> posted{0};
    int ran = 0;
    int early = 0;
    int elsewhere = 0;

    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i) {
            const uint64_t postedAt = f.clock.TickMilliseconds();
            f.root.RunLater([&, postedAt] {
                ++ran;
                if (f.clock.TickMilliseconds() - postedAt < 2000) {
                    ++early;
                }
                if (std::this_thread::get_id() != uiThread) {
                    ++elsewhere;
                }
            });
            posted.fetch_add(1);
            if (i % 8 == 0) {
                std::this_thread::yield();
            }
        }
    });
    // Step until the worker is done, then long enough for its last call.
    for (int step = 0; posted.load() < kPosts && step < 1000000; ++step) {
        f.clock.Advance(1);
        f.host.Timer();
    }
    worker.join();
    f.Wait(2010);
    EXPECT_EQ(posted.load(), kPosts);
    EXPECT_EQ(ran, kPosts);
    EXPECT_EQ(early, 0);
    EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace Velkor
