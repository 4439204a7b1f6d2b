#include "app/RulerStore.h"

#include "base/Ellipsoid.h"

namespace Velkor {

RulerStore& RulerStore::Instance()
{
    static RulerStore store;
    return store;
}

bool RulerStore::AddPoint(const RulerPoint& point, const Ellipsoid& ellipsoid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (points_.size() >= kMaxPoints) {
        return false;
    }
    if (!points_.empty()) {
        const RulerPoint& last = points_.back();
        double course = 0.0;
        double distance = 0.0;
        if (ellipsoid.RhumbInverse(last.latitude, last.longitude, point.latitude, point.longitude, course, distance)) {
            lastLeg_ = distance;
            lastCourse_ = course;
            total_ += distance;
        }
    }
    points_.push_back(point);
    return true;
}

void RulerStore::RemoveLastPoint(const Ellipsoid& ellipsoid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (points_.empty()) {
        return;
    }
    points_.pop_back();
    if (points_.size() < 2) {
        total_ = 0.0;
        lastLeg_ = 0.0;
        lastCourse_ = 0.0;
        return;
    }
    total_ -= lastLeg_;
    const RulerPoint& from = points_[points_.size() - 2];
    const RulerPoint& to = points_.back();
    double course = 0.0;
    double distance = 0.0;
    if (ellipsoid.RhumbInverse(from.latitude, from.longitude, to.latitude, to.longitude, course, distance)) {
        lastLeg_ = distance;
        lastCourse_ = course;
    }
}

void RulerStore::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RulerPoint>().swap(points_);
    total_ = 0.0;
    lastLeg_ = 0.0;
    lastCourse_ = 0.0;
}

std::vector<RulerPoint> RulerStore::Points() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return points_;
}

double RulerStore::TotalDistance() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}

double RulerStore::LastLegDistance() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastLeg_;
}

double RulerStore::LastLegCourse() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastCourse_;
}

}  // namespace Velkor
