// One paint of the style pickers and the coordinate list, as the main window's timer repaints them: the point-style
// grid of the 26 preset point styles and the line list of the 7 preset line styles, drawn with their own chart
// painters on the built-in presentation library (the symbol and line-style caches warm after the first paint), and
// a coordinate list of 40 rows with position texts.
#include <set>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/MercatorProjection.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/CompositeStyles.h"
#include "ui/CoordList.h"
#include "ui/DisplayModePalette.h"
#include "ui/EditPoints.h"
#include "ui/uiPointStyleList.h"
#include "ui/uiRootPack.h"
#include "ui/uiSymbolList.h"

namespace Velkor {
namespace {

constexpr int kSide = 600;

// The built-in library with the preset styles, for the life of the benchmark.
struct Presets {
    Presets()
    {
        LoadPresentationLibrary();
        for (CompositeStyleKind kind :
             {CompositeStyleKind::Point, CompositeStyleKind::Line, CompositeStyleKind::Area}) {
            ParseCompositeStyles(MarkStyles(kind), PresetCompositeStyles(kind));
        }
        SetDisplayModePalette(0);
    }
    ~Presets()
    {
        for (CompositeStyleKind kind :
             {CompositeStyleKind::Point, CompositeStyleKind::Line, CompositeStyleKind::Area}) {
            FreeCompositeStyles(MarkStyles(kind));
        }
        FreePresentationLibraryGlobals();
    }
};

// Paints the root pack into an image once per iteration.
void PaintLoop(benchmark::State& state, uiRootPack& root)
{
    Image image;
    Canvas canvas;
    if (!image.Create(kSide, kSide) || !canvas.BeginImage(image)) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        canvas.BeginDraw();
        canvas.Clear(Color{255, 255, 255, 255});
        root.Draw(&canvas);
        canvas.EndDraw();
    }
}

template <typename List>
List* Place(uiRootPack& root, List* list)
{
    root.rootGroup.frame = RectF{0, 0, kSide, kSide};
    list->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
    list->SetWidth(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
    list->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
    list->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
    root.AddToRoot(list);
    root.Layout();
    return list;
}

void BM_PointStyleGridPaint(benchmark::State& state)
{
    Presets presets;
    uiRootPack root;
    Place(root, new uiPointStyleList);
    PaintLoop(state, root);
}
BENCHMARK(BM_PointStyleGridPaint)->Unit(benchmark::kMillisecond);

void BM_LineStyleListPaint(benchmark::State& state)
{
    Presets presets;
    uiRootPack root;
    Place(root, new uiSymbolList(uiSymbolMode::Lines));
    PaintLoop(state, root);
}
BENCHMARK(BM_LineStyleListPaint)->Unit(benchmark::kMillisecond);

void BM_CoordListPaint(benchmark::State& state)
{
    std::vector<DoublePoint> points;
    for (int i = 0; i < 40; ++i) {
        DoublePoint p;
        DefaultProjection().Forward(121.0 + 0.01 * i, 31.0 + 0.01 * i, p.x, p.y);
        points.push_back(p);
    }
    std::set<int> selection = {3, 4, 5};
    InstallEditPoints(&points, &selection);
    {
        uiRootPack root;
        Place(root, new UI::CCoordList);
        PaintLoop(state, root);
    }
    InstallEditPoints(nullptr, nullptr);
}
BENCHMARK(BM_CoordListPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor
