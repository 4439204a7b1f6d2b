// The layers of the main chart view as the application core makes them on its first paint, headless (no network,
// no stores, a temporary working folder): the nineteen classes in their lists and order, the closed lists of an
// enabled view, the map-tips hand-over, the handles on the CPA and meeting layers across shutdown and restart, the
// meeting layer's pick, and the overlays' process-wide objects.
#include "overlays/ViewLayers.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/ProcessObjects.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/PixelSize.h"
#include "overlays/AtoNLayer.h"
#include "overlays/CORLyr.h"
#include "overlays/CObjLyr.h"
#include "overlays/CPALyr.h"
#include "overlays/EBLLyer.h"
#include "overlays/FRMLyer.h"
#include "overlays/MapTipsLayer.h"
#include "overlays/MeetingLayer.h"
#include "overlays/NoticeLayer.h"
#include "overlays/OverlayServices.h"
#include "overlays/OwnShipLayer.h"
#include "overlays/PreShipLayer.h"
#include "overlays/RouteLayer.h"
#include "overlays/RulerLayer.h"
#include "overlays/SelectEBLLyr.h"
#include "overlays/SelectFRMLyr.h"
#include "overlays/SelectObjectLyr.h"
#include "overlays/ShipLayer.h"
#include "overlays/SnapPointLyr.h"
#include "overlays/UserMarkLayer.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/support/OverlayListStores.h"
#include "tests/support/TempDir.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

std::vector<std::type_index> TypesOf(const LayerList& list)
{
    std::vector<std::type_index> types;
    for (const std::shared_ptr<TrackingLayer>& layer : list.items) {
        const TrackingLayer& object = *layer;
        types.emplace_back(typeid(object));
    }
    return types;
}

class ViewLayersTest : public ::testing::Test {
protected:
    ViewLayersTest() : core(temp.Path())
    {
        CurrentSettings() = SettingsRecord{};
        MainChartView().EnableViewRendering(false);
        StorePixelSizeMm(kDefaultPixelSizeMm);
        AppCore::SetScreenPixels(1920, 1080);
        MainFollowState() = FollowState{};
        TestSupport::ClearOverlayListStores();
        AppCoreHooks hooks;
        AddOverlayHooks(hooks);
        SetAppCoreHooks(hooks);
    }
    ~ViewLayersTest() override
    {
        core.Shutdown();
        // The start loaded the local routes of the temporary folder; the shutdown keeps them.
        TestSupport::ClearOverlayListStores();
        SetAppCoreHooks({});
        SetRootPack(nullptr);
        CurrentSettings() = SettingsRecord{};
        MainFollowState() = FollowState{};
    }

    // Starts the core and paints once, handing the root pack to the paint.
    void StartAndPaint(uiRootPack* host = nullptr)
    {
        ASSERT_TRUE(core.Startup());
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginWindow(320, 240));
        canvas.BeginDraw();
        core.PaintChart(&canvas, 320, 240, host);
        canvas.EndDraw();
    }

    TempDir temp;
    AppCoreShell core;
};

TEST_F(ViewLayersTest, TheFirstPaintMakesNineRasterAndTenOverlayLayersInTheirOrder)
{
    StartAndPaint();
    const ChartView& view = MainChartView();
    EXPECT_TRUE(view.Enabled());
    const std::vector<std::type_index> raster = {
        typeid(CORLyr),
        typeid(ShipLayer),
        typeid(AtoNLayer),
        typeid(RouteLayer),
        typeid(NoticeLayer),
        typeid(UserMarkLayer),
        typeid(PPU::SelectObjectLyr),
        typeid(PPU::SnapPointLyr),
        typeid(CPALyr),
    };
    const std::vector<std::type_index> overlay = {
        typeid(PPU::CObjLyr),      typeid(OwnShipLayer), typeid(PreShipLayer),      typeid(RulerLayer),
        typeid(EBLLyer),           typeid(FRMLyer),      typeid(PPU::SelectEBLLyr), typeid(PPU::SelectFRMLyr),
        typeid(PPU::MapTipsLayer), typeid(MeetingLayer),
    };
    EXPECT_EQ(TypesOf(view.rasterLayers), raster);
    EXPECT_EQ(TypesOf(view.overlayLayers), overlay);
}

TEST_F(ViewLayersTest, AnEnabledViewOrAnEmptyPointerLeavesTheListsAsTheyAre)
{
    StartAndPaint();
    ChartView& view = MainChartView();
    const std::vector<std::type_index> raster = TypesOf(view.rasterLayers);
    const std::vector<std::type_index> overlay = TypesOf(view.overlayLayers);
    const std::shared_ptr<CPALyr> cpa = CPALyr::Current();
    const std::shared_ptr<MeetingLayer> meeting = MeetingLayer::Current();

    AddViewOverlay(view.rasterLayers, std::make_shared<CORLyr>());
    AddViewOverlay(view.overlayLayers, std::make_shared<MeetingLayer>());
    AddViewOverlay(view.rasterLayers, nullptr);
    AddViewLayers(view);
    EXPECT_EQ(TypesOf(view.rasterLayers), raster);
    EXPECT_EQ(TypesOf(view.overlayLayers), overlay);
    // The handles still find the layers being drawn.
    EXPECT_EQ(CPALyr::Current(), cpa);
    EXPECT_EQ(MeetingLayer::Current(), meeting);

    // An empty pointer is refused while the view is still open, too.
    core.Shutdown();
    ASSERT_FALSE(view.Enabled());
    AddViewOverlay(view.overlayLayers, nullptr);
    EXPECT_TRUE(view.overlayLayers.items.empty());
}

TEST_F(ViewLayersTest, OnlyTheMapTipsLayerHasItsTypeAndItHoldsTheRootPackAfterTheFirstPaint)
{
    uiRootPack root;
    StartAndPaint(&root);
    int tipsLayers = 0;
    for (const LayerList* list : {&MainChartView().rasterLayers, &MainChartView().overlayLayers}) {
        for (const std::shared_ptr<TrackingLayer>& layer : list->items) {
            auto* tips = dynamic_cast<PPU::MapTipsLayer*>(layer.get());
            const TrackingLayer& object = *layer;
            SCOPED_TRACE(typeid(object).name());
            EXPECT_EQ(layer->LayerType(), tips != nullptr ? 20001 : 0);
            if (tips != nullptr) {
                ++tipsLayers;
                EXPECT_EQ(tips->TipsSource(), &root);
            }
        }
    }
    EXPECT_EQ(tipsLayers, 1);
}

TEST_F(ViewLayersTest, TheHandOverStopsAtTheFirstMapTipsLayer)
{
    ChartView view;
    auto first = std::make_shared<PPU::MapTipsLayer>();
    auto second = std::make_shared<PPU::MapTipsLayer>();
    AddViewOverlay(view.overlayLayers, std::make_shared<RulerLayer>());
    AddViewOverlay(view.overlayLayers, first);
    AddViewOverlay(view.overlayLayers, second);
    uiRootPack root;
    HandOverMapTips(view, &root);
    EXPECT_EQ(first->TipsSource(), &root);
    EXPECT_EQ(second->TipsSource(), nullptr);
}

TEST_F(ViewLayersTest, TheCpaAndMeetingHandlesFindTheLiveLayersNoneAfterShutdownAndTheNewOnesAfterARestart)
{
    StartAndPaint();
    const ChartView& view = MainChartView();
    ASSERT_EQ(view.rasterLayers.items.size(), 9u);
    ASSERT_EQ(view.overlayLayers.items.size(), 10u);
    EXPECT_EQ(CPALyr::Current(), view.rasterLayers.items.back());
    EXPECT_EQ(MeetingLayer::Current(), view.overlayLayers.items.back());
    const std::weak_ptr<CPALyr> firstCpa = CPALyr::Current();

    core.Shutdown();
    EXPECT_EQ(CPALyr::Current(), nullptr);
    EXPECT_EQ(MeetingLayer::Current(), nullptr);
    EXPECT_TRUE(firstCpa.expired());

    StartAndPaint();
    ASSERT_EQ(view.rasterLayers.items.size(), 9u);
    ASSERT_EQ(view.overlayLayers.items.size(), 10u);
    EXPECT_NE(CPALyr::Current(), nullptr);
    EXPECT_EQ(CPALyr::Current(), view.rasterLayers.items.back());
    EXPECT_EQ(MeetingLayer::Current(), view.overlayLayers.items.back());
}

TEST_F(ViewLayersTest, AMeetingPickShowsTheTipsWhileTheMainWindowExistsAndStopsFollowing)
{
    // A fake map-tips host, installed while the core is stopped.
    std::vector<std::string> shown;
    AppCoreHooks hooks = CurrentAppCoreHooks();
    hooks.panels.showMapTips = [&](int32_t mmsi, double x, double y) {
        shown.push_back(std::to_string(mmsi) + " " + std::to_string(static_cast<int>(x)) + " " +
                        std::to_string(static_cast<int>(y)));
    };
    SetAppCoreHooks(hooks);
    StartAndPaint();
    const std::shared_ptr<MeetingLayer> meeting = MeetingLayer::Current();
    ASSERT_NE(meeting, nullptr);

    // No main window: no tips, but following stops all the same.
    MainFollowState().FollowingOwnShip = true;
    meeting->Pick(413000001, 120, 80);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);

    uiRootPack root;
    SetRootPack(&root);
    MainFollowState().FollowingOwnShip = true;
    meeting->Pick(413000002, 200, 150);
    EXPECT_EQ(shown, (std::vector<std::string>{"413000002 200 150"}));
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
    // The core's shutdown (in the fixture's destructor) marks the root pack stopped: not this one, gone by then.
    SetRootPack(nullptr);
}

TEST_F(ViewLayersTest, TheChartTapsMeetingTestReachesTheLiveLayerAndNothingAfterShutdown)
{
    const auto& hitTest = CurrentAppCoreHooks().overlays.meetingHitTest;
    ASSERT_TRUE(hitTest);
    StartAndPaint();
    std::shared_ptr<MeetingLayer> meeting = MeetingLayer::Current();
    ASSERT_NE(meeting, nullptr);
    // A hit test clears the picked ship first, whatever it finds.
    meeting->SetPickedMmsi(413000001);
    hitTest(100.0f, 100.0f);
    EXPECT_EQ(meeting->PickedMmsi(), MeetingLayer::kNothingPicked);

    // After the shutdown the hook finds no layer and does nothing.
    const std::weak_ptr<MeetingLayer> gone = meeting;
    meeting.reset();
    core.Shutdown();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(MeetingLayer::Current(), nullptr);
    hitTest(100.0f, 100.0f);
}

TEST(OverlayProcessObjectsTest, TheProgramsBuilderBuildsTheOverlaysObjectsOnceInTheirOrder)
{
    AppCoreHooks hooks;
    AddOverlayHooks(hooks);
    ASSERT_TRUE(hooks.overlays.buildProcessObjects);
    SetAppCoreHooks(hooks);
    BuildProcessObjects();
    BuildProcessObjects();
    SetAppCoreHooks({});
    // The overlays' objects follow the other later subsystems' objects.
    const std::vector<std::string>& built = BuiltProcessObjects();
    const auto space = std::find(built.begin(), built.end(), "space");
    ASSERT_NE(space, built.end());
    EXPECT_EQ(std::vector<std::string>(space, space + 9),
              (std::vector<std::string>{"space", "overlays", "CPA layer handle", "meeting layer handle",
                                        "route stores", "user mark store", "notice store", "correction store",
                                        "ruler"}));
}

}  // namespace
}  // namespace Velkor
