// A second start of the helmward program on the X server of the session, against a first copy in each state it can
// meet: at its screen-size question (two starts at one instant on a fresh folder, and a question covered by another
// window), starting (played by the test) and then ending, failed with its failure message open, a copy that holds
// the lock and takes requests without ever answering (played by the test), a copy whose lock is in the fallback
// folder because the runtime folder is gone, one whose runtime folder's path is longer than a socket address holds,
// and one whose lock is in the home folder because another user took the temporary folder's name first (and freed it
// before the second start, the runtime folder gone or not set), and one started on the desktop met by a start without
// a runtime folder (found by the working folder's lock). Termination signals during the start's waits (a
// second start's wait for a copy that starts, the settings store's wait) end it as asked. Each start's status,
// windows, standard output and standard error are checked; how the first copy's running state is met (brought to the
// front) is XvfbRunTest's.
// Screenshots: helmward-xvfb-second-start-question.png (the question brought back over a window that covered it),
// helmward-xvfb-second-start-failed.png (the first copy's failure message brought back over such a window, no
// message of the second start's), helmward-xvfb-second-start-no-answer.png and
// helmward-xvfb-second-start-no-runtime-folder.png (the first copy's main window brought back over such a window).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/Application.h"
#include "platform/instance/FileInstanceLock.h"
#include "tests/app/xvfb/XvfbSession.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/SocketFile.h"
#include "tests/support/StoreLockHolder.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace XvfbSession;

// The message box's background at its top left corner, once painted.
constexpr uint32_t kBoxBackground = 0x3B494B;

class SecondStartSession : public XvfbRunTest {
protected:
    // What the program wrote to the file so far.
    static std::string Said(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::string RunFile(const char* name) const { return (work_ / name).string(); }
    static std::string OtherCopy(pid_t pid) { return "another copy (pid " + std::to_string(pid) + ")"; }
    // Waits until the program said the text in the file, or ended first.
    static bool WaitUntilSaid(Program& program, const std::string& file, const std::string& text)
    {
        return WaitFor([&] { return Said(file).find(text) != std::string::npos || !program.Running(); },
                       kReportLimit) &&
               Said(file).find(text) != std::string::npos;
    }
    // The program's window with the title once painted (its background at its top left corner), 0 when none came;
    // where it stands.
    Window PaintedWindow(Program& program, const char* title, int& x, int& y)
    {
        const Window window = WaitForWindow(program, title, kReportLimit);
        if (window == 0) {
            return 0;
        }
        Window child = 0;
        XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child);
        EXPECT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == kBoxBackground; }, std::chrono::seconds(20)));
        return window;
    }
    // How many mapped top-level windows have the title.
    int WindowsTitled(const std::string& title)
    {
        int count = 0;
        for (Window window : StackingOrder()) {
            count += Attributes(window).map_state == IsViewable && WindowTitle(window) == title ? 1 : 0;
        }
        return count;
    }
    bool Above(Window upper, Window lower)
    {
        const std::vector<Window> order = StackingOrder();
        const auto upperAt = std::find(order.begin(), order.end(), upper);
        const auto lowerAt = std::find(order.begin(), order.end(), lower);
        return upperAt != order.end() && lowerAt != order.end() && upperAt > lowerAt;
    }
    // A window of the test's over the rectangle, on top of everything, in a colour of its own.
    Window Cover(int x, int y, int width, int height)
    {
        XSetWindowAttributes cover{};
        cover.override_redirect = True;
        cover.background_pixel = kCoverColour;
        const Window covering = XCreateWindow(display_, root_, x, y, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover);
        XMapRaised(display_, covering);
        XSync(display_, False);
        EXPECT_TRUE(WaitFor([&] { return ScreenPixel(x + 10, y + 10) == kCoverColour; }, std::chrono::seconds(5)));
        return covering;
    }
    // The session's environment with the entries replaced (or added); an entry of a name alone, without "=", leaves
    // that variable out.
    std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) const
    {
        std::vector<std::string> environment = Environment();
        for (const std::string& entry : entries) {
            const size_t equals = entry.find('=');
            const std::string name = (equals == std::string::npos ? entry : entry.substr(0, equals)) + "=";
            environment.erase(std::remove_if(environment.begin(), environment.end(),
                                             [&name](const std::string& e) { return e.rfind(name, 0) == 0; }),
                              environment.end());
            if (equals != std::string::npos) {
                environment.push_back(entry);
            }
        }
        return environment;
    }

    // Starts the first copy, its screen size stored, with its settings store held locked by another process (a
    // backup, an SQLite shell): it waits for the store, saying so, and fails once the wait has run out. False when
    // either could not start.
    bool StartFirstBehindALockedStore(const std::string& errors)
    {
        StoreScreenSize("15");
        holder_.emplace(StorePath());
        if (!holder_->Held()) {
            return false;
        }
        first_.emplace(executable_, Environment(), ProgramPlace{errors});
        return first_->Started();
    }

    // A second start with the environment (of the executable given, else of the run's): it brings the first copy to
    // the front and ends with 0, saying so on standard output; the first copy runs on alone (what else is checked of
    // it then: `whileAlone`), and ends as asked.
    void ExpectASecondStartBringsItToTheFront(Program& first, const std::vector<std::string>& environment,
                                              const std::string& executable = {},
                                              const std::function<void()>& whileAlone = {})
    {
        const std::string errors = RunFile("stderr-second.txt");
        const std::string output = RunFile("stdout-second.txt");
        Program second(executable.empty() ? executable_ : executable, environment, ProgramPlace{errors, 0, output});
        ASSERT_TRUE(second.Started());
        EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(0)) << Said(errors);
        EXPECT_EQ(Said(output),
                  "Helmward - Corvane: " + OtherCopy(first.Pid()) + " is running; it was brought to the front\n");
        EXPECT_EQ(WindowsTitled(kMainTitle), 1);
        EXPECT_TRUE(first.Running());
        if (whileAlone) {
            whileAlone();
        }
        EndProgram(first);
    }

    // Another local user takes the name of the user's own folder in a shared temporary folder (a child that gives up
    // root makes there what `take` makes) while the runtime folder is gone (or not set); the first copy, with a home
    // folder of the run's, passes them over, saying so, takes the lock in its folder in the home folder and runs
    // (first_, its environment environment_, the name taken_). Skips where the case cannot be played here.
    void StartFirstBesideATakenName(const std::function<bool(const std::string& place)>& take, bool runtimeSet)
    {
        StoreScreenSize("15");
        const std::string reachable = TestSupport::FolderOtherUsersCanReach();
        if (reachable.empty()) {
            GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
        }
        first_.reset();
        shared_.emplace(reachable);
        ASSERT_EQ(::chmod(shared_->Path().c_str(), 01777), 0);
        taken_ = shared_->Path() + "helmward-" + std::to_string(::geteuid());
        const std::string& taken = taken_;
        const int made = TestSupport::RunAsAnotherUser([&take, &taken] { return take(taken) ? 0 : 1; });
        if (made == TestSupport::kCannotBecomeAnotherUser) {
            GTEST_SKIP() << TestSupport::kNoAnotherUser;
        }
        ASSERT_EQ(made, 0);
        const std::string home = shared_->Path() + "home";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        const std::string gone = runtime_ + "/gone";
        environment_ = EnvironmentWith(
            {"TMPDIR=" + shared_->Path(), "HOME=" + home, runtimeSet ? "XDG_RUNTIME_DIR=" + gone : "XDG_RUNTIME_DIR"});
        const std::string errors = RunFile("stderr-first.txt");
        first_.emplace(executable_, environment_, ProgramPlace{errors});
        ASSERT_TRUE(first_->Started());
        ASSERT_TRUE(MainWindowShown(*first_)) << Said(errors);
        // Its chart drawn: its loop answers requests at once, no longer busy with its first paints.
        ASSERT_TRUE(WaitForChartsAfter(*first_, 0, 2).has_value()) << Said(errors);
        utsname machine{};
        ASSERT_EQ(::uname(&machine), 0);
        const std::string passedOver = (runtimeSet ? gone + " is not there (No such file or directory); " : "") +
                                       taken_ + " belongs to another user (uid 65534)";
        EXPECT_NE(Said(errors).find("the single-instance lock cannot be taken where it is looked for first (" +
                                    passedOver + "); it is taken at " + home + "/.cache/helmward-" + machine.nodename +
                                    "/Helmward - Corvane.lock instead, and no other place has a lock file that "
                                    "another copy could hold"),
                  std::string::npos)
            << Said(errors);
    }

    static constexpr uint32_t kCoverColour = 0xCC2020;
    // Before the first copy, so that the copy ends first.
    std::optional<TestSupport::StoreLockHolder> holder_;
    // The shared temporary folder of StartFirstBesideATakenName, removed after the first copy has ended.
    std::optional<TestSupport::TempDir> shared_;
    std::optional<Program> first_;
    std::string taken_;
    std::vector<std::string> environment_;
};

// Two starts at one instant on a fresh folder: one takes the lock and asks for the screen size; the other brings that
// question to the front and ends with 0 at once, saying so on standard output, without a box of its own. The first
// copy asks on; "退出" ends it as ever.
TEST_F(SecondStartSession, OfTwoStartsAtOneInstantTheSecondBringsTheFirstOnesQuestionToTheFrontAndEnds)
{
    const std::string errorsA = RunFile("stderr-a.txt");
    const std::string errorsB = RunFile("stderr-b.txt");
    const std::string outputA = RunFile("stdout-a.txt");
    const std::string outputB = RunFile("stdout-b.txt");
    Program a(executable_, Environment(), ProgramPlace{errorsA, 0, outputA});
    Program b(executable_, Environment(), ProgramPlace{errorsB, 0, outputB});
    ASSERT_TRUE(a.Started());
    ASSERT_TRUE(b.Started());
    // One of them ends, the other asks.
    ASSERT_TRUE(WaitFor([&] { return !a.Running() || !b.Running(); }, kReportLimit)) << Said(errorsA) << Said(errorsB);
    const bool aEnded = !a.Running();
    Program& first = aEnded ? b : a;
    Program& second = aEnded ? a : b;
    EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(0)) << Said(aEnded ? errorsA : errorsB);
    EXPECT_EQ(Said(aEnded ? outputA : outputB),
              "Helmward - Corvane: " + OtherCopy(first.Pid()) +
                  " is starting and asks a question; the question was brought to the front\n");
    EXPECT_EQ(Said(aEnded ? errorsA : errorsB).find("cannot start"), std::string::npos);

    const Window question = WaitForWindow(first, kScreenSizeTitle);
    ASSERT_NE(question, 0u) << "the first copy does not ask for the screen size";
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(FindWindow(kMessageCaption), 0u);
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    RequestClose(question);
    EXPECT_EQ(first.WaitForExit(kEndLimit), std::optional<int>(0));
    EXPECT_EQ(StoredValue("ScreenSize"), "15.000000");
}

// A second start while the first copy's question is open and covered by another window: the question comes back on
// top, the second start ends with 0 at once and says so; answered, the question gives way to the first copy's main
// window.
TEST_F(SecondStartSession, ASecondStartBringsTheFirstCopysQuestionToTheFrontAndEndsAtOnce)
{
    Program first(executable_, Environment());
    ASSERT_TRUE(first.Started());
    int x = 0;
    int y = 0;
    const Window question = PaintedWindow(first, kScreenSizeTitle, x, y);
    ASSERT_NE(question, 0u) << "the first copy does not ask for the screen size";
    // Its loop answers requests: its lock's record says so.
    ASSERT_TRUE(
        WaitFor([&] { return Said(runtime_ + "/Helmward - Corvane.lock").find(" asking") != std::string::npos; },
                kReportLimit));
    const XWindowAttributes size = Attributes(question);
    const Window covering = Cover(x - 20, y - 20, size.width + 40, size.height + 40);
    ASSERT_TRUE(Above(covering, question));

    const std::string errors = RunFile("stderr-second.txt");
    const std::string output = RunFile("stdout-second.txt");
    Program second(executable_, Environment(), ProgramPlace{errors, 0, output});
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(0)) << Said(errors);
    EXPECT_EQ(Said(output), "Helmward - Corvane: " + OtherCopy(first.Pid()) +
                                " is starting and asks a question; the question was brought to the front\n");
    EXPECT_EQ(Said(errors).find("waiting"), std::string::npos) << Said(errors);
    EXPECT_TRUE(WaitFor([&] { return Above(question, covering); }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == kBoxBackground; }, std::chrono::seconds(10)));
    EXPECT_TRUE(Screenshot("helmward-xvfb-second-start-question.png"));
    EXPECT_EQ(FindWindow(kMessageCaption), 0u);
    XDestroyWindow(display_, covering);
    XSync(display_, False);

    // "确定" on the question's "15".
    ASSERT_TRUE(SelectFieldAt(x + 225, y + 48));
    PressKey(XK_Return);
    EXPECT_TRUE(MainWindowShown(first));
    EndProgram(first);
    EXPECT_EQ(StoredValue("ScreenSize"), "15.000000");
}

// Termination signals end the waits of the start as asked (status 0), never as the waits would end by themselves
// (status 3, "cannot start", after 15 s or 10 s). A copy that is starting (played by the test: its lock, its record
// "starting") is waited for by a second start: SIGTERM ends that wait. A third start waits for it too and, once it
// lets go, ends with 0 without starting in its place. A first copy in the settings store's wait (another program
// holds the store locked) ends on SIGTERM as asked.
TEST_F(SecondStartSession, SignalsEndTheWaitsOfTheStartAsAsked)
{
    StoreScreenSize("15");
    {
        FileInstanceLock starting(runtime_, kMainTitle);
        ASSERT_EQ(starting.Create(), InstanceLockResult::Owned);
        const std::string secondErrors = RunFile("stderr-second.txt");
        Program second(executable_, Environment(), ProgramPlace{secondErrors});
        ASSERT_TRUE(second.Started());
        ASSERT_TRUE(WaitUntilSaid(second, secondErrors,
                                  OtherCopy(::getpid()) + " is still starting; waiting up to 15 s for it"))
            << Said(secondErrors);
        second.Signal(SIGTERM);
        EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(0)) << Said(secondErrors);
        EXPECT_NE(Said(secondErrors)
                      .find("the program was asked to end while it waited for " + OtherCopy(::getpid()) +
                            "; it ends without starting"),
                  std::string::npos)
            << Said(secondErrors);
        EXPECT_EQ(Said(secondErrors).find("cannot start"), std::string::npos) << Said(secondErrors);

        const std::string thirdErrors = RunFile("stderr-third.txt");
        Program third(executable_, Environment(), ProgramPlace{thirdErrors});
        ASSERT_TRUE(third.Started());
        ASSERT_TRUE(WaitUntilSaid(third, thirdErrors, OtherCopy(::getpid()) + " is still starting"))
            << Said(thirdErrors);
        starting.Close();
        EXPECT_EQ(third.WaitForExit(kEndLimit), std::optional<int>(0)) << Said(thirdErrors);
        EXPECT_NE(Said(thirdErrors)
                      .find(OtherCopy(::getpid()) + " ended while this start waited for it; this start ends too"),
                  std::string::npos)
            << Said(thirdErrors);
        EXPECT_EQ(FindWindow(kScreenSizeTitle), 0u);
        EXPECT_EQ(FindWindow(kMainTitle), 0u);
    }

    const std::string firstErrors = RunFile("stderr-first.txt");
    ASSERT_TRUE(StartFirstBehindALockedStore(firstErrors));
    Program& first = *first_;
    ASSERT_TRUE(WaitUntilSaid(first, firstErrors, "is locked by another process; waiting up to 10 s for it"))
        << Said(firstErrors);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForExit(kEndLimit), std::optional<int>(0)) << Said(firstErrors);
    EXPECT_NE(Said(firstErrors).find("the program was asked to end while it was starting; it ends without starting"),
              std::string::npos)
        << Said(firstErrors);
    EXPECT_EQ(Said(firstErrors).find("cannot start"), std::string::npos) << Said(firstErrors);
    EXPECT_EQ(FindWindow(kMessageCaption), 0u);
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    EXPECT_TRUE(holder_->Release());
    EXPECT_EQ(StoredValue("ScreenSize"), "15");
}

// The first copy's start failed (its settings store held locked past the wait) and its message is open, covered by
// another window: a second start brings that message back on top and ends with the status of a failed start at
// once, naming the first copy's reason on standard error, without a message of its own.
TEST_F(SecondStartSession, ASecondStartAgainstAFailedCopyBringsItsMessageToTheFrontAndFailsWithItsReason)
{
    const std::string firstErrors = RunFile("stderr-first.txt");
    ASSERT_TRUE(StartFirstBehindALockedStore(firstErrors));
    Program& first = *first_;
    int x = 0;
    int y = 0;
    const Window box = PaintedWindow(first, kMessageCaption, x, y);
    ASSERT_NE(box, 0u) << Said(firstErrors);
    const XWindowAttributes size = Attributes(box);
    const Window covering = Cover(x - 20, y - 20, size.width + 40, size.height + 40);
    ASSERT_TRUE(Above(covering, box));

    const std::string errors = RunFile("stderr-second.txt");
    Program second(executable_, Environment(), ProgramPlace{errors});
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(kStartFailedExitCode)) << Said(errors);
    EXPECT_EQ(Said(errors), "Helmward - Corvane: " + OtherCopy(first.Pid()) + " could not start: the settings store " +
                                StorePath() + " is locked by another process\n");
    EXPECT_TRUE(WaitFor([&] { return Above(box, covering); }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == kBoxBackground; }, std::chrono::seconds(10)));
    EXPECT_EQ(WindowsTitled(kMessageCaption), 1);
    EXPECT_TRUE(Screenshot("helmward-xvfb-second-start-failed.png"));
    XDestroyWindow(display_, covering);
    XSync(display_, False);

    RequestClose(box);
    EXPECT_EQ(first.WaitForExit(kEndLimit), std::optional<int>(kStartFailedExitCode));
    EXPECT_TRUE(holder_->Release());
}

// A copy that holds the lock, runs, and takes the request without ever answering (played by the test: its lock and
// socket, never served): the start asks once, waits its 2 s and fails, its box and its standard error naming the
// holder; SIGTERM while the box is open ends it with the status of a failed start.
TEST_F(SecondStartSession, AHolderThatNeverAnswersFailsTheStartAfterOneWait)
{
    StoreScreenSize("15");
    FileInstanceLock hung(runtime_, kMainTitle);
    ASSERT_EQ(hung.Create(), InstanceLockResult::Owned);
    // Running (its loop took the requests once), then hung.
    ASSERT_TRUE(hung.Listen());
    EXPECT_EQ(hung.TakeActivationRequests({}), 0);
    const std::string errors = RunFile("stderr-second.txt");
    Program second(executable_, Environment(), ProgramPlace{errors});
    ASSERT_TRUE(second.Started());
    int x = 0;
    int y = 0;
    const Window box = PaintedWindow(second, kMessageCaption, x, y);
    ASSERT_NE(box, 0u) << second.WaitForEnd(std::chrono::milliseconds(0)) << "\n" << Said(errors);
    EXPECT_TRUE(Screenshot("helmward-xvfb-second-start-no-answer.png"));
    EXPECT_NE(Said(errors).find(OtherCopy(::getpid()) + " did not answer within 2 s; the program cannot start"),
              std::string::npos)
        << Said(errors);
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    // Asked to end while the message is open, it ends as a failed start all the same.
    second.Signal(SIGTERM);
    EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(kStartFailedExitCode));
    EXPECT_TRUE(hung.Held());
}

// The runtime folder is gone (a logout elsewhere removed it): the first copy takes the lock in the fallback folder in
// the temporary folder and says so; a second start on the same working folder finds it there, brings it to the front
// and ends with 0, and the first runs on.
TEST_F(SecondStartSession, WithTheRuntimeFolderGoneASecondStartFindsTheFirstCopyInTheFallbackFolder)
{
    StoreScreenSize("15");
    const std::vector<std::string> environment =
        EnvironmentWith({"XDG_RUNTIME_DIR=" + runtime_ + "/gone", "TMPDIR=" + runtime_});
    const std::string fallbackLock = runtime_ + "/helmward-" + std::to_string(::getuid()) + "/Helmward - Corvane.lock";
    const std::string firstErrors = RunFile("stderr-first.txt");
    Program first(executable_, environment, ProgramPlace{firstErrors});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(MainWindowShown(first)) << Said(firstErrors);
    // Its chart drawn: its loop answers requests at once, no longer busy with its first paints.
    ASSERT_TRUE(WaitForChartsAfter(first, 0, 2).has_value()) << Said(firstErrors);
    EXPECT_NE(Said(firstErrors)
                  .find("the single-instance lock cannot be taken where it is looked for first (" + runtime_ +
                        "/gone is not there (No such file or directory)); it is taken at " + fallbackLock + " instead"),
              std::string::npos)
        << Said(firstErrors);
    ExpectASecondStartBringsItToTheFront(first, environment);
}

// The runtime folder's path is long (100 characters or more: the socket's has 124 or more, more than a socket address
// holds): the first copy takes the lock and makes its socket there all the same; a second start finds it, brings it
// to the front and ends with 0, and nothing is made in the temporary folder.
TEST_F(SecondStartSession, WithALongRuntimeFolderASecondStartFindsTheFirstCopy)
{
    StoreScreenSize("15");
    const std::string longRuntime = TestSupport::MakeLongFolder(runtime_, "run-", 100);
    ASSERT_GE(longRuntime.size(), 100u);
    const std::string temporary = runtime_ + "/tmp";
    ASSERT_EQ(::mkdir(temporary.c_str(), 0700), 0);
    const std::vector<std::string> environment =
        EnvironmentWith({"XDG_RUNTIME_DIR=" + longRuntime, "TMPDIR=" + temporary});
    const std::string firstErrors = RunFile("stderr-first.txt");
    Program first(executable_, environment, ProgramPlace{firstErrors});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(MainWindowShown(first)) << Said(firstErrors);
    ASSERT_TRUE(WaitForChartsAfter(first, 0, 2).has_value()) << Said(firstErrors);
    EXPECT_EQ(Said(firstErrors).find("single-instance"), std::string::npos) << Said(firstErrors);
    struct stat info;
    EXPECT_EQ(::lstat((longRuntime + "/Helmward - Corvane.sock").c_str(), &info), 0);
    ExpectASecondStartBringsItToTheFront(first, environment);
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

// A start on the desktop (its runtime folder set) and then one of the same user without XDG_RUNTIME_DIR, as "sudo
// -u", cron or a console login leave it (with a home folder of its own): the second lists no place where the first
// holds its per-user lock, and finds it by the working folder's lock all the same. One copy: the second start ends
// by itself with 0, saying so, and the first copy's main window, covered by another window, comes back on top
// (helmward-xvfb-second-start-no-runtime-folder.png).
TEST_F(SecondStartSession, ASecondStartWithoutARuntimeFolderBringsTheDesktopCopyToTheFront)
{
    StoreScreenSize("15");
    const std::string firstErrors = RunFile("stderr-first.txt");
    Program first(executable_, Environment(), ProgramPlace{firstErrors});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(MainWindowShown(first)) << Said(firstErrors);
    // Its chart drawn: its loop answers requests at once, no longer busy with its first paints.
    ASSERT_TRUE(WaitForChartsAfter(first, 0, 2).has_value()) << Said(firstErrors);
    const Window mainWindow = FindWindow(kMainTitle);
    ASSERT_NE(mainWindow, 0u);
    const Window covering = Cover(0, 0, screenWidth_, screenHeight_);
    ASSERT_TRUE(Above(covering, mainWindow));
    const std::string home = runtime_ + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ExpectASecondStartBringsItToTheFront(first, EnvironmentWith({"XDG_RUNTIME_DIR", "HOME=" + home}), {}, [&] {
        EXPECT_TRUE(WaitFor([&] { return Above(mainWindow, covering); }, std::chrono::seconds(10)));
        EXPECT_TRUE(WaitFor([&] { return ScreenPixel(10, 10) != kCoverColour; }, std::chrono::seconds(10)));
        EXPECT_TRUE(Screenshot("helmward-xvfb-second-start-no-runtime-folder.png"));
        XDestroyWindow(display_, covering);
        XSync(display_, False);
    });
    // Nothing of the second start's own places was made: it met the first copy before it looked at them.
    EXPECT_TRUE(std::filesystem::is_empty(home));
    struct stat info;
    EXPECT_NE(::lstat((runtime_ + "/helmward-" + std::to_string(::geteuid())).c_str(), &info), 0);
}

// Another local user took the name of the user's own folder in the shared temporary folder first (a socket of
// theirs, played by a child that gives up root) while the runtime folder is gone: the first copy passes both over,
// saying so, and takes the lock in its folder in the home folder; a second start finds it there, brings it to the
// front and ends with 0. The other user's socket is left as it is.
TEST_F(SecondStartSession, WithTheTemporaryFolderTakenByAnotherUserASecondStartFindsTheFirstCopyInTheHomeFolder)
{
    StartFirstBesideATakenName([](const std::string& place) { return TestSupport::MakeSocketFile(place); }, true);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ExpectASecondStartBringsItToTheFront(*first_, environment_);
    struct stat info;
    ASSERT_EQ(::lstat(taken_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_uid, TestSupport::kAnotherUserId);
}

// The same with a folder of the other user's at the name, which they remove once the first copy runs (the runtime
// folder gone, or not set): a second start, of the program in another folder (another working folder, whose lock does
// not meet the first copy's), makes the user's folder in the temporary folder and takes the lock there, looks at the
// home folder, finds the first copy, lets go, brings it to the front and ends with 0. The lock file it made is left
// held by nobody.
TEST_F(SecondStartSession, WithTheTemporaryFolderFreedAgainASecondStartFindsTheFirstCopyInTheHomeFolder)
{
    const std::string elsewhere = (work_ / "elsewhere" / "helmward").string();
    ASSERT_TRUE(std::filesystem::create_directory(work_ / "elsewhere"));
    std::error_code error;
    std::filesystem::create_hard_link(executable_, elsewhere, error);
    if (error) {
        std::filesystem::copy_file(executable_, elsewhere, error);
    }
    ASSERT_FALSE(error) << error.message();
    for (const bool runtimeSet : {true, false}) {
        SCOPED_TRACE(runtimeSet ? "the runtime folder gone" : "no runtime folder set");
        StartFirstBesideATakenName([](const std::string& place) { return ::mkdir(place.c_str(), 0700) == 0; },
                                   runtimeSet);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const std::string taken = taken_;
        ASSERT_EQ(TestSupport::RunAsAnotherUser([&taken] { return ::rmdir(taken.c_str()) == 0 ? 0 : 1; }), 0);
        ExpectASecondStartBringsItToTheFront(*first_, environment_, elsewhere);
        first_.reset();
        // The second start's folder and lock file, left held by nobody.
        struct stat info;
        ASSERT_EQ(::lstat(taken.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        const int lock = ::open((taken + "/Helmward - Corvane.lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        ASSERT_GE(lock, 0);
        EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        ::close(lock);
    }
}

}  // namespace
}  // namespace Velkor
