// The safety settings page in the real program on the X server that xvfb-run started for this test: real clicks
// open "设置", its "船舶设置" and there "安全设置", then the DCPA row; real keys type a limit beyond ten miles, which
// the editor refuses, then 1000, which it takes: the store holds the metres and the row shows the miles. After a
// restart the page shows the same row again. Screenshots: helmward-xvfb-safety.png and
// helmward-xvfb-safety-restarted.png in the build folder.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/XvfbSession.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel: the tool bar's "设置" is its top button (10 × 10 mm); the tool shelf, 60 mm wide, stands right
// of the 10 mm tool bar. In the settings block the title row is 8 mm and every row 8 mm below its gap (0.2 mm within
// a group, 2 mm between groups): on the main menu "船舶设置" is the seventh row (250 to 282 pixels), on the ship
// display page "安全设置" the eighth (284 to 316), on the safety page "DCPA" the fourth (138 to 170).
// The input form (67 × 32 mm) centred at half the width and 45 % of the height: its field right of the hint, 4 mm
// under the 8 mm title; "确定" 4 mm under the field, left of "取消".
constexpr int kFieldX = kInputLeft + 175;
constexpr int kOkX = kInputLeft + 171;

// The active source's mark 0xFFFBC150 (red 0x50, green 0xC1, blue 0xFB).
bool IsActiveMark(uint32_t pixel)
{
    return Near(pixel, 0x50C1FB, 0x18);
}

class SafetySessionTest : public XvfbRunTest {
protected:
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
    }
    // The DCPA row's pixels (label and value).
    std::vector<uint32_t> DcpaRow(const std::vector<uint32_t>& screen) const
    {
        std::vector<uint32_t> area;
        for (int y = kDcpaTop; y < kDcpaBottom; ++y) {
            for (int x = kShelfLeft; x < kShelfRight; ++x) {
                area.push_back(At(screen, x, y));
            }
        }
        return area;
    }
    // Clicks, moves the pointer off the panels and waits until the screen settles.
    std::vector<uint32_t> ClickAndSettle(int x, int y)
    {
        ClickAt(x, y);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), 900, 650, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(600ms);
        return SettledScreen(20s);
    }
    // Opens the settings block (clicked again while the busy start-up swallowed the click), then the ship display
    // page and the safety page.
    std::vector<uint32_t> OpenSafetyPage()
    {
        std::vector<uint32_t> screen;
        const bool opened = WaitFor(
            [&] {
                screen = ClickAndSettle(kToolX, kSettingsY);
                return IsActiveMark(At(screen, kMarkX, kCancelRowY));
            },
            60s);
        EXPECT_TRUE(opened) << "the settings block did not open";
        const std::vector<uint32_t> ships = ClickAndSettle(kRowTextX, kShipsRowY);
        EXPECT_NE(ships, screen) << "no ship display page";
        const std::vector<uint32_t> safety = ClickAndSettle(kRowTextX, kSafetyRowY);
        EXPECT_NE(safety, ships) << "no safety page";
        return safety;
    }
    void TypeDigits(const std::string& text)
    {
        for (char c : text) {
            PressKey(static_cast<KeySym>(XK_0 + (c - '0')));
        }
        XSync(display_, False);
        std::this_thread::sleep_for(300ms);
    }
    void StoreStartSettings()
    {
        fs::create_directories(work_ / "Velkor.Pilot");
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        for (const auto& [key, value] : {std::pair<const char*, const char*>{"ScreenSize", "15"},
                                         {"Agreement", "1"},
                                         {"PosDev", "0"},
                                         {"AisEnabled", "0"}}) {
            ASSERT_TRUE(store.Set(key, value)) << key;
        }
    }
};

TEST_F(SafetySessionTest, ADcpaTypedWithRealKeysIsRefusedBeyondTenMilesTakenWithinAndShownAfterARestart)
{
    StoreStartSettings();
    std::vector<uint32_t> committedRow;
    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(MainWindowShown(program));
        const std::vector<uint32_t> fresh = OpenSafetyPage();

        ClickAndSettle(kRowTextX, kDcpaRowY);
        ClickAndSettle(kFieldX, kInputFieldY);
        TypeDigits("20000");
        const std::vector<uint32_t> refused = ClickAndSettle(kOkX, kInputOkY);
        EXPECT_EQ(StoredValue("DCPA"), "(none)");
        // The form stays over the page.
        EXPECT_NE(refused, fresh);

        ClickAndSettle(kFieldX, kInputFieldY);
        TypeDigits("1000");
        const std::vector<uint32_t> committed = ClickAndSettle(kOkX, kInputOkY);
        EXPECT_EQ(StoredValue("DCPA"), "1000.000000");
        committedRow = DcpaRow(committed);
        // "800.0m" became "0.54nm".
        EXPECT_NE(committedRow, DcpaRow(fresh));
        EXPECT_TRUE(Screenshot("helmward-xvfb-safety.png"));
        EndProgram(program);
    }
    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(WaitFor([&] { return FindWindow(kMainTitle) != 0 || !program.Running(); }, kStartLimit));
        const std::vector<uint32_t> again = OpenSafetyPage();
        EXPECT_TRUE(Screenshot("helmward-xvfb-safety-restarted.png"));
        EXPECT_EQ(DcpaRow(again), committedRow) << "the DCPA row differs after the restart";
        EXPECT_EQ(StoredValue("DCPA"), "1000.000000");
        EndProgram(program);
    }
}

}  // namespace
}  // namespace Velkor
