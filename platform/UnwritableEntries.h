// Entries of the working folder that are another account's and that this process's user may not write (a settings
// store or a day file left root's by a start as root of an earlier version, by a restore or an rsync as root; a day
// file a colleague's copy made without this user's access in a folder they share), and what gives them back: the
// whole working folder handed back to this user where nobody else writes it (`sudo chown -R <user>: <folder>`), an
// entry of each one's access list for this user where others write it too (`sudo setfacl ...`, which leaves the other
// writers their access), or, where the working folder is another user's own, to start the program as that user.
//
// Each entry inside the working folder is judged itself: a link met there, at the entry's name or at a folder on its
// way (a hisdb that a colleague replaced by a link to a third account's folder), is named as a link, with where it
// leads, and no command is given for it, as any would act through the link on what it leads to. The one link
// followed is the working folder's own place (a link to a folder on a data disk), and the commands then name the
// folder it leads to: `chown -R` changes only a link named on its command line, and `setfacl` would act through it.
// The commands walk no link either (`chown -R` does not follow one below the folder it is given; `setfacl -R -P`
// skips one at a name given and below).
//
// Only the entries' own details are looked at (lstat, stat, access, the access list); nothing is opened for reading
// or changed. Any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Velkor {

// An entry this process's user may not write, and that is not his own; or a link inside the working folder to such
// an entry.
struct UnwritableEntry {
    // As it was given, without trailing separators; for a link, the link's path.
    std::string path;
    // What stands there (what the link leads to): a folder, else a file.
    bool folder = false;
    uid_t owner = 0;
    // The owner's name in the user database; empty where it has none.
    std::string ownerName;
    // The permission bits (with the set-id and sticky bits), 07777 at most.
    mode_t mode = 0;
    // A link stands at the path: the entry above is what it leads to.
    bool link = false;
    // The link's text (where it leads, as it was written), its owner and the owner's name. (Each member has its
    // default, so that an entry may be written without the link's.)
    std::string linkTarget = {};
    uid_t linkOwner = 0;
    std::string linkOwnerName = {};

    bool operator==(const UnwritableEntry&) const = default;
};

// The entry at the path, judged itself, where it is another account's and this process's user may not write it (a
// folder: may not make or remove entries in it). Where the path lies below `top` (the working folder), the first link
// on its way from `top` down, the path's own name included, stands in for it: that link is named, where what it leads
// to is such an entry (nothing behind it is looked at). Elsewhere a link at the path's own name is named so. `top`
// itself, the path's when it is `top`, is followed. Nothing where nothing stands there (a link that leads nowhere),
// where it is this user's own (his own file of mode 0444 is no other account's to give back), or where he may write
// it.
std::optional<UnwritableEntry> UnwritableEntryAt(const std::string& path, const std::string& top = {});

// What keeps this user from writing the file or folder at the path: the entry itself (or the first link on its way,
// as UnwritableEntryAt judges it), then each folder from the one holding it up to `top` (the working folder) and `top`
// itself, the path's own entry first. Where the path does not lie below `top` (or `top` is empty), only the entry and
// the folder holding it, that folder followed as `top` is. The path `top` itself: it and the folder holding it.
std::vector<UnwritableEntry> UnwritableEntriesOnTheWay(const std::string& path, const std::string& top);

// The files SQLite left beside the database at the path (its rollback journal, its write-ahead log and that log's
// shared-memory index: the path + "-journal", "-wal", "-shm", in that order) that are another account's and that this
// process's user may not both read and write. SQLite must open such a file for reading and writing before it may read
// the database (to roll back a write that was cut short, or to read what the log holds), so while one is there the
// database cannot be used. Plain files only (SQLite follows no link there); nothing is opened.
std::vector<UnwritableEntry> UnusableJournalsBeside(const std::string& databasePath);

// The database whose journal, log or index (as UnusableJournalsBeside finds them) the path names: the path without its
// suffix; empty where it ends in none of them.
std::string DatabaseOfJournal(const std::string& path);

// Whether accounts other than the folder's owner may write it: every account, its group where that group may write it
// and holds another user (a member named in the group database other than the owner, or a group that is not the
// owner's own), or a user or group its access list lets write it. False where it cannot be examined.
bool FolderSharedWithOthers(const std::string& folder);

// How the entries are given back.
enum class MendKind : uint8_t {
    // The working folder, shared with nobody, handed back to this user whole: `sudo chown -R <user>: <folder>`, the
    // folder its place leads to where that is a link.
    GiveFolderBack = 0,
    // The working folder is shared with other accounts: this user given read and write by an entry of each one's
    // access list, the others keeping theirs (`sudo setfacl -R -P -m u:<user>:rw <file>`, `sudo setfacl -R -P -m
    // u:<user>:rwX <folder>`, each named in the folder the working folder's place leads to).
    GiveUserAccess = 1,
    // The working folder is another user's own, which this user may not write: nothing of it is this user's to take;
    // the program is started as its owner.
    StartAsOwner = 2,
    // Every entry is a link inside the working folder: no command, as any would act through it; the file or folder
    // itself belongs in the link's place.
    ReplaceLinks = 3,
};

struct EntryMend {
    MendKind kind = MendKind::GiveFolderBack;
    // The command line that gives the entries back (a shell's words, paths quoted where they need it); it names no
    // link of the entries (those are left to be replaced). Empty for StartAsOwner and ReplaceLinks.
    std::string command;
    // This process's user, as the command names him (his name, or his number where the user database has none).
    std::string user;
    // For StartAsOwner: the working folder's owner ("user pilot (uid 1000)").
    std::string folderOwner;

    bool operator==(const EntryMend&) const = default;
};

// The mend of the entries in the working folder (without trailing separators or with them). The working folder is
// this user's to mend where he may write it, where it is root's (left so by an earlier version's start as root), or
// where the folder holding it (the program folder) is his own; otherwise it is another user's (StartAsOwner). The
// command leaves out the links among the entries (ReplaceLinks where there are only links) and names each entry
// in the folder as the system resolves it, the working folder by the folder its place leads to.
EntryMend MendOfEntries(const std::vector<UnwritableEntry>& entries, const std::string& workingFolder);

// "user root (uid 0)", or "uid 1234" where the user database names nobody of that number.
std::string OwnerWords(uid_t owner, const std::string& ownerName);

}  // namespace Velkor
