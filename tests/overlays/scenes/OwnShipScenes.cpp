// The own-ship layer's and the prediction layer's scenes, each in the day and the night palette:
// - "own-ship-outline": a 100 m × 18 m own ship at 1:4,000 heading 040 with its outline, beam line, heading line,
//   six-minute vector (minute marks) and track;
// - "own-ship-circles": a 20 m × 15 m launch at 1:4,000: the two circles instead of an outline;
// - "own-ship-marks-minutes" and "own-ship-marks-six": a ten-minute vector at 10 knots, 1:20,000, with minute marks
//   (every sixth thick) and with six-minute marks only;
// - "own-ship-turn": the curved vector of a starboard turn at 1:10,000 with the bow and stern turn vectors;
// - "own-ship-ring": a range ring of 0.5 nautical miles around a ship with ten minutes of track, 1:10,000;
// - "own-ship-docking": the own ship alongside the harbour quay of the charts at 1:2,500 with its clearances;
// - "own-ship-at-quay-heading" and "own-ship-at-quay-no-direction": a 100 m × 18 m own ship at rest beside that quay
//   at 1:2,500 with her beam line, a range ring of 0.1 nautical miles and three predicted outlines on: with her
//   transponder's heading along the quay her outline, beam line and predicted outlines; with neither heading nor
//   course her two circles on her antenna, her reference dot and her ring only;
// - "prediction-straight" and "prediction-curved": five outlines 30 s apart, dead-reckoned and along the turn.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "chart/ChartSet.h"
#include "overlays/ChartCellAtPoint.h"
#include "overlays/DockFeatures.h"
#include "overlays/OwnShipLayer.h"
#include "overlays/PreShipLayer.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr double kOwnSceneDegrees = std::numbers::pi / 180.0;

GeoPoint OwnSceneTravel(GeoPoint from, double course, double metres)
{
    GeoPoint to = from;
    CurrentTrafficEllipsoid().RhumbDirect(from.latitude, from.longitude, course, metres, to.latitude, to.longitude);
    return to;
}

// Feeds the own predictor 90 s of a starboard turn of the ship ending at the world point on the heading given
// (degrees): the hull's pivot point (along-fraction 0.7) runs on a circle of 400 m at the ship's speed. Its last fix
// is the clock's now, so the turn prediction is fresh. Returns the antenna's course over ground at the end (degrees).
double FeedOwnTurn(double x, double y, double endHeading, const OwnSceneShip& ship)
{
    constexpr double kPivot = 0.7;
    constexpr double kRadius = 400.0;
    const double speed = ship.sog / 1000.0;
    const double rate = speed / kRadius / kOwnSceneDegrees;  // degrees a second
    const double length = ship.length / 10.0;
    const double beam = ship.beam / 10.0;
    GeoPoint end;
    CurrentTrafficProjection().Inverse(x, y, end.longitude, end.latitude);
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    ShipPredictor& predictor = own.predictor;
    predictor.Init(length, beam, ship.portOffset / 10.0, ship.sternOffset / 10.0, OwnShipState::kPredictorNoise,
                   OwnShipState::kPredictorPositionNoise);
    const HullPoint antenna = predictor.Antenna();
    // The circle's centre: to starboard of the pivot point at the end.
    const GeoPoint pivotEnd = HullPointPosition(length, beam, endHeading, antenna, end, {0.0, kPivot});
    const GeoPoint centre = OwnSceneTravel(pivotEnd, std::fmod(endHeading + 90.0, 360.0), kRadius);
    const double now = std::max(200.0, static_cast<double>(CurrentClock().TickMilliseconds()) / 1000.0);
    const auto antennaAt = [&](double t) {
        const double heading = std::fmod(endHeading - rate * t + 360.0, 360.0);
        const GeoPoint pivot = OwnSceneTravel(centre, std::fmod(heading + 270.0, 360.0), kRadius);
        return std::pair{HullPointPosition(length, beam, heading, {0.0, kPivot}, pivot, antenna), heading};
    };
    for (int t = 90; t >= 0; --t) {
        const auto [at, heading] = antennaAt(t);
        predictor.AddFix(now - t, at.longitude, at.latitude, heading);
    }
    const GeoPoint before = antennaAt(1.0).first;
    double course = endHeading;
    double distance = 0.0;
    CurrentTrafficEllipsoid().RhumbInverse(before.latitude, before.longitude, end.latitude, end.longitude, course,
                                           distance);
    return course;
}

void CentreOwnScene(ChartView& view, double denominator, double& x, double& y)
{
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view.transform.ScreenToWorld(view.transform.CentreX(), view.transform.CentreY(), x, y);
    }
    SetMainViewDisplayScale(denominator);
}

bool AppendOwnLayers(ChartView& view, bool prediction)
{
    AddViewOverlay(view.overlayLayers, std::make_shared<OwnShipLayer>());
    if (prediction) {
        AddViewOverlay(view.overlayLayers, std::make_shared<PreShipLayer>());
    }
    return view.overlayLayers.items.size() == (prediction ? 2u : 1u);
}

// The predicted outlines on: count of them, 30 s apart.
void ShowOwnScenePrediction(int32_t count)
{
    ShipDisplaySettings& s = ShipDisplaySettings::Instance();
    s.showPrediction.store(1);
    s.predictionTime.store(30);
    s.predictionCount.store(count);
}

void TearDownOwnScene()
{
    ShipDisplaySettings& s = ShipDisplaySettings::Instance();
    s.ownVectorPeriod.store(360);
    s.ownVectorMarks.store(1);
    s.showRangeRing.store(0);
    s.rangeRingRadius.store(10);
    s.showPrediction.store(0);
    s.predictionTime.store(0);
    s.predictionCount.store(0);
    EngineRenderParameters::Instance().curveVector.store(0);
    DockFeatureCache::Instance().Clear();
    RemoveOwnSceneShip();
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    own.predictor.Init(0.0, 0.0, 0.0, 0.0, 1.0, 1e-6);
}

bool OutlineScene(ChartView& view)
{
    double x = 0.0;
    double y = 0.0;
    CentreOwnScene(view, 4000.0, x, y);
    PlaceOwnShip(x, y, {40.0, 43.0, 2000, 1000, 180, 60, 300, 120});
    return AppendOwnLayers(view, false);
}

bool CirclesScene(ChartView& view)
{
    double x = 0.0;
    double y = 0.0;
    CentreOwnScene(view, 4000.0, x, y);
    PlaceOwnShip(x, y, {300.0, 300.0, 1500, 200, 150, 75, 100, 120});
    return AppendOwnLayers(view, false);
}

bool MarksScene(ChartView& view, uint8_t marks)
{
    double x = 0.0;
    double y = 0.0;
    CentreOwnScene(view, 20000.0, x, y);
    ShipDisplaySettings::Instance().ownVectorPeriod.store(600);
    ShipDisplaySettings::Instance().ownVectorMarks.store(marks);
    // Start west of the middle so that the ten minutes eastwards stay in view.
    PlaceOwnShip(x - 1500.0, y - 300.0, {70.0, 70.0, 5144, 1500, 250, 125, 500, 300});
    return AppendOwnLayers(view, false);
}

bool TurnScene(ChartView& view, bool prediction)
{
    double x = 0.0;
    double y = 0.0;
    CentreOwnScene(view, prediction ? 5000.0 : 10000.0, x, y);
    EngineRenderParameters::Instance().curveVector.store(1);
    constexpr double kHeading = 20.0;
    OwnSceneShip ship{kHeading, kHeading, 4000, 1500, 250, 125, 500, 0};
    if (prediction) {
        ShowOwnScenePrediction(5);
    }
    const double ox = prediction ? x - 300.0 : x - 600.0;
    const double oy = prediction ? y - 200.0 : y - 300.0;
    ship.course = FeedOwnTurn(ox, oy, kHeading, ship);
    PlaceOwnShip(ox, oy, ship);
    return AppendOwnLayers(view, prediction);
}

bool RingScene(ChartView& view)
{
    double x = 0.0;
    double y = 0.0;
    CentreOwnScene(view, 10000.0, x, y);
    ShipDisplaySettings::Instance().showRangeRing.store(1);
    ShipDisplaySettings::Instance().rangeRingRadius.store(5);
    PlaceOwnShip(x, y, {315.0, 318.0, 2500, 1200, 200, 100, 400, 600});
    return AppendOwnLayers(view, false);
}

bool StraightPredictionScene(ChartView& view)
{
    double x = 0.0;
    double y = 0.0;
    CentreOwnScene(view, 5000.0, x, y);
    ShowOwnScenePrediction(5);
    // The last outlines run past the right edge: filled inside the view only, dashed into the margin.
    PlaceOwnShip(x - 100.0, y, {80.0, 80.0, 6500, 1500, 250, 125, 500, 120});
    return AppendOwnLayers(view, true);
}

bool DockingScene(ChartView& view)
{
    // The hull's side 10 m off the quay: its centre line 10 + 10 m off, turning 8 degrees towards it at 1 knot.
    const std::optional<QuayBerth> berth = FindQuayBerth(10.0 + 10.0);
    if (!berth) {
        return false;
    }
    CenterViewOn(view, berth->x, berth->y);
    SetMainViewDisplayScale(2500.0);
    const double heading = berth->heading;
    const double course = std::fmod(heading + 8.0 * berth->towardsQuay + 360.0, 360.0);
    PlaceOwnShip(berth->x, berth->y, {heading, course, 514, 1000, 200, 100, 500, 60});
    EngineRenderParameters::Instance().ownDockMode.store(1);
    // The render thread's target layer caches the own ship's cell; here it is cached before the first paint.
    if (const std::optional<CatalogCell> cell = FindChartCellAtPoint(&ChartSet::Instance(), berth->x, berth->y)) {
        DockFeatureCache::Instance().EnsureCellFeaturesCached(&ChartSet::Instance(), *cell);
    }
    std::printf("own docking scene: quay of %s, heading %.1f\n", berth->cell.c_str(), heading);
    return AppendOwnLayers(view, false);
}

bool AtQuayScene(ChartView& view, bool heading)
{
    // Her side 5 m off the quay: her centre line 5 + 9 m off.
    const std::optional<QuayBerth> berth = FindQuayBerth(5.0 + 9.0);
    if (!berth) {
        return false;
    }
    CenterViewOn(view, berth->x, berth->y);
    SetMainViewDisplayScale(2500.0);
    ShipDisplaySettings::Instance().showRangeRing.store(1);
    ShipDisplaySettings::Instance().rangeRingRadius.store(1);
    ShowOwnScenePrediction(3);
    OwnSceneShip ship{std::nullopt, std::nullopt, 0, 1000, 180, 90, 500, 0};
    if (heading) {
        ship.heading = berth->heading;
    }
    PlaceOwnShip(berth->x, berth->y, ship);
    return AppendOwnLayers(view, true);
}

}  // namespace

void PlaceOwnShip(double x, double y, const OwnSceneShip& ship)
{
    const MercatorProjection projection = CurrentTrafficProjection();
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(SourceMode::OwnAis);
    std::lock_guard lock(own.Mutex());
    ShipRecord& record = own.ownShip;
    GeoPoint at;
    projection.Inverse(x, y, at.longitude, at.latitude);
    record.x = x;
    record.y = y;
    record.longitude = static_cast<int32_t>(std::lround(at.longitude * 1e6));
    record.latitude = static_cast<int32_t>(std::lround(at.latitude * 1e6));
    record.time = ship.time;
    record.heading = ship.heading ? static_cast<uint16_t>(std::lround(*ship.heading * 100.0) % 36000) : uint16_t{51100};
    record.cog = ship.course ? static_cast<uint16_t>(std::lround(*ship.course * 100.0) % 36000) : uint16_t{36000};
    record.sog = ship.sog;
    record.length = ship.length;
    record.beam = ship.beam;
    record.portOffset = ship.portOffset;
    record.sternOffset = ship.sternOffset;
    record.draught = ship.draught;
    own.ownDimensions = {ship.length, ship.beam, ship.portOffset, ship.sternOffset};
    // The track runs astern along her course (a ship with a track sends one).
    if (ship.trackSeconds > 0 && ship.course) {
        const double course = *ship.course;
        record.track = std::make_unique<TrackPoints>();
        for (int t = ship.trackSeconds; t >= 0; t -= 10) {
            const GeoPoint back = OwnSceneTravel(at, std::fmod(course + 180.0, 360.0), ship.sog / 1000.0 * t);
            double bx = 0.0;
            double by = 0.0;
            projection.Forward(back.longitude, back.latitude, bx, by);
            record.track->Append(1800000000 - t, bx, by);
        }
    }
}

void RemoveOwnSceneShip()
{
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(SourceMode::None);
    std::lock_guard lock(own.Mutex());
    own.ownShip.Reset();
    own.ownDimensions = {};
}

void AddOwnShipScenes(std::vector<OverlayScene>& scenes)
{
    AddDayAndNightScenes(scenes, "own-ship-outline", &OutlineScene, &TearDownOwnScene);
    AddDayAndNightScenes(scenes, "own-ship-circles", &CirclesScene, &TearDownOwnScene);
    AddDayAndNightScenes(
        scenes, "own-ship-marks-minutes", [](ChartView& view) { return MarksScene(view, 1); }, &TearDownOwnScene);
    AddDayAndNightScenes(
        scenes, "own-ship-marks-six", [](ChartView& view) { return MarksScene(view, 2); }, &TearDownOwnScene);
    AddDayAndNightScenes(
        scenes, "own-ship-turn", [](ChartView& view) { return TurnScene(view, false); }, &TearDownOwnScene);
    AddDayAndNightScenes(scenes, "own-ship-ring", &RingScene, &TearDownOwnScene);
    AddDayAndNightScenes(scenes, "own-ship-docking", &DockingScene, &TearDownOwnScene);
    AddDayAndNightScenes(
        scenes, "own-ship-at-quay-heading", [](ChartView& view) { return AtQuayScene(view, true); }, &TearDownOwnScene);
    AddDayAndNightScenes(
        scenes, "own-ship-at-quay-no-direction", [](ChartView& view) { return AtQuayScene(view, false); },
        &TearDownOwnScene);
    AddDayAndNightScenes(scenes, "prediction-straight", &StraightPredictionScene, &TearDownOwnScene);
    AddDayAndNightScenes(
        scenes, "prediction-curved", [](ChartView& view) { return TurnScene(view, true); }, &TearDownOwnScene);
}

}  // namespace Velkor
