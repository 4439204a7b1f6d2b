#include "traffic/TrackPoints.h"

#include <algorithm>
#include <cmath>

namespace Velkor {

namespace {

constexpr size_t kStep = 4;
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

void TrackPoints::Append(int64_t time, double x, double y)
{
    if (points_.empty()) {
        if (points_.capacity() < kStep) {
            Reallocate(kStep);
        }
        points_.push_back({time, x, y});
        return;
    }
    size_t size = points_.size();
    if (size % kStep == 0 && points_.capacity() < size + kStep) {
        Reallocate(size + kStep);
    }
    TrackPoint& last = points_.back();
    if (std::fabs(last.x - x) <= kSamePosition && std::fabs(last.y - y) <= kSamePosition) {
        last.time = time;
        return;
    }
    if (points_.size() == points_.capacity()) {
        size_t capacity = points_.capacity();
        Reallocate(capacity + std::max<size_t>(1, capacity / 2));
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
    } else if (points_.capacity() > points_.size() + kStep) {
        Reallocate(points_.size());
    }
}

}  // namespace Velkor
