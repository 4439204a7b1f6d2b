// The user mark scenes, one per palette ("user-marks-day", "user-marks-dusk", "user-marks-night"): a list file
// written by the fixture writer and loaded by the file-backed store, drawn by the user mark layer over the chart.
// The view is moved a view width east of the cell, into water the chart does not cover, so that the marks stand
// clear of the chart's own symbols. Three rows of point marks, one per preset point style in list order (the second,
// "无符号", draws nothing); one line per preset line style down the left; one area per preset area style on the
// right; two circles below them, which must look round at the chart's latitude.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "base/Text.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/UserMarkLayer.h"
#include "overlays/UserMarkListStore.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "tests/support/writers/UserListWriter.h"
#include "ui/CompositeStyles.h"

namespace Velkor {

namespace {

struct MarkSceneState {
    std::string folder;
    std::unique_ptr<UserMarkListStore> store;
};

MarkSceneState& State()
{
    static MarkSceneState state;
    return state;
}

// World centimetres of a screen point of the view.
Writers::WriterPoint WorldAt(const ViewTransform& transform, double x, double y)
{
    double wx = 0.0;
    double wy = 0.0;
    transform.ScreenToWorld(transform.x + x, transform.y + y, wx, wy);
    return {static_cast<int32_t>(wx * 100.0), static_cast<int32_t>(wy * 100.0)};
}

Writers::UserListRow MarkRow(int64_t order, const std::string& style, int32_t prim,
                             const std::vector<Writers::WriterPoint>& points, double radius = 0.0)
{
    Writers::UserListRow row;
    row.orderNumber = order;
    row.name = style;
    row.prim = int64_t{prim};
    row.geometry = Writers::PackListGeometry(points);
    row.last = int64_t{1800000000};
    row.json = std::string(R"({"markName":"scene","markType":0,"toDistance":500.0,"active":true})");
    if (prim == 4) {
        row.reserved1 = radius;
    }
    return row;
}

std::vector<Writers::UserListRow> SceneRows(const ViewTransform& view)
{
    std::vector<Writers::UserListRow> rows;
    int64_t order = 0;
    const CompositeStyleList& points = PointMarkStyles();
    for (size_t i = 0; i < points.Size(); ++i) {
        const double x = 70.0 + static_cast<double>(i % 9) * 95.0;
        const double y = 70.0 + static_cast<double>(i / 9) * 80.0;
        rows.push_back(MarkRow(++order, points.At(i)->name, 1, {WorldAt(view, x, y)}));
    }
    const CompositeStyleList& lines = LineMarkStyles();
    for (size_t i = 0; i < lines.Size(); ++i) {
        const double y = 310.0 + static_cast<double>(i) * 45.0;
        rows.push_back(MarkRow(++order, lines.At(i)->name, 2,
                               {WorldAt(view, 50.0, y), WorldAt(view, 200.0, y - 20.0), WorldAt(view, 260.0, y + 15.0),
                                WorldAt(view, 420.0, y)}));
    }
    const CompositeStyleList& areas = AreaMarkStyles();
    for (size_t i = 0; i < areas.Size(); ++i) {
        const double left = 470.0 + static_cast<double>(i) * 140.0;
        rows.push_back(MarkRow(++order, areas.At(i)->name, 3,
                               {WorldAt(view, left, 300.0), WorldAt(view, left + 120.0, 310.0),
                                WorldAt(view, left + 100.0, 420.0), WorldAt(view, left + 10.0, 400.0)}));
    }
    // Radii of 60 and 90 pixels in world centimetres, measured along the screen's x axis.
    const Writers::WriterPoint firstCentre = WorldAt(view, 570.0, 560.0);
    const Writers::WriterPoint secondCentre = WorldAt(view, 770.0, 560.0);
    const double pixel = WorldAt(view, 1.0, 0.0).x - WorldAt(view, 0.0, 0.0).x;
    rows.push_back(MarkRow(++order, "实线", 4, {firstCentre}, 60.0 * pixel));
    rows.push_back(MarkRow(++order, "航道边线", 4, {secondCentre}, 90.0 * pixel));
    return rows;
}

bool SetUpMarks(ChartView& view, uint8_t palette)
{
    ApplySettingChange(SettingChange::Palette(palette));
    if (!ParseCompositeStyles(PointMarkStyles(), PresetCompositeStyles(CompositeStyleKind::Point)) ||
        !ParseCompositeStyles(LineMarkStyles(), PresetCompositeStyles(CompositeStyleKind::Line)) ||
        !ParseCompositeStyles(AreaMarkStyles(), PresetCompositeStyles(CompositeStyleKind::Area))) {
        return false;
    }
    // The marks sit in the open water beside the cell (a view width east of it), so that every symbol stands clear
    // of the chart's own.
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    double centreX = 0.0;
    double centreY = 0.0;
    transform.ScreenToWorld(transform.CentreX() + transform.width, transform.CentreY(), centreX, centreY);
    CenterViewOn(view, centreX, centreY);
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    std::string pattern = "/tmp/helmward-user-marks-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    MarkSceneState& state = State();
    state.folder = pattern;
    const std::string path = pattern + "/usermark.lst";
    if (!Writers::WriteUserList(path, SceneRows(transform))) {
        return false;
    }
    state.store = std::make_unique<UserMarkListStore>([path] { return path; });
    if (!state.store->Reload()) {
        return false;
    }
    UserMarkStore* store = state.store.get();
    AddViewOverlay(view.rasterLayers, std::make_shared<UserMarkLayer>(store));
    return view.rasterLayers.items.size() == 1;
}

void TearDownMarks()
{
    MarkSceneState& state = State();
    state.store.reset();
    if (!state.folder.empty()) {
        DeletePath(Utf8ToWide(state.folder + "/usermark.lst"));
        DeletePath(Utf8ToWide(state.folder));
        state.folder.clear();
    }
    FreeCompositeStyles(PointMarkStyles());
    FreeCompositeStyles(LineMarkStyles());
    FreeCompositeStyles(AreaMarkStyles());
    ApplySettingChange(SettingChange::Palette(0));
}

}  // namespace

void AddUserMarkScenes(std::vector<OverlayScene>& scenes)
{
    const std::pair<const char*, uint8_t> palettes[] = {{"day", 0}, {"dusk", 1}, {"night", 2}};
    for (const auto& [name, key] : palettes) {
        OverlayScene scene;
        scene.name = std::string("user-marks-") + name;
        scene.setUp = [key = key](ChartView& view) { return SetUpMarks(view, key); };
        scene.tearDown = &TearDownMarks;
        scenes.push_back(scene);
    }
}

}  // namespace Velkor
