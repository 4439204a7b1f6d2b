// Entries of the working folder that are another account's and that this process's user may not write (a settings
// store or a day file left root's by a start as root of an earlier version, by a restore or an rsync as root; a day
// file a colleague's copy made without this user's access in a folder they share), and what gives them back: the
// whole working folder handed back to this user where nobody else writes it (`sudo chown -R <user>: <folder>`), an
// entry of each one's access list for this user where others write it too (`sudo setfacl ...`, which leaves the other
// writers their access), or, where the working folder is another user's own, to start the program as that user.
//
// Only the entries' own details are looked at (stat, access, the access list); nothing is opened for reading or
// changed. Any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// An entry this process's user may not write, and that is not his own.
struct UnwritableEntry {
    // As it was given, without trailing separators.
    std::string path;
    bool folder = false;
    uid_t owner = 0;
    // The owner's name in the user database; empty where it has none.
    std::string ownerName;
    // The permission bits (with the set-id and sticky bits), 07777 at most.
    mode_t mode = 0;

    bool operator==(const UnwritableEntry&) const = default;
};

// The entry at the path (a link followed, as the program opens it) where it is another account's and this process's
// user may not write it (a folder: may not make or remove entries in it). Nothing where nothing stands there, where it
// is this user's own (his own file of mode 0444 is no other account's to give back), or where he may write it.
std::optional<UnwritableEntry> UnwritableEntryAt(const std::string& path);

// What keeps this user from writing the file or folder at the path: the entry itself, then each folder from the one
// holding it up to `top` (the working folder) and `top` itself, as UnwritableEntryAt finds them, the path's own entry
// first. Where the path does not lie below `top` (or `top` is empty), only the entry and the folder holding it.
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
    // The working folder, shared with nobody, handed back to this user whole: `sudo chown -R <user>: <folder>`.
    GiveFolderBack = 0,
    // The working folder is shared with other accounts: this user given read and write by an entry of each one's
    // access list, the others keeping theirs (`sudo setfacl -m u:<user>:rw <file>`, `sudo setfacl -R -m
    // u:<user>:rwX <folder>`).
    GiveUserAccess = 1,
    // The working folder is another user's own, which this user may not write: nothing of it is this user's to take;
    // the program is started as its owner.
    StartAsOwner = 2,
};

struct EntryMend {
    MendKind kind = MendKind::GiveFolderBack;
    // The command line that gives the entries back (a shell's words, paths quoted where they need it); empty for
    // StartAsOwner.
    std::string command;
    // This process's user, as the command names him (his name, or his number where the user database has none).
    std::string user;
    // For StartAsOwner: the working folder's owner ("user pilot (uid 1000)").
    std::string folderOwner;

    bool operator==(const EntryMend&) const = default;
};

// The mend of the entries in the working folder (without trailing separators or with them). The working folder is
// this user's to mend where he may write it, where it is root's (left so by an earlier version's start as root), or
// where the folder holding it (the program folder) is his own; otherwise it is another user's (StartAsOwner).
EntryMend MendOfEntries(const std::vector<UnwritableEntry>& entries, const std::string& workingFolder);

// The word as a shell reads it: as it is where it holds only letters, digits and "_-./:@%+,=", else in single quotes
// (a quote inside written as '\'').
std::string ShellWord(std::string_view word);

// "user root (uid 0)", or "uid 1234" where the user database names nobody of that number.
std::string OwnerWords(uid_t owner, const std::string& ownerName);

}  // namespace Velkor
