// The edited geometry, the selection frames and the map tips leaders at 1:20000 over the Chart 1 cell, day, dusk and
// night:
//   - "object-route-*": a route being placed (step 1): four placed points, the pointer's cross and the segment label;
//   - "object-insert-*": an area with a point being inserted before its selected third point (step 2);
//   - "object-move-*": the end of a bearing line being moved (step 3): the cross at the pointer and the label from
//     the start to the pointer;
//   - "object-circle-*": a circle mark whose radius is being chosen: the line to the pointer and the pointer label;
//   - "selected-marks-*": a line mark and a circle mark framed as selected in the plot list, a third mark not;
//   - "map-tips-leaders-*": eight chart-point popups (grey boxes drawn for the picture) placed around their points
//     so that each attaches at another of its eight points, with their leaders and blue crosses.
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/ChartEditState.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/CObjLyr.h"
#include "overlays/MapTipsLayer.h"
#include "overlays/MapTipsPopup.h"
#include "overlays/SelectObjectLyr.h"
#include "overlays/SelectedMarks.h"
#include "overlays/UserMarkLayer.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "tests/overlays/support/MemoryMarkStore.h"
#include "ui/CompositeStyles.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

struct ObjectSceneState {
    TestSupport::MemoryMarkStore* marks = nullptr;
    uiRootPack* tips = nullptr;
};

ObjectSceneState& State()
{
    static ObjectSceneState state;
    return state;
}

ViewTransform SceneTransform(ChartView& view)
{
    std::lock_guard<std::mutex> guard(ViewMutex());
    return view.transform;
}

DoublePoint World(const ViewTransform& transform, double sx, double sy)
{
    DoublePoint p;
    transform.ScreenToWorld(transform.x + sx, transform.y + sy, p.x, p.y);
    return p;
}

IntPoint Centimetres(const ViewTransform& transform, double sx, double sy)
{
    const DoublePoint p = World(transform, sx, sy);
    return {static_cast<int32_t>(p.x * 100.0), static_cast<int32_t>(p.y * 100.0)};
}

void Prepare(ChartView& view, uint8_t palette)
{
    ApplySettingChange(SettingChange::Palette(palette));
    SetMainViewDisplayScale(20000.0);
    (void)view;
}

void ClearObjects()
{
    CurrentChartEditState() = ChartEditState{};
    PublishSelectedMarkIds({});
    PublishToolShown(false);
    InstallUserMarkStore(nullptr);
    ObjectSceneState& state = State();
    delete state.marks;
    state.marks = nullptr;
    delete state.tips;
    state.tips = nullptr;
    FreeCompositeStyles(LineMarkStyles());
    FreeCompositeStyles(AreaMarkStyles());
    ApplySettingChange(SettingChange::Palette(0));
}

bool AddEditLayer(ChartView& view)
{
    AddViewOverlay(view.overlayLayers, std::make_shared<PPU::CObjLyr>());
    return view.overlayLayers.items.size() == 1;
}

bool SetUpRoute(ChartView& view, uint8_t palette)
{
    Prepare(view, palette);
    const ViewTransform t = SceneTransform(view);
    ChartEditState& edit = CurrentChartEditState();
    edit.toolShown = true;
    edit.geometry = EditGeometry::Line;
    edit.mode = EditMode::AddingPoints;
    edit.points = {World(t, 120, 560), World(t, 260, 430), World(t, 470, 410), World(t, 560, 280)};
    edit.pointer = {t.x + 720.0, t.y + 180.0};
    return AddEditLayer(view);
}

bool SetUpInsert(ChartView& view, uint8_t palette)
{
    Prepare(view, palette);
    const ViewTransform t = SceneTransform(view);
    ChartEditState& edit = CurrentChartEditState();
    edit.toolShown = true;
    edit.geometry = EditGeometry::Area;
    edit.mode = EditMode::Inserting;
    edit.points = {World(t, 200, 200), World(t, 650, 180), World(t, 700, 520), World(t, 240, 560)};
    edit.selected = {2};
    edit.pointer = {t.x + 560.0, t.y + 380.0};
    return AddEditLayer(view);
}

bool SetUpMove(ChartView& view, uint8_t palette)
{
    Prepare(view, palette);
    const ViewTransform t = SceneTransform(view);
    ChartEditState& edit = CurrentChartEditState();
    edit.toolShown = true;
    edit.geometry = EditGeometry::Line;
    edit.bearingLineTool = true;
    edit.mode = EditMode::MovingPoint;
    edit.points = {World(t, 180, 520), World(t, 420, 300)};
    edit.grabbedPoint = 1;
    edit.pointer = {t.x + 560.0, t.y + 240.0};
    return AddEditLayer(view);
}

bool SetUpCircle(ChartView& view, uint8_t palette)
{
    Prepare(view, palette);
    const ViewTransform t = SceneTransform(view);
    ObjectSceneState& state = State();
    state.marks = new TestSupport::MemoryMarkStore;
    state.marks->Add(11, 4, {Centimetres(t, 400, 360)});
    InstallUserMarkStore(state.marks);
    ChartEditState& edit = CurrentChartEditState();
    edit.toolShown = true;
    edit.geometry = EditGeometry::Circle;
    edit.mode = EditMode::Idle;
    edit.objectId = 11;
    edit.points = {World(t, 400, 360)};
    edit.pointer = {t.x + 560.0, t.y + 250.0};
    return AddEditLayer(view);
}

bool SetUpSelectedMarks(ChartView& view, uint8_t palette)
{
    Prepare(view, palette);
    if (!ParseCompositeStyles(LineMarkStyles(), PresetCompositeStyles(CompositeStyleKind::Line)) ||
        !ParseCompositeStyles(AreaMarkStyles(), PresetCompositeStyles(CompositeStyleKind::Area))) {
        return false;
    }
    const ViewTransform t = SceneTransform(view);
    ObjectSceneState& state = State();
    state.marks = new TestSupport::MemoryMarkStore;
    UserMark& line = state.marks->Add(1, 2, {Centimetres(t, 120, 500), Centimetres(t, 250, 380),
                                             Centimetres(t, 330, 420), Centimetres(t, 380, 300)});
    line.name = "实线";
    UserMark& circle = state.marks->Add(2, 4, {Centimetres(t, 620, 420)});
    circle.name = "实线";
    circle.rad = 90.0 / t.scale * 100.0;  // 90 pixels
    UserMark& area = state.marks->Add(3, 3, {Centimetres(t, 500, 120), Centimetres(t, 700, 140),
                                             Centimetres(t, 680, 240), Centimetres(t, 520, 220)});
    area.name = AreaMarkStyles().Size() > 0 ? AreaMarkStyles().At(0)->name : std::string();
    InstallUserMarkStore(state.marks);
    PublishSelectedMarkIds({1, 2});
    PublishToolShown(false);
    AddViewOverlay(view.rasterLayers, std::make_shared<UserMarkLayer>(state.marks));
    AddViewOverlay(view.rasterLayers, std::make_shared<PPU::SelectObjectLyr>());
    return view.rasterLayers.items.size() == 2;
}

// A chart-point popup for the picture: a root child with a tag, whose box a scene layer paints.
class ScenePopup : public uiView, public MapTipsPopup {
public:
    uiView* PopupView() override { return this; }
};

// Paints the popups' boxes (the real popups are views of the main window, drawn with the view tree).
class PopupBoxLayer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& /*transform*/) override
    {
        uiRootPack* tips = State().tips;
        if (tips == nullptr) {
            return;
        }
        for (uiView* child : tips->rootGroup.children) {
            canvas.SetColor(Color(235, 235, 235, 230));
            canvas.SetStrokeColor(Color(60, 60, 60, 255));
            canvas.SetLineWidth(1.0f);
            canvas.DrawRect(child->frame, PaintMode::FillStroke);
        }
    }
};

bool SetUpTips(ChartView& view, uint8_t palette)
{
    Prepare(view, palette);
    const ViewTransform t = SceneTransform(view);
    ObjectSceneState& state = State();
    state.tips = new uiRootPack;
    state.tips->rootGroup.frame = {0, 0, static_cast<float>(t.x + t.width), static_cast<float>(t.y + t.height)};
    // Each point sits beyond another of the box's eight points: case 0 bottom-left .. 7 bottom middle.
    const struct {
        float left, top;
        double px, py;
    } popups[] = {
        {80, 60, 40, 190},     // 0: below-left of the bottom-left corner
        {80, 260, 20, 300},    // 1: left of the left middle
        {80, 480, 30, 440},    // 2: above-left of the top-left corner
        {340, 90, 410, 30},    // 3: above the top middle
        {600, 150, 790, 100},  // 4: above-right of the top-right corner
        {600, 320, 830, 360},  // 5: right of the right middle
        {600, 520, 800, 660},  // 6: below-right of the bottom-right corner
        {340, 420, 410, 640},  // 7: below the bottom middle
    };
    for (const auto& p : popups) {
        auto* popup = new ScenePopup;
        popup->tag = 1;
        popup->MovePopupTo(static_cast<float>(t.x) + p.left, static_cast<float>(t.y) + p.top);
        popup->SetWidth(uiDimension::Fixed(uiLength::Px(140)));
        popup->SetHeight(uiDimension::Fixed(uiLength::Px(80)));
        const DoublePoint w = World(t, p.px, p.py);
        popup->pointX = w.x;
        popup->pointY = w.y;
        if (!state.tips->AddToRoot(popup)) {
            delete popup;
            return false;
        }
    }
    if (state.tips->Layout() != 0) {
        return false;
    }
    auto layer = std::make_shared<PPU::MapTipsLayer>();
    layer->SetTipsSource(state.tips);
    AddViewOverlay(view.overlayLayers, std::make_shared<PopupBoxLayer>());
    AddViewOverlay(view.overlayLayers, layer);
    return view.overlayLayers.items.size() == 2;
}

}  // namespace

void AddObjectScenes(std::vector<OverlayScene>& scenes)
{
    const auto addInPalettes = [&scenes](const std::string& name, bool (*setUp)(ChartView&, uint8_t)) {
        const std::pair<const char*, uint8_t> palettes[] = {{"-day", 0}, {"-dusk", 1}, {"-night", 2}};
        for (const auto& [suffix, palette] : palettes) {
            OverlayScene scene;
            scene.name = name + suffix;
            scene.setUp = [setUp, key = palette](ChartView& view) { return setUp(view, key); };
            scene.tearDown = &ClearObjects;
            scenes.push_back(scene);
        }
    };
    addInPalettes("object-route", &SetUpRoute);
    addInPalettes("object-insert", &SetUpInsert);
    addInPalettes("object-move", &SetUpMove);
    addInPalettes("object-circle", &SetUpCircle);
    addInPalettes("selected-marks", &SetUpSelectedMarks);
    addInPalettes("map-tips-leaders", &SetUpTips);
}

}  // namespace Velkor
