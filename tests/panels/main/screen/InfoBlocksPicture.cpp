// Draws the information shelf with the connection, sailing, speed, own-ship and cursor blocks twice side by side,
// on the left a ship under way (fresh fix, satellites, turning) and on the right no fix and no position source, in
// the day, dusk and night display modes (see CMakeLists.txt).
//
//   info-blocks-picture <output folder>
#include <cstdio>
#include <memory>
#include <string>

#include "app/AppCoreHooks.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "panels/main/MainPanelServices.h"
#include "render/Canvas.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tests/traffic/TrafficLinkFakes.h"

using namespace Velkor;

namespace {

constexpr float kPixelsPerMm = TestSupport::kBenchPixelsPerMm;
constexpr int kShelfWidth = 300;
constexpr int kShelfHeight = 900;
constexpr int kMargin = 20;
constexpr int kWidth = 2 * kShelfWidth + 3 * kMargin;
constexpr int kHeight = kShelfHeight + 2 * kMargin;

// One shelf of the five blocks in a root pack of its own, the pointer over the chart east of the own ship.
struct Shelf {
    explicit Shelf(const PanelHooks& panels)
    {
        host.root.displayScale = 1.0f / kPixelsPerMm;
        host.Resize(kShelfWidth, kShelfHeight);
        shelf = new UI::TransShelf;
        shelf->id = 111;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        for (int panel : {0, 1, 3, 4, 7}) {
            shelf->Model().AddBlock(panels.infoBlockMakers[panel]());
        }
        shelf->ReloadData();
        host.root.Layout();
        host.root.mouse.x = 700.0f;
        host.root.mouse.y = 300.0f;
    }
    uiWindowHost host;
    UI::TransShelf* shelf = nullptr;
};

// A 1400 × 800 px chart view at 1:50,000 centred on the own ship at 122 E 31 N.
ViewTransform PointerChartView()
{
    ViewTransform view;
    view.width = 1400;
    view.height = 800;
    view.snapToWorldWidth = false;
    view.scale = 1000.0 / PixelSizeMm() / 50000.0;
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.0, 31.0, x, y);
    view.SetCenter(x, y);
    return view;
}

void DrawShelf(Canvas& canvas, Shelf& shelf, float left)
{
    canvas.Save();
    canvas.Translate(left, kMargin);
    canvas.ClipRect(0, 0, kShelfWidth, kShelfHeight);
    // The shelf's own faint fill over a plain stand-in for the chart.
    canvas.SetColor(TestSupport::StandInSea());
    canvas.FillRect(0, 0, kShelfWidth, kShelfHeight);
    canvas.SetColor(ModeChrome(Color(0x783B494Bu)));
    canvas.FillRect(0, 0, kShelfWidth, kShelfHeight);
    shelf.host.root.Draw(&canvas);
    canvas.Restore();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: info-blocks-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    TestSupport::BlockBench bench;
    TestSupport::RecordingChartView chart;
    chart.view = PointerChartView();
    PanelHooks panels;
    AddInformationBlockMakers(panels);
    Shelf underWay(panels);
    Shelf noSource(panels);
    const int failures =
        TestSupport::WriteModePictures(folder, "info-blocks", kWidth, kHeight, [&](Canvas& canvas) {
            TestSupport::ScriptUnderWayScene();
            DrawShelf(canvas, underWay, kMargin);
            TestSupport::ScriptNoSourceScene();
            DrawShelf(canvas, noSource, 2 * kMargin + kShelfWidth);
        });
    return failures == 0 ? 0 : 1;
}
