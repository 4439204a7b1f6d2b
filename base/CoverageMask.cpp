#include "base/CoverageMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Velkor {

CoverageMask& CoverageMask::Instance()
{
    static CoverageMask mask;
    return mask;
}

void CoverageMask::Reset(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int64_t width = int64_t{x2} - x1;
    int64_t height = int64_t{y2} - y1;
    bits_.clear();
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) {
        width_ = 0;
        height_ = 0;
        offsetX_ = 0;
        offsetY_ = 0;
        return;
    }
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    offsetX_ = static_cast<int32_t>(-int64_t{x1} < INT32_MIN ? INT32_MIN : std::min<int64_t>(-int64_t{x1}, INT32_MAX));
    offsetY_ = static_cast<int32_t>(-int64_t{y1} < INT32_MIN ? INT32_MIN : std::min<int64_t>(-int64_t{y1}, INT32_MAX));

    int64_t pixels = width * height;
    try {
        bits_.assign(static_cast<size_t>((pixels + 7) / 8), 0);
    } catch (const std::bad_alloc&) {
        bits_.clear();
        width_ = 0;
        height_ = 0;
        return;
    }
    int used = static_cast<int>(pixels % 8);
    if (used != 0) {
        bits_.back() = static_cast<uint8_t>(~((1u << used) - 1));
    }
}

bool CoverageMask::IsCovered(int32_t x, int32_t y) const
{
    int64_t column = int64_t{x} + offsetX_;
    int64_t row = int64_t{y} + offsetY_;
    if (column < 0 || row < 0 || column >= width_ || row >= height_) {
        return false;
    }
    int64_t bit = row * width_ + column;
    return (bits_[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
}

bool CoverageMask::IsFullyCovered() const
{
    return std::all_of(bits_.begin(), bits_.end(), [](uint8_t byte) { return byte == 255; });
}

void CoverageMask::AddRingEdges(const IntPoint* points, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        const IntPoint& previous = points[k == 0 ? count - 1 : k - 1];
        const IntPoint& current = points[k];
        int64_t x0 = int64_t{previous.x} + offsetX_;
        int64_t y0 = int64_t{previous.y} + offsetY_;
        int64_t x1 = int64_t{current.x} + offsetX_;
        int64_t y1 = int64_t{current.y} + offsetY_;
        if (y0 == y1) {
            continue;
        }
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        if (y0 >= height_ || y1 < 0) {
            continue;
        }
        maxBottom_ = std::max(maxBottom_, y1);

        // Single precision throughout, as the row loop steps it.
        Edge edge;
        edge.x = static_cast<float>(x0);
        edge.dxdy = static_cast<float>(x1 - x0) / static_cast<float>(y1 - y0);
        if (y0 < 0) {
            // An edge reaching above the mask starts at row 0, where every row loop begins, advanced there as a
            // joining edge is: x += (row - top) dxdy.
            edge.x += static_cast<float>(-y0) * edge.dxdy;
            edge.top = 0;
        } else {
            edge.top = static_cast<int32_t>(y0);
        }
        // Rows at or below the mask's height are never reached, so the bottom is kept within int32.
        edge.bottom = static_cast<int32_t>(std::min<int64_t>(y1, height_));
        edges_.push_back(edge);
    }
}

void CoverageMask::FillSpan(int32_t row, int32_t first, int32_t last, bool clear)
{
    int64_t start = int64_t{row} * width_ + first;
    int64_t end = int64_t{row} * width_ + last;
    size_t firstByte = static_cast<size_t>(start / 8);
    size_t lastByte = static_cast<size_t>(end / 8);
    uint8_t headMask = static_cast<uint8_t>(0xFFu << (start % 8));
    uint8_t tailMask = static_cast<uint8_t>(0xFFu >> (7 - end % 8));
    uint8_t* bytes = bits_.data();
    if (firstByte == lastByte) {
        uint8_t mask = headMask & tailMask;
        bytes[firstByte] = clear ? (bytes[firstByte] & ~mask) : (bytes[firstByte] | mask);
        return;
    }
    bytes[firstByte] = clear ? (bytes[firstByte] & ~headMask) : (bytes[firstByte] | headMask);
    if (lastByte > firstByte + 1) {
        std::memset(bytes + firstByte + 1, clear ? 0 : 255, lastByte - firstByte - 1);
    }
    bytes[lastByte] = clear ? (bytes[lastByte] & ~tailMask) : (bytes[lastByte] | tailMask);
}

void CoverageMask::FillRings(const GeoShape& shape, bool clear)
{
    FillRings(shape.points, shape.pointCount, shape.partCounts, shape.partCount, clear);
}

void CoverageMask::FillRings(const IntPoint* points, int32_t pointCount, const int32_t* partCounts, int32_t partCount,
                             bool clear)
{
    if (points == nullptr || pointCount < 3 || bits_.empty()) {
        return;
    }
    edges_.clear();
    active_.clear();
    try {
        edges_.reserve(static_cast<size_t>(pointCount));
        active_.reserve(static_cast<size_t>(pointCount));
    } catch (const std::bad_alloc&) {
        return;
    }

    maxBottom_ = int64_t{points[0].y} + offsetY_;
    if (partCount >= 2 && partCounts != nullptr) {
        ForEachPart(pointCount, partCounts, partCount, [&](int32_t start, int32_t count) {
            if (count >= 3) {
                AddRingEdges(points + start, count);
            }
        });
    } else {
        AddRingEdges(points, pointCount);
    }
    if (edges_.empty() || maxBottom_ < 0) {
        edges_.clear();
        return;
    }

    std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });

    // An edge covers its rows top to bottom - 1, and its bottom row too when that is the lowest row of the shape,
    // so that the last row of a shape is not lost.
    auto endsBefore = [this](const Edge& edge, int32_t row) {
        return edge.bottom < row || (edge.bottom == row && row != maxBottom_);
    };

    size_t next = 0;
    for (int32_t row = std::max(0, edges_.front().top); row < height_; ++row) {
        size_t kept = 0;
        for (Edge* edge : active_) {
            if (endsBefore(*edge, row)) {
                continue;
            }
            edge->x += edge->dxdy;
            active_[kept++] = edge;
        }
        active_.resize(kept);

        for (; next < edges_.size() && edges_[next].top <= row; ++next) {
            Edge& edge = edges_[next];
            // Only an edge ending on the first row can already be over when it joins.
            if (endsBefore(edge, row)) {
                continue;
            }
            if (edge.top < row) {
                edge.x += static_cast<float>(row - edge.top) * edge.dxdy;
            }
            active_.push_back(&edge);
        }
        if (active_.empty() && next == edges_.size()) {
            break;
        }

        for (size_t k = 1; k < active_.size(); ++k) {
            Edge* edge = active_[k];
            size_t j = k;
            for (; j > 0 && active_[j - 1]->x > edge->x; --j) {
                active_[j] = active_[j - 1];
            }
            active_[j] = edge;
        }

        for (size_t k = 0; k + 1 < active_.size(); k += 2) {
            // Columns are the crossings rounded half up. Rounding down after adding a half (not toward zero) keeps
            // a span that ends within a pixel left of the mask from reaching into column 0.
            float start = std::floor(active_[k]->x + 0.5f);
            float end = std::floor(active_[k + 1]->x + 0.5f);
            if (start >= static_cast<float>(width_) || end < 0.0f) {
                continue;
            }
            int32_t first = start < 0.0f ? 0 : static_cast<int32_t>(start);
            int32_t last = end >= static_cast<float>(width_) ? width_ - 1 : static_cast<int32_t>(end);
            if (first > last) {
                continue;
            }
            FillSpan(row, first, last, clear);
        }
    }
    active_.clear();
    edges_.clear();
}

}  // namespace Velkor
