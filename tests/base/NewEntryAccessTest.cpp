// What base's makers make in a folder as one of its writers, used by the others: a colleague whom the folder's owner
// lets write it (an entry of its access list, or the folder's group that holds the colleague and not the owner) makes
// a folder, a file in it and a file beside it with the umask 022, and the owner then opens each for writing and makes
// a file in the colleague's folder, and the other way round; in a sticky folder every account may write, what another user makes there is his
// alone. On a file system that keeps no access lists (a ramfs mounted in a mount namespace of the test's own), a maker
// who cannot give the owner access says so, naming the file, and so does an owner outside the folder's group who
// cannot give the group access. The makers and the owner are forked children that give
// up root for other users: the tests run where the tests run as root, and skip, saying so, elsewhere.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "platform/FolderAccess.h"
#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::kColleaguesGroup;
using TestSupport::kPilotOfTheFolder;
using TestSupport::kStrangerToTheFolder;
// The pilot's colleague, who makes the entries.
constexpr uid_t kColleagueMaker = TestSupport::kAnotherUserId;

// The copy that records first (the colleague's, or the pilot's the other way round): the day file's folder, the day
// file in it, a list beside it. 0 when all were made, and each, as its maker judges it, gives nobody more than the rule
// (nothing to narrow).
int MakeAsTheFirstCopy(const std::string& folder)
{
    if (!MakeNewFolder(folder + "/hisdb")) {
        return 1;
    }
    for (const std::string name : {"/hisdb/20240311.hdb", "/usermark.lst"}) {
        const int made = MakeNewFile(folder + name, O_RDWR);
        if (made < 0) {
            return 2;
        }
        const std::string path = folder + name;
        const int folderFd = ::open(path.substr(0, path.rfind('/')).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const NewEntryAccess access = AccessForNewEntries(folderFd);
        const bool within = WithinAccess(access, made) && NarrowToAccess(access, made) == Narrowing::Unchanged;
        ::close(folderFd);
        ::close(made);
        if (!within) {
            return 3;
        }
    }
    return 0;
}

// The other copy next: it opens what the first made for writing and makes a file in the folder the first made. 0 when
// it could.
int UseAsTheSecondCopy(const std::string& folder)
{
    for (const std::string name : {"/hisdb/20240311.hdb", "/usermark.lst"}) {
        const int fd = ::open((folder + name).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return 1;
        }
        ::close(fd);
    }
    const int made = ::open((folder + "/hisdb/20240312.hdb").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) {
        return 2;
    }
    ::close(made);
    return 0;
}

TEST(NewEntryAccessTest, WhatAColleagueMakesInThePilotsFolderThePilotCanOpenForWriting)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    if (!TestSupport::AccessListToolsInstalled()) {
        GTEST_SKIP() << TestSupport::kNoAccessListTools;
    }
    TestSupport::TempDir temp(reachable);
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    if (!TestSupport::FileSystemKeepsAccessLists(temp.Path())) {
        GTEST_SKIP() << TestSupport::kNoAccessListsHere;
    }
    struct Case {
        const char* name;
        mode_t mode;
        gid_t group;
        // setfacl's entries for the folder (empty: none).
        const char* list;
        // The supplementary groups of the colleague and of the pilot.
        std::vector<gid_t> colleagueGroups;
        std::vector<gid_t> pilotGroups;
        // The pilot's copy records first and the colleague's uses what it made (the other way round).
        bool pilotFirst = false;
    };
    const std::vector<Case> cases = {
        // The form the start's docs give for letting a colleague write the folder.
        {"the colleague let write it by an entry of his own (setfacl -m u:<him>:rwX)",
         0750,
         kPilotOfTheFolder,
         "u:65534:rwX",
         {},
         {}},
        {"a shared install (2770) whose group holds the colleague, not the pilot",
         02770,
         kColleaguesGroup,
         "",
         {kColleaguesGroup},
         {}},
        // The other way round: what the pilot, who is not in the group, makes there the colleague can use. The
        // system lets him neither give his entries the group nor keep the set-group bit of the folder he makes.
        {"a shared install (2770) whose group holds the colleague, not the pilot, the pilot first",
         02770,
         kColleaguesGroup,
         "",
         {kColleaguesGroup},
         {},
         true},
        {"the colleague let write it by an entry of his own, the pilot first",
         0750,
         kPilotOfTheFolder,
         "u:65534:rwX",
         {},
         {},
         true},
        // Controls: a group both are in.
        {"a group entry holding both", 0750, kPilotOfTheFolder, "g:100:rwX", {kColleaguesGroup}, {kColleaguesGroup}},
        {"a shared install (2770) whose group holds both",
         02770,
         kColleaguesGroup,
         "",
         {kColleaguesGroup},
         {kColleaguesGroup}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = temp.MakeDir("pilot" + std::to_string(index++));
        ASSERT_EQ(::chown(folder.c_str(), kPilotOfTheFolder, c.group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (std::string_view(c.list).size() > 0) {
            ASSERT_TRUE(TestSupport::Setfacl({"-m", c.list}, folder));
        }
        const uid_t first = c.pilotFirst ? kPilotOfTheFolder : kColleagueMaker;
        const uid_t second = c.pilotFirst ? kColleagueMaker : kPilotOfTheFolder;
        const int made = TestSupport::RunAsUser(first, first, c.pilotFirst ? c.pilotGroups : c.colleagueGroups,
                                                [&folder] { return MakeAsTheFirstCopy(folder); });
        ASSERT_EQ(made, 0);
        const int used = TestSupport::RunAsUser(second, second, c.pilotFirst ? c.colleagueGroups : c.pilotGroups,
                                                [&folder] { return UseAsTheSecondCopy(folder); });
        EXPECT_EQ(used, 0) << "1: what the first copy made cannot be opened for writing; 2: nothing can be made in "
                              "the folder it made";
        // An account that may not write the folder opens nothing of it.
        const int stranger = TestSupport::RunAsUser(kStrangerToTheFolder, kStrangerToTheFolder, {}, [&folder] {
            const int fd = ::open((folder + "/usermark.lst").c_str(), O_RDONLY | O_CLOEXEC);
            return fd >= 0 ? 0 : 1;
        });
        EXPECT_EQ(stranger, 1);
    }
}

// A sticky folder every account may write (1777, as /tmp): what another user makes there, with the umask 022, is his
// alone, so that a third account can neither read nor write it.
TEST(NewEntryAccessTest, WhatIsMadeInAStickyFolderEveryAccountMayWriteIsTheMakersAlone)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TestSupport::TempDir temp(reachable);
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    const std::string folder = temp.MakeDir("shared tmp");
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const int made = TestSupport::RunAsUser(kColleagueMaker, kColleagueMaker, {}, [&folder] {
        const int fd = MakeNewFile(folder + "/.velkor.cfg", O_RDWR);
        if (fd < 0) {
            return 1;
        }
        ::close(fd);
        return MakeNewFolder(folder + "/cacheDb") ? 0 : 2;
    });
    ASSERT_EQ(made, 0);
    struct stat file {};
    struct stat sub {};
    ASSERT_EQ(::lstat((folder + "/.velkor.cfg").c_str(), &file), 0);
    ASSERT_EQ(::lstat((folder + "/cacheDb").c_str(), &sub), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u) << std::oct << (file.st_mode & 07777);
    EXPECT_EQ(sub.st_mode & 07777, 0700u) << std::oct << (sub.st_mode & 07777);
    const int opened = TestSupport::RunAsUser(kStrangerToTheFolder, kStrangerToTheFolder, {}, [&folder] {
        const int fd = ::open((folder + "/.velkor.cfg").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        return 1;
    });
    EXPECT_EQ(opened, 1) << "another account opened the file";
}

// Sends the lines the makers report to the pipe's write end, one a line.
void ReportTo(int reportFd)
{
    SetNewEntryAccessReport([reportFd](std::string_view line) { TestSupport::WriteLineTo(reportFd, line); });
}

// On a file system that keeps no access lists, the owner cannot be given an entry: where no class of the new file's
// mode lets him read and write it, the maker makes it all the same and says so, naming the file, the owner and why;
// where the folder's group, which holds the owner, gives it him, or the maker is the owner, nothing is said.
TEST(NewEntryAccessTest, AMakerWhoCannotGiveTheOwnerAccessSaysSoNamingTheFile)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    // An owner with a name and a group of his own in the user database, which the maker asks for his groups.
    passwd* daemon = ::getpwnam("daemon");
    if (daemon == nullptr) {
        GTEST_SKIP() << "the user database has no user daemon to own the folder";
    }
    const uid_t owner = daemon->pw_uid;
    const gid_t ownersGroup = daemon->pw_gid;
    const std::string ownerText = "user daemon (uid " + std::to_string(owner) + ")";
    TestSupport::TempDir temp(reachable);
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    const std::string mountPoint = temp.MakeDir("without lists");

    std::vector<std::string> lines;
    const int result = TestSupport::RunWithoutAccessLists(mountPoint, lines, [&](int reportFd) {
        const auto makeIn = [reportFd](const std::string& folder, uid_t maker, gid_t group,
                                       const std::vector<gid_t>& groups) {
            return TestSupport::RunAsUser(maker, group, groups, [&folder, reportFd] {
                ReportTo(reportFd);
                const int fd = MakeNewFile(folder + "/day.hdb", O_RDWR);
                if (fd < 0) {
                    return 1;
                }
                ::close(fd);
                return 0;
            });
        };
        const std::string notHis = mountPoint + "/its group without the owner";
        const std::string his = mountPoint + "/its group holds the owner";
        const std::string own = mountPoint + "/made by the owner";
        if (::mkdir(notHis.c_str(), 0700) != 0 || ::chown(notHis.c_str(), owner, kColleaguesGroup) != 0 ||
            ::chmod(notHis.c_str(), 02770) != 0 || ::mkdir(his.c_str(), 0700) != 0 ||
            ::chown(his.c_str(), owner, ownersGroup) != 0 || ::chmod(his.c_str(), 02770) != 0 ||
            ::mkdir(own.c_str(), 0700) != 0 || ::chown(own.c_str(), owner, ownersGroup) != 0) {
            return 20;
        }
        if (makeIn(notHis, kColleagueMaker, kColleagueMaker, {kColleaguesGroup}) != 0) {
            return 21;
        }
        if (makeIn(his, kColleagueMaker, kColleagueMaker, {ownersGroup}) != 0) {
            return 22;
        }
        if (makeIn(own, owner, ownersGroup, {}) != 0) {
            return 23;
        }
        // Made all the same, with what the mode can give: its group's.
        struct stat made {};
        if (::stat((notHis + "/day.hdb").c_str(), &made) != 0 || (made.st_mode & 07777) != 0660 ||
            made.st_gid != kColleaguesGroup) {
            return 24;
        }
        return 0;
    });
    if (result == TestSupport::kCannotMountWithoutLists) {
        GTEST_SKIP() << TestSupport::kNoFileSystemWithoutLists;
    }
    ASSERT_EQ(result, 0);
    ASSERT_EQ(lines.size(), 1u) << "one line, for the folder whose group does not hold the owner";
    const std::string path = mountPoint + "/its group without the owner/day.hdb";
    EXPECT_EQ(lines[0].rfind(path + " cannot be read or written by " + ownerText, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("the file system keeps no access lists"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("chmod 2770 '" + mountPoint + "/its group without the owner'"), std::string::npos)
        << lines[0];
}

// What the lines of the fixture below report besides the makers' own: the mode and group of what was made, and
// whether a user it is to be shared with could use it.
constexpr std::string_view kFactMark = "fact: ";

// On a file system that keeps no access lists, the owner of a shared install who is not in its group (whose group
// holds his colleague) can neither give what he makes there the folder's group nor give the group an entry of its
// access list: the folder he makes in a folder without the set-group bit, or in one that lost it (a hisdb/ he made in
// the shared working folder), and the file he makes there, are his own group's, which the colleague cannot use. The
// maker makes it all the same and says so, naming the entry, the group, himself, why and what mends it; where the
// entry gets the group (made in a folder that keeps the set-group bit) or every account may use it, nothing is said.
// A file made beside its path and published there (a day file built, a list saved) is named by that path, and a list
// saved twice is told of once.
// Each row in a ramfs of its own; whether the colleague (in the group, not the owner) can use what was made is
// tried by the colleague himself.
TEST(NewEntryAccessTest, AnOwnerOutsideTheFoldersGroupWhoCannotGiveItAccessSaysSoNamingTheEntry)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    passwd* daemon = ::getpwnam("daemon");
    const group* colleagues = ::getgrgid(kColleaguesGroup);
    if (daemon == nullptr || colleagues == nullptr) {
        GTEST_SKIP() << "the user database has no user daemon to own the folder, or no name for group "
                     << kColleaguesGroup;
    }
    const uid_t owner = daemon->pw_uid;
    const gid_t ownersGroup = daemon->pw_gid;
    const std::string groupName = colleagues->gr_name;
    const std::string groupText = "group " + groupName + " (gid " + std::to_string(kColleaguesGroup) + ")";
    const std::string makerText = "user daemon (uid " + std::to_string(owner) + ")";
    TestSupport::TempDir temp(reachable);
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    const std::string mountPoint = temp.MakeDir("without lists");
    const std::string folder = mountPoint + "/shared install";

    // How the owner makes the last entry (each folder on its way made by him first): a folder, a file, a file written
    // twice through a temporary file beside it (as a list is saved), a file built beside its path and published there
    // (as a day file is made).
    enum class How : uint8_t { Folder, File, Rewritten, Built };
    struct Case {
        const char* name;
        // The mode of the folder of the owner's, of the colleagues' group, and what he makes in it.
        mode_t folderMode;
        const char* made;
        How how;
        // The mode and group of the last entry made (the owner's own group or the colleagues').
        mode_t mode;
        bool groupKept;
        // The group is left out of these entries (their paths below the folder), one line each.
        std::vector<std::string> toldOf;
        bool colleagueUses;
    };
    const std::vector<Case> cases = {
        {"a day file in a folder its group may write, without the set-group bit (0770)",
         0770,
         "day.hdb",
         How::File,
         0600,
         false,
         {"day.hdb"},
         false},
        {"hisdb/ in a folder its group may write, without the set-group bit (0770)",
         0770,
         "hisdb",
         How::Folder,
         0700,
         false,
         {"hisdb"},
         false},
        // The folder made in a shared install gets the group but loses the set-group bit: the day file made in it
        // next does not get the group.
        {"a day file in the hisdb/ he made in a shared install (2770)",
         02770,
         "hisdb/day.hdb",
         How::File,
         0600,
         false,
         {"hisdb/day.hdb"},
         false},
        // Named by the path they are published at, and a file made anew at each save told of once.
        {"a day file built and published in the hisdb/ he made in a shared install (2770)",
         02770,
         "hisdb/20240311.hdb",
         How::Built,
         0600,
         false,
         {"hisdb/20240311.hdb"},
         false},
        {"a list saved twice in a folder its group may write, without the set-group bit (0770)",
         0770,
         "usermark.lst",
         How::Rewritten,
         0600,
         false,
         {"usermark.lst"},
         false},
        // Controls: the group is given by the set-group bit, or every account may use it.
        {"a day file in a shared install (2770)", 02770, "day.hdb", How::File, 0660, true, {}, true},
        {"hisdb/ in a shared install (2770)", 02770, "hisdb", How::Folder, 0770, true, {}, true},
        // Every account reads and writes it; the owner's own group, which may not write the folder, nothing.
        {"a day file in a folder every account may write (0777)", 0777, "day.hdb", How::File, 0606, false, {}, true},
    };
    // Makes the entry as the case says; 0 when it was made.
    const auto make = [](const std::string& made, How how) {
        switch (how) {
        case How::Folder: return MakeNewFolder(made) ? 0 : 2;
        case How::File: {
            const int fd = MakeNewFile(made, O_RDWR);
            if (fd < 0) {
                return 3;
            }
            ::close(fd);
            return 0;
        }
        case How::Rewritten: return WriteFileReplacing(made, "1") && WriteFileReplacing(made, "2") ? 0 : 4;
        case How::Built: {
            BuildingFile building;
            if (!building.Make(made, ".new")) {
                return 5;
            }
            return PublishFile(building.Path(), made, PublishMode::KeepContent) ? 0 : 6;
        }
        }
        return 7;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string made = folder + "/" + c.made;
        const bool madeFolder = c.how == How::Folder;
        std::vector<std::string> lines;
        const int result = TestSupport::RunWithoutAccessLists(mountPoint, lines, [&](int reportFd) {
            if (::mkdir(folder.c_str(), 0700) != 0 || ::chown(folder.c_str(), owner, kColleaguesGroup) != 0 ||
                ::chmod(folder.c_str(), c.folderMode) != 0) {
                return 20;
            }
            const int maker = TestSupport::RunAsUser(owner, ownersGroup, {}, [&] {
                ReportTo(reportFd);
                for (size_t slash = made.find('/', folder.size() + 1); slash != std::string::npos;
                     slash = made.find('/', slash + 1)) {
                    if (!MakeNewFolder(made.substr(0, slash))) {
                        return 1;
                    }
                }
                return make(made, c.how);
            });
            if (maker != 0) {
                return 21;
            }
            struct stat info {};
            if (::stat(made.c_str(), &info) != 0) {
                return 22;
            }
            // The colleague, in the group and not the owner, opens the file for writing, or makes a file in the
            // folder.
            const int used = TestSupport::RunAsUser(kColleagueMaker, kColleagueMaker, {kColleaguesGroup}, [&] {
                const int fd =
                    madeFolder ? ::open((made + "/20240312.hdb").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                               : ::open(made.c_str(), O_RDWR | O_CLOEXEC);
                if (fd < 0) {
                    return 1;
                }
                ::close(fd);
                return 0;
            });
            TestSupport::WriteLineTo(reportFd, std::string(kFactMark) + std::to_string(info.st_mode & 07777) + " " +
                                                   std::to_string(info.st_gid) + " " + std::to_string(used));
            return 0;
        });
        if (result == TestSupport::kCannotMountWithoutLists) {
            GTEST_SKIP() << TestSupport::kNoFileSystemWithoutLists;
        }
        ASSERT_EQ(result, 0);
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines.back().rfind(kFactMark, 0), 0u) << lines.back();
        const std::string fact = lines.back().substr(kFactMark.size());
        lines.pop_back();
        const std::string expected = std::to_string(c.mode) + " " +
                                     std::to_string(c.groupKept ? kColleaguesGroup : ownersGroup) + " " +
                                     (c.colleagueUses ? "0" : "1");
        EXPECT_EQ(fact, expected) << "mode, group, and 0 where the colleague could use it";
        EXPECT_EQ(lines.size(), c.toldOf.size()) << "a line for each entry the group is left out of";
        if (lines.size() != c.toldOf.size()) {
            continue;
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string path = folder + "/" + c.toldOf[i];
            const std::string quoted = "'" + path + "'";
            const std::string& line = lines[i];
            EXPECT_EQ(
                line.rfind(path + " cannot be read or written by " + groupText +
                               ", which may write its folder: " + makerText + ", who made it, is not in that group",
                           0),
                0u)
                << line;
            EXPECT_NE(line.find("the file system keeps no access lists to give the group an entry"), std::string::npos)
                << line;
            EXPECT_NE(line.find("sudo usermod -a -G " + groupName + " daemon"), std::string::npos) << line;
            EXPECT_NE(line.find("chgrp " + groupName + " " + quoted + "; chmod " +
                                (madeFolder && c.toldOf[i] == c.made ? "g+rwxs " : "g+rw ") + quoted),
                      std::string::npos)
                << line;
        }
    }
}

}  // namespace
}  // namespace Velkor
