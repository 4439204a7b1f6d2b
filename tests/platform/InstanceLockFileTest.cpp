// The lock file and its record: one copy holds the lock and the other takes it over when it lets go, what the holder
// records of itself, records that cannot be trusted, and lock files that are links or no plain files of this user's.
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

// The file's path in the folder.
std::string JoinPathFor(const std::string& folder, const std::string& name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

TEST(InstanceLockTest, OneCopyHoldsTheLockAndTheOtherTakesItOverWhenItLetsGo)
{
    TempDir temp;
    FileInstanceLock first(temp.Path(), "Helmward - Corvane");
    FileInstanceLock second(temp.Path(), "Helmward - Corvane");
    EXPECT_EQ(first.LockPath(), temp.Path() + "Helmward - Corvane.lock");
    EXPECT_EQ(first.SocketPath(), temp.Path() + "Helmward - Corvane.sock");

    ASSERT_EQ(first.Create(), InstanceLockResult::Owned);
    EXPECT_TRUE(first.Held());
    ASSERT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_FALSE(second.Held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.Wait(40), InstanceWaitResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));

    // Letting go while the other copy waits hands the lock over.
    auto waiting = std::async(std::launch::async, [&second] { return second.Wait(10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first.Close();
    EXPECT_EQ(waiting.get(), InstanceWaitResult::Acquired);
    EXPECT_TRUE(second.Held());
    EXPECT_FALSE(first.Held());
    EXPECT_EQ(first.Create(), InstanceLockResult::AlreadyHeld);
    first.Close();
    second.Close();
    // The lock file stays; nothing holds it now.
    struct stat info;
    EXPECT_EQ(::stat(second.LockPath().c_str(), &info), 0);
    EXPECT_EQ(first.Create(), InstanceLockResult::Owned);
}

TEST(InstanceLockTest, TheHolderRecordsItsProcessAndWhetherItIsStartingOrRunning)
{
    TempDir temp;
    FileInstanceLock holder(temp.Path(), "copy");
    FileInstanceLock other(temp.Path(), "copy");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
    const int32_t self = static_cast<int32_t>(::getpid());

    // From the moment it holds the lock until its main dialog's loop runs: starting.
    InstanceHolder seen = other.Holder();
    EXPECT_EQ(seen.state, InstanceState::Starting);
    EXPECT_EQ(seen.pid, self);
    EXPECT_EQ(ReadWholeFile(holder.LockPath()), RecordText(self, "starting"));
    // Its own record is not the holder's it asks about.
    EXPECT_EQ(holder.Holder().state, InstanceState::Unknown);

    // Listening, it is still starting until its loop takes the requests for the first time.
    ASSERT_TRUE(holder.Listen());
    EXPECT_EQ(other.Holder().state, InstanceState::Starting);
    EXPECT_EQ(holder.TakeActivationRequests({}), 0);
    seen = other.Holder();
    EXPECT_EQ(seen.state, InstanceState::Running);
    EXPECT_EQ(seen.pid, self);
    EXPECT_EQ(ReadWholeFile(holder.LockPath()), RecordText(self, "running"));

    // Letting go clears the record; the copy that takes the lock over records itself.
    holder.Close();
    EXPECT_EQ(other.Holder().state, InstanceState::Unknown);
    EXPECT_EQ(ReadWholeFile(holder.LockPath()), "");
    ASSERT_EQ(other.Wait(1000), InstanceWaitResult::Acquired);
    ASSERT_EQ(holder.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_EQ(holder.Holder().state, InstanceState::Starting);
}

TEST(InstanceLockTest, ARecordThatCannotBeTrustedIsUnknown)
{
    const int64_t self = ::getpid();
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    struct Case {
        const char* name;
        std::string content;
        InstanceState state;
        std::string reason = {};
    };
    const std::string why = "the settings store /home/pilot/Velkor.Pilot/.velkor.cfg is locked by another process";
    const Case cases[] = {
        {"a running copy's record", RecordText(self, "running"), InstanceState::Running},
        {"a starting copy's record", RecordText(self, "starting"), InstanceState::Starting},
        {"a copy asking its start's question", RecordText(self, "asking"), InstanceState::Asking},
        {"a failed start's record with its reason", RecordText(self, "failed") + why + "\n", InstanceState::Failed,
         why},
        // Its reason not yet whole: looked at again.
        {"a failed start's record still being written", RecordText(self, "failed") + why.substr(0, 30),
         InstanceState::Unknown},
        {"a failed start's record without a reason", RecordText(self, "failed"), InstanceState::Unknown},
        {"a failed start's record of two lines", RecordText(self, "failed") + "one\ntwo\n", InstanceState::Unknown},
        {"a reason after a record of another state", RecordText(self, "asking") + why + "\n", InstanceState::Unknown},
        {"nothing (an earlier copy, or one that has taken the lock this moment)", "", InstanceState::Unknown},
        // A copy that crashed left its record; its process is gone, so it is not starting.
        {"the record of a process that has ended", RecordText(ended, "starting"), InstanceState::Unknown},
        {"a state the program does not write", RecordText(self, "sleeping"), InstanceState::Unknown},
        {"a record cut short", RecordText(self, "starting").substr(0, 20), InstanceState::Unknown},
        {"a record without its blanks", std::to_string(self) + " running\n", InstanceState::Unknown},
        {"more than a record", RecordText(self, "running") + "x", InstanceState::Unknown},
        {"no process id", RecordText(0, "running"), InstanceState::Unknown},
        {"a process id that is no number", "12a4 running" + std::string(19, ' ') + "\n", InstanceState::Unknown},
        {"a process id out of range", RecordText(99999999999LL, "running"), InstanceState::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        FileInstanceLock other(temp.Path(), "copy");
        HandWrittenHolder holder(other.LockPath(), c.content);
        ASSERT_TRUE(holder.Locked());
        ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
        const InstanceHolder seen = other.Holder();
        EXPECT_EQ(seen.state, c.state);
        EXPECT_EQ(seen.pid, c.state == InstanceState::Unknown ? 0 : self);
        EXPECT_EQ(seen.reason, c.reason);
    }
}

// What the holder's start shows is recorded for other starts: its question (it listens; asking once the question's
// loop takes the requests, and a request is answered while the record stays), nothing again once the question is
// closed, and a failure with its reason on a line of its
// own after the 32 bytes every copy reads. A lock that is not held records nothing.
TEST(InstanceLockTest, TheRecordSaysWhatTheStartShowsAndWhyItFailed)
{
    TempDir temp;
    FileInstanceLock holder(temp.Path(), "copy");
    FileInstanceLock other(temp.Path(), "copy");
    EXPECT_FALSE(holder.Announce(InstanceState::Asking));
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_FALSE(other.Announce(InstanceState::Failed, "not mine"));
    const int32_t self = static_cast<int32_t>(::getpid());

    // Asking once the question's loop first takes the requests (it answers from then on), not before.
    ASSERT_TRUE(holder.Announce(InstanceState::Asking));
    EXPECT_EQ(ReadWholeFile(holder.LockPath()), RecordText(self, "starting"));
    EXPECT_EQ(holder.AnswerRequests({}), 0);
    EXPECT_EQ(ReadWholeFile(holder.LockPath()), RecordText(self, "asking"));
    const auto [answer, raised] = AskWhileServing(
        other, [&holder](const std::function<void()>& activate) { return holder.AnswerRequests(activate); });
    EXPECT_EQ(answer, ActivationAnswer::Shown);
    EXPECT_EQ(raised, 1);
    // Answering is not running.
    EXPECT_EQ(other.Holder().state, InstanceState::Asking);

    ASSERT_TRUE(holder.Announce(InstanceState::Starting));
    EXPECT_EQ(other.Holder().state, InstanceState::Starting);

    // The reason on one line, at most 2048 bytes, cut between two characters.
    const std::string reason = "the working folder /tmp/x\nis gone " + std::string(3000, 'x');
    ASSERT_TRUE(holder.Announce(InstanceState::Failed, reason));
    const std::string oneLine = ("the working folder /tmp/x is gone " + std::string(3000, 'x')).substr(0, 2048);
    EXPECT_EQ(ReadWholeFile(holder.LockPath()), RecordText(self, "failed") + oneLine + "\n");
    InstanceHolder seen = other.Holder();
    EXPECT_EQ(seen.state, InstanceState::Failed);
    EXPECT_EQ(seen.pid, self);
    EXPECT_EQ(seen.reason, oneLine);
    // "x" and then "é" (two bytes) over and over: byte 2048 is the second of an "é", which is left out whole.
    std::string accents = "x";
    for (int i = 0; i < 1100; ++i) {
        accents += "\xC3\xA9";
    }
    ASSERT_TRUE(holder.Announce(InstanceState::Failed, accents));
    EXPECT_EQ(other.Holder().reason, accents.substr(0, 2047));

    // Letting go clears the whole record.
    holder.Close();
    EXPECT_EQ(ReadWholeFile(holder.LockPath()), "");
}

// Nothing the lock writes follows a link planted at the lock file's place, or goes into a pipe or a file of another
// user's there: the lock cannot be made (and the program runs without one), the file linked to is left as it was.
TEST(InstanceLockTest, ALockFileThatIsALinkOrNotAPlainFileOfThisUsersIsNotUsed)
{
    TempDir temp;
    const std::string target = temp.WriteFile("elsewhere.txt", "kept as it was");
    FileInstanceLock linked(temp.Path(), "linked");
    ASSERT_EQ(::symlink(target.c_str(), linked.LockPath().c_str()), 0);
    EXPECT_EQ(linked.Create(), InstanceLockResult::Failed);
    EXPECT_FALSE(linked.Held());
    EXPECT_EQ(ReadWholeFile(target), "kept as it was");

    FileInstanceLock piped(temp.Path(), "piped");
    ASSERT_EQ(::mkfifo(piped.LockPath().c_str(), 0600), 0);
    EXPECT_EQ(piped.Create(), InstanceLockResult::Failed);

    FileInstanceLock foreign(temp.Path(), "foreign");
    const std::string foreignPath = temp.WriteFile("foreign.lock", "another user's");
    ASSERT_EQ(::chmod(foreignPath.c_str(), 0666), 0);
    // Only where this process may give a file away (as root) is there a file of another user's to find.
    if (::chown(foreignPath.c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(foreign.Create(), InstanceLockResult::Failed);
        EXPECT_EQ(ReadWholeFile(foreignPath), "another user's");
    }
}

TEST(InstanceLockTest, TheLockIsNotHandedToProgramsTheHolderStarts)
{
    TempDir temp;
    const std::string folder = temp.Path().substr(0, temp.Path().size() - 1);
    const std::string working = temp.Join("Velkor.Pilot");
    FileInstanceLock holder({folder}, "copy", working);
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(holder.HoldsWorkingFolder());
    ASSERT_TRUE(holder.Listen());
    // The descriptors of both lock files and of their folders are closed on exec (the socket's is made so).
    int checked = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        char link[64];
        char target[4096];
        std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
        const ssize_t length = ::readlink(link, target, sizeof(target) - 1);
        if (length <= 0) {
            continue;
        }
        target[length] = '\0';
        for (const std::string& path : {holder.LockPath(), folder, holder.WorkingLockFile(), working}) {
            if (std::string(target) == path) {
                EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << path;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 4);
}

// Where the lock file of the first folder cannot be used, the lock is taken in the next one, and every copy finds it
// there; the problem is kept with the path and the reason, and nothing at the first place is touched. Where none can
// be used, the lock cannot be made and every problem is kept. A lock file this process may not open (another user's,
// left by a run as another user) is played, as root, by a file given away, or by a file of mode 000 while the test's
// thread works without the capabilities that let root open any file.
TEST(InstanceLockTest, ALockFileThatCannotBeUsedIsTakenInTheNextFolder)
{
    struct Case {
        const char* name;
        // Makes the first folder's lock file unusable; false when this process cannot play the case.
        std::function<bool(TempDir&, const std::string& lockFile)> spoil;
        InstanceLockProblem::Kind kind;
        std::string reason;
        // Runs Create without the capabilities that let root open any file.
        bool enforced = false;
    };
    const Case cases[] = {
        {"the runtime folder is gone", [](TempDir&, const std::string&) { return true; },
         InstanceLockProblem::Kind::FolderMissing, "is not there (No such file or directory)"},
        {"a dangling link",
         [](TempDir& t, const std::string& lockFile) {
             return ::symlink(t.Join("nowhere").c_str(), lockFile.c_str()) == 0;
         },
         InstanceLockProblem::Kind::Link, "is a symbolic link"},
        {"a file of another user's",
         [](TempDir&, const std::string& lockFile) {
             const int fd = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             return fd >= 0 && ::close(fd) == 0 && ::chown(lockFile.c_str(), 65534, 65534) == 0;
         },
         InstanceLockProblem::Kind::OtherUsersFile, "belongs to another user (uid 65534)"},
        {"a file this process may not open",
         [](TempDir&, const std::string& lockFile) {
             const int fd = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0000);
             return fd >= 0 && ::close(fd) == 0 && ::chmod(lockFile.c_str(), 0) == 0;
         },
         InstanceLockProblem::Kind::CannotUse, "cannot be opened: Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string runtime = c.kind == InstanceLockProblem::Kind::FolderMissing ? temp.Join("run/user/1000")
                                                                                       : PrivateFolder(temp, "run");
        const std::string fallback = PrivateFolder(temp, "fallback");
        const std::string firstFile = JoinPathFor(runtime, "copy.lock");
        if (!c.spoil(temp, firstFile)) {
            GTEST_SKIP() << c.name << ": this process cannot make such a file";
        }
        FileInstanceLock first({runtime, fallback}, "copy");
        FileInstanceLock second({runtime, fallback}, "copy");
        InstanceLockResult firstResult = InstanceLockResult::Failed;
        InstanceLockResult secondResult = InstanceLockResult::Failed;
        {
            std::optional<TestSupport::FilePermissionsEnforced> permissions;
            if (c.enforced) {
                permissions.emplace(temp.Path());
                if (!permissions->Enforced()) {
                    GTEST_SKIP() << "this process cannot give up opening files of mode 000";
                }
            }
            firstResult = first.Create();
            secondResult = second.Create();
        }
        EXPECT_EQ(firstResult, InstanceLockResult::Owned);
        EXPECT_EQ(first.LockPath(), JoinPathFor(fallback, "copy.lock"));
        EXPECT_EQ(first.LockFile(), first.LockPath());
        EXPECT_EQ(first.SocketPath(), JoinPathFor(fallback, "copy.sock"));
        ASSERT_EQ(first.Problems().size(), 1u);
        EXPECT_EQ(first.Problems()[0].path, c.kind == InstanceLockProblem::Kind::FolderMissing ? runtime : firstFile);
        EXPECT_EQ(first.Problems()[0].kind, c.kind);
        EXPECT_EQ(first.Problems()[0].reason, c.reason);
        // The other copy finds it there.
        EXPECT_EQ(secondResult, InstanceLockResult::AlreadyHeld);
        EXPECT_EQ(second.Holder().state, InstanceState::Starting);
        // Nothing was made or changed at the first place.
        struct stat info;
        if (c.kind == InstanceLockProblem::Kind::FolderMissing) {
            EXPECT_NE(::stat(runtime.c_str(), &info), 0);
        } else {
            ASSERT_EQ(::lstat(firstFile.c_str(), &info), 0);
            EXPECT_EQ(S_ISLNK(info.st_mode), c.kind == InstanceLockProblem::Kind::Link);
        }
    }
}

}  // namespace
}  // namespace Velkor
