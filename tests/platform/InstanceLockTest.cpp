// The single-instance lock between two copies: one holds the lock, the other waits for it, reads what the holder
// recorded of itself or asks it to show its window, and letting go hands the lock over. The two copies are two locks
// on the same files; the holder serves requests while the other copy's request runs on a thread of its own. Peers of
// the socket that answer in other ways (or not at all) are plain sockets of the test, and records the program would
// not write are written into the lock file by hand.
#include "platform/InstanceLock.h"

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

#include "tests/support/AnotherUser.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/InstanceLockRecords.h"
#include "tests/support/SocketFile.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::HandWrittenHolder;
using TestSupport::MakeSocketFile;
using TestSupport::ReadWholeFile;
using TestSupport::RecordText;
using TestSupport::TempDir;
using TestSupport::WorkingRecordText;

// The file's path in the folder.
std::string JoinPathFor(const std::string& folder, const std::string& name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A folder below the test's of this user's own that no other user may write (mode 0700, whatever the mask), as the
// lock wants its folders.
std::string PrivateFolder(TempDir& temp, const std::string& name)
{
    const std::string folder = temp.MakeDir(name);
    EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
    return folder;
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

TEST(InstanceLockTest, TheHolderShowsItselfForEveryRequestOnceItListens)
{
    TempDir temp;
    FileInstanceLock holder(temp.Path(), "copy");
    FileInstanceLock other(temp.Path(), "copy");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);

    // Before the holder's window exists nobody listens.
    EXPECT_EQ(other.ActivateOther(), ActivationAnswer::NotListening);
    int shown = 0;
    EXPECT_EQ(holder.TakeActivationRequests([&shown] { ++shown; }), 0);

    ASSERT_TRUE(holder.Listen());
    EXPECT_TRUE(holder.Listen());
    std::atomic<bool> answered{false};
    auto request = std::async(std::launch::async, [&] {
        const ActivationAnswer result = other.ActivateOther();
        answered = true;
        return result;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shown == 0 && std::chrono::steady_clock::now() < deadline) {
        holder.TakeActivationRequests([&shown] { ++shown; });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(request.get(), ActivationAnswer::Shown);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(answered);

    // Once the holder lets go, its socket is gone and requests find nobody.
    holder.Close();
    struct stat info;
    EXPECT_NE(::stat(holder.SocketPath().c_str(), &info), 0);
    EXPECT_EQ(other.ActivateOther(), ActivationAnswer::NotListening);
}

TEST(InstanceLockTest, OnlyTheHolderListensAndAFolderThatCannotHoldTheLockFails)
{
    TempDir temp;
    FileInstanceLock holder(temp.Path(), "copy");
    EXPECT_FALSE(holder.Listen());
    FileInstanceLock other(temp.Path(), "copy");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_FALSE(other.Listen());

    EXPECT_EQ(other.ListenFailure(), "this copy does not hold the lock");

    FileInstanceLock missing(temp.Join("no/such/folder"), "copy");
    EXPECT_EQ(missing.Create(), InstanceLockResult::Failed);
    EXPECT_EQ(missing.Wait(10), InstanceWaitResult::Failed);
    EXPECT_FALSE(missing.Held());
}

// The other copy asks on a thread of its own while the holder serves (`serve` takes the requests that wait, calling
// the function for each) until one was taken or 20 s have passed: the answer, and how many requests were taken.
std::pair<ActivationAnswer, int> AskWhileServing(FileInstanceLock& other,
                                                 const std::function<int(const std::function<void()>&)>& serve)
{
    auto request = std::async(std::launch::async, [&other] { return other.ActivateOther(); });
    int taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (taken == 0 && std::chrono::steady_clock::now() < deadline) {
        serve([&taken] { ++taken; });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {request.get(), taken};
}

// A process id that has just ended (a copy that crashed).
pid_t EndedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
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

// A plain socket of the test at the lock's socket place: it takes one request and reads it, then answers as it is
// told (nothing while `answer` is empty, until the test ends it).
class SocketPeer {
public:
    SocketPeer(const std::string& path, std::string answer, bool closeAfter) : answer_(std::move(answer))
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                     ::listen(fd_, 4) == 0;
        thread_ = std::thread([this, closeAfter] { Serve(closeAfter); });
    }
    ~SocketPeer()
    {
        ended_ = true;
        thread_.join();
        ::close(fd_);
    }
    SocketPeer(const SocketPeer&) = delete;
    SocketPeer& operator=(const SocketPeer&) = delete;

    bool Listening() const { return listening_; }
    // What the request said, once it has come.
    std::string Request()
    {
        const std::lock_guard guard(mutex_);
        return request_;
    }

private:
    void Serve(bool closeAfter)
    {
        pollfd entry{fd_, POLLIN, 0};
        if (!listening_ || ::poll(&entry, 1, 20000) != 1) {
            return;
        }
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        char text[64];
        pollfd incoming{client, POLLIN, 0};
        if (::poll(&incoming, 1, 20000) == 1) {
            const ssize_t length = ::recv(client, text, sizeof(text), 0);
            const std::lock_guard guard(mutex_);
            request_.assign(text, length > 0 ? static_cast<size_t>(length) : 0);
        }
        if (!answer_.empty()) {
            (void)::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        }
        // A peer that never answers keeps the connection open until the test ends.
        while (!closeAfter && !ended_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(client);
    }

    std::string answer_;
    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::string request_;
    std::thread thread_;
};

// The second copy's request is "activate" and the running copy's answer "ok", as every copy of the program sends and
// answers them; only an answer counts: a peer that takes the request and keeps silent for the whole wait, or closes
// without a word, is not a running copy that showed its window.
TEST(InstanceLockTest, OnlyAnAnswerWithinTheWaitCountsAsShown)
{
    struct Case {
        const char* name;
        std::string answer;
        bool closeAfter;
        ActivationAnswer shown;
    };
    const Case cases[] = {
        {"answers ok", "ok\n", true, ActivationAnswer::Shown},
        {"answers ok and closes before its line end", "ok", true, ActivationAnswer::Shown},
        {"closes without an answer", "", true, ActivationAnswer::Silent},
        {"answers something else", "no\n", true, ActivationAnswer::Silent},
        {"takes the request and never answers", "", false, ActivationAnswer::Silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        FileInstanceLock other(temp.Path(), "copy");
        SocketPeer peer(other.SocketPath(), c.answer, c.closeAfter);
        ASSERT_TRUE(peer.Listening());
        auto asked = std::async(std::launch::async, [&other] { return other.ActivateOther(); });
        // Bounded by its own wait of 2 s; the limit here only ends a test that hangs.
        ASSERT_EQ(asked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(asked.get(), c.shown);
        EXPECT_EQ(peer.Request(), "activate\n");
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

TEST(InstanceLockTest, WhereNoFolderCanHoldTheLockEveryProblemIsKept)
{
    TempDir temp;
    const std::string linked = PrivateFolder(temp, "linked");
    ASSERT_EQ(::symlink(temp.Join("nowhere").c_str(), (linked + "/copy.lock").c_str()), 0);
    FileInstanceLock lock({temp.Join("gone"), linked}, "copy");
    EXPECT_EQ(lock.Create(), InstanceLockResult::Failed);
    EXPECT_FALSE(lock.Held());
    const std::vector<InstanceLockProblem> problems = lock.Problems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].kind, InstanceLockProblem::Kind::FolderMissing);
    EXPECT_EQ(problems[0].path, temp.Join("gone"));
    EXPECT_EQ(problems[1].kind, InstanceLockProblem::Kind::Link);
    EXPECT_EQ(problems[1].path, linked + "/copy.lock");
    EXPECT_EQ(lock.LockFile(), linked + "/copy.lock");
    // A later Create starts again from the first folder.
    ASSERT_EQ(::unlink((linked + "/copy.lock").c_str()), 0);
    EXPECT_EQ(lock.Create(), InstanceLockResult::Owned);
    EXPECT_EQ(lock.Problems().size(), 1u);
}

// Sets the environment's variables for the test's time (unset: null), and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        for (const auto& [name, value] : entries) {
            const char* was = std::getenv(name);
            kept_.emplace_back(name, was != nullptr ? std::optional<std::string>(was) : std::nullopt);
            Set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : kept_) {
            Set(name.c_str(), value ? value->c_str() : nullptr);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Set(const char* name, const char* value)
    {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

// The names in the folder, sorted; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits of what stands at the path, not following a link; -1 when nothing does.
int ModeAt(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The lock is looked for in the runtime folder when it is set, then in "helmward-<uid>" of the temporary folder, then
// in ".cache/helmward-<host>" of the home folder; asking for the folders makes nothing, and each folder of the user's
// own is made (mode 0700) only when the lock is tried there. A start whose runtime folder serves leaves nothing in the
// temporary folder or the home folder, and nothing of the temporary folder itself is ever used.
TEST(InstanceLockTest, TheLockIsLookedForInTheRuntimeFolderThenInFoldersOfTheUsersOwnMadeOnlyWhenTried)
{
    TempDir temp;
    const std::string temporary = PrivateFolder(temp, "tmp");
    const std::string home = PrivateFolder(temp, "home");
    const std::string runtime = PrivateFolder(temp, "run");
    utsname machine{};
    ASSERT_EQ(::uname(&machine), 0);
    const std::string own = temporary + "/helmward-" + std::to_string(::geteuid());
    const std::string cache = home + "/.cache";
    const std::string inHome = cache + "/helmward-" + machine.nodename;

    {
        // Trailing separators and relative paths as the environment may give them.
        const ScopedEnvironment environment{
            {"TMPDIR", (temporary + "/").c_str()}, {"HOME", (home + "/").c_str()}, {"XDG_RUNTIME_DIR", nullptr}};
        EXPECT_EQ(InstanceFolders(), (std::vector<InstanceFolder>{{own, 1}, {inHome, 2}}));
        const ScopedEnvironment relative{{"XDG_RUNTIME_DIR", "run/user/4242"}};
        EXPECT_EQ(InstanceFolders(), (std::vector<InstanceFolder>{{own, 1}, {inHome, 2}}));
    }
    const ScopedEnvironment environment{
        {"TMPDIR", temporary.c_str()}, {"HOME", home.c_str()}, {"XDG_RUNTIME_DIR", runtime.c_str()}};
    const std::vector<InstanceFolder> folders = InstanceFolders();
    EXPECT_EQ(folders, (std::vector<InstanceFolder>{{runtime, 0}, {own, 1}, {inHome, 2}}));
    EXPECT_EQ(FolderEntries(temporary), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(home), std::vector<std::string>{});

    // The runtime folder serves: nothing is made anywhere else.
    {
        FileInstanceLock lock(folders, "copy");
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_EQ(lock.LockPath(), runtime + "/copy.lock");
        EXPECT_TRUE(lock.Problems().empty());
    }
    EXPECT_EQ(FolderEntries(temporary), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(home), std::vector<std::string>{});

    // The runtime folder gone: "helmward-<uid>" is made, private, and holds the lock.
    ASSERT_EQ(::unlink((runtime + "/copy.lock").c_str()), 0);
    ASSERT_EQ(::rmdir(runtime.c_str()), 0);
    {
        FileInstanceLock lock(folders, "copy");
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_EQ(lock.LockPath(), own + "/copy.lock");
        EXPECT_EQ(ModeAt(own), 0700);
    }
    EXPECT_EQ(FolderEntries(home), std::vector<std::string>{});

    // A link at its place (which anyone may make first in a shared temporary folder) is never followed: the folder in
    // the home folder is made, ".cache" with it, both private, and holds the lock. The temporary folder itself is not
    // used.
    ASSERT_EQ(::unlink((own + "/copy.lock").c_str()), 0);
    ASSERT_EQ(::rmdir(own.c_str()), 0);
    const std::string elsewhere = PrivateFolder(temp, "elsewhere");
    ASSERT_EQ(::symlink(elsewhere.c_str(), own.c_str()), 0);
    {
        FileInstanceLock lock(folders, "copy");
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_EQ(lock.LockPath(), inHome + "/copy.lock");
        EXPECT_EQ(ModeAt(cache), 0700);
        EXPECT_EQ(ModeAt(inHome), 0700);
        ASSERT_EQ(lock.Problems().size(), 2u);
        EXPECT_EQ(lock.Problems()[1].path, own);
        EXPECT_EQ(lock.Problems()[1].kind, InstanceLockProblem::Kind::Link);
    }
    EXPECT_EQ(FolderEntries(temporary), std::vector<std::string>{"helmward-" + std::to_string(::geteuid())});
    EXPECT_EQ(FolderEntries(elsewhere), std::vector<std::string>{});
}

// What stands at a path, to see that it was left as it was: its kind, owner and mode, and what it holds (a file's
// content, a link's target, a folder's names).
struct Snapshot {
    bool operator==(const Snapshot&) const = default;
    mode_t mode = 0;
    uid_t owner = 0;
    ino_t inode = 0;
    std::string content;
    std::vector<std::string> entries;
};

Snapshot SnapshotOf(const std::string& path)
{
    Snapshot snapshot;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return snapshot;
    }
    snapshot.mode = info.st_mode;
    snapshot.owner = info.st_uid;
    snapshot.inode = info.st_ino;
    if (S_ISREG(info.st_mode)) {
        snapshot.content = ReadWholeFile(path);
    } else if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof(target));
        snapshot.content.assign(target, length > 0 ? static_cast<size_t>(length) : 0);
    } else if (S_ISDIR(info.st_mode)) {
        snapshot.entries = FolderEntries(path);
    }
    return snapshot;
}

// Writes a new file at the path; false when it cannot (something is there already).
bool WriteFileAt(const std::string& path, std::string_view content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return fd >= 0 && ::close(fd) == 0 && written;
}

// One way the first folder is spoiled (another user's part played by a child that gives up root), what the lock
// finds there and what is left.
struct SpoiledFolder {
    const char* name;
    // Spoils the place in the shared folder (sticky, writable by all, as /tmp is), or in the folder, that the lock
    // tries first; false when this process cannot.
    std::function<bool(const std::string& shared, const std::string& place)> spoil;
    // The problem's path below the place ("" for the place itself).
    std::string problemPath;
    InstanceLockProblem::Kind kind;
    std::string reason;
};

// How a lock file is found: held by nobody (it can be locked at once), held, or not opened (missing, a link, or out
// of reach).
enum class LockFileIs { Free, Held, NotOpened };

LockFileIs LockFileState(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return LockFileIs::NotOpened;
    }
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free ? LockFileIs::Free : LockFileIs::Held;
}

// Checks one spoiled first folder: the lock is taken in the next folder, the problem kept with its path and reason, a
// second copy finds the first there, and what stands at the spoiled place is left as it was (nothing of another
// user's written to, moved or deleted). Returns false when the case could not be played.
bool CheckPassedOver(const SpoiledFolder& c, int make)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        return false;
    }
    TempDir shared(reachable);
    // Like /tmp: anyone may make a name in it, and only its owner remove it.
    EXPECT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    const std::string place = shared.Path() + "helmward-" + std::to_string(::geteuid());
    if (!c.spoil(shared.Path(), place)) {
        return false;
    }
    TempDir temp;
    const std::string fallback = PrivateFolder(temp, "fallback");
    const std::string spoiled = c.problemPath.empty() ? place : place + "/" + c.problemPath;
    const Snapshot before = SnapshotOf(spoiled);
    const std::vector<InstanceFolder> folders{{place, make}, {fallback, 0}};
    FileInstanceLock first(folders, "copy");
    FileInstanceLock second(folders, "copy");
    EXPECT_EQ(first.Create(), InstanceLockResult::Owned);
    EXPECT_EQ(first.LockPath(), fallback + "/copy.lock");
    EXPECT_EQ(first.SocketPath(), fallback + "/copy.sock");
    EXPECT_TRUE(first.Listen());
    const std::vector<InstanceLockProblem> problems = first.Problems();
    EXPECT_EQ(problems.size(), 1u);
    if (!problems.empty()) {
        EXPECT_EQ(problems[0].path, spoiled);
        EXPECT_EQ(problems[0].kind, c.kind);
        EXPECT_EQ(problems[0].reason, c.reason);
    }
    EXPECT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_EQ(second.LockPath(), first.LockPath());
    EXPECT_EQ(second.Holder().pid, static_cast<int32_t>(::getpid()));
    EXPECT_EQ(SnapshotOf(spoiled), before);
    // A lock file the lock made in a folder it passed over (its socket the fault) is held by nobody.
    const std::string passedLock = place + "/copy.lock";
    const LockFileIs passed = LockFileState(passedLock);
    if (passed != LockFileIs::NotOpened) {
        EXPECT_EQ(passed, LockFileIs::Free);
        EXPECT_EQ(ReadWholeFile(passedLock), "");
    }
    return true;
}

// A folder another user could spoil is passed over, said, and left as it is: one of another user's at the place of
// the user's own folder in the shared temporary folder (a folder, open to all or not, a file, a link, a socket), the
// runtime folder naming another user's folder (as "sudo -E" leaves it; nothing is written into it, also by root), a
// folder of the user's own that others may write (they could remove the held lock file), and a link or a file of the
// user's own at the place.
TEST(InstanceLockTest, AFolderAnotherUserCouldSpoilIsPassedOverAndLeftAsItIs)
{
    using Kind = InstanceLockProblem::Kind;
    const auto asAnotherUser = [](const std::function<int(const std::string&)>& make) {
        return [make](const std::string&, const std::string& place) {
            return TestSupport::RunAsAnotherUser([&] { return make(place); }) == 0;
        };
    };
    const auto ownFolder = [](mode_t mode) {
        return [mode](const std::string&, const std::string& place) {
            return ::mkdir(place.c_str(), 0700) == 0 && ::chmod(place.c_str(), mode) == 0;
        };
    };
    const auto foldersOfAnotherUser = [&](mode_t mode) {
        return asAnotherUser([mode](const std::string& place) {
            return ::mkdir(place.c_str(), 0700) == 0 && ::chmod(place.c_str(), mode) == 0 ? 0 : 1;
        });
    };
    const std::string another = "belongs to another user (uid " + std::to_string(TestSupport::kAnotherUserId) + ")";
    const SpoiledFolder cases[] = {
        {"another user's folder", foldersOfAnotherUser(0700), "", Kind::OtherUsersFile, another},
        {"another user's folder open to all", foldersOfAnotherUser(0777), "", Kind::OtherUsersFile, another},
        {"another user's sticky folder open to all", foldersOfAnotherUser(01777), "", Kind::OtherUsersFile, another},
        {"another user's file",
         asAnotherUser([](const std::string& place) { return WriteFileAt(place, "theirs") ? 0 : 1; }), "",
         Kind::OtherUsersFile, another},
        {"another user's link to a folder of theirs open to all", asAnotherUser([](const std::string& place) {
             const std::string target = place + "-target";
             return ::mkdir(target.c_str(), 0777) == 0 && ::chmod(target.c_str(), 0777) == 0 &&
                            ::symlink(target.c_str(), place.c_str()) == 0
                        ? 0
                        : 1;
         }),
         "", Kind::OtherUsersFile, another},
        {"another user's socket", asAnotherUser([](const std::string& place) { return MakeSocketFile(place) ? 0 : 1; }),
         "", Kind::OtherUsersFile, another},
        {"the user's own folder open to the group", ownFolder(0770), "", Kind::OpenToOthers,
         "can be written by other users (mode 0770)"},
        {"the user's own folder open to all", ownFolder(0777), "", Kind::OpenToOthers,
         "can be written by other users (mode 0777)"},
        {"the user's own sticky folder open to all", ownFolder(01777), "", Kind::OpenToOthers,
         "can be written by other users (mode 1777)"},
        {"the user's own link to a private folder",
         [](const std::string& shared, const std::string& place) {
             const std::string target = shared + "mine";
             return ::mkdir(target.c_str(), 0700) == 0 && ::symlink(target.c_str(), place.c_str()) == 0;
         },
         "", Kind::Link, "is a symbolic link"},
        {"the user's own file",
         [](const std::string& shared, const std::string& place) { return WriteFileAt(place, "mine"); }, "",
         Kind::NotAFolder, "is not a folder"},
    };
    std::vector<std::string> skipped;
    for (const int make : {0, 1}) {
        for (const SpoiledFolder& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (make != 0 ? ", the folder made when missing" : ", the runtime folder"));
            if (!CheckPassedOver(c, make)) {
                skipped.emplace_back(c.name);
            }
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (" << TestSupport::kNoAnotherUser << ", or "
                     << TestSupport::kNoFolderOtherUsersCanReach << ")";
    }
}

// Where the socket cannot be made beside the lock (another user's socket or file at its name, or a file of the user's
// own there), the folder cannot hold the lock: it is passed over, said, and what stands there is left as it is, also
// by root; the lock is taken in the next folder, where a second copy finds the first.
TEST(InstanceLockTest, AFolderWhereTheSocketCannotBeMadeIsPassedOver)
{
    using Kind = InstanceLockProblem::Kind;
    // The place made private, with something at the socket's name: the other user's made while it was open to all.
    const auto atSocket = [](bool anotherUser, std::function<bool(const std::string& socket)> make) {
        return [anotherUser, make](const std::string&, const std::string& place) {
            if (::mkdir(place.c_str(), 0700) != 0 || ::chmod(place.c_str(), anotherUser ? 0777 : 0700) != 0) {
                return false;
            }
            const std::string socket = place + "/copy.sock";
            const bool made = anotherUser ? TestSupport::RunAsAnotherUser([&] { return make(socket) ? 0 : 1; }) == 0
                                          : make(socket);
            return made && ::chmod(place.c_str(), 0700) == 0;
        };
    };
    const std::string another = "belongs to another user (uid " + std::to_string(TestSupport::kAnotherUserId) + ")";
    const SpoiledFolder cases[] = {
        {"another user's socket at the socket's name", atSocket(true, MakeSocketFile), "copy.sock",
         Kind::OtherUsersFile, another},
        {"another user's file at the socket's name",
         atSocket(true, [](const std::string& socket) { return WriteFileAt(socket, "theirs"); }), "copy.sock",
         Kind::OtherUsersFile, another},
        {"a file of the user's own at the socket's name",
         atSocket(false, [](const std::string& socket) { return WriteFileAt(socket, "mine"); }), "copy.sock",
         Kind::NotASocket, "is not a socket"},
    };
    std::vector<std::string> skipped;
    for (const SpoiledFolder& c : cases) {
        SCOPED_TRACE(c.name);
        if (!CheckPassedOver(c, 0)) {
            skipped.emplace_back(c.name);
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (" << TestSupport::kNoAnotherUser << ", or "
                     << TestSupport::kNoFolderOtherUsersCanReach << ")";
    }
}

// A socket name too long for any socket address (even reached through the folder's descriptor) cannot be made in
// any folder: no folder holds the lock, every problem is kept, and nothing is held.
TEST(InstanceLockTest, ASocketNameTooLongForAnyAddressHoldsTheLockNowhere)
{
    TempDir temp;
    const std::string name(120, 'n');
    const std::string first = PrivateFolder(temp, "first");
    const std::string next = PrivateFolder(temp, "next");
    FileInstanceLock lock({first, next}, name);
    EXPECT_EQ(lock.Create(), InstanceLockResult::Failed);
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.Listen());
    const std::vector<InstanceLockProblem> problems = lock.Problems();
    ASSERT_EQ(problems.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(problems[i].path, (i == 0 ? first : next) + "/" + name + ".sock");
        EXPECT_EQ(problems[i].kind, InstanceLockProblem::Kind::CannotUse);
        EXPECT_EQ(problems[i].reason, "cannot be made: its path is too long");
    }
    // Neither lock file is held.
    for (const std::string& folder : {first, next}) {
        EXPECT_EQ(LockFileState(folder + "/" + name + ".lock"), LockFileIs::Free);
    }
}

// A runtime folder whose path leaves no room for the socket's name in a socket address (a folder of 100 characters:
// the socket's path has 124) holds the lock all the same: the socket is made and reached through the folder's
// descriptor, and a second copy's request is answered.
TEST(InstanceLockTest, ALongFolderHoldsTheLockAndItsSocket)
{
    TempDir temp;
    std::string folder = temp.Path() + "runtime-";
    folder += std::string(100 - folder.size(), 'r');
    ASSERT_EQ(folder.size(), 100u);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    FileInstanceLock holder(folder, "Helmward - Corvane");
    FileInstanceLock other(folder, "Helmward - Corvane");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    EXPECT_TRUE(holder.Problems().empty());
    ASSERT_TRUE(holder.Listen());
    EXPECT_EQ(holder.SocketPath(), folder + "/Helmward - Corvane.sock");
    struct stat info;
    ASSERT_EQ(::lstat(holder.SocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_EQ(holder.TakeActivationRequests({}), 0);
    const auto [answer, shown] = AskWhileServing(
        other, [&holder](const std::function<void()>& activate) { return holder.TakeActivationRequests(activate); });
    EXPECT_EQ(answer, ActivationAnswer::Shown);
    EXPECT_EQ(shown, 1);
    // Letting go removes the socket.
    holder.Close();
    EXPECT_NE(::lstat(holder.SocketPath().c_str(), &info), 0);
}

// A copy that waits for the holder and takes the lock when it lets go makes its socket then: where it cannot (a file
// at the socket's name), the folder is passed over as Create would, and the lock is taken in the next folder, found
// held by another copy there, or not taken at all.
TEST(InstanceLockTest, AWaitThatTakesTheLockWhereItsSocketCannotBeMadeGoesOnToTheNextFolder)
{
    struct Case {
        const char* name;
        // Another copy holds the lock in the next folder; the next folder is gone.
        bool nextHeld;
        bool nextGone;
        InstanceWaitResult result;
    };
    const Case cases[] = {
        {"the next folder holds it", false, false, InstanceWaitResult::Acquired},
        {"another copy holds it in the next folder", true, false, InstanceWaitResult::TimedOut},
        {"no folder can hold it", false, true, InstanceWaitResult::Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string first = PrivateFolder(temp, "first");
        const std::string next = c.nextGone ? temp.Join("gone") : PrivateFolder(temp, "next");
        FileInstanceLock holder(first, "copy");
        ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
        FileInstanceLock waiting({first, next}, "copy");
        ASSERT_EQ(waiting.Create(), InstanceLockResult::AlreadyHeld);
        std::optional<FileInstanceLock> nextHolder;
        if (c.nextHeld) {
            nextHolder.emplace(next, "copy");
            ASSERT_EQ(nextHolder->Create(), InstanceLockResult::Owned);
        }
        holder.Close();
        temp.WriteFile("first/copy.sock", "a file");
        EXPECT_EQ(waiting.Wait(1000), c.result);
        EXPECT_EQ(waiting.Held(), c.result == InstanceWaitResult::Acquired);
        ASSERT_FALSE(waiting.Problems().empty());
        EXPECT_EQ(waiting.Problems()[0].path, first + "/copy.sock");
        EXPECT_EQ(waiting.Problems()[0].kind, InstanceLockProblem::Kind::NotASocket);
        EXPECT_EQ(ReadWholeFile(first + "/copy.sock"), "a file");
        if (c.result == InstanceWaitResult::Acquired) {
            EXPECT_EQ(waiting.LockPath(), next + "/copy.lock");
            EXPECT_TRUE(waiting.Listen());
        }
        if (c.nextHeld) {
            EXPECT_EQ(waiting.Holder().state, InstanceState::Starting);
        }
        // The first folder's lock was let go.
        EXPECT_EQ(LockFileState(first + "/copy.lock"), LockFileIs::Free);
    }
}

// A socket of the test whose queue holds one request and that takes none until told: every further request is
// refused at once (EAGAIN) while it is full.
class FullQueuePeer {
public:
    explicit FullQueuePeer(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        const bool listening = fd_ >= 0 &&
                               ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                               ::listen(fd_, 0) == 0;
        // The one request it queues.
        filler_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        full_ = listening && ::connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        if (full_) {
            // A second request finds it full.
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            full_ = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
                    errno == EAGAIN;
            ::close(probe);
        }
    }
    ~FullQueuePeer()
    {
        if (server_.joinable()) {
            server_.join();
        }
        ::close(filler_);
        ::close(fd_);
    }
    FullQueuePeer(const FullQueuePeer&) = delete;
    FullQueuePeer& operator=(const FullQueuePeer&) = delete;

    bool Full() const { return full_; }
    // After the pause: takes the queued request and then the next one, and answers the next one "ok".
    void ServeAfter(std::chrono::milliseconds pause)
    {
        server_ = std::thread([this, pause] {
            std::this_thread::sleep_for(pause);
            const int queued = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, 20000) == 1) {
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                (void)::send(client, "ok\n", 3, MSG_NOSIGNAL);
                ::close(client);
            }
            ::close(queued);
        });
    }

private:
    int fd_ = -1;
    int filler_ = -1;
    bool full_ = false;
    std::thread server_;
};

// A holder whose queue of requests is full refuses a request at once: it is made again until the holder takes it
// within the wait; a queue full for the whole wait is told apart from a holder that took the request and kept silent.
TEST(InstanceLockTest, ARequestToAFullQueueIsMadeAgainWithinTheWait)
{
    {
        SCOPED_TRACE("the holder takes its requests after 300 ms");
        TempDir temp;
        FileInstanceLock other(temp.Path(), "copy");
        FullQueuePeer peer(other.SocketPath());
        ASSERT_TRUE(peer.Full());
        peer.ServeAfter(std::chrono::milliseconds(300));
        EXPECT_EQ(other.ActivateOther(), ActivationAnswer::Shown);
    }
    {
        SCOPED_TRACE("the queue stays full");
        TempDir temp;
        FileInstanceLock other(temp.Path(), "copy");
        FullQueuePeer peer(other.SocketPath());
        ASSERT_TRUE(peer.Full());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(other.ActivateOther(), ActivationAnswer::QueueFull);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kActivationAnswerMs));
    }
}

// A wait given up (the program asked to end) ends within a step of 50 ms: the wait for the holder to let go, and the
// wait for its answer.
TEST(InstanceLockTest, AWaitGivenUpEndsAtOnce)
{
    TempDir temp;
    FileInstanceLock holder(temp.Path(), "copy");
    FileInstanceLock other(temp.Path(), "copy");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(holder.Listen());
    ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
    std::atomic<bool> asked{false};
    other.SetGiveUp([&asked] { return asked.load(); });
    for (const bool request : {false, true}) {
        SCOPED_TRACE(request ? "the wait for an answer" : "the wait for the lock");
        asked = false;
        auto waiting = std::async(std::launch::async, [&other, request] {
            if (request) {
                return other.ActivateOther() == ActivationAnswer::Silent;
            }
            return other.Wait(60000) == InstanceWaitResult::TimedOut;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        asked = true;
        const auto told = std::chrono::steady_clock::now();
        // Bounded by the lock's own waits (60 s, 2 s); this limit only ends a test that hangs.
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(90)), std::future_status::ready);
        EXPECT_LT(std::chrono::steady_clock::now() - told, std::chrono::milliseconds(500));
        EXPECT_TRUE(waiting.get());
    }
}

// The places a start tries, as the program lists them without a runtime folder or with one that is gone: the user's
// own folder in the shared temporary folder (made when tried), then the one in the home folder (".cache" made with it).
struct LockPlaces {
    std::string runtime;
    std::string inTemporary;
    std::string inHome;
    bool withRuntime = true;

    std::vector<InstanceFolder> Folders() const
    {
        std::vector<InstanceFolder> folders;
        if (withRuntime) {
            folders.emplace_back(runtime);
        }
        folders.emplace_back(inTemporary, 1);
        folders.emplace_back(inHome, 2);
        return folders;
    }
};

// Which folder can hold the lock changed between two starts: another user had taken the name of the user's folder in
// the shared temporary folder at the first start (a folder or a plain file of theirs, played by a child that gives up
// root; or a file of the user's own) and freed it before the second, with the runtime folder gone or not set; or the
// runtime folder was gone at the first start and is back at the second. The first copy took the lock at a later
// place; the second takes it at an earlier one, looks at every other place, finds the first copy there, lets go and
// reaches it, and leaves the lock it made held by nobody.
TEST(InstanceLockTest, ASecondStartFindsTheHolderWhereverTheFirstTookTheLock)
{
    const auto byAnotherUser = [](const std::function<bool(const std::string&)>& act) {
        return [act](const std::string& place) {
            const int result = TestSupport::RunAsAnotherUser([&] { return act(place) ? 0 : 1; });
            return result == TestSupport::kCannotBecomeAnotherUser ? std::optional<bool>() : result == 0;
        };
    };
    const auto byTheUser = [](const std::function<bool(const std::string&)>& act) {
        return [act](const std::string& place) { return std::optional<bool>(act(place)); };
    };
    const auto makeFolder = [](const std::string& place) {
        return ::mkdir(place.c_str(), 0700) == 0 && ::chmod(place.c_str(), 0777) == 0;
    };
    const auto makeFile = [](const std::string& place) { return WriteFileAt(place, "taken"); };
    const auto removeFolder = [](const std::string& place) { return ::rmdir(place.c_str()) == 0; };
    const auto removeFile = [](const std::string& place) { return ::unlink(place.c_str()) == 0; };
    struct Case {
        const char* name;
        // Takes the place of the user's folder in the shared temporary folder before the first start (nullopt: this
        // process cannot play it), and frees it before the second; none: the runtime folder comes back instead.
        std::function<std::optional<bool>(const std::string&)> take;
        std::function<std::optional<bool>(const std::string&)> free;
        bool withRuntime;
    };
    const Case cases[] = {
        {"another user's folder, freed; the runtime folder gone", byAnotherUser(makeFolder),
         byAnotherUser(removeFolder), true},
        {"another user's file, freed; the runtime folder gone", byAnotherUser(makeFile), byAnotherUser(removeFile),
         true},
        {"another user's folder, freed; no runtime folder set", byAnotherUser(makeFolder), byAnotherUser(removeFolder),
         false},
        {"another user's file, freed; no runtime folder set", byAnotherUser(makeFile), byAnotherUser(removeFile),
         false},
        {"a file of the user's own, removed; no runtime folder set", byTheUser(makeFile), byTheUser(removeFile), false},
        {"the runtime folder gone at the first start and back at the second", {}, {}, true},
    };
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir shared(reachable);
        // Like /tmp: anyone may make a name in it, and only its owner remove it.
        ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
        TempDir temp;
        const std::string home = PrivateFolder(temp, "home");
        LockPlaces places;
        places.runtime = temp.Join("run");
        places.inTemporary = shared.Path() + "helmward-" + std::to_string(::geteuid());
        places.inHome = home + "/.cache/helmward-bridge";
        places.withRuntime = c.withRuntime;
        if (c.take) {
            const std::optional<bool> taken = c.take(places.inTemporary);
            if (!taken) {
                skipped.emplace_back(c.name);
                continue;
            }
            ASSERT_TRUE(*taken);
        }
        FileInstanceLock first(places.Folders(), "copy");
        ASSERT_EQ(first.Create(), InstanceLockResult::Owned);
        const std::string held = (c.take ? places.inHome : places.inTemporary) + "/copy.lock";
        ASSERT_EQ(first.LockPath(), held);
        ASSERT_TRUE(first.Listen());

        if (c.take) {
            ASSERT_EQ(c.free(places.inTemporary), std::optional<bool>(true));
        } else {
            ASSERT_EQ(::mkdir(places.runtime.c_str(), 0700), 0);
        }
        FileInstanceLock second(places.Folders(), "copy");
        ASSERT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.LockPath(), held);
        EXPECT_EQ(second.Holder().pid, static_cast<int32_t>(::getpid()));
        const auto [answer, shown] = AskWhileServing(
            second, [&first](const std::function<void()>& activate) { return first.TakeActivationRequests(activate); });
        EXPECT_EQ(answer, ActivationAnswer::Shown);
        EXPECT_EQ(shown, 1);
        // The place the second start took and let go: its lock file held by nobody, with nothing recorded, and no
        // socket left.
        const std::string taken = (c.take ? places.inTemporary : places.runtime) + "/copy";
        EXPECT_EQ(LockFileState(taken + ".lock"), LockFileIs::Free);
        EXPECT_EQ(ReadWholeFile(taken + ".lock"), "");
        EXPECT_EQ(ModeAt(taken + ".sock"), -1);
        // Still held by the first copy.
        EXPECT_EQ(LockFileState(held), LockFileIs::Held);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (" << TestSupport::kNoAnotherUser << ")";
    }
}

// Two starts at once that see the folders differently, so that each may take the lock in a folder of its own at the
// same moment: the same list while a file at the place of the first folder (made when tried) goes away as they start,
// or the two folders listed in two orders. One copy goes on and the other waits for it, over and over.
TEST(InstanceLockTest, TwoStartsAtOnceThatSeeTheFoldersDifferentlyGiveOneCopy)
{
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        const bool vanishing = round % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + (vanishing ? ", a file vanishing" : ", two orders"));
        TempDir temp;
        const std::string x = temp.Join("x");
        const std::string y = PrivateFolder(temp, "y");
        if (vanishing) {
            ASSERT_TRUE(WriteFileAt(x, "in the way"));
        } else {
            ASSERT_EQ(::mkdir(x.c_str(), 0700), 0);
        }
        const std::vector<InstanceFolder> inOrder{{x, 1}, {y, 0}};
        FileInstanceLock one(inOrder, "copy");
        FileInstanceLock other(vanishing ? inOrder : std::vector<InstanceFolder>{{y, 0}, {x, 1}}, "copy");
        std::atomic<int> ready{0};
        const auto together = [&ready](std::function<InstanceLockResult()> act) {
            return std::async(std::launch::async, [&ready, act] {
                ++ready;
                while (ready.load() < 3) {
                    std::this_thread::yield();
                }
                return act();
            });
        };
        auto oneResult = together([&one] { return one.Create(); });
        auto otherResult = together([&other] { return other.Create(); });
        auto removed = together([&x, vanishing] {
            return vanishing && ::unlink(x.c_str()) != 0 ? InstanceLockResult::Failed : InstanceLockResult::Owned;
        });
        ASSERT_EQ(removed.get(), InstanceLockResult::Owned);
        const InstanceLockResult results[] = {oneResult.get(), otherResult.get()};
        ASSERT_EQ(std::count(std::begin(results), std::end(results), InstanceLockResult::Owned), 1);
        ASSERT_EQ(std::count(std::begin(results), std::end(results), InstanceLockResult::AlreadyHeld), 1);
        FileInstanceLock& owner = results[0] == InstanceLockResult::Owned ? one : other;
        FileInstanceLock& waiting = results[0] == InstanceLockResult::Owned ? other : one;
        // The waiting one finds the owner (where it lost a race only to a look at its folder, once it has looked
        // again) and does not take the lock while the owner holds it.
        EXPECT_EQ(waiting.Wait(100), InstanceWaitResult::TimedOut);
        EXPECT_EQ(waiting.LockPath(), owner.LockPath());
        EXPECT_EQ(waiting.Holder().state, InstanceState::Starting);
        EXPECT_TRUE(owner.Held());
    }
}

// Two lock files of the test in two folders, told apart by the order the lock puts them in when two processes find
// each other (device and file number): the one that comes first, and the one after it.
struct OrderedLockFolders {
    std::string first;
    std::string after;
};

OrderedLockFolders OrderedLockFoldersIn(TempDir& temp)
{
    std::string a = PrivateFolder(temp, "a");
    std::string b = PrivateFolder(temp, "b");
    struct stat infoA;
    struct stat infoB;
    EXPECT_TRUE(WriteFileAt(a + "/copy.lock", ""));
    EXPECT_TRUE(WriteFileAt(b + "/copy.lock", ""));
    EXPECT_EQ(::stat((a + "/copy.lock").c_str(), &infoA), 0);
    EXPECT_EQ(::stat((b + "/copy.lock").c_str(), &infoB), 0);
    if (std::make_pair(infoB.st_dev, infoB.st_ino) < std::make_pair(infoA.st_dev, infoA.st_ino)) {
        std::swap(a, b);
    }
    return {a, b};
}

// A process that has taken the lock and finds another one holding it in another folder lets go and waits for that
// one, unless that one has recorded nothing yet and its lock file comes after this one's: it may be another start
// that took the lock this moment and lets go as soon as it sees this one's. Such a holder is waited for until it lets
// go (then this process goes on) or records itself; one that records nothing for half a second (an earlier copy of
// the program) is held to be running.
TEST(InstanceLockTest, AProcessThatTookTheLockElsewhereThisMomentIsWaitedForOnlyWhenItsLockFileComesAfter)
{
    struct Case {
        const char* name;
        // The other holder's lock file comes after this process's.
        bool holderAfter;
        // What it recorded.
        bool recorded;
        // It lets go after 100 ms.
        bool letsGo;
        InstanceLockResult result;
    };
    const Case cases[] = {
        {"after, nothing recorded, lets go", true, false, true, InstanceLockResult::Owned},
        {"after, nothing recorded, holds on", true, false, false, InstanceLockResult::AlreadyHeld},
        {"after, starting", true, true, true, InstanceLockResult::AlreadyHeld},
        {"first, nothing recorded, lets go", false, false, true, InstanceLockResult::AlreadyHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const OrderedLockFolders folders = OrderedLockFoldersIn(temp);
        const std::string own = c.holderAfter ? folders.first : folders.after;
        const std::string others = c.holderAfter ? folders.after : folders.first;
        std::optional<HandWrittenHolder> holder;
        holder.emplace(others + "/copy.lock", c.recorded ? RecordText(::getpid(), "starting") : "");
        ASSERT_TRUE(holder->Locked());
        std::future<void> lettingGo;
        if (c.letsGo) {
            lettingGo = std::async(std::launch::async, [&holder] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                holder.reset();
            });
        }
        FileInstanceLock lock({own, others}, "copy");
        EXPECT_EQ(lock.Create(), c.result);
        if (lettingGo.valid()) {
            lettingGo.get();
        }
        if (c.result == InstanceLockResult::Owned) {
            EXPECT_EQ(lock.LockPath(), own + "/copy.lock");
            EXPECT_EQ(lock.Checked(), std::vector<std::string>{others + "/copy.lock"});
            EXPECT_EQ(ReadWholeFile(own + "/copy.lock"), RecordText(::getpid(), "starting"));
        } else {
            EXPECT_EQ(lock.LockPath(), others + "/copy.lock");
            EXPECT_EQ(LockFileState(own + "/copy.lock"), LockFileIs::Free);
            EXPECT_EQ(ModeAt(own + "/copy.sock"), -1);
        }
    }
}

// What stands at every path below a folder (the folder included), not following links, to see that nothing was made,
// changed or removed there.
std::map<std::string, Snapshot> TreeSnapshotOf(const std::string& folder)
{
    std::map<std::string, Snapshot> tree;
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        const Snapshot snapshot = SnapshotOf(path);
        tree[path] = snapshot;
        if (S_ISDIR(snapshot.mode)) {
            for (const std::string& name : snapshot.entries) {
                pending.push_back(path + "/" + name);
            }
        }
    }
    return tree;
}

// Gives the path to the other user (root only); false when it cannot.
bool GiveAway(const std::string& path)
{
    return ::lchown(path.c_str(), TestSupport::kAnotherUserId, TestSupport::kAnotherUserId) == 0;
}

// The folders a place may make are made, and judged, only in folders of the user's own reached without following a
// link: a home folder of another user's (as "sudo -E" leaves the user's to root), a ".cache" of another user's, or a
// link at ".cache" or at the lock's folder (to a folder only the running user may write, a place someone else chose),
// and a temporary folder of another user's, are passed over, said, and nothing is made or changed in any; the lock is
// taken in the next folder, a folder of the running user's own.
TEST(InstanceLockTest, NothingIsMadeInAFolderOfAnotherUsersOrThroughALink)
{
    using Kind = InstanceLockProblem::Kind;
    const std::string another = "belongs to another user (uid " + std::to_string(TestSupport::kAnotherUserId) + ")";
    struct Case {
        const char* name;
        // Makes what stands in the folder that plays the home (or the temporary) folder; false when this process
        // cannot.
        std::function<bool(const std::string& base, const std::string& elsewhere)> arrange;
        // The folders made below it: 2 for the home folder's, 1 for the temporary folder's.
        int levels;
        // The problem's path below the folder ("" for the folder itself).
        std::string problemPath;
        Kind kind;
        std::string reason;
    };
    const Case cases[] = {
        {"a home folder of another user's", [](const std::string& base, const std::string&) { return GiveAway(base); },
         2, "", Kind::OtherUsersFile, another},
        {"a home folder of another user's, with its .cache",
         [](const std::string& base, const std::string&) {
             return ::mkdir((base + "/.cache").c_str(), 0755) == 0 && GiveAway(base + "/.cache") && GiveAway(base);
         },
         2, "", Kind::OtherUsersFile, another},
        {"a .cache of another user's",
         [](const std::string& base, const std::string&) {
             return ::mkdir((base + "/.cache").c_str(), 0777) == 0 && ::chmod((base + "/.cache").c_str(), 0777) == 0 &&
                    GiveAway(base + "/.cache");
         },
         2, ".cache", Kind::OtherUsersFile, another},
        {"a .cache that is a link to a folder only the running user may write",
         [](const std::string& base, const std::string& elsewhere) {
             return ::symlink(elsewhere.c_str(), (base + "/.cache").c_str()) == 0;
         },
         2, ".cache", Kind::Link, "is a symbolic link"},
        {"a link at the lock's folder",
         [](const std::string& base, const std::string& elsewhere) {
             return ::mkdir((base + "/.cache").c_str(), 0700) == 0 &&
                    ::symlink(elsewhere.c_str(), (base + "/.cache/helmward-bridge").c_str()) == 0;
         },
         2, ".cache/helmward-bridge", Kind::Link, "is a symbolic link"},
        {"a temporary folder of another user's open to all",
         [](const std::string& base, const std::string&) {
             return ::chmod(base.c_str(), 01777) == 0 && GiveAway(base);
         },
         1, "", Kind::OtherUsersFile, another},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string base = PrivateFolder(temp, "base");
        // Where a link points: a folder that only the running user may write.
        const std::string elsewhere = temp.MakeDir("elsewhere");
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
        if (!c.arrange(base, elsewhere)) {
            skipped.emplace_back(c.name);
            continue;
        }
        const std::string fallback = PrivateFolder(temp, "fallback");
        const std::string place = base + (c.levels == 2 ? "/.cache/helmward-bridge" : "/helmward-1000");
        const auto before = TreeSnapshotOf(base);
        const auto elsewhereBefore = TreeSnapshotOf(elsewhere);
        FileInstanceLock lock({{place, c.levels}, {fallback, 0}}, "copy");
        EXPECT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_EQ(lock.LockPath(), fallback + "/copy.lock");
        const std::vector<InstanceLockProblem> problems = lock.Problems();
        EXPECT_EQ(problems.size(), 1u);
        if (!problems.empty()) {
            EXPECT_EQ(problems[0].path, c.problemPath.empty() ? base : base + "/" + c.problemPath);
            EXPECT_EQ(problems[0].kind, c.kind);
            EXPECT_EQ(problems[0].reason, c.reason);
        }
        EXPECT_EQ(TreeSnapshotOf(base), before);
        EXPECT_EQ(TreeSnapshotOf(elsewhere), elsewhereBefore);
        // A second start looks there too, and makes nothing either.
        FileInstanceLock second({{place, c.levels}, {fallback, 0}}, "copy");
        EXPECT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
        EXPECT_EQ(TreeSnapshotOf(base), before);
        EXPECT_EQ(TreeSnapshotOf(elsewhere), elsewhereBefore);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (only root can give a folder to another user)";
    }
}

// Where $HOME is not set, or names no folder of the user's own (as "sudo -E" leaves the user's to root), the home
// folder of the user database is listed after it, so that a run as root keeps a lock of its own; a $HOME of the
// user's own is the only home folder listed.
TEST(InstanceLockTest, TheUserDatabasesHomeFolderFollowsAHomeThatIsNotTheUsersOwn)
{
    TempDir temp;
    const std::string temporary = PrivateFolder(temp, "tmp");
    const std::string own = PrivateFolder(temp, "own");
    // Another user's: given away where this process can (as root); else the root folder, root's.
    const std::string theirs = PrivateFolder(temp, "theirs");
    const std::string notOwn = GiveAway(theirs) ? theirs : (::geteuid() != 0 ? std::string("/") : std::string());
    if (notOwn.empty()) {
        GTEST_SKIP() << "no home folder of another user's to name";
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    ASSERT_EQ(::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found), 0);
    ASSERT_NE(found, nullptr);
    const std::string database = found->pw_dir;
    utsname machine{};
    ASSERT_EQ(::uname(&machine), 0);
    const std::string inHome = std::string("/.cache/helmward-") + machine.nodename;
    const std::string inTemporary = temporary + "/helmward-" + std::to_string(::geteuid());
    struct Case {
        const char* name;
        const char* home;
        std::vector<InstanceFolder> folders;
    };
    const Case cases[] = {
        {"$HOME of the user's own", own.c_str(), {{inTemporary, 1}, {own + inHome, 2}}},
        {"$HOME of another user's",
         notOwn.c_str(),
         {{inTemporary, 1}, {(notOwn == "/" ? "" : notOwn) + inHome, 2}, {database + inHome, 2}}},
        {"$HOME not set", nullptr, {{inTemporary, 1}, {database + inHome, 2}}},
        {"$HOME relative", "home/pilot", {{inTemporary, 1}, {database + inHome, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment environment{
            {"TMPDIR", temporary.c_str()}, {"HOME", c.home}, {"XDG_RUNTIME_DIR", nullptr}};
        EXPECT_EQ(InstanceFolders(), c.folders);
    }
}

// Runs the body on a thread of its own on which the system refuses the calls (their numbers) with the error; false
// when no such thread can be had (the body did not run).
bool RunWhereCallsAreRefused(const std::vector<uint32_t>& numbers, int error, const std::function<void()>& body)
{
    bool refused = false;
    std::thread thread([&refused, &body, &numbers, error] {
#if defined(__x86_64__)
        constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
        constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
        return;
#endif
        // Another architecture's call, or a call not listed: allowed; a call listed: refused.
        const auto count = static_cast<uint8_t>(numbers.size());
        std::vector<sock_filter> filter{
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 0, static_cast<uint8_t>(count + 1)),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        for (uint8_t i = 0; i < count; ++i) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, numbers[i], static_cast<uint8_t>(count - i), 0));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        filter.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)));
        sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            return;
        }
        refused = true;
        body();
    });
    thread.join();
    return refused;
}

bool RunWhereCallIsRefused(uint32_t number, int error, const std::function<void()>& body)
{
    return RunWhereCallsAreRefused({number}, error, body);
}

// The same where the system refuses to listen on any socket ("Operation not permitted"), as a security policy may.
bool RunWhereListeningIsRefused(const std::function<void()>& body)
{
    return RunWhereCallIsRefused(__NR_listen, EPERM, body);
}

// What the holder's start shows is recorded for other starts also where its socket cannot take requests (the system
// refuses to listen on it): its question is recorded as asking once the question's loop takes the requests, and its
// main dialog as running, so that another start finds nobody answering instead of waiting for a copy that starts.
TEST(InstanceLockTest, AHolderWhoseSocketCannotListenIsRecordedForWhatItShows)
{
    struct Case {
        const char* name;
        bool refused;
    };
    const Case cases[] = {{"its socket listens", false}, {"the system refuses to listen on its socket", true}};
    const int32_t self = static_cast<int32_t>(::getpid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        FileInstanceLock holder(temp.Path(), "copy");
        FileInstanceLock other(temp.Path(), "copy");
        bool announced = false;
        std::string asking;
        std::string running;
        const auto play = [&] {
            ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
            announced = holder.Announce(InstanceState::Asking);
            holder.AnswerRequests({});
            asking = ReadWholeFile(holder.LockPath());
            holder.TakeActivationRequests({});
            running = ReadWholeFile(holder.LockPath());
            ASSERT_TRUE(holder.Announce(InstanceState::Starting));
            holder.AnswerRequests({});
        };
        if (c.refused) {
            if (!RunWhereListeningIsRefused(play)) {
                GTEST_SKIP() << "no thread on which the system refuses to listen can be had here";
            }
        } else {
            play();
        }
        EXPECT_EQ(announced, !c.refused);
        EXPECT_EQ(holder.ListenFailure(), c.refused ? "Operation not permitted" : "");
        EXPECT_EQ(asking, RecordText(self, "asking"));
        EXPECT_EQ(running, RecordText(self, "running"));
        ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
        EXPECT_EQ(other.Holder().state, InstanceState::Starting);
        if (c.refused) {
            EXPECT_EQ(other.ActivateOther(), ActivationAnswer::NotListening);
        }
    }
}

// A process id as a record writes it, with the test's own for the holder's.
const int32_t kSelf = static_cast<int32_t>(::getpid());

// The folder's path without the trailing separator a TempDir gives it.
std::string Bare(const std::string& folder)
{
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// This machine's name as the system gives it (a record names it so).
std::string MachineName()
{
    utsname machine{};
    EXPECT_EQ(::uname(&machine), 0);
    return machine.nodename;
}

// This user's name in the user database.
std::string OwnUserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    EXPECT_EQ(::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found), 0);
    return found != nullptr ? std::string(found->pw_name) : std::string();
}

// Whether a socket stands at the path.
bool SocketAt(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The places one start of the user lists, as the program lists them from its environment: its runtime folder where
// it has one, "helmward-<uid>" in its temporary folder (made when tried), ".cache/helmward-<host>" in its home folder
// (".cache" made with it).
struct StartPlaces {
    std::string runtime;
    std::string temporary;
    std::string home;
    std::string host = "bridge";

    std::string InTemporary() const { return temporary + "/helmward-" + std::to_string(::geteuid()); }
    std::vector<InstanceFolder> Folders() const
    {
        std::vector<InstanceFolder> folders;
        if (!runtime.empty()) {
            folders.emplace_back(runtime);
        }
        folders.emplace_back(InTemporary(), 1);
        folders.emplace_back(home + "/.cache/helmward-" + host, 2);
        return folders;
    }
};

// Two starts of one user on one working folder from two environments: a desktop start, then one from "su" without
// "-l" (the calling user's runtime folder, another user's), from "sudo -u", cron or a console login (none); a TMPDIR
// that a login sets and a service does not; a home folder or a host name that changed while the name of the user's
// folder in the temporary folder is taken; the first copy's lock file removed by the cleaning of an aged temporary
// folder; "~/.cache" (or the lock's folder in it) left root's by a "sudo" that kept HOME while another user held the
// name in the temporary folder, freed before the second start. The second start lists no place where the first copy
// holds its per-user lock (or finds its file gone); the working folder's lock keeps them to one copy all the same:
// the second start finds the first, brings it to the front, makes and touches nothing at its own places, and the
// first copy's socket stays where it was.
TEST(InstanceLockTest, TwoStartsOfOneUserFromTwoEnvironmentsOnOneWorkingFolderGiveOneCopy)
{
    // Another user's folder made or removed at the path (by a child that gives up root); nullopt where this process
    // cannot play another user.
    const auto byAnotherUser = [](const std::function<bool()>& act) -> std::optional<bool> {
        const int result = TestSupport::RunAsAnotherUser([&act] { return act() ? 0 : 1; });
        return result == TestSupport::kCannotBecomeAnotherUser ? std::nullopt : std::optional<bool>(result == 0);
    };
    const auto othersFolder = [&](const std::string& path) {
        return byAnotherUser([&path] { return ::mkdir(path.c_str(), 0700) == 0; });
    };
    const auto othersRemoval = [&](const std::string& path) {
        return byAnotherUser([&path] { return ::rmdir(path.c_str()) == 0; });
    };
    const auto privateFolder = [](const std::string& path) {
        return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), 0700) == 0;
    };
    using Arrange = std::function<std::optional<bool>(const std::string& shared, const std::string& own,
                                                      StartPlaces& first, StartPlaces& second)>;
    struct Case {
        const char* name;
        // Sets the two starts' places up: `shared` is like /tmp (anyone may make a name in it), `own` is the test's
        // private folder. Nullopt where this process cannot play the case.
        Arrange arrange;
        // Done once the first copy runs; nullopt where this process cannot.
        std::function<std::optional<bool>(const StartPlaces& first)> between = {};
        // No per-user folder of the first start's can hold the lock: it holds the working folder's alone.
        bool firstAlone = false;
    };
    const Case cases[] = {
        {"a desktop start, then one without a runtime folder (sudo -u, cron, a console login)",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {own + "/run", shared, own + "/home"};
             second = {"", shared, own + "/home"};
             return std::optional<bool>(privateFolder(first.runtime) && privateFolder(first.home));
         }},
        {"a desktop start, then one whose runtime folder is another user's (su without -l)",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {own + "/run", shared, own + "/home"};
             second = {shared + "/run-of-another-user", shared, own + "/home"};
             if (!privateFolder(first.runtime) || !privateFolder(first.home)) {
                 return std::optional<bool>(false);
             }
             return othersFolder(second.runtime);
         }},
        {"both without a runtime folder, the first with a login's own TMPDIR, the second without (a service)",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {"", own + "/tmp", own + "/home"};
             second = {"", shared, own + "/home"};
             return std::optional<bool>(privateFolder(first.temporary) && privateFolder(first.home));
         }},
        {"another home folder, the name in the temporary folder taken by a file of the user's own",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {"", shared, own + "/home-a"};
             second = {"", shared, own + "/home-b"};
             return std::optional<bool>(privateFolder(first.home) && privateFolder(second.home) &&
                                        WriteFileAt(first.InTemporary(), "in the way"));
         }},
        {"another host name, the name in the temporary folder taken by another user",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = {"", shared, own + "/home", "bridge"};
             second = {"", shared, own + "/home", "bridge-2"};
             if (!privateFolder(first.home)) {
                 return std::optional<bool>(false);
             }
             return othersFolder(first.InTemporary());
         }},
        {"the first copy's lock file in the temporary folder removed (the aged temporary folder cleaned)",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = second = {"", shared, own + "/home"};
             return std::optional<bool>(privateFolder(first.home));
         },
         [](const StartPlaces& first) {
             return std::optional<bool>(::unlink((first.InTemporary() + "/copy.lock").c_str()) == 0);
         }},
        {"~/.cache another user's, the name in the temporary folder another user's until the first copy runs",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = second = {"", shared, own + "/home"};
             const std::string cache = first.home + "/.cache";
             if (!privateFolder(first.home) || ::mkdir(cache.c_str(), 0755) != 0 || !GiveAway(cache)) {
                 return std::optional<bool>();
             }
             return othersFolder(first.InTemporary());
         },
         [&](const StartPlaces& first) { return othersRemoval(first.InTemporary()); },
         true},
        {"~/.cache/helmward-<host> another user's, the name in the temporary folder likewise",
         [&](const std::string& shared, const std::string& own, StartPlaces& first, StartPlaces& second) {
             first = second = {"", shared, own + "/home"};
             const std::string inHome = first.home + "/.cache/helmward-bridge";
             if (!privateFolder(first.home) || !privateFolder(first.home + "/.cache") || !privateFolder(inHome) ||
                 !GiveAway(inHome)) {
                 return std::optional<bool>();
             }
             return othersFolder(first.InTemporary());
         },
         [&](const StartPlaces& first) { return othersRemoval(first.InTemporary()); },
         true},
    };
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir sharedDir(reachable);
        // Like /tmp: anyone may make a name in it, and only its owner remove it.
        ASSERT_EQ(::chmod(sharedDir.Path().c_str(), 01777), 0);
        TempDir temp;
        StartPlaces first;
        StartPlaces second;
        const std::optional<bool> arranged = c.arrange(Bare(sharedDir.Path()), Bare(temp.Path()), first, second);
        if (!arranged) {
            skipped.emplace_back(c.name);
            continue;
        }
        ASSERT_TRUE(*arranged);
        const std::string working = temp.MakeDir("program") + "Velkor.Pilot";

        // Each case says for itself whether it gives one copy.
        FileInstanceLock one(first.Folders(), "copy", working);
        const InstanceLockResult firstResult = one.Create();
        EXPECT_EQ(firstResult, InstanceLockResult::Owned);
        if (firstResult != InstanceLockResult::Owned) {
            continue;
        }
        EXPECT_TRUE(one.HoldsWorkingFolder());
        EXPECT_EQ(one.Held(), !c.firstAlone);
        ASSERT_TRUE(one.Listen());
        // Its main dialog's loop runs.
        EXPECT_EQ(one.TakeActivationRequests({}), 0);
        const std::string socket = one.SocketFile();
        // Beside its per-user lock file, or in the working folder where it holds that lock alone.
        const std::string lockFile = one.LockFile();
        EXPECT_EQ(socket, c.firstAlone ? working + "/copy.sock" : lockFile.substr(0, lockFile.size() - 4) + "sock");
        if (c.between) {
            const std::optional<bool> done = c.between(first);
            if (!done) {
                skipped.emplace_back(c.name);
                continue;
            }
            ASSERT_TRUE(*done);
        }
        std::map<std::string, std::map<std::string, Snapshot>> before;
        for (const InstanceFolder& folder : second.Folders()) {
            before[folder.path] = TreeSnapshotOf(folder.path);
        }

        FileInstanceLock two(second.Folders(), "copy", working);
        const InstanceLockResult secondResult = two.Create();
        EXPECT_EQ(secondResult, InstanceLockResult::AlreadyHeld);
        if (secondResult != InstanceLockResult::AlreadyHeld) {
            continue;
        }
        EXPECT_FALSE(two.Held());
        EXPECT_FALSE(two.HoldsWorkingFolder());
        const InstanceHolder seen = two.Holder();
        EXPECT_EQ(seen.state, InstanceState::Running);
        EXPECT_EQ(seen.pid, kSelf);
        EXPECT_EQ(seen.outOfReach, HolderOutOfReach::None);
        EXPECT_EQ(seen.socket, socket);
        const auto [answer, shown] = AskWhileServing(
            two, [&one](const std::function<void()>& activate) { return one.TakeActivationRequests(activate); });
        EXPECT_EQ(answer, ActivationAnswer::Shown);
        EXPECT_EQ(shown, 1);
        two.Close();
        EXPECT_TRUE(SocketAt(socket));
        for (const InstanceFolder& folder : second.Folders()) {
            EXPECT_EQ(TreeSnapshotOf(folder.path), before[folder.path]) << folder.path;
        }
        EXPECT_EQ(LockFileState(working + "/copy.lock"), LockFileIs::Held);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped.size() << " cases not played (" << TestSupport::kNoAnotherUser << ")";
    }
}

// A start that waits for the holder and takes the lock when it lets go looks at the other folders as Create does:
// where another copy has taken the lock in another folder meanwhile, it lets go of its own (nothing recorded, no
// socket left) and waits for that one, and takes the lock once that one lets go too.
TEST(InstanceLockTest, AWaitThatTakesTheLockAndFindsAnotherCopyElsewhereWaitsForThatOne)
{
    TempDir temp;
    const std::string x = PrivateFolder(temp, "x");
    const std::string y = PrivateFolder(temp, "y");
    FileInstanceLock holder(x, "copy");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    FileInstanceLock waiting({x, y}, "copy");
    ASSERT_EQ(waiting.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_EQ(waiting.LockPath(), x + "/copy.lock");
    // Another copy, which lists the second folder alone, takes the lock there; then the first lets go.
    FileInstanceLock elsewhere(y, "copy");
    ASSERT_EQ(elsewhere.Create(), InstanceLockResult::Owned);
    holder.Close();
    EXPECT_EQ(waiting.Wait(200), InstanceWaitResult::TimedOut);
    EXPECT_FALSE(waiting.Held());
    EXPECT_EQ(waiting.LockPath(), y + "/copy.lock");
    const InstanceHolder seen = waiting.Holder();
    EXPECT_EQ(seen.state, InstanceState::Starting);
    EXPECT_EQ(seen.pid, kSelf);
    EXPECT_EQ(LockFileState(x + "/copy.lock"), LockFileIs::Free);
    EXPECT_EQ(ReadWholeFile(x + "/copy.lock"), "");
    EXPECT_FALSE(SocketAt(x + "/copy.sock"));
    EXPECT_TRUE(elsewhere.Held());

    elsewhere.Close();
    EXPECT_EQ(waiting.Wait(1000), InstanceWaitResult::Acquired);
    EXPECT_TRUE(waiting.Held());
    EXPECT_EQ(waiting.LockPath(), y + "/copy.lock");
    EXPECT_EQ(ReadWholeFile(y + "/copy.lock"), RecordText(kSelf, "starting"));
}

// The working folder's lock is a plain file in it, "<name>.lock", made where missing (the working folder too, where
// nothing stands at its place: before anything else of it is made) with mode 0644, so that another user's start on
// a shared install can read it. Its holder records its process and state, user and machine, its per-user lock file
// and its socket there, from the moment it takes the lock (its socket not yet known then), and clears the record when
// it lets go; the file stays.
TEST(InstanceLockTest, TheWorkingFoldersLockIsAFileInItThatRecordsItsHolder)
{
    TempDir temp;
    const std::string run = PrivateFolder(temp, "run");
    const std::string working = temp.MakeDir("program") + "Velkor.Pilot";
    FileInstanceLock holder({run}, "copy", working);
    EXPECT_EQ(holder.WorkingLockFile(), working + "/copy.lock");
    EXPECT_EQ(ModeAt(working), -1);
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    EXPECT_TRUE(holder.Held());
    EXPECT_TRUE(holder.HoldsWorkingFolder());
    EXPECT_FALSE(holder.WorkingFolderProblem().has_value());
    struct stat info;
    ASSERT_EQ(::lstat(working.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(ModeAt(working + "/copy.lock"), 0644);
    EXPECT_EQ(FolderEntries(working), std::vector<std::string>{"copy.lock"});
    const uid_t uid = ::geteuid();
    const std::string user = OwnUserName();
    const std::string host = MachineName();
    const std::string lock = run + "/copy.lock";
    const std::string socket = "socket " + run + "/copy.sock\n";
    EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
              WorkingRecordText(kSelf, "starting", uid, user, host, lock, socket));
    ASSERT_TRUE(holder.Listen());
    EXPECT_EQ(holder.TakeActivationRequests({}), 0);
    EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
              WorkingRecordText(kSelf, "running", uid, user, host, lock, socket));
    ASSERT_TRUE(holder.Announce(InstanceState::Failed, "the settings store is locked\nby another process"));
    EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
              WorkingRecordText(kSelf, "failed", uid, user, host, lock, socket,
                                "the settings store is locked by another process"));
    holder.Close();
    EXPECT_EQ(ReadWholeFile(working + "/copy.lock"), "");
    EXPECT_EQ(LockFileState(working + "/copy.lock"), LockFileIs::Free);

    // Which process holds it is the lock's to say, never the file's: a record left by a copy that crashed holds
    // nothing, and the next start takes the lock.
    {
        const int fd = ::open((working + "/copy.lock").c_str(), O_WRONLY | O_CLOEXEC);
        const std::string left = WorkingRecordText(kSelf, "running", uid, user, host, lock, socket);
        ASSERT_EQ(::write(fd, left.data(), left.size()), static_cast<ssize_t>(left.size()));
        ::close(fd);
    }
    FileInstanceLock next({run}, "copy", working);
    EXPECT_EQ(next.Create(), InstanceLockResult::Owned);
    EXPECT_TRUE(next.HoldsWorkingFolder());
}

// Nothing the working folder's lock does follows a link at its file's place or goes into a pipe there: that lock
// cannot be made, the problem is kept, the start goes on with the per-user lock, and what stands there is left as
// it was. A link at the working folder's own place (to a data disk) is followed, as the program uses the folder.
TEST(InstanceLockTest, AWorkingFolderLockFileThatIsALinkOrNoPlainFileIsNotUsed)
{
    using Kind = InstanceLockProblem::Kind;
    struct Case {
        const char* name;
        std::function<bool(TempDir&, const std::string& lockFile)> spoil;
        Kind kind;
        std::string reason;
    };
    const Case cases[] = {
        {"a link to a file",
         [](TempDir& t, const std::string& lockFile) {
             return ::symlink(t.WriteFile("elsewhere.txt", "kept as it was").c_str(), lockFile.c_str()) == 0;
         },
         Kind::Link, "is a symbolic link"},
        {"a link to nothing",
         [](TempDir& t, const std::string& lockFile) {
             return ::symlink(t.Join("nowhere").c_str(), lockFile.c_str()) == 0;
         },
         Kind::Link, "is a symbolic link"},
        {"a pipe", [](TempDir&, const std::string& lockFile) { return ::mkfifo(lockFile.c_str(), 0600) == 0; },
         Kind::NotPlainFile, "is not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string run = PrivateFolder(temp, "run");
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        ASSERT_TRUE(c.spoil(temp, working + "/copy.lock"));
        const auto before = TreeSnapshotOf(working);
        const Snapshot target = SnapshotOf(temp.Join("elsewhere.txt"));
        FileInstanceLock lock({run}, "copy", working);
        EXPECT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_TRUE(lock.Held());
        EXPECT_FALSE(lock.HoldsWorkingFolder());
        const std::optional<InstanceLockProblem> problem = lock.WorkingFolderProblem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->path, working + "/copy.lock");
        EXPECT_EQ(problem->kind, c.kind);
        EXPECT_EQ(problem->reason, c.reason);
        lock.Close();
        EXPECT_EQ(TreeSnapshotOf(working), before);
        EXPECT_EQ(SnapshotOf(temp.Join("elsewhere.txt")), target);
    }
    // The working folder a link to a folder elsewhere: the lock file is made there, and holds.
    TempDir temp;
    const std::string disk = PrivateFolder(temp, "disk");
    const std::string working = temp.Join("Velkor.Pilot");
    ASSERT_EQ(::symlink(disk.c_str(), working.c_str()), 0);
    FileInstanceLock lock({PrivateFolder(temp, "run")}, "copy", working);
    EXPECT_EQ(lock.Create(), InstanceLockResult::Owned);
    EXPECT_TRUE(lock.HoldsWorkingFolder());
    EXPECT_EQ(LockFileState(disk + "/copy.lock"), LockFileIs::Held);
}

// Where no folder stands at the working folder's place (a file, which the start moves aside before it makes the
// folder; a link to nothing, on which it fails), the lock is not taken there and nothing is said of it (the start
// says what it finds); once the start has made the folder, TakeWorkingFolder takes it and records this copy with its
// socket (made in the working folder where no per-user folder could hold the lock), or finds that another process
// took it meanwhile. Where the lock was taken at the start, nothing is left to take.
TEST(InstanceLockTest, TheWorkingFoldersLockIsTakenOnceTheStartHasMadeTheFolder)
{
    struct Case {
        const char* name;
        bool linkToFile;
        // Another process takes the lock before this start does.
        bool takenMeanwhile;
        InstanceLockResult late;
        // No per-user folder can hold the lock.
        bool perUserGone = false;
    };
    const Case cases[] = {
        {"a file", false, false, InstanceLockResult::Owned},
        {"a link to a file", true, false, InstanceLockResult::Owned},
        {"a file, the lock taken by another process meanwhile", false, true, InstanceLockResult::AlreadyHeld},
        {"a file, no per-user folder", false, false, InstanceLockResult::Owned, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string run = c.perUserGone ? temp.Join("gone") : PrivateFolder(temp, "run");
        const std::string working = temp.Join("Velkor.Pilot");
        const std::string file = temp.WriteFile("elsewhere.txt", "a file");
        if (c.linkToFile) {
            ASSERT_EQ(::symlink(file.c_str(), working.c_str()), 0);
        } else {
            ASSERT_EQ(::rename(file.c_str(), working.c_str()), 0);
        }
        FileInstanceLock lock({run}, "copy", working);
        ASSERT_EQ(lock.Create(), c.perUserGone ? InstanceLockResult::Failed : InstanceLockResult::Owned);
        EXPECT_EQ(lock.Held(), !c.perUserGone);
        EXPECT_FALSE(lock.HoldsWorkingFolder());
        EXPECT_FALSE(lock.WorkingFolderProblem().has_value());
        // The start moves it aside and makes the folder.
        ASSERT_EQ(::rename(working.c_str(), (working + ".file-20260101000000").c_str()), 0);
        ASSERT_EQ(::mkdir(working.c_str(), 0755), 0);
        std::optional<HandWrittenHolder> other;
        if (c.takenMeanwhile) {
            other.emplace(working + "/copy.lock", "");
            ASSERT_TRUE(other->Locked());
        }
        EXPECT_EQ(lock.TakeWorkingFolder(), c.late);
        EXPECT_EQ(lock.HoldsWorkingFolder(), c.late == InstanceLockResult::Owned);
        if (c.late == InstanceLockResult::Owned) {
            const std::string socket = (c.perUserGone ? working : run) + "/copy.sock";
            EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
                      WorkingRecordText(kSelf, "starting", ::geteuid(), OwnUserName(), MachineName(),
                                        c.perUserGone ? std::string() : run + "/copy.lock", "socket " + socket + "\n"));
            EXPECT_TRUE(SocketAt(socket));
            EXPECT_TRUE(lock.Listen());
        }
        // Asked again, there is nothing more to take.
        EXPECT_EQ(lock.TakeWorkingFolder(), InstanceLockResult::Owned);
    }
}

// What a start finds of the working folder's holder is what the holder recorded there, where that can be trusted: a
// copy of the user's own (brought to the front), another user's, another machine's (its process not looked at here:
// it runs elsewhere), one without a socket, one still starting whose socket is not yet made, one whose start failed.
// Where nothing recorded can be trusted (a record of a process that has ended, one not whole, none), the holder is
// named as the system names the lock's holder (here this process, which plays it), never as the file says.
TEST(InstanceLockTest, TheWorkingFoldersHolderIsMetAsItRecordedItself)
{
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const uid_t uid = ::geteuid();
    const uid_t other = uid == 0 ? 1001 : 0;
    const std::string host = MachineName();
    const std::string socket = "socket /run/user/1000/copy.sock\n";
    struct Case {
        const char* name;
        std::string content;
        InstanceState state;
        int32_t pid;
        HolderOutOfReach outOfReach;
        std::string user = {};
        std::string machine = {};
        std::string socket = {};
        std::string reason = {};
    };
    const Case cases[] = {
        {"a copy of the user's own", WorkingRecordText(kSelf, "running", uid, "pilot", host, "", socket),
         InstanceState::Running, kSelf, HolderOutOfReach::None, "", "", "/run/user/1000/copy.sock"},
        {"another user's copy", WorkingRecordText(kSelf, "running", other, "pilot2", host, "", socket),
         InstanceState::Running, kSelf, HolderOutOfReach::OtherUser, "pilot2", "", "/run/user/1000/copy.sock"},
        {"another machine's copy, its process unknown here",
         WorkingRecordText(ended, "asking", uid, "pilot", "bridge-2.example", "", socket), InstanceState::Asking,
         static_cast<int32_t>(ended), HolderOutOfReach::OtherMachine, "", "bridge-2.example",
         "/run/user/1000/copy.sock"},
        {"a copy without a socket", WorkingRecordText(kSelf, "running", uid, "pilot", host, "", "socket\n"),
         InstanceState::Running, kSelf, HolderOutOfReach::NoSocket},
        {"a copy still starting, its socket not yet made",
         WorkingRecordText(kSelf, "starting", uid, "pilot", host, "", ""), InstanceState::Starting, kSelf,
         HolderOutOfReach::None},
        {"a copy whose start failed",
         WorkingRecordText(kSelf, "failed", uid, "pilot", host, "", socket, "the settings store is locked"),
         InstanceState::Failed, kSelf, HolderOutOfReach::None, "", "", "/run/user/1000/copy.sock",
         "the settings store is locked"},
        {"a record of a process that has ended",
         WorkingRecordText(ended, "running", uid, "pilot", host, "", socket), InstanceState::Unknown, kSelf,
         HolderOutOfReach::NothingRecorded},
        {"a record not yet whole", WorkingRecordText(kSelf, "running", uid, "pilot", host, "", socket).substr(0, 60),
         InstanceState::Unknown, kSelf, HolderOutOfReach::NothingRecorded},
        {"a failed start's record without its reason",
         WorkingRecordText(kSelf, "failed", uid, "pilot", host, "", socket), InstanceState::Unknown, kSelf,
         HolderOutOfReach::NothingRecorded},
        {"nothing", "", InstanceState::Unknown, kSelf, HolderOutOfReach::NothingRecorded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        HandWrittenHolder holder(working + "/copy.lock", c.content);
        ASSERT_TRUE(holder.Locked());
        FileInstanceLock start({PrivateFolder(temp, "run")}, "copy", working);
        ASSERT_EQ(start.Create(), InstanceLockResult::AlreadyHeld);
        const InstanceHolder seen = start.Holder();
        EXPECT_EQ(seen.state, c.state);
        EXPECT_EQ(seen.pid, c.pid);
        EXPECT_EQ(seen.outOfReach, c.outOfReach);
        EXPECT_EQ(seen.user, c.user);
        EXPECT_EQ(seen.host, c.machine);
        EXPECT_EQ(seen.socket, c.socket);
        EXPECT_EQ(seen.reason, c.reason);
        // Nothing of the start's own places was made.
        EXPECT_EQ(FolderEntries(temp.Join("run")), std::vector<std::string>{});
    }
}

// Holds a lock file as another user's process does: a child that gives up root for the other user, opens the file
// read-only and locks it, until the object goes.
class AnotherUsersLockHolder {
public:
    explicit AnotherUsersLockHolder(const std::string& path)
    {
        int ready[2];
        int done[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            char told = 0;
            if (::setgroups(0, nullptr) == 0 && ::setgid(TestSupport::kAnotherUserId) == 0 &&
                ::setuid(TestSupport::kAnotherUserId) == 0) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                told = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            }
            (void)::write(ready[1], &told, 1);
            // Until the test lets it end (its end of the pipe closed).
            (void)::read(done[0], &told, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        pollfd entry{ready[0], POLLIN, 0};
        char told = 0;
        locked_ = child_ > 0 && ::poll(&entry, 1, 20000) == 1 && ::read(ready[0], &told, 1) == 1 && told == 1;
        ::close(ready[0]);
    }
    ~AnotherUsersLockHolder()
    {
        if (done_ >= 0) {
            ::close(done_);
        }
        if (child_ > 0) {
            int status = 0;
            ::waitpid(child_, &status, 0);
        }
    }
    AnotherUsersLockHolder(const AnotherUsersLockHolder&) = delete;
    AnotherUsersLockHolder& operator=(const AnotherUsersLockHolder&) = delete;

    bool Locked() const { return locked_; }
    pid_t Pid() const { return child_; }

private:
    pid_t child_ = -1;
    int done_ = -1;
    bool locked_ = false;
};

// A working folder's lock file of another user's (a shared install that user started first): locked all the same,
// opened read-only and never written, also by root. Held by that user's copy, which records nothing in this user's
// file (nor may it write into it), it is named as the system names the holder: its process and its user.
TEST(InstanceLockTest, AnotherUsersWorkingFolderLockIsLockedReadOnlyAndItsHolderNamed)
{
    const std::string reachable = TestSupport::FolderOtherUsersCanReach();
    if (reachable.empty()) {
        GTEST_SKIP() << TestSupport::kNoFolderOtherUsersCanReach;
    }
    TempDir shared(reachable);
    ASSERT_EQ(::chmod(shared.Path().c_str(), 0755), 0);
    const std::string working = shared.MakeDir("Velkor.Pilot");
    ASSERT_EQ(::chmod(working.c_str(), 0755), 0);
    const std::string lockFile = working + "/copy.lock";
    const std::string theirs = "their last record\n";
    ASSERT_TRUE(WriteFileAt(lockFile, theirs));
    ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
    if (!GiveAway(lockFile)) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    TempDir temp;
    const std::string run = PrivateFolder(temp, "run");
    {
        FileInstanceLock lock({run}, "copy", working);
        ASSERT_EQ(lock.Create(), InstanceLockResult::Owned);
        EXPECT_TRUE(lock.HoldsWorkingFolder());
        EXPECT_FALSE(lock.WorkingFolderProblem().has_value());
        ASSERT_TRUE(lock.Listen());
        EXPECT_EQ(lock.TakeActivationRequests({}), 0);
        EXPECT_EQ(ReadWholeFile(lockFile), theirs);
        EXPECT_EQ(LockFileState(lockFile), LockFileIs::Held);
        lock.Close();
        EXPECT_EQ(ReadWholeFile(lockFile), theirs);
        EXPECT_EQ(LockFileState(lockFile), LockFileIs::Free);
    }
    AnotherUsersLockHolder holder(lockFile);
    if (!holder.Locked()) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const auto before = TreeSnapshotOf(run);
    FileInstanceLock lock({run}, "copy", working);
    ASSERT_EQ(lock.Create(), InstanceLockResult::AlreadyHeld);
    const InstanceHolder seen = lock.Holder();
    EXPECT_EQ(seen.state, InstanceState::Unknown);
    EXPECT_EQ(seen.pid, static_cast<int32_t>(holder.Pid()));
    EXPECT_EQ(seen.outOfReach, HolderOutOfReach::OtherUser);
    // The user database's name of the other user ("nobody" on most systems).
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    ASSERT_EQ(::getpwuid_r(TestSupport::kAnotherUserId, &entry, buffer.data(), buffer.size(), &found), 0);
    EXPECT_EQ(seen.user, found != nullptr ? std::string(found->pw_name)
                                          : "uid " + std::to_string(TestSupport::kAnotherUserId));
    // Nothing of the start's own places was made or touched.
    EXPECT_EQ(TreeSnapshotOf(run), before);
}

// A start whose per-user folders all fail holds the working folder's lock alone, with its socket in the working
// folder: a second start on that folder finds it there and brings it to the front. Where not even the working folder
// can hold the socket (a file of the user's own at its name, left as it is), the copy runs without one, and a second
// start learns that it takes no requests.
TEST(InstanceLockTest, AStartWhoseUserFoldersAllFailHoldsTheWorkingFoldersLockAlone)
{
    for (const bool socketTaken : {false, true}) {
        SCOPED_TRACE(socketTaken ? "a file at the socket's name in the working folder" : "the socket made");
        TempDir temp;
        const std::string working = PrivateFolder(temp, "Velkor.Pilot");
        if (socketTaken) {
            ASSERT_TRUE(WriteFileAt(working + "/copy.sock", "mine"));
        }
        const std::vector<InstanceFolder> gone{temp.Join("run/user/1000"), {temp.Join("tmp/helmward-1000"), 1}};
        FileInstanceLock first(gone, "copy", working);
        ASSERT_EQ(first.Create(), InstanceLockResult::Owned);
        EXPECT_FALSE(first.Held());
        EXPECT_TRUE(first.HoldsWorkingFolder());
        EXPECT_EQ(first.SocketFile(), working + "/copy.sock");
        EXPECT_EQ(first.Problems().size(), socketTaken ? 3u : 2u);
        EXPECT_EQ(first.Listen(), !socketTaken);
        EXPECT_EQ(first.TakeActivationRequests({}), 0);
        EXPECT_EQ(ReadWholeFile(working + "/copy.lock"),
                  WorkingRecordText(kSelf, "running", ::geteuid(), OwnUserName(), MachineName(), "",
                                    socketTaken ? "socket\n" : "socket " + working + "/copy.sock\n"));

        FileInstanceLock second({PrivateFolder(temp, "run2")}, "copy", working);
        ASSERT_EQ(second.Create(), InstanceLockResult::AlreadyHeld);
        const InstanceHolder seen = second.Holder();
        EXPECT_EQ(seen.state, InstanceState::Running);
        EXPECT_EQ(seen.outOfReach, socketTaken ? HolderOutOfReach::NoSocket : HolderOutOfReach::None);
        if (!socketTaken) {
            const auto [answer, shown] =
                AskWhileServing(second, [&first](const std::function<void()>& activate) {
                    return first.TakeActivationRequests(activate);
                });
            EXPECT_EQ(answer, ActivationAnswer::Shown);
            EXPECT_EQ(shown, 1);
        }
        second.Close();
        first.Close();
        // Its socket goes with it; a file of the user's at its name stays.
        EXPECT_EQ(ReadWholeFile(working + "/copy.sock"), socketTaken ? "mine" : "");
        EXPECT_EQ(SocketAt(working + "/copy.sock"), false);
    }
}

// Where the file system cannot lock at all (the system refuses every lock, as a file system without locks does),
// neither lock can be made: each problem is kept (the working folder's apart), nothing is held, and the start runs.
TEST(InstanceLockTest, WhereNothingCanBeLockedBothProblemsAreKept)
{
    TempDir temp;
    const std::string run = PrivateFolder(temp, "run");
    const std::string working = PrivateFolder(temp, "Velkor.Pilot");
    FileInstanceLock lock({run}, "copy", working);
    InstanceLockResult result = InstanceLockResult::Owned;
    if (!RunWhereCallIsRefused(__NR_flock, ENOLCK, [&] { result = lock.Create(); })) {
        GTEST_SKIP() << "no thread on which the system refuses to lock can be had here";
    }
    EXPECT_EQ(result, InstanceLockResult::Failed);
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.HoldsWorkingFolder());
    const std::optional<InstanceLockProblem> problem = lock.WorkingFolderProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->path, working + "/copy.lock");
    EXPECT_EQ(problem->kind, InstanceLockProblem::Kind::CannotUse);
    EXPECT_EQ(problem->reason, "cannot be locked: No locks available");
    ASSERT_EQ(lock.Problems().size(), 1u);
    EXPECT_EQ(lock.Problems()[0].path, run + "/copy.lock");
    EXPECT_EQ(lock.Problems()[0].reason, "cannot be locked: No locks available");
}

// A process that has taken the per-user lock as it waited, and finds the working folder's lock held by another
// process, lets go of the per-user one before anything of its folder is touched, and waits for that process; a
// process that took the working folder's lock as it waited, and finds the per-user lock held by another copy, lets
// go of the working folder's and waits for that copy. Neither waits for the other in a circle: once both let go, the
// waiting start takes both.
TEST(InstanceLockTest, AWaitThatTakesOneLockWhileTheOtherIsHeldWaitsForItsHolder)
{
    TempDir temp;
    const std::string run = PrivateFolder(temp, "run");
    const std::string working = PrivateFolder(temp, "Velkor.Pilot");
    // A copy of the user's on another working folder holds the per-user lock; a process holds this working folder's.
    FileInstanceLock perUser(run, "copy");
    ASSERT_EQ(perUser.Create(), InstanceLockResult::Owned);
    FileInstanceLock start({run}, "copy", working);
    // The working folder's lock taken, the per-user one held by the other copy: the working folder's is let go.
    ASSERT_EQ(start.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_FALSE(start.HoldsWorkingFolder());
    EXPECT_EQ(LockFileState(working + "/copy.lock"), LockFileIs::Free);
    EXPECT_EQ(start.Holder().state, InstanceState::Starting);
    std::optional<HandWrittenHolder> workingHolder;
    workingHolder.emplace(working + "/copy.lock",
                          WorkingRecordText(kSelf, "starting", ::geteuid(), "pilot", MachineName(), "", ""));
    ASSERT_TRUE(workingHolder->Locked());
    // The per-user copy ends: the start takes the per-user lock, finds the working folder's held, lets go and waits
    // for its holder, touching nothing of the per-user folder (no socket made).
    perUser.Close();
    EXPECT_EQ(start.Wait(200), InstanceWaitResult::TimedOut);
    EXPECT_FALSE(start.Held());
    EXPECT_EQ(LockFileState(run + "/copy.lock"), LockFileIs::Free);
    EXPECT_FALSE(SocketAt(run + "/copy.sock"));
    EXPECT_EQ(start.Holder().state, InstanceState::Starting);
    // It lets go too: the start takes both.
    workingHolder.reset();
    EXPECT_EQ(start.Wait(1000), InstanceWaitResult::Acquired);
    EXPECT_TRUE(start.Held());
    EXPECT_TRUE(start.HoldsWorkingFolder());
    EXPECT_TRUE(SocketAt(run + "/copy.sock"));
}

// A socket of the test's at the path, standing for a copy's: bound, and listening where asked (a copy whose main
// window exists; one that starts has bound it and does not listen yet). Its descriptor, or -1 where it cannot be made
// (a path too long for an address).
int BindSocketAt(const std::string& path, bool listening)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        (!listening || ::listen(fd, 4) == 0)) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

// A socket of the test's named in the abstract namespace by the path's text (no file); its descriptor, or -1.
int BindAbstractSocket(const std::string& text)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (text.size() + 1 >= sizeof(address.sun_path)) {
        return -1;
    }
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
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool taken = client >= 0 &&
                       ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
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
// socket bound through a descriptor of its folder is named in /proc/net/unix by "/proc/self/fd/<n>/...", which no
// other process can resolve: that list cannot tell, the diagnostics can, and together they tell.
TEST(InstanceLockTest, TheSocketListsTellASocketThatALiveProcessHasBoundFromOneLeft)
{
    using Life = SocketFileLife;
    const std::string name = "Helmward - Corvane.sock";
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
         true, Life::Bound, Life::Unknown, Life::Bound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string folder = PrivateFolder(temp, "a place with spaces");
        const std::string socket = folder + "/" + name;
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
        // place can hold it), and a folder of 100 characters for "long".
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
            place = temp.Path() + "runtime-";
            place += std::string(100 - place.size(), 'r');
            ASSERT_EQ(::mkdir(place.c_str(), 0700), 0);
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
// copy's socket is met and left, a left one removed and made again. Where /proc/net/unix cannot be read either (the
// system refuses every read), a socket at the socket's name is never removed: the place is passed over, its problem
// naming the socket and why, and the lock taken at the next place.
TEST(InstanceLockTest, WhereTheSocketListsCannotBeHadASocketIsNeverRemoved)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> refused;
        bool live;
        InstanceLockResult result;
    };
    const Case cases[] = {
        {"the diagnostics refused, a live copy's socket", {__NR_sendto}, true, InstanceLockResult::AlreadyHeld},
        {"the diagnostics refused, a left socket", {__NR_sendto}, false, InstanceLockResult::Owned},
        {"both lists refused, a live copy's socket", {__NR_sendto, __NR_read}, true, InstanceLockResult::Owned},
        {"both lists refused, a left socket", {__NR_sendto, __NR_read}, false, InstanceLockResult::Owned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string place = PrivateFolder(temp, "a place with spaces");
        const std::string next = PrivateFolder(temp, "next");
        const std::string socket = place + "/copy.sock";
        KeptDescriptors listener;
        if (c.live) {
            ASSERT_TRUE(listener.Keep(BindSocketAt(socket, true)));
        } else {
            ASSERT_TRUE(MakeSocketFile(socket));
        }
        const ino_t before = SocketInode(socket);
        FileInstanceLock start({place, next}, "copy");
        InstanceLockResult result = InstanceLockResult::Failed;
        if (!RunWhereCallsAreRefused(c.refused, EPERM, [&] { result = start.Create(); })) {
            GTEST_SKIP() << "no thread on which the system refuses calls can be had here";
        }
        EXPECT_EQ(result, c.result);
        const bool neither = c.refused.size() == 2;
        if (neither) {
            EXPECT_EQ(SocketInode(socket), before);
            EXPECT_EQ(start.LockFile(), next + "/copy.lock");
            const std::vector<InstanceLockProblem> problems = start.Problems();
            ASSERT_EQ(problems.size(), 1u);
            const InstanceLockProblem& problem = problems[0];
            EXPECT_EQ(problem.path, socket);
            EXPECT_EQ(problem.kind, InstanceLockProblem::Kind::CannotUse);
            EXPECT_EQ(problem.reason,
                      "cannot be made: a socket stands at its name, and whether a running copy has it cannot be told "
                      "(the socket diagnostics cannot be asked: Operation not permitted; /proc/net/unix cannot be "
                      "read: Operation not permitted); it is left as it is");
            EXPECT_EQ(LockFileState(place + "/copy.lock"), LockFileIs::Free);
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
