// The start as a pilot meets it on the bridge: the receiver is already sending (the replay tool serves the crossing
// recording on a loopback port before the program starts, the network position source reads it) and today's
// history day file is damaged. The first fixes find it (the recorder moves it aside and says so), and a moment later
// the start's own update check fails without the network. Both messages reach the screen, each in a frame of its
// own, the day file's first or second as they come; the screen shows the day file's toast
// (helmward-xvfb-start-toasts.png) where the screen without a toast shows none. And a start with three of the
// pilot's list files damaged: the pilot taps the notice button while their toast shows; the reply ("没有航行通告")
// shows at once (helmward-xvfb-start-toast-tap.png) and the files' toast it cut short shows again after it.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/app/xvfb/XvfbSession.h"

namespace Velkor {
namespace {

using namespace XvfbSession;

constexpr const char* kUpdateCheckFailed = "toast shown 网络断开，无法获取版本信息";
constexpr const char* kToastHidden = "toast hidden";
// The toast's box on the sessions' 15-inch 1280 × 800 screen: its bottom edge 12 mm above the screen's bottom, its
// text 2.8 mm high with 1.5 mm around it, centred; a strip across its middle.
constexpr int kToastStripLeft = 560;
constexpr int kToastStripTop = 732;
constexpr int kToastStripWidth = 160;
constexpr int kToastStripHeight = 14;
// The other tools' notice button, between the ruler's and the boarding button, 8 mm apart.
constexpr int kNoticeX = ScreenPlaces::kOtherToolsX;
constexpr int kNoticeY = ScreenPlaces::kRulerY + 32;
constexpr const char* kNoNoticesShown = "toast shown 没有航行通告";
constexpr int kReplyStripWidth = 60;

// The name of the local day's history file ("20260101") some seconds from now.
std::string DayName(int secondsFromNow)
{
    const std::time_t when = std::time(nullptr) + secondsFromNow;
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// The lines, each indented on a line of its own.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

class StartToastsSessionTest : public XvfbRunTest {
protected:
    // The run's "toast" reports in their order.
    std::vector<std::string> ToastReports(Program& program) const
    {
        std::vector<std::string> toasts;
        for (const std::string& line : Reports().RunLines(program.Pid())) {
            if (line.rfind("toast ", 0) == 0) {
                toasts.push_back(line);
            }
        }
        return toasts;
    }

    // The screen while the last toast the run reported is the one whose report starts with `shown`: captured between
    // two looks at the reports that find the same toast reports, the last of them that one. Nothing at the limit.
    std::optional<std::vector<uint32_t>> ScreenWithToast(Program& program, const std::string& shown)
    {
        std::optional<std::vector<uint32_t>> screen;
        WaitFor(
            [&] {
                const std::vector<std::string> before = ToastReports(program);
                if (before.empty() || before.back().rfind(shown, 0) != 0) {
                    return !program.Running();
                }
                std::vector<uint32_t> pixels = CaptureScreen();
                if (ToastReports(program) == before) {
                    screen = std::move(pixels);
                    return true;
                }
                return !program.Running();
            },
            kReportLimit);
        return screen;
    }

    // How many pixels of the strip across the toast are its dark box (every channel below 0x70); the strip is as wide
    // as `width` around the screen's middle.
    int DarkInStrip(const std::vector<uint32_t>& screen, int width = kToastStripWidth) const
    {
        return PixelsWhere(screen, kToastStripLeft + (kToastStripWidth - width) / 2, kToastStripTop, width,
                           kToastStripHeight, [](uint32_t pixel) {
                               return Channel(pixel, 16) < 0x70 && Channel(pixel, 8) < 0x70 && Channel(pixel, 0) < 0x70;
                           });
    }
};

TEST_F(StartToastsSessionTest, ADamagedDayFileFoundAsTheFixesComeIsShownBesideTheStartsOtherMessages)
{
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    StoreCrossingSettings(*port, kCrosserLongitude, kCrosserLatitude, "40000.000000");
    // Today's day file damaged (and tomorrow's, for a start just before midnight).
    const fs::path history = work_ / "Velkor.Pilot" / "hisdb";
    fs::create_directories(history);
    const std::string today = DayName(0);
    for (const std::string& day : {today, DayName(120)}) {
        std::ofstream(history / (day + ".hdb"), std::ios::binary) << "not a history file: damaged on the disk";
    }

    Program program(executable_, Environment());
    ASSERT_TRUE(program.Started());
    const std::string dayToast = "toast shown " + today + ".hdb ";
    const std::optional<std::vector<uint32_t>> withToast = ScreenWithToast(program, dayToast);
    ASSERT_TRUE(withToast.has_value()) << "the day file's toast never showed; the run's toasts:\n"
                                       << Lines(ToastReports(program));
    EXPECT_TRUE(WritePng(*withToast, screenWidth_, screenHeight_, "helmward-xvfb-start-toasts.png"));
    // The start's other message is shown too, before or after it.
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::vector<std::string> toasts = ToastReports(program);
            return std::find(toasts.begin(), toasts.end(), kUpdateCheckFailed) != toasts.end() || !program.Running();
        },
        kReportLimit))
        << "the update check's toast never showed";
    // Once every toast has had its time the screen shows none where the day file's was.
    const std::optional<std::vector<uint32_t>> withoutToast = ScreenWithToast(program, kToastHidden);
    ASSERT_TRUE(withoutToast.has_value()) << "the toasts never went";
    const int strip = kToastStripWidth * kToastStripHeight;
    EXPECT_GT(DarkInStrip(*withToast), strip / 2);
    EXPECT_LT(DarkInStrip(*withoutToast), strip / 10);

    const std::vector<std::string> toasts = ToastReports(program);
    size_t dayToasts = 0;
    for (const std::string& toast : toasts) {
        dayToasts += toast.rfind(dayToast, 0) == 0 ? 1u : 0u;
    }
    EXPECT_EQ(dayToasts, 1u);
    EndWithReplay(program, replay);
}

// Whether the report shows the toast naming the three damaged list files.
bool ListFilesToast(const std::string& report)
{
    return report.rfind("toast shown ", 0) == 0 && report.find("usermark.lst") != std::string::npos &&
           report.find("localRoute.lst") != std::string::npos && report.find("UserTool.lst") != std::string::npos &&
           report.size() >= std::string_view("读取失败").size() &&
           report.compare(report.size() - std::string_view("读取失败").size(), std::string::npos, "读取失败") == 0;
}

TEST_F(StartToastsSessionTest, ATapWhileTheStartsMessageShowsIsAnsweredAtOnceAndTheMessageShowsAgain)
{
    StoreScreenSize("15");
    const fs::path user = work_ / "Velkor.Pilot" / "userdb";
    fs::create_directories(user);
    for (const char* name : {"usermark.lst", "localRoute.lst", "UserTool.lst"}) {
        std::ofstream(user / name, std::ios::binary) << "not a list file: damaged on the disk";
    }

    Program program(executable_, Environment());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<std::string> toasts = ToastReports(program);
            return (!toasts.empty() && ListFilesToast(toasts.back())) || !program.Running();
        },
        kReportLimit))
        << "the list files' toast never showed; the run's toasts:\n"
        << Lines(ToastReports(program));
    // The tap, while the files' toast shows (made again, within a bound, if the busy program let it pass).
    bool replied = false;
    for (int attempt = 0; attempt < 4 && !replied; ++attempt) {
        ClickAt(kNoticeX, kNoticeY);
        MovePointer(1200, 600);
        replied = WaitFor(
            [&] {
                const std::vector<std::string> toasts = ToastReports(program);
                return std::find(toasts.begin(), toasts.end(), kNoNoticesShown) != toasts.end() || !program.Running();
            },
            std::chrono::seconds(5));
    }
    const std::optional<std::vector<uint32_t>> withReply = ScreenWithToast(program, kNoNoticesShown);
    ASSERT_TRUE(withReply.has_value()) << "the tap's reply never showed; the run's toasts:\n"
                                       << Lines(ToastReports(program));
    EXPECT_TRUE(WritePng(*withReply, screenWidth_, screenHeight_, "helmward-xvfb-start-toast-tap.png"));
    // The reply's six characters make a box some 80 pixels wide: the middle 60 pixels of the strip are in it.
    EXPECT_GT(DarkInStrip(*withReply, kReplyStripWidth), kReplyStripWidth * kToastStripHeight / 2);
    // Once everything has had its time, the toast goes.
    ASSERT_TRUE(ScreenWithToast(program, kToastHidden).has_value()) << "the toasts never went";

    // The reply took the toast from the files' toast, which shows again after it; and so does whatever other message
    // of the start a reply took the toast from.
    const std::vector<std::string> toasts = ToastReports(program);
    const auto reply = std::find(toasts.begin(), toasts.end(), kNoNoticesShown);
    ASSERT_NE(reply, toasts.end());
    ASSERT_NE(reply, toasts.begin());
    EXPECT_TRUE(ListFilesToast(*(reply - 1))) << "the tap's reply followed another toast:\n" << Lines(toasts);
    for (auto at = toasts.begin(); at + 1 != toasts.end(); ++at) {
        if (*(at + 1) == kNoNoticesShown && at->rfind("toast shown ", 0) == 0 && *at != kNoNoticesShown) {
            EXPECT_NE(std::find(at + 2, toasts.end(), *at), toasts.end())
                << "\"" << *at << "\" was not shown again after the reply; the run's toasts:\n"
                << Lines(toasts);
        }
    }
    EndProgram(program);
}

}  // namespace
}  // namespace Velkor
