// The about form's update check against a loopback web host serving the manifest: the check runs on a worker of the
// program's task manager, and its answer, taken on the polling thread, opens the version form with "更新" only when
// the manifest names a build for this platform, or shows the answer's toast.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/UpdateManifest.h"
#include "tests/panels/settings/DialogScreen.h"
#include "tests/panels/settings/ManifestHost.h"
#include "ui/TextView.h"

namespace Velkor::SettingsTesting {
namespace {

using nlohmann::json;

class VersionCheckThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tasks go to the program's task manager.
        DialogTaskSubmitter() = nullptr;
        SetToastFunction([this](uiRootPack*, std::string_view text) { toasts.emplace_back(text); });
    }
    void TearDown() override { SetToastFunction(nullptr); }

    // The about form's "检查版本更新" (its tap is the about form's tests'): the check the dialogs' services installed,
    // run with the program's version until its answer has arrived. No clock moves and no text is measured while the
    // worker runs.
    void CheckVersion()
    {
        ASSERT_TRUE(static_cast<bool>(UI::AboutForm::CheckVersionHook()));
        UI::AboutForm::CheckVersionHook()(PPU::GetProgramVersion());
        ASSERT_TRUE(PollProgramTasksUntilIdle());
        screen.host->root.Layout();
    }

    UI::VersionForm* Shown() { return screen.TopForm<UI::VersionForm>(UI::VersionForm::kFormId); }

    DialogScreen screen;
    std::vector<std::string> toasts;
};

TEST_F(VersionCheckThreadsTest, ANewVersionWithThisPlatformsBuildOffersTheUpdate)
{
    const json manifest = {
        {"version", "99.0.0.0"},
        {"note", "新版本改进了会遇报警。"},
        {"builds", {{ManifestPlatformName(), {{"host", "127.0.0.1"}, {"path", "/builds/helmward"}}}}}};
    ManifestHost host(manifest.dump());
    CheckVersion();
    EXPECT_EQ(host.Requests(), 1u);
    EXPECT_EQ(host.FirstTarget(), "/download/vurevadi64.json");
    UI::VersionForm* form = Shown();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->note, L"新版本改进了会遇报警。");
    EXPECT_NE(form->updateButton, nullptr);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(VersionCheckThreadsTest, AManifestWithoutThisPlatformsBuildShowsNoUpdate)
{
    const json manifest = {{"version", "99.0.0.0"}, {"note", "只有其他平台的版本。"},
                           {"host", "127.0.0.1"}, {"path", "/other"}};
    ManifestHost host(manifest.dump());
    CheckVersion();
    UI::VersionForm* form = Shown();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->updateButton, nullptr);
    EXPECT_NEAR(form->closeButton->frame.Width(), form->pack.rootGroup.frame.Width(), 0.5f);
}

TEST_F(VersionCheckThreadsTest, TheRunningVersionGivesTheUpToDateToast)
{
    ManifestHost host(json{{"version", PPU::GetProgramVersion()}, {"note", "n"}}.dump());
    CheckVersion();
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(toasts, (std::vector<std::string>{"已经是最新版本"}));
}

}  // namespace
}  // namespace Velkor::SettingsTesting
