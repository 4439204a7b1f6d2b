// Whether root may make and open files below a program folder (platform/RootFolderCheck.h), for a table of folders:
// root's own folder (also below a folder of root's with the sticky bit, as /tmp is) may be used; a program folder of
// another user's, a folder of root's below one of his, a working folder, "hisdb" or "data" of his (also reached through
// a link), one its group or every account may write, and one whose access list lets another user write it keep root
// off, naming the folder, its owner and why. A process that is not root is never kept off. Nothing is made or changed.
// The cases run where the tests run as root and skip, saying so, elsewhere; the access-list case where the tools and
// the file system have lists.
#include "platform/RootFolderCheck.h"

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

namespace Velkor {
namespace {

using TestSupport::kAnotherUserId;

const std::vector<std::string> kInside = {"Velkor.Pilot", "Velkor.Pilot/data", "Velkor.Pilot/hisdb"};

void MakeFolder(const std::string& path, mode_t mode, uid_t owner = 0)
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
             MakeFolder(base + "/program", 0755);
             MakeFolder(base + "/program/Velkor.Pilot", 0700);
             MakeFolder(base + "/program/Velkor.Pilot/hisdb", 0755);
             return base + "/program";
         },
         "", RootRefusalReason::OtherOwner, 0, "", false},
        {"root's own folder below a folder of root's with the sticky bit",
         [](const std::string& base) {
             MakeFolder(base + "/shared", 01777);
             MakeFolder(base + "/shared/program", 0755);
             return base + "/shared/program";
         },
         "", RootRefusalReason::OtherOwner, 0, "", false},
        {"a program folder of another user's",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755, kAnotherUserId);
             return base + "/program";
         },
         "/program", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a folder of root's below another user's",
         [](const std::string& base) {
             MakeFolder(base + "/home", 0755, kAnotherUserId);
             MakeFolder(base + "/home/program", 0755);
             return base + "/home/program";
         },
         "/home", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a working folder of another user's",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeFolder(base + "/program/Velkor.Pilot", 0700, kAnotherUserId);
             return base + "/program";
         },
         "/program/Velkor.Pilot", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a history folder of another user's",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeFolder(base + "/program/Velkor.Pilot", 0755);
             MakeFolder(base + "/program/Velkor.Pilot/hisdb", 0755, kAnotherUserId);
             return base + "/program";
         },
         "/program/Velkor.Pilot/hisdb", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a working folder that is a link to another user's folder",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeFolder(base + "/elsewhere", 0755, kAnotherUserId);
             EXPECT_EQ(::symlink((base + "/elsewhere").c_str(), (base + "/program/Velkor.Pilot").c_str()), 0);
             return base + "/program";
         },
         "/elsewhere", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a chart data folder that is a link to a folder of root's below another user's",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeFolder(base + "/program/Velkor.Pilot", 0755);
             MakeFolder(base + "/home", 0755, kAnotherUserId);
             MakeFolder(base + "/home/charts", 0755);
             EXPECT_EQ(::symlink((base + "/home/charts").c_str(), (base + "/program/Velkor.Pilot/data").c_str()), 0);
             return base + "/program";
         },
         "/home", RootRefusalReason::OtherOwner, kAnotherUserId, nobody, false},
        {"a program folder its group may write",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0775);
             return base + "/program";
         },
         "/program", RootRefusalReason::OpenToOthers, 0, "is root's but can be written by other accounts (mode 0775)",
         false},
        {"a working folder every account may write, with the sticky bit",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeFolder(base + "/program/Velkor.Pilot", 01777);
             return base + "/program";
         },
         "/program/Velkor.Pilot", RootRefusalReason::OpenToOthers, 0,
         "is root's but can be written by other accounts (mode 1777)", false},
        {"a folder above every account may write, without the sticky bit",
         [](const std::string& base) {
             MakeFolder(base + "/open", 0777);
             MakeFolder(base + "/open/program", 0755);
             return base + "/open/program";
         },
         "/open", RootRefusalReason::OpenToOthers, 0, "is root's but can be written by other accounts (mode 0777)",
         false},
        {"a chart data folder whose access list lets another user write it",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeFolder(base + "/program/Velkor.Pilot", 0755);
             MakeFolder(base + "/program/Velkor.Pilot/data", 0755);
             EXPECT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx"}, base + "/program/Velkor.Pilot/data"));
             return base + "/program";
         },
         "/program/Velkor.Pilot/data", RootRefusalReason::AccessListWrite, 0,
         "is root's but lets user nobody (uid 65534) write it through its access list", true},
        {"a working folder whose access list lets another user read it only",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeFolder(base + "/program/Velkor.Pilot", 0700);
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

TEST(RootFolderCheckTest, APathNotThereYetIsJudgedFromTheNearestFolderAboveIt)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root's starts are judged, and only root can give folders to another user";
    }
    TestSupport::TempDir temp;
    MakeFolder(temp.Join("pilot"), 0755, kAnotherUserId);
    const std::optional<RootFolderRefusal> refusal = RefuseFoldersForRoot(temp.Join("pilot/Velkor.Pilot/inner"));
    ASSERT_TRUE(refusal.has_value());
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(temp.Join("pilot").c_str(), resolved), nullptr);
    EXPECT_EQ(refusal->folder, resolved);
    EXPECT_FALSE(RefuseFoldersForRoot(temp.Join("mine/Velkor.Pilot")).has_value());
}

}  // namespace
}  // namespace Velkor
