// The measuring tools' scenes at 1:20000 over the Chart 1 cell, day, dusk and night:
//   - "bearing-lines-*": three lines (one short enough to read in metres, two in nautical miles), each with its dots
//     and its label;
//   - "range-marker-*": a marker of five rings 0.2 nm apart, its second ring hovered and dragged, with the ring label
//     and the drag line at the pointer;
//   - "tool-selection-*": an edited bearing line and an edited range marker with their frames and delete boxes;
//   - "tool-snap-*": a bearing line being placed from the own ship to a target, its end following the target, and
//     the snap square on the target.
// The bearing-line scenes also hold a fourth line whose start follows the own ship, stored elsewhere: it is drawn
// from the ship.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/EBLLyer.h"
#include "overlays/FRMLyer.h"
#include "overlays/MeasuringTools.h"
#include "overlays/OwnShipLayer.h"
#include "overlays/SelectEBLLyr.h"
#include "overlays/SelectFRMLyr.h"
#include "overlays/ShipLayer.h"
#include "overlays/SnapPointLyr.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "traffic/ProgramTime.h"
#include "traffic/TargetTable.h"
#include "ui/DisplayModePalette.h"

namespace Velkor {

namespace {

struct ScreenLine {
    double x1, y1, x2, y2;
};

constexpr ScreenLine kLines[] = {{120, 560, 420, 180}, {200, 620, 260, 560}, {480, 600, 700, 420}};
constexpr uint32_t kToolSceneTarget = 413777001;

// The world metres of a pixel of the view.
void ToolSceneWorld(const ViewTransform& transform, double sx, double sy, double& x, double& y)
{
    transform.ScreenToWorld(transform.x + sx, transform.y + sy, x, y);
}

// The own ship, a 120 m ship heading 300 degrees, at a pixel of the view.
void PlaceToolSceneOwnShip(const ViewTransform& transform, double sx, double sy)
{
    double x = 0.0;
    double y = 0.0;
    ToolSceneWorld(transform, sx, sy, x, y);
    PlaceOwnShip(x, y, {300.0, 300.0, 3000, 1200, 200, 100, 400});
}

// A bearing line from its stored start to its end whose start follows the own ship.
std::unique_ptr<EBL> OwnShipLine(const ViewTransform& transform, double sx1, double sy1, double sx2, double sy2)
{
    auto line = std::make_unique<EBL>();
    line->id = 4;
    double x = 0.0;
    double y = 0.0;
    ToolSceneWorld(transform, sx1, sy1, x, y);
    MetresToCentimetres(x, y, line->startX, line->startY);
    ToolSceneWorld(transform, sx2, sy2, x, y);
    MetresToCentimetres(x, y, line->endX, line->endY);
    line->startOnOwnShip = true;
    return line;
}

bool AddBearingLines(ChartView& view, uint8_t palette, bool withOwnShip = false)
{
    ApplySettingChange(SettingChange::Palette(palette));
    SetMainViewDisplayScale(20000.0);
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    EBLs& lines = EBLs::Instance();
    lines.Clear();
    for (const ScreenLine& screen : kLines) {
        auto line = std::make_unique<EBL>();
        double x = 0.0;
        double y = 0.0;
        transform.ScreenToWorld(transform.x + screen.x1, transform.y + screen.y1, x, y);
        MetresToCentimetres(x, y, line->startX, line->startY);
        transform.ScreenToWorld(transform.x + screen.x2, transform.y + screen.y2, x, y);
        MetresToCentimetres(x, y, line->endX, line->endY);
        if (!ToolRhumbInverse({line->startX, line->startY}, {line->endX, line->endY}, line->distance, line->azimuth)) {
            return false;
        }
        lines.records.push_back(std::move(line));
    }
    if (withOwnShip) {
        PlaceToolSceneOwnShip(transform, 640.0, 300.0);
        lines.records.push_back(OwnShipLine(transform, 500.0, 150.0, 700.0, 120.0));
        AddViewOverlay(view.overlayLayers, std::make_shared<OwnShipLayer>());
    }
    AddViewOverlay(view.overlayLayers, std::make_shared<EBLLyer>());
    return view.overlayLayers.items.size() == (withOwnShip ? 2U : 1U);
}

void RemoveBearingLines()
{
    EBLs::Instance().Clear();
    ApplySettingChange(SettingChange::Palette(0));
}

bool AddBearingLinesWithOwnShip(ChartView& view, uint8_t palette)
{
    return AddBearingLines(view, palette, true);
}

void RemoveBearingLinesWithOwnShip()
{
    RemoveBearingLines();
    RemoveOwnSceneShip();
}

// A target at the view's pixel (450, 350), the own ship at (200, 520), a bearing line being placed from the own ship
// whose end follows the target, and the snap square on the target.
bool AddSnapScene(ChartView& view, uint8_t palette)
{
    ApplySettingChange(SettingChange::Palette(palette));
    SetDisplayModePalette(palette);
    SetMainViewDisplayScale(20000.0);
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    double tx = 0.0;
    double ty = 0.0;
    ToolSceneWorld(transform, 450.0, 350.0, tx, ty);
    {
        double longitude = 0.0;
        double latitude = 0.0;
        DefaultProjection().Inverse(tx, ty, longitude, latitude);
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        ShipRecord* target = table.FindOrAdd(kToolSceneTarget);
        target->x = tx;
        target->y = ty;
        target->longitude = static_cast<int32_t>(longitude * 1e6);
        target->latitude = static_cast<int32_t>(latitude * 1e6);
        target->time = ProgramNowSeconds() - 20;
        target->heading = 9000;
        target->cog = 9000;
        target->sog = 2000;
        target->length = 1500;
        target->beam = 250;
        target->portOffset = 125;
        target->sternOffset = 500;
        std::snprintf(target->name, sizeof target->name, "%s", "SNAP TARGET");
    }
    PlaceToolSceneOwnShip(transform, 200.0, 520.0);
    // Stored ends away from both ships: the layer moves the start to the own ship and the end to the target.
    std::unique_ptr<EBL> line = OwnShipLine(transform, 150.0, 600.0, 520.0, 300.0);
    line->endTarget = static_cast<int32_t>(kToolSceneTarget);
    EBLs& lines = EBLs::Instance();
    lines.Clear();
    lines.records.push_back(std::move(line));

    ChartEditState& edit = CurrentChartEditState();
    edit.bearingLineTool = true;
    edit.toolShown = true;
    edit.mode = EditMode::AddingPoints;
    edit.objectId = 4;
    edit.cursorPoint = {tx, ty};
    edit.snapOnObject = true;
    PublishSnapState(edit);
    AddViewOverlay(view.rasterLayers, std::make_shared<ShipLayer>());
    AddViewOverlay(view.rasterLayers, std::make_shared<PPU::SnapPointLyr>());
    AddViewOverlay(view.overlayLayers, std::make_shared<OwnShipLayer>());
    AddViewOverlay(view.overlayLayers, std::make_shared<EBLLyer>());
    return view.rasterLayers.items.size() == 2 && view.overlayLayers.items.size() == 2;
}

void RemoveSnapScene()
{
    EBLs::Instance().Clear();
    TargetTable::Instance().Clear();
    RemoveOwnSceneShip();
    CurrentChartEditState() = ChartEditState{};
    PublishSnapState(CurrentChartEditState());
    SetDisplayModePalette(0);
    ApplySettingChange(SettingChange::Palette(0));
}

bool AddRangeMarker(ChartView& view, uint8_t palette)
{
    ApplySettingChange(SettingChange::Palette(palette));
    SetDisplayModePalette(palette);
    SetMainViewDisplayScale(20000.0);
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    FRMs& markers = FRMs::Instance();
    markers.Clear();
    auto marker = std::make_unique<FRM>(5, 0.2f);
    double x = 0.0;
    double y = 0.0;
    transform.ScreenToWorld(transform.x + 450.0, transform.y + 350.0, x, y);
    MetresToCentimetres(x, y, marker->centreX, marker->centreY);
    marker->grabbed = true;
    marker->grabbedRing = 2;
    markers.records.push_back(std::move(marker));
    ChartEditState& edit = CurrentChartEditState();
    edit.rangeMarkerTool = true;
    edit.ringHovered = true;
    edit.pickingEnabled = true;
    edit.pressed = true;
    edit.dragging = true;
    edit.pointer = {transform.x + 450.0 + 110.0, transform.y + 350.0 - 110.0};
    AddViewOverlay(view.overlayLayers, std::make_shared<FRMLyer>());
    return view.overlayLayers.items.size() == 1;
}

void RemoveRangeMarker()
{
    FRMs::Instance().Clear();
    CurrentChartEditState() = ChartEditState{};
    SetDisplayModePalette(0);
    ApplySettingChange(SettingChange::Palette(0));
}

bool AddSelections(ChartView& view, uint8_t palette)
{
    if (!AddBearingLines(view, palette)) {
        return false;
    }
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    SetDisplayModePalette(palette);
    FRMs& markers = FRMs::Instance();
    markers.Clear();
    auto marker = std::make_unique<FRM>(3, 0.1f);
    marker->id = 1;
    double x = 0.0;
    double y = 0.0;
    transform.ScreenToWorld(transform.x + 640.0, transform.y + 200.0, x, y);
    MetresToCentimetres(x, y, marker->centreX, marker->centreY);
    markers.records.push_back(std::move(marker));
    // Both edit tools at step 0; the frames take their ids and points from the edit state.
    const EBL& line = *EBLs::Instance().records[0];
    ChartEditState& edit = CurrentChartEditState();
    edit.bearingLineTool = true;
    edit.rangeMarkerTool = true;
    edit.toolShown = true;
    edit.objectId = 1;
    edit.points = {{line.startX / 100.0, line.startY / 100.0}, {line.endX / 100.0, line.endY / 100.0}};
    AddViewOverlay(view.overlayLayers, std::make_shared<FRMLyer>());
    AddViewOverlay(view.overlayLayers, std::make_shared<PPU::SelectEBLLyr>());
    AddViewOverlay(view.overlayLayers, std::make_shared<PPU::SelectFRMLyr>());
    return view.overlayLayers.items.size() == 4;
}

void RemoveSelections()
{
    RemoveBearingLines();
    RemoveRangeMarker();
}

}  // namespace

void AddToolScenes(std::vector<OverlayScene>& scenes)
{
    // Each scene in the day, dusk and night palettes ("<name>-day", "-dusk", "-night").
    const auto addInPalettes = [&scenes](const std::string& name, bool (*setUp)(ChartView&, uint8_t),
                                         void (*tearDown)()) {
        const std::pair<const char*, uint8_t> palettes[] = {{"-day", 0}, {"-dusk", 1}, {"-night", 2}};
        for (const auto& [suffix, palette] : palettes) {
            OverlayScene scene;
            scene.name = name + suffix;
            scene.setUp = [setUp, key = palette](ChartView& view) { return setUp(view, key); };
            scene.tearDown = tearDown;
            scenes.push_back(scene);
        }
    };
    addInPalettes("bearing-lines", &AddBearingLinesWithOwnShip, &RemoveBearingLinesWithOwnShip);
    addInPalettes("range-marker", &AddRangeMarker, &RemoveRangeMarker);
    addInPalettes("tool-selection", &AddSelections, &RemoveSelections);
    addInPalettes("tool-snap", &AddSnapScene, &RemoveSnapScene);
}

}  // namespace Velkor
