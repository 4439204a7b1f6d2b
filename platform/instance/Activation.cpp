// The activation request and its answer on the socket: the second start's side (ActivateOther) and the holder's
// (Listen, TakeActivationRequests, AnswerRequests).
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/instance/Common.h"
#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/LockFile.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

// How often a wait looks whether it is given up, at most, and how soon a request whose holder's queue was full is
// made again.
constexpr int kGiveUpStepMs = 50;

// How many requests the holder's socket keeps queued before it takes them.
constexpr int kRequestQueue = 16;

// The activation request and its answer.
constexpr std::string_view kRequest = "activate\n";

constexpr std::string_view kAnswer = "ok\n";

// A connection that only looks who listens, closed at once.
constexpr std::string_view kLook = "look\n";

// How long the holder waits for a new connection's first bytes, to tell a look from a request: the one who looks may
// be taken before its word has come (it connects, then writes). One that says nothing within it is a request.
constexpr auto kFirstWordsWait = std::chrono::milliseconds(200);

// How often the holder looks again while a connection has said part of the look's word only.
constexpr auto kFirstWordsStep = std::chrono::milliseconds(2);

// Whether the connected socket's other end is a process of this user's, and the process given (any where 0).
bool PeerIsThisUser(int fd, int32_t pid)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid() &&
           (pid == 0 || credentials.pid == pid);
}

// The address of a socket recorded by its path: the path, or, where that is too long for an address, the socket in
// its folder reached through a descriptor of this process's (`folder`, to be closed once the address is used; -1
// where none was opened). False where it cannot be reached so, `folder` -2 where the folder may not be entered.
bool RecordedSocketAddress(const std::string& path, sockaddr_un& address, int& folder)
{
    folder = -1;
    if (FillSocketAddress(path, address)) {
        return true;
    }
    const size_t slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    folder = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        folder = errno == EACCES ? -2 : -1;
        return false;
    }
    if (!SocketAddress({}, folder, slash == std::string::npos ? path : path.substr(slash + 1), address)) {
        CloseDescriptor(folder);
        return false;
    }
    return true;
}

// Asks the copy at the socket's address to show itself (the process given, any of this user's where 0), within
// kActivationAnswerMs, ending early as soon as `givenUp` answers true.
ActivationAnswer Ask(const sockaddr_un& address, int32_t pid, const std::function<bool()>& givenUp)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kActivationAnswerMs);
    // A local connection is made or refused at once. A holder whose queue of requests is full (EAGAIN) may take them
    // within the time: the request is made again until it does. Nobody listening (a copy that is ending has closed
    // its socket) is an answer at once, and so is a socket this process may not reach.
    int fd = -1;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return ActivationAnswer::NotListening;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            break;
        }
        const int error = errno;
        CloseDescriptor(fd);
        if (error == EACCES || error == EPERM) {
            return ActivationAnswer::Unreachable;
        }
        if (error != EAGAIN) {
            return ActivationAnswer::NotListening;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || givenUp()) {
            return ActivationAnswer::QueueFull;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kGiveUpStepMs)));
    }
    if (!PeerIsThisUser(fd, pid)) {
        CloseDescriptor(fd);
        return ActivationAnswer::NotListening;
    }
    // The holder answers every connection but a look without reading it, and may have answered and closed it before
    // the request is written (the write then fails with EPIPE): its answer is read whether or not the request went.
    (void)::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    // The running copy answers once it has shown its window; a copy that takes the request and says nothing within
    // the time is not answering.
    char answer[8];
    size_t received = 0;
    while (received < kAnswer.size() && !givenUp()) {
        pollfd entry{fd, POLLIN, 0};
        const int left = MillisecondsLeft(deadline);
        const int ready = ::poll(&entry, 1, std::min(left, kGiveUpStepMs));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (ready == 0 && left <= kGiveUpStepMs)) {
            break;
        }
        if (ready == 0) {
            continue;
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
    return received >= 2 && std::string_view(answer, 2) == kAnswer.substr(0, 2) ? ActivationAnswer::Shown
                                                                                : ActivationAnswer::Silent;
}

// Whether the connection taken is a look: its first bytes, waited for within kFirstWordsWait, are the look's word.
// A connection that has said anything else, or has said nothing (or part of the word alone) when the wait ends, or
// has closed, is not.
bool IsLook(int client)
{
    const auto deadline = std::chrono::steady_clock::now() + kFirstWordsWait;
    for (;;) {
        char said[kLook.size()];
        const ssize_t got = ::recv(client, said, sizeof(said), MSG_PEEK);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0 || (got < 0 && errno != EAGAIN)) {
            return false;
        }
        const size_t length = got < 0 ? 0 : static_cast<size_t>(got);
        if (std::string_view(said, length) != kLook.substr(0, length)) {
            return false;
        }
        if (length == kLook.size()) {
            return true;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            return false;
        }
        if (length == 0) {
            // Nothing yet: woken by its first bytes (or its end).
            pollfd entry{client, POLLIN, 0};
            (void)::poll(&entry, 1, left);
        } else {
            // Part of the word: the rest comes in a moment.
            std::this_thread::sleep_for(std::min(std::chrono::milliseconds(left), kFirstWordsStep));
        }
    }
}

}  // namespace

namespace InstanceLockDetail {

bool SocketAnswersAs(const std::string& path, int32_t pid)
{
    sockaddr_un address;
    int folder = -1;
    if (pid <= 0 || path.empty() || !RecordedSocketAddress(path, address, folder)) {
        CloseDescriptor(folder);
        return false;
    }
    // A local connection is made or refused at once; the listener's credentials are those it had when it listened.
    // The look says what it is as soon as it is connected, so that the holder seldom has to wait for its word.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool answers = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (answers) {
        (void)::send(fd, kLook.data(), kLook.size(), MSG_NOSIGNAL);
        answers = PeerIsThisUser(fd, pid);
    }
    CloseDescriptor(fd);
    CloseDescriptor(folder);
    return answers;
}

}  // namespace InstanceLockDetail

ActivationAnswer FileInstanceLock::ActivateOther()
{
    const std::function<bool()> givenUp = [this] { return GivenUp(); };
    if (meetingWorking_) {
        int32_t askAs = 0;
        const InstanceHolder holder = WorkingHolder(&askAs);
        if (meetingWorking_) {
            if (holder.socket.empty()) {
                return ActivationAnswer::NotListening;
            }
            sockaddr_un address;
            int folder = -1;
            if (!RecordedSocketAddress(holder.socket, address, folder)) {
                return folder == -2 ? ActivationAnswer::Unreachable : ActivationAnswer::NotListening;
            }
            const ActivationAnswer answer = Ask(address, askAs, givenUp);
            CloseDescriptor(folder);
            return answer;
        }
    }
    sockaddr_un address;
    if (!SocketAddress(socketPath_, SocketFolder(), socketName_, address)) {
        return ActivationAnswer::NotListening;
    }
    return Ask(address, 0, givenUp);
}

bool FileInstanceLock::Listen()
{
    if (!held_ && !workingHeld_) {
        listenFailure_ = "this copy does not hold the lock";
        return false;
    }
    if (listening_) {
        return true;
    }
    // A held per-user lock always has its socket: the folder could not hold the lock without it. The working folder's
    // lock held alone has none where the working folder could not hold it either.
    if (socketFd_ < 0 || ::listen(socketFd_, kRequestQueue) != 0) {
        listenFailure_ = socketFd_ < 0 ? std::string("it has no socket") : std::string(std::strerror(errno));
        return false;
    }
    listenFailure_.clear();
    listening_ = true;
    return true;
}

int FileInstanceLock::TakeActivationRequests(const std::function<void()>& activate)
{
    // Running from the first time the requests are taken (the main dialog's loop runs), not from when the socket was
    // made: its first paint may take longer than another start waits for an answer.
    if ((held_ || workingHeld_) && !runningRecorded_) {
        Record(InstanceState::Running);
        runningRecorded_ = true;
    }
    askingAnnounced_ = false;
    return Serve(activate);
}

int FileInstanceLock::AnswerRequests(const std::function<void()>& activate)
{
    // Asking from the first time the question's loop takes the requests, which it answers from then on.
    if ((held_ || workingHeld_) && askingAnnounced_) {
        Record(InstanceState::Asking);
        askingAnnounced_ = false;
    }
    return Serve(activate);
}

int FileInstanceLock::Serve(const std::function<void()>& activate)
{
    if (!listening_) {
        return 0;
    }
    int count = 0;
    for (;;) {
        int client = ::accept4(socketFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Another start's look at who listens here (whether this copy runs on its machine) is no request: nothing is
        // shown for it. Anything else is one, also a connection that says nothing within the wait.
        if (IsLook(client)) {
            CloseDescriptor(client);
            continue;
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

}  // namespace Velkor
