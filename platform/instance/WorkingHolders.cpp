// Who holds the working folder's lock, and whether each may write the folder: the processes the system's list of file
// locks names, each judged by the users and groups it acts as on files, as the system tells them, against the folder's
// owner, group, mode and access list; a process that has gone is no copy's.
#include "platform/instance/WorkingHolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// The rights an access list's entry gives, as the system keeps them.
constexpr uint32_t kWriteRight = 2;
constexpr uint32_t kSearchRight = 1;

// The tags of an access list's entries, as the system keeps them.
enum AccessTag : uint32_t {
    kOwnerEntry = 0x01,
    kUserEntry = 0x02,
    kOwningGroupEntry = 0x04,
    kGroupEntry = 0x08,
    kMaskEntry = 0x10,
    kOthersEntry = 0x20,
};

struct AccessEntry {
    uint32_t tag = 0;
    uint32_t rights = 0;
    uint32_t id = 0;
};

// The entries of an access list as the system keeps it: a version (2), then a tag (16 bits), rights (16 bits) and an
// id (32 bits) for each entry, little-endian; nothing where it is not of that form or lacks the owner's, the owning
// group's or the others' entry.
std::optional<std::vector<AccessEntry>> AccessEntries(std::string_view list)
{
    const auto number = [&list](size_t at, int bytes) {
        uint32_t value = 0;
        for (int byte = bytes - 1; byte >= 0; --byte) {
            value = (value << 8) | static_cast<unsigned char>(list[at + static_cast<size_t>(byte)]);
        }
        return value;
    };
    constexpr size_t kHeader = 4;
    constexpr size_t kEntry = 8;
    if (list.size() < kHeader || (list.size() - kHeader) % kEntry != 0 || number(0, 4) != 2) {
        return std::nullopt;
    }
    std::vector<AccessEntry> entries;
    uint32_t tags = 0;
    for (size_t at = kHeader; at < list.size(); at += kEntry) {
        entries.push_back({number(at, 2), number(at + 2, 2), number(at + 4, 4)});
        tags |= entries.back().tag;
    }
    constexpr uint32_t kRequired = kOwnerEntry | kOwningGroupEntry | kOthersEntry;
    if ((tags & kRequired) != kRequired) {
        return std::nullopt;
    }
    return entries;
}

bool InGroup(const ProcessCredentials& credentials, gid_t group)
{
    return credentials.fileGroup == group ||
           std::find(credentials.groups.begin(), credentials.groups.end(), group) != credentials.groups.end();
}

bool WritesAndSearches(uint32_t rights)
{
    return (rights & (kWriteRight | kSearchRight)) == (kWriteRight | kSearchRight);
}

// As the system judges a process by an access list: the owner's entry for its owner; a named user's entry within the
// mask; any group entry of its groups within the mask (the owning group's or a named one's), none of them granting
// being a refusal; else the others' entry.
bool MayWriteByAccessList(const ProcessCredentials& credentials, const struct stat& folder,
                          const std::vector<AccessEntry>& entries)
{
    uint32_t mask = 7;
    for (const AccessEntry& entry : entries) {
        if (entry.tag == kMaskEntry) {
            mask = entry.rights;
        }
    }
    const auto rights = [&entries](uint32_t tag) {
        for (const AccessEntry& entry : entries) {
            if (entry.tag == tag) {
                return entry.rights;
            }
        }
        return 0U;
    };
    if (credentials.fileUser == folder.st_uid) {
        return WritesAndSearches(rights(kOwnerEntry));
    }
    for (const AccessEntry& entry : entries) {
        if (entry.tag == kUserEntry && entry.id == credentials.fileUser) {
            return WritesAndSearches(entry.rights & mask);
        }
    }
    bool ofAGroup = false;
    for (const AccessEntry& entry : entries) {
        const bool applies = (entry.tag == kOwningGroupEntry && InGroup(credentials, folder.st_gid)) ||
                             (entry.tag == kGroupEntry && InGroup(credentials, entry.id));
        if (applies && WritesAndSearches(entry.rights & mask)) {
            return true;
        }
        ofAGroup = ofAGroup || applies;
    }
    return !ofAGroup && WritesAndSearches(rights(kOthersEntry));
}

// The longest access list that is read, bytes.
constexpr size_t kMaxAccessListBytes = 65536;

}  // namespace

namespace InstanceLockDetail {

bool MayWriteFolder(const ProcessCredentials& credentials, const struct stat& folder, std::string_view accessList)
{
    if (credentials.fileUser == 0) {
        return true;
    }
    if (const std::optional<std::vector<AccessEntry>> entries = AccessEntries(accessList)) {
        return MayWriteByAccessList(credentials, folder, *entries);
    }
    if (credentials.fileUser == folder.st_uid) {
        return (folder.st_mode & S_IWUSR) != 0 && (folder.st_mode & S_IXUSR) != 0;
    }
    if (InGroup(credentials, folder.st_gid)) {
        return (folder.st_mode & S_IWGRP) != 0 && (folder.st_mode & S_IXGRP) != 0;
    }
    return (folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_IXOTH) != 0;
}

bool FolderGroupMayWrite(const struct stat& folder, std::string_view accessList)
{
    if (const std::optional<std::vector<AccessEntry>> entries = AccessEntries(accessList)) {
        uint32_t mask = 7;
        uint32_t group = 0;
        for (const AccessEntry& entry : *entries) {
            mask = entry.tag == kMaskEntry ? entry.rights : mask;
            group = entry.tag == kOwningGroupEntry ? entry.rights : group;
        }
        return WritesAndSearches(group & mask);
    }
    return (folder.st_mode & S_IWGRP) != 0 && (folder.st_mode & S_IXGRP) != 0;
}

std::string FolderAccessList(int folderFd)
{
    // The folder's descriptor opens nothing itself (O_PATH): its attributes are read through its name in /proc.
    const std::string path = "/proc/self/fd/" + std::to_string(folderFd);
    std::string list(kMaxAccessListBytes, '\0');
    const ssize_t length = folderFd < 0 ? -1
                                        : ::getxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size());
    list.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return list;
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
    const std::string accessList = FolderAccessList(workingFolderFd_);
    for (const int32_t pid : *holders) {
        // This process, or one the list does not name: taken for one who may write.
        if (pid <= 0 || pid == ::getpid()) {
            return WorkingHolders::Writers;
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
