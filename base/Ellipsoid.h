// The reference ellipsoid and its rhumb lines (loxodromes): meridian arc, course and distance between two
// positions, and the position reached along a course. Courses are degrees clockwise from north (0 to below 360),
// distances metres, positions degrees.
//
// The chart set owns the ellipsoid in use (WGS-84 or a sphere, from its catalogue); DefaultEllipsoid() serves
// whenever no chart set is open. Overlays, ship traffic and panels use it for courses, distances and dead
// reckoning.
#pragma once

#include "base/MercatorProjection.h"

namespace Velkor {

struct Ellipsoid {
    double a = 0.0;   // semi-major axis, metres
    double f = 0.0;   // flattening
    double e = 0.0;   // eccentricity
    double e2 = 0.0;  // eccentricity squared
    // Meridian-arc series coefficients c0..c4 and footpoint-latitude coefficients d0..d3, derived from e2 by
    // SetShape (or InitWgs84Ellipsoid); keep them in step with e2.
    double c[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    double d[4] = {0.0, 0.0, 0.0, 0.0};

    // Fills the record and computes both coefficient sets.
    void SetShape(double semiMajorAxis, double flattening, double eccentricity, double eccentricitySquared);

    // Distance along the meridian from the equator to a latitude in radians, metres (negative in the south).
    double MeridianArc(double phi) const;
    // Latitude in radians whose meridian arc is the given length (the inverse of MeridianArc).
    double FootpointLatitude(double arc) const;
    // Isometric latitude of a latitude in radians.
    double IsometricLatitude(double phi) const;

    // Course and distance of the rhumb line from the first position to the second. False (outputs untouched) when
    // a latitude lies outside +-90 or an input is NaN or infinite.
    bool RhumbInverse(double latitude1, double longitude1, double latitude2, double longitude2, double& course,
                      double& distance) const;

    // The position reached along a rhumb line. False (outputs untouched) for an input that is NaN or infinite. A
    // distance within 1e-6 m of 0 gives the start (longitude normalised). Otherwise false for a latitude outside
    // +-90, a negative distance, a start at a pole with a course that does not leave it along the meridian, or a
    // line that would pass a pole. A destination within a few centimetres of a pole is the pole (latitude +-90, the
    // start's longitude).
    bool RhumbDirect(double latitude, double longitude, double course, double distance, double& latitude2,
                     double& longitude2) const;
};

// Coefficients of the meridian arc, c0..c4, and of the footpoint latitude, d0..d3, for an eccentricity squared.
void ComputeMeridianArcCoefficients(double e2, double (&c)[5]);
void ComputeFootpointCoefficients(double e2, double (&d)[4]);

// Fills the record with the WGS-84 values and both coefficient sets.
void InitWgs84Ellipsoid(Ellipsoid& ellipsoid);
// The sphere of radius 6378137 m (f = e = e2 = 0), as a catalogue may ask for.
void InitSphereEllipsoid(Ellipsoid& ellipsoid);

// The process-wide WGS-84 ellipsoid used when no chart set is open.
const Ellipsoid& DefaultEllipsoid();

// A longitude brought into [-180, 180): the truncating remainder by 360, then 360 subtracted from 180 or more and
// added below -180.
double NormalizeLongitude(double longitude);

}  // namespace Velkor
