// A data source: an SQLite file of vector layers ("*.zde" in the chart folder; the user list files use the same
// layout). It holds
//   - the registry table VELKOR_REGISTRY, one row per layer (kind, extent, count, FIELDS and STYLE blobs, hidden
//     flag, scale limits) in layer order;
//   - the meta row, a registry row named VELKOR_META that is not a layer and keeps the coverage shape in its
//     RESERVED2 column;
//   - per layer a table named like the layer (VELKOR_ID INTEGER PRIMARY KEY, for kinds 2, 3 and 101 a VELKOR_GE
//     geometry blob, then one column per field);
//   - per geometric layer an R*Tree table named layer + "_RTREE" (VELKOR_RD, VELKOR_X1, VELKOR_X2, VELKOR_Y1,
//     VELKOR_Y2), of either variant: 32-bit integers (what the project's own file writers use) or floating point
//     (boxes widened to the nearest floats outwards). Both are read and edited through the same statements.
//
// The program creates only attribute-only layers; geometric layers come in files made elsewhere. Opening loads the
// registry into DataSourceLayer records, owned here and freed by Close (pointers to them end there). Closing first
// recounts every layer whose features changed, so the registry's counts and extents follow the features.
//
// One thread at a time uses a data source.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/FieldInfo.h"
#include "base/FileSystem.h"
#include "base/SqliteBase.h"
#include "base/SqliteFault.h"
#include "chart/DataSourceLayer.h"

namespace Velkor {

// The registry's CREATE statement, as every data source holds it (the tabs are part of the stored text).
extern const char* const kRegistryCreateStatement;
// The registry row that is not a layer.
constexpr std::string_view kMetaRowName = "VELKOR_META";
// Appended to a path, before a maker's own random part, to name the file that CreateWhole builds before it is put in
// place (BuildingFile, base/FileSystem.h).
constexpr std::string_view kBuildingSuffix = ".new";

// Why the last Open failed.
enum class DataSourceOpenError : uint8_t {
    None = 0,
    NoFile = 1,              // an empty path, or nothing at the path
    CannotOpen = 2,          // SQLite could not open the file
    NotADatabase = 3,        // the file's schema cannot be read: not an SQLite database, or a damaged one
    NoRegistry = 4,          // a database without the registry table
    UnnamedLayer = 5,        // a registry row with an empty name
    DuplicateLayer = 6,      // two layers whose names differ only in ASCII letter case
    RegistryUnreadable = 7,  // the registry's rows could not be read to their end
};

class DataSource : public SqliteBase {
public:
    DataSource() = default;
    ~DataSource() override;

    // Replaces whatever file is at the path by a new, empty data source (the registry table only) and keeps it
    // open. False when the old file cannot be deleted, the file cannot be made, or the registry not created.
    bool Create(const std::string& path);
    // Makes a new data source file whole and opens it (through the virtual Open, so a subclass checks its layout).
    // The registry and whatever build adds (its layers through CreateLayer, which joins the open transaction) are
    // written in one transaction to a building file of this creator's own beside the path (BuildingFile with
    // kBuildingSuffix, locked while building and written without a journal), which is closed and published at the
    // path (PublishFile with the mode: synced, renamed, the folder synced). A crash at any moment leaves no new file
    // at the path, or the whole one; what a dead creator left beside the path is removed by the next creator of the
    // path, and the building file of a creator that lives is never touched.
    // Several creators (processes or threads) may make one path at once: with KeepContent the first to publish
    // wins, and each other one, finding the path taken while it built, opens the winner's file instead (true when
    // that opens) and never replaces it; with Replace the last one to publish replaces the others' files.
    // False, and nothing left behind but what stood at the path, when build returns false, a step fails, or the mode
    // keeps what stands at the path when the call begins; true once the file is in place and open.
    bool CreateWhole(const std::string& path, PublishMode mode, const std::function<bool(DataSource& file)>& build);
    // Why the last CreateWhole failed as SQLite or the system said it (such as DiskFull, NoPermission or IoError):
    // the fault of the step that failed, None after a success and when nothing failed but the path was taken.
    SqliteFault LastCreateFault() const { return createFault_; }
    // Opens an existing data source and loads its layers. False (and closed) for a missing file, a file that is not
    // an SQLite database, a database without the registry, a layer without a name, or two layers whose names differ
    // only in ASCII letter case.
    bool Open(const std::string& path) override;
    // The reason the last Open failed; None after a successful one.
    DataSourceOpenError LastOpenError() const { return openError_; }
    // SQLite's result code of the statement that made the last Open fail with NotADatabase or RegistryUnreadable
    // (what SQLite said: damage, a lock, an I/O error, a table or column that is not there); 0 otherwise.
    int LastOpenResult() const { return openResult_; }
    // Recounts the layers whose statistics are stale, frees the layers and closes the connection.
    void Close() override;

    // Reads the coverage shape of the meta row into the process-wide point buffer (SharedPointBuffer), which is
    // emptied first. False, with the buffer empty, when there is no meta row, no shape or an unreadable one.
    bool LoadMetaShape() const;

    // The layer whose name equals the argument without regard to ASCII letter case, or null.
    DataSourceLayer* FindLayer(std::string_view name) const;

    // Creates an attribute-only layer with the given fields: table and registry row in one transaction, or, inside
    // a transaction the caller began, in a savepoint of it (a failure undoes the layer alone; a caller that rolls its
    // transaction back afterwards closes the file, whose layer records no longer match it). Null, and the file
    // unchanged, when closed, for an empty name, for the meta row's name in any letter case, for the name
    // of an existing layer, for a field name longer than 65535 bytes, or when any statement fails (such as a name
    // already taken by another table).
    DataSourceLayer* CreateLayer(std::string_view name, const FieldList& fields);

    // The layers in registry order.
    size_t LayerCount() const { return layers_.size(); }
    DataSourceLayer* Layer(size_t position) const
    {
        return position < layers_.size() ? layers_[position].get() : nullptr;
    }

private:
    DataSourceOpenError LoadLayers();

    DataSourceOpenError openError_ = DataSourceOpenError::None;
    int openResult_ = 0;
    SqliteFault createFault_ = SqliteFault::None;
    std::vector<std::unique_ptr<DataSourceLayer>> layers_;
    std::map<std::string, DataSourceLayer*> index_;  // lower-cased name to layer
};

// Rolls the transaction of a database back when it goes out of scope, unless marked committed. The code that runs
// "begin" creates the guard, makes its changes, and calls Commit (or runs "commit" itself and then
// MarkCommitted); every early return then rolls back.
class TransactionGuard {
public:
    explicit TransactionGuard(const SqliteBase& database) : database_(database) {}
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // Runs "commit"; marks the guard committed when it succeeds.
    bool Commit();
    void MarkCommitted() { committed_ = true; }
    bool IsCommitted() const { return committed_; }

private:
    const SqliteBase& database_;
    bool committed_ = false;
};

}  // namespace Velkor
