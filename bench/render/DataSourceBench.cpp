// Costs of the data-source drawing with the raster painters, 0.25 mm per pixel, the built-in presentation library:
// a data source of 4000 named points (a symbol and a text each), 1000 lines of 20 points and 400 named areas spread
// over 2 km square, drawn at 2 m per pixel: the geometry of one 256-pixel tile in the middle, and the texts of a
// 768-pixel view (with overlap avoidance, the label list growing as the view fills up).
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/PixelSize.h"
#include "base/ViewMatrix.h"
#include "chart/ChartPainter.h"
#include "chart/DataSource.h"
#include "chart/InstList.h"
#include "chart/InstructionText.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PortrayalGlobals.h"
#include "render/Canvas.h"
#include "render/DataSourceDrawing.h"
#include "render/Image.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "tests/support/writers/DataSourceWriter.h"

namespace Velkor {
namespace {

using namespace Writers;

constexpr int32_t kSpan = 200000;  // centimetres: 2 km

std::vector<uint8_t> Style(const PresentationLibrary& library, const char* s52, const char* extended)
{
    InstList list;
    ParseS52Instructions(s52, library, list);
    ParseStyleInstructions(extended, library, list);
    std::vector<uint8_t> bytes;
    list.Encode(bytes, library);
    return PackStyle(bytes);
}

// A pseudo-random number in [0, n), the same sequence every run.
int32_t Next(uint32_t& seed, int32_t n)
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(n));
}

class Sample {
public:
    Sample()
    {
        LoadPresentationLibrary();
        const PresentationLibrary* library = CurrentPresentationLibrary();
        if (library == nullptr) {
            return;
        }
        auto painter = std::make_unique<RasterChartPainter>();
        auto text = std::make_unique<RasterChartTextPainter>();
        if (!painter->SyncPresentationLibrary(library, 0.25f, 1.0f, 0)) {
            return;
        }
        text->SetPixelSize(0.25f);
        InstallChartPainters(std::move(painter), std::move(text));
        StorePixelSizeMm(0.25f);

        const char* name = "TX(NAME,10,1,3,0,0,0,0,1,1,CHWHT,CHBLK,21)";
        WriterLayer points;
        points.name = "POINTS";
        points.kind = 1;
        points.fields = {{"NAME", 4}};
        points.style = Style(*library, "SY(BOYLAT13)", name);
        WriterLayer lines;
        lines.name = "LINES";
        lines.kind = 2;
        lines.fields = {{"NAME", 4}};
        lines.style = Style(*library, "LS(DASH,2,CHMGD)", name);
        WriterLayer areas;
        areas.name = "AREAS";
        areas.kind = 3;
        areas.fields = {{"NAME", 4}};
        areas.style = Style(*library, "AC(CHYLW);LS(SOLD,1,CHGRF)", name);
        uint32_t seed = 1;
        for (int i = 0; i < 4000; ++i) {
            points.features.push_back(
                {0, {1, {}, {{Next(seed, kSpan), Next(seed, kSpan)}}}, {"P" + std::to_string(i)}});
        }
        for (int i = 0; i < 1000; ++i) {
            WriterShape shape{2, {}, {}};
            int32_t x = Next(seed, kSpan);
            int32_t y = Next(seed, kSpan);
            for (int k = 0; k < 20; ++k) {
                shape.points.push_back({x, y});
                x += Next(seed, 4000) - 2000;
                y += Next(seed, 4000) - 2000;
            }
            lines.features.push_back({0, shape, {"L" + std::to_string(i)}});
        }
        for (int i = 0; i < 400; ++i) {
            const int32_t x = Next(seed, kSpan);
            const int32_t y = Next(seed, kSpan);
            const int32_t w = 2000 + Next(seed, 8000);
            areas.features.push_back(
                {0, {3, {}, {{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}, {x, y}}}, {"A" + std::to_string(i)}});
        }
        WriterDataSource file;
        file.layers = {areas, lines, points};
        path_ = "/tmp/helmward-bench-data-source-" + std::to_string(getpid()) + ".zde";
        ready_ = WriteDataSource(path_, file) && source_.Open(path_);
    }
    ~Sample()
    {
        source_.Close();
        std::remove(path_.c_str());
        FreeChartEngineGlobals();
        InitPortrayalSettings(CurrentPortrayalSettings());
    }
    bool Ready() const { return ready_; }
    DataSource& Source() { return source_; }

    // The pass values of a view of size pixels centred on the data source at 2 m per pixel.
    static void SetView(int32_t size)
    {
        ViewTransform transform;
        transform.snapToWorldWidth = false;
        transform.width = size;
        transform.height = size;
        transform.scale = 0.5;
        transform.SetCenter(kSpan / 200.0, kSpan / 200.0);
        BuildViewMatrix(ChartViewMatrix(), transform, 2);
        const IntRect viewport{0, 0, size, size};
        PassViewportRect() = viewport;
        LabelAreaRect() = viewport;
        SetPolylineClipRect(viewport);
        PassWorldRect() = ChartViewMatrix().TransformRect(viewport);
        CurrentScaleDenominator() = 8000.0;
        CurrentParallelRatio() = 1.0;
        LabelList().count = 0;
    }

private:
    std::string path_;
    DataSource source_;
    bool ready_ = false;
};

void BM_DataSourceGeometryTile(benchmark::State& state)
{
    Sample sample;
    Image image;
    Canvas canvas;
    if (!sample.Ready() || !image.Create(256, 256) || !canvas.BeginImage(image)) {
        state.SkipWithError("no sample data source or canvas");
        return;
    }
    Sample::SetView(256);
    ChartPainter& painter = *TheChartPainter();
    SymbolMarginPainter() = &painter;
    canvas.BeginDraw();
    painter.AttachCanvas(&canvas);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawDataSourceGeometry(sample.Source()));
    }
    painter.DetachCanvas();
    SymbolMarginPainter() = nullptr;
    canvas.EndDraw();
    canvas.Reset();
}
BENCHMARK(BM_DataSourceGeometryTile)->Unit(benchmark::kMillisecond);

void BM_DataSourceLabelsView(benchmark::State& state)
{
    Sample sample;
    Image image;
    Canvas canvas;
    if (!sample.Ready() || !image.Create(768, 768) || !canvas.BeginImage(image)) {
        state.SkipWithError("no sample data source or canvas");
        return;
    }
    Sample::SetView(768);
    ChartPainter& painter = *TheChartPainter();
    ChartTextPainter& text = *TheChartTextPainter();
    canvas.BeginDraw();
    painter.AttachCanvas(&canvas);
    text.AttachCanvas(&canvas);
    for (auto _ : state) {
        LabelList().count = 0;
        DrawDataSourceLabels(sample.Source());
        benchmark::DoNotOptimize(LabelList().count);
    }
    state.counters["labels"] = static_cast<double>(LabelList().count);
    text.AttachCanvas(nullptr);
    painter.DetachCanvas();
    canvas.EndDraw();
    canvas.Reset();
}
BENCHMARK(BM_DataSourceLabelsView)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor
