// The helmward program started as root on a program folder that another account can change: one of another user's
// (uid 65534), one of root's below a folder of his, a working folder or a "hisdb" of his, one its group may write, and
// a chart data folder whose access list lets him write it. Without a display (no X server is started) the start still
// says why, naming the folder and its owner and saying to start the program as that user (and that a serial device's
// group gives what root was reached for), and ends with status 4; nothing below the program folder is made, opened or
// changed (every entry's inode, mode, owner and times the same after as before) and no lock is taken. On root's own
// program folder, with another user's HOME, the start goes on as before (here: no display, status 1). The cases run
// where the tests run as root and skip, saying so, elsewhere; the access-list case where the tools and the file system
// have lists.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/xvfb/ProgramProcess.h"
#include "tests/support/AccessLists.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace Velkor {
namespace {

using TestSupport::kAnotherUserId;
using TestSupport::ReadWholeFile;
using TestSupport::TempDir;
using XvfbSession::Program;
using XvfbSession::ProgramPlace;

// A bound on a program that does not end, never a pause: the start ends before it loads anything.
constexpr auto kRefusedEndLimit = std::chrono::seconds(60);

// This process's environment without any display or driver named, the lock's places in the runtime folder, and the
// given entries added.
std::vector<std::string> RootStartEnvironment(const std::string& runtime, const std::vector<std::string>& added)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool dropped = false;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XDG_RUNTIME_DIR=", "TMPDIR=",
                                 "HELMWARD_LOOPBACK_ONLY=", "HELMWARD_TEST_REPORTS=", "LSAN_OPTIONS=", "HOME="}) {
            dropped = dropped || text.rfind(name, 0) == 0;
        }
        if (!dropped) {
            environment.push_back(text);
        }
    }
    environment.push_back("XDG_RUNTIME_DIR=" + runtime);
    environment.push_back("TMPDIR=" + runtime);
    environment.push_back("HELMWARD_LOOPBACK_ONLY=1");
    environment.push_back("LSAN_OPTIONS=suppressions=" HELMWARD_SOURCE_DIR "/tests/render/lsan-suppressions.txt");
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

// Every entry at and below the folder, with its inode, mode, owner and times, one a line, in name order; links are
// listed and never followed. The change time of a file with other names (the program, a hard link of the built one
// that other tests link and unlink meanwhile) is left out: their links change it.
void ListFolder(const std::string& path, std::vector<std::string>& out)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        out.push_back(path + " missing");
        return;
    }
    out.push_back(path + " ino " + std::to_string(info.st_ino) + " mode " + std::to_string(info.st_mode) + " owner " +
                  std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " mtime " +
                  std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                  (S_ISREG(info.st_mode) && info.st_nlink > 1
                       ? std::string()
                       : " ctime " + std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec)) +
                  " size " + std::to_string(info.st_size));
    if (!S_ISDIR(info.st_mode)) {
        return;
    }
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        ListFolder(path + "/" + name, out);
    }
}

std::vector<std::string> Listing(const std::string& path)
{
    std::vector<std::string> out;
    ListFolder(path, out);
    return out;
}

void MakeFolder(const std::string& path, mode_t mode, uid_t owner = 0)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A working folder as a pilot's start leaves it: its settings store and a day file.
void MakeWorkingFolder(const std::string& program, uid_t owner, uid_t historyOwner)
{
    MakeFolder(program + "/Velkor.Pilot", 0700, owner);
    MakeFolder(program + "/Velkor.Pilot/data", 0700, owner);
    MakeFolder(program + "/Velkor.Pilot/hisdb", 0700, historyOwner);
    for (const std::string& file :
         {program + "/Velkor.Pilot/.velkor.cfg", program + "/Velkor.Pilot/hisdb/20261216.hdb"}) {
        std::FILE* made = std::fopen(file.c_str(), "w");
        ASSERT_NE(made, nullptr) << file;
        std::fputs("pilot's", made);
        std::fclose(made);
        ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
    }
}

// The program in the folder: a hard link (or a copy) of the built one.
void PlaceProgram(const std::string& program)
{
    std::error_code error;
    std::filesystem::create_hard_link(HELMWARD_PROGRAM, program + "/helmward", error);
    if (error) {
        std::filesystem::copy_file(HELMWARD_PROGRAM, program + "/helmward", error);
    }
    ASSERT_FALSE(error) << error.message();
}

TEST(RootStartRefusalTest, AStartAsRootOnAFolderAnotherAccountCanChangeEndsWithItsStatusAndTouchesNothing)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a start as root is refused, and only root can give folders to another user";
    }
    TempDir work;
    ASSERT_EQ(::chmod(work.Path().c_str(), 0755), 0);
    const bool lists = TestSupport::AccessListToolsInstalled() && TestSupport::FileSystemKeepsAccessLists(work.Path());
    struct Case {
        const char* name;
        // Makes the program folder below the case's folder; its path.
        std::function<std::string(const std::string& base)> make;
        // The folder named, below the case's folder, and what the line says of it.
        std::string named;
        std::string words;
        bool needsLists = false;
    };
    const std::string nobody = " is user nobody's (uid 65534): ";
    const std::vector<Case> cases = {
        {"a program folder of another user's",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755, kAnotherUserId);
             MakeWorkingFolder(base + "/program", kAnotherUserId, kAnotherUserId);
             return base + "/program";
         },
         "/program", nobody},
        {"a folder of root's below another user's",
         [](const std::string& base) {
             MakeFolder(base + "/home", 0755, kAnotherUserId);
             MakeFolder(base + "/home/program", 0755);
             return base + "/home/program";
         },
         "/home", nobody},
        {"a working folder of another user's",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeWorkingFolder(base + "/program", kAnotherUserId, kAnotherUserId);
             return base + "/program";
         },
         "/program/Velkor.Pilot", nobody},
        {"a history folder of another user's",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeWorkingFolder(base + "/program", 0, kAnotherUserId);
             return base + "/program";
         },
         "/program/Velkor.Pilot/hisdb", nobody},
        {"a program folder its group may write",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0775);
             return base + "/program";
         },
         "/program", " is root's but can be written by other accounts (mode 0775): "},
        {"a chart data folder whose access list lets another user write it",
         [](const std::string& base) {
             MakeFolder(base + "/program", 0755);
             MakeWorkingFolder(base + "/program", 0, 0);
             EXPECT_TRUE(TestSupport::Setfacl({"-m", "u:65534:rwx"}, base + "/program/Velkor.Pilot/data"));
             return base + "/program";
         },
         "/program/Velkor.Pilot/data",
         " is root's but lets user nobody (uid 65534) write it through its access list: ", true},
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
        const std::string top = work.MakeDir("case" + std::to_string(index++));
        const std::string program = c.make(top);
        ASSERT_FALSE(HasFatalFailure());
        PlaceProgram(program);
        ASSERT_FALSE(HasFatalFailure());
        char runtime[] = "/tmp/helmward-rootstart-XXXXXX";
        ASSERT_NE(::mkdtemp(runtime), nullptr);
        const std::string errors = work.Join("stderr-" + std::to_string(index) + ".txt");
        const std::vector<std::string> before = Listing(top);

        Program started(program + "/helmward", RootStartEnvironment(runtime, {"HOME=" + top}), ProgramPlace{errors});
        ASSERT_TRUE(started.Started());
        EXPECT_EQ(started.WaitForEnd(kRefusedEndLimit), "status 4");
        const std::string said = ReadWholeFile(errors);
        EXPECT_NE(said.find("Helmward - Corvane: a start as root does not run on the program folder " + program +
                            ", as " + top + c.named + c.words),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("start the program as "), std::string::npos) << said;
        EXPECT_NE(said.find("membership of the device's group gives it (dialout on Debian); the program cannot "
                            "start\n"),
                  std::string::npos)
            << said;

        // Nothing below the program folder made, opened into or changed, and no lock taken.
        EXPECT_EQ(Listing(top), before);
        EXPECT_EQ(Listing(runtime), std::vector<std::string>{Listing(runtime).front()}) << "the runtime folder empty";
        std::error_code error;
        std::filesystem::remove_all(runtime, error);
    }
}

TEST(RootStartRefusalTest, AStartAsRootOnRootsOwnFolderWithAnotherUsersHomeGoesOn)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a start as root is what this case plays, and only root starts one";
    }
    TempDir work;
    const std::string program = work.MakeDir("program");
    PlaceProgram(program);
    MakeFolder(work.Join("home"), 0755, kAnotherUserId);
    char runtime[] = "/tmp/helmward-rootstart-XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);
    const std::string errors = work.Join("stderr.txt");
    Program started(program + "/helmward", RootStartEnvironment(runtime, {"HOME=" + work.Join("home")}),
                    ProgramPlace{errors});
    ASSERT_TRUE(started.Started());
    // It goes on to the display, which this run has not.
    EXPECT_EQ(started.WaitForEnd(kRefusedEndLimit), "status 1");
    const std::string said = ReadWholeFile(errors);
    EXPECT_NE(said.find("Helmward - Corvane: no display can be used"), std::string::npos) << said;
    EXPECT_EQ(said.find("as root"), std::string::npos) << said;
    std::error_code error;
    std::filesystem::remove_all(runtime, error);
}

// A start in a user namespace of its own whose "root" is another user outside it (`unshare -r`, run by root's child
// that gave up root for nobody), on a program folder of root's that every account may write, on which root's own start
// is refused: it is judged as that user, never refused (root's "/" is "nobody's" to it), and goes on to the display,
// which this run has not (status 1). Skips where the tools or the user namespace are not to be had.
TEST(RootStartRefusalTest, AStartInAUserNamespaceOfAnotherUserIsJudgedAsThatUser)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "root plays the other user, and only root can";
    }
    const char* const setpriv = "/usr/bin/setpriv";
    const char* const unshare = "/usr/bin/unshare";
    if (::access(setpriv, X_OK) != 0 || ::access(unshare, X_OK) != 0) {
        GTEST_SKIP() << "setpriv and unshare are needed to start the program as another user in a namespace";
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    const std::vector<std::string> asNobody = {setpriv,          "--reuid=65534", "--regid=65534",
                                               "--clear-groups", unshare,         "-r"};
    {
        // Whether the system makes such a namespace here.
        std::vector<std::string> words = asNobody;
        words.emplace_back("/bin/true");
        Program probe(words, {});
        if (!probe.Started() || probe.WaitForEnd(kRefusedEndLimit) != "status 0") {
            GTEST_SKIP() << "the system makes no user namespace for another user here";
        }
    }
    TempDir work(reachable);
    ASSERT_EQ(::chmod(work.Path().c_str(), 0755), 0);
    const std::string program = work.MakeDir("program");
    ASSERT_EQ(::chmod(program.c_str(), 0777), 0);
    PlaceProgram(program);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(::chmod((program + "/helmward").c_str(), 0755), 0);
    const std::string errors = work.Join("stderr.txt");
    char runtime[] = "/tmp/helmward-rootstart-XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);

    std::vector<std::string> words = asNobody;
    words.push_back(program + "/helmward");
    Program started(words, RootStartEnvironment(runtime, {"HOME=" + program}), ProgramPlace{errors});
    ASSERT_TRUE(started.Started());
    EXPECT_EQ(started.WaitForEnd(kRefusedEndLimit), "status 1");
    const std::string said = ReadWholeFile(errors);
    EXPECT_NE(said.find("Helmward - Corvane: no display can be used"), std::string::npos) << said;
    EXPECT_EQ(said.find("as root"), std::string::npos) << said;

    // Root's own start on the same folder is refused, as ever.
    const std::string rootErrors = work.Join("stderr-root.txt");
    Program root(program + "/helmward", RootStartEnvironment(runtime, {"HOME=" + program}), ProgramPlace{rootErrors});
    ASSERT_TRUE(root.Started());
    EXPECT_EQ(root.WaitForEnd(kRefusedEndLimit), "status 4");
    EXPECT_NE(ReadWholeFile(rootErrors).find("is root's but can be written by other accounts (mode 0777)"),
              std::string::npos)
        << ReadWholeFile(rootErrors);
    std::error_code error;
    std::filesystem::remove_all(runtime, error);
}

}  // namespace
}  // namespace Velkor
