#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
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
// The longest record of the working folder's lock that is read, bytes: its first line, the user, the host, two paths
// and a reason.
constexpr size_t kMaxWorkingRecordBytes = 16384;
// The words that begin the lines of the working folder's record after its first.
constexpr std::string_view kUserWord = "user";
constexpr std::string_view kHostWord = "host";
constexpr std::string_view kLockWord = "lock";
constexpr std::string_view kSocketWord = "socket";
constexpr std::string_view kReasonWord = "reason";
constexpr std::string_view kEndWord = "end";
// How many lines of the system's list of file locks are read at most.
constexpr int kMaxLockListLines = 100000;
// How long the system's list of local sockets is waited for, in all, and how much of it is read at most (a machine
// with more bound sockets than that cannot tell whether a socket file is left).
constexpr int kSocketListWaitMs = 1000;
constexpr size_t kMaxSocketListBytes = size_t{64} << 20;
constexpr int kMaxSocketListLines = 1000000;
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

// A whole number of digits alone, at most 10 of them; false for anything else.
bool ParseNumber(std::string_view text, int64_t& number)
{
    if (text.empty() || text.size() > 10) {
        return false;
    }
    number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    return true;
}

// The first kRecordSize bytes of a record, "<pid> <state>", blanks and a line end: its process and state; false for
// anything else.
bool ParseRecordHead(std::string_view text, int32_t& pid, InstanceState& state)
{
    if (text.size() < kRecordSize || text[kRecordSize - 1] != '\n') {
        return false;
    }
    text = text.substr(0, kRecordSize - 1);
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    const size_t space = text.find(' ');
    int64_t number = 0;
    if (space == std::string_view::npos || !ParseNumber(text.substr(0, space), number) || number <= 0 ||
        number > INT32_MAX) {
        return false;
    }
    const std::string_view word = text.substr(space + 1);
    state = InstanceState::Unknown;
    for (const InstanceState known :
         {InstanceState::Starting, InstanceState::Running, InstanceState::Asking, InstanceState::Failed}) {
        if (word == StateWord(known)) {
            state = known;
        }
    }
    pid = static_cast<int32_t>(number);
    return state != InstanceState::Unknown;
}

// Whether the process exists on this machine (one of another user's too).
bool ProcessExists(int32_t pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The record's text, or Unknown for anything else. The process must still exist: a record left by a copy that
// crashed names a process that has gone. A failed start's record must end with its reason's line end: without it the
// record is still being written.
InstanceHolder ParseRecord(std::string_view text)
{
    InstanceHolder holder;
    int32_t pid = 0;
    InstanceState state = InstanceState::Unknown;
    if (!ParseRecordHead(text, pid, state)) {
        return holder;
    }
    std::string_view tail = text.substr(kRecordSize);
    if (state == InstanceState::Failed) {
        if (tail.size() < 2 || tail.back() != '\n' || tail.find('\n') != tail.size() - 1) {
            return holder;
        }
        tail.remove_suffix(1);
    } else if (!tail.empty()) {
        return holder;
    }
    if (!ProcessExists(pid)) {
        return holder;
    }
    holder.state = state;
    holder.pid = pid;
    if (state == InstanceState::Failed) {
        holder.reason = std::string(tail);
    }
    return holder;
}

// What the holder of the working folder's lock recorded: the per-user record's first line, then a line of a word and
// a value for each of its user ("user <uid> <name>"), its machine ("host <name>"), its per-user lock file where it
// holds one ("lock <path>"), its socket ("socket <path>"; "socket" alone where it has none, no such line while it is
// not yet made) and a failed start's reason ("reason <line>"), and "end". Lines of other words are passed over.
struct WorkingRecord {
    int32_t pid = 0;
    InstanceState state = InstanceState::Unknown;
    uid_t uid = 0;
    std::string user;
    std::string host;
    std::optional<std::string> socket;
    std::string reason;
};

// The record's text; nothing for a record that is not whole (no "end", no user or host, a failed start's without its
// reason) or not of this form. Whatever follows "end" is left: a longer record's end, not yet cut off.
std::optional<WorkingRecord> ParseWorkingRecord(std::string_view text)
{
    WorkingRecord record;
    if (!ParseRecordHead(text, record.pid, record.state)) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(kRecordSize);
    bool user = false;
    bool reason = false;
    for (;;) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const size_t space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        const std::string_view value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (word == kEndWord) {
            break;
        }
        if (word == kUserWord) {
            const size_t blank = value.find(' ');
            int64_t uid = 0;
            user = ParseNumber(value.substr(0, blank), uid);
            record.uid = static_cast<uid_t>(uid);
            record.user = blank == std::string_view::npos ? std::string() : std::string(value.substr(blank + 1));
        } else if (word == kHostWord) {
            record.host = std::string(value);
        } else if (word == kSocketWord) {
            record.socket = std::string(value);
        } else if (word == kReasonWord) {
            record.reason = std::string(value);
            reason = true;
        }
    }
    if (!user || record.host.empty() || reason != (record.state == InstanceState::Failed)) {
        return std::nullopt;
    }
    return record;
}

std::optional<WorkingRecord> ReadWorkingRecord(int fd)
{
    std::string text(kMaxWorkingRecordBytes, '\0');
    const ssize_t length = fd < 0 ? -1 : ::pread(fd, text.data(), text.size(), 0);
    if (length <= 0) {
        return std::nullopt;
    }
    text.resize(static_cast<size_t>(length));
    return ParseWorkingRecord(text);
}

// The user's name, or "uid N" where the user database has none.
std::string UserName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return found->pw_name;
    }
    return "uid " + std::to_string(uid);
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

// The process that holds the file's lock, as the system's list of file locks names it (whatever the file says);
// 0 where it names none.
int32_t LockHolderOf(int fd)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        return 0;
    }
    FILE* list = std::fopen("/proc/locks", "re");
    if (list == nullptr) {
        return 0;
    }
    int32_t holder = 0;
    char line[256];
    for (int count = 0; count < kMaxLockListLines && holder == 0 && std::fgets(line, sizeof(line), list) != nullptr;
         ++count) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:56789 0 EOF", the holder of the lock taken to hold it (a shared one,
        // READ, is a look at it); a process waiting for a lock has "->" after the number.
        char kind[16];
        char mode[16];
        int pid = 0;
        unsigned deviceMajor = 0;
        unsigned deviceMinor = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, "%*d: %15s %*s %15s %d %x:%x:%lu", kind, mode, &pid, &deviceMajor, &deviceMinor,
                        &inode) == 6 &&
            std::string_view(kind) == "FLOCK" && std::string_view(mode) == "WRITE" && deviceMajor == major(info.st_dev) &&
            deviceMinor == minor(info.st_dev) && inode == info.st_ino && pid > 0) {
            holder = pid;
        }
    }
    std::fclose(list);
    return holder;
}

// The user a process of this machine runs as (its effective user); nothing where it cannot be told.
std::optional<uid_t> ProcessOwner(int32_t pid)
{
    FILE* status = pid > 0 ? std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re") : nullptr;
    if (status == nullptr) {
        return std::nullopt;
    }
    std::optional<uid_t> owner;
    char line[256];
    while (!owner && std::fgets(line, sizeof(line), status) != nullptr) {
        // "Uid:" and the real, effective, saved and file system users.
        unsigned long real = 0;
        unsigned long effective = 0;
        if (std::sscanf(line, "Uid: %lu %lu", &real, &effective) == 2) {
            owner = static_cast<uid_t>(effective);
        }
    }
    std::fclose(status);
    return owner;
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

// Whether the connected socket's other end is a process of this user's, and the process given (any where 0).
bool PeerIsThisUser(int fd, int32_t pid)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid() &&
           (pid == 0 || credentials.pid == pid);
}

// Milliseconds left until the deadline, rounded up (a wait of them reaches it), at least 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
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
    // The holder answers every connection without reading it, and may have answered and closed it before the
    // request is written (the write then fails with EPIPE): its answer is read whether or not the request went.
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

}  // namespace

FileInstanceLock::FileInstanceLock(const std::string& folder, const std::string& name)
    : FileInstanceLock(std::vector<InstanceFolder>{InstanceFolder(folder)}, name)
{
}

FileInstanceLock::FileInstanceLock(const std::vector<InstanceFolder>& folders, const std::string& name,
                                   const std::string& workingFolder)
    : folders_(folders),
      lockName_(name + ".lock"),
      socketName_(name + ".sock"),
      workingFolder_(workingFolder.empty() ? std::string() : WithoutTrailingSeparators(workingFolder)),
      workingLockPath_(workingFolder_.empty() ? std::string() : InFolder(workingFolder_, lockName_))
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

namespace {

// "<pid> <state>", blanks, a line end: kRecordSize bytes, the first line of either lock's record.
std::string RecordHead(InstanceState state)
{
    char header[kRecordSize + 1];
    std::snprintf(header, sizeof(header), "%-*s\n", static_cast<int>(kRecordSize - 1),
                  (std::to_string(::getpid()) + " " + std::string(StateWord(state))).c_str());
    return std::string(header, kRecordSize);
}

// One write of the whole record; then anything longer that was there is cut off. A record that cannot be written
// leaves this copy unknown to the others (who ask it as an earlier copy, or name it as the system does).
void WriteRecord(int fd, const std::string& record)
{
    if (::pwrite(fd, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size())) {
        (void)::ftruncate(fd, static_cast<off_t>(record.size()));
    }
}

}  // namespace

void FileInstanceLock::Record(InstanceState state, const std::string& reason)
{
    if (held_) {
        std::string record = RecordHead(state);
        if (state == InstanceState::Failed) {
            record += ReasonLine(reason) + "\n";
        }
        WriteRecord(lockFd_, record);
    }
    RecordWorking(state, reason, true);
}

void FileInstanceLock::RecordWorking(InstanceState state, const std::string& reason, bool socketKnown)
{
    if (!workingHeld_ || !workingWritable_) {
        return;
    }
    const uid_t uid = ::geteuid();
    std::string record = RecordHead(state) + std::string(kUserWord) + " " + std::to_string(uid) + " " +
                         UserName(uid) + "\n" + std::string(kHostWord) + " " + HostName() + "\n";
    // A path with a line end in it cannot be recorded: the socket is then recorded as none.
    const auto oneLine = [](const std::string& text) { return text.find('\n') == std::string::npos; };
    if (held_ && oneLine(lockPath_)) {
        record += std::string(kLockWord) + " " + lockPath_ + "\n";
    }
    if (socketKnown) {
        const bool socket = socketFd_ >= 0 && oneLine(socketPath_);
        record += std::string(kSocketWord) + (socket ? " " + socketPath_ : std::string()) + "\n";
    }
    if (state == InstanceState::Failed) {
        record += std::string(kReasonWord) + " " + ReasonLine(reason) + "\n";
    }
    WriteRecord(workingFd_, record + std::string(kEndWord) + "\n");
}

bool FileInstanceLock::OpenWorking()
{
    CloseDescriptor(workingFd_);
    CloseDescriptor(workingFolderFd_);
    workingDeferred_ = false;
    if (workingFolder_.empty()) {
        return false;
    }
    // The folder as the program uses it: a link at its place (to a data disk) is followed.
    constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    int folderFd = ::open(workingFolder_.c_str(), kFolderFlags);
    int error = folderFd < 0 ? errno : 0;
    struct stat info;
    if (error == ENOENT && ::lstat(workingFolder_.c_str(), &info) != 0 && errno == ENOENT) {
        // Nothing at its place: made, as the start makes it, before anything is read or written in it.
        if (::mkdir(workingFolder_.c_str(), 0755) != 0 && errno != EEXIST) {
            workingProblem_ = {workingFolder_, InstanceLockProblem::Kind::CannotUse,
                               SystemWords("cannot be made", errno)};
            return false;
        }
        folderFd = ::open(workingFolder_.c_str(), kFolderFlags);
        error = folderFd < 0 ? errno : 0;
    }
    if (folderFd < 0) {
        if (error == ENOENT || error == ENOTDIR) {
            // A link to nothing (the start fails on it) or no folder (a file the start moves aside, making the
            // folder): the start says what it found there.
            workingDeferred_ = true;
        } else {
            workingProblem_ = FolderNotOpened(workingFolder_, error);
        }
        return false;
    }
    // The lock file: made where missing, readable by all, so that another user's start on a shared install finds
    // this copy; one that is there is opened without following a link, another user's read-only.
    constexpr int kFileFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::openat(folderFd, lockName_.c_str(), O_RDWR | O_CREAT | O_EXCL | kFileFlags, 0644);
    if (fd >= 0) {
        (void)::fchmod(fd, 0644);
    } else if (errno == EEXIST) {
        fd = ::openat(folderFd, lockName_.c_str(), O_RDWR | kFileFlags);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            fd = ::openat(folderFd, lockName_.c_str(), O_RDONLY | kFileFlags);
        }
    }
    InstanceLockProblem problem{workingLockPath_, InstanceLockProblem::Kind::CannotUse, {}};
    if (fd < 0) {
        error = errno;
        problem.kind = error == ELOOP ? InstanceLockProblem::Kind::Link : InstanceLockProblem::Kind::CannotUse;
        problem.reason = error == ELOOP ? std::string("is a symbolic link") : SystemWords("cannot be opened", error);
    } else if (::fstat(fd, &info) != 0) {
        problem.reason = SystemWords("cannot be examined", errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem.kind = InstanceLockProblem::Kind::NotPlainFile;
        problem.reason = "is not a plain file";
    } else {
        workingFolderFd_ = folderFd;
        workingFd_ = fd;
        // Nothing of another user's is written to, also by root.
        workingWritable_ = info.st_uid == ::geteuid();
        return true;
    }
    workingProblem_ = std::move(problem);
    CloseDescriptor(fd);
    CloseDescriptor(folderFd);
    return false;
}

FileInstanceLock::WorkingTake FileInstanceLock::TakeWorking()
{
    if (workingFd_ < 0) {
        return WorkingTake::Unusable;
    }
    int result = ::flock(workingFd_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR) {
        result = ::flock(workingFd_, LOCK_EX | LOCK_NB);
    }
    if (result == 0) {
        workingHeld_ = true;
        // A record left there (by a copy that crashed) is replaced at once: this process starts, its socket not yet
        // known.
        RecordWorking(InstanceState::Starting, {}, false);
        return WorkingTake::Taken;
    }
    if (errno == EWOULDBLOCK) {
        return WorkingTake::Held;
    }
    // A file system without locks.
    workingProblem_ = {workingLockPath_, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be locked", errno)};
    CloseDescriptor(workingFd_);
    CloseDescriptor(workingFolderFd_);
    return WorkingTake::Unusable;
}

void FileInstanceLock::LetGoOfWorking()
{
    if (!workingHeld_) {
        return;
    }
    // The record goes first, while the lock is still held; the file stays, as the per-user one does.
    if (workingWritable_) {
        (void)::ftruncate(workingFd_, 0);
    }
    (void)::flock(workingFd_, LOCK_UN);
    workingHeld_ = false;
}

InstanceLockResult FileInstanceLock::Create()
{
    Close();
    problems_.clear();
    checked_.clear();
    workingProblem_.reset();
    // The working folder's lock decides: held by another process, that one is met, and nothing of the per-user
    // folders is made or touched (a socket there may be a running copy's whose lock file was removed).
    if (OpenWorking() && TakeWorking() == WorkingTake::Held) {
        meetingWorking_ = true;
        return InstanceLockResult::AlreadyHeld;
    }
    return TakeFrom(0);
}

FileInstanceLock::SocketMade FileInstanceLock::MakeWorkingSocket()
{
    socketInWorkingFolder_ = true;
    socketPath_ = InFolder(workingFolder_, socketName_);
    const SocketMade made = MakeSocket();
    if (made == SocketMade::Failed) {
        socketInWorkingFolder_ = false;
    }
    return made;
}

InstanceLockResult FileInstanceLock::TakeWorkingFolder()
{
    if (!workingDeferred_) {
        return InstanceLockResult::Owned;
    }
    // The start has made the folder by now, a file at its place moved aside.
    if (!OpenWorking()) {
        if (!workingProblem_) {
            workingProblem_ = {workingFolder_, InstanceLockProblem::Kind::NotAFolder, "is not a folder"};
        }
        workingDeferred_ = false;
        return InstanceLockResult::Failed;
    }
    switch (TakeWorking()) {
    case WorkingTake::Taken:
        if (!held_ && MakeWorkingSocket() == SocketMade::CopyBehind) {
            MeetCopyBehindSocket();
            return InstanceLockResult::AlreadyHeld;
        }
        RecordWorking(InstanceState::Starting, {}, true);
        return InstanceLockResult::Owned;
    case WorkingTake::Held: return InstanceLockResult::AlreadyHeld;
    case WorkingTake::Unusable: break;
    }
    return InstanceLockResult::Failed;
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
    } else if (result == InstanceLockResult::Failed && workingHeld_) {
        if (MakeWorkingSocket() == SocketMade::CopyBehind) {
            // A copy that held the working folder's lock alone, whose lock file there was removed.
            MeetCopyBehindSocket();
            result = InstanceLockResult::AlreadyHeld;
        } else {
            Record(InstanceState::Starting);
            result = InstanceLockResult::Owned;
        }
    }
    if (result == InstanceLockResult::AlreadyHeld) {
        LetGoOfWorking();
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
                // Another copy holds the lock there: this process lets go of its own (the working folder's with it)
                // and waits for that one.
                StepBack();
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
        switch (MakeSocket()) {
        case SocketMade::Made: return InstanceLockResult::Owned;
        case SocketMade::CopyBehind:
            // A running copy whose lock file here was removed, this process's a new one: that copy holds the folder.
            MeetCopyBehindSocket();
            return InstanceLockResult::AlreadyHeld;
        case SocketMade::Failed: break;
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

FileInstanceLock::SocketMade FileInstanceLock::MakeSocket()
{
    const int folderFd = SocketFolder();
    struct stat info;
    if (::fstatat(folderFd, socketName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Nothing of another user's is removed, also by root; nor anything of this user's but a socket.
        if (info.st_uid != ::geteuid()) {
            Note(socketPath_, InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid));
            return SocketMade::Failed;
        }
        if (!S_ISSOCK(info.st_mode)) {
            Note(socketPath_, InstanceLockProblem::Kind::NotASocket, "is not a socket");
            return SocketMade::Failed;
        }
        // Only the lock holder gets here, but the lock file it holds may be a new one: a copy still running here
        // whose lock file was removed (an aged temporary folder cleaned) holds the old one, and its socket is still
        // bound. The socket is removed only as one left by a copy that ended, as the system's list of local sockets
        // tells without reaching it: a running copy takes any connection as a request to show itself.
        std::string why;
        switch (LifeOfSocketFile(info.st_dev, info.st_ino, socketPath_, SocketList::Any, &why)) {
        case SocketFileLife::Bound: return SocketMade::CopyBehind;
        case SocketFileLife::Unknown:
            Note(socketPath_, InstanceLockProblem::Kind::CannotUse,
                 "cannot be made: a socket stands at its name, and whether a running copy has it cannot be told (" +
                     why + "); it is left as it is");
            return SocketMade::Failed;
        case SocketFileLife::Left: (void)::unlinkat(folderFd, socketName_.c_str(), 0); break;
        }
    }
    sockaddr_un address;
    if (!SocketAddress(socketPath_, folderFd, socketName_, address)) {
        Note(socketPath_, InstanceLockProblem::Kind::CannotUse, "cannot be made: its path is too long");
        return SocketMade::Failed;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Note(socketPath_, InstanceLockProblem::Kind::CannotUse, std::string("cannot be made: ") + std::strerror(errno));
        return SocketMade::Failed;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        Note(socketPath_, InstanceLockProblem::Kind::CannotUse, std::string("cannot be made: ") + std::strerror(error));
        return SocketMade::Failed;
    }
    socketFd_ = fd;
    return SocketMade::Made;
}

void FileInstanceLock::MeetCopyBehindSocket()
{
    // TryLock cleared the per-user lock file it had just taken (a new one) and nothing was recorded in either lock;
    // the folder's descriptor is kept to reach the socket.
    if (held_) {
        CloseDescriptor(lockFd_);
        held_ = false;
    }
    LetGoOfWorking();
    meetingWorking_ = false;
    meetingSocket_ = true;
}

bool FileInstanceLock::CopyStillBehindSocket() const
{
    struct stat info;
    if (::fstatat(SocketFolder(), socketName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return false;
    }
    return LifeOfSocketFile(info.st_dev, info.st_ino, socketPath_) != SocketFileLife::Left;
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
    if (held_ || workingHeld_) {
        return InstanceWaitResult::Acquired;
    }
    if (!meetingSocket_ && (meetingWorking_ ? workingFd_ : lockFd_) < 0) {
        return InstanceWaitResult::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (meetingSocket_) {
            if (!CopyStillBehindSocket()) {
                // The copy behind the socket ended (its socket removed, or left unbound): the locks are taken afresh,
                // as Create takes them.
                meetingSocket_ = false;
                socketInWorkingFolder_ = false;
                CloseDescriptor(folderFd_);
                problems_.clear();
                checked_.clear();
                if (TakeWorking() == WorkingTake::Held) {
                    meetingWorking_ = true;
                } else {
                    const InstanceLockResult taken = TakeFrom(0);
                    if (taken != InstanceLockResult::AlreadyHeld) {
                        return taken == InstanceLockResult::Owned ? InstanceWaitResult::Acquired
                                                                  : InstanceWaitResult::Unusable;
                    }
                    // Another copy holds it now: the wait goes on for that one.
                }
            }
        } else if (meetingWorking_) {
            const WorkingTake taken = TakeWorking();
            if (taken == WorkingTake::Taken) {
                meetingWorking_ = false;
                if (TakeFrom(0) == InstanceLockResult::Owned) {
                    return InstanceWaitResult::Acquired;
                }
                // Another copy holds the per-user lock (the working folder's let go again): the wait goes on for
                // that one.
            } else if (taken == WorkingTake::Unusable) {
                return InstanceWaitResult::Failed;
            }
        } else if (TryLock()) {
            if (TakeWorking() == WorkingTake::Held) {
                // Another process holds the working folder's lock: the per-user one is let go before anything of its
                // folder is touched, and that process is waited for.
                held_ = false;
                CloseDescriptor(lockFd_);
                CloseDescriptor(folderFd_);
                meetingWorking_ = true;
            } else if (const SocketMade made = MakeSocket(); made == SocketMade::CopyBehind) {
                // A running copy behind the socket there, whose lock file was removed: the wait goes on for it.
                MeetCopyBehindSocket();
            } else if (made == SocketMade::Failed) {
                // Its folder cannot hold this process's lock: the next one is tried, as Create would.
                PassOver();
                const InstanceLockResult next = TakeFrom(folderIndex_ + 1);
                return next == InstanceLockResult::Owned         ? InstanceWaitResult::Acquired
                       : next == InstanceLockResult::AlreadyHeld ? InstanceWaitResult::TimedOut
                                                                 : InstanceWaitResult::Unusable;
            } else if (Settle() == InstanceLockResult::Owned) {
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
    if (held_ || workingHeld_) {
        return {};
    }
    if (meetingWorking_) {
        return WorkingHolder();
    }
    // A copy behind the socket, whose lock file was removed, records nothing that this process can read.
    if (meetingSocket_ || lockFd_ < 0) {
        return {};
    }
    return ReadRecord(lockFd_);
}

InstanceHolder FileInstanceLock::WorkingHolder()
{
    InstanceHolder holder;
    const std::optional<WorkingRecord> record = ReadWorkingRecord(workingFd_);
    const std::string host = HostName();
    const uid_t self = ::geteuid();
    // A record of this machine must name a process that exists (not a copy that crashed); another machine's cannot be
    // looked at: the lock says it runs.
    if (record && (record->host != host || ProcessExists(record->pid))) {
        holder.state = record->state;
        holder.pid = record->pid;
        holder.reason = record->reason;
        holder.socket = record->socket.value_or(std::string());
        if (record->uid != self) {
            holder.user = record->user.empty() ? UserName(record->uid) : record->user;
        }
        if (record->host != host) {
            holder.host = record->host;
            holder.outOfReach = HolderOutOfReach::OtherMachine;
        } else if (record->uid != self) {
            holder.outOfReach = HolderOutOfReach::OtherUser;
        } else if (record->socket && record->socket->empty()) {
            holder.outOfReach = HolderOutOfReach::NoSocket;
        }
        return holder;
    }
    // Nothing usable recorded (a copy that may not write into the file, as another user's, also root's, may not, or
    // one that took the lock this moment): the holder as the system names it. Where it holds the per-user lock at a
    // folder of this process's list (root's copy on a user's working folder, met by a second start of root's), it is
    // met there.
    const int32_t pid = LockHolderOf(workingFd_);
    if (MeetPerUserHolderOf(pid)) {
        return Holder();
    }
    holder.pid = pid;
    const std::optional<uid_t> owner = ProcessOwner(pid);
    if (owner && *owner != self) {
        holder.user = UserName(*owner);
        holder.outOfReach = HolderOutOfReach::OtherUser;
    } else {
        holder.outOfReach = HolderOutOfReach::NothingRecorded;
    }
    return holder;
}

bool FileInstanceLock::MeetPerUserHolderOf(int32_t pid)
{
    for (size_t index = 0; index < folders_.size(); ++index) {
        // Judged as for taking the lock there, with nothing made.
        int folderFd = -1;
        InstanceLockProblem unused;
        int fd = OpenLockIn(index, false, folderFd, unused);
        if (fd >= 0 && LookAtOtherLock(fd, false, [] { return false; }) == OtherLock::Held) {
            const InstanceHolder holder = ReadRecord(fd);
            if (holder.pid != 0 && (pid == 0 || holder.pid == pid)) {
                meetingWorking_ = false;
                UseFolder(index);
                folderFd_ = folderFd;
                lockFd_ = fd;
                return true;
            }
        }
        CloseDescriptor(fd);
        CloseDescriptor(folderFd);
    }
    return false;
}

ActivationAnswer FileInstanceLock::ActivateOther()
{
    const std::function<bool()> givenUp = [this] { return GivenUp(); };
    if (meetingWorking_) {
        const InstanceHolder holder = WorkingHolder();
        if (meetingWorking_) {
            if (holder.socket.empty()) {
                return ActivationAnswer::NotListening;
            }
            // Its socket's path, or, where that is too long for an address, the socket in its folder reached through
            // a descriptor of this process's.
            sockaddr_un address;
            int folder = -1;
            if (!FillSocketAddress(holder.socket, address)) {
                const size_t slash = holder.socket.find_last_of('/');
                const std::string parent = slash == std::string::npos ? std::string(".")
                                           : slash == 0               ? std::string("/")
                                                                      : holder.socket.substr(0, slash);
                folder = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (folder < 0) {
                    return errno == EACCES ? ActivationAnswer::Unreachable : ActivationAnswer::NotListening;
                }
                if (!SocketAddress({}, folder, holder.socket.substr(slash + 1), address)) {
                    CloseDescriptor(folder);
                    return ActivationAnswer::NotListening;
                }
            }
            const ActivationAnswer answer = Ask(address, holder.pid, givenUp);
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

void FileInstanceLock::StepBack()
{
    if (socketFd_ >= 0) {
        CloseDescriptor(socketFd_);
        (void)::unlinkat(SocketFolder(), socketName_.c_str(), 0);
    }
    socketInWorkingFolder_ = false;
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
    LetGoOfWorking();
}

void FileInstanceLock::Close()
{
    StepBack();
    CloseDescriptor(workingFd_);
    CloseDescriptor(workingFolderFd_);
    meetingWorking_ = false;
    meetingSocket_ = false;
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
    if (!held_ && !workingHeld_) {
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

namespace {

// The kernel's device number in its socket diagnostics (its major number above 20 bits of minor) against the one stat
// gives.
bool SameKernelDevice(uint32_t kernelDevice, uint64_t device)
{
    return (kernelDevice >> 20) == major(device) && (kernelDevice & 0xFFFFFu) == minor(device);
}

// A netlink attribute's length rounded up to its alignment (NLA_ALIGN, kept in unsigned arithmetic), and the
// attribute header's aligned size (NLA_HDRLEN).
constexpr size_t AlignedAttribute(size_t length)
{
    constexpr size_t kAlignment = 4;
    return (length + kAlignment - 1) & ~(kAlignment - 1);
}
constexpr size_t kAttributeHeader = AlignedAttribute(sizeof(nlattr));

// Whether the socket diagnostics' entry (its unix_diag_msg and the attributes after it) is of a socket bound to the
// file. The diagnostics give only the low 32 bits of the file number.
bool DiagnosticsEntryBoundTo(const char* entry, size_t size, uint64_t device, uint64_t inode)
{
    size_t offset = NLMSG_ALIGN(sizeof(unix_diag_msg));
    while (offset + sizeof(nlattr) <= size) {
        nlattr attribute;
        std::memcpy(&attribute, entry + offset, sizeof(attribute));
        if (attribute.nla_len < sizeof(nlattr) || attribute.nla_len > size - offset) {
            return false;
        }
        if (attribute.nla_type == UNIX_DIAG_VFS && attribute.nla_len >= kAttributeHeader + sizeof(unix_diag_vfs)) {
            unix_diag_vfs file;
            std::memcpy(&file, entry + offset + kAttributeHeader, sizeof(file));
            return file.udiag_vfs_ino == static_cast<uint32_t>(inode) && SameKernelDevice(file.udiag_vfs_dev, device);
        }
        offset += AlignedAttribute(attribute.nla_len);
    }
    return false;
}

// The socket diagnostics' answer: every local socket of this network namespace, with the file of each bound one.
SocketFileLife FromSocketDiagnostics(uint64_t device, uint64_t inode, std::string& why)
{
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        why = SystemWords("the socket diagnostics cannot be asked", errno);
        return SocketFileLife::Unknown;
    }
    constexpr uint32_t kSequence = 1;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    static_assert(sizeof(ask) == NLMSG_LENGTH(sizeof(unix_diag_req)));
    ask.header.nlmsg_len = sizeof(ask);
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.header.nlmsg_seq = kSequence;
    ask.request.sdiag_family = AF_UNIX;
    // Every state: a socket that listens, and one bound that does not listen yet (a copy that is starting).
    ask.request.udiag_states = ~0u;
    ask.request.udiag_show = UDIAG_SHOW_VFS;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &ask, sizeof(ask), 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) !=
        static_cast<ssize_t>(sizeof(ask))) {
        why = SystemWords("the socket diagnostics cannot be asked", errno);
        CloseDescriptor(fd);
        return SocketFileLife::Unknown;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSocketListWaitMs);
    std::vector<char> buffer(size_t{64} << 10);
    size_t total = 0;
    std::optional<SocketFileLife> life;
    while (!life) {
        pollfd entry{fd, POLLIN, 0};
        const int left = MillisecondsLeft(deadline);
        const int ready = ::poll(&entry, 1, left);
        if (ready < 0 && errno == EINTR && left > 0) {
            continue;
        }
        if (ready <= 0) {
            why = ready == 0
                      ? "the socket diagnostics did not answer within " + std::to_string(kSocketListWaitMs) + " ms"
                      : SystemWords("the socket diagnostics cannot be read", errno);
            break;
        }
        sockaddr_nl from{};
        socklen_t fromSize = sizeof(from);
        const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0 || static_cast<size_t>(got) > buffer.size()) {
            why = got < 0 ? SystemWords("the socket diagnostics cannot be read", errno)
                          : std::string("the socket diagnostics sent a message longer than can be read");
            break;
        }
        // Only the kernel's answer counts.
        if (from.nl_pid != 0) {
            continue;
        }
        total += static_cast<size_t>(got);
        if (total > kMaxSocketListBytes) {
            why = "the socket diagnostics list more than " + std::to_string(kMaxSocketListBytes >> 20) + " MiB";
            break;
        }
        const size_t size = static_cast<size_t>(got);
        for (size_t offset = 0; !life && offset + sizeof(nlmsghdr) <= size;) {
            nlmsghdr header;
            std::memcpy(&header, buffer.data() + offset, sizeof(header));
            if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - offset) {
                why = "the socket diagnostics sent a message that cannot be read";
                life = SocketFileLife::Unknown;
                break;
            }
            const char* payload = buffer.data() + offset + NLMSG_HDRLEN;
            const size_t payloadSize = header.nlmsg_len - NLMSG_HDRLEN;
            if (header.nlmsg_seq != kSequence) {
                // Not an answer to this request.
            } else if (header.nlmsg_type == NLMSG_DONE) {
                // The whole list, and the file bound by none of its sockets.
                life = SocketFileLife::Left;
            } else if (header.nlmsg_type == NLMSG_ERROR) {
                nlmsgerr error{};
                std::memcpy(&error, payload, std::min(payloadSize, sizeof(error)));
                why = SystemWords("the socket diagnostics cannot be had", error.error < 0 ? -error.error : EPROTO);
                life = SocketFileLife::Unknown;
            } else if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                       DiagnosticsEntryBoundTo(payload, payloadSize, device, inode)) {
                life = SocketFileLife::Bound;
            }
            offset += NLMSG_ALIGN(header.nlmsg_len);
        }
    }
    CloseDescriptor(fd);
    return life.value_or(SocketFileLife::Unknown);
}

// /proc/net/unix: a line for each local socket of this network namespace, "<kernel address>: <references>
// <protocol> <flags> <type> <state> <socket number>", and for a bound one a blank and the path it was bound at, as
// given to bind (blanks kept; "@" first for a name in the abstract namespace, which is no file).
SocketFileLife FromProcSocketList(uint64_t device, uint64_t inode, const std::string& path, std::string& why)
{
    FILE* list = std::fopen("/proc/net/unix", "re");
    if (list == nullptr) {
        why = SystemWords("/proc/net/unix cannot be read", errno);
        return SocketFileLife::Unknown;
    }
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    bool bound = false;
    bool whole = false;
    int error = 0;
    std::string unresolved;
    // A line holds at most a path of a socket address (108 bytes) after its columns; a path with a line end in it is
    // read as two lines, neither of which names this file.
    char line[512];
    for (int count = 0; !bound; ++count) {
        errno = 0;
        if (std::fgets(line, sizeof(line), list) == nullptr) {
            whole = std::ferror(list) == 0;
            error = errno != 0 ? errno : EIO;
            break;
        }
        if (count > kMaxSocketListLines) {
            break;
        }
        // The first line names the columns.
        int consumed = -1;
        if (count == 0 || std::sscanf(line, "%*s %*x %*x %*x %*x %*x %*u%n", &consumed) < 0 || consumed < 0 ||
            line[consumed] != ' ') {
            continue;
        }
        std::string_view at(line + consumed + 1);
        if (!at.empty() && at.back() == '\n') {
            at.remove_suffix(1);
        }
        if (at.empty() || at.front() == '@') {
            continue;
        }
        if (at == path) {
            bound = true;
        } else if (at.size() > name.size() && at.substr(at.size() - name.size()) == name &&
                   at[at.size() - name.size() - 1] == '/') {
            // Another path of the same name: the same file where it names one. Bound through a descriptor's folder
            // (another process's "/proc/self/fd/<n>"), or relative to another process's folder, it cannot be told.
            struct stat info;
            if (at.front() != '/' || at.substr(0, 6) == "/proc/") {
                unresolved = std::string(at);
            } else if (::stat(std::string(at).c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode) {
                bound = true;
            }
        }
    }
    std::fclose(list);
    if (bound) {
        return SocketFileLife::Bound;
    }
    if (!whole) {
        why = error != 0 ? SystemWords("/proc/net/unix cannot be read", error)
                         : "/proc/net/unix lists more than " + std::to_string(kMaxSocketListLines) + " sockets";
        return SocketFileLife::Unknown;
    }
    if (!unresolved.empty()) {
        why = "/proc/net/unix names a socket " + unresolved + " that may be bound to it";
        return SocketFileLife::Unknown;
    }
    return SocketFileLife::Left;
}

}  // namespace

SocketFileLife LifeOfSocketFile(uint64_t device, uint64_t inode, const std::string& path, SocketList list,
                                std::string* why)
{
    std::string diagnostics;
    std::string procFile;
    SocketFileLife life = SocketFileLife::Unknown;
    if (list != SocketList::ProcFile) {
        life = FromSocketDiagnostics(device, inode, diagnostics);
    }
    if (life == SocketFileLife::Unknown && list != SocketList::Diagnostics) {
        life = FromProcSocketList(device, inode, path, procFile);
    }
    if (why != nullptr) {
        why->clear();
        if (life == SocketFileLife::Unknown) {
            *why = diagnostics.empty() || procFile.empty() ? diagnostics + procFile : diagnostics + "; " + procFile;
        }
    }
    return life;
}

}  // namespace Velkor
