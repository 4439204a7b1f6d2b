// One paint of the own-ship layer and the prediction layer into a 1920 × 1080 image, as the main window paints them
// up to every 10 ms: a 150 m ship turning to starboard at 1:10,000 with its outline, ten minutes of track, the
// curved vector over 360 s (360 predicted seconds from one copy of the predictor), its turn vectors and 10
// prediction outlines 30 s apart along the predicted turn ("CurveVector" on). Arg 0 paints both layers, 1 the
// own-ship layer alone, 2 the prediction layer alone, 3 neither. The image is not cleared between paints: only the
// layers' own work is measured.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <benchmark/benchmark.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "bench/overlays/BenchView.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/OwnShipLayer.h"
#include "overlays/PreShipLayer.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OffscreenLayer.h"
#include "render/ViewRenderState.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

constexpr int kOwnBenchWidth = 1920;
constexpr int kOwnBenchHeight = 1080;

GeoPoint OwnBenchTravel(GeoPoint from, double course, double metres)
{
    GeoPoint to = from;
    CurrentTrafficEllipsoid().RhumbDirect(from.latitude, from.longitude, course, metres, to.latitude, to.longitude);
    return to;
}

// The own ship at 122 E 31 N after 90 s of a starboard turn (pivot at 0.7 of the length on a 400 m circle at
// 4 m/s), its predictor fed one fix a second up to the clock's now.
void SetUpTurningOwnShip()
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
    const GeoPoint centre = OwnBenchTravel(pivotEnd, headingNow + 90.0, kRadius);
    const double now = std::max(200.0, static_cast<double>(CurrentClock().TickMilliseconds()) / 1000.0);
    for (int t = 90; t >= 0; --t) {
        const double heading = std::fmod(headingNow - rate * t + 360.0, 360.0);
        const GeoPoint pivot = OwnBenchTravel(centre, std::fmod(heading + 270.0, 360.0), kRadius);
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

void BM_OwnShipLayersPaint(benchmark::State& state)
{
    LoadPresentationLibrary({{}, [](const PresentationLibrary&) { return true; }, {}, {}});
    if (!PresentationLibraryLoaded()) {
        state.SkipWithError("no presentation library");
        return;
    }
    ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    settings.ownVectorPeriod.store(360);
    settings.showPrediction.store(1);
    settings.predictionTime.store(30);
    settings.predictionCount.store(10);
    EngineRenderParameters::Instance().curveVector.store(1);
    SetUpTurningOwnShip();

    const ViewTransform view =
        BenchView(kOwnBenchWidth, kOwnBenchHeight, 10000.0, PixelSizeMm(), CurrentTrafficProjection(), 122.0, 31.0);

    OffscreenLayer image(kOwnBenchWidth, kOwnBenchHeight);
    Canvas& canvas = image.Canvas();
    ChartView chartView;
    OwnShipLayer own;
    PreShipLayer prediction;
    const int64_t layers = state.range(0);
    for (auto _ : state) {
        canvas.BeginDraw();
        if (layers == 0 || layers == 1) {
            own.Draw(canvas, chartView, view);
        }
        if (layers == 0 || layers == 2) {
            prediction.Draw(canvas, chartView, view);
        }
        canvas.EndDraw();
    }

    settings.showPrediction.store(0);
    settings.predictionTime.store(0);
    settings.predictionCount.store(0);
    EngineRenderParameters::Instance().curveVector.store(0);
    {
        OwnShipState& ownState = OwnShipState::Instance();
        ownState.sourceMode.store(SourceMode::None);
        std::lock_guard lock(ownState.Mutex());
        ownState.ownShip.Reset();
        ownState.predictor.Init(0.0, 0.0, 0.0, 0.0, 1.0, 1e-6);
    }
    FreePresentationLibraryGlobals();
}

BENCHMARK(BM_OwnShipLayersPaint)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor
