#include "platform/FileLockHolders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/SystemNames.h"

namespace Velkor {

namespace {

// The most lines of the list that are read: far more locks than a machine holds.
constexpr int kMostListLines = 200000;
// The longest line taken whole; a longer one is passed over.
constexpr size_t kLongestLine = 512;

// The effective user of the process, from the "Uid:" line of its status (real, effective, saved, file system).
std::optional<uid_t> UserOfProcess(int32_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    for (int count = 0; count < 64 && std::getline(status, line); ++count) {
        unsigned long real = 0;
        unsigned long effective = 0;
        if (std::sscanf(line.c_str(), "Uid: %lu %lu", &real, &effective) == 2) {
            return static_cast<uid_t>(effective);
        }
    }
    // Its folder's owner is the same where the process may be looked into.
    struct stat info {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0) {
        return info.st_uid;
    }
    return std::nullopt;
}

std::string NameOfProcess(int32_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.substr(0, 64);
}

}  // namespace

bool LockListLine::IsOn(const struct stat& file) const
{
    return deviceMajor == major(file.st_dev) && deviceMinor == minor(file.st_dev) && inode == file.st_ino;
}

std::optional<LockListLine> ParseLockListLine(const char* line)
{
    char kind[16];
    char mode[16];
    LockListLine read;
    if (line == nullptr ||
        std::sscanf(line, "%*d: %15s %*s %15s %ld %x:%x:%lu", kind, mode, &read.pid, &read.deviceMajor,
                    &read.deviceMinor, &read.inode) != 6 ||
        std::string_view(kind) == "->") {
        return std::nullopt;
    }
    read.kind = kind;
    read.mode = mode;
    return read;
}

FileLockHolders LockHoldersOfFile(const std::string& path, const std::string& lockList)
{
    FileLockHolders result;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        result.error = errno;
        result.unread = path;
        return result;
    }
    FILE* list = std::fopen(lockList.c_str(), "re");
    if (list == nullptr) {
        result.error = errno;
        result.unread = lockList;
        return result;
    }
    // Each process once, and each kind of holder the list does not name once.
    struct Listed {
        int32_t pid = 0;
        bool openFileDescription = false;
        bool operator==(const Listed&) const = default;
    };
    std::vector<Listed> listed;
    char line[kLongestLine];
    bool whole = true;
    for (int count = 0; count < kMostListLines && std::fgets(line, sizeof line, list) != nullptr; ++count) {
        const bool ends = std::strchr(line, '\n') != nullptr;
        const bool lineWhole = whole;
        whole = ends;
        if (!lineWhole) {
            continue;  // the rest of a line too long to take
        }
        const std::optional<LockListLine> lock = ParseLockListLine(line);
        if (!lock || !lock->IsOn(info)) {
            continue;
        }
        // Only the kinds that keep SQLite out; the number of a flock lock's taker may be another process's by now.
        const bool record = lock->kind == "POSIX";
        const bool description = lock->kind == "OFDLCK";
        if (!record && !description) {
            continue;
        }
        const Listed holder{record && lock->pid > 0 && lock->pid <= INT32_MAX ? static_cast<int32_t>(lock->pid) : 0,
                            description};
        if (std::find(listed.begin(), listed.end(), holder) == listed.end()) {
            listed.push_back(holder);
        }
    }
    const bool read = std::ferror(list) == 0;
    std::fclose(list);
    if (!read) {
        result.error = EIO;
        result.unread = lockList;
        return result;
    }
    result.told = true;
    result.more = listed.size() > kMostLockHolders;
    listed.resize(std::min(listed.size(), kMostLockHolders));
    const pid_t self = ::getpid();
    for (const auto& [pid, description] : listed) {
        FileLockHolder holder;
        holder.pid = pid;
        holder.openFileDescription = description;
        if (pid > 0) {
            holder.thisProcess = pid == self;
            holder.uid = UserOfProcess(pid);
            if (holder.uid) {
                holder.user = KnownUserName(*holder.uid);
            }
            holder.name = NameOfProcess(pid);
        }
        result.holders.push_back(std::move(holder));
    }
    return result;
}

}  // namespace Velkor
