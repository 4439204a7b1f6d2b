// The start of the program: the single-instance check (each state of the copy that holds the lock with its end, on a
// fake clock), the core's start, the screen-size question when no size is stored, the settings load, the main dialog,
// the removal of the executable an update set aside, and the shutdown with the relaunch after an update.
#include "app/Application.h"

#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppCore.h"
#include "app/FileReports.h"
#include "app/InstanceStart.h"
#include "app/RestartRequest.h"
#include "app/SettingsRecord.h"
#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::FakeShellCore;
using TestSupport::MessageRecorder;
using TestSupport::ScriptedInstanceLock;
using TestSupport::TempDir;
using Strings = std::vector<std::string>;

// The calls of `count` looks at the lock: each a wait for the holder to let go, then its record read.
Strings InstanceLooks(int count)
{
    Strings calls;
    for (int i = 0; i < count; ++i) {
        calls.insert(calls.end(), {"wait 100", "holder"});
    }
    return calls;
}

// The calls of `count` looks at a holder at its question that does not answer: the look, the request, and a wait for
// the holder to let go.
Strings AskingLooks(int count)
{
    Strings calls;
    for (int i = 0; i < count; ++i) {
        calls.insert(calls.end(), {"wait 100", "holder", "activate-other", "wait 100"});
    }
    return calls;
}

Strings JoinedCalls(std::initializer_list<Strings> parts)
{
    Strings joined;
    for (const Strings& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// The second start against each state of the copy that holds the lock, on a fake clock: what it ends with, the calls
// it made of the lock, how long it took and whether it was told that it waits for a copy that is starting. Every wait
// is bounded: one look per 100 ms, one request of at most 2 s, 15 s for a copy that is starting, 1 s for a holder
// that records nothing.
TEST(InstanceStartTest, EachStateOfTheHolderHasItsEnd)
{
    const InstanceHolder kStarting{InstanceState::Starting, 41, {}};
    const InstanceHolder kRunning{InstanceState::Running, 41, {}};
    const InstanceHolder kAsking{InstanceState::Asking, 41, {}};
    const InstanceHolder kFailed{InstanceState::Failed, 41, "the settings store /p/.velkor.cfg is locked"};
    const InstanceHolder kNothing{};
    // The working folder's holders that cannot be asked: another user's copy, and one that records nothing there.
    const InstanceHolder kOtherUsers{InstanceState::Running, 41, {}, "pilot2", {}, "/run/user/1001/x.sock",
                                     HolderOutOfReach::OtherUser};
    const InstanceHolder kUnrecorded{InstanceState::Unknown, 41, {}, {}, {}, {}, HolderOutOfReach::NothingRecorded};
    struct Case {
        const char* name;
        std::deque<InstanceLockResult> creates;
        std::deque<InstanceWaitResult> waits;
        std::deque<InstanceHolder> holders;
        std::deque<bool> activations;
        InstanceCheck expected;
        int32_t pid;
        Strings calls;
        uint64_t milliseconds;
        bool toldOfStart;
        // The holder's state as it was asked, and its reason.
        InstanceState state = InstanceState::Unknown;
        std::string reason = {};
        // After this many looks at the end-request, it says the program was asked to end (0: never).
        int endAfter = 0;
        // How a request that is not answered ends, and why the holder cannot be asked (OtherUnreachable).
        ActivationAnswer unanswered = ActivationAnswer::Silent;
        HolderOutOfReach outOfReach = HolderOutOfReach::None;
    };
    const Case cases[] = {
        {"nobody holds the lock", {InstanceLockResult::Owned}, {}, {}, {}, InstanceCheck::Run, 0, {"create"}, 0, false},
        // Without any lock at all the program still runs.
        {"the lock cannot be made",
         {InstanceLockResult::Failed},
         {},
         {},
         {},
         InstanceCheck::Run,
         0,
         {"create"},
         0,
         false},
        {"the holder is ending and lets go during the first wait",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::Acquired},
         {},
         {},
         InstanceCheck::Run,
         0,
         {"create", "wait 100"},
         100,
         false},
        // Its folder cannot hold this start's lock (its socket cannot be made), nor any later one: the holder has
        // gone, and this start runs without a lock (its problems said).
        {"the holder lets go where this start's lock cannot be taken",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::Unusable},
         {},
         {},
         InstanceCheck::Run,
         0,
         {"create", "wait 100"},
         100,
         false},
        {"a running copy ends as it is asked, where this start's lock cannot be taken",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut, InstanceWaitResult::Unusable},
         {kRunning},
         {false},
         InstanceCheck::Run,
         0,
         {"create", "wait 100", "holder", "activate-other", "wait 100"},
         2200,
         false},
        {"a copy that is starting ends, where this start's lock cannot be taken: this start ends too",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut, InstanceWaitResult::Unusable},
         {kStarting},
         {},
         InstanceCheck::OtherEnded,
         41,
         JoinedCalls({{"create"}, InstanceLooks(1), {"wait 100", "close"}}),
         200,
         true},
        {"a running copy answers and shows its window",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kRunning},
         {true},
         InstanceCheck::OtherShown,
         41,
         {"create", "wait 100", "holder", "activate-other", "close"},
         100,
         false,
         InstanceState::Running},
        {"a copy at its start's question brings it to the front at once",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kAsking},
         {true},
         InstanceCheck::OtherShown,
         41,
         {"create", "wait 100", "holder", "activate-other", "close"},
         100,
         false,
         InstanceState::Asking},
        {"a copy whose question closed as it was asked is waited for as one that starts",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kAsking, kStarting, kStarting, kRunning},
         {false, true},
         InstanceCheck::OtherShown,
         41,
         JoinedCalls({{"create", "wait 100", "holder", "activate-other", "wait 100"},
                      InstanceLooks(3),
                      {"activate-other", "close"}}),
         2500,
         true,
         InstanceState::Running},
        {"a copy at its question that is busy for a moment is asked again",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kAsking},
         {false, true},
         InstanceCheck::OtherShown,
         41,
         JoinedCalls({{"create", "wait 100", "holder", "activate-other", "wait 100"},
                      InstanceLooks(1),
                      {"activate-other", "close"}}),
         2300,
         true,
         InstanceState::Asking},
        // Seven requests of 2 s and a look of 100 ms on either side: the first look past 15 s ends it.
        {"a copy at its question that never answers, for 15 s",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kAsking},
         {false},
         InstanceCheck::OtherNotAnswering,
         41,
         JoinedCalls({{"create"}, AskingLooks(7), {"close"}}),
         15400,
         true,
         InstanceState::Asking},
        {"a copy whose start failed: its box to the front, its reason, at once",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kFailed},
         {true},
         InstanceCheck::OtherFailed,
         41,
         {"create", "wait 100", "holder", "activate-other", "close"},
         100,
         false,
         InstanceState::Unknown,
         "the settings store /p/.velkor.cfg is locked"},
        {"a copy whose start failed and that does not answer: its reason all the same",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kStarting, kFailed},
         {false},
         InstanceCheck::OtherFailed,
         41,
         JoinedCalls({{"create"}, InstanceLooks(2), {"activate-other", "close"}}),
         2200,
         true,
         InstanceState::Unknown,
         "the settings store /p/.velkor.cfg is locked"},
        {"asked to end while a copy is starting: ends at the next look",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kStarting},
         {},
         InstanceCheck::EndRequested,
         41,
         JoinedCalls({{"create"}, InstanceLooks(2), {"wait 100", "close"}}),
         300,
         true,
         InstanceState::Unknown,
         "",
         6},
        {"asked to end while a request waits for its answer",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kRunning},
         {false},
         InstanceCheck::EndRequested,
         41,
         {"create", "wait 100", "holder", "activate-other", "close"},
         2100,
         false,
         InstanceState::Unknown,
         "",
         3},
        {"a running copy that takes the request and does not answer: one wait of 2 s",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kRunning},
         {false},
         InstanceCheck::OtherNotAnswering,
         41,
         {"create", "wait 100", "holder", "activate-other", "wait 100", "close"},
         2200,
         false,
         InstanceState::Running},
        {"a running copy that is ending as it is asked lets go, and this start runs",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut, InstanceWaitResult::Acquired},
         {kRunning},
         {false},
         InstanceCheck::Run,
         0,
         {"create", "wait 100", "holder", "activate-other", "wait 100"},
         2200,
         false},
        {"a failed wait is a look like any other",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::Failed},
         {kRunning},
         {true},
         InstanceCheck::OtherShown,
         41,
         {"create", "wait 100", "holder", "activate-other", "close"},
         100,
         false,
         InstanceState::Running},
        {"a copy that is starting is waited for until it runs",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kStarting, kStarting, kRunning},
         {true},
         InstanceCheck::OtherShown,
         41,
         JoinedCalls({{"create"}, InstanceLooks(3), {"activate-other", "close"}}),
         300,
         true,
         InstanceState::Running},
        {"a copy that is starting ends meanwhile: this start ends too, without starting",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut, InstanceWaitResult::TimedOut, InstanceWaitResult::Acquired},
         {kStarting},
         {},
         InstanceCheck::OtherEnded,
         41,
         JoinedCalls({{"create"}, InstanceLooks(2), {"wait 100", "close"}}),
         300,
         true},
        {"a copy still starting after 15 s",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kStarting},
         {},
         InstanceCheck::OtherStarting,
         41,
         JoinedCalls({{"create"}, InstanceLooks(150), {"close"}}),
         15000,
         true},
        {"a copy that has just taken the lock writes its record within a moment",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kNothing, kNothing, kStarting, kNothing, kRunning},
         {true},
         InstanceCheck::OtherShown,
         41,
         JoinedCalls({{"create"}, InstanceLooks(5), {"activate-other", "close"}}),
         500,
         true,
         InstanceState::Running},
        {"an earlier copy records nothing: asked after 1 s, it answers",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kNothing},
         {true},
         InstanceCheck::OtherShown,
         0,
         JoinedCalls({{"create"}, InstanceLooks(11), {"activate-other", "close"}}),
         1100,
         false},
        {"the working folder's holder is another user's copy: named at once, never asked",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kOtherUsers},
         {},
         InstanceCheck::OtherUnreachable,
         41,
         {"create", "wait 100", "holder", "close"},
         100,
         false,
         InstanceState::Unknown,
         "",
         0,
         ActivationAnswer::Silent,
         HolderOutOfReach::OtherUser},
        {"the working folder's holder records nothing there: given 1 s, then named, never asked",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kUnrecorded},
         {},
         InstanceCheck::OtherUnreachable,
         41,
         JoinedCalls({{"create"}, InstanceLooks(11), {"close"}}),
         1100,
         false,
         InstanceState::Unknown,
         "",
         0,
         ActivationAnswer::Silent,
         HolderOutOfReach::NothingRecorded},
        {"a running copy whose socket this user may not reach: after one request, at once",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kRunning},
         {false},
         InstanceCheck::OtherUnreachable,
         41,
         {"create", "wait 100", "holder", "activate-other", "close"},
         2100,
         false,
         InstanceState::Unknown,
         "",
         0,
         ActivationAnswer::Unreachable,
         HolderOutOfReach::SocketDenied},
        {"an earlier copy records nothing and does not answer",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {kNothing},
         {false},
         InstanceCheck::OtherNotAnswering,
         0,
         JoinedCalls({{"create"}, InstanceLooks(11), {"activate-other", "wait 100", "close"}}),
         3200,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        const ScopedClock useClock(clock);
        ScriptedInstanceLock lock;
        lock.clock = &clock;
        lock.creates = c.creates;
        lock.waits = c.waits;
        lock.holders = c.holders;
        lock.activations = c.activations;
        lock.unanswered = c.unanswered;
        std::vector<int32_t> told;
        int looks = 0;
        const InstanceCheckResult result = CheckSingleInstance(
            lock, [&told](int32_t pid) { told.push_back(pid); },
            [&looks, &c] { return ++looks == c.endAfter || (c.endAfter > 0 && looks > c.endAfter); });
        EXPECT_EQ(result.outcome, c.expected);
        EXPECT_EQ(result.pid, c.pid);
        if (c.expected == InstanceCheck::OtherShown || c.expected == InstanceCheck::OtherNotAnswering) {
            EXPECT_EQ(result.state, c.state);
        }
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.outOfReach, c.outOfReach);
        EXPECT_EQ(lock.calls, c.calls);
        EXPECT_EQ(clock.TickMilliseconds(), c.milliseconds);
        EXPECT_EQ(told, c.toldOfStart ? std::vector<int32_t>{41} : std::vector<int32_t>{});
        // Only a start that runs keeps the lock, where it could take one.
        const bool lockTaken = c.creates.front() != InstanceLockResult::Failed &&
                               (c.waits.empty() || c.waits.back() != InstanceWaitResult::Unusable);
        EXPECT_EQ(lock.held, c.expected == InstanceCheck::Run && lockTaken);
    }
}

// An application over fakes, with a settings store in a temporary folder and the program's folder beside it.
struct ApplicationFixture {
    ApplicationFixture()
    {
        store.OpenFile(temp.Join(".velkor.cfg"), "config");
        parts.core = &core;
        parts.lock = &lock;
        parts.store = &store;
        parts.askScreenSize = [this](const std::wstring& text) {
            questions.push_back(text);
            return answer;
        };
        parts.runMainDialog = [this] { core.calls.push_back("main-dialog"); };
        parts.startProgram = [this](const std::string& path) {
            started.push_back(path);
            return true;
        };
        parts.programFolder = temp.MakeDir("program");
        parts.executableName = "helmward";
        parts.reportLine = [this](const std::string& line) { lines.push_back(line); };
        parts.outputLine = [this](const std::string& line) { output.push_back(line); };
        parts.endRequested = [this] { return endRequested; };
        lock.clock = &clock;
    }

    FakeClock clock;
    ScopedClock useClock{clock};
    TempDir temp;
    KeyValueTable store;
    FakeShellCore core;
    ScriptedInstanceLock lock;
    MessageRecorder messages;
    ApplicationParts parts;
    std::vector<std::wstring> questions;
    DialogResult answer = DialogResult::Ok;
    Strings started;
    // The lines about the start (standard error in the program), and on standard output.
    Strings lines;
    Strings output;
    bool endRequested = false;
};

TEST(ApplicationTest, ARunWithAStoredScreenSizeStartsLoadsRunsTheDialogAndShutsDown)
{
    ApplicationFixture f;
    f.store.Set(SettingsKey::ScreenSize, "21.5");
    Application application(f.parts);
    EXPECT_EQ(application.InitInstance(), StartOutcome::MainDialogClosed);
    EXPECT_EQ(application.ExitInstance(), 0);
    EXPECT_EQ(f.core.calls, (Strings{"startup", "load-settings", "main-dialog", "shutdown"}));
    EXPECT_TRUE(f.questions.empty());
    EXPECT_TRUE(f.messages.texts.empty());
    EXPECT_TRUE(f.started.empty());
}

// A second start against each state of the copy that holds the lock (pid 41): how it ends, the box it shows and what
// it says on standard error and standard output. A failed start names the reason in both; no start shows a box over
// another copy's question or failure box.
TEST(ApplicationTest, ASecondStartEndsAsTheOtherCopysStateSays)
{
    const InstanceHolder starting{InstanceState::Starting, 41, {}};
    const InstanceHolder running{InstanceState::Running, 41, {}};
    const InstanceHolder asking{InstanceState::Asking, 41, {}};
    const InstanceHolder failed{InstanceState::Failed, 41,
                                "the settings store /p/.velkor.cfg is locked by another process"};
    const std::string waiting = "another copy (pid 41) is still starting; waiting up to 15 s for it";
    const std::string broughtToFront = "another copy (pid 41) is running; it was brought to the front";
    // The working folder's holder, running, that cannot be asked (or whose socket may not be reached), and one that
    // records nothing there (its process and user as the system names them); the box and the line that name it.
    const auto outOfReach = [](std::string user, std::string host, std::string socket, HolderOutOfReach why) {
        return InstanceHolder{InstanceState::Running, 41, {}, std::move(user), std::move(host), std::move(socket), why};
    };
    const auto unrecorded = [](std::string user, HolderOutOfReach why) {
        return InstanceHolder{InstanceState::Unknown, 41, {}, std::move(user), {}, {}, why};
    };
    const auto onFolder = [](const std::string& copy, const std::string& why) {
        return "应用初始化失败！\n另一个程序副本" + copy +
               "正在使用工作文件夹：\n/p/Velkor.Pilot\n无法切换到该程序：" + why;
    };
    const auto cannotReach = [](const std::string& copy, const std::string& why) {
        return copy + " runs on the working folder /p/Velkor.Pilot and cannot be brought to the front: " + why +
               "; the program cannot start";
    };
    struct Case {
        const char* name;
        std::deque<InstanceWaitResult> waits;
        std::deque<InstanceHolder> holders;
        std::deque<bool> activations;
        StartOutcome outcome;
        int exitCode;
        Strings boxes;
        Strings lines;
        Strings output = {};
        ActivationAnswer unanswered = ActivationAnswer::Silent;
    };
    const Case cases[] = {
        {"running: its window shown, or one of its message boxes open",
         {InstanceWaitResult::TimedOut},
         {running},
         {true},
         StartOutcome::OtherInstanceShown,
         0,
         {},
         {},
         {broughtToFront}},
        {"still starting, then running",
         {InstanceWaitResult::TimedOut},
         {starting, starting, running},
         {true},
         StartOutcome::OtherInstanceShown,
         0,
         {},
         {waiting},
         {broughtToFront}},
        {"at its screen-size question: the question to the front at once",
         {InstanceWaitResult::TimedOut},
         {asking},
         {true},
         StartOutcome::OtherInstanceShown,
         0,
         {},
         {},
         {"another copy (pid 41) is starting and asks a question; the question was brought to the front"}},
        {"its start failed, its box open: the box to the front, its reason, no box of this start's",
         {InstanceWaitResult::TimedOut},
         {failed},
         {true},
         StartOutcome::OtherInstanceFailed,
         kStartFailedExitCode,
         {},
         {"another copy (pid 41) could not start: the settings store /p/.velkor.cfg is locked by another process"}},
        {"its start failed while this start waited",
         {InstanceWaitResult::TimedOut},
         {starting, failed},
         {true},
         StartOutcome::OtherInstanceFailed,
         kStartFailedExitCode,
         {},
         {waiting,
          "another copy (pid 41) could not start: the settings store /p/.velkor.cfg is locked by another process"}},
        {"at its question, not answering for 15 s: no box over the question",
         {InstanceWaitResult::TimedOut},
         {asking},
         {false},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {},
         {"another copy (pid 41) is still starting; waiting up to 15 s for it",
          "another copy (pid 41) asks a question and did not answer within 15 s; the program cannot start"}},
        {"running, its queue of requests full for 2 s",
         {InstanceWaitResult::TimedOut},
         {running},
         {false},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {"应用初始化失败！\n另一个程序副本（进程 41）\n2 秒内未接受请求（请求队列已满）"},
         {"another copy (pid 41) took no request within 2 s (its queue of requests stayed full); the program cannot "
          "start"},
         {},
         ActivationAnswer::QueueFull},
        {"running, nobody listening for requests",
         {InstanceWaitResult::TimedOut},
         {running},
         {false},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {"应用初始化失败！\n另一个程序副本（进程 41）\n不接受请求"},
         {"another copy (pid 41) holds the lock and takes no requests (nothing listens at its socket); the program "
          "cannot start"},
         {},
         ActivationAnswer::NotListening},
        {"still starting, and ending while waited for",
         {InstanceWaitResult::TimedOut, InstanceWaitResult::Acquired},
         {starting},
         {},
         StartOutcome::OtherInstanceEnded,
         0,
         {},
         {waiting, "another copy (pid 41) ended while this start waited for it; this start ends too"}},
        {"still starting after 15 s",
         {InstanceWaitResult::TimedOut},
         {starting},
         {},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {"应用初始化失败！\n另一个程序副本（进程 41）\n仍在启动"},
         {waiting, "another copy (pid 41) is still starting; the program cannot start"}},
        {"holding the lock and not answering within 2 s",
         {InstanceWaitResult::TimedOut},
         {running},
         {false},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {"应用初始化失败！\n另一个程序副本（进程 41）\n2 秒内未应答"},
         {"another copy (pid 41) did not answer within 2 s; the program cannot start"}},
        {"an earlier copy that records nothing and does not answer",
         {InstanceWaitResult::TimedOut},
         {InstanceHolder{}},
         {false},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {"应用初始化失败！\n另一个程序副本\n2 秒内未应答"},
         {"another copy did not answer within 2 s; the program cannot start"}},
        {"another user's copy on the working folder (a shared install): named with its user",
         {InstanceWaitResult::TimedOut},
         {outOfReach("pilot2", {}, {}, HolderOutOfReach::OtherUser)},
         {},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {onFolder("（进程 41，用户 pilot2）", "属于其他用户")},
         {cannotReach("another copy (pid 41, user pilot2)", "it is another user's copy")}},
        {"another machine's copy on the working folder: named with its machine",
         {InstanceWaitResult::TimedOut},
         {outOfReach({}, "bridge-2", {}, HolderOutOfReach::OtherMachine)},
         {},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {onFolder("（进程 41，主机 bridge-2）", "在其他计算机上运行")},
         {cannotReach("another copy (pid 41, host bridge-2)", "it runs on another machine")}},
        {"a copy of the user's own that could make no socket",
         {InstanceWaitResult::TimedOut},
         {outOfReach({}, {}, {}, HolderOutOfReach::NoSocket)},
         {},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {onFolder("（进程 41）", "不接受请求")},
         {cannotReach("another copy (pid 41)", "it takes no requests (its single-instance lock could not be made)")}},
        {"a copy whose socket this user may not reach",
         {InstanceWaitResult::TimedOut},
         {outOfReach({}, {}, "/run/user/1000/Helmward - Corvane.sock", HolderOutOfReach::None)},
         {false},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {onFolder("（进程 41）", "无权访问其套接字")},
         {cannotReach("another copy (pid 41)",
                      "its socket /run/user/1000/Helmward - Corvane.sock may not be reached by this user")},
         {},
         ActivationAnswer::Unreachable},
        {"a holder that records nothing in the working folder's lock, another user's process",
         {InstanceWaitResult::TimedOut},
         {unrecorded("root", HolderOutOfReach::OtherUser)},
         {},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {onFolder("（进程 41，用户 root）", "属于其他用户")},
         {cannotReach("another copy (pid 41, user root)", "it is another user's copy")}},
        {"a holder that records nothing in the working folder's lock, a process of the user's",
         {InstanceWaitResult::TimedOut},
         {unrecorded({}, HolderOutOfReach::NothingRecorded)},
         {},
         StartOutcome::StartFailed,
         kStartFailedExitCode,
         {onFolder("（进程 41）", "未记录进程信息")},
         {cannotReach("another copy (pid 41)",
                      "it records nothing in the working folder's lock /p/Velkor.Pilot/Helmward - Corvane.lock")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationFixture f;
        f.lock.creates = {InstanceLockResult::AlreadyHeld};
        f.lock.waits = c.waits;
        f.lock.holders = c.holders;
        f.lock.activations = c.activations;
        f.lock.unanswered = c.unanswered;
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), c.outcome);
        EXPECT_EQ(f.messages.texts, c.boxes);
        EXPECT_EQ(f.lines, c.lines);
        EXPECT_EQ(f.output, c.output);
        EXPECT_EQ(application.ExitInstance(), c.exitCode);
        // Nothing of this copy started; its shutdown does nothing on its own terms.
        EXPECT_EQ(f.core.calls, (Strings{"shutdown"}));
        EXPECT_FALSE(f.lock.held);
    }
}

// A start as root on a program folder that another account can change shows why, naming the folder and its owner and
// whom to start the program as, before it does anything else: no lock tried, no core started.
TEST(ApplicationTest, AStartAsRootOnAFolderAnotherAccountCanChangeShowsWhyBeforeAnythingElse)
{
    const std::string serial = "; to read a serial device no root is needed, membership of the device's group gives "
                               "it (dialout on Debian); the program cannot start";
    const std::string screenSerial = "\n读取串口设备无需 root：加入设备所属的组即可（Debian 上为 dialout）";
    struct Case {
        const char* name;
        RootFolderRefusal refusal;
        std::string line;
        std::string box;
    };
    const Case cases[] = {
        {"the program folder is another user's",
         {"/home/pilot/helmward", RootRefusalReason::OtherOwner, 1000, "pilot", 0755, ""},
         "a start as root does not run on the program folder /home/pilot/helmward, as /home/pilot/helmward is user "
         "pilot's (uid 1000): what another account can change there could turn what root writes; start the program as "
         "that user" +
             serial,
         "应用初始化失败！\n以 root 身份启动时不使用此程序文件夹：\n/home/pilot/helmward\n属于用户 pilot（1000）\n"
         "请以该用户身份启动程序" +
             screenSerial},
        {"a folder of a user without a name",
         {"/home/4242", RootRefusalReason::OtherOwner, 4242, "", 0755, ""},
         "a start as root does not run on the program folder /home/4242/helmward, as /home/4242 is user 4242's: what "
         "another account can change there could turn what root writes; start the program as that user" +
             serial,
         "应用初始化失败！\n以 root 身份启动时不使用此程序文件夹：\n/home/4242\n属于用户 4242\n"
         "请以该用户身份启动程序" +
             screenSerial},
        {"its group may write the working folder",
         {"/opt/helmward/Velkor.Pilot", RootRefusalReason::OpenToOthers, 0, "root", 02775, ""},
         "a start as root does not run on the program folder /opt/helmward, as /opt/helmward/Velkor.Pilot is root's "
         "but can be written by other accounts (mode 2775): what another account can change there could turn what "
         "root writes; let no account but root write the folder, or start the program as the user it is meant for" +
             serial,
         "应用初始化失败！\n以 root 身份启动时不使用此程序文件夹：\n/opt/helmward/Velkor.Pilot\n其他用户可写入（权限 "
         "2775）\n请使该文件夹只有 root 可以写入，或以使用本程序的用户身份启动程序" +
             screenSerial},
        {"an access list lets another user write the history folder",
         {"/opt/helmward/Velkor.Pilot/hisdb", RootRefusalReason::AccessListWrite, 0, "root", 0775,
          "user pilot (uid 1000)"},
         "a start as root does not run on the program folder /opt/helmward, as /opt/helmward/Velkor.Pilot/hisdb is "
         "root's but lets user pilot (uid 1000) write it through its access list: what another account can change "
         "there could turn what root writes; start the program as that user, or let no account but root write the "
         "folder" +
             serial,
         "应用初始化失败！\n以 root 身份启动时不使用此程序文件夹：\n/opt/helmward/Velkor.Pilot/hisdb\n"
         "访问控制列表允许其他用户写入：user pilot (uid 1000)\n请以该用户身份启动程序，或使该文件夹只有 root 可以写入" +
             screenSerial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationFixture f;
        const std::string program = c.refusal.folder.rfind("/home/4242", 0) == 0 ? "/home/4242/helmward/"
                                    : c.refusal.folder.rfind("/opt/", 0) == 0    ? "/opt/helmward/"
                                                                                 : "/home/pilot/helmward/";
        f.parts.refusal = RootStartRefusal(c.refusal, program);
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), StartOutcome::Refused);
        EXPECT_EQ(f.lines, Strings{c.line});
        EXPECT_EQ(f.messages.texts, Strings{c.box});
        EXPECT_EQ(f.lock.calls, Strings{}) << "no lock tried";
        EXPECT_FALSE(f.lock.held);
        EXPECT_EQ(application.ExitInstance(), kRootRefusedExitCode);
        EXPECT_EQ(f.core.calls, Strings{"shutdown"}) << "the core never started";
        EXPECT_TRUE(f.questions.empty());
    }
}

// A program folder of root's that other accounts may write (its group, every account, or both): the box gives both
// ways out that standard error gives, never only "start it as the folder's owner", who is root, whose start was just
// refused. Each line of the box is written out here as the pilot reads it.
TEST(ApplicationTest, TheBoxOfAFolderOfRootsThatOthersMayWriteGivesBothWaysOut)
{
    const std::string head = "应用初始化失败！\n以 root 身份启动时不使用此程序文件夹：\n/opt/helmward\n";
    const std::string advice = "\n请使该文件夹只有 root 可以写入，或以使用本程序的用户身份启动程序\n"
                               "读取串口设备无需 root：加入设备所属的组即可（Debian 上为 dialout）";
    const std::string line = "a start as root does not run on the program folder /opt/helmward, as /opt/helmward is "
                             "root's but can be written by other accounts (mode %s): what another account can change "
                             "there could turn what root writes; let no account but root write the folder, or start "
                             "the program as the user it is meant for; to read a serial device no root is needed, "
                             "membership of the device's group gives it (dialout on Debian); the program cannot start";
    struct Case {
        const char* name;
        mode_t mode;
        const char* modeText;
    };
    const Case cases[] = {
        {"its group may write it", 0775, "0775"},
        {"every account may write it", 0757, "0757"},
        {"its group and every account may write it", 0777, "0777"},
        {"its group may write it, with the set-group bit", 02770, "2770"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationFixture f;
        f.parts.refusal = RootStartRefusal({"/opt/helmward", RootRefusalReason::OpenToOthers, 0, "root", c.mode, ""},
                                           "/opt/helmward/");
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), StartOutcome::Refused);
        EXPECT_EQ(f.messages.texts, Strings{head + "其他用户可写入（权限 " + c.modeText + "）" + advice});
        std::string expectedLine = line;
        expectedLine.replace(expectedLine.find("%s"), 2, c.modeText);
        EXPECT_EQ(f.lines, Strings{expectedLine});
        EXPECT_EQ(application.ExitInstance(), kRootRefusedExitCode);
    }
}

// The folders a start as root judges below the program folder are the working folder the engine and the lock use
// and the folders the program makes in it.
TEST(ApplicationTest, TheFoldersJudgedForRootAreTheWorkingFolderOfTheEngineAndTheLock)
{
    const Strings expected = {std::string(kApplicationName), std::string(kApplicationName) + "/data",
                              std::string(kApplicationName) + "/hisdb", std::string(kApplicationName) + "/userdb",
                              std::string(kApplicationName) + "/cacheDb"};
    EXPECT_EQ(WorkingFolderNames(), expected);
}

TEST(ApplicationTest, TheProgramCannotStartWhenTheCoreFails)
{
    ApplicationFixture f;
    f.core.startupResult = false;
    Application application(f.parts);
    EXPECT_EQ(application.InitInstance(), StartOutcome::StartFailed);
    EXPECT_EQ(f.messages.texts, (Strings{"应用初始化失败！"}));
    EXPECT_EQ(f.messages.captions, (Strings{"Helmward"}));
    EXPECT_EQ(f.core.calls, (Strings{"startup"}));
}

// The main dialog's window could not be made (it has said why on standard error): the start failed, the box says so,
// the status is that of a failed start, and nothing is removed as after a run.
TEST(ApplicationTest, AMainWindowThatCannotBeMadeIsAFailedStart)
{
    ApplicationFixture f;
    f.store.Set(SettingsKey::ScreenSize, "15");
    const std::string old = f.temp.WriteFile("program/Oldhelmward", "old program");
    f.parts.runMainDialog = [&f] {
        f.core.calls.push_back("main-dialog");
        return MainDialogEnd::NotShown;
    };
    Application application(f.parts);
    EXPECT_EQ(application.InitInstance(), StartOutcome::StartFailed);
    EXPECT_EQ(f.messages.texts, (Strings{"应用初始化失败！\n主窗口无法创建"}));
    EXPECT_EQ(application.ExitInstance(), kStartFailedExitCode);
    EXPECT_EQ(f.core.calls, (Strings{"startup", "load-settings", "main-dialog", "shutdown"}));
    EXPECT_TRUE(FileExists(old));

    // The other ends of the dialog are runs that ended.
    for (const MainDialogEnd end : {MainDialogEnd::Closed, MainDialogEnd::DisplayLost}) {
        ApplicationFixture g;
        g.store.Set(SettingsKey::ScreenSize, "15");
        g.parts.runMainDialog = [end] { return end; };
        Application ran(g.parts);
        EXPECT_EQ(ran.InitInstance(), StartOutcome::MainDialogClosed);
        EXPECT_EQ(ran.ExitInstance(), 0);
        EXPECT_TRUE(g.messages.texts.empty());
    }
}

// How the program's start ended is told by its exit code: a failed start (the failure message shown) by a code of
// its own, so that a script or a supervisor can tell it from a run that ended as asked; a second start handed over to
// the running copy or whose first copy ended meanwhile, and the screen-size question cancelled, end with 0 as a
// finished run does.
TEST(ApplicationTest, TheExitCodeTellsAFailedStartFromEveryOtherEnd)
{
    EXPECT_NE(kStartFailedExitCode, 0);
    EXPECT_NE(kStartFailedExitCode, 1);  // no display, or the display lost
    // A start as root refused has a code of its own: neither those nor the run command's usage error (2).
    for (const int other : {0, 1, 2, kStartFailedExitCode}) {
        EXPECT_NE(kRootRefusedExitCode, other);
    }
    struct Case {
        const char* name;
        std::function<void(ApplicationFixture&)> arrange;
        StartOutcome outcome;
        int exitCode;
    };
    const Case cases[] = {
        {"the main dialog ran and closed", [](ApplicationFixture&) {}, StartOutcome::MainDialogClosed, 0},
        {"another copy holds the lock and does not answer",
         [](ApplicationFixture& f) {
             f.lock.creates = {InstanceLockResult::AlreadyHeld};
             f.lock.holders = {InstanceHolder{InstanceState::Running, 41, {}}};
         },
         StartOutcome::StartFailed, kStartFailedExitCode},
        {"another copy is still starting",
         [](ApplicationFixture& f) {
             f.lock.creates = {InstanceLockResult::AlreadyHeld};
             f.lock.holders = {InstanceHolder{InstanceState::Starting, 41, {}}};
         },
         StartOutcome::StartFailed, kStartFailedExitCode},
        {"the core did not start (the settings store locked or unreadable)",
         [](ApplicationFixture& f) { f.core.startupResult = false; }, StartOutcome::StartFailed, kStartFailedExitCode},
        {"the main window could not be made",
         [](ApplicationFixture& f) { f.parts.runMainDialog = [] { return MainDialogEnd::NotShown; }; },
         StartOutcome::StartFailed, kStartFailedExitCode},
        {"a copy runs and was brought to the front",
         [](ApplicationFixture& f) {
             f.lock.creates = {InstanceLockResult::AlreadyHeld};
             f.lock.holders = {InstanceHolder{InstanceState::Running, 41, {}}};
             f.lock.activations = {true};
         },
         StartOutcome::OtherInstanceShown, 0},
        {"the copy this start waited for ended",
         [](ApplicationFixture& f) {
             f.lock.creates = {InstanceLockResult::AlreadyHeld};
             f.lock.waits = {InstanceWaitResult::TimedOut, InstanceWaitResult::Acquired};
             f.lock.holders = {InstanceHolder{InstanceState::Starting, 41, {}}};
         },
         StartOutcome::OtherInstanceEnded, 0},
        {"the screen-size question was cancelled", [](ApplicationFixture& f) { f.answer = DialogResult::Cancel; },
         StartOutcome::ScreenSizeCancelled, 0},
        {"another copy's start failed (its box brought to the front)",
         [](ApplicationFixture& f) {
             f.lock.creates = {InstanceLockResult::AlreadyHeld};
             f.lock.holders = {InstanceHolder{InstanceState::Failed, 41, "why"}};
             f.lock.activations = {true};
         },
         StartOutcome::OtherInstanceFailed, kStartFailedExitCode},
        {"asked to end while another copy starts",
         [](ApplicationFixture& f) {
             f.lock.creates = {InstanceLockResult::AlreadyHeld};
             f.lock.holders = {InstanceHolder{InstanceState::Starting, 41, {}}};
             f.endRequested = true;
         },
         StartOutcome::EndRequested, 0},
        {"asked to end during the core's start (the settings store's wait)",
         [](ApplicationFixture& f) {
             f.core.startupResult = false;
             f.endRequested = true;
         },
         StartOutcome::EndRequested, 0},
        {"a start as root on a program folder another account can change",
         [](ApplicationFixture& f) {
             f.parts.refusal = StartRefusal{"why", "为什么"};
         },
         StartOutcome::Refused, kRootRefusedExitCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationFixture f;
        c.arrange(f);
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), c.outcome);
        EXPECT_EQ(application.ExitInstance(), c.exitCode);
        // An end that was asked for shows nothing and says so.
        if (c.outcome == StartOutcome::EndRequested) {
            EXPECT_TRUE(f.messages.texts.empty());
            ASSERT_FALSE(f.lines.empty());
            EXPECT_NE(f.lines.back().find("asked to end while it "), std::string::npos) << f.lines.back();
        }
    }
    // An exit without a start.
    ApplicationFixture f;
    Application application(f.parts);
    EXPECT_EQ(application.ExitInstance(), 0);
}

TEST(ApplicationTest, ASecondStartWhileACopyRunsEndsQuietly)
{
    ApplicationFixture f;
    f.lock.creates = {InstanceLockResult::AlreadyHeld};
    f.lock.waits = {InstanceWaitResult::TimedOut};
    f.lock.holders = {InstanceHolder{InstanceState::Running, 41, {}}};
    f.lock.activations = {true};
    Application application(f.parts);
    EXPECT_EQ(application.InitInstance(), StartOutcome::OtherInstanceShown);
    EXPECT_TRUE(f.messages.texts.empty());
    EXPECT_TRUE(f.lines.empty());
    EXPECT_TRUE(f.core.calls.empty());
}

// What this copy's start shows is recorded for other starts, in the order it happens: its screen-size question while
// it is open (asking, then starting again), and a failure with its reason (the core's line, or the start's own line)
// before its box is shown. A start that holds no lock records nothing.
TEST(ApplicationTest, TheStartRecordsItsQuestionAndItsFailureForOtherStarts)
{
    struct Case {
        const char* name;
        std::function<void(ApplicationFixture&)> arrange;
        Strings lockCalls;
    };
    const Case cases[] = {
        {"a stored screen size: nothing shown before the main dialog",
         [](ApplicationFixture& f) { f.store.Set(SettingsKey::ScreenSize, "15"); },
         {"create"}},
        {"the screen-size question", [](ApplicationFixture&) {}, {"create", "announce asking", "announce starting"}},
        {"the core failed, saying why",
         [](ApplicationFixture& f) {
             f.core.startupResult = false;
             f.core.failureText = "工作文件夹无法使用：\n/p/Velkor.Pilot";
             f.core.failureLine = "the working folder /p/Velkor.Pilot cannot be made: Permission denied";
         },
         {"create", "announce failed: the working folder /p/Velkor.Pilot cannot be made: Permission denied"}},
        {"the main window not made",
         [](ApplicationFixture& f) {
             f.store.Set(SettingsKey::ScreenSize, "15");
             f.parts.runMainDialog = [] { return MainDialogEnd::NotShown; };
         },
         {"create", "announce failed: the main window could not be made"}},
        {"another copy still starting: this start holds no lock",
         [](ApplicationFixture& f) {
             f.lock.creates = {InstanceLockResult::AlreadyHeld};
             f.lock.holders = {InstanceHolder{InstanceState::Starting, 41, {}}};
         },
         JoinedCalls({{"create"}, InstanceLooks(150), {"close"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationFixture f;
        c.arrange(f);
        // The box is shown after the failure was recorded.
        f.messages.onShown = [&f] { f.lock.calls.push_back("box"); };
        Application application(f.parts);
        application.InitInstance();
        Strings expected = c.lockCalls;
        if (!f.messages.texts.empty()) {
            expected.push_back("box");
        }
        EXPECT_EQ(f.lock.calls, expected);
    }
}

// Where the lock's socket cannot take requests, the start says so on standard error while its question or its
// failure message is open: another start cannot bring it to the front. The state is recorded all the same, so that
// another start never shows its message over this one's. Without a lock held nothing is said.
TEST(ApplicationTest, ASocketThatCannotTakeRequestsIsSaid)
{
    const std::string cannot = "the single-instance lock's socket /run/user/1000/Helmward - Corvane.sock cannot take "
                               "requests (Operation not permitted); another start cannot bring ";
    struct Case {
        const char* name;
        std::function<void(ApplicationFixture&)> arrange;
        Strings lockCalls;
        Strings lines;
    };
    const Case cases[] = {
        {"the screen-size question",
         [](ApplicationFixture&) {},
         {"create", "announce asking", "announce starting"},
         {cannot + "the screen-size question to the front"}},
        {"the failure message",
         [](ApplicationFixture& f) {
             f.core.startupResult = false;
             f.core.failureLine = "the working folder /p/Velkor.Pilot cannot be made: Permission denied";
         },
         {"create", "announce failed: the working folder /p/Velkor.Pilot cannot be made: Permission denied"},
         {cannot + "this message to the front"}},
        {"no lock held", [](ApplicationFixture& f) { f.lock.creates = {InstanceLockResult::Failed}; }, {"create"}, {}},
        // Its per-user folders all failed: the working folder's lock held alone, its socket there refused too.
        {"the working folder's lock held alone",
         [](ApplicationFixture& f) {
             f.lock.workingAlone = true;
             f.lock.workingHeld = true;
         },
         {"create", "announce asking", "announce starting"},
         {cannot + "the screen-size question to the front"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationFixture f;
        f.lock.listens = false;
        c.arrange(f);
        Application application(f.parts);
        application.InitInstance();
        EXPECT_EQ(f.lock.calls, c.lockCalls);
        EXPECT_EQ(f.lines, c.lines);
    }
}

// The single-instance lock that cannot be taken where it is first looked for: taken in a later folder, it is said on
// standard error, naming each place passed over and why, and the lock files of the other places in which no other copy
// holds it; made nowhere, the program starts all the same, and standard error and a start toast name the place and
// the reason.
TEST(ApplicationTest, ALockThatCannotBeMadeIsSaidAndTheStartGoesOn)
{
    using Kind = InstanceLockProblem::Kind;
    const InstanceLockProblem gone{"/run/user/1000", Kind::FolderMissing, "is not there (No such file or directory)"};
    const InstanceLockProblem theirs{"/tmp/helmward-1000", Kind::OtherUsersFile, "belongs to another user (uid 1001)"};
    const std::string inHome = "/home/pilot/.cache/helmward-bridge";
    const InstanceLockProblem socket{inHome + "/Helmward - Corvane.sock", Kind::NotASocket, "is not a socket"};
    const InstanceLockProblem open{inHome, Kind::OpenToOthers, "can be written by other users (mode 0777)"};
    const std::string passedOver = "/run/user/1000 is not there (No such file or directory); /tmp/helmward-1000 "
                                   "belongs to another user (uid 1001)";
    const std::string nowhere = "the single-instance lock cannot be made (" + passedOver + "; ";
    const std::string runsWithout =
        "); the program starts without it, and another copy may run on the same working folder";
    const std::string inHomeLock = inHome + "/Helmward - Corvane.lock";
    const std::string runtimeLock = "/run/user/1000/Helmward - Corvane.lock";
    const std::string workingLock = "/p/Velkor.Pilot/Helmward - Corvane.lock";
    const InstanceLockProblem unlockable{workingLock, Kind::CannotUse, "cannot be locked: No locks available"};
    const InstanceLockProblem hardLinked{workingLock, Kind::HardLinked, "has more than one link"};
    struct Case {
        const char* name;
        InstanceLockResult created;
        std::vector<InstanceLockProblem> problems;
        // The lock files of the other places looked at, held by nobody.
        Strings checked;
        std::string lockFile;
        Strings lines;
        Strings reported;
        std::string toast;
        // The working folder's lock: held alone (no per-user folder could hold the lock), or what kept it from being
        // made.
        bool workingAlone = false;
        std::optional<InstanceLockProblem> working = std::nullopt;
    };
    const Case cases[] = {
        {"made in the first folder", InstanceLockResult::Owned, {}, {inHomeLock}, runtimeLock, {}, {}, ""},
        {"made in the temporary folder, a lock file in the home folder held by nobody",
         InstanceLockResult::Owned,
         {gone},
         {inHomeLock},
         "/tmp/helmward-1000/Helmward - Corvane.lock",
         {"the single-instance lock cannot be taken where it is looked for first (/run/user/1000 is not there (No "
          "such file or directory)); it is taken at /tmp/helmward-1000/Helmward - Corvane.lock instead, and no other "
          "copy holds it at " +
          inHomeLock},
         {},
         ""},
        {"made in the home folder, no lock file elsewhere",
         InstanceLockResult::Owned,
         {gone, theirs},
         {},
         inHomeLock,
         {"the single-instance lock cannot be taken where it is looked for first (" + passedOver +
          "); it is taken at " + inHomeLock +
          " instead, and no other place has a lock file that another copy could hold"},
         {},
         ""},
        {"made in the temporary folder, the runtime folder back (a login) as the lock was taken",
         InstanceLockResult::Owned,
         {gone},
         {runtimeLock, inHomeLock},
         "/tmp/helmward-1000/Helmward - Corvane.lock",
         {"the single-instance lock cannot be taken where it is looked for first (/run/user/1000 is not there (No "
          "such file or directory)); it is taken at /tmp/helmward-1000/Helmward - Corvane.lock instead, and no other "
          "copy holds it at /run/user/1000/Helmward - Corvane.lock or " +
          inHomeLock},
         {},
         ""},
        {"made nowhere, something else at the socket's name",
         InstanceLockResult::Failed,
         {gone, theirs, socket},
         {},
         inHome + "/Helmward - Corvane.lock",
         {},
         {"Helmward - Corvane: " + nowhere + inHome + "/Helmward - Corvane.sock is not a socket" + runsWithout},
         "Helmward - Corvane.sock 无法建立单实例锁（不是套接字），可能有另一份程序同时运行"},
        {"made nowhere, the last folder open to other users",
         InstanceLockResult::Failed,
         {gone, theirs, open},
         {},
         inHome + "/Helmward - Corvane.lock",
         {},
         {"Helmward - Corvane: " + nowhere + inHome + " can be written by other users (mode 0777)" + runsWithout},
         "helmward-bridge 无法建立单实例锁（其他用户可写入），可能有另一份程序同时运行"},
        {"made in the first folder, the working folder's lock not (a file system without locks)",
         InstanceLockResult::Owned,
         {},
         {},
         runtimeLock,
         {},
         {"Helmward - Corvane: the working folder's lock " + workingLock + " cannot be taken (" + workingLock +
          " cannot be locked: No locks available); the program starts without it, and a copy started with another "
          "XDG_RUNTIME_DIR, TMPDIR, HOME or host name may run on the same working folder"},
         "Helmward - Corvane.lock 无法建立工作文件夹锁（无法使用：cannot be locked: No locks available），"
         "可能有另一份程序同时运行",
         false,
         unlockable},
        {"made in the first folder, the working folder's lock not (its file hard-linked to another)",
         InstanceLockResult::Owned,
         {},
         {},
         runtimeLock,
         {},
         {"Helmward - Corvane: the working folder's lock " + workingLock + " cannot be taken (" + workingLock +
          " has more than one link); the program starts without it, and a copy started with another "
          "XDG_RUNTIME_DIR, TMPDIR, HOME or host name may run on the same working folder"},
         "Helmward - Corvane.lock 无法建立工作文件夹锁（有多个硬链接），可能有另一份程序同时运行",
         false,
         hardLinked},
        {"made nowhere but in the working folder: held there alone",
         InstanceLockResult::Owned,
         {gone, theirs, socket},
         {},
         inHome + "/Helmward - Corvane.lock",
         {},
         {"Helmward - Corvane: " + nowhere + inHome +
          "/Helmward - Corvane.sock is not a socket); the program starts with the working folder's lock " +
          workingLock +
          " alone: no other copy runs on this working folder, but another copy may run on another one"},
         "Helmward - Corvane.sock 无法建立单实例锁（不是套接字），其他工作文件夹中可能有另一份程序同时运行",
         true},
        {"neither made: the working folder's problem named first",
         InstanceLockResult::Failed,
         {gone, theirs, open},
         {},
         inHome + "/Helmward - Corvane.lock",
         {},
         {"Helmward - Corvane: the single-instance lock cannot be made (" + workingLock +
          " cannot be locked: No locks available; " + passedOver + "; " + inHome +
          " can be written by other users (mode 0777)" + runsWithout},
         "helmward-bridge 无法建立单实例锁（其他用户可写入），可能有另一份程序同时运行",
         false,
         unlockable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationFixture f;
        f.store.Set(SettingsKey::ScreenSize, "15");
        f.lock.creates = {c.created};
        f.lock.problems = c.problems;
        f.lock.checked = c.checked;
        f.lock.lockFile = c.lockFile;
        f.lock.workingAlone = c.workingAlone;
        f.lock.workingHeld = c.workingAlone;
        f.lock.workingProblem = c.working;
        Strings reported;
        SetFileReportWriter([&reported](std::string_view line) { reported.emplace_back(line); });
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), StartOutcome::MainDialogClosed);
        SetFileReportWriter({});
        EXPECT_EQ(f.lines, c.lines);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(KeptFileReportText(), c.toast);
        EXPECT_TRUE(f.messages.texts.empty());
        ForgetKeptFileReports();
    }
}

// Where the check found no folder at the working folder's place (a file, which the core's start moved aside before it
// made the folder), the working folder's lock is taken once the core has started, also by a start that holds no
// per-user lock: taken, the start goes on; taken by another start meanwhile, this one meets that copy as a second
// start does (its question brought to the front, no message of this one's over it); not taken, it says so and goes
// on.
TEST(ApplicationTest, TheWorkingFoldersLockIsTakenOnceTheCoreHasMadeTheFolder)
{
    const std::string workingLock = "/p/Velkor.Pilot/Helmward - Corvane.lock";
    struct Case {
        const char* name;
        InstanceLockResult created;
        InstanceLockResult late;
        StartOutcome outcome;
        int asked;
        Strings boxes;
        // On standard error: the start's own lines, and those of the files it tells of.
        Strings lines;
        Strings reported;
        std::string toast = {};
        // On standard output.
        Strings output = {};
    };
    const Case cases[] = {
        {"taken", InstanceLockResult::Owned, InstanceLockResult::Owned, StartOutcome::MainDialogClosed, 1, {}, {}, {}},
        {"taken by another start meanwhile",
         InstanceLockResult::Owned,
         InstanceLockResult::AlreadyHeld,
         StartOutcome::OtherInstanceShown,
         1,
         {},
         {"another copy took the working folder's lock " + workingLock +
          " while this start made the working folder; this start meets it"},
         {},
         {},
         {"another copy (pid 4321) is starting and asks a question; the question was brought to the front"}},
        {"not taken",
         InstanceLockResult::Owned,
         InstanceLockResult::Failed,
         StartOutcome::MainDialogClosed,
         1,
         {},
         {},
         {"Helmward - Corvane: the working folder's lock " + workingLock + " cannot be taken (" + workingLock +
          " cannot be locked: No locks available); the program starts without it, and a copy started with another "
          "XDG_RUNTIME_DIR, TMPDIR, HOME or host name may run on the same working folder"},
         "Helmward - Corvane.lock 无法建立工作文件夹锁（无法使用：cannot be locked: No locks available），"
         "可能有另一份程序同时运行"},
        // No per-user folder could hold the lock either: the working folder's is held alone from now on.
        {"taken, no per-user lock held", InstanceLockResult::Failed, InstanceLockResult::Owned,
         StartOutcome::MainDialogClosed, 1, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationFixture f;
        f.store.Set(SettingsKey::ScreenSize, "15");
        f.lock.creates = {c.created};
        f.lock.lateWorking = c.late;
        // The copy that took it meanwhile, met as a second start meets it.
        f.lock.holders = {InstanceHolder{InstanceState::Asking, 4321, {}}};
        f.lock.activations = {true};
        if (c.late == InstanceLockResult::Failed) {
            f.lock.lateProblem = InstanceLockProblem{workingLock, InstanceLockProblem::Kind::CannotUse,
                                                     "cannot be locked: No locks available"};
        }
        Strings reported;
        SetFileReportWriter([&reported](std::string_view line) { reported.emplace_back(line); });
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), c.outcome);
        SetFileReportWriter({});
        EXPECT_EQ(f.lock.workingTakes, c.asked);
        EXPECT_EQ(f.messages.texts, c.boxes);
        EXPECT_EQ(f.lines, c.lines);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(KeptFileReportText(), c.toast);
        EXPECT_EQ(f.output, c.output);
        EXPECT_EQ(application.ExitInstance(), c.outcome == StartOutcome::StartFailed ? kStartFailedExitCode : 0);
        ForgetKeptFileReports();
    }
}

TEST(ApplicationTest, TheScreenSizeQuestionComesOnlyWhenNoSizeIsStored)
{
    struct Case {
        const char* stored;  // null: no key
        bool asked;
    };
    const Case cases[] = {
        {nullptr, true}, {"0", true},     {"0.0000001", true},  {"", true},
        {"abc", true},   {"21.5", false}, {"15.000000", false}, {"-3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(none)");
        ApplicationFixture f;
        if (c.stored != nullptr) {
            f.store.Set(SettingsKey::ScreenSize, c.stored);
        }
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), StartOutcome::MainDialogClosed);
        EXPECT_EQ(f.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(f.questions[0], L"15");
        }
    }
    {
        // A store that is not open asks nothing.
        ApplicationFixture f;
        f.store.Close();
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), StartOutcome::MainDialogClosed);
        EXPECT_TRUE(f.questions.empty());
    }
}

TEST(ApplicationTest, CancellingTheScreenSizeQuestionEndsTheProgramBeforeTheSettingsLoad)
{
    ApplicationFixture f;
    f.answer = DialogResult::Cancel;
    Application application(f.parts);
    EXPECT_EQ(application.InitInstance(), StartOutcome::ScreenSizeCancelled);
    application.ExitInstance();
    EXPECT_EQ(f.core.calls, (Strings{"startup", "shutdown"}));
}

TEST(ApplicationTest, TheExecutableAnUpdateSetAsideIsRemovedOnceTheMainDialogHasClosed)
{
    ApplicationFixture f;
    f.store.Set(SettingsKey::ScreenSize, "15");
    const std::string old = f.temp.WriteFile("program/Oldhelmward", "old program");
    const std::string current = f.temp.WriteFile("program/helmward", "new program");
    bool presentDuringDialog = false;
    f.parts.runMainDialog = [&] { presentDuringDialog = FileExists(old); };
    Application application(f.parts);
    EXPECT_EQ(application.InitInstance(), StartOutcome::MainDialogClosed);
    EXPECT_TRUE(presentDuringDialog);
    EXPECT_FALSE(FileExists(old));
    EXPECT_TRUE(FileExists(current));
    // Without such a file nothing happens.
    Application again(f.parts);
    EXPECT_EQ(again.InitInstance(), StartOutcome::MainDialogClosed);
    EXPECT_TRUE(FileExists(current));
}

TEST(ApplicationTest, AfterAnUpdateTheExitStartsTheProgramAgain)
{
    ApplicationFixture f;
    f.store.Set(SettingsKey::ScreenSize, "15");
    Application application(f.parts);
    application.InitInstance();
    application.restartRequested = true;
    EXPECT_EQ(application.ExitInstance(), 0);
    EXPECT_EQ(f.started, (Strings{JoinPath(f.parts.programFolder) + "helmward"}));
    EXPECT_EQ(f.core.calls.back(), "shutdown");

    // A relaunch that fails is ignored.
    f.parts.startProgram = [](const std::string&) { return false; };
    Application failing(f.parts);
    failing.restartRequested = true;
    EXPECT_EQ(failing.ExitInstance(), 0);
}

// The installer's confirmation requests the restart process-wide: the exit starts the executable after the core's
// shutdown, and without the request it starts nothing.
TEST(ApplicationTest, TheProcessWideRestartRequestStartsTheProgramAfterTheShutdown)
{
    ClearRestartAfterExit();
    ApplicationFixture f;
    f.store.Set(SettingsKey::ScreenSize, "15");
    {
        Application application(f.parts);
        application.InitInstance();
        EXPECT_EQ(application.ExitInstance(), 0);
        EXPECT_TRUE(f.started.empty());
    }
    std::vector<std::string> callsAtStart;
    f.parts.startProgram = [&](const std::string& path) {
        callsAtStart = f.core.calls;
        f.started.push_back(path);
        return true;
    };
    Application application(f.parts);
    application.InitInstance();
    RequestRestartAfterExit();
    EXPECT_EQ(application.ExitInstance(), 0);
    ClearRestartAfterExit();
    EXPECT_EQ(f.started, (Strings{JoinPath(f.parts.programFolder) + "helmward"}));
    ASSERT_FALSE(callsAtStart.empty());
    EXPECT_EQ(callsAtStart.back(), "shutdown");
}

TEST(ApplicationTest, ThePixelPitchFollowsTheScreenDiagonal)
{
    struct Case {
        float inches;
        int width;
        int height;
        float pitch;
    };
    const Case cases[] = {
        {13.3f, 1920, 1080, 0.153352f}, {1.0f, 1920, 1080, 0.011530f}, {100.0f, 640, 480, 0.2f},
        {0.0f, 1920, 1080, 0.2f},       {-5.0f, 1920, 1080, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inches);
        EXPECT_NEAR(ComputePixelPitch(c.inches, c.width, c.height), c.pitch, 1e-5);
    }
}

}  // namespace
}  // namespace Velkor
