// The measuring tools' scenes at 1:20000 over the Chart 1 cell, day, dusk and night:
//   - "bearing-lines-*": three lines (one short enough to read in metres, two in nautical miles), each with its dots
//     and its label;
//   - "range-marker-*": a marker of five rings 0.2 nm apart, its second ring hovered and dragged, with the ring label
//     and the drag line at the pointer;
//   - "tool-selection-*": an edited bearing line and an edited range marker with their frames and delete boxes.
#include <memory>
#include <mutex>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/EBLLyer.h"
#include "overlays/FRMLyer.h"
#include "overlays/SelectEBLLyr.h"
#include "overlays/SelectFRMLyr.h"
#include "overlays/MeasuringTools.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "ui/DisplayModePalette.h"

namespace Velkor {

namespace {

struct ScreenLine {
    double x1, y1, x2, y2;
};

constexpr ScreenLine kLines[] = {{120, 560, 420, 180}, {200, 620, 260, 560}, {480, 600, 700, 420}};

bool AddBearingLines(ChartView& view, uint8_t palette)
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
        if (!ToolRhumbInverse({line->startX, line->startY}, {line->endX, line->endY}, line->distance,
                              line->azimuth)) {
            return false;
        }
        lines.records.push_back(std::move(line));
    }
    AddViewOverlay(view.overlayLayers, std::make_shared<EBLLyer>());
    return view.overlayLayers.items.size() == 1;
}

void RemoveBearingLines()
{
    EBLs::Instance().Clear();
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
    const struct {
        const char* name;
        uint8_t palette;
    } palettes[] = {{"bearing-lines-day", 0}, {"bearing-lines-dusk", 1}, {"bearing-lines-night", 2}};
    for (const auto& p : palettes) {
        OverlayScene scene;
        scene.name = p.name;
        const uint8_t palette = p.palette;
        scene.setUp = [palette](ChartView& view) { return AddBearingLines(view, palette); };
        scene.tearDown = &RemoveBearingLines;
        scenes.push_back(scene);
    }
    const struct {
        const char* name;
        uint8_t palette;
    } markerPalettes[] = {{"range-marker-day", 0}, {"range-marker-dusk", 1}, {"range-marker-night", 2}};
    for (const auto& p : markerPalettes) {
        OverlayScene scene;
        scene.name = p.name;
        const uint8_t palette = p.palette;
        scene.setUp = [palette](ChartView& view) { return AddRangeMarker(view, palette); };
        scene.tearDown = &RemoveRangeMarker;
        scenes.push_back(scene);
    }
    const struct {
        const char* name;
        uint8_t palette;
    } selectionPalettes[] = {{"tool-selection-day", 0}, {"tool-selection-dusk", 1}, {"tool-selection-night", 2}};
    for (const auto& p : selectionPalettes) {
        OverlayScene scene;
        scene.name = p.name;
        const uint8_t palette = p.palette;
        scene.setUp = [palette](ChartView& view) { return AddSelections(view, palette); };
        scene.tearDown = &RemoveSelections;
        scenes.push_back(scene);
    }
}

}  // namespace Velkor
