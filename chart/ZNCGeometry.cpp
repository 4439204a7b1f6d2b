// Geometry blocks of line and area features, edge point arrays, area rings and coverage areas.
#include <optional>
#include <span>

#include "base/ByteCursor.h"
#include "base/LittleEndian.h"
#include "base/MercatorProjection.h"
#include "base/PointBuffer.h"
#include "base/Text.h"
#include "chart/CellReadState.h"
#include "chart/ZNCFile.h"

namespace Velkor {

void ZNCFile::LineData::Clear()
{
    size_ = 0;
    flags_ = 0;
    edgeCount_ = 0;
    edgeFlags_ = 0;
    edgeReferences_ = 0;
}

bool ZNCFile::LineData::Read(const ZNCFile& cell, int32_t offset, int32_t size)
{
    Clear();
    // The block must fit the file before the buffer grows for it.
    if (size < 5 || offset < 0 || size > cell.FileSize() - offset) {
        return false;
    }
    if (buffer_.size() < static_cast<size_t>(size)) {
        buffer_.resize(static_cast<size_t>(size));
    }
    if (!cell.ReadAt(offset, buffer_.data(), size)) {
        return false;
    }
    const int32_t edges = LoadInt32LE(buffer_.data());
    flags_ = buffer_[4];
    if (edges <= 0) {
        size_ = size;
        return true;
    }
    // Flags from byte 5, the references from 5 + e rounded up to a multiple of 4; all of them inside the block.
    const int64_t references = (5 + static_cast<int64_t>(edges) + 3) / 4 * 4;
    if (references + 8 * static_cast<int64_t>(edges) > size) {
        flags_ = 0;
        return false;
    }
    size_ = size;
    edgeCount_ = edges;
    edgeFlags_ = 5;
    edgeReferences_ = static_cast<int32_t>(references);
    return true;
}

uint8_t ZNCFile::LineData::EdgeFlags(int32_t edge) const
{
    return edge >= 0 && edge < edgeCount_ ? buffer_[static_cast<size_t>(edgeFlags_ + edge)] : 0;
}

int32_t ZNCFile::LineData::EdgeOffset(int32_t edge) const
{
    return edge >= 0 && edge < edgeCount_ ? LoadInt32LE(buffer_.data() + edgeReferences_ + 8 * edge) : 0;
}

int32_t ZNCFile::LineData::EdgeSize(int32_t edge) const
{
    return edge >= 0 && edge < edgeCount_ ? LoadInt32LE(buffer_.data() + edgeReferences_ + 8 * edge + 4) : 0;
}

void ZNCFile::AreaData::Clear()
{
    ringCount_ = 0;
    ringList_ = 0;
    LineData::Clear();
}

bool ZNCFile::AreaData::Read(const ZNCFile& cell, int32_t offset, int32_t size)
{
    ringCount_ = 0;
    ringList_ = 0;
    if (!LineData::Read(cell, offset, size)) {
        return false;
    }
    if (edgeCount_ <= 0) {
        return true;
    }
    const int64_t after = static_cast<int64_t>(edgeReferences_) + 8 * static_cast<int64_t>(edgeCount_);
    if (size_ - after < 4) {
        return true;
    }
    const int32_t rings = LoadInt32LE(buffer_.data() + after);
    if (rings > 1) {
        // The ring edge counts must be in the block.
        if (static_cast<int64_t>(rings) > (size_ - after - 4) / 4) {
            LineData::Clear();
            return false;
        }
        ringList_ = static_cast<int32_t>(after + 4);
    }
    ringCount_ = rings;
    return true;
}

int32_t ZNCFile::AreaData::RingEdgeCount(int32_t ring) const
{
    return ringCount_ > 1 && ring >= 0 && ring < ringCount_ ? LoadInt32LE(buffer_.data() + ringList_ + 4 * ring) : 0;
}

bool ZNCFile::PointArray::Read(const ZNCFile& cell, int32_t offset, int32_t size)
{
    count_ = 0;
    if (size < 0 || offset < 0) {
        return false;
    }
    const int32_t count = size / 8;
    // The points must be in the file before the array grows for them.
    if (static_cast<int64_t>(offset) + 8 * static_cast<int64_t>(count) > cell.FileSize()) {
        return false;
    }
    if (points_.size() < static_cast<size_t>(count)) {
        points_.resize(static_cast<size_t>(count));
    }
    // The file's bytes land in the points' own storage (8 bytes per point) and are decoded there, point by point:
    // each point's bytes are read before the point is written over them.
    static_assert(sizeof(IntPoint) == 8);
    const size_t bytes = 8 * static_cast<size_t>(count);
    auto* raw = reinterpret_cast<uint8_t*>(points_.data());
    if (!cell.ReadAt(offset, raw, static_cast<int64_t>(bytes))) {
        return false;
    }
    ByteCursor cursor(raw, bytes);
    for (IntPoint& point : std::span(points_.data(), static_cast<size_t>(count))) {
        int32_t x = 0;
        int32_t y = 0;
        cursor.ReadI32(x);
        cursor.ReadI32(y);
        point = {x, y};
    }
    count_ = count;
    return true;
}

void ZNCFile::PointArray::Free()
{
    count_ = 0;
    points_.clear();
    points_.shrink_to_fit();
}

bool ZNCFile::LoadAreaPoints(const AreaData& area, PointArray& edgePoints, PointBuffer& points) const
{
    points.Clear();
    const int32_t edges = area.EdgeCount();
    const bool rings = area.RingCount() > 1;
    const int32_t ringCount = rings ? area.RingCount() : 1;
    const int64_t maxPoints = 2 * (fileSize_ / 8) + 16;
    int32_t edge = 0;
    for (int32_t ring = 0; ring < ringCount; ++ring) {
        const int32_t ringEdges = rings ? area.RingEdgeCount(ring) : edges;
        // A ring must take its edges from those that remain.
        if (ringEdges < 0 || ringEdges > edges - edge) {
            return false;
        }
        const int32_t ringStart = points.PointCount();
        for (int32_t i = 0; i < ringEdges; ++i, ++edge) {
            if (!edgePoints.Read(*this, area.EdgeOffset(edge), area.EdgeSize(edge))) {
                return false;
            }
            const IntPoint* p = edgePoints.Points();
            const int32_t n = edgePoints.Count();
            // Edges may be shared, but an area cannot hold more points than twice the pairs its file has room
            // for: a block that names the same large edge over and over is not a chart's.
            if (points.PointCount() + static_cast<int64_t>(n) > maxPoints) {
                return false;
            }
            const bool reversed = (area.EdgeFlags(edge) & LineData::kEdgeReversed) != 0;
            // A ring's later edges leave out the point shared with the edge before.
            const int32_t skip = i == 0 ? 0 : 1;
            bool appended = true;
            if (reversed) {
                for (int32_t k = n - 1 - skip; k >= 0 && appended; --k) {
                    appended = points.AppendPoint(p[k]);
                }
            } else if (n > skip) {
                appended = points.AppendPoints(p + skip, n - skip);
            }
            if (!appended) {
                return false;
            }
        }
        if (rings && !points.AppendPartLength(points.PointCount() - ringStart)) {
            return false;
        }
    }
    return true;
}

void ZNCFile::ForEachCoverage(CellReadState& state, uint8_t mask, const CoverageCallback& callback,
                              const CancelCheck& cancel) const
{
    constexpr int32_t kCoverageCategoryAttribute = 18;  // CATCOV
    auto cancelled = [&] { return cancel && cancel(); };
    if ((mask & 3) != 0) {
        for (const FeatureGroup& group : groups_) {
            if (cancelled()) {
                return;
            }
            if (group.objectClass != kCoverageClass || group.geometry != kGeometryArea) {
                continue;
            }
            FeatureIterator cursor;
            cursor.InitAll(*this, group);
            while (cursor.Next()) {
                if (cancelled()) {
                    return;
                }
                const ExtentEntry entry = cursor.CurrentExtent();
                if (!ReadFeatureRecord(entry.RecordOffset(), state.currentFeature)) {
                    return;
                }
                std::optional<std::string_view> value = state.currentFeature.FindAttribute(kCoverageCategoryAttribute);
                if (!value || value->empty()) {
                    continue;
                }
                const uint8_t category = static_cast<uint8_t>(LeadingInteger(*value));
                if ((category & mask) == 0) {
                    continue;
                }
                if (!state.currentAreaGeometry.Read(*this, entry.geometryOffset, entry.geometrySize) ||
                    !LoadAreaPoints(state.currentAreaGeometry, state.edgePoints, state.points)) {
                    return;
                }
                if (callback && !callback(state.points, category)) {
                    return;
                }
            }
        }
    }
    if ((mask & 4) != 0 && !cancelled()) {
        const IntRect extent = WorldRectToCentimetres({extent_[0], extent_[1], extent_[2], extent_[3]});
        PointBuffer& points = state.points;
        points.Clear();
        if (points.Reserve(5, 0)) {
            const IntPoint ring[5] = {{extent.x1, extent.y1},
                                      {extent.x1, extent.y2},
                                      {extent.x2, extent.y2},
                                      {extent.x2, extent.y1},
                                      {extent.x1, extent.y1}};
            for (const IntPoint& p : ring) {
                if (!points.AppendPoint(p)) {
                    break;
                }
            }
        }
        if (callback) {
            callback(points, 4);
        }
    }
}

}  // namespace Velkor
