/*
 * Manages two independent realloc-grown arrays, one of points and one of part lengths, each with
 * its own count and capacity. The appends compare count with capacity, grow through GrowPoints or
 * GrowParts if needed and only then write, so a failed append changes neither counts nor contents.
 * Code that fills the storage directly calls Reserve first and sets the counts afterwards. Growth
 * may move an array, so pointers and spans obtained earlier must be fetched again after it.
 */
#include "base/PointBuffer.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Velkor {

PointBuffer::~PointBuffer()
{
    Free();
}

// Taking the pointers and leaving null behind gives the storage a single owner; otherwise both
// destructors would free the same blocks. The source stays usable as an empty buffer.
PointBuffer::PointBuffer(PointBuffer&& other) noexcept
    : pointCount_(std::exchange(other.pointCount_, 0)),
      partCount_(std::exchange(other.partCount_, 0)),
      partLengths_(std::exchange(other.partLengths_, nullptr)),
      partCapacity_(std::exchange(other.partCapacity_, 0)),
      points_(std::exchange(other.points_, nullptr)),
      pointCapacity_(std::exchange(other.pointCapacity_, 0))
{
}

PointBuffer& PointBuffer::operator=(PointBuffer&& other) noexcept
{
    if (this != &other) {
        Free();
        pointCount_ = std::exchange(other.pointCount_, 0);
        partCount_ = std::exchange(other.partCount_, 0);
        partLengths_ = std::exchange(other.partLengths_, nullptr);
        partCapacity_ = std::exchange(other.partCapacity_, 0);
        points_ = std::exchange(other.points_, nullptr);
        pointCapacity_ = std::exchange(other.pointCapacity_, 0);
    }
    return *this;
}

void PointBuffer::Free()
{
    std::free(points_);
    std::free(partLengths_);
    points_ = nullptr;
    partLengths_ = nullptr;
    pointCount_ = 0;
    partCount_ = 0;
    pointCapacity_ = 0;
    partCapacity_ = 0;
}

bool PointBuffer::GrowPoints(int64_t capacity)
{
    if (capacity > kMaxPointBufferItems) {
        return false;
    }
    // On failure realloc leaves the old block valid, so points_ is replaced only after the null
    // check; assigning directly would lose the block and the points in it.
    void* grown = std::realloc(points_, static_cast<size_t>(capacity) * sizeof(IntPoint));
    if (grown == nullptr) {
        return false;
    }
    points_ = static_cast<IntPoint*>(grown);
    pointCapacity_ = static_cast<int32_t>(capacity);
    return true;
}

bool PointBuffer::GrowParts(int64_t capacity)
{
    if (capacity > kMaxPointBufferItems) {
        return false;
    }
    void* grown = std::realloc(partLengths_, static_cast<size_t>(capacity) * sizeof(int32_t));
    if (grown == nullptr) {
        return false;
    }
    partLengths_ = static_cast<int32_t*>(grown);
    partCapacity_ = static_cast<int32_t>(capacity);
    return true;
}

bool PointBuffer::AppendPoint(int32_t x, int32_t y)
{
    // The sum is widened to 64 bits before the limit is checked in GrowPoints. From an empty
    // buffer the capacity goes to 10, and the eleventh point raises it to 20.
    if (pointCount_ + int64_t{1} > pointCapacity_ && !GrowPoints(pointCount_ + int64_t{10})) {
        return false;
    }
    points_[pointCount_++] = IntPoint{x, y};
    return true;
}

bool PointBuffer::AppendPoints(const IntPoint* points, int32_t count)
{
    if (count < 0 || (count > 0 && points == nullptr)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const int64_t needed = int64_t{pointCount_} + count;
    // Points taken from this buffer's own storage move with it when it grows.
    const bool own = points_ != nullptr && points >= points_ && points < points_ + pointCapacity_;
    const ptrdiff_t ownIndex = own ? points - points_ : 0;
    // With 5 points held, a capacity of 5 and 3 to add, needed is 8 and the capacity becomes 17.
    if (needed > pointCapacity_ && !GrowPoints(needed + 9)) {
        return false;
    }
    const IntPoint* source = own ? points_ + ownIndex : points;
    // A source inside this buffer may overlap the destination, which memcpy does not allow.
    std::memmove(points_ + pointCount_, source, static_cast<size_t>(count) * sizeof(IntPoint));
    pointCount_ = static_cast<int32_t>(needed);
    return true;
}

bool PointBuffer::AppendPartLength(int32_t length)
{
    if (partCount_ + int64_t{1} > partCapacity_ && !GrowParts(partCount_ + int64_t{3})) {
        return false;
    }
    partLengths_[partCount_++] = length;
    return true;
}

bool PointBuffer::Reserve(int32_t points, int32_t parts)
{
    if (points > 0 && points > pointCapacity_ && !GrowPoints(points)) {
        return false;
    }
    if (parts > 0 && parts > partCapacity_ && !GrowParts(parts)) {
        return false;
    }
    return true;
}

bool PointBuffer::SetPointCount(int32_t count)
{
    // The limit is the capacity, not the current count, so the count can be raised over slots that
    // realloc left uninitialised; the caller must have written them.
    if (count < 0 || count > pointCapacity_) {
        return false;
    }
    pointCount_ = count;
    return true;
}

bool PointBuffer::SetPartCount(int32_t count)
{
    if (count < 0 || count > partCapacity_) {
        return false;
    }
    partCount_ = count;
    return true;
}

PointBuffer& SharedPointBuffer()
{
    static PointBuffer buffer;
    return buffer;
}

}  // namespace Velkor
