// Whether a socket file stands for a live copy: read from the kernel's lists of local sockets, never by reaching the
// socket (a running copy takes any connection for a request to show itself).
#pragma once

#include <cstdint>
#include <string>

namespace Velkor {

// What stands behind a socket file: a socket that a live process has bound (a running copy's, also one that does not
// listen yet), a file left by a process that ended (its socket is gone), or what cannot be told.
enum class SocketFileLife : int32_t { Left = 0, Bound = 1, Unknown = 2 };

// The system's lists of local sockets that tell it, neither of them reaching the socket: the socket diagnostics
// (every bound socket with the device and file number of its file), or /proc/net/unix (every bound socket with the
// path it was bound at). Any: the diagnostics, and /proc/net/unix where they cannot be had.
enum class SocketList : int32_t { Any = 0, Diagnostics = 1, ProcFile = 2 };

// Whether a live process has bound a socket to the socket file (its device and file number, as stat gives them; its
// path as this process names it). Both lists are of this process's network namespace. /proc/net/unix names a socket
// by the path it was bound at: one bound at another path of the same file is found by that path's file; one bound
// through a descriptor's folder ("/proc/self/fd/<n>/<name>", a folder too long for an address, as every copy binds
// its socket there) is found through the process of this user that holds that socket, whose descriptor <n> is the
// file's folder; one of another user's process, one whose descriptor no longer names the file's folder, or one bound
// at a relative path that ends with the file's name cannot be told from it (Unknown). Every read is bounded; where
// the list cannot be had or read whole, Unknown, and `why` (where given) says why in English.
SocketFileLife LifeOfSocketFile(uint64_t device, uint64_t inode, const std::string& path,
                                SocketList list = SocketList::Any, std::string* why = nullptr);

}  // namespace Velkor
