// The crossing scenes, in the day and the night palette ("crossing-gps-day", "crossing-gps-night"), at 1:40,000: the
// own ship's layer, the target layer and the CPA layer together over a GPS-only own ship (her record holds the
// heading 0 of its reset) steering 045 at ten knots, a 150 m hull with its antenna a third of its length from the
// stern. Her heading line, her vector and the crossing construction all run along 045: "CROSSER", 2.95 nm off on
// 069.7 steering 315 at ten knots, meets the own course line at P (the orange marker on the heading line) 1.45 nm
// ahead of the antenna in 7.4 minutes, and the black dotted leg runs along the course to X, where the own ship will
// be then. Two ships under way at ten knots send no course: "NO COURSE" (no heading either) has neither vector nor
// heading line, "HEADING 200" has her heading line only.
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Ellipsoid.h"
#include "base/GeometryTypes.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "overlays/CPALyr.h"
#include "overlays/OverlayRules.h"
#include "overlays/OwnShipLayer.h"
#include "overlays/ShipLayer.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr uint16_t kCrossingTenKnots = 5144;
constexpr uint32_t kCrosser = 413600001;
constexpr uint32_t kNoCourse = 413600002;
constexpr uint32_t kHeadingOnly = 413600003;

// The position under a screen point of the view.
GeoPoint CrossingPositionAt(ChartView& view, double sx, double sy)
{
    double x = 0.0;
    double y = 0.0;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view.transform.ScreenToWorld(sx, sy, x, y);
    }
    GeoPoint position;
    CurrentTrafficProjection().Inverse(x, y, position.longitude, position.latitude);
    return position;
}

// A record at the position (to a millionth of a degree), reported now, with her speed, course and heading in the
// record's units.
void PlaceRecord(ShipRecord& ship, const GeoPoint& position, uint16_t sog, uint16_t cog, uint16_t heading)
{
    ship.latitude = RoundHalfAway(position.latitude * 1e6);
    ship.longitude = RoundHalfAway(position.longitude * 1e6);
    CurrentTrafficProjection().Forward(ship.longitude / 1e6, ship.latitude / 1e6, ship.x, ship.y);
    ship.time = ProgramNowSeconds();
    ship.sog = sog;
    ship.cog = cog;
    ship.heading = heading;
}

void AddCrossingTarget(uint32_t mmsi, const GeoPoint& position, uint16_t cog, uint16_t heading, const char* name)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard<std::mutex> lock(table.Mutex());
    ShipRecord* target = table.FindOrAdd(mmsi);
    PlaceRecord(*target, position, kCrossingTenKnots, cog, heading);
    target->length = 1200;
    target->beam = 200;
    target->portOffset = 100;
    target->sternOffset = 400;
    std::snprintf(target->name, sizeof target->name, "%s", name);
}

bool SetUpCrossing(ChartView& view)
{
    SetMainViewDisplayScale(40000.0);
    const GeoPoint own = CrossingPositionAt(view, 250.0, 560.0);
    GeoPoint crosser;
    if (!CurrentTrafficEllipsoid().RhumbDirect(own.latitude, own.longitude, 69.7, 2.953 * 1852.0, crosser.latitude,
                                               crosser.longitude)) {
        return false;
    }
    {
        OwnShipState& state = OwnShipState::Instance();
        state.sourceMode.store(SourceMode::OwnGps);
        std::lock_guard<std::mutex> lock(state.Mutex());
        // A GPS fix: course and speed, and the heading 0 of the record's reset.
        PlaceRecord(state.ownShip, own, kCrossingTenKnots, 4500, 0);
        state.ownDimensions = {1500, 250, 125, 500};
    }
    AddCrossingTarget(kCrosser, crosser, 31500, 31500, "CROSSER");
    AddCrossingTarget(kNoCourse, CrossingPositionAt(view, 700.0, 560.0), 36000, 51100, "NO COURSE");
    AddCrossingTarget(kHeadingOnly, CrossingPositionAt(view, 140.0, 200.0), 36000, 20000, "HEADING 200");
    TargetTable::Instance().pickedMmsi = kCrosser;
    std::shared_ptr<CPALyr> layer = CPALyr::Create();
    layer->SetRequest({kCrosser, 0xFF2020E0, 0xFF0090FF, false, true});
    AddViewOverlay(view.rasterLayers, std::make_shared<ShipLayer>());
    AddViewOverlay(view.rasterLayers, layer);
    AddViewOverlay(view.overlayLayers, std::make_shared<OwnShipLayer>());
    return view.rasterLayers.items.size() == 2 && view.overlayLayers.items.size() == 1;
}

void TearDownCrossing()
{
    TargetTable::Instance().Clear();
    FreeShipDrawingCaches();
    RemoveOwnSceneShip();
}

}  // namespace

void AddCrossingScenes(std::vector<OverlayScene>& scenes)
{
    AddDayAndNightScenes(scenes, "crossing-gps", &SetUpCrossing, &TearDownCrossing);
}

}  // namespace Velkor
