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

// Where a started program's standard error goes (a file it truncates; empty: the starter's) and the process group it
// joins (0: the starter's), as a terminal puts a foreground job's processes in one group.
struct ProgramPlace {
    std::string errorFile;
    pid_t group = 0;
};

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
        if (!place.errorFile.empty()) {
            ::posix_spawn_file_actions_addopen(&actions, 2, place.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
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
