// The first start of a new installation makes the user's list files: "usermark.lst", "localRoute.lst" and
// "UserTool.lst". A process killed at a random moment while it makes one must leave either no file (made at the
// next start) or the whole one, with every layer and field; and after the next start the file must take a save.
// The kills are spread over the time a creation takes on this machine, as the killed processes themselves measure it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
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
#include "tests/support/MemoryTempFolder.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// Kills per kind of file: a few hundred in all, a few seconds each kind under the sanitizers.
constexpr int kCreationKills = 100;
// At most this many more kills per kind, where the spread ones all landed on one side of the file's publication.
constexpr int kExtraKills = 12;
// The latest of those kills, in microseconds: far past any creation.
constexpr int64_t kLatestKillUs = 2'000'000;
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

// What the child reports: that it is about to make the file (phase 0), then that it has made it and how long that
// took (phase 1).
struct CreationReport {
    int32_t phase;
    int32_t micros;
};

// The child: reports that it is about to make the file, makes it, reports the time it took, then waits to be killed.
[[noreturn]] void MakeListFile(const ListFileKind& kind, const std::string& path, int reportFd)
{
    const CreationReport starting{0, 0};
    if (write(reportFd, &starting, sizeof starting) != static_cast<ssize_t>(sizeof starting)) {
        _exit(5);
    }
    const auto begin = std::chrono::steady_clock::now();
    kind.start(path);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    const CreationReport made{1, static_cast<int32_t>(std::min<int64_t>(took.count(), INT32_MAX))};
    if (write(reportFd, &made, sizeof made) != static_cast<ssize_t>(sizeof made)) {
        _exit(6);
    }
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

    // A kill is no power cut: the files may live in memory, where the syncs of each creation cost nothing.
    TestSupport::ScopedMemoryTempFolder memory;
};

TEST_F(ListFileCreationCrashTest, AKillDuringTheFirstCreationLeavesNoFileOrAWholeOneThatTakesASave)
{
    std::mt19937 random(20261214);
    for (const ListFileKind& kind : Kinds()) {
        SCOPED_TRACE(kind.fileName);
        // The kills are spread up to half again the time a creation takes in a killed child, which copies its
        // memory on first touch and may run slower than this process: measured here first, then taken from what
        // the children that finished reported.
        int64_t creationUs = TimeCreation(kind).count();
        std::vector<int64_t> childTimes;
        int absent = 0;
        int whole = 0;
        // One creation killed after the delay, and what it left checked.
        const auto killOnce = [&](int64_t delay) {
            TestSupport::TempDir folder;
            const std::string path = folder.Join(kind.fileName);
            const TestSupport::KilledWriterRun writer =
                TestSupport::RunWriterUntilKilled([&](int reportFd) { MakeListFile(kind, path, reportFd); },
                                                  sizeof(CreationReport), std::chrono::microseconds(delay));
            ASSERT_TRUE(writer.started);
            ASSERT_TRUE(writer.reportedInTime) << "the writer did not start";
            ASSERT_TRUE(writer.reaped);
            ASSERT_TRUE(WIFSIGNALED(writer.status)) << "the writer stopped by itself, status " << writer.status;
            const std::vector<CreationReport> reports = writer.Records<CreationReport>();
            if (reports.size() >= 2 && reports[1].phase == 1) {
                childTimes.push_back(std::max<int64_t>(reports[1].micros, 100));
                std::vector<int64_t> sorted = childTimes;
                std::sort(sorted.begin(), sorted.end());
                creationUs = sorted[sorted.size() / 2];
            }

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
        };
        for (int run = 0; run < kCreationKills; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            std::uniform_int_distribution<int64_t> delayUs(0, creationUs + creationUs / 2);
            killOnce(delayUs(random));
            if (HasFatalFailure()) {
                return;
            }
        }
        // On a loaded machine a creation can take far longer than measured, so that every kill landed before the
        // file was in place (or, rarely, none did): a few more kills, later and later or at once, show both ends.
        for (int extra = 0; whole == 0 && extra < kExtraKills && !HasFatalFailure(); ++extra) {
            SCOPED_TRACE("late kill " + std::to_string(extra));
            killOnce(std::min<int64_t>((creationUs + creationUs / 2) << (extra + 1), kLatestKillUs));
        }
        for (int extra = 0; absent == 0 && extra < kExtraKills && !HasFatalFailure(); ++extra) {
            SCOPED_TRACE("early kill " + std::to_string(extra));
            killOnce(0);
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
