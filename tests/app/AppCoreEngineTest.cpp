// The application core as the shell uses it over the chart engine: start and stop of the chart engine, the
// settings it reads, the main chart view set up at the first paint and kept centred when the window changes its
// size, its paint, the zoom keys, the pixel pitch that keeps the display scale, and the centre and scale it reports
// for saving.
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/SettingsRecord.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/RenderThread.h"
#include "render/ViewRenderState.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

ViewTransform MainTransform()
{
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

class AppCoreEngineTest : public ::testing::Test {
protected:
    AppCoreEngineTest() : core(temp.Path())
    {
        CurrentSettings() = SettingsRecord{};
        MainChartView().EnableViewRendering(false);
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            MainChartView().transform = ViewTransform{};
        }
        StorePixelSizeMm(kDefaultPixelSizeMm);
        AppCore::SetScreenPixels(1920, 1080);
    }
    ~AppCoreEngineTest() override
    {
        core.Shutdown();
        StorePixelSizeMm(kDefaultPixelSizeMm);
        CurrentSettings() = SettingsRecord{};
    }

    // Starts the core with these settings stored.
    void StartWith(const std::vector<std::pair<const char*, const char*>>& stored)
    {
        ASSERT_TRUE(core.Startup());
        for (const auto& [key, value] : stored) {
            KeyValueTable::Settings().Set(key, value);
        }
        core.LoadSettings();
    }

    // Paints into a fresh window canvas of the size; the colour of its top left pixel as a word.
    uint32_t Paint(int width, int height)
    {
        Canvas canvas;
        if (!canvas.BeginWindow(width, height)) {
            return 0;
        }
        canvas.BeginDraw();
        core.PaintChart(&canvas, width, height, nullptr);
        canvas.EndDraw();
        Image& image = const_cast<Image&>(*canvas.WindowImage());
        ImagePixelLock lock;
        if (!lock.Lock(image)) {
            return 0;
        }
        const uint8_t* p = lock.PixelAt(0, 0);
        return PackColor(p[2], p[1], p[0], p[3]);
    }

    TempDir temp;
    AppCoreShell core;
};

TEST_F(AppCoreEngineTest, TheStartMakesTheWorkingFolderAndOpensTheSettingsStoreOnce)
{
    ASSERT_TRUE(core.Startup());
    EXPECT_TRUE(AppCore::Started());
    EXPECT_TRUE(EngineStarted());
    EXPECT_EQ(GetPathKind(Utf8ToWide(temp.Join("Velkor.Pilot/data"))), PathKind::Directory);
    EXPECT_TRUE(KeyValueTable::Settings().IsOpen());
    EXPECT_TRUE(core.Startup());
    core.Shutdown();
    EXPECT_FALSE(AppCore::Started());
    EXPECT_FALSE(EngineStarted());
    core.Shutdown();
    EXPECT_FALSE(EngineStarted());
}

TEST_F(AppCoreEngineTest, TheSettingsGiveThePixelPitchAndTheCentreAndScaleTheViewWillGet)
{
    StartWith(
        {{"ChartScale", "50000"}, {"ChartCenterX", "121.5"}, {"ChartCenterY", "31.25"}, {"ScreenSize", "13.300000"}});
    const SettingsRecord& settings = CurrentSettings();
    EXPECT_DOUBLE_EQ(settings.ChartScale, 50000.0);
    EXPECT_DOUBLE_EQ(settings.ChartCenterX, 121.5);
    EXPECT_FLOAT_EQ(settings.ScreenSize, 13.3f);
    EXPECT_NEAR(settings.PixelPitch, 0.153352f, 1e-5);
    EXPECT_NEAR(PixelSizeMm(), 0.153352f, 1e-5);
    EXPECT_NEAR(core.PixelPitch(), 0.153352f, 1e-5);
    EXPECT_DOUBLE_EQ(settings.PendingCenterX, 121.5);
    EXPECT_DOUBLE_EQ(settings.PendingCenterY, 31.25);
    // Before the first paint the core reports what the view will get.
    EXPECT_FALSE(AppCore::ViewCreated());
    double longitude = 0.0;
    double latitude = 0.0;
    core.GetViewCenter(longitude, latitude);
    EXPECT_DOUBLE_EQ(longitude, 121.5);
    EXPECT_DOUBLE_EQ(latitude, 31.25);
    EXPECT_DOUBLE_EQ(core.GetViewScale(), 50000.0);
}

TEST_F(AppCoreEngineTest, AStoreWithoutTheKeysKeepsTheDefaults)
{
    StartWith({});
    const SettingsRecord& settings = CurrentSettings();
    EXPECT_DOUBLE_EQ(settings.ChartScale, 30000000.0);
    EXPECT_DOUBLE_EQ(settings.ChartCenterX, 122.0);
    EXPECT_DOUBLE_EQ(settings.ChartCenterY, 31.0);
    EXPECT_FLOAT_EQ(settings.PixelPitch, 0.2f);
    EXPECT_DOUBLE_EQ(core.GetViewScale(), 30000000.0);
}

TEST_F(AppCoreEngineTest, TheFirstPaintWithASizeSetsTheMainViewUpAndPaintsTheNoDataColour)
{
    StartWith({{"ChartScale", "50000"}, {"ChartCenterX", "121.5"}, {"ChartCenterY", "31.25"}});
    // A window without a size creates nothing.
    Canvas unbound;
    core.PaintChart(&unbound, 0, 0, nullptr);
    core.PaintChart(nullptr, 400, 300, nullptr);
    EXPECT_FALSE(AppCore::ViewCreated());

    const uint32_t pixel = Paint(400, 300);
    ASSERT_TRUE(AppCore::ViewCreated());
    EXPECT_TRUE(MainChartView().Enabled());
    EXPECT_TRUE(RenderThreadExists());
    const ViewTransform transform = MainTransform();
    EXPECT_EQ(transform.width, 400);
    EXPECT_EQ(transform.height, 300);
    double longitude = 0.0;
    double latitude = 0.0;
    core.GetViewCenter(longitude, latitude);
    EXPECT_NEAR(longitude, 121.5, 1e-6);
    EXPECT_NEAR(latitude, 31.25, 1e-6);
    EXPECT_NEAR(core.GetViewScale() / 50000.0, 1.0, 1e-6);
    EXPECT_EQ(RasterTileSize(), 1024);
    EXPECT_EQ(MainChartView().refreshInterval.load(), 1000);
    ColorRef noData = CurrentPortrayalSettings().NoDataColor;
    const uint32_t expected = noData.Get() | 0xFF000000u;
    EXPECT_EQ(pixel | 0xFF000000u, expected);
}

// The render thread starts on the main view's tile edge: its first render is not thrown away, with the thread paused
// and every rendered tile cleared, by the change of the edge that the paint makes.
TEST_F(AppCoreEngineTest, TheRenderThreadStartsOnTheMainViewsTileEdge)
{
    struct EdgeRecorder : ViewRenderer {
        std::atomic<int32_t> startEdge{0};
        std::atomic<int32_t> renders{0};
        void ThreadStarted() override { startEdge.store(RasterTileSize()); }
        bool RenderView(ViewRenderState& state) override
        {
            renders.fetch_add(1);
            state.view->dirty.store(false);
            return true;
        }
    };
    EdgeRecorder recorder;
    SetViewRenderer(&recorder);
    // The engine's start edge, as a process has it before its first paint.
    const int32_t found = RasterTileSize();
    ApplySettingChange(SettingChange::RasterTileSize(256));
    StartWith({});
    const uint64_t changes = SettingChangeCount();
    Paint(400, 300);
    for (int wait = 0; wait < 500 && (recorder.startEdge.load() == 0 || recorder.renders.load() == 0); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(recorder.startEdge.load(), 1024);
    EXPECT_EQ(RasterTileSize(), 1024);
    EXPECT_GE(recorder.renders.load(), 1);
    // One change of the edge, made before the view rendered.
    EXPECT_EQ(SettingChangeCount(), changes + 1);
    Paint(400, 300);
    EXPECT_EQ(SettingChangeCount(), changes + 1) << "no change at later paints";
    core.Shutdown();
    SetViewRenderer(nullptr);
    ApplySettingChange(SettingChange::RasterTileSize(found));
}

TEST_F(AppCoreEngineTest, TheRefreshIntervalFollowsTheDisplayScale)
{
    StartWith({});
    Paint(400, 300);
    struct Case {
        double denominator;
        int32_t interval;
    };
    for (const Case& c : {Case{600000.0, 5000}, Case{150000.0, 2000}, Case{50000.0, 1000}}) {
        SetMainViewDisplayScale(c.denominator);
        Paint(400, 300);
        EXPECT_EQ(MainChartView().refreshInterval.load(), c.interval) << c.denominator;
    }
}

TEST_F(AppCoreEngineTest, AResizedWindowKeepsTheChartCentreInPlace)
{
    StartWith({{"ChartScale", "80000"}, {"ChartCenterX", "4.5"}, {"ChartCenterY", "52"}});
    Paint(400, 300);
    const ViewTransform before = MainTransform();
    Paint(900, 500);
    const ViewTransform after = MainTransform();
    EXPECT_EQ(after.width, 900);
    EXPECT_EQ(after.height, 500);
    EXPECT_DOUBLE_EQ(after.scale, before.scale);
    double longitude = 0.0;
    double latitude = 0.0;
    core.GetViewCenter(longitude, latitude);
    EXPECT_NEAR(longitude, 4.5, 1e-6);
    EXPECT_NEAR(latitude, 52.0, 1e-6);
}

TEST_F(AppCoreEngineTest, ZoomKeysDoubleAndHalveTheScaleAboutTheCentre)
{
    StartWith({{"ChartScale", "80000"}});
    Paint(400, 300);
    const double scale = core.GetViewScale();
    core.ZoomIn();
    EXPECT_NEAR(core.GetViewScale() / scale, 0.5, 1e-6);
    core.ZoomOut();
    core.ZoomOut();
    EXPECT_NEAR(core.GetViewScale() / scale, 2.0, 1e-6);
    double longitude = 0.0;
    double latitude = 0.0;
    core.GetViewCenter(longitude, latitude);
    EXPECT_NEAR(longitude, 122.0, 1e-6);
    EXPECT_NEAR(latitude, 31.0, 1e-6);
}

TEST_F(AppCoreEngineTest, ANewPixelPitchKeepsTheDisplayScaleAndTheCentre)
{
    StartWith({{"ChartScale", "80000"}});
    Paint(400, 300);
    const double scale = core.GetViewScale();
    const double pixelsPerMetre = MainTransform().scale;
    AppCore::SetPixelPitch(0.25f);
    EXPECT_FLOAT_EQ(PixelSizeMm(), 0.25f);
    EXPECT_NEAR(core.GetViewScale() / scale, 1.0, 1e-6);
    EXPECT_NEAR(MainTransform().scale / pixelsPerMetre, 0.2 / 0.25, 1e-6);
    double longitude = 0.0;
    double latitude = 0.0;
    core.GetViewCenter(longitude, latitude);
    EXPECT_NEAR(longitude, 122.0, 1e-6);
    EXPECT_NEAR(latitude, 31.0, 1e-6);
    // Outside 0.01 .. 0.8 nothing changes.
    AppCore::SetPixelPitch(0.9f);
    AppCore::SetPixelPitch(0.005f);
    EXPECT_FLOAT_EQ(PixelSizeMm(), 0.25f);
}

// Every paint tells the AIS server client which area the main view shows: its display scale and the world box of
// the whole viewport around the chart centre.
TEST_F(AppCoreEngineTest, EveryPaintHandsTheShownAreaToThePositionService)
{
    std::vector<std::pair<double, DoubleRect>> shown;
    AppCoreHooks hooks;
    hooks.network.showPositionServiceArea = [&](double scale, const DoubleRect& area) {
        shown.emplace_back(scale, area);
    };
    SetAppCoreHooks(hooks);
    StartWith({{"ChartScale", "50000"}, {"ChartCenterX", "122.0"}, {"ChartCenterY", "31.0"}});
    Paint(400, 300);
    Paint(400, 300);
    core.Shutdown();
    SetAppCoreHooks({});

    ASSERT_EQ(shown.size(), 2u);
    const auto& [scale, area] = shown.back();
    EXPECT_NEAR(scale, 50000.0, 1.0);
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.0, 31.0, x, y);
    EXPECT_NEAR((area.x1 + area.x2) / 2.0, x, 1.0);
    EXPECT_NEAR((area.y1 + area.y2) / 2.0, y, 1.0);
    // 400 by 300 pixels of 0.2 mm at 1:50000, in projected metres (about 1.17 per ground metre at 31° N).
    const double metresPerPixel = 0.2e-3 * 50000.0 / std::cos(31.0 * 3.14159265358979 / 180.0);
    EXPECT_NEAR((area.x2 - area.x1) / metresPerPixel, 400.0, 4.0);
    EXPECT_NEAR((area.y2 - area.y1) / metresPerPixel, 300.0, 3.0);
}

}  // namespace
}  // namespace Velkor
