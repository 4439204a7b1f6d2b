// The distance ruler's points and distances: at most 129 points, each with its chart position (Mercator metres)
// and geographic position (degrees), the total length, and the distance and course of the last leg. The ruler
// layer adds points and draws them; the tool buttons take the last one back or clear them. Guarded by the store's
// mutex: the render thread reads it while the UI thread changes it.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace Velkor {

struct Ellipsoid;

struct RulerPoint {
    double x = 0.0;  // Mercator metres
    double y = 0.0;
    double longitude = 0.0;  // degrees
    double latitude = 0.0;
};

class RulerStore {
public:
    static constexpr size_t kMaxPoints = 129;

    // The process-wide ruler.
    static RulerStore& Instance();

    // Appends the point, adding the leg from the last point (rhumb line on the ellipsoid) to the total and making
    // it the last leg. False, with nothing changed, when the ruler is full.
    bool AddPoint(const RulerPoint& point, const Ellipsoid& ellipsoid);
    // Takes the last point back: with one or two points left the distances become 0; otherwise the last leg's
    // distance comes off the total, and the leg between the new last two points becomes the last leg.
    void RemoveLastPoint(const Ellipsoid& ellipsoid);
    // Empties the ruler and releases its storage; the distances become 0.
    void Clear();

    // Copies taken under the mutex.
    std::vector<RulerPoint> Points() const;
    double TotalDistance() const;
    double LastLegDistance() const;
    double LastLegCourse() const;

    std::mutex& Mutex() const { return mutex_; }

private:
    mutable std::mutex mutex_;
    std::vector<RulerPoint> points_;
    double total_ = 0.0;
    double lastLeg_ = 0.0;
    double lastCourse_ = 0.0;
};

}  // namespace Velkor
