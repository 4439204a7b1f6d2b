#include "base/MercatorProjection.h"

#include <algorithm>
#include <cmath>

namespace Velkor {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

double ClampLatitude(double latitude)
{
    return std::clamp(latitude, -kLatitudeLimit, kLatitudeLimit);
}

}  // namespace

void MercatorProjection::SetReferenceLatitude(double latitude)
{
    if (std::fabs(latitude) <= kAngleTolerance) {
        referenceLatitude = 0.0;
        referenceRadius = a;
        return;
    }
    referenceLatitude = ClampLatitude(latitude);
    referenceRadius = ParallelRadius(referenceLatitude);
}

double MercatorProjection::ParallelRadius(double latitude) const
{
    if (std::fabs(latitude) <= kAngleTolerance) {
        return a;
    }
    const double phi = ClampLatitude(latitude) * kDegreesToRadians;
    const double s = std::sin(phi);
    return a * std::cos(phi) / std::sqrt(1.0 - e2 * s * s);
}

void MercatorProjection::Forward(double longitude, double latitude, double& x, double& y) const
{
    const double lambda = std::clamp(longitude, -kLongitudeLimit, kLongitudeLimit) * kDegreesToRadians;
    const double s = std::sin(ClampLatitude(latitude) * kDegreesToRadians);
    x = lambda * referenceRadius;
    // The isometric latitude 0.5 ln(((1 - e s) / (1 + e s))^e (1 + s) / (1 - s)), written with atanh: the same
    // function, without the power and with less rounding near the equator.
    y = referenceRadius * (std::atanh(s) - e * std::atanh(e * s));
}

void MercatorProjection::Inverse(double x, double y, double& longitude, double& latitude) const
{
    // The conformal latitude chi follows from y in closed form; the geodetic latitude is chi plus a series in the
    // eccentricity (terms to e^8, truncation error below 1e-11 radians on WGS-84, exact on the sphere). This
    // replaces a fixed-point iteration whose stop rule of 1e-6 radians left errors of several centimetres.
    const double t = std::exp(-y / referenceRadius);
    const double chi = kHalfPi - 2.0 * std::atan(t);

    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double e8 = e4 * e4;
    const double k2 = e2 / 2.0 + 5.0 * e4 / 24.0 + e6 / 12.0 + 13.0 * e8 / 360.0;
    const double k4 = 7.0 * e4 / 48.0 + 29.0 * e6 / 240.0 + 811.0 * e8 / 11520.0;
    const double k6 = 7.0 * e6 / 120.0 + 81.0 * e8 / 1120.0;
    const double k8 = 4279.0 * e8 / 161280.0;

    const double s2 = std::sin(2.0 * chi);
    const double c2 = std::cos(2.0 * chi);
    const double s4 = 2.0 * s2 * c2;
    const double c4 = 1.0 - 2.0 * s2 * s2;
    const double s6 = s4 * c2 + c4 * s2;
    const double s8 = 2.0 * s4 * c4;
    const double phi = chi + k2 * s2 + k4 * s4 + k6 * s6 + k8 * s8;

    longitude = x / referenceRadius * kRadiansToDegrees;
    latitude = phi * kRadiansToDegrees;
}

const MercatorProjection& DefaultProjection()
{
    static const MercatorProjection projection;
    return projection;
}

void MetresToCentimetres(double x, double y, int32_t& outX, int32_t& outY)
{
    outX = RoundToInt32(x * 100.0);
    outY = RoundToInt32(y * 100.0);
}

IntRect WorldRectToCentimetres(const DoubleRect& metres)
{
    return IntRect{RoundToInt32(metres.x1 * 100.0), RoundToInt32(metres.y1 * 100.0), RoundToInt32(metres.x2 * 100.0),
                   RoundToInt32(metres.y2 * 100.0)};
}

}  // namespace Velkor
