// Draws the waypoint table editor at true size twice side by side: a route of five waypoints with the third
// selected and its fields filled, and the same after "修改" refused the latitude "95" (the field framed red, the
// toast naming it); in the day, dusk and night display modes (see CMakeLists.txt).
//
//   route-editor-picture <output folder>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "panels/route/BkRouteCoor.h"
#include "render/Canvas.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tools/support/SheetSupport.h"
#include "ui/CoordList.h"
#include "ui/EditPoints.h"
#include "ui/uiEditView.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kMargin = 20;
// A shelf 60 mm wide and tall enough for the editor's 120 units at 0.2 mm per pixel.
constexpr int kPanelWidth = 300;
constexpr int kPanelHeight = 1200;
constexpr int kEditorHeight = 600;
constexpr int kWidth = 2 * kPanelWidth + 3 * kMargin;
constexpr int kHeight = kEditorHeight + 2 * kMargin;

// The editor alone in a tool shelf filling a root pack of its own.
struct EditorPanel {
    EditorPanel()
    {
        host.Resize(kPanelWidth, kPanelHeight);
        auto* shelf = new UI::TransShelf;
        shelf->id = 119;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        editor = new UI::BkRouteCoor;
        shelf->Model().AddBlock(editor);
        shelf->ReloadData();
        host.root.Layout();
        editor->ReloadWaypoints();
        host.root.Layout();
    }
    uiWindowHost host;
    UI::BkRouteCoor* editor = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: route-editor-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    InstallChartEditState();
    ChartEditState& edit = CurrentChartEditState();
    edit.objectKind = 1;
    edit.editing = true;
    edit.objectName = "长江口进港";
    edit.geometry = EditGeometry::Line;
    const double positions[5][2] = {
        {31.05, 122.20}, {31.10, 122.05}, {31.15, 121.90}, {31.25, 121.80}, {31.33, 121.70},
    };
    const char* names[5] = {"灯船", "圆圆沙", "北槽中", "横沙", "吴淞口"};
    edit.json = nlohmann::json::array();
    for (size_t i = 0; i < 5; ++i) {
        DoublePoint point;
        DefaultProjection().Forward(positions[i][1], positions[i][0], point.x, point.y);
        edit.points.push_back(point);
        edit.json.push_back({{"maxv", 8.0 + static_cast<double>(i) * 1.5}, {"xte", 0.25}, {"tgname", names[i]}});
    }
    edit.selected = {2};

    EditorPanel shown;
    shown.editor->SelectWaypoint(2);
    EditorPanel refused;
    refused.editor->SelectWaypoint(2);
    refused.editor->LatField->SetText(L"95");
    refused.editor->ModifyWaypoint();
    refused.host.root.OnTimer();

    const int failures =
        TestSupport::WriteModePictures(folder, "route-editor", kWidth, kHeight, [&](Canvas& canvas) {
            TestSupport::DrawPackOverStandInChart(canvas, shown.host.root, kMargin, kMargin, kPanelWidth,
                                                  kEditorHeight);
            TestSupport::DrawPackOverStandInChart(canvas, refused.host.root, 2 * kMargin + kPanelWidth, kMargin,
                                                  kPanelWidth, kEditorHeight);
        });
    InstallEditPoints(nullptr, nullptr);
    return failures == 0 ? 0 : 1;
}
