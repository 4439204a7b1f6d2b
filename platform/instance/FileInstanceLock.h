// The real instance lock: the working folder's lock and a per-user lock in the first folder that can hold it, each
// an advisory lock on a lock file that holds its holder's record, with a socket beside it for activation requests.
// It decides whether this start runs, meets another copy, or holds no lock. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/instance/InstanceLock.h"

namespace Velkor {

class FileInstanceLock : public InstanceLock {
public:
    // The lock file and the socket in the folder, named after the instance name ("<name>.lock", "<name>.sock").
    FileInstanceLock(const std::string& folder, const std::string& name);
    // The same in the first of the folders that can hold the lock (each tried in turn by Create); with a working
    // folder, its own lock ("<name>.lock" in it) taken first, which decides (none where it is empty).
    FileInstanceLock(const std::vector<InstanceFolder>& folders, const std::string& name,
                     const std::string& workingFolder = {});
    ~FileInstanceLock() override;
    FileInstanceLock(const FileInstanceLock&) = delete;
    FileInstanceLock& operator=(const FileInstanceLock&) = delete;

    InstanceLockResult Create() override;
    InstanceWaitResult Wait(int milliseconds) override;
    InstanceHolder Holder() override;
    void Close() override;
    ActivationAnswer ActivateOther() override;
    bool Held() const override { return held_; }
    bool HoldsWorkingFolder() const override { return workingHeld_; }
    bool Listen() override;
    int TakeActivationRequests(const std::function<void()>& activate) override;
    bool Announce(InstanceState state, const std::string& reason = {}) override;
    int AnswerRequests(const std::function<void()>& activate) override;
    std::string LockFile() const override { return lockPath_; }
    std::string SocketFile() const override { return socketPath_; }
    std::vector<InstanceLockProblem> Problems() const override { return problems_; }
    std::vector<std::string> Checked() const override { return checked_; }
    std::string ListenFailure() const override { return listenFailure_; }
    std::string WorkingLockFile() const override { return workingLockPath_; }
    std::optional<InstanceLockProblem> WorkingFolderProblem() const override { return workingProblem_; }
    InstanceLockResult TakeWorkingFolder() override;
    WorkingLockLook KeepWorkingLock() override;

    // Of the folder in use (the first until Create has found another).
    const std::string& LockPath() const { return lockPath_; }
    const std::string& SocketPath() const { return socketPath_; }
    // Wait and ActivateOther end early, as soon as it answers true (the program was asked to end); looked at every
    // 50 ms at most.
    void SetGiveUp(std::function<bool()> giveUp) { giveUp_ = std::move(giveUp); }
    // Called on the start's thread where it puts a lock file of its own in the working folder's lock's place, between
    // its judging of the file there and the exchange of their names: tests do there what another process may do
    // meanwhile. Empty: nothing. Set it only while neither Create nor Wait runs.
    void SetBeforeExchange(std::function<void()> hook) { beforeExchange_ = std::move(hook); }

private:
    // Tries the folders from the index on until one holds the lock or another process's; Failed when none can, Owned
    // all the same where the working folder's lock is held (held alone then, its socket made beside it). Taken, the
    // other folders are looked at (Settle). A folder passed over after its lock was taken keeps it until the next
    // ones have been tried, so that another start waiting there cannot take it meanwhile and overtake this one in the
    // next folder. Another process holding it: the working folder's lock is let go.
    InstanceLockResult TakeFrom(size_t first);
    // Judges the folder in use (made first where it is missing and may be made), opens its lock file and takes the
    // lock without waiting, then makes the socket; Failed with the problem noted.
    InstanceLockResult CreateIn();
    // Opens the folder of the list at the index and the lock file in it, each judged as for holding the lock (with
    // `create`, made where missing and allowed; else nothing is made): the lock file's descriptor with the folder's,
    // or -1 with neither open and the problem.
    int OpenLockIn(size_t index, bool create, int& folderFd, InstanceLockProblem& problem) const;
    // With the lock and its socket taken in the folder in use: looks at every other folder for a process that holds
    // the lock there. None: records this process as starting, Owned. One: lets go of this folder's lock and socket
    // and uses that folder instead, AlreadyHeld.
    InstanceLockResult Settle();
    void UseFolder(size_t index);
    // Takes the lock without waiting; taken, a record left there (by a copy that crashed) is cleared, and nothing is
    // recorded until Settle has found no other holder.
    bool TryLock();
    // Records the state in the lock files held: the per-user one's record, and the working folder's with the socket.
    void Record(InstanceState state, const std::string& reason = {});
    // Writes the working folder's record (where its file is this user's own); `socketKnown` false while the socket
    // is not yet made (another start then waits for this one as for any starting copy).
    void RecordWorking(InstanceState state, const std::string& reason, bool socketKnown);
    // Makes the socket beside the held lock (bound, not yet listening): Made; Failed with the problem noted; or
    // CopyBehind, where a socket that a live process has bound stands at its name (a running copy whose lock file here
    // was removed), left as it is.
    enum class SocketMade { Made, Failed, CopyBehind };
    SocketMade MakeSocket();
    // The folder the socket is made in: the per-user lock's, or the working folder where its lock is held alone.
    int SocketFolder() const { return socketInWorkingFolder_ ? workingFolderFd_ : folderFd_; }
    // No per-user folder can hold the lock: the working folder's is held alone, with its socket made beside it (where
    // that can be), so that a start on this working folder still finds this copy and brings it to the front.
    // CopyBehind as MakeSocket, the socket left as it is.
    SocketMade MakeWorkingSocket();
    // A live copy's socket stands where this process's was to be made: the lock just taken for it is let go (the
    // working folder's with it), nothing recorded, and that copy is met through its socket from then on
    // (`meetingSocket_`).
    void MeetCopyBehindSocket();
    // While that copy is met: whether its socket is still there and bound (also where that cannot be told).
    bool CopyStillBehindSocket() const;
    // Lets go of the folder in use after its socket could not be made: its lock (nothing recorded, TryLock having
    // cleared the file) kept until TakeFrom has tried the next folders.
    void PassOver();
    void Note(const std::string& path, InstanceLockProblem::Kind kind, std::string reason);
    // Opens the working folder (made where nothing stands at its place; a link to a folder followed, as the program
    // uses it) and its lock file in it (OpenWorkingFile): false with the problem kept. Where something else stands at
    // the folder's place (a file that the start moves aside, a link to nothing on which it fails), false with the lock
    // left to TakeWorkingFolder (`workingDeferred_`): the start says what it finds there. A start that may not write
    // the folder (whose start fails on it) opens no lock file there: false, no problem kept.
    bool OpenWorking();
    // Opens the lock file in the opened working folder: made where missing (mode 0600, then given the access of the
    // folder's writers, GiveNewEntryAccess); never a link nor a file with more than one name. One that is there is opened for
    // reading and writing, else for reading (another user's), else, where this user may not open it at all, only to
    // be judged and locked by nobody (`workingLockable_` false). False with the problem kept.
    bool OpenWorkingFile();
    // Whether the working folder's lock file opened is one this start keeps: a plain file of this user's own, opened for
    // writing, that gives nobody more than the folder's writers are given (its modes and its access list, WithinAccess).
    bool WorkingFileIsOwn() const;
    // Takes the working folder's lock without waiting: Taken (recorded as starting), Held (by another process), or
    // Unusable (no working folder, or one whose lock cannot be taken: the problem kept). The lock is the file's at the
    // lock's name: a file opened that was put aside since is opened afresh. A file this start does not keep (another
    // user's, one it may not open, one of its own whose modes or access list give more than the folder's writers are
    // given, which another process may have opened while it had them), or one held only by processes of users who
    // may not write the folder (or by processes that have gone), is put aside for a new one of this user's
    // (PutOwnWorkingFile), at most a few times; where that cannot be done, one that this start could lock is kept as
    // it is (given the writers' access where it is this user's own), and one it may not open leaves the working
    // folder without a lock (Unusable).
    enum class WorkingTake { Taken, Held, Unusable };
    WorkingTake TakeWorking();
    // Who holds the lock of the working folder's file opened: nobody, processes of users who may not write the folder
    // alone (or processes that have gone, or that no longer have the file open), or (also) one of a user who may
    // (each named by the system's list of file locks and judged by its users and groups as the system tells them
    // against the folder's owner, group, mode and access list; one the list does not name, one hidden from this user,
    // or this process, is taken for one who may, and so is every holder where the list cannot be read).
    enum class WorkingHolders { None, OthersWhoMayNotWrite, Writers };
    WorkingHolders JudgeWorkingHolders() const;
    // Puts a new lock file of this user's in the place of the one opened: made beside it ("<name>.new"), locked, then
    // exchanged with it by name and the file put aside removed, the lock's name seen to name the new file after. Where
    // this start does not hold the lock of the file it judged (`heldJudged` false), the file is put back where one who
    // may write the folder took it since. Taken (the new file held, its descriptor kept); Again where another start
    // does the same this moment or put its own file there (the names put back); NotPut where it cannot be done.
    enum class OwnFile { Taken, Again, NotPut };
    OwnFile PutOwnWorkingFile(bool heldJudged);
    // Lets go of the working folder's lock, its record cleared, keeping its file open to take it again.
    void LetGoOfWorking();
    // The holder of the working folder's file opened, for a copy that runs: as it recorded itself there (its
    // process, and its user and host where they are others'), else as the system names the lock's holder. Nothing is
    // met or changed.
    InstanceHolder NamedWorkingHolder() const;
    // Lets go of the per-user lock and its socket, and of the working folder's lock: another process is met.
    void StepBack();
    // The working folder's holder as it recorded itself, or as the system names the holder where it recorded nothing;
    // such a holder that holds the per-user lock at a folder of the list is met there from then on (`meetingWorking_`
    // cleared). `askAs`, where given, receives the process its socket's peer must be to be asked: the recorded one,
    // or 0 (any of this user's) for a copy of this machine in another process namespace, whose process cannot be
    // looked at from here.
    InstanceHolder WorkingHolder(int32_t* askAs = nullptr);
    // Where the working folder's holder recorded nothing: looks (making nothing) at the per-user folders for a
    // holder of the process (any, where the process is not known); found, it is met there from then on.
    bool MeetPerUserHolderOf(int32_t pid);
    // Answers every request that waits, calling activate for each; how many there were.
    int Serve(const std::function<void()>& activate);
    bool GivenUp() const { return giveUp_ && giveUp_(); }

    // The folders tried, in order, their paths without trailing separators.
    std::vector<InstanceFolder> folders_;
    // "<name>.lock" and "<name>.sock".
    std::string lockName_;
    std::string socketName_;
    size_t folderIndex_ = 0;
    std::string lockPath_;
    std::string socketPath_;
    std::vector<InstanceLockProblem> problems_;
    std::string listenFailure_;
    std::function<bool()> giveUp_;
    std::function<void()> beforeExchange_;
    // The folder in use, opened once judged: the lock file and the socket are reached through it.
    int folderFd_ = -1;
    int lockFd_ = -1;
    // The socket made with the lock; it listens once Listen has succeeded.
    int socketFd_ = -1;
    // The locks of folders passed over, held until TakeFrom has tried the next ones.
    std::vector<int> passedOver_;
    std::vector<std::string> checked_;
    bool held_ = false;
    // The working folder's lock: the folder's path (none where empty), its lock file's, both opened by Create; whether
    // it is held, whether its file is this user's own opened for writing (another user's is never written), and
    // whether it could be opened to be locked (one this user may not open is only judged).
    std::string workingFolder_;
    std::string workingLockPath_;
    int workingFolderFd_ = -1;
    int workingFd_ = -1;
    bool workingHeld_ = false;
    bool workingWritable_ = false;
    bool workingLockable_ = false;
    // Create found no folder at the working folder's place: its lock is taken by TakeWorkingFolder.
    bool workingDeferred_ = false;
    // The working folder's file held was found at no name by KeepWorkingLock and its lock let go; not yet taken again.
    bool workingLost_ = false;
    // What was recorded last, recorded again in a file whose lock is taken again.
    InstanceState recordedState_ = InstanceState::Starting;
    std::string recordedReason_;
    std::optional<InstanceLockProblem> workingProblem_;
    // The holder met is the working folder's: Wait, Holder and ActivateOther go through its lock file.
    bool meetingWorking_ = false;
    // The holder met is a live copy behind the socket at the socket's name of the folder in use (or of the working
    // folder), whose lock file there was removed: it records nothing that can be read, and is asked through its socket.
    bool meetingSocket_ = false;
    // The socket is made in the working folder (its lock held alone).
    bool socketInWorkingFolder_ = false;
    bool listening_ = false;
    bool runningRecorded_ = false;
    // Announce(Asking) came and the next AnswerRequests records it.
    bool askingAnnounced_ = false;
};

}  // namespace Velkor
