// Range and bearing from the own ship to a chart point: the measure point of the main window, refreshed by the
// traffic monitor.
#pragma once

#include "traffic/NavigationGeometry.h"

namespace Velkor {

// How old the own fix may be for a measure point, seconds (a fix this old or older does not count).
constexpr int64_t kMeasureFixMaxAge = 30;

// Works out range, course, relative bearing and time to go from the own ship to the world point (x, y in Mercator
// metres) and stores them with the point in `point`, which must be the own-ship state's measure point: it is read
// and written under the own-ship mutex, taken three times at most and never held during the computation. False,
// with the point marked invalid (its old values kept), for a point outside the world or when the own ship has no
// valid fix younger than 30 s ("now" being the playback clock during a playback). The caller holds neither the
// own-ship nor the target-table mutex. Without a course over ground the time to go is none (INT_MAX).
bool ComputeOwnShipToPoint(MeasurePoint& point, double x, double y);

}  // namespace Velkor
