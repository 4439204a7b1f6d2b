// The main menu's "重置数据": what it clears and keeps in a temporary working folder, and its wait for a running
// storage task, during which the screen keeps its timer and its paint.
#include <string>

#include <gtest/gtest.h>

#include "panels/settings/SpaceActions.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/settings/ResetSpaceFixture.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "ui/ConfirmForm.h"

namespace Velkor {
namespace {

using SettingsTesting::ResetSpaceFixture;
using SettingsTesting::SettingsScreen;

UI::ConfirmForm* ResetConfirmation(SettingsScreen& s)
{
    s.ClickRow(UI::MainMenuRow::kResetData);
    return dynamic_cast<UI::ConfirmForm*>(s.host->root.FindView(UI::ConfirmForm::kFormId));
}

TEST(SettingsResetTest, ResetClearsTheCloudDataAndKeepsTheUserFolderCancelDoesNothing)
{
    SettingsScreen s;
    s.Open();
    s.Relayout();
    ResetSpaceFixture space(s.temp.Join(""));
    UI::ConfirmForm* confirm = ResetConfirmation(s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->titleRow->title, L"重置数据");
    s.Click(confirm->pack.FindView(UI::ConfirmForm::kCancelId));
    EXPECT_TRUE(space.DataFileExists());
    EXPECT_EQ(space.SharedRouteCount(), 1u);
    EXPECT_EQ(space.NoticeCount(), 1u);
    EXPECT_EQ(space.CorrectionCount(), 1u);

    confirm = ResetConfirmation(s);
    ASSERT_NE(confirm, nullptr);
    s.Click(confirm->pack.FindView(UI::ConfirmForm::kOkId));
    EXPECT_FALSE(DataResetPending());
    EXPECT_FALSE(space.DataFileExists());
    EXPECT_TRUE(space.UserFileExists());
    EXPECT_EQ(space.SharedRouteCount(), 0u);
    EXPECT_EQ(space.StoredFileList(), "");
    EXPECT_EQ(space.NoticeCount(), 0u);
    EXPECT_EQ(space.CorrectionCount(), 0u);
}

TEST(SettingsResetThreadsTest, ResetWaitsForARunningTaskWhileTheScreenKeepsPainting)
{
    SettingsScreen s;
    s.Open();
    s.Relayout();
    ResetSpaceFixture space(s.temp.Join(""));
    space.HoldTask();
    UI::ConfirmForm* confirm = ResetConfirmation(s);
    ASSERT_NE(confirm, nullptr);
    s.Click(confirm->pack.FindView(UI::ConfirmForm::kOkId));
    // The stores are cleared at once; the space waits for its task without holding the UI thread.
    EXPECT_TRUE(DataResetPending());
    EXPECT_EQ(space.SharedRouteCount(), 0u);
    EXPECT_EQ(space.NoticeCount(), 0u);
    EXPECT_EQ(space.CorrectionCount(), 0u);
    EXPECT_TRUE(space.DataFileExists());
    s.Wait(2500);
    RecordingCanvas rc(1280, 800);
    s.host->Paint(&rc.Canvas());
    EXPECT_FALSE(rc.Log().Records().empty());
    EXPECT_TRUE(DataResetPending());
    EXPECT_TRUE(space.DataFileExists());

    space.ReleaseTask();
    s.Wait(2500);
    EXPECT_FALSE(DataResetPending());
    EXPECT_FALSE(space.DataFileExists());
    EXPECT_TRUE(space.UserFileExists());
}

}  // namespace
}  // namespace Velkor
