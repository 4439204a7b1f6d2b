#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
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

// The socket's address: its path where that fits, else its name in the folder reached through the folder's
// descriptor, which is short whatever the folder's path; false when neither fits (no descriptor).
bool SocketAddress(const std::string& path, int folderFd, const std::string& name, sockaddr_un& address)
{
    return FillSocketAddress(path, address) ||
           (folderFd >= 0 && FillSocketAddress("/proc/self/fd/" + std::to_string(folderFd) + "/" + name, address));
}

// "0777", "1777": the permission bits in octal.
std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string OtherUserText(uid_t uid)
{
    return "belongs to another user (uid " + std::to_string(uid) + ")";
}

// The path without its trailing separators ("/" stays), through which a link at its place would be followed.
std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The name in the folder (a path without a trailing separator, "/" the root); the name alone where the folder is
// empty.
std::string InFolder(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder == "/" ? "/" + name : folder + "/" + name;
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
    : FileInstanceLock(std::vector<InstanceFolder>{InstanceFolder(folder)}, name)
{
}

FileInstanceLock::FileInstanceLock(const std::vector<InstanceFolder>& folders, const std::string& name)
    : folders_(folders), lockName_(name + ".lock"), socketName_(name + ".sock")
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
    folderIndex_ = index;
    folderPath_ = WithoutTrailingSeparators(folders_[index].path);
    lockPath_ = InFolder(folderPath_, lockName_);
    socketPath_ = InFolder(folderPath_, socketName_);
}

void FileInstanceLock::Note(const std::string& path, InstanceLockProblem::Kind kind, std::string reason)
{
    problems_.push_back({path, kind, std::move(reason)});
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
    return TakeFrom(0);
}

InstanceLockResult FileInstanceLock::TakeFrom(size_t first)
{
    InstanceLockResult result = InstanceLockResult::Failed;
    for (size_t index = first; index < folders_.size() && result == InstanceLockResult::Failed; ++index) {
        UseFolder(index);
        result = CreateIn();
    }
    for (int& fd : passedOver_) {
        CloseDescriptor(fd);
    }
    passedOver_.clear();
    return result;
}

bool FileInstanceLock::MakeFolders()
{
    // The folders to make, the outermost first: the last `make` steps of the path.
    std::vector<std::string> steps;
    std::string step = folderPath_;
    for (int level = 0; level < folders_[folderIndex_].make && step.size() > 1; ++level) {
        steps.insert(steps.begin(), step);
        const size_t slash = step.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            break;
        }
        step.resize(slash);
    }
    for (const std::string& folder : steps) {
        if (::mkdir(folder.c_str(), 0700) == 0) {
            // Whatever the process's mask of permissions: only this user may pass or write.
            (void)::chmod(folder.c_str(), 0700);
        } else if (errno != EEXIST) {
            Note(folder, InstanceLockProblem::Kind::CannotUse, std::string("cannot be made: ") + std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool FileInstanceLock::OpenFolder()
{
    // Opened without following a link at its place; judged by what was opened, which is what the lock file and the
    // socket are then made in.
    const auto open = [this] { return ::open(folderPath_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); };
    folderFd_ = open();
    if (folderFd_ < 0 && errno == ENOENT && folders_[folderIndex_].make > 0) {
        if (!MakeFolders()) {
            return false;
        }
        folderFd_ = open();
    }
    if (folderFd_ < 0) {
        const int error = errno;
        if (error == ENOENT) {
            Note(folderPath_, InstanceLockProblem::Kind::FolderMissing,
                 "is not there (" + std::string(std::strerror(error)) + ")");
        } else {
            Note(folderPath_, InstanceLockProblem::Kind::CannotUse,
                 std::string("cannot be opened: ") + std::strerror(error));
        }
        return false;
    }
    struct stat info;
    if (::fstat(folderFd_, &info) != 0) {
        Note(folderPath_, InstanceLockProblem::Kind::CannotUse,
             std::string("cannot be examined: ") + std::strerror(errno));
    } else if (info.st_uid != ::geteuid()) {
        // Whatever it is (a folder, a file, a link, a socket): another user put it there, or a run as another user.
        Note(folderPath_, InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid));
    } else if (S_ISLNK(info.st_mode)) {
        Note(folderPath_, InstanceLockProblem::Kind::Link, "is a symbolic link");
    } else if (!S_ISDIR(info.st_mode)) {
        Note(folderPath_, InstanceLockProblem::Kind::NotAFolder, "is not a folder");
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Note(folderPath_, InstanceLockProblem::Kind::OpenToOthers,
             "can be written by other users (mode " + ModeText(info.st_mode) + ")");
    } else {
        return true;
    }
    CloseDescriptor(folderFd_);
    return false;
}

InstanceLockResult FileInstanceLock::CreateIn()
{
    const auto fail = [&](InstanceLockProblem::Kind kind, std::string reason) {
        CloseDescriptor(lockFd_);
        CloseDescriptor(folderFd_);
        Note(lockPath_, kind, std::move(reason));
        return InstanceLockResult::Failed;
    };
    if (!OpenFolder()) {
        return InstanceLockResult::Failed;
    }
    lockFd_ = ::openat(folderFd_, lockName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (lockFd_ < 0) {
        const int error = errno;
        struct stat info;
        if (error == ELOOP) {
            return fail(InstanceLockProblem::Kind::Link, "is a symbolic link");
        }
        if (::fstatat(folderFd_, lockName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid != ::geteuid()) {
            return fail(InstanceLockProblem::Kind::OtherUsersFile,
                        OtherUserText(info.st_uid) + ": " + std::strerror(error));
        }
        return fail(InstanceLockProblem::Kind::CannotUse, std::string("cannot be opened: ") + std::strerror(error));
    }
    // Only a plain file of this user's: not one another user put there, nor a pipe or a device.
    struct stat info;
    if (::fstat(lockFd_, &info) != 0) {
        return fail(InstanceLockProblem::Kind::CannotUse, std::string("cannot be examined: ") + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(InstanceLockProblem::Kind::NotPlainFile, "is not a plain file");
    }
    if (info.st_uid != ::geteuid()) {
        return fail(InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid));
    }
    if (TryLock()) {
        // A lock that no request can reach would keep every other start from running and from bringing this copy
        // to the front: the folder cannot hold it.
        if (MakeSocket()) {
            return InstanceLockResult::Owned;
        }
        PassOver();
        return InstanceLockResult::Failed;
    }
    if (errno == EWOULDBLOCK) {
        return InstanceLockResult::AlreadyHeld;
    }
    return fail(InstanceLockProblem::Kind::CannotUse, std::string("cannot be locked: ") + std::strerror(errno));
}

bool FileInstanceLock::MakeSocket()
{
    struct stat info;
    if (::fstatat(folderFd_, socketName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Nothing of another user's is removed, also by root; nor anything of this user's but a socket.
        if (info.st_uid != ::geteuid()) {
            Note(socketPath_, InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid));
            return false;
        }
        if (!S_ISSOCK(info.st_mode)) {
            Note(socketPath_, InstanceLockProblem::Kind::NotASocket, "is not a socket");
            return false;
        }
        // A socket left by a copy that ended without cleaning up; only the lock holder gets here.
        (void)::unlinkat(folderFd_, socketName_.c_str(), 0);
    }
    sockaddr_un address;
    if (!SocketAddress(socketPath_, folderFd_, socketName_, address)) {
        Note(socketPath_, InstanceLockProblem::Kind::CannotUse, "cannot be made: its path is too long");
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Note(socketPath_, InstanceLockProblem::Kind::CannotUse, std::string("cannot be made: ") + std::strerror(errno));
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        Note(socketPath_, InstanceLockProblem::Kind::CannotUse, std::string("cannot be made: ") + std::strerror(error));
        return false;
    }
    socketFd_ = fd;
    return true;
}

void FileInstanceLock::PassOver()
{
    (void)::ftruncate(lockFd_, 0);
    passedOver_.push_back(lockFd_);
    lockFd_ = -1;
    CloseDescriptor(folderFd_);
    held_ = false;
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
            if (MakeSocket()) {
                return InstanceWaitResult::Acquired;
            }
            // Its folder cannot hold this process's lock: the next one is tried, as Create would.
            PassOver();
            const InstanceLockResult next = TakeFrom(folderIndex_ + 1);
            return next == InstanceLockResult::Owned         ? InstanceWaitResult::Acquired
                   : next == InstanceLockResult::AlreadyHeld ? InstanceWaitResult::TimedOut
                                                             : InstanceWaitResult::Unusable;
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
    if (!SocketAddress(socketPath_, folderFd_, socketName_, address)) {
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
    if (socketFd_ >= 0) {
        CloseDescriptor(socketFd_);
        (void)::unlinkat(folderFd_, socketName_.c_str(), 0);
    }
    // The record goes first, while the lock is still held. Closing the descriptor lets go of the lock. The lock file
    // stays: removing it could let two copies lock two different files of the same name.
    if (held_) {
        (void)::ftruncate(lockFd_, 0);
    }
    CloseDescriptor(lockFd_);
    CloseDescriptor(folderFd_);
    held_ = false;
    listening_ = false;
    runningRecorded_ = false;
    askingAnnounced_ = false;
}

bool FileInstanceLock::Listen()
{
    if (!held_) {
        listenFailure_ = "this copy does not hold the lock";
        return false;
    }
    if (listening_) {
        return true;
    }
    // A held lock always has its socket: the folder could not hold the lock without it.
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
    case InstanceState::Asking: askingAnnounced_ = true; return Listen();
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

// $TMPDIR when set to an absolute path, else /tmp; without a trailing separator.
std::string TemporaryFolder()
{
    const char* named = std::getenv("TMPDIR");
    return WithoutTrailingSeparators(named != nullptr && named[0] == '/' ? named : "/tmp");
}

// $HOME when set to an absolute path, else the user database's home folder of this user; empty when neither.
std::string HomeFolder()
{
    const char* named = std::getenv("HOME");
    if (named != nullptr && named[0] == '/') {
        return WithoutTrailingSeparators(named);
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return WithoutTrailingSeparators(found->pw_dir);
    }
    return {};
}

// The machine's name as a file name: letters, digits, '.', '-' and '_' kept, anything else '_'; "localhost" when
// it has none.
std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0) {
        name[0] = '\0';
    }
    std::string text(name);
    for (char& c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        if (!kept) {
            c = '_';
        }
    }
    if (text.empty() || text == "." || text == "..") {
        text = "localhost";
    }
    return text;
}

}  // namespace

std::vector<InstanceFolder> InstanceFolders()
{
    std::vector<InstanceFolder> folders;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folders.emplace_back(runtime);
    }
    folders.emplace_back(InFolder(TemporaryFolder(), "helmward-" + std::to_string(::geteuid())), 1);
    const std::string home = HomeFolder();
    if (!home.empty()) {
        folders.emplace_back(InFolder(home, ".cache/helmward-" + HostName()), 2);
    }
    return folders;
}

}  // namespace Velkor
