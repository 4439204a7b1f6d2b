// How the helmward program ends from outside its windows, on the compiled ECDIS Chart 1 folder: after the view was
// changed with real keys (the right arrow pans the chart, 'Z' zooms in; each key taken once the program reports the
// chart of the view it asks for), SIGINT, SIGTERM and SIGHUP end it as the title bar's quit does (status 0, the
// changed view stored); Ctrl+C in a terminal whose foreground job holds both the program and its X server (the run
// command without a display) ends it the same way, though the server goes at the same moment; and an X server that
// ends under the running program ends it with status 1, a message naming the display, and the view stored all the
// same; a start that failed keeps its status 3 when its server ends while its message is open. Standard error never
// shows "terminate" (a running thread destroyed by exit()). The runs that lose their server start an X server of
// their own for it. A settings store that another program holds as the program ends is waited for, and a save that
// still fails is said. Screenshots of the changed view: helmward-xvfb-end-<case>.png.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/app/xvfb/Chart1Session.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/StoreLockHolder.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using TestSupport::PrivateXServer;

// The view the session stores before the start (Chart1Session).
constexpr double kStartLongitude = -5.067;
constexpr double kStartLatitude = 15.075;
constexpr double kStartScale = 60000.0;
// The right arrow pans the chart by 100 pixels; 'Z' halves the scale.
constexpr double kKeyPanPixels = 100.0;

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

    // The started program with its standard error in the error file, in the process group when one is given.
    ProgramPlace Logged(pid_t group = 0) const { return ProgramPlace{ErrorFile(), group}; }

    // Waits for the program's main window over the screen with the chart drawn at the stored view, then pans and
    // zooms it with real keys: each key is taken once the program reports the chart of the view the key asks for
    // (the right arrow: the centre 100 pixels east on the chart before, the scale kept; 'Z': the same centre at half
    // the scale). The changed chart's screen as a screenshot.
    void ChangeView(Program& program, const std::string& name)
    {
        ASSERT_NE(WaitForWindow(program, kMainTitle), 0u) << "the program ended before it showed its window:\n"
                                                          << ErrorText();
        // The keys go to the window under the pointer.
        MovePointer(screenWidth_ / 2, screenHeight_ / 2);
        // The second chart of the run: the first may be presented before the program has laid the screen out at the
        // window's size.
        const std::optional<ChartReport> start = WaitForChartsAfter(program, 0, 2);
        ASSERT_TRUE(start.has_value()) << "no chart is shown:\n" << ErrorText();
        ASSERT_TRUE(ShowsView(*start, kStartLongitude, kStartLatitude, kStartScale, 1.0))
            << "the chart is not at the stored view: " << start->longitude << ", " << start->latitude
            << ", 1:" << start->scale;
        const std::optional<std::vector<uint32_t>> startScreen = ScreenShowing(program, *start);
        ASSERT_TRUE(startScreen.has_value()) << "the chart was not shown over the screen";
        EXPECT_GT(SampledColours(*startScreen), 20u) << "no chart is shown";

        PressKey(XK_Right);
        const std::optional<ChartReport> panned = WaitForChart(program, [&](const ChartReport& chart) {
            double dx = 0.0;
            double dy = 0.0;
            ScreenOffset(*start, chart.longitude, chart.latitude, FifteenInchPixelMm(), dx, dy);
            return std::fabs(dx - kKeyPanPixels) < 1.0 && std::fabs(dy) < 1.0 &&
                   std::fabs(chart.scale / kStartScale - 1.0) < 1e-3;
        });
        ASSERT_TRUE(panned.has_value()) << "no chart panned east after the right arrow";

        PressKey(XK_z);
        const std::optional<ChartReport> zoomed =
            WaitForView(program, panned->longitude, panned->latitude, kStartScale / 2.0);
        ASSERT_TRUE(zoomed.has_value()) << "no chart zoomed in after 'Z'";
        changedView_ = *zoomed;
        const std::optional<std::vector<uint32_t>> changed = ScreenShowing(program, *zoomed);
        ASSERT_TRUE(changed.has_value()) << "the zoomed chart was not shown over the screen";
        EXPECT_TRUE(WritePng(*changed, screenWidth_, screenHeight_, "helmward-xvfb-end-" + name + ".png"));
    }

    // The program ended cleanly and stored the changed view: the chart moved east and zoomed in, the view the
    // program last showed.
    void ExpectEndedWithTheViewStored(const std::string& ended, const std::string& expected)
    {
        const std::string errors = ErrorText();
        EXPECT_EQ(ended, expected) << errors;
        EXPECT_EQ(errors.find("terminate"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        const double longitude = LeadingDecimal(StoredValue("ChartCenterX"));
        const double latitude = LeadingDecimal(StoredValue("ChartCenterY"));
        const double scale = LeadingDecimal(StoredValue("ChartScale"));
        EXPECT_GT(longitude, kStartLongitude + 1e-4) << StoredValue("ChartCenterX");
        EXPECT_NEAR(scale, kStartScale / 2.0, 1.0) << StoredValue("ChartScale");
        EXPECT_LT(MetresBetween(longitude, latitude, changedView_.longitude, changedView_.latitude), 1.0)
            << StoredValue("ChartCenterX") << ", " << StoredValue("ChartCenterY") << " stored, "
            << changedView_.longitude << ", " << changedView_.latitude << " shown";
    }

    // The view the keys changed the chart to, as the program reported it.
    ChartReport changedView_;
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
    Program program(executable_, SessionEnvironment(), Logged());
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
                         [](const ::testing::TestParamInfo<EndingSignal>& signalInfo) {
                             switch (signalInfo.param.signal) {
                             case SIGINT: return std::string("Interrupt");
                             case SIGTERM: return std::string("Terminate");
                             default: return std::string("HangUp");
                             }
                         });

// Another program (a backup, an sqlite3 shell) holds the settings store in an exclusive transaction as SIGTERM
// comes: the save says on standard error that it waits up to 5 s, and either stores the changed view once the other
// program lets go (1 s after the line) or, the store still held after the wait, ends without it (the stored view as
// the session stored it) and says why, naming the store. Status 0 either way: the end was asked for.
struct HeldStoreEnd {
    const char* name;
    bool letGo;  // the other program lets go during the wait
};

void PrintTo(const HeldStoreEnd& end, std::ostream* out)
{
    *out << end.name;
}

class ProgramEndHeldStoreTest : public ProgramEndSessionTest, public ::testing::WithParamInterface<HeldStoreEnd> {};

TEST_P(ProgramEndHeldStoreTest, TheSaveWaitsForAHeldStoreAndSaysWhenItCouldNotSave)
{
    const HeldStoreEnd end = GetParam();
    Program program(executable_, SessionEnvironment(), Logged());
    ASSERT_TRUE(program.Started());
    ChangeView(program, std::string("held-store-") + end.name);
    if (HasFatalFailure()) {
        return;
    }
    const std::string waiting = "Helmward - Corvane: the settings store " + StorePath() +
                                " is locked by another program; waiting up to 5 s for it to save the chart's centre "
                                "and scale";
    const std::string notSaved = "Helmward - Corvane: the settings store " + StorePath() +
                                 " is locked by another program; the chart's centre and scale were not saved";
    TestSupport::StoreLockHolder holder(StorePath());
    ASSERT_TRUE(holder.Held());
    const auto signalled = Clock::now();
    program.Signal(SIGTERM);
    EXPECT_TRUE(
        WaitFor([&] { return ErrorText().find(waiting) != std::string::npos || !program.Running(); }, kReportLimit))
        << ErrorText();
    if (end.letGo) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(holder.Release());
    }
    const std::string ended = program.WaitForEnd(kEndLimit);
    const auto took = Clock::now() - signalled;
    EXPECT_TRUE(holder.Release());
    const std::string errors = ErrorText();
    EXPECT_NE(errors.find(waiting), std::string::npos) << errors;
    if (end.letGo) {
        ExpectEndedWithTheViewStored(ended, "status 0");
        EXPECT_EQ(errors.find(notSaved), std::string::npos) << errors;
        return;
    }
    EXPECT_EQ(ended, "status 0") << errors;
    EXPECT_NE(errors.find(notSaved), std::string::npos) << errors;
    EXPECT_EQ(errors.find("terminate"), std::string::npos) << errors;
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_EQ(StoredValue("ChartCenterX"), "-5.067");
    EXPECT_EQ(StoredValue("ChartCenterY"), "15.075");
    EXPECT_EQ(StoredValue("ChartScale"), "60000");
}

INSTANTIATE_TEST_SUITE_P(HeldStores, ProgramEndHeldStoreTest,
                         ::testing::Values(HeldStoreEnd{"let-go", true}, HeldStoreEnd{"held", false}),
                         [](const ::testing::TestParamInfo<HeldStoreEnd>& heldInfo) {
                             return heldInfo.param.letGo ? std::string("LetGoDuringTheWait")
                                                         : std::string("HeldPastTheWait");
                         });

TEST_F(ProgramEndSessionTest, CtrlCToTheProgramAndItsServerTogetherEndsItCleanlyWithTheViewStored)
{
    StartOwnServer();
    ASSERT_FALSE(HasFatalFailure());
    PrivateXServer& server = *server_;
    // The program joins the server's process group: one signal to the group reaches both, as Ctrl+C reaches the
    // run command's server and program.
    Program program(executable_, EnvironmentOn(server.Display()), Logged(server.Group()));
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
    Program program(executable_, EnvironmentOn(server.Display()), Logged());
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

// A start that failed (a pipe at the settings store's place) loses its X server while its failure message is open: it
// ends with the status of a failed start, not that of a lost display, and standard error names the failure and the
// display.
TEST_F(ProgramEndSessionTest, AFailedStartThatLosesItsServerWhileItsMessageIsOpenKeepsItsStatus)
{
    ASSERT_EQ(::unlink(StorePath().c_str()), 0);
    ASSERT_EQ(::mkfifo(StorePath().c_str(), 0600), 0);
    StartOwnServer();
    ASSERT_FALSE(HasFatalFailure());
    PrivateXServer& server = *server_;
    Program program(executable_, EnvironmentOn(server.Display()), Logged());
    ASSERT_TRUE(program.Started());
    ASSERT_NE(WaitForWindow(program, kMessageCaption, kReportLimit), 0u) << ErrorText();
    LeaveDisplay();
    ASSERT_TRUE(server.Stop(SIGTERM));
    EXPECT_EQ(program.WaitForEnd(kEndLimit), "status 3") << ErrorText();
    const std::string errors = ErrorText();
    EXPECT_NE(errors.find("the settings store " + StorePath() + " cannot be read; the program cannot start"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("display \"" + server.Display() + "\" was lost"), std::string::npos) << errors;
}

}  // namespace
}  // namespace Velkor
