// A started copy of a program (the helmward program in the scripted sessions and the frame benchmark) and a wait
// with a limit. No test framework inside, so benchmarks share it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>

namespace Velkor {
namespace XvfbSession {

using Clock = std::chrono::steady_clock;

// Waits until the condition holds or the limit passes; the condition's last answer.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Where a started program's standard error goes (a file it truncates; empty: the starter's, or a file of its own
// while the starter keeps them, below) and the process group it joins (0: the starter's), as a terminal puts a
// foreground job's processes in one group.
struct ProgramPlace {
    std::string errorFile;
    pid_t group = 0;
    // Where its standard output goes (a file it truncates); empty: the starter's.
    std::string outputFile = {};
};

// The standard error of the programs a test starts, kept while `folder` is set: a program started without a file of
// its own writes it to a new file in that folder, and every file a started program writes it to is listed with the
// program's executable, once, in the order of the starts. Empty folder: nothing kept or listed.
struct KeptProgramErrors {
    struct Entry {
        std::string executable;
        std::string file;
    };
    std::string folder;
    std::vector<Entry> files;
};
inline KeptProgramErrors& ProgramErrors()
{
    static KeptProgramErrors kept;
    return kept;
}

// One started copy of the program.
class Program {
public:
    Program(const std::string& executable, const std::vector<std::string>& environment)
        : Program(std::vector<std::string>{executable}, environment)
    {
    }
    // A program with its arguments (words[0] the executable); with stdoutPipe, its standard output goes to the pipe's
    // write end and the read end is closed in the child.
    Program(const std::vector<std::string>& words, const std::vector<std::string>& environment,
            const int* stdoutPipe = nullptr)
    {
        Spawn(words, environment, stdoutPipe, ProgramPlace{});
    }
    // The program with its standard error and process group as the place says.
    Program(const std::string& executable, const std::vector<std::string>& environment, const ProgramPlace& place)
        : Program(std::vector<std::string>{executable}, environment, place)
    {
    }
    Program(const std::vector<std::string>& words, const std::vector<std::string>& environment,
            const ProgramPlace& place)
    {
        Spawn(words, environment, nullptr, place);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program()
    {
        if (Running()) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running()
    {
        if (pid_ <= 0 || status_) {
            return false;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return false;
        }
        return true;
    }
    // The exit code once it ended within the limit; empty when it is still running or was killed by a signal.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit)
    {
        WaitFor([this] { return !Running(); }, limit);
        if (!status_ || !WIFEXITED(*status_)) {
            return std::nullopt;
        }
        return WEXITSTATUS(*status_);
    }
    // How it ended, once it did within the limit: "status N" or "signal N"; "running" when it did not end.
    std::string WaitForEnd(std::chrono::milliseconds limit)
    {
        WaitFor([this] { return !Running(); }, limit);
        if (!status_) {
            return "running";
        }
        if (WIFEXITED(*status_)) {
            return "status " + std::to_string(WEXITSTATUS(*status_));
        }
        return "signal " + std::to_string(WTERMSIG(*status_));
    }
    void Signal(int signal) { ::kill(pid_, signal); }

private:
    void Spawn(const std::vector<std::string>& words, const std::vector<std::string>& environment,
               const int* stdoutPipe, const ProgramPlace& place)
    {
        std::vector<char*> argv;
        for (const std::string& word : words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (stdoutPipe != nullptr) {
            ::posix_spawn_file_actions_adddup2(&actions, stdoutPipe[1], 1);
            ::posix_spawn_file_actions_addclose(&actions, stdoutPipe[0]);
        }
        std::string errorFile = place.errorFile;
        KeptProgramErrors& kept = ProgramErrors();
        if (!kept.folder.empty() && !words.empty()) {
            if (errorFile.empty()) {
                const size_t slash = words[0].find_last_of('/');
                errorFile = kept.folder + "/stderr-" + std::to_string(kept.files.size() + 1) + "-" +
                            words[0].substr(slash == std::string::npos ? 0 : slash + 1) + ".txt";
            }
            bool listed = false;
            for (const KeptProgramErrors::Entry& entry : kept.files) {
                listed = listed || entry.file == errorFile;
            }
            if (!listed) {
                kept.files.push_back({words[0], errorFile});
            }
        }
        if (!errorFile.empty()) {
            ::posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (!place.outputFile.empty()) {
            ::posix_spawn_file_actions_addopen(&actions, 1, place.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                               0644);
        }
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        if (place.group > 0) {
            ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            ::posix_spawnattr_setpgroup(&attributes, place.group);
        }
        if (words.empty() || ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace XvfbSession
}  // namespace Velkor
