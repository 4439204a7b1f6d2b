// What base's makers make in a folder as one of its writers, used by the others: a colleague whom the folder's owner
// lets write it (an entry of its access list, or the folder's group that holds the colleague and not the owner) makes
// a folder, a file in it and a file beside it with the umask 022, and the owner then opens each for writing and makes
// a file in the colleague's folder, and the other way round; in a sticky folder every account may write, what another user makes there is his
// alone. On a file system that keeps no access lists (a ramfs mounted in a mount namespace of the test's own), a maker
// who cannot give the owner access says so, naming the file. The makers and the owner are forked children that give
// up root for other users: the tests run where the tests run as root, and skip, saying so, elsewhere.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>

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
// A child's status where it could not mount the file system without access lists.
constexpr int kCannotMountWithoutLists = 124;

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

// The lines the makers report, written by the children to a pipe, one a line.
std::vector<std::string> ReadReportedLines(int readEnd)
{
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = ::read(readEnd, buffer, sizeof buffer)) > 0;) {
        all.append(buffer, static_cast<size_t>(got));
    }
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(all.substr(start, end - start));
    }
    return lines;
}

// On a file system that keeps no access lists, the owner cannot be given an entry: where no class of the new file's
// mode lets him read and write it, the maker makes it all the same and says so, naming the file, the owner and why;
// where the folder's group, which holds the owner, gives it him, or the maker is the owner, nothing is said; an owner
// outside the folder's group, whose file cannot be given the group's entry there, makes it his alone.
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
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        // A ramfs keeps no access lists; mounted in a mount namespace of the child's own, it goes with the child.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", mountPoint.c_str(), "ramfs", 0, "mode=0755") != 0) {
            ::_exit(kCannotMountWithoutLists);
        }
        const int reportFd = pipeEnds[1];
        const auto makeIn = [reportFd](const std::string& folder, uid_t maker, gid_t group,
                                       const std::vector<gid_t>& groups) {
            return TestSupport::RunAsUser(maker, group, groups, [&folder, reportFd] {
                SetNewEntryAccessReport([reportFd](std::string_view line) {
                    const std::string text = std::string(line) + "\n";
                    (void)!::write(reportFd, text.data(), text.size());
                });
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
        const std::string ownOutsideGroup = mountPoint + "/made by the owner outside its group";
        if (::mkdir(ownOutsideGroup.c_str(), 0700) != 0 ||
            ::chown(ownOutsideGroup.c_str(), owner, kColleaguesGroup) != 0 ||
            ::chmod(ownOutsideGroup.c_str(), 0770) != 0) {
            ::_exit(19);
        }
        if (::mkdir(notHis.c_str(), 0700) != 0 || ::chown(notHis.c_str(), owner, kColleaguesGroup) != 0 ||
            ::chmod(notHis.c_str(), 02770) != 0 || ::mkdir(his.c_str(), 0700) != 0 ||
            ::chown(his.c_str(), owner, ownersGroup) != 0 || ::chmod(his.c_str(), 02770) != 0 ||
            ::mkdir(own.c_str(), 0700) != 0 || ::chown(own.c_str(), owner, ownersGroup) != 0) {
            ::_exit(20);
        }
        if (makeIn(notHis, kColleagueMaker, kColleagueMaker, {kColleaguesGroup}) != 0) {
            ::_exit(21);
        }
        if (makeIn(his, kColleagueMaker, kColleagueMaker, {ownersGroup}) != 0) {
            ::_exit(22);
        }
        if (makeIn(own, owner, ownersGroup, {}) != 0) {
            ::_exit(23);
        }
        // An owner who is not in the folder's group cannot give his file that group, nor here a named entry for it:
        // made all the same, his alone.
        struct stat alone {};
        if (makeIn(ownOutsideGroup, owner, ownersGroup, {}) != 0) {
            ::_exit(25);
        }
        if (::stat((ownOutsideGroup + "/day.hdb").c_str(), &alone) != 0 || (alone.st_mode & 07777) != 0600 ||
            alone.st_gid != ownersGroup) {
            ::_exit(26);
        }
        // Made all the same, with what the mode can give: its group's.
        struct stat made {};
        if (::stat((notHis + "/day.hdb").c_str(), &made) != 0 || (made.st_mode & 07777) != 0660 ||
            made.st_gid != kColleaguesGroup) {
            ::_exit(24);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    const std::vector<std::string> lines = ReadReportedLines(pipeEnds[0]);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotMountWithoutLists) {
        GTEST_SKIP() << "a file system without access lists (ramfs) cannot be mounted here";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(lines.size(), 1u) << "one line, for the folder whose group does not hold the owner";
    const std::string path = mountPoint + "/its group without the owner/day.hdb";
    EXPECT_EQ(lines[0].rfind(path + " cannot be read or written by " + ownerText, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("the file system keeps no access lists"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("chmod 2770 '" + mountPoint + "/its group without the owner'"), std::string::npos)
        << lines[0];
}

}  // namespace
}  // namespace Velkor
