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

// Whether a process of those credentials may make and remove names in the folder, by its owner, group and mode as
// the system judges them (root may always).
bool MayWriteFolder(const ProcessCredentials& credentials, const struct stat& folder)
{
    if (credentials.fileUser == 0) {
        return true;
    }
    if (credentials.fileUser == folder.st_uid) {
        return (folder.st_mode & S_IWUSR) != 0 && (folder.st_mode & S_IXUSR) != 0;
    }
    const bool inGroup = credentials.fileGroup == folder.st_gid ||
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
        const std::optional<ProcessCredentials> credentials = ReadProcessCredentials(pid);
        // A holder that cannot be judged (gone this moment, or hidden) is taken for a real one.
        if (pid == ::getpid() || !credentials || MayWriteFolder(*credentials, folder)) {
            return WorkingHolders::Writers;
        }
    }
    return WorkingHolders::OthersWhoMayNotWrite;
}

}  // namespace Velkor
