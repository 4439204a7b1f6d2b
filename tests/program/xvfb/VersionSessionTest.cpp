// The version form in the real program on the X server that xvfb-run started for this test: a loopback web host
// (HELMWARD_WEB_HOST) serves an update manifest of a newer version with a build for this platform; real clicks on
// "设置", "关于" and "检查版本更新" ask it, and the version form stands over the screen with its note and the buttons
// "更新" and "关闭" (helmward-xvfb-version.png); "关闭" takes it away and nothing was downloaded.
#include <string>
#include <vector>

#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/XvfbSession.h"
#include "tests/program/xvfb/LoopbackWebHost.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using namespace ScreenPlaces;

constexpr const char* kNewVersion = "9.8.7.6";

class VersionSessionTest : public XvfbRunTest {
protected:
    std::vector<std::string> Environment() const override
    {
        std::vector<std::string> environment = XvfbRunTest::Environment();
        environment.push_back(webHost_.EnvironmentEntry());
        return environment;
    }

    // The manifest: a newer version, its note and a build for this platform (never fetched here).
    LoopbackWebHost webHost_{{LoopbackWebHost::UpdateManifest(
        kNewVersion, "航线编辑更顺手；潮汐图离线可用；海图显示更快。修正若干问题，提高长时间运行的稳定性。")}};
};

TEST_F(VersionSessionTest, CheckingForAnUpdateShowsTheVersionForm)
{
    StoreScreenSize("15");
    Program program(executable_, Environment());
    ASSERT_TRUE(program.Started());
    Window main = WaitForWindow(program, kMainTitle);
    ASSERT_NE(main, 0u);
    // The chart drawn, and the start's update check has asked for the manifest.
    EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
    EXPECT_TRUE(WaitFor([&] { return webHost_.Requests(PPU::kUpdateManifestPath) >= 1; }, kReportLimit))
        << "the start asked for no manifest";

    // At 0.25 mm a pixel: "设置" is the tool bar's top button; in the settings block the fourteenth row, "关于", has
    // its middle 8 + 13 × 8 + 18.8 + 4 mm down (the title, the rows above and their gaps). The about form's title band
    // (0x302038 at alpha 0xD0) runs across the top of the middle, its background (0x4B493B) beside the text.
    pace_ = ClickPace{.restX = 1200, .restY = 600};
    ASSERT_TRUE(ClickUntilChanged(kToolX, kSettingsY, kShelfLeft, 32, kShelfWidth, 400)) << "no settings block";
    ASSERT_TRUE(ClickUntil(kRowTextX, kAboutRowY, [](const std::vector<uint32_t>& screen) {
        return Near(PixelAt(screen, 440, 4), 0x3A2D3F, 0x14) && Near(PixelAt(screen, 300, 400), 0x4B493B, 0x14);
    })) << "no about form";
    EXPECT_TRUE(SettledArea(screenWidth_ / 2 - 360, 0, 720, screenHeight_).has_value())
        << "the about form kept changing";
    EXPECT_TRUE(Screenshot("helmward-xvfb-about.png"));
    // The about form (180 × 200 mm, the screen's whole height, centred): "检查版本更新" is 20 × 6 mm, its right edge
    // 5 mm inside the form's and its bottom 3 mm above it.
    const int formRight = screenWidth_ / 2 + 360;
    // Where the version form's buttons will be (see below): nothing of their colour there yet, though the check at
    // the start has asked for the manifest already.
    const int centreX = screenWidth_ / 2;
    const int top = screenHeight_ * 45 / 100 - 90;
    const int bottom = screenHeight_ * 45 / 100 + 90;
    const int left = centreX - 134;
    const int right = centreX + 134;
    EXPECT_FALSE(ColourNear(left + 20, bottom - 14, 0x504977, 3, 12));
    const size_t asked = webHost_.Requests(PPU::kUpdateManifestPath);
    ClickAt(formRight - (5 + 10) * 4, screenHeight_ - (3 + 3) * 4);
    EXPECT_TRUE(WaitFor([&] { return webHost_.Requests(PPU::kUpdateManifestPath) == asked + 1; }, kReportLimit));

    // The version form: 67 × 45 mm (268 × 180 pixels) centred at half the width and 0.45 of the height, its grey
    // background (0xD0808080 over the screen) above the note's bottom band of two buttons 7 mm high, "更新" and
    // "关闭" side by side in 0xE8774950 (the word 0xAABBGGRR: red 0x50, green 0x49, blue 0x77).
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::vector<uint32_t> screen = CaptureScreen();
            return ColourNear(screen, left + 20, bottom - 14, 0x504977, 3, 30) &&
                   ColourNear(screen, right - 20, bottom - 14, 0x504977, 3, 30);
        },
        kReportLimit))
        << "no version form with its buttons";
    EXPECT_TRUE(SettledArea(left, top, right - left, bottom - top).has_value()) << "the version form kept changing";
    EXPECT_TRUE(Screenshot("helmward-xvfb-version.png"));
    EXPECT_TRUE(ColourNear(left + 8, bottom - 60, 0x808080, 2, 40)) << "the form's background";
    EXPECT_TRUE(ColourNear(right - 8, bottom - 60, 0x808080, 2, 40)) << "the form's background";
    EXPECT_TRUE(ColourNear(left + 20, bottom - 14, 0x504977, 3, 30)) << "the left button";
    EXPECT_TRUE(ColourNear(right - 20, bottom - 14, 0x504977, 3, 30)) << "the right button";
    EXPECT_FALSE(ColourNear(left - 30, top + 60, 0x808080, 0, 6)) << "the form ends at its left edge";

    // "关闭" (the right button) closes the form; nothing was downloaded.
    const uint32_t buttonBefore = ScreenPixel(right - 20, bottom - 14);
    ClickAt(right - 40, bottom - 14);
    EXPECT_TRUE(
        WaitFor([&] { return ScreenPixel(right - 20, bottom - 14) != buttonBefore; }, std::chrono::seconds(20)));
    EXPECT_EQ(webHost_.Requests(kServedBuildPath), 0u);
    EXPECT_EQ(webHost_.Requests(PPU::kUpdateManifestPath), asked + 1);

    EndProgram(program);
}

}  // namespace
}  // namespace Velkor
