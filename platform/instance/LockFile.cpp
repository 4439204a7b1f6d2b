// The lock files and their records: opening and judging a lock file, writing and reading its holder's record, and
// looking at another folder's lock without taking it.
#include "platform/instance/LockFile.h"

#include <dirent.h>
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
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/FileLockHolders.h"
#include "platform/SystemNames.h"
#include "platform/instance/Common.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

// How long a process that has taken the lock waits for one that took it in another folder at the same moment, whose
// lock file comes after its own, to let go or to record itself (it finds this process's lock and lets go at once);
// one that records nothing for so long is an earlier copy of the program, held to be running.
constexpr auto kSettleWait = std::chrono::milliseconds(500);

// The holder's record in the lock file: "<pid> <state>", blanks, a line end, always this many bytes, so that each
// record replaces the last one whole. A failed start's record adds its reason and a line end.
constexpr size_t kRecordSize = 32;

// The longest reason a record holds, bytes.
constexpr size_t kMaxReasonBytes = 2048;

constexpr std::string_view kStartingWord = "starting";

constexpr std::string_view kRunningWord = "running";

constexpr std::string_view kAskingWord = "asking";

constexpr std::string_view kFailedWord = "failed";

// The longest record of the working folder's lock that is read, bytes: its first line, the user, the machine, two paths
// and a reason.
constexpr size_t kMaxWorkingRecordBytes = 16384;

// How many lines of the system's list of file locks are read at most.
constexpr int kMaxLockListLines = 100000;

}  // namespace

namespace InstanceLockDetail {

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
    } else if (info.st_nlink > 1) {
        problem = {path, InstanceLockProblem::Kind::HardLinked, std::string(kHardLinkedText)};
    } else {
        return fd;
    }
    return Closed(fd);
}

}  // namespace InstanceLockDetail

namespace {

std::string_view StateWord(InstanceState state)
{
    switch (state) {
    case InstanceState::Running: return kRunningWord;
    case InstanceState::Asking: return kAskingWord;
    case InstanceState::Failed: return kFailedWord;
    default: return kStartingWord;
    }
}

}  // namespace

namespace InstanceLockDetail {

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

}  // namespace InstanceLockDetail

namespace {

// A whole number of digits alone, at most 10 of them; false for anything else.
bool ParseNumber(std::string_view text, int64_t& number)
{
    uint64_t digits = 0;
    if (!ParseDecimalDigits(text, digits)) {
        return false;
    }
    number = static_cast<int64_t>(digits);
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
        } else if (word == kMachineWord) {
            record.machine = std::string(value);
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

}  // namespace

namespace InstanceLockDetail {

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

}  // namespace InstanceLockDetail

namespace {

// The processes that hold the file's lock as the system's list of file locks names them, 0 for one it does not name:
// those that hold it exclusive, and with `shared` also those that hold it shared; at most `most` of them. Nothing where
// the file cannot be examined or the list cannot be read.
std::optional<std::vector<int32_t>> HoldersInLockList(int fd, bool shared, size_t most)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    FILE* list = std::fopen("/proc/locks", "re");
    if (list == nullptr) {
        return std::nullopt;
    }
    std::vector<int32_t> holders;
    char line[256];
    for (int count = 0;
         count < kMaxLockListLines && holders.size() < most && std::fgets(line, sizeof(line), list) != nullptr;
         ++count) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:56789 0 EOF", the holder of the lock taken to hold it (READ, a shared
        // one, is one taken to look at it or another user's); a process waiting for a lock has "->" after the number.
        // The number is 0 for a holder the list does not name: one of another process namespace than the list's, or,
        // where the list is of a namespace other than the first, one that has gone.
        const std::optional<LockListLine> lock = ParseLockListLine(line);
        if (lock && lock->kind == "FLOCK" && (lock->mode == "WRITE" || (shared && lock->mode == "READ")) &&
            lock->IsOn(info)) {
            holders.push_back(lock->pid > 0 && lock->pid <= INT32_MAX ? static_cast<int32_t>(lock->pid) : 0);
        }
    }
    const bool read = std::ferror(list) == 0;
    std::fclose(list);
    if (!read) {
        return std::nullopt;
    }
    return holders;
}

// The most holders of one lock file that are looked at (each a process that holds it shared).
constexpr size_t kMaxHolders = 256;

// The most descriptors of one process looked at to find whether it holds a file; beyond, it cannot be told.
constexpr size_t kMaxDescriptorsLooked = 65536;

}  // namespace

namespace InstanceLockDetail {

int32_t LockHolderOf(int fd)
{
    const std::optional<std::vector<int32_t>> holders = HoldersInLockList(fd, false, kMaxHolders);
    if (holders) {
        for (const int32_t pid : *holders) {
            if (pid > 0 && ProcessHoldsFile(pid, fd) != HoldsFile::DoesNot) {
                return pid;
            }
        }
    }
    return 0;
}

HoldsFile ProcessHoldsFile(int32_t pid, int fd)
{
    struct stat file;
    if (pid <= 0 || fd < 0 || ::fstat(fd, &file) != 0) {
        return HoldsFile::CannotTell;
    }
    const int folder = ::open(("/proc/" + std::to_string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return HoldsFile::CannotTell;
    }
    DIR* descriptors = ::fdopendir(folder);
    if (descriptors == nullptr) {
        ::close(folder);
        return HoldsFile::CannotTell;
    }
    HoldsFile found = HoldsFile::DoesNot;
    size_t looked = 0;
    bool unfollowed = false;
    errno = 0;
    for (const dirent* entry = ::readdir(descriptors); entry != nullptr; entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        if (++looked > kMaxDescriptorsLooked) {
            found = HoldsFile::CannotTell;
            break;
        }
        // Followed to the file it has open, also one at no name any more. One this process may list and not follow
        // (the process is outside this process's user namespace, as one is to a start of "unshare -r") tells
        // nothing; one closed meanwhile is no longer the file.
        struct stat opened;
        if (::fstatat(::dirfd(descriptors), entry->d_name, &opened, 0) == 0) {
            if (SameFile(opened, file)) {
                found = HoldsFile::Holds;
                break;
            }
        } else if (errno != ENOENT) {
            unfollowed = true;
        }
        errno = 0;
    }
    if (found == HoldsFile::DoesNot && unfollowed) {
        found = HoldsFile::CannotTell;
    }
    // A listing cut short (the process ended meanwhile, or the system refused) tells nothing.
    if (found == HoldsFile::DoesNot && errno != 0) {
        found = HoldsFile::CannotTell;
    }
    ::closedir(descriptors);
    // A process that has gone meanwhile (its id maybe taken again) holds nothing now; whether it did, the caller
    // tells by its own look at it.
    if (found == HoldsFile::DoesNot && !ProcessExists(pid)) {
        found = HoldsFile::CannotTell;
    }
    return found;
}

std::optional<std::vector<int32_t>> LockHoldersOf(int fd)
{
    std::optional<std::vector<int32_t>> holders = HoldersInLockList(fd, true, kMaxHolders + 1);
    // More than can be looked at: as where the list cannot be read.
    if (holders && holders->size() > kMaxHolders) {
        holders.reset();
    }
    return holders;
}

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

std::string RecordHead(InstanceState state)
{
    char header[kRecordSize + 1];
    std::snprintf(header, sizeof(header), "%-*s\n", static_cast<int>(kRecordSize - 1),
                  (std::to_string(::getpid()) + " " + std::string(StateWord(state))).c_str());
    return std::string(header, kRecordSize);
}

void WriteRecord(int fd, const std::string& record)
{
    if (::pwrite(fd, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size())) {
        (void)::ftruncate(fd, static_cast<off_t>(record.size()));
    }
}

}  // namespace InstanceLockDetail

}  // namespace Velkor
