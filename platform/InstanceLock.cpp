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
// How long a process that has taken the lock waits for one that took it in another folder at the same moment, whose
// lock file comes after its own, to let go or to record itself (it finds this process's lock and lets go at once);
// one that records nothing for so long is an earlier copy of the program, held to be running.
constexpr auto kSettleWait = std::chrono::milliseconds(500);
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

std::string SystemWords(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// Why a folder could not be opened.
InstanceLockProblem FolderNotOpened(const std::string& path, int error)
{
    if (error == ENOENT) {
        return {path, InstanceLockProblem::Kind::FolderMissing,
                "is not there (" + std::string(std::strerror(error)) + ")"};
    }
    return {path, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be opened", error)};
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

// The descriptor, closed; always -1 (a failure's result).
int Closed(int fd)
{
    CloseDescriptor(fd);
    return -1;
}

// Judges what the descriptor (opened without following a link) reaches: a real folder of this user's own, and where
// it is the folder the lock is taken in, one that no other user may write (another user could remove the held lock
// file or put a file where the socket goes). False with the problem.
bool JudgeFolder(int fd, const std::string& path, bool lockFolder, InstanceLockProblem& problem)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        problem = {path, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be examined", errno)};
    } else if (info.st_uid != ::geteuid()) {
        // Whatever it is (a folder, a file, a link, a socket): another user put it there, or a run as another user.
        problem = {path, InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid)};
    } else if (S_ISLNK(info.st_mode)) {
        problem = {path, InstanceLockProblem::Kind::Link, "is a symbolic link"};
    } else if (!S_ISDIR(info.st_mode)) {
        problem = {path, InstanceLockProblem::Kind::NotAFolder, "is not a folder"};
    } else if (lockFolder && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = {path, InstanceLockProblem::Kind::OpenToOthers,
                   "can be written by other users (mode " + ModeText(info.st_mode) + ")"};
    } else {
        return true;
    }
    return false;
}

// Whatever the process's mask of permissions: only this user may pass or write. Set through the folder's descriptor,
// so that nothing swapped in at its name since it was made is changed.
void MakePrivate(int folderFd)
{
    int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fchmod(fd, 0700);
        CloseDescriptor(fd);
    }
}

// The folder above the folders a place may make ("." where a relative path has no more), and their names, the
// outermost first.
struct MadeFolders {
    std::string base;
    std::vector<std::string> names;
};

MadeFolders SplitMadeFolders(const std::string& path, int levels)
{
    MadeFolders split;
    std::string rest = path;
    for (int level = 0; level < levels && !rest.empty() && rest != "/"; ++level) {
        const size_t slash = rest.find_last_of('/');
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        split.names.insert(split.names.begin(), rest.substr(start));
        rest.resize(slash == std::string::npos ? 0 : std::max<size_t>(slash, 1));
    }
    split.base = rest.empty() ? std::string(".") : rest;
    return split;
}

// Opens the folder the lock may be taken in, without following a link at its place, and judges it (JudgeFolder):
// its descriptor (O_PATH), or -1 with the problem. Where its last `levels` folders may be made, they are reached one
// by one through the descriptor of the folder above, none of them a link, each a folder of this user's own, below a
// folder of this user's own or the system's shared temporary folder (root's, with the sticky bit: no other user can
// remove or replace what is made in it); with `makeMissing` those that are missing are made there, mode 0700, else
// nothing is made. Nothing is ever made in a folder of another user's, also by root.
int OpenPlace(const std::string& path, int levels, bool makeMissing, InstanceLockProblem& problem)
{
    constexpr int kFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    if (levels <= 0) {
        const int fd = ::open(path.c_str(), kFlags);
        if (fd < 0) {
            problem = FolderNotOpened(path, errno);
            return -1;
        }
        return JudgeFolder(fd, path, true, problem) ? fd : Closed(fd);
    }
    const MadeFolders split = SplitMadeFolders(path, levels);
    // The base as the environment or the user database names it (a link to it followed): its owner decides.
    int fd = ::open(split.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        problem = error == ENOTDIR
                      ? InstanceLockProblem{split.base, InstanceLockProblem::Kind::NotAFolder, "is not a folder"}
                      : FolderNotOpened(split.base, error);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        problem = {split.base, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be examined", errno)};
        return Closed(fd);
    }
    if (info.st_uid != ::geteuid() && !(info.st_uid == 0 && (info.st_mode & S_ISVTX) != 0)) {
        problem = {split.base, InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid)};
        return Closed(fd);
    }
    // The path of the folder reached ("" for a base of ".").
    std::string at = split.base == "." ? std::string() : split.base;
    for (const std::string& name : split.names) {
        at = InFolder(at, name);
        int parent = fd;
        fd = ::openat(parent, name.c_str(), kFlags);
        bool made = false;
        if (fd < 0 && errno == ENOENT && makeMissing) {
            if (::mkdirat(parent, name.c_str(), 0700) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                problem = {at, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be made", errno)};
                return Closed(parent);
            }
            fd = ::openat(parent, name.c_str(), kFlags);
        }
        const int error = errno;
        CloseDescriptor(parent);
        if (fd < 0) {
            problem = FolderNotOpened(at, error);
            return -1;
        }
        if (!JudgeFolder(fd, at, false, problem)) {
            return Closed(fd);
        }
        if (made) {
            MakePrivate(fd);
        }
    }
    // The folder the lock is taken in (the base where no folder lies below it), judged as such: one made is private by
    // now.
    return JudgeFolder(fd, at.empty() ? split.base : at, true, problem) ? fd : Closed(fd);
}

// Opens the lock file in the folder without following a link (made, mode 0600, when `create`), used only when it is
// a plain file of this user's own: not one another user put there, nor a pipe or a device. Its descriptor, or -1
// with the problem.
int OpenLockFile(int folderFd, const std::string& name, const std::string& path, bool create,
                 InstanceLockProblem& problem)
{
    const int fd =
        ::openat(folderFd, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
    struct stat info;
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            problem = {path, InstanceLockProblem::Kind::Link, "is a symbolic link"};
        } else if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid != ::geteuid()) {
            problem = {path, InstanceLockProblem::Kind::OtherUsersFile,
                       OtherUserText(info.st_uid) + ": " + std::strerror(error)};
        } else {
            problem = {path, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be opened", error)};
        }
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        problem = {path, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be examined", errno)};
    } else if (!S_ISREG(info.st_mode)) {
        problem = {path, InstanceLockProblem::Kind::NotPlainFile, "is not a plain file"};
    } else if (info.st_uid != ::geteuid()) {
        problem = {path, InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid)};
    } else {
        return fd;
    }
    return Closed(fd);
}

// A file as the system tells it apart from every other: its device and file number (no file when the descriptor
// cannot be examined).
std::pair<dev_t, ino_t> FileKey(int fd)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        return {0, 0};
    }
    return {info.st_dev, info.st_ino};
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

// What the holder of the lock file recorded of itself (Unknown where nothing usable is there).
InstanceHolder ReadRecord(int fd)
{
    // One byte more than the longest record, so that a longer content is not taken for one.
    char text[kRecordSize + kMaxReasonBytes + 2];
    const ssize_t length = ::pread(fd, text, sizeof(text), 0);
    if (length <= 0) {
        return {};
    }
    return ParseRecord(std::string_view(text, static_cast<size_t>(length)));
}

// What a look at another folder's lock file finds: nobody holding it, a holder, or a file nobody can lock.
enum class OtherLock { Free, Held, Unlockable };

// Looks whether another process holds the lock file, taking it shared and letting go at once. A holder that has
// recorded nothing, whose lock file comes after this process's (`mayLetGo`), may be a start that took the lock there
// this moment and, looking for holders as this process does, lets go as soon as it finds this one's: it is waited
// for until it lets go or records itself, at most kSettleWait and until `givenUp` answers true.
OtherLock LookAtOtherLock(int fd, bool mayLetGo, const std::function<bool()>& givenUp)
{
    const auto deadline = std::chrono::steady_clock::now() + kSettleWait;
    for (;;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            (void)::flock(fd, LOCK_UN);
            return OtherLock::Free;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return OtherLock::Unlockable;
        }
        if (!mayLetGo || ReadRecord(fd).state != InstanceState::Unknown ||
            std::chrono::steady_clock::now() >= deadline || givenUp()) {
            return OtherLock::Held;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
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
    for (InstanceFolder& folder : folders_) {
        folder.path = WithoutTrailingSeparators(folder.path);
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
    lockPath_ = InFolder(folders_[index].path, lockName_);
    socketPath_ = InFolder(folders_[index].path, socketName_);
}

void FileInstanceLock::Note(const std::string& path, InstanceLockProblem::Kind kind, std::string reason)
{
    problems_.push_back({path, kind, std::move(reason)});
}

bool FileInstanceLock::TryLock()
{
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        (void)::ftruncate(lockFd_, 0);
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
    checked_.clear();
    return TakeFrom(0);
}

InstanceLockResult FileInstanceLock::TakeFrom(size_t first)
{
    InstanceLockResult result = InstanceLockResult::Failed;
    for (size_t index = first; index < folders_.size() && result == InstanceLockResult::Failed; ++index) {
        UseFolder(index);
        result = CreateIn();
    }
    if (result == InstanceLockResult::Owned) {
        result = Settle();
    }
    for (int& fd : passedOver_) {
        CloseDescriptor(fd);
    }
    passedOver_.clear();
    return result;
}

InstanceLockResult FileInstanceLock::Settle()
{
    checked_.clear();
    // This process's own lock files: the one taken, and those of the folders passed over that it still holds.
    std::vector<std::pair<dev_t, ino_t>> own{FileKey(lockFd_)};
    for (const int fd : passedOver_) {
        own.push_back(FileKey(fd));
    }
    for (size_t index = 0; index < folders_.size(); ++index) {
        if (index == folderIndex_) {
            continue;
        }
        // Judged as for taking the lock there, with nothing made: a folder or a lock file that could not hold a lock
        // of this user's cannot hold another copy's either.
        int folderFd = -1;
        InstanceLockProblem unused;
        int fd = OpenLockIn(index, false, folderFd, unused);
        const std::pair<dev_t, ino_t> key = FileKey(fd);
        if (fd >= 0 && std::find(own.begin(), own.end(), key) == own.end()) {
            const OtherLock found = LookAtOtherLock(fd, own.front() < key, [this] { return GivenUp(); });
            if (found == OtherLock::Held) {
                // Another copy holds the lock there: this process lets go of its own and waits for that one.
                Close();
                UseFolder(index);
                folderFd_ = folderFd;
                lockFd_ = fd;
                return InstanceLockResult::AlreadyHeld;
            }
            if (found == OtherLock::Free) {
                checked_.push_back(InFolder(folders_[index].path, lockName_));
            }
        }
        CloseDescriptor(fd);
        CloseDescriptor(folderFd);
    }
    Record(InstanceState::Starting);
    return InstanceLockResult::Owned;
}

int FileInstanceLock::OpenLockIn(size_t index, bool create, int& folderFd, InstanceLockProblem& problem) const
{
    const InstanceFolder& folder = folders_[index];
    folderFd = OpenPlace(folder.path, folder.make, create, problem);
    const int fd = folderFd < 0 ? -1
                                : OpenLockFile(folderFd, lockName_, InFolder(folder.path, lockName_), create, problem);
    if (fd < 0) {
        CloseDescriptor(folderFd);
    }
    return fd;
}

InstanceLockResult FileInstanceLock::CreateIn()
{
    InstanceLockProblem problem;
    lockFd_ = OpenLockIn(folderIndex_, true, folderFd_, problem);
    if (lockFd_ < 0) {
        problems_.push_back(std::move(problem));
        return InstanceLockResult::Failed;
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
    const int error = errno;
    CloseDescriptor(lockFd_);
    CloseDescriptor(folderFd_);
    Note(lockPath_, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be locked", error));
    return InstanceLockResult::Failed;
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
            if (!MakeSocket()) {
                // Its folder cannot hold this process's lock: the next one is tried, as Create would.
                PassOver();
                const InstanceLockResult next = TakeFrom(folderIndex_ + 1);
                return next == InstanceLockResult::Owned         ? InstanceWaitResult::Acquired
                       : next == InstanceLockResult::AlreadyHeld ? InstanceWaitResult::TimedOut
                                                                 : InstanceWaitResult::Unusable;
            }
            if (Settle() == InstanceLockResult::Owned) {
                return InstanceWaitResult::Acquired;
            }
            // Another copy holds the lock in another folder: the wait goes on for that one.
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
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
    return ReadRecord(lockFd_);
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

// $HOME when set to an absolute path, without a trailing separator; else empty.
std::string HomeFromEnvironment()
{
    const char* named = std::getenv("HOME");
    return named != nullptr && named[0] == '/' ? WithoutTrailingSeparators(named) : std::string();
}

// Whether the path names a folder (a link to one followed) of this user's own.
bool IsOwnFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// The user database's home folder of this user, when it is an absolute path; else empty.
std::string DatabaseHome()
{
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
    const std::string inHome = ".cache/helmward-" + HostName();
    const std::string home = HomeFromEnvironment();
    if (!home.empty()) {
        folders.emplace_back(InFolder(home, inHome), 2);
    }
    if (home.empty() || !IsOwnFolder(home)) {
        const std::string database = DatabaseHome();
        if (!database.empty() && database != home) {
            folders.emplace_back(InFolder(database, inHome), 2);
        }
    }
    return folders;
}

}  // namespace Velkor
