// space_soak: runs the real program against a loopback storage server that answers every download short, for a
// while, and counts what the program asked of it. Not a test: a tool for the figure of a minute's requests. Run it on
// an X display (tests/support/xvfb-session.sh starts one of its own), in one command:
//
//   tests/support/xvfb-session.sh -a -s "-screen 0 1280x800x24 -nolisten tcp"
//       build-test/tests/program/soak/space_soak --program build-rel/program/helmward --seconds 60
//
// A working folder in the system's temporary folder holds a hard link of the program (a copy where no link can be
// made) and its settings: the user agreement taken, the cloud space "soak" joined. A loopback web host answers the
// program's cloud configuration with a loopback storage server, which lists "announce.lst" and "correct.lst" (64 KiB
// each, their sizes announced) and answers every download with the head of a whole answer and the first 1,000 bytes
// of its body, then closes. At the end the tool prints the list requests and the downloads of each file, stops the
// program (SIGTERM) and removes the folder. Nothing but loopback is asked (HELMWARD_LOOPBACK_ONLY=1).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/KeyValueTable.h"
#include "net/CloudConfig.h"
#include "net/SpaceManager.h"
#include "tests/app/xvfb/ProgramProcess.h"
#include "tests/support/net/CloudTestSupport.h"
#include "tests/support/net/HttpTestServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace Velkor;

constexpr const char* kSoakSpace = "soak";

int Usage()
{
    std::fprintf(stderr, "usage: space_soak --program PATH [--seconds N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string program;
    int seconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--program" && i + 1 < argc) {
            program = argv[++i];
        } else if (word == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (program.empty() || seconds <= 0 || std::getenv("DISPLAY") == nullptr) {
        return Usage();
    }

    TestSupport::FakeStorageServer storage(kSoakSpace);
    storage.Put("announce.lst", TestSupport::IncompressibleBytes(64 * 1024, 1));
    storage.Put("correct.lst", TestSupport::IncompressibleBytes(64 * 1024, 2));
    storage.SetDownloadCut(1000);
    const std::string configuration =
        nlohmann::json{{"cloud", {{"host", "127.0.0.1"}, {"port", storage.Port()}}}}.dump();
    TestSupport::HttpTestServer web([&](const TestSupport::HttpTestRequest& request) {
        return request.target == kCloudConfigPath ? TestSupport::HttpTestResponse::Ok(configuration)
                                                  : TestSupport::HttpTestResponse::Status(404);
    });

    const fs::path work = fs::temp_directory_path() / ("helmward-space-soak-" + std::to_string(::getpid()));
    const fs::path runtime = work / "runtime";
    fs::create_directories(work / "Velkor.Pilot" / "data");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const fs::path executable = work / "helmward";
    std::error_code error;
    fs::create_hard_link(program, executable, error);
    if (error) {
        fs::copy_file(program, executable, error);
    }
    if (error) {
        std::fprintf(stderr, "space_soak: %s: %s\n", program.c_str(), error.message().c_str());
        return 1;
    }
    {
        KeyValueTable settings;
        if (!settings.OpenFile((work / "Velkor.Pilot" / ".velkor.cfg").string(), "config") ||
            !settings.Set("ScreenSize", "15") || !settings.Set("Agreement", "1") || !settings.Set("AisEnabled", "0") ||
            !settings.Set(kSpaceNameKey, kSoakSpace)) {
            std::fprintf(stderr, "space_soak: the settings could not be written\n");
            return 1;
        }
    }

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("XDG_RUNTIME_DIR=", 0) != 0 && text.rfind("TMPDIR=", 0) != 0 &&
            text.rfind("HELMWARD_", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    environment.push_back("TMPDIR=" + runtime.string());  // where a start also looks for a lock holder
    environment.push_back("HELMWARD_LOOPBACK_ONLY=1");
    environment.push_back("HELMWARD_WEB_HOST=127.0.0.1:" + std::to_string(web.Port()));
    environment.push_back("SDL_VIDEODRIVER=x11");

    int status = 0;
    {
        XvfbSession::Program running(executable.string(), environment);
        if (!running.Started()) {
            std::fprintf(stderr, "space_soak: %s did not start\n", executable.c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const bool ranThrough = running.Running();
        size_t lists = 0;
        for (const std::string& path : storage.Paths()) {
            lists += path == kStorageListPath ? 1u : 0u;
        }
        std::printf("seconds %d\nprogram ran through %s\nconfiguration requests %zu\nlist requests %zu\n"
                    "announce.lst downloads %zu\ncorrect.lst downloads %zu\n",
                    seconds, ranThrough ? "yes" : "no", web.RequestCount(), lists, storage.Downloads("announce.lst"),
                    storage.Downloads("correct.lst"));
        std::fflush(stdout);
        running.Signal(SIGTERM);
        if (!running.WaitForExit(std::chrono::seconds(20)).has_value()) {
            status = 1;
        }
    }
    fs::remove_all(work, error);
    return status;
}
