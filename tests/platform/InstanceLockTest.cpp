// The single-instance lock between two copies: one holds the lock, the other waits for it, reads what the holder
// recorded of itself or asks it to show its window, and letting go hands the lock over. The two copies are two locks
// on the same files; the holder serves requests while the other copy's request runs on a thread of its own. Peers of
// the socket that answer in other ways (or not at all) are plain sockets of the test, and records the program would
// not write are written into the lock file by hand.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::ReadWholeFile;
using TestSupport::TempDir;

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

    FileInstanceLock missing(temp.Join("no/such/folder"), "copy");
    EXPECT_EQ(missing.Create(), InstanceLockResult::Failed);
    EXPECT_EQ(missing.Wait(10), InstanceWaitResult::Failed);
    EXPECT_FALSE(missing.Held());

    // A socket path longer than the system allows is refused, not cut short.
    FileInstanceLock longName(temp.Path(), std::string(120, 'n'));
    ASSERT_EQ(longName.Create(), InstanceLockResult::Owned);
    EXPECT_FALSE(longName.Listen());
    EXPECT_EQ(longName.ActivateOther(), ActivationAnswer::NotListening);
    // Its loop runs all the same: it is recorded running, so that another start is not kept waiting for it as for a
    // copy that is starting (it finds nobody answering instead).
    EXPECT_EQ(longName.TakeActivationRequests({}), 0);
    FileInstanceLock longOther(temp.Path(), std::string(120, 'n'));
    ASSERT_EQ(longOther.Create(), InstanceLockResult::AlreadyHeld);
    EXPECT_EQ(longOther.Holder().state, InstanceState::Running);
}

// The lock held by a process that wrote the content into the lock file (as a crashed copy's record stays, or as an
// earlier copy of the program writes nothing).
class HandWrittenHolder {
public:
    HandWrittenHolder(const std::string& path, std::string_view content)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0 &&
                  ::write(fd_, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    }
    ~HandWrittenHolder()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HandWrittenHolder(const HandWrittenHolder&) = delete;
    HandWrittenHolder& operator=(const HandWrittenHolder&) = delete;
    bool Locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// A record of the program's own form: "<pid> <state>" and blanks to 31 characters, then the line end.
std::string RecordText(int64_t pid, std::string_view state)
{
    std::string text = std::to_string(pid) + " " + std::string(state);
    text.resize(31, ' ');
    return text + "\n";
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
    auto request = std::async(std::launch::async, [&other] { return other.ActivateOther(); });
    int raised = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (raised == 0 && std::chrono::steady_clock::now() < deadline) {
        holder.AnswerRequests([&raised] { ++raised; });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(request.get(), ActivationAnswer::Shown);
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
    FileInstanceLock holder(temp.Path(), "copy");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(holder.Listen());
    // The descriptor of the lock file is closed on exec.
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
        if (std::string(target) == holder.LockPath()) {
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 1);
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
         InstanceLockProblem::Kind::FolderMissing, "cannot be made: its folder is not there (No such file or directory)"},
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
                                                                                       : temp.MakeDir("run");
        const std::string fallback = temp.MakeDir("fallback");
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
        EXPECT_EQ(first.Problems()[0].path, firstFile);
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
    const std::string linked = temp.MakeDir("linked");
    ASSERT_EQ(::symlink(temp.Join("nowhere").c_str(), (linked + "/copy.lock").c_str()), 0);
    FileInstanceLock lock({temp.Join("gone"), linked}, "copy");
    EXPECT_EQ(lock.Create(), InstanceLockResult::Failed);
    EXPECT_FALSE(lock.Held());
    const std::vector<InstanceLockProblem> problems = lock.Problems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].kind, InstanceLockProblem::Kind::FolderMissing);
    EXPECT_EQ(problems[0].path, temp.Join("gone") + "/copy.lock");
    EXPECT_EQ(problems[1].kind, InstanceLockProblem::Kind::Link);
    EXPECT_EQ(problems[1].path, linked + "/copy.lock");
    EXPECT_EQ(lock.LockFile(), linked + "/copy.lock");
    // A later Create starts again from the first folder.
    ASSERT_EQ(::unlink((linked + "/copy.lock").c_str()), 0);
    EXPECT_EQ(lock.Create(), InstanceLockResult::Owned);
    EXPECT_EQ(lock.Problems().size(), 1u);
}

// The fallback folder is the user's own folder in the temporary folder ($TMPDIR when set), made private when missing;
// where something else stands at its place, the temporary folder itself. The runtime folder comes first when set.
TEST(InstanceLockTest, TheFallbackFolderIsTheUsersOwnInTheTemporaryFolder)
{
    TempDir temp;
    const char* savedTemporary = std::getenv("TMPDIR");
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keptTemporary = savedTemporary != nullptr ? savedTemporary : "";
    const std::string keptRuntime = savedRuntime != nullptr ? savedRuntime : "";
    const std::string own = temp.Path() + "helmward-" + std::to_string(::getuid());

    ::setenv("TMPDIR", (temp.Path() + "/").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceFolders(), std::vector<std::string>{own});
    struct stat info;
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(InstanceFolders(), (std::vector<std::string>{"/run/user/4242", own}));
    // A link at its place is not followed: the temporary folder itself.
    ASSERT_EQ(::rmdir(own.c_str()), 0);
    ASSERT_EQ(::symlink(temp.MakeDir("elsewhere").c_str(), own.c_str()), 0);
    EXPECT_EQ(FallbackInstanceFolder(), temp.Path().substr(0, temp.Path().size() - 1));

    if (savedTemporary != nullptr) {
        ::setenv("TMPDIR", keptTemporary.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    if (savedRuntime != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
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

}  // namespace
}  // namespace Velkor
