// The cell catalogue: one CatalogCell per chart cell or data source of the chart set (read from "cells.cat" by
// ChartSet::LoadCatalogFile), the quadtree that indexes them (CellCatalog), the drawing order of a selection, and
// two small helpers of the chart directory: IsCellSkipped and ClassifyChartFile.
//
// Threads: the catalogue has no lock. The render thread walks it during the chart passes and the UI thread during
// the prefetch; it is changed only with the render thread paused (see ChartSet). Walks only read the tree and write
// the caller's vector.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/ViewTransform.h"

namespace Velkor {

// What a catalogue entry names in the chart directory. Other byte values are kept but never opened or fetched.
enum class CatalogEntryKind : uint8_t {
    Cell = 0,        // name + ".znc"
    DataSource = 1,  // name + ".zde"
};

// One catalogue entry. Owned by the chart set's cell map; the tree and every selection hold plain pointers to it,
// valid until the next catalogue load or chart-set reset.
struct CatalogCell {
    CatalogEntryKind Kind = CatalogEntryKind::Cell;
    // Level of detail: a larger value is a more detailed product.
    uint8_t UsageBand = 0;
    // Non-zero: skipped by IsCellSkipped (neither drawn nor fetched).
    uint8_t Hidden = 0;
    // Non-zero: the entry's coverage never hides anything (it never stands in for a culled cell).
    uint8_t Transparent = 0;
    // Bounding box in world metres of the chart set's projection: west, south, east, north.
    DoubleRect Extent;
    // Unique key; the file stem of the entry's cell or data-source file.
    std::string Name;
    // Scale denominator the entry was compiled for.
    uint32_t CompilationScale = 0;
    // Largest display scale denominator at which the entry is shown; 0 or negative: none.
    int32_t MinimumScale = 0;
    // Smallest display scale denominator at which the entry is shown; 0 or negative: none.
    int32_t MaximumScale = 0;
    // Explicit drawing-order rank; any negative value: none.
    int32_t Order = -1;

    // Derived, not stored in the file: the ratio of the parallel radius to the semi-major axis at the middle of the
    // extent (1 on the equator), in the chart set's projection. The chart set fills it whenever it builds the tree,
    // so that the scale test of every selection needs no projection arithmetic.
    double LatitudeFactor = 1.0;

    double Width() const { return Extent.x2 - Extent.x1; }
    double Height() const { return Extent.y2 - Extent.y1; }
};

// What the scale test of a selection needs, worked out once per selection from the view and the pixel size: the
// view's scale and the world lengths of the screen millimetres that the rules name (m / pixel size / view scale).
struct CatalogScaleContext {
    // False: no view, every entry is in scale.
    bool hasView = false;
    // False: the pixel size or the view scale is not a positive finite number, every entry is out of scale.
    bool usable = false;
    double viewScale = 0.0;    // pixels per world metre
    double pixelSizeMm = 0.0;  // screen pixel size, millimetres
    double tenMm = 0.0;        // world metres of 10, 30, 100 and 600 screen millimetres
    double thirtyMm = 0.0;
    double hundredMm = 0.0;
    double sixHundredMm = 0.0;

    // The context of a view (null: none) at a pixel size.
    static CatalogScaleContext Make(const ViewTransform* view, float pixelSizeMm);

    // The display scale denominator of an entry with latitude factor k: k * 1000 / pixel size / view scale.
    double ScaleDenominator(double latitudeFactor) const { return latitudeFactor * 1000.0 / pixelSizeMm / viewScale; }
};

// The scale rules of the selection for one entry with a given latitude factor (see ChartSet::IsOutOfScale).
bool IsOutOfScaleWith(const CatalogCell& cell, double latitudeFactor, const CatalogScaleContext& context);

// A quadtree node over catalogue entries. The node's box is the union of the extents of the entries handed to it
// when it was made; it keeps up to 16 of them itself (more in nodes that reached the minimum size, see Insert) and
// passes the rest to up to four children, numbered as the quadrants about the box centre (cx, cy):
//   child 1: x >= cx, y >= cy; child 2: x < cx, y >= cy; child 3: x < cx, y < cy; child 4: x >= cx, y < cy.
// Child boxes are unions of their entries, so they may overlap and need not match the quadrants.
//
// Building, walking and freeing are iterative, so a catalogue of many equal extents (a deep chain of nodes) cannot
// exhaust the stack.
class CellCatalog {
public:
    static constexpr size_t kNodeCapacity = 16;

    CellCatalog() = default;
    ~CellCatalog();
    CellCatalog(const CellCatalog&) = delete;
    CellCatalog& operator=(const CellCatalog&) = delete;

    // Fills this (empty) node from the entries, taken from the front one by one (hand them largest first), and
    // makes its children as needed. The node's box becomes the union of the entries' extents. A node no larger
    // than minWidth by minHeight no longer splits by quadrant.
    void Insert(double minWidth, double minHeight, std::vector<const CatalogCell*> entries);
    // Empties the node: no items, a zero box, no children.
    void Clear();

    // Appends the entries whose extent truly overlaps the rectangle (touching does not count): this node's items in
    // their stored order, then children 1 to 4 depth-first. Nodes whose box only touches the rectangle are walked.
    // The output is not cleared.
    void CollectInRect(const DoubleRect& rect, std::vector<const CatalogCell*>& out) const;
    // The same walk, dropping entries that the scale test puts out of scale.
    void SelectInRect(const DoubleRect& rect, std::vector<const CatalogCell*>& out,
                      const CatalogScaleContext& context) const;

    // The drawing order of a selection, coarsest first: order rank (negatives count as -1) ascending, compilation
    // scale descending, usage band ascending, kind ascending, name byte-wise ascending. A strict total order for
    // entries with distinct names.
    static bool CompareCells(const CatalogCell* a, const CatalogCell* b);

    const DoubleRect& Box() const { return box_; }
    const std::vector<const CatalogCell*>& Items() const { return items_; }
    // Child 1 to 4 as index 0 to 3; null where no entry went.
    const CellCatalog* Child(int index) const { return children_[static_cast<size_t>(index)].get(); }

private:
    // What the scale test needs to know of a whole subtree to drop it at once (see SubtreeOutOfScale).
    struct SubtreeScales {
        // The largest width and height of the entries judged by the size rules alone (no minimum scale, not of
        // world size).
        double maxWidth = 0.0;
        double maxHeight = 0.0;
        // The largest minimum scale + 1 / k of the entries with a minimum scale; +infinity when an entry of world
        // size (or one without a usable latitude factor) needs its own test; -infinity when there is none.
        double maxMinimumLimit = 0.0;
    };

    template <typename AcceptNode, typename AcceptItem>
    void Walk(const DoubleRect& rect, std::vector<const CatalogCell*>& out, const AcceptNode& acceptNode,
              const AcceptItem& acceptItem) const;
    // Fills subtree_ of every node below and including this one, children before parents.
    void SummariseScales(const std::vector<CellCatalog*>& nodesInCreationOrder);
    // True when every entry of the subtree is certainly out of scale; false when some might be in.
    bool SubtreeOutOfScale(const CatalogScaleContext& context) const;

    DoubleRect box_;
    std::vector<const CatalogCell*> items_;
    std::array<std::unique_ptr<CellCatalog>, 4> children_;
    SubtreeScales subtree_;
};

// True when an entry is neither drawn nor fetched: no entry, a hidden entry, or an entry whose name is in the set of
// skipped cell names of the portrayal settings (compared byte-wise).
bool IsCellSkipped(const CatalogCell* cell, const std::set<std::string>& skippedCells);
// The same with the skipped cell names of the portrayal settings (PortrayalSettings::SkippedCells).
bool IsCellSkipped(const CatalogCell* cell);

// What a file of the chart directory is, by its name.
enum class ChartFileKind : int {
    Other = 0,
    Catalog = 1,           // "cells.cat"
    Cell = 2,              // *.znc
    ScaleTableFile = 3,    // "global.smc"
    DataSource = 4,        // *.zde
    FeatureTableFile = 5,  // "global.ftb"
};

// Classifies a file name of the chart directory. The three chart-set files are recognised by the whole name, exact
// and case-sensitive. Otherwise the extension (after the last '.' of the last path component, a drive letter
// skipped; a leading '.' starts no extension) "znc" or "zde", lower case only, gives a cell or a data source and
// stem receives the name without folder and extension. Anything else is Other. stem is emptied first and stays empty
// unless the kind is Cell or DataSource. A name holding a NUL byte is Other.
ChartFileKind ClassifyChartFile(std::string_view fileName, std::string& stem);

}  // namespace Velkor
