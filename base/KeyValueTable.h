// A persistent map from text keys to text or byte values, kept in one table of an SQLite file, and the
// process-wide settings store built on it.
//
// The table is "CREATE TABLE `name`(key TEXT NOT NULL UNIQUE,val TEXT,PRIMARY KEY(key))": keys are unique,
// case-sensitive texts; values are stored as text (settings) or as blobs (byte values). Each operation prepares,
// steps and finalizes its own statement with the key and value bound as parameters, so single operations may come
// from several threads at once (SQLite's serialized mode). Every operation on a closed table returns its failure
// value.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/FixedBuffer.h"
#include "base/SqliteBase.h"
#include "base/SqliteFault.h"

namespace Velkor {

// What KeyValueTable::OpenSettingAside found and did.
struct SettingsStoreOpening {
    std::string path;
    // Why the store at the path could not be opened as it stood; None when it could.
    StoreOpenError error = StoreOpenError::None;
    // A folder stood at the path.
    bool folderInPlace = false;
    // Where the unreadable store (or the folder) was moved; empty when nothing was moved.
    std::string movedTo;
    // Another connection held the store locked at first, and the opening waited for it.
    bool waitedForLock = false;
    // The wait for a locked store was given up (StoreLockWait::giveUp); error is Busy then.
    bool givenUp = false;
    // The symbolic link that kept the store from opening (error Link): at the path, or at its journal's name.
    std::string link;
};

// How long OpenSettingAside waits for a store that another process holds locked (a backup, an SQLite shell), and
// OpenFile for a new store that another process holds locked while it makes it, in milliseconds.
constexpr int64_t kSettingsStoreLockWaitMs = 10000;

// How OpenSettingAside, and SetTexts, wait for a locked store.
struct StoreLockWait {
    // The longest wait, in milliseconds; the last attempt may take up to the connection's busy timeout (1 s) more.
    int64_t limitMs = kSettingsStoreLockWaitMs;
    // Called once, on the opening thread, when the first attempt found the store locked (it has waited for the
    // connection's busy timeout then; SetTexts calls it as its wait begins).
    std::function<void(const std::string& path, int64_t limitMs)> waiting;
    // Looked at between the attempts on a locked store: true gives the wait up (the program was asked to end). While
    // it is set, each attempt waits at most kGivenUpAttemptMs for the lock, so that the wait ends within about
    // twice that; the store's connection waits as long as ever once it is open.
    std::function<bool()> giveUp;
};

// What a table did when the file under its connection was found removed, or another put at its path, while it was
// open: SQLite writes nothing more into a file that is no longer at its path (SqliteFault::Moved), though the
// connection still reads it whole.
struct StoreRenewal {
    std::string path;
    // Another entry (a file, a folder) stood at the path in the file's place.
    bool replaced = false;
    // Where that entry was moved, whole and beside the path (SetPathAside with the label "replaced"), nothing deleted;
    // empty when it was not moved (fault tells why).
    std::string replacementMovedTo;
    // The file was made anew at the path as a copy of everything its connection still read (every table, every row),
    // and the table uses it from now on.
    bool madeAnew = false;
    // Not made anew: why (the folder takes no new file, the disk is full, the entry in its place cannot be moved).
    // The table still reads what it held; every write fails until a later one (at each write and at the close) makes
    // it anew.
    SqliteFault fault = SqliteFault::None;
};
using StoreRenewalReport = std::function<void(const StoreRenewal& renewal)>;

// One key and the text to store under it (SetTexts).
struct KeyText {
    std::string_view key;
    std::string_view text;
};

// How long one attempt of a wait that may be given up waits for the lock, milliseconds.
constexpr int kGivenUpAttemptMs = 100;

class KeyValueTable {
public:
    KeyValueTable() = default;
    KeyValueTable(const KeyValueTable&) = delete;
    KeyValueTable& operator=(const KeyValueTable&) = delete;

    // The settings store: one per process, closed until Open.
    static KeyValueTable& Settings();
    // Opens the settings store on the file and table (see OpenFile); false leaves it closed.
    static bool Open(const std::string& path, const std::string& table);
    // Closes the settings store.
    static void CloseGlobal();
    // Opens the settings store like Open. When the file at the path is damaged or no database (SQLite's integrity
    // check answers anything but "ok", or SQLite finds it corrupt or not a database), or a folder stands in its
    // place, it is moved aside beside itself (SetPathAside with the label "damaged", its journal with it; nothing is
    // deleted) and a new, empty store is opened at the path. A store that another connection holds locked is waited
    // for (wait.limitMs, which also bounds OpenFile's wait for a new store; wait.waiting is told once, when the wait
    // begins) and, still locked, refused as Busy. A store that is locked, cannot be written or read (its
    // permissions, an input or output error, no memory, a pipe or the like at the path) is never moved, nor is a
    // symbolic link at the path (Link). opening receives what was found and done; false leaves the store closed.
    static bool OpenSettingAside(const std::string& path, const std::string& table, SettingsStoreOpening& opening,
                                 const StoreLockWait& wait = {});

    // Where a renewal of this table's file (see below) is told; empty: nowhere. Called on the thread whose write (or
    // close) found the file gone, once for each renewal made and once for each open file that could not be made anew.
    void SetRenewalReport(StoreRenewalReport report);

    // A file removed while the table has it open (a clean-up, a move elsewhere), or replaced by another entry, loses
    // nothing: the first write that finds it so (and SetTexts, and Close) makes it anew at its path, as a copy of
    // every table and row the connection still reads, built whole beside the path and then put in place (an entry
    // that stood there is moved aside first, nothing deleted), opens it and makes the write there; that is told
    // (SetRenewalReport). Where it cannot be made anew, the write fails (LastSqliteFault: Moved), which is told once.
    //
    // Closes this table, then opens the file and the table in it, creating either when missing. An existing file
    // that cannot be written (also when its folder cannot be, so no journal could be made), that is damaged (its
    // pages or its key index) or that is no database, that may not be read, that cannot be read or that another
    // connection holds locked (after the connection's busy timeout) is refused and left exactly as it was; its other
    // tables are kept. A path where, links followed, neither a regular file nor a folder stands (a pipe, a socket, a
    // device) is refused as one that cannot be read (ReadFailed) before anything opens it, so nothing waits on it. A
    // symbolic link at the path, or at a folder on its way below the working folder, or at its journal's name
    // (path + "-journal"), is refused (Link) before anything is opened or made, whatever it leads to: nothing is ever
    // read or written through it. A
    // table that another connection creates meanwhile counts as created. A file this call created is deleted again when
    // its table cannot be created and it still holds nothing. A failure keeps its reason (LastOpenError).
    //
    // A new store is tried again while another connection holds it locked, for up to kSettingsStoreLockWaitMs: two
    // processes that make the same store at once both open it, however long the one that makes its table takes to
    // commit. The store is new when, as this call began, nothing stood at the path (this call made the file), the
    // file held no byte, or its header showed no write since the one that made it (SQLite's file change counter at
    // most 1; also a header not yet whole).
    bool OpenFile(const std::string& path, const std::string& table);
    // Why the last OpenFile (or, for the settings store, Open) failed; None after a successful one.
    StoreOpenError LastOpenError() const;
    void Close();
    bool IsOpen() const;

    // The connection, for statements of the caller's own; a closed placeholder connection when the table is
    // closed (every statement on it fails).
    std::shared_ptr<SqliteBase> GetStore() const;
    std::string TableName() const;

    // The value as text; found tells whether the key has a row (also when its value is empty or NULL).
    std::string Get(std::string_view key, bool* found = nullptr) const;
    // Stores the text (replacing the key's row). False for an empty key.
    bool Set(std::string_view key, std::string_view value);
    // The float widened to double in fixed notation with six decimals: 0.6 is stored as "0.600000".
    bool SetFloat(std::string_view key, float value);
    // Fixed notation with six decimals: 122.0 is stored as "122.000000".
    bool SetDouble(std::string_view key, double value);
    // "1" or "0".
    bool SetBool(std::string_view key, bool value);
    // The text SetDouble stores for the value.
    static std::string DoubleText(double value);

    // Stores every text (each replacing its key's row) in one statement, so that either all of them are stored or
    // none. It runs on a connection of its own to the table's file (never made anew), closed again at the end, which
    // waits for another connection's lock until wait.limitMs after the call began, looking again every 20 ms
    // (wait.waiting is told once, as the wait begins). None when stored, also when there is nothing to store; else
    // why not, as SQLite found it: Busy when the file was still locked when the wait ended, DiskFull, NoPermission,
    // IoError and the like; CannotOpen when the table is closed or its file is gone and could not be made anew (a file
    // removed or replaced under the table is made anew first, as a write does); Refused for an empty key.
    SqliteFault SetTexts(std::span<const KeyText> values, const StoreLockWait& wait);

    // Appends the value's bytes to the vector (its contents stay) and returns how many were appended; 0 when
    // the key is missing or its value is empty.
    int32_t GetBinary(std::string_view key, std::vector<uint8_t>& bytes) const;
    // Stores the bytes as a blob; false for null data, no bytes, more than 2^31 - 1 bytes or an empty key.
    bool SetBinary(std::string_view key, const void* data, size_t size);
    // The value's bytes in a new buffer; null when the key is missing or its value is empty.
    std::shared_ptr<FixedBuffer> GetBuffer(std::string_view key) const;
    // SetBinary of the buffer's bytes (an empty buffer gives false and changes nothing); null removes the key.
    bool SetBuffer(std::string_view key, std::shared_ptr<FixedBuffer> buffer);

    // Deletes the key's row; true also when there was none.
    bool Remove(std::string_view key);
    // Deletes the first limit keys (0: all) in ascending byte order among those that begin with the prefix,
    // compared byte for byte (letter case counts, no wildcards); an empty prefix takes every key.
    bool RemoveByPrefix(std::string_view prefix, uint64_t limit);
    // The number of rows, or -1.
    int64_t Count() const;

private:
    // What an open table refers to; replaced whole, so an operation running on another thread keeps its
    // connection until it ends.
    struct Binding {
        std::shared_ptr<SqliteBase> store;
        std::string table;
        std::string quotedTable;
    };

    std::shared_ptr<const Binding> Current() const;
    // The binding's file was found removed or replaced (a write failed for it, or it is no longer at its path): makes
    // it anew and binds the table to it (see SetRenewalReport). True when the table is now bound to another file than
    // the binding's (also where another thread renewed it first), so that the caller may try again.
    bool RenewMoved(const std::shared_ptr<const Binding>& moved);
    // Runs the change on the table's binding; where it fails because the file was removed or replaced, the file is made
    // anew (RenewMoved) and the change run again there. False while closed, or when the change failed.
    bool ChangeRenewingMoved(const std::function<bool(const Binding&)>& change);
    // Prepares the value query for the key and steps it onto the key's row; false when there is none.
    static bool SelectValue(const Binding& binding, std::string_view key, SqlStatement& statement);
    bool WriteValue(std::string_view key, bool asBlob, const void* data, size_t size);

    // What the attempts of one opening found of the file.
    struct Creation {
        bool looked = false;    // the first attempt has looked at the file
        bool isNew = false;     // the store was new then (see OpenFile)
        bool madeFile = false;  // an attempt of this opening made the file
    };
    using SteadyTime = std::chrono::steady_clock::time_point;

    // OpenFile, trying a new store until the deadline or until giveUp (when set) answers true; onLocked is called
    // each time an attempt found it locked and another follows. Each attempt waits for a lock as the wait says.
    bool OpenFileUntil(const std::string& path, const std::string& table, SteadyTime deadline,
                       const std::function<void()>& onLocked, const StoreLockWait* wait = nullptr);
    // Opens the binding's store on the file and makes sure the table exists, each statement waiting at most
    // busyTimeoutMs for another connection's lock (the connection's default once it is open); None, or why it failed.
    static StoreOpenError OpenBinding(Binding& binding, const std::string& path, Creation& creation, int busyTimeoutMs);

    mutable std::mutex mutex_;
    std::shared_ptr<const Binding> binding_;
    StoreOpenError openError_ = StoreOpenError::None;
    // Held while a file is made anew, before mutex_: one renewal at a time. The report and the binding whose failed
    // renewal was told are guarded by it.
    std::mutex renewMutex_;
    StoreRenewalReport renewalReport_;
    std::weak_ptr<const Binding> failureTold_;
};

}  // namespace Velkor
