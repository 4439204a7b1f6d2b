// One paint of the edited geometry's layer, the map tips layer and the selection frames into a 1920 × 1080 image at
// 1:20,000 near 122 E 31 N. Arg 0: a line edit of 50 placed points with the pointer as the 51st and its segment
// label; arg 1: eight target popups around the view, each anchored on a target looked up in the target table; arg 2:
// the frames of 50 selected marks among 100 (drawn on the render thread in the program). The image is not cleared
// between paints: only the layers' own work is measured.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "bench/overlays/BenchView.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/CObjLyr.h"
#include "overlays/MapTipsLayer.h"
#include "overlays/MapTipsPopup.h"
#include "overlays/RouteProgress.h"
#include "overlays/SelectObjectLyr.h"
#include "overlays/SelectedMarks.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "traffic/TargetTable.h"
#include "ui/UserMarks.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

constexpr int kObjectBenchWidth = 1920;
constexpr int kObjectBenchHeight = 1080;
constexpr uint32_t kObjectBenchFirstMmsi = 413600000;

class ObjectBenchPopup : public uiView, public MapTipsPopup {
public:
    uiView* PopupView() override { return this; }
};

class ObjectBenchMarks : public UserMarkStore {
public:
    std::mutex& Mutex() override { return mutex_; }
    std::vector<UserMark*>& Marks() override { return pointers_; }
    bool Loaded() const override { return true; }
    std::vector<std::unique_ptr<UserMark>> owned;
    std::vector<UserMark*> pointers_;

private:
    std::mutex mutex_;
};

ViewTransform ObjectBenchView()
{
    // 1:20,000 at 0.25 mm pixels.
    return BenchView(kObjectBenchWidth, kObjectBenchHeight, 20000.0, 0.25, CurrentRouteGeometry().projection, 122.0,
                     31.0);
}

void BM_ObjectLayersPaint(benchmark::State& state)
{
    LoadPresentationLibrary();
    StorePixelSizeMm(0.25f);
    const ViewTransform view = ObjectBenchView();
    Image image;
    Canvas canvas;
    if (!PresentationLibraryLoaded() || !image.Create(kObjectBenchWidth, kObjectBenchHeight) ||
        !canvas.BeginImage(image)) {
        state.SkipWithError("no library or image");
        return;
    }
    const auto world = [&view](double sx, double sy) {
        DoublePoint p;
        view.ScreenToWorld(sx, sy, p.x, p.y);
        return p;
    };

    // Arg 0: the line edit.
    ChartEditState& edit = CurrentChartEditState();
    edit = ChartEditState{};
    edit.toolShown = true;
    edit.geometry = EditGeometry::Line;
    edit.mode = EditMode::AddingPoints;
    for (int i = 0; i < 50; ++i) {
        edit.points.push_back(world(100.0 + i * 34.0, 200.0 + (i % 5) * 120.0));
    }
    edit.selected = {3, 17, 40};
    edit.pointer = {1850.0, 500.0};

    // Arg 1: eight target popups.
    uiRootPack root;
    root.rootGroup.frame = {0, 0, static_cast<float>(kObjectBenchWidth), static_cast<float>(kObjectBenchHeight)};
    for (int i = 0; i < 8; ++i) {
        const uint32_t mmsi = kObjectBenchFirstMmsi + static_cast<uint32_t>(i);
        const DoublePoint at = world(200.0 + i * 200.0, 300.0 + (i % 3) * 200.0);
        double longitude = 0.0;
        double latitude = 0.0;
        CurrentRouteGeometry().projection.Inverse(at.x, at.y, longitude, latitude);
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard<std::mutex> lock(table.Mutex());
            ShipRecord* ship = table.FindOrAdd(mmsi);
            ship->longitude = static_cast<int32_t>(longitude * 1e6);
            ship->latitude = static_cast<int32_t>(latitude * 1e6);
        }
        auto* popup = new ObjectBenchPopup;
        popup->tag = 1;
        popup->targetMmsi = static_cast<int32_t>(mmsi);
        popup->MovePopupTo(150.0f + static_cast<float>(i) * 210.0f, 50.0f + static_cast<float>(i % 4) * 240.0f);
        popup->SetWidth(uiDimension::Fixed(uiLength::Px(180)));
        popup->SetHeight(uiDimension::Fixed(uiLength::Px(120)));
        root.AddToRoot(popup);
    }
    root.Layout();

    // Arg 2: 100 marks, every other one selected.
    ObjectBenchMarks marks;
    std::vector<int32_t> selected;
    for (int i = 0; i < 100; ++i) {
        auto mark = std::make_unique<UserMark>();
        mark->id = i + 1;
        mark->prim = 1 + i % 4;
        mark->rad = 20000.0;
        for (int k = 0; k < 6; ++k) {
            const DoublePoint p = world(50.0 + (i % 20) * 90.0 + k * 12.0, 60.0 + (i / 20) * 200.0 + (k % 2) * 30.0);
            mark->points.push_back({static_cast<int32_t>(p.x * 100.0), static_cast<int32_t>(p.y * 100.0)});
        }
        mark->bbox = {mark->points[0].x, mark->points[0].y, mark->points[0].x, mark->points[0].y};
        for (const IntPoint& p : mark->points) {
            mark->bbox.x1 = std::min(mark->bbox.x1, p.x);
            mark->bbox.y1 = std::min(mark->bbox.y1, p.y);
            mark->bbox.x2 = std::max(mark->bbox.x2, p.x);
            mark->bbox.y2 = std::max(mark->bbox.y2, p.y);
        }
        if (i % 2 == 0) {
            selected.push_back(mark->id);
        }
        marks.pointers_.push_back(mark.get());
        marks.owned.push_back(std::move(mark));
    }
    InstallUserMarkStore(&marks);
    PublishSelectedMarkIds(selected);
    PublishToolShown(false);

    PPU::CObjLyr object;
    PPU::MapTipsLayer tips;
    tips.SetTipsSource(&root);
    PPU::SelectObjectLyr frames;
    TrackingLayer* layers[] = {&object, &tips, &frames};
    TrackingLayer* layer = layers[state.range(0)];
    canvas.BeginDraw();
    for (auto _ : state) {
        if (layer == &frames) {
            // The object layer publishes the shown tool at each paint; the frames wait for none.
            PublishToolShown(false);
        }
        layer->Draw(canvas, MainChartView(), view);
    }
    canvas.EndDraw();

    InstallUserMarkStore(nullptr);
    PublishSelectedMarkIds({});
    PublishToolShown(false);
    edit = ChartEditState{};
    TargetTable::Instance().Clear();
}
BENCHMARK(BM_ObjectLayersPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Velkor
