// The access of what is made in a folder (platform/FolderAccess.h), for a table of folders: those who may write the
// folder and nobody else get the new file and folder (0600 and 0700 in a folder of its owner's alone or one others may
// only read; 0666 and 2777 where all may write; 0660 and 2770 where its group may, with the owner in that group or the
// folder's set-group bit giving the entry the group, else 0600 and 0700; the named writers of an access list, as
// getfacl shows them), and another account that may not write the folder cannot open the new file. And what an
// earlier version made wider is narrowed, never widened: links, another user's entries and the names left alone are
// not touched, and the walk is bounded. The cases that make files as another user (uid 65534 in a forked child) run
// where the tests run as root and skip, saying so, elsewhere; those with access lists where the tools and the file
// system have them.
#include "platform/FolderAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::kAnotherUserId;

// A group the other user is not in (Debian's "users").
constexpr gid_t kSharedGroup = 100;

// Runs the body in a child process as the other user with the supplementary groups given; the body's result, or -1.
template <typename Body>
int RunAs(const std::vector<gid_t>& groups, Body body)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kAnotherUserId) != 0 ||
            ::setuid(kAnotherUserId) != 0) {
            ::_exit(TestSupport::kCannotBecomeAnotherUser);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Makes "file" and "folder" in the folder as the program's makers do: with the creation modes, then given the access.
// 0 when both were made and given it.
int MakeBoth(const std::string& folder)
{
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return 10;
    }
    int result = 0;
    const int file = ::openat(folderFd, "file", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileCreationMode);
    if (file < 0 || !GiveNewEntryAccess(folderFd, file)) {
        result = 11;
    }
    if (::mkdirat(folderFd, "folder", kNewFolderCreationMode) != 0) {
        result = 12;
    } else {
        const int made = ::openat(folderFd, "folder", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (made < 0 || !GiveNewEntryAccess(folderFd, made)) {
            result = 13;
        }
        if (made >= 0) {
            ::close(made);
        }
    }
    if (file >= 0) {
        ::close(file);
    }
    ::close(folderFd);
    return result;
}

struct Made {
    mode_t mode = 0;
    gid_t group = 0;
};

Made StatOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return {07777, 0};
    }
    return {info.st_mode & 07777, info.st_gid};
}

TEST(FolderAccessTest, WhatIsMadeInAFolderIsReadableAndWritableOnlyByThoseWhoMayWriteIt)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TestSupport::TempDir temp(reachable);
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    const bool lists = TestSupport::AccessListToolsInstalled() && TestSupport::FileSystemKeepsAccessLists(temp.Path());

    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t owner;
        gid_t group;
        // Who makes the entries: root (this process), or the other user with these supplementary groups.
        bool asOther;
        std::vector<gid_t> groups;
        // setfacl's entries for the folder (empty: none).
        std::string list;
        Made file;
        Made folder;
        // What getfacl shows of the new file and folder, where the case has a list.
        std::vector<std::string> fileList;
        std::vector<std::string> folderList;
        // The other user (without groups) may open the new file for reading.
        bool othersRead;
    };
    const gid_t other = kAnotherUserId;
    const std::vector<Case> cases = {
        {"its owner's alone (0700)", 0700, 0, 0, false, {}, "", {0600, 0}, {0700, 0}, {}, {}, false},
        {"readable by all (0755, a home)", 0755, 0, 0, false, {}, "", {0600, 0}, {0700, 0}, {}, {}, false},
        // Its group may write it too: the new folder shares it with the set-group bit.
        {"writable by all (0777)", 0777, 0, 0, false, {}, "", {0666, 0}, {02777, 0}, {}, {}, true},
        {"its group may write, the owner in it (0770)",
         0770,
         other,
         kSharedGroup,
         true,
         {kSharedGroup},
         "",
         {0660, kSharedGroup},
         {02770, kSharedGroup},
         {},
         {},
         false},
        // The system lets an owner who is not in the folder's group neither give his entries the group nor keep a
        // folder's set-group bit: the group reads and writes them by a named entry instead, his own group nothing.
        {"its group may write, the owner not in it (0770)",
         0770,
         other,
         kSharedGroup,
         true,
         {},
         "",
         {0660, other},
         {0770, other},
         {"user::rw-", "group::---", "group:100:rw-", "mask::rw-", "other::---"},
         {"user::rwx", "group::---", "group:100:rwx", "mask::rwx", "other::---"},
         false},
        {"a shared install (2770), the owner in the group",
         02770,
         other,
         kSharedGroup,
         true,
         {kSharedGroup},
         "",
         {0660, kSharedGroup},
         {02770, kSharedGroup},
         {},
         {},
         false},
        // The set-group bit gives the entries the group; the system keeps a folder's own set-group bit only for a
        // member of its group.
        {"a shared install (2770), the owner not in the group",
         02770,
         other,
         kSharedGroup,
         true,
         {},
         "",
         {0660, kSharedGroup},
         {0770, kSharedGroup},
         {},
         {},
         false},
        {"an access list lets the other user write it (0750)",
         0750,
         0,
         0,
         false,
         {},
         "u:65534:rwx",
         {0660, 0},
         {0770, 0},
         {"user::rw-", "user:65534:rw-", "group::---", "mask::rw-", "other::---"},
         {"user::rwx", "user:65534:rwx", "group::---", "mask::rwx", "other::---"},
         true},
        {"an access list lets a group write it and another user only read it (0750)",
         0750,
         0,
         0,
         false,
         {},
         "g:100:rwx,u:65534:r-x",
         {0660, 0},
         {0770, 0},
         {"user::rw-", "group::---", "group:100:rw-", "mask::rw-", "other::---"},
         {"user::rwx", "group::---", "group:100:rwx", "mask::rwx", "other::---"},
         false},
        {"a default list that lets the other user read what is made (0755)",
         0755,
         0,
         0,
         false,
         {},
         "d:u:65534:r-x,d:u::rwx,d:g::r-x,d:o::r-x",
         {0600, 0},
         {0700, 0},
         {"user::rw-", "group::---", "other::---"},
         {"user::rwx", "group::---", "other::---"},
         false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((!c.list.empty() || !c.fileList.empty()) && !lists) {
            std::printf("skipped: %s: %s\n", c.name,
                        TestSupport::AccessListToolsInstalled() ? TestSupport::kNoAccessListsHere
                                                                : TestSupport::kNoAccessListTools);
            continue;
        }
        const std::string folder = temp.MakeDir("case" + std::to_string(index++));
        ASSERT_EQ(::chown(folder.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        if (!c.list.empty()) {
            ASSERT_TRUE(TestSupport::Setfacl({"-m", c.list}, folder));
        }
        const int made = c.asOther ? RunAs(c.groups, [&folder] { return MakeBoth(folder); }) : MakeBoth(folder);
        ASSERT_EQ(made, 0);

        const Made file = StatOf(folder + "/file");
        const Made sub = StatOf(folder + "/folder");
        EXPECT_EQ(file.mode, c.file.mode) << std::oct << file.mode;
        EXPECT_EQ(sub.mode, c.folder.mode) << std::oct << sub.mode;
        EXPECT_EQ(file.group, c.file.group);
        EXPECT_EQ(sub.group, c.folder.group);
        if (!c.fileList.empty()) {
            EXPECT_EQ(TestSupport::Getfacl(folder + "/file"), c.fileList);
            EXPECT_EQ(TestSupport::Getfacl(folder + "/folder"), c.folderList);
        }
        // Another account without the folder's group: it opens the file only where the rule lets it.
        const std::string path = folder + "/file";
        const int opened = TestSupport::RunAsAnotherUser([&path] {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            return fd >= 0 ? 0 : 1;
        });
        ASSERT_NE(opened, TestSupport::kCannotBecomeAnotherUser);
        EXPECT_EQ(opened == 0, c.othersRead || (c.asOther && c.owner == kAnotherUserId));
    }
}

// A folder's stat as the rule reads it: its mode (with its kind), owner and group.
struct stat FolderStatForRule(mode_t mode, uid_t owner, gid_t group)
{
    struct stat folder {};
    folder.st_mode = S_IFDIR | mode;
    folder.st_uid = owner;
    folder.st_gid = group;
    return folder;
}

// The named entries given, in one order whatever order the rule lists them in: by kind, then by id.
AccessList WritersInOrder(AccessList writers)
{
    std::sort(writers.begin(), writers.end(), [](const AclEntry& a, const AclEntry& b) {
        return a.tag != b.tag ? static_cast<int>(a.tag) < static_cast<int>(b.tag) : a.id < b.id;
    });
    return writers;
}

// The rule as a function of the folder (its stat and access list) and of who makes the entry, for makers this process
// cannot be: whoever of the folder's writers makes an entry, every other writer may read and write it, the folder's
// owner among them; a sticky folder every account may write gives its maker alone.
TEST(FolderAccessTest, WhatAnyWriterMakesEveryWriterOfTheFolderMayUse)
{
    constexpr uid_t kOwner = 1000;
    constexpr uid_t kColleague = 1001;
    constexpr uid_t kThird = 1002;
    constexpr gid_t kFolderGroup = 1500;
    constexpr gid_t kListedGroup = 1600;
    constexpr uint16_t rw = kAclRead | kAclWrite;
    constexpr uint16_t rwx = kAclRead | kAclWrite | kAclExecute;
    constexpr uint16_t rx = kAclRead | kAclExecute;
    // The list of a folder without one of its own: what its mode gives (owner, owning group, others).
    const auto bare = [](mode_t mode) {
        return AccessList{{AclTag::Owner, static_cast<uint16_t>((mode >> 6) & 7), kAclNoId},
                          {AclTag::OwningGroup, static_cast<uint16_t>((mode >> 3) & 7), kAclNoId},
                          {AclTag::Other, static_cast<uint16_t>(mode & 7), kAclNoId}};
    };
    // A folder the owner lets named users or groups write (`setfacl -m u:<him>:rwX`): the mode's group bits are the
    // mask, the owning group's entry r-x.
    const auto shared = [](mode_t others, std::vector<AclEntry> named) {
        AccessList list = {{AclTag::Owner, rwx, kAclNoId},
                           {AclTag::OwningGroup, rx, kAclNoId},
                           {AclTag::Mask, rwx, kAclNoId},
                           {AclTag::Other, static_cast<uint16_t>(others), kAclNoId}};
        list.insert(list.end(), named.begin(), named.end());
        return list;
    };
    const AclEntry ownerWrites{AclTag::User, rw, kOwner};
    const AclEntry colleagueWrites{AclTag::User, rw, kColleague};
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        AccessList list;
        uid_t maker;
        mode_t fileMode;
        mode_t folderModeMade;
        bool group;  // the folder's group shares what is made
        AccessList named;
    };
    const std::vector<Case> cases = {
        {"the owner's alone, made by him", 0700, kOwner, bare(0700), kOwner, 0600, 0700, false, {}},
        {"readable by all, made by its owner", 0755, kOwner, bare(0755), kOwner, 0600, 0700, false, {}},
        {"a colleague let write it by an entry of his own, made by the owner",
         0770,
         kOwner,
         shared(0, {{AclTag::User, rwx, kColleague}}),
         kOwner,
         0600,
         0700,
         false,
         {colleagueWrites}},
        // The owner gets an entry as the colleague's is kept.
        {"a colleague let write it by an entry of his own, made by the colleague",
         0770,
         kOwner,
         shared(0, {{AclTag::User, rwx, kColleague}}),
         kColleague,
         0600,
         0700,
         false,
         {ownerWrites, colleagueWrites}},
        // Whether the owner is in the folder's group the rule cannot know: he has his own entry.
        {"a shared install (2770), made by a colleague of its group",
         02770,
         kOwner,
         bare(0770),
         kColleague,
         0660,
         02770,
         true,
         {ownerWrites}},
        {"a shared install (2770), made by its owner", 02770, kOwner, bare(0770), kOwner, 0660, 02770, true, {}},
        {"a group let write it by an entry, made by one of the group",
         0770,
         kOwner,
         shared(0, {{AclTag::Group, rwx, kListedGroup}}),
         kColleague,
         0600,
         0700,
         false,
         {ownerWrites, {AclTag::Group, rw, kListedGroup}}},
        {"named writers and a reader, made by a writer",
         0770,
         kOwner,
         shared(0, {{AclTag::User, rwx, kColleague}, {AclTag::User, rwx, kThird}, {AclTag::User, rx, 1003}}),
         kThird,
         0600,
         0700,
         false,
         {ownerWrites, colleagueWrites, {AclTag::User, rw, kThird}}},
        {"an entry for the owner himself is given once",
         0770,
         kOwner,
         shared(0, {{AclTag::User, rwx, kOwner}, {AclTag::User, rwx, kColleague}}),
         kColleague,
         0600,
         0700,
         false,
         {ownerWrites, colleagueWrites}},
        {"writable by every account (0777), made by another user",
         0777,
         kOwner,
         bare(0777),
         kColleague,
         0666,
         02777,
         true,
         {ownerWrites}},
        // Nobody may use what another made in a sticky folder all may write, as nobody may remove it.
        {"sticky, every account may write (1777), made by another user",
         01777,
         kOwner,
         bare(0777),
         kColleague,
         0600,
         0700,
         false,
         {}},
        {"sticky, every account may write (1777), made by its owner",
         01777,
         kOwner,
         bare(0777),
         kOwner,
         0600,
         0700,
         false,
         {}},
        {"root's sticky folder every account may write (as /tmp)",
         01777,
         0,
         bare(0777),
         kColleague,
         0600,
         0700,
         false,
         {}},
        {"sticky, every account may write, a named writer too",
         01777,
         kOwner,
         shared(07, {{AclTag::User, rwx, kThird}}),
         kColleague,
         0600,
         0700,
         false,
         {}},
        // A sticky folder only its writers may write keeps their rule, sticky folders made in it too.
        {"sticky, its group may write (1770), made by a colleague of its group",
         01770,
         kOwner,
         bare(0770),
         kColleague,
         0660,
         03770,
         true,
         {ownerWrites}},
        {"sticky, a named writer (1770 with an entry), made by him",
         01770,
         kOwner,
         shared(0, {{AclTag::User, rwx, kColleague}}),
         kColleague,
         0600,
         0700,
         false,
         {ownerWrites, colleagueWrites}},
        // Root, whom the system lets use everything, is given no entry.
        {"root's shared install (2770), made by one of its group",
         02770,
         0,
         bare(0770),
         kColleague,
         0660,
         02770,
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NewEntryAccess access =
            AccessForNewEntries(FolderStatForRule(c.folderMode, c.folderOwner, kFolderGroup), c.list, c.maker);
        EXPECT_EQ(access.fileMode, c.fileMode) << std::oct << access.fileMode;
        EXPECT_EQ(access.folderMode, c.folderModeMade) << std::oct << access.folderMode;
        EXPECT_EQ(access.group, c.group ? std::optional<gid_t>(kFolderGroup) : std::nullopt);
        EXPECT_EQ(WritersInOrder(access.namedWriters), WritersInOrder(c.named));
    }
    // Anything but a folder: the maker alone.
    struct stat file = FolderStatForRule(0777, kOwner, kFolderGroup);
    file.st_mode = S_IFREG | 0777;
    EXPECT_EQ(AccessForNewEntries(file, bare(0777), kColleague), NewEntryAccess{});
}

// An entry as an earlier version left it: made by hand with the mode.
void Write(const std::string& path, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void Folder(const std::string& path, mode_t mode)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(FolderAccessTest, WhatAnEarlierVersionMadeWiderIsNarrowedAndNothingIsWidened)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the tree has entries of another user's, which only root can give them";
    }
    TestSupport::TempDir temp;
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    const std::string top = temp.Join("Velkor.Pilot");
    Folder(top, 0755);
    Write(top + "/.velkor.cfg", 0644);
    Write(top + "/narrow already", 0600);
    Write(top + "/Helmward - Corvane.lock", 0644);
    Folder(top + "/hisdb", 0755);
    Write(top + "/hisdb/20261216.hdb", 0666);
    Folder(top + "/hisdb/inner", 0775);
    Write(top + "/hisdb/inner/deep", 0640);
    Write(top + "/theirs", 0644);
    ASSERT_EQ(::chown((top + "/theirs").c_str(), kAnotherUserId, kAnotherUserId), 0);
    // A link to a file outside: neither the link nor what it leads to changes.
    const std::string outside = temp.Join("outside");
    Write(outside, 0644);
    ASSERT_EQ(::symlink(outside.c_str(), (top + "/link").c_str()), 0);
    // A second name of a file outside (a hard link): the file is not changed through it.
    const std::string outsideLinked = temp.Join("outside linked");
    Write(outsideLinked, 0644);
    ASSERT_EQ(::link(outsideLinked.c_str(), (top + "/hisdb/hard link").c_str()), 0);
    // A working folder of a shared install (its group may write it): the group's bits stay where the entry has the
    // group.
    const std::string shared = temp.Join("shared");
    Folder(shared, 02770);
    ASSERT_EQ(::chown(shared.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    Write(shared + "/grouped", 0664);
    ASSERT_EQ(::chown((shared + "/grouped").c_str(), 0, kSharedGroup), 0);
    Write(shared + "/own group", 0664);
    ASSERT_EQ(::chown((shared + "/own group").c_str(), 0, 0), 0);
    // Narrower than the rule: never widened.
    Write(shared + "/narrower", 0600);
    ASSERT_EQ(::chown((shared + "/narrower").c_str(), 0, kSharedGroup), 0);
    const bool lists = TestSupport::AccessListToolsInstalled() && TestSupport::FileSystemKeepsAccessLists(top);
    if (lists) {
        // The folder shared on purpose with the other user, who may write it: his entries stay, and another user's
        // entry, who may not write the folder, goes.
        ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx"}, top));
        Write(top + "/listed", 0640);
        ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:65534:r--,u:4242:rw-"}, top + "/listed"));
        // A reader alone of a folder below: his entry goes.
        ASSERT_TRUE(TestSupport::Setfacl({"-m", "u:4242:r-x"}, top + "/hisdb"));
    }

    const NarrowingCount count =
        NarrowFolderTree(top, [](std::string_view name) { return name.rfind("Helmward - Corvane.", 0) == 0; });
    EXPECT_EQ(count.failed, 0u);
    EXPECT_FALSE(count.cut);
    EXPECT_EQ(NarrowFolderTree(shared, {}).failed, 0u);
    struct Expected {
        const char* name;
        mode_t mode;
    };
    const Expected expected[] = {
        {"", static_cast<mode_t>(
                 lists ? 0770 : 0700)},  // the folder itself: only its writers keep their access (its list's mask)
        {"/.velkor.cfg", 0600},
        {"/narrow already", 0600},
        {"/Helmward - Corvane.lock", 0644},  // left to the lock
        {"/hisdb", 0700},
        {"/hisdb/20261216.hdb", 0600},
        {"/hisdb/inner", 0700},
        {"/hisdb/inner/deep", 0600},
        {"/theirs", 0644},  // another user's
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(StatOf(top + e.name).mode, e.mode) << e.name << " " << std::oct << StatOf(top + e.name).mode;
    }
    const Expected inShared[] = {
        {"", 02770},  // its group writes it and keeps its access; others, who may only read it, lose theirs
        {"/grouped", 0660},
        {"/own group", 0600},
        {"/narrower", 0600},
    };
    for (const Expected& e : inShared) {
        EXPECT_EQ(StatOf(shared + e.name).mode, e.mode) << e.name << " " << std::oct << StatOf(shared + e.name).mode;
    }
    EXPECT_EQ(StatOf(outside).mode, 0644u);
    EXPECT_EQ(StatOf(outsideLinked).mode, 0644u);
    struct stat link {};
    ASSERT_EQ(::lstat((top + "/link").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    if (lists) {
        EXPECT_EQ(TestSupport::Getfacl(top),
                  (std::vector<std::string>{"user::rwx", "user:65534:rwx", "group::---", "mask::rwx", "other::---"}));
        EXPECT_EQ(TestSupport::Getfacl(top + "/listed"),
                  (std::vector<std::string>{"user::rw-", "user:65534:r--", "group::---", "mask::rw-", "other::---"}));
        EXPECT_EQ(TestSupport::Getfacl(top + "/hisdb"),
                  (std::vector<std::string>{"user::rwx", "group::---", "other::---"}));
    } else {
        std::printf("skipped: the access lists' cases: %s\n", TestSupport::AccessListToolsInstalled()
                                                                  ? TestSupport::kNoAccessListsHere
                                                                  : TestSupport::kNoAccessListTools);
    }

    // A second walk, without the names to leave, finds the folder within the rule and looks at nothing below it: the
    // lock's file, which the first walk left, stays as the lock keeps it.
    const NarrowingCount again = NarrowFolderTree(top, {});
    EXPECT_EQ(again.looked, 0u);
    EXPECT_EQ(again.narrowed, 0u);
    EXPECT_EQ(StatOf(top + "/Helmward - Corvane.lock").mode, 0644u);
}

// Ten folders below the top, one in the other, each with a file readable by all, as an earlier version left them (the
// top 0755 too); the path of the deepest folder.
std::string MakeTenLevelsReadableByAll(const std::string& top)
{
    std::string path = top;
    Folder(path, 0755);
    for (int level = 1; level <= 10; ++level) {
        path += "/" + std::to_string(level);
        Folder(path, 0755);
        Write(path + "/file", 0644);
    }
    return path;
}

TEST(FolderAccessTest, TheNarrowingWalkIsBounded)
{
    TestSupport::TempDir temp;
    {
        const std::string top = temp.Join("deep");
        MakeTenLevelsReadableByAll(top);
        NarrowingLimits deep;
        deep.depth = 3;
        const NarrowingCount count = NarrowFolderTree(top, {}, deep);
        EXPECT_TRUE(count.cut);
        EXPECT_EQ(StatOf(top + "/1/2/3/file").mode, 0600u);
        EXPECT_EQ(StatOf(top + "/1/2/3/4").mode, 0700u) << "listed in the last folder walked";
        EXPECT_EQ(StatOf(top + "/1/2/3/4/file").mode, 0644u) << "below the depth";
    }
    {
        const std::string top = temp.Join("few");
        MakeTenLevelsReadableByAll(top);
        NarrowingLimits few;
        few.entries = 3;
        const NarrowingCount some = NarrowFolderTree(top, {}, few);
        EXPECT_TRUE(some.cut);
        EXPECT_EQ(some.looked, 3u);
        // "1", then "2" and "file" in it.
        EXPECT_EQ(StatOf(top + "/1/file").mode, 0600u);
        EXPECT_EQ(StatOf(top + "/1/2").mode, 0700u);
        EXPECT_EQ(StatOf(top + "/1/2/file").mode, 0644u) << "beyond the third entry";
    }
    {
        const std::string top = temp.Join("whole");
        const std::string deepest = MakeTenLevelsReadableByAll(top);
        NarrowingLimits deeper;
        deeper.depth = 16;
        const NarrowingCount whole = NarrowFolderTree(top, {}, deeper);
        EXPECT_FALSE(whole.cut);
        EXPECT_EQ(whole.looked, 20u) << "ten folders and ten files";
        EXPECT_EQ(StatOf(deepest + "/file").mode, 0600u);
        EXPECT_EQ(StatOf(deepest).mode, 0700u);
    }
}

// 1 where the other user (without groups) can open the file for reading, 0 where he cannot, else -1.
int AnotherUserOpensForWalkTest(const std::string& path)
{
    return RunAs({}, [&path] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return 0;
        }
        ::close(fd);
        return 1;
    });
}

TEST(FolderAccessTest, ASecondWalkLooksAtNothingBelowTheFoldersTheFirstNarrowed)
{
    // Where the tests run as root, in a folder other accounts can reach, so that the other user's opens show who
    // reaches what.
    const std::string reachable = ::geteuid() == 0 ? TestSupport::FolderOtherUsersCanReach() : std::string();
    std::optional<TestSupport::TempDir> place;
    if (reachable.empty()) {
        place.emplace();
    } else {
        place.emplace(reachable);
        ASSERT_EQ(::chmod(place->Path().c_str(), 0755), 0);
    }
    const TestSupport::TempDir& temp = *place;
    const std::string top = temp.Join("Velkor.Pilot");
    Folder(top, 0755);
    Write(top + "/.velkor.cfg", 0644);
    Write(top + "/cells.cat", 0644);
    Folder(top + "/hisdb", 0755);
    Write(top + "/hisdb/20261215.hdb", 0644);
    Write(top + "/hisdb/20261216.hdb", 0644);
    Folder(top + "/data", 0755);
    Folder(top + "/data/cells", 0755);
    Write(top + "/data/cells/1.znc", 0644);
    Write(top + "/data/cells/2.znc", 0644);
    // Below the folder: 2 files, 2 folders, 2 day files, a folder of cells and its 2 cells.
    constexpr uint64_t kBelow = 9;
    const std::string cell = top + "/data/cells/1.znc";
    if (!reachable.empty()) {
        EXPECT_EQ(AnotherUserOpensForWalkTest(cell), 1) << "readable by all, as an earlier version left it";
    }

    const NarrowingCount first = NarrowFolderTree(top, {});
    EXPECT_EQ(first.looked, kBelow);
    EXPECT_EQ(first.narrowed, kBelow + 1) << "each of them and the folder itself";
    EXPECT_EQ(first.failed, 0u);
    EXPECT_FALSE(first.cut);
    EXPECT_EQ(StatOf(top + "/data/cells/2.znc").mode, 0600u);

    for (int start = 2; start <= 3; ++start) {
        const NarrowingCount next = NarrowFolderTree(top, {});
        EXPECT_EQ(next.looked, 0u) << "walk " << start;
        EXPECT_EQ(next.narrowed, 0u) << "walk " << start;
        EXPECT_EQ(next.failed, 0u) << "walk " << start;
        EXPECT_FALSE(next.cut) << "walk " << start;
    }

    // A file below a narrowed folder that is readable by all again is not looked at: no account but those who may
    // write the folders on its way (here its owner alone) reaches it.
    ASSERT_EQ(::chmod(cell.c_str(), 0644), 0);
    EXPECT_EQ(NarrowFolderTree(top, {}).looked, 0u);
    EXPECT_EQ(StatOf(cell).mode, 0644u);
    if (!reachable.empty()) {
        EXPECT_EQ(AnotherUserOpensForWalkTest(cell), 0) << "below folders only their owner may pass";
    } else {
        std::printf("skipped: the other user's opens: %s\n",
                    ::geteuid() == 0 ? TestSupport::kNoFolderOtherUsersCanReach : TestSupport::kNoAnotherUser);
    }
}

// Where the walk goes: into a folder that an account its rule keeps out may search (a folder wider than the rule it
// is judged by, narrowed then; one another account or a link owns, which the walk leaves as it is; one whose group may
// search it but not write it), and nowhere else. Each case is a folder ("top", or a link to it) holding "sub", which
// holds "file"; the modes after the walk are worked by hand from the rule. A colleague's folders of a shared install
// (top and sub another user's) are left as they are, and this user's file in them narrowed where an account the rule
// keeps out may search its way to it.
TEST(FolderAccessTest, TheWalkGoesOnlyIntoFoldersThatAnAccountTheRuleKeepsOutMaySearch)
{
    struct Case {
        const char* name;
        mode_t top;
        mode_t sub;
        mode_t file;
        bool grouped;    // all three of kSharedGroup (else of this process's group)
        bool theirs;     // the top another user's
        bool subTheirs;  // the folder in it another user's
        bool linked;     // walked through a link to the top
        uint64_t looked;
        mode_t topAfter;
        mode_t subAfter;
        mode_t fileAfter;
    };
    const Case cases[] = {
        {"the owner's alone, a wider folder in it", 0700, 0755, 0644, false, false, false, false, 0, 0700, 0755, 0644},
        {"readable by all, a folder within the rule in it", 0755, 0700, 0644, false, false, false, false, 1, 0700, 0700,
         0644},
        {"readable by all, a folder readable by all in it", 0755, 0755, 0644, false, false, false, false, 2, 0700, 0700,
         0600},
        {"others may search it, not read it", 0711, 0711, 0604, false, false, false, false, 2, 0700, 0700, 0600},
        {"its group writes it, others read it; the group reads the folder in it", 02775, 02750, 0640, true, false,
         false, false, 2, 02770, 02750, 0600},
        {"its group writes it and the folder in it", 02770, 02770, 0640, true, false, false, false, 0, 02770, 02770,
         0640},
        {"another user's, readable by all", 0755, 0755, 0644, false, true, false, false, 2, 0755, 0700, 0600},
        {"another user's alone", 0700, 0755, 0644, false, true, false, false, 0, 0700, 0755, 0644},
        // A colleague's hisdb/ in the pilot's working folder, and the colleague's working folder and hisdb/ (a shared
        // install he made): the pilot's day file an earlier version left readable by all is narrowed.
        {"readable by all, another user's folder readable by all in it", 0755, 0755, 0644, false, false, true, false, 2,
         0700, 0755, 0600},
        {"another user's, readable by all, and the folder in it too", 0755, 0755, 0644, false, true, true, false, 2,
         0755, 0755, 0600},
        {"another user's, its group writes it and others search it, and the folder in it too", 02775, 02775, 0664, true,
         true, true, false, 2, 02775, 02775, 0660},
        // Nobody the rule keeps out reaches the file: the walk does not go in.
        {"another user's, readable by all; another user's alone in it", 0755, 0700, 0644, false, true, true, false, 1,
         0755, 0700, 0644},
        {"another user's, its group writes it and the folder in it", 02770, 02770, 0664, true, true, true, false, 0,
         02770, 02770, 0664},
        {"through a link, readable by all", 0755, 0755, 0644, false, false, false, true, 2, 0755, 0700, 0600},
        {"through a link, the owner's alone", 0700, 0755, 0644, false, false, false, true, 0, 0700, 0755, 0644},
        {"every account writes it, sticky: left shared, what is in it the maker's alone", 01777, 0755, 0644, false,
         false, false, false, 2, 01777, 0700, 0600},
    };
    int run = 0;
    for (const Case& c : cases) {
        if ((c.grouped || c.theirs || c.subTheirs) && ::geteuid() != 0) {
            std::printf("skipped: \"%s\": only root can give the entries that owner or group\n", c.name);
            continue;
        }
        ++run;
        TestSupport::TempDir temp;
        const std::string top = temp.Join("top");
        const gid_t group = c.grouped ? kSharedGroup : ::getegid();
        // Each given its owner and group before its mode, so that the set-group bit stays.
        ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((top + "/sub").c_str(), 0700), 0);
        Write(top + "/sub/file", 0600);
        ASSERT_EQ(::chown((top + "/sub/file").c_str(), ::geteuid(), group), 0) << c.name;
        ASSERT_EQ(::chown((top + "/sub").c_str(), c.subTheirs ? kAnotherUserId : ::geteuid(), group), 0) << c.name;
        ASSERT_EQ(::chown(top.c_str(), c.theirs ? kAnotherUserId : ::geteuid(), group), 0) << c.name;
        ASSERT_EQ(::chmod((top + "/sub/file").c_str(), c.file), 0);
        ASSERT_EQ(::chmod((top + "/sub").c_str(), c.sub), 0);
        ASSERT_EQ(::chmod(top.c_str(), c.top), 0);
        std::string walked = top;
        if (c.linked) {
            walked = temp.Join("link");
            ASSERT_EQ(::symlink(top.c_str(), walked.c_str()), 0);
        }

        const NarrowingCount count = NarrowFolderTree(walked, {});
        EXPECT_EQ(count.looked, c.looked) << c.name;
        EXPECT_EQ(count.failed, 0u) << c.name;
        EXPECT_EQ(StatOf(top).mode, c.topAfter) << c.name << " " << std::oct << StatOf(top).mode;
        EXPECT_EQ(StatOf(top + "/sub").mode, c.subAfter) << c.name << " " << std::oct << StatOf(top + "/sub").mode;
        EXPECT_EQ(StatOf(top + "/sub/file").mode, c.fileAfter)
            << c.name << " " << std::oct << StatOf(top + "/sub/file").mode;
        if (c.theirs || c.subTheirs) {
            ASSERT_EQ(::chown(top.c_str(), ::geteuid(), group), 0) << "so that the folder can be removed";
            ASSERT_EQ(::chown((top + "/sub").c_str(), ::geteuid(), group), 0) << "so that the folder can be removed";
        }
    }
    EXPECT_GT(run, 0);
}

}  // namespace
}  // namespace Velkor
