// The chart set: the chart directory, the cell catalogue read from its "cells.cat" (the name-ordered cell map and
// the quadtree over it), the projection and ellipsoid that the catalogue names, and the two stores of open cells
// and open data sources (chart/CellStore.h). The chart rendering engine asks it which cells to draw for a view
// (SelectCellsForView) and opens them through it; the prefetch asks the same for any rectangle.
//
// It also keeps itself in step with the user's cloud space (chart/SpaceServices.h): its listeners reload the
// catalogue, reload a table or close a cell or data source as files arrive, change or go, and PrefetchStep asks the
// space to download the files that the catalogue and the current views need, by the chart download mode.
//
// File "cells.cat" (little-endian):
//   0  3  the letters C, A, T
//   3  1  projection kind: 0 WGS-84 ellipsoid, any other value a sphere of radius 6378137 m
//   4  4  not read
//   8  4  unsigned 32-bit record count N
//   12 .. N records: an unsigned 32-bit length L (1 to 256), then L bytes:
//        0 kind, 1 usage band, 2 hidden, 3 transparent (bytes); 4, 12, 20, 28 x1, y1, x2, y2 (doubles);
//        36 unsigned 16-bit name length n; 38 the name (n bytes); 38+n compilation scale (unsigned 32-bit);
//        42+n minimum scale, 46+n maximum scale, 50+n order (signed 32-bit).
// A catalogue is used whole or not at all: any bad record fails the load and leaves the chart set reset.
//
// Threads. The render thread reads the catalogue, projection and stores during every chart pass; the UI thread
// reads them for the prefetch and its chart queries, and changes them. The catalogue and projection have no lock:
// every change (catalogue load, reset, download mode) runs through the engine's setting-change path, and every
// change of the stores (table reloads, closing entries) with the render thread paused (chart/EngineServices.h).
// Cells and data sources are opened and read by both threads, so they, the stores' use lists and the cell read
// state (with the process-wide point buffer it fills) are guarded by the chart set's cell mutex: hold a CellLock
// while opening and reading them. Never pause the render thread, post a setting change or load or reset the chart
// set while holding a CellLock: the render thread may be waiting for the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Ellipsoid.h"
#include "base/GeometryTypes.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "chart/CellCatalog.h"
#include "chart/CellReadState.h"

namespace Velkor {

class CellStore;
class DataSource;
class DataSourceStore;
class IReader;
class SpaceService;
class ZNCFile;

// Why the last catalogue load failed.
enum class CatalogLoadError : uint8_t {
    None = 0,
    FileMissing,      // no regular file "cells.cat" in the chart directory
    BadHeader,        // fewer than 8 bytes, or not the letters C, A, T
    CountUnreadable,  // the record count is cut off
    BadRecordLength,  // a record length outside 1 to 256
    ShortRecord,      // fewer bytes left than a record's length
    RecordTooShort,   // a record too short for its fields and name
    BadExtent,        // an extent value that is not a finite number
    DuplicateName,    // a name that an earlier record already holds
};

// The projection a catalogue asks for.
enum class CatalogProjection : uint32_t {
    Wgs84 = 0,
    Sphere = 1,  // any non-zero kind byte means a sphere; the chart set keeps the byte as read
};

// What the prefetch fetches.
enum class ChartDownloadMode : uint8_t {
    Off = 0,           // nothing
    CurrentViews = 1,  // the cells and data sources of the current views
    AllFiles = 2,      // every file of the catalogue, one request per step
};

class ChartSet {
public:
    static constexpr const char* kCatalogFileName = "cells.cat";
    // The download key of the three chart-set files and of the requests of download mode 2; mode 1 uses the view's
    // id (10001 and up).
    static constexpr int32_t kChartSetDownloadKey = 10000;
    // How far a view's world rectangle may move (metres, each coordinate) and still count as unchanged.
    static constexpr double kViewRectTolerance = 1e-6;
    static constexpr uint32_t kMinRecordLength = 1;
    static constexpr uint32_t kMaxRecordLength = 256;
    // The fixed fields of a record; a well-formed record is this long plus its name.
    static constexpr uint32_t kRecordFixedLength = 54;

    // Name -> entry, byte-wise ordered.
    using CellMap = std::map<std::string, std::unique_ptr<CatalogCell>, std::less<>>;

    // The one chart set of the program over the folder "data" of the engine's working folder (WorkingFolder), made
    // on the first call. The working folder must be set before.
    static ChartSet& Instance();
    // Moves the chart set to the folder "data" of the engine's working folder when it lies over another one (made
    // before a start set the folder, or by a start over another working folder): the chart set is Reset first.
    // Nothing while no working folder is set. Engine start only, while nothing draws.
    void FollowWorkingFolder();

    // An empty chart set (WGS-84, no catalogue, no stores) over a chart directory; a separator is appended when
    // missing.
    explicit ChartSet(std::string_view directory);
    ~ChartSet();
    ChartSet(const ChartSet&) = delete;
    ChartSet& operator=(const ChartSet&) = delete;

    // Back to the empty state: projection kind 0 with the WGS-84 projection (its reference latitude kept) and
    // ellipsoid; both stores destroyed (every open cell and data source closed); the catalogue tree cleared and
    // every entry freed.
    void Reset();

    // Holds the cell mutex while it lives: the right to open cells and data sources through the chart set and to
    // read them and the cell read state. The pointers it hands out are valid while it lives (another thread's open
    // may close them afterwards).
    class CellLock {
    public:
        explicit CellLock(ChartSet& chartSet);
        CellLock(CellLock&&) = default;
        CellLock(const CellLock&) = delete;
        CellLock& operator=(const CellLock&) = delete;

        // The open cell of a catalogue entry's name: the cell store is made on first use (which loads the chart
        // set's tables), then opens or finds the cell. Null when its file is missing or does not open; the failure
        // is remembered until the file arrives or the store reloads. The entry's kind is not looked at.
        ZNCFile* OpenCellFile(const CatalogCell& entry);
        // The same for data sources (made on first use, then opened or found).
        DataSource* OpenDataSource(const CatalogCell& entry);
        // What the cell readers fill: the feature record, geometry buffers, edge points and the process-wide point
        // buffer (SharedPointBuffer).
        CellReadState& State();

    private:
        ChartSet* chartSet_;
        std::unique_lock<std::mutex> lock_;
    };
    CellLock LockCells() { return CellLock(*this); }

    // The stores; null until the first open after start or a reset. Read them with a CellLock held.
    const CellStore* CellStoreIfMade() const { return cellStore_.get(); }
    const DataSourceStore* DataSourceStoreIfMade() const { return dataSourceStore_.get(); }

    // ---- The cloud space ----

    // Connects the listeners below to the installed space service (nothing without one, nor again for the
    // installation they are connected to already: SpaceServiceInstallation). Called by every engine start; the
    // listeners stay with the space.
    void RegisterSpaceListeners();
    // A repaint of every view when the space has just become active.
    void OnSpaceStateChanged();
    // Loads the catalogue (through the setting-change path) when the restored file list holds "cells.cat" present
    // locally.
    void OnSpaceListRestored();
    // Resets the chart set through the setting-change path.
    void OnSpaceListCleared();
    // Files arrived (downloaded) or went. Arrivals: "cells.cat" loads the catalogue; "global.smc" and "global.ftb"
    // reload their table; a cell or data source that the store holds (a failed open among them) is closed so that
    // the next draw opens the new file; a refresh is asked for in download mode 1, for files in view in mode 2, and
    // whenever a table was reloaded or an entry closed. Removals and changes: ApplyFileChanges.
    void OnSpaceFilesChanged(const std::set<std::string>& names, bool downloaded);
    // A changed file list lets download mode 2 look for missing files again.
    void OnSpaceListChanged(bool changed);

    // Applies one removed or replaced file to the chart set, by its kind (ClassifyChartFile) and stem; true when
    // something the views show may have changed. Catalog: the chart set is reset (true when either store held an
    // entry); Cell or DataSource: its entry is closed (true when the store held one); ScaleTableFile or FeatureTableFile:
    // the table is reloaded and every cell closed (true when there is a cell store). Call with the render thread
    // paused.
    bool ApplyFileChange(ChartFileKind kind, const std::string& stem);
    // ApplyFileChange for each (stem, kind); a refresh is asked for when any returned true.
    void ApplyFileChanges(const std::vector<std::pair<std::string, ChartFileKind>>& changes);

    // ---- Prefetch ----

    // The body of a change of the download mode (posted through the setting-change path): forgets the views'
    // rectangles, stores the mode and lets mode 2 look again.
    void SetDownloadMode(ChartDownloadMode mode);
    ChartDownloadMode DownloadMode() const { return downloadMode_; }
    // Set when download mode 2 found nothing left to ask for.
    bool AllChartFilesRequested() const { return allChartFilesRequested_; }
    // One step of the prefetch, once per engine tick on the UI thread: nothing in mode 0, in mode 2 once everything
    // was asked for, while a download with key 10000 is waiting or running, or while the space's file list is being
    // refreshed. Otherwise the first of "cells.cat", "global.smc", "global.ftb" that the space accepts to download
    // ends the step; then mode 1 asks for every file of each view whose area changed or whose downloads have
    // finished (key: the view's id), and mode 2 for the first missing file of the views' selections, then of the
    // whole catalogue (key 10000).
    void PrefetchStep();
    // Download mode 1: the world rectangle last requested per view id.
    const std::unordered_map<int32_t, DoubleRect>& PrefetchViewRects() const { return prefetchViewRects_; }

    // (Re)loads "cells.cat" from the chart directory. The chart set is reset first and again on any failure, so a
    // failed load leaves it empty with the WGS-84 projection. LastCatalogError() tells why a load failed.
    bool LoadCatalogFile();
    // The same load from any reader (the chart-directory file is opened by LoadCatalogFile).
    bool LoadCatalog(IReader& reader);
    CatalogLoadError LastCatalogError() const { return lastError_; }

    // Rebuilds the quadtree from the cell map (largest extents first, so that they settle high in the tree) and the
    // entries' latitude factors from the projection. A load does this itself.
    void BuildCatalogTree();

    // The entries to draw for a view, in drawing order (coarsest first; the passes draw from the end): the
    // viewport's world rectangle (without clamping to the world limits) cut to the catalogue's box, then
    // SelectCells.
    void SelectCellsForView(const ViewTransform& view, float pixelSizeMm, std::vector<const CatalogCell*>& out) const;
    // The entries in a world rectangle that are in scale for the view, sorted by CellCatalog::CompareCells, with the
    // detailed zoomed-out cells that a coarser covering cell stands in for culled from the end. The output is
    // emptied first; it stays empty without a catalogue.
    void SelectCells(const ViewTransform& view, float pixelSizeMm, const DoubleRect& rect,
                     std::vector<const CatalogCell*>& out) const;
    // The scale rules for one entry: with no view the entry is in scale; otherwise its minimum and maximum display
    // scales (with a tolerance of one unit) or, without a minimum scale, its size on screen and its compilation
    // scale decide. The latitude factor is worked out from this chart set's projection.
    bool IsOutOfScale(const CatalogCell& cell, const ViewTransform* view, float pixelSizeMm) const;

    const std::string& Directory() const { return directory_; }
    CatalogProjection ProjectionKind() const { return projectionKind_; }
    const MercatorProjection& Projection() const { return projection_; }
    const Ellipsoid& GetEllipsoid() const { return ellipsoid_; }
    const CellMap& Cells() const { return cells_; }
    // The tree's root; null before the first tree is built.
    const CellCatalog* CatalogRoot() const { return catalogRoot_.get(); }
    // The entry of a name, or null.
    const CatalogCell* FindCell(std::string_view name) const;

    // Changes whenever what a catalogue entry's name stands for may have changed: every reset (so every catalogue
    // load) and every cell closed because its file changed. Holders of data derived from cells (read with a
    // CellLock) drop it when the number they saw differs. Any thread.
    uint64_t ContentGeneration() const { return contentGeneration_.load(); }

private:
    // The chart set's part of Reset without the catalogue: destroys both stores under the cell mutex.
    void DestroyStores();
    // Asks for one file with a key; true when the space accepted the request.
    static bool RequestFile(const CatalogCell& entry, int32_t key);
    // Requests every file of a selection (skipped entries left out) with the key.
    void RequestSelection(const ViewTransform& view, const DoubleRect& rect, int32_t key);
    void PrefetchCurrentViews();
    void PrefetchAllFiles();
    // The view's visible world rectangle cut to the catalogue's box, as SelectCellsForView takes it.
    DoubleRect ViewSelectionRect(const ViewTransform& view) const;
    // Whether a selection of some view (with positive width and height) yields an entry of the name.
    bool IsInView(const std::string& stem) const;

    // Sets the projection and ellipsoid of a kind; the projection's reference latitude is kept.
    void ApplyProjection(CatalogProjection kind, bool chartSetEllipsoid);
    bool FailLoad(CatalogLoadError error);
    double LatitudeFactorAt(const DoubleRect& extent) const;

    std::unique_ptr<CellCatalog> catalogRoot_;
    CellMap cells_;
    CatalogProjection projectionKind_ = CatalogProjection::Wgs84;
    MercatorProjection projection_;
    Ellipsoid ellipsoid_;
    std::string directory_;
    CatalogLoadError lastError_ = CatalogLoadError::None;
    std::unique_ptr<CellStore> cellStore_;
    std::unique_ptr<DataSourceStore> dataSourceStore_;

    // Guards the stores' contents, the open cells and data sources, and the read state.
    std::mutex cellMutex_;
    std::atomic<uint64_t> contentGeneration_{1};
    CellReadState readState_;

    ChartDownloadMode downloadMode_ = ChartDownloadMode::Off;
    bool allChartFilesRequested_ = false;
    std::unordered_map<int32_t, DoubleRect> prefetchViewRects_;
    // The space state seen by the last OnSpaceStateChanged.
    int32_t lastSpaceState_ = 0;
    // The space that the listeners are connected to; null before the first registration.
    uint64_t listenedInstallation_ = 0;  // the space installation the listeners are connected to; 0 none
};

}  // namespace Velkor
