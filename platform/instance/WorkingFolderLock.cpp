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

// How many times a start tries at most to take the working folder's lock where its file changes under it (another
// start of the user's puts a file of its own in the place of one that only a process of a user who may not write the
// folder holds).
constexpr int kMaxWorkingTries = 16;

// The users a process of this machine acts as on files (its file system user and group, and its other groups);
// nothing where they cannot be told.
struct FileCredentials {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// The longest process status that is read, bytes (its "Groups:" line lists at most 65536 groups).
constexpr size_t kMaxStatusBytes = 1 << 20;

std::optional<FileCredentials> ProcessCredentials(int32_t pid)
{
    const int fd = pid > 0 ? ::open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t length = 0;
    while (text.size() < kMaxStatusBytes && (length = ::read(fd, buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<size_t>(length));
    }
    ::close(fd);
    if (length < 0) {
        return std::nullopt;
    }
    FileCredentials credentials;
    bool uid = false;
    bool gid = false;
    bool groups = false;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            // Cut off: its last line is not whole.
            break;
        }
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        // "Uid:" and "Gid:" give the real, effective, saved and file system ids; "Groups:" the other groups.
        unsigned long ids[4];
        if (std::sscanf(line.c_str(), "Uid: %lu %lu %lu %lu", &ids[0], &ids[1], &ids[2], &ids[3]) == 4) {
            credentials.uid = static_cast<uid_t>(ids[3]);
            uid = true;
        } else if (std::sscanf(line.c_str(), "Gid: %lu %lu %lu %lu", &ids[0], &ids[1], &ids[2], &ids[3]) == 4) {
            credentials.gid = static_cast<gid_t>(ids[3]);
            gid = true;
        } else if (line.compare(0, 7, "Groups:") == 0) {
            const char* numbers = line.c_str() + 7;
            char* next = nullptr;
            for (unsigned long group = std::strtoul(numbers, &next, 10); next != numbers;
                 group = std::strtoul(numbers, &next, 10)) {
                credentials.groups.push_back(static_cast<gid_t>(group));
                numbers = next;
            }
            groups = true;
        }
    }
    if (!uid || !gid || !groups) {
        return std::nullopt;
    }
    return credentials;
}

// Whether a process of those credentials may make and remove names in the folder, by its owner, group and mode as
// the system judges them (root may always).
bool MayWriteFolder(const FileCredentials& credentials, const struct stat& folder)
{
    if (credentials.uid == 0) {
        return true;
    }
    if (credentials.uid == folder.st_uid) {
        return (folder.st_mode & S_IWUSR) != 0 && (folder.st_mode & S_IXUSR) != 0;
    }
    const bool inGroup = credentials.gid == folder.st_gid ||
                         std::find(credentials.groups.begin(), credentials.groups.end(), folder.st_gid) !=
                             credentials.groups.end();
    if (inGroup) {
        return (folder.st_mode & S_IWGRP) != 0 && (folder.st_mode & S_IXGRP) != 0;
    }
    return (folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_IXOTH) != 0;
}

// The working folder's lock file's mode: readable and writable by those who may write the folder, and nobody else
// (the owner alone where only he may; the folder's group too on a shared install).
mode_t WorkingFileMode(const struct stat& folder)
{
    return 0600 | ((folder.st_mode & S_IWGRP) != 0 ? 0060 : 0) | ((folder.st_mode & S_IWOTH) != 0 ? 0006 : 0);
}

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the name in the folder names the open file (no link followed).
bool NamesFile(int folderFd, const std::string& name, int fd)
{
    struct stat named;
    struct stat open;
    return ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           SameFile(named, open);
}

// Gives a lock file of this process's its mode, and, where the folder's group may use it, the folder's group; one
// made by root in another user's folder becomes that user's (root's copy on a user's working folder leaves nothing
// there the user cannot use). Nothing is said where the system refuses.
void SetWorkingFileMode(int fd, const struct stat& folder)
{
    const mode_t mode = WorkingFileMode(folder);
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        return;
    }
    if (::geteuid() == 0 && folder.st_uid != 0 && info.st_uid == 0) {
        (void)::fchown(fd, folder.st_uid, folder.st_gid);
    } else if ((mode & 0060) != 0 && info.st_gid != folder.st_gid) {
        (void)::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
    }
    if ((info.st_mode & 07777) != mode) {
        (void)::fchmod(fd, mode);
    }
}

// A working folder that root made in another user's folder (a start with sudo beside the program of a user who never
// ran it) is that user's, as everything the start makes in it afterwards is: his own starts use it as before. Said on
// standard error where the system refuses; the folder stays root's then.
void GiveNewFolderToParentsOwner(const std::string& folder)
{
    if (::geteuid() != 0) {
        return;
    }
    const std::string::size_type slash = folder.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    struct stat above;
    struct stat made;
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::stat(parent.c_str(), &above) != 0 || ::fstat(fd, &made) != 0) {
        std::fprintf(stderr, "the working folder %s was made as root and cannot be given to its folder's owner: %s\n",
                     folder.c_str(), std::strerror(errno));
    } else if (above.st_uid != 0 && made.st_uid == 0 &&
               ::fchownat(fd, "", above.st_uid, above.st_gid, AT_EMPTY_PATH) != 0) {
        std::fprintf(stderr, "the working folder %s was made as root and cannot be given to user %u: %s\n",
                     folder.c_str(), static_cast<unsigned>(above.st_uid), std::strerror(errno));
    }
    if (fd >= 0) {
        ::close(fd);
    }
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
        if (::mkdir(workingFolder_.c_str(), 0755) != 0) {
            if (errno != EEXIST) {
                workingProblem_ = {workingFolder_, InstanceLockProblem::Kind::CannotUse,
                                   SystemWords("cannot be made", errno)};
                return false;
            }
        } else {
            GiveNewFolderToParentsOwner(workingFolder_);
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
    // A start that may not write the working folder cannot run on it (the start says why): it takes no lock there, so
    // that it never keeps a start of one who may from running.
    if (::faccessat(folderFd, ".", W_OK, AT_EACCESS) != 0) {
        CloseDescriptor(folderFd);
        return false;
    }
    workingFolderFd_ = folderFd;
    if (!OpenWorkingFile()) {
        CloseDescriptor(workingFolderFd_);
        return false;
    }
    return true;
}

bool FileInstanceLock::OpenWorkingFile()
{
    CloseDescriptor(workingFd_);
    struct stat folder;
    if (::fstat(workingFolderFd_, &folder) != 0) {
        workingProblem_ = {workingFolder_, InstanceLockProblem::Kind::CannotUse,
                           SystemWords("cannot be examined", errno)};
        return false;
    }
    // The lock file: made where missing, readable and writable by those who may write the folder alone; one that is
    // there is opened without following a link, another user's read-only where it cannot be written.
    constexpr int kFileFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::openat(workingFolderFd_, lockName_.c_str(), O_RDWR | O_CREAT | O_EXCL | kFileFlags,
                      WorkingFileMode(folder));
    if (fd < 0 && errno == EEXIST) {
        fd = ::openat(workingFolderFd_, lockName_.c_str(), O_RDWR | kFileFlags);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            fd = ::openat(workingFolderFd_, lockName_.c_str(), O_RDONLY | kFileFlags);
        }
    }
    InstanceLockProblem problem{workingLockPath_, InstanceLockProblem::Kind::CannotUse, {}};
    struct stat info;
    if (fd < 0) {
        const int error = errno;
        problem.kind = error == ELOOP ? InstanceLockProblem::Kind::Link : InstanceLockProblem::Kind::CannotUse;
        problem.reason = error == ELOOP ? std::string("is a symbolic link") : SystemWords("cannot be opened", error);
    } else if (::fstat(fd, &info) != 0) {
        problem.reason = SystemWords("cannot be examined", errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem.kind = InstanceLockProblem::Kind::NotPlainFile;
        problem.reason = "is not a plain file";
    } else if (info.st_nlink > 1) {
        // A hard link to a file elsewhere (another of the user's files): never written, nor emptied at the end.
        problem.kind = InstanceLockProblem::Kind::HardLinked;
        problem.reason = std::string(kHardLinkedText);
    } else {
        workingFd_ = fd;
        // Nothing of another user's is written to, also by root. A file of this user's own left with wider modes (by
        // an earlier start) is given those of the folder's writers.
        workingWritable_ = info.st_uid == ::geteuid();
        if (workingWritable_) {
            SetWorkingFileMode(fd, folder);
            // Root's file in a user's folder has just become the user's.
            workingWritable_ = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid();
        }
        return true;
    }
    workingProblem_ = std::move(problem);
    CloseDescriptor(fd);
    return false;
}

FileInstanceLock::WorkingTake FileInstanceLock::TakeWorking()
{
    if (workingFd_ < 0) {
        return WorkingTake::Unusable;
    }
    for (int tries = 0; tries < kMaxWorkingTries; ++tries) {
        int result = ::flock(workingFd_, LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR) {
            result = ::flock(workingFd_, LOCK_EX | LOCK_NB);
        }
        const int error = errno;
        if (result != 0 && error != EWOULDBLOCK) {
            // A file system without locks.
            workingProblem_ = {workingLockPath_, InstanceLockProblem::Kind::CannotUse,
                               SystemWords("cannot be locked", error)};
            CloseDescriptor(workingFd_);
            CloseDescriptor(workingFolderFd_);
            return WorkingTake::Unusable;
        }
        // The file opened may no longer be the one at the lock's name (another start of the user's put a file of its
        // own there): the lock is that one's.
        if (!NamesFile(workingFolderFd_, lockName_, workingFd_)) {
            if (result == 0) {
                (void)::flock(workingFd_, LOCK_UN);
            }
            if (!OpenWorkingFile()) {
                CloseDescriptor(workingFolderFd_);
                return WorkingTake::Unusable;
            }
            continue;
        }
        if (result == 0) {
            workingHeld_ = true;
            // A record left there (by a copy that crashed) is replaced at once: this process starts, its socket not
            // yet known.
            RecordWorking(InstanceState::Starting, {}, false);
            return WorkingTake::Taken;
        }
        // Held. Only a process of a user who may write the folder holds it so that this start keeps off: one of a
        // user who may not (who opened the file while it was readable by all, or where the folder's file system keeps
        // no modes) could never run there, and the file of this user's own is put aside for a new one.
        if (!workingWritable_ || JudgeWorkingHolders() != WorkingHolders::OthersWhoMayNotWrite) {
            return WorkingTake::Held;
        }
        switch (PutOwnWorkingFile()) {
        case OwnFile::Taken:
            workingHeld_ = true;
            RecordWorking(InstanceState::Starting, {}, false);
            return WorkingTake::Taken;
        case OwnFile::Again: std::this_thread::sleep_for(kWaitStep); break;
        case OwnFile::NotPut: return WorkingTake::Held;
        }
    }
    // Its file kept changing: held (by whoever holds it now).
    return WorkingTake::Held;
}

FileInstanceLock::WorkingHolders FileInstanceLock::JudgeWorkingHolders() const
{
    struct stat folder;
    const std::vector<int32_t> holders = LockHoldersOf(workingFd_);
    if (holders.empty()) {
        return WorkingHolders::None;
    }
    if (::fstat(workingFolderFd_, &folder) != 0) {
        return WorkingHolders::Writers;
    }
    for (const int32_t pid : holders) {
        const std::optional<FileCredentials> credentials = ProcessCredentials(pid);
        // A holder that cannot be judged (gone this moment, or hidden) is taken for a real one.
        if (pid == ::getpid() || !credentials || MayWriteFolder(*credentials, folder)) {
            return WorkingHolders::Writers;
        }
    }
    return WorkingHolders::OthersWhoMayNotWrite;
}

FileInstanceLock::OwnFile FileInstanceLock::PutOwnWorkingFile()
{
    struct stat judged;
    struct stat folder;
    if (::fstat(workingFd_, &judged) != 0 || ::fstat(workingFolderFd_, &folder) != 0) {
        return OwnFile::NotPut;
    }
    // "<name>.new", made beside it; whoever holds its lock puts it in place. One that is there is another start's of
    // this user's, doing the same this moment (its lock held: tried again), or was left by one that ended before it
    // had put it in place (taken over).
    const std::string fresh = lockName_ + ".new";
    constexpr int kFileFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::openat(workingFolderFd_, fresh.c_str(), kFileFlags | O_CREAT | O_EXCL, WorkingFileMode(folder));
    if (fd < 0 && errno == EEXIST) {
        fd = ::openat(workingFolderFd_, fresh.c_str(), kFileFlags);
        struct stat info;
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
                        info.st_nlink != 1)) {
            // Not this user's own plain file: left as it is.
            CloseDescriptor(fd);
            return OwnFile::NotPut;
        }
    }
    if (fd < 0) {
        return errno == ENOENT ? OwnFile::Again : OwnFile::NotPut;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        CloseDescriptor(fd);
        return errno == EWOULDBLOCK || errno == EINTR ? OwnFile::Again : OwnFile::NotPut;
    }
    SetWorkingFileMode(fd, folder);
    (void)::ftruncate(fd, 0);
    if (!NamesFile(workingFolderFd_, fresh, fd)) {
        CloseDescriptor(fd);
        return OwnFile::Again;
    }
    const auto renamed = [this, &fresh](unsigned int flags) {
        return ::renameat2(workingFolderFd_, fresh.c_str(), workingFolderFd_, lockName_.c_str(), flags) == 0;
    };
    struct stat named;
    if (renamed(RENAME_EXCHANGE)) {
        // The name beside now names what stood at the lock's name: the file judged, else another start of this user's
        // put its own there meanwhile, which is put back. So is the file judged where a start of a user who may write
        // the folder took its lock since it was judged (its holder let go), before the names were exchanged.
        if (::fstatat(workingFolderFd_, fresh.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, judged) ||
            JudgeWorkingHolders() == WorkingHolders::Writers) {
            (void)renamed(RENAME_EXCHANGE);
            if (NamesFile(workingFolderFd_, fresh, fd)) {
                (void)::unlinkat(workingFolderFd_, fresh.c_str(), 0);
            }
            CloseDescriptor(fd);
            return OwnFile::Again;
        }
        (void)::unlinkat(workingFolderFd_, fresh.c_str(), 0);
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system that cannot exchange two names: moved over the file judged, once seen still there.
        if (::fstatat(workingFolderFd_, lockName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameFile(named, judged) || !renamed(0)) {
            if (NamesFile(workingFolderFd_, fresh, fd)) {
                (void)::unlinkat(workingFolderFd_, fresh.c_str(), 0);
            }
            CloseDescriptor(fd);
            return OwnFile::Again;
        }
    } else {
        if (NamesFile(workingFolderFd_, fresh, fd)) {
            (void)::unlinkat(workingFolderFd_, fresh.c_str(), 0);
        }
        CloseDescriptor(fd);
        return OwnFile::NotPut;
    }
    if (!NamesFile(workingFolderFd_, lockName_, fd)) {
        CloseDescriptor(fd);
        return OwnFile::Again;
    }
    // The file put aside stays with the process that holds it, at no name.
    CloseDescriptor(workingFd_);
    workingFd_ = fd;
    workingWritable_ = true;
    return OwnFile::Taken;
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
