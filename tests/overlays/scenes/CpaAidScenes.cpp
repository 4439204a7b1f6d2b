// The CPA layer's and the aids layer's scenes, in the day and the night palette.
//
// "cpa-day" and "cpa-night": the own ship below the centre steering 000 at ten knots with two requested targets. The
// one to the north-east steers 270 at ten knots and crosses ahead: its dashed leg (red) runs along its course to its
// CPA point, the own ship's black dotted leg runs north to the own CPA point, and a red dash joins the two; the
// crossing (orange) runs from the target along its course to P on the own heading line, the black dotted leg to X,
// and P to X. The second target, south-west and running away south-west, is opening: its CPA points are the ships
// themselves, so only its green markers show, on the two ships.
// "aids-20000-day" and "aids-60000-night": six AIS aids around the centre; at 1:20,000 with their names below them,
// at 1:60,000 without.
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/AtoNLayer.h"
#include "overlays/CPALyr.h"
#include "overlays/OverlayRules.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr uint8_t kDay = 0;
constexpr uint8_t kNight = 2;
constexpr uint16_t kTenKnots = 5144;
constexpr uint32_t kCrossing = 413500001;
constexpr uint32_t kOpening = 413500002;

ViewTransform CurrentTransform(ChartView& view)
{
    std::lock_guard<std::mutex> guard(ViewMutex());
    return view.transform;
}

// The position under a screen point of the view.
GeoPoint PositionAt(const ViewTransform& transform, double sx, double sy)
{
    double x = 0.0;
    double y = 0.0;
    transform.ScreenToWorld(sx, sy, x, y);
    GeoPoint position;
    CurrentTrafficProjection().Inverse(x, y, position.longitude, position.latitude);
    return position;
}

void Place(ShipRecord& ship, const GeoPoint& position, uint16_t sog, uint16_t cog)
{
    ship.latitude = RoundHalfAway(position.latitude * 1e6);
    ship.longitude = RoundHalfAway(position.longitude * 1e6);
    CurrentTrafficProjection().Forward(ship.longitude / 1e6, ship.latitude / 1e6, ship.x, ship.y);
    ship.sog = sog;
    ship.cog = cog;
    ship.heading = cog;
}

bool SetUpCpa(ChartView& view, uint8_t palette)
{
    ApplySettingChange(SettingChange::Palette(palette));
    const ViewTransform transform = CurrentTransform(view);
    const double centreX = transform.CentreX();
    const double centreY = transform.CentreY();
    const GeoPoint own = PositionAt(transform, centreX, centreY + 200.0);
    // 200 pixels of the view in metres on the ground.
    const double unit = 200.0 * std::cos(own.latitude * kDegreesToRadians) / transform.scale;
    const Ellipsoid ellipsoid = CurrentTrafficEllipsoid();
    GeoPoint crossing;
    GeoPoint opening;
    if (!ellipsoid.RhumbDirect(own.latitude, own.longitude, 26.565051177, unit * std::hypot(0.5, 1.0),
                               crossing.latitude, crossing.longitude) ||
        !ellipsoid.RhumbDirect(own.latitude, own.longitude, 235.0, unit * 0.6, opening.latitude,
                               opening.longitude)) {
        return false;
    }
    {
        OwnShipState& state = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(state.Mutex());
        Place(state.ownShip, own, kTenKnots, 0);
    }
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        Place(*table.FindOrAdd(kCrossing), crossing, kTenKnots, 27000);
        Place(*table.FindOrAdd(kOpening), opening, 2 * kTenKnots, 22000);
    }
    std::shared_ptr<CPALyr> layer = CPALyr::Create();
    layer->SetRequest({kCrossing, 0xFF2020E0, 0xFF0090FF, true, true});
    layer->SetRequest({kOpening, 0xFF00A000, 0xFFC000C0, true, true});
    AddViewOverlay(view.rasterLayers, layer);
    return true;
}

bool SetUpAids(ChartView& view, double denominator, uint8_t palette)
{
    ApplySettingChange(SettingChange::Palette(palette));
    SetMainViewDisplayScale(denominator);
    const ViewTransform transform = CurrentTransform(view);
    struct Aid {
        double dx;
        double dy;
        const char* name;
    };
    const Aid aids[] = {
        {-250.0, -150.0, "VAIS NORTH CARDINAL"}, {200.0, -180.0, "WRECK MARK"}, {0.0, 0.0, "FAIRWAY"},
        {-120.0, 160.0, ""},                     {260.0, 120.0, "PORT HAND 3"}, {-380.0, 60.0, "SPOIL GROUND"},
    };
    TargetTable& table = TargetTable::Instance();
    std::lock_guard<std::mutex> lock(table.Mutex());
    uint32_t mmsi = 993500001;
    for (const Aid& aid : aids) {
        AtoNRecord* record = table.FindOrAddAtoN(mmsi++);
        const GeoPoint position = PositionAt(transform, transform.CentreX() + aid.dx, transform.CentreY() + aid.dy);
        record->latitude = RoundHalfAway(position.latitude * 1e6);
        record->longitude = RoundHalfAway(position.longitude * 1e6);
        transform.ScreenToWorld(transform.CentreX() + aid.dx, transform.CentreY() + aid.dy, record->x, record->y);
        record->name = aid.name;
        record->virtualAid = 1;
    }
    AddViewOverlay(view.rasterLayers, std::make_shared<AtoNLayer>());
    return true;
}

void TearDownTraffic()
{
    TargetTable::Instance().Clear();
    {
        OwnShipState& state = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(state.Mutex());
        state.ownShip = ShipRecord();
    }
    ApplySettingChange(SettingChange::Palette(kDay));
}

}  // namespace

void AddCpaAndAidScenes(std::vector<OverlayScene>& scenes)
{
    struct CpaScene {
        const char* name;
        uint8_t palette;
    };
    for (const CpaScene& s : {CpaScene{"cpa-day", kDay}, CpaScene{"cpa-night", kNight}}) {
        OverlayScene scene;
        scene.name = s.name;
        const uint8_t palette = s.palette;
        scene.setUp = [palette](ChartView& view) { return SetUpCpa(view, palette); };
        scene.tearDown = &TearDownTraffic;
        scenes.push_back(scene);
    }
    struct AidScene {
        const char* name;
        double denominator;
        uint8_t palette;
    };
    for (const AidScene& s :
         {AidScene{"aids-20000-day", 20000.0, kDay}, AidScene{"aids-60000-night", 60000.0, kNight}}) {
        OverlayScene scene;
        scene.name = s.name;
        const double denominator = s.denominator;
        const uint8_t palette = s.palette;
        scene.setUp = [denominator, palette](ChartView& view) { return SetUpAids(view, denominator, palette); };
        scene.tearDown = &TearDownTraffic;
        scenes.push_back(scene);
    }
}

}  // namespace Velkor
