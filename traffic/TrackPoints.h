// The past positions of one ship, oldest first.
//
// Storage grows in steps of four points rather than geometrically (tracks are short: the monitor trims them to a
// few minutes), and shrinks back when trimming leaves more than four points of room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Velkor {

struct TrackPoint {
    int64_t time = 0;  // calendar seconds of the fix
    double x = 0.0;    // Mercator metres
    double y = 0.0;
};

class TrackPoints {
public:
    // Appends a point; when the last point lies within 1e-6 of x and y, only its time becomes the new time.
    void Append(int64_t time, double x, double y);

    // Removes the leading points that lie outside the window 0 <= now - time <= maxAge (too old, or dated after
    // now), up to the first point inside it; when no point lies inside, all go. maxAge 0 or less empties the track
    // and releases its storage.
    void DropOlderThan(int64_t now, int64_t maxAge);

    size_t Size() const { return points_.size(); }
    bool Empty() const { return points_.empty(); }
    size_t Capacity() const { return points_.capacity(); }
    const TrackPoint& operator[](size_t index) const { return points_[index]; }
    std::span<const TrackPoint> Points() const { return points_; }

private:
    // Makes the capacity exactly count points (count >= size).
    void Reallocate(size_t count);

    std::vector<TrackPoint> points_;
};

}  // namespace Velkor
