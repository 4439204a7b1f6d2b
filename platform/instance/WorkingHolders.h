// Who holds the working folder's lock: the processes the system's list of file locks names, each judged by the users
// and groups it acts as on files (as the system tells them) against the folder's writers. For platform/instance/
// only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace Velkor {

// For the lock's own sources.
namespace InstanceLockDetail {

// The user a process of this machine runs as (its effective user); nothing where it cannot be told.
std::optional<uid_t> ProcessOwner(int32_t pid);

}  // namespace InstanceLockDetail

}  // namespace Velkor
