#include "app/RulerStore.h"

#include <cmath>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "chart/ChartSet.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"

namespace Velkor {

namespace {

bool IsPosition(const RulerPoint& point)
{
    return std::isfinite(point.longitude) && std::isfinite(point.latitude) && std::fabs(point.latitude) <= 90.0;
}

}  // namespace

RulerStore& RulerStore::Instance()
{
    static RulerStore store;
    return store;
}

bool RulerStore::AddLocked(const RulerPoint& point, const Ellipsoid& ellipsoid)
{
    if (points_.size() >= kMaxPoints || !IsPosition(point)) {
        return false;
    }
    if (!points_.empty()) {
        const RulerPoint& last = points_.back();
        double course = 0.0;
        double distance = 0.0;
        if (!ellipsoid.RhumbInverse(last.latitude, last.longitude, point.latitude, point.longitude, course, distance)) {
            return false;
        }
        lastLeg_ = distance;
        lastCourse_ = course;
        total_ += distance;
    }
    points_.push_back(point);
    return true;
}

bool RulerStore::AddPoint(const RulerPoint& point, const Ellipsoid& ellipsoid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return AddLocked(point, ellipsoid);
}

bool RulerStore::AddPointFrom(const std::function<std::optional<RulerPoint>()>& makePoint, const Ellipsoid& ellipsoid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (points_.size() >= kMaxPoints || !makePoint) {
        return false;
    }
    const std::optional<RulerPoint> point = makePoint();
    return point.has_value() && AddLocked(*point, ellipsoid);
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

RulerCopy RulerStore::Copy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return RulerCopy{points_, total_, lastLeg_, lastCourse_};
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

const Ellipsoid& RulerEllipsoid()
{
    return EngineStarted() ? ChartSet::Instance().GetEllipsoid() : DefaultEllipsoid();
}

bool AddRulerPoint(int32_t sx, int32_t sy)
{
    const auto pointUnderPixel = [sx, sy]() -> std::optional<RulerPoint> {
        RulerPoint point;
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            MainChartView().transform.ScreenToWorld(sx, sy, point.x, point.y);
        }
        // NaN fails both comparisons and is refused with the points beyond the world square.
        if (!(std::fabs(point.x) <= kHalfWorldWidth) || !(std::fabs(point.y) <= kHalfWorldWidth)) {
            return std::nullopt;
        }
        ChartSetProjection().Inverse(point.x, point.y, point.longitude, point.latitude);
        return point;
    };
    return RulerStore::Instance().AddPointFrom(pointUnderPixel, RulerEllipsoid());
}

}  // namespace Velkor
