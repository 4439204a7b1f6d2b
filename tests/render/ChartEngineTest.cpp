// The engine runtime: start (folders, settings store, hooks in order, the failures), stop (its release order and
// the task drain), the periodic tick with the web-map check and the deferred refresh, the pixel size, the
// setting-change path with and without a render thread, and the folder helper.
#include "render/ChartEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/DeviceIdentity.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/SpaceServices.h"
#include "portrayal/CsContext.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PortrayalGlobals.h"
#include "render/ChartPainterSetup.h"
#include "render/ChartView.h"
#include "render/RenderThread.h"
#include "render/ViewRenderState.h"
#include "tests/render/DrawingSurface.h"
#include "tests/render/EngineTestSupport.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::EnableWithSize;
using TestSupport::Pixel;
using TestSupport::ReadPixel;
using TestSupport::SharedFakeClock;
using TestSupport::StubRenderer;
using TestSupport::TempDir;

// In nanoseconds this is one short of 1001 ms. The tests use it as the longest gap at which the
// periodic block still stays quiet: at exactly this gap nothing runs, and one nanosecond more
// (1001000000) lets it run.
constexpr int64_t kJustOverASecond = 1000999999;

// Converts first because GetPathKind takes a wide path while the tests build UTF-8 strings.
// Callers pass paths both with and without a trailing slash.
bool IsFolder(const std::string& path)
{
    return GetPathKind(Utf8ToWide(path)) == PathKind::Directory;
}

// Unpacks a 32-bit colour whose lowest byte is red and whose highest is alpha, into the order
// ReadPixel's results are compared in. For example 0xFF332211 gives {17, 34, 51, 255}.
Pixel PixelOf(uint32_t colour)
{
    return Pixel{static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                 static_cast<int>((colour >> 16) & 0xFF), static_cast<int>(colour >> 24)};
}

// Runs the engine against hooks that write down their names, so a test can compare the exact order
// of calls. The hooks capture the fixture itself, and the engine state they are installed in is
// process-wide, so TearDown has to detach them before the fixture goes away.
class ChartEngineTest : public ::testing::Test {
protected:
    // The hooks go in before the test body runs, so even the first start calls the recording ones.
    // A test that wants others replaces them before its own start.
    void SetUp() override { SetEngineHooks(RecordingHooks()); }

    void TearDown() override
    {
        // The stop comes first, while the test's hooks are still installed, so that whatever a
        // start made through them is released through them. Only then are the default hooks put
        // back, which drops the closures holding this fixture's pointer.
        StopChartEngine();
        SetEngineHooks(DefaultEngineHooks());
        SetViewRenderer(nullptr);
        // The idle wait, the portrayal settings, the pixel size, the painters and the library
        // globals all outlive a fixture. They are put back here so that one test's palette, 0.25
        // mm pixel or one-hour wait does not reach the next test in the same process.
        SetRenderThreadIdleWait(std::chrono::milliseconds(500));
        InitPortrayalSettings(CurrentPortrayalSettings());
        StorePixelSizeMm(kDefaultPixelSizeMm);
        FreeChartPainters();
        FreePresentationLibraryGlobals();
    }

    // Every hook records its name; the creations succeed unless told otherwise.
    EngineHooks RecordingHooks()
    {
        // The web-map hooks and shutdownTasks are not set here and keep what a new EngineHooks
        // holds. With shutdownTasks left like this the stop drains the tasks itself through
        // cancelAllTasks, pollTasks and tasksIdle.
        EngineHooks hooks;
        // Builds one closure per hook. Only the name's pointer is kept, which is enough because
        // each name passed is a string literal and lives as long as the program.
        auto record = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
        hooks.loadCachedCloudConfig = record("loadCachedCloudConfig");
        hooks.checkCloudConfigForUpdate = record("checkCloudConfigForUpdate");
        hooks.expireHostCache = record("expireHostCache");
        hooks.expireConnectionPool = record("expireConnectionPool");
        hooks.prepareStorageRequestEncoding = record("prepareStorageRequestEncoding");
        // The question is recorded as well as its answer given, so a test sees that the tick asked
        // even when no sync follows.
        hooks.spaceListSyncRequested = [this] {
            calls.push_back("spaceListSyncRequested");
            return spaceSyncWanted;
        };
        hooks.syncSpaceFileList = record("syncSpaceFileList");
        hooks.resetSpaceManager = record("resetSpaceManager");
        hooks.loadSpaceManager = record("loadSpaceManager");
        hooks.pollTasks = record("pollTasks");
        hooks.cancelAllTasks = record("cancelAllTasks");
        // Answers false until it has been asked busyPolls times: with 3 the answers are false,
        // false, true. The count is not set back between stops, so once the limit is reached every
        // later question is answered true at once.
        hooks.tasksIdle = [this] {
            calls.push_back("tasksIdle");
            return ++idleQuestions >= busyPolls;
        };
        hooks.registerSpaceListeners = record("registerSpaceListeners");
        hooks.prefetchStep = record("prefetchStep");
        // The call is recorded before the result is given, so a failed creation still shows up in
        // the list.
        hooks.createDrawItemPool = [this] {
            calls.push_back("createDrawItemPool");
            return poolMade;
        };
        hooks.freeDrawItemPool = record("freeDrawItemPool");
        hooks.clearPortrayalRecordPool = record("clearPortrayalRecordPool");
        // Keeps the module name, to let the start test check that the name given to
        // StartChartEngine arrives here unchanged.
        hooks.loadPresentationLibrary = [this](const std::wstring& module) {
            calls.push_back("loadPresentationLibrary");
            libraryModule = module;
        };
        hooks.freeChartEngineGlobals = record("freeChartEngineGlobals");
        hooks.createRasterCache = [this] {
            calls.push_back("createRasterCache");
            return cacheMade;
        };
        // Besides the name, this stores when the clear happened on the current clock. Under a
        // ScopedClock that is the fake time, so the deferred-refresh test can measure the delay
        // exactly.
        hooks.clearRasterCache = [this] {
            calls.push_back("clearRasterCache");
            cacheClearTimes.push_back(static_cast<int64_t>(CurrentClock().MonotonicNanoseconds()));
        };
        hooks.freeRasterCache = record("freeRasterCache");
        return hooks;
    }

    // Hands out the calls recorded so far and leaves the list empty, so the next comparison covers
    // only what came after. Tests also call it just to drop the calls of a start they are not
    // interested in.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;
    std::vector<int64_t> cacheClearTimes;
    std::wstring libraryModule;
    // The results the two creation hooks give. Setting one to false plays a failed creation
    // without exhausting any real resource.
    bool poolMade = true;
    bool cacheMade = true;
    bool spaceSyncWanted = false;
    // How many times tasksIdle must be asked before it says yes. The default 1 makes a stop drain
    // with a single poll.
    int busyPolls = 1;
    int idleQuestions = 0;
    TempDir temp;
};

TEST_F(ChartEngineTest, StartMakesTheFoldersOpensTheSettingsStoreAndStartsTheServicesInOrder)
{
    // An ASSERT, since the paths and the call list checked below mean nothing if the start failed.
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L"velkor-module"));
    const std::string working = temp.Path() + "Velkor.Pilot/";
    EXPECT_TRUE(EngineStarted());
    EXPECT_TRUE(IsFolder(working));
    EXPECT_TRUE(IsFolder(working + "data/"));
    EXPECT_TRUE(FileExists(working + ".velkor.cfg"));
    EXPECT_TRUE(KeyValueTable::Settings().IsOpen());
    EXPECT_EQ(WorkingFolder(), working);
    EXPECT_EQ(ResourceModuleName(), L"velkor-module");
    EXPECT_EQ(libraryModule, L"velkor-module");
    ASSERT_FALSE(ProgramFolder().empty());
    EXPECT_EQ(ProgramFolder().back(), '/');
    // The whole list is compared, so an added, missing or moved call fails the test. The cache is
    // created after the library is loaded, and the space manager is loaded last, once its
    // listeners are registered.
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"loadCachedCloudConfig", "createDrawItemPool", "loadPresentationLibrary",
                                        "createRasterCache", "prepareStorageRequestEncoding", "registerSpaceListeners",
                                        "loadSpaceManager"}));
    // The start derived the device identifier of the storage requests.
    EXPECT_TRUE(IsDeviceIdText(DeviceId())) << DeviceId();

    // A second start does nothing at all.
    EXPECT_TRUE(StartChartEngine("Other", temp.Path() + "elsewhere", L""));
    // The second start returns true because the engine is running, not because it did anything: no
    // hook is called, the other base folder is not made, and the working folder stays that of the
    // first start.
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(FileExists(temp.Path() + "elsewhere"));
    EXPECT_EQ(WorkingFolder(), working);
}

TEST_F(ChartEngineTest, StopReleasesEverythingInOrderAndASecondStopFreesNothingAgain)
{
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    // Drops the calls the start recorded, so the list below holds the stop alone.
    TakeCalls();
    StopChartEngine();
    // With busyPolls at 1 the drain is one poll and one question. The tasks are finished before
    // the cache, the records, the globals and the pool are released, so no task can still be using
    // them.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"cancelAllTasks", "pollTasks", "tasksIdle", "freeRasterCache",
                                                     "clearPortrayalRecordPool", "freeChartEngineGlobals",
                                                     "freeDrawItemPool", "resetSpaceManager"}));
    EXPECT_FALSE(EngineStarted());
    EXPECT_TRUE(WorkingFolder().empty());
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());

    // A stop of a stopped engine is allowed. Only the two frees are checked to be absent, because
    // they belong to objects the first stop has already released; other calls are left open.
    StopChartEngine();
    const std::vector<std::string> again = TakeCalls();
    EXPECT_EQ(std::count(again.begin(), again.end(), "freeRasterCache"), 0);
    EXPECT_EQ(std::count(again.begin(), again.end(), "freeDrawItemPool"), 0);
}

TEST_F(ChartEngineTest, TheDefaultHooksMakeAndFreeThePoolsAndThePortrayalGlobals)
{
    // Replaces the recording hooks from SetUp before the start, so this test makes and frees the
    // real pools and globals.
    SetEngineHooks(DefaultEngineHooks());
    // Puts a record in the pool beforehand. Without it the size of 0 checked at the end could hold
    // simply because nothing had ever been added.
    PortrayalRecordPool::Instance().Intern(std::make_unique<PortrayalRecord>());
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    EXPECT_NE(TheDrawItemPool(), nullptr);
    EXPECT_TRUE(PortrayalGlobalsLoaded());
    // The context has to point at the process's current settings object itself, not at a copy, so
    // that a later settings change is seen through it.
    EXPECT_EQ(TheCsContext().Settings, &CurrentPortrayalSettings());
    EXPECT_GE(TheCsContext().SOUNDG30, 0);
    EXPECT_NE(TheCsContext().DEPARE, 0);

    StopChartEngine();
    // After the stop the getters give null instead of a pointer to something freed, which is what
    // lets other code ask whether the object is there.
    EXPECT_EQ(TheDrawItemPool(), nullptr);
    EXPECT_FALSE(PortrayalGlobalsLoaded());
    EXPECT_EQ(TheChartPainter(), nullptr);
    EXPECT_EQ(CurrentPresentationLibrary(), nullptr);
    EXPECT_EQ(PortrayalRecordPool::Instance().Size(), 0u);
}

TEST_F(ChartEngineTest, StopReturnsOnlyAfterTheCancelledTasksHaveCompleted)
{
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    TakeCalls();
    // Two questions are answered no and the third yes, so the stop has to poll three times.
    busyPolls = 3;
    StopChartEngine();
    const std::vector<std::string> stop = TakeCalls();
    // One cancel and three pairs of poll and question make seven calls, so the drain is entries 0
    // to 6 and entry 7 is the first release. A release any earlier would mean the stop had not
    // waited for the tasks.
    const std::vector<std::string> drain(stop.begin(), stop.begin() + 7);
    EXPECT_EQ(drain, (std::vector<std::string>{"cancelAllTasks", "pollTasks", "tasksIdle", "pollTasks", "tasksIdle",
                                               "pollTasks", "tasksIdle"}));
    EXPECT_EQ(stop[7], "freeRasterCache");
}

TEST_F(ChartEngineTest, AShutdownHookReplacesTheStopsOwnDrain)
{
    EngineHooks hooks = RecordingHooks();
    // Once this hook is set the stop calls it in place of its own cancel, poll and question loop.
    hooks.shutdownTasks = [this] { calls.push_back("shutdownTasks"); };
    SetEngineHooks(hooks);
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    TakeCalls();
    // Would give three rounds of polling if the stop still drained by itself. The list below has
    // no tasksIdle at all, so the value has no effect here.
    busyPolls = 3;
    StopChartEngine();
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"shutdownTasks", "freeRasterCache", "clearPortrayalRecordPool",
                                        "freeChartEngineGlobals", "freeDrawItemPool", "resetSpaceManager"}));
}

// A space that only counts its listeners.
class CountingSpace final : public SpaceService {
public:
    // The answers describe an empty space that finds and downloads nothing, so the number of
    // registered listeners is the only thing a test can observe.
    int32_t State() override { return 0; }
    bool FileListEmpty() override { return true; }
    bool ListRefreshPending() override { return false; }
    bool FindFile(std::string_view, SpaceFileEntry&) override { return false; }
    bool DownloadFile(std::string_view, int32_t) override { return false; }
    // All three kinds of listener raise the same counter, and the new count doubles as the
    // returned number, which is therefore different for each registration.
    int32_t AddSignalListener(SpaceSignal, SignalListener) override { return ++listeners; }
    int32_t AddFileListener(FileListener) override { return ++listeners; }
    int32_t AddListListener(ListListener) override { return ++listeners; }

    int32_t listeners = 0;
};

TEST_F(ChartEngineTest, TheDefaultHooksReachTheChartSetOfTheWorkingFolder)
{
    CountingSpace space;
    // The space is a local variable handed over by address, so it has to be taken out again before
    // the test returns. The last line does that, after the final stop.
    InstallSpaceService(&space);
    SetEngineHooks(DefaultEngineHooks());
    // Before a start there is no working folder and the default projection holds.
    EXPECT_EQ(&ChartSetProjection(), &DefaultProjection());

    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    ChartSet& chartSet = ChartSet::Instance();
    // The chart set is made once per process (an earlier test of this executable may have made it); every start
    // puts it over the start's working folder.
    EXPECT_EQ(chartSet.Directory(), temp.Path() + "Velkor.Pilot/data/");
    // After the start the same question leads to the chart set's own projection object, which
    // shows that the default hooks connected the two.
    EXPECT_EQ(&ChartSetProjection(), &chartSet.Projection());
    // The sum over the three kinds of listener. It must stay 5 through the later starts, since a
    // listener connected twice would be called twice for one signal.
    EXPECT_EQ(space.listeners, 5);

    // A second start registers nothing more: every listener stays connected once. A start over another working
    // folder moves the chart set there.
    StopChartEngine();
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    EXPECT_EQ(space.listeners, 5);
    StopChartEngine();
    // Neither the base folder nor the working folder below it exists yet; the start makes both and
    // moves the chart set to the new data folder.
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path() + "second/", L""));
    EXPECT_EQ(chartSet.Directory(), temp.Path() + "second/Velkor.Pilot/data/");
    EXPECT_EQ(space.listeners, 5);
    StopChartEngine();
    InstallSpaceService(nullptr);
}

TEST_F(ChartEngineTest, StartResults)
{
    // One row is one start: prepare lays out a fresh folder and returns the base to start from,
    // and check looks at the result while the engine is still in the state the start left it in.
    struct Case {
        const char* what;
        std::function<std::string(TempDir&)> prepare;  // gives the base folder
        const char* name;
        bool started;
        std::function<void(TempDir&, const std::string& base)> check;
    };
    const Case cases[] = {
        {"an empty name", [](TempDir& t) { return t.Path() + "base/"; }, "", false,
         [](TempDir& t, const std::string&) { EXPECT_FALSE(FileExists(t.Path() + "base")); }},
        {"a file where the base folder should be", [](TempDir& t) { return t.WriteFile("base", "x"); }, "Velkor.Pilot",
         false, [](TempDir& t, const std::string&) { EXPECT_FALSE(IsFolder(t.Path() + "base")); }},
        {"a missing base folder is made", [](TempDir& t) { return t.Path() + "fresh/"; }, "Velkor.Pilot", true,
         [](TempDir& t, const std::string&) { EXPECT_TRUE(IsFolder(t.Path() + "fresh/Velkor.Pilot/data")); }},
        {"a base folder without a trailing separator", [](TempDir& t) { return t.MakeDir("plain"); }, "Velkor.Pilot",
         true, [](TempDir& t, const std::string&) { EXPECT_EQ(WorkingFolder(), t.Path() + "plain/Velkor.Pilot/"); }},
        {"a base folder ending in a backslash", [](TempDir& t) { return t.MakeDir("win") + "\\"; }, "Velkor.Pilot",
         true, [](TempDir& t, const std::string&) { EXPECT_TRUE(IsFolder(t.Path() + "win/Velkor.Pilot/data")); }},
        {"a file where the working folder should be is moved aside, never deleted",
         [](TempDir& t) {
             // The file takes the exact name the working folder needs, so the start must either
             // move it or fail.
             t.WriteFile("Velkor.Pilot", "in the way");
             return t.Path();
         },
         "Velkor.Pilot", true,
         [](TempDir& t, const std::string&) {
             EXPECT_TRUE(IsFolder(t.Path() + "Velkor.Pilot/data"));
             // Stops this check when nothing was moved aside, as the next line takes the first
             // entry.
             ASSERT_EQ(LastStartSetAside().size(), 1u);
             const SetAsideFile& aside = LastStartSetAside()[0];
             EXPECT_EQ(aside.folder, EngineStartStep::WorkingFolder);
             EXPECT_EQ(aside.path, t.Path() + "Velkor.Pilot");
             // rfind with position 0 matches only at the start of the text, so a result of 0 means
             // "begins with". Only the prefix is compared because the rest of the name depends on
             // the time of the start.
             EXPECT_EQ(aside.movedTo.rfind(t.Path() + "Velkor.Pilot.file-", 0), 0u) << aside.movedTo;
             EXPECT_FALSE(aside.link);
             EXPECT_EQ(TestSupport::ReadWholeFile(aside.movedTo), "in the way");
         }},
        {"a link to a file where the working folder should be is moved aside, the file untouched",
         [](TempDir& t) {
             const std::string file = t.WriteFile("elsewhere.txt", "the pilot's");
             // The link points to the file by its full path, so it still leads there after the
             // link itself has been renamed.
             EXPECT_EQ(symlink(file.c_str(), t.Join("Velkor.Pilot").c_str()), 0);
             return t.Path();
         },
         "Velkor.Pilot", true,
         [](TempDir& t, const std::string&) {
             EXPECT_TRUE(IsFolder(t.Path() + "Velkor.Pilot/data"));
             ASSERT_EQ(LastStartSetAside().size(), 1u);
             // The entry says that a link was moved, not a file. Reading through the new name
             // still gives the file's text, so the link was renamed as it is and its target stayed
             // where it was.
             EXPECT_TRUE(LastStartSetAside()[0].link);
             EXPECT_EQ(TestSupport::ReadWholeFile(t.Path() + "elsewhere.txt"), "the pilot's");
             EXPECT_EQ(TestSupport::ReadWholeFile(LastStartSetAside()[0].movedTo), "the pilot's");
         }},
        {"a file where the data folder should be is moved aside, never deleted",
         [](TempDir& t) {
             // Here the working folder is in order and only the name of the data folder is taken,
             // so the entry must name the data folder's step and not the working folder's.
             t.WriteFile("Velkor.Pilot/data", "in the way");
             return t.Path();
         },
         "Velkor.Pilot", true,
         [](TempDir& t, const std::string&) {
             EXPECT_TRUE(IsFolder(t.Path() + "Velkor.Pilot/data"));
             ASSERT_EQ(LastStartSetAside().size(), 1u);
             const SetAsideFile& aside = LastStartSetAside()[0];
             EXPECT_EQ(aside.folder, EngineStartStep::DataFolder);
             EXPECT_EQ(aside.path, t.Path() + "Velkor.Pilot/data");
             EXPECT_EQ(TestSupport::ReadWholeFile(aside.movedTo), "in the way");
         }},
        {"a base folder below a file", [](TempDir& t) { return t.WriteFile("file", "x") + "/sub/"; }, "Velkor.Pilot",
         false, [](TempDir&, const std::string&) {}},
        {"a settings store that cannot be opened",
         [](TempDir& t) {
             // A path longer than SQLite takes (512 bytes): nothing to move aside, and SQLite opens nothing there.
             return t.MakeLongDir("base", 600) + "/";
         },
         "Velkor.Pilot", false,
         [](TempDir&, const std::string&) {
             // This start got past the folders and failed at the store. The error tells the cause,
             // and the empty movedTo tells that no file was renamed on the way.
             EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
             EXPECT_EQ(LastSettingsStoreOpening().error, StoreOpenError::CannotOpen);
             EXPECT_EQ(LastSettingsStoreOpening().movedTo, "");
         }},
        {"a link at the settings store's name",
         [](TempDir& t) {
             // A link into a folder that does not exist: never followed, never moved aside, nothing made there.
             t.MakeDir("Velkor.Pilot");
             // The target's folder is missing on purpose. If the store were opened through the
             // link, something would have to be made at the target, and the check on "missing"
             // would notice it.
             EXPECT_EQ(symlink(t.Join("missing/store").c_str(), t.Join("Velkor.Pilot/.velkor.cfg").c_str()), 0);
             return t.Path();
         },
         "Velkor.Pilot", false,
         [](TempDir& t, const std::string&) {
             EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
             // A link has an error value of its own, separate from CannotOpen, and the link's path
             // is reported with it, so the caller can name the link to the user.
             EXPECT_EQ(LastSettingsStoreOpening().error, StoreOpenError::Link);
             EXPECT_EQ(LastSettingsStoreOpening().link, t.Join("Velkor.Pilot/.velkor.cfg"));
             EXPECT_EQ(LastSettingsStoreOpening().movedTo, "");
             EXPECT_FALSE(std::filesystem::exists(t.Join("missing")));
         }},
        {"a folder where the settings store should be is moved aside",
         [](TempDir& t) {
             // The store's name is a folder with a file in it, so it cannot simply be removed as
             // an empty folder. The file's text is later read below the new name, which shows that
             // the folder moved whole.
             t.WriteFile("Velkor.Pilot/.velkor.cfg/inside", "kept");
             return t.Path();
         },
         "Velkor.Pilot", true,
         [](TempDir& t, const std::string&) {
             EXPECT_TRUE(KeyValueTable::Settings().IsOpen());
             const SettingsStoreOpening& opening = LastSettingsStoreOpening();
             // Tells a folder found at the store's name apart from a damaged store file, as both
             // are moved to a name with the same ".damaged-" part.
             EXPECT_TRUE(opening.folderInPlace);
             EXPECT_EQ(opening.movedTo.rfind(t.Path() + "Velkor.Pilot/.velkor.cfg.damaged-", 0), 0u) << opening.movedTo;
             EXPECT_EQ(TestSupport::ReadWholeFile(opening.movedTo + "/inside"), "kept");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder, so files moved aside or left by one start cannot change
        // the next.
        TempDir folder;
        const std::string base = c.prepare(folder);
        EXPECT_EQ(StartChartEngine(c.name, base, L""), c.started);
        EXPECT_EQ(EngineStarted(), c.started);
        // The check has to run before the stop, because the stop empties WorkingFolder() and
        // closes the settings store, both of which the rows look at.
        c.check(folder, base);
        StopChartEngine();
    }
}

TEST_F(ChartEngineTest, AnUnwritableBaseFolderFailsTheStart)
{
    std::string base = temp.MakeDir("locked");
    // Read and search rights only: the folder can be entered, but nothing can be made in it.
    ASSERT_EQ(chmod(base.c_str(), 0555), 0);
    // Asks the system whether this user may write there in spite of the mode. That is so for root,
    // and then the mode alone would not make the start fail.
    if (access(base.c_str(), W_OK) == 0) {
        // Permissions do not stop this user (root): a folder of the kernel's does.
        base = "/proc/";
    }
    EXPECT_FALSE(StartChartEngine("Velkor.Pilot", base, L""));
    EXPECT_FALSE(EngineStarted());
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
    // Gives the folder its write right back. The path is built again because base may have become
    // "/proc/" in the meantime.
    chmod(temp.Join("locked").c_str(), 0755);
}

TEST_F(ChartEngineTest, AFailedPoolOrCacheStopsWhatTheStartStarted)
{
    // In each round exactly one of the two creations fails and the other succeeds, so the test can
    // tell a release of what was made from a release of everything.
    for (const bool poolFails : {true, false}) {
        SCOPED_TRACE(poolFails ? "the draw-item pool fails" : "the raster cache fails");
        poolMade = !poolFails;
        cacheMade = poolFails;
        TakeCalls();
        EXPECT_FALSE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
        EXPECT_FALSE(EngineStarted());
        EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
        EXPECT_TRUE(WorkingFolder().empty());
        const std::vector<std::string> made = TakeCalls();
        auto has = [&](const char* name) { return std::count(made.begin(), made.end(), name) == 1; };
        // Holds in both rounds, so the cache is attempted even when the pool has already failed.
        // The start gives up only after both attempts.
        EXPECT_TRUE(has("createRasterCache"));
        EXPECT_TRUE(has("freeChartEngineGlobals"));
        // Only what was made is freed: the pool when the cache failed, the cache when the pool
        // failed. Since has() asks for exactly one call, a second release would not pass as a
        // release in the round that expects one.
        EXPECT_EQ(has("freeDrawItemPool"), !poolFails);
        EXPECT_EQ(has("freeRasterCache"), poolFails);
        // The listeners are registered only once both creations have succeeded, so a failed start
        // leaves none behind.
        EXPECT_FALSE(has("registerSpaceListeners"));
    }
}

TEST_F(ChartEngineTest, TheTickRunsItsPeriodicBlockJustOverASecondApart)
{
    // Time moves only when the test advances this clock, which allows a limit to be checked to the
    // nanosecond.
    SharedFakeClock clock;
    ScopedClock useClock(clock);
    TickChartEngine();
    EXPECT_TRUE(TakeCalls().empty());  // stopped: nothing

    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    TakeCalls();
    TickChartEngine();  // stamps the first run time
    // Exactly the gap that is still too short. Both ticks poll the tasks, which happens on every
    // tick of a started engine, and the periodic block stays out.
    clock.AdvanceNanoseconds(kJustOverASecond);
    TickChartEngine();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"pollTasks", "pollTasks"}));

    spaceSyncWanted = true;
    // One nanosecond more makes the gap 1001000000 and the block runs. The space list is synced
    // after the question because spaceSyncWanted is now true.
    clock.AdvanceNanoseconds(1);
    TickChartEngine();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"pollTasks", "expireHostCache", "expireConnectionPool",
                                                     "checkCloudConfigForUpdate", "prefetchStep",
                                                     "spaceListSyncRequested", "syncSpaceFileList"}));
    // The gap is counted from the last run of the block, not from the start, so the same distance
    // is again too short.
    clock.AdvanceNanoseconds(kJustOverASecond);
    TickChartEngine();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"pollTasks"}));
}

TEST_F(ChartEngineTest, TheWebMapCheckAsksTheViewsThatShowWebMapsToRedrawAfterAFailure)
{
    SharedFakeClock clock;
    ScopedClock useClock(clock);
    // The hooks below capture these locals by reference, so the test can change the cache's state
    // between ticks and see what the engine did to it.
    int64_t lastCheck = 0;
    bool requestFailed = true;
    bool sourcesExist = true;
    std::vector<ChartView*> redrawn;
    EngineHooks hooks = RecordingHooks();
    hooks.webMapLastCheckTime = [&] { return lastCheck; };
    hooks.stampWebMapCheckTime = [&](int64_t now) { lastCheck = now; };
    // Taking the flag also clears it, so one failure leads to one round of redraws and not to
    // another at each later check.
    hooks.takeWebMapRequestFailed = [&] { return std::exchange(requestFailed, false); };
    hooks.webMapSourcesExist = [&] { return sourcesExist; };
    hooks.requestWebMapRedraw = [&](ChartView& view) { redrawn.push_back(&view); };
    SetEngineHooks(hooks);

    ChartView withMaps;
    ChartView withoutMaps;
    ChartView disabledWithMaps;
    withMaps.showWebMaps = true;
    // This view wants web maps but is not enabled like the other two. It must not turn up among
    // the redrawn views, just as the enabled view without web maps must not.
    disabledWithMaps.showWebMaps = true;
    EnableWithSize(withMaps, 10, 10);
    EnableWithSize(withoutMaps, 10, 10);
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    TickChartEngine();

    // Periodic blocks at just over 1 s and 2 s: not yet 3 s since the cache's last check; at 3 s it runs.
    for (int i = 0; i < 2; ++i) {
        // Each step is 1.001 s, one nanosecond over the limit, so every tick in this test after
        // the first runs the periodic block.
        clock.AdvanceNanoseconds(kJustOverASecond + 1);
        TickChartEngine();
    }
    EXPECT_TRUE(redrawn.empty());
    // Neither of the two blocks stamped a check, so the time still counts from 0: 2.002 s is short
    // of the 3 s needed, and the next step makes 3.003 s.
    EXPECT_EQ(lastCheck, 0);
    clock.AdvanceNanoseconds(kJustOverASecond + 1);
    TickChartEngine();
    // Comparing the whole list shows both that the view was asked once and that the other two were
    // not asked.
    EXPECT_EQ(redrawn, std::vector<ChartView*>{&withMaps});
    EXPECT_FALSE(requestFailed);
    EXPECT_EQ(lastCheck, static_cast<int64_t>(clock.MonotonicNanoseconds()));

    // A failure without any source: no redraw, but the check is stamped.
    requestFailed = true;
    sourcesExist = false;
    // Three more steps are needed because the last check stamped its time: after two the gap is
    // 2.002 s, after three 3.003 s.
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceNanoseconds(kJustOverASecond + 1);
        TickChartEngine();
    }
    EXPECT_EQ(redrawn.size(), 1u);
    // The flag is taken even though there is no source to redraw for, so an old failure does not
    // cause a redraw when a source appears later.
    EXPECT_FALSE(requestFailed);
    EXPECT_EQ(lastCheck, static_cast<int64_t>(clock.MonotonicNanoseconds()));
}

TEST_F(ChartEngineTest, TwoDeferredRefreshesHalfASecondApartGiveOneRefreshAboutASecondAfterTheSecond)
{
    SharedFakeClock clock;
    ScopedClock useClock(clock);
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    // The UI's 10 ms timer.
    auto runFor = [&](int milliseconds) {
        // Ticks first and then moves the clock by 10 ms, so runFor(500) makes 50 ticks and leaves
        // the clock 500 ms further on.
        for (int t = 0; t < milliseconds; t += 10) {
            TickChartEngine();
            clock.AdvanceMilliseconds(10);
        }
    };
    runFor(300);
    const int64_t first = static_cast<int64_t>(clock.MonotonicNanoseconds());
    RequestDeferredRefresh();
    EXPECT_TRUE(RefreshPending());
    runFor(500);
    const int64_t second = static_cast<int64_t>(clock.MonotonicNanoseconds());
    RequestDeferredRefresh();
    // The second request replaces the time of the first. The wait is counted from this stamp,
    // which is why two requests half a second apart end in a single refresh.
    EXPECT_EQ(LastSettingChangeTime(), second);
    runFor(5000);

    // Five seconds are long enough for a second refresh to show, so one clear means the two
    // requests were merged and the refresh does not repeat.
    ASSERT_EQ(cacheClearTimes.size(), 1u);
    EXPECT_GT(cacheClearTimes[0] - second, kJustOverASecond);
    // The upper limit leaves room for a second gap of the same length and two 10 ms timer steps: 2
    // * 1000999999 + 20000000 = 2021999998 ns, about 2.02 s after the second request.
    EXPECT_LE(cacheClearTimes[0] - second, 2 * kJustOverASecond + 20000000);
    EXPECT_GT(cacheClearTimes[0], first);
    EXPECT_FALSE(RefreshPending());
}

TEST_F(ChartEngineTest, PixelSizeChangesArePostedOnlyForANewPositiveSizeAndReachBothPainters)
{
    LoadPresentationLibrary();
    ASSERT_NE(CurrentPresentationLibrary(), nullptr);
    ASSERT_TRUE(CreateChartPainters(*CurrentPresentationLibrary()));
    SharedFakeClock clock;
    ScopedClock useClock(clock);
    // Moves the clock on, so that the current time differs from any stamp taken before. Otherwise
    // the later check that nothing was posted could not tell old from new.
    clock.AdvanceMilliseconds(1000);

    // Zero, a negative size, the present size and one only 5e-7 mm away from it: none of them
    // counts as a change. The last one keeps rounding noise from throwing rendered images away.
    for (const float ignored : {0.0f, -0.3f, kDefaultPixelSizeMm, kDefaultPixelSizeMm + 5e-7f}) {
        SetPixelSizeMm(ignored);
    }
    EXPECT_NE(LastSettingChangeTime(), static_cast<int64_t>(clock.MonotonicNanoseconds()));
    EXPECT_EQ(PixelSizeMm(), kDefaultPixelSizeMm);
    EXPECT_EQ(TheChartPainter()->PixelSize(), kDefaultPixelSizeMm);

    SetPixelSizeMm(0.25f);
    EXPECT_EQ(PixelSizeMm(), 0.25f);
    EXPECT_EQ(TheChartPainter()->PixelSize(), 0.25f);
    // The text painter holds a pixel size of its own, so it has to be told as well, or texts and
    // symbols would be drawn to different scales.
    EXPECT_EQ(TheChartTextPainter()->PixelSize(), 0.25f);
    EXPECT_EQ(LastSettingChangeTime(), static_cast<int64_t>(clock.MonotonicNanoseconds()));
}

TEST_F(ChartEngineTest, ThePaletteAndSymbolScaleChangesReachThePainter)
{
    LoadPresentationLibrary();
    ASSERT_NE(CurrentPresentationLibrary(), nullptr);
    ASSERT_TRUE(CreateChartPainters(*CurrentPresentationLibrary()));
    ChartPainter& painter = *TheChartPainter();
    ASSERT_NE(painter.CurrentColorTable(), nullptr);
    EXPECT_EQ(painter.CurrentColorTable()->key, 0);

    // No render thread and no started engine are needed here: the changes are applied during the
    // calls, so the painter can be read straight afterwards.
    ApplySettingChange(SettingChange::Palette(2));
    ApplySettingChange(SettingChange::SymbolScale(2.0f));
    EXPECT_EQ(painter.CurrentColorTable()->key, 2);
    EXPECT_EQ(painter.SymbolScale(), 2.0f);
    // The values are also kept outside the painter, in the current painter settings, and both
    // places have to agree.
    EXPECT_EQ(CurrentPainterSettings().paletteKey, 2);
    EXPECT_EQ(CurrentPainterSettings().symbolScale, 2.0f);
    // A change of the text scale must leave the symbol scale alone; the two are separate settings.
    ApplySettingChange(SettingChange::TextScale(3.0f));
    EXPECT_EQ(painter.SymbolScale(), 2.0f);
}

TEST_F(ChartEngineTest, ASettingChangeWithoutARenderThreadRunsAtOnceAndThrowsTheRenderedImagesAway)
{
    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    ChartView view;
    ChartView disabled;
    EnableWithSize(view, 8, 8);
    // Gives the view a front image, as if it had already been rendered. The three flags that
    // follow complete that state, so any flag found changed later was changed by the setting
    // change.
    ASSERT_TRUE(view.RenderState()->front->Resize(8, 8));
    view.dirty.store(false);
    view.repaint.store(false);
    view.RenderState()->layersCurrent.store(true);
    // Leaves a refresh waiting, to show that an immediate change cancels it: the change clears the
    // cache itself, so the later refresh would have nothing to do.
    RequestDeferredRefresh();
    TakeCalls();

    ApplySettingChange([this] { calls.push_back("change"); }, [this] { calls.push_back("follow-up"); });
    // The follow-up comes after the cache is cleared, so what it looks at no longer rests on
    // images made with the old setting.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"change", "clearRasterCache", "follow-up"}));
    EXPECT_TRUE(view.dirty.load());
    EXPECT_TRUE(view.repaint.load());
    EXPECT_FALSE(view.RenderState()->layersCurrent.load());
    EXPECT_FALSE(RefreshPending());
    // A view that was not enabled is not marked. Only the enabled one is asked to render again.
    EXPECT_FALSE(disabled.dirty.load());

    // Once the engine is stopped there is no cache: the change alone runs.
    StopChartEngine();
    TakeCalls();
    // Called without a follow-up, which is optional.
    ApplySettingChange([this] { calls.push_back("change"); });
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"change"});
}

TEST_F(ChartEngineTest, ASettingChangeDuringARenderAbortsItShowsTheNoDataColourAndRendersTheViewAgain)
{
    LoadPresentationLibrary();
    ASSERT_NE(CurrentPresentationLibrary(), nullptr);
    const uint32_t noData = ColorRef::FromToken("NODTA").Get();
    // The colour has to be fully opaque, so that the pixel read back later can be compared with it
    // exactly.
    ASSERT_EQ(noData >> 24, 0xFFu);

    ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    StubRenderer renderer;
    // Holds the second render (index 1) inside the renderer, so the setting change is sure to
    // arrive in the middle of it.
    renderer.blockWhen = [](size_t index) { return index == 1; };
    // The first render paints the view red.
    renderer.onStart = [](ViewRenderState& state, size_t index) {
        // Only the first render paints. If the later pixel is no longer red, it was the setting
        // change that altered the image and not the held render.
        if (index == 0) {
            state.front->Resize(16, 16);
            state.front->Canvas().BeginDraw();
            state.front->Canvas().Clear(Color(255, 0, 0, 255));
            state.front->Canvas().EndDraw();
        }
    };
    SetViewRenderer(&renderer);
    // Long enough that the idle wait cannot run out during the test, so it does not add renders of
    // its own to the count.
    SetRenderThreadIdleWait(std::chrono::hours(1));
    // Declared after the renderer, so it is destroyed before it and the renderer still exists
    // while this object does its work.
    TestSupport::RenderThreadStopper stopper;
    ChartView view;
    EnableWithSize(view, 16, 16);
    ASSERT_TRUE(StartRenderThread());
    // Waits until the first render has also finished, not just begun, because the front image is
    // read next.
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.Count() == 1 && !r.InRender(); }));
    EXPECT_EQ(ReadPixel(view.RenderState()->front->Image(), 3, 3), (Pixel{255, 0, 0, 255}));

    RequestViewRedraw({}, &view);
    // Now the second render has begun and is being held. A change applied before this point might
    // have found nothing to abort.
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.Count() == 2 && r.InRender(); }));
    // Starts as Running, so Paused can only come from the change itself having been called.
    PauseState stateInChange = PauseState::Running;
    Pixel shown;
    // The change runs while the render thread is paused and may therefore alter what renders read.
    // By the follow-up the front image already shows the no-data colour, so no outdated chart is
    // left on view during the new render.
    ApplySettingChange([&] { stateInChange = RenderThreadPauseState(); },
                       [&] { shown = ReadPixel(view.RenderState()->front->Image(), 3, 3); });
    EXPECT_EQ(stateInChange, PauseState::Paused);
    EXPECT_EQ(shown, PixelOf(noData));
    std::vector<StubRenderer::Render> renders = renderer.Snapshot();
    ASSERT_GE(renders.size(), 2u);
    EXPECT_TRUE(renders[1].aborted);

    // Accepts more than three renders, as the number that follow is not fixed. What matters is
    // that a third one came and finished after the abort.
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.Count() >= 3 && !r.InRender(); }));
    renders = renderer.Snapshot();
    EXPECT_EQ(renders[2].view, &view);
    EXPECT_FALSE(renders[2].aborted);
}

TEST_F(ChartEngineTest, TheViewListIsHandedToLowerFoldersWithCopiesOfTheTransforms)
{
    InstallChartEngineServices();
    ChartView first;
    ChartView second;
    EnableWithSize(first, 100, 50);
    EnableWithSize(second, 30, 20);
    std::vector<std::pair<int32_t, int32_t>> seen;
    // The callback gets an id and a transform but no ChartView, so code in lower folders can walk
    // the views without knowing that type.
    ForEachRenderingView([&](int32_t id, const ViewTransform& transform) { seen.push_back({id, transform.width}); });
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{first.ListId(), 100}, {second.ListId(), 30}}));
    // Ids follow each other in the order the views were enabled, which is also the order of the
    // walk.
    EXPECT_EQ(second.ListId(), first.ListId() + 1);
}

TEST_F(ChartEngineTest, LowerFoldersAskEveryListedViewToBePaintedAgain)
{
    InstallChartEngineServices();
    ChartView first;
    ChartView second;
    EnableWithSize(first, 100, 50);
    EnableWithSize(second, 30, 20);
    // Cleared first, because enabling a view may have set these flags, and then the checks below
    // would prove nothing.
    first.repaint.store(false);
    second.repaint.store(false);
    first.dirty.store(false);
    RepaintViews();
    EXPECT_TRUE(first.repaint.load());
    EXPECT_TRUE(second.repaint.load());
    // The images are kept: nothing is rendered again.
    EXPECT_FALSE(first.dirty.load());
}

TEST_F(ChartEngineTest, TheRasterTileSizeChangesThroughTheSettingChangePath)
{
    EXPECT_EQ(RasterTileSize(), 256);
    ApplySettingChange(SettingChange::RasterTileSize(1024));
    EXPECT_EQ(RasterTileSize(), 1024);
    // Set back through the same path, since the tile size is process-wide and the test expects to
    // find 256 when it begins.
    ApplySettingChange(SettingChange::RasterTileSize(256));
    EXPECT_EQ(RasterTileSize(), 256);
}

TEST(EnsureFolderTest, MakesAFolderOrMovesAFileAsideOnlyWhenAllowed)
{
    // In a POSIX zone text the sign is reversed, so "CST-8" lies eight hours ahead of UTC. The
    // time set below is 12:00:00 UTC and gives 20:00:00, the hour found in the names of the moved
    // files.
    const TestSupport::ScopedTimeZone zone("CST-8");
    FakeClock clock;
    clock.SetCalendarSeconds(1767268800);  // 2026-01-01 20:00:00 in the zone
    const ScopedClock useClock(clock);
    TempDir temp;
    FolderOutcome outcome;
    EXPECT_TRUE(EnsureFolder(temp.Path() + "new", false, &outcome));
    EXPECT_TRUE(IsFolder(temp.Path() + "new"));
    EXPECT_EQ(outcome.reason, "");
    EXPECT_TRUE(EnsureFolder(temp.Path() + "new/", false));  // already a folder

    temp.WriteFile("kept", "data");
    // With false as the second argument a file in the way is an error and stays untouched; with
    // true it is renamed and the folder is made in its place.
    EXPECT_FALSE(EnsureFolder(temp.Path() + "kept", false, &outcome));
    EXPECT_EQ(outcome.reason, "is a file, not a folder");
    EXPECT_EQ(TestSupport::ReadWholeFile(temp.Path() + "kept"), "data");
    temp.WriteFile("moved", "data");
    EXPECT_TRUE(EnsureFolder(temp.Path() + "moved", true, &outcome));
    EXPECT_TRUE(IsFolder(temp.Path() + "moved"));
    // The suffix is the local time as year, month, day, hour, minute and second. As the clock is
    // fixed, the whole name can be compared here.
    EXPECT_EQ(outcome.movedTo, temp.Path() + "moved.file-20260101200000");
    EXPECT_EQ(TestSupport::ReadWholeFile(outcome.movedTo), "data");
    // A second file at the same place in the same second is moved under a name of its own.
    ASSERT_EQ(rmdir((temp.Path() + "moved").c_str()), 0);
    temp.WriteFile("moved", "second");
    EXPECT_TRUE(EnsureFolder(temp.Path() + "moved", true, &outcome));
    // The name with this second is already taken, so a "-2" is added instead of overwriting the
    // first file, whose text is checked to be unchanged.
    EXPECT_EQ(outcome.movedTo, temp.Path() + "moved.file-20260101200000-2");
    EXPECT_EQ(TestSupport::ReadWholeFile(temp.Path() + "moved.file-20260101200000"), "data");

    EXPECT_FALSE(EnsureFolder("", true, &outcome));
    EXPECT_EQ(outcome.reason, "has no name");
    // Only the last folder of a path is made. With "missing" absent the system's own error text
    // becomes the end of the reason.
    EXPECT_FALSE(EnsureFolder(temp.Path() + "missing/deeper", true, &outcome));
    EXPECT_EQ(outcome.reason, "cannot be made: No such file or directory");
    // A link to a folder that is not there (a data disk not mounted): nothing is made in its place.
    ASSERT_EQ(symlink("/nonexistent/disk", (temp.Path() + "unmounted").c_str()), 0);
    EXPECT_FALSE(EnsureFolder(temp.Path() + "unmounted", true, &outcome));
    EXPECT_EQ(outcome.reason,
              "is a link to \"/nonexistent/disk\", which cannot be reached: No such file or directory");
    // lstat looks at the link itself, where stat would follow it and fail because the target is
    // missing. The link must still be there even though moving aside was allowed.
    struct stat info {};
    ASSERT_EQ(lstat((temp.Path() + "unmounted").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// Starts at once where a file stands at the working folder's place, each making the folder as the engine's start does
// and then writing in it (its settings store): the file is moved aside once, whole, and every start uses the one
// folder made; none moves a folder another start made in the meantime aside, with what that one wrote in it.
TEST(ChartEngineStartsThreadsTest, AFileAtTheFoldersPlaceIsMovedAsideOnceAndEveryStartKeepsTheOneFolder)
{
    // The outcome depends on how the threads happen to be scheduled, so the race is run 40 times
    // with 8 threads each to give the rare orders a chance.
    constexpr int kStarts = 8;
    constexpr int kStartRounds = 40;
    for (int round = 0; round < kStartRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir temp;
        const std::string folder = temp.Path() + "Velkor.Pilot";
        temp.WriteFile("Velkor.Pilot", "the pilot's file");
        // A starting line: each thread counts itself in and then waits for the others, so that
        // they all call EnsureFolder at nearly the same moment.
        std::atomic<int> ready{0};
        std::vector<FolderOutcome> outcomes(kStarts);
        // Chars instead of a vector of bool, which packs several values into one byte; threads
        // writing neighbouring entries would then write the same memory.
        std::vector<char> made(kStarts, 0);
        std::vector<std::thread> starts;
        for (int index = 0; index < kStarts; ++index) {
            // The index is captured by value because the loop changes it while the threads are
            // already running. Each thread writes only its own entries, so no lock is needed.
            starts.emplace_back([&, index] {
                ++ready;
                // Limits the wait to 30 s, so a thread that fails to arrive does not leave the
                // others spinning without end.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (ready.load() < kStarts && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
                made[static_cast<size_t>(index)] = EnsureFolder(folder, true, &outcomes[static_cast<size_t>(index)]);
                if (made[static_cast<size_t>(index)] != 0) {
                    // Each start leaves a file named after its index. Those files are what shows
                    // later whether a folder already in use was moved away.
                    temp.WriteFile("Velkor.Pilot/start-" + std::to_string(index), "written");
                }
            });
        }
        for (std::thread& start : starts) {
            start.join();
        }
        int moved = 0;
        for (int index = 0; index < kStarts; ++index) {
            EXPECT_TRUE(made[static_cast<size_t>(index)] != 0) << outcomes[static_cast<size_t>(index)].reason;
            moved += outcomes[static_cast<size_t>(index)].movedTo.empty() ? 0 : 1;
        }
        EXPECT_EQ(moved, 1);
        EXPECT_TRUE(IsFolder(folder));
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
            entries.push_back(entry.path().filename().string());
        }
        std::sort(entries.begin(), entries.end());
        // The folder and one moved file, nothing more. A third entry would be a second thing moved
        // aside, such as a folder another start had made.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], "Velkor.Pilot");
        EXPECT_EQ(entries[1].rfind("Velkor.Pilot.file-", 0), 0u) << entries[1];
        EXPECT_EQ(TestSupport::ReadWholeFile(temp.Path() + entries[1]), "the pilot's file");
        // Counts the files in the folder: all eight must be there, so every start wrote into the
        // same folder and none of it was lost.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
                  kStarts);
    }
}

// Starts at once that all looked at the working folder's place while the file stood there, then move it aside one
// after the other (each held at its look until the one before has made the folder and written in it): the first
// moves the file aside and makes the folder, and every later one finds that folder and keeps it, with what the
// earlier ones wrote in it. The order makes every round meet the case that a free race meets now and then.
TEST(ChartEngineStartsThreadsTest, StartsThatAllFoundTheFileKeepTheFolderTheFirstMadeEveryTime)
{
    constexpr int kStarts = 4;
    TempDir temp;
    const std::string folder = temp.Path() + "Velkor.Pilot";
    temp.WriteFile("Velkor.Pilot", "the pilot's file");
    std::mutex mutex;
    std::condition_variable changed;
    // Maps each thread to its place in the order. It is guarded by the mutex, as are looked and
    // turn.
    std::map<std::thread::id, int> turnOf;
    int looked = 0;
    int turn = 0;
    // Holds each start between its look at the path and what it does about it. By the time the
    // later ones go on, what they saw is out of date, and that is the case being tested.
    SetEnsureFolderLookHook([&](const std::string& path) {
        EXPECT_EQ(path + "/", folder + "/");
        std::unique_lock lock(mutex);
        ++looked;
        changed.notify_all();
        const int mine = turnOf[std::this_thread::get_id()];
        // Waiting releases the mutex, so the others can arrive. Nobody goes on until all four have
        // looked; then start 0 goes first, and start 1 only after start 0 has raised turn to 1.
        // The time limit makes a stuck order fail instead of hanging.
        EXPECT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return looked == kStarts && turn == mine; }));
    });
    std::vector<FolderOutcome> outcomes(kStarts);
    std::vector<char> made(kStarts, 0);
    std::vector<std::thread> starts;
    {
        // Held while the threads are created, so that none can reach the hook before the map holds
        // its turn. A thread missing from the map would be given turn 0 by the lookup.
        const std::lock_guard filling(mutex);
        for (int index = 0; index < kStarts; ++index) {
            starts.emplace_back([&, index] {
                {
                    // Once its turn is known.
                    const std::lock_guard known(mutex);
                }
                made[static_cast<size_t>(index)] = EnsureFolder(folder, true, &outcomes[static_cast<size_t>(index)]);
                if (made[static_cast<size_t>(index)] != 0) {
                    temp.WriteFile("Velkor.Pilot/start-" + std::to_string(index), "written");
                }
                // The turn is passed on only after the file has been written, so the next start
                // finds a folder that already has something in it. This happens even if
                // EnsureFolder failed, or the others would wait for their full time limit.
                const std::lock_guard done(mutex);
                ++turn;
                changed.notify_all();
            });
            turnOf[starts.back().get_id()] = index;
        }
    }
    // The joins stand outside the block above, because the threads cannot get past their first
    // lock until the mutex is released there.
    for (std::thread& start : starts) {
        start.join();
    }
    // Removes the hook before the mutex and the counters it refers to go out of scope.
    SetEnsureFolderLookHook({});
    // Exactly one look per start; a start that looked again would have raised the count above 4.
    EXPECT_EQ(looked, kStarts);
    int moved = 0;
    for (int index = 0; index < kStarts; ++index) {
        EXPECT_TRUE(made[static_cast<size_t>(index)] != 0) << outcomes[static_cast<size_t>(index)].reason;
        moved += outcomes[static_cast<size_t>(index)].movedTo.empty() ? 0 : 1;
    }
    EXPECT_EQ(moved, 1);
    // The order is fixed here, so it is known which start moved the file: the first. The three
    // others report no move.
    EXPECT_TRUE(outcomes[0].movedTo.rfind(folder + ".file-", 0) == 0) << outcomes[0].movedTo;
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
        entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Velkor.Pilot");
    EXPECT_EQ(TestSupport::ReadWholeFile(temp.Path() + entries[1]), "the pilot's file");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        written.push_back(entry.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"start-0", "start-1", "start-2", "start-3"}));
}

// Each start failure of the engine says which folder or file it was, its path and why, in the system's words where
// the system gave a reason. A folder this user may not write is played, also as root, with the test's thread
// working without the capabilities that let root write any folder.
TEST_F(ChartEngineTest, EachFailedStartSaysWhatFailedItsPathAndWhy)
{
    // One row is one start that must fail, with the step, path and reason it has to report. In a
    // reason, "{}" stands for the test's folder, whose name is known only when the row runs.
    struct Case {
        const char* what;
        std::function<std::string(TempDir&)> prepare;  // gives the base folder
        EngineStartStep step;
        std::string path;  // below the test's folder
        std::string reason;
        // Marks the rows that rely on a folder being unwritable. The default lets the other rows
        // leave it out.
        bool enforced = false;
    };
    const Case cases[] = {
        {"a file where the base folder should be", [](TempDir& t) { return t.WriteFile("base", "x"); },
         EngineStartStep::BaseFolder, "base", "is a file, not a folder"},
        {"the working folder a link to a folder that is not there",
         [](TempDir& t) {
             EXPECT_EQ(symlink(t.Join("disk/Velkor.Pilot").c_str(), t.Join("Velkor.Pilot").c_str()), 0);
             return t.Path();
         },
         EngineStartStep::WorkingFolder, "Velkor.Pilot",
         "is a link to \"{}disk/Velkor.Pilot\", which cannot be reached: No such file or directory"},
        {"the data folder a link to a folder that is not there",
         [](TempDir& t) {
             t.MakeDir("Velkor.Pilot");
             EXPECT_EQ(symlink("/nonexistent/charts", t.Join("Velkor.Pilot/data").c_str()), 0);
             return t.Path();
         },
         EngineStartStep::DataFolder, "Velkor.Pilot/data",
         "is a link to \"/nonexistent/charts\", which cannot be reached: No such file or directory"},
        {"a program folder this user may not write, without a working folder",
         [](TempDir& t) {
             const std::string base = t.MakeDir("program");
             EXPECT_EQ(chmod(base.c_str(), 0555), 0);
             return base;
         },
         EngineStartStep::WorkingFolder, "program/Velkor.Pilot", "cannot be made: Permission denied", true},
        {"a file at the working folder's place in a folder this user may not write",
         [](TempDir& t) {
             const std::string base = t.MakeDir("program");
             t.WriteFile("program/Velkor.Pilot", "kept");
             EXPECT_EQ(chmod(base.c_str(), 0555), 0);
             return base;
         },
         EngineStartStep::WorkingFolder, "program/Velkor.Pilot",
         "is a file, not a folder, and cannot be moved aside: Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string base = c.prepare(folder);
        bool started = true;
        {
            // Made only for the rows that need it, and gone at the end of this block, so only the
            // start runs under the restricted rights and not the checks and the tidying up.
            std::optional<TestSupport::FilePermissionsEnforced> permissions;
            if (c.enforced) {
                permissions.emplace(folder.Path());
                if (!permissions->Enforced()) {
                    // The folder gets its write right back before the test is left. The skip ends
                    // the whole test, not just this row, and the rows that can lead to it stand
                    // last in the table.
                    chmod(folder.Join("program").c_str(), 0755);
                    GTEST_SKIP() << "this process cannot give up writing any folder";
                }
            }
            started = StartChartEngine("Velkor.Pilot", base, L"");
        }
        EXPECT_FALSE(started);
        const EngineStartFailure& failure = LastEngineStartFailure();
        EXPECT_EQ(failure.step, c.step);
        EXPECT_EQ(failure.path, folder.Path() + c.path);
        std::string reason = c.reason;
        // Puts the real folder in for the two characters "{}", so the link's target can be
        // compared in full.
        if (const size_t at = reason.find("{}"); at != std::string::npos) {
            reason.replace(at, 2, folder.Path());
        }
        EXPECT_EQ(failure.reason, reason);
        EXPECT_FALSE(KeyValueTable::Settings().IsOpen());
        StopChartEngine();
        // For rows without a folder of this name the call fails and changes nothing, so its result
        // is not looked at.
        chmod(folder.Join("program").c_str(), 0755);
        // True only for the row whose file could not be moved. The file must still be in its place
        // with its text.
        if (c.step == EngineStartStep::WorkingFolder && c.reason.find("moved aside") != std::string::npos) {
            EXPECT_EQ(TestSupport::ReadWholeFile(folder.Join("program/Velkor.Pilot")), "kept");
        }
    }
    // An empty name, and a start that starts.
    EXPECT_FALSE(StartChartEngine("", temp.Path(), L""));
    EXPECT_EQ(LastEngineStartFailure().step, EngineStartStep::Name);
    EXPECT_TRUE(StartChartEngine("Velkor.Pilot", temp.Path(), L""));
    // A start that succeeds clears the failure left by the one before it, so the caller does not
    // read an old reason.
    EXPECT_EQ(LastEngineStartFailure().step, EngineStartStep::None);
}

}  // namespace
}  // namespace Velkor
