// The target layer's scenes, each in the day and the night palette:
// - "targets-<palette>": a dozen named targets at 1:20,000 with tracks, heading lines, turn ticks and vectors, a
//   picked target (brackets, vector arrowhead, label leader), a dangerous target and a plan-list target;
// - "targets-medium-<palette>" at 1:700,000 (triangles only) and "targets-small-<palette>" at 1:2,000,000 (light
//   targets as dots, the picked one bracketed);
// - "targets-lost-<palette>": ships silent for different times at 1:20,000, a lost one (no heading line, no vector)
//   beside a live one on the same course, and two more that are not lost;
// - "docking-<palette>": a picked target lying alongside the longest shoreline construction of the cells (the one
//   with most soundings around it) on its water side at 1:2,500, steering slightly towards it, with its clearances and the distance
//   ahead; no Chart 1 quay has soundings within 1500 m, so its sounding alert marks nothing there;
// - "soundings-<palette>": a deep-draught picked target among the soundings of the cell that has most, with its
//   sounding alert;
// - "own-soundings-<palette>" and "own-soundings-no-direction-<palette>": the own ship there with her own sounding
//   alert, with her heading and course and with neither (no marks).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/MercatorProjection.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "chart/ZNCFile.h"
#include "net/PlanPush.h"
#include "overlays/DockFeatures.h"
#include "overlays/OwnShipLayer.h"
#include "overlays/ShipLayer.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/NavigationGeometry.h"
#include "traffic/ProgramTime.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;

struct Palette {
    const char* name;
    uint8_t key;
};
constexpr Palette kPalettes[] = {{"day", 0}, {"night", 2}};

// The view's centre in world metres.
void ViewCentre(ChartView& view, double& x, double& y)
{
    std::lock_guard<std::mutex> guard(ViewMutex());
    view.transform.ScreenToWorld(view.transform.CentreX(), view.transform.CentreY(), x, y);
}

struct Ship {
    uint32_t mmsi = 0;
    double east = 0.0;  // Mercator metres from the centre
    double north = 0.0;
    double heading = 0.0;  // degrees
    double course = 0.0;
    uint16_t sog = 0;  // mm/s
    int16_t rot = 0;
    uint16_t length = 0;  // decimetres
    uint16_t beam = 0;
    const char* name = "";
    uint8_t alarm = 0;
    uint16_t draught = 0;
    int64_t silence = 20;  // seconds since her last report
};

// Adds a target at the centre plus the offsets, last reported silence seconds ago, with a light record and a track of
// 180 s behind that report.
void AddTarget(double cx, double cy, const Ship& ship)
{
    const MercatorProjection projection = CurrentTrafficProjection();
    const int64_t now = ProgramNowSeconds();
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    ShipRecord* target = table.FindOrAdd(ship.mmsi);
    target->x = cx + ship.east;
    target->y = cy + ship.north;
    double longitude = 0.0;
    double latitude = 0.0;
    projection.Inverse(target->x, target->y, longitude, latitude);
    target->longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
    target->latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
    target->time = now - ship.silence;
    target->sog = ship.sog;
    target->cog = static_cast<uint16_t>(std::lround(ship.course * 100.0)) % 36000;
    target->heading = static_cast<uint16_t>(std::lround(ship.heading * 100.0)) % 36000;
    target->rot = ship.rot;
    target->length = ship.length;
    target->beam = ship.beam;
    target->portOffset = ship.beam / 2;
    target->sternOffset = static_cast<uint16_t>(ship.length / 3);
    target->draught = ship.draught;
    target->alarm = ship.alarm;
    std::snprintf(target->name, sizeof target->name, "%s", ship.name);
    if (ship.sog != 0) {
        target->track = std::make_unique<TrackPoints>();
        const double metresPerSecond = ship.sog / 1000.0 * projection.a / projection.ParallelRadius(latitude);
        for (int k = 18; k >= 0; --k) {
            const double back = metresPerSecond * 10.0 * k;
            target->track->Append(target->time - 10 * k, target->x - back * std::sin(ship.course * kDegrees),
                                  target->y - back * std::cos(ship.course * kDegrees));
        }
    }
    LightRecord* light = table.FindOrAddLight(ship.mmsi);
    light->x = target->x;
    light->y = target->y;
}

void ResetTraffic()
{
    TargetTable::Instance().Clear();
    ClearPlanList();
    FreeShipDrawingCaches();
    EngineRenderParameters& parameters = EngineRenderParameters::Instance();
    std::lock_guard lock(parameters.Mutex());
    parameters.targetSounding = SoundingAlert();
}

void UsePalette(uint8_t key)
{
    ApplySettingChange(SettingChange::Palette(key));
}

// A dozen targets around the centre, spread over a view of 1:scale (offsets are given for 1:20,000 and scaled).
bool AddTrafficScene(ChartView& view, double scale, uint8_t palette)
{
    UsePalette(palette);
    SetMainViewDisplayScale(scale);
    double cx = 0.0;
    double cy = 0.0;
    ViewCentre(view, cx, cy);
    const double f = scale / 20000.0;
    const Ship ships[] = {
        {412000001, 0, 0, 40, 40, 4100, 0, 1800, 300, "PICKED ONE"},
        {412000002, -700, 300, 95, 90, 5200, 300, 2200, 320, "DANGER"},
        {412000003, 600, -400, 300, 300, 3000, -200, 900, 160, "PLAN SHIP"},
        {412000004, -900, -600, 10, 15, 2500, 0, 600, 110, "HAI XUN 01"},
        {412000005, 900, 700, 200, 205, 6100, 0, 1500, 250, "ORIENT STAR"},
        {412000006, -300, -900, 0, 0, 0, 0, 400, 90, "MOORED"},
        {412000007, 1300, -100, 270, 268, 3600, 100, 2900, 450, "BULK TRADER"},
        {412000008, -1400, 500, 130, 135, 2000, 0, 300, 80, "PILOT 3"},
        {412000009, 200, 1000, 350, 352, 4400, -100, 1200, 200, "YU SHENG 8"},
        {412000010, -1100, -300, 60, 62, 1500, 0, 0, 0, "NO SIZE"},
        {412000011, 1000, 300, 180, 182, 2600, 0, 700, 120, "JIN HAI"},
        {412000012, 300, -1000, 80, 75, 5000, 0, 1100, 180, "HARBOUR LINK"},
    };
    for (const Ship& ship : ships) {
        Ship scaled = ship;
        scaled.east *= f;
        scaled.north *= f;
        scaled.alarm = ship.mmsi == 412000002 ? 1 : 0;
        AddTarget(cx, cy, scaled);
    }
    TargetTable::Instance().pickedMmsi = 412000001;
    ApplyPlanText(R"({"defaultColor":[0,170,60],"items":[{"mmsi":412000003}]})");
    AddViewOverlay(view.rasterLayers, std::make_shared<ShipLayer>());
    return view.rasterLayers.items.size() == 1;
}

// Ships silent for different times at 1:20,000, in two pairs side by side: "LIVE" (heard of 20 s ago) and "SILENT 4
// MIN" (240 s: lost above 3 knots, picked) steering 060 at ten knots; "SILENT 2 MIN" (120 s) at ten knots and "SLOW 10
// MIN" (600 s at 2 knots: not lost at 3 knots or less) steering 300.
bool AddLostTrafficScene(ChartView& view, uint8_t palette)
{
    UsePalette(palette);
    SetMainViewDisplayScale(20000.0);
    double cx = 0.0;
    double cy = 0.0;
    ViewCentre(view, cx, cy);
    Ship live{412000021, -500, 350, 60, 60, 5144, 0, 1500, 250, "LIVE"};
    Ship lost{412000022, 350, 350, 60, 60, 5144, 0, 1500, 250, "SILENT 4 MIN"};
    lost.silence = 240;
    Ship recent{412000023, -500, -450, 300, 300, 5144, 0, 1200, 200, "SILENT 2 MIN"};
    recent.silence = 120;
    Ship slow{412000024, 350, -450, 300, 300, 1029, 0, 1200, 200, "SLOW 10 MIN"};
    slow.silence = 600;
    for (const Ship& ship : {live, lost, recent, slow}) {
        AddTarget(cx, cy, ship);
    }
    TargetTable::Instance().pickedMmsi = lost.mmsi;
    AddViewOverlay(view.rasterLayers, std::make_shared<ShipLayer>());
    return view.rasterLayers.items.size() == 1;
}

struct Quay {
    std::string cell;
    IntPoint a;
    IntPoint b;
};

// The longest straight piece of a shoreline construction line of each cell that has one.
std::vector<Quay> LongestQuayPerCell()
{
    ChartSet& chartSet = ChartSet::Instance();
    std::vector<Quay> quays;
    ChartSet::CellLock lock = chartSet.LockCells();
    for (const auto& [name, entry] : chartSet.Cells()) {
        if (entry->Kind != CatalogEntryKind::Cell) {
            continue;
        }
        const ZNCFile* file = lock.OpenCellFile(*entry);
        if (file == nullptr) {
            continue;
        }
        std::optional<Quay> best;
        double bestLength = 0.0;
        for (int32_t g = 0; g < file->GroupCount(); ++g) {
            const ZNCFile::FeatureGroup& group = file->Group(g);

            if (group.objectClass != kShorelineConstructionClass || group.geometry != ZNCFile::kGeometryLine) {
                continue;
            }
            ZNCFile::FeatureIterator cursor;
            cursor.InitAll(*file, group);
            ZNCFile::LineData line;
            ZNCFile::PointArray points;
            while (cursor.Next()) {
                const ZNCFile::ExtentEntry extent = cursor.CurrentExtent();
                if (!line.Read(*file, extent.geometryOffset, extent.geometrySize)) {
                    continue;
                }
                for (int32_t e = 0; e < line.EdgeCount(); ++e) {
                    if (!points.Read(*file, line.EdgeOffset(e), line.EdgeSize(e))) {
                        continue;
                    }
                    for (int32_t i = 0; i + 1 < points.Count(); ++i) {
                        const IntPoint a = points.Points()[i];
                        const IntPoint b = points.Points()[i + 1];
                        const double length =
                            std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
                        if (length > bestLength) {
                            bestLength = length;
                            best = Quay{name, a, b};
                        }
                    }
                }
            }
        }
        if (best) {
            quays.push_back(*best);
        }
    }
    return quays;
}

// The soundings within 1500 m of a quay's middle.
std::shared_ptr<DockFeatureSet> AroundQuay(const Quay& quay)
{
    const CatalogCell* entry = ChartSet::Instance().FindCell(quay.cell);
    if (entry == nullptr) {
        return nullptr;
    }
    double longitude = 0.0;
    double latitude = 0.0;
    CurrentTrafficProjection().Inverse((quay.a.x + static_cast<double>(quay.b.x)) / 200.0,
                                       (quay.a.y + static_cast<double>(quay.b.y)) / 200.0, longitude, latitude);
    return ExtractDockFeaturesAround(&ChartSet::Instance(), *entry, longitude, latitude);
}

// Of the cells' longest quays, the one with the most soundings around it.
std::optional<Quay> FindHarbourQuay()
{
    std::optional<Quay> best;
    size_t bestSoundings = 0;
    for (const Quay& quay : LongestQuayPerCell()) {
        const std::shared_ptr<DockFeatureSet> around = AroundQuay(quay);
        const size_t soundings = around != nullptr ? around->soundings.size() : 0;
        if (!best || soundings > bestSoundings) {
            best = quay;
            bestSoundings = soundings;
        }
    }
    return best;
}

}  // namespace

std::optional<QuayBerth> FindQuayBerth(double offMetres)
{
    const std::optional<Quay> quay = FindHarbourQuay();
    if (!quay) {
        std::fprintf(stderr, "no shoreline construction in the charts\n");
        return std::nullopt;
    }
    const double ax = quay->a.x / 100.0;
    const double ay = quay->a.y / 100.0;
    const double bx = quay->b.x / 100.0;
    const double by = quay->b.y / 100.0;
    const double mx = (ax + bx) / 2.0;
    const double my = (ay + by) / 2.0;
    const double length = std::hypot(bx - ax, by - ay);
    const double ux = (bx - ax) / length;
    const double uy = (by - ay) / length;
    const MercatorProjection projection = CurrentTrafficProjection();
    double longitude = 0.0;
    double latitude = 0.0;
    projection.Inverse(mx, my, longitude, latitude);
    const double k = projection.a / projection.ParallelRadius(latitude);

    // The water side: where a point 22 m off the quay lies further from every other berthing line (on the land side
    // the pier's or the quay's other edges are close).
    int side = 1;
    if (const CatalogCell* entry = ChartSet::Instance().FindCell(quay->cell)) {
        const std::shared_ptr<DockFeatureSet> lines = ExtractDockFeatures(&ChartSet::Instance(), *entry);
        const auto clearance = [&](int which) {
            const PlanePoint p{mx - uy * which * 22.0 * k, my + ux * which * 22.0 * k};
            double nearest = 1e12;
            size_t start = 0;
            for (const int32_t count : lines != nullptr ? lines->counts : std::vector<int32_t>{}) {
                for (size_t i = start; i + 1 < start + static_cast<size_t>(count); ++i) {
                    const IntPoint a = lines->points[i];
                    const IntPoint b = lines->points[i + 1];
                    if ((a == quay->a && b == quay->b) || (a == quay->b && b == quay->a)) {
                        continue;
                    }
                    nearest =
                        std::min(nearest, DistanceToSegment(p, {a.x / 100.0, a.y / 100.0}, {b.x / 100.0, b.y / 100.0}));
                }
                start += static_cast<size_t>(count);
            }
            return nearest;
        };
        side = clearance(1) >= clearance(-1) ? 1 : -1;
    }
    // Normal towards the water (left of a-to-b for side 1).
    const double nx = -uy * side;
    const double ny = ux * side;
    QuayBerth berth;
    berth.cell = quay->cell;
    berth.quayLength = length / k;
    berth.x = mx + nx * offMetres * k;
    berth.y = my + ny * offMetres * k;
    // Heading along the quay from a to b; with the ship on the left of that line the quay lies to starboard.
    berth.heading = std::fmod(std::atan2(ux, uy) / kDegrees + 360.0, 360.0);
    berth.towardsQuay = side == 1 ? 1.0 : -1.0;
    return berth;
}

namespace {

// A 120 m × 20 m ship lying 12 m off the chosen quay, on its water side, steering 12 degrees towards it
// at 1.2 knots; its docking aid and its sounding alert (draught 9 m, margin 1 m, range 40 m) shown.
bool AddDockingScene(ChartView& view, uint8_t palette)
{
    UsePalette(palette);
    const std::optional<QuayBerth> berth = FindQuayBerth(10.0 + 12.0);
    if (!berth) {
        return false;
    }
    const double heading = berth->heading;
    CenterViewOn(view, berth->x, berth->y);
    SetMainViewDisplayScale(2500.0);
    Ship ship{420000001, 0.0, 0.0,  heading, std::fmod(heading + 12.0 * berth->towardsQuay + 360.0, 360.0),
              620,       0,   1200, 200,     "ALONGSIDE",
              0,         9000};
    AddTarget(berth->x, berth->y, ship);
    TargetTable::Instance().pickedMmsi = 420000001;
    {
        EngineRenderParameters& parameters = EngineRenderParameters::Instance();
        std::lock_guard lock(parameters.Mutex());
        parameters.targetSounding.on = 1;
        parameters.targetSounding.depthMargin = 100.0f;
        parameters.targetSounding.range = 40.0f;
    }
    EngineRenderParameters::Instance().targetDockMode.store(1);
    AddViewOverlay(view.rasterLayers, std::make_shared<ShipLayer>());
    std::printf("docking scene: quay of %s, %.0f m, heading %.1f\n", berth->cell.c_str(), berth->quayLength, heading);
    return view.rasterLayers.items.size() == 1;
}

// The soundings scenes' view, in the palette: 1:10,000 centred 120 m south of the shallowest sounding of the cell
// with the most soundings. The centre (world metres), where their ship lies; none without soundings.
std::optional<PlanePoint> CentreSouthOfShallowest(ChartView& view, uint8_t palette)
{
    UsePalette(palette);
    ChartSet& chartSet = ChartSet::Instance();
    std::shared_ptr<DockFeatureSet> best;
    for (const auto& [name, entry] : chartSet.Cells()) {
        if (entry->Kind != CatalogEntryKind::Cell) {
            continue;
        }
        const IntRect all{-2147483647, -2147483647, 2147483647, 2147483647};
        std::shared_ptr<DockFeatureSet> set = ExtractDockFeatures(&chartSet, *entry, &all);
        if (set != nullptr && (best == nullptr || set->soundings.size() > best->soundings.size())) {
            best = set;
        }
    }
    if (best == nullptr || best->soundings.empty()) {
        std::fprintf(stderr, "no soundings in the charts\n");
        return std::nullopt;
    }
    const DockSounding* shallowest = nullptr;
    for (const DockSounding& sounding : best->soundings) {
        if (sounding.depth > 0 && (shallowest == nullptr || sounding.depth < shallowest->depth)) {
            shallowest = &sounding;
        }
    }
    if (shallowest == nullptr) {
        return std::nullopt;
    }
    const MercatorProjection projection = CurrentTrafficProjection();
    const double sx = shallowest->x / 100.0;
    const double sy = shallowest->y / 100.0;
    double longitude = 0.0;
    double latitude = 0.0;
    projection.Inverse(sx, sy, longitude, latitude);
    const double k = projection.a / projection.ParallelRadius(latitude);
    const PlanePoint centre{sx, sy - 120.0 * k};
    CenterViewOn(view, centre.x, centre.y);
    SetMainViewDisplayScale(10000.0);
    return centre;
}

// The soundings scenes' alert: on, with a margin of 1 m and a range of 200 m.
void SwitchSoundingAlertOn(SoundingAlert EngineRenderParameters::*alert)
{
    EngineRenderParameters& parameters = EngineRenderParameters::Instance();
    std::lock_guard lock(parameters.Mutex());
    parameters.*alert = {1, 100.0f, 200.0f};
}

// A 200 m × 20 m ship (draught 8 m) heading east 120 m south of the shallowest sounding of the cell with the most
// soundings, its sounding alert on with a margin of 1 m and a range of 200 m: the soundings no deeper than 9 m within
// the band are marked, the others (deeper, or beyond the band) not.
bool AddSoundingScene(ChartView& view, uint8_t palette)
{
    const std::optional<PlanePoint> centre = CentreSouthOfShallowest(view, palette);
    if (!centre) {
        return false;
    }
    Ship ship{420000002, 0.0, 0.0, 90.0, 90.0, 0, 0, 2000, 200, "DEEP DRAUGHT", 0, 8000};
    AddTarget(centre->x, centre->y, ship);
    TargetTable::Instance().pickedMmsi = 420000002;
    SwitchSoundingAlertOn(&EngineRenderParameters::targetSounding);
    AddViewOverlay(view.rasterLayers, std::make_shared<ShipLayer>());
    return view.rasterLayers.items.size() == 1;
}

// The own ship as the soundings scene's ship (an AIS record of her transponder, 200 m × 20 m, draught 8 m, at 5
// knots, 120 m south of the shallowest sounding), her own sounding alert on with the same margin and range. With her
// heading of 090 her shallow soundings are marked in red; sending neither heading (511) nor course (3600) she has
// none marked, as which way her hull lies is not known. The own-ship layer draws her hull.
bool AddOwnSoundingScene(ChartView& view, uint8_t palette, bool direction)
{
    const std::optional<PlanePoint> centre = CentreSouthOfShallowest(view, palette);
    if (!centre) {
        return false;
    }
    OwnSceneShip ship{90.0, 90.0, 2572, 2000, 200, 100, 1000, 0, 8000, ProgramNowSeconds()};
    if (!direction) {
        ship.heading.reset();
        ship.course.reset();
    }
    PlaceOwnShip(centre->x, centre->y, ship);
    SwitchSoundingAlertOn(&EngineRenderParameters::ownSounding);
    AddViewOverlay(view.rasterLayers, std::make_shared<ShipLayer>());
    AddViewOverlay(view.overlayLayers, std::make_shared<OwnShipLayer>());
    return view.rasterLayers.items.size() == 1 && view.overlayLayers.items.size() == 1;
}

void ResetOwnSoundingScene()
{
    {
        EngineRenderParameters& parameters = EngineRenderParameters::Instance();
        std::lock_guard lock(parameters.Mutex());
        parameters.ownSounding = SoundingAlert();
    }
    RemoveOwnSceneShip();
}

}  // namespace

void AddShipScenes(std::vector<OverlayScene>& scenes)
{
    for (const Palette& palette : kPalettes) {
        const std::string suffix = std::string("-") + palette.name;
        const uint8_t key = palette.key;
        const auto tearDown = [] {
            ResetTraffic();
            UsePalette(0);
        };
        scenes.push_back({"targets" + suffix, "AA4C1XMS", 900, 700,
                          [key](ChartView& view) { return AddTrafficScene(view, 20000.0, key); }, tearDown});
        scenes.push_back({"targets-medium" + suffix, "AA4C1XMS", 900, 700,
                          [key](ChartView& view) { return AddTrafficScene(view, 700000.0, key); }, tearDown});
        scenes.push_back({"targets-small" + suffix, "AA4C1XMS", 900, 700,
                          [key](ChartView& view) { return AddTrafficScene(view, 2000000.0, key); }, tearDown});
        scenes.push_back({"targets-lost" + suffix, "AA4C1XMS", 900, 700,
                          [key](ChartView& view) { return AddLostTrafficScene(view, key); }, tearDown});
        scenes.push_back({"docking" + suffix, "AA4C1XMS", 900, 700,
                          [key](ChartView& view) { return AddDockingScene(view, key); }, tearDown});
        scenes.push_back({"soundings" + suffix, "AA4C1XMS", 900, 700,
                          [key](ChartView& view) { return AddSoundingScene(view, key); }, tearDown});
        const auto ownTearDown = [] {
            ResetOwnSoundingScene();
            ResetTraffic();
            UsePalette(0);
        };
        scenes.push_back({"own-soundings" + suffix, "AA4C1XMS", 900, 700,
                          [key](ChartView& view) { return AddOwnSoundingScene(view, key, true); }, ownTearDown});
        scenes.push_back({"own-soundings-no-direction" + suffix, "AA4C1XMS", 900, 700,
                          [key](ChartView& view) { return AddOwnSoundingScene(view, key, false); }, ownTearDown});
    }
}

}  // namespace Velkor
