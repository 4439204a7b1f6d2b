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

// How a download started from the version form ends: whether its build was installed, which button of the
// confirmation that follows an installed build is pressed, and what is requested then.
struct DownloadEnd {
    const char* name;
    bool installed;
    uiViewId pressed;  // the confirmation's button; none without a confirmation
    bool restartRequested;
    int quits;
};

constexpr DownloadEnd kDownloadEnds[] = {
    {"an installed build's confirmation taken: the restart through the normal end", true, UI::ConfirmForm::kOkId, true,
     1},
    {"an installed build's confirmation cancelled: the program keeps running", true, UI::ConfirmForm::kCancelId, false,
     0},
    {"a download not installed: a toast and no restart", false, 0, false, 0},
};

class UpdateRestartTest : public ::testing::Test {
protected:
    UpdateRestartTest() { ClearRestartAfterExit(); }
    ~UpdateRestartTest() override { ClearRestartAfterExit(); }

    // "更新" on a version form of an installable build: the one download task it submitted.
    static AsyncTask* StartDownload(DialogScreen& screen)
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

    static UI::ConfirmForm* Confirmation(DialogScreen& screen)
    {
        return dynamic_cast<UI::ConfirmForm*>(screen.host->root.FindView(UI::ConfirmForm::kFormId));
    }
};

TEST_F(UpdateRestartTest, WhatFollowsADownloadDependsOnItsInstallAndTheAnswer)
{
    for (const DownloadEnd& end : kDownloadEnds) {
        SCOPED_TRACE(end.name);
        ClearRestartAfterExit();
        DialogScreen screen;
        AsyncTask* download = StartDownload(screen);
        ASSERT_NE(download, nullptr);
        ASSERT_TRUE(AnswerProgramDownload(*download, end.installed));
        if (end.installed) {
            screen.Settle();
            UI::ConfirmForm* confirm = Confirmation(screen);
            ASSERT_NE(confirm, nullptr);
            EXPECT_EQ(confirm->titleRow->title, L"下载完毕");
            // Nothing is requested before the answer.
            EXPECT_FALSE(RestartAfterExitRequested());
            EXPECT_EQ(screen.dialog.quits, 0);
            screen.Click(confirm->pack.FindView(end.pressed));
        } else {
            EXPECT_EQ(screen.TakeToast(), L"保存失败");
            screen.Settle();
        }
        EXPECT_EQ(Confirmation(screen), nullptr);
        EXPECT_EQ(RestartAfterExitRequested(), end.restartRequested);
        EXPECT_EQ(screen.dialog.quits, end.quits);
    }
}

TEST_F(UpdateRestartTest, OnlyADownloadAnswersAsOne)
{
    DialogScreen screen;
    ASSERT_NE(StartDownload(screen), nullptr);
    // An update check does not answer as a download.
    SubmitUpdateCheck("1.0.0.0", [](const UpdateCheckAnswer&) {});
    ASSERT_EQ(screen.tasks.size(), 2u);
    EXPECT_FALSE(AnswerProgramDownload(*screen.tasks[1], true));
    EXPECT_FALSE(RestartAfterExitRequested());
    EXPECT_EQ(Confirmation(screen), nullptr);
}

}  // namespace
}  // namespace Velkor::SettingsTesting
