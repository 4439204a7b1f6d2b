// The program's world coordinates: ellipsoidal Mercator metres (x east, y north, the equator as the reference
// parallel by default), clamped to the square world of half width 20037508.3427892 m. Chart geometry is kept as
// integer centimetres of these metres.
//
// MercatorProjection turns geographic degrees into world metres and back. The chart set owns the projection in use
// (WGS-84 or a sphere, from its catalogue); DefaultProjection() serves whenever no chart set is open.
#pragma once

#include <cstdint>

#include "base/GeometryTypes.h"

namespace Velkor {

// World constants.
constexpr double kHalfWorldWidth = 20037508.3427892;  // metres
constexpr double kWorldWidth = 40075016.6855784;      // metres, twice the half width
constexpr double kLatitudeLimit = 85.08405905;        // degrees; projects to the half world width on WGS-84
constexpr double kLongitudeLimit = 180.0;             // degrees
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kHalfWorldWidthCentimetres = 2003750834.0;

// WGS-84.
constexpr double kWgs84SemiMajorAxis = 6378137.0;
constexpr double kWgs84Flattening = 0.0033528106647474805;  // 1 / 298.257223563
constexpr double kWgs84Eccentricity = 0.08181919084262149;
constexpr double kWgs84EccentricitySquared = 0.006694379990141316;

// Two angles are equal, and a latitude lies at a value, when they differ by at most this (radians, or degrees
// where degrees are compared).
constexpr double kAngleTolerance = 1e-10;

// Ellipsoidal Mercator projection with a parallel of true scale. A plain value; copy freely.
struct MercatorProjection {
    double a = kWgs84SemiMajorAxis;                // semi-major axis, metres
    double e = kWgs84Eccentricity;                 // eccentricity (0 for a sphere)
    double e2 = kWgs84EccentricitySquared;         // eccentricity squared
    double referenceLatitude = 0.0;                // degrees, the parallel of true scale
    double referenceRadius = kWgs84SemiMajorAxis;  // metres, radius of that parallel (a at the equator)

    // Sets the parallel of true scale (clamped to the latitude limit) and its radius together.
    void SetReferenceLatitude(double latitude);

    // Radius of the parallel at a latitude in degrees (clamped to the latitude limit); exactly a within 1e-10 of
    // the equator.
    double ParallelRadius(double latitude) const;

    // Degrees to world metres. Longitude is clamped to +-180 and latitude to +-85.08405905; at the latitude limit y
    // lies about 0.15 mm inside the half world width. Never fails.
    void Forward(double longitude, double latitude, double& x, double& y) const;

    // World metres to degrees. The longitude is not normalised and neither value is clamped. Accurate to well
    // under a millimetre on the ground for any latitude.
    void Inverse(double x, double y, double& longitude, double& latitude) const;
};

// The process-wide projection used when no chart set is open: WGS-84, reference latitude 0.
const MercatorProjection& DefaultProjection();

// Metres to chart centimetres: multiplied by 100, clamped to +-2147483647 and rounded half away from zero.
void MetresToCentimetres(double x, double y, int32_t& outX, int32_t& outY);
// The same for the four values of a rectangle, keeping their order.
IntRect WorldRectToCentimetres(const DoubleRect& metres);

}  // namespace Velkor
