// Entries of a working folder that are another account's and that this user may not write are found with their owners
// and modes, and the command given for them really gives them back: the working folder handed back whole where nobody
// else writes it, this user given an entry of each one's access list where others write it too (they keep theirs),
// and no command where the working folder is another user's own. A link inside the working folder is named as the
// link, with no command acting through it; where the working folder's own place is a link, the command names the
// folder it leads to, and run as given it acts on what it names alone. And who holds a file locked, as the system's
// list of file locks names them. The owners are played by root giving entries to uid 65534 and working without the
// capabilities that let it write any file (or by a forked child that gives up root); elsewhere the cases skip.
#include "platform/UnwritableEntries.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileLockHolders.h"
#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/HoldingChild.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::kAnotherUserId;
using TestSupport::TempDir;
using TestSupport::UserDatabaseName;

constexpr const char* kNotRoot = "only root can give entries to another account";

// Makes a file or folder at the path, of the owner and group and with the mode.
void MakeOwned(const std::string& path, bool folder, uid_t owner, gid_t group, mode_t mode)
{
    if (folder) {
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    } else {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);
    }
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(UnwritableEntriesTest, AnotherAccountsEntryThisUserMayNotWriteIsFoundWithItsOwnerAndMode)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNotRoot;
    }
    TempDir temp;
    const struct {
        const char* what;
        bool folder;
        uid_t owner;
        mode_t mode;
        bool found;
    } cases[] = {
        {"another account's file, mode 0644", false, kAnotherUserId, 0644, true},
        {"another account's file, mode 0600", false, kAnotherUserId, 0600, true},
        {"another account's file every account may write", false, kAnotherUserId, 0666, false},
        {"this user's own file, mode 0444", false, 0, 0444, false},
        {"another account's folder, mode 0755", true, kAnotherUserId, 0755, true},
        {"another account's folder every account may write", true, kAnotherUserId, 0777, false},
        {"this user's own folder, mode 0555", true, 0, 0555, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp.Join("entry" + std::to_string(index++));
        MakeOwned(path, c.folder, c.owner, c.owner, c.mode);
        TestSupport::FilePermissionsEnforced permissions(temp.Path());
        if (!permissions.Enforced()) {
            GTEST_SKIP() << "this process writes any file whatever its permissions";
        }
        const std::optional<UnwritableEntry> entry = UnwritableEntryAt(path + (c.folder ? "/" : ""));
        if (!c.found) {
            EXPECT_FALSE(entry.has_value());
            continue;
        }
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(*entry, (UnwritableEntry{path, c.folder, c.owner, UserDatabaseName(c.owner), c.mode}));
    }
    EXPECT_FALSE(UnwritableEntryAt(temp.Join("nothing-here")).has_value());
}

// SQLite's journal, log and index beside a database are found where they are another account's and this user may not
// both read and write them (SQLite opens them for both); his own, those he may use, a link and anything else beside
// the database are not.
TEST(UnwritableEntriesTest, AJournalBesideADatabaseThisUserMayNotReadAndWriteIsFound)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNotRoot;
    }
    TempDir temp;
    const std::string database = temp.WriteFile("20250101.hdb", "x");
    const struct {
        const char* what;
        const char* suffix;
        uid_t owner;
        mode_t mode;
        bool found;
    } cases[] = {
        {"another account's journal of its database's mode 0660", "-journal", kAnotherUserId, 0660, true},
        {"another account's journal this user may read, not write", "-journal", kAnotherUserId, 0644, true},
        {"another account's journal every account may read and write", "-journal", kAnotherUserId, 0666, false},
        {"this user's own journal", "-journal", 0, 0600, false},
        {"another account's write-ahead log", "-wal", kAnotherUserId, 0600, true},
        {"another account's shared-memory index", "-shm", kAnotherUserId, 0640, true},
        {"another account's file of another name", ".txt", kAnotherUserId, 0600, false},
    };
    const std::string other = temp.Join("elsewhere");
    MakeOwned(other, false, kAnotherUserId, kAnotherUserId, 0600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = database + c.suffix;
        MakeOwned(path, false, c.owner, c.owner, c.mode);
        std::vector<UnwritableEntry> expected;
        if (c.found) {
            expected.push_back(UnwritableEntry{path, false, c.owner, UserDatabaseName(c.owner), c.mode});
        }
        {
            TestSupport::FilePermissionsEnforced permissions(temp.Path());
            if (!permissions.Enforced()) {
                GTEST_SKIP() << "this process writes any file whatever its permissions";
            }
            EXPECT_EQ(UnusableJournalsBeside(database), expected);
            EXPECT_EQ(DatabaseOfJournal(path), std::string(c.suffix) == ".txt" ? std::string() : database);
        }
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    // A link at the journal's name, to another account's file, is no journal SQLite would open.
    ASSERT_EQ(::symlink(other.c_str(), (database + "-journal").c_str()), 0);
    {
        TestSupport::FilePermissionsEnforced permissions(temp.Path());
        EXPECT_EQ(UnusableJournalsBeside(database), std::vector<UnwritableEntry>{});
    }
    // All three at once, in the order SQLite names them.
    ASSERT_EQ(::unlink((database + "-journal").c_str()), 0);
    for (const char* suffix : {"-shm", "-journal", "-wal"}) {
        MakeOwned(database + suffix, false, kAnotherUserId, kAnotherUserId, 0600);
    }
    std::vector<std::string> paths;
    {
        TestSupport::FilePermissionsEnforced permissions(temp.Path());
        for (const UnwritableEntry& entry : UnusableJournalsBeside(database)) {
            paths.push_back(entry.path);
        }
    }
    EXPECT_EQ(paths, (std::vector<std::string>{database + "-journal", database + "-wal", database + "-shm"}));
    EXPECT_EQ(DatabaseOfJournal("-journal"), "");
}

TEST(UnwritableEntriesTest, TheEntriesOnTheWayGoUpToTheWorkingFolderAndNoFurther)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNotRoot;
    }
    TempDir temp;
    // The folder above the working folder is another account's too: it is not the working folder's to tell.
    const std::string above = temp.Join("program");
    MakeOwned(above, true, kAnotherUserId, kAnotherUserId, 0755);
    const std::string working = above + "/Velkor.Pilot";
    MakeOwned(working, true, kAnotherUserId, kAnotherUserId, 0755);
    const std::string history = working + "/hisdb";
    MakeOwned(history, true, kAnotherUserId, kAnotherUserId, 0775);
    const std::string day = history + "/20250101.hdb";
    MakeOwned(day, false, kAnotherUserId, kAnotherUserId, 0640);
    TestSupport::FilePermissionsEnforced permissions(temp.Path());
    if (!permissions.Enforced()) {
        GTEST_SKIP() << "this process writes any file whatever its permissions";
    }
    const std::string name = UserDatabaseName(kAnotherUserId);
    EXPECT_EQ(UnwritableEntriesOnTheWay(day, working + "/"),
              (std::vector<UnwritableEntry>{{day, false, kAnotherUserId, name, 0640},
                                            {history, true, kAnotherUserId, name, 0775},
                                            {working, true, kAnotherUserId, name, 0755}}));
    // A day file not made yet: the folders that keep it from being made.
    EXPECT_EQ(UnwritableEntriesOnTheWay(history + "/20250102.hdb", working),
              (std::vector<UnwritableEntry>{{history, true, kAnotherUserId, name, 0775},
                                            {working, true, kAnotherUserId, name, 0755}}));
    // Outside the working folder: the entry and the folder holding it alone.
    EXPECT_EQ(UnwritableEntriesOnTheWay(day, temp.Join("elsewhere")),
              (std::vector<UnwritableEntry>{{day, false, kAnotherUserId, name, 0640},
                                            {history, true, kAnotherUserId, name, 0775}}));
}

// Runs the command line (its "sudo " left out: the test runs as root) with the shell.
bool RunMendCommand(const std::string& command)
{
    std::string line = command;
    for (size_t at = line.find("sudo "); at != std::string::npos; at = line.find("sudo ")) {
        line.erase(at, 5);
    }
    return TestSupport::RunTool({"/bin/sh", "-c", line});
}

// A working folder set up as a case says, with a file and a folder in it that are another account's.
struct MendCase {
    const char* what;
    // Sets the working folder up (made as root's, mode 0700); false where it cannot be here (skipped).
    std::function<bool(const std::string& working)> share;
    MendKind kind;
    // The command, "{w}" standing for the working folder, "{f}" for the file, "{d}" for the folder, "{u}" for this
    // user.
    std::string command;
};

std::string FilledIn(std::string text, const std::string& working, const std::string& user)
{
    const std::pair<const char*, std::string> marks[] = {
        {"{w}", working}, {"{f}", working + "/.velkor.cfg"}, {"{d}", working + "/hisdb"}, {"{u}", user}};
    for (const auto& [mark, value] : marks) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.replace(at, 3, value);
        }
    }
    return text;
}

TEST(UnwritableEntriesTest, TheCommandForTheEntriesGivesThemBackAndLeavesTheOtherWritersTheirs)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNotRoot;
    }
    if (!TestSupport::AccessListToolsInstalled()) {
        GTEST_SKIP() << TestSupport::kNoAccessListTools;
    }
    const group* rootGroup = ::getgrgid(0);
    const bool rootGroupPrivate = rootGroup != nullptr &&
                                  (rootGroup->gr_mem == nullptr || rootGroup->gr_mem[0] == nullptr);
    const MendCase cases[] = {
        {"a working folder nobody else writes", [](const std::string&) { return true; }, MendKind::GiveFolderBack,
         "sudo chown -R {u}: {w}"},
        {"a working folder its own group writes, the owner's own group that holds nobody else",
         [rootGroupPrivate](const std::string& w) { return rootGroupPrivate && ::chmod(w.c_str(), 0770) == 0; },
         MendKind::GiveFolderBack, "sudo chown -R {u}: {w}"},
        {"a working folder another account may write through its access list",
         [](const std::string& w) {
             return TestSupport::Setfacl({"-m", "u:65534:rwx"}, w);
         },
         MendKind::GiveUserAccess, "sudo setfacl -R -P -m u:{u}:rw {f} && sudo setfacl -R -P -m u:{u}:rwX {d}"},
        {"a working folder a group of others may write (2770)",
         [](const std::string& w) {
             return ::chown(w.c_str(), 0, kAnotherUserId) == 0 && ::chmod(w.c_str(), 02770) == 0;
         },
         MendKind::GiveUserAccess, "sudo setfacl -R -P -m u:{u}:rw {f} && sudo setfacl -R -P -m u:{u}:rwX {d}"},
    };
    const std::string user = UserDatabaseName(0);
    // The other account reaches the working folder where its sharing lets it.
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    for (const MendCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp(reachable);
        ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
        if (!TestSupport::FileSystemKeepsAccessLists(temp.Path())) {
            GTEST_SKIP() << TestSupport::kNoAccessListsHere;
        }
        const std::string working = temp.Join("Velkor.Pilot");
        MakeOwned(working, true, 0, 0, 0700);
        if (!c.share(working)) {
            continue;
        }
        // What an earlier version's colleague or a restore left: a store and a history folder of the other account's.
        const std::string store = working + "/.velkor.cfg";
        const std::string history = working + "/hisdb";
        MakeOwned(store, false, kAnotherUserId, kAnotherUserId, 0644);
        MakeOwned(history, true, kAnotherUserId, kAnotherUserId, 0755);
        MakeOwned(history + "/20250101.hdb", false, kAnotherUserId, kAnotherUserId, 0600);
        EntryMend mend;
        {
            TestSupport::FilePermissionsEnforced permissions(temp.Path());
            if (!permissions.Enforced()) {
                GTEST_SKIP() << "this process writes any file whatever its permissions";
            }
            std::vector<UnwritableEntry> entries = UnwritableEntriesOnTheWay(store, working);
            const std::vector<UnwritableEntry> folderEntries = UnwritableEntriesOnTheWay(history + "/", working);
            entries.insert(entries.end(), folderEntries.begin(), folderEntries.end());
            ASSERT_EQ(entries.size(), 2u);
            mend = MendOfEntries(entries, working + "/");
        }
        EXPECT_EQ(mend.kind, c.kind);
        EXPECT_EQ(mend.user, user);
        EXPECT_EQ(mend.command, FilledIn(c.command, working, user));

        // The command run, this user may write the store, make a file in the history folder and write the day file
        // in it; the other account may still write what the folder's sharing let it write.
        ASSERT_TRUE(RunMendCommand(mend.command)) << mend.command;
        {
            TestSupport::FilePermissionsEnforced permissions(temp.Path());
            EXPECT_FALSE(UnwritableEntryAt(store).has_value());
            EXPECT_FALSE(UnwritableEntryAt(history).has_value());
            EXPECT_FALSE(UnwritableEntryAt(history + "/20250101.hdb").has_value());
            const int fd = ::open((history + "/20250102.hdb").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            EXPECT_GE(fd, 0);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (c.kind == MendKind::GiveUserAccess) {
            const int otherWrites = TestSupport::RunAsAnotherUser([&store] {
                const int fd = ::open(store.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd < 0) {
                    return 1;
                }
                ::close(fd);
                return 0;
            });
            EXPECT_EQ(otherWrites, 0);
        }
    }
}

TEST(UnwritableEntriesTest, AWorkingFolderOfAnotherUsersOwnIsNotThisUsersToTake)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNotRoot;
    }
    TempDir temp;
    const std::string program = temp.Join("program");
    MakeOwned(program, true, kAnotherUserId, kAnotherUserId, 0755);
    const std::string working = program + "/Velkor.Pilot";
    MakeOwned(working, true, kAnotherUserId, kAnotherUserId, 0755);
    MakeOwned(working + "/.velkor.cfg", false, kAnotherUserId, kAnotherUserId, 0600);
    TestSupport::FilePermissionsEnforced permissions(temp.Path());
    if (!permissions.Enforced()) {
        GTEST_SKIP() << "this process writes any file whatever its permissions";
    }
    const EntryMend mend = MendOfEntries(UnwritableEntriesOnTheWay(working + "/.velkor.cfg", working), working);
    EXPECT_EQ(mend.kind, MendKind::StartAsOwner);
    EXPECT_EQ(mend.command, "");
    EXPECT_EQ(mend.folderOwner, "user " + UserDatabaseName(kAnotherUserId) + " (uid 65534)");
}

// A root's working folder in a program folder of the user's own (left so by a start as root of an earlier version):
// the user (uid 65534 in a forked child) is told to take it back, and the command given does so.
TEST(UnwritableEntriesTest, ARootsWorkingFolderInTheUsersProgramFolderIsGivenBackToTheUser)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNotRoot;
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir temp(reachable);
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    const std::string program = temp.Join("program");
    MakeOwned(program, true, kAnotherUserId, kAnotherUserId, 0755);
    const std::string working = program + "/Velkor.Pilot";
    MakeOwned(working, true, 0, 0, 0755);
    const std::string store = working + "/.velkor.cfg";
    MakeOwned(store, false, 0, 0, 0644);
    const std::string user = UserDatabaseName(kAnotherUserId);
    const std::string expected = "sudo chown -R " + user + ": " + working;
    // The child says what it found through its exit code: 0 as expected, 2 a wrong kind, 3 a wrong command, 4 the
    // wrong entries.
    const auto judge = [&] {
        const std::vector<UnwritableEntry> entries = UnwritableEntriesOnTheWay(store, working);
        if (entries.size() != 2 || entries[0].path != store || entries[0].owner != 0 || entries[0].mode != 0644 ||
            entries[1].path != working || entries[1].mode != 0755) {
            return 4;
        }
        const EntryMend mend = MendOfEntries(entries, working);
        return mend.kind != MendKind::GiveFolderBack ? 2 : mend.command != expected ? 3 : 0;
    };
    const int judged = TestSupport::RunAsAnotherUser(judge);
    if (judged == TestSupport::kCannotBecomeAnotherUser) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    EXPECT_EQ(judged, 0);
    ASSERT_TRUE(RunMendCommand(expected));
    EXPECT_EQ(TestSupport::RunAsAnotherUser([&] {
                  return UnwritableEntriesOnTheWay(store, working).empty() && ::access(store.c_str(), W_OK) == 0 ? 0
                                                                                                                 : 1;
              }),
              0);
}

// A third account, neither this user nor the colleague (uid 65534) who put a link in a folder he shares.
constexpr uid_t kThirdUserId = 4321;

// The user database's name of the user, empty where it has none (as an entry names its owner).
std::string NameInUserDatabase(uid_t uid)
{
    const passwd* entry = ::getpwuid(uid);
    return entry == nullptr ? std::string() : std::string(entry->pw_name);
}

// Makes a link at the path to the target, of the owner.
void MakeOwnedLink(const std::string& target, const std::string& path, uid_t owner)
{
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

// The folder as the system resolves it, by the standard library's own walk.
std::string Canonical(const std::string& path)
{
    return std::filesystem::canonical(path).string();
}

// Whether the access list of the entry at the path (a link followed) names this user (root, uid 0).
bool AccessListNamesRoot(const std::string& path)
{
    const std::vector<std::string> entries = TestSupport::Getfacl(path);
    return std::find(entries.begin(), entries.end(), "user:0:rw-") != entries.end() ||
           std::find(entries.begin(), entries.end(), "user:0:rwx") != entries.end();
}

// A link a colleague put inside the working folder, at the history folder's place or at today's day file's name, is
// named as the link (whose it is, where it leads and what stands there), and no command acts through it: where it is
// the only entry, none is given; where the working folder needs giving back too, the command given leaves what the
// link leads to as it was. Nothing behind the link is judged, and a link to what this user may write is not told.
TEST(UnwritableEntriesTest, ALinkInsideTheWorkingFolderIsNamedAsTheLinkAndNoCommandActsThroughIt)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNotRoot;
    }
    if (!TestSupport::AccessListToolsInstalled()) {
        GTEST_SKIP() << TestSupport::kNoAccessListTools;
    }
    const struct {
        const char* what;
        // The working folder shared with the colleague through its access list.
        bool shared;
        // The working folder the colleague's own (0755), in this user's program folder.
        bool colleaguesFolder;
        // The link stands at today's day file's name (else at the history folder's place).
        bool dayFileLink;
        // The link leads to a folder or file of this user's own, which he may write.
        bool leadsToOwn;
    } cases[] = {
        {"hisdb a link to a third account's private folder, in a shared working folder", true, false, false, false},
        {"hisdb a link to a third account's private folder, in a working folder nobody else writes", false, false,
         false, false},
        {"today's day file a link to a third account's file, in a shared working folder", true, false, true, false},
        {"hisdb a link, and the working folder the colleague's", false, true, false, false},
        {"hisdb a link to a folder of this user's own", true, false, false, true},
    };
    const std::string user = UserDatabaseName(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        if (!TestSupport::FileSystemKeepsAccessLists(temp.Path())) {
            GTEST_SKIP() << TestSupport::kNoAccessListsHere;
        }
        const std::string program = temp.MakeDir("program");
        const std::string working = program + "/Velkor.Pilot";
        MakeOwned(working, true, c.colleaguesFolder ? kAnotherUserId : 0, c.colleaguesFolder ? kAnotherUserId : 0,
                  c.colleaguesFolder ? 0755 : 0700);
        if (c.shared) {
            ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx"}, working));
        }
        // The third account's private folder, and a file of his in a folder this user may search.
        const std::string third = temp.Join("third");
        MakeOwned(third, true, kThirdUserId, kThirdUserId, 0700);
        const std::string thirdsFile = temp.Join("third.hdb");
        MakeOwned(thirdsFile, false, kThirdUserId, kThirdUserId, 0600);
        const std::string own = temp.MakeDir("own");
        const std::string history = working + "/hisdb";
        const std::string day = history + "/20250101.hdb";
        std::string link;
        std::string target;
        bool folder = true;
        if (c.dayFileLink) {
            MakeOwned(history, true, 0, 0, 0700);
            link = day;
            target = thirdsFile;
            folder = false;
        } else {
            link = history;
            target = c.leadsToOwn ? own : third;
        }
        MakeOwnedLink(target, link, kAnotherUserId);

        std::vector<UnwritableEntry> entries;
        std::optional<UnwritableEntry> alone;
        EntryMend mend;
        {
            TestSupport::FilePermissionsEnforced permissions(temp.Path());
            if (!permissions.Enforced()) {
                GTEST_SKIP() << "this process writes any file whatever its permissions";
            }
            entries = UnwritableEntriesOnTheWay(day, working + "/");
            alone = UnwritableEntryAt(day, working);
            mend = MendOfEntries(entries, working);
        }
        if (c.leadsToOwn) {
            EXPECT_EQ(entries, std::vector<UnwritableEntry>{});
            EXPECT_FALSE(alone.has_value());
            continue;
        }
        UnwritableEntry expected{link, folder, kThirdUserId, NameInUserDatabase(kThirdUserId), folder ? 0700u : 0600u};
        expected.link = true;
        expected.linkTarget = target;
        expected.linkOwner = kAnotherUserId;
        expected.linkOwnerName = NameInUserDatabase(kAnotherUserId);
        std::vector<UnwritableEntry> expectedEntries = {expected};
        if (c.colleaguesFolder) {
            expectedEntries.push_back(
                {working, true, kAnotherUserId, NameInUserDatabase(kAnotherUserId), static_cast<mode_t>(0755)});
        }
        EXPECT_EQ(entries, expectedEntries);
        ASSERT_TRUE(alone.has_value());
        EXPECT_EQ(*alone, expected);
        if (!c.colleaguesFolder) {
            EXPECT_EQ(mend.kind, MendKind::ReplaceLinks);
            EXPECT_EQ(mend.command, "");
            continue;
        }
        // The working folder given back; what the link leads to is left as it was.
        EXPECT_EQ(mend.kind, MendKind::GiveFolderBack);
        EXPECT_EQ(mend.command, "sudo chown -R " + user + ": " + Canonical(working));
        ASSERT_TRUE(RunMendCommand(mend.command)) << mend.command;
        struct stat info {};
        ASSERT_EQ(::stat(working.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        for (const std::string& path : {third, thirdsFile}) {
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, kThirdUserId) << path;
            EXPECT_FALSE(AccessListNamesRoot(path)) << path;
        }
    }
}

// Where the working folder's place is a link to a folder on a data disk (the one link the program follows), the
// command names the folder it leads to, and run as given it gives back today's day file of another account's: the
// whole folder where nobody else writes it (`chown -R` given the link would change the link alone), the file's
// access list where the folder is shared. The link itself is left as it was.
TEST(UnwritableEntriesTest, TheWorkingFoldersLinkIsFollowedAndTheCommandNamesTheFolderItLeadsTo)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNotRoot;
    }
    if (!TestSupport::AccessListToolsInstalled()) {
        GTEST_SKIP() << TestSupport::kNoAccessListTools;
    }
    const std::string user = UserDatabaseName(0);
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "a data folder shared with another account" : "a data folder nobody else writes");
        TempDir temp;
        if (!TestSupport::FileSystemKeepsAccessLists(temp.Path())) {
            GTEST_SKIP() << TestSupport::kNoAccessListsHere;
        }
        // Left another account's whole where nobody else writes it; this user's own, shared, with a day file a
        // colleague's copy made.
        const std::string disk = temp.MakeDir("disk");
        const std::string data = disk + "/Velkor.Pilot";
        const uid_t folderOwner = shared ? 0 : kAnotherUserId;
        MakeOwned(data, true, folderOwner, folderOwner, shared ? 0700 : 0755);
        if (shared) {
            ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx"}, data));
        }
        MakeOwned(data + "/hisdb", true, folderOwner, folderOwner, shared ? 0700 : 0755);
        MakeOwned(data + "/hisdb/20250101.hdb", false, kAnotherUserId, kAnotherUserId, shared ? 0600 : 0644);
        const std::string program = temp.MakeDir("program");
        const std::string working = program + "/Velkor.Pilot";
        MakeOwnedLink(data, working, kAnotherUserId);
        const std::string day = working + "/hisdb/20250101.hdb";

        std::vector<UnwritableEntry> entries;
        EntryMend mend;
        {
            TestSupport::FilePermissionsEnforced permissions(temp.Path());
            if (!permissions.Enforced()) {
                GTEST_SKIP() << "this process writes any file whatever its permissions";
            }
            if (std::optional<UnwritableEntry> entry = UnwritableEntryAt(day, working + "/")) {
                entries.push_back(*entry);
            }
            mend = MendOfEntries(entries, working + "/");
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0], (UnwritableEntry{day, false, kAnotherUserId, NameInUserDatabase(kAnotherUserId),
                                               static_cast<mode_t>(shared ? 0600 : 0644)}));
        const std::string command =
            shared ? "sudo setfacl -R -P -m u:" + user + ":rw " + Canonical(data) + "/hisdb/20250101.hdb"
                   : "sudo chown -R " + user + ": " + Canonical(data);
        EXPECT_EQ(mend.kind, shared ? MendKind::GiveUserAccess : MendKind::GiveFolderBack);
        EXPECT_EQ(mend.command, command);

        ASSERT_TRUE(RunMendCommand(mend.command)) << mend.command;
        {
            TestSupport::FilePermissionsEnforced permissions(temp.Path());
            EXPECT_EQ(UnwritableEntriesOnTheWay(day, working), std::vector<UnwritableEntry>{});
            EXPECT_EQ(::access(day.c_str(), W_OK), 0);
        }
        struct stat link {};
        ASSERT_EQ(::lstat(working.c_str(), &link), 0);
        EXPECT_EQ(link.st_uid, kAnotherUserId);
    }
}

// The command given for a shared working folder walks no link: where, before it is run, the colleague puts a link to
// a third account's file or folder at a name it gives, it skips the link and gives this user nothing of the third
// account's.
TEST(UnwritableEntriesTest, TheAccessCommandSkipsALinkPutAtANameItGives)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNotRoot;
    }
    if (!TestSupport::AccessListToolsInstalled()) {
        GTEST_SKIP() << TestSupport::kNoAccessListTools;
    }
    TempDir temp;
    if (!TestSupport::FileSystemKeepsAccessLists(temp.Path())) {
        GTEST_SKIP() << TestSupport::kNoAccessListsHere;
    }
    const std::string working = temp.Join("Velkor.Pilot");
    MakeOwned(working, true, 0, 0, 0700);
    ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx"}, working));
    const std::string store = working + "/.velkor.cfg";
    const std::string history = working + "/hisdb";
    MakeOwned(store, false, kAnotherUserId, kAnotherUserId, 0644);
    MakeOwned(history, true, kAnotherUserId, kAnotherUserId, 0755);
    EntryMend mend;
    {
        TestSupport::FilePermissionsEnforced permissions(temp.Path());
        if (!permissions.Enforced()) {
            GTEST_SKIP() << "this process writes any file whatever its permissions";
        }
        std::vector<UnwritableEntry> entries = UnwritableEntriesOnTheWay(store, working);
        const std::vector<UnwritableEntry> folderEntries = UnwritableEntriesOnTheWay(history, working);
        entries.insert(entries.end(), folderEntries.begin(), folderEntries.end());
        ASSERT_EQ(entries.size(), 2u);
        mend = MendOfEntries(entries, working);
    }
    ASSERT_EQ(mend.kind, MendKind::GiveUserAccess);

    const std::string third = temp.Join("third");
    MakeOwned(third, true, kThirdUserId, kThirdUserId, 0700);
    const std::string thirdsFile = third + "/store";
    MakeOwned(thirdsFile, false, kThirdUserId, kThirdUserId, 0600);
    ASSERT_EQ(::unlink(store.c_str()), 0);
    ASSERT_EQ(::rmdir(history.c_str()), 0);
    MakeOwnedLink(thirdsFile, store, kAnotherUserId);
    MakeOwnedLink(third, history, kAnotherUserId);
    RunMendCommand(mend.command);
    for (const std::string& path : {third, thirdsFile}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(AccessListNamesRoot(path));
        EXPECT_EQ(TestSupport::Getfacl(path).size(), 3u);
    }
}

// The file's device and inode as the system's list writes them: "fe:00:10953842", the device's numbers in
// hexadecimal.
std::string DeviceAndInode(dev_t device, ino_t inode)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02x:%02x:%lu", major(device), minor(device), static_cast<unsigned long>(inode));
    return text;
}

// The list's line for a lock on the file: "<n>: <kind> <mode> <pid> <device and inode> <start> <end>".
std::string LockLine(int index, const char* kindAndMode, long pid, dev_t device, ino_t inode)
{
    return std::to_string(index) + ": " + kindAndMode + " " + std::to_string(pid) + " " +
           DeviceAndInode(device, inode) + " 0 EOF\n";
}

std::string ProcessNameOf(int pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The holders the list names for the file, kind by kind: a POSIX lock's process (SQLite's locks are such), once for
// all its locks; the lock of an open file description as a holder the program cannot name, and a POSIX lock of a
// process of another namespace as another, each kind once. A flock lock is no holder: its taker may have ended while
// another process keeps its descriptor, and its number been taken since by a process that holds nothing of the file
// (played by this test's parent, as root's `sleep` would be); nor is a lease, a waiter or another file's lock.
TEST(FileLockHoldersTest, TheHoldersAreTheLocksThatKeepSqliteOut)
{
    TempDir temp;
    const std::string file = temp.WriteFile("day.hdb", "x");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const pid_t self = ::getpid();
    const pid_t other = ::getppid();
    struct stat parent {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(other)).c_str(), &parent), 0);
    const FileLockHolder thisOne{self, true, ::geteuid(), UserDatabaseName(::geteuid()), ProcessNameOf(self)};
    const FileLockHolder otherOne{other, false, parent.st_uid, UserDatabaseName(parent.st_uid), ProcessNameOf(other)};
    const FileLockHolder elsewhere{};
    FileLockHolder description;
    description.openFileDescription = true;
    const auto on = [&info](int index, const char* kindAndMode, long pid) {
        return LockLine(index, kindAndMode, pid, info.st_dev, info.st_ino);
    };
    const struct {
        const char* what;
        std::string list;
        std::vector<FileLockHolder> holders;
    } cases[] = {
        {"SQLite's read lock of this process", on(1, "POSIX  ADVISORY  READ ", self), {thisOne}},
        {"another process's write lock", on(1, "POSIX  ADVISORY  WRITE", other), {otherOne}},
        {"a flock lock whose taker's number is another process's now", on(1, "FLOCK  ADVISORY  READ ", other), {}},
        {"that flock lock beside SQLite's lock of this process",
         on(1, "FLOCK  ADVISORY  WRITE", other) + on(2, "POSIX  ADVISORY  WRITE", self),
         {thisOne}},
        {"an open file description's lock", on(1, "OFDLCK ADVISORY  READ ", -1), {description}},
        {"a POSIX lock of a process of another namespace", on(1, "POSIX  ADVISORY  READ ", 0), {elsewhere}},
        {"both kinds the list does not name, each once, in the list's order",
         on(1, "OFDLCK ADVISORY  READ ", -1) + on(2, "POSIX  ADVISORY  READ ", 0) +
             on(3, "OFDLCK ADVISORY  WRITE", -1) + on(4, "POSIX  ADVISORY  WRITE", 0),
         {description, elsewhere}},
        {"a lease", on(1, "LEASE  ACTIVE    READ ", other), {}},
        {"a waiter for a lock, and another file's lock",
         "1: -> POSIX  ADVISORY  WRITE " + std::to_string(other) + " " + DeviceAndInode(info.st_dev, info.st_ino) +
             " 0 EOF\n" + LockLine(2, "POSIX  ADVISORY  WRITE", other, info.st_dev, info.st_ino + 1),
         {}},
        {"the locks of two processes, each once",
         on(1, "POSIX  ADVISORY  READ ", self) + on(2, "POSIX  ADVISORY  READ ", other) +
             on(3, "POSIX  ADVISORY  WRITE", self),
         {thisOne, otherOne}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileLockHolders holders = LockHoldersOfFile(file, temp.WriteFile("locks", c.list));
        ASSERT_TRUE(holders.told);
        EXPECT_FALSE(holders.more);
        EXPECT_EQ(holders.holders, c.holders);
    }
    const std::string listPath = temp.WriteFile("locks", on(1, "POSIX  ADVISORY  READ ", self));

    // More than are kept: the first kept, and said that there are more.
    std::string many;
    for (int i = 0; i < 10; ++i) {
        many += LockLine(i, "POSIX  ADVISORY  READ ", 4000000 + i, info.st_dev, info.st_ino);
    }
    const FileLockHolders crowded = LockHoldersOfFile(file, temp.WriteFile("many", many));
    ASSERT_TRUE(crowded.told);
    EXPECT_TRUE(crowded.more);
    ASSERT_EQ(crowded.holders.size(), kMostLockHolders);
    EXPECT_EQ(crowded.holders.back().pid, 4000000 + static_cast<int>(kMostLockHolders) - 1);

    // Where the list or the file cannot be read, what and why.
    const FileLockHolders noList = LockHoldersOfFile(file, temp.Join("no-such-list"));
    EXPECT_FALSE(noList.told);
    EXPECT_EQ(noList.unread, temp.Join("no-such-list"));
    EXPECT_EQ(noList.error, ENOENT);
    const FileLockHolders noFile = LockHoldersOfFile(temp.Join("no-such-file"), listPath);
    EXPECT_FALSE(noFile.told);
    EXPECT_EQ(noFile.unread, temp.Join("no-such-file"));
}

// A read lock on SQLite's shared bytes, as a reader in a transaction holds it.
struct flock SqliteSharedBytesLock()
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000 + 2;
    lock.l_len = 510;
    return lock;
}

// A reader of another account (uid 65534 where the test runs as root) that opened the file before it was narrowed
// and holds a read lock on SQLite's shared bytes with that descriptor: the system's list names it, with its user.
TEST(FileLockHoldersTest, AnotherAccountsReaderHoldingTheFileIsNamedWithItsUser)
{
    TempDir temp;
    const std::string file = temp.WriteFile("20250101.hdb", std::string(4096, '\0'));
    const bool asAnother = ::geteuid() == 0;
    TestSupport::HoldingChild reader([&file, asAnother] {
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || (asAnother && (::setgroups(0, nullptr) != 0 ||
                                     ::setresgid(kAnotherUserId, kAnotherUserId, kAnotherUserId) != 0 ||
                                     ::setresuid(kAnotherUserId, kAnotherUserId, kAnotherUserId) != 0))) {
            return 1;
        }
        const struct flock lock = SqliteSharedBytesLock();
        return ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 2;
    });
    const pid_t child = reader.Pid();
    ASSERT_GE(child, 0);
    FileLockHolders holders;
    if (reader.Held()) {
        holders = LockHoldersOfFile(file);
    }
    const bool held = reader.Held();
    reader.Release();
    ASSERT_TRUE(held);
    ASSERT_TRUE(holders.told);
    const uid_t user = asAnother ? kAnotherUserId : ::geteuid();
    ASSERT_EQ(holders.holders.size(), 1u);
    EXPECT_EQ(holders.holders[0],
              (FileLockHolder{child, false, user, UserDatabaseName(user), ProcessNameOf(::getpid())}));
}

// Whether the system's list has a lock of the kind ("FLOCK") on the file by the process number, as its own words give
// it (read here by hand, not by the reader under test).
bool SystemListsLock(const std::string& kind, long pid, const struct stat& file)
{
    std::ifstream list("/proc/locks");
    const std::string where = DeviceAndInode(file.st_dev, file.st_ino);
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string index;
        std::string listedKind;
        std::string advisory;
        std::string mode;
        std::string listedPid;
        std::string listedWhere;
        if (words >> index >> listedKind >> advisory >> mode >> listedPid >> listedWhere && listedKind == kind &&
            listedPid == std::to_string(pid) && listedWhere == where) {
            return true;
        }
    }
    return false;
}

// Real locks of each kind on one file: a flock lock taken by a child that then closed its descriptor (the lock kept
// by this process's copy of it, the child's number still in the list for a process that holds nothing of the file,
// as a process that took an ended taker's number would), this process's POSIX read lock, as SQLite takes it, and an
// open file description's read lock. The holders are this process and one the program cannot name; not the child.
TEST(FileLockHoldersTest, RealLocksOfEachKindAreToldByWhetherTheyKeepSqliteOut)
{
    TempDir temp;
    const std::string file = temp.WriteFile("20250101.hdb", std::string(4096, '\0'));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const int shared = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    const int record = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    const int description = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(shared, 0);
    ASSERT_GE(record, 0);
    ASSERT_GE(description, 0);
    TestSupport::HoldingChild flocker([shared, record, description] {
        // Taken on the description this process shares, then let go of here: this process holds nothing of the file.
        if (::flock(shared, LOCK_SH) != 0) {
            return 1;
        }
        ::close(shared);
        ::close(record);
        ::close(description);
        return 0;
    });
    const pid_t child = flocker.Pid();
    ASSERT_GE(child, 0);
    const bool flocked = flocker.Held();
    const struct flock lock = SqliteSharedBytesLock();
    const bool recordHeld = ::fcntl(record, F_SETLK, &lock) == 0;
    const bool descriptionHeld = ::fcntl(description, F_OFD_SETLK, &lock) == 0;
    const bool listed = flocked && SystemListsLock("FLOCK", child, info) && SystemListsLock("OFDLCK", -1, info) &&
                        SystemListsLock("POSIX", ::getpid(), info);
    const FileLockHolders holders = LockHoldersOfFile(file);
    flocker.Release();
    ::close(description);
    ::close(record);
    ::close(shared);
    ASSERT_TRUE(flocked);
    ASSERT_TRUE(recordHeld);
    ASSERT_TRUE(descriptionHeld);
    ASSERT_TRUE(listed) << "the system's list does not show the three locks as expected";
    ASSERT_TRUE(holders.told);
    FileLockHolder unnamed;
    unnamed.openFileDescription = true;
    const FileLockHolder thisOne{::getpid(), true, ::geteuid(), UserDatabaseName(::geteuid()),
                                 ProcessNameOf(::getpid())};
    EXPECT_EQ(holders.holders.size(), 2u);
    EXPECT_EQ(std::count(holders.holders.begin(), holders.holders.end(), thisOne), 1);
    EXPECT_EQ(std::count(holders.holders.begin(), holders.holders.end(), unnamed), 1);
    for (const FileLockHolder& holder : holders.holders) {
        EXPECT_NE(holder.pid, child);
    }
}

}  // namespace
}  // namespace Velkor
