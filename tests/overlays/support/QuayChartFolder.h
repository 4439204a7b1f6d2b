// A chart folder for the docking-aid tests: one cell "QUAY" of 10 km around a world point, holding a straight quay (a
// shoreline construction; north-south unless given otherwise) and, if given, soundings; written under a temporary
// folder, made the working folder and loaded into the program's chart set.
#pragma once

#include <vector>

#include "base/GeometryTypes.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/ZncWriter.h"

namespace Velkor::TestSupport {

// Writes "data/QUAY.znc" and "data/cells.cat" under dir: the cell covers (cx, cy) ± 5000 m (Mercator metres) and
// holds a quay along x = quayX from cy - halfLength to cy + halfLength, and the soundings (point features of class
// 129). Then sets the working folder to dir and loads the catalogue. False when a file could not be written or the
// catalogue did not load. Undo with UnloadQuayChartFolder.
bool LoadQuayChartFolder(const TempDir& dir, double cx, double cy, double quayX, double halfLength,
                         const std::vector<Writers::ZncFeature>& soundings = {});

// The same with the quay along the straight line between two world points (Mercator metres).
bool LoadQuayLineChartFolder(const TempDir& dir, double cx, double cy, DoublePoint from, DoublePoint to,
                             const std::vector<Writers::ZncFeature>& soundings = {});

// Resets the chart set and clears the working folder.
void UnloadQuayChartFolder();

}  // namespace Velkor::TestSupport
