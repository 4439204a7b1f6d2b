// A growable buffer of integer points split into parts: the geometry being drawn, clipped or tested. The chart
// passes fill the process-wide instance (SharedPointBuffer) from cell geometry and turn it into screen points; every
// polygon clipper keeps one of its own for its output.
//
// A part count of 0 means one part holding all points; otherwise PartLengths()[i] is the number of points of part i,
// the parts lying one after another in Points(). Storage only grows (until Free) and is reused between geometries:
// Clear() empties the buffer and keeps its capacity.
//
// Growth follows fixed steps: AppendPoint grows the point capacity to count + 10, AppendPoints to count + n + 9,
// AppendPartLength the part capacity to part count + 3, and Reserve to exactly what is asked. Every operation that
// allocates reports failure by false and leaves the buffer as it was; no buffer grows beyond kMaxPointBufferItems
// points or parts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "base/GeometryTypes.h"

namespace Velkor {

constexpr int32_t kMaxPointBufferItems = 1 << 28;

class PointBuffer {
public:
    PointBuffer() = default;
    ~PointBuffer();
    PointBuffer(const PointBuffer&) = delete;
    PointBuffer& operator=(const PointBuffer&) = delete;
    PointBuffer(PointBuffer&& other) noexcept;
    PointBuffer& operator=(PointBuffer&& other) noexcept;

    int32_t PointCount() const { return pointCount_; }
    int32_t PartCount() const { return partCount_; }
    int32_t PointCapacity() const { return pointCapacity_; }
    int32_t PartCapacity() const { return partCapacity_; }

    // Storage of PointCapacity() points and PartCapacity() part lengths (null before the first allocation).
    IntPoint* Points() { return points_; }
    const IntPoint* Points() const { return points_; }
    int32_t* PartLengths() { return partLengths_; }
    const int32_t* PartLengths() const { return partLengths_; }

    // The points and part lengths in use.
    std::span<const IntPoint> PointSpan() const { return {points_, static_cast<size_t>(pointCount_)}; }
    std::span<const int32_t> PartSpan() const { return {partLengths_, static_cast<size_t>(partCount_)}; }

    bool AppendPoint(int32_t x, int32_t y);
    bool AppendPoint(const IntPoint& p) { return AppendPoint(p.x, p.y); }
    // False for a negative count or a null array with a positive count.
    bool AppendPoints(const IntPoint* points, int32_t count);
    bool AppendPartLength(int32_t length);
    // Makes room for at least the given numbers of points and parts (each ignored when 0 or less); counts stay.
    bool Reserve(int32_t points, int32_t parts);

    // Sets the counts for writers that filled Points() or PartLengths() directly after Reserve; a count outside
    // 0..capacity is refused (false, nothing changed).
    bool SetPointCount(int32_t count);
    bool SetPartCount(int32_t count);

    // Both counts to 0; the storage stays.
    void Clear()
    {
        pointCount_ = 0;
        partCount_ = 0;
    }
    // Releases the storage.
    void Free();

private:
    bool GrowPoints(int64_t capacity);
    bool GrowParts(int64_t capacity);

    int32_t pointCount_ = 0;
    int32_t partCount_ = 0;
    int32_t* partLengths_ = nullptr;
    int32_t partCapacity_ = 0;
    IntPoint* points_ = nullptr;
    int32_t pointCapacity_ = 0;
};

// Calls visit(start, count) for each part of an array of pointCount points whose parts follow one another with
// partCounts[k] points each. Counts that are not positive are passed over, and a part reaching past the points is
// cut at the last point.
template <typename Visit>
void ForEachPart(int32_t pointCount, const int32_t* partCounts, int32_t partCount, Visit&& visit)
{
    int32_t start = 0;
    for (int32_t part = 0; part < partCount && start < pointCount; ++part) {
        if (partCounts[part] <= 0) {
            continue;
        }
        const int32_t count = std::min(partCounts[part], pointCount - start);
        visit(start, count);
        start += count;
    }
}

// The process-wide point buffer of the chart passes and chart queries. It has no lock: its users run on one thread
// at a time (the chart set serialises cell reads between the render thread and the user-interface thread).
PointBuffer& SharedPointBuffer();

}  // namespace Velkor
