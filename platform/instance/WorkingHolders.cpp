// Who holds the working folder's lock, and whether each may write the folder: the processes the system's list of file
// locks names, each judged by the users and groups it acts as on files, as the system tells them, against the folder's
// owner, group, mode and access list; a process that has gone, or one that no longer has the file open, is no copy's.
#include "platform/instance/WorkingHolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/PosixAcl.h"
#include "platform/instance/Common.h"
#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/LockFile.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

// The longest process status that is read, bytes (its "Groups:" line lists at most 65536 groups).
constexpr size_t kMaxStatusBytes = 1 << 20;

}  // namespace

namespace InstanceLockDetail {

std::optional<ProcessCredentials> ReadProcessCredentials(int32_t pid)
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
    ProcessCredentials credentials;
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
            credentials.user = static_cast<uid_t>(ids[1]);
            credentials.fileUser = static_cast<uid_t>(ids[3]);
            uid = true;
        } else if (std::sscanf(line.c_str(), "Gid: %lu %lu %lu %lu", &ids[0], &ids[1], &ids[2], &ids[3]) == 4) {
            credentials.fileGroup = static_cast<gid_t>(ids[3]);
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

}  // namespace InstanceLockDetail

namespace {

bool InGroup(const ProcessCredentials& credentials, gid_t group)
{
    return credentials.fileGroup == group ||
           std::find(credentials.groups.begin(), credentials.groups.end(), group) != credentials.groups.end();
}

bool WritesAndSearches(uint16_t permissions)
{
    return (permissions & (kAclWrite | kAclExecute)) == (kAclWrite | kAclExecute);
}

}  // namespace

namespace InstanceLockDetail {

bool MayWriteFolder(const ProcessCredentials& credentials, const struct stat& folder, const AccessList& accessList)
{
    if (credentials.fileUser == 0) {
        return true;
    }
    // As the system judges a process by the list: the owner's entry for its owner; a named user's entry within the
    // mask; any group entry of its groups within the mask (the owning group's or a named one's), none of them
    // granting being a refusal; else the others' entry.
    const auto permissions = [&accessList](AclTag tag) {
        const auto found = std::find_if(accessList.begin(), accessList.end(),
                                        [tag](const AclEntry& entry) { return entry.tag == tag; });
        return found == accessList.end() ? uint16_t{0} : found->permissions;
    };
    if (credentials.fileUser == folder.st_uid) {
        return WritesAndSearches(permissions(AclTag::Owner));
    }
    for (const AclEntry& entry : accessList) {
        if (entry.tag == AclTag::User && entry.id == credentials.fileUser) {
            return WritesAndSearches(EffectivePermissions(accessList, entry));
        }
    }
    bool ofAGroup = false;
    for (const AclEntry& entry : accessList) {
        const bool applies = (entry.tag == AclTag::OwningGroup && InGroup(credentials, folder.st_gid)) ||
                             (entry.tag == AclTag::Group && InGroup(credentials, entry.id));
        if (applies && WritesAndSearches(EffectivePermissions(accessList, entry))) {
            return true;
        }
        ofAGroup = ofAGroup || applies;
    }
    return !ofAGroup && WritesAndSearches(permissions(AclTag::Other));
}

}  // namespace InstanceLockDetail

FileInstanceLock::WorkingHolders FileInstanceLock::JudgeWorkingHolders() const
{
    const std::optional<std::vector<int32_t>> holders = LockHoldersOf(workingFd_);
    struct stat folder;
    if (holders && holders->empty()) {
        return WorkingHolders::None;
    }
    // Where the list cannot be read, nobody can be judged: taken for one who may write.
    if (!holders || ::fstat(workingFolderFd_, &folder) != 0) {
        return WorkingHolders::Writers;
    }
    const AccessList accessList = AccessListOrMode(workingFolderFd_, folder.st_mode);
    for (const int32_t pid : *holders) {
        // This process, or one the list does not name: taken for one who may write.
        if (pid <= 0 || pid == ::getpid()) {
            return WorkingHolders::Writers;
        }
        // A process that no longer has the file open (another one that took the id of the one that took the lock,
        // which has ended or closed it) is no holder: the lock stays with a descriptor another process keeps, as
        // with a process that has gone.
        if (ProcessHoldsFile(pid, workingFd_) == HoldsFile::DoesNot) {
            continue;
        }
        const std::optional<ProcessCredentials> credentials = ReadProcessCredentials(pid);
        if (!credentials) {
            // A process that has gone is no copy's: its lock stays with a descriptor that another process keeps (the
            // shell that ran "flock" on a descriptor of its own, a child left by one that ended). One hidden from this
            // user is taken for one who may write.
            if (ProcessExists(pid)) {
                return WorkingHolders::Writers;
            }
            continue;
        }
        if (MayWriteFolder(*credentials, folder, accessList)) {
            return WorkingHolders::Writers;
        }
    }
    return WorkingHolders::OthersWhoMayNotWrite;
}

}  // namespace Velkor
