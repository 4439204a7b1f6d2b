// The working folder's lock: its file opened in the working folder (made where missing), taken first and deciding
// whether this start runs there, the record its holder keeps in it, and letting go.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/FolderAccess.h"
#include "platform/RootFolderCheck.h"
#include "platform/instance/Common.h"
#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/LockFile.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

// How many times a start tries at most to take the working folder's lock where its file changes under it (another
// start puts a file of its own in the place of one it does not keep).
constexpr int kMaxWorkingTries = 16;

// Makes the working folder where nothing stands at its place, readable and writable only by those who may write the
// folder that holds it, whatever the umask (0700, 2770 where its group may write it too, ...: GiveNewEntryAccess, as
// the start's own folders are made). False with errno set where it could not be made (EEXIST: something is there).
bool MakeWorkingFolder(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : trimmed.substr(0, slash);
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    const int parentFd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        return false;
    }
    if (::mkdirat(parentFd, name.c_str(), kNewFolderCreationMode) != 0) {
        const int error = errno;
        ::close(parentFd);
        errno = error;
        return false;
    }
    // Where a step fails it keeps its owner's access alone, and the program folder's owner or group left out of it is
    // told of, as the start's own folders' are.
    const int made = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made >= 0) {
        (void)GiveNewEntryAccessTellingLeftOut(parentFd, made, trimmed);
        ::close(made);
    }
    ::close(parentFd);
    return true;
}

}  // namespace

void FileInstanceLock::RecordWorking(InstanceState state, const std::string& reason, bool socketKnown)
{
    if (!workingHeld_ || !workingWritable_) {
        return;
    }
    // The user as the system outside a user namespace of this process's own knows it ("unshare -r" makes the user
    // 0 there): copies of that user outside it and in it meet as his.
    const uid_t uid = ThisProcessOutsideUser();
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
        // Nothing at its place: made, as the start makes it, before anything is read or written in it, with the
        // access of the program folder's writers (platform/FolderAccess.h).
        if (!MakeWorkingFolder(workingFolder_) && errno != EEXIST) {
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
    workingWritable_ = false;
    workingLockable_ = false;
    struct stat folder;
    if (::fstat(workingFolderFd_, &folder) != 0) {
        workingProblem_ = {workingFolder_, InstanceLockProblem::Kind::CannotUse,
                           SystemWords("cannot be examined", errno)};
        return false;
    }
    // The lock file: made where missing, this user's alone until it is given the modes of the folder's writers; one
    // that is there is opened without following a link, another user's read-only where it cannot be written, and one
    // this user may not open at all (another user's on a folder he may write through an access list, say) only to be
    // judged: that start never runs beside its holder.
    constexpr int kFileFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::openat(workingFolderFd_, lockName_.c_str(), O_RDWR | O_CREAT | O_EXCL | kFileFlags, 0600);
    bool writable = fd >= 0;
    bool lockable = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = ::openat(workingFolderFd_, lockName_.c_str(), O_RDWR | kFileFlags);
        writable = fd >= 0;
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            fd = ::openat(workingFolderFd_, lockName_.c_str(), O_RDONLY | kFileFlags);
        }
        lockable = fd >= 0;
        if (fd < 0 && (errno == EACCES || errno == EPERM)) {
            fd = ::openat(workingFolderFd_, lockName_.c_str(), O_PATH | kFileFlags);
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
    } else if (S_ISLNK(info.st_mode)) {
        // Put there since the opens above failed: a descriptor of the link itself.
        problem.kind = InstanceLockProblem::Kind::Link;
        problem.reason = "is a symbolic link";
    } else if (!S_ISREG(info.st_mode)) {
        problem.kind = InstanceLockProblem::Kind::NotPlainFile;
        problem.reason = "is not a plain file";
    } else if (info.st_nlink > 1) {
        // A hard link to a file elsewhere (another of the user's files): never written, nor emptied at the end.
        problem.kind = InstanceLockProblem::Kind::HardLinked;
        problem.reason = std::string(kHardLinkedText);
    } else {
        workingFd_ = fd;
        // Nothing of another user's is written to, also by root.
        workingWritable_ = writable && info.st_uid == ::geteuid();
        workingLockable_ = lockable;
        return true;
    }
    workingProblem_ = std::move(problem);
    CloseDescriptor(fd);
    return false;
}

bool FileInstanceLock::WorkingFileIsOwn() const
{
    return workingWritable_ && WithinAccess(AccessForNewEntries(workingFolderFd_), workingFd_);
}

FileInstanceLock::WorkingTake FileInstanceLock::TakeWorking()
{
    if (workingFd_ < 0) {
        return WorkingTake::Unusable;
    }
    for (int tries = 0; tries < kMaxWorkingTries; ++tries) {
        // A file this user may not open cannot be locked by him: only its holders are judged.
        int result = -1;
        if (workingLockable_) {
            result = ::flock(workingFd_, LOCK_EX | LOCK_NB);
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
        }
        // The file opened may no longer be the one at the lock's name (another start put a file of its own there):
        // the lock is that one's.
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
        if (result == 0 && WorkingFileIsOwn()) {
            // One left with less than the folder's writers' access (by an earlier version: without the entries of
            // the folder's access list) is given theirs.
            (void)GiveNewEntryAccess(workingFolderFd_, workingFd_);
            workingHeld_ = true;
            // A record left there (by a copy that crashed) is replaced at once: this process starts, its socket not
            // yet known.
            RecordWorking(InstanceState::Starting, {}, false);
            return WorkingTake::Taken;
        }
        if (result != 0) {
            // Held. Only a process of a user who may write the folder holds it so that this start keeps off: one of
            // a user who may not (who opened the file while it was readable by all, or where the folder's file system
            // keeps no modes) could never run there, nor can a process that has gone. Held where the list names
            // nobody: let go this moment, and looked at again by the wait.
            const WorkingHolders holders = JudgeWorkingHolders();
            if (holders == WorkingHolders::Writers || (holders == WorkingHolders::None && workingLockable_)) {
                return WorkingTake::Held;
            }
        }
        // A file of this user's own is put in its place: this one is another user's (in which this user's copy could
        // record nothing, so that his own next start would not know it), one he may not open, one of his own that
        // others may have opened while its modes were wider, or one that only such processes hold.
        switch (PutOwnWorkingFile(result == 0)) {
        case OwnFile::Taken:
            workingHeld_ = true;
            RecordWorking(InstanceState::Starting, {}, false);
            return WorkingTake::Taken;
        case OwnFile::Again: std::this_thread::sleep_for(kWaitStep); break;
        case OwnFile::NotPut:
            if (result == 0) {
                // Kept as it is, held (and recorded in where it is this user's own, its modes corrected).
                if (workingWritable_) {
                    (void)GiveNewEntryAccess(workingFolderFd_, workingFd_);
                }
                workingHeld_ = true;
                RecordWorking(InstanceState::Starting, {}, false);
                return WorkingTake::Taken;
            }
            if (!workingLockable_) {
                // Neither locked nor replaced: the working folder holds no lock of this start's, which says so.
                workingProblem_ = {workingLockPath_, InstanceLockProblem::Kind::CannotUse,
                                   SystemWords("cannot be opened", EACCES)};
                CloseDescriptor(workingFd_);
                CloseDescriptor(workingFolderFd_);
                return WorkingTake::Unusable;
            }
            return WorkingTake::Held;
        }
    }
    // Its file kept changing: held (by whoever holds it now), the lock of a file this start took let go.
    (void)::flock(workingFd_, LOCK_UN);
    return WorkingTake::Held;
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

WorkingLockLook FileInstanceLock::KeepWorkingLock()
{
    WorkingLockLook look;
    if (workingFolderFd_ < 0 || (!workingHeld_ && !workingLost_)) {
        return look;
    }
    if (workingHeld_) {
        if (NamesFile(workingFolderFd_, lockName_, workingFd_)) {
            return look;
        }
        // The file held is at no name now (removed, as one clears a lock file taken for one left over), or another
        // stands at its name: no start finds this copy's lock there. Let go of it, its record cleared; the lock is
        // that of the file at the lock's name from now on.
        LetGoOfWorking();
        workingLost_ = true;
    }
    // Made where nothing is there, as a start makes it.
    if (!OpenWorkingFile()) {
        look.found = WorkingLockLook::Found::CannotTake;
        look.problem = workingProblem_;
        return look;
    }
    switch (TakeWorking()) {
    case WorkingTake::Taken:
        workingLost_ = false;
        RecordWorking(recordedState_, recordedReason_, true);
        look.found = WorkingLockLook::Found::TakenAgain;
        return look;
    case WorkingTake::Held:
        look.found = WorkingLockLook::Found::OtherHolds;
        look.holder = NamedWorkingHolder();
        return look;
    case WorkingTake::Unusable: break;
    }
    // Neither file nor folder is kept (TakeWorking closed them): no later look tries again.
    workingLost_ = false;
    look.found = WorkingLockLook::Found::CannotTake;
    look.problem = workingProblem_;
    return look;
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

}  // namespace Velkor
