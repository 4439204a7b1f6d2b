// Who holds the working folder's lock, and whether each may write the folder: the processes the system's list of file
// locks names, each judged by the users and groups it acts as on files, as the system tells them.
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

#include "platform/instance/FileInstanceLock.h"
#include "platform/instance/LockFile.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace InstanceLockDetail {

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

}  // namespace InstanceLockDetail

namespace {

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

}  // namespace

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

}  // namespace Velkor
