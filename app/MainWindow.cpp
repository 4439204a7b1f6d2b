#include "app/MainWindow.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include <cxxabi.h>

#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/FileReports.h"
#include "app/FrameLog.h"
#include "app/SettingsRecord.h"
#include "app/ShellCore.h"
#include "app/ShellState.h"
#include "app/ShellTraffic.h"
#include "app/TestReports.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/SqliteFault.h"
#include "base/Text.h"
#include "platform/ProgramName.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/MainChartViewPaint.h"
#include "render/ViewRenderState.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiToast.h"

namespace Velkor {

namespace {

// Pixels the arrow keys move the chart.
constexpr double kKeyPanPixels = 100.0;
// The display scale when the pixel pitch is not a positive number, millimetres per pixel.
constexpr float kDefaultDisplayScale = 0.2f;
// The window is painted at least this often, milliseconds (a difference above it).
constexpr uint32_t kRepaintIntervalMs = 1000;
// The longest a change waits for the chart the render thread is drawing for the view's current transform, so that
// an input and its new chart reach the screen in one frame, milliseconds from the loop's round that saw the change;
// after it the old picture, moved or scaled, stands in until the new chart is there.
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
// standard error, one line each (ViewLayersLine), for the scripted sessions to check.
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
        const std::string line = ViewLayersLine(kind, *list);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

// The main view's chart as a paint finds it: whether the view shows a finished image drawn for its current transform
// (enabled, not dirty, the front a whole render of the current transform), that transform, and how many finished images had
// been handed over.
struct FinishedChart {
    bool finished = false;
    ViewTransform transform;
    uint64_t image = 0;
};

FinishedChart ReadFinishedChart()
{
    FinishedChart chart;
    std::lock_guard<std::mutex> lock(ViewMutex());
    const ChartView& view = MainChartView();
    const ViewRenderState* state = view.RenderState();
    chart.image = FinishedChartImages();
    chart.transform = view.transform;
    chart.finished = view.Enabled() && !view.dirty.load() && state != nullptr &&
                     state->FrontFinishedFor(view.transform);
    return chart;
}

// "chart <n> centre <longitude> <latitude> scale <denominator> rotation <hundredths> size <width>x<height>" of the
// transform.
std::string ChartReport(uint64_t image, const ViewTransform& transform)
{
    double x = 0.0;
    double y = 0.0;
    transform.ScreenToWorld(transform.CentreX(), transform.CentreY(), x, y);
    double longitude = 0.0;
    double latitude = 0.0;
    const MercatorProjection& projection = ChartSetProjection();
    projection.Inverse(x, y, longitude, latitude);
    const double scale = transform.ScaleDenominator(projection, PixelSizeMm());
    char text[160];
    std::snprintf(text, sizeof text, "chart %llu centre %.7f %.7f scale %.2f rotation %d size %dx%d",
                  static_cast<unsigned long long>(image), longitude, latitude, scale,
                  static_cast<int>(transform.rotation), static_cast<int>(transform.width),
                  static_cast<int>(transform.height));
    return text;
}

// "key <key> <0|1>": a letter as itself, any other key as its code.
std::string KeyReport(unsigned virtualKey, bool acted)
{
    std::string key = virtualKey >= 'A' && virtualKey <= 'Z' ? std::string(1, static_cast<char>(virtualKey))
                                                             : std::to_string(virtualKey);
    return "key " + key + (acted ? " 1" : " 0");
}

// The text the root pack's toast shows; empty while it shows none.
std::wstring ShownToastText(uiRootPack& root)
{
    const auto* toast = dynamic_cast<const uiToast*>(root.FindView(kToastId));
    return toast != nullptr && toast->hiddenState == uiViewState::Shown ? toast->style.text : std::wstring();
}

}  // namespace

std::string ViewLayersLine(std::string_view kind, const LayerList& list)
{
    std::string text = std::string(kind) + " layers:";
    for (const std::shared_ptr<TrackingLayer>& layer : list.items) {
        text += " " + (layer != nullptr ? LayerClassName(*layer) : std::string("null"));
    }
    return ProgramLine(text);
}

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
    if (repaint) {
        NotePaintPending(now);
    }
    const bool paint = paintPending_ && !ChartComing(now);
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

void MainWindow::NotePaintPending(uint32_t now)
{
    if (!paintPending_) {
        paintPending_ = true;
        paintPendingSince_ = now;
    }
}

bool MainWindow::ChartComing(uint32_t now) const
{
    if (now - paintPendingSince_ >= kChartWaitMs) {
        return false;
    }
    ChartView& view = MainChartView();
    // Being drawn for the view as it is now: its image is not yet the finished chart of the current transform
    // (redraws that leave that image standing, such as the targets' refresh, are not waited for).
    return view.Enabled() && view.dirty.load() && !ViewShowsFinishedImage(view);
}

void MainWindow::TakeRenderedChart()
{
    ChartView& view = MainChartView();
    if (AboutBoxOpen() || !view.Enabled()) {
        return;
    }
    const uint32_t now = static_cast<uint32_t>(CurrentClock().TickMilliseconds());
    // Seen in the loop's round right after the input that changed the view: the wait for its chart starts here.
    if (view.repaint.exchange(false)) {
        NotePaintPending(now);
    }
    if (!paintPending_ || ChartComing(now)) {
        return;
    }
    paintPending_ = false;
    Invalidate();
}

int32_t MainWindow::ChartWaitLeft() const
{
    // Only a wait that TakeRenderedChart ends (the timer ends the others).
    if (!paintPending_ || AboutBoxOpen() || !MainChartView().Enabled()) {
        return -1;
    }
    const uint32_t now = static_cast<uint32_t>(CurrentClock().TickMilliseconds());
    const uint32_t waited = now - paintPendingSince_;
    return waited >= kChartWaitMs ? 0 : static_cast<int32_t>(kChartWaitMs - waited);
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
            const auto& key = CurrentAppCoreHooks().overlays.testKey;
            const bool acted = key && key(virtualKey);
            if (acted) {
                host.root.repaint = true;
            }
            ReportTestState(KeyReport(virtualKey, acted));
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
    const bool report = core_ != nullptr && TestReportsOn();
    const FinishedChart before = report ? ReadFinishedChart() : FinishedChart{};
    canvas.BeginDraw();
    const uint64_t chartPaints = LastMainChartPaint().calls;
    if (core_ != nullptr) {
        core_->PaintChart(&canvas, ClientWidth(), ClientHeight(), &host.root);
        core_->PaintPinMarkers(&canvas);
        if (TestKeysEnabled()) {
            ListViewLayersOnce();
        }
    }
    host.Paint(&canvas);
    edits.Draw(&canvas);
    const uint64_t presented = PresentedFrames();
    MainChartPaintReport chart = LastMainChartPaint();
    chart.painted = chart.painted && chart.calls != chartPaints;
    // A chart of another transform, or the finished chart after its stand-in, makes another frame.
    if (chart.painted && (!shownChart_.painted || chart.finished != shownChart_.finished ||
                          !chart.transform.Equals(shownChart_.transform))) {
        NextFrameDiffers();
    }
    // Ending the draw presents the frame.
    canvas.EndDraw();
    const bool shown = PresentedFrames() != presented;
    if (shown) {
        shownChart_ = chart;
    }
    // The time the frame reached the window (before it was fingerprinted for the next comparison), or of the paint.
    const uint64_t logTime = shown ? LastPresentTime() : CurrentClock().MonotonicNanoseconds();
    if (chart.painted && chart.finished && FrameLogOpen()) {
        // Taken now that the frame is on the screen: the log tells a finished chart that differs from the last.
        FingerprintLastMainChartPaint();
        chart.fingerprint = LastMainChartPaint().fingerprint;
    }
    LogPaint(logTime, shown, chart);
    if (!report) {
        return;
    }
    if (shown) {
        const std::wstring toast = ShownToastText(host.root);
        if (toast != reportedToast_) {
            reportedToast_ = toast;
            ReportTestState(toast.empty() ? std::string("toast hidden") : "toast shown " + WideToUtf8(toast));
        }
    }
    // The frame shows the finished image only when no render changed the view's image or transform meanwhile.
    const FinishedChart after = ReadFinishedChart();
    if (before.finished && after.finished && before.image == after.image && before.transform.Equals(after.transform) &&
        after.image != reportedChartImage_) {
        reportedChartImage_ = after.image;
        ReportTestState(ChartReport(after.image, after.transform));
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
    constexpr size_t kValues = std::size(values);
    std::array<std::string, kValues> texts;
    std::array<KeyText, kValues> changed;
    size_t count = 0;
    for (const SavedValue& saved : values) {
        if (std::fabs(saved.value - saved.field) <= kSaveTolerance) {
            continue;
        }
        saved.field = saved.value;
        texts[count] = KeyValueTable::DoubleText(saved.value);
        changed[count] = KeyText{saved.key, texts[count]};
        ++count;
    }
    if (count == 0 || store_ == nullptr || !store_->IsOpen()) {
        return;
    }
    // Together or not at all, so that a centre is never kept with another view's scale. A store that another
    // program holds (a backup, an SQLite shell) is waited for, within a bound, as the program ends.
    StoreLockWait wait;
    wait.limitMs = kViewSaveLockWaitMs;
    // A held store is told with the processes that hold it (app/FileReports.h).
    const auto heldBy = [](const std::string& path) {
        const std::string holders = LockHoldersWords(path);
        return holders.empty() ? std::string() : "; " + holders;
    };
    wait.waiting = [&heldBy](const std::string& path, int64_t limitMs) {
        ReportFileLine("the settings store " + path + " " + std::string(SqliteFaultText(SqliteFault::Busy)) +
                       "; waiting up to " + std::to_string((limitMs + 999) / 1000) +
                       " s for it to save the chart's centre and scale" + heldBy(path));
    };
    const SqliteFault fault = store_->SetTexts(std::span<const KeyText>(changed.data(), count), wait);
    if (fault != SqliteFault::None) {
        const std::string path = store_->GetStore()->Path();
        ReportFileLine("the settings store " + path + " " + std::string(SqliteFaultText(fault)) +
                       "; the chart's centre and scale were not saved" +
                       (fault == SqliteFault::Busy ? heldBy(path) : std::string()));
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

void CloseShipTips()
{
    if (const auto& close = CurrentAppCoreHooks().panels.closeShipTips) {
        close();
    }
}

void CloseShipTipsOf(const std::vector<uint32_t>& mmsis)
{
    if (const auto& close = CurrentAppCoreHooks().panels.closeShipTipsOf) {
        close(mmsis);
    }
}

}  // namespace Velkor
