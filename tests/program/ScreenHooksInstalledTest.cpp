// The main screen as the program puts it together: after InstallServices every panel hook, chart-edit hook and
// overlay hook that a button, a block or a chart click of the main window reaches is filled, and so are the main
// menu's form openers, so no button or row of the running program is left without its action; and the information
// blocks' makers know exactly the panels 0, 1, 2, 3, 4, 6 and 7, each making the block of its own kind.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "panels/settings/MainMenuPage.h"
#include "program/InstallServices.h"
#include "tests/program/ProgramProcessObjects.h"
#include "ui/uiBlock.h"

namespace Velkor {
namespace {

AppCoreHooks InstalledScreenHooks()
{
    AppCoreHooks hooks;
    InstallServices(hooks);
    return hooks;
}

TEST(ScreenHooksInstalledTest, EveryPanelChartEditAndOverlayHookOfTheMainScreenIsFilled)
{
    const AppCoreHooks hooks = InstalledScreenHooks();
    const PanelHooks& p = hooks.panels;
    const ChartEditHooks& e = hooks.chartEdits;
    const OverlayHooks& o = hooks.overlays;
    struct Hook {
        const char* name;
        bool filled;
    };
    const Hook table[] = {
        {"panels.buildMainScreen", bool(p.buildMainScreen)},
        {"panels.makeSettingsBlock", bool(p.makeSettingsBlock)},
        {"panels.makeRouteList", bool(p.makeRouteList)},
        {"panels.makeShipSearch", bool(p.makeShipSearch)},
        {"panels.makePlotList", bool(p.makePlotList)},
        {"panels.openMeeting", bool(p.openMeeting)},
        {"panels.showMapTips", bool(p.showMapTips)},
        {"panels.showPointTips", bool(p.showPointTips)},
        {"panels.hideMapTips", bool(p.hideMapTips)},
        {"chartEdits.saveEditedRoute", bool(e.saveEditedRoute)},
        {"chartEdits.openWaypointEditor", bool(e.openWaypointEditor)},
        {"chartEdits.tapBearingLine", bool(e.tapBearingLine)},
        {"chartEdits.tapRangeMarker", bool(e.tapRangeMarker)},
        {"chartEdits.pressRangeRing", bool(e.pressRangeRing)},
        {"chartEdits.moveToolPointer", bool(e.moveToolPointer)},
        {"chartEdits.releaseOnDeleteBox", bool(e.releaseOnDeleteBox)},
        {"chartEdits.releaseRangeRing", bool(e.releaseRangeRing)},
        {"chartEdits.anchorToolPoint", bool(e.anchorToolPoint)},
        {"chartEdits.storeDraggedToolPoint", bool(e.storeDraggedToolPoint)},
        {"chartEdits.openCoordinateEditor", bool(e.openCoordinateEditor)},
        {"chartEdits.markSelectionTarget", bool(e.markSelectionTarget)},
        {"chartEdits.selectPlotListMark", bool(e.selectPlotListMark)},
        {"overlays.clearSharedRoutes", bool(o.clearSharedRoutes)},
        {"overlays.loadSharedRoutes", bool(o.loadSharedRoutes)},
        {"overlays.loadLocalRoutes", bool(o.loadLocalRoutes)},
        {"overlays.clearNotices", bool(o.clearNotices)},
        {"overlays.loadNotices", bool(o.loadNotices)},
        {"overlays.noticesHidden", bool(o.noticesHidden)},
        {"overlays.clearCorrections", bool(o.clearCorrections)},
        {"overlays.loadCorrections", bool(o.loadCorrections)},
        {"overlays.openUserMarks", bool(o.openUserMarks)},
        {"overlays.closeUserMarks", bool(o.closeUserMarks)},
        {"overlays.openToolFile", bool(o.openToolFile)},
        {"overlays.loadRangeMarkers", bool(o.loadRangeMarkers)},
        {"overlays.addViewLayers", bool(o.addViewLayers)},
        {"overlays.handOverMapTips", bool(o.handOverMapTips)},
        {"overlays.meetingHitTest", bool(o.meetingHitTest)},
    };
    for (const Hook& hook : table) {
        EXPECT_TRUE(hook.filled) << hook.name;
    }
    // The main menu's "面板设置" and "关于" rows open their forms through these.
    EXPECT_TRUE(UI::MainMenuServicesInUse().openPanelSettings);
    EXPECT_TRUE(UI::MainMenuServicesInUse().openAbout);
}

TEST(ScreenHooksInstalledTest, TheBlockMakersKnowPanelsZeroToFourSixAndSevenEachMakingItsOwnKind)
{
    const AppCoreHooks hooks = InstalledScreenHooks();
    for (int panel = 0; panel < PanelHooks::kInfoBlockSlots; ++panel) {
        const auto& maker = hooks.panels.infoBlockMakers[panel];
        if (panel == 5) {
            EXPECT_FALSE(maker) << "panel 5 has no block";
            continue;
        }
        ASSERT_TRUE(maker) << panel;
        std::unique_ptr<uiBlock> block(maker());
        ASSERT_NE(block, nullptr) << panel;
        EXPECT_EQ(block->BlockId(), panel);
    }
    // The tide block asked the program's task manager for the day's tide.
    EXPECT_TRUE(TestSupport::ResetProgramProcessObjects());
}

}  // namespace
}  // namespace Velkor
