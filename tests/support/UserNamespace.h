// A process in a user namespace of its own: user 0 of one whose map gives the user who made it alone, as
// "unshare -r" starts a program, or user 0 of one whose map root writes (a range of users, as an unprivileged
// container's "0 100000 65536"). The bodies run in forked children and make system calls (no test assertions).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include <sched.h>

#include "tests/support/AnotherUser.h"

namespace Velkor::TestSupport {

// The child's status where the system made it no user namespace (or its map could not be written).
inline constexpr int kNoUserNamespace = 124;
// Why a test skips then.
inline constexpr const char* kNoUserNamespaceHere =
    "the system makes no user namespace of its own for a process here (nor ever for a process of several threads, as "
    "one that ThreadSanitizer runs always is)";

// Writes the whole text into a file of /proc; false where it cannot.
inline bool WriteProcFile(const std::string& path, std::string_view text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return fd >= 0 && ::close(fd) == 0 && written;
}

// Makes this process user 0 and group 0 of a user namespace of its own whose maps give its own user and group alone,
// as "unshare -r" makes a program's. For a child that gave up root (RunAsAnotherUser): that left it undumpable, its
// /proc files root's, which it could not write then; it is made its own again first, as a new program's are. False
// where the system makes no such namespace for it.
inline bool EnterOwnUserNamespace()
{
    const std::string user = std::to_string(::geteuid());
    const std::string group = std::to_string(::getegid());
    return ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0 && ::unshare(CLONE_NEWUSER) == 0 &&
           WriteProcFile("/proc/self/uid_map", "0 " + user + " 1\n") && WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/gid_map", "0 " + group + " 1\n");
}

// Runs the body in a child that takes a user namespace of its own, whose maps of users and groups root writes from
// outside it ("<first inside> <first outside> <count>" lines), and becomes its user 0 and group 0, without other
// groups. The body's result (0 to 123), kNoUserNamespace, kCannotBecomeAnotherUser where this process is not root
// (only root may write such maps), or -1 where the child did not end normally.
template <typename Body>
int RunAsRootOfUserNamespace(const std::string& uidMap, const std::string& gidMap, Body body)
{
    if (::geteuid() != 0) {
        return kCannotBecomeAnotherUser;
    }
    int made[2];
    int mapped[2];
    if (::pipe2(made, O_CLOEXEC) != 0) {
        return -1;
    }
    if (::pipe2(mapped, O_CLOEXEC) != 0) {
        ::close(made[0]);
        ::close(made[1]);
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(made[0]);
        ::close(mapped[1]);
        const char unshared = ::unshare(CLONE_NEWUSER) == 0 ? 1 : 0;
        char written = 0;
        if (::write(made[1], &unshared, 1) != 1 || unshared == 0 || ::read(mapped[0], &written, 1) != 1 ||
            written == 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0 ||
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) {
            ::_exit(kNoUserNamespace);
        }
        ::_exit(body());
    }
    ::close(made[1]);
    ::close(mapped[0]);
    char unshared = 0;
    if (child > 0 && ::read(made[0], &unshared, 1) == 1 && unshared == 1) {
        const std::string process = "/proc/" + std::to_string(child);
        const char written =
            WriteProcFile(process + "/uid_map", uidMap) && WriteProcFile(process + "/gid_map", gidMap) ? 1 : 0;
        (void)!::write(mapped[1], &written, 1);
    }
    ::close(made[0]);
    ::close(mapped[1]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace Velkor::TestSupport
