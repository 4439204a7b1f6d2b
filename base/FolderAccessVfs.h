// The SQLite file-system layer the program opens its databases through: SQLite's default one (the system's "unix"
// layer), except that every file SQLite keeps beside a database (its rollback journal, its write-ahead log and that
// log's shared-memory index, the super-journal of a transaction over several databases) gets the access the program
// gives what it makes in that folder (platform/FolderAccess.h): every writer of the folder may read, write and remove
// it, and nobody else.
//
// SQLite by itself gives such a file its database's mode, but its maker's owner and group and none of the entries of
// an access list. A copy that dies inside a write (a crash, an out-of-memory kill, a power cut) leaves the journal
// beside the database, and the next copy must open it for reading and writing to roll the write back before it may
// read the database at all: a colleague's journal that the pilot may not read would keep the pilot's copy out of the
// day file or the settings store they share.
//
// A file SQLite is about to create is made first, as the program's makers make a new file (never through a link, never
// taking what stands at its name, with the creation mode and then the folder's access), so that it never stands there
// with less, not even for a moment a crash could catch; once SQLite has opened it for writing it is given that access
// again where SQLite changed its mode meanwhile (SQLite gives an empty file the mode of its database). A file of this
// user's that stood there already is given the access as SQLite opens it for writing; another user's is left as it is.
// The shared-memory index, which SQLite's layer makes itself, is made and given the access the same way as a
// connection first maps it. Everything else goes to SQLite's default layer unchanged.
//
// Any thread: SQLite calls the layer under its own locks, and the layer keeps no state beyond each open file's.
#pragma once

namespace Velkor {

// The layer's name, for sqlite3_open_v2. It is registered with SQLite on the first call (not as SQLite's default, so
// that only the connections opened with its name use it); null where SQLite has no default layer to forward to, which
// opens with SQLite's default.
const char* FolderAccessVfsName();

}  // namespace Velkor
