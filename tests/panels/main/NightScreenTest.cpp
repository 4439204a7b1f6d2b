// The main screen by day and by night, its panels drawn on a recording canvas over a plain sea in the chart's
// no-data colour of each palette (the built-in presentation library's NODTA, what the open water of a chart shows),
// with the information blocks of a ship under way. By night what the panels paint under their contents is no more
// opaque than the palette's panel colour, so the information shelf is about as dark as that colour over the night
// sea, and every text reads by night at least as well as by day, or at a contrast of 3:1. The same for a ship's and
// a point's map-tips popups with a plan entry, and for the range-ring and input forms.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/ColorContrast.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "net/PlanPush.h"
#include "panels/main/BkConnect.h"
#include "panels/main/CircleForm.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/InputForm.h"
#include "panels/main/MainPanelServices.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/MapTips.h"
#include "panels/main/MapTipsHost.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/support/NightPaint.h"
#include "tests/traffic/TrafficLinkFakes.h"
#include "tests/traffic/TrafficState.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiWindowHost.h"

namespace Velkor {
namespace {

using TestSupport::kScreenHeight;
using TestSupport::kScreenWidth;

// The chart's no-data colour in the day, dusk and night palettes of the built-in library.
const Color kSea[] = {Color(147, 174, 187, 255), Color(64, 77, 83, 255), Color(23, 30, 33, 255)};
struct ScreenPaint {
    std::vector<CanvasRecord> records;
    // Mean luma (0.2126 R + 0.7152 G + 0.0722 B of the stored values) of the information shelf's pixels.
    double shelfLuma = 0.0;
};

double MeanLuma(Image& image, const RectF& box)
{
    ImagePixelLock lock;
    if (!lock.Lock(image)) {
        return -1.0;
    }
    double sum = 0.0;
    int count = 0;
    for (int y = std::max(0, static_cast<int>(box.top)); y < std::min(image.Height(), static_cast<int>(box.bottom));
         ++y) {
        for (int x = std::max(0, static_cast<int>(box.left)); x < std::min(image.Width(), static_cast<int>(box.right));
             ++x) {
            const uint8_t* p = lock.PixelAt(x, y);
            sum += 0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0];
            ++count;
        }
    }
    return count > 0 ? sum / count : -1.0;
}

double Luma(Color colour)
{
    return 0.2126 * colour.r + 0.7152 * colour.g + 0.0722 * colour.b;
}

class NightScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddInformationBlockMakers(screen_.hooks.panels);
        // The route and tide blocks belong to a later folder: their places stay empty here.
        screen_.hooks.panels.infoBlockMakers[2] = nullptr;
        screen_.hooks.panels.infoBlockMakers[6] = nullptr;
        SetAppCoreHooks(screen_.hooks);
        TestSupport::ScriptUnderWayScene();
        chart_.view.width = kScreenWidth;
        chart_.view.height = kScreenHeight;
        chart_.view.snapToWorldWidth = false;
        chart_.view.scale = 1000.0 / PixelSizeMm() / 50000.0;
        double x = 0.0;
        double y = 0.0;
        DefaultProjection().Forward(122.0, 31.0, x, y);
        chart_.view.SetCenter(x, y);
        screen_.Build();
    }
    void TearDown() override
    {
        TestSupport::ResetTrafficState();
        CurrentSettings() = SettingsRecord{};
        SetInfoBlockSources({});
        UI::BKShipStatus::blinkTimestamp = 0;
        SetDisplayModePalette(0);
    }

    ScreenPaint Paint(int mode)
    {
        SetDisplayModePalette(mode);
        ScreenPaint paint;
        RecordingCanvas recording(kScreenWidth, kScreenHeight);
        Canvas& canvas = recording.Canvas();
        canvas.Clear(kSea[mode]);
        screen_.host->root.Draw(&canvas);
        paint.records = recording.Log().Records();
        canvas.EndDraw();
        uiView* shelf = screen_.View(MainViewId::kInformationShelf);
        paint.shelfLuma = shelf != nullptr ? MeanLuma(recording.Image(), shelf->frame) : -1.0;
        return paint;
    }

    TestSupport::MainScreen screen_;
    TestSupport::RecordingChartView chart_;
};

TEST_F(NightScreenTest, NothingUnderThePanelsIsMoreOpaqueThanThePanelColourAtNight)
{
    const ScreenPaint night = Paint(2);
    EXPECT_EQ(TestSupport::BackgroundsAbove(night.records, ModeColorPanel().a), std::vector<std::string>{});
    // The title bar, the tool bar, the chart tools, the shelf and its blocks at least.
    EXPECT_GE(TestSupport::Backgrounds(night.records).size(), 8u);
}

TEST_F(NightScreenTest, TheInformationShelfIsAsDarkAsThePanelColourOverTheNightSea)
{
    const ScreenPaint day = Paint(0);
    const ScreenPaint night = Paint(2);
    const double sea = Luma(kSea[2]);
    const double panelOverSea = Luma(ColourOver(ModeColorPanel(), kSea[2]));
    // Over the night sea the shelf's own fill and the blocks' backgrounds together come to about the panel colour
    // over the sea; the texts and glyphs add a few steps.
    EXPECT_LT(night.shelfLuma, panelOverSea + 15.0) << "sea " << sea << ", panel over the sea " << panelOverSea;
    EXPECT_GT(night.shelfLuma, sea);
    EXPECT_LT(night.shelfLuma, 0.7 * day.shelfLuma);
}

TEST_F(NightScreenTest, EveryTextReadsByNightAtLeastAsWellAsByDay)
{
    const ScreenPaint day = Paint(0);
    const ScreenPaint night = Paint(2);
    RecordingCanvas measure(10, 10);
    EXPECT_GT(TestSupport::DrawnTexts(night.records, measure.Canvas()).size(), 20u);
    EXPECT_EQ(TestSupport::TextsReadingWorseByNight(day.records, night.records, measure.Canvas()),
              std::vector<std::string>{});
}

// A ship's popup with one plan entry and a point's popup over the night sea, in a window of their own.
class NightMapTipsTest : public ::testing::Test {
protected:
    NightMapTipsTest()
    {
        host_.Resize(kScreenWidth, kScreenHeight);
        host_.root.displayScale = 0.2f;
        SetRootPack(&host_.root);
        {
            std::lock_guard lock(ViewMutex());
            savedWidth_ = MainChartView().transform.width;
            savedHeight_ = MainChartView().transform.height;
        }
        SetMainViewSize(kScreenWidth, kScreenHeight - 100);
        UI::MapTipsServices& services = UI::CurrentMapTipsServices();
        services.targetName = [](uint32_t) { return std::string("CROSSER"); };
        services.indexedName = [](uint32_t) { return std::string(); };
        services.startShipSearch = [](uint32_t) {};
        services.centerOnTarget = [](uint32_t) { return true; };
        services.centerOnPickedTarget = [] { return true; };
        ApplyPlanText(R"({"items":[{"mmsi":413000001,"planTime":1000,"nameZH":"甲","dynamic":"进港",)"
                      R"("pilots":["王","李"],"startPos":"A","endPos":"B"}]})");
    }
    ~NightMapTipsTest() override
    {
        SetRootPack(nullptr);
        SetMainViewSize(savedWidth_, savedHeight_);
        UI::ResetMapTipsServices();
        ApplyPlanText("[]");
        MainFollowState() = FollowState{};
        SetDisplayModePalette(0);
    }

    std::vector<CanvasRecord> PaintIn(int mode)
    {
        SetDisplayModePalette(mode);
        RecordingCanvas recording(kScreenWidth, kScreenHeight);
        recording.Canvas().Clear(kSea[mode]);
        host_.root.Draw(&recording.Canvas());
        return recording.Log().Records();
    }

    FakeClock clock_;
    ScopedClock scopedClock_{clock_};
    uiWindowHost host_;
    int32_t savedWidth_ = 0;
    int32_t savedHeight_ = 0;
};

TEST_F(NightMapTipsTest, PopupsAreNoMoreOpaqueThanThePanelColourAndTheirTextsRead)
{
    struct Case {
        const char* name;
        bool point;
        size_t backgrounds;  // the popup, its title band and its card, and the ship's plan entry
    };
    for (const Case& c : {Case{"ship", false, 4}, Case{"point", true, 3}}) {
        SCOPED_TRACE(c.name);
        if (c.point) {
            UI::ShowPointTipsOn(host_.root, 800, 400);
        } else {
            UI::ShowMapTipsOn(host_.root, 413000001, 300, 400);
        }
        host_.root.Layout();
        const std::vector<CanvasRecord> day = PaintIn(0);
        const std::vector<CanvasRecord> night = PaintIn(2);
        EXPECT_EQ(TestSupport::BackgroundsAbove(night, ModeColorPanel().a), std::vector<std::string>{});
        EXPECT_GE(TestSupport::Backgrounds(night).size(), c.backgrounds);
        RecordingCanvas measure(10, 10);
        EXPECT_GE(TestSupport::DrawnTexts(night, measure.Canvas()).size(), 4u);
        EXPECT_EQ(TestSupport::TextsReadingWorseByNight(day, night, measure.Canvas()), std::vector<std::string>{});
    }
}

TEST(NightFormsTest, TheRangeRingAndInputFormsAreNoMoreOpaqueThanThePanelColour)
{
    ASSERT_EQ(DisplayMode(), 0);
    struct Case {
        const char* name;
        uiView* (*make)();
    };
    const Case cases[] = {
        {"range-ring form", []() -> uiView* { return new UI::CircleForm; }},
        {"input form", []() -> uiView* { return new UI::InputForm; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiWindowHost host;
        host.Resize(kScreenWidth, kScreenHeight);
        host.root.displayScale = 0.2f;
        ASSERT_NE(host.root.ShowForm(c.make(), 0x50000000, false), nullptr);
        host.root.Layout();
        host.root.Layout();
        SetDisplayModePalette(2);
        RecordingCanvas recording(kScreenWidth, kScreenHeight);
        recording.Canvas().Clear(kSea[2]);
        host.root.Draw(&recording.Canvas());
        const std::vector<CanvasRecord> night = recording.Log().Records();
        EXPECT_EQ(TestSupport::BackgroundsAbove(night, ModeColorPanel().a), std::vector<std::string>{});
        // The mask, the form, its title band and its two buttons.
        EXPECT_GE(TestSupport::Backgrounds(night).size(), 5u);
        SetDisplayModePalette(0);
    }
}

}  // namespace
}  // namespace Velkor
