// How the helmward program ends from outside its windows, on the compiled ECDIS Chart 1 folder: after the view was
// changed with real keys (the right arrow pans the chart, 'Z' zooms in), SIGINT, SIGTERM and SIGHUP end it as the
// title bar's quit does (status 0, the changed view stored); Ctrl+C in a terminal whose foreground job holds both the
// program and its X server (the run command without a display) ends it the same way, though the server goes at the
// same moment; and an X server that ends under the running program ends it with status 1, a message naming the
// display, and the view stored all the same. Standard error never shows "terminate" (a running thread destroyed
// by exit()). The runs that lose their server start an X server of their own for it. Screenshots of the changed
// view: helmward-xvfb-end-<case>.png.
#include <fcntl.h>

#include "tests/app/xvfb/Chart1Session.h"
#include "tests/support/PrivateXServer.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using TestSupport::PrivateXServer;

// The view the session stores before the start (Chart1Session).
constexpr double kStartLongitude = -5.067;
constexpr double kStartScale = 60000.0;

// A started copy of the program whose standard error goes to a file, optionally in the process group of another
// process (as a terminal's foreground job).
class LoggedProgram {
public:
    LoggedProgram(const std::string& executable, const std::vector<std::string>& environment,
                  const std::string& errorFile, pid_t group = 0)
    {
        std::vector<char*> argv = {const_cast<char*>(executable.c_str()), nullptr};
        std::vector<char*> envp;
        for (const std::string& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        if (group > 0) {
            ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            ::posix_spawnattr_setpgroup(&attributes, group);
        }
        if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~LoggedProgram()
    {
        if (Running()) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    LoggedProgram(const LoggedProgram&) = delete;
    LoggedProgram& operator=(const LoggedProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running()
    {
        if (pid_ <= 0 || status_) {
            return false;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return false;
        }
        return true;
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    // How it ended, once it did within the limit: "status N" or "signal N"; "running" when it did not end.
    std::string WaitForEnd(std::chrono::milliseconds limit)
    {
        WaitFor([this] { return !Running(); }, limit);
        if (!status_) {
            return "running";
        }
        if (WIFEXITED(*status_)) {
            return "status " + std::to_string(WEXITSTATUS(*status_));
        }
        return "signal " + std::to_string(WTERMSIG(*status_));
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class ProgramEndSessionTest : public Chart1Session {
protected:
    void TearDown() override
    {
        // A test that stopped early: the connection to its own server closes while the server still runs.
        if (ownDisplay_ != nullptr) {
            LeaveDisplay();
        }
        server_.reset();
        Chart1Session::TearDown();
    }

    std::string ErrorFile() const { return (work_ / "stderr.txt").string(); }
    std::string ErrorText() const { return TestSupport::ReadWholeFile(ErrorFile()); }

    // The session's environment on another display.
    std::vector<std::string> EnvironmentOn(const std::string& display) const
    {
        std::vector<std::string> environment;
        for (const std::string& entry : SessionEnvironment()) {
            if (entry.rfind("DISPLAY=", 0) != 0) {
                environment.push_back(entry);
            }
        }
        environment.push_back("DISPLAY=" + display);
        return environment;
    }

    // Starts an X server of the test's own; the helpers of the session work on its display from here on (the same
    // screen size).
    void StartOwnServer()
    {
        server_.emplace();
        ASSERT_TRUE(server_->Started()) << "Xvfb did not start";
        ownDisplay_ = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(ownDisplay_, nullptr) << server_->Display();
        ASSERT_EQ(DisplayWidth(ownDisplay_, DefaultScreen(ownDisplay_)), screenWidth_);
        ASSERT_EQ(DisplayHeight(ownDisplay_, DefaultScreen(ownDisplay_)), screenHeight_);
        sessionDisplay_ = display_;
        display_ = ownDisplay_;
        root_ = DefaultRootWindow(display_);
    }
    // Back to the session's display, the connection to the server closed before the server goes.
    void LeaveDisplay()
    {
        XCloseDisplay(ownDisplay_);
        ownDisplay_ = nullptr;
        display_ = sessionDisplay_;
        sessionDisplay_ = nullptr;
        root_ = DefaultRootWindow(display_);
    }

    // Waits for the program's main window with the chart on it, then pans and zooms it with real keys, each key's
    // change seen on the screen (so the program has taken it); a screenshot of the changed view.
    void ChangeView(LoggedProgram& program, const std::string& name)
    {
        ASSERT_TRUE(WaitFor([&] { return FindWindow(kMainTitle) != 0 || !program.Running(); },
                            std::chrono::milliseconds(kStartLimit)));
        ASSERT_TRUE(program.Running()) << "the program ended before it showed its window:\n" << ErrorText();
        ASSERT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 20; }, kStartLimit)) << "no chart is shown";
        for (const KeySym key : {KeySym{XK_Right}, KeySym{XK_z}}) {
            const std::vector<uint32_t> before = SettledScreen();
            PressKey(key);
            ASSERT_TRUE(
                WaitFor([&] { return MeanChange(before, CaptureScreen(), 0, 0, screenWidth_, screenHeight_) > 2.0; },
                        std::chrono::seconds(60)))
                << "the chart did not change after key " << XKeysymToString(key);
        }
        EXPECT_TRUE(WritePng(SettledScreen(), screenWidth_, screenHeight_, "helmward-xvfb-end-" + name + ".png"));
    }

    // The program ended cleanly and stored the changed view: the chart moved east and zoomed in.
    void ExpectEndedWithTheViewStored(const std::string& ended, const std::string& expected)
    {
        const std::string errors = ErrorText();
        EXPECT_EQ(ended, expected) << errors;
        EXPECT_EQ(errors.find("terminate"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        const double longitude = LeadingDecimal(StoredValue("ChartCenterX"));
        const double scale = LeadingDecimal(StoredValue("ChartScale"));
        EXPECT_GT(longitude, kStartLongitude + 1e-4) << StoredValue("ChartCenterX");
        EXPECT_NEAR(scale, kStartScale / 2.0, 1.0) << StoredValue("ChartScale");
    }

    std::optional<PrivateXServer> server_;
    Display* ownDisplay_ = nullptr;
    Display* sessionDisplay_ = nullptr;
};

struct EndingSignal {
    int signal;
    const char* name;
};

void PrintTo(const EndingSignal& ending, std::ostream* out)
{
    *out << ending.name;
}

class ProgramEndSignalTest : public ProgramEndSessionTest, public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(ProgramEndSignalTest, ATerminationSignalEndsTheProgramAsItsQuitDoesWithTheViewStored)
{
    const EndingSignal ending = GetParam();
    LoggedProgram program(executable_, SessionEnvironment(), ErrorFile());
    ASSERT_TRUE(program.Started());
    ChangeView(program, ending.name);
    if (HasFatalFailure()) {
        return;
    }
    program.Signal(ending.signal);
    ExpectEndedWithTheViewStored(program.WaitForEnd(kEndLimit), "status 0");
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndSignalTest,
                         ::testing::Values(EndingSignal{SIGINT, "interrupt"}, EndingSignal{SIGTERM, "terminate"},
                                           EndingSignal{SIGHUP, "hang-up"}),
                         [](const ::testing::TestParamInfo<EndingSignal>& info) {
                             switch (info.param.signal) {
                             case SIGINT: return std::string("Interrupt");
                             case SIGTERM: return std::string("Terminate");
                             default: return std::string("HangUp");
                             }
                         });

TEST_F(ProgramEndSessionTest, CtrlCToTheProgramAndItsServerTogetherEndsItCleanlyWithTheViewStored)
{
    StartOwnServer();
    ASSERT_FALSE(HasFatalFailure());
    PrivateXServer& server = *server_;
    // The program joins the server's process group: one signal to the group reaches both, as Ctrl+C reaches the
    // run command's server and program.
    LoggedProgram program(executable_, EnvironmentOn(server.Display()), ErrorFile(), server.Group());
    ASSERT_TRUE(program.Started());
    ChangeView(program, "ctrl-c");
    if (HasFatalFailure()) {
        return;
    }
    LeaveDisplay();
    ASSERT_EQ(::killpg(server.Group(), SIGINT), 0);
    ExpectEndedWithTheViewStored(program.WaitForEnd(kEndLimit), "status 0");
}

TEST_F(ProgramEndSessionTest, AServerThatEndsUnderTheProgramEndsItWithStatusOneAMessageAndTheViewStored)
{
    StartOwnServer();
    ASSERT_FALSE(HasFatalFailure());
    PrivateXServer& server = *server_;
    LoggedProgram program(executable_, EnvironmentOn(server.Display()), ErrorFile());
    ASSERT_TRUE(program.Started());
    ChangeView(program, "display-lost");
    if (HasFatalFailure()) {
        return;
    }
    LeaveDisplay();
    ASSERT_TRUE(server.Stop(SIGTERM));
    ExpectEndedWithTheViewStored(program.WaitForEnd(kEndLimit), "status 1");
    const std::string errors = ErrorText();
    EXPECT_NE(errors.find("display \"" + server.Display() + "\" was lost"), std::string::npos) << errors;
}

}  // namespace
}  // namespace Velkor
