// The chart set: the chart directory, the cell catalogue read from its "cells.cat" (the name-ordered cell map and
// the quadtree over it), and the projection and ellipsoid that the catalogue names. The chart rendering engine asks
// it which cells to draw for a view (SelectCellsForView); the prefetch asks the same for any rectangle.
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
// Threads: no lock. The render thread reads the catalogue, projection and stores during every chart pass and the UI
// thread reads them for the prefetch; every change (load, reset) runs with the render thread paused, through the
// engine's setting-change path.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ellipsoid.h"
#include "base/GeometryTypes.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "chart/CellCatalog.h"

namespace Velkor {

class IReader;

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

class ChartSet {
public:
    static constexpr const char* kCatalogFileName = "cells.cat";
    static constexpr uint32_t kMinRecordLength = 1;
    static constexpr uint32_t kMaxRecordLength = 256;
    // The fixed fields of a record; a well-formed record is this long plus its name.
    static constexpr uint32_t kRecordFixedLength = 54;

    // Name -> entry, byte-wise ordered.
    using CellMap = std::map<std::string, std::unique_ptr<CatalogCell>, std::less<>>;

    // An empty chart set (WGS-84, no catalogue) over a chart directory; a separator is appended when missing.
    explicit ChartSet(std::string_view directory);
    ~ChartSet();
    ChartSet(const ChartSet&) = delete;
    ChartSet& operator=(const ChartSet&) = delete;

    // Back to the empty state: projection kind 0 with the WGS-84 projection (its reference latitude kept) and
    // ellipsoid; the catalogue tree cleared and every entry freed.
    void Reset();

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

private:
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
};

}  // namespace Velkor
