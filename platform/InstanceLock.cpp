#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Velkor {

namespace {

// How often Wait looks at the lock again.
constexpr auto kWaitStep = std::chrono::milliseconds(5);
// How often a wait looks whether it is given up, at most, and how soon a request whose holder's queue was full is
// made again.
constexpr int kGiveUpStepMs = 50;
// The holder's record in the lock file: "<pid> <state>", blanks, a line end, always this many bytes, so that each
// record replaces the last one whole. A failed start's record adds its reason and a line end.
constexpr size_t kRecordSize = 32;
// The longest reason a record holds, bytes.
constexpr size_t kMaxReasonBytes = 2048;
constexpr std::string_view kStartingWord = "starting";
constexpr std::string_view kRunningWord = "running";
constexpr std::string_view kAskingWord = "asking";
constexpr std::string_view kFailedWord = "failed";
// How many requests the holder's socket keeps queued before it takes them.
constexpr int kRequestQueue = 16;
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

std::string_view StateWord(InstanceState state)
{
    switch (state) {
    case InstanceState::Running: return kRunningWord;
    case InstanceState::Asking: return kAskingWord;
    case InstanceState::Failed: return kFailedWord;
    default: return kStartingWord;
    }
}

// The reason on one line, at most kMaxReasonBytes, cut between characters; never empty.
std::string ReasonLine(const std::string& reason)
{
    std::string line = reason.empty() ? std::string("the start failed") : reason;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    if (line.size() > kMaxReasonBytes) {
        size_t cut = kMaxReasonBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        line.resize(cut);
    }
    return line;
}

// The record's text, or Unknown for anything else. The process must still exist: a record left by a copy that
// crashed names a process that has gone. A failed start's record must end with its reason's line end: without it the
// record is still being written.
InstanceHolder ParseRecord(std::string_view text)
{
    InstanceHolder holder;
    if (text.size() < kRecordSize || text[kRecordSize - 1] != '\n') {
        return holder;
    }
    std::string_view tail = text.substr(kRecordSize);
    text = text.substr(0, kRecordSize - 1);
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
    InstanceState state = InstanceState::Unknown;
    for (const InstanceState known :
         {InstanceState::Starting, InstanceState::Running, InstanceState::Asking, InstanceState::Failed}) {
        if (word == StateWord(known)) {
            state = known;
        }
    }
    if (state == InstanceState::Failed) {
        if (tail.size() < 2 || tail.back() != '\n' || tail.find('\n') != tail.size() - 1) {
            return holder;
        }
        tail.remove_suffix(1);
    } else if (!tail.empty()) {
        return holder;
    }
    if (state == InstanceState::Unknown || pid <= 0 || pid > INT32_MAX || ::kill(static_cast<pid_t>(pid), 0) != 0) {
        return holder;
    }
    holder.state = state;
    holder.pid = static_cast<int32_t>(pid);
    if (state == InstanceState::Failed) {
        holder.reason = std::string(tail);
    }
    return holder;
}

// Whether the connected socket's other end is a process of this user's.
bool PeerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

// Milliseconds left until the deadline, rounded up (a wait of them reaches it), at least 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

FileInstanceLock::FileInstanceLock(const std::string& folder, const std::string& name)
    : FileInstanceLock(std::vector<std::string>{folder}, name)
{
}

FileInstanceLock::FileInstanceLock(const std::vector<std::string>& folders, const std::string& name)
    : folders_(folders), name_(name)
{
    if (folders_.empty()) {
        folders_.emplace_back();
    }
    UseFolder(0);
}

FileInstanceLock::~FileInstanceLock()
{
    Close();
}

void FileInstanceLock::UseFolder(size_t index)
{
    std::string base = folders_[index];
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    lockPath_ = base + name_ + ".lock";
    socketPath_ = base + name_ + ".sock";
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

void FileInstanceLock::Record(InstanceState state, const std::string& reason)
{
    char header[kRecordSize + 1];
    std::snprintf(header, sizeof(header), "%-*s\n", static_cast<int>(kRecordSize - 1),
                  (std::to_string(::getpid()) + " " + std::string(StateWord(state))).c_str());
    std::string record(header, kRecordSize);
    if (state == InstanceState::Failed) {
        record += ReasonLine(reason) + "\n";
    }
    // One write of the whole record; then anything longer that was there is cut off. A record that cannot be written
    // leaves this copy unknown to the others, who then ask it as they would an earlier copy.
    if (::pwrite(lockFd_, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size())) {
        (void)::ftruncate(lockFd_, static_cast<off_t>(record.size()));
    }
}

InstanceLockResult FileInstanceLock::Create()
{
    Close();
    problems_.clear();
    for (size_t index = 0; index < folders_.size(); ++index) {
        UseFolder(index);
        const InstanceLockResult result = CreateIn(index);
        if (result != InstanceLockResult::Failed) {
            return result;
        }
    }
    return InstanceLockResult::Failed;
}

InstanceLockResult FileInstanceLock::CreateIn(size_t index)
{
    const auto fail = [&](InstanceLockProblem::Kind kind, std::string reason) {
        CloseDescriptor(lockFd_);
        problems_.push_back({lockPath_, kind, std::move(reason)});
        return InstanceLockResult::Failed;
    };
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (lockFd_ < 0) {
        const int error = errno;
        struct stat info;
        if (error == ELOOP) {
            return fail(InstanceLockProblem::Kind::Link, "is a symbolic link");
        }
        if (error == ENOENT && ::stat(folders_[index].c_str(), &info) != 0) {
            return fail(InstanceLockProblem::Kind::FolderMissing,
                        "cannot be made: its folder is not there (" + std::string(std::strerror(error)) + ")");
        }
        if (::lstat(lockPath_.c_str(), &info) == 0 && info.st_uid != ::geteuid()) {
            return fail(InstanceLockProblem::Kind::OtherUsersFile, "belongs to another user (uid " +
                                                                       std::to_string(info.st_uid) +
                                                                       "): " + std::strerror(error));
        }
        return fail(InstanceLockProblem::Kind::CannotUse, std::string("cannot be opened: ") + std::strerror(error));
    }
    // Only a plain file of this user's: not one another user put there (in a shared folder), nor a pipe or a device.
    struct stat info;
    if (::fstat(lockFd_, &info) != 0) {
        return fail(InstanceLockProblem::Kind::CannotUse, std::string("cannot be examined: ") + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(InstanceLockProblem::Kind::NotPlainFile, "is not a plain file");
    }
    if (info.st_uid != ::geteuid()) {
        return fail(InstanceLockProblem::Kind::OtherUsersFile,
                    "belongs to another user (uid " + std::to_string(info.st_uid) + ")");
    }
    if (TryLock()) {
        return InstanceLockResult::Owned;
    }
    if (errno == EWOULDBLOCK) {
        return InstanceLockResult::AlreadyHeld;
    }
    return fail(InstanceLockProblem::Kind::CannotUse, std::string("cannot be locked: ") + std::strerror(errno));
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
        if (std::chrono::steady_clock::now() >= deadline || GivenUp()) {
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
    // One byte more than the longest record, so that a longer content is not taken for one.
    char text[kRecordSize + kMaxReasonBytes + 2];
    const ssize_t length = ::pread(lockFd_, text, sizeof(text), 0);
    if (length <= 0) {
        return {};
    }
    return ParseRecord(std::string_view(text, static_cast<size_t>(length)));
}

ActivationAnswer FileInstanceLock::ActivateOther()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kActivationAnswerMs);
    sockaddr_un address;
    if (!FillSocketAddress(socketPath_, address)) {
        return ActivationAnswer::NotListening;
    }
    // A local connection is made or refused at once. A holder whose queue of requests is full (EAGAIN) may take them
    // within the time: the request is made again until it does. Nobody listening (a copy that is ending has closed
    // its socket) is an answer at once.
    int fd = -1;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return ActivationAnswer::NotListening;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            break;
        }
        const bool queueFull = errno == EAGAIN;
        CloseDescriptor(fd);
        if (!queueFull) {
            return ActivationAnswer::NotListening;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || GivenUp()) {
            return ActivationAnswer::QueueFull;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kGiveUpStepMs)));
    }
    if (!PeerIsThisUser(fd)) {
        CloseDescriptor(fd);
        return ActivationAnswer::NotListening;
    }
    // The holder answers every connection without reading it, and may have answered and closed it before the
    // request is written (the write then fails with EPIPE): its answer is read whether or not the request went.
    (void)::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    // The running copy answers once it has shown its window; a copy that takes the request and says nothing within
    // the time is not answering.
    char answer[8];
    size_t received = 0;
    while (received < kAnswer.size() && !GivenUp()) {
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
    askingAnnounced_ = false;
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
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, kRequestQueue) != 0) {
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
    askingAnnounced_ = false;
    return Serve(activate);
}

int FileInstanceLock::AnswerRequests(const std::function<void()>& activate)
{
    // Asking from the first time the question's loop takes the requests, which it answers from then on.
    if (held_ && askingAnnounced_) {
        Record(InstanceState::Asking);
        askingAnnounced_ = false;
    }
    return Serve(activate);
}

int FileInstanceLock::Serve(const std::function<void()>& activate)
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
        (void)::send(client, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
        CloseDescriptor(client);
    }
    return count;
}

bool FileInstanceLock::Announce(InstanceState state, const std::string& reason)
{
    if (!held_) {
        return false;
    }
    askingAnnounced_ = false;
    switch (state) {
    case InstanceState::Starting: Record(InstanceState::Starting); return true;
    case InstanceState::Asking:
        askingAnnounced_ = Listen();
        return askingAnnounced_;
    case InstanceState::Failed: {
        // Recorded at once, also without a socket: another start reads the reason and does not wait; its request
        // waits for the box's loop.
        const bool listening = Listen();
        Record(InstanceState::Failed, reason);
        return listening;
    }
    default: return false;
    }
}

namespace {

// $TMPDIR when set, else /tmp; without a trailing separator.
std::string TemporaryFolder()
{
    const char* named = std::getenv("TMPDIR");
    std::string folder = named != nullptr && named[0] == '/' ? named : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

std::string FallbackInstanceFolder()
{
    const std::string temporary = TemporaryFolder();
    // A folder of this user's own in the shared temporary folder, so other users' copies do not count.
    std::string folder = (temporary == "/" ? std::string() : temporary) + "/helmward-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return temporary;
    }
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return temporary;
    }
    return folder;
}

std::vector<std::string> InstanceFolders()
{
    std::vector<std::string> folders;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        folders.emplace_back(runtime);
    }
    folders.push_back(FallbackInstanceFolder());
    return folders;
}

}  // namespace Velkor
