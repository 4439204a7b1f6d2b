// The past positions of one ship, oldest first: at most one point a second and at most a stated number of points.
//
// A fix of the last point's second replaces that point, so a burst of fixes within one second leaves one point. The
// bound is the caller's (LimitFor gives it from the track time the monitor trims to); an append beyond it gives up
// the oldest point. Storage grows geometrically up to the bound, and trimming gives room back only when the
// capacity is well above the size (a trim once a second and the appends between must not reallocate each time), or
// all of it when the track is left empty.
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
    // The longest track time a bound is computed for: a day (a longer one from the settings counts as a day).
    static constexpr int64_t kLongestTrackTime = 86400;
    // Points allowed over one a second of the track time: the monitor trims about once a second, and may be late.
    static constexpr size_t kLimitMargin = 60;

    // The most points a track trimmed to trackTime seconds keeps: one a second of the window 0..trackTime (clamped
    // to 0..kLongestTrackTime) plus kLimitMargin.
    static constexpr size_t LimitFor(int64_t trackTime)
    {
        int64_t seconds = trackTime < 0 ? 0 : (trackTime > kLongestTrackTime ? kLongestTrackTime : trackTime);
        return static_cast<size_t>(seconds) + 1 + kLimitMargin;
    }

    // The bound of an append that names none: that of the longest track time.
    static constexpr size_t kDefaultLimit = static_cast<size_t>(kLongestTrackTime) + 1 + kLimitMargin;

    // Appends a point. When the last point lies within 1e-6 of x and y, only its time becomes the new time; else when
    // it has the same time, it takes the new x and y. Otherwise the point is added, after giving up the oldest
    // points when the track already holds limit points (a limit of 0 counts as 1).
    void Append(int64_t time, double x, double y, size_t limit = kDefaultLimit);

    // Removes the leading points that lie outside the window 0 <= now - time <= maxAge (too old, or dated after
    // now), up to the first point inside it; when no point lies inside, all go. maxAge 0 or less empties the track
    // and releases its storage. After a removal the storage shrinks to the size when its capacity is more than
    // twice the size plus a few points, and is released when the track is empty.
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
