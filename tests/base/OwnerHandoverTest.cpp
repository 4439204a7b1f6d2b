// What the program makes as root in a folder of another user's is that user's: every maker of folders and files of
// base/ run as root in such a folder (a table), nothing that stood there before handed over, a link never followed,
// a hand-over that fails said and the file made all the same, and a process that is not root keeping what it makes.
// The tests run where the tests run as root and skip, saying so, where they do not.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/SqliteBase.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/FolderOfAnotherUser.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::AnotherUsersOwner;
using TestSupport::EntriesNotOfAnotherUser;
using TestSupport::FolderOfAnotherUser;
using TestSupport::kNoFolderOfAnotherUser;
using TestSupport::OwnerOf;
using TestSupport::TempDir;

// The lines said of hand-overs that failed, while it lives.
class RecordedHandoverLines {
public:
    RecordedHandoverLines()
    {
        SetOwnerHandoverReporter([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~RecordedHandoverLines() { SetOwnerHandoverReporter({}); }
    RecordedHandoverLines(const RecordedHandoverLines&) = delete;
    RecordedHandoverLines& operator=(const RecordedHandoverLines&) = delete;

    std::vector<std::string> lines;
};

// A maker of base/ run in a folder (with a trailing separator): true when it made what it makes, and the names it
// made there (relative to the folder).
struct Maker {
    const char* name;
    std::function<bool(const std::string& folder)> make;
    std::vector<std::string> made;
};

std::vector<Maker> Makers()
{
    return {
        {"MakeNewFolder", [](const std::string& folder) { return MakeNewFolder(folder + "hisdb"); }, {"hisdb"}},
        {"MakeMissingFolders",
         [](const std::string& folder) { return MakeMissingFolders(folder + "Velkor.Pilot/data"); },
         {"Velkor.Pilot", "Velkor.Pilot/data"}},
        {"MakeNewFile",
         [](const std::string& folder) {
             const int descriptor = MakeNewFile(folder + "Helmward - Corvane.lock", O_RDWR);
             return descriptor >= 0 && ::close(descriptor) == 0;
         },
         {"Helmward - Corvane.lock"}},
        {"WriteFileReplacing",
         [](const std::string& folder) { return WriteFileReplacing(folder + "20261216.hdb.txt", "[]"); },
         {"20261216.hdb.txt"}},
        // A building file published at its path, as a day file or a list file is made.
        {"BuildingFile",
         [](const std::string& folder) {
             BuildingFile building;
             return building.Make(folder + "usermark.lst", ".new") &&
                    PublishFile(building.Path(), folder + "usermark.lst", PublishMode::KeepContent);
         },
         {"usermark.lst"}},
        // A database SQLite opens where none was, written in a transaction (its journal made and removed).
        {"SqliteBase::Open",
         [](const std::string& folder) {
             SqliteBase database;
             return database.Open(folder + "cache.db") && database.Exec("CREATE TABLE t(a)") &&
                    database.Exec("INSERT INTO t VALUES (1)");
         },
         {"cache.db"}},
        {"KeyValueTable",
         [](const std::string& folder) {
             KeyValueTable store;
             return store.OpenFile(folder + ".velkor.cfg", "config") && store.Set("ScreenSize", "15");
         },
         {".velkor.cfg"}},
    };
}

TEST(OwnerHandover, WhatRootMakesInAnotherUsersFolderIsThatUsers)
{
    TempDir temp;
    if (!FolderOfAnotherUser(temp.Join("probe")).Made()) {
        GTEST_SKIP() << kNoFolderOfAnotherUser;
    }
    RecordedHandoverLines said;
    int index = 0;
    for (const Maker& maker : Makers()) {
        SCOPED_TRACE(maker.name);
        const FolderOfAnotherUser folder(temp.Join("pilot-" + std::to_string(index++)));
        ASSERT_TRUE(folder.Made());
        ASSERT_TRUE(maker.make(folder.Path()));
        for (const std::string& name : maker.made) {
            EXPECT_EQ(OwnerOf(folder.Join(name)), AnotherUsersOwner()) << name;
        }
        // Nothing else either: no temporary, journal or building file left root's.
        EXPECT_EQ(EntriesNotOfAnotherUser(folder.Path()), std::vector<std::string>());
    }
    EXPECT_EQ(said.lines, std::vector<std::string>());
}

TEST(OwnerHandover, WhatRootMakesInItsOwnFolderStaysRoots)
{
    TempDir temp;
    if (::geteuid() != 0) {
        GTEST_SKIP() << "what root makes in a folder of its own is looked at here, and this process is not root";
    }
    int index = 0;
    for (const Maker& maker : Makers()) {
        SCOPED_TRACE(maker.name);
        const std::string folder = temp.MakeDir("root-" + std::to_string(index++)) + "/";
        ASSERT_TRUE(maker.make(folder));
        for (const std::string& name : maker.made) {
            EXPECT_EQ(OwnerOf(folder + name), "0:0") << name;
        }
    }
}

TEST(OwnerHandover, WhatStoodInTheFolderBeforeIsNeverHandedOver)
{
    TempDir temp;
    const FolderOfAnotherUser folder(temp.Join("pilot"));
    if (!folder.Made()) {
        GTEST_SKIP() << kNoFolderOfAnotherUser;
    }
    // Root's settings store and working folder, made there before (by a version that gave nothing away).
    ASSERT_EQ(::mkdir(folder.Join("Velkor.Pilot").c_str(), 0755), 0);
    {
        KeyValueTable store;
        const int descriptor = ::open(folder.Join(".velkor.cfg").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(descriptor, 0);
        ::close(descriptor);
        ASSERT_TRUE(store.OpenFile(folder.Join(".velkor.cfg"), "config"));
        ASSERT_TRUE(store.Set("ScreenSize", "15"));
    }
    ASSERT_TRUE(MakeMissingFolders(folder.Join("Velkor.Pilot/data")));
    EXPECT_FALSE(MakeNewFolder(folder.Join("Velkor.Pilot")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(MakeNewFile(folder.Join(".velkor.cfg"), O_RDWR), -1);
    EXPECT_EQ(errno, EEXIST);

    EXPECT_EQ(OwnerOf(folder.Join("Velkor.Pilot")), "0:0");
    EXPECT_EQ(OwnerOf(folder.Join(".velkor.cfg")), "0:0");
    // Only the folder made below it is the user's.
    EXPECT_EQ(OwnerOf(folder.Join("Velkor.Pilot/data")), "0:0") << "made in root's folder, it stays root's";
}

TEST(OwnerHandover, ANamedEntryIsHandedOverItselfAndOnlyWhenItIsRootsWithOneName)
{
    TempDir temp;
    const FolderOfAnotherUser folder(temp.Join("pilot"));
    if (!folder.Made()) {
        GTEST_SKIP() << kNoFolderOfAnotherUser;
    }
    const std::string outside = temp.WriteFile("root-only", "root's");
    ASSERT_EQ(::symlink(outside.c_str(), folder.Join("link").c_str()), 0);
    ASSERT_EQ(::link(outside.c_str(), folder.Join("second-name").c_str()), 0);
    const int folderFd = ::open(folder.Path().c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(folderFd, 0);

    RecordedHandoverLines said;
    // The link itself goes to the user; what it leads to stays root's.
    EXPECT_EQ(GiveToFolderOwner(folderFd, "link"), OwnerHandover::Given);
    EXPECT_EQ(OwnerOf(folder.Join("link")), AnotherUsersOwner());
    // A file with a name elsewhere is not this folder's to give away.
    EXPECT_EQ(GiveToFolderOwner(folderFd, "second-name"), OwnerHandover::Failed);
    EXPECT_EQ(OwnerOf(outside), "0:0");
    ASSERT_EQ(said.lines.size(), 1u);
    EXPECT_NE(said.lines[0].find("second-name"), std::string::npos) << said.lines[0];
    EXPECT_NE(said.lines[0].find("more than one name"), std::string::npos) << said.lines[0];
    // One that is the user's already stays so, and nothing is said of it.
    EXPECT_EQ(GiveToFolderOwner(folderFd, "link"), OwnerHandover::Given);
    EXPECT_EQ(said.lines.size(), 1u);
    // The path form finds the folder itself.
    const int descriptor = ::open(folder.Join("by-path").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    EXPECT_EQ(GiveToFolderOwner(folder.Join("by-path")), OwnerHandover::Given);
    EXPECT_EQ(OwnerOf(folder.Join("by-path")), AnotherUsersOwner());
    ::close(folderFd);
}

// The child's statuses in the test below.
constexpr int kMadeAndSaid = 0;
constexpr int kNotMade = 1;
constexpr int kNotSaid = 2;
constexpr int kCannotDropChown = 3;

TEST(OwnerHandover, AHandoverThatFailsIsSaidAndTheFileIsMadeAllTheSame)
{
    TempDir temp;
    const FolderOfAnotherUser folder(temp.Join("pilot"));
    if (!folder.Made()) {
        GTEST_SKIP() << kNoFolderOfAnotherUser;
    }
    const std::string path = folder.Join(".velkor.cfg");
    // Root without the right to change owners (as in a container that takes it away).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) {
            ::_exit(kCannotDropChown);
        }
        data[0].effective &= ~(1u << CAP_CHOWN);
        if (::syscall(SYS_capset, &header, data) != 0) {
            ::_exit(kCannotDropChown);
        }
        std::string said;
        SetOwnerHandoverReporter([&said](std::string_view line) { said += std::string(line) + "\n"; });
        KeyValueTable store;
        const bool made = store.OpenFile(path, "config") && store.Set("ScreenSize", "15");
        ::_exit(!made                                                                  ? kNotMade
                : said.find(path) != std::string::npos &&
                        said.find("cannot be given to that user") != std::string::npos ? kMadeAndSaid
                                                                                       : kNotSaid);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotDropChown) {
        GTEST_SKIP() << "the right to change owners cannot be given up here";
    }
    EXPECT_EQ(WEXITSTATUS(status), kMadeAndSaid);
    EXPECT_EQ(OwnerOf(path), "0:0");
}

TEST(OwnerHandover, AProcessThatIsNotRootKeepsWhatItMakes)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir temp(reachable);
    // A folder of root's that every user may write, as a shared temporary folder is.
    const std::string shared = temp.MakeDir("shared");
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string path = shared + "/made";
    const int result = TestSupport::RunAsAnotherUser([&path] {
        int lines = 0;
        SetOwnerHandoverReporter([&lines](std::string_view) { ++lines; });
        const int descriptor = MakeNewFile(path, O_WRONLY);
        if (descriptor < 0) {
            return 1;
        }
        ::close(descriptor);
        return GiveToFolderOwner(path) == OwnerHandover::NotNeeded && lines == 0 ? 0 : 2;
    });
    if (result == TestSupport::kCannotBecomeAnotherUser) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(OwnerOf(path), AnotherUsersOwner());
}

}  // namespace
}  // namespace Velkor
