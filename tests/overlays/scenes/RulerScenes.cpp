// The distance ruler's scenes, "ruler-day", "ruler-dusk" and "ruler-night": a five-leg ruler across the Chart 1 cell
// at 1:20000, with legs of 640 m, 1450 m, 999.9 m, 1850 m and 420 m, so that both units show (metres with one decimal
// below 1000 m, nautical miles with two from 1000 m on). Each point carries its longitude and latitude, each leg its
// distance and course at its middle, and the last point the total above it.
#include <memory>
#include <mutex>

#include "app/RulerStore.h"
#include "base/Ellipsoid.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/RulerLayer.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"

namespace Velkor {

namespace {

struct Leg {
    double course;  // degrees true
    double metres;
};

constexpr Leg kLegs[] = {{40.0, 640.0}, {75.0, 1450.0}, {150.0, 999.9}, {55.0, 1850.0}, {330.0, 420.0}};

bool AddRuler(ChartView& view, uint8_t palette)
{
    ApplySettingChange(SettingChange::Palette(palette));
    SetMainViewDisplayScale(20000.0);
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    const MercatorProjection& projection = ChartSetProjection();
    const Ellipsoid& ellipsoid = RulerEllipsoid();
    RulerStore& ruler = RulerStore::Instance();
    ruler.Clear();
    RulerPoint point;
    transform.ScreenToWorld(transform.x + 40.0, transform.y + 520.0, point.x, point.y);
    projection.Inverse(point.x, point.y, point.longitude, point.latitude);
    if (!ruler.AddPoint(point, ellipsoid)) {
        return false;
    }
    for (const Leg& leg : kLegs) {
        RulerPoint next;
        if (!ellipsoid.RhumbDirect(point.latitude, point.longitude, leg.course, leg.metres, next.latitude,
                                   next.longitude)) {
            return false;
        }
        projection.Forward(next.longitude, next.latitude, next.x, next.y);
        if (!ruler.AddPoint(next, ellipsoid)) {
            return false;
        }
        point = next;
    }
    AddViewOverlay(view.overlayLayers, std::make_shared<RulerLayer>());
    return view.overlayLayers.items.size() == 1;
}

void RemoveRuler()
{
    RulerStore::Instance().Clear();
    ApplySettingChange(SettingChange::Palette(0));
}

}  // namespace

void AddRulerScenes(std::vector<OverlayScene>& scenes)
{
    OverlayScene day;
    day.name = "ruler-day";
    day.setUp = [](ChartView& view) { return AddRuler(view, 0); };
    day.tearDown = &RemoveRuler;
    scenes.push_back(day);

    OverlayScene dusk = day;
    dusk.name = "ruler-dusk";
    dusk.setUp = [](ChartView& view) { return AddRuler(view, 1); };
    scenes.push_back(dusk);

    OverlayScene night = day;
    night.name = "ruler-night";
    night.setUp = [](ChartView& view) { return AddRuler(view, 2); };
    scenes.push_back(night);
}

}  // namespace Velkor
