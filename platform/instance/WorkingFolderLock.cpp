// The working folder's lock: its file in the working folder, taken first and deciding, the record its holder keeps
// there, and what a start that finds it held learns of that holder.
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
#include "platform/instance/Places.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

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

}  // namespace

void FileInstanceLock::RecordWorking(InstanceState state, const std::string& reason, bool socketKnown)
{
    if (!workingHeld_ || !workingWritable_) {
        return;
    }
    const uid_t uid = ::geteuid();
    std::string record = RecordHead(state) + std::string(kUserWord) + " " + std::to_string(uid) + " " +
                         UserName(uid) + "\n" + std::string(kHostWord) + " " + HostName() + "\n";
    // The machine as a new host name leaves it: a later start of this machine knows this copy by it.
    if (const std::string machine = MachineIdentity(); !machine.empty()) {
        record += std::string(kMachineWord) + " " + machine + "\n";
    }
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
    case WorkingTake::Held:
        // Another start made the folder at the same time and took its lock first: this one lets go of its per-user
        // lock and meets that one, as a start whose Create finds the working folder's lock held.
        StepBack();
        meetingWorking_ = true;
        return InstanceLockResult::AlreadyHeld;
    case WorkingTake::Unusable: break;
    }
    return InstanceLockResult::Failed;
}

InstanceHolder FileInstanceLock::WorkingHolder()
{
    InstanceHolder holder;
    const std::optional<WorkingRecord> record = ReadWorkingRecord(workingFd_);
    const uid_t self = ::geteuid();
    // Whether the holder runs on this machine: by the machine it recorded where both sides can name theirs (a host
    // name changed since it started leaves that as it was), else by the host name (an earlier copy's record); and
    // where these say otherwise, a copy of this user's whose socket answers as its process all the same is here.
    bool here = false;
    if (record) {
        const std::string machine = MachineIdentity();
        here = !record->machine.empty() && !machine.empty() ? record->machine == machine : record->host == HostName();
        if (!here && record->uid == self && record->socket) {
            here = SocketAnswersAs(*record->socket, record->pid);
        }
    }
    // A record of this machine must name a process that exists (not a copy that crashed); another machine's cannot be
    // looked at: the lock says it runs.
    if (record && (!here || ProcessExists(record->pid))) {
        holder.state = record->state;
        holder.pid = record->pid;
        holder.reason = record->reason;
        holder.socket = record->socket.value_or(std::string());
        if (record->uid != self) {
            holder.user = record->user.empty() ? UserName(record->uid) : record->user;
        }
        if (!here) {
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

}  // namespace Velkor
