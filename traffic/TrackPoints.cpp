#include "traffic/TrackPoints.h"

#include <algorithm>
#include <cmath>

namespace Velkor {

namespace {

constexpr size_t kFirstCapacity = 4;
// Room over twice the size that a trim leaves in place.
constexpr size_t kShrinkSlack = 4;
constexpr double kSamePosition = 1e-6;

}  // namespace

void TrackPoints::Reallocate(size_t count)
{
    // A fresh vector reserved to exactly count: reserve() never shrinks, and shrink_to_fit() is only a request.
    std::vector<TrackPoint> moved;
    moved.reserve(count);
    moved.assign(points_.begin(), points_.end());
    points_.swap(moved);
}

void TrackPoints::Append(int64_t time, double x, double y, size_t limit)
{
    if (!points_.empty()) {
        TrackPoint& last = points_.back();
        if (std::fabs(last.x - x) <= kSamePosition && std::fabs(last.y - y) <= kSamePosition) {
            last.time = time;
            return;
        }
        if (last.time == time) {
            last.x = x;
            last.y = y;
            return;
        }
    }
    limit = std::max<size_t>(limit, 1);
    if (points_.size() >= limit) {
        auto excess = static_cast<std::ptrdiff_t>(points_.size() - limit + 1);
        points_.erase(points_.begin(), points_.begin() + excess);
    }
    if (points_.size() == points_.capacity()) {
        // Doubling, but never past the bound: a full track gives up its oldest point instead of growing.
        Reallocate(std::min(limit, std::max(kFirstCapacity, points_.capacity() * 2)));
    }
    points_.push_back({time, x, y});
}

void TrackPoints::DropOlderThan(int64_t now, int64_t maxAge)
{
    if (points_.empty()) {
        return;
    }
    if (maxAge <= 0) {
        std::vector<TrackPoint>().swap(points_);
        return;
    }
    auto inWindow = [now, maxAge](const TrackPoint& point) {
        int64_t age = now - point.time;
        return age >= 0 && age <= maxAge;
    };
    auto first = std::find_if(points_.begin(), points_.end(), inWindow);
    if (first == points_.begin()) {
        return;
    }
    points_.erase(points_.begin(), first);
    if (points_.empty()) {
        std::vector<TrackPoint>().swap(points_);
    } else if (points_.capacity() > 2 * points_.size() + kShrinkSlack) {
        Reallocate(points_.size());
    }
}

}  // namespace Velkor
