// Draws the tide block three times side by side: the morning and the afternoon of a day of two stations, and a
// block without tide data, in the day, dusk and night display modes (see CMakeLists.txt).
//
//   tide-block-picture <output folder>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/Clock.h"
#include "panels/route/BkTide.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tools/support/SheetSupport.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr float kPixelsPerMm = 5.0f;
constexpr int kShelfWidth = 300;
constexpr int kShelfHeight = 330;
constexpr int kMargin = 20;
constexpr int kWidth = 3 * kShelfWidth + 4 * kMargin;
constexpr int kHeight = kShelfHeight + 2 * kMargin;
// Local midnight of 12 December 2026 in UTC+8.
constexpr int64_t kMidnight = 1797004800;
constexpr double kTidePeriodHours = 12.42;
constexpr double kPi = 3.14159265358979323846;

// A semi-diurnal tide every ten minutes over the day, with its two high and two low waters as the extremes.
std::string StationJson(const char* name, double mean, double range, double highAtHours)
{
    auto height = [&](double hours) {
        return mean + range * std::cos(2 * kPi * (hours - highAtHours) / kTidePeriodHours);
    };
    std::string points;
    for (int minute = 0; minute < 24 * 60; minute += 10) {
        const double hours = minute / 60.0;
        char point[80];
        std::snprintf(point, sizeof point, R"(%s{"time":%lld,"tide":%.1f})", points.empty() ? "" : ",",
                      static_cast<long long>(kMidnight + minute * 60), height(hours));
        points += point;
    }
    const double highs[] = {highAtHours, highAtHours + kTidePeriodHours};
    const double lows[] = {highAtHours + kTidePeriodHours / 2, highAtHours + kTidePeriodHours / 2 - kTidePeriodHours};
    const double low = lows[1] >= 0 ? lows[1] : lows[0];
    const double secondLow = lows[1] >= 0 ? lows[0] : lows[0] + kTidePeriodHours;
    auto at = [](double hours) { return static_cast<long long>(kMidnight + static_cast<int64_t>(hours * 3600)); };
    char text[512];
    std::snprintf(
        text, sizeof text,
        R"({"station":"%s","date":20261212,"max_tide_time":%lld,"max_tide":%.1f,"orgasm_time":%lld,)"
        R"("orgasm":%.1f,"min_tide_time":%lld,"min_tide":%.1f,"low_water_time":%lld,"low_water":%.1f,"data":[)",
        name, at(highs[0]), mean + range, at(highs[1]), mean + range - 12.0, at(low), mean - range, at(secondLow),
        mean - range + 8.5);
    return std::string(text) + points + "]}";
}

// One shelf with one tide block in a root pack of its own.
struct Shelf {
    explicit Shelf(const std::string& text)
    {
        host.root.displayScale = 1.0f / kPixelsPerMm;
        host.Resize(kShelfWidth, kShelfHeight);
        shelf = new UI::TransShelf;
        shelf->id = 111;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        block = new UI::BkTide;
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host.root.Layout();
        if (!text.empty()) {
            block->OnTideData(text);
        }
    }
    uiWindowHost host;
    UI::TransShelf* shelf = nullptr;
    UI::BkTide* block = nullptr;
};

void DrawShelf(Canvas& canvas, Shelf& shelf, float left)
{
    TestSupport::DrawPackOverStandInChart(canvas, shelf.host.root, left, kMargin, kShelfWidth, kShelfHeight);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tide-block-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    FakeClock clock;
    ScopedClock scopedClock(clock);
    const std::string day =
        "[" + StationJson("吴淞", 240.0, 172.0, 3.3) + "," + StationJson("洋山", 180.0, 95.5, 4.1) + "]";
    Shelf morning(day);
    Shelf afternoon(day);
    Shelf empty("");
    const int failures = TestSupport::WriteModePictures(folder, "tide-block", kWidth, kHeight, [&](Canvas& canvas) {
        clock.SetCalendarSeconds(kMidnight + 8 * 3600 + 40 * 60);
        DrawShelf(canvas, morning, kMargin);
        clock.SetCalendarSeconds(kMidnight + 15 * 3600 + 20 * 60);
        DrawShelf(canvas, afternoon, 2 * kMargin + kShelfWidth);
        DrawShelf(canvas, empty, 3 * kMargin + 2 * kShelfWidth);
    });
    return failures == 0 ? 0 : 1;
}
