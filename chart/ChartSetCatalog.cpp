// The catalogue operations of the chart set: loading "cells.cat", building the quadtree and selecting the cells of
// a view or a rectangle.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ByteCursor.h"
#include "base/FileSystem.h"
#include "chart/ByteReader.h"
#include "chart/ChartDirectory.h"
#include "chart/ChartSet.h"

namespace Velkor {

namespace {

// Fills an entry from one record body; false when the body is too short for its fields and name.
bool ParseRecord(const uint8_t* body, size_t length, CatalogCell& cell)
{
    ByteCursor cursor(body, length);
    uint8_t kind = 0;
    if (!cursor.ReadU8(kind) || !cursor.ReadU8(cell.UsageBand) || !cursor.ReadU8(cell.Hidden) ||
        !cursor.ReadU8(cell.Transparent) || !cursor.ReadDouble(cell.Extent.x1) || !cursor.ReadDouble(cell.Extent.y1) ||
        !cursor.ReadDouble(cell.Extent.x2) || !cursor.ReadDouble(cell.Extent.y2) || !cursor.ReadText(cell.Name) ||
        !cursor.ReadU32(cell.CompilationScale) || !cursor.ReadI32(cell.MinimumScale) ||
        !cursor.ReadI32(cell.MaximumScale) || !cursor.ReadI32(cell.Order)) {
        return false;
    }
    cell.Kind = static_cast<CatalogEntryKind>(kind);
    return true;
}

bool IsFiniteRect(const DoubleRect& r)
{
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

// The sort key of the tree build, largest first. Extents far beyond the world can make the product NaN; those sort
// last, so that the order stays a strict weak order.
double AreaKey(const CatalogCell& cell)
{
    const double area = cell.Width() * cell.Height();
    return std::isnan(area) ? -std::numeric_limits<double>::infinity() : area;
}

}  // namespace

bool ChartSet::FailLoad(CatalogLoadError error)
{
    Reset();
    lastError_ = error;
    return false;
}

bool ChartSet::LoadCatalogFile()
{
    Reset();
    lastError_ = CatalogLoadError::None;
    if (directory_.empty()) {
        return FailLoad(CatalogLoadError::FileMissing);
    }
    // Only a regular file (opening a named pipe for reading would wait for a writer), found whatever the letter
    // case of its name.
    const std::string path = FindChartFile(directory_, kCatalogFileName);
    struct stat status;
    if (path.empty() || ::stat(ToNativePath(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return FailLoad(CatalogLoadError::FileMissing);
    }
    FileReader reader;
    if (!reader.Open(path)) {
        return FailLoad(CatalogLoadError::FileMissing);
    }
    return LoadCatalog(reader);
}

bool ChartSet::LoadCatalog(IReader& reader)
{
    Reset();
    lastError_ = CatalogLoadError::None;

    uint8_t header[8];
    if (!ReadExact(reader, header, sizeof(header)) || header[0] != 'C' || header[1] != 'A' || header[2] != 'T') {
        return FailLoad(CatalogLoadError::BadHeader);
    }
    projectionKind_ = static_cast<CatalogProjection>(header[3]);
    ApplyProjection(projectionKind_, true);

    uint32_t count = 0;
    if (!ReadValue(reader, count)) {
        return FailLoad(CatalogLoadError::CountUnreadable);
    }

    // Records are read one at a time into a fixed buffer: the count is never used to allocate.
    uint8_t body[kMaxRecordLength];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!ReadValue(reader, length)) {
            return FailLoad(CatalogLoadError::ShortRecord);
        }
        if (length < kMinRecordLength || length > kMaxRecordLength) {
            return FailLoad(CatalogLoadError::BadRecordLength);
        }
        if (!ReadExact(reader, body, static_cast<int32_t>(length))) {
            return FailLoad(CatalogLoadError::ShortRecord);
        }
        auto cell = std::make_unique<CatalogCell>();
        if (!ParseRecord(body, length, *cell)) {
            return FailLoad(CatalogLoadError::RecordTooShort);
        }
        if (!IsFiniteRect(cell->Extent)) {
            return FailLoad(CatalogLoadError::BadExtent);
        }
        std::string name = cell->Name;
        if (!cells_.try_emplace(std::move(name), std::move(cell)).second) {
            return FailLoad(CatalogLoadError::DuplicateName);
        }
    }
    BuildCatalogTree();
    return true;
}

double ChartSet::LatitudeFactorAt(const DoubleRect& extent) const
{
    const double midX = (extent.x1 + extent.x2) / 2.0;
    const double midY = (extent.y1 + extent.y2) / 2.0;
    if (std::fabs(midY) <= 1e-6) {
        return 1.0;
    }
    double longitude = 0.0;
    double latitude = 0.0;
    projection_.Inverse(midX, midY, longitude, latitude);
    return projection_.ParallelRadius(latitude) / projection_.a;
}

void ChartSet::BuildCatalogTree()
{
    if (!catalogRoot_) {
        catalogRoot_ = std::make_unique<CellCatalog>();
    } else {
        catalogRoot_->Clear();
    }
    if (cells_.empty()) {
        return;
    }
    std::vector<const CatalogCell*> entries;
    entries.reserve(cells_.size());
    DoubleRect box = cells_.begin()->second->Extent;
    for (auto& [name, cell] : cells_) {
        cell->LatitudeFactor = LatitudeFactorAt(cell->Extent);
        entries.push_back(cell.get());
        box.x1 = std::fmin(box.x1, cell->Extent.x1);
        box.y1 = std::fmin(box.y1, cell->Extent.y1);
        box.x2 = std::fmax(box.x2, cell->Extent.x2);
        box.y2 = std::fmax(box.y2, cell->Extent.y2);
    }
    // Equal areas keep the name order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CatalogCell* a, const CatalogCell* b) { return AreaKey(*a) > AreaKey(*b); });
    catalogRoot_->Insert((box.x2 - box.x1) / 5.0, (box.y2 - box.y1) / 5.0, std::move(entries));
}

bool ChartSet::IsOutOfScale(const CatalogCell& cell, const ViewTransform* view, float pixelSizeMm) const
{
    return IsOutOfScaleWith(cell, LatitudeFactorAt(cell.Extent), CatalogScaleContext::Make(view, pixelSizeMm));
}

DoubleRect ChartSet::ViewSelectionRect(const ViewTransform& view) const
{
    const DoubleRect screen{static_cast<double>(view.x), static_cast<double>(view.y),
                            static_cast<double>(view.x) + view.width, static_cast<double>(view.y) + view.height};
    const DoubleRect world = view.SetWorldRect(screen, false);
    const DoubleRect root = catalogRoot_ ? catalogRoot_->Box() : DoubleRect{};
    return DoubleRect{std::max(world.x1, root.x1), std::max(world.y1, root.y1), std::min(world.x2, root.x2),
                      std::min(world.y2, root.y2)};
}

void ChartSet::SelectCellsForView(const ViewTransform& view, float pixelSizeMm,
                                  std::vector<const CatalogCell*>& out) const
{
    SelectCells(view, pixelSizeMm, ViewSelectionRect(view), out);
}

void ChartSet::SelectCells(const ViewTransform& view, float pixelSizeMm, const DoubleRect& rect,
                           std::vector<const CatalogCell*>& out) const
{
    out.clear();
    if (!catalogRoot_) {
        return;
    }
    const CatalogScaleContext context = CatalogScaleContext::Make(&view, pixelSizeMm);
    catalogRoot_->SelectInRect(rect, out, context);
    std::sort(out.begin(), out.end(), CellCatalog::CompareCells);

    // Culling from the end: a detailed cell shown zoomed out (beyond twice its compilation scale) is dropped when an
    // earlier, coarser, non-transparent cell covers it and the cell is under 600 mm on screen either way. The walk
    // stops at the first coarse cell (band 0 or 1) or the first one shown near its compilation scale.
    bool culled = false;
    for (size_t n = out.size(); n > 1; --n) {
        const CatalogCell* s = out[n - 1];
        if (s->MinimumScale > 0) {
            continue;
        }
        if (s->UsageBand <= 1) {
            break;
        }
        if (2.0 * static_cast<double>(s->CompilationScale) >= context.ScaleDenominator(s->LatitudeFactor)) {
            break;
        }
        const uint64_t scaleLimit = 8 * static_cast<uint64_t>(s->CompilationScale);
        bool covered = false;
        for (size_t i = n - 1; i-- > 0;) {
            const CatalogCell* c = out[i];
            if (c->Transparent == 0 && c->UsageBand < s->UsageBand && c->Extent.x1 <= s->Extent.x1 &&
                c->Extent.x2 >= s->Extent.x2 && c->Extent.y1 <= s->Extent.y1 && c->Extent.y2 >= s->Extent.y2 &&
                c->CompilationScale < scaleLimit) {
                covered = true;
                break;
            }
        }
        if (covered && s->Width() < context.sixHundredMm && s->Height() < context.sixHundredMm) {
            out[n - 1] = nullptr;
            culled = true;
        }
    }
    if (culled) {
        out.erase(std::remove(out.begin(), out.end(), nullptr), out.end());
    }
}

}  // namespace Velkor
