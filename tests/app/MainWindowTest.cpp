// The main window: its screen build (scale bar and north arrow places, display scale, day palette), the paint
// order, the UI timer's repaint and follow rules, the navigation keys, the chart gestures of the root view, the
// filter of mouse events made from touch, and the chart centre and scale saved on closing.
#include "app/MainWindow.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/FileReports.h"
#include "app/FrameLog.h"
#include "app/PlatformInput.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "app/TestReports.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/MainChartViewPaint.h"
#include "render/TrackingLayer.h"
#include "render/ViewRenderState.h"
#include "tests/support/FaultingFileSystem.h"
#include "tests/support/StoreLockHolder.h"
#include "tests/support/TempDir.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using TestSupport::FakeShellCore;
using TestSupport::FakeTraffic;
using TestSupport::FakeWindowPort;
using TestSupport::TempDir;
using Strings = std::vector<std::string>;

constexpr int kWidth = 400;
constexpr int kHeight = 300;

ViewTransform MainTransform()
{
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

// The main chart view 400 × 300 pixels at 1:50000 centred on the world's origin, disabled.
void ResetMainView()
{
    MainChartView().EnableViewRendering(false);
    {
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().transform = ViewTransform{};
    }
    MainChartView().repaint.store(false);
    SetMainViewSize(kWidth, kHeight);
    SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
    SetMainViewDisplayScale(50000.0);
    CenterViewOn(MainChartView(), 0.0, 0.0);
}

DoublePoint WorldAt(double sx, double sy)
{
    DoublePoint point;
    MainTransform().ScreenToWorld(sx, sy, point.x, point.y);
    return point;
}

struct MainWindowFixture : ::testing::Test {
    MainWindowFixture() : clock_(clock), window(&port, &core, &store)
    {
        ResetMainView();
        MainFollowState() = FollowState{};
        SetAboutBoxOpen(false);
        CurrentSettings() = SettingsRecord{};
        store.OpenFile(temp.Join(".velkor.cfg"), "config");
    }
    ~MainWindowFixture() override
    {
        window.Destroy();
        MainChartView().EnableViewRendering(false);
        SetAboutBoxOpen(false);
    }

    void Open()
    {
        window.Create();
        window.Size(kWidth, kHeight);
    }
    void Deliver(PlatformEventKind kind, float x, float y, PlatformMouseButton button = PlatformMouseButton::Left)
    {
        PlatformEvent event;
        event.kind = kind;
        event.button = button;
        event.x = x;
        event.y = y;
        DeliverToWindow(window, event);
    }
    void Touch(PlatformEventKind kind, uint64_t id, float x, float y)
    {
        PlatformEvent event;
        event.kind = kind;
        event.touchId = id;
        event.x = x;
        event.y = y;
        DeliverToWindow(window, event);
    }
    void Wheel(float x, float y, int32_t delta)
    {
        PlatformEvent event;
        event.kind = PlatformEventKind::Wheel;
        event.x = x;
        event.y = y;
        event.wheelDelta = delta;
        DeliverToWindow(window, event);
    }
    // Clears the paint request; true when there was one.
    bool TakePaintRequest()
    {
        const bool requested = window.NeedsPaint();
        window.PaintIfNeeded();
        return requested;
    }

    FakeClock clock;
    ScopedClock clock_;
    TempDir temp;
    KeyValueTable store;
    FakeWindowPort port;
    FakeShellCore core;
    FakeTraffic traffic;
    MainWindow window;
};

TEST_F(MainWindowFixture, TheBuildPlacesScaleBarAndNorthArrowAndTakesTheDisplayScaleFromThePixelPitch)
{
    SetDisplayModePalette(2);
    CurrentSettings().PixelPitch = 0.25f;
    Open();
    EXPECT_FLOAT_EQ(MainChartView().scaleBarPosition.x, 12.0f);
    EXPECT_FLOAT_EQ(MainChartView().scaleBarPosition.y, 3.0f);
    EXPECT_FLOAT_EQ(MainChartView().northArrowPosition.x, 15.0f);
    EXPECT_FLOAT_EQ(MainChartView().northArrowPosition.y, 9.0f);
    EXPECT_TRUE(MainChartView().showScaleBar);
    EXPECT_TRUE(MainChartView().showNorthArrow);
    EXPECT_FLOAT_EQ(window.Root().displayScale, 0.25f);
    EXPECT_EQ(DisplayMode(), 0);
    EXPECT_TRUE(window.TimerRunning());
    EXPECT_EQ(ViewHostWindow::FromRootPack(&window.Root()), &window);

    MainWindow other(&port, &core, &store);
    CurrentSettings().PixelPitch = 0.0f;
    other.Create();
    EXPECT_FLOAT_EQ(other.Root().displayScale, 0.2f);
    other.Destroy();
}

TEST_F(MainWindowFixture, TheBuildPutsThePanelsOnTheRootPackBeforeTheDayPaletteAndTheLayout)
{
    SetDisplayModePalette(2);
    int builds = 0;
    AppCoreHooks hooks;
    hooks.panels.buildMainScreen = [&](uiRootPack& root, KeyValueTable* settings) {
        ++builds;
        EXPECT_EQ(&root, &window.Root());
        EXPECT_EQ(settings, &store);
        // Still the palette of before: the day palette comes after the panels.
        EXPECT_EQ(DisplayMode(), 2);
        auto* panel = new uiView;
        panel->id = 101;
        panel->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        panel->SetWidth(uiDimension::Fixed(uiLength::Mm(10)));
        panel->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        panel->SetHeight(uiDimension::Fixed(uiLength::Mm(10)));
        root.AddToRoot(panel);
    };
    SetAppCoreHooks(hooks);
    CurrentSettings().PixelPitch = 0.25f;
    Open();
    SetAppCoreHooks(AppCoreHooks{});
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(DisplayMode(), 0);
    // Laid out at the display scale of the pixel pitch: 10 mm are 40 pixels.
    ASSERT_NE(window.Root().FindView(101), nullptr);
    EXPECT_FLOAT_EQ(window.Root().FindView(101)->frame.right, 40.0f);
}

TEST_F(MainWindowFixture, APaintDrawsTheChartThePinsAndTheViewTreeInThatOrderAndPresentsTheFrame)
{
    Open();
    auto* panel = new uiView;
    panel->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(0)))
        ->SetWidth(uiDimension::Fixed(uiLength::Px(50)))
        ->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(0)))
        ->SetHeight(uiDimension::Fixed(uiLength::Px(50)));
    panel->OnDraw = [this](uiView*, Canvas*) { core.calls.push_back("view"); };
    window.Root().AddToRoot(panel);
    window.Root().Layout();
    window.PaintIfNeeded(true);
    EXPECT_EQ(core.calls, (Strings{"paint-chart 400x300", "paint-pins", "view"}));
    EXPECT_EQ(port.frames, 1);
    EXPECT_EQ(port.frameWidth, kWidth);
    EXPECT_EQ(port.frameHeight, kHeight);
    // The chart colour fills the frame; the panel drew nothing of its own.
    EXPECT_EQ(port.firstPixel, (std::vector<uint8_t>{255, 128, 0, 255}));

    // A new size gives frames of that size.
    window.Size(320, 200);
    window.PaintIfNeeded();
    EXPECT_EQ(port.frames, 2);
    EXPECT_EQ(port.frameWidth, 320);
    // A size below one pixel changes nothing.
    window.Size(0, 200);
    EXPECT_EQ(window.ClientWidth(), 320);
}

// The system reports the size a window was given once more after showing it: the same size again lays nothing out,
// makes no new frame canvas and asks for no paint; another size does all three.
TEST_F(MainWindowFixture, TheSizeTheWindowHasAlreadyChangesNothing)
{
    Open();
    window.PaintIfNeeded(true);
    ASSERT_EQ(port.frames, 1);
    ASSERT_FALSE(window.NeedsPaint());
    ASSERT_NE(window.canvas.WindowImage(), nullptr);
    const PixelSurface* pixels = window.canvas.WindowImage()->NativeSurface();
    ASSERT_NE(pixels, nullptr);

    window.Size(kWidth, kHeight);
    EXPECT_FALSE(window.NeedsPaint());
    EXPECT_EQ(window.canvas.WindowImage()->NativeSurface(), pixels) << "the frame canvas was made anew";

    window.Size(kWidth + 20, kHeight);
    EXPECT_TRUE(window.NeedsPaint());
    EXPECT_EQ(window.ClientWidth(), kWidth + 20);
    window.PaintIfNeeded();
    EXPECT_EQ(port.frames, 2);
    EXPECT_EQ(port.frameWidth, kWidth + 20);
}

TEST_F(MainWindowFixture, TheTimerAsksForAPaintWhenAnythingChangedAndOnceASecond)
{
    Open();
    core.pixelPitch = 0.2f;
    window.Timer();
    TakePaintRequest();
    clock.AdvanceMilliseconds(500);
    window.Timer();
    EXPECT_FALSE(TakePaintRequest());

    // A view asked for a repaint.
    window.Root().repaint = true;
    window.Timer();
    EXPECT_TRUE(TakePaintRequest());
    EXPECT_FALSE(window.Root().repaint);

    // The pixel pitch changed: new display scale and a new layout.
    core.pixelPitch = 0.3f;
    window.Timer();
    EXPECT_TRUE(TakePaintRequest());
    EXPECT_FLOAT_EQ(window.Root().displayScale, 0.3f);
    window.Timer();
    EXPECT_FALSE(TakePaintRequest());
    // A pitch of 0 or less gives 0.2, once.
    core.pixelPitch = 0.0f;
    window.Timer();
    EXPECT_TRUE(TakePaintRequest());
    EXPECT_FLOAT_EQ(window.Root().displayScale, 0.2f);
    window.Timer();
    EXPECT_FALSE(TakePaintRequest());

    // The chart view changed: only while it is enabled (its render finished: nothing to wait for).
    MainChartView().repaint.store(true);
    window.Timer();
    EXPECT_FALSE(TakePaintRequest());
    MainChartView().EnableViewRendering(true);
    MainChartView().dirty.store(false);
    MainChartView().repaint.store(true);
    window.Timer();
    EXPECT_TRUE(TakePaintRequest());
    EXPECT_FALSE(MainChartView().repaint.load());

    // Once a second: a difference above 1000 ms.
    clock.AdvanceMilliseconds(500);
    window.Timer();
    EXPECT_FALSE(TakePaintRequest());
    clock.AdvanceMilliseconds(1);
    window.Timer();
    EXPECT_TRUE(TakePaintRequest());
    EXPECT_EQ(window.lastRepaintTick, 1001u);
    clock.AdvanceMilliseconds(1000);
    window.Timer();
    EXPECT_FALSE(TakePaintRequest());
    clock.AdvanceMilliseconds(1);
    window.Timer();
    EXPECT_TRUE(TakePaintRequest());
    EXPECT_EQ(window.lastRepaintTick, 2002u);
}

// One input, one present: the paint the input asks for waits (a frame at most) for the chart the render thread is
// drawing, and the render's new image and the timer's own reasons coalesce into that one paint. Simulated: the
// render of the new view finishes renderMs after the key (the chart then shows its new colour); before that the
// paint shows the old picture moved (another colour). The timer runs every 10 ms and the window paints after it, as
// the message loop does.
TEST_F(MainWindowFixture, OneInputMakesOnePresentShowingTheNewChartWhenItsRenderEndsWithinAFrame)
{
    struct Case {
        const char* name;
        std::function<void()> input;
        int renderMs;
        int presents;
        // The colour of the first frame the input presented: the rendered chart (true) or the moved picture.
        bool firstIsNewChart;
    };
    const Case cases[] = {
        {"pan key, fast render", [this] { window.Key(0x27, 0); }, 4, 1, true},
        {"pan key, render within the frame", [this] { window.Key(0x25, 0); }, 12, 1, true},
        {"wheel zoom, render within the frame", [this] { Wheel(200, 150, 120); }, 9, 1, true},
        // A long render: the moved picture after a frame, then the new chart once.
        {"pan key, long render", [this] { window.Key(0x27, 0); }, 75, 2, false},
        {"wheel zoom, long render", [this] { Wheel(200, 150, -120); }, 140, 2, false},
    };
    const Color moved{10, 20, 30, 255};
    const Color rendered{200, 100, 50, 255};
    Open();
    MainChartView().EnableViewRendering(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settled: the render done, the window showing the chart, the one-second rule just run.
        MainChartView().dirty.store(false);
        core.chartColour = Color{0, 128, 255, 255};
        for (int i = 0; i < 3; ++i) {
            clock.AdvanceMilliseconds(10);
            window.Timer();
        }
        window.PaintIfNeeded(true);
        window.lastRepaintTick = static_cast<uint32_t>(clock.TickMilliseconds());
        const int before = port.frames;

        c.input();
        EXPECT_TRUE(MainChartView().dirty.load());
        core.chartColour = moved;
        std::vector<uint8_t> first;
        for (int elapsed = 10; elapsed <= 200; elapsed += 10) {
            clock.AdvanceMilliseconds(10);
            if (elapsed >= c.renderMs && MainChartView().dirty.load()) {
                core.chartColour = rendered;
                MainChartView().repaint.store(true);
                MainChartView().dirty.store(false);
            }
            window.Timer();
            window.TakeRenderedChart();
            window.PaintIfNeeded();
            if (first.empty() && port.frames > before) {
                first = port.firstPixel;
            }
        }
        EXPECT_EQ(port.frames - before, c.presents);
        const Color expected = c.firstIsNewChart ? rendered : moved;
        EXPECT_EQ(first, (std::vector<uint8_t>{expected.b, expected.g, expected.r, expected.a}));
        EXPECT_EQ(port.firstPixel, (std::vector<uint8_t>{rendered.b, rendered.g, rendered.r, rendered.a}));
    }
}

TEST_F(MainWindowFixture, AFinishedRenderIsPaintedAtOnceWithoutWaitingForTheTimer)
{
    Open();
    MainChartView().EnableViewRendering(true);
    MainChartView().dirty.store(false);
    window.PaintIfNeeded(true);
    const int before = port.frames;

    window.Key(0x27, 0);
    // Still being drawn: nothing yet.
    window.TakeRenderedChart();
    EXPECT_FALSE(window.NeedsPaint());
    // Handed over: painted before the timer runs again, once.
    core.chartColour = Color{9, 8, 7, 255};
    MainChartView().repaint.store(true);
    MainChartView().dirty.store(false);
    window.TakeRenderedChart();
    EXPECT_TRUE(window.NeedsPaint());
    window.PaintIfNeeded();
    EXPECT_EQ(port.frames, before + 1);
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceMilliseconds(10);
        window.Timer();
        window.TakeRenderedChart();
        window.PaintIfNeeded();
    }
    EXPECT_EQ(port.frames, before + 1);
    EXPECT_FALSE(window.PaintPending());
}

// The render thread's part, simulated: the view's front image becomes the finished chart of the view as it is now.
void FinishMainViewRender()
{
    ChartView& view = MainChartView();
    std::lock_guard<std::mutex> lock(ViewMutex());
    ViewRenderState& state = *view.RenderState();
    state.renderedTransform = view.transform;
    state.frontFinished = true;
    view.repaint.store(true);
}

TEST_F(MainWindowFixture, ARedrawThatLeavesTheFinishedChartStandingIsNotWaitedForButANewTransformIs)
{
    Open();
    ChartView& view = MainChartView();
    view.EnableViewRendering(true);
    FinishMainViewRender();
    view.dirty.store(false);
    window.TakeRenderedChart();
    window.PaintIfNeeded();

    // The targets' refresh marks the view for rendering while the finished chart of its transform stands: the
    // paint it asks for is made at once.
    RequestViewRedraw({}, &view);
    ASSERT_TRUE(view.dirty.load());
    window.TakeRenderedChart();
    EXPECT_TRUE(window.NeedsPaint());
    window.PaintIfNeeded();

    // A pan waits for the chart of the new transform, and has it at once when it is finished, even while another
    // request keeps the view marked for rendering.
    window.Key(0x27, 0);
    window.TakeRenderedChart();
    EXPECT_FALSE(window.NeedsPaint());
    clock.AdvanceMilliseconds(5);
    window.TakeRenderedChart();
    EXPECT_FALSE(window.NeedsPaint());
    FinishMainViewRender();
    ASSERT_TRUE(view.dirty.load());
    window.TakeRenderedChart();
    EXPECT_TRUE(window.NeedsPaint());
}

TEST_F(MainWindowFixture, TheWaitForTheChartStartsWhenTheLoopSeesTheChangeAndEndsAFrameLaterWithoutTheTimer)
{
    Open();
    MainChartView().EnableViewRendering(true);
    MainChartView().dirty.store(false);
    window.PaintIfNeeded(true);
    const int before = port.frames;
    EXPECT_EQ(window.ChartWaitLeft(), -1);

    window.Key(0x27, 0);
    // What the paint shows now: the old picture moved.
    core.chartColour = Color{10, 20, 30, 255};
    window.TakeRenderedChart();
    EXPECT_EQ(window.ChartWaitLeft(), 16);
    clock.AdvanceMilliseconds(15);
    window.TakeRenderedChart();
    EXPECT_FALSE(window.NeedsPaint());
    EXPECT_EQ(window.ChartWaitLeft(), 1);
    // A frame after the change the moved picture stands in for the chart still being drawn.
    clock.AdvanceMilliseconds(1);
    EXPECT_EQ(window.ChartWaitLeft(), 0);
    window.TakeRenderedChart();
    EXPECT_TRUE(window.NeedsPaint());
    EXPECT_EQ(window.ChartWaitLeft(), -1);
    window.PaintIfNeeded();
    EXPECT_EQ(port.frames, before + 1);

    // While the About box is open, or before the view renders, the loop is not told to wake for a wait the timer
    // ends.
    window.Key(0x27, 0);
    window.TakeRenderedChart();
    clock.AdvanceMilliseconds(20);
    SetAboutBoxOpen(true);
    EXPECT_EQ(window.ChartWaitLeft(), -1);
    SetAboutBoxOpen(false);
    MainChartView().EnableViewRendering(false);
    EXPECT_EQ(window.ChartWaitLeft(), -1);
}

// Sets an environment variable for a test's time and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::vector<std::vector<std::string>> FrameLogLines(const std::string& path)
{
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        lines.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    return lines;
}

TEST(FrameLogTest, ALineHoldsTheTimeThePresentTheChartItsTransformInFullAndTheFinishedChartsFingerprint)
{
    MainChartPaintReport chart;
    chart.painted = true;
    chart.finished = false;
    chart.transform.scale = 0.1;
    chart.transform.offsetX = 10.25;
    chart.transform.offsetY = -3.0;
    chart.transform.rotation = 1500;
    chart.fingerprint = 0x1234ABCDull;
    EXPECT_EQ(FrameLogLine(42, true, chart), "paint 42 1 0 0.10000000000000001 10.25 -3 1500 -")
        << "a stand-in has no fingerprint";
    chart.finished = true;
    EXPECT_EQ(FrameLogLine(7, false, chart), "paint 7 0 1 0.10000000000000001 10.25 -3 1500 000000001234abcd");
    chart.fingerprint = 0;
    EXPECT_EQ(FrameLogLine(7, false, chart), "paint 7 0 1 0.10000000000000001 10.25 -3 1500 -")
        << "a finished chart whose fingerprint was not taken";
    chart.painted = false;
    chart.fingerprint = 0xFFull;
    EXPECT_EQ(FrameLogLine(7, false, chart).substr(0, 12), "paint 7 0 - ");
    EXPECT_EQ(FrameLogLine(7, false, chart).substr(FrameLogLine(7, false, chart).size() - 2), " -");
}

TEST_F(MainWindowFixture, EveryPaintIsLoggedWithTheChartItShowedAndWhetherItWasPresented)
{
    const std::string path = temp.Join("frames.log");
    {
        ScopedEnvironment log("HELMWARD_FRAME_LOG", path);
        core.paintsMainView = true;
        Open();
        ChartView& view = MainChartView();
        view.EnableViewRendering(true);
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            ViewRenderState& state = *view.RenderState();
            ASSERT_TRUE(state.front->Resize(kWidth, kHeight));
            Canvas& front = state.front->Canvas();
            front.BeginDraw();
            front.Clear(Color(200, 100, 50, 255));
            front.EndDraw();
        }
        FinishMainViewRender();
        clock.AdvanceMilliseconds(3);
        window.PaintIfNeeded(true);
        // The same picture again: not presented.
        window.PaintIfNeeded(true);
        // Panned: the old picture moved stands in for the chart.
        window.Key(0x27, 0);
        window.PaintIfNeeded(true);
        // The chart of the new transform is presented, and once presented it is not presented again.
        FinishMainViewRender();
        window.PaintIfNeeded(true);
        window.PaintIfNeeded(true);

        const std::vector<std::vector<std::string>> lines = FrameLogLines(path);
        ASSERT_EQ(lines.size(), 5u);
        const std::string time = std::to_string(clock.MonotonicNanoseconds());
        // The finished chart's lines carry the fingerprint of the front image it showed.
        std::string front;
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            Image& image = view.RenderState()->front->Image();
            ImagePixelLock pixels;
            ASSERT_TRUE(pixels.Lock(image));
            char text[20];
            std::snprintf(text, sizeof(text), "%016llx",
                          static_cast<unsigned long long>(
                              PixelFingerprint(pixels.Data(), image.Width(), image.Height(), pixels.Stride())));
            front = text;
        }
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"1", "1"}, {"0", "1"}, {"1", "0"}, {"1", "1"}, {"0", "1"}};
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(lines[i].size(), 9u);
            EXPECT_EQ(lines[i][0], "paint");
            EXPECT_EQ(lines[i][1], time);
            EXPECT_EQ(lines[i][2], expected[i].first);
            EXPECT_EQ(lines[i][3], expected[i].second);
            EXPECT_EQ(lines[i][8], expected[i].second == "1" ? front : "-");
        }
        // The pan changed the x offset the lines give, and only that.
        EXPECT_EQ(lines[1][4], lines[2][4]);
        EXPECT_NE(lines[1][5], lines[2][5]);
        EXPECT_EQ(std::stod(lines[2][5]), std::stod(lines[1][5]) - 100.0);
        EXPECT_EQ(lines[1][6], lines[2][6]);
        EXPECT_EQ(port.frames, 3);
    }
    // Without the variable the log is closed and nothing more is written, and the finished chart the paint showed
    // costs no fingerprint.
    window.PaintIfNeeded(true);
    EXPECT_EQ(FrameLogLines(path).size(), 5u);
    EXPECT_TRUE(LastMainChartPaint().finished);
    EXPECT_EQ(LastMainChartPaint().fingerprint, 0u);
}

TEST_F(MainWindowFixture, NothingChangedPresentsNothingAndAnUncoveredWindowIsPresentedAgain)
{
    Open();
    window.PaintIfNeeded(true);
    ASSERT_EQ(port.frames, 1);
    // The one-second paint and a forced paint of the same picture present nothing.
    for (int i = 0; i < 150; ++i) {
        clock.AdvanceMilliseconds(10);
        window.Timer();
        window.PaintIfNeeded();
    }
    window.PaintIfNeeded(true);
    EXPECT_EQ(port.frames, 1);
    // The window lost its pixels: the same picture again.
    window.Expose();
    EXPECT_TRUE(window.NeedsPaint());
    window.PaintIfNeeded();
    EXPECT_EQ(port.frames, 2);
    // A changed picture is presented.
    core.chartColour = Color{1, 2, 3, 255};
    window.PaintIfNeeded(true);
    EXPECT_EQ(port.frames, 3);
}

TEST_F(MainWindowFixture, TheTickCountWrapsLikeTheSystemTick)
{
    Open();
    window.Timer();
    TakePaintRequest();
    window.lastRepaintTick = 0xFFFFFF00u;
    clock.AdvanceMilliseconds(100);
    window.Timer();
    // 0x100 + 100 ms since the last paint request: less than a second.
    EXPECT_FALSE(TakePaintRequest());
    clock.AdvanceMilliseconds(800);
    window.Timer();
    EXPECT_TRUE(TakePaintRequest());
}

TEST_F(MainWindowFixture, WhileTheAboutBoxIsOpenTheTimerDoesNothing)
{
    Open();
    int ticks = 0;
    window.Root().rootGroup.OnTick = [&ticks](uiView*) { ++ticks; };
    window.Timer();
    EXPECT_EQ(ticks, 2);
    SetAboutBoxOpen(true);
    window.Root().repaint = true;
    clock.AdvanceMilliseconds(5000);
    window.PaintIfNeeded();
    window.Timer();
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(window.NeedsPaint());
    EXPECT_TRUE(window.Root().repaint);
}

TEST_F(MainWindowFixture, FollowingEndsOnlyWhenADragLeavesTheOwnShipOutsideTheFreeChartArea)
{
    Open();
    // A tool bar 100 pixels wide on the left and an information shelf 80 pixels wide on the right.
    auto addBar = [this](int32_t id, float x, float width) {
        auto* view = new uiView;
        view->id = id;
        view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(x)))
            ->SetWidth(uiDimension::Fixed(uiLength::Px(width)))
            ->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(0)))
            ->SetHeight(uiDimension::Fixed(uiLength::Px(kHeight)));
        window.Root().AddToRoot(view);
        return view;
    };
    addBar(kToolBarViewId, 0, 100.7f);
    uiView* shelf = addBar(kInformationShelfViewId, 320, 80);
    window.Root().Layout();
    EXPECT_EQ(window.FreeChartArea(MainTransform()), (RectI{100, 0, 320, 300}));

    struct Case {
        double screenX;
        double screenY;
        bool dragging;
        bool shelfShown;
        bool stillFollowing;
    };
    const Case cases[] = {
        {200, 150, true, true, true},   // inside
        {100, 150, true, true, true},   // on the tool bar's edge counts as inside
        {50, 150, true, true, false},   // under the tool bar
        {50, 150, false, true, true},   // outside, but no drag
        {350, 150, true, true, false},  // under the shown shelf
        {350, 150, true, false, true},  // the hidden shelf does not narrow the area
        {200, -1, true, true, false},   // above
        {200, 301, true, true, false},  // below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenX) + "," + std::to_string(c.screenY));
        const DoublePoint world = WorldAt(c.screenX, c.screenY);
        traffic.hasOwnShip = true;
        traffic.ownX = world.x;
        traffic.ownY = world.y;
        shelf->hiddenState = c.shelfShown ? uiViewState::Shown : uiViewState::Hidden;
        MainFollowState().FollowingOwnShip = true;
        MainFollowState().ChartDragging = c.dragging;
        window.Timer();
        EXPECT_EQ(MainFollowState().FollowingOwnShip, c.stillFollowing);
    }

    // Without an own ship nothing changes.
    traffic.hasOwnShip = false;
    MainFollowState().FollowingOwnShip = true;
    MainFollowState().ChartDragging = true;
    window.Timer();
    EXPECT_TRUE(MainFollowState().FollowingOwnShip);
}

TEST_F(MainWindowFixture, ArrowKeysPanTheChartAHundredPixelsAndZoomKeysZoom)
{
    Open();
    std::vector<unsigned> offered;
    window.Root().OnKey = [&offered](unsigned key) {
        offered.push_back(key);
        return false;
    };
    struct Case {
        unsigned key;
        double dx;
        double dy;
        const char* call;
    };
    const Case cases[] = {
        {0x25, 100, 0, nullptr},  {0x26, 0, 100, nullptr}, {0x27, -100, 0, nullptr},
        {0x28, 0, -100, nullptr}, {'X', 0, 0, "zoom-out"}, {0x6D, 0, 0, "zoom-out"},
        {'Z', 0, 0, "zoom-in"},   {0x6B, 0, 0, "zoom-in"}, {'Q', 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        core.calls.clear();
        const ViewTransform before = MainTransform();
        EXPECT_FALSE(window.Key(c.key, 0));
        const ViewTransform after = MainTransform();
        EXPECT_DOUBLE_EQ(after.offsetX - before.offsetX, c.dx);
        EXPECT_DOUBLE_EQ(after.offsetY - before.offsetY, c.dy);
        EXPECT_EQ(core.calls, c.call != nullptr ? Strings{c.call} : Strings{});
    }
    // Every key goes on to the root pack afterwards.
    EXPECT_EQ(offered, (std::vector<unsigned>{0x25, 0x26, 0x27, 0x28, 'X', 0x6D, 'Z', 0x6B, 'Q'}));
    // A key the root pack takes is taken.
    window.Root().OnKey = [](unsigned) { return true; };
    EXPECT_TRUE(window.Key('Q', 0));
}

TEST_F(MainWindowFixture, KeysMoveTheFollowAnchorWithTheOwnShip)
{
    Open();
    const DoublePoint world = WorldAt(200, 150);
    traffic.hasOwnShip = true;
    traffic.ownX = world.x;
    traffic.ownY = world.y;
    MainFollowState().FollowingOwnShip = true;
    window.Key(0x25, 0);
    EXPECT_NEAR(MainFollowState().FollowAnchor.x, 300.0, 1e-6);
    EXPECT_NEAR(MainFollowState().FollowAnchor.y, 150.0, 1e-6);
    // Not following: the anchor stays.
    MainFollowState().FollowingOwnShip = false;
    window.Key(0x28, 0);
    EXPECT_NEAR(MainFollowState().FollowAnchor.y, 150.0, 1e-6);
}

TEST_F(MainWindowFixture, CtrlCCopiesThePickedTargetsMmsi)
{
    Open();
    port.clipboard = "before";
    // No target picked: the clipboard stays as it was.
    window.Key('C', uiKeyModifier::Control);
    EXPECT_EQ(port.clipboard, "before");
    traffic.picked = 413000001u;
    // Without Ctrl nothing is copied.
    window.Key('C', 0);
    window.Key('C', uiKeyModifier::Shift);
    EXPECT_EQ(port.clipboard, "before");
    window.Key('C', uiKeyModifier::Control);
    EXPECT_EQ(port.clipboard, "413000001");
    traffic.picked = 4294967294u;
    window.Key('C', uiKeyModifier::Control | uiKeyModifier::Shift);
    EXPECT_EQ(port.clipboard, "4294967294");
}

TEST_F(MainWindowFixture, TheWheelZoomsByTenPercentAboutThePointer)
{
    Open();
    struct Case {
        int32_t delta;
        double factor;
    };
    const Case cases[] = {{120, 1.1}, {-120, 0.9}, {-1, 0.9}, {240, 1.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        const DoublePoint under = WorldAt(120, 80);
        const double scale = MainTransform().scale;
        Wheel(120.6f, 80.9f, c.delta);
        EXPECT_NEAR(MainTransform().scale / scale, c.factor, 1e-6);
        // The world point under the pointer (whole pixels) stays there.
        double sx = 0.0;
        double sy = 0.0;
        MainTransform().WorldToScreenF(under.x, under.y, sx, sy);
        EXPECT_NEAR(sx, 120.0, 1e-3);
        EXPECT_NEAR(sy, 80.0, 1e-3);
    }
}

TEST_F(MainWindowFixture, ADragPansTheChartAndMarksTheDragWhileItRuns)
{
    Open();
    const ViewTransform start = MainTransform();
    Deliver(PlatformEventKind::MouseDown, 200, 150);
    EXPECT_EQ(port.calls.front(), "capture");
    bool draggingSeen = false;
    for (int step = 1; step <= 10; ++step) {
        Deliver(PlatformEventKind::MouseMove, 200.0f + static_cast<float>(step) * 5.5f,
                150.0f - static_cast<float>(step) * 3.0f);
        draggingSeen = draggingSeen || MainFollowState().ChartDragging;
    }
    Deliver(PlatformEventKind::MouseUp, 255, 120);
    const ViewTransform end = MainTransform();
    EXPECT_TRUE(draggingSeen);
    EXPECT_FALSE(MainFollowState().ChartDragging);
    // Each step's movement in whole pixels, summed: close to the 55 × -30 pixels the mouse moved.
    EXPECT_NEAR(end.offsetX - start.offsetX, 55.0, 5.0);
    EXPECT_NEAR(end.offsetY - start.offsetY, -30.0, 0.5);
    EXPECT_DOUBLE_EQ(end.offsetX - start.offsetX, std::trunc(end.offsetX - start.offsetX));
}

TEST_F(MainWindowFixture, NoPanWhileAnEditPointIsHeld)
{
    Open();
    // The press lands on the third edit point, which it grabs.
    ChartEditState& edit = CurrentChartEditState();
    edit = ChartEditState{};
    edit.points = {WorldAt(50, 50), WorldAt(100, 50), WorldAt(200, 150)};
    const ViewTransform start = MainTransform();
    Deliver(PlatformEventKind::MouseDown, 200, 150);
    EXPECT_EQ(edit.grabbedPoint, 2);
    EXPECT_EQ(edit.activeIndex, 2);
    for (int step = 1; step <= 10; ++step) {
        Deliver(PlatformEventKind::MouseMove, 200.0f + static_cast<float>(step) * 6.0f, 150.0f);
    }
    EXPECT_EQ(edit.mode, EditMode::MovingPoint);
    Deliver(PlatformEventKind::MouseUp, 260, 150);
    EXPECT_DOUBLE_EQ(MainTransform().offsetX, start.offsetX);
    EXPECT_FALSE(MainFollowState().ChartDragging);
    EXPECT_EQ(edit.grabbedPoint, -1);
    EXPECT_EQ(edit.mode, EditMode::Idle);
    edit = ChartEditState{};
}

TEST_F(MainWindowFixture, MouseEventsMadeFromTouchReachNothing)
{
    Open();
    const ViewTransform start = MainTransform();
    for (PlatformEventKind kind : {PlatformEventKind::MouseDown, PlatformEventKind::MouseMove,
                                   PlatformEventKind::MouseMove, PlatformEventKind::MouseUp}) {
        PlatformEvent event;
        event.kind = kind;
        event.button = PlatformMouseButton::Left;
        event.x = kind == PlatformEventKind::MouseDown ? 200.0f : 280.0f;
        event.y = 150.0f;
        event.fromTouch = true;
        DeliverToWindow(window, event);
    }
    PlatformEvent wheel;
    wheel.kind = PlatformEventKind::Wheel;
    wheel.x = 200;
    wheel.y = 150;
    wheel.wheelDelta = 120;
    wheel.fromTouch = true;
    DeliverToWindow(window, wheel);
    EXPECT_TRUE(MainTransform().Equals(start));
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(MainWindowFixture, SpreadingTwoFingersZoomsIn)
{
    Open();
    const double scale = MainTransform().scale;
    Touch(PlatformEventKind::TouchDown, 1, 150, 150);
    Touch(PlatformEventKind::TouchDown, 2, 250, 150);
    const DoublePoint middle = WorldAt(200, 150);
    // The fingers spread to twice their distance, one after the other as touch reports come.
    for (int step = 1; step <= 10; ++step) {
        const float spread = 5.0f * static_cast<float>(step);
        Touch(PlatformEventKind::TouchMove, 1, 150 - spread, 150);
        Touch(PlatformEventKind::TouchMove, 2, 250 + spread, 150);
    }
    Touch(PlatformEventKind::TouchUp, 1, 100, 150);
    Touch(PlatformEventKind::TouchUp, 2, 300, 150);
    // The pinch starts once the fingers have moved apart enough; from there on the scale follows their distance.
    const double ratio = MainTransform().scale / scale;
    EXPECT_GT(ratio, 1.5);
    EXPECT_LT(ratio, 2.0001);
    double sx = 0.0;
    double sy = 0.0;
    MainTransform().WorldToScreenF(middle.x, middle.y, sx, sy);
    EXPECT_NEAR(sx, 200.0, 2.0);
    EXPECT_NEAR(sy, 150.0, 1e-3);
}

TEST_F(MainWindowFixture, APinchZoomsByTheRatioOfTheFingerDistancesAboutTheirMidpoint)
{
    Open();
    uiGroup& chart = window.Root().rootGroup;
    ASSERT_TRUE(chart.OnPinch);
    auto at = [](float x, float y) { return uiPoint{x, y, 0, 0}; };
    struct Case {
        const char* name;
        bool active;
        unsigned phase;
        uiPoint down[2];
        uiPoint previous[2];
        uiPoint current[2];
        double factor;
        double x;  // the fixed point
        double y;
    };
    const Case cases[] = {
        {"the first event against the fingers' down points",
         true,
         0,
         {at(100, 100), at(200, 100)},
         {at(0, 0), at(0, 0)},
         {at(90.7f, 100), at(240.7f, 100)},
         1.5,
         165,
         100},
        {"later events against the previous event",
         true,
         1,
         {at(100, 100), at(200, 100)},
         {at(100, 100), at(300, 100)},
         {at(100, 100), at(200, 100)},
         0.5,
         150,
         100},
        {"the end event at the previous points changes nothing",
         true,
         2,
         {at(100, 100), at(200, 100)},
         {at(100, 100), at(300, 100)},
         {at(100, 100), at(300, 100)},
         1.0,
         0,
         0},
        {"a pinch that is not active",
         false,
         1,
         {at(100, 100), at(200, 100)},
         {at(100, 100), at(300, 100)},
         {at(100, 100), at(200, 100)},
         1.0,
         0,
         0},
        {"fingers at one point",
         true,
         1,
         {at(100, 100), at(200, 100)},
         {at(100, 100), at(100, 100)},
         {at(100, 100), at(200, 100)},
         1.0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMainView();
        uiPinchData pinch;
        std::copy(std::begin(c.down), std::end(c.down), pinch.down);
        std::copy(std::begin(c.previous), std::end(c.previous), pinch.previous);
        std::copy(std::begin(c.current), std::end(c.current), pinch.current);
        window.Root().pinchRecognizer.active = c.active;
        const ViewTransform before = MainTransform();
        const DoublePoint fixed = WorldAt(c.x, c.y);
        chart.OnPinch(&chart, c.phase, pinch);
        const ViewTransform after = MainTransform();
        EXPECT_NEAR(after.scale / before.scale, c.factor, 1e-6);
        if (c.factor == 1.0) {
            EXPECT_TRUE(after.Equals(before));
            continue;
        }
        double sx = 0.0;
        double sy = 0.0;
        after.WorldToScreenF(fixed.x, fixed.y, sx, sy);
        EXPECT_NEAR(sx, c.x, 1e-3);
        EXPECT_NEAR(sy, c.y, 1e-3);
    }
    window.Root().pinchRecognizer.active = false;
}

TEST_F(MainWindowFixture, ATwoFingerTapZoomsOut)
{
    Open();
    Touch(PlatformEventKind::TouchDown, 1, 150, 150);
    Touch(PlatformEventKind::TouchDown, 2, 250, 150);
    clock.AdvanceMilliseconds(50);
    Touch(PlatformEventKind::TouchUp, 1, 150, 150);
    Touch(PlatformEventKind::TouchUp, 2, 250, 150);
    EXPECT_EQ(core.calls, (Strings{"zoom-out"}));
}

TEST_F(MainWindowFixture, ClosingSavesTheCentreAndScaleThatChanged)
{
    Open();
    core.centreX = 121.5;
    core.centreY = 31.0000005;
    core.scale = 50000.0;
    window.Destroy();
    const SettingsRecord& settings = CurrentSettings();
    EXPECT_DOUBLE_EQ(settings.ChartCenterX, 121.5);
    EXPECT_DOUBLE_EQ(settings.ChartCenterY, 31.0);
    EXPECT_DOUBLE_EQ(settings.ChartScale, 50000.0);
    EXPECT_EQ(store.Get(SettingsKey::ChartCenterX), "121.500000");
    bool found = true;
    store.Get(SettingsKey::ChartCenterY, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(store.Get(SettingsKey::ChartScale), "50000.000000");
    EXPECT_FALSE(window.TimerRunning());
    EXPECT_EQ(ViewHostWindow::FromRootPack(&window.Root()), nullptr);
}

TEST_F(MainWindowFixture, AnUnchangedChartWritesNothingAndAClosedStoreOnlyTheRecord)
{
    Open();
    window.Destroy();
    EXPECT_EQ(store.Count(), 0);

    MainWindow second(&port, &core, &store);
    second.Create();
    store.Close();
    core.scale = 12345.0;
    second.Destroy();
    EXPECT_DOUBLE_EQ(CurrentSettings().ChartScale, 12345.0);
    // Closing twice saves once.
    core.scale = 999.0;
    second.Destroy();
    EXPECT_DOUBLE_EQ(CurrentSettings().ChartScale, 12345.0);
}

// How the settings store stands while the window closes.
enum class StoreAtClose {
    Free,
    HeldThenLetGo,    // another program holds it locked and lets go 2.5 s later
    HeldPastTheWait,  // another program holds it locked until the close has ended
    DiskFull,         // every write to it fails as on a full disk
};

struct ViewSaveCase {
    const char* name;
    StoreAtClose store;
    bool saved;
    // What standard error says, "<store>" standing for the store's path.
    Strings lines;
};

// The lines of standard error written for files (app/FileReports.h), recorded for the test's lifetime.
struct RecordedFileLines {
    RecordedFileLines()
    {
        SetFileReportWriter([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~RecordedFileLines() { SetFileReportWriter({}); }
    RecordedFileLines(const RecordedFileLines&) = delete;
    RecordedFileLines& operator=(const RecordedFileLines&) = delete;
    Strings lines;
};

// "it is held by process <pid> (<name>) of user <user> (uid <n>)" for a forked holder of the store: this process's
// name and user, read from /proc and the user database.
std::string HeldStoreHolderWords(pid_t pid)
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    const passwd* entry = getpwuid(geteuid());
    const std::string user = entry == nullptr ? std::to_string(geteuid()) : std::string(entry->pw_name);
    return "it is held by process " + std::to_string(pid) + " (" + name + ") of user " + user + " (uid " +
           std::to_string(geteuid()) + ")";
}

// The window closes with the chart moved to 4.5 E 52.25 N at 1:25000, all three unlike the record's, while the
// settings store is free, held by another program for part of the wait, held for longer, or on a full disk. The save
// waits up to 5 s for a held store; a save that fails leaves every value as it was and says so with the store and
// the reason; the record takes the view whatever the store did.
TEST_F(MainWindowFixture, ClosingSavesTheViewInAHeldStoreOrSaysWhyItCouldNot)
{
    // "<held>": the process that holds the store, with its user, as the system's list of file locks names it.
    const std::string waiting = "Helmward - Corvane: the settings store <store> is locked by another program; waiting "
                                "up to 5 s for it to save the chart's centre and scale<held>";
    const ViewSaveCase cases[] = {
        {"free", StoreAtClose::Free, true, {}},
        {"held then let go", StoreAtClose::HeldThenLetGo, true, {waiting}},
        {"held past the wait",
         StoreAtClose::HeldPastTheWait,
         false,
         {waiting, "Helmward - Corvane: the settings store <store> is locked by another program; the chart's centre "
                   "and scale were not saved<held>"}},
        {"disk full",
         StoreAtClose::DiskFull,
         false,
         {"Helmward - Corvane: the settings store <store> cannot be written: the disk is full; the chart's centre and "
          "scale were not saved"}},
    };
    for (const ViewSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSettings() = SettingsRecord{};
        const std::string path = temp.Join(std::string(c.name) + ".cfg");
        ASSERT_TRUE(store.OpenFile(path, "config"));
        ASSERT_TRUE(store.Set("ChartScale", "60000.000000"));
        store.Close();
        // The other program starts while this process has no connection to the store (it opens its own once told).
        std::optional<TestSupport::StoreLockHolder> holder;
        if (c.store == StoreAtClose::HeldThenLetGo || c.store == StoreAtClose::HeldPastTheWait) {
            holder.emplace(path,
                           TestSupport::StoreLockHolder::StartIdle{c.store == StoreAtClose::HeldThenLetGo ? 2500 : 0});
        }
        // The disk fills while the program runs: the store opens (opening reads it and writes nothing).
        std::optional<TestSupport::FullDisk> fullDisk;
        if (c.store == StoreAtClose::DiskFull) {
            fullDisk.emplace();
            ASSERT_TRUE(fullDisk->Installed());
        }
        ASSERT_TRUE(store.OpenFile(path, "config"));
        MainWindow closing(&port, &core, &store);
        closing.Create();
        closing.Size(kWidth, kHeight);
        core.centreX = 4.5;
        core.centreY = 52.25;
        core.scale = 25000.0;
        if (holder.has_value()) {
            ASSERT_TRUE(holder->Take());
        }
        RecordedFileLines said;
        const auto start = std::chrono::steady_clock::now();
        closing.Destroy();
        const auto waited = std::chrono::steady_clock::now() - start;
        fullDisk.reset();
        if (holder.has_value()) {
            EXPECT_TRUE(holder->Release());
        }

        Strings expected;
        for (std::string line : c.lines) {
            line.replace(line.find("<store>"), 7, path);
            if (const size_t held = line.find("<held>"); held != std::string::npos) {
                line.replace(held, 6, "; " + HeldStoreHolderWords(holder->Pid()));
            }
            expected.push_back(line);
        }
        EXPECT_EQ(said.lines, expected);
        EXPECT_EQ(store.Get("ChartCenterX"), c.saved ? "4.500000" : "");
        EXPECT_EQ(store.Get("ChartCenterY"), c.saved ? "52.250000" : "");
        EXPECT_EQ(store.Get("ChartScale"), c.saved ? "25000.000000" : "60000.000000");
        EXPECT_EQ(CurrentSettings().ChartCenterX, 4.5);
        EXPECT_EQ(CurrentSettings().ChartCenterY, 52.25);
        EXPECT_EQ(CurrentSettings().ChartScale, 25000.0);
        if (c.store == StoreAtClose::HeldPastTheWait) {
            // The whole wait, and then the close ends: never longer than a statement after it.
            EXPECT_GE(waited, std::chrono::milliseconds(5000));
            EXPECT_LT(waited, std::chrono::milliseconds(8000));
        }
        store.Close();
    }
}

// The test reports' sink for the test's lifetime.
struct ScopedReportSink {
    explicit ScopedReportSink(std::vector<std::string>& reports)
    {
        SetTestReportSink([&reports](std::string_view report) { reports.emplace_back(report); });
    }
    ~ScopedReportSink() { SetTestReportSink(nullptr); }
    ScopedReportSink(const ScopedReportSink&) = delete;
    ScopedReportSink& operator=(const ScopedReportSink&) = delete;
};

// The render thread's end of a render: the whole image drawn for the view's transform, handed over and counted.
void FinishRender()
{
    {
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().RenderState()->renderedTransform = MainChartView().transform;
        MainChartView().RenderState()->frontFinished = true;
        MainChartView().dirty.store(false);
    }
    CountFinishedChartImage();
}

// The centre and scale the report gives, and the centre and scale of the view.
struct ReportedView {
    unsigned long long image = 0;
    double longitude = 0.0;
    double latitude = 0.0;
    double scale = 0.0;
    int rotation = -1;
    int width = 0;
    int height = 0;
};
ReportedView ParseChartReport(const std::string& report)
{
    ReportedView view;
    if (std::sscanf(report.c_str(), "chart %llu centre %lf %lf scale %lf rotation %d size %dx%d", &view.image,
                    &view.longitude, &view.latitude, &view.scale, &view.rotation, &view.width, &view.height) != 7) {
        view.image = 0;
    }
    return view;
}
ReportedView CurrentView()
{
    const ViewTransform transform = MainTransform();
    ReportedView view;
    double x = 0.0;
    double y = 0.0;
    transform.ScreenToWorld(transform.CentreX(), transform.CentreY(), x, y);
    ChartSetProjection().Inverse(x, y, view.longitude, view.latitude);
    view.scale = transform.ScaleDenominator(ChartSetProjection(), PixelSizeMm());
    view.rotation = transform.rotation;
    return view;
}

// Under the test reports each finished chart image that a paint presents is reported once with the view it shows;
// nothing while the view is being drawn, nor for an image drawn for a transform the view has left.
TEST_F(MainWindowFixture, TheTestReportsNameEachFinishedChartImageThePaintsShowOnceWithItsView)
{
    std::vector<std::string> reports;
    ScopedReportSink sink(reports);
    Open();
    MainChartView().EnableViewRendering(true);
    // Enabled, the view waits for its first render.
    window.PaintIfNeeded(true);
    EXPECT_TRUE(reports.empty());

    FinishRender();
    window.PaintIfNeeded(true);
    window.PaintIfNeeded(true);
    ASSERT_EQ(reports.size(), 1u);
    const ReportedView first = ParseChartReport(reports[0]);
    const ReportedView shown = CurrentView();
    EXPECT_EQ(first.image, FinishedChartImages()) << reports[0];
    EXPECT_NEAR(first.longitude, shown.longitude, 1e-7);
    EXPECT_NEAR(first.latitude, shown.latitude, 1e-7);
    EXPECT_GT(first.scale, 1000.0);
    EXPECT_NEAR(first.scale, shown.scale, 0.01);
    EXPECT_EQ(first.rotation, 0);
    EXPECT_EQ(first.width, kWidth);
    EXPECT_EQ(first.height, kHeight);

    // Panned a hundred pixels east: the old image, even one handed over late, is not the view's chart.
    window.Key(0x27, 0);
    CountFinishedChartImage();
    window.PaintIfNeeded(true);
    {
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().dirty.store(false);
    }
    window.PaintIfNeeded(true);
    EXPECT_EQ(reports.size(), 1u);

    FinishRender();
    window.PaintIfNeeded(true);
    ASSERT_EQ(reports.size(), 2u);
    const ReportedView panned = ParseChartReport(reports[1]);
    const ReportedView now = CurrentView();
    EXPECT_EQ(panned.image, FinishedChartImages()) << reports[1];
    EXPECT_GT(panned.longitude, first.longitude + 0.001);
    EXPECT_NEAR(panned.longitude, now.longitude, 1e-7);
    EXPECT_NEAR(panned.latitude, now.latitude, 1e-7);
    EXPECT_NEAR(panned.scale, first.scale, 0.01);
}

// Under the test reports the toast a presented frame shows is reported once as it comes, and its going once.
TEST_F(MainWindowFixture, TheTestReportsNameTheToastEachFrameShowsOnce)
{
    std::vector<std::string> reports;
    ScopedReportSink sink(reports);
    Open();
    uiRootPack& root = window.Root();
    const auto toastReports = [&reports] {
        std::vector<std::string> toasts;
        for (const std::string& report : reports) {
            if (report.rfind("toast", 0) == 0) {
                toasts.push_back(report);
            }
        }
        return toasts;
    };
    window.PaintIfNeeded(true);
    EXPECT_TRUE(toastReports().empty());
    ShowToast(&root, "设置航线失败");
    root.OnTimer();
    window.PaintIfNeeded(true);
    window.PaintIfNeeded(true);
    EXPECT_EQ(toastReports(), std::vector<std::string>{"toast shown 设置航线失败"});
    ShowToast(&root, "已经是最新数据");
    root.OnTimer();
    window.PaintIfNeeded(true);
    HideToast(&root);
    root.OnTimer();
    window.PaintIfNeeded(true);
    window.PaintIfNeeded(true);
    EXPECT_EQ(toastReports(),
              (std::vector<std::string>{"toast shown 设置航线失败", "toast shown 已经是最新数据", "toast hidden"}));
}

}  // namespace

// A layer whose class the line names by its full name.
namespace LayersLineTesting {
class ListedLayer : public TrackingLayer {
public:
    void Draw(Canvas&, ChartView&, const ViewTransform&) override {}
};
}  // namespace LayersLineTesting

namespace {

// The line that lists a view's layers under the test keys begins with the program's name, as every line of the
// program's on standard error does, then names each layer's class in drawing order.
TEST(ViewLayersLineTest, TheLineBeginsWithTheProgramsNameAndNamesTheLayersInOrder)
{
    LayerList list(nullptr);
    list.items.push_back(std::make_shared<LayersLineTesting::ListedLayer>());
    list.items.push_back(nullptr);
    EXPECT_EQ(ViewLayersLine("overlay", list),
              "Helmward - Corvane: overlay layers: Velkor::LayersLineTesting::ListedLayer null");
    EXPECT_EQ(ViewLayersLine("raster", LayerList(nullptr)), "Helmward - Corvane: raster layers:");
}

}  // namespace
}  // namespace Velkor
