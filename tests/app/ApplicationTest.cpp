// The start of the program: the single-instance check (eleven tries of 100 ms, a running copy shown instead), the
// core's start, the screen-size question when no size is stored, the settings load, the main dialog, the removal
// of the executable an update set aside, and the shutdown with the relaunch after an update.
#include "app/Application.h"

#include <functional>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/InstanceStart.h"
#include "app/RestartRequest.h"
#include "app/SettingsRecord.h"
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

TEST(InstanceStartTest, ElevenTriesOfOneHundredMillisecondsThenTheCheckFails)
{
    ScriptedInstanceLock lock;
    lock.creates = {InstanceLockResult::AlreadyHeld};
    lock.waits = {InstanceWaitResult::TimedOut};
    lock.activations = {false};
    EXPECT_EQ(CheckSingleInstance(lock), InstanceCheck::Failed);
    Strings expected;
    for (int i = 0; i < 11; ++i) {
        expected.insert(expected.end(), {"create", "wait 100", "activate-other", "close"});
    }
    EXPECT_EQ(lock.calls, expected);
    EXPECT_FALSE(lock.held);
}

TEST(InstanceStartTest, OutcomesOfTheTries)
{
    struct Case {
        const char* name;
        std::deque<InstanceLockResult> creates;
        std::deque<InstanceWaitResult> waits;
        std::deque<bool> activations;
        InstanceCheck expected;
        Strings calls;
    };
    const Case cases[] = {
        {"nobody holds the lock", {InstanceLockResult::Owned}, {}, {}, InstanceCheck::Run, {"create"}},
        // Without any lock at all the program still runs.
        {"the lock cannot be made", {InstanceLockResult::Failed}, {}, {}, InstanceCheck::Run, {"create"}},
        {"the holder lets go during the wait",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::Acquired},
         {},
         InstanceCheck::Run,
         {"create", "wait 100"}},
        {"a running copy shows its window",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {true},
         InstanceCheck::OtherShown,
         {"create", "wait 100", "activate-other", "close"}},
        {"a failed wait is a failed try, the next try finds the lock free",
         {InstanceLockResult::AlreadyHeld, InstanceLockResult::Owned},
         {InstanceWaitResult::Failed},
         {},
         InstanceCheck::Run,
         {"create", "wait 100", "close", "create"}},
        {"a copy that has no window yet is tried again until it has one",
         {InstanceLockResult::AlreadyHeld},
         {InstanceWaitResult::TimedOut},
         {false, false, true},
         InstanceCheck::OtherShown,
         {"create", "wait 100", "activate-other", "close", "create", "wait 100", "activate-other", "close", "create",
          "wait 100", "activate-other", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInstanceLock lock;
        lock.creates = c.creates;
        lock.waits = c.waits;
        lock.activations = c.activations;
        EXPECT_EQ(CheckSingleInstance(lock), c.expected);
        EXPECT_EQ(lock.calls, c.calls);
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
    }

    TempDir temp;
    KeyValueTable store;
    FakeShellCore core;
    ScriptedInstanceLock lock;
    MessageRecorder messages;
    ApplicationParts parts;
    std::vector<std::wstring> questions;
    DialogResult answer = DialogResult::Ok;
    Strings started;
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

TEST(ApplicationTest, TheProgramCannotStartWhenTheLockStaysHeldOrTheCoreFails)
{
    {
        ApplicationFixture f;
        f.lock.creates = {InstanceLockResult::AlreadyHeld};
        f.lock.waits = {InstanceWaitResult::TimedOut};
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), StartOutcome::StartFailed);
        EXPECT_EQ(f.messages.texts, (Strings{"应用初始化失败！"}));
        EXPECT_EQ(f.messages.captions, (Strings{"Helmward"}));
        application.ExitInstance();
        // The core never started; its shutdown does nothing on its own terms.
        EXPECT_EQ(f.core.calls, (Strings{"shutdown"}));
    }
    {
        ApplicationFixture f;
        f.core.startupResult = false;
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), StartOutcome::StartFailed);
        EXPECT_EQ(f.messages.texts, (Strings{"应用初始化失败！"}));
        EXPECT_EQ(f.core.calls, (Strings{"startup"}));
    }
}

// How the program's start ended is told by its exit code: a failed start (the failure message shown) by a code of
// its own, so that a script or a supervisor can tell it from a run that ended as asked; a second start handed over to
// the running copy, and the screen-size question cancelled, end with 0 as a finished run does.
TEST(ApplicationTest, TheExitCodeTellsAFailedStartFromEveryOtherEnd)
{
    EXPECT_NE(kStartFailedExitCode, 0);
    EXPECT_NE(kStartFailedExitCode, 1);  // no display, or the display lost
    struct Case {
        const char* name;
        std::function<void(ApplicationFixture&)> arrange;
        StartOutcome outcome;
        int exitCode;
    };
    const Case cases[] = {
        {"the main dialog ran and closed", [](ApplicationFixture&) {}, StartOutcome::MainDialogClosed, 0},
        {"the lock stayed held with nobody answering",
         [](ApplicationFixture& f) {
             f.lock.creates = {InstanceLockResult::AlreadyHeld};
             f.lock.waits = {InstanceWaitResult::TimedOut};
         },
         StartOutcome::StartFailed, kStartFailedExitCode},
        {"the core did not start (the settings store locked or unreadable)",
         [](ApplicationFixture& f) { f.core.startupResult = false; }, StartOutcome::StartFailed, kStartFailedExitCode},
        {"a copy runs and was brought to the front",
         [](ApplicationFixture& f) {
             f.lock.creates = {InstanceLockResult::AlreadyHeld};
             f.lock.waits = {InstanceWaitResult::TimedOut};
             f.lock.activations = {true};
         },
         StartOutcome::OtherInstanceShown, 0},
        {"the screen-size question was cancelled", [](ApplicationFixture& f) { f.answer = DialogResult::Cancel; },
         StartOutcome::ScreenSizeCancelled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationFixture f;
        c.arrange(f);
        Application application(f.parts);
        EXPECT_EQ(application.InitInstance(), c.outcome);
        EXPECT_EQ(application.ExitInstance(), c.exitCode);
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
    f.lock.activations = {true};
    Application application(f.parts);
    EXPECT_EQ(application.InitInstance(), StartOutcome::OtherInstanceShown);
    EXPECT_TRUE(f.messages.texts.empty());
    EXPECT_TRUE(f.core.calls.empty());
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
