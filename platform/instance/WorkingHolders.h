// Who holds the working folder's lock: the processes the system's list of file locks names, each judged by the users
// and groups it acts as on files (as the system tells them) against the folder's owner, group, mode and access list.
// For platform/instance/ only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Whether a process of those credentials may make and remove names in the folder (write and search it), as the system
// judges it: root may always; else by the folder's access list where it has one (the entry of its owner, of a named
// user, of the owning or a named group within the list's mask, or of others, the first that applies as the system
// takes them), else by its owner, group and mode. `accessList` is the folder's access list as the system keeps it
// (its "system.posix_acl_access" attribute), empty where it has none; one that cannot be read as such counts as
// none.
bool MayWriteFolder(const ProcessCredentials& credentials, const struct stat& folder, std::string_view accessList);

// Whether the folder's owning group may write it (write and search): by its access list's owning-group entry within
// the list's mask where it has one (the mode's group bits are the mask then), else by the mode's group bits.
bool FolderGroupMayWrite(const struct stat& folder, std::string_view accessList);

// The folder's access list as the system keeps it, read through the folder's descriptor; empty where it has none or
// it cannot be read.
std::string FolderAccessList(int folderFd);

}  // namespace InstanceLockDetail

}  // namespace Velkor
