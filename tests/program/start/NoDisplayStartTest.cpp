// The helmward program started with no display at all: neither DISPLAY nor WAYLAND_DISPLAY names one (or DISPLAY is
// empty, or names a display where no X server answers) and SDL_VIDEODRIVER names no driver, so the windowing system
// could only fall back to a driver that shows nothing. The start ends at once with status 1 and says why on standard
// error, naming the display DISPLAY named; it leaves no lock behind, so that a later start on a real display is not
// taken for a second one. No X server is started.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/instance/FileInstanceLock.h"
#include "tests/app/xvfb/ProgramProcess.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace Velkor {
namespace {

using TestSupport::ReadWholeFile;
using TestSupport::TempDir;
using XvfbSession::Program;
using XvfbSession::ProgramPlace;

// A bound on a program that does not end, never a pause: the start fails before it loads anything.
constexpr auto kNoDisplayEndLimit = std::chrono::seconds(60);
// The single-instance lock's name (app/MainDialog.h).
constexpr const char* kInstanceName = "Helmward - Corvane";

// This process's environment without any display or driver named, the lock in the runtime folder, the system
// libraries' leaks suppressed, and the given entries added.
std::vector<std::string> EnvironmentWithoutDisplay(const std::string& runtime, const std::vector<std::string>& added)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool dropped = false;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XDG_RUNTIME_DIR=", "TMPDIR=",
                                 "HELMWARD_LOOPBACK_ONLY=", "HELMWARD_TEST_REPORTS=", "LSAN_OPTIONS="}) {
            dropped = dropped || text.rfind(name, 0) == 0;
        }
        if (!dropped) {
            environment.push_back(text);
        }
    }
    environment.push_back("XDG_RUNTIME_DIR=" + runtime);
    // A start also looks for a copy holding the lock in the temporary folder: its own, so that no copy of anyone
    // else's running meanwhile is taken for this one's.
    environment.push_back("TMPDIR=" + runtime);
    environment.push_back("HELMWARD_LOOPBACK_ONLY=1");
    // The program's leaks are checked as it ends, but for those of the system libraries it calls: a failed start
    // leaves the session bus library's buffer behind.
    environment.push_back("LSAN_OPTIONS=suppressions=" HELMWARD_SOURCE_DIR "/tests/render/lsan-suppressions.txt");
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

TEST(NoDisplayStartTest, WithoutADisplayTheProgramEndsWithStatusOneAndHoldsNoLock)
{
    struct Case {
        const char* name;
        std::vector<std::string> added;
        // What standard error says besides that no display can be used.
        std::string named = {};
    };
    const Case cases[] = {
        {"DISPLAY and WAYLAND_DISPLAY unset", {}},
        {"DISPLAY empty", {"DISPLAY="}},
        // A display number no X server of this machine's tests takes.
        {"DISPLAY names a display where no X server answers", {"DISPLAY=:4093"},
         "DISPLAY names the display \":4093\", which cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        // The program in a folder of its own (its working folder would be made beside it) and a short runtime folder
        // for the lock.
        const std::string executable = work.Join("helmward");
        std::error_code error;
        std::filesystem::create_hard_link(HELMWARD_PROGRAM, executable, error);
        if (error) {
            std::filesystem::copy_file(HELMWARD_PROGRAM, executable, error);
        }
        ASSERT_FALSE(error) << error.message();
        char runtime[] = "/tmp/helmward-nodisplay-XXXXXX";
        ASSERT_NE(::mkdtemp(runtime), nullptr);
        const std::string errors = work.Join("stderr.txt");

        Program program(executable, EnvironmentWithoutDisplay(runtime, c.added), ProgramPlace{errors});
        ASSERT_TRUE(program.Started());
        EXPECT_EQ(program.WaitForEnd(kNoDisplayEndLimit), "status 1");
        const std::string said = ReadWholeFile(errors);
        EXPECT_NE(said.find("Helmward - Corvane: no display can be used"), std::string::npos) << said;
        EXPECT_NE(said.find(c.named), std::string::npos) << said;

        // Nobody holds the lock, and nothing of a running copy is left beside it.
        FileInstanceLock later(runtime, kInstanceName);
        EXPECT_EQ(later.Create(), InstanceLockResult::Owned);
        later.Close();
        struct stat info;
        EXPECT_NE(::stat(later.SocketPath().c_str(), &info), 0);
        // Nor was a working folder made.
        EXPECT_FALSE(std::filesystem::exists(work.Join("Velkor.Pilot")));
        std::filesystem::remove_all(runtime, error);
    }
}

}  // namespace
}  // namespace Velkor
