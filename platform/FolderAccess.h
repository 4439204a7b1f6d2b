// Who may read and write what the program makes in a folder: those who may write the folder, and nobody else. Another
// account that may only read the folder (a home left readable by all) cannot open what is made there, so it can
// neither read the pilot's tracks nor hold a transaction on his stores; those who may write the folder (its owner, its
// group on a shared install, the users and groups an access list lets write it) can use it as its maker does, whoever
// of them made it.
//
// The rule, for an entry made in a folder:
// - its maker reads and writes it (a file 0600, a folder 0700);
// - where the maker is another user than the folder's owner (a colleague whom the owner lets write his folder), the
//   owner reads and writes it too, by an entry of its own access list (as a named writer below); root, whom the
//   system lets read and write everything, is given none;
// - where the folder's group may write the folder, the group too (0660, a folder 2770 so that what is made in it has
//   the group as well), by its group's bits where the new entry has the folder's group, given it where the system lets
//   its owner; a maker who is not in that group (the owner of a shared install whose group holds the others only)
//   can neither give his entry the group nor keep a new folder's set-group bit, so his entry keeps his own group,
//   without its bits, and the folder's group reads and writes it by a named entry of its access list instead;
// - where every account may write the folder, every account (0666, 0777);
// - where the folder's access list (POSIX ACL) lets named users or groups write it, each of them reads and writes the
//   entry (an entry of its own access list), as a default list would give them.
// A sticky folder that every account may write (1777, as /tmp) is the exception: there nobody may remove or rename
// another's entries, and nobody is to use them either, so what is made there is its maker's alone (0600, 0700); a
// sticky folder that only its group or named writers may write keeps the rule of its writers.
// Under an access list the folder's group is judged by the list's owning-group entry within its mask (the mode's group
// bits are the mask then). The umask plays no part: the rule decides, and a default list of the folder is replaced.
// On a file system that keeps no access lists the owner cannot be given his entry, nor the folder's group its entry
// where the maker is not in that group: the maker is told where no class of the entry's mode lets him, or the group,
// read and write it (GiveNewEntryAccess's ownerLeftOut and groupLeftOut), so that it can say so.
//
// An entry made before this rule (an earlier version's 0644 and 0755) is narrowed to it: every class and named entry
// beyond the rule loses its access; nothing is widened. Only plain files and folders of this process's own user are
// given or narrowed; a link is never followed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PosixAcl.h"

namespace Velkor {

// The access of a new entry in a folder.
struct NewEntryAccess {
    // Permission bits of a new file and of a new folder (the latter with the set-group bit where the group shares it).
    mode_t fileMode = 0600;
    mode_t folderMode = 0700;
    // The folder's group, where that group may write the folder: a new entry has the group's bits only with it.
    std::optional<gid_t> group;
    // The named users and groups the folder's access list lets write it (tag User or Group, with the id), and the
    // folder's owner where the maker is another user (and not root's folder); each is given read and write on a new
    // file, and search as well on a new folder.
    AccessList namedWriters;

    bool operator==(const NewEntryAccess&) const = default;
};

// What a file or folder is made with before it is given its access, so that it is never open to more than the rule
// gives while it is being made.
inline constexpr mode_t kNewFileCreationMode = 0600;
inline constexpr mode_t kNewFolderCreationMode = 0700;

// The access of a new entry made by the user maker in a folder examined as `folder` (its fstat), whose access list the
// system judges it by is `list` (its own, or the list its mode gives: AccessListOrMode). Anything but a folder gives
// the narrowest: the maker alone.
NewEntryAccess AccessForNewEntries(const struct stat& folder, const AccessList& list, uid_t maker);

// The access of a new entry this process's user makes in the folder open at the descriptor (O_PATH too). A folder
// that cannot be examined gives the narrowest: the maker alone.
NewEntryAccess AccessForNewEntries(int folderFd);

// The folder's owner whom a new entry could not be given access: he is another user than the entry's, the entry could
// not be given his entry of its access list (error: ENOTSUP where the file system keeps no lists), and no class of its
// mode lets him read and write it (by his groups as the user database gives them).
struct OwnerLeftOut {
    uid_t owner = 0;
    int error = 0;
};

// The folder's group, which may write the folder, whom a new entry could not be given access: the entry could be given
// neither the group (its maker, this process, not in it, or the file system refusing it: groupError) nor the group's
// entry of its access list (error: ENOTSUP where the file system keeps no lists), and no class of its mode lets the
// group read and write it. The owner of a shared install who is not in its group meets it on such a file system.
struct GroupLeftOut {
    gid_t group = 0;
    uid_t maker = 0;
    // The entry is a folder (which could not keep the set-group bit either).
    bool folder = false;
    // Whether this process is in the group; the error of giving the entry the group (0 where none was told).
    bool makerInGroup = false;
    int groupError = 0;
    int error = 0;
};

// Gives the plain file or folder open at entryFd (O_PATH too), which this process has just made in the folder open at
// folderFd, the access the rule gives: the folder's group where it may write the folder (kept only where the system
// lets it be given), the mode, and the access-list entries of the folder's named writers (where the folder has none,
// any list the entry took from a default list of the folder goes, so that the mode alone decides). False with errno
// set where a step failed; the entry then keeps no more than it was made with and the steps before gave it. Where the
// folder's owner is left out of it (OwnerLeftOut), *ownerLeftOut (where given) says so, and where the folder's group
// is (GroupLeftOut), *groupLeftOut, for the maker to tell.
bool GiveNewEntryAccess(int folderFd, int entryFd, std::optional<OwnerLeftOut>* ownerLeftOut = nullptr,
                        std::optional<GroupLeftOut>* groupLeftOut = nullptr);

// The line that tells of an entry at the path that its folder's owner was left out of: whom, why, and what mends it.
std::string OwnerLeftOutText(const std::string& path, const OwnerLeftOut& leftOut);

// The line that tells of an entry at the path that its folder's group was left out of: which group, who made the
// entry, why, and what mends it.
std::string GroupLeftOutText(const std::string& path, const GroupLeftOut& leftOut);

// Where the lines of entries whose folder's owner or group was left out go: the report set here (the program's start
// sets its own, base/FileSystem.h's SetNewEntryAccessReport), else standard error. The line may come from any thread;
// the report is called outside every lock of these functions.
using LeftOutReport = std::function<void(std::string_view line)>;
// Replaces the report (empty: standard error).
void SetLeftOutReport(LeftOutReport report);

// GiveNewEntryAccess, telling the report of the folder's owner and of its group where either is left out of the entry
// just made, named by the path (OwnerLeftOutText, GroupLeftOutText). A line told before in this process is not told
// again (a file made anew under one name, as a list rewritten through a temporary file, is told of once a run), for
// the first kMostLeftOutLinesKept lines; later ones are all told. Its result as GiveNewEntryAccess's.
bool GiveNewEntryAccessTellingLeftOut(int folderFd, int entryFd, const std::string& path);
inline constexpr size_t kMostLeftOutLinesKept = 1024;

// Whether the plain file or folder open at entryFd (O_PATH too) gives nobody more than the rule gives a new entry of
// its kind in the folder whose access is given: its mode within the rule's (the group's bits only where it has the
// folder's group), and each entry of its access list within what the rule gives that entry (a named one only to the
// folder's named writers, and to the folder's group where the entry has another). Where its access cannot be examined, false with errno set. Less than the rule gives is
// within it.
bool WithinAccess(const NewEntryAccess& access, int entryFd);

// What narrowing did to an entry.
enum class Narrowing : uint8_t {
    Unchanged = 0,  // within the rule already, or not this process's user's plain file or folder
    Narrowed = 1,   // access beyond the rule taken away
    Failed = 2,     // it could not be examined or changed (errno set)
};

// Narrows the plain file or folder open at entryFd (O_PATH too), in the folder whose access is given (folderGroup: the
// folder's group), to the rule: a class (the group, every account) or a named entry of its access list that the rule
// gives nothing loses everything; nothing is widened. Another user's entry, a link or anything but a plain file or a
// folder is Unchanged.
Narrowing NarrowToAccess(const NewEntryAccess& access, int entryFd);

// Bounds of a narrowing walk: how deep below the folder it goes, and how many entries it looks at in all.
struct NarrowingLimits {
    int depth = 8;
    uint64_t entries = 20000;
};

// What a narrowing walk did.
struct NarrowingCount {
    // The entries below the folder looked at (each opened and examined).
    uint64_t looked = 0;
    uint64_t narrowed = 0;
    uint64_t failed = 0;
    // A bound was met: entries beyond it were not looked at.
    bool cut = false;
};

// Narrows the folder itself to those who may write it (a class or an entry of its access list that may read it but not
// write it loses its access; its writers keep theirs, so a folder shared on purpose stays shared, and a sticky folder
// every account may write is left as it is), and the plain files
// and folders below it by the rule of the folder they are in, within the limits: never following a link (a link at the
// folder's own place is followed, as the program uses the folder through it, and the folder it leads to is then left
// as it is), never changing another user's entry, nor a file with more than one name (another may be outside the
// folder). The names `leave` is true of, directly in the folder, are left as they are (with everything below them).
// The walk goes into a folder (the folder itself too) only where it was found wider than the rule it is judged by
// (and was narrowed, or could not be), or where an account that may not write it may still search it (among them a
// folder the walk may not change: another user's, such as a colleague's folder of a shared install, in which this
// user's own entries are narrowed all the same, or the one a link leads to); nothing below a folder that keeps out
// everyone its rule does can be reached by those it keeps out. So once a folder has been narrowed, the next walk
// looks at nothing below it: an entry there beyond its own folder's rule (a 0644 file in a 0700 folder) is left as it
// is, out of reach of all but those who may write the folder.
NarrowingCount NarrowFolderTree(const std::string& folder, const std::function<bool(std::string_view name)>& leave,
                                NarrowingLimits limits = {});

}  // namespace Velkor
