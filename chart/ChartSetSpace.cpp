// The chart set and the cloud space: the space listeners, the file changes they apply and the prefetch of missing
// chart files. Everything here runs on the UI thread.
#include <cmath>
#include <unordered_set>

#include "base/PixelSize.h"
#include "chart/CellStore.h"
#include "chart/ChartSet.h"
#include "chart/ChartSetTables.h"
#include "chart/EngineServices.h"
#include "chart/SpaceServices.h"

namespace Velkor {

namespace {

// Callers leave out a view with a zero or negative width or height before any cells are selected
// for it.
bool HasPositiveSize(const ViewTransform& view)
{
    return view.width > 0 && view.height > 0;
}

// Edges are compared one by one and a difference equal to the tolerance still counts as the same,
// so a view that barely moved keeps its queued downloads. A NaN edge fails every comparison, so
// such a rectangle does not even match itself.
bool SameRect(const DoubleRect& a, const DoubleRect& b)
{
    const double t = ChartSet::kViewRectTolerance;
    return std::fabs(a.x1 - b.x1) <= t && std::fabs(a.y1 - b.y1) <= t && std::fabs(a.x2 - b.x2) <= t &&
           std::fabs(a.y2 - b.y2) <= t;
}

}  // namespace

void ChartSet::RegisterSpaceListeners()
{
    SpaceService* space = InstalledSpaceService();
    // The engine registers at every start; a space keeps its listeners while it is installed, so a second
    // registration with the same installation would run every listener twice.
    const uint64_t installation = SpaceServiceInstallation();
    // With no space installed, listenedInstallation_ stays as it is, so a later call can still
    // register once there is one.
    if (space == nullptr || installation == listenedInstallation_) {
        return;
    }
    listenedInstallation_ = installation;
    // The listeners capture this, so the chart set has to stay alive for as long as the space can
    // call them.
    space->AddSignalListener(SpaceSignal::StateChanged, [this] { OnSpaceStateChanged(); });
    space->AddSignalListener(SpaceSignal::ListRestored, [this] { OnSpaceListRestored(); });
    space->AddSignalListener(SpaceSignal::ListCleared, [this] { OnSpaceListCleared(); });
    space->AddFileListener(
        [this](const std::set<std::string>& names, bool downloaded) { OnSpaceFilesChanged(names, downloaded); });
    space->AddListListener([this](bool changed) { OnSpaceListChanged(changed); });
}

void ChartSet::OnSpaceStateChanged()
{
    SpaceService* space = InstalledSpaceService();
    if (space == nullptr) {
        return;
    }
    const int32_t state = space->State();
    // Only the step into the active state repaints: the signals active, active, active repaint
    // once.
    if (state == kSpaceStateActive && state != lastSpaceState_) {
        RepaintViews();
    }
    // Stored for every state, so leaving the active state and coming back to it repaints again.
    lastSpaceState_ = state;
}

void ChartSet::OnSpaceListRestored()
{
    SpaceService* space = InstalledSpaceService();
    if (space == nullptr || space->FileListEmpty()) {
        return;
    }
    SpaceFileEntry entry;
    // A catalog that is listed but not yet on disk is left alone here; OnSpaceFilesChanged loads
    // it when its download arrives.
    if (space->FindFile(kCatalogFileName, entry) && entry.IsPresentLocally()) {
        ApplySettingChange([this] { LoadCatalogFile(); });
    }
}

void ChartSet::OnSpaceListCleared()
{
    ApplySettingChange([this] { Reset(); });
}

void ChartSet::OnSpaceListChanged(bool changed)
{
    // A changed list can offer files that were refused before, so PrefetchStep has to walk the
    // whole catalog again in AllFiles mode.
    if (changed) {
        allChartFilesRequested_ = false;
    }
}

// Changes that are not downloads are classified first and applied as one batch. Downloaded files
// are handled one by one, because the follow-up depends on the kind of file and on the download
// mode.
void ChartSet::OnSpaceFilesChanged(const std::set<std::string>& names, bool downloaded)
{
    if (!downloaded) {
        std::vector<std::pair<std::string, ChartFileKind>> changes;
        for (const std::string& name : names) {
            std::string stem;
            const ChartFileKind kind = ClassifyChartFile(name, stem);
            if (kind != ChartFileKind::Other) {
                changes.emplace_back(std::move(stem), kind);
            }
        }
        if (!changes.empty()) {
            // Rendering is paused before ApplyFileChange takes cellMutex_, and the downloaded
            // files below keep the same order. A batch without chart files does not pause it at
            // all.
            RenderPauseGuard pause;
            ApplyFileChanges(changes);
        }
        return;
    }

    for (const std::string& name : names) {
        std::string stem;
        const ChartFileKind kind = ClassifyChartFile(name, stem);
        bool refresh = false;
        switch (kind) {
        case ChartFileKind::Other: continue;
        // Here continue goes on with the next name of the loop, so a catalog bypasses the refresh
        // check at the bottom, even in CurrentViews mode.
        case ChartFileKind::Catalog: ApplySettingChange([this] { LoadCatalogFile(); }); continue;
        case ChartFileKind::ScaleTableFile:
        case ChartFileKind::FeatureTableFile: {
            RenderPauseGuard pause;
            std::lock_guard<std::mutex> lock(cellMutex_);
            if (cellStore_) {
                // Exactly one of the two flags is true, so only the table that arrived is read
                // again.
                cellStore_->Reload(kind == ChartFileKind::ScaleTableFile, kind == ChartFileKind::FeatureTableFile);
            }
            refresh = true;
            break;
        }
        case ChartFileKind::Cell:
        case ChartFileKind::DataSource: {
            // A cell or data source that the store holds (an open that failed while the file was missing, or the
            // old version of the file) is closed, so that the next draw opens the file that has just arrived.
            bool held = false;
            {
                // The inner scope releases the mutex before ApplyFileChange is called. That method
                // locks cellMutex_ itself, and a std::mutex must not be locked twice by one
                // thread.
                std::lock_guard<std::mutex> lock(cellMutex_);
                held = kind == ChartFileKind::Cell ? cellStore_ && cellStore_->Holds(stem)
                                                   : dataSourceStore_ && dataSourceStore_->Holds(stem);
            }
            if (held) {
                RenderPauseGuard pause;
                refresh = ApplyFileChange(kind, stem);
            }
            // A file that the store did not hold closes nothing and so leaves refresh false, yet a
            // view may be showing its area. The view test spares a refresh for the many files
            // fetched outside every view.
            if (downloadMode_ == ChartDownloadMode::AllFiles && IsInView(stem)) {
                refresh = true;
            }
            break;
        }
        }
        // In CurrentViews mode the prefetch asks for cells that the views select, so a refresh
        // follows without testing IsInView.
        if (refresh || downloadMode_ == ChartDownloadMode::CurrentViews) {
            RequestDeferredRefresh();
        }
    }
}

// Returns whether something open was closed or reloaded, which callers turn into a refresh. It
// takes cellMutex_ itself, so it must be called without that lock.
bool ChartSet::ApplyFileChange(ChartFileKind kind, const std::string& stem)
{
    switch (kind) {
    case ChartFileKind::Catalog: {
        bool held = false;
        {
            std::lock_guard<std::mutex> lock(cellMutex_);
            // Counted before Reset, so the answer tells what was open until now. With nothing open
            // the set is still reset, but the result is false.
            held = (cellStore_ && cellStore_->EntryCount() > 0) ||
                   (dataSourceStore_ && dataSourceStore_->EntryCount() > 0);
        }
        Reset();
        return held;
    }
    case ChartFileKind::Cell: {
        std::lock_guard<std::mutex> lock(cellMutex_);
        if (cellStore_ && cellStore_->Holds(stem)) {
            cellStore_->CloseCell(stem);
            contentGeneration_.fetch_add(1);
            return true;
        }
        return false;
    }
    case ChartFileKind::DataSource: {
        std::lock_guard<std::mutex> lock(cellMutex_);
        if (dataSourceStore_ && dataSourceStore_->Holds(stem)) {
            dataSourceStore_->CloseSource(stem);
            return true;
        }
        return false;
    }
    case ChartFileKind::ScaleTableFile:
    case ChartFileKind::FeatureTableFile: {
        std::lock_guard<std::mutex> lock(cellMutex_);
        if (!cellStore_) {
            return false;
        }
        cellStore_->Reload(kind == ChartFileKind::ScaleTableFile, kind == ChartFileKind::FeatureTableFile);
        return true;
    }
    case ChartFileKind::Other: break;
    }
    return false;
}

void ChartSet::ApplyFileChanges(const std::vector<std::pair<std::string, ChartFileKind>>& changes)
{
    bool changed = false;
    for (const auto& [stem, kind] : changes) {
        // The call stands to the left of ||, so it runs for every change. The other way round, the
        // first change that returned true would keep all later ones from being applied.
        changed = ApplyFileChange(kind, stem) || changed;
    }
    if (changed) {
        RequestDeferredRefresh();
    }
}

bool ChartSet::IsInView(const std::string& stem) const
{
    bool found = false;
    std::vector<const CatalogCell*> selection;
    // A return inside the lambda ends only the current view, so found makes the remaining views
    // drop out at once.
    ForEachRenderingView([&](int32_t, const ViewTransform& view) {
        if (found || !HasPositiveSize(view)) {
            return;
        }
        SelectCellsForView(view, PixelSizeMm(), selection);
        for (const CatalogCell* entry : selection) {
            if (entry->Name == stem) {
                found = true;
                return;
            }
        }
    });
    return found;
}

void ChartSet::SetDownloadMode(ChartDownloadMode mode)
{
    // Without known rectangles the next step in CurrentViews mode treats each view as new, and
    // AllFiles starts from the beginning. This holds even when the same mode is set again.
    prefetchViewRects_.clear();
    downloadMode_ = mode;
    allChartFilesRequested_ = false;
}

// The key files the download under a task key, by which PrefetchStep and PrefetchCurrentViews
// later find or drop it. False without a space; otherwise the space's own answer.
bool ChartSet::RequestFile(const CatalogCell& entry, int32_t key)
{
    SpaceService* space = InstalledSpaceService();
    if (space == nullptr) {
        return false;
    }
    switch (entry.Kind) {
    case CatalogEntryKind::Cell: return space->DownloadFile(entry.Name + ".znc", key);
    case CatalogEntryKind::DataSource: return space->DownloadFile(entry.Name + ".zde", key);
    }
    return false;
}

void ChartSet::PrefetchStep()
{
    if (downloadMode_ == ChartDownloadMode::Off ||
        (downloadMode_ == ChartDownloadMode::AllFiles && allChartFilesRequested_)) {
        return;
    }
    SpaceService* space = InstalledSpaceService();
    TaskService* tasks = InstalledTaskService();
    // A download still running under the chart set's key ends the step, so the catalog, the tables
    // and the AllFiles entries are fetched one at a time. Without a task service that test is
    // passed over.
    if (space == nullptr || (tasks != nullptr && tasks->HasTask(kStorageDownloadTask, kChartSetDownloadKey)) ||
        space->ListRefreshPending()) {
        return;
    }
    // The catalog comes first, then the two tables. Cells are requested only in a step where none
    // of these three was accepted.
    for (const char* name : {kCatalogFileName, kScaleTableFileName, kFeatureTableFileName}) {
        if (space->DownloadFile(name, kChartSetDownloadKey)) {
            return;
        }
    }
    if (downloadMode_ == ChartDownloadMode::CurrentViews) {
        PrefetchCurrentViews();
    } else if (downloadMode_ == ChartDownloadMode::AllFiles) {
        PrefetchAllFiles();
    }
}

void ChartSet::RequestSelection(const ViewTransform& view, const DoubleRect& rect, int32_t key)
{
    std::vector<const CatalogCell*> selection;
    SelectCells(view, PixelSizeMm(), rect, selection);
    for (const CatalogCell* entry : selection) {
        if (!IsCellSkipped(entry)) {
            RequestFile(*entry, key);
        }
    }
}

// Collects the views now rendering, brings the known ones up to date, then adds the new ones. Each
// view's downloads run under its own id, so one view can be changed without touching the others.
void ChartSet::PrefetchCurrentViews()
{
    struct CollectedView {
        ViewTransform transform;
        DoubleRect rect;
    };
    std::unordered_map<int32_t, CollectedView> collected;
    std::vector<int32_t> order;
    ForEachRenderingView([&](int32_t id, const ViewTransform& view) {
        // For an id that was already collected, emplace reports false, so it enters the order
        // once. The vector keeps the visiting order, which the unordered map would lose.
        if (HasPositiveSize(view) && collected.emplace(id, CollectedView{view, ViewSelectionRect(view)}).second) {
            order.push_back(id);
        }
    });

    TaskService* tasks = InstalledTaskService();
    for (auto known = prefetchViewRects_.begin(); known != prefetchViewRects_.end();) {
        const auto view = collected.find(known->first);
        if (view == collected.end()) {
            // erase returns the next element, so the loop must not advance again for a view that
            // is gone.
            known = prefetchViewRects_.erase(known);
            continue;
        }
        const bool stillFetching = tasks != nullptr && tasks->HasTask(kStorageDownloadTask, known->first);
        // An unmoved view is left alone only while its downloads run. Once none is left, its
        // selection is requested again.
        if (!SameRect(known->second, view->second.rect) || !stillFetching) {
            if (tasks != nullptr) {
                // Dropped before the new requests are made: they use the same key and would be
                // thrown out with the old ones.
                tasks->DropTasks(kStorageDownloadTask, true, known->first);
            }
            RequestSelection(view->second.transform, view->second.rect, known->first);
            // The rectangle of the last request is kept, not that of the last step, so slow drift
            // adds up. Two moves of 0.6 of the tolerance make 1.2 and start a new request.
            known->second = view->second.rect;
        }
        ++known;
    }
    for (int32_t id : order) {
        if (prefetchViewRects_.find(id) == prefetchViewRects_.end()) {
            const CollectedView& view = collected.at(id);
            RequestSelection(view.transform, view.rect, id);
            prefetchViewRects_.emplace(id, view.rect);
        }
    }
}

// Gets at most one download accepted per call, trying the entries in view before the rest of the
// catalog.
void ChartSet::PrefetchAllFiles()
{
    std::unordered_set<const CatalogCell*> seen;
    std::vector<const CatalogCell*> selection;
    bool accepted = false;
    ForEachRenderingView([&](int32_t, const ViewTransform& view) {
        if (accepted || !HasPositiveSize(view)) {
            return;
        }
        SelectCellsForView(view, PixelSizeMm(), selection);
        for (const CatalogCell* entry : selection) {
            // A skipped entry is not put into seen, so the catalog walk below still asks for it,
            // only later than the visible ones.
            if (IsCellSkipped(entry)) {
                continue;
            }
            // Noted before the request, so an entry refused here is not asked for a second time in
            // the catalog walk.
            seen.insert(entry);
            if (RequestFile(*entry, kChartSetDownloadKey)) {
                accepted = true;
                return;
            }
        }
    });
    if (accepted) {
        return;
    }
    for (const auto& [name, entry] : cells_) {
        if (seen.find(entry.get()) == seen.end() && RequestFile(*entry, kChartSetDownloadKey)) {
            return;
        }
    }
    // Reached only when a whole pass had no download accepted. PrefetchStep then rests in this
    // mode until the space list changes or a mode is set.
    allChartFilesRequested_ = true;
}

}  // namespace Velkor
