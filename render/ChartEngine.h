// The chart engine's runtime: start, periodic tick and stop, the engine globals (working folder, resource module,
// raster tile size, deferred refresh), the pixel size, and the services that code below the engine reaches through
// chart/EngineServices.h (the setting-change path among them).
//
// Every function here runs on the UI thread; none may run on the render thread (those that would wait for it do
// nothing there).
//
// The engine starts, ticks and stops services that live elsewhere (network services, the chart set, the portrayal's
// pools and globals, the raster cache, the web-map tiles). It reaches them through EngineHooks: each hook may be
// left empty, and an empty hook is skipped (an empty creation hook counts as a successful creation).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "chart/PresentationLibraryLoader.h"

namespace Velkor {

class ChartView;

struct EngineHooks {
    // Network services.
    std::function<void()> loadCachedCloudConfig;      // at start, once the settings store is open
    std::function<void()> checkCloudConfigForUpdate;  // about once a second
    std::function<void()> expireHostCache;            // about once a second
    std::function<void()> expireConnectionPool;       // about once a second
    std::function<void()> prepareStorageRequestEncoding;
    std::function<bool()> spaceListSyncRequested;  // the space manager's list-sync-requested flag
    std::function<void()> syncSpaceFileList;
    std::function<void()> resetSpaceManager;  // at stop
    // At start, after the chart set's listeners are registered: the space manager loads its stored space and list.
    std::function<void()> loadSpaceManager;
    std::function<void()> pollTasks;  // completes finished background tasks on the calling thread
    std::function<void()> cancelAllTasks;
    std::function<bool()> tasksIdle;  // no task running and none waiting
    // At stop: cancels every task and completes them on the calling thread, waiting at most a bounded time; when
    // set it replaces the stop's own drain (cancelAllTasks, then pollTasks every 10 ms until tasksIdle, at most
    // 5 seconds).
    std::function<void()> shutdownTasks;

    // The chart set.
    std::function<void()> registerSpaceListeners;
    std::function<void()> prefetchStep;  // requests at most one missing chart file
    // The chart set's projection; null (or no hook) while there is no chart set.
    std::function<const MercatorProjection*()> chartSetProjection;

    // The portrayal: the draw-item pool, the portrayal-record pool and the portrayal globals.
    std::function<bool()> createDrawItemPool;  // false: the pool could not be made
    std::function<void()> freeDrawItemPool;    // clear and free the pool
    std::function<void()> clearPortrayalRecordPool;
    // Loads the presentation library and the dictionary from the module's resources and makes the painters; by
    // default the library load of chart/PresentationLibraryLoader.h with the painters of render/ChartPainterSetup.h.
    // Its failure does not fail the start.
    std::function<void(const std::wstring& module)> loadPresentationLibrary;
    // Frees the painters, the library and the dictionary.
    std::function<void()> freeChartEngineGlobals;

    // The raster cache; clearing it also resets the count of tiles stored since the last prune.
    std::function<bool()> createRasterCache;  // false: the cache could not be made
    std::function<void()> clearRasterCache;
    std::function<void()> freeRasterCache;  // clear it, free its decode buffer and the cache

    // The web-map tiles; without webMapLastCheckTime there are no web maps and the check is skipped.
    std::function<int64_t()> webMapLastCheckTime;  // monotonic nanoseconds
    std::function<void(int64_t now)> stampWebMapCheckTime;
    std::function<bool()> takeWebMapRequestFailed;  // the request-failed flag, cleared
    std::function<bool()> webMapSourcesExist;       // a source for either layer
    std::function<void(ChartView& view)> requestWebMapRedraw;

    // The start found the settings store locked by another process and waits for it, at most limitMs
    // (KeyValueTable::OpenSettingAside): told once, when the wait begins.
    std::function<void(const std::string& path, int64_t limitMs)> settingsStoreLocked;
    // Looked at during the start's wait for a locked settings store: true gives the wait and the start up (the
    // program was asked to end; LastEngineStartFailure says EndRequested).
    std::function<bool()> endRequested;
};

// The step of the start that failed.
enum class EngineStartStep : int32_t {
    None = 0,
    // The working folder's name is empty.
    Name = 1,
    // The folder the working folder is made in (the program's folder).
    BaseFolder = 2,
    WorkingFolder = 3,
    // The chart data folder inside the working folder.
    DataFolder = 4,
    // The settings store (LastSettingsStoreOpening tells what was found).
    SettingsStore = 5,
    // The draw-item pool or the raster cache could not be made.
    Pools = 6,
    // The wait for a locked settings store was given up: the program was asked to end (EngineHooks::endRequested).
    EndRequested = 7,
};

// What kept the last start from starting; step None after a start that started (and before the first).
struct EngineStartFailure {
    EngineStartStep step = EngineStartStep::None;
    std::string path;
    // Why, in English after the path: ours ("is a file, not a folder") with the system's words where it gave a
    // reason ("cannot be made: Permission denied"); empty for the settings store.
    std::string reason;
};

// A file, or a link to one, that stood where the start makes a folder (the working folder or its data folder), and
// where it was moved. Nothing is deleted.
struct SetAsideFile {
    // WorkingFolder or DataFolder.
    EngineStartStep folder = EngineStartStep::WorkingFolder;
    std::string path;
    std::string movedTo;
    bool link = false;
};

// What EnsureFolder found and did.
struct FolderOutcome {
    // Where a file (or a link to one) that stood at the path was moved; empty when none was.
    std::string movedTo;
    // What was moved was a link (to a file).
    bool movedLink = false;
    // Why the path is no folder afterwards, in English after the path ("cannot be made: Permission denied"); empty
    // when it is one.
    std::string reason;
};

// The hooks as they are until SetEngineHooks: the draw-item pool, the portrayal-record pool, the load and release
// of the presentation library, the painters and the portrayal's globals, the raster cache (render/RasterCache.h),
// and the chart set (ChartSet::Instance): its space listeners, its prefetch step and its projection; nothing else.
EngineHooks DefaultEngineHooks();
// The hooks in use. Set them only while the engine is stopped.
void SetEngineHooks(EngineHooks hooks);
const EngineHooks& CurrentEngineHooks();

// Starts the engine: the working folder named name in the base folder (the program folder when empty) with its
// "data" folder, the settings store ".velkor.cfg" in it, the exclusion list, the pools, the presentation library
// and the raster cache. A file (or a link to one) where the working folder or its data folder should be is moved
// aside beside itself (SetFileAside with the label "file"; LastStartSetAside tells of it) and the folder made. A
// damaged settings store, or a folder in its place, is moved aside and a new one made (KeyValueTable::
// OpenSettingAside; LastSettingsStoreOpening tells of it); a store another process holds locked is waited for
// (kSettingsStoreLockWaitMs, the settingsStoreLocked hook told, endRequested looked at) and, still locked, stops the
// start. True when the engine runs afterwards (at once when it already ran); false for an empty name, a file where
// the base folder should be, a folder that cannot be made (a link to one that is not there, a folder that may not be
// written), a file in the way that cannot be moved, a settings store that cannot be opened or moved aside, a wait
// given up, or a pool or cache that cannot be made; LastEngineStartFailure says which and why.
bool StartChartEngine(const std::string& name, const std::string& baseFolder, const std::wstring& resourceModule);
// What the last start found at the settings store's path and did with it (empty before the first start).
const SettingsStoreOpening& LastSettingsStoreOpening();
// What kept the last start from starting.
const EngineStartFailure& LastEngineStartFailure();
// The files the last start moved aside, in the order it did.
const std::vector<SetAsideFile>& LastStartSetAside();
// Stops the render thread and everything the start started, in the order that frees nothing the render thread
// may still read. Safe when the engine never started. Refused on the render thread.
void StopChartEngine();
// Periodic work for the UI's 10 ms timer: completes finished tasks; about once a second services the network,
// checks the web maps, prefetches one chart file and runs a due deferred refresh. Nothing while stopped.
void TickChartEngine();

// Posts a new pixel size (millimetres) unless it is not positive or within 1e-6 of the current one.
void SetPixelSizeMm(float size);

bool EngineStarted();
// The device identifier of the storage requests (16 hexadecimal characters, base/DeviceIdentity.h), derived by
// every start before the settings store opens; empty until the first start. UI thread.
const std::string& DeviceId();
void SetDeviceId(std::string id);
const std::wstring& ResourceModuleName();
// Edge in pixels of the raster tiles of the per-view render; 256 until a change sets another.
int32_t RasterTileSize();
// Monotonic nanoseconds of the last setting change or deferred-refresh request.
int64_t LastSettingChangeTime();
// How many setting changes have run since the process started; readable on any thread (the render thread compares
// it to see that what it keeps between renders, such as open cells, may be out of date).
uint64_t SettingChangeCount();
// The chart set's projection, or the default projection while there is none.
const MercatorProjection& ChartSetProjection();

// Makes the path a folder: creates it when nothing is there; a file (or a link to one) in its place is moved aside
// first when moveFileAside is set (SetFileAside with the label "file"; false when that fails) and refuses
// otherwise. Two processes at once move the file aside once and both use the one folder made: neither moves the
// other's folder aside. A link to something that is not there is refused (a data disk not mounted): nothing is made in its
// place. A folder made here has the access of the folder that holds it (MakeNewFolder). True when the path is a folder
// afterwards; outcome, when given, receives what was done and why it failed.
bool EnsureFolder(const std::string& path, bool moveFileAside, FolderOutcome* outcome = nullptr);
// Called by EnsureFolder on its caller's thread between its look at the path, where it found a file (or a link to one)
// to move aside, and the move, with the path: tests do there what another start may do meanwhile. Empty: nothing. Set
// it only while no EnsureFolder runs.
void SetEnsureFolderLookHook(std::function<void(const std::string& path)> hook);

// Installs the engine's implementation of chart/EngineServices.h; idempotent. The engine's entry points do it
// themselves; a program or test that posts setting changes before using any of them may call it first.
void InstallChartEngineServices();

namespace SettingChange {

// The engine's own changes, posted through ApplySettingChange.
std::function<void()> RasterTileSize(int32_t edge);
// Stores the pixel size and hands it to the chart painter and the chart text painter, when they exist.
std::function<void()> PixelSize(float millimetres);

}  // namespace SettingChange

}  // namespace Velkor
