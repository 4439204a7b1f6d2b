// Draws the mark coordinate editor at true size twice side by side: a line mark of four points with the second
// selected and its position in the fields, and the same after "修改" refused the latitude "95" (the field framed
// red); in the day, dusk and night display modes (see CMakeLists.txt).
//
//   mark-editor-picture <output folder>
#include <cstdio>
#include <string>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "panels/route/BkCoor.h"
#include "render/Canvas.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tools/support/SheetSupport.h"
#include "ui/CoordList.h"
#include "ui/DisplayModePalette.h"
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
        editor = new UI::BkCoor;
        shelf->Model().AddBlock(editor);
        shelf->ReloadData();
        host.root.Layout();
        editor->ReloadPoints();
        host.root.Layout();
    }
    uiWindowHost host;
    UI::BkCoor* editor = nullptr;
};

void SetUpEdit()
{
    ChartEditState& edit = CurrentChartEditState();
    edit.Clear();
    edit.objectKind = 0;
    edit.editing = true;
    edit.objectId = 7;
    edit.objectName = "北槽警戒线";
    edit.geometry = EditGeometry::Line;
    const double positions[4][2] = {{31.05, 122.20}, {31.10, 122.05}, {31.15, 121.90}, {31.25, 121.80}};
    for (const auto& position : positions) {
        DoublePoint point;
        DefaultProjection().Forward(position[1], position[0], point.x, point.y);
        edit.points.push_back(point);
    }
    edit.selected = {1};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mark-editor-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    InstallChartEditState();
    // The labels take the palette's grey when the editor is built, as at the program's start.
    SetDisplayModePalette(0);
    // Each editor clears the edit state when it goes; both are drawn while they stand.
    SetUpEdit();
    EditorPanel shown;
    SetUpEdit();
    shown.editor->SelectPoint(1);
    EditorPanel refused;
    SetUpEdit();
    refused.editor->SelectPoint(1);
    refused.editor->LatField->SetText(L"95");
    refused.editor->ModifySelectedPoint();
    refused.host.root.OnTimer();

    const int failures = TestSupport::WriteModePictures(folder, "mark-editor", kWidth, kHeight, [&](Canvas& canvas) {
        TestSupport::DrawPackOverStandInChart(canvas, shown.host.root, kMargin, kMargin, kPanelWidth, kEditorHeight);
        TestSupport::DrawPackOverStandInChart(canvas, refused.host.root, 2 * kMargin + kPanelWidth, kMargin,
                                              kPanelWidth, kEditorHeight);
    });
    InstallEditPoints(nullptr, nullptr);
    return failures == 0 ? 0 : 1;
}
