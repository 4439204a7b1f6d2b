/*
 * Picks the one chart cell to use at a point where several may overlap. The chart set's entries
 * are gathered as pointers, those that are not cells or do not hold the point are passed over, and
 * a pairwise ranking keeps the best, which is returned as a copy.
 */
#include "overlays/ChartCellAtPoint.h"

#include <vector>

#include "chart/ChartSet.h"
#include "chart/EngineServices.h"

namespace Velkor {

namespace {

bool Holds(const CatalogCell& entry, double x, double y)
{
    // Edges count as inside, so a point on a shared border is held by both cells and the ranking
    // decides.
    return x >= entry.Extent.x1 && x <= entry.Extent.x2 && y >= entry.Extent.y1 && y <= entry.Extent.y2;
}

// True when the candidate is preferred to the best so far.
bool Beats(const CatalogCell& candidate, const CatalogCell& best)
{
    // Negative orders all tie: -1 against -5 falls through to the scale, while 0 beats -1.
    const bool ordersEqual = (candidate.Order < 0 && best.Order < 0) || candidate.Order == best.Order;
    if (!ordersEqual) {
        return candidate.Order > best.Order;
    }
    if (candidate.CompilationScale != best.CompilationScale) {
        return candidate.CompilationScale < best.CompilationScale;
    }
    if (candidate.UsageBand != best.UsageBand) {
        return candidate.UsageBand > best.UsageBand;
    }
    // Between distinct names this last tie-break makes the winner independent of the order of the
    // entries.
    return candidate.Name > best.Name;
}

}  // namespace

const CatalogCell* PreferredCellAt(std::span<const CatalogCell* const> entries, double x, double y)
{
    const CatalogCell* best = nullptr;
    for (const CatalogCell* entry : entries) {
        if (entry == nullptr || entry->Kind != CatalogEntryKind::Cell || !Holds(*entry, x, y)) {
            continue;
        }
        if (best == nullptr || Beats(*entry, *best)) {
            best = entry;
        }
    }
    return best;
}

std::optional<CatalogCell> FindChartCellAtPoint(const ChartSet* chartSet, double x, double y)
{
    if (chartSet == nullptr) {
        return std::nullopt;
    }
    std::vector<const CatalogCell*> entries;
    entries.reserve(chartSet->Cells().size());
    for (const auto& [name, entry] : chartSet->Cells()) {
        entries.push_back(entry.get());
    }
    const CatalogCell* best = PreferredCellAt(entries, x, y);
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

ChartSet* CurrentChartSet()
{
    if (WorkingFolder().empty()) {
        return nullptr;
    }
    return &ChartSet::Instance();
}

}  // namespace Velkor
