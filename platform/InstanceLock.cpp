#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace Velkor {

namespace {

// How long a second copy waits for the running one to answer its activation request.
constexpr int kActivationAnswerMs = 2000;
// How often Wait looks at the lock again.
constexpr auto kWaitStep = std::chrono::milliseconds(5);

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
        return true;
    }
    return false;
}

InstanceLockResult FileInstanceLock::Create()
{
    Close();
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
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

bool FileInstanceLock::ActivateOther()
{
    sockaddr_un address;
    if (!FillSocketAddress(socketPath_, address)) {
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        CloseDescriptor(fd);
        return false;
    }
    static const char kRequest[] = "activate\n";
    (void)::send(fd, kRequest, sizeof(kRequest) - 1, MSG_NOSIGNAL);
    // The running copy answers once it has shown its window; the answer's content does not matter.
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, kActivationAnswerMs) > 0) {
        char answer[16];
        (void)::recv(fd, answer, sizeof(answer), 0);
    }
    CloseDescriptor(fd);
    return true;
}

void FileInstanceLock::Close()
{
    if (listenFd_ >= 0) {
        CloseDescriptor(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    // Closing the descriptor lets go of the lock. The lock file stays: removing it could let two copies lock two
    // different files of the same name.
    CloseDescriptor(lockFd_);
    held_ = false;
}

bool FileInstanceLock::Listen()
{
    if (!held_) {
        return false;
    }
    if (listenFd_ >= 0) {
        return true;
    }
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
        static const char kAnswer[] = "ok\n";
        (void)::send(client, kAnswer, sizeof(kAnswer) - 1, MSG_NOSIGNAL);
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
