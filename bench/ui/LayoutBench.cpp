// Layout, hit testing and drawing of view trees of growing size: a flat panel of fixed-size views, and a chain in
// which every view hangs from the one before it (added in reverse, so the layout needs a pass per view).
#include <vector>

#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

// Lays the views out as a grid of 40 columns at a 25 px pitch: view 85 lands in column 5, row 2,
// at x = 125, y = 50. Each one is anchored to the root group and not to a sibling, which is what
// makes the panel flat. The caller still has to run Layout() before hit testing or drawing.
void FlatPanel(uiRootPack& root, int count)
{
    root.rootGroup.frame = RectF{0, 0, 1000, 1000};
    for (int i = 0; i < count; ++i) {
        auto* view = new uiView;
        const float x = static_cast<float>(i % 40) * 25;
        const float y = static_cast<float>(i / 40) * 25;
        view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(x)));
        view->SetWidth(uiDimension::Fixed(uiLength::Mm(4)));
        view->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(y)));
        view->SetHeight(uiDimension::Fixed(uiLength::Mm(4)));
        view->OnTap = [](uiView*, float, float) {};
        view->OnDraw = [](uiView* self, Canvas* canvas) {
            canvas->SetColor(Color{80, 120, 160, 255});
            canvas->DrawRect(self->frame, PaintMode::Fill);
        };
        root.AddToRoot(view);
    }
}

void BM_LayoutFlat(benchmark::State& state)
{
    uiRootPack root;
    FlatPanel(root, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Nothing changes between iterations, so this times a repeated layout of the same tree;
        // the result goes to DoNotOptimize to count as used.
        benchmark::DoNotOptimize(root.Layout());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutFlat)->Arg(100)->Arg(1000);

void BM_LayoutChain(benchmark::State& state)
{
    uiRootPack root;
    root.rootGroup.frame = RectF{0, 0, 1000, 1000};
    const int count = static_cast<int>(state.range(0));
    std::vector<uiView*> views(static_cast<size_t>(count));
    for (auto& view : views) {
        view = new uiView;
    }
    for (int i = 0; i < count; ++i) {
        uiView* view = views[static_cast<size_t>(i)];
        // View 0 hangs from the root group and view i from view i - 1, so a position is known only
        // once the whole chain before it is placed.
        const uiAnchor anchor = i == 0 ? uiAnchor::OfId(0, kRootGroupId)
                                       : uiAnchor::Of(0, views[static_cast<size_t>(i - 1)]);
        view->SetX(uiDimension::RelativeOffset(0, anchor, uiLength::Px(1)))->SetWidth(uiDimension::Fixed({}));
        view->SetY(uiDimension::RelativeOffset(0, anchor, uiLength::Px(1)))->SetHeight(uiDimension::Fixed({}));
    }
    // With a count of 10, view 9 is added first and view 0, the one tied to the root group, last.
    // Adding them in chain order would remove the case this benchmark is built to time.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        root.AddToRoot(*it);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(root.Layout());
    }
}
BENCHMARK(BM_LayoutChain)->Arg(10)->Arg(100);

void BM_HitTest(benchmark::State& state)
{
    uiRootPack root;
    FlatPanel(root, static_cast<int>(state.range(0)));
    root.Layout();
    const uiHitPredicate wantsTap = [](uiView* view) { return view->WantsTap(); };
    float x = 0;
    for (auto _ : state) {
        // Rows start 25 px apart, so y = 12 can only meet the first row, which holds 40 views for
        // both sizes. x runs 0, 7, 14 up to 994 and then restarts, crossing all the columns.
        benchmark::DoNotOptimize(root.HitTest(x, 12, wantsTap));
        x = x > 990 ? 0 : x + 7;
    }
}
BENCHMARK(BM_HitTest)->Arg(100)->Arg(1000);

void BM_Draw(benchmark::State& state)
{
    uiRootPack root;
    FlatPanel(root, static_cast<int>(state.range(0)));
    // The draw callback fills self->frame, so the frames must be laid out first; doing it here
    // also keeps layout out of the timing.
    root.Layout();
    Image image;
    Canvas canvas;
    image.Create(1000, 1000);
    canvas.BeginImage(image);
    for (auto _ : state) {
        canvas.BeginDraw();
        root.Draw(&canvas);
        canvas.EndDraw();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Draw)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace Velkor
