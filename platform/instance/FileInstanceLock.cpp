// The start's decision: which folder holds the per-user lock, whether another process holds it there or elsewhere,
// the waits for a holder to let go, the records of what the start shows, and letting go.
#include "platform/instance/FileInstanceLock.h"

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
#include "platform/instance/LockFile.h"
#include "platform/instance/Places.h"
#include "platform/instance/SocketLife.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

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

void FileInstanceLock::Record(InstanceState state, const std::string& reason)
{
    recordedState_ = state;
    recordedReason_ = reason;
    if (held_) {
        std::string record = RecordHead(state);
        if (state == InstanceState::Failed) {
            record += ReasonLine(reason) + "\n";
        }
        WriteRecord(lockFd_, record);
    }
    RecordWorking(state, reason, true);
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
    workingLost_ = false;
    recordedState_ = InstanceState::Starting;
    recordedReason_.clear();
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

}  // namespace Velkor
