// Draws the information shelf as the program builds it on 15-inch screens of 1920 × 1080, 1280 × 800 and 800 × 600
// pixels (each at its own pixel size, so each as many pixels wide as there), with the connection, sailing, speed and
// own-ship blocks, twice per screen side by side: the usual readings and the longest ones, whose units stay whole
// beside their values; in the day, dusk and night display modes (see CMakeLists.txt).
//
//   unit-fit-picture <output folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppCoreHooks.h"
#include "base/PixelSize.h"
#include "panels/main/MainPanelServices.h"
#include "panels/main/PanelLayout.h"
#include "render/Canvas.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "ui/uiShelf.h"

using namespace Velkor;

namespace {

constexpr int kMargin = 20;
constexpr int kScreens[][2] = {{1920, 1080}, {1280, 800}, {800, 600}};
// The information shelf's blocks: connection, sailing, speed, own ship.
constexpr std::string_view kLayout = R"({"panels":[{"panel":0,"visible":true},{"panel":1,"visible":true},)"
                                     R"({"panel":3,"visible":true},{"panel":4,"visible":true}],"version":"1.4"})";

// One screen of the program with its information shelf, built at the screen's pixel size.
struct ScreenShelf {
    float pitch = 0.0f;
    std::unique_ptr<TestSupport::MainScreen> main;
    RectF shelf;
};

ScreenShelf BuildScreenShelf(int width, int height)
{
    ScreenShelf screen;
    screen.pitch = 15.0f * 25.4f / std::hypot(static_cast<float>(width), static_cast<float>(height));
    StorePixelSizeMm(screen.pitch);
    screen.main = std::make_unique<TestSupport::MainScreen>();
    TestSupport::MainScreen& main = *screen.main;
    AddInformationBlockMakers(main.hooks.panels);
    SetAppCoreHooks(main.hooks);
    main.store.Set(kPanelLayoutKey, kLayout);
    main.screenWidth = width;
    main.screenHeight = height;
    main.displayScale = screen.pitch;
    main.Build();
    if (const uiShelf* shelf = main.InformationShelf()) {
        screen.shelf = shelf->frame;
    }
    return screen;
}

// The screen's shelf with its top left corner at (left, kMargin), over a plain stand-in for the chart.
void DrawScreenShelf(Canvas& canvas, ScreenShelf& screen, float left)
{
    StorePixelSizeMm(screen.pitch);
    uiRootPack& root = screen.main->host->root;
    root.Layout();
    TestSupport::DrawPackPartOverStandInChart(canvas, root, screen.shelf, left, kMargin);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: unit-fit-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<ScreenShelf> screens;
    float width = kMargin;
    float height = 0.0f;
    for (const auto& size : kScreens) {
        screens.push_back(BuildScreenShelf(size[0], size[1]));
        width += 2.0f * (screens.back().shelf.Width() + kMargin);
        height = std::max(height, screens.back().shelf.Height() + 2.0f * kMargin);
    }
    const int failures = TestSupport::WriteModePictures(
        folder, "unit-fit", static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)),
        [&](Canvas& canvas) {
            float left = kMargin;
            for (ScreenShelf& screen : screens) {
                for (void (*scene)() :
                     {&TestSupport::ScriptUsualReadingsScene, &TestSupport::ScriptLongestReadingsScene}) {
                    scene();
                    DrawScreenShelf(canvas, screen, left);
                    left += screen.shelf.Width() + kMargin;
                }
            }
        });
    StorePixelSizeMm(kDefaultPixelSizeMm);
    return failures == 0 ? 0 : 1;
}
