// A scripted session of the helmward program on the compiled ECDIS Chart 1 folder, on the X server that xvfb-run
// started for this test: the program starts on the stored centre and scale, shows the chart, and the chart moves as
// the input asks: the right arrow key pans it 100 pixels left, a mouse drag pans it with the pointer, wheel notches
// zoom in about the pointer, 'X' zooms out about the centre, and the test key 'R' (HELMWARD_TEST_KEYS=1) turns it 30
// degrees through the main view's rotation setter. Each step's settled screen is compared with the one before it,
// mapped as the step should have moved the chart: the expected mapping must explain the new screen, and better than
// the nearby wrong ones (no movement, the opposite direction, another anchor). After 'N' (north up again) the program
// ends by a signal and starts again where it was left. Screenshots of every step go into the build folder as
// helmward-xvfb-chart-<step>.png.
#include <map>

#include "tests/app/xvfb/Chart1Session.h"

namespace Velkor {
namespace {

using namespace XvfbSession;

// A mapping from a screen point before a step to where the chart shows it after the step.
using ScreenMap = std::function<void(double x, double y, double& toX, double& toY)>;

// Channels that differ by no more than this count as the same colour (anti-aliased edges re-drawn).
constexpr int kColourTolerance = 24;
// The share of the sampled detail points the expected movement must explain: all but a few after a pan (the
// picture only moves), about half after a zoom or a turn (symbols and texts keep their size and stay upright, so
// only lines and area edges move with the chart); and by how much it must beat every wrong movement.
constexpr double kAfterPan = 0.85;
constexpr double kAfterZoom = 0.45;
constexpr double kMargin = 0.08;

bool SameColour(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16}) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > kColourTolerance) {
            return false;
        }
    }
    return true;
}

class ChartSessionTest : public Chart1Session {
protected:
    // Agreement of two screens under a mapping: the share of sampled points (every fourth pixel of the inner
    // screen, clear of the north arrow and the scale bar, and left of the information shelf, whose blocks show live
    // values that do not move with the chart, where the colour changes within 3 pixels) whose colour before is found
    // where the mapping puts them after. Points mapped off the inner screen are not counted.
    double Agreement(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, const ScreenMap& map)
    {
        const int margin = 100;
        // The shelf is 50 mm wide at 0.25 mm per pixel.
        const int right = screenWidth_ - 200;
        int counted = 0;
        int same = 0;
        for (int y = margin; y < screenHeight_ - margin; y += 4) {
            for (int x = margin; x < right; x += 4) {
                double tx = 0.0;
                double ty = 0.0;
                map(x, y, tx, ty);
                const int ix = static_cast<int>(std::lround(tx));
                const int iy = static_cast<int>(std::lround(ty));
                if (ix < margin || iy < margin || ix >= right || iy >= screenHeight_ - margin) {
                    continue;
                }
                const uint32_t from = before[static_cast<size_t>(y * screenWidth_ + x)];
                // Only points with detail around them count: plain sea and land agree under any small movement.
                if (SameColour(from, before[static_cast<size_t>(y * screenWidth_ + x + 3)]) &&
                    SameColour(from, before[static_cast<size_t>((y + 3) * screenWidth_ + x)])) {
                    continue;
                }
                ++counted;
                const uint32_t to = after[static_cast<size_t>(iy * screenWidth_ + ix)];
                same += SameColour(from, to) ? 1 : 0;
            }
        }
        return counted == 0 ? 0.0 : static_cast<double>(same) / counted;
    }

    static ScreenMap Shift(double dx, double dy)
    {
        return [dx, dy](double x, double y, double& tx, double& ty) {
            tx = x + dx;
            ty = y + dy;
        };
    }
    static ScreenMap ZoomAbout(double factor, double px, double py)
    {
        return [=](double x, double y, double& tx, double& ty) {
            tx = px + factor * (x - px);
            ty = py + factor * (y - py);
        };
    }
    // The chart turned counter-clockwise on the screen by the angle about the point.
    static ScreenMap TurnAbout(double degrees, double px, double py)
    {
        const double c = std::cos(degrees * M_PI / 180.0);
        const double s = std::sin(degrees * M_PI / 180.0);
        return [=](double x, double y, double& tx, double& ty) {
            const double dx = x - px;
            const double dy = y - py;
            tx = px + c * dx + s * dy;
            ty = py - s * dx + c * dy;
        };
    }

    // The step's screen: screens showing a chart the program reports finished after the step's input (after the
    // run's first `from` report lines; the old picture moved for the input explains the mapping too) are taken until
    // the expected mapping
    // explains the one before in at least `least` of the points and better than every wrong mapping by kMargin (a
    // busy machine may take a while to render the moved chart); the last one is written as a screenshot and checked
    // so.
    std::vector<uint32_t> MovedStep(Program& program, size_t from, const std::string& name,
                                    const std::vector<uint32_t>& before, const ScreenMap& expected, double least,
                                    const std::vector<std::pair<const char*, ScreenMap>>& wrong)
    {
        const auto deadline = Clock::now() + kReportLimit;
        std::vector<uint32_t> after;
        double right = 0.0;
        std::vector<double> others;
        auto explained = [&] {
            if (right < least) {
                return false;
            }
            for (double other : others) {
                if (right < other + kMargin) {
                    return false;
                }
            }
            return true;
        };
        do {
            const std::optional<ChartScreen> shown = CaptureChart(program, from);
            after = shown.has_value() ? shown->pixels : CaptureScreen();
            right = Agreement(before, after, expected);
            others.clear();
            for (const auto& entry : wrong) {
                others.push_back(Agreement(before, after, entry.second));
            }
        } while (!explained() && Clock::now() < deadline);
        EXPECT_TRUE(Screenshot("helmward-xvfb-chart-" + name + ".png"));
        EXPECT_GE(right, least) << name;
        std::printf("%s: the expected movement explains %.3f of the points", name.c_str(), right);
        for (size_t i = 0; i < wrong.size(); ++i) {
            EXPECT_GE(right, others[i] + kMargin) << name << ": " << wrong[i].first << " explains it nearly as well ("
                                                  << others[i] << " vs " << right << ")";
            std::printf(", %s %.3f", wrong[i].first, others[i]);
        }
        std::printf("\n");
        return after;
    }
};

TEST_F(ChartSessionTest, TheChartMovesAsTheKeysTheMouseAndTheWheelAskAndIsFoundAgainAfterARestart)
{
    Program program(executable_, SessionEnvironment());
    ASSERT_TRUE(program.Started());
    ASSERT_NE(StartAndWaitForChart(program), 0u) << "the program ended without showing its window";
    const int cx = screenWidth_ / 2;
    const int cy = screenHeight_ / 2;
    XTestFakeMotionEvent(display_, DefaultScreen(display_), cx, cy, CurrentTime);
    XSync(display_, False);

    // A real chart: many colours, not one background (the first render may take a while on a busy machine).
    EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 20; }, kStartLimit));
    const std::optional<ChartScreen> start = CaptureChart(program);
    ASSERT_TRUE(start.has_value()) << "no chart drawn";
    std::vector<uint32_t> before = start->pixels;
    ASSERT_EQ(before.size(), static_cast<size_t>(screenWidth_ * screenHeight_));
    EXPECT_TRUE(Screenshot("helmward-xvfb-chart-start.png"));
    std::map<uint32_t, size_t> counts;
    for (uint32_t pixel : before) {
        ++counts[pixel];
    }
    EXPECT_GT(counts.size(), 20u);
    size_t commonest = 0;
    for (const auto& entry : counts) {
        commonest = std::max(commonest, entry.second);
    }
    EXPECT_LT(static_cast<double>(commonest) / static_cast<double>(before.size()), 0.8);

    // The right arrow key: the chart moves 100 pixels to the left.
    size_t from = ReportCount(program);
    PressKey(XK_Right);
    before = MovedStep(program, from, "key-right", before, Shift(-100, 0), kAfterPan,
                       {{"no movement", Shift(0, 0)}, {"the other way", Shift(100, 0)}, {"half of it", Shift(-50, 0)}});

    // A mouse drag: the chart follows the pointer.
    from = ReportCount(program);
    DragFromTo(cx, cy, cx + 90, cy + 60);
    before =
        MovedStep(program, from, "drag", before, Shift(90, 60), kAfterPan,
                  {{"no movement", Shift(0, 0)}, {"the other way", Shift(-90, -60)}, {"only across", Shift(90, 0)}});

    // Five wheel notches away from the user at a point off the centre: 1.1 to the fifth about that point.
    const int px = cx - 350;
    const int py = cy + 200;
    from = ReportCount(program);
    for (int notch = 0; notch < 5; ++notch) {
        WheelUpAt(px, py);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double wheel = std::pow(1.1, 5);
    before = MovedStep(program, from, "wheel", before, ZoomAbout(wheel, px, py), kAfterZoom,
                       {{"no movement", Shift(0, 0)},
                        {"about the centre", ZoomAbout(wheel, cx, cy)},
                        {"out instead of in", ZoomAbout(1.0 / wheel, px, py)}});

    // 'X': half the scale about the centre (no own ship to anchor on).
    XTestFakeMotionEvent(display_, DefaultScreen(display_), cx, cy, CurrentTime);
    from = ReportCount(program);
    PressKey(XK_x);
    before = MovedStep(program, from, "key-zoom-out", before, ZoomAbout(0.5, cx, cy), kAfterZoom,
                       {{"no movement", Shift(0, 0)},
                        {"in instead of out", ZoomAbout(2.0, cx, cy)},
                        {"about the wheel's point", ZoomAbout(0.5, px, py)}});

    // 'R': the view's rotation setter turns the chart 30 degrees counter-clockwise about the centre.
    from = ReportCount(program);
    PressKey(XK_r);
    MovedStep(program, from, "rotated", before, TurnAbout(30.0, cx, cy), kAfterZoom,
              {{"no movement", Shift(0, 0)}, {"clockwise", TurnAbout(-30.0, cx, cy)}});

    // 'N': north up again, as before the turn.
    from = ReportCount(program);
    PressKey(XK_n);
    const std::vector<uint32_t> left = MovedStep(program, from, "north-up", before, Shift(0, 0), kAfterPan,
                                                 {{"still turned", TurnAbout(30.0, cx, cy)}});

    // Ended and started again: the chart is where it was left.
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0));
    Program again(executable_, SessionEnvironment());
    ASSERT_TRUE(again.Started());
    ASSERT_NE(StartAndWaitForChart(again), 0u);
    MovedStep(again, 0, "restarted", left, Shift(0, 0), kAfterPan,
              {{"moved by a key", Shift(-100, 0)}, {"zoomed", ZoomAbout(2.0, cx, cy)}});
    EndProgram(again);
}

}  // namespace
}  // namespace Velkor
