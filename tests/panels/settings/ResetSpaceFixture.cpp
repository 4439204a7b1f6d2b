#include "tests/panels/settings/ResetSpaceFixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "net/SpaceManager.h"
#include "net/TaskManager.h"
#include "overlays/RouteStore.h"
#include "panels/settings/SpaceActions.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/writers/RouteListWriter.h"

namespace Velkor::SettingsTesting {

namespace {

// A download of the space that runs until it is let go.
class HeldStorageTask : public AsyncTask {
public:
    explicit HeldStorageTask(std::atomic<bool>& release) : release_(release) {}
    int32_t TypeId() const override { return kStorageDownloadTaskType; }
    void Run() override
    {
        while (!release_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    std::atomic<bool>& release_;
};

}  // namespace

struct ResetSpaceFixture::Parts {
    explicit Parts(const std::string& folder) : data(folder + "/data/"), userdb(folder + "/userdb/") {}
    std::string data;
    std::string userdb;
    std::atomic<bool> release{false};
    TaskManager tasks;
    SpaceManager space{tasks, KeyValueTable::Settings()};
};

ResetSpaceFixture::ResetSpaceFixture(const std::string& workingFolder)
    : parts_(std::make_unique<Parts>(workingFolder))
{
    std::filesystem::create_directories(parts_->data);
    std::filesystem::create_directories(parts_->userdb);
    std::ofstream(parts_->data + "chart.znc") << "cell";
    std::ofstream(parts_->userdb + "localRoute.lst") << "own";
    const std::string routes = workingFolder + "/route.lst";
    EXPECT_TRUE(Writers::WriteRouteList(
        routes, {Writers::RouteListRow{
                    1, "共享一",
                    Writers::PackRouteGeometry(TestSupport::RouteCentimetres({{30.0, 122.0}, {30.05, 122.05}})),
                    Writers::RouteDocumentOfNames({"WP1", "WP2"})}}));
    SharedRoutes().Clear();
    SharedRoutes().LoadFile(routes);
    parts_->space.dataFolder = parts_->data;
    SettingsSpaceManager() = [this] { return &parts_->space; };
}

ResetSpaceFixture::~ResetSpaceFixture()
{
    SettingsSpaceManager() = nullptr;
    SharedRoutes().Clear();
    parts_->release = true;
    parts_->tasks.Shutdown();
}

void ResetSpaceFixture::HoldTask()
{
    parts_->tasks.Submit(new HeldStorageTask(parts_->release));
    while (parts_->tasks.RunningCount() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ResetSpaceFixture::ReleaseTask()
{
    parts_->release = true;
    while (!parts_->tasks.IsIdle()) {
        parts_->tasks.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool ResetSpaceFixture::DataFileExists() const
{
    return FileExists(parts_->data + "chart.znc");
}

bool ResetSpaceFixture::UserFileExists() const
{
    return FileExists(parts_->userdb + "localRoute.lst");
}

size_t ResetSpaceFixture::SharedRouteCount() const
{
    return SharedRoutes().RouteNames().size();
}

std::string ResetSpaceFixture::StoredFileList() const
{
    bool found = false;
    std::string value = KeyValueTable::Settings().Get(kFileListKey, &found);
    return found ? value : std::string("<absent>");
}

}  // namespace Velkor::SettingsTesting
