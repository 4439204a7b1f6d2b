// Whether a process running as root may make and open files below a folder: only where no other account can change
// what it finds there. Another account that can put a link, or a folder of its own, where the program makes its
// files could turn what root writes to any place of the system; so a start as root (sudo) runs only where every
// folder from the root of the file system down to the folder, the folder itself and the folders the program uses in
// it, are root's and writable by no other account:
// - the folder and the folders it holds (given by name below it; those not there yet are made by root itself) must be
//   root's, with no group or other write bit (under an access list that bit is its mask: no entry of the list then
//   lets anyone but root write), whatever a link at their place leads to: where one stands there, the folder it leads
//   to and every folder above that are judged the same way;
// - a folder above them must be root's and writable by no other account, or have the sticky bit (as /tmp has), where
//   nobody else may remove or rename the folders of root's in it.
// A path that is not there yet is judged from the nearest folder above it that is. Nothing is made, opened for reading
// or changed here: only the entries' own details are looked at.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Velkor {

// Why a folder keeps root off.
enum class RootRefusalReason : uint8_t {
    OtherOwner = 0,       // it is another user's
    OpenToOthers = 1,     // it is root's, but its group or every account may write it
    AccessListWrite = 2,  // it is root's, but an entry of its access list lets another user or group write it
    Unexamined = 3,       // it cannot be looked at
};

// The folder that keeps a start as root off, and why.
struct RootFolderRefusal {
    std::string folder;
    RootRefusalReason reason = RootRefusalReason::OtherOwner;
    // The folder's owner and its name in the user database ("" without an entry).
    uid_t owner = 0;
    std::string ownerName;
    // The folder's mode (permission, set-id and sticky bits).
    mode_t mode = 0;
    // For AccessListWrite: the user ("user pilot (uid 1000)") or group ("group crew (gid 100)") the list lets write.
    std::string writer;

    bool operator==(const RootFolderRefusal&) const = default;
};

// For a process whose effective user is root: the first folder, from the top of the file system down, that keeps it
// off the folder and the folders named in `inside` (paths relative to the folder, each listed after the folder that
// holds it). Empty when the process is not root, or when every folder may be used.
std::optional<RootFolderRefusal> RefuseFoldersForRoot(const std::string& folder,
                                                      const std::vector<std::string>& inside = {});

// What keeps root off, in words after the folder's path: "is user pilot's (uid 1000)", "is root's but can be written
// by other accounts (mode 0775)", "is root's but lets user pilot (uid 1000) write it through its access list".
std::string RootRefusalWords(const RootFolderRefusal& refusal);

// The advice of every refusal: whom to start the program as, and how such a user reads a serial device.
std::string RootRefusalAdvice(const RootFolderRefusal& refusal);

// The line a tool that writes in a working folder says where root may not write in the folder: "run as root, it
// writes nothing in <folder>, as <folder judged> <words>: ...; <advice>".
std::string RootRefusalLineOfTool(const RootFolderRefusal& refusal, const std::string& folder);

// The exit status of a tool that refused to write as root (the program's own for such a start).
inline constexpr int kRootRefusedToolStatus = 4;

}  // namespace Velkor
