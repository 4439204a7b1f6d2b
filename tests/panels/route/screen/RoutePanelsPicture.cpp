// Draws the route list block with routes in both sections (one current, one pressed) beside the empty list, and the
// input form asking for a route's name in its normal, format-error and refused states, in the day, dusk and night
// display modes (see CMakeLists.txt).
//
//   route-panels-picture <output folder>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/RouteSelection.h"
#include "overlays/RouteStore.h"
#include "panels/main/InputForm.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/RouteList.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/RouteListWriter.h"
#include "tools/support/SheetSupport.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiEditView.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kMargin = 20;
constexpr int kListWidth = 300;
constexpr int kListHeight = 600;
constexpr int kFormWidth = 400;
constexpr int kFormHeight = 180;
// Two lists and one column of forms, with a margin on both sides of each: 2 * 300 + 400 + 4 * 20 =
// 1080 pixels. The three stacked forms need 3 * 180 + 2 * 20 = 580 pixels, so they fit within the
// list height of 600.
constexpr int kWidth = 2 * kListWidth + kFormWidth + 4 * kMargin;
constexpr int kHeight = kListHeight + 2 * kMargin;

// The offset is added to the first coordinate of both points, so the routes get separate short
// legs: 0.1 gives 30.10 to 30.15. The two names match the two points in number.
Writers::RouteListRow PictureRoute(int32_t order, const std::string& name, double north)
{
    const auto points = TestSupport::RouteCentimetres({{30.0 + north, 122.0}, {30.05 + north, 122.05}});
    return {order, name, Writers::PackRouteGeometry(points), Writers::RouteDocumentOfNames({"A", "B"})};
}

// The route list block alone in a tool shelf filling a root pack of its own.
struct ListPanel {
    // The sections are built here, so the stores must be filled and the current route chosen
    // before a panel is constructed. The list is built before its block joins the shelf, and the
    // layout comes last.
    ListPanel()
    {
        host.Resize(kListWidth, kListHeight);
        auto* shelf = new UI::TransShelf;
        shelf->id = 119;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        block = new UI::BkNewRoute;
        block->list->BuildSections();
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host.root.Layout();
    }
    uiWindowHost host;
    UI::BkNewRoute* block = nullptr;
};

// The route name form shown alone in a root pack of its own.
struct FormPanel {
    // The pointer lets main set the text and call Confirm directly, without mouse or key events.
    FormPanel()
    {
        host.Resize(kFormWidth, kFormHeight);
        form = new UI::InputForm;
        form->SetTitle(L"添加航线");
        form->SetHint(L"航线名称");
        form->Placeholder = L"请输入航线名...";
        host.root.ShowForm(form, 0x50000000, false);
    }
    uiWindowHost host;
    UI::InputForm* form = nullptr;
};

void DrawPanel(Canvas& canvas, uiWindowHost& host, float left, float top, float width, float height)
{
    TestSupport::DrawPackOverStandInChart(canvas, host.root, left, top, width, height);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: route-panels-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    TestSupport::TempDir temp;
    const std::string localPath = temp.Join("localRoute.lst");
    const std::string sharedPath = temp.Join("route.lst");
    if (!Writers::WriteRouteList(localPath, {PictureRoute(1, "长江口进港", 0.0), PictureRoute(2, "洋山出港", 0.1),
                                             PictureRoute(3, "锚地 A", 0.2)}) ||
        !Writers::WriteRouteList(sharedPath, {PictureRoute(1, "北槽航道", 0.3), PictureRoute(2, "南槽航道", 0.4)})) {
        std::fprintf(stderr, "route-panels-picture: cannot write the route files\n");
        return 1;
    }
    InstallRouteStoreLinks();
    // This program has no chart view to fit, so an empty function takes the fitter's place before
    // any route is loaded or activated.
    LocalRoutes().SetViewFitter([](const DoubleRect&, double) {});
    LocalRoutes().LoadLocalRoutes(localPath);
    SharedRoutes().LoadFile(sharedPath);
    ActivateLocalRoute("洋山出港");
    ListPanel routes;
    // The first panel has built its sections by now; clearing both stores makes the second one
    // build the empty list.
    LocalRoutes().Clear();
    SharedRoutes().Clear();
    ListPanel empty;

    // A row pressed: the pressed look of a route that is not the current one.
    uiPack* pressed = routes.block->list->VisiblePack(3);
    if (pressed != nullptr) {
        // The press is set on the root pack directly instead of by a mouse event, so it holds
        // while the pictures of all the modes are drawn. Without a fourth visible pack the picture
        // simply has no pressed row.
        routes.host.root.pressTarget = &pressed->rootGroup;
        routes.host.root.pressState = uiPressState::Pressed;
    }

    FormPanel normal;
    normal.form->editView->SetText(L"长江口进港二");
    FormPanel formatError;
    // With the number check on, the letter in "12a" makes Confirm end in the format-error look.
    formatError.form->CheckNumber = true;
    formatError.form->editView->SetText(L"12a");
    formatError.form->Confirm();
    FormPanel refused;
    // Turns down whatever name it gets: it swaps the placeholder for the refusal text and returns
    // false. It has to be set before Confirm is called below.
    refused.form->OnConfirm = [&refused](const std::wstring&) {
        refused.form->Placeholder = L"航线名已存在...";
        return false;
    };
    refused.form->editView->SetText(L"洋山出港");
    refused.form->Confirm();

    const int failures = TestSupport::WriteModePictures(folder, "route-panels", kWidth, kHeight, [&](Canvas& canvas) {
        DrawPanel(canvas, routes.host, kMargin, kMargin, kListWidth, kListHeight);
        DrawPanel(canvas, empty.host, 2 * kMargin + kListWidth, kMargin, kListWidth, kListHeight);
        // The form column starts at 3 * 20 + 2 * 300 = 660, and its forms at heights 20, 220 and
        // 420.
        const float formLeft = 3 * kMargin + 2 * kListWidth;
        DrawPanel(canvas, normal.host, formLeft, kMargin, kFormWidth, kFormHeight);
        DrawPanel(canvas, formatError.host, formLeft, 2 * kMargin + kFormHeight, kFormWidth, kFormHeight);
        DrawPanel(canvas, refused.host, formLeft, 3 * kMargin + 2 * kFormHeight, kFormWidth, kFormHeight);
    });
    // The target points into a pack of the list, so it is cleared while that pack still exists.
    routes.host.root.pressTarget = nullptr;
    routes.host.root.pressState = uiPressState::None;
    InstallRouteStores(nullptr, nullptr);
    return failures == 0 ? 0 : 1;
}
