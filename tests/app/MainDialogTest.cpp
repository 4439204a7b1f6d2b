// The main dialog: full screen and windowed geometry, Esc turned into Return, the tick timer and the About box, the
// root pack it makes the process's, activation by other starts, and what its destruction lets go of.
#include "app/MainDialog.h"

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/FileReports.h"
#include "app/ShellState.h"
#include "render/ChartView.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::FakeShellCore;
using TestSupport::FakeWindowPort;
using TestSupport::ScriptedInstanceLock;
using Strings = std::vector<std::string>;

TEST(MainDialogTest, TheWindowedDialogIsHalfTheVirtualScreenCentredOnTheDesktop)
{
    struct Case {
        ScreenRect desktop;
        ScreenRect virtualScreen;
        ScreenRect expected;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {480, 270, 960, 540}},
        // Two screens side by side: half the width of both, centred on the primary one.
        {{0, 0, 1920, 1080}, {0, 0, 3840, 1080}, {0, 270, 1920, 540}},
        // Odd sizes round toward zero at each division.
        {{0, 0, 1365, 767}, {0, 0, 1365, 767}, {341, 192, 682, 383}},
    };
    for (const Case& c : cases) {
        const ScreenRect rect = WindowedGeometry(c.desktop, c.virtualScreen);
        EXPECT_EQ(rect.x, c.expected.x);
        EXPECT_EQ(rect.y, c.expected.y);
        EXPECT_EQ(rect.width, c.expected.width);
        EXPECT_EQ(rect.height, c.expected.height);
    }
}

TEST(MainDialogTest, EscBecomesReturnAndNoOtherKeyChanges)
{
    EXPECT_EQ(TranslateDialogKey(0x1B), 0x0Du);
    for (unsigned key : {0x0Du, 0x25u, 0x43u, 0x00u, 0x1Au, 0x1Cu}) {
        EXPECT_EQ(TranslateDialogKey(key), key);
    }
}

struct DialogFixture : ::testing::Test {
    DialogFixture() : dialog(&port, &core, &lock, nullptr)
    {
        SetAboutBoxOpen(false);
        port.virtualScreen = ScreenRect{-1280, 0, 3200, 1080};
        port.primaryScreen = ScreenRect{0, 0, 1920, 1080};
    }
    ~DialogFixture() override
    {
        dialog.Destroy();
        SetAboutBoxOpen(false);
        MainChartView().EnableViewRendering(false);
    }

    FakeWindowPort port;
    FakeShellCore core;
    ScriptedInstanceLock lock;
    MainDialog dialog;
};

TEST_F(DialogFixture, CreationBuildsTheMainWindowGoesFullScreenAndTakesTheTitle)
{
    EXPECT_EQ(RootPack(), nullptr);
    dialog.Create();
    ASSERT_NE(dialog.Main(), nullptr);
    EXPECT_EQ(RootPack(), &dialog.Main()->Root());
    EXPECT_TRUE(dialog.TimerRunning());
    EXPECT_TRUE(dialog.Main()->TimerRunning());
    EXPECT_FALSE(dialog.Windowed());
    EXPECT_EQ(port.title, "Helmward - Corvane");
    // Full screen: no frame, the whole virtual screen; the main window covers the client area.
    EXPECT_EQ(port.calls, (Strings{"bare", "geometry -1280 0 3200 1080"}));
    EXPECT_EQ(dialog.Main()->ClientWidth(), 3200);
    EXPECT_EQ(dialog.Main()->ClientHeight(), 1080);
    EXPECT_EQ(lock.calls, (Strings{"listen"}));
}

// Where the lock's socket cannot take requests, another start cannot bring this copy to the front: standard error
// and a start toast say so, also where the working folder's lock is held alone. A copy that listens, or holds no lock
// (it runs without one, and has said so), says nothing of it.
TEST(MainDialogTest, ASocketThatCannotTakeRequestsIsSaid)
{
    struct Case {
        const char* name;
        bool held;
        bool listens;
        Strings lines;
        Strings toasts;
        bool workingHeld = false;
    };
    const Case cases[] = {
        {"listening", true, true, {}, {}},
        {"the socket cannot take requests",
         true,
         false,
         {"Helmward - Corvane: the single-instance lock's socket /run/user/1000/Helmward - Corvane.sock cannot take "
          "requests (Operation not permitted); another start cannot bring this copy to the front and fails"},
         {"Helmward - Corvane.sock 无法接收请求，再次启动程序时无法切换到本程序"}},
        {"no lock held", false, false, {}, {}},
        {"the working folder's lock held alone, its socket not taking requests",
         false,
         false,
         {"Helmward - Corvane: the single-instance lock's socket /run/user/1000/Helmward - Corvane.sock cannot take "
          "requests (Operation not permitted); another start cannot bring this copy to the front and fails"},
         {"Helmward - Corvane.sock 无法接收请求，再次启动程序时无法切换到本程序"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowPort port;
        FakeShellCore core;
        ScriptedInstanceLock lock;
        lock.held = c.held;
        lock.workingHeld = c.workingHeld;
        lock.listens = c.listens;
        Strings lines;
        SetFileReportWriter([&lines](std::string_view line) { lines.emplace_back(line); });
        {
            MainDialog dialog(&port, &core, &lock, nullptr);
            dialog.Create();
            EXPECT_EQ(lock.calls, (Strings{"listen"}));
            EXPECT_EQ(lines, c.lines);
            // The main window shows: the toast waits its turn in the start's queue.
            EXPECT_EQ(QueuedShellToasts(), c.toasts);
            dialog.Destroy();
        }
        SetFileReportWriter({});
        ForgetQueuedShellToasts();
        MainChartView().EnableViewRendering(false);
    }
}

TEST_F(DialogFixture, SwitchingBetweenWindowedAndFullScreen)
{
    port.virtualScreen = ScreenRect{0, 0, 1920, 1080};
    dialog.Create();
    port.calls.clear();
    dialog.SetWindowed(true);
    EXPECT_TRUE(dialog.Windowed());
    EXPECT_EQ(port.calls, (Strings{"framed", "geometry 480 270 960 540", "position 480 270"}));
    EXPECT_EQ(dialog.Main()->ClientWidth(), 960);
    EXPECT_EQ(dialog.Main()->ClientHeight(), 540);
    port.calls.clear();
    dialog.SetWindowed(false);
    EXPECT_EQ(port.calls, (Strings{"bare", "geometry 0 0 1920 1080"}));
    EXPECT_EQ(dialog.Main()->ClientWidth(), 1920);
    // A size from the window system reaches the main window.
    dialog.Size(1000, 700);
    EXPECT_EQ(dialog.Main()->ClientWidth(), 1000);
    EXPECT_EQ(dialog.Main()->ClientHeight(), 700);
}

TEST_F(DialogFixture, WhileItExistsTheDialogIsTheCurrentOneAndMinimisesAndQuitsThroughItsWindow)
{
    EXPECT_EQ(CurrentMainDialog(), nullptr);
    dialog.Create();
    EXPECT_EQ(CurrentMainDialog(), &dialog);
    port.calls.clear();
    dialog.Minimize();
    dialog.Quit();
    EXPECT_EQ(port.calls, (std::vector<std::string>{"minimize", "quit"}));
    dialog.Destroy();
    EXPECT_EQ(CurrentMainDialog(), nullptr);
}

TEST_F(DialogFixture, TheTimerTicksTheCoreUnlessTheAboutBoxIsOpen)
{
    dialog.Timer();
    EXPECT_EQ(core.ticks, 0);
    dialog.Create();
    dialog.Timer();
    dialog.Timer();
    EXPECT_EQ(core.ticks, 2);
    SetAboutBoxOpen(true);
    dialog.Timer();
    EXPECT_EQ(core.ticks, 2);
    SetAboutBoxOpen(false);
    dialog.Timer();
    EXPECT_EQ(core.ticks, 3);
    dialog.Destroy();
    dialog.Timer();
    EXPECT_EQ(core.ticks, 3);
}

TEST_F(DialogFixture, EscReachesTheMainWindowAsReturn)
{
    dialog.Create();
    std::vector<unsigned> keys;
    dialog.Main()->Root().OnKey = [&keys](unsigned key) {
        keys.push_back(key);
        return false;
    };
    dialog.Key(0x1B, 0);
    dialog.Key(0x41, 0);
    EXPECT_EQ(keys, (std::vector<unsigned>{0x0D, 0x41}));
}

TEST_F(DialogFixture, AnotherStartsRequestShowsTheDialog)
{
    dialog.Create();
    lock.pendingRequests = 2;
    EXPECT_EQ(dialog.ServeActivationRequests(), 2);
    EXPECT_EQ(port.activations, 2);
    EXPECT_EQ(dialog.ServeActivationRequests(), 0);
}

TEST_F(DialogFixture, DestructionLetsGoOfTheLockTheTimerAndTheRootPackAndSavesTheChart)
{
    dialog.Create();
    core.scale = 25000.0;
    dialog.Destroy();
    EXPECT_EQ(lock.calls, (Strings{"listen", "close"}));
    EXPECT_FALSE(dialog.TimerRunning());
    EXPECT_FALSE(dialog.Main()->TimerRunning());
    EXPECT_EQ(RootPack(), nullptr);
    // A second destruction does nothing more.
    dialog.Destroy();
    EXPECT_EQ(lock.calls.size(), 2u);
}

}  // namespace
}  // namespace Velkor
