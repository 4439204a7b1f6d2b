/*
 * Builds a small cloud space on disk and in the process-wide stores, so that a test can tell from
 * what is left whether a reset did its work. The constructor writes two local files and three
 * one-row lists, loads the lists and installs a getter for its own space manager. The count and
 * existence methods read the same files and stores back. HoldTask and the destructor share one
 * atomic flag with the held task, whose loop ends once ReleaseTask or the destructor sets it.
 */
#include "tests/panels/settings/ResetSpaceFixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "net/SpaceManager.h"
#include "net/TaskManager.h"
#include "overlays/CorrectionStore.h"
#include "overlays/NoticeStore.h"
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
    // Refers to the flag in Parts, so the task must have left Run before Parts is destroyed.
    std::atomic<bool>& release_;
};

}  // namespace

// Members are destroyed in reverse order: the space manager goes before the task manager it was
// built on, and the flag outlives both. Moving the flag below the task manager would end it while
// a worker could still read it.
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
    // A notice and a correction at one point.
    Writers::RouteListRow point;
    point.order = 1;
    point.prim = 1;
    point.name = "Buoy";
    point.geometry = Writers::PackRouteGeometry(TestSupport::RouteCentimetres({{30.0, 122.0}}));
    point.json = "{}";
    const std::string notices = workingFolder + "/announce.lst";
    const std::string corrections = workingFolder + "/correct.lst";
    EXPECT_TRUE(Writers::WriteRouteList(notices, {point}));
    EXPECT_TRUE(Writers::WriteRouteList(corrections, {point}));
    TheNoticeStore().Load(notices);
    TheCorrectionStore().Load(corrections);
    parts_->space.dataFolder = parts_->data;
    // The getter captures this, so it must not outlive the fixture; the destructor empties it
    // before anything else.
    SettingsSpaceManager() = [this] { return &parts_->space; };
}

ResetSpaceFixture::~ResetSpaceFixture()
{
    SettingsSpaceManager() = nullptr;
    SharedRoutes().Clear();
    TheNoticeStore().Clear();
    TheCorrectionStore().Clear();
    // Set before Shutdown, because a task still held has no other way out of its loop.
    parts_->release = true;
    parts_->tasks.Shutdown();
}

void ResetSpaceFixture::HoldTask()
{
    parts_->tasks.Submit(new HeldStorageTask(parts_->release));
    // There is no time limit: a task that never starts keeps the test waiting here.
    while (parts_->tasks.RunningCount() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ResetSpaceFixture::ReleaseTask()
{
    parts_->release = true;
    // Idleness is checked before the poll, so a manager with nothing left returns at once without
    // one.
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

size_t ResetSpaceFixture::NoticeCount() const
{
    // The lock lasts until the return value has been computed.
    std::lock_guard<std::mutex> lock(TheNoticeStore().Mutex());
    return TheNoticeStore().CountLocked();
}

size_t ResetSpaceFixture::CorrectionCount() const
{
    std::lock_guard<std::mutex> lock(TheCorrectionStore().Mutex());
    return TheCorrectionStore().CountLocked();
}

std::string ResetSpaceFixture::StoredFileList() const
{
    // Tells a missing key from one stored with empty text, which comes back as it is.
    bool found = false;
    std::string value = KeyValueTable::Settings().Get(kFileListKey, &found);
    return found ? value : std::string("<absent>");
}

}  // namespace Velkor::SettingsTesting
