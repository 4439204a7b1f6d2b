// The working folder's lock of a copy that runs: its holder is the process that still has the file open (never one
// that took the id of the process the system's list of locks names), and a lock file removed under the running copy
// (as a user clears one he takes for one left over) is taken again by its next look, or the copy that took it first is
// named; so no second copy runs beside it unsaid.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/instance/FileInstanceLock.h"
#include "tests/platform/InstanceLockFixtures.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/InstanceLockRecords.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace InstanceLockFixtures;

// The file number of what stands at the path (not following a link); 0 where nothing does.
ino_t KeepingInodeAt(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Waits up to 20 s for one byte on the descriptor; whether it came.
bool KeepingByteCame(int fd, char& byte)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 20000) == 1 && ::read(fd, &byte, 1) == 1;
}

// A process the system's list of locks names as the holder of a lock file: a child of the test's that opens the file
// and locks it, then (where `handOver`) starts a `sleep` of its own that inherits the descriptor, closes it and becomes
// a `sleep` itself, so that the list still names it while the lock stays with its child's descriptor; else it becomes
// a `sleep` that keeps the file open. Both sleeps end with the object.
class ListedHolder {
public:
    ListedHolder(const std::string& path, bool handOver)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        listed_ = ::fork();
        if (listed_ == 0) {
            ::close(ready[0]);
            // Not closed on exec: the sleeps keep it where they are to.
            const int fd = ::open(path.c_str(), O_RDWR);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::_exit(1);
            }
            pid_t keeper = 0;
            if (handOver) {
                keeper = ::fork();
                if (keeper == 0) {
                    ::execlp("sleep", "sleep", "120", static_cast<char*>(nullptr));
                    ::_exit(127);
                }
                ::close(fd);
            }
            (void)::write(ready[1], &keeper, sizeof keeper);
            ::execlp("sleep", "sleep", "120", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        pollfd entry{ready[0], POLLIN, 0};
        pid_t keeper = -1;
        ready_ = listed_ > 0 && ::poll(&entry, 1, 20000) == 1 &&
                 ::read(ready[0], &keeper, sizeof keeper) == static_cast<ssize_t>(sizeof keeper);
        keeper_ = keeper;
        ::close(ready[0]);
    }
    ~ListedHolder()
    {
        for (const pid_t pid : {listed_, keeper_}) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
            }
        }
        int status = 0;
        if (listed_ > 0) {
            ::waitpid(listed_, &status, 0);
        }
        // The keeper is the listed process's child: the system reaps it once that one has gone.
    }
    ListedHolder(const ListedHolder&) = delete;
    ListedHolder& operator=(const ListedHolder&) = delete;

    bool Ready() const { return ready_; }
    pid_t Listed() const { return listed_; }

private:
    pid_t listed_ = -1;
    pid_t keeper_ = -1;
    bool ready_ = false;
};

// The process the system's list of file locks names for the lock file (whatever has it open now); 0 where none.
pid_t KeepingListedPid(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    std::FILE* list = std::fopen("/proc/locks", "re");
    if (list == nullptr) {
        return 0;
    }
    pid_t found = 0;
    char line[256];
    while (found == 0 && std::fgets(line, sizeof line, list) != nullptr) {
        int pid = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, "%*d: FLOCK %*s WRITE %d %*x:%*x:%lu", &pid, &inode) == 2 && inode == info.st_ino) {
            found = pid;
        }
    }
    std::fclose(list);
    return found;
}

// The system's list of locks names the process that took the lock, as long as the lock stays with the descriptor,
// wherever it went. Here that process handed the descriptor to a `sleep` of its own, closed it and became a `sleep`
// that holds nothing (as a process that took the id of a holder that ended would be): it is no holder, the lock file is
// put aside for a new one and the start runs, naming nobody. The same process that keeps the file open holds it: the
// start meets it, named.
TEST(InstanceLockTest, AProcessTheListNamesThatNoLongerHasTheFileOpenIsNoHolder)
{
    struct Case {
        const char* name;
        bool handOver;
        InstanceLockResult result;
    };
    const Case cases[] = {
        {"it keeps the file open", false, InstanceLockResult::AlreadyHeld},
        {"it handed the descriptor to a child and has it open no longer", true, InstanceLockResult::Owned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        const std::string run = PrivateFolder(temp, "run");
        const std::string lockFile = working + "/copy.lock";
        ASSERT_TRUE(WriteFileAt(lockFile, ""));
        ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
        const ino_t before = KeepingInodeAt(lockFile);
        ListedHolder holder(lockFile, c.handOver);
        ASSERT_TRUE(holder.Ready());
        // The list names the process that took the lock, in both cases.
        ASSERT_EQ(KeepingListedPid(lockFile), holder.Listed());

        FileInstanceLock lock({run}, "copy", working);
        EXPECT_EQ(lock.Create(), c.result);
        if (c.result == InstanceLockResult::AlreadyHeld) {
            EXPECT_EQ(lock.Holder().pid, static_cast<int32_t>(holder.Listed()));
            EXPECT_EQ(KeepingInodeAt(lockFile), before);
        } else {
            EXPECT_TRUE(lock.HoldsWorkingFolder());
            EXPECT_NE(KeepingInodeAt(lockFile), before) << "a new lock file in its place";
            EXPECT_EQ(ReadWholeFile(lockFile).substr(0, 32), TestSupport::RecordText(kSelf, "starting"));
            EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
        }
        lock.Close();
    }
}

// The running copy's lock file removed (`rm -f`, as one clears a lock taken for one left over), renamed aside, or
// replaced by another file of the user's: its next look takes the lock again at the lock's name (a new file where none
// is there) and records it there as running, so that a second start from another environment (another per-user place)
// meets it instead of running beside it. A look that finds the file in place does nothing.
TEST(InstanceLockTest, ALockFileRemovedUnderTheRunningCopyIsTakenAgainByItsNextLook)
{
    struct Case {
        const char* name;
        std::function<bool(const std::string& lockFile)> remove;
    };
    const Case cases[] = {
        {"removed", [](const std::string& lockFile) { return ::unlink(lockFile.c_str()) == 0; }},
        {"renamed aside",
         [](const std::string& lockFile) { return ::rename(lockFile.c_str(), (lockFile + ".old").c_str()) == 0; }},
        {"replaced by another file of the user's",
         [](const std::string& lockFile) {
             return WriteFileAt(lockFile + ".other", "") && ::chmod((lockFile + ".other").c_str(), 0600) == 0 &&
                    ::rename((lockFile + ".other").c_str(), lockFile.c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        const std::string runA = PrivateFolder(temp, "run-a");
        const std::string runB = PrivateFolder(temp, "run-b");
        const std::string lockFile = working + "/copy.lock";
        FileInstanceLock running({runA}, "copy", working);
        ASSERT_EQ(running.Create(), InstanceLockResult::Owned);
        ASSERT_TRUE(running.Listen());
        EXPECT_EQ(running.TakeActivationRequests({}), 0);
        EXPECT_EQ(running.KeepWorkingLock().found, WorkingLockLook::Found::Kept);

        ASSERT_TRUE(c.remove(lockFile));
        EXPECT_EQ(running.KeepWorkingLock().found, WorkingLockLook::Found::TakenAgain);
        EXPECT_EQ(LockFileState(lockFile), LockFileIs::Held);
        EXPECT_EQ(ModeAt(lockFile), 0600);
        const std::string record = ReadWholeFile(lockFile);
        EXPECT_EQ(record.substr(0, 32), TestSupport::RecordText(kSelf, "running"));
        EXPECT_NE(record.find("socket " + runA + "/copy.sock\n"), std::string::npos) << record;
        EXPECT_EQ(running.KeepWorkingLock().found, WorkingLockLook::Found::Kept);

        FileInstanceLock second({runB}, "copy", working);
        EXPECT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
        const InstanceHolder holder = second.Holder();
        EXPECT_EQ(holder.pid, kSelf);
        EXPECT_EQ(holder.state, InstanceState::Running);
        const auto [answer, shown] = AskWhileServing(second, [&running](const std::function<void()>& activate) {
            return running.TakeActivationRequests(activate);
        });
        EXPECT_EQ(answer, ActivationAnswer::Shown);
        EXPECT_EQ(shown, 1);
        second.Close();
        running.Close();
        EXPECT_EQ(LockFileState(lockFile), LockFileIs::Free);
    }
}

// A copy started in another process (as its user from another environment, or, as root can play it, another user of
// the folder's group on a shared install) while the first copy's lock file was gone: it took the new file and runs.
// The first copy's look finds it there and names it (its process, and its user where another's), at every look while
// it runs, takes nothing from it, and takes the lock again once it has ended.
TEST(InstanceLockTest, ACopyThatTookTheRemovedLockFileFirstIsNamedByTheRunningCopysLook)
{
    // The folder's group of a shared install, of which the other user is made a member.
    constexpr gid_t kKeepingSharedGroup = 4242;
    struct Case {
        const char* name;
        bool anotherUser;
    };
    const Case cases[] = {
        {"the user's own copy from another environment", false},
        {"another user of the folder's group", true},
    };
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anotherUser && (::geteuid() != 0 || reachable.empty())) {
            skipped.emplace_back(c.name);
            continue;
        }
        const std::unique_ptr<TempDir> folder = c.anotherUser ? std::make_unique<TempDir>(reachable)
                                                              : std::make_unique<TempDir>();
        TempDir& temp = *folder;
        if (c.anotherUser) {
            ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
        }
        const std::string working = temp.MakeDir("Velkor.Pilot");
        if (c.anotherUser) {
            ASSERT_EQ(::chown(working.c_str(), 0, kKeepingSharedGroup), 0);
            ASSERT_EQ(::chmod(working.c_str(), 02770), 0);
        } else {
            ASSERT_EQ(::chmod(working.c_str(), 0700), 0);
        }
        const std::string runA = PrivateFolder(temp, "run-a");
        const std::string runC = PrivateFolder(temp, "run-c");
        if (c.anotherUser) {
            ASSERT_TRUE(GiveAway(runC));
        }
        const std::string lockFile = working + "/copy.lock";
        FileInstanceLock running({runA}, "copy", working);
        ASSERT_EQ(running.Create(), InstanceLockResult::Owned);
        ASSERT_TRUE(running.Listen());
        EXPECT_EQ(running.TakeActivationRequests({}), 0);
        ASSERT_EQ(::unlink(lockFile.c_str()), 0);

        // The other copy: takes the lock, says so, and runs until told to end.
        int told[2];
        int answers[2];
        ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(answers, O_CLOEXEC), 0);
        const pid_t other = ::fork();
        if (other == 0) {
            ::close(told[1]);
            ::close(answers[0]);
            if (c.anotherUser) {
                const gid_t groups[] = {kKeepingSharedGroup};
                if (::setgroups(1, groups) != 0 || ::setgid(TestSupport::kAnotherUserId) != 0 ||
                    ::setuid(TestSupport::kAnotherUserId) != 0) {
                    ::_exit(2);
                }
            }
            FileInstanceLock copy({runC}, "copy", working);
            char answer = copy.Create() == InstanceLockResult::Owned && copy.Listen() ? 1 : 0;
            (void)copy.TakeActivationRequests({});
            (void)::write(answers[1], &answer, 1);
            char byte = 0;
            while (::read(told[0], &byte, 1) == 1) {
            }
            copy.Close();
            ::_exit(0);
        }
        ::close(told[0]);
        ::close(answers[1]);
        char answer = 0;
        EXPECT_TRUE(KeepingByteCame(answers[0], answer));
        EXPECT_EQ(answer, 1) << "the other copy runs";

        for (int look = 0; look < 3; ++look) {
            SCOPED_TRACE("look " + std::to_string(look));
            const WorkingLockLook found = running.KeepWorkingLock();
            EXPECT_EQ(found.found, WorkingLockLook::Found::OtherHolds);
            EXPECT_EQ(found.holder.pid, static_cast<int32_t>(other));
            EXPECT_EQ(found.holder.user, c.anotherUser ? "nobody" : "");
            EXPECT_EQ(found.holder.host, "");
            EXPECT_EQ(found.holder.state, InstanceState::Running);
            // The file is the other copy's still, and so is its record.
            EXPECT_EQ(ReadWholeFile(lockFile).substr(0, 32), TestSupport::RecordText(other, "running"));
        }

        // It ends: the next look takes the lock again, at a file of the running copy's own.
        ::close(told[1]);
        int status = 0;
        EXPECT_EQ(::waitpid(other, &status, 0), other);
        ::close(answers[0]);
        EXPECT_EQ(running.KeepWorkingLock().found, WorkingLockLook::Found::TakenAgain);
        EXPECT_EQ(ReadWholeFile(lockFile).substr(0, 32), TestSupport::RecordText(kSelf, "running"));
        struct stat info;
        ASSERT_EQ(::lstat(lockFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, ::geteuid());
        running.Close();
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (" << TestSupport::kNoAnotherUser << ")";
    }
}

}  // namespace
}  // namespace Velkor
