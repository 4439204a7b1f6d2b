// Another thread ends the UI thread's wait for events early (WakePlatformWait): the wait returns without an event,
// events queued beside the wake still arrive, and a wake before the video starts or after it stops does nothing.
#include <atomic>
#include <string>
#include <thread>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/VideoSystem.h"

namespace Velkor {
namespace {

// Far longer than any wake takes: a wait that lasts this long was not woken.
constexpr int32_t kLongWaitMs = 120000;

class PlatformWakeThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        std::string error;
        ASSERT_TRUE(StartVideo(&error)) << error;
        PlatformEvent event;
        while (WaitPlatformEvent(event, 0)) {
        }
    }
    void TearDown() override
    {
        StopVideo();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
};

TEST_F(PlatformWakeThreadsTest, AWakeFromAnotherThreadEndsAWaitInProgressWithoutAnEvent)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> waiting{false};
        std::thread waker([&waiting] {
            while (!waiting.load()) {
                std::this_thread::yield();
            }
            WakePlatformWait();
        });
        waiting.store(true);
        const Uint64 start = SDL_GetTicks64();
        PlatformEvent event;
        const bool got = WaitPlatformEvent(event, kLongWaitMs);
        const Uint64 waited = SDL_GetTicks64() - start;
        waker.join();
        EXPECT_FALSE(got);
        // Ended by the wake, not by the timeout.
        EXPECT_LT(waited, static_cast<Uint64>(kLongWaitMs) / 2);
    }
}

TEST_F(PlatformWakeThreadsTest, AWakeBeforeTheWaitEndsTheNextWaitAndEventsBehindItStillArrive)
{
    std::thread waker([] { WakePlatformWait(); });
    waker.join();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();

    PlatformEvent event;
    const Uint64 start = SDL_GetTicks64();
    EXPECT_FALSE(WaitPlatformEvent(event, kLongWaitMs));
    EXPECT_LT(SDL_GetTicks64() - start, static_cast<Uint64>(kLongWaitMs) / 2);
    // The wake took nothing with it: the quit is the next event.
    ASSERT_TRUE(WaitPlatformEvent(event, kLongWaitMs));
    EXPECT_EQ(event.kind, PlatformEventKind::Quit);
    // And nothing else is left.
    EXPECT_FALSE(WaitPlatformEvent(event, 0));
}

TEST(PlatformWakeWithoutVideoThreadsTest, AWakeWithoutTheVideoStartedDoesNothing)
{
    ASSERT_FALSE(VideoStarted());
    std::thread waker([] { WakePlatformWait(); });
    waker.join();
    WakePlatformWait();
    PlatformEvent event;
    EXPECT_FALSE(WaitPlatformEvent(event, 0));

    // The video started afterwards still brings its events.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    std::string error;
    ASSERT_TRUE(StartVideo(&error)) << error;
    while (WaitPlatformEvent(event, 0)) {
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    EXPECT_TRUE(WaitPlatformEvent(event, 0));
    EXPECT_EQ(event.kind, PlatformEventKind::Quit);
    StopVideo();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace
}  // namespace Velkor
