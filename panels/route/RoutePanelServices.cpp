#include "panels/route/RoutePanelServices.h"

#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "panels/route/BkCoor.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/BkObjectList.h"
#include "panels/route/BkRoute.h"
#include "panels/route/BkRouteCoor.h"
#include "panels/route/BkTide.h"
#include "panels/route/RouteList.h"
#include "panels/route/TideFeed.h"

namespace Velkor {

void AddRoutePanelHooks(AppCoreHooks& hooks)
{
    hooks.panels.makeRouteList = [](std::function<void()> closed) -> uiBlock* {
        auto* block = new UI::BkNewRoute;
        block->OnClose = std::move(closed);
        block->list->BuildSections();
        return block;
    };
    hooks.panels.infoBlockMakers[2] = []() -> uiBlock* { return new UI::BkRoute; };
    // A tide block built again (a panel toggle) asks for the day's tide at once.
    hooks.panels.infoBlockMakers[6] = []() -> uiBlock* { return new UI::BkTide(&ProgramTaskManager()); };

    // The waypoint editor: put in the route list's place by "添加" and "编辑", and opened by the chart's route edits,
    // which save through the local route store.
    UI::BkNewRoute::WaypointEditor().make = []() -> uiBlock* { return new UI::BkRouteCoor; };
    UI::BkNewRoute::WaypointEditor().reload = [](uiBlock* block) {
        if (auto* editor = dynamic_cast<UI::BkRouteCoor*>(block)) {
            editor->ReloadWaypoints();
        }
    };
    hooks.chartEdits.saveEditedRoute = [](const ChartEditState& edit) {
        return SaveEditedRoute(edit.objectName, edit.points, edit.json);
    };
    hooks.chartEdits.openWaypointEditor = [](uiRootPack& root, int32_t index) {
        return UI::OpenWaypointEditor(root, index);
    };
    // The plot list reloads its marks from the user-mark store as it is made.
    hooks.panels.makePlotList = [](std::function<void()> closed) -> uiBlock* {
        auto* block = new UI::BkObjectList;
        block->OnClose = std::move(closed);
        return block;
    };
    // The mark coordinate editor: put in the plot list's place by "编辑", and opened by the chart's mark edits.
    UI::BkObjectList::CoordinateEditor().make = []() -> uiBlock* {
        auto* editor = new UI::BkCoor;
        editor->ReloadPoints();
        return editor;
    };
    hooks.chartEdits.openCoordinateEditor = [](uiRootPack& root, int32_t index) {
        return UI::OpenCoordinateEditor(root, index);
    };
    hooks.chartEdits.markSelectionTarget = [](uiRootPack& root) {
        return static_cast<int>(UI::FindMarkSelectionTarget(root));
    };
    hooks.chartEdits.selectPlotListMark = [](uiRootPack& root, int32_t id) { UI::SelectPlotListMark(root, id); };
}

}  // namespace Velkor
