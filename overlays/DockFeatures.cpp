/*
 * Copies berthing outlines and nearby soundings out of chart cell files and shares whole-cell sets
 * through a small cache. EnsureCellFeaturesCached puts a set in, AcquireCellFeatures hands it out
 * in a lease that counts as one use, and the end of the lease gives that use back and may evict a
 * set. The map finds a set by cell name while the list keeps the order of use, so the two must
 * always change together. Sets extracted around a position go straight to the caller and are not
 * cached.
 */
#include "overlays/DockFeatures.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/MercatorProjection.h"
#include "chart/ChartSet.h"
#include "chart/ZNCFile.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

bool IsBerthingClass(int32_t objectClass)
{
    return objectClass == kShorelineConstructionClass || objectClass == kFloatingDockClass ||
           objectClass == kLandAreaClass || objectClass == kPontoonClass;
}

// Appends every edge of the geometry block not read before as a polyline of at least two points.
void TakeEdges(const ZNCFile& file, const ZNCFile::LineData& geometry, std::unordered_set<int32_t>& seen,
               ZNCFile::PointArray& points, DockFeatureSet& set)
{
    for (int32_t edge = 0; edge < geometry.EdgeCount(); ++edge) {
        const int32_t offset = geometry.EdgeOffset(edge);
        // The offset is recorded before the edge is read, so an edge that cannot be read is not
        // tried again for the next feature that shares it.
        if (!seen.insert(offset).second) {
            continue;
        }
        if (!points.Read(file, offset, geometry.EdgeSize(edge)) || points.Count() < 2) {
            continue;
        }
        // Both vectors grow together, as the counts are the only marks between polylines: counts 3
        // and 2 mean points 0 to 2 and then 3 to 4.
        set.counts.push_back(points.Count());
        set.points.insert(set.points.end(), points.Points(), points.Points() + points.Count());
    }
}

void TakeGroup(const ZNCFile& file, const ZNCFile::FeatureGroup& group, const IntRect* rect,
               std::unordered_set<int32_t>& seen, DockFeatureSet& set)
{
    ZNCFile::FeatureIterator cursor;
    if (rect != nullptr) {
        cursor.InitInRect(file, group, *rect);
    } else {
        cursor.InitAll(file, group);
    }
    ZNCFile::LineData line;
    ZNCFile::AreaData area;
    ZNCFile::PointArray points;
    ZNCFile::LineData& geometry = group.geometry == ZNCFile::kGeometryArea ? area : line;
    while (cursor.Next()) {
        // CurrentExtent is used only on entries of the extent size. A different size ends the
        // group, and the edges taken until then stay in the set.
        if (cursor.EntrySize() != ZNCFile::kExtentEntrySize) {
            return;
        }
        const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
        if (geometry.Read(file, entry.geometryOffset, entry.geometrySize)) {
            TakeEdges(file, geometry, seen, points, set);
        }
    }
}

void TakeSoundings(const ZNCFile& file, const ZNCFile::FeatureGroup& group, const IntRect& rect, DockFeatureSet& set)
{
    ZNCFile::FeatureIterator cursor;
    cursor.InitInRect(file, group, rect);
    while (cursor.Next()) {
        if (cursor.EntrySize() != ZNCFile::kSoundingEntrySize) {
            return;
        }
        const ZNCFile::SoundingEntry entry = cursor.CurrentSounding();
        // Tests the sounding's own position, borders included, so the set holds none outside the
        // rectangle whatever the cursor yields.
        if (entry.x >= rect.x1 && entry.x <= rect.x2 && entry.y >= rect.y1 && entry.y <= rect.y2) {
            set.soundings.push_back({entry.x, entry.y, entry.depth});
        }
    }
}

}  // namespace

std::shared_ptr<DockFeatureSet> ExtractDockFeatures(ChartSet* chartSet, const CatalogCell& cell, const IntRect* rect)
{
    if (chartSet == nullptr) {
        return nullptr;
    }
    // Must live to the end of the function, because the file and the group references below are
    // valid only under it. The set receives copies and may outlive it.
    ChartSet::CellLock lock = chartSet->LockCells();
    const ZNCFile* file = lock.OpenCellFile(cell);
    if (file == nullptr) {
        return nullptr;
    }
    auto set = std::make_shared<DockFeatureSet>();
    // Shared by all groups of the cell, so an edge common to a land area and a shoreline
    // construction is kept once.
    std::unordered_set<int32_t> seen;
    for (int32_t index = 0; index < file->GroupCount(); ++index) {
        const ZNCFile::FeatureGroup& group = file->Group(index);
        if (IsBerthingClass(group.objectClass) &&
            (group.geometry == ZNCFile::kGeometryLine || group.geometry == ZNCFile::kGeometryArea)) {
            TakeGroup(*file, group, rect, seen, *set);
        } else if (rect != nullptr && group.objectClass == ZNCFile::kSoundingClass &&
                   group.geometry == ZNCFile::kGeometryPoint) {
            TakeSoundings(*file, group, *rect, *set);
        }
    }
    if (rect != nullptr) {
        set->cell = cell.Name;
        // With a divisor of 10 a stored depth of 123 means 12.3 metres. A divisor of zero or less
        // is replaced by 1, so the factor can always be divided by.
        set->depthFactor = file->SoundingDivisor() > 0 ? static_cast<double>(file->SoundingDivisor()) : 1.0;
    }
    return set;
}

std::shared_ptr<DockFeatureSet> ExtractDockFeaturesAround(ChartSet* chartSet, const CatalogCell& cell, double longitude,
                                                          double latitude)
{
    const Ellipsoid ellipsoid = CurrentTrafficEllipsoid();
    const MercatorProjection projection = CurrentTrafficProjection();
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    bool first = true;
    for (const double course : {0.0, 90.0, 180.0, 270.0}) {
        double lat = latitude;
        double lon = longitude;
        // The steps are made on the ellipsoid and projected afterwards, because Mercator stretches
        // ground distances with latitude, about twofold at 60 degrees compared with the equator. A
        // course that fails is left out, and the rectangle spans the ones that remain.
        if (!ellipsoid.RhumbDirect(latitude, longitude, course, kSoundingSquareMetres, lat, lon)) {
            continue;
        }
        double x = 0.0;
        double y = 0.0;
        projection.Forward(lon, lat, x, y);
        x1 = first ? x : std::min(x1, x);
        x2 = first ? x : std::max(x2, x);
        y1 = first ? y : std::min(y1, y);
        y2 = first ? y : std::max(y2, y);
        first = false;
    }
    // No course gave a point, so there is no rectangle to search.
    if (first) {
        return nullptr;
    }
    const IntRect rect = WorldRectToCentimetres(DoubleRect{x1, y1, x2, y2});
    std::shared_ptr<DockFeatureSet> set = ExtractDockFeatures(chartSet, cell, &rect);
    if (set != nullptr) {
        set->longitude = longitude;
        set->latitude = latitude;
    }
    return set;
}

// Takes over a use that AcquireCellFeatures has already counted; it does not raise the count
// itself.
DockFeatureLease::DockFeatureLease(DockFeatureCache* cache, std::string name, std::shared_ptr<const DockFeatureSet> set)
    : cache_(cache), name_(std::move(name)), set_(std::move(set))
{
}

// The source loses its cache pointer, so its destructor gives nothing back and the use is counted
// down once.
DockFeatureLease::DockFeatureLease(DockFeatureLease&& other) noexcept
    : cache_(std::exchange(other.cache_, nullptr)), name_(std::move(other.name_)), set_(std::move(other.set_))
{
}

DockFeatureLease& DockFeatureLease::operator=(DockFeatureLease&& other) noexcept
{
    if (this != &other) {
        // The set held so far is given back first; otherwise its use count would never fall and it
        // could not be evicted.
        Release();
        cache_ = std::exchange(other.cache_, nullptr);
        name_ = std::move(other.name_);
        set_ = std::move(other.set_);
    }
    return *this;
}

DockFeatureLease::~DockFeatureLease()
{
    Release();
}

void DockFeatureLease::Release()
{
    if (cache_ != nullptr && set_ != nullptr) {
        cache_->Release(name_, set_);
    }
    // Emptying the lease makes a second call, or the destructor after an explicit Release, do
    // nothing.
    cache_ = nullptr;
    set_.reset();
}

DockFeatureCache& DockFeatureCache::Instance()
{
    static DockFeatureCache cache;
    return cache;
}

void DockFeatureCache::FollowGeneration(const ChartSet* chartSet)
{
    const uint64_t generation = chartSet != nullptr ? chartSet->ContentGeneration() : 0;
    // The pointer is compared as well as the number, since two chart sets may have the same
    // generation.
    if (chartSet != chartSet_ || generation != generation_) {
        map_.clear();
        order_.clear();
        chartSet_ = chartSet;
        generation_ = generation;
    }
}

void DockFeatureCache::EvictOne()
{
    if (map_.size() < kEvictAt) {
        return;
    }
    // The front of the list is the least recently used. With three sets of which the first is in
    // use, the second goes. When all are in use nothing is removed and the map grows past kEvictAt
    // until leases end.
    for (auto it = order_.begin(); it != order_.end(); ++it) {
        auto found = map_.find(*it);
        if (found != map_.end() && found->second.useCount <= 0) {
            map_.erase(found);
            order_.erase(it);
            return;
        }
    }
}

void DockFeatureCache::EnsureCellFeaturesCached(ChartSet* chartSet, const CatalogCell& cell)
{
    if (chartSet == nullptr) {
        return;
    }
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        FollowGeneration(chartSet);
        if (map_.count(cell.Name) != 0) {
            return;
        }
        // Remembered so that the second locked part can tell whether the catalogue changed while
        // the mutex was free.
        generation = generation_;
    }
    std::shared_ptr<const DockFeatureSet> set = ExtractDockFeatures(chartSet, cell);
    if (set == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    FollowGeneration(chartSet);
    if (generation_ != generation || map_.count(cell.Name) != 0) {
        // The cell arrived from another thread meanwhile (its set stays), or the catalogue changed under the
        // extraction: the new set is dropped.
        return;
    }
    EvictOne();
    order_.push_back(cell.Name);
    // The name must already be in the list, as the entry keeps an iterator to it. The use count
    // starts at 0, so the set can be evicted until someone acquires it.
    map_.emplace(cell.Name, Entry{std::move(set), 0, std::prev(order_.end())});
}

DockFeatureLease DockFeatureCache::AcquireCellFeatures(const ChartSet* chartSet, const CatalogCell& cell)
{
    std::lock_guard lock(mutex_);
    FollowGeneration(chartSet);
    auto found = map_.find(cell.Name);
    if (found == map_.end()) {
        return {};
    }
    // Splicing moves the list node itself, so the iterator stored in the entry stays valid.
    order_.splice(order_.end(), order_, found->second.position);
    ++found->second.useCount;
    return DockFeatureLease(this, cell.Name, found->second.set);
}

void DockFeatureCache::Release(const std::string& name, const std::shared_ptr<const DockFeatureSet>& set)
{
    std::lock_guard lock(mutex_);
    auto found = map_.find(name);
    // The name alone is not enough: after a clear the cell may be cached again with a new set, and
    // an old lease must not lower that set's count.
    if (found != map_.end() && found->second.set == set) {
        found->second.useCount = std::max(0, found->second.useCount - 1);
    }
    // Runs even when the entry is gone. With three sets cached it removes one that is not in use,
    // which can be the set just given back.
    EvictOne();
}

void DockFeatureCache::Clear()
{
    // The chart set and generation are kept, so the next call for the same catalogue finds nothing
    // changed and simply fills the empty cache.
    std::lock_guard lock(mutex_);
    map_.clear();
    order_.clear();
}

std::vector<std::string> DockFeatureCache::CachedNames() const
{
    std::lock_guard lock(mutex_);
    return {order_.begin(), order_.end()};
}

int32_t DockFeatureCache::UseCount(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto found = map_.find(name);
    return found == map_.end() ? -1 : found->second.useCount;
}

}  // namespace Velkor
