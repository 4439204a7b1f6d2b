// Putting a new lock file of this user's in the working folder's lock's place, where the one there is not one this
// start keeps and no process of a user who may write the folder holds it: made beside it, locked, exchanged with it by
// name, and seen to be in place.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/FolderAccess.h"
#include "platform/instance/Common.h"
#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/LockFile.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

// Whether what stands at the name in the folder (not a plain file of this user's: a file left by another user's start
// that ended, a link, anything else) is out of the way now: gone meanwhile, or removed where no process holds a lock
// on it (only its name goes). Where a process holds it (another user's start doing the same this moment), or it
// cannot be removed, false: `held` tells which.
bool LeftOverRemoved(int folderFd, const std::string& name, bool& held)
{
    held = false;
    const int fd = ::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    const std::optional<std::vector<int32_t>> holders = LockHoldersOf(fd);
    held = !holders || !holders->empty();
    const bool same = NamesFile(folderFd, name, fd);
    ::close(fd);
    return !held && (!same || ::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT);
}

}  // namespace

FileInstanceLock::OwnFile FileInstanceLock::PutOwnWorkingFile(bool heldJudged)
{
    struct stat judged;
    if (::fstat(workingFd_, &judged) != 0) {
        return OwnFile::NotPut;
    }
    // "<name>.new", made beside it; whoever holds its lock puts it in place. One that is there is another start's
    // doing the same this moment (its lock held: tried again), or was left by one that ended before it had put it in
    // place: taken over where it is this user's own plain file, else its name goes (nobody holding it) and it is made
    // anew.
    const std::string fresh = lockName_ + ".new";
    constexpr int kFileFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::openat(workingFolderFd_, fresh.c_str(), kFileFlags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = ::openat(workingFolderFd_, fresh.c_str(), kFileFlags);
        struct stat info;
        if (fd < 0 ? errno == EACCES || errno == EPERM || errno == ELOOP || errno == ENXIO
                   : ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
                         info.st_nlink != 1) {
            CloseDescriptor(fd);
            bool held = false;
            return LeftOverRemoved(workingFolderFd_, fresh, held) || held ? OwnFile::Again : OwnFile::NotPut;
        }
    }
    if (fd < 0) {
        return errno == ENOENT ? OwnFile::Again : OwnFile::NotPut;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        CloseDescriptor(fd);
        return errno == EWOULDBLOCK || errno == EINTR ? OwnFile::Again : OwnFile::NotPut;
    }
    (void)GiveNewEntryAccess(workingFolderFd_, fd);
    (void)::ftruncate(fd, 0);
    if (!NamesFile(workingFolderFd_, fresh, fd)) {
        CloseDescriptor(fd);
        return OwnFile::Again;
    }
    const auto renamed = [this, &fresh](unsigned int flags) {
        return ::renameat2(workingFolderFd_, fresh.c_str(), workingFolderFd_, lockName_.c_str(), flags) == 0;
    };
    if (beforeExchange_) {
        beforeExchange_();
    }
    struct stat named;
    if (renamed(RENAME_EXCHANGE)) {
        // The name beside now names what stood at the lock's name: the file judged, else another start of this user's
        // put its own there meanwhile, which is put back. So is the file judged where a start of a user who may write
        // the folder took its lock since it was judged (its holder let go), before the names were exchanged; one whose
        // lock this start holds cannot be taken meanwhile.
        if (::fstatat(workingFolderFd_, fresh.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, judged) ||
            (!heldJudged && JudgeWorkingHolders() == WorkingHolders::Writers)) {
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

}  // namespace Velkor
