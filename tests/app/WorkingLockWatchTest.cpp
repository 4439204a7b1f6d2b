// The running copy's look at its working folder's lock (app/InstanceStart.h): made once every few seconds from the main
// dialog's timer, and what it found said on standard error, and in a toast where another copy took the lock: once for
// as long as the same is found, a lock taken again each time. The lock is scripted; its file's path is the fake's.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/FileReports.h"
#include "app/InstanceStart.h"
#include "app/MainDialog.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "render/ChartView.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::FakeShellCore;
using TestSupport::FakeWindowPort;
using TestSupport::ScriptedInstanceLock;
using Strings = std::vector<std::string>;

// Records the lines on standard error and the toasts shown, on a root pack of the test's own, and leaves the reports,
// the toast function, the queue and the root pack as it found them.
class LockWatchReports {
public:
    LockWatchReports()
    {
        ForgetQueuedShellToasts();
        SetFileReportWriter([this](std::string_view line) { lines.emplace_back(line); });
        SetToastFunction([this](uiRootPack*, std::string_view text) { toasts.emplace_back(text); });
    }
    ~LockWatchReports()
    {
        SetRootPack(nullptr);
        ForgetQueuedShellToasts();
        SetFileReportWriter({});
        SetToastFunction({});
    }
    LockWatchReports(const LockWatchReports&) = delete;
    LockWatchReports& operator=(const LockWatchReports&) = delete;

    Strings lines;
    Strings toasts;
};

WorkingLockLook HeldBy(int32_t pid, const std::string& user = {}, const std::string& host = {})
{
    WorkingLockLook look;
    look.found = WorkingLockLook::Found::OtherHolds;
    look.holder.pid = pid;
    look.holder.user = user;
    look.holder.host = host;
    return look;
}

WorkingLockLook Found(WorkingLockLook::Found found)
{
    WorkingLockLook look;
    look.found = found;
    return look;
}

const std::string kLost = "Helmward - Corvane: the working folder's lock file /p/Velkor.Pilot/Helmward - Corvane.lock "
                          "was removed or replaced while this copy ran";
const std::string kNever = "; a lock file is never to be removed while a copy runs";

// Each thing a look finds, as the pilot is told of it.
TEST(WorkingLockWatchTest, WhatALookFindsIsSaidWithWhatToDo)
{
    WorkingLockLook cannot = Found(WorkingLockLook::Found::CannotTake);
    cannot.problem = InstanceLockProblem{"/p/Velkor.Pilot", InstanceLockProblem::Kind::CannotUse,
                                         "cannot be opened: No such file or directory"};
    struct Case {
        const char* name;
        WorkingLockLook look;
        Strings lines;
        Strings toasts;
    };
    const Case cases[] = {
        {"the file is still the one held", Found(WorkingLockLook::Found::Kept), {}, {}},
        {"taken again",
         Found(WorkingLockLook::Found::TakenAgain),
         {kLost +
          "; this copy holds the lock again on the file at its name, so that no other copy starts on the "
          "working folder beside it" +
          kNever},
         {}},
        {"another user's copy took it",
         HeldBy(4321, "pilot2"),
         {kLost +
          ", and another copy (pid 4321, user pilot2) has taken the lock at its name: two copies run on the "
          "working folder, and neither sees what the other saves; end one of them" +
          kNever},
         {"工作文件夹锁文件被删除，另一个程序副本（进程 4321，用户 pilot2）同时在运行，请关闭其中一个"}},
        {"another machine's copy took it",
         HeldBy(77, "pilot2", "bridge2"),
         {kLost +
          ", and another copy (pid 77, user pilot2, host bridge2) has taken the lock at its name: two copies "
          "run on the working folder, and neither sees what the other saves; end one of them" +
          kNever},
         {"工作文件夹锁文件被删除，另一个程序副本（进程 77，用户 pilot2，主机 bridge2）同时在运行，请关闭其中一个"}},
        {"a holder the system does not name",
         HeldBy(0),
         {kLost +
          ", and another copy has taken the lock at its name: two copies run on the working folder, and "
          "neither sees what the other saves; end one of them" +
          kNever},
         {"工作文件夹锁文件被删除，另一个程序副本同时在运行，请关闭其中一个"}},
        {"it cannot be taken again",
         cannot,
         {kLost +
          ", and the lock cannot be taken again there (/p/Velkor.Pilot cannot be opened: No such file or "
          "directory): another copy may start on the working folder beside this one" +
          kNever},
         {"工作文件夹锁文件被删除且无法重新建立，可能有另一份程序同时运行"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockWatchReports reports;
        uiRootPack root;
        SetRootPack(&root);
        ScriptedInstanceLock lock;
        lock.looks = {c.look};
        WorkingLockWatch watch;
        watch.Tick(lock, 500);
        watch.Tick(lock, 500 + kWorkingLockLookMs);
        EXPECT_EQ(lock.workingLooks, 1);
        EXPECT_EQ(reports.lines, c.lines);
        EXPECT_EQ(reports.toasts, c.toasts);
    }
}

// The look is made every kWorkingLockLookMs, never more often, the first that long after the first timer step; what
// it finds again and again is said once, and anew once something else is found; a lock taken again is said each time.
TEST(WorkingLockWatchTest, TheLookIsMadeEveryFewSecondsAndWhatItFindsIsSaidOnce)
{
    LockWatchReports reports;
    uiRootPack root;
    SetRootPack(&root);
    ScriptedInstanceLock lock;
    lock.looks = {HeldBy(4321, "pilot2"),
                  HeldBy(4321, "pilot2"),
                  HeldBy(4321, "pilot2"),
                  HeldBy(5555, "pilot3"),
                  Found(WorkingLockLook::Found::TakenAgain),
                  Found(WorkingLockLook::Found::TakenAgain),
                  HeldBy(4321, "pilot2")};
    WorkingLockWatch watch;
    // Steps of 10 ms, as the main dialog's timer makes them, over 7 looks' time.
    const uint64_t begin = 12345;
    for (uint64_t now = begin; now <= begin + 7 * kWorkingLockLookMs; now += 10) {
        watch.Tick(lock, now);
        EXPECT_EQ(static_cast<uint64_t>(lock.workingLooks), (now - begin) / kWorkingLockLookMs) << now;
    }
    EXPECT_EQ(lock.workingLooks, 7);
    const std::string first = kLost +
                              ", and another copy (pid 4321, user pilot2) has taken the lock at its name: two "
                              "copies run on the working folder, and neither sees what the other saves; end "
                              "one of them" +
                              kNever;
    const std::string second = kLost +
                               ", and another copy (pid 5555, user pilot3) has taken the lock at its name: two "
                               "copies run on the working folder, and neither sees what the other saves; end "
                               "one of them" +
                               kNever;
    const std::string again = kLost +
                              "; this copy holds the lock again on the file at its name, so that no other copy "
                              "starts on the working folder beside it" +
                              kNever;
    EXPECT_EQ(reports.lines, (Strings{first, second, again, again, first}));
    // A toast for each copy found, when it is found (after the start's turn, each shown at once).
    const std::string firstToast =
        "工作文件夹锁文件被删除，另一个程序副本（进程 4321，用户 pilot2）同时在运行，请关闭其中一个";
    const std::string secondToast =
        "工作文件夹锁文件被删除，另一个程序副本（进程 5555，用户 pilot3）同时在运行，请关闭其中一个";
    EXPECT_EQ(reports.toasts, (Strings{firstToast, secondToast, firstToast}));
    EXPECT_EQ(QueuedShellToasts(), Strings{});
}

// The main dialog's timer makes the look, every kWorkingLockLookMs by the tick clock, while its window exists.
TEST(WorkingLockWatchTest, TheMainDialogsTimerMakesTheLook)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    LockWatchReports reports;
    FakeWindowPort port;
    FakeShellCore core;
    ScriptedInstanceLock lock;
    lock.held = true;
    lock.looks = {HeldBy(4321, "pilot2")};
    {
        MainDialog dialog(&port, &core, &lock, nullptr);
        dialog.Create();
        dialog.Timer();
        clock.AdvanceMilliseconds(kWorkingLockLookMs - 10);
        dialog.Timer();
        EXPECT_EQ(lock.workingLooks, 0);
        clock.AdvanceMilliseconds(10);
        dialog.Timer();
        EXPECT_EQ(lock.workingLooks, 1);
        EXPECT_EQ(reports.lines,
                  Strings{kLost +
                          ", and another copy (pid 4321, user pilot2) has taken the lock at its name: two "
                          "copies run on the working folder, and neither sees what the other saves; end one "
                          "of them" +
                          kNever});
        // In the start's turn, the toast waits in the queue (or is shown at once after it).
        Strings toasts = reports.toasts;
        const Strings waiting = QueuedShellToasts();
        toasts.insert(toasts.end(), waiting.begin(), waiting.end());
        EXPECT_EQ(toasts, Strings{"工作文件夹锁文件被删除，另一个程序副本（进程 4321，用户 pilot2）"
                                  "同时在运行，请关闭其中一个"});
        dialog.Destroy();
        clock.AdvanceMilliseconds(2 * kWorkingLockLookMs);
        dialog.Timer();
        EXPECT_EQ(lock.workingLooks, 1) << "no look once the window is gone";
    }
    MainChartView().EnableViewRendering(false);
}

}  // namespace
}  // namespace Velkor
