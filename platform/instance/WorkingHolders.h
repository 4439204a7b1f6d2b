// Who holds the working folder's lock: the processes the system's list of file locks names, each judged by the users
// and groups it acts as on files (as the system tells them) against the folder's writers. For platform/instance/
// only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Velkor {

// For the lock's own sources.
namespace InstanceLockDetail {

// The users and groups a process of this machine runs as: its effective user (whose copy it is), and those it acts as
// on files (its file system user and group, and its other groups).
struct ProcessCredentials {
    uid_t user = 0;
    uid_t fileUser = 0;
    gid_t fileGroup = 0;
    std::vector<gid_t> groups;
};

// A process's credentials as its status gives them; nothing where they cannot be told (a process that has gone, one
// hidden from this user, or a status cut off).
std::optional<ProcessCredentials> ReadProcessCredentials(int32_t pid);

}  // namespace InstanceLockDetail

}  // namespace Velkor
