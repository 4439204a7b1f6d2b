#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace Velkor {

namespace {

// How often Wait looks at the lock again.
constexpr auto kWaitStep = std::chrono::milliseconds(5);
// The holder's record in the lock file: "<pid> <state>", blanks, a line end, always this many bytes, so that each
// record replaces the last one whole.
constexpr size_t kRecordSize = 32;
constexpr std::string_view kStartingWord = "starting";
constexpr std::string_view kRunningWord = "running";
// The activation request and its answer.
constexpr std::string_view kRequest = "activate\n";
constexpr std::string_view kAnswer = "ok\n";

bool FillSocketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

void CloseDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The record's text, or Unknown for anything else. The process must still exist: a record left by a copy that
// crashed names a process that has gone.
InstanceHolder ParseRecord(std::string_view text)
{
    InstanceHolder holder;
    if (text.size() != kRecordSize || text.back() != '\n') {
        return holder;
    }
    text.remove_suffix(1);
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    const size_t space = text.find(' ');
    if (space == 0 || space == std::string_view::npos || space > 10) {
        return holder;
    }
    int64_t pid = 0;
    for (const char c : text.substr(0, space)) {
        if (c < '0' || c > '9') {
            return holder;
        }
        pid = pid * 10 + (c - '0');
    }
    const std::string_view word = text.substr(space + 1);
    const InstanceState state = word == kStartingWord  ? InstanceState::Starting
                                : word == kRunningWord ? InstanceState::Running
                                                       : InstanceState::Unknown;
    if (state == InstanceState::Unknown || pid <= 0 || pid > INT32_MAX || ::kill(static_cast<pid_t>(pid), 0) != 0) {
        return holder;
    }
    holder.state = state;
    holder.pid = static_cast<int32_t>(pid);
    return holder;
}

// Whether the connected socket's other end is a process of this user's.
bool PeerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

// Milliseconds left until the deadline, at least 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

FileInstanceLock::FileInstanceLock(const std::string& folder, const std::string& name)
{
    std::string base = folder;
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    lockPath_ = base + name + ".lock";
    socketPath_ = base + name + ".sock";
}

FileInstanceLock::~FileInstanceLock()
{
    Close();
}

bool FileInstanceLock::TryLock()
{
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        Record(InstanceState::Starting);
        return true;
    }
    return false;
}

void FileInstanceLock::Record(InstanceState state)
{
    char record[kRecordSize + 1];
    const std::string_view word = state == InstanceState::Running ? kRunningWord : kStartingWord;
    std::snprintf(record, sizeof(record), "%-*s\n", static_cast<int>(kRecordSize - 1),
                  (std::to_string(::getpid()) + " " + std::string(word)).c_str());
    // One write of the whole record; then anything longer that was there is cut off. A record that cannot be written
    // leaves this copy unknown to the others, who then ask it as they would an earlier copy.
    if (::pwrite(lockFd_, record, kRecordSize, 0) == static_cast<ssize_t>(kRecordSize)) {
        (void)::ftruncate(lockFd_, static_cast<off_t>(kRecordSize));
    }
}

InstanceLockResult FileInstanceLock::Create()
{
    Close();
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (lockFd_ < 0) {
        return InstanceLockResult::Failed;
    }
    // Only a plain file of this user's: not one another user put there (in a shared folder), nor a pipe or a device.
    struct stat info;
    if (::fstat(lockFd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        CloseDescriptor(lockFd_);
        return InstanceLockResult::Failed;
    }
    if (TryLock()) {
        return InstanceLockResult::Owned;
    }
    if (errno == EWOULDBLOCK) {
        return InstanceLockResult::AlreadyHeld;
    }
    CloseDescriptor(lockFd_);
    return InstanceLockResult::Failed;
}

InstanceWaitResult FileInstanceLock::Wait(int milliseconds)
{
    if (lockFd_ < 0) {
        return InstanceWaitResult::Failed;
    }
    if (held_) {
        return InstanceWaitResult::Acquired;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (TryLock()) {
            return InstanceWaitResult::Acquired;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return InstanceWaitResult::Failed;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return InstanceWaitResult::TimedOut;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
}

InstanceHolder FileInstanceLock::Holder()
{
    if (lockFd_ < 0 || held_) {
        return {};
    }
    // One byte more than a record, so that a longer content is not taken for one.
    char text[kRecordSize + 1];
    const ssize_t length = ::pread(lockFd_, text, sizeof(text), 0);
    if (length <= 0) {
        return {};
    }
    return ParseRecord(std::string_view(text, static_cast<size_t>(length)));
}

bool FileInstanceLock::ActivateOther()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kActivationAnswerMs);
    sockaddr_un address;
    if (!FillSocketAddress(socketPath_, address)) {
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // A local connection is made or refused at once; a holder whose queue of requests is full (EAGAIN) is not
    // answering them.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || !PeerIsThisUser(fd)) {
        CloseDescriptor(fd);
        return false;
    }
    // The holder answers every connection without reading it, and may have answered and closed it before the
    // request is written (the write then fails with EPIPE): its answer is read whether or not the request went.
    (void)::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    // The running copy answers once it has shown its window; a copy that takes the request and says nothing within
    // the time is not answering.
    char answer[8];
    size_t received = 0;
    while (received < kAnswer.size()) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        const ssize_t got = ::recv(fd, answer + received, kAnswer.size() - received, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        received += static_cast<size_t>(got);
    }
    CloseDescriptor(fd);
    // "ok", whether or not its line end came before the holder closed the connection.
    return received >= 2 && std::string_view(answer, 2) == kAnswer.substr(0, 2);
}

void FileInstanceLock::Close()
{
    if (listenFd_ >= 0) {
        CloseDescriptor(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    // The record goes first, while the lock is still held. Closing the descriptor lets go of the lock. The lock file
    // stays: removing it could let two copies lock two different files of the same name.
    if (held_) {
        (void)::ftruncate(lockFd_, 0);
    }
    CloseDescriptor(lockFd_);
    held_ = false;
    runningRecorded_ = false;
}

bool FileInstanceLock::Listen()
{
    if (!held_) {
        return false;
    }
    if (listenFd_ >= 0) {
        return true;
    }
    return Bind();
}

bool FileInstanceLock::Bind()
{
    sockaddr_un address;
    if (!FillSocketAddress(socketPath_, address)) {
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // A socket file left by a copy that ended without cleaning up; only the lock holder gets here.
    ::unlink(socketPath_.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0) {
        CloseDescriptor(fd);
        return false;
    }
    listenFd_ = fd;
    return true;
}

int FileInstanceLock::TakeActivationRequests(const std::function<void()>& activate)
{
    // Running from the first time the requests are taken (the main dialog's loop runs), not from when the socket was
    // made: its first paint may take longer than another start waits for an answer.
    if (held_ && !runningRecorded_) {
        Record(InstanceState::Running);
        runningRecorded_ = true;
    }
    if (listenFd_ < 0) {
        return 0;
    }
    int count = 0;
    for (;;) {
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        ++count;
        if (activate) {
            activate();
        }
        (void)::send(client, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
        CloseDescriptor(client);
    }
    return count;
}

std::string DefaultInstanceFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        return runtime;
    }
    // A folder of this user's own in the shared temporary folder, so other users' copies do not count.
    std::string folder = "/tmp/helmward-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return "/tmp";
    }
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return "/tmp";
    }
    return folder;
}

}  // namespace Velkor
