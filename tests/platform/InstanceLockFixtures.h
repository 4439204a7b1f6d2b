// What the instance lock's tests share: private folders, peers of the socket, snapshots of folders and files, the
// system calls refused under a filter, and asking a copy while another serves.
#pragma once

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
#include "tests/support/AnotherUser.h"
#include "tests/support/FilePermissionsEnforced.h"
#include "tests/support/InstanceLockRecords.h"
#include "tests/support/SocketFile.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace InstanceLockFixtures {

using TestSupport::HandWrittenHolder;
using TestSupport::MakeSocketFile;
using TestSupport::ReadWholeFile;
using TestSupport::RecordText;
using TestSupport::TempDir;
using TestSupport::WorkingRecordText;

// A folder below the test's of this user's own that no other user may write (mode 0700, whatever the mask), as the
// lock wants its folders.
inline std::string PrivateFolder(TempDir& temp, const std::string& name)
{
    const std::string folder = temp.MakeDir(name);
    EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
    return folder;
}

// The other copy asks on a thread of its own while the holder serves (`serve` takes the requests that wait, calling
// the function for each) until the request has its answer or 20 s have passed: the answer, and how many requests were
// taken. Serving goes on past any connection taken before the request (a look at who listens), as a running copy's
// loop does.
inline std::pair<ActivationAnswer, int> AskWhileServing(FileInstanceLock& other,
                                                        const std::function<int(const std::function<void()>&)>& serve)
{
    auto request = std::async(std::launch::async, [&other] { return other.ActivateOther(); });
    int taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (request.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
        serve([&taken] { ++taken; });
    }
    return {request.get(), taken};
}

// A process id that has just ended (a copy that crashed).
inline pid_t EndedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A plain socket of the test at the lock's socket place (through its folder's descriptor where the path is too
// long for an address): it takes one request and reads it, then answers as it is told (nothing while `answer` is
// empty, until the test ends it).
class SocketPeer {
public:
    SocketPeer(const std::string& path, std::string answer, bool closeAfter) : answer_(std::move(answer))
    {
        fd_ = TestSupport::BindSocketAt(path, true);
        listening_ = fd_ >= 0;
        thread_ = std::thread([this, closeAfter] { Serve(closeAfter); });
    }
    ~SocketPeer()
    {
        ended_ = true;
        thread_.join();
        if (fd_ >= 0) {
            ::close(fd_);
        }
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

// The names in the folder, sorted; empty when it cannot be read.
inline std::vector<std::string> FolderEntries(const std::string& folder)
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
inline int ModeAt(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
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

inline Snapshot SnapshotOf(const std::string& path)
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
inline bool WriteFileAt(const std::string& path, std::string_view content)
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

inline LockFileIs LockFileState(const std::string& path)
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
inline bool CheckPassedOver(const SpoiledFolder& c, int make)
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

// What stands at every path below a folder (the folder included), not following links, to see that nothing was made,
// changed or removed there.
inline std::map<std::string, Snapshot> TreeSnapshotOf(const std::string& folder)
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
inline bool GiveAway(const std::string& path)
{
    return ::lchown(path.c_str(), TestSupport::kAnotherUserId, TestSupport::kAnotherUserId) == 0;
}

// Runs the body on a thread of its own on which the system refuses the calls (their numbers) with the error; false
// when no such thread can be had (the body did not run).
inline bool RunWhereCallsAreRefused(const std::vector<uint32_t>& numbers, int error, const std::function<void()>& body)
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

inline bool RunWhereCallIsRefused(uint32_t number, int error, const std::function<void()>& body)
{
    return RunWhereCallsAreRefused({number}, error, body);
}

// A process id as a record writes it, with the test's own for the holder's.
inline const int32_t kSelf = static_cast<int32_t>(::getpid());

// Whether a socket stands at the path.
inline bool SocketAt(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace InstanceLockFixtures
}  // namespace Velkor
