// Where the per-user lock is looked for and taken: the folders the environment names, the ones made only when tried,
// and the folders another user could spoil, passed over and left as they are.
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/Places.h"
#include "platform/instance/SocketLife.h"
#include "tests/platform/InstanceLockFixtures.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/InstanceLockRecords.h"
#include "tests/support/SocketFile.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace InstanceLockFixtures;

TEST(InstanceLockTest, WhereNoFolderCanHoldTheLockEveryProblemIsKept)
{
    TempDir temp;
    const std::string linked = PrivateFolder(temp, "linked");
    ASSERT_EQ(::symlink(temp.Join("nowhere").c_str(), (linked + "/copy.lock").c_str()), 0);
    FileInstanceLock lock({temp.Join("gone"), linked}, "copy");
    EXPECT_EQ(lock.Create(), InstanceLockResult::Failed);
    EXPECT_FALSE(lock.Held());
    const std::vector<InstanceLockProblem> problems = lock.Problems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].kind, InstanceLockProblem::Kind::FolderMissing);
    EXPECT_EQ(problems[0].path, temp.Join("gone"));
    EXPECT_EQ(problems[1].kind, InstanceLockProblem::Kind::Link);
    EXPECT_EQ(problems[1].path, linked + "/copy.lock");
    EXPECT_EQ(lock.LockFile(), linked + "/copy.lock");
    // A later Create starts again from the first folder.
    ASSERT_EQ(::unlink((linked + "/copy.lock").c_str()), 0);
    EXPECT_EQ(lock.Create(), InstanceLockResult::Owned);
    EXPECT_EQ(lock.Problems().size(), 1u);
}

// Sets the environment's variables for the test's time (unset: null), and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        for (const auto& [name, value] : entries) {
            const char* was = std::getenv(name);
            kept_.emplace_back(name, was != nullptr ? std::optional<std::string>(was) : std::nullopt);
            Set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : kept_) {
            Set(name.c_str(), value ? value->c_str() : nullptr);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Set(const char* name, const char* value)
    {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

// The lock is looked for in the runtime folder when it is set, then in "helmward-<uid>" of the temporary folder, then
// in ".cache/helmward-<host>" of the home folder; asking for the folders makes nothing, and each folder of the user's
// own is made (mode 0700) only when the lock is tried there. A start whose runtime folder serves leaves nothing in the
// temporary folder or the home folder, and nothing of the temporary folder itself is ever used.
TEST(InstanceLockTest, TheLockIsLookedForInTheRuntimeFolderThenInFoldersOfTheUsersOwnMadeOnlyWhenTried)
{
    TempDir temp;
    const std::string temporary = PrivateFolder(temp, "tmp");
    const std::string home = PrivateFolder(temp, "home");
    const std::string runtime = PrivateFolder(temp, "run");
    utsname machine{};
    ASSERT_EQ(::uname(&machine), 0);
    const std::string own = temporary + "/helmward-" + std::to_string(::geteuid());
    const std::string cache = home + "/.cache";
    const std::string inHome = cache + "/helmward-" + machine.nodename;

    {
        // Trailing separators and relative paths as the environment may give them.
        const ScopedEnvironment environment{
            {"TMPDIR", (temporary + "/").c_str()}, {"HOME", (home + "/").c_str()}, {"XDG_RUNTIME_DIR", nullptr}};
        EXPECT_EQ(InstanceFolders(), (std::vector<InstanceFolder>{{own, 1}, {inHome, 2}}));
        const ScopedEnvironment relative{{"XDG_RUNTIME_DIR", "run/user/4242"}};
        EXPECT_EQ(InstanceFolders(), (std::vector<InstanceFolder>{{own, 1}, {inHome, 2}}));
    }
    const ScopedEnvironment environment{
        {"TMPDIR", temporary.c_str()}, {"HOME", home.c_str()}, {"XDG_RUNTIME_DIR", runtime.c_str()}};
    const std::vector<InstanceFolder> folders = InstanceFolders();
    EXPECT_EQ(folders, (std::vector<InstanceFolder>{{runtime, 0}, {own, 1}, {inHome, 2}}));
    EXPECT_EQ(FolderEntries(temporary), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(home), std::vector<std::string>{});

    // The runtime folder serves: nothing is made anywhere else.
    {
        FileInstanceLock lock(folders, "copy");
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_EQ(lock.LockPath(), runtime + "/copy.lock");
        EXPECT_TRUE(lock.Problems().empty());
    }
    EXPECT_EQ(FolderEntries(temporary), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(home), std::vector<std::string>{});

    // The runtime folder gone: "helmward-<uid>" is made, private, and holds the lock.
    ASSERT_EQ(::unlink((runtime + "/copy.lock").c_str()), 0);
    ASSERT_EQ(::rmdir(runtime.c_str()), 0);
    {
        FileInstanceLock lock(folders, "copy");
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_EQ(lock.LockPath(), own + "/copy.lock");
        EXPECT_EQ(ModeAt(own), 0700);
    }
    EXPECT_EQ(FolderEntries(home), std::vector<std::string>{});

    // A link at its place (which anyone may make first in a shared temporary folder) is never followed: the folder in
    // the home folder is made, ".cache" with it, both private, and holds the lock. The temporary folder itself is not
    // used.
    ASSERT_EQ(::unlink((own + "/copy.lock").c_str()), 0);
    ASSERT_EQ(::rmdir(own.c_str()), 0);
    const std::string elsewhere = PrivateFolder(temp, "elsewhere");
    ASSERT_EQ(::symlink(elsewhere.c_str(), own.c_str()), 0);
    {
        FileInstanceLock lock(folders, "copy");
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_EQ(lock.LockPath(), inHome + "/copy.lock");
        EXPECT_EQ(ModeAt(cache), 0700);
        EXPECT_EQ(ModeAt(inHome), 0700);
        ASSERT_EQ(lock.Problems().size(), 2u);
        EXPECT_EQ(lock.Problems()[1].path, own);
        EXPECT_EQ(lock.Problems()[1].kind, InstanceLockProblem::Kind::Link);
    }
    EXPECT_EQ(FolderEntries(temporary), std::vector<std::string>{"helmward-" + std::to_string(::geteuid())});
    EXPECT_EQ(FolderEntries(elsewhere), std::vector<std::string>{});
}

// A folder another user could spoil is passed over, said, and left as it is: one of another user's at the place of
// the user's own folder in the shared temporary folder (a folder, open to all or not, a file, a link, a socket), the
// runtime folder naming another user's folder (as "sudo -E" leaves it; nothing is written into it, also by root), a
// folder of the user's own that others may write (they could remove the held lock file), and a link or a file of the
// user's own at the place.
TEST(InstanceLockTest, AFolderAnotherUserCouldSpoilIsPassedOverAndLeftAsItIs)
{
    using Kind = InstanceLockProblem::Kind;
    const auto asAnotherUser = [](const std::function<int(const std::string&)>& make) {
        return [make](const std::string&, const std::string& place) {
            return TestSupport::RunAsAnotherUser([&] { return make(place); }) == 0;
        };
    };
    const auto ownFolder = [](mode_t mode) {
        return [mode](const std::string&, const std::string& place) {
            return ::mkdir(place.c_str(), 0700) == 0 && ::chmod(place.c_str(), mode) == 0;
        };
    };
    const auto foldersOfAnotherUser = [&](mode_t mode) {
        return asAnotherUser([mode](const std::string& place) {
            return ::mkdir(place.c_str(), 0700) == 0 && ::chmod(place.c_str(), mode) == 0 ? 0 : 1;
        });
    };
    const std::string another = "belongs to another user (uid " + std::to_string(TestSupport::kAnotherUserId) + ")";
    const SpoiledFolder cases[] = {
        {"another user's folder", foldersOfAnotherUser(0700), "", Kind::OtherUsersFile, another},
        {"another user's folder open to all", foldersOfAnotherUser(0777), "", Kind::OtherUsersFile, another},
        {"another user's sticky folder open to all", foldersOfAnotherUser(01777), "", Kind::OtherUsersFile, another},
        {"another user's file",
         asAnotherUser([](const std::string& place) { return WriteFileAt(place, "theirs") ? 0 : 1; }), "",
         Kind::OtherUsersFile, another},
        {"another user's link to a folder of theirs open to all", asAnotherUser([](const std::string& place) {
             const std::string target = place + "-target";
             return ::mkdir(target.c_str(), 0777) == 0 && ::chmod(target.c_str(), 0777) == 0 &&
                            ::symlink(target.c_str(), place.c_str()) == 0
                        ? 0
                        : 1;
         }),
         "", Kind::OtherUsersFile, another},
        {"another user's socket", asAnotherUser([](const std::string& place) { return MakeSocketFile(place) ? 0 : 1; }),
         "", Kind::OtherUsersFile, another},
        {"the user's own folder open to the group", ownFolder(0770), "", Kind::OpenToOthers,
         "can be written by other users (mode 0770)"},
        {"the user's own folder open to all", ownFolder(0777), "", Kind::OpenToOthers,
         "can be written by other users (mode 0777)"},
        {"the user's own sticky folder open to all", ownFolder(01777), "", Kind::OpenToOthers,
         "can be written by other users (mode 1777)"},
        {"the user's own link to a private folder",
         [](const std::string& shared, const std::string& place) {
             const std::string target = shared + "mine";
             return ::mkdir(target.c_str(), 0700) == 0 && ::symlink(target.c_str(), place.c_str()) == 0;
         },
         "", Kind::Link, "is a symbolic link"},
        {"the user's own file",
         [](const std::string& shared, const std::string& place) { return WriteFileAt(place, "mine"); }, "",
         Kind::NotAFolder, "is not a folder"},
    };
    std::vector<std::string> skipped;
    for (const int make : {0, 1}) {
        for (const SpoiledFolder& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (make != 0 ? ", the folder made when missing" : ", the runtime folder"));
            if (!CheckPassedOver(c, make)) {
                skipped.emplace_back(c.name);
            }
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (" << TestSupport::kNoAnotherUser << ", or "
                     << TestSupport::kNoFolderOtherUsersCanReach << ")";
    }
}

// The folders a place may make are made, and judged, only in folders of the user's own reached without following a
// link: a home folder of another user's (as "sudo -E" leaves the user's to root), a ".cache" of another user's, or a
// link at ".cache" or at the lock's folder (to a folder only the running user may write, a place someone else chose),
// and a temporary folder of another user's, are passed over, said, and nothing is made or changed in any; the lock is
// taken in the next folder, a folder of the running user's own.
TEST(InstanceLockTest, NothingIsMadeInAFolderOfAnotherUsersOrThroughALink)
{
    using Kind = InstanceLockProblem::Kind;
    const std::string another = "belongs to another user (uid " + std::to_string(TestSupport::kAnotherUserId) + ")";
    struct Case {
        const char* name;
        // Makes what stands in the folder that plays the home (or the temporary) folder; false when this process
        // cannot.
        std::function<bool(const std::string& base, const std::string& elsewhere)> arrange;
        // The folders made below it: 2 for the home folder's, 1 for the temporary folder's.
        int levels;
        // The problem's path below the folder ("" for the folder itself).
        std::string problemPath;
        Kind kind;
        std::string reason;
    };
    const Case cases[] = {
        {"a home folder of another user's", [](const std::string& base, const std::string&) { return GiveAway(base); },
         2, "", Kind::OtherUsersFile, another},
        {"a home folder of another user's, with its .cache",
         [](const std::string& base, const std::string&) {
             return ::mkdir((base + "/.cache").c_str(), 0755) == 0 && GiveAway(base + "/.cache") && GiveAway(base);
         },
         2, "", Kind::OtherUsersFile, another},
        {"a .cache of another user's",
         [](const std::string& base, const std::string&) {
             return ::mkdir((base + "/.cache").c_str(), 0777) == 0 && ::chmod((base + "/.cache").c_str(), 0777) == 0 &&
                    GiveAway(base + "/.cache");
         },
         2, ".cache", Kind::OtherUsersFile, another},
        {"a .cache that is a link to a folder only the running user may write",
         [](const std::string& base, const std::string& elsewhere) {
             return ::symlink(elsewhere.c_str(), (base + "/.cache").c_str()) == 0;
         },
         2, ".cache", Kind::Link, "is a symbolic link"},
        {"a link at the lock's folder",
         [](const std::string& base, const std::string& elsewhere) {
             return ::mkdir((base + "/.cache").c_str(), 0700) == 0 &&
                    ::symlink(elsewhere.c_str(), (base + "/.cache/helmward-bridge").c_str()) == 0;
         },
         2, ".cache/helmward-bridge", Kind::Link, "is a symbolic link"},
        {"a temporary folder of another user's open to all",
         [](const std::string& base, const std::string&) {
             return ::chmod(base.c_str(), 01777) == 0 && GiveAway(base);
         },
         1, "", Kind::OtherUsersFile, another},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string base = PrivateFolder(temp, "base");
        // Where a link points: a folder that only the running user may write.
        const std::string elsewhere = temp.MakeDir("elsewhere");
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
        if (!c.arrange(base, elsewhere)) {
            skipped.emplace_back(c.name);
            continue;
        }
        const std::string fallback = PrivateFolder(temp, "fallback");
        const std::string place = base + (c.levels == 2 ? "/.cache/helmward-bridge" : "/helmward-1000");
        const auto before = TreeSnapshotOf(base);
        const auto elsewhereBefore = TreeSnapshotOf(elsewhere);
        FileInstanceLock lock({{place, c.levels}, {fallback, 0}}, "copy");
        EXPECT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_EQ(lock.LockPath(), fallback + "/copy.lock");
        const std::vector<InstanceLockProblem> problems = lock.Problems();
        EXPECT_EQ(problems.size(), 1u);
        if (!problems.empty()) {
            EXPECT_EQ(problems[0].path, c.problemPath.empty() ? base : base + "/" + c.problemPath);
            EXPECT_EQ(problems[0].kind, c.kind);
            EXPECT_EQ(problems[0].reason, c.reason);
        }
        EXPECT_EQ(TreeSnapshotOf(base), before);
        EXPECT_EQ(TreeSnapshotOf(elsewhere), elsewhereBefore);
        // A second start looks there too, and makes nothing either.
        FileInstanceLock second({{place, c.levels}, {fallback, 0}}, "copy");
        EXPECT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
        EXPECT_EQ(TreeSnapshotOf(base), before);
        EXPECT_EQ(TreeSnapshotOf(elsewhere), elsewhereBefore);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (only root can give a folder to another user)";
    }
}

// Where $HOME is not set, or names no folder of the user's own (as "sudo -E" leaves the user's to root), the home
// folder of the user database is listed after it, so that a run as root keeps a lock of its own; a $HOME of the
// user's own is the only home folder listed.
TEST(InstanceLockTest, TheUserDatabasesHomeFolderFollowsAHomeThatIsNotTheUsersOwn)
{
    TempDir temp;
    const std::string temporary = PrivateFolder(temp, "tmp");
    const std::string own = PrivateFolder(temp, "own");
    // Another user's: given away where this process can (as root); else the root folder, root's.
    const std::string theirs = PrivateFolder(temp, "theirs");
    const std::string notOwn = GiveAway(theirs) ? theirs : (::geteuid() != 0 ? std::string("/") : std::string());
    if (notOwn.empty()) {
        GTEST_SKIP() << "no home folder of another user's to name";
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    ASSERT_EQ(::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found), 0);
    ASSERT_NE(found, nullptr);
    const std::string database = found->pw_dir;
    utsname machine{};
    ASSERT_EQ(::uname(&machine), 0);
    const std::string inHome = std::string("/.cache/helmward-") + machine.nodename;
    const std::string inTemporary = temporary + "/helmward-" + std::to_string(::geteuid());
    struct Case {
        const char* name;
        const char* home;
        std::vector<InstanceFolder> folders;
    };
    const Case cases[] = {
        {"$HOME of the user's own", own.c_str(), {{inTemporary, 1}, {own + inHome, 2}}},
        {"$HOME of another user's",
         notOwn.c_str(),
         {{inTemporary, 1}, {(notOwn == "/" ? "" : notOwn) + inHome, 2}, {database + inHome, 2}}},
        {"$HOME not set", nullptr, {{inTemporary, 1}, {database + inHome, 2}}},
        {"$HOME relative", "home/pilot", {{inTemporary, 1}, {database + inHome, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment environment{
            {"TMPDIR", temporary.c_str()}, {"HOME", c.home}, {"XDG_RUNTIME_DIR", nullptr}};
        EXPECT_EQ(InstanceFolders(), c.folders);
    }
}

}  // namespace
}  // namespace Velkor
