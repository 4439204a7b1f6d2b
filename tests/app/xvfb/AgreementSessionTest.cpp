// The user agreement and the panel form in the real program: the first start shows the agreement over the main
// screen (helmward-xvfb-agreement.png); a real click on "同意" takes it away and stores the agreement, and the next
// start shows the main screen without it (helmward-xvfb-agreement-taken.png); "拒绝" ends the program with status 0.
// With the agreement taken, the panel
// form opened from the settings block switches the cursor block off (helmward-xvfb-panel-form.png).
#include "tests/app/xvfb/XvfbSession.h"

namespace Velkor {
namespace {

using namespace XvfbSession;

class AgreementSessionTest : public XvfbRunTest {
protected:
    // The screen size only: the agreement has not been taken.
    void StoreScreenSizeOnly()
    {
        fs::create_directories(work_ / "Velkor.Pilot");
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        ASSERT_TRUE(store.Set("ScreenSize", "15"));
    }

    // Waits for the agreement form: 180 × 200 units at 0.25 mm a pixel is 720 pixels wide and the whole 800 high,
    // centred; its title row lies across the middle column at the top and its text below.
    bool AgreementShown()
    {
        return WaitFor(
            [&] {
                const uint32_t title = ScreenPixel(screenWidth_ / 2 - 200, 4);
                return title != 0 && title != ScreenPixel(screenWidth_ / 2 - 200, screenHeight_ / 2) &&
                       !MiddleColumnIsChart();
            },
            kReportLimit);
    }

    // The middle column shows the chart from top to bottom: nothing stands over the screen's middle.
    bool MiddleColumnIsChart()
    {
        const uint32_t chart = ScreenPixel(screenWidth_ / 2, screenHeight_ / 2);
        return chart != 0 && ScreenPixel(screenWidth_ / 2, 0) == chart &&
               ScreenPixel(screenWidth_ / 2, screenHeight_ - 1) == chart;
    }
};

TEST_F(AgreementSessionTest, TheFirstStartShowsTheAgreementUntilItIsAccepted)
{
    StoreScreenSizeOnly();
    {
        Program program(executable_, Environment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(WaitForWindow(program, kMainTitle), 0u);
        EXPECT_TRUE(AgreementShown());
        EXPECT_TRUE(Screenshot("helmward-xvfb-agreement.png"));
        // "同意": 20 × 6 units, its right edge 3 units left of "拒绝", whose right edge is 5 units inside the form's;
        // its bottom 3 units above the form's.
        const int formRight = screenWidth_ / 2 + 360;
        const int agreeX = formRight - (5 + 20 + 3 + 10) * 4;
        const int agreeY = screenHeight_ - (3 + 3) * 4;
        ClickAt(agreeX, agreeY);
        EXPECT_TRUE(WaitFor([&] { return MiddleColumnIsChart(); }, std::chrono::seconds(30)));
        EndProgram(program);
    }
    EXPECT_EQ(StoredValue("Agreement"), "1");

    Program again(executable_, Environment());
    ASSERT_TRUE(again.Started());
    ASSERT_NE(WaitForWindow(again, kMainTitle), 0u);
    // The screen build, which would show the agreement, comes before the first chart is drawn.
    EXPECT_TRUE(WaitForChartsAfter(again, 0, 1).has_value()) << "no chart drawn";
    EXPECT_TRUE(WaitFor([&] { return MiddleColumnIsChart(); }, kReportLimit));
    EXPECT_TRUE(Screenshot("helmward-xvfb-agreement-taken.png"));
    EndProgram(again);
}

// "拒绝" at the agreement ends the program as asked: status 0, the agreement not stored, so that the next start shows
// it again. One click, made as soon as the form shows: the form is drawn whole in one paint, so its buttons stand
// where the click lands, and the click comes while the window's focus, taken as it was shown, still waits to be read
// with it (a click that came so was once dropped as one that only brought the window forward).
TEST_F(AgreementSessionTest, RefusingTheAgreementEndsTheProgramWithZero)
{
    StoreScreenSizeOnly();
    Program program(executable_, Environment());
    ASSERT_TRUE(program.Started());
    ASSERT_NE(WaitForWindow(program, kMainTitle), 0u);
    ASSERT_TRUE(AgreementShown());
    // "拒绝": 20 × 6 units, its right edge 5 units inside the form's, its bottom 3 units above the form's.
    const int formRight = screenWidth_ / 2 + 360;
    ClickAt(formRight - (5 + 10) * 4, screenHeight_ - (3 + 3) * 4);
    EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0)) << "the first click on \"拒绝\" was not taken";
    EXPECT_EQ(StoredValue("Agreement"), "(none)");
}

// With the agreement taken: "设置", then "面板设置" (the main menu's twelfth row), the form's list dragged up to its
// end with the real pointer, and a real click on "光标" switches the cursor block off; the stored layout keeps the
// cursor hidden (helmward-xvfb-panel-form.png).
TEST_F(AgreementSessionTest, ThePanelFormSwitchesTheCursorBlockOff)
{
    StoreScreenSize("15");
    Program program(executable_, Environment());
    ASSERT_TRUE(program.Started());
    ASSERT_NE(WaitForWindow(program, kMainTitle), 0u);
    ASSERT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
    ASSERT_TRUE(WaitFor([&] { return MiddleColumnIsChart(); }, kReportLimit));
    // At 0.25 mm a pixel: "设置" is the tool bar's top button; in the settings block the twelfth row's middle lies
    // 8 + 11 × 8 + 14.8 + 4 mm down (the title, the rows above and their gaps). The form (60 × 57 mm, centred at
    // half the width and 45 % of the height) spans 246 to 474 down, its title band (0x302038 at alpha 0xD0) at the
    // top.
    ASSERT_TRUE(ClickUntilChanged(20, 20, 40, 32, 240, 400)) << "no settings block";
    ASSERT_TRUE(SettledArea(40, 32, 240, 480).has_value()) << "the settings block kept moving";
    ASSERT_TRUE(ClickUntil(160, 459, [](const std::vector<uint32_t>& screen) {
        return Near(PixelAt(screen, 530, 262), 0x3A2D3F, 0x14);
    })) << "no panel form";
    // Its list is dragged up so that its last row, "光标", ends at the form's bottom.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), 600, 440, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    for (int y = 440; y >= 300; y -= 10) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), 600, y, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    ASSERT_TRUE(SettledArea(520, 246, 240, 228).has_value()) << "the panel list kept moving";
    EXPECT_TRUE(Screenshot("helmward-xvfb-panel-form-scrolled.png"));
    // Every switch of the form stores the layout at once.
    const std::string cursorOff =
        R"({"panels":[{"panel":0,"visible":true},{"panel":1,"visible":true},{"panel":2,"visible":true},)"
        R"({"panel":3,"visible":true},{"panel":4,"visible":true},{"panel":6,"visible":true},)"
        R"({"panel":7,"visible":false}],"version":"1.4"})";
    ClickAt(600, 474 - 16);
    EXPECT_TRUE(WaitFor([&] { return StoredValue("PannelSetting") == cursorOff; }, kReportLimit))
        << StoredValue("PannelSetting");
    EXPECT_TRUE(SettledArea(520, 246, 240, 228).has_value()) << "the panel form kept changing";
    EXPECT_TRUE(Screenshot("helmward-xvfb-panel-form.png"));
    EndProgram(program);
    EXPECT_EQ(StoredValue("PannelSetting"), cursorOff);
}

}  // namespace
}  // namespace Velkor
