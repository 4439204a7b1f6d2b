// The nineteen layers of the main chart view, made (default-constructed, shared) and appended in this order, once, by
// the first paint while the view is still disabled. Order within a list is drawing order: a later layer covers an
// earlier one.
//
//   raster list (render thread)            overlay list (UI thread, every paint)
//    1 Velkor::CORLyr                        7 PPU::CObjLyr
//    2 Velkor::ShipLayer                     8 Velkor::OwnShipLayer
//    3 Velkor::AtoNLayer                     9 Velkor::PreShipLayer
//    4 Velkor::RouteLayer                   10 Velkor::RulerLayer
//    5 Velkor::NoticeLayer                  12 Velkor::EBLLyer
//    6 Velkor::UserMarkLayer                13 Velkor::FRMLyer
//   11 PPU::SelectObjectLyr                 14 PPU::SelectEBLLyr
//   16 PPU::SnapPointLyr                    15 PPU::SelectFRMLyr
//   17 Velkor::CPALyr (registers itself)    18 PPU::MapTipsLayer (layer type 20001)
//                                           19 Velkor::MeetingLayer (made last, AppCore::CreateMeetingLayer)
//
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace Velkor {

class ChartView;
class MeetingLayer;
class uiRootPack;

// Appends the nineteen layers to the view's two lists in the order above; nothing for an enabled view.
void AddViewLayers(ChartView& view);

// Hands the root view pack to the first layer of the overlay list whose type is the map-tips layer's, and to no
// other.
void HandOverMapTips(ChartView& view, uiRootPack* host);

// The meeting layer's pick callback: shows the picked ship's map tips at the point while the main window exists
// (ShowMapTips, app/MainWindow.h), then stops following the own ship, so the view stays on the pick.
void ShowMeetingPick(int32_t mmsi, int32_t x, int32_t y);

namespace AppCore {

// The core's maker of the meeting layer (it lives here, with the layer classes, which the core cannot name): a new
// layer, registered as the process-wide meeting layer, with its pick callback (ShowMeetingPick).
void CreateMeetingLayer(std::shared_ptr<MeetingLayer>& layer);

}  // namespace AppCore

}  // namespace Velkor
