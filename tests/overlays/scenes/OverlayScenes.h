// The overlay scenes: pictures of the overlay layers over a compiled Chart 1 cell, each rendered through the chart
// engine and its render thread with the scene's raster list, then painted with the main view's paint and its
// overlay list (overlay_scene, OverlaySceneMain.cpp). A layer's scene fills the stores its layers read from
// fixtures (own ship and targets into the traffic stores, list files by the writers of tests/support/writers) in
// its setUp, and appends its layers to the still disabled view.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Velkor {

class ChartView;

struct OverlayScene {
    // The PNG is written as <output folder>/<name>.png.
    std::string name;
    // The cell the view is centred on, at its compilation scale, and the picture's size in pixels.
    std::string cell = "AA4C1XMS";
    int width = 900;
    int height = 700;
    // Fills the stores and appends the layers; the view is disabled and its lists are empty.
    std::function<bool(ChartView& view)> setUp;
    // Empties what setUp filled, once the view is disabled again and its lists are emptied.
    std::function<void()> tearDown;
};

// Every scene, in the order the program renders them.
std::vector<OverlayScene> AllOverlayScenes();

// Appends the scene twice, "<name>-day" in the day palette and "<name>-night" in the night palette: setUp runs after
// the palette is applied, tearDown before the day palette is restored.
void AddDayAndNightScenes(std::vector<OverlayScene>& scenes, const std::string& name,
                          std::function<bool(ChartView& view)> setUp, std::function<void()> tearDown);

// The scenes of the layer framework itself: no layers at all, and one marker layer in each list.
void AddFrameworkScenes(std::vector<OverlayScene>& scenes);

// The distance ruler in the day, dusk and night palettes (RulerScenes.cpp).
void AddRulerScenes(std::vector<OverlayScene>& scenes);
// The route layer's scenes: shared and local active routes, with and without the editor's leg labels, day and night.
void AddRouteScenes(std::vector<OverlayScene>& scenes);
// The CPA layer's and the aids layer's scenes, day and night (CpaAidScenes.cpp).
void AddCpaAndAidScenes(std::vector<OverlayScene>& scenes);
// A GPS-only own ship crossing with a target, and targets under way without a course: the own-ship layer, the
// target layer and the CPA layer together, day and night (CrossingScenes.cpp).
void AddCrossingScenes(std::vector<OverlayScene>& scenes);
// The target layer's scenes: targets at the three scale bands and the docking aid at a harbour quay, day and night.
void AddShipScenes(std::vector<OverlayScene>& scenes);
// A berth beside the harbour quay of the charts (of each cell's longest shoreline construction, the one with most
// soundings around it): the world point (metres) offMetres off the quay's middle on its water side, the heading
// along the quay (degrees) and +1 or -1, the side to turn to head for the quay. None without a quay (ShipScenes.cpp).
struct QuayBerth {
    double x = 0.0;
    double y = 0.0;
    double heading = 0.0;
    double towardsQuay = 1.0;
    std::string cell;
    double quayLength = 0.0;  // metres
};
std::optional<QuayBerth> FindQuayBerth(double offMetres);
// The own ship's and the prediction layer's scenes, day and night (OwnShipScenes.cpp).
void AddOwnShipScenes(std::vector<OverlayScene>& scenes);
// The own ship of a scene as her transponder's record. Heading and course in degrees, none when she does not send
// it (the record's 511 and 360); the hull as the record holds it (decimetres).
struct OwnSceneShip {
    std::optional<double> heading = 0.0;
    std::optional<double> course = 0.0;
    uint16_t sog = 0;     // mm/s
    uint16_t length = 0;  // decimetres
    uint16_t beam = 0;
    uint16_t portOffset = 0;
    uint16_t sternOffset = 0;
    int trackSeconds = 0;  // of straight track behind the ship, one point every 10 s
    uint16_t draught = 0;  // mm
    int64_t time = 0;      // seconds of her last report; 0 none, as on a reset record
};
// The own ship as an AIS record at the world point (source mode own AIS), her dimensions also the configured ones
// (OwnShipScenes.cpp).
void PlaceOwnShip(double x, double y, const OwnSceneShip& ship);
// No own ship: no source, the record reset, no configured dimensions (OwnShipScenes.cpp).
void RemoveOwnSceneShip();
// The user marks over the chart in the day, dusk and night palettes (UserMarkScenes.cpp).
void AddUserMarkScenes(std::vector<OverlayScene>& scenes);
// The bearing lines with their labels and a range marker with its ring label, day, dusk and night (ToolScenes.cpp).
void AddToolScenes(std::vector<OverlayScene>& scenes);
// The notice and correction layers' scenes, with the notice pins, day and night (NoticeScenes.cpp).
void AddNoticeScenes(std::vector<OverlayScene>& scenes);
// The meeting layer over a summary of the meeting analysis, day, dusk and night (MeetingScenes.cpp).
void AddMeetingScenes(std::vector<OverlayScene>& scenes);
// The edited geometry, the selected marks' frames and the map tips leaders, day, dusk and night (ObjectScenes.cpp).
void AddObjectScenes(std::vector<OverlayScene>& scenes);

}  // namespace Velkor
