// The services of the subsystems above the application shell (traffic, network, overlays, history) as the
// application core reaches them: the core starts, ticks and stops them in its fixed order through these hooks, and
// hands the settings to them through their settings consumers.
//
// The hooks come in groups, one small struct per service they reach; a later folder fills its own group (or adds
// one). The program fills every group in one place (program/InstallServices.h) and installs the set before the core
// starts (SetAppCoreHooks); a test installs only the hooks of what it tests.
//
// Every hook may be left empty: an empty hook is skipped (an empty loader counts as "nothing loaded", an empty
// listener registration as "no listener"). Stop hooks wait for their threads at most a bounded time (5 s per
// worker), then leave a stuck worker behind with its sockets shut.
//
// Hooks run on the UI thread, except the two position-service callbacks the core hands out, which the services call
// on their own threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"
#include "chart/SpaceServices.h"

namespace Velkor {

class ChartView;
class KeyValueTable;
class SettingsConsumers;
class uiBlock;
class uiRootPack;
class uiView;
struct ChartEditState;
struct EngineHooks;

// What the main window's screen build needs of the main view panels: the bars, panels and shelves put into the root
// pack, and the makers of the blocks the shelves show. The main view panels fill it (AddMainPanelHooks); later
// panel folders add the makers of their own blocks. Every maker gives a new block that its caller owns (it goes
// into a shelf's model at once), or null; an empty maker creates nothing.
//
// UI thread only.
struct PanelHooks {
    // The screen build's panels, added to the root group of the root pack in their fixed order: the title bar, the
    // tool bar, the other-tools panel and the chart tools panel with their buttons, then the information shelf with
    // the stored panel layout (read from the settings store, which may be null or closed) and the tool shelf.
    std::function<void(uiRootPack& root, KeyValueTable* store)> buildMainScreen;

    // The information blocks by panel number (0 connection, 1 sailing, 2 route, 3 speed, 4 own ship, 6 tide,
    // 7 cursor; 5 is none).
    static constexpr int kInfoBlockSlots = 8;
    std::function<uiBlock*()> infoBlockMakers[kInfoBlockSlots];

    // The working blocks the tool bar opens in the tool shelf; each gets the handler the block runs when it is
    // closed through its own close control.
    using ToolBlockMaker = std::function<uiBlock*(std::function<void()> closed)>;
    ToolBlockMaker makeSettingsBlock;
    // The route list's maker fills its sections from the route stores before it hands the block over.
    ToolBlockMaker makeRouteList;
    ToolBlockMaker makeShipSearch;
    ToolBlockMaker makePlotList;
    // The meeting button's tap (it opens its block the same way, with the button view).
    std::function<void(uiView* button)> openMeeting;

    // The map-tips popups' host (ShowMapTips and ShowPointTips, app/MainWindow.h): a popup for the target at the
    // screen point (nothing for MMSI INT_MAX), or one for the chart point at the screen point.
    std::function<void(int32_t mmsi, double x, double y)> showMapTips;
    std::function<void(double x, double y)> showPointTips;
    // Hides the first map-tips popup that is not pinned (HideMapTips, app/MainWindow.h).
    std::function<void()> hideMapTips;
    // Closes every map-tips popup that shows a ship, pinned ones too (CloseShipTips, app/MainWindow.h).
    std::function<void()> closeShipTips;
    // Closes every map-tips popup that shows one of the ships given (MMSIs), pinned ones too (CloseShipTipsOf,
    // app/MainWindow.h).
    std::function<void(const std::vector<uint32_t>& mmsis)> closeShipTipsOf;
};

// The pointer of a chart event as the tool edits see it (window pixels).
struct ChartToolInput {
    float x = 0.0f;
    float y = 0.0f;
    // Millimetres per pixel (positive).
    float pixelPitch = 0.2f;
    // The main window's last mouse move, last left press and last tap.
    IntPoint lastMouse;
    IntPoint lastLeftDown;
    IntPoint lastClick;
    // The point lies within 3 mm of the own ship.
    bool onOwnShip = false;
    // The main window's root pack (toasts, the tool shelf); may be null.
    uiRootPack* root = nullptr;
};

// What a tool edit's mouse move found under the pointer: no target, a target without a usable position, or a
// target at a world point (Mercator metres).
struct ChartToolHover {
    bool hovered = false;
    bool valid = false;
    DoublePoint point;
};

// The edits on the chart that later folders own (the route and mark editors, the bearing-line and range-marker
// tools), called by the main window's chart handlers (app/ChartTaps.cpp) at their places in each handler's steps.
// An empty hook does nothing and takes nothing.
struct ChartEditHooks {
    // --- The edited route (the route panels fill these) ---
    // Saves the edit state's points (as centimetre pairs) and waypoint data as the local route of the edit state's
    // name: false when the store refused (nothing written).
    std::function<bool(const ChartEditState& edit)> saveEditedRoute;
    // The waypoint editor in the root pack's tool shelf (the one there, or a new one at the shelf's end), scrolled
    // to, showing the point at the index, its list reloaded: false when there is none (no tool shelf).
    std::function<bool(uiRootPack& root, int32_t index)> openWaypointEditor;

    // --- The bearing-line and range-marker tools ---
    // Each takes the pointer of the event (ChartToolInput above). The two tap steps come before the ruler's and give
    // true when they took the tap (the double tap asks them in the same order).
    std::function<bool(const ChartToolInput& input)> tapBearingLine;
    std::function<bool(const ChartToolInput& input)> tapRangeMarker;
    // The window's left press: a press on a ring of a range marker while one is edited starts the ring's drag
    // (not while a coordinate or waypoint editor is open, a bearing line is edited or the ruler is on).
    std::function<void(const ChartToolInput& input)> pressRangeRing;
    // The window's mouse move: a dragged ring follows the pointer; the ring hover is kept; while an end or centre is
    // placed or moved, the target under the pointer (without changing the user's pick) is what the cursor point
    // snaps to.
    std::function<ChartToolHover(const ChartToolInput& input)> moveToolPointer;
    // The window's left release, in this order: the delete boxes of the selected line and marker (true when one
    // was pressed); the dragged ring let go; the end or centre being placed or moved anchored to the own ship or
    // the target under the pointer; the dragged end or centre stored (true when the edit is a tool's).
    std::function<bool(const ChartToolInput& input)> releaseOnDeleteBox;
    std::function<void(const ChartToolInput& input)> releaseRangeRing;
    std::function<void(const ChartToolInput& input)> anchorToolPoint;
    std::function<bool(const ChartToolInput& input)> storeDraggedToolPoint;

    // --- The plot-mark editor ---
    // The coordinate editor in the root pack's tool shelf (the one there, or a new one in the plot list's place or
    // at the shelf's end), scrolled to, showing the point at the index, its list reloaded: false when there is none
    // (no tool shelf).
    std::function<bool(uiRootPack& root, int32_t index)> openCoordinateEditor;
    // Where a tap's mark selection goes: 0 nowhere, 1 the plot list (which the shelf is scrolled to), 2 an open
    // coordinate or waypoint editor.
    std::function<int(uiRootPack& root)> markSelectionTarget;
    // The plot list's selection becomes the mark of the id alone (cleared for a negative id).
    std::function<void(uiRootPack& root, int32_t id)> selectPlotListMark;
};

// The chart engine's link to the later subsystems: their parts of the engine's start, tick and stop, and what they
// link to the engine once it runs.
struct EngineLinkHooks {
    // Adds the later subsystems' hooks of the chart engine (the task manager's among them) to the engine's hooks,
    // before the core starts the engine.
    std::function<void(EngineHooks& hooks)> addEngineHooks;
    // Right after the chart engine has started (links of the later subsystems to the engine's views).
    std::function<void()> engineStarted;
};

// The cloud configuration.
struct CloudConfigHooks {
    // Registers the listener that re-targets the server endpoints on every change and gives its id (-1 for none);
    // removes it again.
    std::function<int64_t()> addEndpointListener;
    std::function<void(int64_t id)> removeConfigListener;
    // Loads the cached configuration; checks for a newer one (every tick).
    std::function<void()> loadCachedCloudConfig;
    std::function<void()> checkCloudConfigForUpdate;
    // Builds the configuration's process-wide object.
    std::function<void()> buildProcessObjects;
};

// The network I/O thread and the position sources (the AIS server client, the network NMEA client, the serial
// port).
struct NetworkHooks {
    // The network I/O thread: started unless it runs; stopped and joined, every client's socket closed and the
    // client list emptied.
    std::function<void()> startNetworkThread;
    std::function<void()> stopNetworkThread;
    // The AIS server client's two callbacks: data changed, and a ship search query completed with its code.
    std::function<void(std::function<void()> dataChanged, std::function<void(uint8_t code)> queryCompleted)>
        installPositionServiceCallbacks;
    // The chart paint tells the AIS server client which area the main view shows: its scale denominator and its
    // world rectangle (Mercator metres, west, south, east, north), and the picked target for its details.
    std::function<void(double scaleDenominator, const DoubleRect& area)> showPositionServiceArea;
    // The serial position source: its reader thread stopped and the port closed (shutdown, after the network
    // clients), so no reader is left behind.
    std::function<void()> closeSerialPort;
    // Builds the network's process-wide objects (the network manager, the task manager, the endpoints, the clients).
    std::function<void()> buildProcessObjects;
};

// The traffic: the monitor, the target table, the ship layers' drawing caches, the meeting analysis and the history.
struct TrafficHooks {
    // The traffic monitor's thread: started unless it runs; stopped and joined.
    std::function<void()> startMonitorThread;
    std::function<void()> stopMonitorThread;
    // The target table cleared; the ship layers' drawing caches freed.
    std::function<void()> clearTargetTable;
    std::function<void()> freeShipDrawingCaches;
    // The meeting analysis: starts its thread; stops and joins it. The route meetings of the active route: false
    // when they could not be set up.
    std::function<void()> startMeetingThread;
    std::function<void()> stopMeetingThread;
    std::function<bool()> checkRouteMeetings;
    // History: playback stopped, recorder stopped; the recorder told first that the program is ending (it stops
    // once the services that feed it have stopped, and says nothing of recording on meanwhile).
    std::function<void()> stopPlayback;
    std::function<void()> stopHistoryRecorder;
    std::function<void()> announceHistoryRecorderStop;
    // Builds the traffic's process-wide objects (its stores, the serial port, its settings consumer).
    std::function<void()> buildProcessObjects;
};

// The user's cloud space: its file and list listeners (each registration gives an id, 0 for none) and a listener of
// its state.
struct SpaceHooks {
    std::function<int64_t(SpaceService::FileListener listener)> addSpaceFileListener;
    std::function<int64_t(SpaceService::ListListener listener)> addSpaceListListener;
    std::function<void(int64_t id)> removeSpaceFileListener;
    std::function<void(int64_t id)> removeSpaceListListener;
    std::function<void(std::function<void()> listener)> addSpaceStateListener;
    // Builds the space manager.
    std::function<void()> buildProcessObjects;
};

// The ship particulars: opens the block cache and loads its versions; requests the block list.
struct ShipParticularsHooks {
    std::function<void()> openBlockCache;
    std::function<void()> requestBlockList;
};

// The online requests: those of the main window's build (the update check and, unless one is under way, the tide),
// and the pilotage plan push, started (again) with the space's name and dropped with its plan list.
struct OnlineHooks {
    std::function<void()> startOnlineRequests;
    std::function<void()> startPlanPush;
    std::function<void()> dropPlanPush;
};

// The overlays: their list stores, the main chart view's layers, the map-tips layer's view tree and the overlays'
// process-wide objects. The overlays' one fill function (AddOverlayHooks, overlays/OverlayServices.h) sets them.
struct OverlayHooks {
    // The list stores. Each loader loads its file once it is in the space (true when it loaded it now) and asks
    // for its download while it is not.
    std::function<void()> clearSharedRoutes;
    std::function<bool()> loadSharedRoutes;
    std::function<void(const std::string& path)> loadLocalRoutes;
    std::function<void()> clearNotices;
    std::function<bool()> loadNotices;
    // Notices are hidden ("ShowNotice" 0).
    std::function<bool()> noticesHidden;
    std::function<void()> clearCorrections;
    std::function<bool()> loadCorrections;
    std::function<void()> openUserMarks;
    // At shutdown, once the render thread has stopped: the user marks are let go.
    std::function<void()> closeUserMarks;
    std::function<void()> openToolFile;
    std::function<void()> loadRangeMarkers;

    // The overlay layers of the main chart view: appended to its raster and overlay lists (AddViewOverlay,
    // render/ChartView.h) in their fixed order, once, by the first paint, while the view is still disabled.
    std::function<void(ChartView& view)> addViewLayers;
    // Right after addViewLayers, on the same first paint: hands the main window's root view pack (null in headless
    // runs) to the map-tips layer, the first overlay layer of its type.
    std::function<void(ChartView& view, uiRootPack* host)> handOverMapTips;
    // The chart tap's test of the meeting layer of the running view at the window point (a hit goes to the layer's
    // pick callback, which shows the ship's map tips); nothing while no meeting layer is registered.
    std::function<void(float x, float y)> meetingHitTest;
    // Builds the overlays' process-wide objects in their order, after the other subsystems' (called by
    // BuildProcessObjects, app/ProcessObjects.h), so that they are released before those at exit.
    std::function<void()> buildProcessObjects;
    // The scripted sessions' keys (only while HELMWARD_TEST_KEYS is "1", app/MainWindow.cpp): the overlays' action
    // for a key (virtual-key code); true when the key was theirs and acted on.
    std::function<bool(unsigned key)> testKey;
};

struct AppCoreHooks {
    EngineLinkHooks engine;
    CloudConfigHooks cloud;
    NetworkHooks network;
    TrafficHooks traffic;
    SpaceHooks space;
    ShipParticularsHooks shipParticulars;
    OnlineHooks online;
    OverlayHooks overlays;

    // Where the settings of these subsystems go (not owned), each consumer in turn; every folder adds its own.
    std::vector<SettingsConsumers*> settings;

    // The main view panels.
    PanelHooks panels;
    // The route, mark and tool edits on the chart.
    ChartEditHooks chartEdits;
};

// The hooks in use; all empty until SetAppCoreHooks. Set them only while the core is stopped.
void SetAppCoreHooks(AppCoreHooks hooks);
const AppCoreHooks& CurrentAppCoreHooks();

}  // namespace Velkor
