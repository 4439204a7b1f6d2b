// The overlays' part of the scripted sessions' test keys (only while HELMWARD_TEST_KEYS is "1": the main window hands
// them the key through the overlay hooks), so that a screenshot shows every layer busy without depending on where
// clicks land. Each key does what a panel or a click would do:
//   'P' a CPA request with both constructions for the target nearest the own ship, which also picks it (as the
//       target card does);
//   'U' three ruler points at fixed places of the main view (a fifth, a third and a half of its width);
//   'E' a line edit: two placed points, the pointer as the third, snapped on the target nearest the own ship;
//   'B' the first bearing line and the first range marker selected for editing;
//   'S' the first two user marks published as the plot list's selection;
//   'T' the map tips popup of the picked target, beside it.
// UI thread.
#pragma once

namespace Velkor {

// Runs the key's action; false for any other key, and for a key whose stores hold nothing to act on.
bool RunOverlayTestKey(unsigned key);

}  // namespace Velkor
