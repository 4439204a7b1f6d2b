// The two caches of open files that the chart set keeps: CellStore for chart cells (name + ".znc", the 20 most
// recently used stay open) and DataSourceStore for data sources (name + ".zde", the 10 most recently used stay
// open). A store opens a file on first demand and remembers a failed open as a null entry, which is not tried again
// until the entry is closed or the store reloaded or destroyed. The cell store also holds the chart set's two tables
// (chart/ChartSetTables.h) and applies them to every cell it opens.
//
// Files are looked up in the chart directory by name, with letter case folded when the exact name is absent
// (chart/ChartDirectory.h).
//
// Threads: no lock here. The chart set owns both stores and the mutex that every user holds while it opens or reads
// cells and data sources; the stores' contents change only with that mutex held and the render thread paused.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chart/ChartSetTables.h"
#include "chart/FeatureTables.h"

namespace Velkor {

class DataSource;
class ZNCFile;
struct MercatorProjection;

// The use lists of both stores, least recently used first.
using UseList = std::vector<std::string>;
// Removes every occurrence of the name.
void RemoveFromUseList(UseList& list, std::string_view name);
// Appends the name at the most recently used end.
void AppendToUseList(UseList& list, std::string_view name);

class CellStore {
public:
    static constexpr size_t kMaxOpenCells = 20;

    // An empty store without a directory. The projection is the chart set's; it must outlive the store, and the
    // scale table is applied with the values it has when a cell opens.
    explicit CellStore(const MercatorProjection& projection);
    // Closes every cell (Reload without tables).
    ~CellStore();
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    // Stores the directory with a separator appended when it lacks one, then reloads both tables.
    void SetDirectory(std::string_view directory);
    // Closes and forgets every cell, open or failed; then reloads the tables that the flags name. A reloaded scale
    // table is "global.smc" (empty when missing or malformed) with the portrayal settings' scale overrides copied
    // over it; reloaded feature tables are "global.ftb" (empty when missing, too old or malformed).
    void Reload(bool loadScaleTable, bool loadFeatureTables);

    // The open cell of that name: opened on first demand, moved to the most recently used end otherwise. A newly
    // opened cell gets the scale table and its hidden features; when 20 cells are open already the least recently
    // used one is closed first. Null when the file is missing or does not open; that failure is remembered (null
    // again without another try) until CloseCell of the name or a reload.
    ZNCFile* OpenCell(const std::string& name);
    // Closes one cell and forgets its entry, failed or not; an unknown name is ignored.
    void CloseCell(std::string_view name);
    // Writes the scale table into a newly opened cell's feature-group descriptors: for a group whose object class
    // and geometry have an entry v, the scale becomes v when v <= 0, else v times the cell's latitude factor
    // (ScaleLatitudeFactor of the cell's extent), rounded half away from zero. Nothing for an empty table.
    void ApplyScaleTable(ZNCFile& cell) const;

    const std::string& Directory() const { return directory_; }
    // True when the store holds an entry of the name, open or failed.
    bool Holds(std::string_view name) const { return cells_.find(name) != cells_.end(); }
    // Entries open or failed.
    size_t EntryCount() const { return cells_.size(); }
    // The names of the open cells, least recently used first.
    const UseList& UsedNames() const { return useList_; }
    const ScaleTable& Scales() const { return scaleTable_; }
    const FeatureTables& Tables() const { return featureTables_; }
    // Why the last load of each table failed (None after a good load).
    TableLoadError ScaleTableError() const { return scaleTableError_; }
    TableLoadError FeatureTableError() const { return featureTableError_; }

private:
    std::string directory_;
    std::map<std::string, std::unique_ptr<ZNCFile>, std::less<>> cells_;
    UseList useList_;
    ScaleTable scaleTable_;
    // Cells hold pointers into the position lists: the tables change only after every cell has been closed.
    FeatureTables featureTables_;
    const MercatorProjection& projection_;
    TableLoadError scaleTableError_ = TableLoadError::FileMissing;
    TableLoadError featureTableError_ = TableLoadError::FileMissing;
};

class DataSourceStore {
public:
    static constexpr size_t kMaxOpenSources = 10;

    DataSourceStore();
    // Deletes every open source.
    ~DataSourceStore();
    DataSourceStore(const DataSourceStore&) = delete;
    DataSourceStore& operator=(const DataSourceStore&) = delete;

    // Closes every source, then stores the directory with a separator appended when it lacks one.
    void SetDirectory(std::string_view directory);
    // Deletes every open source and forgets every entry, failed ones included.
    void CloseAll();
    // The open source of that name, as CellStore::OpenCell does it for cells: opened on first demand, the least
    // recently used one closed when 10 are open, a failed open remembered as null until the entry is closed.
    DataSource* Open(const std::string& name);
    // Closes one source and forgets its entry, failed or not; an unknown name is ignored.
    void CloseSource(std::string_view name);

    const std::string& Directory() const { return directory_; }
    bool Holds(std::string_view name) const { return sources_.find(name) != sources_.end(); }
    size_t EntryCount() const { return sources_.size(); }
    const UseList& UsedNames() const { return useList_; }

private:
    std::string directory_;
    std::map<std::string, std::unique_ptr<DataSource>, std::less<>> sources_;
    UseList useList_;
};

}  // namespace Velkor
