// The distance ruler's points and distances: at most 129 points, each with its chart position (Mercator metres)
// and geographic position (degrees), the total length, and the distance and course of the last leg. Chart clicks add
// points (AddRulerPoint), the tool buttons take the last one back or clear them, and the ruler layer draws a copy.
// Guarded by the store's mutex; every caller is on the UI thread today, and the mutex keeps the store sound for any
// other reader.
//
// Lock order: the store's mutex, then the view mutex (AddRulerPoint reads the main view inside the store's lock),
// never the reverse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace Velkor {

struct Ellipsoid;

struct RulerPoint {
    double x = 0.0;  // Mercator metres
    double y = 0.0;
    double longitude = 0.0;  // degrees
    double latitude = 0.0;
};

// The whole ruler at one moment.
struct RulerCopy {
    std::vector<RulerPoint> points;
    double total = 0.0;        // metres, the sum of the rhumb-line legs
    double lastLeg = 0.0;      // metres, from the second-to-last point to the last (0 with fewer than two)
    double lastCourse = 0.0;   // degrees true, rhumb line, of the same leg
};

class RulerStore {
public:
    static constexpr size_t kMaxPoints = 129;

    // The process-wide ruler.
    static RulerStore& Instance();

    // Appends the point, adding the leg from the last point (rhumb line on the ellipsoid) to the total and making
    // it the last leg. False, with nothing changed, when the ruler is full or the point's latitude or longitude is
    // not a position (NaN, infinite, latitude beyond +-90).
    bool AddPoint(const RulerPoint& point, const Ellipsoid& ellipsoid);
    // The same with the point that makePoint gives, all under the store's mutex: makePoint is not called when the
    // ruler is full, and nothing is added when it gives no point. makePoint may take the view mutex (not the
    // reverse) and must not call back into the store.
    bool AddPointFrom(const std::function<std::optional<RulerPoint>()>& makePoint, const Ellipsoid& ellipsoid);
    // Takes the last point back: with one or two points left the distances become 0; otherwise the last leg's
    // distance comes off the total, and the leg between the new last two points becomes the last leg.
    void RemoveLastPoint(const Ellipsoid& ellipsoid);
    // Empties the ruler and releases its storage; the distances become 0.
    void Clear();

    // Copies taken under the mutex.
    RulerCopy Copy() const;
    std::vector<RulerPoint> Points() const;
    double TotalDistance() const;
    double LastLegDistance() const;
    double LastLegCourse() const;

    std::mutex& Mutex() const { return mutex_; }

private:
    // With the mutex held.
    bool AddLocked(const RulerPoint& point, const Ellipsoid& ellipsoid);

    mutable std::mutex mutex_;
    std::vector<RulerPoint> points_;
    double total_ = 0.0;
    double lastLeg_ = 0.0;
    double lastCourse_ = 0.0;
};

// The ellipsoid the ruler measures on: the open chart set's, or the default WGS-84 one. UI thread.
const Ellipsoid& RulerEllipsoid();

// A ruler point at the pixel (sx, sy) of the main chart view, appended to the process-wide ruler. Under the ruler's
// mutex: nothing when the ruler holds 129 points; the pixel becomes world metres by the main view's transform (read
// under the view mutex, rotation included); nothing when either coordinate lies beyond the half world width; the
// position comes from the chart set's projection (the default one without a chart set) and the leg from the last
// point is measured on RulerEllipsoid(). True when a point was added. UI thread.
bool AddRulerPoint(int32_t sx, int32_t sy);

}  // namespace Velkor
