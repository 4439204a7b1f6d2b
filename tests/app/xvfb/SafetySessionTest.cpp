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
    // The tool shelf once it stands still.
    std::vector<uint32_t> SettledShelf()
    {
        const std::optional<std::vector<uint32_t>> screen = SettledArea(kShelfLeft, 32, kShelfWidth, 400);
        EXPECT_TRUE(screen.has_value()) << "the tool shelf kept changing";
        return screen.has_value() ? *screen : CaptureScreen();
    }
    // Once the program has drawn its chart: opens the settings block (clicked again while a busy start-up swallowed
    // the click), then the ship display page and the safety page; the screen once the page stands still.
    std::vector<uint32_t> OpenSafetyPage(Program& program)
    {
        EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
        pace_ = ClickPace{.restX = 900, .restY = 650};
        EXPECT_TRUE(ClickUntil(kToolX, kSettingsY, [](const std::vector<uint32_t>& screen) {
            return IsActiveMark(PixelAt(screen, kMarkX, kCancelRowY));
        })) << "the settings block did not open";
        EXPECT_TRUE(ClickUntilChanged(kRowTextX, kShipsRowY, kShelfLeft, 32, kShelfWidth, 400))
            << "no ship display page";
        EXPECT_TRUE(ClickUntilChanged(kRowTextX, kSafetyRowY, kShelfLeft, 32, kShelfWidth, 400)) << "no safety page";
        return SettledShelf();
    }
    // Whether the input form stands over the page: its background at its bottom left.
    static bool FormShown(const std::vector<uint32_t>& screen)
    {
        return Near(PixelAt(screen, kInputLeft + 6, kInputBottom - 6), 0x4B493B, 0x14);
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
        const std::vector<uint32_t> fresh = OpenSafetyPage(program);

        ASSERT_TRUE(ClickUntil(kRowTextX, kDcpaRowY, [](const std::vector<uint32_t>& screen) {
            return FormShown(screen);
        })) << "no DCPA form";
        TypeInto(kFieldX, kInputFieldY, "20000");
        // Refused: the field loses the text and the form stays over the page.
        const std::vector<uint32_t> typed = CaptureScreen();
        ClickAt(kOkX, kInputOkY);
        MovePointer(pace_.restX, pace_.restY);
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::vector<uint32_t> now = CaptureScreen();
                return StronglyChanged(typed, now, kInputLeft + 100, kInputFieldY - 12, 150, 24) > 0 && FormShown(now);
            },
            kReportLimit))
            << "the refused DCPA stayed in the field, or the form went";
        EXPECT_EQ(StoredValue("DCPA"), "(none)");

        TypeInto(kFieldX, kInputFieldY, "1000");
        ClickAt(kOkX, kInputOkY);
        MovePointer(pace_.restX, pace_.restY);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("DCPA") == "1000.000000"; }, kReportLimit)) << StoredValue("DCPA");
        EXPECT_TRUE(WaitFor([&] { return !FormShown(CaptureScreen()); }, kReportLimit)) << "the DCPA form stayed";
        const std::vector<uint32_t> committed = SettledShelf();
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
        const std::vector<uint32_t> again = OpenSafetyPage(program);
        EXPECT_TRUE(Screenshot("helmward-xvfb-safety-restarted.png"));
        EXPECT_EQ(DcpaRow(again), committedRow) << "the DCPA row differs after the restart";
        EXPECT_EQ(StoredValue("DCPA"), "1000.000000");
        EndProgram(program);
    }
}

}  // namespace
}  // namespace Velkor
