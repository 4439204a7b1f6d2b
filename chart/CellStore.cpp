/*
 * Opens chart cells by name on demand, prepares each with the scale and feature tables, and bounds
 * how many stay open. OpenCell answers from cells_ when it can; otherwise it finds and opens the
 * file, rescales its feature groups, loads its index and only then makes room. useList_ holds the
 * open names once each, while cells_ also holds null entries for failed opens, so both must change
 * together.
 */
#include "chart/CellStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/MercatorProjection.h"
#include "base/Text.h"
#include "chart/ChartDirectory.h"
#include "chart/PortrayalSettings.h"
#include "chart/ZNCFile.h"

namespace Velkor {

void RemoveFromUseList(UseList& list, std::string_view name)
{
    // The name must not view an element of this list: std::remove shifts the strings while it
    // still compares with the name.
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

void AppendToUseList(UseList& list, std::string_view name)
{
    list.emplace_back(name);
}

CellStore::CellStore(const MercatorProjection& projection) : projection_(projection) {}

CellStore::~CellStore()
{
    // featureTables_ is declared after cells_ and so destroyed before it; the cells have to go
    // here, while the tables they point into still exist.
    Reload(false, false);
}

void CellStore::SetDirectory(std::string_view directory)
{
    directory_ = JoinPath(directory);
    Reload(true, true);
}

void CellStore::Reload(bool loadScaleTable, bool loadFeatureTables)
{
    // Cells first: they hold pointers into the feature tables.
    cells_.clear();
    useList_.clear();
    if (loadScaleTable) {
        const std::string path = FindChartFile(directory_, kScaleTableFileName);
        if (path.empty()) {
            scaleTable_.clear();
            scaleTableError_ = TableLoadError::FileMissing;
        } else {
            LoadScaleTableFile(path, scaleTable_, &scaleTableError_);
        }
        // Runs after a missing file too, so overrides alone can fill the table while the error
        // still says FileMissing.
        for (const auto& [key, scale] : CurrentPortrayalSettings().ScaleOverrides) {
            scaleTable_[key] = scale;
        }
    }
    if (loadFeatureTables) {
        const std::string path = FindChartFile(directory_, kFeatureTableFileName);
        if (path.empty()) {
            featureTables_.Clear();
            featureTableError_ = TableLoadError::FileMissing;
        } else {
            featureTables_.Load(path, &featureTableError_);
        }
    }
}

ZNCFile* CellStore::OpenCell(const std::string& name)
{
    const auto found = cells_.find(name);
    if (found != cells_.end()) {
        if (found->second) {
            RemoveFromUseList(useList_, name);
            AppendToUseList(useList_, name);
        }
        return found->second.get();
    }
    auto cell = std::make_unique<ZNCFile>();
    const std::string path = FindChartFile(directory_, name + ".znc");
    if (path.empty() || !cell->Open(path)) {
        cells_.emplace(name, nullptr);
        return nullptr;
    }
    ApplyScaleTable(*cell);
    cell->LoadIndex(featureTables_);
    // Reached only after a successful open, so a failed one evicts nothing.
    if (useList_.size() >= kMaxOpenCells) {
        // A copy, because the removal shifts the list's strings and the erase below needs the name
        // again.
        const std::string oldest = useList_.front();
        RemoveFromUseList(useList_, oldest);
        cells_.erase(oldest);
    }
    AppendToUseList(useList_, name);
    ZNCFile* opened = cell.get();
    cells_.emplace(name, std::move(cell));
    return opened;
}

void CellStore::CloseCell(std::string_view name)
{
    const auto found = cells_.find(name);
    if (found == cells_.end()) {
        return;
    }
    RemoveFromUseList(useList_, name);
    cells_.erase(found);
}

void CellStore::ApplyScaleTable(ZNCFile& cell) const
{
    if (scaleTable_.empty()) {
        return;
    }
    const MercatorProjection projection = projection_;
    const std::array<double, 4>& extent = cell.Extent();
    const double factor = ScaleLatitudeFactor(projection, extent[0], extent[1], extent[2], extent[3]);
    for (int32_t i = 0; i < cell.GroupCount(); ++i) {
        ZNCFile::FeatureGroup& group = cell.MutableGroup(i);
        const auto entry = scaleTable_.find(ScaleTableKey{group.objectClass, group.geometry});
        if (entry == scaleTable_.end()) {
            continue;
        }
        const int32_t value = entry->second;
        // Only positive values are scaled: at factor 0.5, 50000 becomes 25000 and 3 becomes 2 (1.5
        // rounded), while -1 stays -1.
        if (value <= 0) {
            group.scale = value;
        } else {
            // The factor lies in (0, 1], so the product stays within the value's range.
            const double scaled = std::round(static_cast<double>(value) * factor);
            group.scale =
                static_cast<int32_t>(std::clamp(scaled, 0.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
        }
    }
}

}  // namespace Velkor
