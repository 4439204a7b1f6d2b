// What follows a download started from the version form: an installed build asks "下载完毕" / "需要重启Helmward",
// whose OK requests the restart after exit and ends the program through the main dialog; a download that was not
// installed only toasts "保存失败", requests no restart and leaves the program running.
#include <gtest/gtest.h>

#include "app/RestartRequest.h"
#include "tests/panels/settings/DialogScreen.h"
#include "ui/ConfirmForm.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"

namespace Velkor::SettingsTesting {
namespace {

class UpdateRestartTest : public ::testing::Test {
protected:
    UpdateRestartTest() { ClearRestartAfterExit(); }
    ~UpdateRestartTest() override { ClearRestartAfterExit(); }

    // "更新" on a version form of an installable build: the one download task it submitted.
    AsyncTask* StartDownload()
    {
        UI::VersionForm* form =
            UI::ShowVersionForm(&screen.host->root, {{"version", "9.0.0.1"}, {"note", "修正若干问题"}}, true);
        screen.Settle();
        EXPECT_NE(form, nullptr);
        if (form == nullptr || form->updateButton == nullptr) {
            return nullptr;
        }
        const auto [x, y] = DialogScreen::Centre(form->updateButton);
        screen.Press(form->updateButton);
        screen.host->Mouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
        EXPECT_EQ(screen.TakeToast(), L"开始下载,请稍候");
        EXPECT_EQ(screen.tasks.size(), 1u);
        return screen.tasks.size() == 1 && IsProgramDownload(*screen.tasks[0]) ? screen.tasks[0].get() : nullptr;
    }

    UI::ConfirmForm* Confirmation()
    {
        return dynamic_cast<UI::ConfirmForm*>(screen.host->root.FindView(UI::ConfirmForm::kFormId));
    }

    DialogScreen screen;
};

TEST_F(UpdateRestartTest, AnInstalledBuildsConfirmationRestartsThroughTheNormalEnd)
{
    AsyncTask* download = StartDownload();
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(AnswerProgramDownload(*download, true));
    screen.Settle();
    UI::ConfirmForm* confirm = Confirmation();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->titleRow->title, L"下载完毕");
    // Nothing is requested before the OK.
    EXPECT_FALSE(RestartAfterExitRequested());
    EXPECT_EQ(screen.dialog.quits, 0);
    screen.Click(confirm->pack.FindView(UI::ConfirmForm::kOkId));
    EXPECT_EQ(Confirmation(), nullptr);
    EXPECT_TRUE(RestartAfterExitRequested());
    EXPECT_EQ(screen.dialog.quits, 1);
}

TEST_F(UpdateRestartTest, CancellingTheConfirmationKeepsTheProgramRunning)
{
    AsyncTask* download = StartDownload();
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(AnswerProgramDownload(*download, true));
    screen.Settle();
    UI::ConfirmForm* confirm = Confirmation();
    ASSERT_NE(confirm, nullptr);
    screen.Click(confirm->pack.FindView(UI::ConfirmForm::kCancelId));
    EXPECT_EQ(Confirmation(), nullptr);
    EXPECT_FALSE(RestartAfterExitRequested());
    EXPECT_EQ(screen.dialog.quits, 0);
}

TEST_F(UpdateRestartTest, ADownloadNotInstalledToastsAndRequestsNoRestart)
{
    AsyncTask* download = StartDownload();
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(AnswerProgramDownload(*download, false));
    EXPECT_EQ(screen.TakeToast(), L"保存失败");
    screen.Settle();
    EXPECT_EQ(Confirmation(), nullptr);
    EXPECT_FALSE(RestartAfterExitRequested());
    EXPECT_EQ(screen.dialog.quits, 0);
    // Only a download answers as one: an update check does not.
    SubmitUpdateCheck("1.0.0.0", [](const UpdateCheckAnswer&) {});
    ASSERT_EQ(screen.tasks.size(), 2u);
    EXPECT_FALSE(AnswerProgramDownload(*screen.tasks[1], true));
    EXPECT_FALSE(RestartAfterExitRequested());
}

}  // namespace
}  // namespace Velkor::SettingsTesting
