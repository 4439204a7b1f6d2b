// A second start against a first copy of its own kind: the check runs on a thread of its own with the real lock, and
// the test plays the copy that holds it (the same files, another lock): one that answers, one that is starting and
// then runs, one that is starting and ends, one that is still starting when the wait is over (a fake clock moved on
// as the wait begins), one that takes the request and never answers, one at its start's question, one whose start
// failed with its box open, and one that is starting while the program is asked to end. On one working folder: a
// first copy started from another environment (other per-user folders), another user's copy and a holder that
// records nothing (their records written by hand).
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/InstanceStart.h"
#include "base/Clock.h"
#include "platform/instance/FileInstanceLock.h"
#include "tests/support/InstanceLockRecords.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

// A bound on a test that hangs, never a pause: each check ends within its own bounds (at most 15 s and 3 s).
constexpr auto kCheckLimit = std::chrono::seconds(60);

class InstanceStartThreadsTest : public ::testing::Test {
protected:
    // The second start's check on a thread of its own (with the lock given, else second_); told once it waits for a
    // starting copy.
    std::future<InstanceCheckResult> StartSecond(FileInstanceLock* lock = nullptr)
    {
        FileInstanceLock& second = lock != nullptr ? *lock : second_;
        return std::async(std::launch::async, [this, &second] {
            return CheckSingleInstance(
                second,
                [this](int32_t pid) {
                    toldPid_ = pid;
                    if (onWaiting_) {
                        onWaiting_();
                    }
                    told_ = true;
                },
                [this] { return endRequested_.load(); });
        });
    }
    // Waits (bounded) until the second start said it waits for a starting copy.
    bool WaitUntilTold()
    {
        const auto deadline = std::chrono::steady_clock::now() + kCheckLimit;
        while (!told_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return told_;
    }
    // The first copy (first_, or the lock given) serves the requests that come until the check has ended (from its
    // main dialog's loop, or from the loop of its start's question or box); how many there were.
    int ServeUntilChecked(std::future<InstanceCheckResult>& check, bool running = true,
                          FileInstanceLock* lock = nullptr)
    {
        FileInstanceLock& first = lock != nullptr ? *lock : first_;
        int shown = 0;
        const auto deadline = std::chrono::steady_clock::now() + kCheckLimit;
        while (check.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline) {
            if (running) {
                first.TakeActivationRequests([&shown] { ++shown; });
            } else {
                first.AnswerRequests([&shown] { ++shown; });
            }
        }
        return shown;
    }
    static InstanceCheckResult Result(std::future<InstanceCheckResult>& check)
    {
        if (check.wait_for(kCheckLimit) != std::future_status::ready) {
            ADD_FAILURE() << "the check did not end";
            return {};
        }
        return check.get();
    }

    TempDir temp_;
    FileInstanceLock first_{temp_.Path(), "copy"};
    FileInstanceLock second_{temp_.Path(), "copy"};
    const int32_t self_ = static_cast<int32_t>(::getpid());
    std::atomic<bool> told_{false};
    std::atomic<int32_t> toldPid_{0};
    std::atomic<bool> endRequested_{false};
    std::function<void()> onWaiting_;
};

TEST_F(InstanceStartThreadsTest, ARunningCopyThatAnswersIsShownAndTheSecondEnds)
{
    ASSERT_EQ(first_.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(first_.Listen());
    // Its loop runs.
    EXPECT_EQ(first_.TakeActivationRequests({}), 0);
    auto check = StartSecond();
    EXPECT_EQ(ServeUntilChecked(check), 1);
    const InstanceCheckResult result = Result(check);
    EXPECT_EQ(result.outcome, InstanceCheck::OtherShown);
    EXPECT_EQ(result.pid, self_);
    EXPECT_FALSE(told_);
    EXPECT_FALSE(second_.Held());
    EXPECT_TRUE(first_.Held());
}

TEST_F(InstanceStartThreadsTest, ACopyThatIsStartingIsWaitedForUntilItRuns)
{
    ASSERT_EQ(first_.Create(), InstanceLockResult::Owned);
    auto check = StartSecond();
    ASSERT_TRUE(WaitUntilTold());
    EXPECT_EQ(toldPid_, self_);
    // Its window exists now: it answers.
    ASSERT_TRUE(first_.Listen());
    EXPECT_EQ(ServeUntilChecked(check), 1);
    const InstanceCheckResult result = Result(check);
    EXPECT_EQ(result.outcome, InstanceCheck::OtherShown);
    EXPECT_EQ(result.pid, self_);
}

TEST_F(InstanceStartThreadsTest, ACopyThatEndsWhileItIsWaitedForEndsTheSecondStartToo)
{
    ASSERT_EQ(first_.Create(), InstanceLockResult::Owned);
    auto check = StartSecond();
    ASSERT_TRUE(WaitUntilTold());
    first_.Close();
    const InstanceCheckResult result = Result(check);
    EXPECT_EQ(result.outcome, InstanceCheck::OtherEnded);
    EXPECT_EQ(result.pid, self_);
    // The second start did not take the first one's place: nobody holds the lock.
    EXPECT_FALSE(second_.Held());
    FileInstanceLock later(temp_.Path(), "copy");
    EXPECT_EQ(later.Create(), InstanceLockResult::Owned);
}

TEST_F(InstanceStartThreadsTest, ACopyStillStartingWhenTheWaitIsOverFailsTheSecondStart)
{
    FakeClock clock;
    const ScopedClock useClock(clock);
    // The whole wait passes as it begins.
    onWaiting_ = [&clock] { clock.AdvanceMilliseconds(kStartingCopyWaitMs); };
    ASSERT_EQ(first_.Create(), InstanceLockResult::Owned);
    auto check = StartSecond();
    const InstanceCheckResult result = Result(check);
    EXPECT_EQ(result.outcome, InstanceCheck::OtherStarting);
    EXPECT_EQ(result.pid, self_);
    EXPECT_TRUE(told_);
    EXPECT_TRUE(first_.Held());
    EXPECT_FALSE(second_.Held());
}

TEST_F(InstanceStartThreadsTest, ACopyThatTakesTheRequestAndNeverAnswersFailsTheSecondStartAfterOneWait)
{
    ASSERT_EQ(first_.Create(), InstanceLockResult::Owned);
    // Running (its loop took the requests once), then hung: the request is never served.
    ASSERT_TRUE(first_.Listen());
    EXPECT_EQ(first_.TakeActivationRequests({}), 0);
    auto check = StartSecond();
    const InstanceCheckResult result = Result(check);
    EXPECT_EQ(result.outcome, InstanceCheck::OtherNotAnswering);
    EXPECT_EQ(result.pid, self_);
    EXPECT_FALSE(told_);
    EXPECT_TRUE(first_.Held());
}

TEST_F(InstanceStartThreadsTest, ACopyAtItsStartsQuestionBringsItToTheFrontAndTheSecondEndsAtOnce)
{
    ASSERT_EQ(first_.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(first_.Announce(InstanceState::Asking));
    // The question's loop runs.
    EXPECT_EQ(first_.AnswerRequests({}), 0);
    auto check = StartSecond();
    EXPECT_EQ(ServeUntilChecked(check, false), 1);
    const InstanceCheckResult result = Result(check);
    EXPECT_EQ(result.outcome, InstanceCheck::OtherShown);
    EXPECT_EQ(result.state, InstanceState::Asking);
    EXPECT_EQ(result.pid, self_);
    // Nothing waited for a start.
    EXPECT_FALSE(told_);
    EXPECT_FALSE(second_.Held());
}

TEST_F(InstanceStartThreadsTest, ACopyWhoseStartFailedBringsItsBoxToTheFrontAndTheSecondFailsWithItsReason)
{
    ASSERT_EQ(first_.Create(), InstanceLockResult::Owned);
    auto check = StartSecond();
    ASSERT_TRUE(WaitUntilTold());
    // The settings store's wait ran out: the box is open.
    ASSERT_TRUE(
        first_.Announce(InstanceState::Failed, "the settings store /p/.velkor.cfg is locked by another process"));
    EXPECT_EQ(ServeUntilChecked(check, false), 1);
    const InstanceCheckResult result = Result(check);
    EXPECT_EQ(result.outcome, InstanceCheck::OtherFailed);
    EXPECT_EQ(result.pid, self_);
    EXPECT_EQ(result.reason, "the settings store /p/.velkor.cfg is locked by another process");
    EXPECT_TRUE(first_.Held());
    EXPECT_FALSE(second_.Held());
}

TEST_F(InstanceStartThreadsTest, AskedToEndWhileACopyStartsTheSecondEndsAtOnce)
{
    ASSERT_EQ(first_.Create(), InstanceLockResult::Owned);
    auto check = StartSecond();
    ASSERT_TRUE(WaitUntilTold());
    endRequested_ = true;
    const auto asked = std::chrono::steady_clock::now();
    const InstanceCheckResult result = Result(check);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
    EXPECT_EQ(result.outcome, InstanceCheck::EndRequested);
    EXPECT_EQ(result.pid, self_);
    EXPECT_TRUE(first_.Held());
    EXPECT_FALSE(second_.Held());
}

// A start from another environment ("sudo -u", cron or a console login: no runtime folder, so other per-user
// folders) on the working folder of a copy started on the desktop: it finds that copy by the working folder's lock,
// brings it to the front and ends, and makes nothing at its own folders.
TEST_F(InstanceStartThreadsTest, ASecondStartFromAnotherEnvironmentOnTheWorkingFolderBringsTheFirstToTheFront)
{
    const std::string working = temp_.MakeDir("program") + "/Velkor.Pilot";
    const std::string run = temp_.MakeDir("run");
    ASSERT_EQ(::chmod(run.c_str(), 0700), 0);
    const std::string home = temp_.MakeDir("home");
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    FileInstanceLock desktop({run}, "copy", working);
    ASSERT_EQ(desktop.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(desktop.Listen());
    EXPECT_EQ(desktop.TakeActivationRequests({}), 0);
    FileInstanceLock cron({{temp_.Join("helmward-1000"), 1}, {home + "/.cache/helmward-bridge", 2}}, "copy", working);
    auto check = StartSecond(&cron);
    EXPECT_EQ(ServeUntilChecked(check, true, &desktop), 1);
    const InstanceCheckResult result = Result(check);
    EXPECT_EQ(result.outcome, InstanceCheck::OtherShown);
    EXPECT_EQ(result.state, InstanceState::Running);
    EXPECT_EQ(result.pid, self_);
    EXPECT_FALSE(cron.Held());
    EXPECT_FALSE(cron.HoldsWorkingFolder());
    EXPECT_TRUE(desktop.HoldsWorkingFolder());
    struct stat info;
    EXPECT_NE(::lstat(temp_.Join("helmward-1000").c_str(), &info), 0);
    EXPECT_NE(::lstat((home + "/.cache").c_str(), &info), 0);
}

// The working folder's holder that cannot be asked to show itself: another user's copy (its record says so) ends the
// start at once, naming its process and user; one that records nothing there (as another user's copy may not write
// into this user's file) is given a second to record itself, and then named as the system names the lock's holder
// (here this process, which plays it).
TEST_F(InstanceStartThreadsTest, AWorkingFolderHolderOutOfReachFailsTheStartNamingIt)
{
    struct Case {
        const char* name;
        std::string record;
        HolderOutOfReach outOfReach;
        std::string user;
    };
    utsname machine{};
    ASSERT_EQ(::uname(&machine), 0);
    const uid_t other = ::geteuid() == 0 ? 1001 : 0;
    const Case cases[] = {
        {"another user's copy",
         TestSupport::WorkingRecordText(self_, "running", other, "pilot2", machine.nodename, "",
                                        "socket /run/user/1001/copy.sock\n"),
         HolderOutOfReach::OtherUser, "pilot2"},
        {"a holder that records nothing", "", HolderOutOfReach::NothingRecorded, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string working = temp.MakeDir("Velkor.Pilot");
        TestSupport::HandWrittenHolder holder(working + "/copy.lock", c.record);
        ASSERT_TRUE(holder.Locked());
        FileInstanceLock start({temp.MakeDir("run")}, "copy", working);
        auto check = StartSecond(&start);
        const InstanceCheckResult result = Result(check);
        EXPECT_EQ(result.outcome, InstanceCheck::OtherUnreachable);
        EXPECT_EQ(result.outOfReach, c.outOfReach);
        EXPECT_EQ(result.pid, self_);
        EXPECT_EQ(result.user, c.user);
        EXPECT_FALSE(start.HoldsWorkingFolder());
        EXPECT_FALSE(told_);
    }
}

// A copy that runs on one working folder and whose per-user lock file was removed under it (an aged temporary folder
// cleaned): the next start, on another working folder, takes a new lock file at that place, finds the copy's socket
// bound there and meets the copy through it, as one that records nothing: it brings it to the front and ends, and the
// copy's socket stays where it was.
TEST_F(InstanceStartThreadsTest, ACopyWhoseLockFileWasRemovedIsBroughtToTheFrontFromAnotherWorkingFolder)
{
    const std::string place = temp_.MakeDir("tmp/helmward-1000");
    ASSERT_EQ(::chmod(place.c_str(), 0700), 0);
    FileInstanceLock running({place}, "copy", temp_.MakeDir("first") + "/Velkor.Pilot");
    ASSERT_EQ(running.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(running.Listen());
    EXPECT_EQ(running.TakeActivationRequests({}), 0);
    ASSERT_EQ(::unlink((place + "/copy.lock").c_str()), 0);
    FileInstanceLock next({place}, "copy", temp_.MakeDir("next") + "/Velkor.Pilot");
    auto check = StartSecond(&next);
    EXPECT_EQ(ServeUntilChecked(check, true, &running), 1);
    const InstanceCheckResult result = Result(check);
    EXPECT_EQ(result.outcome, InstanceCheck::OtherShown);
    // It records nothing this start can read: named without its process.
    EXPECT_EQ(result.pid, 0);
    EXPECT_FALSE(told_);
    EXPECT_FALSE(next.Held());
    EXPECT_FALSE(next.HoldsWorkingFolder());
    EXPECT_TRUE(running.Held());
    // Its socket is still there and takes requests.
    FileInstanceLock later({place}, "copy", temp_.MakeDir("later") + "/Velkor.Pilot");
    auto again = StartSecond(&later);
    EXPECT_EQ(ServeUntilChecked(again, true, &running), 1);
    EXPECT_EQ(Result(again).outcome, InstanceCheck::OtherShown);
}

// Two starts at once that list two folders in two orders, each on a thread of its own, so that each may take the lock
// in a folder of its own at the same moment: one runs, and the other waits for it and brings it to the front once it
// runs, over and over; never do both run, and never does a start end for a copy that only stepped back.
TEST_F(InstanceStartThreadsTest, TwoStartsAtOnceThatSeeTheFoldersDifferentlyRunOneCopy)
{
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir temp;
        const std::string x = temp.MakeDir("x");
        const std::string y = temp.MakeDir("y");
        ASSERT_EQ(::chmod(x.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(y.c_str(), 0700), 0);
        FileInstanceLock one({x, y}, "copy");
        FileInstanceLock other({y, x}, "copy");
        std::atomic<int> ready{0};
        const auto start = [&ready](FileInstanceLock& lock) {
            return std::async(std::launch::async, [&ready, &lock] {
                ++ready;
                while (ready.load() < 2) {
                    std::this_thread::yield();
                }
                return CheckSingleInstance(lock);
            });
        };
        auto oneCheck = start(one);
        auto otherCheck = start(other);
        // The copy that runs opens its main dialog, whose loop takes the requests, while the other start waits.
        const auto deadline = std::chrono::steady_clock::now() + kCheckLimit;
        // Whether the check has ended with its lock held; the lock is looked at only then, being the check's
        // thread's until then.
        const auto ranIn = [](std::future<InstanceCheckResult>& check, const FileInstanceLock& lock) {
            return check.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready && lock.Held();
        };
        FileInstanceLock* running = nullptr;
        int shown = 0;
        while (std::chrono::steady_clock::now() < deadline &&
               (oneCheck.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready ||
                otherCheck.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)) {
            if (running == nullptr) {
                running = ranIn(oneCheck, one) ? &one : ranIn(otherCheck, other) ? &other : nullptr;
                if (running != nullptr) {
                    EXPECT_TRUE(running->Listen());
                }
            } else {
                running->TakeActivationRequests([&shown] { ++shown; });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const InstanceCheckResult results[] = {Result(oneCheck), Result(otherCheck)};
        const auto count = [&results](InstanceCheck outcome) {
            return std::count_if(std::begin(results), std::end(results),
                                 [outcome](const InstanceCheckResult& r) { return r.outcome == outcome; });
        };
        EXPECT_EQ(count(InstanceCheck::Run), 1);
        EXPECT_EQ(count(InstanceCheck::OtherShown), 1);
        EXPECT_EQ(shown, 1);
        EXPECT_NE(running, nullptr);
        EXPECT_EQ(one.Held() + other.Held(), 1);
    }
}

}  // namespace
}  // namespace Velkor
