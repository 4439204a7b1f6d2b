#include "tests/support/PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>

extern char** environ;

namespace Velkor::TestSupport {

namespace {

// The descriptor the server writes its display number to.
constexpr int kDisplayFd = 3;

}  // namespace

PrivateXServer::PrivateXServer(const std::string& screen, std::chrono::milliseconds limit)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // The write end becomes descriptor 3 of the server (dup2 clears the close-on-exec flag); its messages go nowhere.
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kDisplayFd);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else of the test's is kept open in the server: a test process that dies without ending it (a sanitizer
    // halting it, say) would otherwise leave the test runner waiting on the output pipe the server holds.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, kDisplayFd + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    // -noreset: a server resets itself once its last client has left, and refuses connections for that moment; a test
    // that connects again after its windowing system stopped would then find no server.
    std::vector<std::string> words = {
        "Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(pipeFds[0]);
        return;
    }
    // The number and a newline once the server accepts clients; an early end of the server closes the pipe.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char c = 0;
        if (::read(pipeFds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    ::close(pipeFds[0]);
    if (!number.empty()) {
        display_ = ":" + number;
    }
}

PrivateXServer::~PrivateXServer()
{
    Stop(SIGTERM);
}

bool PrivateXServer::Stop(int signal)
{
    if (pid_ <= 0 || ended_) {
        return ended_;
    }
    ::kill(pid_, signal);
    int status = 0;
    ended_ = ::waitpid(pid_, &status, 0) == pid_;
    return ended_;
}

}  // namespace Velkor::TestSupport
