// Drawings and colours the program uses that the S-52 presentation library does not define. Each is a plain shape
// written in the library's own vector commands (so it is converted like every other drawing), added only when the
// source lacks a drawing of that name:
//
//   ACHARE90  anchor (ring, shank, stock and two flukes) in CHMGD, pivot at the shank's middle
//   BOYCAN60  can buoy: the drawing of BOYCAN01 under this name
//   DEFSYM01  default point symbol of data sources: a CHMGD circle of 1.5 mm radius around a dot
//   WAYPNT01  waypoint of a planned route: a PLRTE circle of 2 mm radius
//   WAYPNT11  the next waypoint: two PLRTE circles of 2 mm and 1 mm radius
//   EMAREMG1  small CHMGD chevron, the "V" between the dashes of restricted-area boundaries
//   EMACHAR1  small CHMGD anchor for anchorage boundaries
//   PLNRTE03  (line style) planned route: a solid PLRTE line, width 2, repeated every 10 mm
//
// The colour tokens DEP01-DEP04 are four further depth shades between the very-shallow and the deep-water colour:
// DEP0n lies n/5 of the way from DEPVS to DEPDW in each palette, interpolated in CIE x, y and L.
#pragma once

#include <string>
#include <vector>

#include "tools/s52import/DaiLibrary.h"

namespace Velkor {

// Appends the drawings above that the library lacks; the names appended are added to added.
void AddMissingDrawings(DaiLibrary& library, std::vector<std::string>& added);

// Appends DEP01-DEP04 to every table that lacks them (and has DEPVS and DEPDW).
void AddMissingDepthShades(DaiLibrary& library);

}  // namespace Velkor
