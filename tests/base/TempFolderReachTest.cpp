// The folder for the files of a test that gives up root in a child process (tests/support/TempDir.h): never below a
// private temporary folder (mode 0700, as mktemp -d makes it), which the user the child becomes cannot pass, and the
// temporary folder itself wherever that user can pass through it. And the temporary folders of a test process that
// dies, removed all the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

// TMPDIR set to a folder for the guard's lifetime, and put back after it.
class ScopedTmpdirVariable {
public:
    explicit ScopedTmpdirVariable(const std::string& folder)
    {
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpdirVariable()
    {
        if (hadOld_) {
            ::setenv("TMPDIR", old_.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    ScopedTmpdirVariable(const ScopedTmpdirVariable&) = delete;
    ScopedTmpdirVariable& operator=(const ScopedTmpdirVariable&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

// Whether every folder from the root down to `folder` lets other users pass.
bool EveryFolderLetsOthersPass(const std::string& folder)
{
    std::filesystem::path step = std::filesystem::canonical(folder);
    for (;; step = step.parent_path()) {
        struct stat info {};
        if (::stat(step.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (step == step.root_path()) {
            return true;
        }
    }
}

TEST(TempFolderReachTest, APrivateTemporaryFolderIsPassedOverAndAnOpenOneIsTaken)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    EXPECT_TRUE(EveryFolderLetsOthersPass(reachable)) << reachable;

    TempDir outer(reachable);
    ASSERT_EQ(::chmod(outer.Path().c_str(), 0755), 0);
    const std::string privateFolder = outer.MakeDir("private");
    ASSERT_EQ(::chmod(privateFolder.c_str(), 0700), 0);
    const std::string openFolder = outer.MakeDir("open");
    ASSERT_EQ(::chmod(openFolder.c_str(), 0755), 0);
    {
        ScopedTmpdirVariable tmpdir(privateFolder);
        const std::string chosen = TestSupport::FolderOtherUsersCanReach();
        ASSERT_FALSE(chosen.empty());
        EXPECT_NE(std::filesystem::canonical(chosen), std::filesystem::canonical(privateFolder));
        EXPECT_TRUE(EveryFolderLetsOthersPass(chosen)) << chosen;
    }
    {
        ScopedTmpdirVariable tmpdir(openFolder);
        EXPECT_EQ(std::filesystem::canonical(TestSupport::FolderOtherUsersCanReach()),
                  std::filesystem::canonical(openFolder));
    }
}

// A test process that dies (abort, as a sanitizer's report ends it where told to; an exception nobody catches; a
// crash) removes the temporary folders it made all the same, with what they hold, and leaves those of the process it
// was forked from.
TEST(TempDirTest, AProcessThatDiesRemovesItsTemporaryFolders)
{
    struct Case {
        const char* name;
        std::function<void()> die;
    };
    const Case cases[] = {
        {"abort", [] { std::abort(); }},
        {"an exception nobody catches (on a thread of the test's)",
         [] { std::thread([] { throw std::runtime_error("never caught"); }).join(); }},
        {"a crash", [] { std::raise(SIGSEGV); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir parent;
        TempDir mine;
        const std::string kept = mine.WriteFile("kept.txt", "the parent's");
        const pid_t child = ::fork();
        if (child == 0) {
            // The report a sanitizer or the runtime prints is not wanted in the test's output.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            TempDir made(parent.Path());
            made.WriteFile("below/deeper/file.txt", "made by the child");
            made.WriteFile("file.txt", "made by the child");
            c.die();
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Killed by the signal, or ended by a sanitizer's report with its status.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(std::filesystem::is_empty(parent.Path()));
        EXPECT_EQ(TestSupport::ReadWholeFile(kept), "the parent's");
    }
}

}  // namespace
}  // namespace Velkor
