// Who holds the working folder's lock: the processes the system's list of file locks names, each judged by the users
// and groups it acts as on files (as the system tells them) against the folder's owner, group, mode and access list.
// For platform/instance/ only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/PosixAcl.h"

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

// Whether a process of those credentials may make and remove names in the folder (write and search it), as the system
// judges it: root may always; else by the folder's access list (the entry of its owner, of a named user, of the owning
// or a named group within the list's mask, or of others, the first that applies as the system takes them).
// `accessList` is the list the system judges the folder by (AccessListOrMode: its mode's where it has none of its
// own).
bool MayWriteFolder(const ProcessCredentials& credentials, const struct stat& folder, const AccessList& accessList);

}  // namespace InstanceLockDetail

}  // namespace Velkor
