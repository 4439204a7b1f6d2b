#include "base/Ellipsoid.h"

#include <cmath>

namespace Velkor {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
// Iteration and zero-distance tolerance.
constexpr double kLengthTolerance = 1e-6;
// A destination this close to a pole (metres along the meridian) is the pole itself.
constexpr double kPoleReach = 0.05;

bool AtAngle(double value, double target)
{
    return std::fabs(value - target) <= kAngleTolerance;
}

}  // namespace

void ComputeMeridianArcCoefficients(double e2, double (&c)[5])
{
    const double x = e2;
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double x4 = x2 * x2;
    c[0] = 1.0 + 3.0 / 4.0 * x + 45.0 / 64.0 * x2 + 175.0 / 256.0 * x3 + 11025.0 / 16384.0 * x4;
    c[1] = -(3.0 / 8.0 * x + 15.0 / 32.0 * x2 + 525.0 / 1024.0 * x3 + 2205.0 / 4096.0 * x4);
    c[2] = 15.0 / 256.0 * x2 + 105.0 / 1024.0 * x3 + 2205.0 / 16384.0 * x4;
    c[3] = -(35.0 / 3072.0 * x3 + 105.0 / 4096.0 * x4);
    c[4] = 315.0 / 131072.0 * x4;
}

void ComputeFootpointCoefficients(double e2, double (&d)[4])
{
    const double x = e2;
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double x4 = x2 * x2;
    d[0] = 3.0 / 8.0 * x + 3.0 / 16.0 * x2 + 213.0 / 2048.0 * x3 + 255.0 / 4096.0 * x4;
    d[1] = 21.0 / 256.0 * x2 + 21.0 / 256.0 * x3 + 533.0 / 8192.0 * x4;
    d[2] = 151.0 / 6144.0 * x3 + 151.0 / 4096.0 * x4;
    d[3] = 1097.0 / 131072.0 * x4;
}

void Ellipsoid::SetShape(double semiMajorAxis, double flattening, double eccentricity, double eccentricitySquared)
{
    a = semiMajorAxis;
    f = flattening;
    e = eccentricity;
    e2 = eccentricitySquared;
    ComputeMeridianArcCoefficients(e2, c);
    ComputeFootpointCoefficients(e2, d);
}

void InitWgs84Ellipsoid(Ellipsoid& ellipsoid)
{
    ellipsoid.SetShape(kWgs84SemiMajorAxis, kWgs84Flattening, kWgs84Eccentricity, kWgs84EccentricitySquared);
}

void InitSphereEllipsoid(Ellipsoid& ellipsoid)
{
    ellipsoid.SetShape(kWgs84SemiMajorAxis, 0.0, 0.0, 0.0);
}

const Ellipsoid& DefaultEllipsoid()
{
    static const Ellipsoid ellipsoid = [] {
        Ellipsoid value;
        InitWgs84Ellipsoid(value);
        return value;
    }();
    return ellipsoid;
}

double NormalizeLongitude(double longitude)
{
    double value = std::fmod(longitude, 360.0);
    if (value >= 180.0) {
        value -= 360.0;
    } else if (value < -180.0) {
        value += 360.0;
    }
    return value;
}

double Ellipsoid::MeridianArc(double phi) const
{
    return (1.0 - e2) * a *
           (c[0] * phi + c[1] * std::sin(2.0 * phi) + c[2] * std::sin(4.0 * phi) + c[3] * std::sin(6.0 * phi) +
            c[4] * std::sin(8.0 * phi));
}

double Ellipsoid::FootpointLatitude(double arc) const
{
    const double mu = arc / ((1.0 - e2) * a * c[0]);
    return mu + d[0] * std::sin(2.0 * mu) + d[1] * std::sin(4.0 * mu) + d[2] * std::sin(6.0 * mu) +
           d[3] * std::sin(8.0 * mu);
}

double Ellipsoid::IsometricLatitude(double phi) const
{
    // 0.5 ln(((1 - e s) / (1 + e s))^e (1 + s) / (1 - s)), written with atanh.
    const double s = std::sin(phi);
    return std::atanh(s) - e * std::atanh(e * s);
}

namespace {

// Radius of the parallel at a latitude in radians.
double ParallelRadiusAt(const Ellipsoid& ellipsoid, double phi)
{
    const double s = std::sin(phi);
    return ellipsoid.a * std::cos(phi) / std::sqrt(1.0 - ellipsoid.e2 * s * s);
}

// sin(x2) - sin(x1) without cancellation.
double SineDifference(double x1, double x2)
{
    return 2.0 * std::cos(0.5 * (x1 + x2)) * std::sin(0.5 * (x2 - x1));
}

// MeridianArc(phi2) - MeridianArc(phi1), formed from differences of the angles so that close latitudes keep their
// digits.
double MeridianArcDifference(const Ellipsoid& ellipsoid, double phi1, double phi2)
{
    const double* c = ellipsoid.c;
    return (1.0 - ellipsoid.e2) * ellipsoid.a *
           (c[0] * (phi2 - phi1) + c[1] * SineDifference(2.0 * phi1, 2.0 * phi2) +
            c[2] * SineDifference(4.0 * phi1, 4.0 * phi2) + c[3] * SineDifference(6.0 * phi1, 6.0 * phi2) +
            c[4] * SineDifference(8.0 * phi1, 8.0 * phi2));
}

// IsometricLatitude(phi2) - IsometricLatitude(phi1), likewise: atanh(x) - atanh(y) = atanh((x - y) / (1 - x y)),
// with 1 - s1 s2 written as (c1^2 + c2^2 + (s1 - s2)^2) / 2 so that it keeps its digits near the poles.
double IsometricDifference(const Ellipsoid& ellipsoid, double phi1, double phi2)
{
    const double s1 = std::sin(phi1);
    const double s2 = std::sin(phi2);
    const double c1 = std::cos(phi1);
    const double c2 = std::cos(phi2);
    const double ds = SineDifference(phi1, phi2);
    const double oneLess = 0.5 * (c1 * c1 + c2 * c2 + ds * ds);
    const double e = ellipsoid.e;
    return std::atanh(ds / oneLess) - e * std::atanh(e * ds / (1.0 - ellipsoid.e2 * s1 * s2));
}

// Meridian arc per unit of isometric latitude between two latitudes (dM / dpsi, the parallel radius in the limit of
// equal latitudes).
double ArcPerIsometric(const Ellipsoid& ellipsoid, double phi1, double phi2)
{
    if (phi1 == phi2) {
        return ParallelRadiusAt(ellipsoid, phi1);
    }
    return MeridianArcDifference(ellipsoid, phi1, phi2) / IsometricDifference(ellipsoid, phi1, phi2);
}

}  // namespace

bool Ellipsoid::RhumbInverse(double latitude1, double longitude1, double latitude2, double longitude2, double& course,
                             double& distance) const
{
    if (!(latitude1 >= -90.0 && latitude1 <= 90.0 && latitude2 >= -90.0 && latitude2 <= 90.0) ||
        !std::isfinite(longitude1) || !std::isfinite(longitude2)) {
        return false;
    }
    const double phi1 = latitude1 * kDegreesToRadians;
    const double phi2 = latitude2 * kDegreesToRadians;
    const double lambda1 = NormalizeLongitude(longitude1) * kDegreesToRadians;
    const double lambda2 = NormalizeLongitude(longitude2) * kDegreesToRadians;
    const bool sameLatitude = AtAngle(phi1, phi2);

    double courseRadians = 0.0;
    double length = 0.0;
    if (AtAngle(phi2, kHalfPi) || AtAngle(phi1, -kHalfPi)) {
        if (!sameLatitude) {
            length = MeridianArc(phi2) - MeridianArc(phi1);
        }
    } else if (AtAngle(phi2, -kHalfPi) || AtAngle(phi1, kHalfPi)) {
        if (!sameLatitude) {
            courseRadians = kPi;
            length = MeridianArc(phi1) - MeridianArc(phi2);
        }
    } else {
        double dlambda = lambda2 - lambda1;
        if (dlambda > kPi) {
            dlambda -= kTwoPi;
        } else if (dlambda < -kPi) {
            dlambda += kTwoPi;
        }
        if (sameLatitude) {
            if (std::fabs(dlambda) > kAngleTolerance) {
                courseRadians = dlambda > 0.0 ? kHalfPi : 3.0 * kHalfPi;
                length = std::fabs(dlambda * ParallelRadiusAt(*this, phi1));
            }
        } else if (std::fabs(dlambda) <= kAngleTolerance) {
            courseRadians = phi2 > phi1 ? 0.0 : kPi;
            length = std::fabs(MeridianArc(phi2) - MeridianArc(phi1));
        } else {
            courseRadians = std::atan(dlambda / IsometricDifference(*this, phi1, phi2));
            if (phi2 > phi1 && dlambda < 0.0) {
                courseRadians += kTwoPi;
            }
            if (phi2 <= phi1) {
                courseRadians += kPi;
            }
            // |dM / cos(course)|, written as the hypotenuse of the north and east legs so that courses near east or
            // west keep their digits.
            const double northLeg = MeridianArcDifference(*this, phi1, phi2);
            const double eastLeg = dlambda * ArcPerIsometric(*this, phi1, phi2);
            length = std::hypot(northLeg, eastLeg);
        }
    }
    course = courseRadians * kRadiansToDegrees;
    distance = length;
    return true;
}

bool Ellipsoid::RhumbDirect(double latitude, double longitude, double course, double distance, double& latitude2,
                            double& longitude2) const
{
    if (!(latitude >= -90.0 && latitude <= 90.0) || !std::isfinite(longitude) || !std::isfinite(course) ||
        !std::isfinite(distance)) {
        return false;
    }
    if (std::fabs(distance) <= kLengthTolerance) {
        latitude2 = latitude;
        longitude2 = NormalizeLongitude(longitude);
        return true;
    }
    if (distance < 0.0) {
        return false;
    }
    const double phi1 = latitude * kDegreesToRadians;
    const double lambda1 = NormalizeLongitude(longitude) * kDegreesToRadians;
    const double alpha = course * kDegreesToRadians;
    const double cosine = std::cos(alpha);
    const double sine = std::sin(alpha);
    const double quarter = MeridianArc(kHalfPi);

    // Latitude reached along a meridian from a pole; false past the other pole.
    auto alongMeridian = [&](double arc, double& phi) {
        if (std::fabs(arc - quarter) <= kLengthTolerance) {
            phi = kHalfPi;
        } else if (std::fabs(arc + quarter) <= kLengthTolerance) {
            phi = -kHalfPi;
        } else if (!(arc > -quarter && arc < quarter)) {
            return false;
        } else {
            phi = FootpointLatitude(arc);
        }
        return true;
    };

    double phi2 = 0.0;
    double lambda2 = lambda1;
    if (AtAngle(phi1, kHalfPi)) {
        if (std::fabs(cosine + 1.0) > kAngleTolerance || !alongMeridian(cosine * distance + quarter, phi2)) {
            return false;
        }
    } else if (AtAngle(phi1, -kHalfPi)) {
        if (std::fabs(cosine - 1.0) > kAngleTolerance || !alongMeridian(cosine * distance - quarter, phi2)) {
            return false;
        }
    } else if (std::fabs(cosine) <= kAngleTolerance) {
        phi2 = phi1;
        lambda2 = lambda1 + sine * distance / ParallelRadiusAt(*this, phi1);
    } else {
        const double arc = MeridianArc(phi1) + cosine * distance;
        if (arc >= quarter || arc <= -quarter) {
            return false;
        }
        phi2 = FootpointLatitude(arc);
        // (psi2 - psi1) S / C, written as the east leg over the parallel radius so that courses near east or west
        // are not swamped by the footpoint series' own small error divided by a small cosine.
        lambda2 = lambda1 + sine * distance / ArcPerIsometric(*this, phi1, phi2);
        // Within the pole's reach the isometric latitude runs off to infinity (and the line winds round the pole
        // ever faster): the destination is the pole itself, where every longitude names the same point; the
        // start's is kept, as on a meridian course.
        if (quarter - std::fabs(arc) <= kPoleReach || std::fabs(phi2) >= kHalfPi || !std::isfinite(lambda2)) {
            phi2 = arc > 0.0 ? kHalfPi : -kHalfPi;
            lambda2 = lambda1;
        }
    }
    latitude2 = phi2 * kRadiansToDegrees;
    longitude2 = NormalizeLongitude(lambda2 * kRadiansToDegrees);
    return true;
}

}  // namespace Velkor
