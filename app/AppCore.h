// The application core, free functions over one process-wide context: brings every service up in a fixed order
// before the main dialog opens, runs the periodic tick, loads and applies the settings, sets the main chart view up
// at the first paint and paints it, keeps the route selection, the ruler and the plotting tool's record, and takes
// everything down in a fixed order after the main dialog has closed.
//
// The program's start-up, in order: (1) the single instance (the application object); (2) the chart engine (the
// working folder "Velkor.Pilot" with its "data" folder, the settings store, the chart set; Startup); (3) the
// services (Startup): the cloud configuration's endpoint listener and its cached copy, the folders "hisdb/" and
// "userdb/", the traffic monitor's thread, the position service's callbacks, the network I/O thread, the space's
// listeners and the chart download notifier, the list files (routes, notices, corrections, marks, tools, range
// markers), the plotting tool's record, then the ship particulars' block cache and block list; (4) the screen-size
// question (the application object); (5) the settings loaded and applied (LoadSettings), with the meeting thread
// and the plan push that follow them; (6) the main dialog and window, whose build submits the online requests, and
// the first paint, which creates the main chart view with its layers and the render thread (PaintChart). The tick:
// the chart engine's, the configuration's update check, the changed list files reloaded. Shutdown: the root pack's
// timed work stops, the history recorder is told that the program ends, the listeners go, the plan push is dropped,
// the network I/O thread, the serial reader, the traffic monitor, the target table, the meeting thread, the playback
// and the recorder are stopped, the ship drawing caches freed, the main chart view disabled, the image cache freed
// and the chart engine stopped last. The services above the shell are reached through AppCoreHooks
// (app/AppCoreHooks.h), group by group; the engine and the core's own state directly.
//
// UI thread only, except the position-service, download-progress and data-check callbacks, which the services call
// on their own threads.
#pragma once

#include <cstdint>
#include <string>

#include "app/PlotEditState.h"
#include "app/SettingsRecord.h"
#include "app/ShellCore.h"

namespace Velkor {

class SettingsConsumers;
class SettingsSource;

// The name of the working folder.
constexpr const char* kApplicationName = "Velkor.Pilot";

// The core's toasts.
namespace CoreToast {
constexpr const char* PositionServiceUnknownError = "船位服务出现未知错误";
constexpr const char* PositionServiceNetworkError = "船位服务出现网络错误";
constexpr const char* ChartDownloadDone = "海图下载完成";
constexpr const char* ChartDownloading = "正在下载海图：";
constexpr const char* DataChanged = "数据有变动，会根据需要自动下载";
constexpr const char* DataCurrent = "已经是最新数据";
constexpr const char* RouteFailed = "设置航线失败";
}  // namespace CoreToast

namespace AppCore {

// The base folder the working folder is made in (the program's folder when empty); set before Startup.
void SetBaseFolder(std::string folder);
// The primary screen's size in pixels, from which the pixel pitch is derived.
void SetScreenPixels(int width, int height);

// True when the core runs (at once when it ran already); false when the chart engine did not start, with nothing
// else started.
bool Startup();
// Nothing unless start-up completed. Afterwards the next paint sets the main chart view up again.
void Shutdown();
// What kept the last Startup from starting, named for the pilot ("设置文件正被其他程序占用：" and the path on a line
// of its own); empty when it started or nothing more can be said.
std::string StartFailureText();
// The same in English on one line, as standard error said it before "; the program cannot start"; empty when it
// started.
std::string StartFailureLine();
// Reads the settings store into the settings record, loads the composite styles, applies the record and starts what
// depends on it. Nothing when the store is not open.
void LoadSettings();
// The same from another source (tests).
void LoadSettingsFrom(SettingsSource& source);
// The engine's tick, the cloud configuration's update check and the first loads of the shared list files, with a
// redraw when one of them was loaded. Nothing while the core is not started.
void Tick();

// The chart under the view tree: the first paint with a size sets the main chart view up (the overlays' layers join
// its lists, then the map-tips layer gets the host, the main window's root pack); later paints keep the chart centre
// in place when the size changes. Then the rendered image and the overlay layers.
void PaintChart(Canvas* canvas, int width, int height, uiRootPack* host);
void PaintPinMarkers(Canvas* canvas);
// Zoom by 2 and by 0.5 about the own ship's screen point (or the picked target's when the own position is
// invalid) while it is inside the viewport, else about the viewport centre.
void ZoomIn();
void ZoomOut();
// Centres the view on the own ship (in head up and route up a fifth of the view height below the centre); false
// when the own position is invalid.
bool CenterOnOwnShip();
// The chart centre (degrees) and display scale denominator; before the view exists, those it will get.
void GetViewCenter(double& longitude, double& latitude);
double GetViewScale();
float PixelPitch();

// Settings: the composite styles from the store (the presets for absent keys); the whole record applied; the pixel
// pitch recomputed from the screen size; the screen diagonal in inches; the AIS service and the position input
// switched by the record.
void LoadCompositeStyles();
void ApplySettings();
void ComputePixelPitch();
float GetScreenSizeInches();
void ApplyAisService();
void ApplyPositionInput();
// Applies a pixel pitch (0.01 .. 0.8 mm, others ignored) without changing the display scale.
void SetPixelPitch(float millimetres);

// The portrayal setters, each change posted through the engine's paused-change path. Symbol and font scales
// outside 0.1 .. 5, within 1e-6 of the current value or of 0 are ignored; each depth value and each symbol style is
// posted only when it differs (depths by more than 1e-6); the light descriptions always.
void SetSymbolScale(float factor);
void SetFontScale(float factor);
void SetDepthContours(bool twoShades, float safetyDepth, float shallow, float safety, float deep);
void SetSymbolStyles(bool simplified, bool symbolized);
void SetLightDescriptions(bool shown);
// The chart cell borders of the main view hidden or shown; an enabled view leaves the render list meanwhile.
void SetShowBorder(bool hide);
bool BorderShown();
// The chart download mode (0 .. 2) posted when it differs from the chart set's.
void SetDownMode(uint8_t mode);

// The orientation modes, run by every chart paint, each at most once per calendar second: the view follows the own
// ship outside a dead band (5 mm on the screen; in the rotating modes at most a fifth of the view height) while
// following is on and no drag is in progress, and turns north up, to the own ship's heading (or course over ground)
// or to the course of the active route's current leg.
void UpdateNorthUpView();
void UpdateHeadUpView();
void UpdateRouteUpView();
// The one of the three that the own-ship state's orientation names; nothing in the free mode.
void UpdateOrientation();
// The rotation of a route course in degrees: brought into 0 .. 360, in hundredths rounded half away from zero (a
// course just below 360 gives 36000).
int32_t RouteUpRotation(double courseDegrees);
// Forgets when the orientation modes last ran (a new view, tests).
void ResetOrientationTimes();

// Route selection (app/RouteSelection.h), each followed by a redraw where the route on screen changed: the active
// route restored from the record (with "设置航线失败" when its meetings could not be set up); a shared or local
// route activated by name; no active route.
void SetActiveRoute();
bool ActivateSharedRoute(const std::string& name);
bool ActivateLocalRoute(const std::string& name);
void ClearActiveRoute();
bool GetActiveRouteFlag();
// The ruler (app/RulerStore.h): the last point taken back, or all of them; then a redraw.
void RemoveLastToolPoint();
void ClearToolPoints();

// The services' callbacks. Any thread.
// The AIS server has new data: a redraw.
void OnPositionServiceUpdate();
// A ship search query sent to the AIS server ended: 0 with results (the results flag is set), 1 with another
// answer, anything else after a renewed connection (toasts).
void OnPositionServiceStatus(uint8_t code);
// Chart download progress (toast).
void OnChartDownloadProgress(int32_t done, int32_t total);
// The space's file list was checked (toast).
void OnDataCheckResult(bool changed);
// A redraw of the main chart view while it is enabled.
void RequestRedraw();

bool Started();
// The main chart view has been set up by the first paint.
bool ViewCreated();
// The user folder, ending with a separator; empty before start-up. The history folder is base/FileSystem.h's
// HistoryFolder, set by start-up.
const std::string& UserFolder();
// The plotting tool's record; null while the core is not started.
PlotEditState* CurrentPlotEditState();
// A fresh record in the initial state, when a plot operation ends.
void ResetPlotEditState();
// The values the settings load keeps outside the record.
const OutsideSettings& Outside();
// Where the core's settings go: its own consumer, handing the later subsystems' values on.
SettingsConsumers& Consumers();

}  // namespace AppCore

// The application core as the shell sees it (app/ShellCore.h).
class AppCoreShell : public ShellCore {
public:
    // Sets the core's base folder.
    explicit AppCoreShell(std::string baseFolder = {});
    // Shuts the core down.
    ~AppCoreShell() override;
    AppCoreShell(const AppCoreShell&) = delete;
    AppCoreShell& operator=(const AppCoreShell&) = delete;

    bool Startup() override { return AppCore::Startup(); }
    std::string StartFailureText() override { return AppCore::StartFailureText(); }
    std::string StartFailureLine() override { return AppCore::StartFailureLine(); }
    void Shutdown() override { AppCore::Shutdown(); }
    void LoadSettings() override { AppCore::LoadSettings(); }
    void Tick() override { AppCore::Tick(); }
    void PaintChart(Canvas* canvas, int width, int height, uiRootPack* host) override
    {
        AppCore::PaintChart(canvas, width, height, host);
    }
    void PaintPinMarkers(Canvas* canvas) override { AppCore::PaintPinMarkers(canvas); }
    void ZoomIn() override { AppCore::ZoomIn(); }
    void ZoomOut() override { AppCore::ZoomOut(); }
    void GetViewCenter(double& longitude, double& latitude) override { AppCore::GetViewCenter(longitude, latitude); }
    double GetViewScale() override { return AppCore::GetViewScale(); }
    float PixelPitch() override { return AppCore::PixelPitch(); }
};

}  // namespace Velkor
