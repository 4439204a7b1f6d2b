// The task manager with tasks whose work waits at gates the tests open: per-type limits, completions on the polling
// thread, HasTask and HasEqualTask, cancelling, dropping, CancelAll, the bounded shutdown.
#include "net/TaskManager.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/net/TestClock.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::PollUntil;
using TestSupport::ProbedTask;
using TestSupport::TaskProbe;
using TestSupport::WaitUntil;

using Probes = std::vector<std::shared_ptr<TaskProbe>>;

// Steps a task manager through its states by holding the work of its tasks at gates. Make records
// a probe and returns the task to submit, AllStarted waits until workers have entered the work,
// and opening a probe lets that work end; polling from the test thread then runs completions and
// deletes the tasks. Probes are shared, so they can still be read after their tasks are gone, and
// their index follows the order of the Make calls. Tasks built directly with their own probe serve
// as patterns for comparison or live outside the fixture.
constexpr int32_t kDownloadType = 4;

// Teardown expects each recorded probe to be marked deleted, so a task from Make must be
// submitted, or the test fails at its end.
class TaskManagerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The gates open before the shutdown, because a task that cannot be cancelled would
        // otherwise hold it up to its bound and make it return false.
        for (const auto& probe : probes) {
            probe->Open();
        }
        EXPECT_TRUE(manager.Shutdown());
        for (const auto& probe : probes) {
            EXPECT_TRUE(probe->deleted.load());
        }
    }

    // A gated task, kept track of so that the test's end opens every gate.
    ProbedTask* Make(int32_t type, uint32_t limit, int32_t key, bool cancellable = true)
    {
        // The probe is stored before the task is built, so the third call to Make belongs to
        // probes[2].
        probes.push_back(std::make_shared<TaskProbe>());
        return new ProbedTask(probes.back(), type, limit, key, cancellable);
    }
    // Takes a start and a length: (4, 1) looks at the fifth probe alone. The range must lie within
    // the probes made so far, as the index is not checked.
    bool AllStarted(size_t first, size_t count)
    {
        return WaitUntil([&] {
            for (size_t index = first; index < first + count; ++index) {
                if (!probes[index]->started.load()) {
                    return false;
                }
            }
            return true;
        });
    }

    TaskManager manager;
    Probes probes;
};

TEST_F(TaskManagerTest, FiveDownloadsRunFourAtATimeAndTheFifthStartsInThePollThatCompletesOne)
{
    for (int32_t key = 1; key <= 5; ++key) {
        manager.Submit(Make(kDownloadType, 4, key));
    }
    ASSERT_TRUE(AllStarted(0, 4));
    EXPECT_EQ(manager.RunningCount(), 4u);
    EXPECT_EQ(manager.WaitingCount(), 1u);
    manager.Poll();
    EXPECT_EQ(manager.WaitingCount(), 1u) << "a Poll with nothing finished changes nothing";
    EXPECT_FALSE(probes[4]->started.load());

    // The third task is released rather than the first, so the freed slot does not depend on the
    // order of submission.
    probes[2]->Open();
    // Until the Poll that completes the third download, the fifth waits; that Poll starts it.
    ASSERT_TRUE(PollUntil(manager, [&] {
        if (probes[2]->completions.load() == 0) {
            EXPECT_EQ(manager.WaitingCount(), 1u);
            return false;
        }
        return true;
    }));
    EXPECT_EQ(manager.WaitingCount(), 0u);
    EXPECT_EQ(manager.RunningCount(), 4u);
    // The Poll hands the fifth task to a worker, which may enter the work a little later, so this
    // waits instead of reading the flag once.
    EXPECT_TRUE(AllStarted(4, 1));
    EXPECT_TRUE(probes[2]->deleted.load());
    EXPECT_EQ(probes[2]->completedOn, std::this_thread::get_id());

    for (const auto& probe : probes) {
        // This opens the third gate a second time, and teardown opens all of them again, so Open
        // must bear being repeated.
        probe->Open();
    }
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    for (const auto& probe : probes) {
        EXPECT_EQ(probe->completions.load(), 1);
        EXPECT_EQ(probe->completedOn, std::this_thread::get_id());
        EXPECT_TRUE(probe->deleted.load());
    }
}

TEST_F(TaskManagerTest, UnlimitedTypesStartAtOnceAndSubmittingTwiceIsIgnored)
{
    for (int index = 0; index < 6; ++index) {
        // A limit of 0 means no bound: all six run beside each other, and with the one limited
        // download that makes seven.
        manager.Submit(Make(6, 0, 0));
    }
    ProbedTask* limited = Make(kDownloadType, 1, 1);
    ProbedTask* queued = Make(kDownloadType, 1, 2);
    manager.Submit(limited);
    manager.Submit(queued);
    ASSERT_TRUE(AllStarted(0, 7));
    EXPECT_EQ(manager.RunningCount(), 7u);
    EXPECT_EQ(manager.WaitingCount(), 1u);

    // Both gates are shut, so both pointers are still valid. A second entry for either would raise
    // a count and put the same task up for deletion twice.
    manager.Submit(limited);
    manager.Submit(queued);
    manager.Submit(static_cast<AsyncTask*>(nullptr));
    EXPECT_EQ(manager.RunningCount(), 7u);
    EXPECT_EQ(manager.WaitingCount(), 1u);
}

TEST_F(TaskManagerTest, HasTaskSelectsByTypeAndKeyAmongWaitingAndRunningTasks)
{
    manager.Submit(Make(kDownloadType, 1, 7));  // runs
    manager.Submit(Make(kDownloadType, 1, 8));  // waits
    manager.Submit(Make(5, 0, 0));              // runs, no key
    ASSERT_TRUE(AllStarted(0, 1));
    struct Case {
        int32_t type;
        int32_t key;
        bool expected;
    };
    // Key 0 asks for any task of the type, while another key must match exactly. The row 5/7 shows
    // that a task without a key does not answer to a particular one.
    const std::vector<Case> cases = {
        {kDownloadType, 0, true},
        {kDownloadType, 7, true},
        {kDownloadType, 8, true},
        {kDownloadType, 9, false},
        {5, 0, true},
        {5, 7, false},
        {3, 0, false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(manager.HasTask(item.type, item.key), item.expected) << item.type << "/" << item.key;
    }
}

TEST_F(TaskManagerTest, HasEqualTaskUsesTheGivenTasksIsSame)
{
    ProbedTask* running = Make(kDownloadType, 1, 1);
    manager.Submit(running);
    manager.Submit(Make(kDownloadType, 1, 2));
    // This pattern lives on the stack and must not be submitted. Its probe is not recorded either,
    // so teardown does not look for its deletion.
    ProbedTask probe(std::make_shared<TaskProbe>(), kDownloadType, 1, 0);
    EXPECT_TRUE(manager.HasEqualTask(&probe)) << "the base rule: same type";
    EXPECT_TRUE(manager.HasEqualTask(running));

    // The rule of the task passed in is applied to the tasks the manager holds, and key 2 exists
    // only on the waiting one.
    probe.isSame = [](const AsyncTask* other) { return other->key == 2; };
    EXPECT_TRUE(manager.HasEqualTask(&probe)) << "matches the waiting one";
    probe.isSame = [](const AsyncTask* other) { return other->key == 3; };
    EXPECT_FALSE(manager.HasEqualTask(&probe));
    // The rule now accepts everything, so the false result can come only from the type, which no
    // held task has.
    probe.type = 9;
    probe.isSame = [](const AsyncTask*) { return true; };
    EXPECT_FALSE(manager.HasEqualTask(&probe)) << "only tasks of the same type count";
    EXPECT_FALSE(manager.HasEqualTask(nullptr));
}

TEST_F(TaskManagerTest, CancelRemovesAWaitingTaskOrCancelsARunningOneWhichThenGetsNoCompletion)
{
    ProbedTask* first = Make(kDownloadType, 1, 1);
    ProbedTask* second = Make(kDownloadType, 1, 2);
    manager.Submit(first);
    manager.Submit(second);
    ASSERT_TRUE(AllStarted(0, 1));

    // A probe that is the same job as the waiting task removes it; it never runs.
    ProbedTask likeSecond(std::make_shared<TaskProbe>(), kDownloadType, 1, 0);
    // Under the base rule the running task would match as well, having the same type; key 2
    // singles out the waiting one.
    likeSecond.isSame = [](const AsyncTask* other) { return other->key == 2; };
    EXPECT_TRUE(manager.Cancel(&likeSecond));
    // No worker holds a waiting task, so Cancel can delete it on the spot, without a Poll.
    EXPECT_TRUE(probes[1]->deleted.load());
    EXPECT_FALSE(probes[1]->started.load());
    EXPECT_EQ(manager.WaitingCount(), 0u);

    // The running task is asked to stop, finishes, and is deleted at the next Poll without OnComplete.
    EXPECT_TRUE(manager.Cancel(first));
    EXPECT_TRUE(probes[0]->cancelRequested.load());
    // `first` can still be passed here because a running task is deleted in a later Poll, not by
    // Cancel itself.
    EXPECT_FALSE(manager.Cancel(first)) << "already cancelled";
    // The gate was not opened: the cancel request alone ends the work of a cancellable task.
    ASSERT_TRUE(PollUntil(manager, [&] { return probes[0]->deleted.load(); }));
    EXPECT_EQ(probes[0]->completions.load(), 0);
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_FALSE(manager.HasTask(kDownloadType, 0));
}

TEST_F(TaskManagerTest, DropTasksDeletesWaitingOnesAndCancelsRunningOnesUnlessWaitingOnly)
{
    // Two views' downloads: keys 1 and 2; one of each runs (limit 2), the rest wait.
    manager.Submit(Make(kDownloadType, 2, 1));
    manager.Submit(Make(kDownloadType, 2, 2));
    manager.Submit(Make(kDownloadType, 2, 1));
    manager.Submit(Make(kDownloadType, 2, 2));
    manager.Submit(Make(kDownloadType, 2, 1));
    ASSERT_TRUE(AllStarted(0, 2));
    EXPECT_EQ(manager.WaitingCount(), 3u);

    // Waiting are probes 2, 3 and 4 with keys 1, 2 and 1. Dropping key 1 among the waiting removes
    // 2 and 4 and leaves 3.
    manager.DropTasks(kDownloadType, true, 1);
    EXPECT_EQ(manager.WaitingCount(), 1u);
    EXPECT_TRUE(probes[2]->deleted.load());
    EXPECT_TRUE(probes[4]->deleted.load());
    EXPECT_FALSE(probes[0]->cancelRequested.load()) << "running downloads continue";
    // The match is probes[0], which has key 1 and is still running.
    EXPECT_TRUE(manager.HasTask(kDownloadType, 1));

    manager.DropTasks(kDownloadType, false, 2);
    EXPECT_EQ(manager.WaitingCount(), 0u);
    EXPECT_TRUE(probes[3]->deleted.load());
    EXPECT_TRUE(probes[1]->cancelRequested.load());
    EXPECT_FALSE(probes[0]->cancelRequested.load());

    // Key 0 covers any key here too, so it reaches the task with key 1 that the call before passed
    // over.
    manager.DropTasks(kDownloadType, false, 0);
    EXPECT_TRUE(probes[0]->cancelRequested.load());
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    for (const auto& probe : probes) {
        EXPECT_EQ(probe->completions.load(), 0);
    }
}

TEST_F(TaskManagerTest, CancelAllLetsTasksThatCannotBeCancelledCompleteNormally)
{
    manager.Submit(Make(199, 0, 0, false));           // tide of the day
    manager.Submit(Make(101, 0, 0, false));           // update check
    manager.Submit(Make(kDownloadType, 1, 1, true));  // a download
    manager.Submit(Make(kDownloadType, 1, 2, true));  // waiting
    ASSERT_TRUE(AllStarted(0, 3));
    manager.CancelAll();
    EXPECT_EQ(manager.WaitingCount(), 0u);
    EXPECT_TRUE(probes[3]->deleted.load());
    // The request goes to the running task that allows it; the two that do not are left alone and
    // keep their completions.
    EXPECT_TRUE(probes[2]->cancelRequested.load());
    EXPECT_FALSE(probes[0]->cancelRequested.load());

    // Only these two need their gates opened, since the download ends through its cancel request.
    probes[0]->Open();
    probes[1]->Open();
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    EXPECT_EQ(probes[0]->completions.load(), 1);
    EXPECT_EQ(probes[1]->completions.load(), 1);
    EXPECT_EQ(probes[2]->completions.load(), 0);
    EXPECT_FALSE(probes[3]->started.load());
}

TEST_F(TaskManagerTest, ADeferredActionCompletesOnThePollingThreadAtTheFirstPollAfterItsWorker)
{
    // A default thread id stands for no thread and so marks that the completion has not run. It
    // needs no lock, as the completion is expected on this same thread.
    auto completedOn = std::make_shared<std::thread::id>();
    auto* action = new TaskBase();
    action->onComplete = [completedOn] { *completedOn = std::this_thread::get_id(); };
    manager.Submit(action);
    ASSERT_TRUE(PollUntil(manager, [&] { return *completedOn != std::thread::id(); }));
    EXPECT_EQ(*completedOn, std::this_thread::get_id());
    EXPECT_TRUE(manager.IsIdle());
}

TEST_F(TaskManagerTest, ACompletionMaySubmitWorkThatStartsWhenItsSlotFrees)
{
    ProbedTask* first = Make(kDownloadType, 1, 1);
    // Built before `first` is submitted so that the completion can capture it. The completion is
    // also the one place that submits it.
    ProbedTask* follow = Make(kDownloadType, 1, 2);
    first->onComplete = [this, follow] {
        // This call comes from inside Poll, so the manager has to accept new work while it is
        // running a completion.
        manager.Submit(follow);
        // The finished task still counts until its completion has run.
        EXPECT_EQ(manager.WaitingCount(), 1u);
        EXPECT_TRUE(manager.HasTask(kDownloadType, 1));
    };
    manager.Submit(first);
    probes[0]->Open();
    ASSERT_TRUE(PollUntil(manager, [&] { return probes[0]->deleted.load(); }));
    // The follow-up moved from waiting to running once the finished task was removed, with no
    // further Poll from the test.
    EXPECT_EQ(manager.WaitingCount(), 0u);
    EXPECT_TRUE(AllStarted(1, 1)) << "started by the same Poll";
}

// A task whose Run throws, by the rule's breach: what it counts of its completion and failure.
class ThrowingTask : public TaskBase {
public:
    explicit ThrowingTask(std::shared_ptr<std::atomic<int>> failed) : failed_(std::move(failed)) {}
    void OnFailed() override { failed_->fetch_add(1); }

private:
    // Shared with the test, because the task is already deleted when the count is read.
    std::shared_ptr<std::atomic<int>> failed_;
};

// The exception never reaches the polling thread; the task is reported as failed with its type, not completed.
TEST_F(TaskManagerTest, ATaskWhoseRunThrowsIsReportedAsFailedWithItsType)
{
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string logged;
    };
    // A standard exception is logged with its what() text; a thrown int has none, so a fixed text
    // takes its place.
    const std::vector<Case> cases = {
        {"standard exception", [] { throw std::runtime_error("a task that breaks the rule"); },
         "a task that breaks the rule"},
        {"anything else", [] { throw 42; }, "an exception of unknown type"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        std::vector<std::pair<int32_t, std::string>> log;
        // The callback refers to a log that lives for one pass, so the next pass installs its own
        // and the call after the loop removes the last.
        manager.SetFailureLog([&log](int32_t type, const std::string& error) { log.emplace_back(type, error); });
        // The manager serves both cases and its count carries over, so each case compares with the
        // value before it.
        const size_t failedBefore = manager.FailedCount();
        auto completed = std::make_shared<std::atomic<int>>(0);
        auto failed = std::make_shared<std::atomic<int>>(0);
        auto* task = new ThrowingTask(failed);
        task->type = 4;
        task->run = item.run;
        task->onComplete = [completed] { completed->fetch_add(1); };
        manager.Submit(task);
        ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
        EXPECT_EQ(completed->load(), 0);
        EXPECT_EQ(failed->load(), 1);
        EXPECT_EQ(manager.FailedCount(), failedBefore + 1);
        // Stops the test here if the log is empty, as the next lines index its first entry.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].first, 4);
        EXPECT_EQ(log[0].second, item.logged);
    }
    manager.SetFailureLog({});
}

// A task that ignores Cancel and hangs: the shutdown gives up after its bound on the injectable clock, and the
// worker deletes the abandoned task when its work ends.
TEST_F(TaskManagerTest, ShutdownAbandonsATaskThatOutlivesTheBound)
{
    TestSupport::SharedFakeClock clock;
    ScopedClock installed(clock);
    manager.Submit(Make(199, 0, 0, false));
    ASSERT_TRUE(AllStarted(0, 1));
    std::atomic<bool> ended{false};
    std::atomic<bool> idle{false};
    // Shutdown blocks until its bound is passed, so it runs on a thread of its own while this one
    // moves the clock.
    std::thread stopper([&] {
        idle.store(manager.Shutdown(5000ms));
        ended.store(true);
    });
    // The first read sets the start and the second shows the wait has begun. Moving the clock
    // before the start is taken would not count towards the bound.
    ASSERT_TRUE(WaitUntil([&] { return clock.MonotonicReads() >= 2; }));
    clock.AdvanceSeconds(5);
    const uint64_t reads = clock.MonotonicReads();
    // Waits for fresh reads after the step, so the shutdown has seen the new time before the test
    // claims it is still waiting.
    ASSERT_TRUE(WaitUntil([&] { return clock.MonotonicReads() > reads + 2; }));
    EXPECT_FALSE(ended.load()) << "5 seconds are not more than the bound";
    // The elapsed time goes from 5000 to 5001 ms, the first value greater than the bound.
    clock.AdvanceMilliseconds(1);
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); }));
    stopper.join();
    EXPECT_FALSE(idle.load());
    // The abandoned task no longer counts although its work is still going on, which is also why
    // the shutdown in teardown can return true.
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_FALSE(probes[0]->deleted.load());

    probes[0]->Open();
    // Waits without polling, since the worker and not a Poll deletes the abandoned task; its
    // completion is not run.
    EXPECT_TRUE(WaitUntil([&] { return probes[0]->deleted.load(); }));
    EXPECT_EQ(probes[0]->completions.load(), 0);
}

// Stands outside the fixture because the manager has to be destroyed in the middle of the test, at
// the end of the inner block.
TEST(TaskManagerLifetime, DestroyingAManagerNeverWaitsForRunningWork)
{
    auto running = std::make_shared<TaskProbe>();
    auto waiting = std::make_shared<TaskProbe>();
    {
        TaskManager manager;
        // Not cancellable, so the destructor cannot bring this work to an end by asking it to
        // stop.
        manager.Submit(new ProbedTask(running, kDownloadType, 1, 1, false));
        manager.Submit(new ProbedTask(waiting, kDownloadType, 1, 2));
        ASSERT_TRUE(WaitUntil([&] { return running->started.load(); }));
    }
    EXPECT_TRUE(waiting->deleted.load());
    EXPECT_FALSE(running->deleted.load());
    // The work ends after the manager is gone, so whatever the worker touches from here on must
    // not belong to the manager.
    running->Open();
    EXPECT_TRUE(WaitUntil([&] { return running->deleted.load(); }));
    EXPECT_EQ(running->completions.load(), 0);
    EXPECT_FALSE(waiting->started.load());
}

}  // namespace
}  // namespace Velkor
