// A second start of the helmward program on the X server of the session, against a first copy in each state it can
// meet: still starting (its screen-size question open on a fresh folder) when two starts come at one instant, starting
// and then answered, starting and then ending, and a copy that holds the lock and takes requests without ever
// answering (played by the test). Each second start's status, message box and standard error are checked; how the
// first copy's running state is met (brought to the front) is XvfbRunTest's. Screenshots:
// helmward-xvfb-second-start-starting.png (the failure message, centred where the first copy's question stands,
// covers it) and helmward-xvfb-second-start-no-answer.png.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/Application.h"
#include "platform/InstanceLock.h"
#include "tests/app/xvfb/XvfbSession.h"

namespace Velkor {
namespace {

using namespace XvfbSession;

// The message box's background at its top left corner, once painted.
constexpr uint32_t kBoxBackground = 0x3B494B;

class SecondStartSession : public XvfbRunTest {
protected:
    // What the program wrote on standard error so far.
    static std::string Said(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::string ErrorFile(const char* name) const { return (work_ / name).string(); }
    static std::string OtherCopy(pid_t pid) { return "another copy (pid " + std::to_string(pid) + ")"; }
    // Waits until the program said the text on standard error, or ended first.
    static bool WaitUntilSaid(Program& program, const std::string& errors, const std::string& text)
    {
        return WaitFor([&] { return Said(errors).find(text) != std::string::npos || !program.Running(); },
                       kReportLimit) &&
               Said(errors).find(text) != std::string::npos;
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
    Window PaintedBox(Program& program)
    {
        int x = 0;
        int y = 0;
        return PaintedWindow(program, kMessageCaption, x, y);
    }
    // Starts the first copy on the fresh folder and, once its screen-size question is painted (question_ at
    // questionX_, questionY_), the second; true once the second says that it waits for the first.
    bool StartTheSecondWhileTheFirstAsks()
    {
        first_.emplace(executable_, Environment());
        question_ = first_->Started() ? PaintedWindow(*first_, kScreenSizeTitle, questionX_, questionY_) : 0;
        if (question_ == 0) {
            ADD_FAILURE() << "the first copy does not ask for the screen size";
            return false;
        }
        second_.emplace(executable_, Environment(), ProgramPlace{SecondErrors()});
        return second_->Started() && WaitUntilSaid(*second_, SecondErrors(),
                                                   OtherCopy(first_->Pid()) + " is still starting; waiting up to 15 s");
    }

    std::optional<Program> first_;
    std::optional<Program> second_;
    Window question_ = 0;
    int questionX_ = 0;
    int questionY_ = 0;
    // Where the second start writes its standard error (in the run's folder, made by SetUp).
    std::string SecondErrors() const { return ErrorFile("stderr-second.txt"); }
};

// Two starts at one instant on a fresh folder: one takes the lock and asks for the screen size; the other waits for it
// as for a copy that is starting, says so, and when nobody has answered the question within 15 s ends with the status
// of a failed start, its box and its standard error naming the first copy's process. The first copy asks on.
TEST_F(SecondStartSession, OfTwoStartsAtOneInstantTheSecondWaitsForTheFirstAndEndsWhileItIsStillStarting)
{
    const std::string errorsA = ErrorFile("stderr-a.txt");
    const std::string errorsB = ErrorFile("stderr-b.txt");
    Program a(executable_, Environment(), ProgramPlace{errorsA});
    Program b(executable_, Environment(), ProgramPlace{errorsB});
    ASSERT_TRUE(a.Started());
    ASSERT_TRUE(b.Started());
    // The one that waits says so; the other holds the lock.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Said(errorsA).find("is still starting; waiting") != std::string::npos ||
                   Said(errorsB).find("is still starting; waiting") != std::string::npos;
        },
        kReportLimit))
        << Said(errorsA) << Said(errorsB);
    const bool aWaits = Said(errorsA).find("is still starting; waiting") != std::string::npos;
    Program& first = aWaits ? b : a;
    Program& second = aWaits ? a : b;
    const std::string& secondErrors = aWaits ? errorsA : errorsB;
    EXPECT_NE(Said(secondErrors).find(OtherCopy(first.Pid()) + " is still starting; waiting up to 15 s for it"),
              std::string::npos)
        << Said(secondErrors);

    const Window question = WaitForWindow(first, kScreenSizeTitle);
    ASSERT_NE(question, 0u) << "the first copy does not ask for the screen size";
    const Window box = PaintedBox(second);
    ASSERT_NE(box, 0u) << "no failure message; " << second.WaitForEnd(std::chrono::milliseconds(0)) << "\n"
                       << Said(secondErrors);
    EXPECT_TRUE(Screenshot("helmward-xvfb-second-start-starting.png"));
    EXPECT_NE(Said(secondErrors).find(OtherCopy(first.Pid()) + " is still starting; the program cannot start"),
              std::string::npos)
        << Said(secondErrors);
    RequestClose(box);
    EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(kStartFailedExitCode));

    // The first copy asks on; "退出" ends it as ever.
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(FindWindow(kScreenSizeTitle), question);
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    RequestClose(question);
    EXPECT_EQ(first.WaitForExit(kEndLimit), std::optional<int>(0));
    EXPECT_EQ(StoredValue("ScreenSize"), "15.000000");
}

// A second start while the first copy's question is open waits for it; answered, the first copy shows its main window
// and the second start brings it to the front and ends with 0, without a message.
TEST_F(SecondStartSession, ASecondStartWaitsForTheQuestionAndIsShownTheMainWindowOnceItIsAnswered)
{
    ASSERT_TRUE(StartTheSecondWhileTheFirstAsks()) << Said(SecondErrors());
    // "确定" on the question's "15".
    ASSERT_TRUE(SelectFieldAt(questionX_ + 225, questionY_ + 48));
    PressKey(XK_Return);
    EXPECT_EQ(second_->WaitForExit(kEndLimit), std::optional<int>(0)) << Said(SecondErrors());
    EXPECT_EQ(Said(SecondErrors()).find("cannot start"), std::string::npos) << Said(SecondErrors());
    EXPECT_EQ(FindWindow(kMessageCaption), 0u);
    EXPECT_TRUE(MainWindowShown(*first_));
    EndProgram(*first_);
    EXPECT_EQ(StoredValue("ScreenSize"), "15.000000");
}

// The first copy ends while a second start waits for it (its question closed): the second start ends with 0 and says
// so, and does not start in the first one's place: it asks nothing and shows nothing.
TEST_F(SecondStartSession, ASecondStartWhoseFirstCopyEndsMeanwhileEndsTooWithoutStarting)
{
    ASSERT_TRUE(StartTheSecondWhileTheFirstAsks()) << Said(SecondErrors());
    RequestClose(question_);
    EXPECT_EQ(first_->WaitForExit(kEndLimit), std::optional<int>(0));
    EXPECT_EQ(second_->WaitForExit(kEndLimit), std::optional<int>(0)) << Said(SecondErrors());
    EXPECT_NE(Said(SecondErrors())
                  .find(OtherCopy(first_->Pid()) + " ended while this start waited for it; this start ends too"),
              std::string::npos)
        << Said(SecondErrors());
    EXPECT_EQ(FindWindow(kScreenSizeTitle), 0u);
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    EXPECT_EQ(FindWindow(kMessageCaption), 0u);
    EXPECT_EQ(StoredValue("ScreenSize"), "15.000000");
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
    Program second(executable_, Environment(), ProgramPlace{SecondErrors()});
    ASSERT_TRUE(second.Started());
    const Window box = PaintedBox(second);
    ASSERT_NE(box, 0u) << second.WaitForEnd(std::chrono::milliseconds(0)) << "\n" << Said(SecondErrors());
    EXPECT_TRUE(Screenshot("helmward-xvfb-second-start-no-answer.png"));
    EXPECT_NE(Said(SecondErrors()).find(OtherCopy(::getpid()) + " did not answer within 2 s; the program cannot start"),
              std::string::npos)
        << Said(SecondErrors());
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    // Asked to end while the message is open, it ends as a failed start all the same.
    second.Signal(SIGTERM);
    EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(kStartFailedExitCode));
    EXPECT_TRUE(hung.Held());
}

}  // namespace
}  // namespace Velkor
