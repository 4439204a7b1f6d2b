// The application core's operations on the main chart view: the zoom keys anchored on the own ship, centring on the
// own ship, the portrayal setters posted through the engine's paused-change path, the chart borders, the chart
// download mode, and the three orientation modes that keep the view moving with the own ship.
//
// UI thread only. The own ship, the picked target and each route store are read under their own mutexes, one at a
// time; the view is changed only through the engine's main-view setters, which take the view mutex and wake the
// render thread.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/AppCore.h"
#include "app/RouteSelection.h"
#include "app/ShellState.h"
#include "app/ShellTraffic.h"
#include "base/Clock.h"
#include "base/PixelSize.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/RenderThread.h"

namespace Velkor {

namespace AppCore {

namespace {

constexpr double kZoomInFactor = 2.0;
constexpr double kZoomOutFactor = 0.5;
// Accepted symbol and font scales.
constexpr float kSmallestScale = 0.1f;
constexpr float kLargestScale = 5.0f;
constexpr double kSameValue = 1e-6;
// The own ship may wander this far from its anchor before the view follows it, millimetres on the screen.
constexpr double kDeadBandMm = 5.0;

ViewTransform MainTransform()
{
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

// Calendar seconds of the last update of each orientation mode (north up, head up, route up).
int64_t lastUpdate[4] = {0, 0, 0, 0};

void Zoom(double factor)
{
    ShellTraffic& traffic = CurrentShellTraffic();
    ShipReading anchor = traffic.OwnShip();
    if (!anchor.Valid()) {
        anchor = traffic.PickedTarget();
    }
    if (anchor.Valid()) {
        const ViewTransform transform = MainTransform();
        int32_t sx = 0;
        int32_t sy = 0;
        transform.WorldToScreen(anchor.x, anchor.y, sx, sy);
        if (sx >= transform.x && sx <= transform.x + transform.width && sy >= transform.y &&
            sy <= transform.y + transform.height) {
            ZoomMainViewAt(factor, sx, sy, true);
            return;
        }
    }
    SetMainViewScale(factor);
}

// A float setting posted when it is accepted and differs from the current value.
void PostScale(float value, float current, std::function<void()> change)
{
    if (!(value >= kSmallestScale && value <= kLargestScale)) {
        return;
    }
    if (std::fabs(value - current) <= kSameValue || std::fabs(value) <= kSameValue) {
        return;
    }
    ApplySettingChange(std::move(change));
}

// The common steps of the orientation modes before the rotation: the dead band, the anchor and the pan while
// following. Gives the own ship's screen point after the pan.
DoublePoint FollowOwnShip(const ShipReading& own, double deadBand)
{
    const ViewTransform transform = MainTransform();
    const FollowState& follow = MainFollowState();
    const bool following = follow.FollowingOwnShip && !follow.ChartDragging;
    const DoublePoint anchor = following ? follow.FollowAnchor : DoublePoint{transform.CentreX(), transform.CentreY()};
    DoublePoint ownScreen;
    transform.WorldToScreenF(own.x, own.y, ownScreen.x, ownScreen.y);
    const bool outside = std::fabs(ownScreen.x - anchor.x) > deadBand || std::fabs(ownScreen.y - anchor.y) > deadBand;
    if (outside && following) {
        PanMainView(anchor.x - ownScreen.x, anchor.y - ownScreen.y);
        ownScreen = anchor;
    }
    return ownScreen;
}

double RotatingDeadBand()
{
    const double height = MainTransform().height;
    return std::min(height / 5.0, kDeadBandMm / static_cast<double>(PixelSizeMm()));
}

// True when the mode's last update lies a whole second or more back.
bool Due(ChartOrientation mode, int64_t& now)
{
    now = CurrentClock().CalendarSeconds();
    return now - lastUpdate[static_cast<int>(mode)] >= 1;
}

// The course of the current leg of the store's active route; 0 without an active route, 1 with one but no usable
// leg, 2 with the course. Holds the store's own mutex.
int ActiveLegCourse(RouteStoreAccess* store, double& degrees)
{
    if (store == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(store->Mutex());
    if (!store->HasActiveRouteLocked()) {
        return 0;
    }
    return store->ActiveLegCourseLocked(degrees) ? 2 : 1;
}

}  // namespace

void ZoomIn()
{
    Zoom(kZoomInFactor);
}

void ZoomOut()
{
    Zoom(kZoomOutFactor);
}

bool CenterOnOwnShip()
{
    ShellTraffic& traffic = CurrentShellTraffic();
    const ShipReading own = traffic.OwnShip();
    if (!own.Valid()) {
        return false;
    }
    const ChartOrientation mode = traffic.Orientation();
    if (mode != ChartOrientation::HeadUp && mode != ChartOrientation::RouteUp) {
        CenterViewOn(MainChartView(), own.x, own.y);
        return true;
    }
    // In the rotating modes the own ship goes a fifth of the view height below the centre, so more lies ahead.
    const ViewTransform transform = MainTransform();
    const double targetX = transform.CentreX();
    const double targetY = transform.CentreY() + transform.height / 5.0;
    double sx = 0.0;
    double sy = 0.0;
    transform.WorldToScreenF(own.x, own.y, sx, sy);
    PanMainView(targetX - sx, targetY - sy);
    return true;
}

void SetSymbolScale(float factor)
{
    PostScale(factor, CurrentPortrayalSettings().SymbolScale, SettingChange::SymbolScale(factor));
}

void SetFontScale(float factor)
{
    PostScale(factor, CurrentPortrayalSettings().TextScale, SettingChange::TextScale(factor));
}

void SetDepthContours(bool twoShades, float safetyDepth, float shallow, float safety, float deep)
{
    const PortrayalSettings& current = CurrentPortrayalSettings();
    if (twoShades != current.TwoShades) {
        ApplySettingChange(SettingChange::TwoShades(twoShades));
    }
    auto differs = [](double value, double now) { return std::fabs(value - now) > kSameValue; };
    if (differs(safetyDepth, current.SafetyDepth)) {
        ApplySettingChange(SettingChange::SafetyDepth(safetyDepth));
    }
    if (differs(shallow, current.ShallowContour)) {
        ApplySettingChange(SettingChange::ShallowContour(shallow));
    }
    if (differs(safety, current.SafetyContour)) {
        ApplySettingChange(SettingChange::SafetyContour(safety));
    }
    if (differs(deep, current.DeepContour)) {
        ApplySettingChange(SettingChange::DeepContour(deep));
    }
}

void SetSymbolStyles(bool simplified, bool symbolized)
{
    const PortrayalSettings& current = CurrentPortrayalSettings();
    if (simplified != current.SimplifiedPoints) {
        ApplySettingChange(SettingChange::SimplifiedPoints(simplified));
    }
    if (symbolized != CurrentPortrayalSettings().SymbolizedBoundaries) {
        ApplySettingChange(SettingChange::SymbolizedBoundaries(symbolized));
    }
}

void SetLightDescriptions(bool shown)
{
    ApplySettingChange(SettingChange::LightDescriptions(shown));
}

void SetShowBorder(bool hide)
{
    ChartView& view = MainChartView();
    if (!view.Enabled()) {
        view.showOutlines = !hide;
        return;
    }
    // The render thread reads the flag: the view leaves its list meanwhile.
    view.EnableViewRendering(false);
    view.showOutlines = !hide;
    view.EnableViewRendering(true);
}

bool BorderShown()
{
    return MainChartView().showOutlines;
}

void SetDownMode(uint8_t mode)
{
    if (mode > 2 || !EngineStarted()) {
        return;
    }
    const auto wanted = static_cast<ChartDownloadMode>(mode);
    if (ChartSet::Instance().DownloadMode() == wanted) {
        return;
    }
    ApplySettingChange([wanted] { ChartSet::Instance().SetDownloadMode(wanted); });
}

void UpdateNorthUpView()
{
    int64_t now = 0;
    if (!Due(ChartOrientation::NorthUp, now)) {
        return;
    }
    const ShipReading own = CurrentShellTraffic().OwnShip();
    if (!own.Valid()) {
        ChartView& view = MainChartView();
        bool turned = false;
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            if (view.transform.rotation != 0) {
                view.transform.RotateAboutCentre(0);
                turned = true;
                if (view.Enabled()) {
                    view.MarkForRedraw();
                }
            }
        }
        if (turned && RenderThreadExists()) {
            WakeRenderThread();
        }
        return;
    }
    const DoublePoint ownScreen = FollowOwnShip(own, kDeadBandMm / static_cast<double>(PixelSizeMm()));
    if (MainTransform().rotation != 0) {
        RotateMainView(0, ownScreen.x, ownScreen.y);
    }
    lastUpdate[static_cast<int>(ChartOrientation::NorthUp)] = now;
}

void UpdateHeadUpView()
{
    int64_t now = 0;
    if (!Due(ChartOrientation::HeadUp, now)) {
        return;
    }
    const ShipReading own = CurrentShellTraffic().OwnShip();
    if (!own.Valid()) {
        return;
    }
    const DoublePoint ownScreen = FollowOwnShip(own, RotatingDeadBand());
    // Her heading as the traffic gives it (her transponder's, else her course). Without one (a GPS that gives a speed
    // and no course) the view keeps the orientation it has rather than turn north.
    if (own.headingKnown) {
        const auto rotation = static_cast<int32_t>(std::lround(own.headingDegrees * 100.0));
        if (rotation != MainTransform().rotation) {
            RotateMainView(rotation, ownScreen.x, ownScreen.y);
        }
    }
    lastUpdate[static_cast<int>(ChartOrientation::HeadUp)] = now;
}

int32_t RouteUpRotation(double courseDegrees)
{
    double degrees = std::fmod(courseDegrees, 360.0);
    if (degrees >= 360.0) {
        degrees -= 360.0;
    }
    if (degrees < 0.0) {
        degrees += 360.0;
    }
    return static_cast<int32_t>(std::lround(degrees * 100.0));
}

void UpdateRouteUpView()
{
    int64_t now = 0;
    if (!Due(ChartOrientation::RouteUp, now)) {
        return;
    }
    const ShipReading own = CurrentShellTraffic().OwnShip();
    if (!own.Valid()) {
        return;
    }
    const DoublePoint ownScreen = FollowOwnShip(own, RotatingDeadBand());
    // Each store under its own mutex: the shared store's active route, else the local store's.
    double course = 0.0;
    int found = ActiveLegCourse(SharedRouteStore(), course);
    if (found == 0) {
        found = ActiveLegCourse(LocalRouteStore(), course);
    }
    if (found == 2 && std::isfinite(course)) {
        const int32_t rotation = RouteUpRotation(course);
        if (rotation != MainTransform().rotation) {
            RotateMainView(rotation, ownScreen.x, ownScreen.y);
        }
    }
    lastUpdate[static_cast<int>(ChartOrientation::RouteUp)] = now;
}

void UpdateOrientation()
{
    switch (CurrentShellTraffic().Orientation()) {
    case ChartOrientation::HeadUp: UpdateHeadUpView(); break;
    case ChartOrientation::NorthUp: UpdateNorthUpView(); break;
    case ChartOrientation::RouteUp: UpdateRouteUpView(); break;
    default: break;
    }
}

void ResetOrientationTimes()
{
    std::fill(std::begin(lastUpdate), std::end(lastUpdate), int64_t{0});
}

}  // namespace AppCore

}  // namespace Velkor
