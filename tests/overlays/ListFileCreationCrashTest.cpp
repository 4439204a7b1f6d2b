// The first start of a new installation makes the user's list files: "usermark.lst", "localRoute.lst" and
// "UserTool.lst". A process killed at a random moment while it makes one must leave either no file (made at the
// next start) or the whole one, with every layer and field; and after the next start the file must take a save.
// The kills are spread over the time a creation takes on this machine, measured first.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "chart/UserListFile.h"
#include "overlays/MeasuringTools.h"
#include "overlays/RouteStore.h"
#include "overlays/UserMarkListStore.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// Kills per kind of file: a few hundred in all, a few seconds each kind under the sanitizers.
constexpr int kCreationKills = 120;
// Creations timed before the kills, per kind.
constexpr int kTimedCreations = 5;

// One kind of list file: its name, the store's start (which makes the file when it is missing), a save through the
// store as the next start would do it, and whether a file on disk has its whole layout.
struct ListFileKind {
    const char* fileName;
    std::function<void(const std::string& path)> start;
    std::function<bool(const std::string& path)> startAndSave;
    std::function<bool(const std::string& path)> hasWholeLayout;
};

bool IsWholeListFile(const std::string& path)
{
    UserListFile file;
    return file.Open(path) && file.IsIntact(true);
}

bool IsWholeToolFile(const std::string& path)
{
    DataSource file;
    if (!file.Open(path) || !file.IsIntact(true)) {
        return false;
    }
    for (const std::string_view layer : {kBearingLineLayer, kRangeMarkerLayer}) {
        if (file.FindLayer(layer) == nullptr || file.FindLayer(layer)->Fields() == nullptr) {
            return false;
        }
    }
    return true;
}

// The tool lists start empty, unloaded and over the path.
void ResetTools(const std::string& path)
{
    EBLs::Instance().Clear();
    FRMs::Instance().Clear();
    SetToolFilePath(path);
}

std::vector<ListFileKind> Kinds()
{
    return {
        {"usermark.lst",
         [](const std::string& path) {
             UserMarkListStore store([path] { return path; });
             store.OpenFile(true);
         },
         [](const std::string& path) {
             UserMarkListStore store([path] { return path; });
             store.OpenFile(true);
             UserMark mark;
             mark.prim = 1;
             mark.markName = "saved";
             mark.points = {{100, 200}};
             return store.AddMark(mark, "默认符号") > 0;
         },
         &IsWholeListFile},
        {"localRoute.lst", [](const std::string& path) { RouteStore().LoadLocalRoutes(path); },
         [](const std::string& path) {
             RouteStore store;
             return store.LoadLocalRoutes(path) && store.CreateRoute("saved") > 0;
         },
         &IsWholeListFile},
        {"UserTool.lst",
         [](const std::string& path) {
             ResetTools(path);
             EBLs::Instance().OpenToolFile(true);
         },
         [](const std::string& path) {
             ResetTools(path);
             return EBLs::Instance().OpenToolFile(true) && FRMs::Instance().Load() && EBLs::Instance().AddEbl() > 0 &&
                    FRMs::Instance().AddFrm(3, 0.5f) > 0;
         },
         &IsWholeToolFile},
    };
}

// The child: reports that it is about to make the file, makes it, then waits to be killed.
[[noreturn]] void MakeListFile(const ListFileKind& kind, const std::string& path, int reportFd)
{
    const char starting = 1;
    if (write(reportFd, &starting, 1) != 1) {
        _exit(5);
    }
    kind.start(path);
    for (;;) {
        pause();
    }
}

// The median time one start takes to make the file in a fresh folder.
std::chrono::microseconds TimeCreation(const ListFileKind& kind)
{
    std::vector<std::chrono::microseconds> times;
    for (int i = 0; i < kTimedCreations; ++i) {
        TestSupport::TempDir folder;
        const std::string path = folder.Join(kind.fileName);
        const auto begin = std::chrono::steady_clock::now();
        kind.start(path);
        times.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin));
    }
    std::sort(times.begin(), times.end());
    return std::max(times[times.size() / 2], std::chrono::microseconds(100));
}

// The names in the folder other than the file itself: leftovers of a creation.
std::vector<std::string> OtherNames(const std::string& folder, const std::string& fileName)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != fileName) {
            names.push_back(name);
        }
    }
    return names;
}

class ListFileCreationCrashTest : public ::testing::Test {
protected:
    ~ListFileCreationCrashTest() override
    {
        EBLs::Instance().Clear();
        FRMs::Instance().Clear();
        SetToolFilePath({});
    }
};

TEST_F(ListFileCreationCrashTest, AKillDuringTheFirstCreationLeavesNoFileOrAWholeOneThatTakesASave)
{
    std::mt19937 random(20261214);
    for (const ListFileKind& kind : Kinds()) {
        SCOPED_TRACE(kind.fileName);
        const std::chrono::microseconds creation = TimeCreation(kind);
        // Up to a quarter more than a creation takes, so that some kills land after it.
        std::uniform_int_distribution<int64_t> delayUs(0, creation.count() + creation.count() / 4);
        int absent = 0;
        int whole = 0;
        for (int run = 0; run < kCreationKills; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            TestSupport::TempDir folder;
            const std::string path = folder.Join(kind.fileName);
            const TestSupport::KilledWriterRun writer =
                TestSupport::RunWriterUntilKilled([&](int reportFd) { MakeListFile(kind, path, reportFd); }, 1,
                                                  std::chrono::microseconds(delayUs(random)));
            ASSERT_TRUE(writer.started);
            ASSERT_TRUE(writer.reportedInTime) << "the writer did not start";
            ASSERT_TRUE(writer.reaped);
            ASSERT_TRUE(WIFSIGNALED(writer.status)) << "the writer stopped by itself, status " << writer.status;

            // No file, or the whole one: a file of 0 bytes or without a layer refuses every save.
            const ListFileError presence = ListFilePresence(path);
            if (presence == ListFileError::Missing) {
                ++absent;
            } else {
                ASSERT_EQ(presence, ListFileError::None) << "the kill left " << ListFileErrorText(presence);
                ASSERT_TRUE(kind.hasWholeLayout(path)) << "the kill left a file without its whole layout";
                ++whole;
            }
            // The next start makes the file where it is missing; either way it takes a save, and nothing of the
            // killed creation is left beside it.
            ASSERT_TRUE(kind.startAndSave(path)) << "the file refuses a save";
            EXPECT_TRUE(kind.hasWholeLayout(path));
            EXPECT_EQ(OtherNames(folder.Path(), kind.fileName), std::vector<std::string>{});
        }
        RecordProperty(std::string(kind.fileName) + " absent", absent);
        RecordProperty(std::string(kind.fileName) + " whole", whole);
        // The kills were spread over the creation: some landed before the file was in place, some after.
        EXPECT_GT(absent, 0);
        EXPECT_GT(whole, 0);
    }
}

}  // namespace
}  // namespace Velkor
