// The overlay pass of one paint of the main view with every overlay layer busy, 1920 × 1080 at 1:20,000 near
// 122 E 31 N over a one-colour chart image: the own ship turning with its curved vector and ten prediction outlines,
// 20 bearing lines and 20 range markers of 10 rings following targets, a ruler of 129 points, 50 meeting entries
// around the waypoint, a line edit of 50 placed points with its pointer and segment label, and eight map tips
// popups with their leaders. The layers are the program's overlay list (AddViewLayers).
//
// BM_BusyOverlayPass: arg 0 times the whole paint of the main view (the chart image and then the overlay list, whose
// picture the paint keeps while nothing changes: render/OverlayPaintCache.h), arg 1 every layer of the overlay list
// drawn straight, as a paint draws them after every layer changed; the second argument is the rings' spacing in
// hundredths of a nautical mile (0.2 nm: the outer rings reach 740 pixels and cross the whole view; 0.05 nm: 185
// pixels). The whole paint has to stay inside 5 ms when nothing changed. BM_BusyOverlayChange times the paint after a
// change (a pan, a marker moved, a followed target moved, the palette switched, the own ship moved), which has to
// stay inside a frame (16.7 ms). BM_BusyOverlayLayer times one layer of the list at a time (its position in the list, then the spacing)
// over the same inputs, which tells where the drawing's time goes. With HELMWARD_BENCH_PNG set to a file path, the
// first benchmark writes its painted image there (the whole paint, rings 0.2 nm apart).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/ChartEditState.h"
#include "app/RulerStore.h"
#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "bench/overlays/BenchView.h"
#include "chart/ChartPainter.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/MapTipsPopup.h"
#include "overlays/MeasuringTools.h"
#include "overlays/MeetingLayer.h"
#include "overlays/RouteProgress.h"
#include "overlays/ViewLayers.h"
#include "render/Canvas.h"
#include "render/ChartPainterSetup.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/MainChartViewPaint.h"
#include "render/OverlayPaintCache.h"
#include "render/ViewRenderState.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

constexpr int kPassWidth = 1920;
constexpr int kPassHeight = 1080;
constexpr float kPassPixelMm = 0.25f;
constexpr uint32_t kPassToolMmsi = 413700000;
constexpr uint32_t kPassTipsMmsi = 413710000;
constexpr uint32_t kPassMeetingMmsi = 413720000;
const Color kPassChart(20, 120, 200, 255);

class PassTipsPopup : public uiView, public MapTipsPopup {
public:
    uiView* PopupView() override { return this; }
};

ViewTransform PassView()
{
    return BenchView(kPassWidth, kPassHeight, 20000.0, kPassPixelMm, CurrentTrafficProjection(), 122.0, 31.0);
}

DoublePoint PassWorld(const ViewTransform& view, double sx, double sy)
{
    DoublePoint p;
    view.ScreenToWorld(sx, sy, p.x, p.y);
    return p;
}

// A target at a screen point of the view, with its position in degrees and metres.
void PassTargetAt(const ViewTransform& view, uint32_t mmsi, double sx, double sy)
{
    const DoublePoint at = PassWorld(view, sx, sy);
    double longitude = 0.0;
    double latitude = 0.0;
    CurrentTrafficProjection().Inverse(at.x, at.y, longitude, latitude);
    TargetTable& table = TargetTable::Instance();
    std::lock_guard<std::mutex> lock(table.Mutex());
    ShipRecord* ship = table.FindOrAdd(mmsi);
    ship->x = at.x;
    ship->y = at.y;
    ship->longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
    ship->latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
    ship->sog = 3000;
    ship->cog = 9000;
    ship->heading = 9000;
}

GeoPoint PassTravel(GeoPoint from, double course, double metres)
{
    GeoPoint to = from;
    CurrentTrafficEllipsoid().RhumbDirect(from.latitude, from.longitude, course, metres, to.latitude, to.longitude);
    return to;
}

// The own ship at 122 E 31 N after 90 s of a starboard turn at 4 m/s on a 400 m circle, a 150 m ship with ten
// minutes of track; the predictor fed one fix a second up to the clock's now.
void PassOwnShipTurning()
{
    constexpr double kLength = 150.0;
    constexpr double kBeam = 25.0;
    constexpr double kSpeed = 4.0;
    constexpr double kRadius = 400.0;
    constexpr double kDegrees = 3.14159265358979323846 / 180.0;
    const double rate = kSpeed / kRadius / kDegrees;
    const GeoPoint end{122.0, 31.0};
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(SourceMode::OwnAis);
    std::lock_guard lock(own.Mutex());
    ShipPredictor& predictor = own.predictor;
    predictor.Init(kLength, kBeam, kBeam / 2.0, kLength / 2.0, OwnShipState::kPredictorNoise,
                   OwnShipState::kPredictorPositionNoise);
    const HullPoint antenna = predictor.Antenna();
    const double headingNow = 20.0;
    const GeoPoint pivotEnd = HullPointPosition(kLength, kBeam, headingNow, antenna, end, {0.0, 0.7});
    const GeoPoint centre = PassTravel(pivotEnd, headingNow + 90.0, kRadius);
    const double now = std::max(200.0, static_cast<double>(CurrentClock().TickMilliseconds()) / 1000.0);
    for (int t = 90; t >= 0; --t) {
        const double heading = std::fmod(headingNow - rate * t + 360.0, 360.0);
        const GeoPoint pivot = PassTravel(centre, std::fmod(heading + 270.0, 360.0), kRadius);
        const GeoPoint at = HullPointPosition(kLength, kBeam, heading, {0.0, 0.7}, pivot, antenna);
        predictor.AddFix(now - t, at.longitude, at.latitude, heading);
    }
    ShipRecord& ship = own.ownShip;
    ship.longitude = 122000000;
    ship.latitude = 31000000;
    CurrentTrafficProjection().Forward(122.0, 31.0, ship.x, ship.y);
    ship.sog = 4000;
    ship.cog = 2400;
    ship.heading = 2000;
    ship.length = 1500;
    ship.beam = 250;
    ship.portOffset = 125;
    ship.sternOffset = 750;
    own.ownDimensions = {1500, 250, 125, 750};
    ship.track = std::make_unique<TrackPoints>();
    for (int t = 600; t >= 0; t -= 10) {
        ship.track->Append(1800000000 - t, ship.x - 4.0 * t, ship.y - 2.0 * t);
    }
}

void PassResetOwnShip()
{
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(SourceMode::None);
    std::lock_guard lock(own.Mutex());
    own.ownShip.Reset();
    own.predictor.Init(0.0, 0.0, 0.0, 0.0, 1.0, 1e-6);
}

IntPoint PassCentimetres(const DoublePoint& p)
{
    IntPoint point;
    MetresToCentimetres(p.x, p.y, point.x, point.y);
    return point;
}

// 20 bearing lines from a fixed start to 20 targets, and 20 range markers of 10 rings on the same targets.
void PassAnchoredTools(const ViewTransform& view, float ringSpacingNm)
{
    EBLs& lines = EBLs::Instance();
    FRMs& markers = FRMs::Instance();
    const IntPoint start = PassCentimetres(PassWorld(view, 300.0, 900.0));
    for (int i = 0; i < 20; ++i) {
        const uint32_t mmsi = kPassToolMmsi + static_cast<uint32_t>(i);
        const double sx = 150.0 + 85.0 * i;
        const double sy = 150.0 + 60.0 * (i % 7);
        PassTargetAt(view, mmsi, sx, sy);
        const IntPoint end = PassCentimetres(PassWorld(view, sx, sy));
        auto line = std::make_unique<EBL>();
        line->id = i + 1;
        line->startX = start.x;
        line->startY = start.y;
        line->endX = end.x;
        line->endY = end.y;
        line->distance = 1000.0;
        line->endTarget = static_cast<int32_t>(mmsi);
        lines.records.push_back(std::move(line));
        auto marker = std::make_unique<FRM>(10, ringSpacingNm);
        marker->id = i + 1;
        marker->centreX = end.x;
        marker->centreY = end.y;
        marker->centreTarget = static_cast<int32_t>(mmsi);
        markers.records.push_back(std::move(marker));
    }
}

// A ruler of 129 points zigzagging across the view.
bool PassRuler(const ViewTransform& view)
{
    RulerStore& ruler = RulerStore::Instance();
    ruler.Clear();
    for (size_t i = 0; i < RulerStore::kMaxPoints; ++i) {
        RulerPoint point;
        const DoublePoint at = PassWorld(view, 60.0 + 14.0 * static_cast<double>(i), i % 2 == 0 ? 980.0 : 1040.0);
        point.x = at.x;
        point.y = at.y;
        CurrentTrafficProjection().Inverse(at.x, at.y, point.longitude, point.latitude);
        if (!ruler.AddPoint(point, RulerEllipsoid())) {
            return false;
        }
    }
    return ruler.Points().size() == RulerStore::kMaxPoints;
}

// The meeting summary: a waypoint in the view and 50 named ships meeting the own ship around it.
MeetingSummary PassMeetings(const ViewTransform& view)
{
    MeetingSummary summary;
    summary.valid = 1;
    summary.waypointName = "WP 7";
    view.ScreenToWorld(1300.0, 400.0, summary.waypointX, summary.waypointY);
    summary.radius = 1852.0;
    for (int i = 0; i < 50; ++i) {
        ShipMeeting::ShipInfo entry;
        entry.mmsi = kPassMeetingMmsi + static_cast<uint32_t>(i);
        entry.name = "SHIP " + std::to_string(i + 1);
        entry.meetFound = 1;
        entry.kind = i % 2 == 0 ? MeetingKind::SameDirection : MeetingKind::OppositeDirection;
        view.ScreenToWorld(1000.0 + 30.0 * (i % 20), 250.0 + 100.0 * (i / 20), entry.meetX, entry.meetY);
        summary.items.push_back(entry);
    }
    return summary;
}

// A line being drawn: 50 placed points, the pointer as the 51st, three of them selected.
void PassLineEdit(const ViewTransform& view)
{
    ChartEditState& edit = CurrentChartEditState();
    edit = ChartEditState{};
    edit.toolShown = true;
    edit.geometry = EditGeometry::Line;
    edit.mode = EditMode::AddingPoints;
    for (int i = 0; i < 50; ++i) {
        edit.points.push_back(PassWorld(view, 100.0 + i * 34.0, 500.0 + (i % 5) * 60.0));
    }
    edit.selected = {3, 17, 40};
    edit.pointer = {1850.0, 620.0};
}

// Eight popups for eight targets around the view, shown and already placed.
void PassTipsPopups(const ViewTransform& view, uiRootPack& root)
{
    root.rootGroup.frame = {0, 0, static_cast<float>(kPassWidth), static_cast<float>(kPassHeight)};
    for (int i = 0; i < 8; ++i) {
        const uint32_t mmsi = kPassTipsMmsi + static_cast<uint32_t>(i);
        PassTargetAt(view, mmsi, 200.0 + i * 200.0, 300.0 + (i % 3) * 200.0);
        auto* popup = new PassTipsPopup;
        popup->tag = 1;
        popup->targetMmsi = static_cast<int32_t>(mmsi);
        popup->MovePopupTo(150.0f + static_cast<float>(i) * 210.0f, 50.0f + static_cast<float>(i % 4) * 240.0f);
        popup->SetWidth(uiDimension::Fixed(uiLength::Px(180)));
        popup->SetHeight(uiDimension::Fixed(uiLength::Px(120)));
        root.AddToRoot(popup);
    }
    root.Layout();
}

// The main view with the program's layer lists, a one-colour chart image and every overlay's inputs; everything
// emptied again when it ends.
class BusyMainView {
public:
    explicit BusyMainView(float ringSpacingNm)
    {
        StorePixelSizeMm(kPassPixelMm);
        // The day colours of the screens, which the range markers' rings take as the program's start sets them.
        SetDisplayModePalette(0);
        PresentationLibraryHooks hooks;
        AddChartPainterHooks(hooks);
        LoadPresentationLibrary(hooks);
        if (!PresentationLibraryLoaded()) {
            return;
        }
        const ViewTransform transform = PassView();
        ChartView& view = MainChartView();
        view.EnableViewRendering(false);
        view.rasterLayers.items.clear();
        view.overlayLayers.items.clear();
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            view.transform = transform;
        }
        AddViewLayers(view);
        HandOverMapTips(view, &root_);
        const MeetingSummary summary = PassMeetings(transform);
        for (const std::shared_ptr<TrackingLayer>& layer : view.overlayLayers.items) {
            if (auto* meeting = dynamic_cast<MeetingLayer*>(layer.get())) {
                meeting->SetSummarySource([summary](MeetingSummary& out) { out = summary; });
                meeting_ = meeting;
            }
        }
        MeetingEnabled().store(true);
        ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
        settings.ownVectorPeriod.store(360);
        settings.showPrediction.store(1);
        settings.predictionTime.store(30);
        settings.predictionCount.store(10);
        EngineRenderParameters::Instance().curveVector.store(1);
        PassOwnShipTurning();
        PassAnchoredTools(transform, ringSpacingNm);
        PassLineEdit(transform);
        PassTipsPopups(transform, root_);
        const bool ruler = PassRuler(transform);

        view.showNorthArrow = false;
        view.showScaleBar = false;
        view.EnableViewRendering(true);
        ViewRenderState* state = view.RenderState();
        ok_ = ruler && meeting_ != nullptr && state != nullptr && state->front->Resize(kPassWidth, kPassHeight);
        if (ok_) {
            state->renderedTransform = transform;
            Canvas& front = state->front->Canvas();
            front.BeginDraw();
            front.Clear(kPassChart);
            front.EndDraw();
        }
    }
    ~BusyMainView()
    {
        ChartView& view = MainChartView();
        view.EnableViewRendering(false);
        view.rasterLayers.items.clear();
        view.overlayLayers.items.clear();
        MeetingEnabled().store(false);
        ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
        settings.showPrediction.store(0);
        settings.predictionTime.store(0);
        settings.predictionCount.store(0);
        EngineRenderParameters::Instance().curveVector.store(0);
        PassResetOwnShip();
        EBLs::Instance().records.clear();
        FRMs::Instance().records.clear();
        RulerStore::Instance().Clear();
        CurrentChartEditState() = ChartEditState{};
        TargetTable::Instance().Clear();
        FreePresentationLibraryGlobals();
    }
    bool Ok() const { return ok_; }
    const MeetingLayer* Meeting() const { return meeting_; }

private:
    uiRootPack root_;
    MeetingLayer* meeting_ = nullptr;
    bool ok_ = false;
};

// Pixels of the image that are not the chart image's colour.
int64_t PassCoveredPixels(Image& image)
{
    ImagePixelLock lock;
    if (!lock.Lock(image)) {
        return 0;
    }
    int64_t covered = 0;
    for (int y = 0; y < kPassHeight; ++y) {
        for (int x = 0; x < kPassWidth; ++x) {
            const uint8_t* p = lock.PixelAt(x, y);
            if (Color(p[2], p[1], p[0], p[3]) != kPassChart) {
                ++covered;
            }
        }
    }
    return covered;
}

void BM_BusyOverlayPass(benchmark::State& state)
{
    BusyMainView busy(static_cast<float>(state.range(1)) / 100.0f);
    Image target;
    Canvas canvas;
    if (!busy.Ok() || !target.Create(kPassWidth, kPassHeight) || !canvas.BeginImage(target)) {
        state.SkipWithError("no library, view or target");
        return;
    }
    // A new popup takes the rest of its paint; the first paints place all eight before the timing starts.
    for (int i = 0; i < 10; ++i) {
        canvas.BeginDraw();
        PaintMainChartView(&canvas);
        canvas.EndDraw();
    }
    const int64_t covered = PassCoveredPixels(target);
    if (covered < 20000 || busy.Meeting()->Hits().size() < 20) {
        state.SkipWithError("the overlays do not draw what they were given");
        return;
    }
    const char* png = std::getenv("HELMWARD_BENCH_PNG");
    if (png != nullptr && state.range(0) == 0 && state.range(1) == 20) {
        std::vector<uint8_t> bytes;
        if (target.EncodePng(bytes)) {
            std::ofstream(png, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    ChartView& view = MainChartView();
    const ViewTransform transform = view.transform;
    const bool wholePaint = state.range(0) == 0;
    canvas.BeginDraw();
    for (auto _ : state) {
        if (wholePaint) {
            PaintMainChartView(&canvas);
        } else {
            for (size_t i = 0; i < view.overlayLayers.items.size(); ++i) {
                const std::shared_ptr<TrackingLayer> layer = view.overlayLayers.items[i];
                layer->Draw(canvas, view, transform);
            }
        }
    }
    canvas.EndDraw();
    state.counters["overlays"] = static_cast<double>(view.overlayLayers.items.size());
    state.counters["covered_px"] = static_cast<double>(covered);
    state.counters["meeting_markers"] = static_cast<double>(busy.Meeting()->Hits().size());
}
BENCHMARK(BM_BusyOverlayPass)->Args({0, 20})->Args({1, 20})->Args({0, 5})->Args({1, 5})->Unit(benchmark::kMillisecond);

// The paint after a change: every iteration changes one thing and paints the main view (arg 0: 0 nothing, 1 a pan
// of 10 pixels, 2 a range marker's centre moved 20 m, 3 a target that a bearing line and a range marker follow moved
// 3 pixels, 4 the palette switched between day and dusk, 5 the own ship moved 5 m, 6 a pan of 10 pixels up or down
// (which moves the markers to other latitudes: a ring's radius may change by a pixel, and a ring stamp is made for
// it), 7 a zoom by 1.25 in or out with the thread's circle stamps dropped first, as at a scale not shown before, so
// that every ring's stamp is made again; arg 1 the rings' spacing). Each change undoes the one before, so the layers
// it changes are drawn at every paint; the others, which keep their keys, come from their pictures (none for a pan,
// a zoom or a palette switch, which change every layer).
void BM_BusyOverlayChange(benchmark::State& state)
{
    BusyMainView busy(static_cast<float>(state.range(1)) / 100.0f);
    Image target;
    Canvas canvas;
    if (!busy.Ok() || !target.Create(kPassWidth, kPassHeight) || !canvas.BeginImage(target)) {
        state.SkipWithError("no library, view or target");
        return;
    }
    ChartView& view = MainChartView();
    FRMs& markers = FRMs::Instance();
    FRM& moved = *markers.records[5];
    moved.centreTarget = kUnsetCoordinate;
    const int32_t centreX = moved.centreX;
    const uint32_t followed = kPassToolMmsi + 9;
    const ViewTransform start = view.transform;
    for (int i = 0; i < 10; ++i) {
        canvas.BeginDraw();
        PaintMainChartView(&canvas);
        canvas.EndDraw();
    }
    const int64_t change = state.range(0);
    int64_t round = 0;
    canvas.BeginDraw();
    for (auto _ : state) {
        const bool odd = (round++ & 1) != 0;
        switch (change) {
        case 1: PanMainView(odd ? -10.0 : 10.0, 0.0); break;
        case 2: moved.centreX = odd ? centreX : centreX + 2000; break;
        case 3: PassTargetAt(start, followed, 150.0 + 85.0 * 9 + (odd ? 0.0 : 3.0), 150.0 + 60.0 * (9 % 7)); break;
        case 4:
            SettingChange::Palette(odd ? 0 : 1)();
            SetDisplayModePalette(odd ? 0 : 1);
            break;
        case 5: {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            own.ownShip.x += odd ? -5.0 : 5.0;
            break;
        }
        case 6: PanMainView(0.0, odd ? -10.0 : 10.0); break;
        case 7:
            Canvas::DropThreadCircleStamps();
            SetMainViewScale(odd ? 1.0 / 1.25 : 1.25);
            break;
        default: break;
        }
        PaintMainChartView(&canvas);
    }
    canvas.EndDraw();
    const Canvas::CircleStampStats stamps = Canvas::ThreadCircleStamps();
    state.counters["ring_stamps"] = static_cast<double>(stamps.stamps);
    state.counters["ring_stamp_MB"] = static_cast<double>(stamps.bytes) / (1024.0 * 1024.0);
    Canvas::DropThreadCircleStamps();
    const OverlayPaintCache::Counts& counts = view.OverlayPaint().LastPaint();
    state.counters["runs_from_picture"] = counts.fromPicture;
    state.counters["runs_drawn"] = counts.straight + counts.intoPicture;
    state.counters["layers_drawn"] = counts.layersDrawn;
    state.counters["layers_changed"] = counts.changedLayers;
    SettingChange::Palette(0)();
    SetDisplayModePalette(0);
}
BENCHMARK(BM_BusyOverlayChange)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {20, 5}})
    ->Unit(benchmark::kMillisecond);

void BM_BusyOverlayLayer(benchmark::State& state)
{
    BusyMainView busy(static_cast<float>(state.range(1)) / 100.0f);
    Image target;
    Canvas canvas;
    if (!busy.Ok() || !target.Create(kPassWidth, kPassHeight) || !canvas.BeginImage(target)) {
        state.SkipWithError("no library, view or target");
        return;
    }
    for (int i = 0; i < 10; ++i) {
        canvas.BeginDraw();
        PaintMainChartView(&canvas);
        canvas.EndDraw();
    }
    ChartView& view = MainChartView();
    const size_t index = static_cast<size_t>(state.range(0));
    if (index >= view.overlayLayers.items.size()) {
        state.SkipWithError("no such layer");
        return;
    }
    const std::shared_ptr<TrackingLayer> layer = view.overlayLayers.items[index];
    const ViewTransform transform = view.transform;
    canvas.BeginDraw();
    for (auto _ : state) {
        layer->Draw(canvas, view, transform);
    }
    canvas.EndDraw();
    const TrackingLayer& drawn = *layer;
    state.SetLabel(typeid(drawn).name());
}
BENCHMARK(BM_BusyOverlayLayer)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {20, 5}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Velkor
