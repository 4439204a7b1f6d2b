// The projection and ellipsoid the traffic code works with: the chart set's Mercator projection and rhumb-line
// ellipsoid, or the default WGS-84 ones while there is no chart set. The chart engine installs the sources of the
// chart set's projection and ellipsoid when it starts; until then, and after it removes them, the defaults serve.
#pragma once

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"

namespace Velkor {

// Gives the projection in force (a reference that stays valid until the source is replaced).
using ProjectionSource = const MercatorProjection& (*)();
// Gives the ellipsoid in force, likewise.
using EllipsoidSource = const Ellipsoid& (*)();

// Installs the source; nullptr restores the default projection.
void SetTrafficProjectionSource(ProjectionSource source);

// A copy of the projection in force.
MercatorProjection CurrentTrafficProjection();

// Installs the source; nullptr restores the default ellipsoid.
void SetTrafficEllipsoidSource(EllipsoidSource source);

// A copy of the ellipsoid in force.
Ellipsoid CurrentTrafficEllipsoid();

}  // namespace Velkor
