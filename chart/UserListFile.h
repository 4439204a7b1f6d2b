// The user's list files (routes, marks, notices, corrections: "*.lst" in the user-data folder) and the registry of
// what to do when a synchronisation with the cloud space replaces or removes one.
//
// Every list file has one layout: a data source (chart/DataSource.h) whose first layer is the attribute-only layer
// "Default" with eight fields, in column order "OrderNumber" (32-bit integer), "Name" (text), "PRIM" (32-bit
// integer), "GEOM" (blob), "Last" (64-bit integer), "Json" (text), "Reserved1" (text), "Reserved2" (blob). The
// stores that keep their records in these files give the fields their meaning; fields are looked up by name
// without regard to letter case.
//
// A new list file is made whole (its registry and layer in one transaction) under a temporary name beside its path
// and then put in place (DataSource::CreateWhole), so a crash leaves no file or the whole one.
//
// Threads: the registry and the notifier are set during start-up on the UI thread and read by UserListFilesChanged,
// which the space service calls on the UI thread. A UserListFile is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "chart/DataSource.h"

namespace Velkor {

class DataSourceLayer;

// Why a list file (or another data-source file of the user's, such as the tool file) cannot be used.
enum class ListFileError : uint8_t {
    None = 0,
    Missing = 1,       // nothing stands at the path (also for an empty path)
    Empty = 2,         // a file of 0 bytes: it holds nothing and may be made anew
    NotAFile = 3,      // a folder, a link or another kind of entry stands at the path
    CannotOpen = 4,    // SQLite cannot open the file (such as for want of permission)
    NotADatabase = 5,  // its bytes are not an SQLite database
    Damaged = 6,       // an SQLite database whose structure is damaged or that is cut short
    WrongLayout = 7,   // a database without the tables, layers or fields the file must have
    CannotCreate = 8,  // a new file could not be made
    Link = 9,          // a symbolic link stands at the path: nothing is opened or made through it
    // A folder on its way below the working folder is a symbolic link (base/WorkingFolderLinks.h).
    InLinkedFolder = 10,
};

// A short English phrase for messages, such as "is damaged".
std::string_view ListFileErrorText(ListFileError error);

// What stands at the path before anything opens it: Missing, Empty, NotAFile, Link, InLinkedFolder, or None for a file
// with content. A symbolic link is never followed.
ListFileError ListFilePresence(const std::string& path);

// Opens the data source at the path into file (through its virtual Open, so a list file checks its layout) and
// checks it: SQLite's structural check, then hasLayout (when set) on the open file. None with the file open, or why
// it cannot be used with the file closed. The file is never written.
ListFileError OpenCheckedDataSource(DataSource& file, const std::string& path,
                                    const std::function<bool(const DataSource& file)>& hasLayout = {});

class UserListFile : public DataSource {
public:
    static constexpr const char* kLayerName = "Default";

    UserListFile() = default;
    // Forgets the default layer and closes the file.
    ~UserListFile() override;

    // Opens the file at the path and checks its layout: the first layer exists, is attribute-only and has every
    // one of the eight fields (field kinds, order and further fields are not checked). False, with the object
    // closed and the file unchanged, when the file does not open or has another layout (LastListError says which).
    // Closes an open file first.
    bool Open(const std::string& path) override;
    // Why the last Open failed (WrongLayout for a database of another layout); None after a successful one.
    ListFileError LastListError() const { return listError_; }
    // Makes a new, empty list file at the path, whole (DataSource::CreateWhole), and keeps it open. With Replace any
    // file there is replaced; with KeepContent only nothing or an empty file is, and a file with content stays
    // (false); a list file another creator (another copy of the program) put at the path while this one built is
    // opened instead. False when the file or its layer cannot be made; no half-made file is left behind. Closes an
    // open file first.
    bool Create(const std::string& path, PublishMode mode = PublishMode::Replace);
    void Close() override;

    // The "Default" layer while open; null otherwise.
    DataSourceLayer* DefaultLayer() const { return defaultLayer_; }

private:
    DataSourceLayer* defaultLayer_ = nullptr;
    ListFileError listError_ = ListFileError::None;
};

// What to do when a list file of that name was removed from the space, or updated by it.
void RegisterUserListFile(const std::string& fileName, std::function<void()> onRemoved,
                          std::function<void()> onUpdated);

// The space's file listener for list files: for each name of the set (in ascending order) that is registered, its
// onRemoved (updated false) or onUpdated (updated true) runs when set. Names match exactly. With updated true and
// chart download mode 2, the chart download notifier then receives how many of the chart set's catalogue files are
// present locally in the space and how many entries the catalogue has.
void UserListFilesChanged(const std::set<std::string>& names, bool updated);

// Replaces the chart download notifier (files present, entries in the catalogue); an empty one clears it.
void SetChartDownloadNotifier(std::function<void(int32_t present, int32_t total)> notifier);

}  // namespace Velkor
