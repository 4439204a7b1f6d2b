// The system's own access-list tools for tests: `getfacl` and `setfacl` (Debian's package acl, in
// scripts/packages.txt), run as programs, so that what the program reads and writes is checked against what they show
// and set. A test that needs them skips, saying kNoAccessListTools, where they are not installed, and
// kNoAccessListsHere where the file system of its folder keeps no access lists.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"

namespace Velkor::TestSupport {

inline constexpr const char* kGetfacl = "/usr/bin/getfacl";
inline constexpr const char* kSetfacl = "/usr/bin/setfacl";

inline constexpr const char* kNoAccessListTools =
    "getfacl and setfacl (Debian's package acl) are not installed: access lists cannot be set or shown here";
inline constexpr const char* kNoAccessListsHere = "the file system of the test's folder keeps no access lists";

inline bool AccessListToolsInstalled()
{
    return ::access(kGetfacl, X_OK) == 0 && ::access(kSetfacl, X_OK) == 0;
}

// Runs the program with the arguments (no shell), its standard output into `output`; true when it ended with 0.
inline bool RunTool(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    int pipeEnds[2];
    if (arguments.empty() || ::pipe(pipeEnds) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return false;
    }
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string read;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            break;
        }
        read.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    const bool ended = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (output != nullptr) {
        *output = read;
    }
    return ended;
}

// `setfacl <arguments> <path>`.
inline bool Setfacl(const std::vector<std::string>& arguments, const std::string& path)
{
    std::vector<std::string> command = {kSetfacl};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(path);
    return RunTool(command);
}

// The entries getfacl shows for the path, with numbers, one a line ("user::rw-", "user:65534:rw-", "mask::rw-"),
// without its header and without the effective rights' comments; empty when it fails.
inline std::vector<std::string> Getfacl(const std::string& path, bool defaults = false)
{
    std::string output;
    std::vector<std::string> command = {kGetfacl,         "--omit-header",    "--numeric",
                                        "--no-effective", "--absolute-names", defaults ? "--default" : "--access"};
    command.push_back(path);
    if (!RunTool(command, &output)) {
        return {};
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) {
            lines.push_back(line);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Whether the file system of the folder keeps access lists: one is set on a new file there (and the file removed).
inline bool FileSystemKeepsAccessLists(const std::string& folder)
{
    const std::string probe = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + ".acl-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    const bool kept = Setfacl({"-m", "u:65534:r"}, probe);
    ::unlink(probe.c_str());
    return kept;
}

// The status RunWithoutAccessLists gives where it could not mount the file system without access lists, and why a
// test skips then.
inline constexpr int kCannotMountWithoutLists = 124;
inline constexpr const char* kNoFileSystemWithoutLists =
    "a file system without access lists (ramfs) cannot be mounted here";

// Writes the line, with a line end, to the descriptor (a pipe's write end that a test's children share).
inline void WriteLineTo(int fd, std::string_view line)
{
    const std::string text = std::string(line) + "\n";
    (void)!::write(fd, text.data(), text.size());
}

// Runs the body in a child process with a ramfs, which keeps no access lists, mounted at the mount point in a mount
// namespace of the child's own (so that it goes with the child); the makers the body runs as other users are its own
// children, in that namespace too. Only root can mount it. The body is given the write end of a pipe: the lines it and
// its children write there (WriteLineTo) come back in `lines`. The body's result (0 to 123),
// kCannotMountWithoutLists, or -1 where the child did not end normally.
template <typename Body>
int RunWithoutAccessLists(const std::string& mountPoint, std::vector<std::string>& lines, Body body)
{
    lines.clear();
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return -1;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", mountPoint.c_str(), "ramfs", 0, "mode=0755") != 0) {
            ::_exit(kCannotMountWithoutLists);
        }
        ::_exit(body(pipeEnds[1]));
    }
    ::close(pipeEnds[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            break;
        }
        all.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(all.substr(start, end - start));
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
// A temporary folder for a test of users who share folders by access lists, removed with everything below it: made
// below a folder other users can reach (FolderOtherUsersCanReach), mode 0755 so that they may pass, on a file system
// that keeps access lists. Where such a test cannot run here, Why() says why (this process is not root and cannot play
// other users, no folder other users can reach, no access-list tools, no access lists there), else it is null.
class TempDirForSharing {
public:
    TempDirForSharing()
    {
        const std::string reachable = FolderOtherUsersCanReach();
        if (::geteuid() != 0) {
            why_ = kNoAnotherUser;
        } else if (reachable.empty()) {
            why_ = kNoFolderOtherUsersCanReach;
        } else if (!AccessListToolsInstalled()) {
            why_ = kNoAccessListTools;
        } else {
            dir_ = std::make_unique<TempDir>(reachable);
            if (::chmod(dir_->Path().c_str(), 0755) != 0) {
                why_ = "the test's folder could not be opened to other users (chmod 0755)";
            } else if (!FileSystemKeepsAccessLists(dir_->Path())) {
                why_ = kNoAccessListsHere;
            }
        }
    }

    const char* Why() const { return why_; }
    // The folder; only where Why() is null.
    const TempDir& Dir() const { return *dir_; }

private:
    std::unique_ptr<TempDir> dir_;
    const char* why_ = nullptr;
};

}  // namespace Velkor::TestSupport
