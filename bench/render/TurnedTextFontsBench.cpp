// Memory of text turned through many angles, as a head-up chart turning for hours draws its labels: every angle a
// label is drawn at makes the drawing library's fonts for that angle, and the text holds those fonts so that no
// thread lets one go while another takes it up. One run draws a label at 100,000 angles not drawn before (on one
// thread, or shared out over four threads drawing at once) and reports the fonts held and the process's resident
// memory before and after. A measurement of memory, run once: the time is only for reference.
//
//   bench_render --benchmark_filter=TurnedText
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/GraphicsFactories.h"
#include "render/OffscreenLayer.h"

namespace Velkor {
namespace {

constexpr int kTurnedAngles = 100000;

int64_t TurnedTextResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtoll(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// The angles of one run: kTurnedAngles steps round the circle, shifted by a part of a step that no earlier run used.
float TurnedAngle(int run, int i)
{
    const double step = 360.0 / kTurnedAngles;
    return static_cast<float>(step * (i + 0.01 * (run % 97 + 1)));
}

// Draws a Latin and Chinese label (two fonts, each drawn turned) at every slot-th angle of the run.
void DrawTurned(int run, int slot, int slots)
{
    OffscreenLayer layer(160, 160);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.SetTextColor(Color{0, 0, 0, 255});
    canvas.SetFont(L"Arial Narrow", 13, false, false);
    for (int i = slot; i < kTurnedAngles; i += slots) {
        canvas.Save();
        canvas.Translate(80, 80);
        canvas.Rotate(TurnedAngle(run, i));
        canvas.DrawText(0, 0, L"Buoy 浮标");
        canvas.Restore();
    }
    canvas.EndDraw();
}

void BM_TurnedTextFonts(benchmark::State& state)
{
    static int runs = 0;
    const int threads = static_cast<int>(state.range(0));
    const int64_t residentBefore = TurnedTextResidentKiB();
    const size_t heldBefore = HeldTextFontCount();
    for (auto _ : state) {
        const int run = runs++;
        std::vector<std::thread> drawers;
        for (int t = 0; t < threads; ++t) {
            drawers.emplace_back([run, t, threads] { DrawTurned(run, t, threads); });
        }
        for (std::thread& drawer : drawers) {
            drawer.join();
        }
    }
    const int64_t residentAfter = TurnedTextResidentKiB();
    state.counters["angles"] = static_cast<double>(kTurnedAngles);
    state.counters["held_before"] = static_cast<double>(heldBefore);
    state.counters["held_after"] = static_cast<double>(HeldTextFontCount());
    state.counters["rss_before_MiB"] = static_cast<double>(residentBefore) / 1024.0;
    state.counters["rss_after_MiB"] = static_cast<double>(residentAfter) / 1024.0;
}
BENCHMARK(BM_TurnedTextFonts)->ArgName("threads")->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor
