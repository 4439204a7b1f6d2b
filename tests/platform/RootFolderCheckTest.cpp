// Whether root may make and open files below a program folder (platform/RootFolderCheck.h), for a table of folders:
// root's own folder (also below a folder of root's with the sticky bit, as /tmp is) may be used; a program folder of
// another user's, a folder of root's below one of his, a working folder, "hisdb" or "data" of his (also reached through
// a link), one its group or every account may write, and one whose access list lets another user write it keep root
// off, naming the folder, its owner and why. A process that is not root is never kept off, nor one whose user 0 is that
// of a user namespace without root's power (judged as the user it is outside); one whose user 0 is that of a
// namespace of a range of users is judged as root. Nothing is made or changed.
// The cases run where the tests run as root and skip, saying so, elsewhere; the access-list case where the tools and
// the file system have lists.
#include "platform/RootFolderCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserNamespace.h"

namespace Velkor {
namespace {

using TestSupport::kAnotherUserId;

const std::vector<std::string> kInside = {"Velkor.Pilot", "Velkor.Pilot/data", "Velkor.Pilot/hisdb"};

void MakeJudgedFolder(const std::string& path, mode_t mode, uid_t owner = 0)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(RootFolderCheckTest, RootRunsOnlyWhereNoOtherAccountCanChangeTheFolders)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root's starts are judged, and only root can give folders to another user";
    }
    TestSupport::TempDir temp;
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    // Where the test's own folder is not root's alone (a TMPDIR of another user's), every case would be kept off.
    ASSERT_FALSE(RefuseFoldersForRoot(temp.Path()).has_value()) << "the test's folder must be root's alone";
    const bool lists = TestSupport::AccessListToolsInstalled() && TestSupport::FileSystemKeepsAccessLists(temp.Path());

    struct Case {
        const char* name;
        // Makes the program folder (returned) below the case's folder.
        std::function<std::string(const std::string& base)> make;
        // The folder that keeps root off, below the case's folder ("" none), and why.
        std::string refused;
        RootRefusalReason reason;
        uid_t owner;
        std::string words;
        bool needsLists;
    };
    const std::string nobody = "is user nobody's (uid 65534)";
    const std::vector<Case> cases = {
        {"root's own folder",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0755);
             MakeJudgedFolder(base + "/program/Velkor.Pilot", 0700);
             MakeJudgedFolder(base + "/program/Velkor.Pilot/hisdb", 0755);
             return base + "/program";
         },
         "", RootRefusalReason::OtherOwner, 0, "", false},
        {"root's own folder below a folder of root's with the sticky bit",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/shared", 01777);
             MakeJudgedFolder(base + "/shared/program", 0755);
             return base + "/shared/program";
         },
         "", RootRefusalReason::OtherOwner, 0, "", false},
        {"a program folder of another user's",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0755, kAnotherUserId);
             return base + "/program";
         },
         "/program", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a folder of root's below another user's",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/home", 0755, kAnotherUserId);
             MakeJudgedFolder(base + "/home/program", 0755);
             return base + "/home/program";
         },
         "/home", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a working folder of another user's",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0755);
             MakeJudgedFolder(base + "/program/Velkor.Pilot", 0700, kAnotherUserId);
             return base + "/program";
         },
         "/program/Velkor.Pilot", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a history folder of another user's",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0755);
             MakeJudgedFolder(base + "/program/Velkor.Pilot", 0755);
             MakeJudgedFolder(base + "/program/Velkor.Pilot/hisdb", 0755, kAnotherUserId);
             return base + "/program";
         },
         "/program/Velkor.Pilot/hisdb", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a working folder that is a link to another user's folder",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0755);
             MakeJudgedFolder(base + "/elsewhere", 0755, kAnotherUserId);
             EXPECT_EQ(::symlink((base + "/elsewhere").c_str(), (base + "/program/Velkor.Pilot").c_str()), 0);
             return base + "/program";
         },
         "/elsewhere", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a chart data folder that is a link to a folder of root's below another user's",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0755);
             MakeJudgedFolder(base + "/program/Velkor.Pilot", 0755);
             MakeJudgedFolder(base + "/home", 0755, kAnotherUserId);
             MakeJudgedFolder(base + "/home/charts", 0755);
             EXPECT_EQ(::symlink((base + "/home/charts").c_str(), (base + "/program/Velkor.Pilot/data").c_str()), 0);
             return base + "/program";
         },
         "/home", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a program folder its group may write",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0775);
             return base + "/program";
         },
         "/program", RootRefusalReason::OpenToOthers, 0, "is root's but can be written by other accounts (mode 0775)",
         false},
        {"a working folder every account may write, with the sticky bit",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0755);
             MakeJudgedFolder(base + "/program/Velkor.Pilot", 01777);
             return base + "/program";
         },
         "/program/Velkor.Pilot", RootRefusalReason::OpenToOthers, 0,
         "is root's but can be written by other accounts (mode 1777)", false},
        {"a folder above every account may write, without the sticky bit",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/open", 0777);
             MakeJudgedFolder(base + "/open/program", 0755);
             return base + "/open/program";
         },
         "/open", RootRefusalReason::OpenToOthers, 0, "is root's but can be written by other accounts (mode 0777)",
         false},
        {"a chart data folder whose access list lets another user write it",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0755);
             MakeJudgedFolder(base + "/program/Velkor.Pilot", 0755);
             MakeJudgedFolder(base + "/program/Velkor.Pilot/data", 0755);
             EXPECT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx"}, base + "/program/Velkor.Pilot/data"));
             return base + "/program";
         },
         "/program/Velkor.Pilot/data", RootRefusalReason::AccessListWrite, 0,
         "is root's but lets user nobody (uid 65534) write it through its access list", true},
        {"a working folder whose access list lets another user read it only",
         [](const std::string& base) {
             MakeJudgedFolder(base + "/program", 0755);
             MakeJudgedFolder(base + "/program/Velkor.Pilot", 0700);
             EXPECT_TRUE(TestSupport::Setfacl({"-m", "u:65534:r-x"}, base + "/program/Velkor.Pilot"));
             return base + "/program";
         },
         "", RootRefusalReason::OtherOwner, 0, "", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsLists && !lists) {
            std::printf("skipped: %s: %s\n", c.name,
                        TestSupport::AccessListToolsInstalled() ? TestSupport::kNoAccessListsHere
                                                                : TestSupport::kNoAccessListTools);
            continue;
        }
        const std::string base = temp.MakeDir("case" + std::to_string(index++));
        const std::string program = c.make(base.substr(0, base.size() - (base.back() == '/' ? 1 : 0)));
        ASSERT_FALSE(HasFatalFailure());
        const std::optional<RootFolderRefusal> refusal = RefuseFoldersForRoot(program + "/", kInside);
        if (c.refused.empty()) {
            EXPECT_FALSE(refusal.has_value()) << refusal->folder << " " << RootRefusalWords(*refusal);
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        // The folder as the system resolves it (the temporary folder may be reached through a link).
        char resolved[PATH_MAX];
        ASSERT_NE(::realpath(base.c_str(), resolved), nullptr);
        EXPECT_EQ(refusal->folder, std::string(resolved) + c.refused);
        EXPECT_EQ(refusal->reason, c.reason);
        EXPECT_EQ(refusal->owner, c.owner);
        EXPECT_EQ(RootRefusalWords(*refusal), c.words);
        EXPECT_NE(RootRefusalAdvice(*refusal).find("dialout"), std::string::npos);
    }
}

TEST(RootFolderCheckTest, AProcessThatIsNotRootIsNeverKeptOff)
{
    TestSupport::TempDir temp;
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0777), 0);
    const std::string path = temp.Path();
    const int result = TestSupport::RunAsAnotherUser([&path] { return RefuseFoldersForRoot(path) ? 1 : 0; });
    if (result == TestSupport::kCannotBecomeAnotherUser) {
        EXPECT_FALSE(RefuseFoldersForRoot(path).has_value()) << "this process is not root";
        return;
    }
    EXPECT_EQ(result, 0);
    // Root, in the same folder: kept off.
    EXPECT_TRUE(RefuseFoldersForRoot(path).has_value());
}

// The user that user 0 of a user namespace is outside it, read from the namespace's map as the system writes it
// (three numbers a line, aligned with blanks): the first namespace's whole identity, "unshare -r" of a user, a
// namespace made in such a one (its map gives the namespace above), a range that starts below user 0, and texts that
// are not maps.
TEST(RootFolderCheckTest, TheUserOutsideANamespacesUserZeroIsReadFromItsMap)
{
    struct Case {
        const char* name;
        std::string map;
        std::optional<uid_t> outside;
    };
    const Case cases[] = {
        {"the first namespace", "         0          0 4294967295\n", 0},
        {"unshare -r of user 1000", "         0       1000          1\n", 1000},
        {"unshare -r of nobody", "         0      65534          1\n", 65534},
        {"a namespace made in another (its map gives the one above)", "         0          0          1\n", 0},
        {"a container's map of two ranges, user 0 in the second",
         "         1     100000      65536\n         0       1000          1\n", 1000},
        {"user 0 inside a range that starts at it", "         0     100000      65536\n", 100000},
        {"no range holds user 0", "      1000       1000          1\n", std::nullopt},
        {"an empty map (none written yet)", "", std::nullopt},
        {"a line of two numbers", "0 1000\n", std::nullopt},
        {"a word for a number", "0 root 1\n", std::nullopt},
        {"a negative number", "0 -1 1\n", std::nullopt},
        {"an outside user beyond 32 bits", "0 4294967296 1\n", std::nullopt},
        {"a range of no users", "0 1000 0\n", std::nullopt},
        {"a bad line after a good one", "0 1000 1\nx\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutsideUserOfRoot(c.map), c.outside);
    }
}

// The user outside a namespace that any user of it is: in the range that holds it, none where no range does.
TEST(RootFolderCheckTest, TheUserOutsideANamespaceOfAnyUserIsReadFromItsMap)
{
    struct Case {
        const char* name;
        std::string map;
        uid_t inside;
        std::optional<uid_t> outside;
    };
    const std::string rootless = "         0       1000          1\n         1     100000      65536\n";
    const Case cases[] = {
        {"the first namespace", "         0          0 4294967295\n", 1000, 1000},
        {"unshare -r of user 1000, its user 0", "0 1000 1\n", 0, 1000},
        {"unshare -r of user 1000, a user it does not map", "0 1000 1\n", 1000, std::nullopt},
        {"a rootless container, its user 0", rootless, 0, 1000},
        {"a rootless container, its first user of the range", rootless, 1, 100000},
        {"a rootless container, its last user", rootless, 65536, 165535},
        {"a rootless container, a user past its range", rootless, 65537, std::nullopt},
        {"a range whose users outside would pass 32 bits", "0 4294967290 100\n", 10, std::nullopt},
        {"a text that is no map", "0 1000\n", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutsideUserOf(c.map, c.inside), c.outside);
    }
}

// What user 0 of a process is: root where its namespace is the first one (also with a map that cannot be read),
// where its map gives more users than user 0 alone (an unprivileged container's range, whose user 0 may change the
// files of every account mapped), or where its map gives root of the namespace above and root's "/" is seen as root's
// (a namespace root made); the user outside where the map gives user 0 alone as another (never kept off as root is);
// neither where root's "/" is not root's (a namespace made in another user's, whose map gives user 0 of the one
// above).
TEST(RootFolderCheckTest, AUserNamespacesUserZeroIsJudgedAsTheUserItIsOutside)
{
    struct Case {
        const char* name;
        std::string map;
        std::optional<bool> first;
        uid_t topOwner;
        RootStanding standing;
    };
    const std::string identity = "         0          0 4294967295\n";
    const Case cases[] = {
        {"root", identity, true, 0, {RootPower::Root, 0}},
        {"root, with nothing of /proc to read", "", std::nullopt, 0, {RootPower::Root, 0}},
        {"unshare -r of user 1000", "0 1000 1\n", false, 65534, {RootPower::MappedUser, 1000}},
        {"unshare -r of user 1000, the namespace not told",
         "0 1000 1\n",
         std::nullopt,
         65534,
         {RootPower::MappedUser, 1000}},
        {"unshare -r of root", "0 0 1\n", false, 0, {RootPower::Root, 0}},
        {"unshare -r within unshare -r of a user", "0 0 1\n", false, 65534, {RootPower::Unmapped, 0}},
        {"a whole identity map in a namespace of its own, made by root", identity, false, 0, {RootPower::Root, 0}},
        {"an unprivileged container's range", "0 100000 65536\n", false, 65534, {RootPower::Root, 0}},
        {"an unprivileged container's range, \"/\" its own", "0 100000 65536\n", false, 0, {RootPower::Root, 0}},
        {"a rootless container: user 0 the user, the others a range of his",
         "         0       1000          1\n         1     100000      65536\n",
         false,
         0,
         {RootPower::Root, 0}},
        {"the same ranges in the other order", "1 100000 65536\n0 1000 1\n", false, 0, {RootPower::Root, 0}},
        {"two users from user 0", "0 1000 2\n", false, 65534, {RootPower::Root, 0}},
        {"user 0 alone and one more user", "0 1000 1\n1000 1000 1\n", false, 65534, {RootPower::Root, 0}},
        {"a range from root of the namespace above, made within a user's",
         "0 0 65536\n",
         false,
         65534,
         {RootPower::Root, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RootStandingOf(c.map, c.first, c.topOwner), c.standing);
    }
}

// A start as "unshare -r" makes it, by another user (root's child that gives up root for nobody, then takes a user
// namespace of its own whose user 0 is nobody outside): its user is 0, root's "/" is "nobody's" to it, and it is
// never kept off, as the user it is outside; root, on the same folder, is. Skips where the system makes no user
// namespace for such a user.
TEST(RootFolderCheckTest, AStartInAUserNamespaceIsJudgedAsTheUserItIsOutside)
{
    TestSupport::TempDir temp;
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0777), 0);
    const std::string path = temp.Path();
    // The child's answers: 0 not kept off, 1 kept off, and why it could not play the case.
    constexpr int kNotUserZero = 122;
    const int result = TestSupport::RunAsAnotherUser([&path] {
        if (!TestSupport::EnterOwnUserNamespace()) {
            return TestSupport::kNoUserNamespace;
        }
        if (::geteuid() != 0 || ThisProcessRootStanding() != RootStanding{RootPower::MappedUser, 65534}) {
            return kNotUserZero;
        }
        return RefuseFoldersForRoot(path) ? 1 : 0;
    });
    if (result == TestSupport::kCannotBecomeAnotherUser) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    if (result == TestSupport::kNoUserNamespace) {
        GTEST_SKIP() << "the system makes no user namespace for another user here";
    }
    EXPECT_EQ(result, 0);
    // Root, in the same folder (every account may write it): kept off.
    EXPECT_EQ(ThisProcessRootStanding(), (RootStanding{RootPower::Root, 0}));
    EXPECT_TRUE(RefuseFoldersForRoot(path).has_value());
}

// A start as user 0 of a user namespace whose map gives a range of users (an unprivileged container's "0 100000
// 65536", made by root's child, whose map root writes): that user 0 may change the files of every account mapped (it
// makes a file in the 0700 folder of another one, 100005 outside), so it is judged as root: kept off that account's
// folder, as root outside is. Skips where the system makes no such namespace.
TEST(RootFolderCheckTest, AStartAsUserZeroOfANamespaceOfARangeOfUsersIsJudgedAsRoot)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user and write a namespace's map of a range";
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TestSupport::TempDir temp(reachable);
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    constexpr uid_t kMappedAccount = 100005;
    const std::string pilot = temp.Join("pilot");
    MakeJudgedFolder(pilot, 0700, kMappedAccount);
    ASSERT_FALSE(HasFatalFailure());
    // Root outside: kept off.
    const std::optional<RootFolderRefusal> outside = RefuseFoldersForRoot(pilot);
    ASSERT_TRUE(outside.has_value());
    EXPECT_EQ(outside->reason, RootRefusalReason::OtherOwner);
    EXPECT_EQ(outside->owner, kMappedAccount);

    // The child's answers: 0 kept off, and what else it found.
    constexpr int kNotUserZero = 1;
    constexpr int kNoPowerOverTheAccount = 2;
    constexpr int kNotKeptOff = 3;
    constexpr int kNotJudgedAsRoot = 4;
    const std::string made = pilot + "/made-by-the-namespace";
    const std::string range = "0 100000 65536\n";
    const int result = TestSupport::RunAsRootOfUserNamespace(range, range, [&pilot, &made] {
        if (::geteuid() != 0) {
            return kNotUserZero;
        }
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return kNoPowerOverTheAccount;
        }
        ::close(fd);
        if (!RefuseFoldersForRoot(pilot)) {
            return kNotKeptOff;
        }
        return ThisProcessRootStanding() == RootStanding{RootPower::Root, 0} ? 0 : kNotJudgedAsRoot;
    });
    if (result == TestSupport::kNoUserNamespace) {
        GTEST_SKIP() << "the system makes no user namespace of a range of users here";
    }
    EXPECT_EQ(result, 0);
    // What that user 0 made is the namespace's user 0's outside it.
    struct stat info {};
    ASSERT_EQ(::lstat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 100000u);
}

TEST(RootFolderCheckTest, APathNotThereYetIsJudgedFromTheNearestFolderAboveIt)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root's starts are judged, and only root can give folders to another user";
    }
    TestSupport::TempDir temp;
    MakeJudgedFolder(temp.Join("pilot"), 0755, kAnotherUserId);
    const std::optional<RootFolderRefusal> refusal = RefuseFoldersForRoot(temp.Join("pilot/Velkor.Pilot/inner"));
    ASSERT_TRUE(refusal.has_value());
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(temp.Join("pilot").c_str(), resolved), nullptr);
    EXPECT_EQ(refusal->folder, resolved);
    EXPECT_FALSE(RefuseFoldersForRoot(temp.Join("mine/Velkor.Pilot")).has_value());
}

}  // namespace
}  // namespace Velkor
