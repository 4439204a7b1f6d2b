// What the panels do with the tool shelf (view 119), the shelf beside the tool bar that holds the working block the
// tool bar or a chart editor opened: emptying it, taking out one block by kind, and moving the history playback
// form (view 1019) back beside the tool bar once a block opened from the tool bar is closed.
//
// UI thread only.
#pragma once

namespace Velkor {

class uiRootPack;
class uiShelf;

// Takes every block out of the shelf's model, from the last to the first, and destroys each (any shelf: the
// information shelf is emptied so too before its default layout). The shelf is not reloaded; the caller reloads it
// once it has put in what it wants. Nothing for null.
void ClearToolShelf(uiShelf* shelf);
// When the shelf holds a block of the kind (the first one): the chart edit's points are cleared, the block is taken
// out, the shelf reloaded and the block destroyed. Nothing without such a block.
void RemoveShelfBlock(uiShelf* shelf, int kind);
// The tool shelf of the root pack, or null when it has none.
uiShelf* FindToolShelf(uiRootPack* root);
// Ends the bearing-line and range-marker edits of the chart edit state (the edit cleared when one was on); the
// points of an edited mark or route stay.
void EndChartToolEdit();

}  // namespace Velkor
