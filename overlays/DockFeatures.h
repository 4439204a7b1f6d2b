// The berthing structures of chart cells for the docking aid and the sounding alert: the lines and areas of
// shoreline constructions, floating docks, land areas and pontoons as polylines, and the soundings around a
// position; and the process-wide dock feature cache of one such set per cell.
//
// Threads. The target layer (render thread) extracts and caches; the own-ship layer (UI thread) only acquires sets
// from the cache and never extracts. The cache has its own mutex, held only to change or look up its map and list:
// extraction runs outside it, inside the chart set's CellLock (cell pointers are valid only while that lives). The
// sets are immutable once made and shared: a set dropped from the cache lives on while a holder keeps it.
//
// Cells are identified by their catalogue entry's name, and every set is dropped once the chart set's content
// generation changes (a catalogue load or reset, a cell file replaced), so a set never stands for another cell's
// data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/GeometryTypes.h"
#include "chart/CellCatalog.h"

namespace Velkor {

class ChartSet;

// S-57 object codes of the berthing structures.
constexpr int32_t kShorelineConstructionClass = 122;  // SLCONS
constexpr int32_t kFloatingDockClass = 57;            // FLODOC
constexpr int32_t kLandAreaClass = 71;                // LNDARE
constexpr int32_t kPontoonClass = 95;                 // PONTON
// Half the side of the square around a position whose soundings are collected, metres.
constexpr double kSoundingSquareMetres = 1500.0;

struct DockSounding {
    int32_t x = 0;  // centimetres of Mercator metres
    int32_t y = 0;
    int32_t depth = 0;  // as stored; metres = depth / depthFactor
};

struct DockFeatureSet {
    // Points per polyline, and all their points one polyline after the other (centimetres of Mercator metres).
    std::vector<int32_t> counts;
    std::vector<IntPoint> points;
    // Filled by the extraction around a position only.
    std::string cell;
    double longitude = 0.0;
    double latitude = 0.0;
    double depthFactor = 1.0;
    std::vector<DockSounding> soundings;
};

// The berthing structures of a cell (object codes 122, 57, 71, 95 with line or area geometry): every geometry part
// of their features read once (a part shared by several features, known by its offset in the file, is kept once),
// each part of at least two points a polyline. With a rectangle (centimetres) only the features whose index boxes
// meet it, and also the soundings inside it with the cell's depth factor. Null when there is no chart set or the
// cell does not open. Takes the chart set's CellLock; never call it holding the cache's mutex.
std::shared_ptr<DockFeatureSet> ExtractDockFeatures(ChartSet* chartSet, const CatalogCell& cell,
                                                    const IntRect* rect = nullptr);
// The same around a position (degrees): the square of +-1500 m (rhumb-line steps north, south, east and west),
// with the cell's name and the position recorded in the set.
std::shared_ptr<DockFeatureSet> ExtractDockFeaturesAround(ChartSet* chartSet, const CatalogCell& cell, double longitude,
                                                          double latitude);

class DockFeatureCache;

// A set acquired from the cache, counted as in use until the lease ends; the end releases it and runs the eviction
// in one step under the cache's mutex.
class DockFeatureLease {
public:
    DockFeatureLease() = default;
    DockFeatureLease(DockFeatureLease&& other) noexcept;
    DockFeatureLease& operator=(DockFeatureLease&& other) noexcept;
    DockFeatureLease(const DockFeatureLease&) = delete;
    DockFeatureLease& operator=(const DockFeatureLease&) = delete;
    ~DockFeatureLease();

    explicit operator bool() const { return set_ != nullptr; }
    const DockFeatureSet* operator->() const { return set_.get(); }
    const DockFeatureSet& operator*() const { return *set_; }
    // Ends the lease now.
    void Release();

private:
    friend class DockFeatureCache;
    DockFeatureLease(DockFeatureCache* cache, std::string name, std::shared_ptr<const DockFeatureSet> set);

    DockFeatureCache* cache_ = nullptr;
    std::string name_;
    std::shared_ptr<const DockFeatureSet> set_;
};

class DockFeatureCache {
public:
    // Once it holds this many sets, an insert first evicts the least recently used set not in use.
    static constexpr size_t kEvictAt = 3;

    DockFeatureCache() = default;
    DockFeatureCache(const DockFeatureCache&) = delete;
    DockFeatureCache& operator=(const DockFeatureCache&) = delete;

    static DockFeatureCache& Instance();

    // Extracts the cell's set (outside the mutex) unless it is cached, then evicts and appends it. When another
    // thread cached the cell meanwhile, its set stays and the new one is dropped. Render thread.
    void EnsureCellFeaturesCached(ChartSet* chartSet, const CatalogCell& cell);
    // The cached set of the cell, moved to the end of the list and counted as in use; an empty lease when it is not
    // cached. Any thread.
    DockFeatureLease AcquireCellFeatures(const ChartSet* chartSet, const CatalogCell& cell);
    // Drops every set (the holders of leases keep theirs).
    void Clear();

    // For tests: the cached names in list order, and the use count of a cached name (-1 when absent).
    std::vector<std::string> CachedNames() const;
    int32_t UseCount(const std::string& name) const;

private:
    friend class DockFeatureLease;
    struct Entry {
        std::shared_ptr<const DockFeatureSet> set;
        int32_t useCount = 0;
        std::list<std::string>::iterator position;
    };

    // Drops everything when the chart set or its generation changed. Caller holds the mutex.
    void FollowGeneration(const ChartSet* chartSet);
    // Removes the first set in list order that is not in use, once the map holds kEvictAt sets or more. Caller
    // holds the mutex.
    void EvictOne();
    void Release(const std::string& name, const std::shared_ptr<const DockFeatureSet>& set);

    mutable std::mutex mutex_;
    const ChartSet* chartSet_ = nullptr;
    uint64_t generation_ = 0;
    std::unordered_map<std::string, Entry> map_;
    std::list<std::string> order_;
};

}  // namespace Velkor
