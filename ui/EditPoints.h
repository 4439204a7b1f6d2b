// The points being edited on the chart (Mercator metres) and the set of selected point indices, as the toolkit's
// coordinate list reads them. The application core owns both, as part of its chart edit state, and installs them at
// start-up; until then, and in tests that install their own, the toolkit answers with an empty pair of its own.
//
// The projection the coordinate list turns the points into positions with is the open chart set's: the application
// core installs a source of it; without one, or while it gives none, the default projection serves.
//
// UI thread only.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

struct MercatorProjection;

// The points in use.
std::vector<DoublePoint>& EditPoints();
// The selected indices of those points.
std::set<int>& EditPointSelection();
// Installs the owner's points and selection (not owned; they must outlive their use); null for either restores the
// toolkit's own empty pair.
void InstallEditPoints(std::vector<DoublePoint>* points, std::set<int>* selection);

// The projection of the open chart set, or null when none is open.
using ProjectionSource = std::function<const MercatorProjection*()>;
// Installs the source (an empty one removes it).
void InstallEditPointProjection(ProjectionSource source);
// The installed source's projection, or the default projection.
const MercatorProjection& EditPointProjection();

}  // namespace Velkor
