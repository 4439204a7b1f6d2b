#include "chart/CellCatalog.h"

#include <cmath>
#include <limits>
#include <utility>

#include "base/Text.h"
#include "chart/PortrayalSettings.h"

namespace Velkor {

namespace {

// The union of the entries' extents (componentwise minimum of x1 and y1, maximum of x2 and y2); a zero box for none.
DoubleRect UnionOfExtents(std::vector<const CatalogCell*>::const_iterator first,
                          std::vector<const CatalogCell*>::const_iterator last)
{
    if (first == last) {
        return {};
    }
    DoubleRect box = (*first)->Extent;
    for (; first != last; ++first) {
        const DoubleRect& e = (*first)->Extent;
        box.x1 = std::fmin(box.x1, e.x1);
        box.y1 = std::fmin(box.y1, e.y1);
        box.x2 = std::fmax(box.x2, e.x2);
        box.y2 = std::fmax(box.y2, e.y2);
    }
    return box;
}

// The child list (0 to 3 for children 1 to 4) of an entry placed by its centre.
size_t ListByCentre(const DoubleRect& e, double cx, double cy)
{
    const double x = (e.x1 + e.x2) / 2.0;
    const double y = (e.y1 + e.y2) / 2.0;
    if (x < cx && y < cy) {
        return 2;
    }
    if (x >= cx && y < cy) {
        return 3;
    }
    if (x < cx && y >= cy) {
        return 1;
    }
    return 0;
}

// The child list of an entry lying wholly inside one quadrant of the box, tested in the order 3, 4, 2, 1; -1 when
// it crosses a centre line.
int ListByQuadrant(const DoubleRect& e, const DoubleRect& b, double cx, double cy)
{
    if (e.x1 >= b.x1 && e.y1 >= b.y1 && e.x2 < cx && e.y2 < cy) {
        return 2;
    }
    if (e.x1 >= cx && e.y1 >= b.y1 && e.x2 <= b.x2 && e.y2 < cy) {
        return 3;
    }
    if (e.x1 >= b.x1 && e.y1 >= cy && e.x2 < cx && e.y2 <= b.y2) {
        return 1;
    }
    if (e.x1 >= cx && e.y1 >= cy && e.x2 <= b.x2 && e.y2 <= b.y2) {
        return 0;
    }
    return -1;
}

bool IsPositiveFinite(double value)
{
    return value > 0.0 && std::isfinite(value);
}

}  // namespace

CatalogScaleContext CatalogScaleContext::Make(const ViewTransform* view, float pixelSizeMm)
{
    CatalogScaleContext context;
    if (view == nullptr) {
        return context;
    }
    context.hasView = true;
    context.viewScale = view->scale;
    context.pixelSizeMm = pixelSizeMm;
    context.usable = IsPositiveFinite(context.viewScale) && IsPositiveFinite(context.pixelSizeMm);
    if (context.usable) {
        context.tenMm = 10.0 / context.pixelSizeMm / context.viewScale;
        context.thirtyMm = 30.0 / context.pixelSizeMm / context.viewScale;
        context.hundredMm = 100.0 / context.pixelSizeMm / context.viewScale;
        context.sixHundredMm = 600.0 / context.pixelSizeMm / context.viewScale;
    }
    return context;
}

bool IsOutOfScaleWith(const CatalogCell& cell, double latitudeFactor, const CatalogScaleContext& context)
{
    if (!context.hasView) {
        return false;
    }
    if (!context.usable) {
        return true;
    }
    const double k = latitudeFactor;
    const double w = cell.Width();
    const double h = cell.Height();
    if (cell.MinimumScale > 0) {
        // One unit of tolerance above the scale.
        if (context.ScaleDenominator(k) - 1.0 > static_cast<double>(cell.MinimumScale) * k) {
            return true;
        }
    } else if (w > 4e7 || h > 4e7) {
        // An entry of world size: only its on-screen size counts.
        if (w < context.tenMm && h < context.tenMm) {
            return true;
        }
    } else {
        if (w < context.thirtyMm && h < context.thirtyMm) {
            return true;
        }
        if (w < context.hundredMm && h < context.hundredMm &&
            context.ScaleDenominator(k) > 4.0 * static_cast<double>(cell.CompilationScale)) {
            return true;
        }
    }
    if (cell.MaximumScale > 0 && context.ScaleDenominator(k) + 1.0 < static_cast<double>(cell.MaximumScale) * k) {
        return true;
    }
    return false;
}

CellCatalog::~CellCatalog()
{
    Clear();
}

void CellCatalog::Clear()
{
    box_ = {};
    subtree_ = {};
    items_.clear();
    // Children are taken apart one node at a time, so that a deep tree is not freed by deep recursion.
    std::vector<std::unique_ptr<CellCatalog>> pending;
    for (std::unique_ptr<CellCatalog>& child : children_) {
        if (child) {
            pending.push_back(std::move(child));
        }
    }
    while (!pending.empty()) {
        std::unique_ptr<CellCatalog> node = std::move(pending.back());
        pending.pop_back();
        for (std::unique_ptr<CellCatalog>& child : node->children_) {
            if (child) {
                pending.push_back(std::move(child));
            }
        }
    }
}

void CellCatalog::Insert(double minWidth, double minHeight, std::vector<const CatalogCell*> entries)
{
    Clear();
    box_ = UnionOfExtents(entries.begin(), entries.end());

    // Each job fills one node from the entries of its vector from begin on.
    struct Job {
        CellCatalog* node;
        std::vector<const CatalogCell*> entries;
        size_t begin;
    };
    constexpr int kNoRun = -1;
    constexpr int kRunBroken = -2;
    std::vector<Job> jobs;
    std::vector<CellCatalog*> created{this};
    jobs.push_back({this, std::move(entries), 0});
    while (!jobs.empty()) {
        Job job = std::move(jobs.back());
        jobs.pop_back();
        CellCatalog& node = *job.node;
        const std::vector<const CatalogCell*>& list = job.entries;
        const DoubleRect& b = node.box_;
        const double cx = (b.x1 + b.x2) / 2.0;
        const double cy = (b.y1 + b.y2) / 2.0;
        const bool atMinimumSize = b.x2 - b.x1 <= minWidth && b.y2 - b.y1 <= minHeight;

        // While every entry passed on so far goes to one child and they form the tail of the job's vector, that
        // tail is handed on as it is instead of being copied: a chain of nodes over many equal extents then costs
        // no copying.
        std::array<std::vector<const CatalogCell*>, 4> lists;
        int runList = kNoRun;
        size_t runStart = 0;
        auto breakRun = [&](size_t end) {
            if (runList >= 0) {
                lists[static_cast<size_t>(runList)].assign(list.begin() + static_cast<std::ptrdiff_t>(runStart),
                                                           list.begin() + static_cast<std::ptrdiff_t>(end));
            }
            runList = kRunBroken;
        };
        for (size_t i = job.begin; i < list.size(); ++i) {
            const CatalogCell* cell = list[i];
            int target = atMinimumSize ? -1 : ListByQuadrant(cell->Extent, b, cx, cy);
            if (target < 0) {
                if (node.items_.size() < kNodeCapacity) {
                    node.items_.push_back(cell);
                    if (runList >= 0) {
                        breakRun(i);
                    }
                    continue;
                }
                target = static_cast<int>(ListByCentre(cell->Extent, cx, cy));
            }
            if (runList == kNoRun) {
                runList = target;
                runStart = i;
            } else if (runList != target) {
                // Another child, or the run is already broken: from here on entries are copied to their lists.
                breakRun(i);
                lists[static_cast<size_t>(target)].push_back(cell);
            }
        }
        if (runList >= 0) {
            const size_t index = static_cast<size_t>(runList);
            node.children_[index] = std::make_unique<CellCatalog>();
            node.children_[index]->box_ =
                UnionOfExtents(list.begin() + static_cast<std::ptrdiff_t>(runStart), list.end());
            jobs.push_back({node.children_[index].get(), std::move(job.entries), runStart});
            created.push_back(node.children_[index].get());
            continue;
        }
        for (size_t i = 0; i < lists.size(); ++i) {
            if (lists[i].empty()) {
                continue;
            }
            node.children_[i] = std::make_unique<CellCatalog>();
            node.children_[i]->box_ = UnionOfExtents(lists[i].begin(), lists[i].end());
            jobs.push_back({node.children_[i].get(), std::move(lists[i]), 0});
            created.push_back(node.children_[i].get());
        }
    }
    SummariseScales(created);
}

void CellCatalog::SummariseScales(const std::vector<CellCatalog*>& nodesInCreationOrder)
{
    // A node is created before its children, so the reverse order meets children first.
    for (auto it = nodesInCreationOrder.rbegin(); it != nodesInCreationOrder.rend(); ++it) {
        CellCatalog& node = **it;
        SubtreeScales summary;
        summary.maxMinimumLimit = -std::numeric_limits<double>::infinity();
        for (const CatalogCell* cell : node.items_) {
            const double w = cell->Width();
            const double h = cell->Height();
            if (cell->MinimumScale > 0) {
                const double k = cell->LatitudeFactor;
                const double limit = k > 0.0 ? static_cast<double>(cell->MinimumScale) + 1.0 / k
                                             : std::numeric_limits<double>::infinity();
                summary.maxMinimumLimit = std::fmax(summary.maxMinimumLimit, limit);
            } else if (w > 4e7 || h > 4e7) {
                summary.maxMinimumLimit = std::numeric_limits<double>::infinity();
            } else {
                summary.maxWidth = std::fmax(summary.maxWidth, w);
                summary.maxHeight = std::fmax(summary.maxHeight, h);
            }
        }
        for (const std::unique_ptr<CellCatalog>& child : node.children_) {
            if (child) {
                summary.maxWidth = std::fmax(summary.maxWidth, child->subtree_.maxWidth);
                summary.maxHeight = std::fmax(summary.maxHeight, child->subtree_.maxHeight);
                summary.maxMinimumLimit = std::fmax(summary.maxMinimumLimit, child->subtree_.maxMinimumLimit);
            }
        }
        node.subtree_ = summary;
    }
}

bool CellCatalog::SubtreeOutOfScale(const CatalogScaleContext& context) const
{
    if (!context.hasView) {
        return false;
    }
    if (!context.usable) {
        return true;
    }
    // Every entry without a minimum scale is under 30 by 30 mm, and the display scale lies beyond every minimum
    // scale by more than its tolerance: D - 1 > minimum x k is D / k > minimum + 1 / k. The margin of 1e-9 keeps
    // rounding from dropping an entry that its own test would keep.
    const double baseScale = 1000.0 / context.pixelSizeMm / context.viewScale;
    return subtree_.maxWidth < context.thirtyMm && subtree_.maxHeight < context.thirtyMm &&
           baseScale > subtree_.maxMinimumLimit * (1.0 + 1e-9) + 1e-9;
}

template <typename AcceptNode, typename AcceptItem>
void CellCatalog::Walk(const DoubleRect& rect, std::vector<const CatalogCell*>& out, const AcceptNode& acceptNode,
                       const AcceptItem& acceptItem) const
{
    // Depth-first, children 1 to 4 after the node's own items; the tests are written positively so that a NaN
    // rectangle meets nothing.
    std::vector<const CellCatalog*> stack;
    stack.reserve(64);
    stack.push_back(this);
    while (!stack.empty()) {
        const CellCatalog* node = stack.back();
        stack.pop_back();
        const DoubleRect& b = node->box_;
        if (!(b.x1 <= rect.x2 && rect.x1 <= b.x2 && b.y1 <= rect.y2 && rect.y1 <= b.y2) || !acceptNode(*node)) {
            continue;
        }
        for (const CatalogCell* cell : node->items_) {
            const DoubleRect& e = cell->Extent;
            if (e.x1 < rect.x2 && rect.x1 < e.x2 && e.y1 < rect.y2 && rect.y1 < e.y2 && acceptItem(*cell)) {
                out.push_back(cell);
            }
        }
        for (size_t i = node->children_.size(); i-- > 0;) {
            if (node->children_[i]) {
                stack.push_back(node->children_[i].get());
            }
        }
    }
}

void CellCatalog::CollectInRect(const DoubleRect& rect, std::vector<const CatalogCell*>& out) const
{
    Walk(
        rect, out, [](const CellCatalog&) { return true; }, [](const CatalogCell&) { return true; });
}

void CellCatalog::SelectInRect(const DoubleRect& rect, std::vector<const CatalogCell*>& out,
                               const CatalogScaleContext& context) const
{
    // Subtrees whose entries are all out of scale (the small cells of a zoomed-out view) are passed over whole.
    Walk(
        rect, out, [&context](const CellCatalog& node) { return !node.SubtreeOutOfScale(context); },
        [&context](const CatalogCell& cell) { return !IsOutOfScaleWith(cell, cell.LatitudeFactor, context); });
}

bool CellCatalog::CompareCells(const CatalogCell* a, const CatalogCell* b)
{
    const int32_t rankA = a->Order < 0 ? -1 : a->Order;
    const int32_t rankB = b->Order < 0 ? -1 : b->Order;
    if (rankA != rankB) {
        return rankA < rankB;
    }
    if (a->CompilationScale != b->CompilationScale) {
        return a->CompilationScale > b->CompilationScale;
    }
    if (a->UsageBand != b->UsageBand) {
        return a->UsageBand < b->UsageBand;
    }
    if (a->Kind != b->Kind) {
        return static_cast<uint8_t>(a->Kind) < static_cast<uint8_t>(b->Kind);
    }
    return a->Name < b->Name;
}

bool IsCellSkipped(const CatalogCell* cell, const std::set<std::string>& skippedCells)
{
    if (cell == nullptr) {
        return false;
    }
    if (cell->Hidden != 0) {
        return true;
    }
    return skippedCells.find(cell->Name) != skippedCells.end();
}

bool IsCellSkipped(const CatalogCell* cell)
{
    return IsCellSkipped(cell, CurrentPortrayalSettings().SkippedCells);
}

ChartFileKind ClassifyChartFile(std::string_view fileName, std::string& stem)
{
    stem.clear();
    if (fileName.find('\0') != std::string_view::npos) {
        return ChartFileKind::Other;
    }
    if (fileName == "cells.cat") {
        return ChartFileKind::Catalog;
    }
    if (fileName == "global.smc") {
        return ChartFileKind::ScaleTableFile;
    }
    if (fileName == "global.ftb") {
        return ChartFileKind::FeatureTableFile;
    }
    // The file-name part: after the last separator, a leading drive letter and colon skipped.
    size_t start = 0;
    if (fileName.size() >= 2 &&
        ((fileName[0] >= 'A' && fileName[0] <= 'Z') || (fileName[0] >= 'a' && fileName[0] <= 'z')) &&
        fileName[1] == ':') {
        start = 2;
    }
    for (size_t i = start; i < fileName.size(); ++i) {
        if (IsPathSeparator(static_cast<unsigned char>(fileName[i]))) {
            start = i + 1;
        }
    }
    const std::string_view name = fileName.substr(start);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return ChartFileKind::Other;
    }
    const std::string_view extension = name.substr(dot + 1);
    ChartFileKind kind = ChartFileKind::Other;
    if (extension == "znc") {
        kind = ChartFileKind::Cell;
    } else if (extension == "zde") {
        kind = ChartFileKind::DataSource;
    } else {
        return ChartFileKind::Other;
    }
    stem = ExtractFileStem(fileName);
    return kind;
}

}  // namespace Velkor
