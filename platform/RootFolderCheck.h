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
//
// Only root's power over other accounts' files is judged so. A process whose user 0 is that of a user namespace whose
// map gives user 0 alone (as "unshare -r" starts a program) has the power of the user it maps to outside, and is
// judged as that user: never kept off. User 0 of one whose map gives more users (an unprivileged container's range)
// has root's power over every mapped account's files, and is judged as root (RootStandingOf).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// What user 0 of a process is towards other accounts' files.
enum class RootPower : uint8_t {
    // Root: user 0 of the first user namespace, of one whose map gives more users than user 0 alone (an unprivileged
    // container's range: root's power over every mapped account's files), or of one whose user 0 is root outside it
    // and in which root's own files are root's (a namespace root made): root's power over every file root may change.
    Root = 0,
    // User 0 of a user namespace whose map gives user 0 alone, as another user outside it (as "unshare -r" makes
    // it): that user's power alone.
    MappedUser = 1,
    // User 0 of a user namespace in which root's own files are not root's ("/" is not root's there: a namespace made
    // within another user's namespace): no power over root's files, nor over those of any account not mapped into it.
    Unmapped = 2,
};

struct RootStanding {
    RootPower power = RootPower::Root;
    // MappedUser: the user outside the namespace.
    uid_t outsideUser = 0;

    bool operator==(const RootStanding&) const = default;
};

// The user that a user of a user namespace is outside it, from the text of its map (/proc/<pid>/uid_map: a line of
// "<first inside> <first outside> <count>" for each range of users, "0 0 4294967295" in the first namespace). Empty
// where no range holds the user, or where the text is not of that form (nothing of it is trusted then).
std::optional<uid_t> OutsideUserOf(std::string_view uidMap, uid_t inside);
// The same for user 0.
std::optional<uid_t> OutsideUserOfRoot(std::string_view uidMap);

// The user this process runs as (its effective user), as the namespace above its user namespace knows it: the user
// itself in the first namespace; the user who started it where its namespace maps that one's user to one of its own
// ("unshare -r"; one level up only: a namespace made within such a one gives the user of the one above). Where the
// map cannot be read, the user as this process sees it.
uid_t ThisProcessOutsideUser();

// What user 0 of a process is, from its namespace's map (empty: it could not be read), whether its namespace is the
// first one (empty: that could not be told) and the owner of "/" as the process sees it. Where nothing can be told,
// root; and root where the map gives more users than user 0 alone.
RootStanding RootStandingOf(std::string_view uidMap, std::optional<bool> firstNamespace, uid_t topFolderOwner);

// The same for this process, from /proc/self/uid_map, /proc/self/ns/user and "/".
RootStanding ThisProcessRootStanding();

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
// holds it). Empty when the process is not root (also where its user 0 is that of a user namespace without root's
// power, ThisProcessRootStanding), or when every folder may be used.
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
