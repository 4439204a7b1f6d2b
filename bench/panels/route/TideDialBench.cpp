// The tide dial's cost per paint: every paint converts the clock and each point of the day to local time to find the
// half day and the angles, and strokes one ring per 100 height units. Measured for a day of 144 points (ten-minute
// steps) and of 1,440 (one a minute), on an image canvas of the dial's size (300 × 260 pixels at 0.2 mm per pixel).
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <benchmark/benchmark.h>

#include "base/Clock.h"
#include "panels/route/BkTideChart.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/DisplayModePalette.h"

namespace UI {
namespace {

using namespace Velkor;

// Local midnight of 12 December 2026 in UTC+8.
constexpr int64_t kBenchMidnight = 1797004800;

PPU::TideStation BenchStation(int points)
{
    PPU::TideStation station;
    station.station = "吴淞";
    station.max_tide = 412.0f;
    station.max_tide_time = static_cast<int32_t>(kBenchMidnight + 3 * 3600);
    station.min_tide = 68.0f;
    station.min_tide_time = static_cast<int32_t>(kBenchMidnight + 9 * 3600);
    const int step = 86400 / points;
    for (int i = 0; i < points; ++i) {
        const double hours = i * step / 3600.0;
        const auto tide = static_cast<float>(240.0 + 172.0 * std::cos(2 * 3.14159265358979 * (hours - 3.3) / 12.42));
        station.points.push_back({static_cast<int32_t>(kBenchMidnight + i * step), tide});
    }
    return station;
}

void BM_TideDialPaint(benchmark::State& state)
{
    setenv("TZ", "CST-8", 1);
    tzset();
    SetDisplayModePalette(0);
    FakeClock clock;
    ScopedClock scopedClock(clock);
    clock.SetCalendarSeconds(kBenchMidnight + 9 * 3600);
    BkTideChart chart;
    chart.frame = RectF{0, 0, 300, 260};
    chart.station = BenchStation(static_cast<int>(state.range(0)));
    Image image;
    Canvas canvas;
    if (!image.Create(300, 260) || !canvas.BeginImage(image)) {
        state.SkipWithError("no canvas");
        return;
    }
    for (auto _ : state) {
        canvas.BeginDraw();
        BkTideChart::DrawDial(&chart, &canvas);
        canvas.EndDraw();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TideDialPaint)->Arg(144)->Arg(1440)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace UI
