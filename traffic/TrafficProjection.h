// The projection the traffic code projects positions with: the chart set's Mercator projection, or the default
// WGS-84 one while there is no chart set. The chart engine installs the source of the chart set's projection when
// it starts; until then, and after it removes it, the default serves.
#pragma once

#include "base/MercatorProjection.h"

namespace Velkor {

// Gives the projection in force (a reference that stays valid until the source is replaced).
using ProjectionSource = const MercatorProjection& (*)();

// Installs the source; nullptr restores the default projection.
void SetTrafficProjectionSource(ProjectionSource source);

// A copy of the projection in force.
MercatorProjection CurrentTrafficProjection();

}  // namespace Velkor
