// The meeting block in the real program on the X server that xvfb-run started for this test. Without an own route, a
// real click on the tool bar's "会遇" opens the block and a click on its switch is refused: the switch turns back
// off and nothing is stored. With an own route made current through the settings record (a temporary
// "localRoute.lst"), the switch stays on, "MeetingPoint" is stored as "1", and after a restart the block shows the
// switch on again. Screenshot: helmward-xvfb-meeting.png in the build folder.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "base/MercatorProjection.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/XvfbSession.h"
#include "tests/support/writers/RouteListWriter.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel on the 1280 × 800 screen: the tool bar is 40 pixels wide with 10 mm buttons and 3 mm gaps
// from the bottom up ("航线", "船舶", "标绘", then "会遇"); the tool shelf (60 mm) beside it holds the block: the 8 mm
// title row, then the switch 1 mm below it, 10 mm wide and 6 mm high, 5 mm in from the block's right edge.
constexpr int kSwitchLeft = kShelfRight - 20 - 40;
constexpr int kSwitchRight = kShelfRight - 20;
constexpr int kSwitchTop = 32 + 4;
constexpr int kSwitchBottom = kSwitchTop + 24;

std::pair<int32_t, int32_t> MeetingSessionPoint(double latitude, double longitude)
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(longitude, latitude, x, y);
    std::pair<int32_t, int32_t> point;
    MetresToCentimetres(x, y, point.first, point.second);
    return point;
}

class MeetingSessionTest : public XvfbRunTest {
protected:
    std::vector<uint32_t> Area(const std::vector<uint32_t>& screen, int left, int top, int right, int bottom) const
    {
        std::vector<uint32_t> area;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                area.push_back(screen[static_cast<size_t>(y * screenWidth_ + x)]);
            }
        }
        return area;
    }
    // The switch as it stands once it has stopped changing (a hover look or a turn being drawn).
    std::vector<uint32_t> SwitchArea()
    {
        const std::optional<std::vector<uint32_t>> screen =
            SettledArea(kSwitchLeft, kSwitchTop, kSwitchRight - kSwitchLeft, kSwitchBottom - kSwitchTop);
        EXPECT_TRUE(screen.has_value()) << "the switch kept changing";
        return Area(screen.has_value() ? *screen : CaptureScreen(), kSwitchLeft, kSwitchTop, kSwitchRight,
                    kSwitchBottom);
    }
    // The pointer onto a blank part of the tool shelf, so that no view shows its hover look.
    void MoveAway()
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), kShelfLeft + 10, 700, CurrentTime);
        XSync(display_, False);
    }
    void MoveToSwitch()
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), (kSwitchLeft + kSwitchRight) / 2,
                             (kSwitchTop + kSwitchBottom) / 2, CurrentTime);
        XSync(display_, False);
    }
    void ClickSwitch() { ClickAt((kSwitchLeft + kSwitchRight) / 2, (kSwitchTop + kSwitchBottom) / 2); }
    // Once the program has drawn its chart, clicks "会遇" until the tool shelf shows a block (its area changes) and
    // waits until the block stands still.
    bool OpenMeeting(Program& program)
    {
        if (!WaitForChartsAfter(program, 0, 1).has_value()) {
            return false;
        }
        const std::vector<uint32_t> before = CaptureScreen();
        for (int attempt = 0; attempt < 3; ++attempt) {
            ClickAt(kToolX, kMeetingY);
            const bool opened = WaitFor(
                [&] {
                    return Area(CaptureScreen(), kShelfLeft, 0, kShelfRight, 200) !=
                           Area(before, kShelfLeft, 0, kShelfRight, 200);
                },
                20s);
            if (opened) {
                return SettledArea(kShelfLeft, 0, kShelfWidth, 200).has_value();
            }
        }
        return false;
    }
};

TEST_F(MeetingSessionTest, TheSwitchNeedsAnOwnRouteAndStaysOnAcrossARestart)
{
    StoreSettings({{"ScreenSize", "15"},
                   {"Agreement", "1"},
                   {"PosDev", "0"},
                   {"AisEnabled", "0"},
                   {"ChartCenterX", "122.000000"},
                   {"ChartCenterY", "31.020000"},
                   {"ChartScale", "40000.000000"}});

    std::vector<uint32_t> offLook;
    // No own route: the switch is refused and turns back off.
    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(MainWindowShown(program));
        ASSERT_TRUE(OpenMeeting(program)) << "the meeting block did not open";
        MoveAway();
        offLook = SwitchArea();
        MoveToSwitch();
        const std::vector<uint32_t> beforeTap = CaptureScreen();
        ClickSwitch();
        // The refusal's toast shows somewhere beside the tool shelf.
        EXPECT_TRUE(WaitFor(
            [&] {
                return Area(CaptureScreen(), kShelfRight, 100, screenWidth_, screenHeight_) !=
                       Area(beforeTap, kShelfRight, 100, screenWidth_, screenHeight_);
            },
            kReportLimit))
            << "no toast appeared";
        MoveAway();
        EXPECT_TRUE(WaitFor([&] { return SwitchArea() == offLook; }, kReportLimit))
            << "the switch did not turn back off";
        EXPECT_EQ(StoredValue("MeetingPoint"), "(none)");
        EXPECT_EQ(StoredValue("MeetingRad"), "(none)");
        EndProgram(program);
    }

    // An own route made current: from 30.995 N north to 31.05 N, legs of some kilometres.
    fs::create_directories(work_ / "Velkor.Pilot" / "userdb");
    const std::vector<std::pair<int32_t, int32_t>> points = {
        MeetingSessionPoint(30.995, 121.9995), MeetingSessionPoint(31.02, 122.0), MeetingSessionPoint(31.05, 122.003)};
    std::string error;
    ASSERT_TRUE(Writers::WriteRouteList(
        (work_ / "Velkor.Pilot" / "userdb" / "localRoute.lst").string(),
        {{1, "会遇航线", Writers::PackRouteGeometry(points), Writers::RouteDocumentOfNames({"起点", "中点", "终点"})}},
        &error))
        << error;
    StoreSettings({{"RouteName", "会遇航线"}, {"RouteLocation", "1"}, {"RouteReverse", "0"}});

    std::vector<uint32_t> onLook;
    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(MainWindowShown(program));
        ASSERT_TRUE(OpenMeeting(program)) << "the meeting block did not open";
        MoveAway();
        EXPECT_EQ(SwitchArea(), offLook);
        ClickSwitch();
        EXPECT_TRUE(WaitFor([&] { return StoredValue("MeetingPoint") == "1"; }, 10s)) << StoredValue("MeetingPoint");
        EXPECT_EQ(StoredValue("MeetingRad"), "0.5");
        MoveAway();
        EXPECT_TRUE(WaitFor(
            [&] {
                onLook = SwitchArea();
                return onLook != offLook;
            },
            kReportLimit))
            << "the switch is not on";
        EXPECT_TRUE(Screenshot("helmward-xvfb-meeting.png"));
        EndProgram(program);
    }

    // After a restart the analysis runs from the stored switch and the block shows it on.
    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(MainWindowShown(program));
        ASSERT_TRUE(OpenMeeting(program)) << "the meeting block did not open after the restart";
        MoveAway();
        EXPECT_TRUE(WaitFor([&] { return SwitchArea() == onLook; }, kReportLimit))
            << "the switch is not on after the restart";
        EXPECT_EQ(StoredValue("MeetingPoint"), "1");
        EndProgram(program);
    }
}

}  // namespace
}  // namespace Velkor
