// What another local user does, played by a forked child that gives up root for the user "nobody" (uid and gid
// 65534) before it runs the body: a folder, file, link or socket of another user's in a shared folder. Only root can
// become another user; a test that needs one skips where the child says it could not (kCannotBecomeAnotherUser).
// The body runs in the child only, and makes system calls (no test assertions): its result is the child's status.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace Velkor::TestSupport {

// The user the child becomes.
inline constexpr uid_t kAnotherUserId = 65534;
// Who else the tests of a folder the pilot shares with a colleague (the user above) play: the pilot who owns the
// folder, a user without a name whom only his own entries let in; an account that may not write the folder; and a
// group that holds the colleague, not the pilot (Debian's "users").
inline constexpr uid_t kPilotOfTheFolder = 4242;
inline constexpr uid_t kStrangerToTheFolder = 4243;
inline constexpr gid_t kColleaguesGroup = 100;
// The child's status when it could not become that user (this process is not root).
inline constexpr int kCannotBecomeAnotherUser = 125;
// Why a test skips then.
inline constexpr const char* kNoAnotherUser = "only root can play another user, and this process is not root";

// The user database's name of the user, looked up with getpwuid (not with the code under test's own look-up); the
// number where the database has none.
inline std::string UserDatabaseName(uid_t uid)
{
    const passwd* entry = ::getpwuid(uid);
    return entry == nullptr ? std::to_string(uid) : std::string(entry->pw_name);
}

// Runs the body in a child process as the other user; the body's result (0 to 124), kCannotBecomeAnotherUser, or -1
// when the child did not end normally.
template <typename Body>
int RunAsAnotherUser(Body body)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // Root's groups go too: the child belongs to no group of root's.
        if (::geteuid() != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kAnotherUserId) != 0 ||
            ::setuid(kAnotherUserId) != 0) {
            ::_exit(kCannotBecomeAnotherUser);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Runs the body in a child process as the user, with the group and supplementary groups given and the umask 022 (a
// session's usual one); the body's result (0 to 124), kCannotBecomeAnotherUser, or -1 when the child did not end
// normally.
template <typename Body>
int RunAsUser(uid_t user, gid_t group, const std::vector<gid_t>& groups, Body body)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (::geteuid() != 0 || ::setgroups(groups.size(), groups.data()) != 0 ||
            ::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0) {
            ::_exit(kCannotBecomeAnotherUser);
        }
        ::umask(022);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace Velkor::TestSupport
