// Whether a socket file is a live copy's, as the kernel's socket lists tell without reaching it: a live copy's socket
// is never removed and the start meets that copy, and where the lists cannot be had nothing is removed.
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/Places.h"
#include "platform/instance/SocketLife.h"
#include "tests/platform/InstanceLockFixtures.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/InstanceLockRecords.h"
#include "tests/support/SocketFile.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace InstanceLockFixtures;

// A socket of the test's at a path stands for a copy's (TestSupport::BindSocketAt): bound, and listening where asked
// (a copy whose main window exists; one that starts has bound it and does not listen yet), through its folder's
// descriptor where the path is too long for an address, as a copy binds it.
using TestSupport::BindSocketAt;

// A socket of the test's named in the abstract namespace by the path's text (no file), or by as much of its end as a
// name there holds; its descriptor, or -1.
int BindAbstractSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t room = sizeof(address.sun_path) - 1;
    const std::string text = path.size() > room ? path.substr(path.size() - room) : path;
    std::memcpy(address.sun_path + 1, text.data(), text.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && ::listen(fd, 4) == 0) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

// Whether anything has reached the listening socket (a connection waits to be taken).
bool Reached(int listener)
{
    pollfd entry{listener, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

// The file number of the socket at the path; 0 where no socket stands there.
ino_t SocketInode(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) ? info.st_ino : 0;
}

// Whether a connection to the socket at the path is taken (something listens on it); the connection is closed at once.
bool Accepts(const std::string& path)
{
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool taken = client >= 0 && TestSupport::ConnectTo(client, path);
    if (client >= 0) {
        ::close(client);
    }
    return taken;
}

// The descriptors a case keeps open, closed when it ends.
struct KeptDescriptors {
    KeptDescriptors() = default;
    KeptDescriptors(const KeptDescriptors&) = delete;
    KeptDescriptors& operator=(const KeptDescriptors&) = delete;
    ~KeptDescriptors()
    {
        for (const int fd : fds) {
            ::close(fd);
        }
    }
    // Keeps the descriptor; false for -1 (it could not be had).
    bool Keep(int fd)
    {
        if (fd >= 0) {
            fds.push_back(fd);
        }
        return fd >= 0;
    }
    std::vector<int> fds;
};

// The system's lists of local sockets tell a socket file that a live process has bound (listening, or bound and not
// yet listening as a copy that starts) from one left by a process that ended, without reaching the socket: by the
// file's device and number (the socket diagnostics), or by the path it was bound at (/proc/net/unix: a path with
// blanks read whole; a name in the abstract namespace, "@" and the same text, is no file; another path of the same
// file, through a link to its folder, is that file; a socket of the same name in another folder is another file). A
// socket bound through a descriptor of its folder, as a copy binds it in a folder too long for an address, is named
// in /proc/net/unix by "/proc/self/fd/<n>/...": it is looked for in the process that holds it, whose descriptor <n>
// names its folder (this one's own here); where that descriptor was closed since, that list cannot tell, the
// diagnostics can, and together they tell. All of it in a folder whose path fits an address and in one too long for
// it (its sockets bound through the folder's descriptor), whatever TMPDIR is.
TEST(InstanceLockTest, TheSocketListsTellASocketThatALiveProcessHasBoundFromOneLeft)
{
    using Life = SocketFileLife;
    // Of this process alone: no other process's socket of the name, bound through a descriptor, is looked into.
    const std::string name = "Helmward - Corvane " + std::to_string(::getpid()) + ".sock";
    struct Case {
        const char* name;
        // Makes what stands at the socket's path in the folder; its first descriptor kept is a listener where
        // `listens`.
        std::function<bool(const std::string& folder, const std::string& socket, KeptDescriptors& kept)> make;
        bool listens;
        Life diagnostics;
        Life procFile;
        Life any;
    };
    const Case cases[] = {
        {"listening",
         [](const std::string&, const std::string& socket, KeptDescriptors& kept) {
             return kept.Keep(BindSocketAt(socket, true));
         },
         true, Life::Bound, Life::Bound, Life::Bound},
        {"bound and not listening yet (a copy that starts)",
         [](const std::string&, const std::string& socket, KeptDescriptors& kept) {
             return kept.Keep(BindSocketAt(socket, false));
         },
         false, Life::Bound, Life::Bound, Life::Bound},
        {"left: bound and closed",
         [](const std::string&, const std::string& socket, KeptDescriptors&) { return MakeSocketFile(socket); }, false,
         Life::Left, Life::Left, Life::Left},
        {"left, while one of its name listens in another folder and one of its path in the abstract namespace",
         [&name](const std::string& folder, const std::string& socket, KeptDescriptors& kept) {
             const std::string elsewhere = folder + " elsewhere";
             return MakeSocketFile(socket) && ::mkdir(elsewhere.c_str(), 0700) == 0 &&
                    kept.Keep(BindSocketAt(elsewhere + "/" + name, true)) && kept.Keep(BindAbstractSocket(socket));
         },
         true, Life::Left, Life::Left, Life::Left},
        {"listening, bound at another path of the same file (through a link to its folder)",
         [&name](const std::string& folder, const std::string&, KeptDescriptors& kept) {
             const std::string link = folder + " link";
             return ::symlink(folder.c_str(), link.c_str()) == 0 && kept.Keep(BindSocketAt(link + "/" + name, true));
         },
         true, Life::Bound, Life::Bound, Life::Bound},
        {"listening, bound through a descriptor of its folder",
         [&name](const std::string& folder, const std::string&, KeptDescriptors& kept) {
             const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
             const int listener = BindSocketAt("/proc/self/fd/" + std::to_string(folderFd) + "/" + name, true);
             // The listener first.
             return kept.Keep(listener) && kept.Keep(folderFd);
         },
         true, Life::Bound, Life::Bound, Life::Bound},
        {"left, while one of its name listens, bound through a descriptor of another folder",
         [&name](const std::string& folder, const std::string& socket, KeptDescriptors& kept) {
             const std::string elsewhere = folder + " elsewhere";
             if (!MakeSocketFile(socket) || ::mkdir(elsewhere.c_str(), 0700) != 0) {
                 return false;
             }
             const int folderFd = ::open(elsewhere.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
             const int listener = BindSocketAt("/proc/self/fd/" + std::to_string(folderFd) + "/" + name, true);
             return kept.Keep(listener) && kept.Keep(folderFd);
         },
         true, Life::Left, Life::Left, Life::Left},
        {"listening, bound through a descriptor of its folder that was closed since",
         [&name](const std::string& folder, const std::string&, KeptDescriptors& kept) {
             const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
             const int listener = BindSocketAt("/proc/self/fd/" + std::to_string(folderFd) + "/" + name, true);
             return kept.Keep(listener) && ::close(folderFd) == 0;
         },
         true, Life::Bound, Life::Unknown, Life::Bound},
    };
    for (const auto& [where, longFolder] : {std::pair{"a folder whose path fits an address", false},
                                            std::pair{"a folder too long for an address", true}}) {
        SCOPED_TRACE(where);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TempDir temp;
            const std::string folder = longFolder ? temp.MakeLongDir("a place with spaces ", 120)
                                                  : PrivateFolder(temp, "a place with spaces");
            const std::string socket = folder + "/" + name;
            // A folder too long for an address is, whatever TMPDIR is; the other one, where TMPDIR leaves room for it.
            if (longFolder) {
                ASSERT_TRUE(TestSupport::SocketPlace(socket).ThroughFolder());
            }
            KeptDescriptors kept;
            ASSERT_TRUE(c.make(folder, socket, kept));
            struct stat info;
            ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
            ASSERT_TRUE(S_ISSOCK(info.st_mode));
            for (const auto& [list, expected] :
                 {std::pair{SocketList::Diagnostics, c.diagnostics}, std::pair{SocketList::ProcFile, c.procFile},
                  std::pair{SocketList::Any, c.any}}) {
                SCOPED_TRACE("list " + std::to_string(static_cast<int>(list)));
                std::string why = "not said";
                EXPECT_EQ(LifeOfSocketFile(info.st_dev, info.st_ino, socket, list, &why), expected);
                if (expected == Life::Unknown) {
                    EXPECT_NE(why.find("/proc/net/unix names a socket /proc/self/fd/"), std::string::npos) << why;
                } else {
                    EXPECT_EQ(why, "");
                }
            }
            // Nothing reached the socket: a running copy takes any connection as a request to show itself.
            if (c.listens) {
                EXPECT_FALSE(Reached(kept.fds.front()));
            }
        }
    }
}

// What stands behind the socket's name at the place where a start takes its lock. A copy that runs (or starts) there
// and whose lock file was removed under it (an aged temporary folder cleaned) holds the old file, while the next
// start, on another working folder, takes a new one at the same path: it finds the copy's socket bound, lets go of
// the new lock file and of its working folder's lock, leaves the socket as it is, and meets that copy as one that
// records nothing: asked through its socket, which still takes requests. So too a bare listener there with no lock
// file, which the look at it never reaches (its one request is the start's "activate"), a copy in a folder whose path
// is too long for an address, and a copy that holds its working folder's lock alone, whose lock file there was
// removed, met by the next start on that folder. A socket left by a copy that ended (bound and closed) is removed and
// made again, as ever.
TEST(InstanceLockTest, ALiveCopysSocketIsNeverRemovedAndTheStartMeetsItsCopy)
{
    enum class Behind { RunningCopy, StartingCopy, Listener, Left };
    struct Case {
        const char* name;
        Behind behind;
        // The place's folder below the test's; "" where the copy holds its working folder's lock alone (no per-user
        // place can hold it), and a folder of 100 characters or more for "long".
        std::string place;
    };
    const std::string name = "Helmward - Corvane";
    const Case cases[] = {
        {"a running copy, its lock file removed, the next start on another working folder", Behind::RunningCopy, "run"},
        {"the same in a folder whose path has blanks", Behind::RunningCopy, "a place with spaces"},
        {"the same in a folder whose path is too long for a socket address", Behind::RunningCopy, "long"},
        {"a copy that starts (its socket bound, not listening yet), its lock file removed", Behind::StartingCopy,
         "run"},
        {"a socket bound and listening with no lock file beside it", Behind::Listener, "a place with spaces"},
        {"a copy holding its working folder's lock alone, its lock file there removed, the next start on that folder",
         Behind::RunningCopy, ""},
        {"a socket left by a copy that ended (bound and closed)", Behind::Left, "a place with spaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const bool alone = c.place.empty();
        std::string place = temp.Join("gone");
        if (c.place == "long") {
            place = temp.MakeLongDir("runtime-", 100);
        } else if (!alone) {
            place = PrivateFolder(temp, c.place);
        }
        const std::string firstWorking = temp.MakeDir("first") + "/Velkor.Pilot";
        const std::string nextWorking = alone ? firstWorking : temp.MakeDir("next") + "/Velkor.Pilot";
        const std::string socket = (alone ? firstWorking : place) + "/" + name + ".sock";
        const std::string lockFile = (alone ? firstWorking : place) + "/" + name + ".lock";
        std::optional<FileInstanceLock> copy;
        std::optional<SocketPeer> peer;
        if (c.behind == Behind::RunningCopy || c.behind == Behind::StartingCopy) {
            copy.emplace(std::vector<InstanceFolder>{place}, name, firstWorking);
            ASSERT_EQ(copy->Create(), InstanceLockResult::Owned);
            ASSERT_EQ(copy->SocketFile(), socket);
            if (c.behind == Behind::RunningCopy) {
                ASSERT_TRUE(copy->Listen());
                EXPECT_EQ(copy->TakeActivationRequests({}), 0);
            }
            ASSERT_EQ(::unlink(lockFile.c_str()), 0);
        } else if (c.behind == Behind::Listener) {
            peer.emplace(socket, "ok\n", true);
            ASSERT_TRUE(peer->Listening());
        } else {
            ASSERT_TRUE(MakeSocketFile(socket));
        }
        const ino_t before = SocketInode(socket);
        ASSERT_NE(before, 0u);

        FileInstanceLock start(std::vector<InstanceFolder>{place}, name, nextWorking);
        const InstanceLockResult result = start.Create();
        if (c.behind == Behind::Left) {
            // Removed and made again: the start holds the lock, and its own socket takes requests.
            EXPECT_EQ(result, InstanceLockResult::Owned);
            EXPECT_TRUE(start.Held());
            EXPECT_TRUE(start.Problems().empty());
            EXPECT_FALSE(Accepts(socket));
            EXPECT_TRUE(start.Listen());
            EXPECT_TRUE(Accepts(socket));
            EXPECT_EQ(start.TakeActivationRequests({}), 1);
            FileInstanceLock next(std::vector<InstanceFolder>{place}, name);
            ASSERT_EQ(next.Create(), InstanceLockResult::AlreadyHeld);
            const auto [answer, shown] = AskWhileServing(next, [&start](const std::function<void()>& activate) {
                return start.TakeActivationRequests(activate);
            });
            EXPECT_EQ(answer, ActivationAnswer::Shown);
            EXPECT_EQ(shown, 1);
            continue;
        }
        EXPECT_EQ(result, InstanceLockResult::AlreadyHeld);
        EXPECT_FALSE(start.Held());
        EXPECT_FALSE(start.HoldsWorkingFolder());
        EXPECT_EQ(SocketInode(socket), before);
        // The new lock files it took are let go, with nothing recorded.
        EXPECT_EQ(LockFileState(lockFile), LockFileIs::Free);
        EXPECT_EQ(ReadWholeFile(lockFile), "");
        EXPECT_EQ(LockFileState(nextWorking + "/" + name + ".lock"), LockFileIs::Free);
        EXPECT_EQ(start.SocketFile(), socket);
        const InstanceHolder seen = start.Holder();
        EXPECT_EQ(seen.state, InstanceState::Unknown);
        EXPECT_EQ(seen.pid, 0);
        EXPECT_EQ(seen.outOfReach, HolderOutOfReach::None);
        // While the copy lives, the wait goes on.
        EXPECT_EQ(start.Wait(30), InstanceWaitResult::TimedOut);
        EXPECT_EQ(SocketInode(socket), before);
        // The socket at the path is still the copy's: the start's request reaches it (a copy that starts, once it
        // listens). The file number alone cannot tell: a socket made again at the path may get the same one.
        switch (c.behind) {
        case Behind::StartingCopy:
            EXPECT_EQ(start.ActivateOther(), ActivationAnswer::NotListening);
            ASSERT_TRUE(copy->Listen());
            [[fallthrough]];
        case Behind::RunningCopy: {
            const auto [answer, shown] = AskWhileServing(start, [&copy](const std::function<void()>& activate) {
                return copy->TakeActivationRequests(activate);
            });
            EXPECT_EQ(answer, ActivationAnswer::Shown);
            EXPECT_EQ(shown, 1);
            break;
        }
        case Behind::Listener:
            EXPECT_EQ(start.ActivateOther(), ActivationAnswer::Shown);
            EXPECT_EQ(peer->Request(), "activate\n");
            break;
        case Behind::Left: break;
        }
        start.Close();
        EXPECT_EQ(SocketInode(socket), before);
        if (copy) {
            EXPECT_EQ(copy->Held(), !alone);
            EXPECT_TRUE(copy->HoldsWorkingFolder());
            // Its working folder's lock file, where it was not removed.
            if (!alone) {
                EXPECT_EQ(LockFileState(firstWorking + "/" + name + ".lock"), LockFileIs::Held);
            }
        }
    }
}

// A start that meets a copy behind its socket waits for it as for any holder: once that copy ends, the start takes
// the lock there, whether the copy let go (its socket removed) or crashed (its socket left, bound by nobody: removed
// and made again).
TEST(InstanceLockTest, AStartThatMeetsACopyBehindItsSocketTakesTheLockOnceThatCopyEnds)
{
    for (const bool crashes : {false, true}) {
        SCOPED_TRACE(crashes ? "the copy crashes" : "the copy lets go");
        TempDir temp;
        const std::string place = PrivateFolder(temp, "a place with spaces");
        const std::string socket = place + "/copy.sock";
        const std::string working = temp.MakeDir("next") + "/Velkor.Pilot";
        std::optional<FileInstanceLock> copy;
        KeptDescriptors listener;
        if (crashes) {
            // A copy's socket, listening, whose lock file was removed.
            ASSERT_TRUE(listener.Keep(BindSocketAt(socket, true)));
        } else {
            copy.emplace(place, "copy");
            ASSERT_EQ(copy->Create(), InstanceLockResult::Owned);
            ASSERT_TRUE(copy->Listen());
            ASSERT_EQ(::unlink((place + "/copy.lock").c_str()), 0);
        }
        const ino_t before = SocketInode(socket);
        FileInstanceLock start(std::vector<InstanceFolder>{place}, "copy", working);
        ASSERT_EQ(start.Create(), InstanceLockResult::AlreadyHeld);
        EXPECT_EQ(start.Wait(30), InstanceWaitResult::TimedOut);
        EXPECT_EQ(SocketInode(socket), before);
        if (crashes) {
            ::close(listener.fds.front());
            listener.fds.clear();
            EXPECT_EQ(SocketInode(socket), before);
        } else {
            copy->Close();
            EXPECT_EQ(SocketInode(socket), 0u);
        }
        EXPECT_EQ(start.Wait(10000), InstanceWaitResult::Acquired);
        EXPECT_TRUE(start.Held());
        EXPECT_TRUE(start.HoldsWorkingFolder());
        EXPECT_EQ(ReadWholeFile(place + "/copy.lock"), RecordText(kSelf, "starting"));
        // Its own socket, made again where the crashed copy's was left.
        EXPECT_FALSE(Accepts(socket));
        EXPECT_TRUE(start.Listen());
        EXPECT_TRUE(Accepts(socket));
    }
}

// Where the socket diagnostics cannot be had (the system refuses to send to them), /proc/net/unix tells it: a live
// copy's socket is met and left, a left one removed and made again; so too in a folder too long for an address,
// where the copy bound its socket through the folder's descriptor and /proc/net/unix names it by that. Where
// /proc/net/unix cannot be read either (the system refuses every read), a socket at the socket's name is never
// removed: the place is passed over, its problem naming the socket and why, and the lock taken at the next place.
TEST(InstanceLockTest, WhereTheSocketListsCannotBeHadASocketIsNeverRemoved)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> refused;
        bool live;
        InstanceLockResult result;
        bool longFolder = false;
    };
    const Case cases[] = {
        {"the diagnostics refused, a live copy's socket", {__NR_sendto}, true, InstanceLockResult::AlreadyHeld},
        {"the diagnostics refused, a left socket", {__NR_sendto}, false, InstanceLockResult::Owned},
        {"the diagnostics refused, a live copy's socket in a folder too long for an address",
         {__NR_sendto},
         true,
         InstanceLockResult::AlreadyHeld,
         true},
        {"the diagnostics refused, a left socket in a folder too long for an address",
         {__NR_sendto},
         false,
         InstanceLockResult::Owned,
         true},
        {"both lists refused, a live copy's socket", {__NR_sendto, __NR_read}, true, InstanceLockResult::Owned},
        {"both lists refused, a left socket", {__NR_sendto, __NR_read}, false, InstanceLockResult::Owned},
    };
    // Of this process alone: no other process's socket of the name, bound through a descriptor, is looked into.
    const std::string name = "copy-" + std::to_string(::getpid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string place = c.longFolder ? temp.MakeLongDir("a place with spaces ", 120)
                                               : PrivateFolder(temp, "a place with spaces");
        const std::string next = PrivateFolder(temp, "next");
        const std::string socket = place + "/" + name + ".sock";
        if (c.longFolder) {
            ASSERT_TRUE(TestSupport::SocketPlace(socket).ThroughFolder());
        }
        KeptDescriptors listener;
        if (c.live) {
            // A copy's socket, its lock file removed; in a long folder bound through the folder's descriptor, as a copy
            // binds it.
            ASSERT_TRUE(listener.Keep(BindSocketAt(socket, true)));
        } else {
            ASSERT_TRUE(MakeSocketFile(socket));
        }
        const ino_t before = SocketInode(socket);
        FileInstanceLock start({place, next}, name);
        InstanceLockResult result = InstanceLockResult::Failed;
        if (!RunWhereCallsAreRefused(c.refused, EPERM, [&] { result = start.Create(); })) {
            GTEST_SKIP() << "no thread on which the system refuses calls can be had here";
        }
        EXPECT_EQ(result, c.result);
        const bool neither = c.refused.size() == 2;
        if (neither) {
            EXPECT_EQ(SocketInode(socket), before);
            EXPECT_EQ(start.LockFile(), next + "/" + name + ".lock");
            const std::vector<InstanceLockProblem> problems = start.Problems();
            ASSERT_EQ(problems.size(), 1u);
            const InstanceLockProblem& problem = problems[0];
            EXPECT_EQ(problem.path, socket);
            EXPECT_EQ(problem.kind, InstanceLockProblem::Kind::CannotUse);
            EXPECT_EQ(problem.reason,
                      "cannot be made: a socket stands at its name, and whether a running copy has it cannot be told "
                      "(the socket diagnostics cannot be asked: Operation not permitted; /proc/net/unix cannot be "
                      "read: Operation not permitted); it is left as it is");
            EXPECT_EQ(LockFileState(place + "/" + name + ".lock"), LockFileIs::Free);
        } else {
            EXPECT_EQ(start.SocketFile(), socket);
        }
        // A live copy's socket is still its own, a left one is the start's now.
        EXPECT_NE(SocketInode(socket), 0u);
        if (c.live) {
            EXPECT_FALSE(Reached(listener.fds.front()));
            EXPECT_TRUE(Accepts(socket));
            EXPECT_TRUE(Reached(listener.fds.front()));
        } else if (!neither) {
            EXPECT_TRUE(start.Listen());
            EXPECT_TRUE(Accepts(socket));
        } else {
            EXPECT_FALSE(Accepts(socket));
        }
    }
}

}  // namespace
}  // namespace Velkor
