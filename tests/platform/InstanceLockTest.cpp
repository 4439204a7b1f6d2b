// The single-instance lock between two copies: one holds the lock, the other waits for it or asks the holder to
// show its window, and letting go hands the lock over. The two copies are two locks on the same files; the holder
// serves requests while the other copy's request runs on a thread of its own.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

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

    // Before the holder's window exists nobody answers.
    EXPECT_FALSE(other.ActivateOther());
    int shown = 0;
    EXPECT_EQ(holder.TakeActivationRequests([&shown] { ++shown; }), 0);

    ASSERT_TRUE(holder.Listen());
    EXPECT_TRUE(holder.Listen());
    std::atomic<bool> answered{false};
    auto request = std::async(std::launch::async, [&] {
        const bool result = other.ActivateOther();
        answered = true;
        return result;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shown == 0 && std::chrono::steady_clock::now() < deadline) {
        holder.TakeActivationRequests([&shown] { ++shown; });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(request.get());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(answered);

    // Once the holder lets go, its socket is gone and requests find nobody.
    holder.Close();
    struct stat info;
    EXPECT_NE(::stat(holder.SocketPath().c_str(), &info), 0);
    EXPECT_FALSE(other.ActivateOther());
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
    EXPECT_FALSE(longName.ActivateOther());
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

}  // namespace
}  // namespace Velkor
