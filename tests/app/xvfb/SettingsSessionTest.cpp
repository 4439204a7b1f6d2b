// The settings block in the real program on the X server that xvfb-run started for this test: the program starts
// without a position source; real clicks open "设置" and its "WIFI设备" form, real keys type 127.0.0.1 and the
// loopback port on which the replay tool serves the crossing recording, and "确定" saves them: the row turns the
// active source, the settings store holds the source and the connection block shows the connection. After a restart
// the network source is still the active one. Screenshots: helmward-xvfb-settings.png and
// helmward-xvfb-settings-restarted.png in the build folder.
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

// At 0.25 mm per pixel: the tool bar's "设置" is its top button (10 × 10 mm); the tool shelf, 60 mm wide, stands
// right of the 10 mm tool bar; in the settings block the title row is 8 mm, "取消定位" the next 8 mm and "WIFI设备"
// 8 mm below a 0.2 mm gap, each with its 1 mm mark at the left. The network form (60 × 38 mm) is centred at half the
// width and 45 % of the height: its fields 18 mm from its left, 3 mm under the 8 mm title and 3 mm apart, 6 mm high;
// "确定" 24.5 to 36 mm from its right edge, 3 mm under the second field.
constexpr int kFormLeft = 640 - 120;
constexpr int kFormTop = 360 - 76;
constexpr int kFieldX = kFormLeft + 150;
constexpr int kHostFieldY = kFormTop + 32 + 12 + 12;
constexpr int kPortFieldY = kHostFieldY + 36;
constexpr int kOkX = kFormLeft + 240 - 66 - 8 - 23;
constexpr int kOkY = kPortFieldY + 12 + 12 + 12;

int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// The active source's mark 0xFFFBC150 (red 0x50, green 0xC1, blue 0xFB).
bool IsActiveMark(uint32_t pixel)
{
    return std::abs(Channel(pixel, 16) - 0x50) < 0x18 && std::abs(Channel(pixel, 8) - 0xC1) < 0x18 &&
           std::abs(Channel(pixel, 0) - 0xFB) < 0x18;
}

// The other sources' mark 0xFF1E1E80 (red 0x80, green and blue 0x1E).
bool IsInactiveMark(uint32_t pixel)
{
    return std::abs(Channel(pixel, 16) - 0x80) < 0x18 && std::abs(Channel(pixel, 8) - 0x1E) < 0x18 &&
           std::abs(Channel(pixel, 0) - 0x1E) < 0x18;
}

class SettingsSessionTest : public XvfbRunTest {
protected:
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
    }
    std::vector<uint32_t> BlockArea(const std::vector<uint32_t>& screen) const
    {
        std::vector<uint32_t> area;
        for (int y = kInfoTop; y < kConnectionBlockBottom; y += 2) {
            for (int x = kInfoLeft; x < screenWidth_; x += 2) {
                area.push_back(At(screen, x, y));
            }
        }
        return area;
    }
    // Once the program has drawn its chart: opens the settings block (clicked again while a busy start-up swallowed
    // the click); the screen once the block stands still.
    std::vector<uint32_t> OpenSettings(Program& program)
    {
        EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
        pace_ = ClickPace{.restX = 900, .restY = 600};
        EXPECT_TRUE(ClickUntil(kToolX, kSettingsY, [](const std::vector<uint32_t>& screen) {
            return IsActiveMark(PixelAt(screen, kMarkX, kCancelRowY)) ||
                   IsActiveMark(PixelAt(screen, kMarkX, kWifiRowY));
        })) << "the settings block did not open";
        const std::optional<std::vector<uint32_t>> settled = SettledArea(kShelfLeft, 32, kShelfWidth, 400);
        EXPECT_TRUE(settled.has_value()) << "the settings block kept changing";
        return settled.has_value() ? *settled : CaptureScreen();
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

TEST_F(SettingsSessionTest, TheNetworkSourceTypedInTheFormBecomesActiveAndStaysAfterARestart)
{
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    StoreStartSettings();
    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(MainWindowShown(program));
        const std::vector<uint32_t> opened = OpenSettings(program);
        ASSERT_TRUE(IsActiveMark(At(opened, kMarkX, kCancelRowY)));
        EXPECT_TRUE(IsInactiveMark(At(opened, kMarkX, kWifiRowY)));

        // The network form: its background at its bottom left.
        ASSERT_TRUE(ClickUntil(kRowTextX, kWifiRowY, [](const std::vector<uint32_t>& screen) {
            return Near(PixelAt(screen, kFormLeft + 6, kFormTop + 152 - 6), 0x4B493B, 0x14);
        })) << "no network form";
        TypeInto(kFieldX, kHostFieldY, "127.0.0.1");
        TypeInto(kFieldX, kPortFieldY, *port);
        ClickAt(kOkX, kOkY);
        MovePointer(pace_.restX, pace_.restY);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("PosDev") == "1"; }, kReportLimit)) << StoredValue("PosDev");
        std::vector<uint32_t> saved;
        EXPECT_TRUE(WaitFor(
            [&] {
                saved = CaptureScreen();
                return IsActiveMark(At(saved, kMarkX, kWifiRowY)) && IsInactiveMark(At(saved, kMarkX, kCancelRowY));
            },
            kReportLimit))
            << "the network source's mark did not become the active one";
        EXPECT_EQ(StoredValue("WifiHost"), "127.0.0.1");
        EXPECT_EQ(StoredValue("WifiPort"), *port);
        // The connection block changes as the source connects and its fixes arrive: compared with the block before
        // the source was saved, since on a quick connection it has changed already when the form closes.
        EXPECT_TRUE(WaitFor([&] { return BlockArea(CaptureScreen()) != BlockArea(opened); }, kReportLimit))
            << "the connection block did not change after the source was saved";
        // The sailing block under it shows the fixes' course and speed.
        EXPECT_TRUE(WaitFor(
            [&] { return MeanChange(opened, CaptureScreen(), kInfoLeft, kConnectionBlockBottom, 200, 140) > 1.0; },
            kReportLimit))
            << "no fixes arrived from the source";
        EXPECT_TRUE(Screenshot("helmward-xvfb-settings.png"));
        EndProgram(program);
    }
    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(WaitFor([&] { return FindWindow(kMainTitle) != 0 || !program.Running(); }, kStartLimit));
        const std::vector<uint32_t> again = OpenSettings(program);
        EXPECT_TRUE(Screenshot("helmward-xvfb-settings-restarted.png"));
        EXPECT_TRUE(IsActiveMark(At(again, kMarkX, kWifiRowY)));
        EXPECT_TRUE(IsInactiveMark(At(again, kMarkX, kCancelRowY)));
        EndProgram(program);
    }
    replay->Signal(SIGTERM);
    replay->WaitForExit(10s);
}

}  // namespace
}  // namespace Velkor
