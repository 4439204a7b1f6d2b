// The application core's life with recording services: start-up in its order (the chart engine first, then the
// folders and the services), a second start-up that starts nothing, a failed start that leaves shutdown nothing to
// do, shutdown in its order, the tick's loads and redraws, the list files' change handlers, the services' callbacks
// with their toasts, and the settings load with what depends on it. The threaded case runs real service threads
// and leaves none joinable.
#include "app/AppCore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/SettingsApply.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "chart/UserListFile.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "tests/support/TempDir.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

// The path is UTF-8 and is widened before it is looked up; a plain file of that name gives false,
// so the folder checks below also prove that no file took the folder's place.
bool IsFolder(const std::string& path)
{
    return GetPathKind(Utf8ToWide(path)) == PathKind::Directory;
}

// Services that write each call into one log.
struct RecordingServices {
    // Every function in the returned hooks captures this object, so it must outlive their
    // installation; the fixture empties the hooks in its destructor, while this member still
    // exists. The callbacks the core hands over are kept in the fields below, and the tests call
    // them in the service's place.
    AppCoreHooks Hooks()
    {
        AppCoreHooks hooks;
        hooks.engine.addEngineHooks = [this](EngineHooks& engine) {
            // The text depends on whether the engine runs at the moment of the call, so a wrong
            // order shows up as a different string in the compared list. Startup must give the
            // engine its hooks before starting it; engineStarted below checks the opposite.
            Log(EngineStarted() ? "addEngineHooks after the start" : "addEngineHooks");
            // The prefix keeps the engine's own request apart from the cloud group's hook of the
            // same name, which the tick is expected to call.
            engine.checkCloudConfigForUpdate = [this] { Log("engine: checkCloudConfigForUpdate"); };
        };
        hooks.engine.engineStarted = [this] { Log(EngineStarted() ? "engineStarted" : "engineStarted too early"); };
        hooks.cloud.addEndpointListener = [this] {
            Log("addEndpointListener");
            // The listener ids 7, 11 and 12 all differ, so the shutdown list shows that each id
            // went back to the remove function of its own service and was not mixed up with
            // another.
            return int64_t{7};
        };
        hooks.cloud.removeConfigListener = [this](int64_t id) { Log("removeConfigListener " + std::to_string(id)); };
        hooks.cloud.loadCachedCloudConfig = [this] { Log("loadCachedCloudConfig"); };
        hooks.cloud.checkCloudConfigForUpdate = [this] { Log("checkCloudConfigForUpdate"); };
        hooks.traffic.startMonitorThread = [this] { Log("startMonitorThread"); };
        hooks.traffic.stopMonitorThread = [this] { Log("stopMonitorThread"); };
        hooks.network.installPositionServiceCallbacks = [this](std::function<void()> changed,
                                                               std::function<void(uint8_t)> completed) {
            Log("installPositionServiceCallbacks");
            dataChanged = std::move(changed);
            queryCompleted = std::move(completed);
        };
        hooks.network.startNetworkThread = [this] { Log("startNetworkThread"); };
        hooks.network.stopNetworkThread = [this] { Log("stopNetworkThread"); };
        hooks.network.closeSerialPort = [this] { Log("closeSerialPort"); };
        hooks.space.addSpaceFileListener = [this](SpaceService::FileListener listener) {
            Log("addSpaceFileListener");
            fileListener = std::move(listener);
            return int64_t{11};
        };
        hooks.space.addSpaceListListener = [this](SpaceService::ListListener listener) {
            Log("addSpaceListListener");
            listListener = std::move(listener);
            return int64_t{12};
        };
        hooks.space.removeSpaceFileListener = [this](int64_t id) {
            Log("removeSpaceFileListener " + std::to_string(id));
        };
        hooks.space.removeSpaceListListener = [this](int64_t id) {
            Log("removeSpaceListListener " + std::to_string(id));
        };
        hooks.space.addSpaceStateListener = [this](std::function<void()> listener) {
            Log("addSpaceStateListener");
            stateListener = std::move(listener);
        };
        hooks.overlays.clearSharedRoutes = [this] { Log("clearSharedRoutes"); };
        hooks.overlays.loadSharedRoutes = [this] {
            Log("loadSharedRoutes");
            // The result tells the core whether a new list arrived. The flag is read at each call,
            // so a test can change it between ticks without installing the hooks again.
            return sharedRoutesArrive;
        };
        hooks.overlays.loadLocalRoutes = [this](const std::string& path) {
            Log("loadLocalRoutes");
            localRoutesPath = path;
            // Cuts the 14 characters of the file name off the end, so ".../userdb/localRoute.lst"
            // leaves ".../userdb/". The folder is looked up during the call, because a check after
            // Startup could not tell whether it was made before or after the routes were loaded.
            userFolderExisted = IsFolder(path.substr(0, path.size() - std::string("localRoute.lst").size()));
        };
        hooks.overlays.clearNotices = [this] { Log("clearNotices"); };
        hooks.overlays.loadNotices = [this] {
            Log("loadNotices");
            return noticesArrive;
        };
        // A question rather than an action, so it is not logged and does not appear in the
        // expected call lists.
        hooks.overlays.noticesHidden = [this] { return noticesHidden; };
        hooks.overlays.clearCorrections = [this] { Log("clearCorrections"); };
        hooks.overlays.loadCorrections = [this] {
            Log("loadCorrections");
            return correctionsArrive;
        };
        hooks.overlays.openUserMarks = [this] { Log("openUserMarks"); };
        hooks.overlays.openToolFile = [this] { Log("openToolFile"); };
        hooks.overlays.loadRangeMarkers = [this] { Log("loadRangeMarkers"); };
        hooks.shipParticulars.openBlockCache = [this] { Log("openBlockCache"); };
        hooks.shipParticulars.requestBlockList = [this] { Log("requestBlockList"); };
        hooks.traffic.startMeetingThread = [this] { Log("startMeetingThread"); };
        hooks.traffic.stopMeetingThread = [this] { Log("stopMeetingThread"); };
        hooks.traffic.checkRouteMeetings = [this] {
            Log("checkRouteMeetings");
            return true;
        };
        hooks.online.startPlanPush = [this] { Log("startPlanPush"); };
        hooks.online.dropPlanPush = [this] { Log("dropPlanPush"); };
        hooks.traffic.stopPlayback = [this] { Log("stopPlayback"); };
        hooks.traffic.stopHistoryRecorder = [this] { Log("stopHistoryRecorder"); };
        hooks.traffic.announceHistoryRecorderStop = [this] { Log("announceHistoryRecorderStop"); };
        hooks.traffic.clearTargetTable = [this] { Log("clearTargetTable"); };
        hooks.traffic.freeShipDrawingCaches = [this] { Log("freeShipDrawingCaches"); };
        return hooks;
    }

    // Locked because hooks may be called from more than one thread; the order of the log is the
    // order in which the calls got the lock.
    void Log(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    // Hands over the calls logged since the last take and leaves the log empty. Tests therefore
    // also call it only to discard the start-up calls before the step they look at.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    // Guards the call log alone. The flags and the stored callbacks are used without it, so a test
    // should set them on the thread that drives the core.
    std::mutex mutex;
    std::vector<std::string> calls;
    bool sharedRoutesArrive = false;
    bool noticesArrive = false;
    bool noticesHidden = false;
    bool correctionsArrive = false;
    std::string localRoutesPath;
    bool userFolderExisted = false;
    std::function<void()> dataChanged;
    std::function<void(uint8_t)> queryCompleted;
    SpaceService::FileListener fileListener;
    SpaceService::ListListener listListener;
    std::function<void()> stateListener;
};

// The later subsystems' settings consumer: records a few of the values handed on.
class LaterSettings : public SettingsConsumers {
public:
    void TakeOutsideSettings(const OutsideSettings& values) override { outside = values; }
    // Keeps only the fourth argument; the one value is enough to show that the alarm settings
    // reached this consumer.
    void SetAlarmSettings(bool, bool, float, float dcpa, int32_t) override { alarmDcpa = dcpa; }
    // Counted rather than flagged, so that a second start in one settings load would be seen.
    void StartHistoryRecorder() override { ++recorderStarts; }
    void SetCurvedVector(bool on) override { curvedVector = on ? 1 : 0; }
    void SetRotSource(uint8_t source) override { rotSource = source; }
    void SetMeetingRadius(double nauticalMiles) override { meetingRadius = nauticalMiles; }

    OutsideSettings outside;
    // The -1 in this and the fields below means that the setter was not called. It lies outside
    // the values the tests hand in, and curvedVector is an int for the same reason: -1 not called,
    // 0 off, 1 on.
    float alarmDcpa = -1.0f;
    int recorderStarts = 0;
    int curvedVector = -1;
    int rotSource = -1;
    double meetingRadius = -1.0;
};

// A settings source in memory.
class MapSource : public SettingsSource {
public:
    // A key that is absent gives nullopt, which differs from a key stored with an empty text. The
    // view is copied into a string because the map's default ordering looks up by its own key type
    // only.
    std::optional<std::string> Get(std::string_view key) override
    {
        const auto found = values.find(std::string(key));
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::map<std::string, std::string> values;
};

// Holds one core with recording services, a root pack and a toast list. Hooks, settings and root
// pack are process-wide, so the constructor sets them before a test starts the core and the
// destructor puts them back for the next test. A test calls Startup itself; the fixture only
// guarantees the Shutdown.
class AppCoreTest : public ::testing::Test {
protected:
    AppCoreTest() : core(temp.Path())
    {
        CurrentSettings() = SettingsRecord{};
        SetAppCoreHooks(services.Hooks());
        // Copies the text into the list, as the view need not stay valid after the call. The
        // function captures the fixture, so it is taken out again before the members go.
        SetToastFunction([this](uiRootPack*, std::string_view text) {
            std::lock_guard<std::mutex> lock(toastMutex);
            toasts.emplace_back(text);
        });
        SetRootPack(&root);
    }
    ~AppCoreTest() override
    {
        // Comes first, while hooks and root pack are still installed: shutdown calls the services
        // and marks the root pack as stopped. It does nothing when the test has already shut the
        // core down.
        core.Shutdown();
        SetRootPack(nullptr);
        SetToastFunction({});
        SetAppCoreHooks({});
        // The engine hooks were given a function that captures the recording services; the
        // defaults replace it before that object is destroyed.
        SetEngineHooks(DefaultEngineHooks());
        CurrentSettings() = SettingsRecord{};
        // Reads and thereby clears the process-wide results flag, so that a result one test left
        // untaken is not seen by the next.
        TakePositionResultsChanged();
    }

    // Like RecordingServices::Take, empties the list as it hands it over, so each call sees only
    // the toasts shown since the last one.
    std::vector<std::string> Toasts()
    {
        std::lock_guard<std::mutex> lock(toastMutex);
        std::vector<std::string> taken;
        taken.swap(toasts);
        return taken;
    }

    // Declared before the core, which is built from its path; members are destroyed in reverse, so
    // the folder also outlives the core. Services and root pack stand before the core for the same
    // reason.
    TempDir temp;
    RecordingServices services;
    uiRootPack root;
    AppCoreShell core;
    std::mutex toastMutex;
    std::vector<std::string> toasts;
};

// Compared as a whole, so an extra, missing or moved call fails. The meeting thread and the plan
// push are absent because the settings load starts them, not Startup.
const std::vector<std::string> kStartupCalls = {
    "addEngineHooks",        "engineStarted",        "addEndpointListener",
    "loadCachedCloudConfig", "startMonitorThread",   "installPositionServiceCallbacks",
    "startNetworkThread",    "addSpaceFileListener", "addSpaceListListener",
    "loadSharedRoutes",      "loadLocalRoutes",      "loadNotices",
    "loadCorrections",       "openUserMarks",        "openToolFile",
    "loadRangeMarkers",      "openBlockCache",       "requestBlockList",
};

// The numbers are the ids RecordingServices gave out at start-up. The listeners go before the
// threads, and the monitor thread is stopped before the target table is cleared.
const std::vector<std::string> kShutdownCalls = {
    "announceHistoryRecorderStop",
    "removeConfigListener 7",
    "removeSpaceFileListener 11",
    "removeSpaceListListener 12",
    "dropPlanPush",
    "stopNetworkThread",
    "closeSerialPort",
    "stopMonitorThread",
    "clearTargetTable",
    "stopMeetingThread",
    "stopPlayback",
    "stopHistoryRecorder",
    "freeShipDrawingCaches",
};

TEST_F(AppCoreTest, StartUpRunsInItsOrderOnceAndMakesTheFolders)
{
    ASSERT_TRUE(core.Startup());
    EXPECT_TRUE(EngineStarted());
    // Taking the calls also empties the log, so the check after the second Startup sees only what
    // that one did.
    EXPECT_EQ(services.Take(), kStartupCalls);
    const std::string work = temp.Join("Velkor.Pilot/");
    EXPECT_TRUE(IsFolder(work + "data"));
    EXPECT_TRUE(IsFolder(work + "hisdb"));
    EXPECT_TRUE(IsFolder(work + "userdb"));
    EXPECT_EQ(HistoryFolder(), work + "hisdb/");
    EXPECT_EQ(AppCore::UserFolder(), work + "userdb/");
    // The user folder was there before the local routes were opened in it.
    EXPECT_EQ(services.localRoutesPath, work + "userdb/localRoute.lst");
    EXPECT_TRUE(services.userFolderExisted);
    // Asserted rather than expected, because the next line reads through the pointer. An index of
    // -1 is the state of a fresh start.
    ASSERT_NE(AppCore::CurrentPlotEditState(), nullptr);
    EXPECT_EQ(AppCore::CurrentPlotEditState()->index, -1);
    EXPECT_TRUE(KeyValueTable::Settings().IsOpen());

    // A second start starts nothing.
    EXPECT_TRUE(core.Startup());
    EXPECT_TRUE(services.Take().empty());
}

TEST_F(AppCoreTest, ExistingFoldersAreKept)
{
    const std::string work = temp.Join("Velkor.Pilot/");
    ASSERT_TRUE(EnsureFolder(work, false));
    ASSERT_TRUE(EnsureFolder(work + "hisdb", false));
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the core starts. A start that made the folder anew would lose it.
        std::ofstream(work + "hisdb/20261211.hdb") << "kept";
    }
    ASSERT_TRUE(core.Startup());
    EXPECT_TRUE(FileExists(work + "hisdb/20261211.hdb"));
    EXPECT_TRUE(IsFolder(work + "userdb"));
}

TEST_F(AppCoreTest, ShutdownRunsInItsOrderAndOnlyOnce)
{
    ASSERT_TRUE(core.Startup());
    services.Take();
    // Turned on so that the check after the shutdown proves that the shutdown turned it off;
    // otherwise it could have been off all along.
    MainChartView().EnableViewRendering(true);
    EXPECT_EQ(root.stateWord.load(), 0);
    core.Shutdown();
    EXPECT_EQ(services.Take(), kShutdownCalls);
    // The root pack's timed work has ended.
    EXPECT_EQ(root.stateWord.load(), kRootPackStopped);
    EXPECT_FALSE(EngineStarted());
    EXPECT_FALSE(MainChartView().Enabled());
    EXPECT_FALSE(AppCore::Started());
    EXPECT_EQ(AppCore::CurrentPlotEditState(), nullptr);
    core.Shutdown();
    EXPECT_TRUE(services.Take().empty());

    // The core starts again after a shutdown.
    ASSERT_TRUE(core.Startup());
    // The full list again, engine hooks included: the shutdown leaves no state behind that would
    // make the next start skip a step.
    EXPECT_EQ(services.Take(), kStartupCalls);
}

TEST_F(AppCoreTest, AFailedStartStartsNothingAndLeavesShutdownNothingToDo)
{
    // A file where the base folder should be: the chart engine cannot start.
    const std::string file = temp.Join("not-a-folder");
    {
        std::ofstream(file) << "x";
    }
    // A second shell beside the fixture's, which stays unstarted here. Started() is asked of the
    // class and not of a shell, so it answers for both.
    AppCoreShell failing(file);
    EXPECT_FALSE(failing.Startup());
    EXPECT_FALSE(AppCore::Started());
    EXPECT_FALSE(EngineStarted());
    // The engine was given its hooks; nothing was started.
    EXPECT_EQ(services.Take(), std::vector<std::string>{"addEngineHooks"});
    failing.Shutdown();
    EXPECT_TRUE(services.Take().empty());
    EXPECT_FALSE(EngineStarted());
    // Nothing of the core's was made beside the file.
    EXPECT_FALSE(FileExists(temp.Join("Velkor.Pilot")));
    // The tick of a core that is not started does nothing.
    failing.Tick();
    EXPECT_TRUE(services.Take().empty());
}

TEST_F(AppCoreTest, TheTickLoadsTheSharedListsAndRedrawsWhenOneArrived)
{
    ASSERT_TRUE(core.Startup());
    services.Take();
    // No list arrives in this tick, yet all the loads are called: the tick asks each time and
    // learns from the results whether anything is new.
    core.Tick();
    EXPECT_EQ(services.Take(), (std::vector<std::string>{"checkCloudConfigForUpdate", "loadSharedRoutes", "loadNotices",
                                                         "loadCorrections"}));

    struct Case {
        bool routes;
        bool notices;
        bool hidden;
        bool corrections;
        bool redraw;
    };
    // In the order routes, notices, hidden, corrections, redraw. Hidden matters only to the
    // notices: in the fifth row the notices alone would ask for nothing, and the corrections bring
    // the redraw.
    const Case cases[] = {
        {false, false, false, false, false},
        {true, false, false, false, true},
        {false, true, false, false, true},
        // Hidden notices arriving alone ask for no redraw; a correction or route load in the same tick still does.
        {false, true, true, false, false},
        {false, true, true, true, true},
        {true, true, true, false, true},
        {false, false, false, true, true},
    };
    MainChartView().EnableViewRendering(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.routes << c.notices << c.hidden << c.corrections);
        services.sharedRoutesArrive = c.routes;
        services.noticesArrive = c.notices;
        services.noticesHidden = c.hidden;
        services.correctionsArrive = c.corrections;
        // Cleared before every tick, so the flag read afterwards comes from this row and not from
        // the one before.
        MainChartView().dirty.store(false);
        core.Tick();
        EXPECT_EQ(MainChartView().dirty.load(), c.redraw);
    }
    // While the main view is disabled no redraw is asked for.
    MainChartView().EnableViewRendering(false);
    // With the view enabled, corrections arriving alone do ask for a redraw (the last row above),
    // so a clean flag here is due to the disabled view alone.
    services.correctionsArrive = true;
    MainChartView().dirty.store(false);
    core.Tick();
    EXPECT_FALSE(MainChartView().dirty.load());
}

TEST_F(AppCoreTest, TheListFilesReloadOrClearTheirStores)
{
    CurrentSettings().RouteName = "东航道";
    ASSERT_TRUE(core.Startup());
    services.Take();
    // Calling an empty std::function throws, so the test stops here if Startup did not register
    // the listener.
    ASSERT_TRUE(services.fileListener);
    services.sharedRoutesArrive = true;
    // With true, each known file clears its store and then loads it, in the order of the names
    // given. The false call below only clears, and passes over the name it does not know.
    services.fileListener({"announce.lst", "correct.lst", "route.lst"}, true);
    // The shared routes reloaded re-select the active route named in the settings (no store holds it here).
    EXPECT_EQ(services.Take(), (std::vector<std::string>{"clearNotices", "loadNotices", "clearCorrections",
                                                         "loadCorrections", "clearSharedRoutes", "loadSharedRoutes"}));
    services.fileListener({"route.lst", "other.lst"}, false);
    EXPECT_EQ(services.Take(), (std::vector<std::string>{"clearSharedRoutes"}));

    // After shutdown the handlers call nothing of the core.
    core.Shutdown();
    services.Take();
    // Called directly, as a late notification from a service would be. With the core shut down,
    // neither the reloading nor the clearing form may reach the stores.
    UserListFilesChanged({"announce.lst", "correct.lst", "route.lst"}, true);
    UserListFilesChanged({"route.lst"}, false);
    EXPECT_TRUE(services.Take().empty());
}

TEST_F(AppCoreTest, TheServicesCallbacksShowTheirToasts)
{
    ASSERT_TRUE(core.Startup());
    ASSERT_TRUE(services.queryCompleted);
    ASSERT_TRUE(services.listListener);
    struct Case {
        uint8_t code;
        const char* toast;  // null: none, the results flag is set
    };
    // Code 0 means results and no toast, 1 has a text of its own, and 2 and 255 stand for the
    // remaining codes, which share the network text.
    const Case cases[] = {
        {0, nullptr}, {1, "船位服务出现未知错误"}, {2, "船位服务出现网络错误"}, {255, "船位服务出现网络错误"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        services.queryCompleted(c.code);
        if (c.toast == nullptr) {
            EXPECT_TRUE(Toasts().empty());
            EXPECT_TRUE(TakePositionResultsChanged());
        } else {
            EXPECT_EQ(Toasts(), std::vector<std::string>{c.toast});
            // The first row set the flag and its check took it, so false here shows both that
            // taking clears it and that an error code does not set it.
            EXPECT_FALSE(TakePositionResultsChanged());
        }
    }
    // Done equal to total gives the finished text; 0 of 12 and 3 of 10 give the running count, so
    // a download that has not got anywhere yet is not taken for a finished one.
    AppCore::OnChartDownloadProgress(4, 4);
    AppCore::OnChartDownloadProgress(0, 12);
    AppCore::OnChartDownloadProgress(3, 10);
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"海图下载完成", "正在下载海图：0/12", "正在下载海图：3/10"}));
    services.listListener(true);
    services.listListener(false);
    EXPECT_EQ(Toasts(), (std::vector<std::string>{"数据有变动，会根据需要自动下载", "已经是最新数据"}));

    // Without a root pack nothing is shown.
    SetRootPack(nullptr);
    services.queryCompleted(1);
    AppCore::OnChartDownloadProgress(1, 2);
    AppCore::OnDataCheckResult(true);
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(AppCoreTest, ThePositionServiceUpdateRedrawsOnlyAnEnabledView)
{
    ASSERT_TRUE(core.Startup());
    ASSERT_TRUE(services.dataChanged);
    // Cleared by hand because the start may have left it set. The view is still disabled here, so
    // the first update must leave the flag alone.
    MainChartView().dirty.store(false);
    services.dataChanged();
    EXPECT_FALSE(MainChartView().dirty.load());
    MainChartView().EnableViewRendering(true);
    services.dataChanged();
    EXPECT_TRUE(MainChartView().dirty.load());
    MainChartView().EnableViewRendering(false);
}

TEST_F(AppCoreTest, TheSettingsLoadAppliesTheRecordAndStartsWhatDependsOnIt)
{
    LaterSettings later;
    LaterSettings second;
    // A second set over the same recorder: the calls still land in the one log, and only the
    // settings consumers are added.
    AppCoreHooks hooks = services.Hooks();
    hooks.settings = {&later, &second};
    SetAppCoreHooks(hooks);
    AppCore::SetScreenPixels(1920, 1080);
    ASSERT_TRUE(core.Startup());
    services.Take();

    MapSource source;
    source.values = {{"DCPA", "1000"},        {"MeetingPoint", "1"},   {"MeetingRad", "2"}, {"ScreenSize", "13.3"},
                     {"ChartCenterX", "4.5"}, {"ChartScale", "80000"}, {"ROTSetting", "1"}, {"CurveVector", "1"}};
    AppCore::LoadSettingsFrom(source);
    // Only what depends on the settings is started here; the monitor and network threads already
    // run since Startup and are not started again.
    EXPECT_EQ(services.Take(),
              (std::vector<std::string>{"startMeetingThread", "addSpaceStateListener", "startPlanPush"}));
    EXPECT_FLOAT_EQ(later.alarmDcpa, 1000.0f);
    EXPECT_TRUE(later.outside.MeetingPoint);
    EXPECT_DOUBLE_EQ(later.outside.MeetingRad, 2.0);
    EXPECT_EQ(later.recorderStarts, 1);
    // The rate-of-turn source, the meeting radius and the curved vector reach the later subsystems too.
    EXPECT_EQ(later.rotSource, 1);
    EXPECT_DOUBLE_EQ(later.meetingRadius, 2.0);
    EXPECT_EQ(later.curvedVector, 1);
    // Every later subsystem's consumer gets the values.
    EXPECT_FLOAT_EQ(second.alarmDcpa, 1000.0f);
    EXPECT_EQ(second.rotSource, 1);
    const SettingsRecord& settings = CurrentSettings();
    // The screen's diagonal is sqrt(1920² + 1080²), about 2202.9 pixels, and 13.3 inches are
    // 337.82 mm; 337.82 / 2202.9 gives 0.15335 mm a pixel.
    EXPECT_NEAR(settings.PixelPitch, 0.153352f, 1e-5);
    // The view does not exist yet: the centre and scale wait for it.
    EXPECT_DOUBLE_EQ(settings.PendingCenterX, 4.5);
    EXPECT_DOUBLE_EQ(settings.PendingScale, 80000.0);
    EXPECT_NEAR(AppCore::GetScreenSizeInches(), 13.3f, 1e-5);
    // Each change of the space's state starts the plan push again.
    ASSERT_TRUE(services.stateListener);
    // Plays the service's part: a state change leads to the plan push alone, without another
    // meeting thread or another listener.
    services.stateListener();
    EXPECT_EQ(services.Take(), (std::vector<std::string>{"startPlanPush"}));

    // With the meeting switch off the meeting thread is not started.
    MapSource off;
    off.values = {{"MeetingPoint", "0"}};
    AppCore::LoadSettingsFrom(off);
    // The listener and the plan push follow every settings load, not just the first; only the
    // meeting thread depends on the switch.
    EXPECT_EQ(services.Take(), (std::vector<std::string>{"addSpaceStateListener", "startPlanPush"}));
}

TEST_F(AppCoreTest, ThePixelPitchAndScreenSizeFollowTheRecord)
{
    AppCore::SetScreenPixels(640, 480);
    SettingsRecord& settings = CurrentSettings();
    // 640 by 480 has a diagonal of 800 pixels, so 100 inches (2540 mm) would make 3.175 mm a
    // pixel. That is not accepted, and the pitch becomes 0.2.
    settings.ScreenSize = 100.0f;
    AppCore::ComputePixelPitch();
    EXPECT_FLOAT_EQ(settings.PixelPitch, 0.2f);
    AppCore::SetScreenPixels(1920, 1080);
    settings.ScreenSize = 13.3f;
    AppCore::ComputePixelPitch();
    EXPECT_NEAR(settings.PixelPitch, 0.1533f, 1e-4);
    settings.ScreenSize = 0.0f;
    AppCore::ComputePixelPitch();
    EXPECT_FLOAT_EQ(settings.PixelPitch, 0.2f);
    // With no stored size the answer comes from the pitch: 2202.9 pixels of 0.2 mm are 440.6 mm,
    // or 17.35 inches.
    EXPECT_NEAR(AppCore::GetScreenSizeInches(), 17.35f, 0.01f);
}

// A service thread that waits until it is asked to end.
class ServiceThread {
public:
    void Start()
    {
        // A second Start while the thread is held does nothing; assigning over a joinable
        // std::thread would end the process.
        if (thread_.joinable()) {
            return;
        }
        // Needs no lock, since no thread of this object runs at this point. It is reset so that
        // the object can be started again after a Stop.
        stop_ = false;
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            // The condition is checked before the first wait too, so a Stop that comes before the
            // thread gets here still ends it.
            wake_.wait(lock, [this] { return stop_; });
        });
    }
    void Stop()
    {
        {
            // The flag changes under the mutex, so the change cannot fall between the thread's
            // check of the condition and its going to sleep, where the wake-up would be lost.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            // Joined after the lock is released: the woken thread must take the mutex again before
            // it can leave its wait, so joining under the lock would never return.
            thread_.join();
        }
    }
    // True from Start until Stop has joined, even if the thread's function has already returned,
    // so false proves a join and not merely a finished thread.
    bool Joinable() const { return thread_.joinable(); }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

TEST(AppCoreThreads, NoServiceThreadIsLeftJoinableAfterShutdown)
{
    TempDir temp;
    // The three threads are declared outside the block that holds the core, because its shutdown
    // still calls their Stop through the hooks.
    ServiceThread monitor;
    ServiceThread network;
    ServiceThread meeting;
    std::atomic<int> redraws{0};
    std::function<void()> dataChanged;
    AppCoreHooks hooks;
    hooks.traffic.startMonitorThread = [&] { monitor.Start(); };
    hooks.traffic.stopMonitorThread = [&] { monitor.Stop(); };
    hooks.network.startNetworkThread = [&] { network.Start(); };
    hooks.network.stopNetworkThread = [&] { network.Stop(); };
    hooks.traffic.startMeetingThread = [&] { meeting.Start(); };
    hooks.traffic.stopMeetingThread = [&] { meeting.Stop(); };
    // Only the change callback is kept; the completion is played below by calling
    // OnPositionServiceStatus directly. Most of the other hooks stay empty, so the start and
    // shutdown must also pass over hooks that are not set.
    hooks.network.installPositionServiceCallbacks = [&](std::function<void()> changed, std::function<void(uint8_t)>) {
        dataChanged = std::move(changed);
    };
    SetAppCoreHooks(hooks);
    {
        AppCoreShell core(temp.Path());
        ASSERT_TRUE(core.Startup());
        MapSource source;
        source.values = {{"MeetingPoint", "1"}};
        AppCore::LoadSettingsFrom(source);
        EXPECT_TRUE(monitor.Joinable());
        EXPECT_TRUE(network.Joinable());
        EXPECT_TRUE(meeting.Joinable());
        // The position service calls back on its own thread while the UI thread works.
        std::thread service([&] {
            for (int i = 0; i < 50; ++i) {
                // Runs against the loop below, which takes the results flag on this thread while
                // the service sets it: the two sides must be able to overlap without harm.
                dataChanged();
                AppCore::OnPositionServiceStatus(0);
                redraws.fetch_add(1);
            }
        });
        for (int i = 0; i < 50; ++i) {
            TakePositionResultsChanged();
        }
        // Joined before the shutdown, so that no callback reaches a core that is going down and
        // the count of 50 is final when it is read.
        service.join();
        core.Shutdown();
        EXPECT_FALSE(monitor.Joinable());
        EXPECT_FALSE(network.Joinable());
        EXPECT_FALSE(meeting.Joinable());
        EXPECT_FALSE(EngineStarted());
        EXPECT_EQ(redraws.load(), 50);
    }
    // The last status may have come after the last take in the loop, so the flag is cleared here
    // for the tests that follow; this test has no fixture to do it.
    TakePositionResultsChanged();
    SetAppCoreHooks({});
    CurrentSettings() = SettingsRecord{};
}

}  // namespace
}  // namespace Velkor
