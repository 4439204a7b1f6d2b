#include "render/ChartEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/DeviceIdentity.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/WorkingFolderLinks.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PortrayalGlobals.h"
#include "render/BandWorkers.h"
#include "render/ChartExcludeList.h"
#include "render/ChartPainterSetup.h"
#include "render/ChartView.h"
#include "render/RasterCache.h"
#include "render/RenderThread.h"
#include "render/RenderUtilities.h"
#include "render/ViewRenderState.h"

namespace Velkor {

namespace {

// Just over one second and just over three seconds.
constexpr int64_t kPeriodicInterval = 1000999999;
constexpr int64_t kWebMapCheckInterval = 3000999999;
// Stop polls the task manager every 10 ms, at most this often (5 s in all).
constexpr int kTaskDrainAttempts = 500;

// The engine's state; touched only on the UI thread, except the raster tile size, which the render thread reads.
struct EngineState {
    bool started = false;
    std::wstring resourceModuleName;
    std::atomic<int32_t> rasterTileSize{256};
    bool refreshPending = false;
    int64_t lastSettingChangeTime = 0;
    bool drawItemPool = false;
    bool rasterCache = false;  // its existence also says that the engine runs
    bool periodicStamped = false;
    int64_t periodicTime = 0;
    std::atomic<uint64_t> settingChanges{0};
    std::string deviceId;
    SettingsStoreOpening settingsOpening;
    EngineStartFailure failure;
    std::vector<SetAsideFile> setAside;
};

EngineState& Engine()
{
    static EngineState* state = new EngineState;
    return *state;
}

}  // namespace

EngineHooks DefaultEngineHooks()
{
    EngineHooks hooks;
    hooks.createDrawItemPool = CreateDrawItemPool;
    hooks.freeDrawItemPool = DestroyDrawItemPool;
    hooks.clearPortrayalRecordPool = [] { PortrayalRecordPool::Instance().Clear(); };
    hooks.loadPresentationLibrary = [](const std::wstring& module) {
        PresentationLibraryHooks library;
        library.moduleName = module;
        AddChartPainterHooks(library);
        AddPortrayalHooks(library);
        LoadPresentationLibrary(library);
    };
    hooks.freeChartEngineGlobals = FreeChartEngineGlobals;
    hooks.createRasterCache = CreateRasterCache;
    hooks.clearRasterCache = ClearRasterCache;
    hooks.freeRasterCache = DestroyRasterCache;
    // The chart set is made on the first of these, after the start has set the working folder; every start puts it
    // over the start's working folder.
    hooks.registerSpaceListeners = [] {
        ChartSet& chartSet = ChartSet::Instance();
        chartSet.FollowWorkingFolder();
        chartSet.RegisterSpaceListeners();
    };
    hooks.prefetchStep = [] { ChartSet::Instance().PrefetchStep(); };
    // Until a start has set the working folder the chart set is not made and the default projection holds.
    hooks.chartSetProjection = []() -> const MercatorProjection* {
        return WorkingFolder().empty() ? nullptr : &ChartSet::Instance().Projection();
    };
    return hooks;
}

namespace {

EngineHooks& Hooks()
{
    static EngineHooks* hooks = new EngineHooks(DefaultEngineHooks());
    return *hooks;
}

int64_t Now()
{
    return static_cast<int64_t>(CurrentClock().MonotonicNanoseconds());
}

template <typename Hook, typename... Args>
void Call(const Hook& hook, Args... args)
{
    if (hook) {
        hook(args...);
    }
}

bool CallCreate(const std::function<bool()>& hook)
{
    return !hook || hook();
}

// Makes the folder, with the access of the folder that holds it (MakeNewFolder); the reason when it could not.
bool MakeFolder(const std::string& path, std::string& reason)
{
    if (!MakeNewFolder(path) && errno != EEXIST) {
        reason = std::string("cannot be made: ") + std::strerror(errno);
        return false;
    }
    if (GetPathKind(Utf8ToWide(path)) != PathKind::Directory) {
        reason = "cannot be made";
        return false;
    }
    return true;
}

// Why a link at the path leads nowhere: where it points and the system's words; empty when the path is no link or
// leads somewhere.
std::string DanglingLinkReason(const std::string& native)
{
    struct stat info {};
    if (::lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || ::stat(native.c_str(), &info) == 0) {
        return {};
    }
    const int error = errno;
    std::vector<char> target(4096);
    const ssize_t length = ::readlink(native.c_str(), target.data(), target.size() - 1);
    const std::string to = length > 0 ? std::string(target.data(), static_cast<size_t>(length)) : std::string("?");
    return "is a link to \"" + to + "\", which cannot be reached: " + std::strerror(error);
}

bool IsLink(const std::string& native)
{
    struct stat info {};
    return ::lstat(native.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool EndsInSeparator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && EndsInSeparator(path)) {
        path.pop_back();
    }
    return path;
}

// The body of a setting change: the change, then every rendered tile and image thrown away, then the follow-up.
void RunSettingChangeBody(const std::function<void()>& change, const std::function<void()>& followUp)
{
    if (change) {
        change();
    }
    Engine().settingChanges.fetch_add(1);
    if (Engine().rasterCache) {
        Call(Hooks().clearRasterCache);
        for (ChartView* view = FirstListedView(); view != nullptr; view = view->NextView()) {
            if (view->Enabled()) {
                view->dirty.store(true);
                if (view->RenderState() != nullptr) {
                    view->RenderState()->ResetTarget();
                }
            }
        }
    }
    if (followUp) {
        followUp();
    }
}

class ChartEngineServices : public EngineServices {
public:
    bool RenderThreadActive() override { return RenderThreadedMode().load() == 1 && RenderThreadExists(); }
    void PauseRenderThread() override { Velkor::PauseRenderThread(); }
    void WaitRenderThreadPaused() override { Velkor::WaitRenderThreadPaused(); }
    void ResumeRenderThread() override { Velkor::ResumeRenderThread(); }

    void ApplySettingChange(const std::function<void()>& change, const std::function<void()>& followUp) override
    {
        // The change would have to wait for the thread it runs on.
        if (OnRenderThread()) {
            return;
        }
        EngineState& engine = Engine();
        engine.lastSettingChangeTime = Now();
        engine.refreshPending = false;
        const std::function<void()> changeCopy = change;
        const std::function<void()> followUpCopy = followUp;
        if (RenderThreadActive()) {
            Velkor::PauseRenderThread();
            Velkor::WaitRenderThreadPaused();
            RunSettingChangeBody(changeCopy, followUpCopy);
            if (RenderThreadedMode().load() == 1) {
                Velkor::ResumeRenderThread();
            }
        } else {
            RunSettingChangeBody(changeCopy, followUpCopy);
        }
    }

    void RequestDeferredRefresh() override
    {
        Engine().refreshPending = true;
        Engine().lastSettingChangeTime = Now();
    }

    bool RefreshPending() override { return Engine().refreshPending; }

    void ForEachRenderingView(const std::function<void(int32_t id, const ViewTransform& transform)>& visit) override
    {
        struct Entry {
            int32_t id;
            ViewTransform transform;
        };
        std::vector<Entry> entries;
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            for (ChartView* view = FirstListedView(); view != nullptr; view = view->NextView()) {
                entries.push_back({view->ListId(), view->transform});
            }
        }
        for (const Entry& entry : entries) {
            visit(entry.id, entry.transform);
        }
    }

    void RepaintViews() override
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        for (ChartView* view = FirstListedView(); view != nullptr; view = view->NextView()) {
            if (view->Enabled()) {
                view->repaint.store(true);
            }
        }
    }
};

ChartEngineServices engineServices;

void WebMapCheck(const EngineHooks& hooks, int64_t now)
{
    if (!hooks.webMapLastCheckTime || now - hooks.webMapLastCheckTime() <= kWebMapCheckInterval) {
        return;
    }
    if (hooks.takeWebMapRequestFailed && hooks.takeWebMapRequestFailed() && hooks.webMapSourcesExist &&
        hooks.webMapSourcesExist()) {
        for (ChartView* view = FirstListedView(); view != nullptr; view = view->NextView()) {
            if (view->Enabled() && view->showWebMaps) {
                if (hooks.requestWebMapRedraw) {
                    hooks.requestWebMapRedraw(*view);
                }
            }
        }
    }
    Call(hooks.stampWebMapCheckTime, now);
}

}  // namespace

void SetEngineHooks(EngineHooks hooks)
{
    Hooks() = std::move(hooks);
}

const EngineHooks& CurrentEngineHooks()
{
    return Hooks();
}

void InstallChartEngineServices()
{
    if (InstalledEngineServices() != &engineServices) {
        InstallEngineServices(&engineServices);
    }
}

namespace {

std::function<void(const std::string&)>& EnsureFolderLookHook()
{
    static auto* hook = new std::function<void(const std::string&)>();
    return *hook;
}

}  // namespace

void SetEnsureFolderLookHook(std::function<void(const std::string& path)> hook)
{
    EnsureFolderLookHook() = std::move(hook);
}

bool EnsureFolder(const std::string& path, bool moveFileAside, FolderOutcome* outcome)
{
    FolderOutcome local;
    FolderOutcome& result = outcome != nullptr ? *outcome : local;
    result = FolderOutcome{};
    // Named without trailing separators, so that a file of that name is seen (with one the name of a file does
    // not resolve at all).
    const std::string itself = WithoutTrailingSeparators(path);
    if (itself.empty()) {
        result.reason = "has no name";
        return false;
    }
    const std::string native = ToNativePath(itself);
    switch (GetPathKind(Utf8ToWide(itself))) {
    case PathKind::Directory: return true;
    case PathKind::File: {
        if (!moveFileAside) {
            result.reason = "is a file, not a folder";
            return false;
        }
        if (const auto& hook = EnsureFolderLookHook()) {
            hook(itself);
        }
        const bool link = IsLink(native);
        // Never a folder: another start that made the folder here since the look above keeps it.
        const std::string movedTo = SetFileAside(itself, "file", CurrentClock().CalendarSeconds());
        if (movedTo.empty()) {
            const int error = errno;
            if (error == EISDIR || error == ENOENT) {
                // Another start moved the file aside first, or made the folder: it is used, or made where missing.
                return GetPathKind(Utf8ToWide(itself)) == PathKind::Directory || MakeFolder(itself, result.reason);
            }
            result.reason = std::string("is a file, not a folder, and cannot be moved aside: ") + std::strerror(error);
            return false;
        }
        result.movedTo = movedTo;
        result.movedLink = link;
        return MakeFolder(itself, result.reason);
    }
    default:
        // A link to a folder that is not there (a data disk not mounted) is left as it is: a new, empty folder in
        // its place would hide the pilot's data.
        result.reason = DanglingLinkReason(native);
        if (!result.reason.empty()) {
            return false;
        }
        return MakeFolder(itself, result.reason);
    }
}

bool StartChartEngine(const std::string& name, const std::string& baseFolder, const std::wstring& resourceModule)
{
    InstallChartEngineServices();
    EngineState& engine = Engine();
    if (engine.started) {
        return true;
    }
    engine.settingsOpening = SettingsStoreOpening{};
    engine.failure = EngineStartFailure{};
    engine.setAside.clear();
    const auto fail = [&engine](EngineStartStep step, std::string path, std::string reason) {
        SetWorkingFolderOnDisk({});
        engine.failure = EngineStartFailure{step, std::move(path), std::move(reason)};
        return false;
    };
    if (name.empty()) {
        return fail(EngineStartStep::Name, std::string(), "has no name");
    }
    if (OnRenderThread()) {
        return false;
    }
    // Numbers and times are written and read as in "C" whatever the user's locale.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
    EnsureWinsockStarted();
    SetProgramFolder(WideToUtf8(GetModuleDirectory()));
    engine.resourceModuleName = resourceModule;
    engine.periodicStamped = false;
    (void)CurrentPortrayalSettings();

    std::string base = baseFolder.empty() ? ProgramFolder() : baseFolder;
    if (!baseFolder.empty() && !EndsInSeparator(base)) {
        base += '/';
    }
    const std::string working = base + name + "/";
    const std::string data = working + "data/";

    // The base folder is made when missing, never put aside.
    FolderOutcome made;
    if (!EnsureFolder(base, false, &made)) {
        return fail(EngineStartStep::BaseFolder, WithoutTrailingSeparators(base), made.reason);
    }
    for (const auto& [step, folder] : {std::pair{EngineStartStep::WorkingFolder, &working},
                                       std::pair{EngineStartStep::DataFolder, &data}}) {
        const bool ready = EnsureFolder(*folder, true, &made);
        if (!made.movedTo.empty()) {
            engine.setAside.push_back({step, WithoutTrailingSeparators(*folder), made.movedTo, made.movedLink});
        }
        if (!ready) {
            return fail(step, WithoutTrailingSeparators(*folder), made.reason);
        }
    }
    // Resolved once, the link at the working folder's own place followed: nothing inside it is opened through a
    // link from here on (base/WorkingFolderLinks.h).
    SetWorkingFolderOnDisk(working);
    engine.deviceId = DeriveDeviceId();
    const EngineHooks& hooks = Hooks();
    // A damaged store, or a folder in its place, is moved aside and the program starts on default settings; a
    // locked one is waited for.
    StoreLockWait lockWait;
    lockWait.waiting = hooks.settingsStoreLocked;
    lockWait.giveUp = hooks.endRequested;
    if (!KeyValueTable::OpenSettingAside(working + ".velkor.cfg", "config", engine.settingsOpening, lockWait)) {
        return fail(engine.settingsOpening.givenUp ? EngineStartStep::EndRequested : EngineStartStep::SettingsStore,
                    working + ".velkor.cfg", std::string());
    }

    Call(hooks.loadCachedCloudConfig);
    std::string folder;
    if (FindFileInDirectory("outofchina.json", folder)) {
        ReadChartExcludeListFile(folder + "outofchina.json");
    }
    engine.drawItemPool = CallCreate(hooks.createDrawItemPool);
    Call(hooks.loadPresentationLibrary, engine.resourceModuleName);
    engine.rasterCache = CallCreate(hooks.createRasterCache);
    if (!engine.drawItemPool || !engine.rasterCache) {
        StopChartEngine();
        return fail(EngineStartStep::Pools, std::string(),
                    engine.drawItemPool ? "the raster cache could not be made" : "the draw-item pool could not be made");
    }
    SetWorkingFolder(working);
    Call(hooks.prepareStorageRequestEncoding);
    Call(hooks.registerSpaceListeners);
    Call(hooks.loadSpaceManager);
    engine.started = true;
    return true;
}

void StopChartEngine()
{
    if (OnRenderThread()) {
        return;
    }
    EngineState& engine = Engine();
    const EngineHooks& hooks = Hooks();
    engine.started = false;
    const RenderThreadStop stopped = StopRenderThread();
    ForgetRenderCursor(nullptr);
    // The workers that drew the bands of the render thread's images, unless that thread may still be drawing.
    if (stopped != RenderThreadStop::Abandoned) {
        StopBandWorkers();
    }

    // Cancel every task, then let the cancelled and finished ones complete here, for at most five seconds.
    if (hooks.shutdownTasks) {
        hooks.shutdownTasks();
    } else {
        Call(hooks.cancelAllTasks);
        for (int attempt = 1;; ++attempt) {
            Call(hooks.pollTasks);
            if (!hooks.tasksIdle || hooks.tasksIdle() || attempt >= kTaskDrainAttempts) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    SetWorkingFolder({});
    SetWorkingFolderOnDisk({});

    // A render thread that could not be stopped may still read the cache, the pools and the portrayal globals:
    // they stay alive then.
    if (stopped != RenderThreadStop::Abandoned) {
        if (engine.rasterCache) {
            engine.rasterCache = false;
            Call(hooks.freeRasterCache);
        }
        Call(hooks.clearPortrayalRecordPool);
        Call(hooks.freeChartEngineGlobals);
        if (engine.drawItemPool) {
            engine.drawItemPool = false;
            Call(hooks.freeDrawItemPool);
        }
    }
    Call(hooks.resetSpaceManager);
    KeyValueTable::CloseGlobal();
}

void TickChartEngine()
{
    EngineState& engine = Engine();
    if (!engine.started) {
        return;
    }
    const EngineHooks& hooks = Hooks();
    Call(hooks.pollTasks);

    const int64_t now = Now();
    if (!engine.periodicStamped) {
        engine.periodicStamped = true;
        engine.periodicTime = now;
        return;
    }
    if (now - engine.periodicTime <= kPeriodicInterval) {
        return;
    }
    Call(hooks.expireHostCache);
    Call(hooks.expireConnectionPool);
    Call(hooks.checkCloudConfigForUpdate);
    WebMapCheck(hooks, now);
    Call(hooks.prefetchStep);
    if (hooks.spaceListSyncRequested && hooks.spaceListSyncRequested()) {
        Call(hooks.syncSpaceFileList);
    }
    if (engine.refreshPending && now - engine.lastSettingChangeTime > kPeriodicInterval) {
        ApplySettingChange({}, {});
    }
    engine.periodicTime = now;
}

void SetPixelSizeMm(float size)
{
    InstallChartEngineServices();
    if (!(size > 1e-6f) || std::abs(size - PixelSizeMm()) <= 1e-6f) {
        return;
    }
    ApplySettingChange(SettingChange::PixelSize(size));
}

const SettingsStoreOpening& LastSettingsStoreOpening()
{
    return Engine().settingsOpening;
}

const EngineStartFailure& LastEngineStartFailure()
{
    return Engine().failure;
}

const std::vector<SetAsideFile>& LastStartSetAside()
{
    return Engine().setAside;
}

bool EngineStarted()
{
    return Engine().started;
}

const std::string& DeviceId()
{
    return Engine().deviceId;
}

void SetDeviceId(std::string id)
{
    Engine().deviceId = std::move(id);
}

const std::wstring& ResourceModuleName()
{
    return Engine().resourceModuleName;
}

int32_t RasterTileSize()
{
    return Engine().rasterTileSize.load();
}

int64_t LastSettingChangeTime()
{
    return Engine().lastSettingChangeTime;
}

uint64_t SettingChangeCount()
{
    return Engine().settingChanges.load();
}

const MercatorProjection& ChartSetProjection()
{
    const EngineHooks& hooks = Hooks();
    const MercatorProjection* projection = hooks.chartSetProjection ? hooks.chartSetProjection() : nullptr;
    return projection != nullptr ? *projection : DefaultProjection();
}

namespace SettingChange {

std::function<void()> RasterTileSize(int32_t edge)
{
    return [edge] { Engine().rasterTileSize.store(edge); };
}

std::function<void()> PixelSize(float millimetres)
{
    return [millimetres] {
        StorePixelSizeMm(millimetres);
        if (ChartPainter* painter = TheChartPainter()) {
            painter->SetPixelSize(millimetres);
        }
        if (ChartTextPainter* textPainter = TheChartTextPainter()) {
            textPainter->SetPixelSize(millimetres);
        }
    };
}

}  // namespace SettingChange

}  // namespace Velkor
