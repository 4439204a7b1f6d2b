// The chart cell a world point lies in, for the docking aid and the sounding alert: of the catalogue's chart cells
// whose extent holds the point, the one preferred for it.
//
// Reads the chart set's catalogue, which changes only with the render thread paused, from the UI thread: call it on
// the render thread or the UI thread.
#pragma once

#include <optional>
#include <span>

#include "chart/CellCatalog.h"

namespace Velkor {

class ChartSet;

// The preferred entry among entries (in catalogue order) for the world point (metres), or null: only chart cells
// (kind 0) whose extent holds the point, borders included. A candidate beats the best so far when its order is
// higher (two negative orders count as equal), then when its compilation scale is smaller, then when its usage band
// is larger, then when its name is larger byte-wise; on a full tie the earlier entry stays.
const CatalogCell* PreferredCellAt(std::span<const CatalogCell* const> entries, double x, double y);

// A copy of the chart set's preferred entry at the point (PreferredCellAt over its catalogue in name order); none
// without a chart set or when no cell holds the point.
std::optional<CatalogCell> FindChartCellAtPoint(const ChartSet* chartSet, double x, double y);

// The program's chart set once the engine has a working folder, else null.
ChartSet* CurrentChartSet();

}  // namespace Velkor
