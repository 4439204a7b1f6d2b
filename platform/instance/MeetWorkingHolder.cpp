// What a start that finds the working folder's lock held learns of its holder: the record it keeps there, judged for
// this machine and this user, else the process the system names, and the per-user folder where that one is met.
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RootFolderCheck.h"
#include "platform/instance/Common.h"
#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/LockFile.h"
#include "platform/instance/Places.h"
#include "platform/instance/WorkingHolders.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

// The boot's identifier of a machine as a record names it ("<boot id> <process namespace>"): its first word.
std::string_view BootOf(std::string_view machine)
{
    return machine.substr(0, machine.find(' '));
}

}  // namespace

InstanceHolder FileInstanceLock::WorkingHolder(int32_t* askAs)
{
    InstanceHolder holder;
    // The file opened may have been put aside since it was found held (its holder put a file of its own in its place):
    // the holder is that one's.
    if (workingFd_ >= 0 && !NamesFile(workingFolderFd_, lockName_, workingFd_)) {
        (void)OpenWorkingFile();
    }
    const std::optional<WorkingRecord> record = ReadWorkingRecord(workingFd_);
    // A record names its user as the system outside a user namespace knows him (RecordWorking); the system names the
    // users of processes as this process sees them.
    const uid_t self = ::geteuid();
    const uid_t outside = ThisProcessOutsideUser();
    // Whether the holder runs on this machine: by the boot it recorded where both sides can name theirs (a host name
    // changed since it started leaves that as it was, and so does a process namespace of its own), else by the host
    // name (an earlier copy's record); and where these say otherwise, a copy of this user's whose socket answers as
    // its process all the same is here. Whether its process can be looked at from here: where it recorded this
    // process namespace (or none, as an earlier copy).
    bool here = false;
    bool looked = true;
    if (record) {
        const std::string machine = MachineIdentity();
        if (!record->machine.empty() && !machine.empty()) {
            here = BootOf(record->machine) == BootOf(machine);
            looked = record->machine == machine;
        } else {
            here = record->host == HostName();
        }
        if (!here && record->uid == outside && record->socket) {
            here = SocketAnswersAs(*record->socket, record->pid);
        }
    }
    // A record of this machine must name a process that exists (not a copy that crashed), where that can be looked
    // at; one of another machine, or of another process namespace, cannot be: the lock says it runs.
    if (record && (!here || !looked || ProcessExists(record->pid))) {
        holder.state = record->state;
        holder.pid = record->pid;
        holder.reason = record->reason;
        holder.socket = record->socket.value_or(std::string());
        if (askAs != nullptr) {
            // A process of another namespace has another id here: any of this user's that answers is it.
            *askAs = here && !looked ? 0 : record->pid;
        }
        if (record->uid != outside) {
            holder.user = record->user.empty() ? UserName(record->uid) : record->user;
        }
        if (!here) {
            holder.host = record->host;
            holder.outOfReach = HolderOutOfReach::OtherMachine;
        } else if (record->uid != outside) {
            holder.outOfReach = HolderOutOfReach::OtherUser;
        } else if (record->socket && record->socket->empty()) {
            holder.outOfReach = HolderOutOfReach::NoSocket;
        }
        return holder;
    }
    // Nothing usable recorded (a copy that may not write into the file, as another user's may not, or one that took
    // the lock this moment): the holder as the system names it. Where it holds the per-user lock at a folder of this
    // process's list, it is met there.
    const int32_t pid = LockHolderOf(workingFd_);
    if (MeetPerUserHolderOf(pid)) {
        return Holder();
    }
    holder.pid = pid;
    if (askAs != nullptr) {
        *askAs = pid;
    }
    const std::optional<ProcessCredentials> owner = ReadProcessCredentials(pid);
    if (owner && owner->user != self) {
        holder.user = UserName(owner->user);
        holder.outOfReach = HolderOutOfReach::OtherUser;
    } else {
        holder.outOfReach = HolderOutOfReach::NothingRecorded;
    }
    return holder;
}

InstanceHolder FileInstanceLock::NamedWorkingHolder() const
{
    InstanceHolder holder;
    const uid_t self = ::geteuid();
    if (const std::optional<WorkingRecord> record = ReadWorkingRecord(workingFd_)) {
        const uid_t outside = ThisProcessOutsideUser();
        // Judged for this machine as WorkingHolder judges it: a record of a process of this machine and namespace that
        // has ended names nobody.
        const std::string machine = MachineIdentity();
        const bool both = !record->machine.empty() && !machine.empty();
        const bool here = both ? BootOf(record->machine) == BootOf(machine) : record->host == HostName();
        const bool looked = !both || record->machine == machine;
        if (!here || !looked || ProcessExists(record->pid)) {
            holder.state = record->state;
            holder.pid = record->pid;
            holder.socket = record->socket.value_or(std::string());
            if (record->uid != outside) {
                holder.user = record->user.empty() ? UserName(record->uid) : record->user;
            }
            if (!here) {
                holder.host = record->host;
            }
            return holder;
        }
    }
    holder.pid = LockHolderOf(workingFd_);
    const std::optional<ProcessCredentials> owner = ReadProcessCredentials(holder.pid);
    if (owner && owner->user != self) {
        holder.user = UserName(owner->user);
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
