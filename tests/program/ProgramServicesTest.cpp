// The application core with every traffic and network service, headless, end to end: the working folder in a
// temporary folder, the serial position source on a pseudo-terminal fed by the replay tool with the crossing-traffic
// recording, and loopback servers for the AIS server, the web host (the cloud configuration), the tile host (the
// ship particulars blocks), the cloud storage and the plan-push Redis channel. The own ship and the targets reach
// the stores, the crossing target raises the collision alarm, the list sync, the update check and the tide request
// end as they should (toasts, the day's tide cached), the history day file holds the track, the space's
// files arrive in "data", a pushed plan arrives; shutdown returns within its bounded waits and leaves no thread.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sqlite3.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "net/AISClient.h"
#include "net/CloudConfig.h"
#include "net/NetManager.h"
#include "net/OnlineEndpoints.h"
#include "net/PlanPush.h"
#include "net/SpaceManager.h"
#include "net/TaskManager.h"
#include "net/TideConfig.h"
#include "net/UpdateManifest.h"
#include "program/InstallServices.h"
#include "render/ChartEngine.h"
#include "tests/net/FakeRedisServer.h"
#include "tests/program/ProgramProcessObjects.h"
#include "tests/support/AisServerWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/CloudTestSupport.h"
#include "tests/support/net/FakeAisServer.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ShipBlockWriter.h"
#include "traffic/OwnShipState.h"
#include "traffic/SerialPort.h"
#include "traffic/ShipDatabase.h"
#include "traffic/TargetTable.h"
#include "ui/uiRootPack.h"

extern char** environ;

namespace Velkor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace TestSupport;

constexpr const char* kSpace = "harbour";
constexpr uint32_t kCrosser = 413000001;
constexpr uint32_t kSouthbound = 413000002;
constexpr uint32_t kServerTarget = 413000009;
constexpr uint32_t kBlockShip = 413000077;
constexpr const char* kTideAnswer = R"([{"name":"WUSONG","data":[{"time":"00:00","tide":210}]}])";
// The shutdown's bounded waits: 5 s per worker, a few workers.
constexpr auto kShutdownLimit = 20s;

// The names of the process's threads, for a failure message.
std::string ThreadNames()
{
    std::string names;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += entry.path().filename().string() + ":" + name + " ";
    }
    return names;
}

int CountThreads()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

// The replay tool on a pseudo-terminal, its slave path read from the tool's first output line.
class Replay {
public:
    Replay(const std::string& file, const std::string& speed)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> words{HELMWARD_NMEA_REPLAY, "--pty", "--speed", speed, "--wait-seconds", "60", file};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(out[0]);
        if (line.rfind("pty ", 0) == 0) {
            slavePath_ = line.substr(4);
        }
    }
    ~Replay()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    const std::string& SlavePath() const { return slavePath_; }

private:
    pid_t pid_ = -1;
    std::string slavePath_;
};

ServerTarget Moving(int32_t longitude, int32_t latitude)
{
    ServerTarget target;
    target.dynamicFlag = 1;
    target.age = 1;
    target.longitude = longitude;
    target.latitude = latitude;
    target.sog = 5144;
    target.cog = 9000;
    target.heading = 9000;
    return target;
}

std::vector<std::string> AisServerAnswers(const AisServerRequest& request)
{
    switch (request.type) {
    case 100: return {AsString(GreetingFrame())};
    case 3: return {AsString(TargetBatchFrame(TargetBatch(2, {{kServerTarget, Moving(122020000, 30980000)}}, {})))};
    default: return {};
    }
}

// Rows of the day file's table that holds the layer's records.
int64_t CountRows(const std::string& path, const std::string& layer, const std::string& condition = {})
{
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const std::string sql =
            "SELECT COUNT(*) FROM \"" + layer + "\"" + (condition.empty() ? "" : " WHERE " + condition);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The loopback servers: the AIS server with one target near the own ship, the storage server holding the space's
// two chart-set tables, the web host with a configuration that names both, the tile host with one ship
// particulars block, and the plan push's Redis channel.
struct Servers {
    Servers()
        : ais(&AisServerAnswers),
          storage(kSpace),
          configuration(nlohmann::json{
              {"cloud", {{"host", "127.0.0.1"}, {"port", storage.Port()}}},
              {"lbs", EncipherServerSection(kServerSectionKey,
                                            R"({"host":"127.0.0.1","port":)" + std::to_string(ais.Port()) + "}")}}
                            .dump()),
          block(ShipBlockBody(ShipBatch{7, {BlockShip()}})),
          web([this](const HttpTestRequest& request) {
              if (request.target == kCloudConfigPath) {
                  return HttpTestResponse::Ok(configuration);
              }
              if (request.target == "/download/vurevadi64.json") {
                  return HttpTestResponse::Ok(nlohmann::json{{"version", PPU::GetProgramVersion()}}.dump());
              }
              if (request.target.rfind("/tide?", 0) == 0) {
                  return HttpTestResponse::Ok(kTideAnswer);
              }
              return HttpTestResponse::Status(404);
          }),
          tile([this](const HttpTestRequest& request) {
              if (request.target == "/getblocklist") {
                  return HttpTestResponse::Ok(R"({"blockVersions":[7]})");
              }
              if (request.target.rfind("/getblock?b=0&", 0) == 0) {
                  return HttpTestResponse::Ok(block);
              }
              return HttpTestResponse::Status(404);
          })
    {
        storage.Put("global.smc", "scale table of the space");
        storage.Put("global.ftb", "feature table of the space");
    }

    static ShipEntry BlockShip()
    {
        ShipEntry particulars;
        particulars.id = 1;
        particulars.mmsi = kBlockShip;
        particulars.name = "BLOCK SHIP";
        particulars.callSign = "BBLK";
        return particulars;
    }

    FakeAisServer ais;
    FakeStorageServer storage;
    const std::string configuration;
    const std::string block;
    HttpTestServer web;
    HttpTestServer tile;
    FakeRedisServer redis;
};

class ProgramServicesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        AppCore::Shutdown();
        SetAppCoreHooks({});
        SetEngineHooks(DefaultEngineHooks());
        SetSerialDeviceMap({});
        SetToastFunction({});
        SetRootPack(nullptr);
        EXPECT_TRUE(ResetProgramProcessObjects());
        CurrentSettings() = SettingsRecord();
    }

    // Ticks the core as the main dialog's timer does until the condition holds or the limit passes.
    static bool TickUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 60s)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            AppCore::Tick();
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }
};

TEST_F(ProgramServicesTest, TrafficAndOnlineServicesRunEndToEndAndStopCleanly)
{
    TempDir temp;
    const std::string work = temp.Join("Velkor.Pilot");

    // The servers. Their threads end with them: the program keeps idle HTTP connections pooled after its stop,
    // and the servers' connection threads wait on those until the servers go.
    // A thread made and joined first: a sanitiser's runtime starts its own helper thread with the first one.
    std::thread([] {}).join();
    const int threadsBefore = CountThreads();
    auto servers = std::make_unique<Servers>();
    FakeAisServer& ais = servers->ais;
    FakeStorageServer& storage = servers->storage;
    HttpTestServer& web = servers->web;
    HttpTestServer& tile = servers->tile;
    FakeRedisServer& redis = servers->redis;

    OnlineEndpoints& endpoints = OnlineEndpoints::Instance();
    endpoints.SetWebHost({"127.0.0.1", web.Port()});
    endpoints.SetTileHost({"127.0.0.1", tile.Port()});
    endpoints.SetCloudEndpoint({"127.0.0.1", storage.Port()});
    endpoints.SetPlanPushServer({"127.0.0.1", redis.Port()});
    endpoints.SetTideServiceUrl("http://127.0.0.1:" + std::to_string(web.Port()) + "/tide");

    // The toasts, as the main window's root pack would show them.
    uiRootPack root;
    std::mutex toastMutex;
    std::vector<std::string> toasts;
    SetRootPack(&root);
    SetToastFunction([&](uiRootPack*, std::string_view text) {
        std::lock_guard<std::mutex> lock(toastMutex);
        toasts.emplace_back(text);
    });
    const auto toasted = [&](std::string_view text) {
        std::lock_guard<std::mutex> lock(toastMutex);
        return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
    };
    // Whatever ends the test early, the program stops before the toasts, the root pack, the servers and the working
    // folder go: its stop still reports into them.
    struct StopFirst {
        ~StopFirst()
        {
            AppCore::Shutdown();
            SetToastFunction({});
            SetRootPack(nullptr);
        }
    } stopFirst;

    // The stored settings of an installation with a joined space and the serial position source.
    ASSERT_TRUE(fs::create_directories(work));
    {
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(work + "/.velkor.cfg", "config"));
        store.Set(kSpaceNameKey, kSpace);
        store.Set(SettingsKey::PosDev, "2");
        store.Set(SettingsKey::ComPort, "3");
        store.Set(SettingsKey::ComBaudRate, "4800");
        store.Set(SettingsKey::AisEnabled, "1");
        store.Set(SettingsKey::CheckCollision, "1");
        store.Set(SettingsKey::DCPA, "500");
        store.Set(SettingsKey::TCPA, "900");
    }

    Replay replay(HELMWARD_CROSSING_NMEA, "4");
    ASSERT_FALSE(replay.SlavePath().empty());
    const std::string slave = replay.SlavePath();
    SetSerialDeviceMap([slave](int32_t port) { return port == 3 ? slave : std::string("/nonexistent"); });

    AppCoreHooks hooks;
    InstallServices(hooks);
    SetAppCoreHooks(std::move(hooks));
    AppCore::SetBaseFolder(temp.Path());
    ASSERT_TRUE(AppCore::Startup());
    AppCore::LoadSettings();
    EXPECT_TRUE(SerialPort().IsOpen());
    // The main window's build asks for the update check and the tide.
    const auto& startOnlineRequests = CurrentAppCoreHooks().online.startOnlineRequests;
    ASSERT_TRUE(startOnlineRequests);
    startOnlineRequests();

    // The chart paint's report of the shown area, as the main window would give it.
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    DefaultProjection().Forward(121.9, 30.9, x1, y1);
    DefaultProjection().Forward(122.1, 31.1, x2, y2);
    const auto& showArea = CurrentAppCoreHooks().network.showPositionServiceArea;
    ASSERT_TRUE(showArea);
    showArea(50000.0, DoubleRect{x1, y1, x2, y2});

    // The own ship from the serial GPS, the targets from the AIS sentences and from the AIS server.
    OwnShipState& own = OwnShipState::Instance();
    TargetTable& table = TargetTable::Instance();
    const auto ownFix = [&] {
        std::lock_guard<std::mutex> lock(own.Mutex());
        return own.sourceMode.load() == SourceMode::OwnGps && own.ownShip.HasValidPosition();
    };
    const auto hasTarget = [&](uint32_t mmsi) {
        std::lock_guard<std::mutex> lock(table.Mutex());
        const ShipRecord* record = table.Find(mmsi);
        return record != nullptr && record->HasValidPosition();
    };
    EXPECT_TRUE(TickUntil(ownFix));
    EXPECT_TRUE(TickUntil([&] { return hasTarget(kCrosser) && hasTarget(kSouthbound); }));
    EXPECT_TRUE(TickUntil([&] { return hasTarget(kServerTarget); })) << ais.Requests().size() << " AIS requests";

    // The crossing target raises the collision alarm; the one running away does not.
    EXPECT_TRUE(TickUntil([&] {
        std::lock_guard<std::mutex> lock(own.Mutex());
        return own.collisionAlarm != 0;
    }));
    {
        std::lock_guard<std::mutex> lock(table.Mutex());
        ASSERT_NE(table.Find(kCrosser), nullptr);
        EXPECT_EQ(table.Find(kCrosser)->alarm, 1);
        ASSERT_NE(table.Find(kSouthbound), nullptr);
        EXPECT_EQ(table.Find(kSouthbound)->alarm, 0);
    }

    // The cloud space's files arrive in "data" (the chart set asks for its tables); the ship particulars blocks
    // reach the ship database.
    const std::string data = work + "/data/";
    EXPECT_TRUE(TickUntil([&] { return fs::exists(data + "global.smc") && fs::exists(data + "global.ftb"); }));
    EXPECT_TRUE(TickUntil([&] {
        ShipDatabase db;
        std::string name;
        std::string callSign;
        return db.Open(ShipDatabasePath(), false) && db.Lookup(kBlockShip, name, callSign) && name == "BLOCK SHIP";
    }));

    // The list sync found files to fetch; the update check found this version; the day's tide was cached.
    EXPECT_TRUE(TickUntil([&] { return toasted(CoreToast::DataChanged); }));
    EXPECT_TRUE(TickUntil([&] { return toasted(PPU::kUpdateUpToDateText); }));
    EXPECT_TRUE(TickUntil([] { return KeyValueTable::Settings().Get(PPU::kTodayTideDataKey) == kTideAnswer; }));

    // The configuration named the AIS server: the client was moved to it.
    EXPECT_EQ(endpoints.AisServiceEndpoint(), (Endpoint{"127.0.0.1", ais.Port()}));

    // A plan pushed on the space's channel arrives.
    ASSERT_TRUE(TickUntil([&] { return redis.SubscribedConnections(kSpace) == 1; }));
    redis.Set(kSpace,
              R"({"formatVersion":"1.2","spaceName":"harbour","items":[{"mmsi":413000001,"nameEN":"CROSSER"}]})");
    redis.Publish(kSpace, "AddOrUpdate");
    EXPECT_TRUE(TickUntil([] {
        const PlanList plans = GetPlanList();
        return plans.items.size() == 1 && plans.HasShip(kCrosser);
    }));

    // Shutdown within its bounded waits, with no thread left.
    const auto stopStart = Clock::now();
    AppCore::Shutdown();
    const auto stopTime = Clock::now() - stopStart;
    EXPECT_LT(stopTime, kShutdownLimit);
    RecordProperty("shutdown_ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(stopTime).count()));
    EXPECT_FALSE(SerialPort().IsOpen());
    EXPECT_EQ(NetManager::RunningIoThreads(), 0);
    EXPECT_FALSE(EngineStarted());
    SetToastFunction({});
    SetRootPack(nullptr);
    servers.reset();
    const auto settle = Clock::now() + 5s;
    while (CountThreads() > threadsBefore && Clock::now() < settle) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(CountThreads(), threadsBefore) << ThreadNames();

    // The history day file holds the own track and the targets' tracks.
    std::vector<std::string> days;
    for (const auto& entry : fs::directory_iterator(work + "/hisdb")) {
        if (entry.path().extension() == ".hdb") {
            days.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(days.size(), 1u);
    EXPECT_GT(CountRows(days[0], "own"), 1);
    EXPECT_GT(CountRows(days[0], "oth", "i = " + std::to_string(kCrosser)), 1);
}

}  // namespace
}  // namespace Velkor
