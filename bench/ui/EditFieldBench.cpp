// What one keystroke costs in an edit field holding a text of growing length (the field lays the whole text out
// again after every change), in a single-line and a wrapping multi-line field, and what drawing the field costs.
#include <string>

#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/uiEditField.h"
#include "ui/uiEditView.h"
#include "ui/uiEditWindow.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

std::wstring SampleText(int64_t length)
{
    const std::wstring words = L"Anchorage A3 closed 锚地暂停使用 until further notice. ";
    std::wstring text;
    while (static_cast<int64_t>(text.size()) < length) {
        text += words;
    }
    text.resize(static_cast<size_t>(length));
    return text;
}

struct EditBench {
    explicit EditBench(int64_t length, bool multiLine)
    {
        root.rootGroup.frame = RectF{0, 0, 800, 600};
        view = new uiEditView;
        view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(20)));
        view->SetWidth(uiDimension::Fixed(uiLength::Px(400)));
        view->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(20)));
        view->SetHeight(uiDimension::Fixed(uiLength::Px(multiLine ? 200.0f : 30.0f)));
        view->multiLine = multiLine;
        view->text = SampleText(length);
        view->caretPosition = static_cast<int>(length);
        root.AddToRoot(view);
        root.Layout();
        view->PlaceEditWindow();
        field = window.GetNativeEdit(false, multiLine);
    }
    uiRootPack root;
    uiEditWindow window{root, nullptr, nullptr};
    uiEditView* view = nullptr;
    uiEditField* field = nullptr;
};

// Types a character and deletes it again: two edits, each laid out and reported.
void TypeAndDelete(benchmark::State& state, bool multiLine)
{
    EditBench bench(state.range(0), multiLine);
    for (auto _ : state) {
        bench.window.TextInput("x");
        bench.window.KeyDown(0x08, 0);
        benchmark::DoNotOptimize(bench.view->text.size());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_EditKeystrokeSingleLine(benchmark::State& state)
{
    TypeAndDelete(state, false);
}
BENCHMARK(BM_EditKeystrokeSingleLine)->Arg(16)->Arg(256)->Arg(4096);

void BM_EditKeystrokeMultiLine(benchmark::State& state)
{
    TypeAndDelete(state, true);
}
BENCHMARK(BM_EditKeystrokeMultiLine)->Arg(16)->Arg(256)->Arg(4096);

void BM_EditFieldDraw(benchmark::State& state)
{
    EditBench bench(state.range(0), true);
    Image image;
    Canvas canvas;
    if (!image.Create(800, 600) || !canvas.BeginImage(image)) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        canvas.BeginDraw();
        bench.window.Draw(&canvas);
        canvas.EndDraw();
    }
}
BENCHMARK(BM_EditFieldDraw)->Arg(256)->Arg(4096);

}  // namespace
}  // namespace Velkor
