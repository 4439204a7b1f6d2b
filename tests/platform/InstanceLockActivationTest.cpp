// The activation request on the socket beside the lock: the holder shows itself for each request once it listens, an
// answer counts only within the wait, a full queue is asked again, and folders where the socket cannot be made.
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

// Another start's look at who listens (it connects, looks at who answers, then says "look") is no request, also where
// its word comes after the holder has taken the connection: the holder waits a moment for a connection's first words
// before it tells a look from a request, and closes a look unanswered. A request whose words come as late is one and is
// answered; so is a connection that says nothing at all. Here a socket of the test connects and says its words a
// moment after the holder has begun to take the requests.
TEST(InstanceLockTest, ALookWhoseWordComesLateIsNoRequest)
{
    struct Case {
        const char* name;
        // Said at once, and a moment later.
        std::string_view first;
        std::string_view late;
        bool request;
    };
    const Case cases[] = {
        {"a look whose word comes late", "", "look\n", false},
        {"a look whose word comes in two parts", "lo", "ok\n", false},
        {"a request whose words come late", "", "activate\n", true},
        {"a connection that says nothing", "", "", true},
    };
    TempDir temp;
    FileInstanceLock holder(PrivateFolder(temp, "run"), "copy");
    ASSERT_EQ(holder.Create(), InstanceLockResult::Owned);
    ASSERT_TRUE(holder.Listen());
    EXPECT_EQ(holder.TakeActivationRequests({}), 0);
    const TestSupport::SocketPlace place(holder.SocketPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(place.Connect(fd)) << std::strerror(errno);
        if (!c.first.empty()) {
            ASSERT_EQ(::send(fd, c.first.data(), c.first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.first.size()));
        }
        // Well after the holder has taken the connection, and well within its wait for the first words.
        std::thread late([fd, &c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            if (!c.late.empty()) {
                (void)::send(fd, c.late.data(), c.late.size(), MSG_NOSIGNAL);
            }
        });
        int shown = 0;
        const int taken = holder.TakeActivationRequests([&shown] { ++shown; });
        late.join();
        EXPECT_EQ(taken, c.request ? 1 : 0);
        EXPECT_EQ(shown, c.request ? 1 : 0);
        // The holder has answered and closed the connection by now: "ok" for a request; a look is closed unanswered
        // (its end, or a reset for the word left unread).
        char answer[8];
        const ssize_t got = ::recv(fd, answer, sizeof(answer), 0);
        EXPECT_EQ(std::string(answer, got > 0 ? static_cast<size_t>(got) : 0), c.request ? "ok\n" : "");
        if (!c.request) {
            EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << got << " " << std::strerror(errno);
        }
        ::close(fd);
    }
    EXPECT_EQ(holder.TakeActivationRequests({}), 0);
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

// The second copy's request is "activate" and the running copy's answer "ok", as every copy of the program sends and
// answers them; only an answer counts: a peer that takes the request and keeps silent for the whole wait, or closes
// without a word, is not a running copy that showed its window. Each is asked as a second start asks, once it has met
// the holder (Create), so that a socket in a folder too long for an address is reached as the program reaches it.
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
        const HandWrittenHolder holder(temp.Path() + "copy.lock", RecordText(kSelf, "running"));
        ASSERT_TRUE(holder.Locked());
        FileInstanceLock other(temp.Path(), "copy");
        SocketPeer peer(other.SocketPath(), c.answer, c.closeAfter);
        ASSERT_TRUE(peer.Listening());
        // As a second start asks: it has met the holder first (and reaches a socket too long for an address through
        // the folder it opened then).
        ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
        auto asked = std::async(std::launch::async, [&other] { return other.ActivateOther(); });
        // Bounded by its own wait of 2 s; the limit here only ends a test that hangs.
        ASSERT_EQ(asked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(asked.get(), c.shown);
        EXPECT_EQ(peer.Request(), "activate\n");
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

// A runtime folder whose path leaves no room for the socket's name in a socket address (a folder of 100 characters
// or more: the socket's path has 124 or more) holds the lock all the same: the socket is made and reached through the folder's
// descriptor, and a second copy's request is answered.
TEST(InstanceLockTest, ALongFolderHoldsTheLockAndItsSocket)
{
    TempDir temp;
    const std::string folder = temp.MakeLongDir("runtime-", 100);
    ASSERT_GE(folder.size(), 100u);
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

// A socket of the test whose queue holds one request and that takes none until told: every further request is
// refused at once (EAGAIN) while it is full.
class FullQueuePeer {
public:
    explicit FullQueuePeer(const std::string& path)
    {
        fd_ = TestSupport::BindSocketAt(path, true, 0);
        const TestSupport::SocketPlace place(path);
        // The one request it queues.
        filler_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        full_ = fd_ >= 0 && place.Connect(filler_);
        if (full_) {
            // A second request finds it full.
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            full_ = !place.Connect(probe) && errno == EAGAIN;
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
// Asked as a second start asks, once it has met the holder (Create).
TEST(InstanceLockTest, ARequestToAFullQueueIsMadeAgainWithinTheWait)
{
    {
        SCOPED_TRACE("the holder takes its requests after 300 ms");
        TempDir temp;
        const HandWrittenHolder holder(temp.Path() + "copy.lock", RecordText(kSelf, "running"));
        ASSERT_TRUE(holder.Locked());
        FileInstanceLock other(temp.Path(), "copy");
        FullQueuePeer peer(other.SocketPath());
        ASSERT_TRUE(peer.Full());
        ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
        peer.ServeAfter(std::chrono::milliseconds(300));
        EXPECT_EQ(other.ActivateOther(), ActivationAnswer::Shown);
    }
    {
        SCOPED_TRACE("the queue stays full");
        TempDir temp;
        const HandWrittenHolder holder(temp.Path() + "copy.lock", RecordText(kSelf, "running"));
        ASSERT_TRUE(holder.Locked());
        FileInstanceLock other(temp.Path(), "copy");
        FullQueuePeer peer(other.SocketPath());
        ASSERT_TRUE(peer.Full());
        ASSERT_EQ(other.Create(), InstanceLockResult::AlreadyHeld);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(other.ActivateOther(), ActivationAnswer::QueueFull);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kActivationAnswerMs));
    }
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

}  // namespace
}  // namespace Velkor
