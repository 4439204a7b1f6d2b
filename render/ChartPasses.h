// The chart passes of a chart view: the view pass (the first pass of every cell over the whole view, walked from the
// most detailed cell down until the cells drawn cover the view, then the catalogue outlines) and the tile pass (the
// second pass of the cells of one raster tile, from the first fully covering level up to the most detailed one).
// Data sources among the entries have their texts drawn by the view pass and their geometry by the tile pass
// (render/DataSourceDrawing.h).
// Both write the pass values of portrayal/PassGlobals.h and draw through the process-wide painters.
//
// Where the cells come from is a ChartPassSource: the selection of catalogue entries for a view or a rectangle, the
// skipped test, and the open cell of an entry with the read state it is read into. ChartSetPassSource serves them
// from a chart set's catalogue and its folder of cell files.
//
// Render thread only. Every step tests RenderAbortRequested and gives up at once, leaving what it drew; an aborted
// pass clears its builder and the coverage-mask pointers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/MercatorProjection.h"
#include "base/PointBuffer.h"
#include "base/ViewTransform.h"
#include "chart/CellCatalog.h"
#include "chart/CellReadState.h"

namespace Velkor {

class Canvas;
class ChartSet;
class DataSource;
class DataSourceStore;
class ZNCFile;

class ChartPassSource {
public:
    virtual ~ChartPassSource() = default;
    // The entries of the view in drawing order (coarsest first).
    virtual void SelectForView(const ViewTransform& view, float pixelSizeMm, std::vector<const CatalogCell*>& out) = 0;
    // The entries meeting a world rectangle (metres) in scale for the view, in the same order.
    virtual void SelectInRect(const ViewTransform& view, float pixelSizeMm, const DoubleRect& rect,
                              std::vector<const CatalogCell*>& out) = 0;
    virtual bool IsSkipped(const CatalogCell& entry) const = 0;
    // The open cell of an entry with its portrayal records and hidden features loaded; null when it cannot be had.
    virtual const ZNCFile* OpenCell(const CatalogCell& entry) = 0;
    // The open data source of an entry of that kind; null when it cannot be had (and for every entry of a source
    // that serves none).
    virtual DataSource* OpenDataSource(const CatalogCell& entry)
    {
        (void)entry;
        return nullptr;
    }
    virtual CellReadState& ReadState() = 0;
    virtual const MercatorProjection& Projection() const = 0;
    // Every catalogue entry meeting a world rectangle, sorted as the selection sorts (for the outlines).
    virtual void CollectInRect(const DoubleRect& rect, std::vector<const CatalogCell*>& out) = 0;
};

// Cells of a chart set's folder ("<directory><name>.znc"), opened on first use and kept open; its data sources
// ("<directory><name>.zde") through a data-source store of its own.
class ChartSetPassSource : public ChartPassSource {
public:
    explicit ChartSetPassSource(const ChartSet& chartSet);
    ~ChartSetPassSource() override;

    void SelectForView(const ViewTransform& view, float pixelSizeMm, std::vector<const CatalogCell*>& out) override;
    void SelectInRect(const ViewTransform& view, float pixelSizeMm, const DoubleRect& rect,
                      std::vector<const CatalogCell*>& out) override;
    bool IsSkipped(const CatalogCell& entry) const override;
    const ZNCFile* OpenCell(const CatalogCell& entry) override;
    DataSource* OpenDataSource(const CatalogCell& entry) override;
    CellReadState& ReadState() override { return state_; }
    const MercatorProjection& Projection() const override;
    void CollectInRect(const DoubleRect& rect, std::vector<const CatalogCell*>& out) override;

    // How many times a cell file was opened, by entry name.
    const std::map<std::string, int>& OpenCounts() const { return opens_; }

private:
    const ChartSet& chartSet_;
    PointBuffer points_;
    CellReadState state_{points_};
    std::map<std::string, std::unique_ptr<ZNCFile>> cells_;
    std::set<std::string> failed_;
    std::map<std::string, int> opens_;
    std::unique_ptr<DataSourceStore> dataSources_;
};

// Options of the view that the passes read.
struct ChartPassView {
    ViewTransform transform;
    bool showOutlines = false;
    bool showOutlineNames = false;
};

// The scale values at an entry's centre (world metres): CurrentParallelRatio and CurrentScaleDenominator.
void SetScaleAtEntry(double cx, double cy, const MercatorProjection& projection, const ViewTransform& view);

// The first pass of the whole view (the data sources' texts among the cells'), then the outlines. Nothing without
// both painters.
void DrawChartViewPass(ChartPassSource& source, const ChartPassView& view, Canvas* canvas);
// The second pass of tile (column, row) of size m; the canvas is cleared to the background first. True when a cell
// was drawn or a data source drew a feature.
bool DrawChartTilePass(ChartPassSource& source, const ViewTransform& view, Canvas* canvas, int32_t column, int32_t row,
                       uint32_t background, int32_t m);
// The outlines and names of the catalogue entries in the view; the drawn ones in CHBRN, the others in CHGRN.
void DrawCatalogueOutlines(ChartPassSource& source, const ChartPassView& view,
                           const std::set<const CatalogCell*>& drawn);

}  // namespace Velkor
