// Scrolling long lists: one scroll step of a text list (placing the rows that show) alone and with the drawing of the
// frame that follows it, for 1,000 and 100,000 rows; the time per step should not grow with the row count. Also the
// measuring of every row on a reload, which does grow with it.
#include <string>

#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/uiRootPack.h"
#include "ui/uiTextList.h"

namespace Velkor {
namespace {

// A text list of the given rows filling a 400 × 600 pixel root at 0.2 mm per pixel (75 rows of 8 mm to a screen).
struct ListScene {
    explicit ListScene(int64_t rows)
    {
        root.rootGroup.frame = RectF{0, 0, 400, 600};
        list = new uiTextList;
        list->Model().items.reserve(static_cast<size_t>(rows));
        for (int64_t i = 0; i < rows; ++i) {
            list->Model().items.push_back("Row " + std::to_string(i));
        }
        list->indicatorColor = Color(0xFF646464u);
        uiView::FillPack(list);
        root.AddToRoot(list);
        root.Layout();
    }

    // The next offset of a steady scroll, wrapping at the end.
    float NextOffset()
    {
        offset += 37;
        if (offset > list->MaxOffset()) {
            offset = 0;
        }
        return offset;
    }

    uiRootPack root;
    uiTextList* list = nullptr;
    float offset = 0;
};

void BM_ListScrollStep(benchmark::State& state)
{
    ListScene scene(state.range(0));
    for (auto _ : state) {
        scene.list->ScrollTo(scene.NextOffset());
        benchmark::DoNotOptimize(scene.list->visiblePacks.data());
    }
}
BENCHMARK(BM_ListScrollStep)->Arg(1000)->Arg(100000);

void BM_ListScrollFrame(benchmark::State& state)
{
    ListScene scene(state.range(0));
    Image image;
    Canvas canvas;
    image.Create(400, 600);
    canvas.BeginImage(image);
    for (auto _ : state) {
        scene.list->ScrollTo(scene.NextOffset());
        scene.list->lastDragMs = uiNowMilliseconds();
        canvas.BeginDraw();
        scene.root.Draw(&canvas);
        canvas.EndDraw();
    }
}
BENCHMARK(BM_ListScrollFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ListReload(benchmark::State& state)
{
    ListScene scene(state.range(0));
    for (auto _ : state) {
        scene.list->ReloadData();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListReload)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Velkor
