// A start in a user namespace of its own, as "unshare -r" starts a program (a rootless sandbox): its user 0 is the
// user who started it, and the lock records and judges it as that user. A copy and a start of one user, one of them in
// such a namespace, give one copy, whichever comes first: the start meets the copy as its user's, brings it to the
// front and never puts a lock file of its own in the place of the one the copy holds, with a runtime folder of its
// own or the same one, and across two working folders where their per-user folder in the temporary folder is their
// meeting point. The user both are is played by children of the test's that give up root for nobody.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/Places.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserNamespace.h"

namespace Velkor {
namespace {

using TestSupport::kAnotherUserId;

// How long one side waits for the other at most.
constexpr auto kNamespaceCaseWait = std::chrono::seconds(30);

// What one side of a case found, as its process's status.
enum NamespaceCaseStatus : int {
    kAsExpected = 0,
    // The copy.
    kCopyDidNotRun = 1,
    kCopyTookNoRequest = 2,
    kCopyTookMoreThanOneRequest = 3,
    // 10 + WorkingLockLook::Found: the file at the working folder's lock's name is no longer the copy's.
    kCopyLostItsLock = 10,
    // The start.
    kCopyNeverRan = 20,
    kRecordNotOfTheUserOutside = 21,
    kStartRan = 22,
    kStartSawNoRunningCopy = 23,
    kStartSawAnotherUsersCopy = 24,
    // 30 + HolderOutOfReach.
    kStartFoundCopyOutOfReach = 30,
    // 40 + ActivationAnswer.
    kStartDidNotShowCopy = 40,
};

std::string NamespaceCaseWords(int status)
{
    switch (status) {
    case kAsExpected: return "as expected";
    case kCopyDidNotRun: return "the copy did not take the lock or could not listen";
    case kCopyTookNoRequest: return "the copy took no request";
    case kCopyTookMoreThanOneRequest: return "the copy took more than one request";
    case kCopyNeverRan: return "the start never saw the copy run";
    case kRecordNotOfTheUserOutside: return "the working folder's record does not name the user outside";
    case kStartRan: return "the start took the lock: a second copy";
    case kStartSawNoRunningCopy: return "the start saw no running copy";
    case kStartSawAnotherUsersCopy: return "the start named the copy's user as another";
    case TestSupport::kNoUserNamespace: return "no user namespace";
    default: break;
    }
    if (status >= kCopyLostItsLock && status < kCopyNeverRan) {
        return "the copy's look found the working folder's lock file not its own (" +
               std::to_string(status - kCopyLostItsLock) + ")";
    }
    if (status >= kStartFoundCopyOutOfReach && status < kStartDidNotShowCopy) {
        return "the start found the copy out of reach (" + std::to_string(status - kStartFoundCopyOutOfReach) + ")";
    }
    if (status >= kStartDidNotShowCopy && status < kStartDidNotShowCopy + 10) {
        return "the start's request was not answered (" + std::to_string(status - kStartDidNotShowCopy) + ")";
    }
    return "status " + std::to_string(status);
}

// Where one side runs: its per-user folders (those the program lists from its environment where empty) and its
// working folder.
struct NamespaceSide {
    std::vector<InstanceFolder> folders;
    std::string working;

    std::vector<InstanceFolder> Folders() const { return folders.empty() ? InstanceFolders() : folders; }
};

// Whether a byte came on the pipe (false where it closed first, or after the wait).
bool ByteCame(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kNamespaceCaseWait).count())) == 1 &&
           ::read(fd, &byte, 1) == 1;
}

// The copy: takes the lock, runs, says so with a byte on `ready`, and takes requests until `done` closes (the start
// has ended), at most kNamespaceCaseWait; then looks at its working folder's lock.
int RunNamespaceCaseCopy(const NamespaceSide& side, int ready, int done)
{
    FileInstanceLock copy(side.Folders(), "copy", side.working);
    if (copy.Create() != InstanceLockResult::Owned || !copy.Listen()) {
        return kCopyDidNotRun;
    }
    int taken = copy.TakeActivationRequests({});
    const char running = 1;
    if (::write(ready, &running, 1) != 1) {
        return kCopyDidNotRun;
    }
    const auto deadline = std::chrono::steady_clock::now() + kNamespaceCaseWait;
    for (pollfd entry{done, POLLIN, 0}; ::poll(&entry, 1, 2) == 0 && std::chrono::steady_clock::now() < deadline;) {
        taken += copy.TakeActivationRequests({});
    }
    if (taken != 1) {
        return taken == 0 ? kCopyTookNoRequest : kCopyTookMoreThanOneRequest;
    }
    const WorkingLockLook look = copy.KeepWorkingLock();
    return look.found == WorkingLockLook::Found::Kept ? kAsExpected : kCopyLostItsLock + static_cast<int>(look.found);
}

// The start, once the copy runs (a byte on `ready`): the copy's record names the user outside any namespace, and the
// start meets the copy as its user's and brings it to the front.
int RunNamespaceCaseStart(const NamespaceSide& side, const std::string& copyWorking, int ready)
{
    if (!ByteCame(ready)) {
        return kCopyNeverRan;
    }
    const std::string userLine =
        "\nuser " + std::to_string(kAnotherUserId) + " " + TestSupport::UserDatabaseName(kAnotherUserId) + "\n";
    if (TestSupport::ReadWholeFile(copyWorking + "/copy.lock").find(userLine) == std::string::npos) {
        return kRecordNotOfTheUserOutside;
    }
    FileInstanceLock start(side.Folders(), "copy", side.working);
    if (start.Create() != InstanceLockResult::AlreadyHeld) {
        return kStartRan;
    }
    const InstanceHolder holder = start.Holder();
    if (holder.state != InstanceState::Running) {
        return kStartSawNoRunningCopy;
    }
    if (holder.outOfReach != HolderOutOfReach::None) {
        return kStartFoundCopyOutOfReach + static_cast<int>(holder.outOfReach);
    }
    if (!holder.user.empty()) {
        return kStartSawAnotherUsersCopy;
    }
    const ActivationAnswer answer = start.ActivateOther();
    return answer == ActivationAnswer::Shown ? kAsExpected : kStartDidNotShowCopy + static_cast<int>(answer);
}

// Plays the copy and the start, each in a process of its own (the one given in a user namespace of its own): the
// status of the copy's and of the start's side, or kNoUserNamespace for both where no namespace could be made.
std::pair<int, int> PlayNamespaceCase(const NamespaceSide& copySide, const NamespaceSide& startSide,
                                      bool copyInNamespace)
{
    int ready[2];
    int done[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
        return {-1, -1};
    }
    const pid_t other = ::fork();
    if (other == 0) {
        // The namespace's side.
        if (!TestSupport::EnterOwnUserNamespace()) {
            ::_exit(TestSupport::kNoUserNamespace);
        }
        if (copyInNamespace) {
            ::close(ready[0]);
            ::close(done[1]);
            ::_exit(RunNamespaceCaseCopy(copySide, ready[1], done[0]));
        }
        ::close(ready[1]);
        ::close(done[0]);
        ::_exit(RunNamespaceCaseStart(startSide, copySide.working, ready[0]));
    }
    int here = -1;
    if (copyInNamespace) {
        ::close(ready[1]);
        ::close(done[0]);
        here = other > 0 ? RunNamespaceCaseStart(startSide, copySide.working, ready[0]) : -1;
        ::close(ready[0]);
        ::close(done[1]);
    } else {
        ::close(ready[0]);
        ::close(done[1]);
        here = other > 0 ? RunNamespaceCaseCopy(copySide, ready[1], done[0]) : -1;
        ::close(ready[1]);
        ::close(done[0]);
    }
    int status = 0;
    const int there = other > 0 && ::waitpid(other, &status, 0) == other && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                                              : -1;
    if (there == TestSupport::kNoUserNamespace) {
        return {there, there};
    }
    return copyInNamespace ? std::pair{there, here} : std::pair{here, there};
}

// A folder of the other user's (mode 0700) below the folder, made by root.
std::string MakeFolderOfTheOtherUser(TestSupport::TempDir& below, const std::string& name)
{
    const std::string folder = below.MakeDir(name);
    EXPECT_EQ(::chown(folder.c_str(), kAnotherUserId, kAnotherUserId), 0) << folder;
    EXPECT_EQ(::chmod(folder.c_str(), 0700), 0) << folder;
    return folder;
}

TEST(InstanceLockTest, ACopyAndAStartInAUserNamespaceOfTheSameUserGiveOneCopy)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    enum class Places { OwnRuntimeFolders, SameRuntimeFolder, TemporaryFolderAcrossWorkingFolders };
    struct Case {
        const char* name;
        Places places;
        bool copyInNamespace;
    };
    const Case cases[] = {
        {"the copy, then a start in the namespace with a runtime folder of its own", Places::OwnRuntimeFolders, false},
        {"a copy in the namespace, then a start with a runtime folder of its own", Places::OwnRuntimeFolders, true},
        {"the copy, then a start in the namespace with the same runtime folder", Places::SameRuntimeFolder, false},
        {"a copy in the namespace, then a start with the same runtime folder", Places::SameRuntimeFolder, true},
        {"the copy, then a start in the namespace on another working folder, no runtime folder",
         Places::TemporaryFolderAcrossWorkingFolders, false},
        {"a copy in the namespace, then a start on another working folder, no runtime folder",
         Places::TemporaryFolderAcrossWorkingFolders, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir shared(reachable);
        ASSERT_EQ(::chmod(shared.Path().c_str(), 0755), 0);
        const std::string working = MakeFolderOfTheOtherUser(shared, "Velkor.Pilot");
        const std::string run1 = MakeFolderOfTheOtherUser(shared, "run1");
        const std::string run2 = MakeFolderOfTheOtherUser(shared, "run2");
        NamespaceSide copySide{{run1}, working};
        NamespaceSide startSide{{run2}, working};
        if (c.places == Places::SameRuntimeFolder) {
            startSide.folders = copySide.folders;
        } else if (c.places == Places::TemporaryFolderAcrossWorkingFolders) {
            // Both list their places from the same environment: the temporary folder's "helmward-<uid>" first.
            copySide.folders.clear();
            startSide.folders.clear();
            startSide.working = MakeFolderOfTheOtherUser(shared, "Velkor.Pilot2");
        }
        const std::string temporary = MakeFolderOfTheOtherUser(shared, "tmp");
        const std::string home = MakeFolderOfTheOtherUser(shared, "home");
        // The statuses of both sides, a byte each, on a pipe.
        int statuses[2];
        ASSERT_EQ(::pipe2(statuses, O_CLOEXEC), 0);
        const int result = TestSupport::RunAsAnotherUser([&] {
            ::close(statuses[0]);
            // A side whose other side never came (no namespace could be made) finds its pipe closed: an error to
            // tell, not the end of the process.
            ::signal(SIGPIPE, SIG_IGN);
            (void)::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", temporary.c_str(), 1);
            ::setenv("HOME", home.c_str(), 1);
            const auto [copy, start] = PlayNamespaceCase(copySide, startSide, c.copyInNamespace);
            const unsigned char both[2] = {static_cast<unsigned char>(copy), static_cast<unsigned char>(start)};
            return ::write(statuses[1], both, 2) == 2 ? 0 : 1;
        });
        ::close(statuses[1]);
        unsigned char both[2] = {255, 255};
        const bool told = ::read(statuses[0], both, 2) == 2;
        ::close(statuses[0]);
        ASSERT_NE(result, TestSupport::kCannotBecomeAnotherUser) << TestSupport::kNoAnotherUser;
        ASSERT_TRUE(told && result == 0) << "status " << result;
        const int copy = both[0];
        const int start = both[1];
        if (copy == TestSupport::kNoUserNamespace) {
            GTEST_SKIP() << TestSupport::kNoUserNamespaceHere;
        }
        EXPECT_EQ(copy, kAsExpected) << "the copy: " << NamespaceCaseWords(copy);
        EXPECT_EQ(start, kAsExpected) << "the start: " << NamespaceCaseWords(start);
    }
}

// What the running copy's look finds once its working folder's lock file was removed and the other copy took the
// lock at its name: 0 where it names that copy by its process, as one of its own user's, else what it found.
enum NamespaceLookStatus : int {
    kLookAsExpected = 0,
    kLookCopyDidNotRun = 1,
    kLookOtherDidNotRun = 2,
    kLookFoundNoOtherHolder = 3,
    kLookNamedAnotherProcess = 4,
    kLookNamedAnotherUser = 5,
};

// The copy takes the lock and runs; its working folder's lock file is removed; the other copy (in a process of its
// own; the one given in a user namespace of its own) starts on the working folder, told by a byte on `done`, and takes
// the lock at its name; the copy's look names it. The other runs until the copy's end of `done` closes.
int PlayRemovedLockFileCase(const NamespaceSide& copySide, const NamespaceSide& otherSide, bool copyInNamespace)
{
    int ready[2];
    int done[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t forked = ::fork();
    if (forked == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        if (!copyInNamespace && !TestSupport::EnterOwnUserNamespace()) {
            ::_exit(TestSupport::kNoUserNamespace);
        }
        // Once the copy runs and its lock file is gone.
        if (!ByteCame(done[0])) {
            ::_exit(kLookCopyDidNotRun);
        }
        FileInstanceLock other(otherSide.Folders(), "copy", otherSide.working);
        if (other.Create() != InstanceLockResult::Owned || !other.HoldsWorkingFolder() || !other.Listen()) {
            ::_exit(kLookOtherDidNotRun);
        }
        (void)other.TakeActivationRequests({});
        const char running = 1;
        (void)!::write(ready[1], &running, 1);
        pollfd entry{done[0], POLLIN, 0};
        (void)::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kNamespaceCaseWait).count()));
        ::_exit(kLookAsExpected);
    }
    ::close(ready[1]);
    ::close(done[0]);
    int found = -1;
    if (forked > 0) {
        found = [&]() -> int {
            if (copyInNamespace && !TestSupport::EnterOwnUserNamespace()) {
                return TestSupport::kNoUserNamespace;
            }
            FileInstanceLock copy(copySide.Folders(), "copy", copySide.working);
            if (copy.Create() != InstanceLockResult::Owned || !copy.Listen()) {
                return kLookCopyDidNotRun;
            }
            (void)copy.TakeActivationRequests({});
            if (::unlink((copySide.working + "/copy.lock").c_str()) != 0) {
                return kLookCopyDidNotRun;
            }
            const char go = 1;
            if (::write(done[1], &go, 1) != 1) {
                return kLookCopyDidNotRun;
            }
            if (!ByteCame(ready[0])) {
                return kLookOtherDidNotRun;
            }
            const WorkingLockLook look = copy.KeepWorkingLock();
            if (look.found != WorkingLockLook::Found::OtherHolds) {
                return kLookFoundNoOtherHolder;
            }
            if (look.holder.pid != forked) {
                return kLookNamedAnotherProcess;
            }
            return look.holder.user.empty() ? kLookAsExpected : kLookNamedAnotherUser;
        }();
    }
    ::close(ready[0]);
    ::close(done[1]);
    int status = 0;
    const int other = forked > 0 && ::waitpid(forked, &status, 0) == forked && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                                                 : -1;
    if (other == TestSupport::kNoUserNamespace) {
        return other;
    }
    return found != kLookAsExpected ? found : other;
}

// The running copy whose working folder's lock file was removed (a user who took it for one left over), and another
// copy of its user that took the lock at its name, one of them in a user namespace of its own: the running copy's look
// names the other by its process, as a copy of its own user's (no user named).
TEST(InstanceLockTest, ARunningCopysLookNamesACopyInAUserNamespaceOfItsUserAsItsOwnUsers)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    for (const bool copyInNamespace : {false, true}) {
        SCOPED_TRACE(copyInNamespace ? "the running copy in the namespace" : "the other copy in the namespace");
        TestSupport::TempDir shared(reachable);
        ASSERT_EQ(::chmod(shared.Path().c_str(), 0755), 0);
        const std::string working = MakeFolderOfTheOtherUser(shared, "Velkor.Pilot");
        const NamespaceSide copySide{{MakeFolderOfTheOtherUser(shared, "run1")}, working};
        const NamespaceSide otherSide{{MakeFolderOfTheOtherUser(shared, "run2")}, working};
        const int result = TestSupport::RunAsAnotherUser([&] {
            ::signal(SIGPIPE, SIG_IGN);
            (void)::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            return PlayRemovedLockFileCase(copySide, otherSide, copyInNamespace);
        });
        if (result == TestSupport::kNoUserNamespace) {
            GTEST_SKIP() << TestSupport::kNoUserNamespaceHere;
        }
        ASSERT_NE(result, TestSupport::kCannotBecomeAnotherUser) << TestSupport::kNoAnotherUser;
        EXPECT_EQ(result, kLookAsExpected);
    }
}

}  // namespace
}  // namespace Velkor
