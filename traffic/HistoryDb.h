// History day files: one data source per local day in the history folder ("hisdb/" of the working folder), named by
// the day's date "%Y%m%d" with the extension ".hdb", and beside each a JSON companion (the day file's name followed
// by ".txt") that lists the own ships recorded in it.
//
// A day file holds three attribute-only layers:
//   "sta"  i (32-bit integer, MMSI), d (blob, 67-byte static block)        one row per ship, index sta_i on i
//   "own"  t (64-bit integer, seconds since 1970 UTC), d (blob, own block) one row per own-ship record
//   "oth"  i (MMSI), t, d (blob, 19-byte target block)                     one row per target record
// The blocks are those of ShipRecord (traffic/ShipRecord.h).
//
// The companion is one compact JSON array of alternating MMSIs (unsigned integers) and names (strings). Its entries
// keep the order in which they were first added, so a reader that shows the first entries shows the first ships.
//
// A HistoryDb is used by one thread at a time: the recorder's own on the recorder thread, the player's on the UI
// thread while no playback runs and on the playback thread while one does.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/SqliteFault.h"
#include "chart/DataSource.h"

namespace Velkor {

// Why a day file could not be opened or made.
enum class DayFileFault : uint8_t {
    None = 0,
    Missing = 1,        // nothing stands at the path, and nothing was to be made
    Empty = 2,          // a file of 0 bytes, and nothing was to be made (to be made, it is made anew)
    NotAFile = 3,       // a folder, a link to nothing or another entry that is no file stands at the path
    NotADatabase = 4,   // its bytes are not an SQLite database
    Damaged = 5,        // SQLite finds it damaged, or it is cut short
    WrongLayout = 6,    // an SQLite database without the three layers of a day file
    Busy = 7,           // another program holds a lock on it
    NoPermission = 8,   // it cannot be read, or cannot be written where it is to be written, for want of permission
    IoError = 9,        // the system failed to read or write it
    DiskFull = 10,      // the disk is full
    NoMemory = 11,      // out of memory
    CannotOpen = 12,    // any other failure to open it
    CannotCreate = 13,  // a new day file could not be made
    ReadOnly = 14,      // SQLite can only read it though its permissions allow writing (a newer file format)
    Moved = 15,         // it was removed, or another file put at its path, while it was open: nothing more can be
                        // written into the file that was opened
    Link = 16,          // a symbolic link stands at the path: nothing is opened or made through it
    // A folder on its way below the working folder is a symbolic link: nothing is opened, made or moved through it
    // (base/WorkingFolderLinks.h).
    InLinkedFolder = 17,
};

// NotAFile, NotADatabase, Damaged, WrongLayout and Link: what stands at the path will never open as a day file. Any
// other fault leaves the file as it is: it may pass (a lock released, a permission given, memory freed), or the file
// may be sound for a program that writes its format (ReadOnly).
bool IsDayFileDamage(DayFileFault fault);
// The fault of a failed SQLite check.
DayFileFault DayFileFaultOf(SqliteFault fault);
// The fault of a failed SQLite check of the day file at path: as DayFileFaultOf, except that running out of memory
// is damage where it repeats on a second open of the file (the check of DayFileCheck, with wholeCheck as the failed
// one had it). SQLite answers "out of memory" when a damaged record or page asks it for more than it ever allocates
// (gigabytes for a file of a few kilobytes), and a file that says so every time it is read will never open; a
// shortage of memory that passed (the second open finds no damage) is NoMemory, a fault of the moment, and the file
// is left as it is.
DayFileFault DayFileFaultOfFile(SqliteFault fault, const std::string& path, bool wholeCheck = false);

// How an existing day file is checked before it is opened, and checked again to tell damage from a passing shortage
// of memory: CheckSqliteFile (base/SqliteFault.h) unless replaced. Tests replace it to make SQLite run out of memory
// once; an empty function restores it. Set it only while no day file is being opened.
using DayFileCheck = std::function<SqliteFault(const std::string& path, bool forWriting, bool wholeCheck)>;
void SetDayFileCheck(DayFileCheck check);
// A short English phrase for messages, such as "is damaged".
std::string_view DayFileFaultText(DayFileFault fault);

// The largest companion file that is read (a day's own ships take a few hundred bytes).
constexpr size_t kCompanionSizeLimit = 1u << 20;

// The own ships of one day file, in the order the companion file lists them.
struct HistoryCompanion {
    std::string path;  // the companion file; empty = none
    std::vector<std::pair<uint32_t, std::string>> entries;

    // The stored name of an MMSI, or null.
    const std::string* Find(uint32_t mmsi) const;
    // Forgets the path and the entries.
    void Clear();
};

// Reads the whole file and parses it as JSON. False, with the value emptied (null), when the file cannot be read (also
// where a symbolic link stands at its name or, below the working folder, at a folder on its way), is larger than
// kCompanionSizeLimit, or does not hold valid JSON.
bool ReadJsonFile(const std::string& path, nlohmann::json& value);
// Writes the value as compact JSON text, replacing the file (WriteFileReplacing, base/FileSystem.h): the text goes
// to a temporary file beside it (the path + ".tmp") that is synced to disk and then renamed over it, and the folder
// is synced, so a reader, also after a power cut, finds the old text or the new one, never a part. Text that is not
// valid UTF-8 is written with replacement characters. False when the file cannot be written.
bool WriteJsonFile(const std::string& path, const nlohmann::json& value);

// Sets the companion's path (also when loading fails) and loads its entries. False, with no entries, for an empty
// path, a file that cannot be read, a value that is not an array of an even number of elements, or a pair whose
// first element is not an integer from 0 to 4294967295 or whose second is not a string. An MMSI listed twice keeps
// its first place and its last name.
bool LoadJsonArrayFile(HistoryCompanion& companion, const std::string& path);

// Adds the MMSI with its name (appended), or renames it in place, and rewrites the companion file. False, leaving
// file and entries as they were, for MMSI 0 or kNoMmsi, a companion without a path, a known MMSI whose new name is
// empty or equal to the stored one, and when the file cannot be written.
bool AddCompanionEntry(HistoryCompanion& companion, uint32_t mmsi, const std::string& name);

// The date of a history name: its last 8 characters as yyyymmdd. A name without "_" must be those 8 digits alone; a
// name with "_" may carry any prefix before them. False when the digits are missing or the date does not exist.
bool HistoryNameDate(std::string_view name, int& year, int& month, int& day);

// Local midnight (seconds since 1970) of a calendar date, daylight saving as the system decides; -1 when the date
// does not exist (such as 30 February) or its midnight lies before 1970.
int64_t LocalMidnightOfDate(int year, int month, int day);

// The day-file name ("%Y%m%d") of a local midnight; empty when the time cannot be converted.
std::string DayFileName(int64_t midnight);

// Adds to names the stem (name without extension) of every "*.hdb" file of the history folder (HistoryFolder(),
// base/FileSystem.h). The listing has no limit on the number of files.
void ListHistoryFiles(std::set<std::string>& names);

// The path of a day file in the history folder, and of its companion.
std::string HistoryFilePath(std::string_view name);
std::string HistoryCompanionPath(std::string_view name);

// Moves what stands at a day file's path (a file, a folder or a symbolic link, the link itself) aside, whole, beside it
// (SetPathAside with the label "damaged", or "link" for a link: the path + ".damaged-" + the local time as
// yyyymmddhhmmss), and with it what belongs to it: the
// companion (the path + ".txt") to the new path + ".txt", and a journal SQLite left beside it ("-journal", "-wal",
// "-shm") to the new path with the same ending, so that none of them is taken for the new day file's. Nothing is
// deleted. The new path; empty when nothing could be moved. companionsMoved is set to false when something that
// belongs to the file stayed behind.
std::string SetDayFileAside(const std::string& path, int64_t calendarSeconds, bool* companionsMoved = nullptr);

// A day file moved aside: where it stood and where it went.
struct DayFileSetAside {
    std::string path;
    std::string movedTo;
    bool companionsMoved = true;  // see SetDayFileAside
};

// Moves every symbolic link at a day file's name ("*.hdb") in the history folder aside, the link itself with what
// belongs to it (SetDayFileAside), at most kHistoryListLimit looked at; nothing where the history folder is itself a
// link (base/WorkingFolderLinks.h). What the links lead to is never touched. The links moved.
std::vector<DayFileSetAside> SetDayFileLinksAside(int64_t calendarSeconds);

// One day file: the data source, its three layers and its companion.
class HistoryDb {
public:
    HistoryDb() = default;
    // Closes the file and clears the companion.
    ~HistoryDb();
    HistoryDb(const HistoryDb&) = delete;
    HistoryDb& operator=(const HistoryDb&) = delete;

    // Opens an existing day file, or with create set makes a new one where nothing, or a file of 0 bytes, stands.
    // Whatever was open is closed first. A symbolic link at the path (Link) or at a folder on its way below the
    // working folder (InLinkedFolder) is refused before anything is opened: nothing is read or written through it.
    // An existing file opens when SQLite can read it (and, with create, write it), it is not cut short and holds the
    // three layers; with wholeCheck SQLite's structural check of every page must pass as well (it reads the whole
    // file). A file with content is never made again: false, the file kept as it is, and LastFault telling why. A new
    // file is built complete under a temporary name beside the path and then put in place with its folder synced
    // (DataSource::CreateWhole), so no half-made day file is ever left at the path; when building fails nothing is
    // left behind, and LastFault tells a full disk (DiskFull), a folder that may not be written (NoPermission) or an
    // input/output error as such, any other failure as CannotCreate. On success the companion (path + ".txt") is
    // loaded; a missing or malformed companion leaves it empty.
    bool Create(const std::string& path, bool create, bool wholeCheck = false);
    // Why the last Create failed; None after a successful one.
    DayFileFault LastFault() const { return fault_; }

    // Inserts the "sta" row of the MMSI, or replaces the block of the row it has. False when the layer, a field,
    // the look-up of its row or the save fails (Source().LastResultCode() tells what SQLite said).
    bool WriteStatic(uint32_t mmsi, const std::vector<uint8_t>& block);
    // Appends an "own" or "oth" row; false when the layer, a field or the save fails. id (when given) receives the
    // id of the "own" row written.
    bool AppendOwn(int64_t time, const std::vector<uint8_t>& block, int64_t* id = nullptr);
    // Gives the "own" row id the block when that row has the time; where it has not (or there is no such row), appends
    // a row instead and id receives the new row's id. False when the look-up or the save fails.
    bool ReplaceOwn(int64_t& id, int64_t time, const std::vector<uint8_t>& block);
    // The same for "oth" rows: AppendTarget's id (when given) receives the id of the row written; ReplaceTarget gives
    // the row id the block when that row is the MMSI's of the time, else appends one.
    bool AppendTarget(uint32_t mmsi, int64_t time, const std::vector<uint8_t>& block, int64_t* id = nullptr);
    bool ReplaceTarget(int64_t& id, uint32_t mmsi, int64_t time, const std::vector<uint8_t>& block);

    // Forgets the layers, closes the file and clears the companion.
    void Close();
    // The same without waiting for another program's lock: what closing writes into the file (the layers' counts,
    // which the next close writes afresh) is left out at once when the file is locked.
    void CloseWithoutWaiting();
    bool IsOpen() const { return source_.IsOpen(); }

    DataSource& Source() { return source_; }
    const DataSource& Source() const { return source_; }
    DataSourceLayer* Static() const { return sta_; }
    DataSourceLayer* Own() const { return own_; }
    DataSourceLayer* Others() const { return oth_; }
    HistoryCompanion& Companion() { return companion_; }
    const HistoryCompanion& Companion() const { return companion_; }

private:
    bool FindLayers();
    bool OpenExisting(const std::string& path, bool forWriting, bool wholeCheck);
    bool BuildNew(const std::string& path);
    // ReplaceOwn and ReplaceTarget on their layer (mmsi 0 for the own ship).
    bool ReplaceRow(DataSourceLayer* layer, int64_t& id, uint32_t mmsi, int64_t time,
                    const std::vector<uint8_t>& block);

    DataSource source_;
    // The statements of ReplaceRow, prepared at their first use and finalized before the file is closed.
    SqlStatement replaceOwn_;
    SqlStatement replaceTarget_;
    DataSourceLayer* sta_ = nullptr;
    DataSourceLayer* own_ = nullptr;
    DataSourceLayer* oth_ = nullptr;
    HistoryCompanion companion_;
    DayFileFault fault_ = DayFileFault::None;
};

}  // namespace Velkor
