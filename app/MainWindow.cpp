#include "app/MainWindow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include <cxxabi.h>

#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/SettingsRecord.h"
#include "app/ShellCore.h"
#include "app/ShellState.h"
#include "app/ShellTraffic.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "render/ChartView.h"
#include "render/MainChartViewPaint.h"
#include "ui/DisplayModePalette.h"

namespace Velkor {

namespace {

// Pixels the arrow keys move the chart.
constexpr double kKeyPanPixels = 100.0;
// The display scale when the pixel pitch is not a positive number, millimetres per pixel.
constexpr float kDefaultDisplayScale = 0.2f;
// The window is painted at least this often, milliseconds (a difference above it).
constexpr uint32_t kRepaintIntervalMs = 1000;
// The longest a change waits for the chart the render thread is drawing for the view's current transform, so that
// an input and its new chart reach the screen in one frame, milliseconds.
constexpr uint32_t kChartWaitMs = 16;
// The wheel zooms by these factors: towards the user out, away from the user in.
constexpr double kWheelZoomOut = 0.9;
constexpr double kWheelZoomIn = 1.1;
// Centre and scale closer than this to the saved ones are not saved again.
constexpr double kSaveTolerance = 1e-6;
// Where the scale bar and the north arrow stand, millimetres from the view's top left.
constexpr MillimetrePoint kScaleBarPosition{12.0f, 3.0f};
constexpr MillimetrePoint kNorthArrowPosition{15.0f, 9.0f};

namespace Key {
constexpr unsigned Left = 0x25;
constexpr unsigned Up = 0x26;
constexpr unsigned Right = 0x27;
constexpr unsigned Down = 0x28;
constexpr unsigned LetterC = 0x43;
constexpr unsigned LetterX = 0x58;
constexpr unsigned LetterZ = 0x5A;
constexpr unsigned NumpadAdd = 0x6B;
constexpr unsigned NumpadSubtract = 0x6D;
constexpr unsigned LetterN = 0x4E;
constexpr unsigned LetterR = 0x52;
}  // namespace Key

// Test keys, only while the environment variable HELMWARD_TEST_KEYS is "1" (the scripted sessions under Xvfb): 'R'
// turns the chart 30 degrees further about the viewport centre, 'N' back to north up, both through the main view's
// rotation setter; the keys this window does not use go to the overlays' test keys (overlays/OverlayTestKeys.h).
constexpr int32_t kTestRotationStep = 3000;

bool TestKeysEnabled()
{
    static const bool enabled = [] {
        const char* value = std::getenv("HELMWARD_TEST_KEYS");
        return value != nullptr && std::string_view(value) == "1";
    }();
    return enabled;
}

ViewTransform MainTransform()
{
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

// The class of a layer as the source names it ("Velkor::ShipLayer").
std::string LayerClassName(const TrackingLayer& layer)
{
    const char* mangled = typeid(layer).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    return name;
}

// Under the test keys, once the first paint has made the main view's layers: both lists in drawing order on
// standard error, one line each ("helmward: raster layers: A B ..." and "helmward: overlay layers: ..."), for the
// scripted sessions to check.
void ListViewLayersOnce()
{
    static bool listed = false;
    ChartView& view = MainChartView();
    if (listed || (view.rasterLayers.items.empty() && view.overlayLayers.items.empty())) {
        return;
    }
    listed = true;
    const std::pair<const char*, const LayerList*> lists[] = {{"raster", &view.rasterLayers},
                                                              {"overlay", &view.overlayLayers}};
    for (const auto& [kind, list] : lists) {
        std::string line = std::string("helmward: ") + kind + " layers:";
        for (const std::shared_ptr<TrackingLayer>& layer : list->items) {
            line += " " + (layer != nullptr ? LayerClassName(*layer) : std::string("null"));
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

// Under the test keys, after each present: a line on standard error whenever the chart presented was whole and
// differs from the whole chart last told of, "helmward: whole chart presented at <ns> image <fingerprint>" with the
// monotonic clock's nanoseconds after the present and the chart image's fingerprint (16 hexadecimal digits). The
// first line tells when the first whole chart reached the screen; the last, once no other follows, when the chart's
// settled picture did (the start benchmark, bench/app/StartupBench.cpp, reads them).
void ReportWholeChartPresented()
{
    static uint64_t reportedPaints = 0;
    static uint64_t reportedImage = 0;
    const MainChartPaintNote& note = LastMainChartPaint();
    if (note.paints == reportedPaints) {
        return;
    }
    reportedPaints = note.paints;
    if (!note.whole || note.fingerprint == reportedImage) {
        return;
    }
    reportedImage = note.fingerprint;
    std::fprintf(stderr, "helmward: whole chart presented at %llu image %016llx\n",
                 static_cast<unsigned long long>(CurrentClock().MonotonicNanoseconds()),
                 static_cast<unsigned long long>(note.fingerprint));
    std::fflush(stderr);
}

}  // namespace

MainWindow::MainWindow(WindowPort* port, ShellCore* core, KeyValueTable* store)
    : ViewHostWindow(port), core_(core), store_(store)
{
}

void MainWindow::InitViewHost()
{
    ChartView& view = MainChartView();
    // Set before the first paint enables the view.
    view.scaleBarPosition = kScaleBarPosition;
    view.northArrowPosition = kNorthArrowPosition;
    view.showScaleBar = true;
    view.showNorthArrow = true;
    InstallChartGestures();
    InstallChartTaps();
    SetMainChartPaintFingerprints(TestKeysEnabled());
    // The bars, panels and shelves of the main view, over the chart.
    if (const auto& build = CurrentAppCoreHooks().panels.buildMainScreen) {
        build(host.root, store_);
    }
    SetDisplayModePalette(0);
    // The update check and the tide request of the screen build.
    if (const auto& start = CurrentAppCoreHooks().online.startOnlineRequests) {
        start();
    }
    ViewHostWindow::InitViewHost();
    const float pitch = CurrentSettings().PixelPitch;
    host.root.displayScale = pitch > 0.0f ? pitch : kDefaultDisplayScale;
    host.root.Layout();
}

void MainWindow::InstallChartGestures()
{
    uiGroup& chart = host.root.rootGroup;
    chart.OnWheel = [this](uiView*, float x, float y, short delta) {
        const double factor = delta <= 0 ? kWheelZoomOut : kWheelZoomIn;
        ZoomMainViewAt(factor, std::trunc(x), std::trunc(y), true);
        UpdateFollowAnchor();
    };
    chart.OnPinch = [](uiView* view, unsigned phase, const uiPinchData& pinch) {
        uiRootPack* root = view->RootPack();
        if (root == nullptr || !root->pinchRecognizer.active) {
            return;
        }
        const uiPoint* reference = phase == 0 ? pinch.down : pinch.previous;
        const float before = PinchRecognizer::Distance(reference[0], reference[1]);
        const float now = PinchRecognizer::Distance(pinch.current[0], pinch.current[1]);
        if (before == 0.0f || now == 0.0f || now / before == 1.0f) {
            return;
        }
        const double x = (std::trunc(pinch.current[0].x) + std::trunc(pinch.current[1].x)) / 2.0;
        const double y = (std::trunc(pinch.current[0].y) + std::trunc(pinch.current[1].y)) / 2.0;
        ZoomMainViewAt(static_cast<double>(now / before), x, y, true);
    };
    chart.OnDrag = [this](uiView*, unsigned phase, const uiDragData& drag) {
        // A grabbed edit point or a dragged range ring moves instead of the chart.
        if (CurrentChartEditState().grabbedPoint != -1 || CurrentChartEditState().dragging) {
            return;
        }
        const double dx = std::trunc(drag.current.x - drag.previous.x);
        const double dy = std::trunc(drag.current.y - drag.previous.y);
        PanMainView(dx, dy);
        if (phase == 0) {
            MainFollowState().ChartDragging = true;
            return;
        }
        UpdateFollowAnchor();
        if (phase != 1) {
            MainFollowState().ChartDragging = false;
        }
    };
    chart.OnTwoFingerTap = [this](uiView*, const uiPoint*) {
        if (core_ != nullptr) {
            core_->ZoomOut();
        }
    };
}

void MainWindow::UpdateFollowAnchor()
{
    RefreshFollowAnchor();
}

void RefreshFollowAnchor()
{
    FollowState& follow = MainFollowState();
    if (!follow.FollowingOwnShip) {
        return;
    }
    double x = 0.0;
    double y = 0.0;
    if (!CurrentShellTraffic().OwnShipWorldPosition(x, y)) {
        return;
    }
    const ViewTransform transform = MainTransform();
    double sx = 0.0;
    double sy = 0.0;
    transform.WorldToScreenF(x, y, sx, sy);
    follow.FollowAnchor = DoublePoint{sx, sy};
}

void MainWindow::CopyTextToClipboard(const std::string& text)
{
    if (port_ != nullptr) {
        port_->SetClipboardText(text);
    }
}

RectI MainWindow::FreeChartArea(const ViewTransform& transform)
{
    RectI area{transform.x, transform.y, transform.x + transform.width, transform.y + transform.height};
    if (uiView* toolBar = host.root.FindView(kToolBarViewId)) {
        area.left += static_cast<int32_t>(toolBar->frame.right - toolBar->frame.left);
    }
    uiView* shelf = host.root.FindView(kInformationShelfViewId);
    if (shelf != nullptr && shelf->hiddenState == uiViewState::Shown) {
        area.right -= static_cast<int32_t>(shelf->frame.right - shelf->frame.left);
    }
    return area;
}

void MainWindow::Timer()
{
    if (AboutBoxOpen()) {
        return;
    }
    uiRootPack& root = host.root;
    bool repaint = root.repaint;
    root.repaint = false;

    const float pitch = core_ != nullptr ? core_->PixelPitch() : kDefaultDisplayScale;
    const float scale = pitch > 0.0f ? pitch : kDefaultDisplayScale;
    bool aboutOpened = false;
    if (root.displayScale != scale) {
        root.displayScale = scale;
        root.Layout();
        repaint = true;
        aboutOpened = AboutBoxOpen();
    }
    ChartView& view = MainChartView();
    const uint32_t now = static_cast<uint32_t>(CurrentClock().TickMilliseconds());
    if (!aboutOpened) {
        // The render's new image and the window's own reasons make one paint.
        if (view.Enabled() && view.repaint.exchange(false)) {
            repaint = true;
        }
        if (now - lastRepaintTick > kRepaintIntervalMs) {
            lastRepaintTick = now;
            repaint = true;
        }
    }
    if (repaint && !paintPending_) {
        paintPending_ = true;
        paintPendingSince_ = now;
    }
    // While the render thread still draws the view for its current transform, the paint waits for that image (a
    // frame at most): one input, one present, showing the new chart.
    const bool chartComing = view.Enabled() && view.dirty.load() && now - paintPendingSince_ < kChartWaitMs;
    const bool paint = paintPending_ && !chartComing;
    if (paint) {
        paintPending_ = false;
    }

    double shipX = 0.0;
    double shipY = 0.0;
    if (CurrentShellTraffic().OwnShipWorldPosition(shipX, shipY)) {
        const ViewTransform transform = MainTransform();
        double sx = 0.0;
        double sy = 0.0;
        transform.WorldToScreenF(shipX, shipY, sx, sy);
        const RectI area = FreeChartArea(transform);
        const bool outside = sx < area.left || sx > area.right || sy < area.top || sy > area.bottom;
        FollowState& follow = MainFollowState();
        if (outside && follow.ChartDragging) {
            follow.FollowingOwnShip = false;
        }
    }

    if (paint) {
        Invalidate();
    }
    root.OnTimer();
    root.OnTimer();
}

void MainWindow::TakeRenderedChart()
{
    ChartView& view = MainChartView();
    if (AboutBoxOpen() || !view.Enabled() || (!paintPending_ && !view.repaint.load()) || view.dirty.load()) {
        return;
    }
    view.repaint.store(false);
    paintPending_ = false;
    Invalidate();
}

bool MainWindow::KeyDown(unsigned virtualKey, unsigned modifiers)
{
    switch (virtualKey) {
    case Key::Left:
        PanMainView(kKeyPanPixels, 0.0);
        UpdateFollowAnchor();
        break;
    case Key::Up:
        PanMainView(0.0, kKeyPanPixels);
        UpdateFollowAnchor();
        break;
    case Key::Right:
        PanMainView(-kKeyPanPixels, 0.0);
        UpdateFollowAnchor();
        break;
    case Key::Down:
        PanMainView(0.0, -kKeyPanPixels);
        UpdateFollowAnchor();
        break;
    case Key::LetterC:
        if ((modifiers & uiKeyModifier::Control) != 0) {
            const uint32_t mmsi = CurrentShellTraffic().PickedMmsi();
            if (mmsi != kNoPickedMmsi) {
                CopyTextToClipboard(std::to_string(mmsi));
            }
        }
        break;
    case Key::LetterX:
    case Key::NumpadSubtract:
        if (core_ != nullptr) {
            core_->ZoomOut();
        }
        UpdateFollowAnchor();
        break;
    case Key::LetterZ:
    case Key::NumpadAdd:
        if (core_ != nullptr) {
            core_->ZoomIn();
        }
        UpdateFollowAnchor();
        break;
    case Key::LetterR:
    case Key::LetterN:
        if (TestKeysEnabled()) {
            const ViewTransform transform = MainTransform();
            const int32_t rotation = virtualKey == Key::LetterN ? 0 : transform.rotation + kTestRotationStep;
            RotateMainView(rotation, transform.CentreX(), transform.CentreY());
        }
        break;
    default:
        // The overlays' test keys (overlays/OverlayTestKeys.h).
        if (TestKeysEnabled()) {
            if (const auto& key = CurrentAppCoreHooks().overlays.testKey; key && key(virtualKey)) {
                host.root.repaint = true;
            }
        }
        break;
    }
    return ViewHostWindow::KeyDown(virtualKey, modifiers);
}

void MainWindow::Paint()
{
    if (!EnsureCanvas()) {
        return;
    }
    canvas.BeginDraw();
    if (core_ != nullptr) {
        core_->PaintChart(&canvas, ClientWidth(), ClientHeight(), &host.root);
        core_->PaintPinMarkers(&canvas);
        if (TestKeysEnabled()) {
            ListViewLayersOnce();
        }
    }
    host.Paint(&canvas);
    edits.Draw(&canvas);
    canvas.EndDraw();
    if (TestKeysEnabled()) {
        ReportWholeChartPresented();
    }
}

void MainWindow::ReleaseViewHost()
{
    ViewHostWindow::ReleaseViewHost();
    if (core_ == nullptr) {
        return;
    }
    double longitude = 0.0;
    double latitude = 0.0;
    core_->GetViewCenter(longitude, latitude);
    const double scale = core_->GetViewScale();
    SettingsRecord& settings = CurrentSettings();
    const bool storeOpen = store_ != nullptr && store_->IsOpen();
    struct SavedValue {
        double& field;
        double value;
        const char* key;
    };
    const SavedValue values[] = {
        {settings.ChartCenterX, longitude, SettingsKey::ChartCenterX},
        {settings.ChartCenterY, latitude, SettingsKey::ChartCenterY},
        {settings.ChartScale, scale, SettingsKey::ChartScale},
    };
    for (const SavedValue& saved : values) {
        if (std::fabs(saved.value - saved.field) <= kSaveTolerance) {
            continue;
        }
        saved.field = saved.value;
        if (storeOpen) {
            store_->SetDouble(saved.key, saved.value);
        }
    }
}

void ShowMapTips(int32_t mmsi, double x, double y)
{
    if (const auto& show = CurrentAppCoreHooks().panels.showMapTips) {
        show(mmsi, x, y);
    }
}

void ShowPointTips(double x, double y)
{
    if (const auto& show = CurrentAppCoreHooks().panels.showPointTips) {
        show(x, y);
    }
}

void HideMapTips()
{
    if (const auto& hide = CurrentAppCoreHooks().panels.hideMapTips) {
        hide();
    }
}

}  // namespace Velkor
