/*
 * Fills the main chart view's two layer lists in drawing order and ties two layers to the shell:
 * the map-tips layer gets the root view pack, and a pick in the meeting layer opens map tips and
 * ends following. HandOverMapTips finds its layer in the overlay list, so it has an effect only
 * after AddViewLayers has run.
 */
#include "overlays/ViewLayers.h"

#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "overlays/AtoNLayer.h"
#include "overlays/CORLyr.h"
#include "overlays/CObjLyr.h"
#include "overlays/CPALyr.h"
#include "overlays/EBLLyer.h"
#include "overlays/FRMLyer.h"
#include "overlays/MapTipsLayer.h"
#include "overlays/MeetingLayer.h"
#include "overlays/NoticeLayer.h"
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
#include "render/ChartView.h"

namespace Velkor {

namespace {

template <typename Layer>
void Add(LayerList& list)
{
    AddViewOverlay(list, std::make_shared<Layer>());
}

}  // namespace

void AddViewLayers(ChartView& view)
{
    // An enabled view's lists are closed: nothing is made, so no handle is moved to a layer that is not drawn.
    if (view.Enabled()) {
        return;
    }
    LayerList& raster = view.rasterLayers;
    LayerList& overlay = view.overlayLayers;
    // The calls switch between the lists, but what covers what depends on the order within one
    // list.
    Add<CORLyr>(raster);
    Add<ShipLayer>(raster);
    Add<AtoNLayer>(raster);
    Add<RouteLayer>(raster);
    Add<NoticeLayer>(raster);
    Add<UserMarkLayer>(raster);
    Add<PPU::CObjLyr>(overlay);
    Add<OwnShipLayer>(overlay);
    Add<PreShipLayer>(overlay);
    Add<RulerLayer>(overlay);
    Add<PPU::SelectObjectLyr>(raster);
    Add<EBLLyer>(overlay);
    Add<FRMLyer>(overlay);
    Add<PPU::SelectEBLLyr>(overlay);
    Add<PPU::SelectFRMLyr>(overlay);
    Add<PPU::SnapPointLyr>(raster);
    AddViewOverlay(raster, CPALyr::Create());
    Add<PPU::MapTipsLayer>(overlay);
    std::shared_ptr<MeetingLayer> meeting;
    AppCore::CreateMeetingLayer(meeting);
    AddViewOverlay(overlay, meeting);
}

void HandOverMapTips(ChartView& view, uiRootPack* host)
{
    for (const std::shared_ptr<TrackingLayer>& layer : view.overlayLayers.items) {
        if (layer->LayerType() == PPU::kMapTipsLayerType) {
            // The type number alone does not prove the class, hence the cast. The search ends at
            // the first layer of that type even when the cast fails.
            if (auto* tips = dynamic_cast<PPU::MapTipsLayer*>(layer.get())) {
                tips->SetTipsSource(host);
            }
            return;
        }
    }
}

void ShowMeetingPick(int32_t mmsi, int32_t x, int32_t y)
{
    if (RootPack() != nullptr) {
        ShowMapTips(mmsi, x, y);
    }
    // Following stops even when there is no root pack and no tips were shown.
    MainFollowState().FollowingOwnShip = false;
}

namespace AppCore {

void CreateMeetingLayer(std::shared_ptr<MeetingLayer>& layer)
{
    layer = MeetingLayer::Create();
    // A free function is registered, so the callback holds no pointer to an object that could go
    // away.
    layer->SetPickCallback(&ShowMeetingPick);
}

}  // namespace AppCore

}  // namespace Velkor
