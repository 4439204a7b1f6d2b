// Two starts at once where a file stands at the working folder's place, each from an environment of its own (per-user
// folders that do not meet): each finds no folder there when it checks, both cores make it, the file moved aside
// once, and the start that takes the folder's lock second meets the other as a second start does: it brings the
// other's screen-size question to the front and ends with status 0, showing no message over it. Each start runs
// the application's start on a thread of its own with the real lock; the cores are fakes that make the folder as the
// engine's start does.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/MessageBox.h"
#include "base/KeyValueTable.h"
#include "platform/instance/FileInstanceLock.h"
#include "render/ChartEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::FakeShellCore;
using TestSupport::TempDir;

// A bound on a test that hangs, never a pause.
constexpr auto kLimit = std::chrono::seconds(60);

// How many times the two starts are played, each on a working folder of its own.
constexpr int kRounds = 3;

// A core whose start makes the working folder as the engine's does (a file at its place moved aside), once both
// starts have come to it: both checked the lock while the file stood there.
class FolderMakingCore : public FakeShellCore {
public:
    FolderMakingCore(std::string working, std::atomic<int>& arrived) : working_(std::move(working)), arrived_(arrived)
    {
    }
    bool Startup() override
    {
        ++arrived_;
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (arrived_.load() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FolderOutcome outcome;
        made = EnsureFolder(working_, true, &outcome);
        movedTo = outcome.movedTo;
        return made;
    }

    bool made = false;
    std::string movedTo;

private:
    std::string working_;
    std::atomic<int>& arrived_;
};

// One start: its lock (per-user folder of its own), settings store without a screen size, core and lines.
struct Start {
    Start(TempDir& temp, const std::string& name, const std::string& working, std::atomic<int>& arrived)
        : lock({temp.MakeDir(name)}, "copy", working), core(working, arrived)
    {
        store.OpenFile(temp.Join(name + ".cfg"), "config");
        parts.core = &core;
        parts.lock = &lock;
        parts.store = &store;
        parts.reportLine = [this](const std::string& line) { lines.push_back(line); };
        parts.outputLine = [this](const std::string& line) { output.push_back(line); };
    }

    FileInstanceLock lock;
    KeyValueTable store;
    FolderMakingCore core;
    ApplicationParts parts;
    std::vector<std::string> lines;
    std::vector<std::string> output;
    StartOutcome outcome = StartOutcome::MainDialogClosed;
    int status = -1;
    // Its start is over (InitInstance has returned).
    std::atomic<bool> ended{false};
    // How often its question was brought to the front.
    int shown = 0;
    bool asked = false;
};

TEST(WorkingFolderStartsThreadsTest, TheStartThatTakesTheFoldersLockSecondMeetsTheOthersQuestion)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir temp;
        const std::string working = temp.Join("Velkor.Pilot");
        temp.WriteFile("Velkor.Pilot", "a file of the pilot's");
        std::atomic<int> arrived{0};
        std::array<Start, 2> starts{Start(temp, "run-a", working, arrived), Start(temp, "run-b", working, arrived)};
        std::mutex boxes;
        std::vector<std::string> texts;
        ScopedMessageBoxFunction recorder([&](const std::string&, const std::string& text) {
            const std::lock_guard guard(boxes);
            texts.push_back(text);
        });
        for (size_t index = 0; index < starts.size(); ++index) {
            Start& start = starts[index];
            Start& other = starts[1 - index];
            // The question stays open, answering the requests that come, until the other start is over; then the
            // pilot leaves it ("退出").
            start.parts.askScreenSize = [&start, &other](const std::wstring&) {
                start.asked = true;
                const auto deadline = std::chrono::steady_clock::now() + kLimit;
                while (!other.ended.load() && std::chrono::steady_clock::now() < deadline) {
                    start.lock.AnswerRequests([&start] { ++start.shown; });
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return DialogResult::Cancel;
            };
        }
        std::vector<std::thread> threads;
        for (Start& start : starts) {
            threads.emplace_back([&start] {
                Application application(start.parts);
                start.outcome = application.InitInstance();
                start.ended = true;
                start.status = application.ExitInstance();
                start.lock.Close();
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }

        // One asked its question; the other met it there and ended with status 0, saying so, and showed nothing.
        const auto asking = std::find_if(starts.begin(), starts.end(), [](const Start& s) { return s.asked; });
        ASSERT_NE(asking, starts.end());
        const Start& winner = *asking;
        const Start& loser = starts[asking == starts.begin() ? 1 : 0];
        EXPECT_FALSE(loser.asked);
        EXPECT_EQ(winner.outcome, StartOutcome::ScreenSizeCancelled);
        EXPECT_EQ(loser.outcome, StartOutcome::OtherInstanceShown);
        EXPECT_EQ(winner.status, 0);
        EXPECT_EQ(loser.status, 0);
        EXPECT_EQ(winner.shown, 1);
        EXPECT_EQ(loser.output, std::vector<std::string>{"another copy (pid " + std::to_string(::getpid()) +
                                                         ") is starting and asks a question; the question was "
                                                         "brought to the front"});
        EXPECT_TRUE(texts.empty()) << (texts.empty() ? std::string() : texts.front());
        // Both made the folder, the one folder there; the file was moved aside once, whole, by one of them.
        EXPECT_TRUE(winner.core.made);
        EXPECT_TRUE(loser.core.made);
        struct stat info;
        ASSERT_EQ(::lstat(working.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        const int movedBy = (winner.core.movedTo.empty() ? 0 : 1) + (loser.core.movedTo.empty() ? 0 : 1);
        EXPECT_EQ(movedBy, 1);
        std::vector<std::string> aside;
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Velkor.Pilot.file-", 0) == 0) {
                aside.push_back(name);
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(TestSupport::ReadWholeFile(temp.Join(aside.front())), "a file of the pilot's");
    }
}

}  // namespace
}  // namespace Velkor
