// What the aids layer and the CPA layer add to a render: one Draw into a 1280 x 800 image with the program's
// painters over its presentation library (0.25 mm pixels). The aids layer with 500 aids in view, with their names at
// 1:20,000 (arg 20000) and without at 1:60,000 (arg 60000); the CPA layer with 20 requested targets showing both
// constructions.
#include <cstdint>
#include <mutex>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "bench/overlays/BenchView.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/AtoNLayer.h"
#include "overlays/CPALyr.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "render/ChartPainterSetup.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/ViewRenderState.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

// Times overlay layers drawing into an off-screen image, with the scene built in process-wide
// state that the layers read rather than passed to them. Each benchmark makes sure the library is
// loaded, builds a view, fills the shared target table (and the own ship for the CPA layer) under
// its mutex, and hands the layer to a common timing loop. It empties that shared state after the
// timing, because the library may call a benchmark function several times while it settles the
// iteration count.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr float kPixelSize = 0.25f;
constexpr double kLongitude = 122.0;
constexpr double kLatitude = 30.0;

bool LoadPainters()
{
    // The static's initialiser runs once per process, so later calls reuse the first result, a
    // failed load included.
    static const bool loaded = [] {
        StorePixelSizeMm(kPixelSize);
        PresentationLibraryHooks hooks;
        AddChartPainterHooks(hooks);
        LoadPresentationLibrary(hooks);
        return PresentationLibraryLoaded();
    }();
    return loaded;
}

// The scale is 1000 / 0.25 / denominator pixels per world unit: 0.2 at 1:20,000, so the 1280
// pixels span 6400 units.
ViewTransform View(double denominator)
{
    return BenchView(kWidth, kHeight, denominator, kPixelSize, CurrentTrafficProjection(), kLongitude, kLatitude);
}

// An image with a canvas in a drawing pass for the benchmark's loop.
class Target {
public:
    // The && keeps the canvas from starting on an image that could not be created.
    Target() { ok_ = image_.Create(kWidth, kHeight) && canvas_.BeginImage(image_); }
    bool Ok() const { return ok_; }
    Canvas& Surface() { return canvas_; }

private:
    Image image_;
    // Declared after the image, so it is destroyed before the image it draws into.
    Canvas canvas_;
    bool ok_ = false;
};

// Times the layer's Draw into an image in one drawing pass.
void TimeDraws(benchmark::State& state, TrackingLayer& layer, const ViewTransform& view)
{
    Target target;
    ChartView chartView;
    if (!target.Ok()) {
        state.SkipWithError("no image");
        return;
    }
    // One pass encloses the whole loop, so beginning and ending it is not timed; each Draw lands
    // on top of the previous one.
    target.Surface().BeginDraw();
    for (auto _ : state) {
        layer.Draw(target.Surface(), chartView, view);
    }
    target.Surface().EndDraw();
}

void BM_AidLayerDraw(benchmark::State& state)
{
    if (!LoadPainters()) {
        state.SkipWithError("no presentation library");
        return;
    }
    const ViewTransform view = View(static_cast<double>(state.range(0)));
    {
        // The fixed seed gives every run the same screen positions.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> across(0.0, kWidth);
        std::uniform_real_distribution<double> down(0.0, kHeight);
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        for (uint32_t i = 0; i < 500; ++i) {
            AtoNRecord* aid = table.FindOrAddAtoN(993000000 + i);
            // Positions are picked in pixels and converted through the view, so all 500 aids stay
            // in view at either scale.
            view.ScreenToWorld(across(random), down(random), aid->x, aid->y);
            aid->name = "AID " + std::to_string(i);
        }
    }
    AtoNLayer layer;
    TimeDraws(state, layer, view);
    TargetTable::Instance().Clear();
}
BENCHMARK(BM_AidLayerDraw)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond);

void BM_CpaLayerDraw(benchmark::State& state)
{
    if (!LoadPainters()) {
        state.SkipWithError("no presentation library");
        return;
    }
    const ViewTransform view = View(50000.0);
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.ownShip.latitude = static_cast<int32_t>(kLatitude * 1e6);
        own.ownShip.longitude = static_cast<int32_t>(kLongitude * 1e6);
        // Speeds are in mm/s, so 5144 is 5.144 m/s, about 10 knots.
        own.ownShip.sog = 5144;
        CurrentTrafficProjection().Forward(kLongitude, kLatitude, own.ownShip.x, own.ownShip.y);
    }
    CPALyr layer;
    {
        // This scope releases the mutex before the timing and Clear run; a std::mutex must not be
        // locked twice by one thread.
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        for (uint32_t i = 0; i < 20; ++i) {
            ShipRecord* ship = table.FindOrAdd(413000000 + i);
            ship->latitude = static_cast<int32_t>((kLatitude + 0.02 + 0.001 * i) * 1e6);
            ship->longitude = static_cast<int32_t>((kLongitude + 0.01 + 0.002 * i) * 1e6);
            ship->sog = 5144;
            // Hundredths of a degree: 27000 is 270, due west.
            ship->cog = 27000;
            ship->heading = 27000;
            // Projects the stored integer position, so x and y agree with the truncated degrees.
            CurrentTrafficProjection().Forward(ship->longitude / 1e6, ship->latitude / 1e6, ship->x, ship->y);
            layer.SetRequest({ship->mmsi, 0xFF0000FF, 0xFF0080FF, true, true});
        }
    }
    TimeDraws(state, layer, view);
    TargetTable::Instance().Clear();
    std::lock_guard<std::mutex> lock(OwnShipState::Instance().Mutex());
    // The own ship is a process-wide singleton, so a default record keeps this position and speed
    // out of later benchmarks.
    OwnShipState::Instance().ownShip = ShipRecord();
}
BENCHMARK(BM_CpaLayerDraw)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor
