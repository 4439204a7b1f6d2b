/*
 * Drives the main chart view for the shell through the chart engine. Settings loaded before the
 * first paint wait as a pending centre and scale; the first PaintChart creates the view at the
 * window's size and applies them, and from then on the centre and scale are read from the view's
 * transform. Centres are stored as longitude and latitude and pass through the chart set's
 * projection to become world coordinates. Shutdown acts only after a successful Startup, and the
 * destructor calls it as well.
 */
#include "app/EngineShellCore.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/SettingsRecord.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/MainChartViewPaint.h"
#include "render/RenderThread.h"
#include "render/ViewRenderState.h"
#include "ui/uiDrawing.h"

namespace Velkor {

namespace {

constexpr const char* kApplicationName = "Velkor.Pilot";
// The raster tile edge of the main view's renders, pixels.
constexpr int32_t kMainTileEdge = 1024;
constexpr float kSmallestPixelPitch = 0.01f;
constexpr float kLargestPixelPitch = 0.8f;

// The world point under the viewport's centre, clamped to the world.
DoublePoint CentreWorldPoint(const ViewTransform& transform)
{
    double x = 0.0;
    double y = 0.0;
    transform.ScreenToWorld(transform.CentreX(), transform.CentreY(), x, y);
    return DoublePoint{std::clamp(x, -kHalfWorldWidth, kHalfWorldWidth),
                       std::clamp(y, -kHalfWorldWidth, kHalfWorldWidth)};
}

ViewTransform MainTransform()
{
    // The transform is copied under the mutex, so callers can compute from one consistent state
    // after the lock is released.
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

// Reads a stored number into the field when the key is present.
void ReadNumber(KeyValueTable& store, const char* key, double& field)
{
    bool found = false;
    const std::string text = store.Get(key, &found);
    if (found) {
        field = LeadingDecimal(text);
    }
}

// Milliseconds between periodic renders of the main view at the display scale N.
int32_t RefreshInterval(double denominator)
{
    // The limits belong to the slower step: 1:100000 gives 2000 ms, 1:99999 gives 1000 ms.
    if (denominator >= 500000.0) {
        return 5000;
    }
    if (denominator >= 100000.0) {
        return 2000;
    }
    return 1000;
}

}  // namespace

EngineShellCore::EngineShellCore(std::string baseFolder) : baseFolder_(std::move(baseFolder)) {}

EngineShellCore::~EngineShellCore()
{
    Shutdown();
}

void EngineShellCore::SetScreenPixels(int width, int height)
{
    screenWidth_ = width;
    screenHeight_ = height;
}

bool EngineShellCore::Startup()
{
    if (started_) {
        return true;
    }
    if (!StartChartEngine(kApplicationName, baseFolder_, std::wstring())) {
        return false;
    }
    // Set after the engine has started, so a failed start can be tried again and leaves Shutdown
    // nothing to stop.
    started_ = true;
    return true;
}

void EngineShellCore::Shutdown()
{
    if (!started_) {
        return;
    }
    // Rendering is turned off first; freeing the images and stopping the engine before it would
    // leave an enabled view over a stopped engine.
    MainChartView().EnableViewRendering(false);
    FreeCachedImages();
    StopChartEngine();
    started_ = false;
}

void EngineShellCore::LoadSettings()
{
    KeyValueTable& store = KeyValueTable::Settings();
    if (!store.IsOpen()) {
        return;
    }
    SettingsRecord& settings = CurrentSettings();
    ReadNumber(store, SettingsKey::ChartScale, settings.ChartScale);
    ReadNumber(store, SettingsKey::ChartCenterX, settings.ChartCenterX);
    ReadNumber(store, SettingsKey::ChartCenterY, settings.ChartCenterY);
    // ReadNumber fills a double while the field is a float; without a stored key the current value
    // makes the round trip unchanged.
    double screenSize = settings.ScreenSize;
    ReadNumber(store, SettingsKey::ScreenSize, screenSize);
    settings.ScreenSize = static_cast<float>(screenSize);

    // SetScreenPixels must have run before this, as the pixel counts are 0 until then.
    settings.PixelPitch = ComputePixelPitch(settings.ScreenSize, screenWidth_, screenHeight_);
    SetPixelPitch(settings.PixelPitch);
    // With no view to move yet, the values wait for CreateChartView; later loads act on the view
    // at once.
    if (!ViewCreated()) {
        settings.PendingCenterX = settings.ChartCenterX;
        settings.PendingCenterY = settings.ChartCenterY;
        pendingScale = settings.ChartScale;
        return;
    }
    double x = 0.0;
    double y = 0.0;
    ChartSetProjection().Forward(settings.ChartCenterX, settings.ChartCenterY, x, y);
    CenterViewOn(MainChartView(), x, y);
    SetMainViewDisplayScale(settings.ChartScale);
}

void EngineShellCore::Tick()
{
    TickChartEngine();
}

void EngineShellCore::SetPixelPitch(float millimetres)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is ignored too.
    if (!(millimetres >= kSmallestPixelPitch && millimetres <= kLargestPixelPitch)) {
        return;
    }
    if (!ViewCreated()) {
        SetPixelSizeMm(millimetres);
        return;
    }
    const DoublePoint centre = CentreWorldPoint(MainTransform());
    const float old = PixelSizeMm();
    SetPixelSizeMm(millimetres);
    // Going from 0.3 mm to 0.15 mm a pixel scales by 2: a feature covers twice the pixels and
    // keeps its size in millimetres. The centre saved above is then set again.
    SetMainViewScale(static_cast<double>(old) / static_cast<double>(millimetres));
    CenterViewOn(MainChartView(), centre.x, centre.y);
}

void EngineShellCore::CreateChartView(int width, int height)
{
    SetMainViewSize(width, height);
    SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
    const SettingsRecord& settings = CurrentSettings();
    double x = 0.0;
    double y = 0.0;
    ChartSetProjection().Forward(settings.PendingCenterX, settings.PendingCenterY, x, y);
    CenterViewOn(MainChartView(), x, y);
    SetMainViewDisplayScale(pendingScale);
    MainChartView().EnableViewRendering(true);
    // The thread starts last, when the view already has its size, centre and scale.
    StartRenderThread();
}

void EngineShellCore::PaintChart(Canvas* canvas, int width, int height, uiRootPack* /*host*/)
{
    if (canvas == nullptr || width < 1 || height < 1) {
        return;
    }
    if (firstPaint_) {
        firstPaint_ = false;
        CreateChartView(width, height);
    } else {
        const ViewTransform transform = MainTransform();
        if (transform.width != width || transform.height != height) {
            // The chart centre stays where it is when the window changes its size.
            const DoublePoint centre = CentreWorldPoint(transform);
            SetMainViewSize(width, height);
            CenterViewOn(MainChartView(), centre.x, centre.y);
        }
    }
    // Compared at each paint, so the setting is applied again only when it differs from the main
    // view's tile edge.
    if (RasterTileSize() != kMainTileEdge) {
        ApplySettingChange(SettingChange::RasterTileSize(kMainTileEdge));
    }
    PaintMainView(*canvas);
    // Taken from the scale just painted, so a zoom changes the interval at the next paint.
    MainChartView().refreshInterval.store(RefreshInterval(GetViewScale()));
}

void EngineShellCore::PaintMainView(Canvas& canvas)
{
    PaintMainChartView(&canvas);
}

void EngineShellCore::PaintPinMarkers(Canvas* /*canvas*/) {}

void EngineShellCore::ZoomIn()
{
    SetMainViewScale(2.0);
}

void EngineShellCore::ZoomOut()
{
    SetMainViewScale(0.5);
}

void EngineShellCore::GetViewCenter(double& longitude, double& latitude)
{
    if (!ViewCreated()) {
        longitude = CurrentSettings().PendingCenterX;
        latitude = CurrentSettings().PendingCenterY;
        return;
    }
    const DoublePoint centre = CentreWorldPoint(MainTransform());
    ChartSetProjection().Inverse(centre.x, centre.y, longitude, latitude);
}

double EngineShellCore::GetViewScale()
{
    if (!ViewCreated()) {
        return pendingScale;
    }
    return MainTransform().ScaleDenominator(ChartSetProjection(), PixelSizeMm());
}

float EngineShellCore::PixelPitch()
{
    return PixelSizeMm();
}

}  // namespace Velkor
