// The application core: brings every service up in a fixed order before the main dialog opens, runs the periodic
// tick, loads and applies the settings, sets the main chart view up at the first paint and paints it, keeps the
// route selection, the ruler and the plotting tool's record, and takes everything down in a fixed order after the
// main dialog has closed.
//
// Start-up: the chart engine first (the working folder "Velkor.Pilot" with its "data" folder, the settings store,
// the chart set), then the cloud configuration's endpoint listener and its cached copy, the folders "hisdb/" and
// "userdb/", the traffic monitor's thread, the position service's callbacks, the network I/O thread, the space's
// listeners and the chart download notifier, the list files (routes, notices, corrections, marks, tools, range
// markers), the plotting tool's record, then the ship particulars' block cache and block list. Shutdown: the root
// pack's timed work stops, the listeners go, the plan push is dropped, the network I/O thread, the traffic
// monitor, the target table, the meeting thread, the playback and the recorder are stopped, the ship drawing
// caches freed, the main chart view disabled, the image cache freed and the chart engine stopped last. The services
// above the shell are reached through AppCoreHooks (app/AppCoreHooks.h); the engine and the core's own state
// directly.
//
// UI thread only, except the position-service, download-progress and data-check callbacks, which the services call
// on their own threads.
#pragma once

#include <cstdint>
#include <memory>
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

class AppCore : public ShellCore {
public:
    // The working folder is made in the base folder (the program's folder when empty).
    explicit AppCore(std::string baseFolder = {});
    ~AppCore() override;
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // The primary screen's size in pixels, from which the pixel pitch is derived.
    void SetScreenPixels(int width, int height);

    // True when the core runs (at once when it ran already); false when the chart engine did not start, with
    // nothing else started.
    bool Startup() override;
    // Nothing unless start-up completed.
    void Shutdown() override;
    // Reads the settings store into the settings record, loads the composite styles, applies the record and starts
    // what depends on it. Nothing when the store is not open.
    void LoadSettings() override;
    // The same from another source (tests).
    void LoadSettingsFrom(SettingsSource& source);
    // The engine's tick, the cloud configuration's update check and the first loads of the shared list files, with
    // a redraw when one of them was loaded. Nothing while the core is not started.
    void Tick() override;

    void PaintChart(Canvas* canvas, int width, int height, uiRootPack* host) override;
    void PaintPinMarkers(Canvas* canvas) override;
    void ZoomIn() override;
    void ZoomOut() override;
    void GetViewCenter(double& longitude, double& latitude) override;
    double GetViewScale() override;
    float PixelPitch() override;

    // Settings: the composite styles from the store (the presets for absent keys); the whole record applied; the
    // pixel pitch recomputed from the screen size; the screen diagonal in inches; the AIS service and the position
    // input switched by the record.
    void LoadCompositeStyles();
    void ApplySettings();
    void ComputePixelPitch();
    float GetScreenSizeInches() const;
    void ApplyAisService();
    void ApplyPositionInput();
    // Applies a pixel pitch (0.01 .. 0.8 mm, others ignored) without changing the display scale.
    void SetPixelPitch(float millimetres);

    // Route selection (app/RouteSelection.h), each followed by a redraw where the route on screen changed: the
    // active route restored from the record (with "设置航线失败" when its meetings could not be set up); a shared or
    // local route activated by name; no active route.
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
    static void OnPositionServiceUpdate();
    // A ship search query sent to the AIS server ended: 0 with results (the results flag is set), 1 with another
    // answer, anything else after a renewed connection (toasts).
    static void OnPositionServiceStatus(uint8_t code);
    // Chart download progress (toast).
    static void OnChartDownloadProgress(int32_t done, int32_t total);
    // The space's file list was checked (toast).
    static void OnDataCheckResult(bool changed);
    // A redraw of the main chart view while it is enabled.
    static void RequestRedraw();

    bool Started() const { return started_; }
    // The main chart view has been set up by the first paint.
    bool ViewCreated() const { return !firstPaint_; }
    // The history folder (base/FileSystem.h HistoryFolder, set by start-up) and the user folder, ending with a
    // separator; empty before start-up.
    const std::string& HistoryFolder() const;
    const std::string& UserFolder() const { return userFolder_; }
    // The plotting tool's record; null while the core is not started.
    PlotEditState* CurrentPlotEditState() { return plotEditState_.get(); }
    // A fresh record in the initial state, when a plot operation ends.
    void ResetPlotEditState();
    // The values the settings load keeps outside the record.
    const OutsideSettings& Outside() const { return outside_; }
    // Where the core's settings go: its own consumer, handing the later subsystems' values on.
    SettingsConsumers& Consumers();

private:
    class EngineConsumers;

    void RegisterListFiles();
    void UnregisterListFiles();
    void CreateChartView(int width, int height);
    void PaintMainView(Canvas& canvas);

    std::string baseFolder_;
    bool started_ = false;
    bool firstPaint_ = true;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    int64_t configListenerId_ = -1;
    int64_t spaceFileListenerId_ = 0;
    int64_t spaceListListenerId_ = 0;
    std::string userFolder_;
    std::unique_ptr<PlotEditState> plotEditState_;
    OutsideSettings outside_;
    std::unique_ptr<EngineConsumers> consumers_;
};

}  // namespace Velkor
