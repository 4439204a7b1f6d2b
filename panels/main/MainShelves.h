// The two shelves of the main screen. The information shelf (view 111) stands under the title bar and as wide as
// it, down to 0.5 layout units above the chart tools panel, over a faint panel-coloured fill; the user lifts its
// blocks with a long press to put them in another order (the order is stored) or drags them off (the block closes
// and the panel is stored hidden). The tool shelf (view 119) stands beside the tool bar, 60 layout units wide and as
// high as the screen, and holds the working block the tool bar or a chart editor opened; a block dragged off it
// closes.
//
// UI thread only.
#pragma once

namespace Velkor {

class KeyValueTable;
class uiRootPack;

// Builds the information shelf with its blocks from the stored panel layout, and adds it to the root group. The
// title bar and the chart tools panel must be there already. The store may be null or closed; it must outlive the
// shelf.
void BuildInformationShelf(uiRootPack& root, KeyValueTable* store);
// Builds the tool shelf and adds it to the root group; the tool bar must be there already.
void BuildToolShelf(uiRootPack& root);

}  // namespace Velkor
