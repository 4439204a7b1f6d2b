#include "app/AppCore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <string>

#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/FileReports.h"
#include "app/MainDialog.h"
#include "app/PinMarkers.h"
#include "app/RouteSelection.h"
#include "app/RulerStore.h"
#include "app/SettingsApply.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "base/Ellipsoid.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/WorkingFolderLinks.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "chart/UserListFile.h"
#include "platform/FolderAccess.h"
#include "platform/SymbolicLink.h"
#include "platform/TerminationSignals.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/MainChartViewPaint.h"
#include "render/RenderThread.h"
#include "render/ViewRenderState.h"
#include "ui/CompositeStyles.h"
#include "ui/uiDrawing.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// The raster tile edge of the main view's renders, pixels.
constexpr int32_t kMainTileEdge = 1024;
constexpr float kSmallestPixelPitch = 0.01f;
constexpr float kLargestPixelPitch = 0.8f;

constexpr const char* kHistoryFolderName = "hisdb/";
constexpr const char* kUserFolderName = "userdb/";
constexpr const char* kShipDatabaseFolderName = "cacheDb/";
constexpr const char* kSharedRouteFile = "route.lst";
constexpr const char* kLocalRouteFile = "localRoute.lst";
constexpr const char* kNoticeFile = "announce.lst";
constexpr const char* kCorrectionFile = "correct.lst";

// The world point under the viewport's centre, clamped to the world.
DoublePoint CentreWorldPoint(const ViewTransform& transform)
{
    double x = 0.0;
    double y = 0.0;
    transform.ScreenToWorld(transform.CentreX(), transform.CentreY(), x, y);
    return DoublePoint{std::clamp(x, -kHalfWorldWidth, kHalfWorldWidth),
                       std::clamp(y, -kHalfWorldWidth, kHalfWorldWidth)};
}

// The world bounding box (west, south, east, north) of the whole viewport, unclamped.
DoubleRect ShownWorldArea(const ViewTransform& transform)
{
    DoubleRect area{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    const double width = static_cast<double>(transform.width);
    const double height = static_cast<double>(transform.height);
    for (const DoublePoint corner :
         {DoublePoint{0.0, 0.0}, DoublePoint{width, 0.0}, DoublePoint{0.0, height}, DoublePoint{width, height}}) {
        double x = 0.0;
        double y = 0.0;
        transform.ScreenToWorld(corner.x, corner.y, x, y);
        area.x1 = std::min(area.x1, x);
        area.y1 = std::min(area.y1, y);
        area.x2 = std::max(area.x2, x);
        area.y2 = std::max(area.y2, y);
    }
    return area;
}

ViewTransform MainTransform()
{
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

// Milliseconds between periodic renders of the main view at the display scale N.
int32_t RefreshInterval(double denominator)
{
    if (denominator >= 500000.0) {
        return 5000;
    }
    if (denominator >= 100000.0) {
        return 2000;
    }
    return 1000;
}

// A redraw while the render thread runs (the settings appliers and the route and ruler tools).
void RedrawWhileRendering()
{
    if (RenderThreadExists()) {
        AppCore::RequestRedraw();
    }
}

// The folder under the working folder, made when it is missing; a failure is left to the stores that use it.
std::string MakeWorkSubfolder(const char* name)
{
    const std::string path = JoinPath(WorkingFolder()) + name;
    EnsureFolder(path, false);
    return JoinPath(path);
}

template <typename Function, typename... Args>
void Call(const Function& function, Args&&... args)
{
    if (function) {
        function(std::forward<Args>(args)...);
    }
}

template <typename Function>
bool CallBool(const Function& function)
{
    return function ? function() : false;
}

// The core's own consumer of the settings: the chart engine's and the view's values here, the rest handed on to the
// later subsystems' consumers, in their order.
class EngineConsumers : public SettingsConsumers {
public:
    void SetPixelPitch(float millimetres) override { AppCore::SetPixelPitch(millimetres); }
    void SetChartCentre(double longitude, double latitude) override
    {
        SettingsRecord& settings = CurrentSettings();
        if (!AppCore::ViewCreated()) {
            settings.PendingCenterX = longitude;
            settings.PendingCenterY = latitude;
            return;
        }
        double x = 0.0;
        double y = 0.0;
        ChartSetProjection().Forward(longitude, latitude, x, y);
        CenterViewOn(MainChartView(), x, y);
    }
    void SetChartScale(double denominator) override
    {
        if (!AppCore::ViewCreated()) {
            CurrentSettings().PendingScale = denominator;
            return;
        }
        SetMainViewDisplayScale(denominator);
    }
    void SetSymbolScale(float scale) override { AppCore::SetSymbolScale(scale); }
    void SetFontScale(float scale) override { AppCore::SetFontScale(scale); }
    void SetDisplayCategory(uint8_t category) override { ApplySettingChange(SettingChange::DisplayCategory(category)); }
    void SetDepthContours(bool twoShades, float safetyDepth, float shallow, float safety, float deep) override
    {
        AppCore::SetDepthContours(twoShades, safetyDepth, shallow, safety, deep);
    }
    void SetSymbolStyles(bool simplified, bool symbolized) override
    {
        AppCore::SetSymbolStyles(simplified, symbolized);
    }
    void SetImportantTextShown(bool shown) override { ApplySettingChange(SettingChange::ImportantText(shown)); }
    void SetOtherTextShown(bool shown) override { ApplySettingChange(SettingChange::OtherText(shown)); }
    void SetLightDescriptions(bool shown) override { AppCore::SetLightDescriptions(shown); }
    void SetShowBorder(bool hide) override { AppCore::SetShowBorder(hide); }
    void SetDownMode(int32_t mode) override
    {
        if (mode >= 0 && mode <= 2) {
            AppCore::SetDownMode(static_cast<uint8_t>(mode));
        }
    }
    void Redraw() override { RedrawWhileRendering(); }
    void SetActiveRoute() override { AppCore::SetActiveRoute(); }

    // Handed on.
    void SetAlarmSettings(bool deviation, bool collision, float maxXtd, float dcpa, int32_t tcpa) override
    {
        On([&](SettingsConsumers& c) { c.SetAlarmSettings(deviation, collision, maxXtd, dcpa, tcpa); });
    }
    void SetOwnShipDimensions(int32_t length, int32_t width, int32_t left, int32_t trail) override
    {
        On([&](SettingsConsumers& c) { c.SetOwnShipDimensions(length, width, left, trail); });
    }
    void SetOwnDraught(uint16_t millimetres) override
    {
        On([&](SettingsConsumers& c) { c.SetOwnDraught(millimetres); });
    }
    void SetManualDimensions(bool manual) override
    {
        On([&](SettingsConsumers& c) { c.SetManualDimensions(manual); });
    }
    void SetOwnShipDisplay(const ShipDisplayValues& values) override
    {
        On([&](SettingsConsumers& c) { c.SetOwnShipDisplay(values); });
    }
    void SetBeamLine(bool shown) override
    {
        On([&](SettingsConsumers& c) { c.SetBeamLine(shown); });
    }
    void SetVectorMarks(uint8_t marks) override
    {
        On([&](SettingsConsumers& c) { c.SetVectorMarks(marks); });
    }
    void SetRangeMarker(bool shown, int32_t radius) override
    {
        On([&](SettingsConsumers& c) { c.SetRangeMarker(shown, radius); });
    }
    void SetPredictedOutlines(bool shown, int32_t step, int32_t count) override
    {
        On([&](SettingsConsumers& c) { c.SetPredictedOutlines(shown, step, count); });
    }
    void SetOwnDockMode(bool on) override
    {
        On([&](SettingsConsumers& c) { c.SetOwnDockMode(on); });
    }
    void SetOwnSoundingAlert(bool on, float depth, float range) override
    {
        On([&](SettingsConsumers& c) { c.SetOwnSoundingAlert(on, depth, range); });
    }
    void SetCurvedVector(bool on) override
    {
        On([&](SettingsConsumers& c) { c.SetCurvedVector(on); });
    }
    void SetOtherShipDisplay(const ShipDisplayValues& values) override
    {
        On([&](SettingsConsumers& c) { c.SetOtherShipDisplay(values); });
    }
    void SetTargetDropTime(int32_t seconds) override
    {
        On([&](SettingsConsumers& c) { c.SetTargetDropTime(seconds); });
    }
    void SetLabelChoice(uint8_t choice) override
    {
        On([&](SettingsConsumers& c) { c.SetLabelChoice(choice); });
    }
    void SetAisDockMode(bool on) override
    {
        On([&](SettingsConsumers& c) { c.SetAisDockMode(on); });
    }
    void SetAisSoundingAlert(bool on, float depth, float range) override
    {
        On([&](SettingsConsumers& c) { c.SetAisSoundingAlert(on, depth, range); });
    }
    void ClearOwnShipReferencePoint() override
    {
        On([&](SettingsConsumers& c) { c.ClearOwnShipReferencePoint(); });
    }
    void SetRotSource(uint8_t source) override
    {
        On([&](SettingsConsumers& c) { c.SetRotSource(source); });
    }
    void SetMeetingRadius(double nauticalMiles) override
    {
        On([&](SettingsConsumers& c) { c.SetMeetingRadius(nauticalMiles); });
    }
    void TakeOutsideSettings(const OutsideSettings& values) override
    {
        On([&](SettingsConsumers& c) { c.TakeOutsideSettings(values); });
    }
    void SetNoticesHidden(bool hidden) override
    {
        On([&](SettingsConsumers& c) { c.SetNoticesHidden(hidden); });
    }
    bool AisServiceEndpoint(std::string& host, int32_t& port) override
    {
        for (SettingsConsumers* later : CurrentAppCoreHooks().settings) {
            if (later != nullptr && later->AisServiceEndpoint(host, port)) {
                return true;
            }
        }
        return false;
    }
    void RegisterAisClient(const std::string& host, int32_t port) override
    {
        On([&](SettingsConsumers& c) { c.RegisterAisClient(host, port); });
    }
    void SetAisClientStopped(bool stopped) override
    {
        On([&](SettingsConsumers& c) { c.SetAisClientStopped(stopped); });
    }
    void RemoveAisClient() override
    {
        On([&](SettingsConsumers& c) { c.RemoveAisClient(); });
    }
    void RegisterNmeaClient(const std::string& host, int32_t port) override
    {
        On([&](SettingsConsumers& c) { c.RegisterNmeaClient(host, port); });
    }
    void SetNmeaClientStopped(bool stopped) override
    {
        On([&](SettingsConsumers& c) { c.SetNmeaClientStopped(stopped); });
    }
    void RemoveNmeaClient() override
    {
        On([&](SettingsConsumers& c) { c.RemoveNmeaClient(); });
    }
    void OpenSerialPort(int32_t port, int32_t baudRate) override
    {
        On([&](SettingsConsumers& c) { c.OpenSerialPort(port, baudRate); });
    }
    void CloseSerialPort() override
    {
        On([&](SettingsConsumers& c) { c.CloseSerialPort(); });
    }
    void StartHistoryRecorder() override
    {
        On([&](SettingsConsumers& c) { c.StartHistoryRecorder(); });
    }

private:
    template <typename Apply>
    static void On(const Apply& apply)
    {
        for (SettingsConsumers* later : CurrentAppCoreHooks().settings) {
            if (later != nullptr) {
                apply(*later);
            }
        }
    }
};

// The core's process-wide context.
struct CoreContext {
    std::string baseFolder;
    bool started = false;
    bool firstPaint = true;
    int screenWidth = 0;
    int screenHeight = 0;
    int64_t configListenerId = -1;
    int64_t spaceFileListenerId = 0;
    int64_t spaceListListenerId = 0;
    std::string userFolder;
    std::unique_ptr<PlotEditState> plotEditState;
    // Why the last start failed, for the failure message on screen and on one line in English; empty when it did not
    // say.
    std::string startFailure;
    std::string startFailureLine;
    OutsideSettings outside;
    EngineConsumers consumers;
};

CoreContext& Context()
{
    static CoreContext context;
    return context;
}

}  // namespace

namespace AppCore {

namespace {

// Start-up.
bool StartEngine(const EngineLinkHooks& engine);
void ReportEngineStart(bool started);
void LoadLocalCatalogue();
void SubscribeToCloudConfig(const CloudConfigHooks& cloud);
void MakeWorkFolders();
void StartServiceThreads(const TrafficHooks& traffic, const NetworkHooks& network);
void ListenToSpace(const SpaceHooks& space);
void RegisterListFiles(const OverlayHooks& overlays);
void ReportUnwritableWorkingEntries();
// The tick.
void ReloadChangedListFiles(const OverlayHooks& overlays);
// Shutdown.
void Unsubscribe(const CloudConfigHooks& cloud, const SpaceHooks& space);
void UnregisterListFiles();
void StopServiceThreads(const TrafficHooks& traffic, const NetworkHooks& network);
void StopEngine();
// The first paint.
void CreateChartView(int width, int height);
void PaintMainView(Canvas& canvas);

}  // namespace

void SetBaseFolder(std::string folder)
{
    Context().baseFolder = std::move(folder);
}

void SetScreenPixels(int width, int height)
{
    Context().screenWidth = width;
    Context().screenHeight = height;
}

SettingsConsumers& Consumers()
{
    return Context().consumers;
}

std::string StartFailureText()
{
    return Context().startFailure;
}

std::string StartFailureLine()
{
    return Context().startFailureLine;
}

bool Startup()
{
    if (Context().started) {
        return true;
    }
    const AppCoreHooks& hooks = CurrentAppCoreHooks();
    // The chart engine, with the later subsystems' parts of its start, tick and stop; then the charts kept
    // without a space.
    if (!StartEngine(hooks.engine)) {
        return false;
    }
    LoadLocalCatalogue();
    // The services, in their order.
    SubscribeToCloudConfig(hooks.cloud);
    MakeWorkFolders();
    StartServiceThreads(hooks.traffic, hooks.network);
    ListenToSpace(hooks.space);
    RegisterListFiles(hooks.overlays);
    ReportUnwritableWorkingEntries();
    InstallChartEditState();
    Context().plotEditState = std::make_unique<PlotEditState>();
    Context().started = true;
    Call(hooks.shipParticulars.openBlockCache);
    Call(hooks.shipParticulars.requestBlockList);
    return true;
}

namespace {

// Narrows what an earlier version made in the working folder to those who may write it (platform/FolderAccess.h),
// leaving the lock's files; at a start after the narrowing it looks at the folder alone. Where it found entries wider
// than the rule, says on standard error how many could not be narrowed, or that the walk met its bound.
void NarrowWorkingFolderAccess();

bool StartEngine(const EngineLinkHooks& engine)
{
    if (!EngineStarted()) {
        EngineHooks engineHooks = engine.addEngineHooks ? DefaultEngineHooks() : CurrentEngineHooks();
        if (engine.addEngineHooks) {
            engine.addEngineHooks(engineHooks);
        }
        // A settings store another process holds locked is waited for; the pilot is told meanwhile, and a termination
        // signal ends the wait.
        engineHooks.settingsStoreLocked = &ReportSettingsStoreLocked;
        if (!engineHooks.endRequested) {
            engineHooks.endRequested = [] { return TerminationSignal() != 0; };
        }
        SetEngineHooks(std::move(engineHooks));
    }
    Context().startFailure.clear();
    Context().startFailureLine.clear();
    // What is made in a folder whose owner or group cannot be given access to it is told as the pilot's files are.
    SetNewEntryAccessReport(&ReportFileLine);
    // So is a settings store whose file was removed or replaced while the program ran, and made anew.
    KeyValueTable::Settings().SetRenewalReport(&ReportSettingsStoreRenewed);
    const bool started = StartChartEngine(kApplicationName, Context().baseFolder, std::wstring());
    ReportEngineStart(started);
    if (!started) {
        return false;
    }
    NarrowWorkingFolderAccess();
    Call(engine.engineStarted);
    return true;
}

void NarrowWorkingFolderAccess()
{
    std::string folder = WorkingFolder();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    // The working folder's lock keeps its files' modes itself (a wider one is replaced, never changed in place).
    const std::string lockPrefix = std::string(kMainWindowTitle) + ".";
    const NarrowingCount count = NarrowFolderTree(
        folder, [&lockPrefix](std::string_view name) { return name.substr(0, lockPrefix.size()) == lockPrefix; });
    // Said only of what was found: entries wider than the rule of which some could not be narrowed, or which were
    // narrowed by a walk that met its bound. A walk that found nothing says nothing, its bound met or not.
    if (count.failed == 0 && (!count.cut || count.narrowed == 0)) {
        return;
    }
    std::string line = "the working folder " + folder +
                       " held files or folders readable by accounts that may not write it, as an earlier version "
                       "made them:";
    if (count.narrowed > 0) {
        line += " " + std::to_string(count.narrowed) + " were narrowed to its writers";
    }
    if (count.failed > 0) {
        line += std::string(count.narrowed > 0 ? "," : "") + " " + std::to_string(count.failed) +
                " could not be narrowed to its writers";
    }
    if (count.cut) {
        line += "; only the first " + std::to_string(count.looked) + " entries below it were looked at";
    }
    ReportFileLine(line);
}

// The folder a step of the engine's start makes, as the lines on standard error and the failure message name it.
struct StartStepNames {
    const char* line;
    const char* screen;
};

StartStepNames NamesOf(EngineStartStep step)
{
    switch (step) {
    case EngineStartStep::Name: return {"the working folder", "工作文件夹没有名称"};
    case EngineStartStep::BaseFolder: return {"the program folder", "程序文件夹无法使用："};
    case EngineStartStep::WorkingFolder: return {"the working folder", "工作文件夹无法使用："};
    case EngineStartStep::DataFolder: return {"the chart data folder", "海图数据文件夹无法使用："};
    case EngineStartStep::Pools: return {"the chart engine cannot start:", "海图引擎内存不足："};
    default: return {"the start", "启动失败："};
    }
}

// Tells of a file that stood where a folder of the working folder is made: moved aside, named on standard error
// and in a start toast (app/FileReports.h).
void ReportFolderSetAside(const SetAsideFile& file)
{
    const char* const folder = file.folder == EngineStartStep::DataFolder ? "chart data folder" : "working folder";
    const size_t slash = file.movedTo.find_last_of('/');
    const std::string movedName = slash == std::string::npos ? file.movedTo : file.movedTo.substr(slash + 1);
    ReportFile(
        "the " + std::string(folder) + " " + file.path + " was " + (file.link ? "a link to a file" : "a file") +
            "; it was moved to " + file.movedTo + " and a new " + folder + " was made",
        file.path,
        std::string(file.link ? "是指向文件的符号链接" : "是文件") + "，已改名为 " + movedName + "，并新建文件夹");
}

// Tells of the settings store that kept the engine from starting: standard error, the failure message's text and the
// line kept for the start's failure. A locked store is told with the processes that hold it; a store this user may
// not write (the store or the working folder another account's) with their owners and what gives them back; a journal
// that a write cut short left beside it, another account's that this user may not read and write, as the reason, with
// its owner and what gives it him.
void ReportSettingsStoreFailure(const SettingsStoreOpening& opening, std::string_view why)
{
    std::string detail;
    std::string screen = SettingsStoreScreenText(opening.path, opening.error, opening.folderInPlace);
    std::string linkWhy;
    if (opening.error == StoreOpenError::Link) {
        // Never moved aside nor followed: whoever made it, the user removes the link, and what it leads to stays.
        const std::string link = opening.link.empty() ? opening.path : opening.link;
        const bool itself = link == opening.path;
        linkWhy =
            (itself ? LinkWords(link) : "has a symbolic link at its journal's name: " + link + " " + LinkWords(link)) +
            ": nothing is read or written through it";
        why = linkWhy;
        detail = "to remove the link (what it leads to stays as it is): " + RemoveLinkCommand(link);
        screen += "\n" + (itself ? std::string() : "其日志文件 " + link + " 是符号链接\n") + LinkScreenText(link) +
                  "\n程序不通过符号链接读写设置文件；请运行以下命令删除该链接（其指向的文件保持不变）：\n" +
                  RemoveLinkCommand(link);
    } else if (opening.error == StoreOpenError::Busy) {
        detail = LockHoldersWords(opening.path);
        const std::string holders = LockHoldersScreenText(opening.path);
        screen += holders.empty() ? std::string() : "\n" + holders;
    } else {
        const size_t slash = opening.path.find_last_of('/');
        const std::string working = slash == std::string::npos ? std::string(".") : opening.path.substr(0, slash);
        if (const std::optional<UnwritableFinding> finding = FindUnwritable(opening.path, working)) {
            // A write cut short left a journal this user may not use beside a store he may: that is what keeps him out.
            if (NamesJournal(*finding) && finding->entries.front().path != opening.path) {
                why = kStoreJournalUnusableText;
                screen = SettingsStoreScreenText(opening.path, opening.error, opening.folderInPlace, true);
            }
            detail = UnwritableLine(opening.path, *finding);
            screen += "\n" + UnwritableScreenText(opening.path, *finding);
        }
    }
    ReportSettingsStoreUnusable(opening.path, why, detail);
    Context().startFailure = screen;
    Context().startFailureLine = "the settings store " + opening.path + " " + std::string(why);
}

// Tells of files that were moved aside, and of what kept the engine from starting (app/FileReports.h): a line on
// standard error now, the failure message's text and the line kept for the start's failure.
void ReportEngineStart(bool started)
{
    for (const SetAsideFile& file : LastStartSetAside()) {
        ReportFolderSetAside(file);
    }
    const SettingsStoreOpening& opening = LastSettingsStoreOpening();
    const std::string_view why = opening.folderInPlace ? "is a folder" : StoreOpenErrorText(opening.error);
    if (opening.error != StoreOpenError::None && !opening.movedTo.empty()) {
        ReportSettingsStoreSetAside(opening.path, why, opening.movedTo);
    }
    if (started) {
        return;
    }
    const EngineStartFailure& failure = LastEngineStartFailure();
    switch (failure.step) {
    case EngineStartStep::None:
    case EngineStartStep::EndRequested: return;
    case EngineStartStep::SettingsStore:
        if (opening.error != StoreOpenError::None) {
            ReportSettingsStoreFailure(opening, why);
        }
        return;
    default: break;
    }
    const StartStepNames names = NamesOf(failure.step);
    std::string line = names.line;
    std::string screen = names.screen;
    for (const std::string* part : {&failure.path, &failure.reason}) {
        if (!part->empty()) {
            line += " " + *part;
            screen += "\n" + *part;
        }
    }
    std::string detail;
    if (failure.step == EngineStartStep::DataFolder && !failure.path.empty()) {
        // A data folder, or a working folder, of another account's that this user may not write: whose, and what
        // gives it back.
        const size_t slash = failure.path.find_last_of('/');
        const std::string working = slash == std::string::npos ? std::string(".") : failure.path.substr(0, slash);
        if (const std::optional<UnwritableFinding> finding = FindUnwritable(failure.path, working)) {
            detail = "; " + UnwritableLine(failure.path, *finding);
            screen += "\n" + UnwritableScreenText(failure.path, *finding);
        }
    }
    ReportFileLine(line + detail + "; the program cannot start");
    Context().startFailure = screen;
    Context().startFailureLine = line;
}

// The listener that re-targets the server endpoints, then the cached configuration.
void SubscribeToCloudConfig(const CloudConfigHooks& cloud)
{
    Context().configListenerId = cloud.addEndpointListener ? cloud.addEndpointListener() : -1;
    Call(cloud.loadCachedCloudConfig);
}

// The most list files of the user folder looked at by the start.
constexpr uint64_t kMostListFilesLooked = 64;

// Tells of the working folder's entries that the start meets and this user may not write, each once a run, with its
// owner and mode and what gives it back (app/FileReports.h): the working folder, its data, history and user folders,
// and the list files in the user folder (those a list's store reported already are not told again). The program goes
// on without them.
void ReportUnwritableWorkingEntries()
{
    const std::string working = JoinPath(WorkingFolder());
    if (working.empty()) {
        return;
    }
    const struct {
        std::string path;
        const char* what;
        const char* loss;
    } folders[] = {
        {working, "the working folder", "nothing can be made or saved in it"},
        {working + "data/", "the chart data folder", "no chart can be saved in it"},
        {working + kHistoryFolderName, "the history folder", "no day file can be made in it"},
        {working + kUserFolderName, "the user folder", "no list file can be made in it"},
    };
    for (const auto& folder : folders) {
        ReportUnwritableEntry(folder.path, folder.what, folder.loss);
    }
    std::vector<std::wstring> lists;
    ListDirectoryRecursive(Utf8ToWide(working + kUserFolderName), L"*.lst", lists, ListKind::Files, false,
                           kMostListFilesLooked);
    for (const std::wstring& list : lists) {
        ReportUnwritableEntry(WideToUtf8(list), "the list file", "nothing can be saved in it");
    }
}

// The most entries of a folder looked at for links by the start.
constexpr uint64_t kMostEntriesLookedForLinks = 300;

// Moves a symbolic link at an entry of the working folder aside (the link itself, nothing it leads to) and tells of
// it; one that cannot be moved is told with the command that removes it. Nothing where no link stands there.
void SetLinkAside(const std::string& path, std::string_view what)
{
    std::string entry = path;
    while (entry.size() > 1 && entry.back() == '/') {
        entry.pop_back();
    }
    if (!SymbolicLinkAt(entry)) {
        return;
    }
    const std::string movedTo = SetPathAside(entry, "link", CurrentClock().CalendarSeconds());
    if (movedTo.empty()) {
        ReportLinkKept(what, entry, errno);
        return;
    }
    ReportLinkSetAside(what, entry, movedTo);
}

// The files of the folder that match the pattern and are symbolic links are moved aside (SetLinkAside).
void SetLinksInFolderAside(const std::string& folder, const wchar_t* pattern, std::string_view what)
{
    if (!LinkOnTheWay(folder).empty()) {
        return;
    }
    std::vector<std::wstring> files;
    ListDirectoryRecursive(Utf8ToWide(folder), pattern, files, ListKind::Files, false, kMostEntriesLookedForLinks);
    for (const std::wstring& file : files) {
        SetLinkAside(WideToUtf8(file), what);
    }
}

// Symbolic links where the program keeps its files (base/WorkingFolderLinks.h): at the history, user and ship
// database folders, at the list files of the user folder and at the ship database. Each is moved aside and told, and
// the folder or file made anew where the program needs it; what a link leads to is never touched. (Day files met as
// links are the history recorder's to move aside, the settings store's the engine's to refuse.)
void SetWorkingLinksAside()
{
    const std::string working = JoinPath(WorkingFolder());
    if (working.empty()) {
        return;
    }
    SetLinkAside(working + kHistoryFolderName, "the history folder");
    SetLinkAside(working + kUserFolderName, "the user folder");
    SetLinkAside(working + kShipDatabaseFolderName, "the ship database's folder");
    SetLinksInFolderAside(working + kUserFolderName, L"*.lst", "the list file");
    SetLinkAside(working + kShipDatabaseFolderName + "cache.db", "the ship database");
    // The chart data folder stays where it is, a link or not: its charts are read through it, and nothing is
    // downloaded or written into it while it is a link, which is said.
    if (SymbolicLinkAt(working + "data")) {
        ReportDataFolderLinked(working + "data");
    }
}

// "hisdb/" for the history recorder, "userdb/" for the user's list files.
void MakeWorkFolders()
{
    SetWorkingLinksAside();
    SetHistoryFolder(MakeWorkSubfolder(kHistoryFolderName));
    Context().userFolder = MakeWorkSubfolder(kUserFolderName);
}

// The traffic monitor's thread, the position service's callbacks, then the network I/O thread that calls them.
void StartServiceThreads(const TrafficHooks& traffic, const NetworkHooks& network)
{
    Call(traffic.startMonitorThread);
    Call(network.installPositionServiceCallbacks, std::function<void()>(&OnPositionServiceUpdate),
         std::function<void(uint8_t)>(&OnPositionServiceStatus));
    Call(network.startNetworkThread);
}

// The space's file and list listeners, and the chart download notifier.
void ListenToSpace(const SpaceHooks& space)
{
    Context().spaceFileListenerId = space.addSpaceFileListener ? space.addSpaceFileListener(&UserListFilesChanged) : 0;
    Context().spaceListListenerId = space.addSpaceListListener ? space.addSpaceListListener(&OnDataCheckResult) : 0;
    SetChartDownloadNotifier(&OnChartDownloadProgress);
}

// Charts kept in the data folder without a cloud space (the sample charts among them): their catalogue is loaded at
// start unless the space's restored list has loaded it already.
void LoadLocalCatalogue()
{
    ChartSet& charts = ChartSet::Instance();
    if (!charts.Cells().empty() || charts.Directory().empty()) {
        return;
    }
    if (GetPathKind(Utf8ToWide(JoinPath(charts.Directory()) + "cells.cat")) != PathKind::File) {
        return;
    }
    ApplySettingChange([] { ChartSet::Instance().LoadCatalogFile(); });
}

// Each list file is registered with its handlers (removed: the store cleared; changed: cleared and loaded again)
// and loaded once; then the marks, the tools and the range markers are opened.
void RegisterListFiles(const OverlayHooks& overlays)
{
    RegisterUserListFile(
        kSharedRouteFile,
        [] {
            Call(CurrentAppCoreHooks().overlays.clearSharedRoutes);
            RequestRedraw();
        },
        [] {
            const OverlayHooks& current = CurrentAppCoreHooks().overlays;
            Call(current.clearSharedRoutes);
            if (CallBool(current.loadSharedRoutes)) {
                SetActiveRoute();
            }
            RequestRedraw();
        });
    CallBool(overlays.loadSharedRoutes);
    Call(overlays.loadLocalRoutes, Context().userFolder + kLocalRouteFile);
    RegisterUserListFile(
        kNoticeFile,
        [] {
            Call(CurrentAppCoreHooks().overlays.clearNotices);
            RequestRedraw();
        },
        [] {
            const OverlayHooks& current = CurrentAppCoreHooks().overlays;
            Call(current.clearNotices);
            CallBool(current.loadNotices);
            RequestRedraw();
        });
    CallBool(overlays.loadNotices);
    RegisterUserListFile(
        kCorrectionFile,
        [] {
            Call(CurrentAppCoreHooks().overlays.clearCorrections);
            RequestRedraw();
        },
        [] {
            const OverlayHooks& current = CurrentAppCoreHooks().overlays;
            Call(current.clearCorrections);
            CallBool(current.loadCorrections);
            RequestRedraw();
        });
    CallBool(overlays.loadCorrections);
    Call(overlays.openUserMarks);
    Call(overlays.openToolFile);
    Call(overlays.loadRangeMarkers);
}

void UnregisterListFiles()
{
    // The registry outlives the core: its handlers must not call into a core that is gone.
    for (const char* name : {kSharedRouteFile, kNoticeFile, kCorrectionFile}) {
        RegisterUserListFile(name, {}, {});
    }
}

}  // namespace

void Shutdown()
{
    if (!Context().started) {
        return;
    }
    if (uiRootPack* root = RootPack()) {
        root->stateWord.store(kRootPackStopped);
    }
    const AppCoreHooks& hooks = CurrentAppCoreHooks();
    // The recorder stops after the services that feed it, and records until then: told now that the program ends,
    // it says of a day file it writes meanwhile what it says at its stop, nothing of recording on.
    Call(hooks.traffic.announceHistoryRecorderStop);
    // The listeners and handlers first, so that no service calls into the core while it stops.
    Unsubscribe(hooks.cloud, hooks.space);
    // The service threads and the sources, then the traffic's stores and caches.
    Call(hooks.online.dropPlanPush);
    StopServiceThreads(hooks.traffic, hooks.network);
    // The chart engine last: the main view disabled, its images freed, the render thread and the tasks stopped.
    StopEngine();
    Call(hooks.overlays.closeUserMarks);
    Context().started = false;
    Context().firstPaint = true;
    ResetOrientationTimes();
    Context().plotEditState.reset();
}

namespace {

void Unsubscribe(const CloudConfigHooks& cloud, const SpaceHooks& space)
{
    if (Context().configListenerId != -1) {
        Call(cloud.removeConfigListener, Context().configListenerId);
        Context().configListenerId = -1;
    }
    Call(space.removeSpaceFileListener, Context().spaceFileListenerId);
    Call(space.removeSpaceListListener, Context().spaceListListenerId);
    Context().spaceFileListenerId = 0;
    Context().spaceListListenerId = 0;
    SetChartDownloadNotifier({});
    UnregisterListFiles();
}

// The network I/O thread before the serial reader, then the monitor, the target table, the meeting thread, the
// playback and the recorder, and the ship layers' caches.
void StopServiceThreads(const TrafficHooks& traffic, const NetworkHooks& network)
{
    Call(network.stopNetworkThread);
    Call(network.closeSerialPort);
    Call(traffic.stopMonitorThread);
    Call(traffic.clearTargetTable);
    Call(traffic.stopMeetingThread);
    Call(traffic.stopPlayback);
    Call(traffic.stopHistoryRecorder);
    Call(traffic.freeShipDrawingCaches);
}

void StopEngine()
{
    MainChartView().EnableViewRendering(false);
    FreeCachedImages();
    StopChartEngine();
    // The render thread is gone: the layers go with the view, and the next first paint adds them anew.
    MainChartView().rasterLayers.items.clear();
    MainChartView().overlayLayers.items.clear();
}

}  // namespace

void LoadSettings()
{
    KeyValueTable& store = KeyValueTable::Settings();
    if (!store.IsOpen()) {
        return;
    }
    StoreSettingsSource source(store);
    LoadSettingsFrom(source);
}

void LoadSettingsFrom(SettingsSource& source)
{
    ReadSettings(source, CurrentSettings(), Context().outside);
    Context().consumers.TakeOutsideSettings(Context().outside);
    LoadCompositeStyles();
    ApplySettings();
    // The services that follow the settings: the meeting analysis when it is on, the plan push for the space now
    // and on every change of the space's state.
    const AppCoreHooks& hooks = CurrentAppCoreHooks();
    if (Context().outside.MeetingPoint) {
        Call(hooks.traffic.startMeetingThread);
    }
    if (hooks.space.addSpaceStateListener) {
        hooks.space.addSpaceStateListener([] { Call(CurrentAppCoreHooks().online.startPlanPush); });
    }
    Call(hooks.online.startPlanPush);
}

void LoadCompositeStyles()
{
    KeyValueTable& store = KeyValueTable::Settings();
    if (!store.IsOpen()) {
        return;
    }
    struct Source {
        const char* key;
        CompositeStyleKind kind;
    };
    for (const Source& source : {Source{SettingsKey::CompositeStylesP, CompositeStyleKind::Point},
                                 Source{SettingsKey::CompositeStylesL, CompositeStyleKind::Line},
                                 Source{SettingsKey::CompositeStylesA, CompositeStyleKind::Area}}) {
        bool found = false;
        std::string text = store.Get(source.key, &found);
        if (!found) {
            text = std::string(PresetCompositeStyles(source.kind));
        }
        ParseCompositeStyles(MarkStyles(source.kind), text);
    }
}

void ApplySettings()
{
    Velkor::ApplySettings(CurrentSettings(), Context().outside, Context().consumers, Context().screenWidth,
                          Context().screenHeight);
}

void ComputePixelPitch()
{
    SettingsRecord& settings = CurrentSettings();
    settings.PixelPitch = Velkor::ComputePixelPitch(settings.ScreenSize, Context().screenWidth, Context().screenHeight);
}

float GetScreenSizeInches()
{
    const SettingsRecord& settings = CurrentSettings();
    return ScreenSizeInches(settings.ScreenSize, settings.PixelPitch, Context().screenWidth, Context().screenHeight);
}

void ApplyAisService()
{
    Velkor::ApplyAisService(CurrentSettings(), Context().consumers);
}

void ApplyPositionInput()
{
    Velkor::ApplyPositionInput(CurrentSettings(), Context().consumers);
}

void Tick()
{
    if (!Context().started) {
        return;
    }
    // The engine's tick (task completions; the host cache, connection pool, cloud configuration and space sync
    // about once a second; the online-tile check; one missing chart file), then the configuration's update check,
    // then the changed list files, reloaded with a redraw.
    TickChartEngine();
    const AppCoreHooks& hooks = CurrentAppCoreHooks();
    Call(hooks.cloud.checkCloudConfigForUpdate);
    ReloadChangedListFiles(hooks.overlays);
}

namespace {

void ReloadChangedListFiles(const OverlayHooks& overlays)
{
    bool changed = CallBool(overlays.loadSharedRoutes);
    if (CallBool(overlays.loadNotices) && !CallBool(overlays.noticesHidden)) {
        changed = true;
    }
    if (CallBool(overlays.loadCorrections) || changed) {
        RequestRedraw();
    }
}

}  // namespace

void RequestRedraw()
{
    ChartView& view = MainChartView();
    if (view.Enabled()) {
        RequestViewRedraw(ViewRedrawRequest{}, &view);
    }
}

void OnPositionServiceUpdate()
{
    RequestRedraw();
}

void OnPositionServiceStatus(uint8_t code)
{
    if (code == 0) {
        SetPositionResultsChanged();
        return;
    }
    ShowShellToast(code == 1 ? CoreToast::PositionServiceUnknownError : CoreToast::PositionServiceNetworkError);
}

void OnChartDownloadProgress(int32_t done, int32_t total)
{
    if (done == total) {
        ShowShellToast(CoreToast::ChartDownloadDone);
        return;
    }
    ShowShellToast(std::string(CoreToast::ChartDownloading) + std::to_string(done) + "/" + std::to_string(total));
}

void OnDataCheckResult(bool changed)
{
    ShowShellToast(changed ? CoreToast::DataChanged : CoreToast::DataCurrent);
}

void SetActiveRoute()
{
    const SettingsRecord& settings = CurrentSettings();
    bool reversed = false;
    if (!RestoreActiveRoute(settings.RouteName, settings.RouteLocation, settings.RouteReverse, &reversed)) {
        return;
    }
    if (reversed) {
        RedrawWhileRendering();
    }
    const TrafficHooks& traffic = CurrentAppCoreHooks().traffic;
    if (traffic.checkRouteMeetings && !traffic.checkRouteMeetings()) {
        ShowShellToast(CoreToast::RouteFailed);
    }
}

bool ActivateSharedRoute(const std::string& name)
{
    return Velkor::ActivateSharedRoute(name);
}

bool ActivateLocalRoute(const std::string& name)
{
    return Velkor::ActivateLocalRoute(name);
}

void ClearActiveRoute()
{
    ClearActiveRoutes();
    RedrawWhileRendering();
}

bool GetActiveRouteFlag()
{
    return Velkor::GetActiveRouteFlag();
}

void RemoveLastToolPoint()
{
    RulerStore::Instance().RemoveLastPoint(RulerEllipsoid());
    RedrawWhileRendering();
}

void ClearToolPoints()
{
    RulerStore::Instance().Clear();
    RedrawWhileRendering();
}

void ResetPlotEditState()
{
    if (Context().started) {
        Context().plotEditState = std::make_unique<PlotEditState>();
    }
}

void SetPixelPitch(float millimetres)
{
    if (!(millimetres >= kSmallestPixelPitch && millimetres <= kLargestPixelPitch)) {
        return;
    }
    if (!ViewCreated()) {
        SetPixelSizeMm(millimetres);
        return;
    }
    const DoublePoint centre = CentreWorldPoint(MainTransform());
    const float old = PixelSizeMm();
    SetPixelSizeMm(millimetres);
    SetMainViewScale(static_cast<double>(old) / static_cast<double>(millimetres));
    CenterViewOn(MainChartView(), centre.x, centre.y);
}

namespace {

void CreateChartView(int width, int height)
{
    SetMainViewSize(width, height);
    SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
    const SettingsRecord& settings = CurrentSettings();
    double x = 0.0;
    double y = 0.0;
    ChartSetProjection().Forward(settings.PendingCenterX, settings.PendingCenterY, x, y);
    CenterViewOn(MainChartView(), x, y);
    SetMainViewDisplayScale(settings.PendingScale);
    ChartView& view = MainChartView();
    // The layers join both lists while the view is still disabled, so the render thread never sees them half made.
    Call(CurrentAppCoreHooks().overlays.addViewLayers, view);
    view.EnableViewRendering(true);
    SetShowBorder(!settings.ShowBorder);
    StartRenderThread();
}

}  // namespace

void PaintChart(Canvas* canvas, int width, int height, uiRootPack* host)
{
    if (canvas == nullptr || width < 1 || height < 1) {
        return;
    }
    if (Context().firstPaint) {
        Context().firstPaint = false;
        // The tile edge before the render thread starts: changed once it runs, the change would pause it and throw
        // its first render away.
        if (RasterTileSize() != kMainTileEdge) {
            ApplySettingChange(SettingChange::RasterTileSize(kMainTileEdge));
        }
        CreateChartView(width, height);
        Call(CurrentAppCoreHooks().overlays.handOverMapTips, MainChartView(), host);
    } else {
        const ViewTransform transform = MainTransform();
        if (transform.width != width || transform.height != height) {
            // The chart centre stays where it is when the window changes its size.
            const DoublePoint centre = CentreWorldPoint(transform);
            SetMainViewSize(width, height);
            CenterViewOn(MainChartView(), centre.x, centre.y);
        }
    }
    if (RasterTileSize() != kMainTileEdge) {
        ApplySettingChange(SettingChange::RasterTileSize(kMainTileEdge));
    }
    PaintMainView(*canvas);
    const double scale = GetViewScale();
    MainChartView().refreshInterval.store(RefreshInterval(scale));
    if (const auto& show = CurrentAppCoreHooks().network.showPositionServiceArea) {
        show(scale, ShownWorldArea(MainTransform()));
    }
    UpdateOrientation();
}

namespace {

void PaintMainView(Canvas& canvas)
{
    PaintMainChartView(&canvas);
}

}  // namespace

void PaintPinMarkers(Canvas* canvas)
{
    PinMarkers::Paint(canvas);
}

void GetViewCenter(double& longitude, double& latitude)
{
    if (!ViewCreated()) {
        longitude = CurrentSettings().PendingCenterX;
        latitude = CurrentSettings().PendingCenterY;
        return;
    }
    const DoublePoint centre = CentreWorldPoint(MainTransform());
    ChartSetProjection().Inverse(centre.x, centre.y, longitude, latitude);
}

double GetViewScale()
{
    if (!ViewCreated()) {
        return CurrentSettings().PendingScale;
    }
    return MainTransform().ScaleDenominator(ChartSetProjection(), PixelSizeMm());
}

float PixelPitch()
{
    return PixelSizeMm();
}

bool Started()
{
    return Context().started;
}

bool ViewCreated()
{
    return !Context().firstPaint;
}

const std::string& UserFolder()
{
    return Context().userFolder;
}

PlotEditState* CurrentPlotEditState()
{
    return Context().plotEditState.get();
}

const OutsideSettings& Outside()
{
    return Context().outside;
}

}  // namespace AppCore

AppCoreShell::AppCoreShell(std::string baseFolder)
{
    AppCore::SetBaseFolder(std::move(baseFolder));
}

AppCoreShell::~AppCoreShell()
{
    AppCore::Shutdown();
}

}  // namespace Velkor
