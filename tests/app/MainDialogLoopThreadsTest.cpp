// The running copy's main dialog serves the requests of other starts from every message loop, not only its own:
// while one of its message boxes is open (the main loop held under it), a second start's request is answered from the
// box's loop. The main dialog runs with its real windows on SDL's dummy driver, over a fake core whose first tick opens
// the box; the second start's request runs on a thread of its own and closes the box once it has its answer.
#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/MainDialogControl.h"
#include "app/MessageBox.h"
#include "app/SdlShell.h"
#include "platform/VideoSystem.h"
#include "platform/instance/FileInstanceLock.h"
#include "render/ChartView.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::FakeShellCore;
using TestSupport::TempDir;

// A core whose first tick runs `firstTick` (on the UI thread, inside the main dialog's loop) and whose next tick ends
// the main dialog.
class FirstTickCore : public FakeShellCore {
public:
    void Tick() override
    {
        ++ticks;
        if (ticks == 1 && firstTick) {
            firstTick();
        } else if (MainDialogControl* dialog = CurrentMainDialog(); dialog != nullptr) {
            dialog->Quit();
        }
    }
    std::function<void()> firstTick;
};

class MainDialogLoopThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        std::string error;
        ASSERT_TRUE(StartVideo(&error)) << error;
        SetMessageBoxFunction(&ShowWindowMessageBox);
    }
    void TearDown() override
    {
        SetMessageBoxFunction({});
        MainChartView().EnableViewRendering(false);
        StopVideo();
        ::unsetenv("SDL_VIDEODRIVER");
        ::unsetenv("SDL_RENDER_DRIVER");
    }
};

TEST_F(MainDialogLoopThreadsTest, ASecondStartIsAnsweredWhileAMessageBoxIsOpenOverTheMainDialog)
{
    TempDir temp;
    FileInstanceLock lock(temp.Path(), "copy");
    ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
    FirstTickCore core;
    std::atomic<bool> boxShown{false};
    std::future<bool> asked;
    core.firstTick = [&] {
        // Another start asks as the box opens; its answer closes the box. Only the box's loop can answer, the main
        // loop being held under it; the request is made again (at most 15 times 2 s) while the box's first paint keeps
        // its loop from running, which takes long on a busy machine under ThreadSanitizer.
        asked = std::async(std::launch::async, [&temp] {
            FileInstanceLock other(temp.Path(), "copy");
            bool answered = false;
            for (int tries = 0; tries < 15 && !answered; ++tries) {
                answered = other.Create() == InstanceLockResult::AlreadyHeld &&
                           other.ActivateOther() == ActivationAnswer::Shown;
            }
            PostQuitEvent();
            return answered;
        });
        ShowMessageBox("通告");
        boxShown = true;
    };
    EXPECT_EQ(RunMainDialog(core, &lock, nullptr), MainDialogEnd::Closed);
    ASSERT_TRUE(boxShown);
    ASSERT_TRUE(asked.valid());
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(asked.get()) << "the second start was not answered while the box was open";
    // The dialog let go of the lock as it closed.
    EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace Velkor
