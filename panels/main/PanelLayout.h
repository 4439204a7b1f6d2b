// The panel layout: which information blocks the information shelf shows, in which order, and which of them the
// user dragged off, kept in the settings store under "PannelSetting" as a small JSON document:
//
//   {"panels":[{"panel":0,"visible":true},...],"version":"1.4"}
//
// "panels" lists panel numbers (0 connection, 1 sailing, 2 route, 3 speed, 4 own ship, 6 tide, 7 cursor; a panel
// number is the block's kind) in shelf order; a hidden entry keeps its place without a block. Only version "1.4" is
// read. Documents are written compactly with the keys in ascending order.
//
// A document that cannot be read gives the default layout on an emptied shelf (so no block shows twice), and the
// default document is stored again. A document the program never writes (no "version", or "panels" not an array)
// is rewritten by a save or a hide as a "1.4" document whose "panels" follow the shelf.
//
// The blocks come from the makers in the panels' hooks (app/AppCoreHooks.h); a panel number without a maker
// creates nothing. The store may be null or closed: then nothing is read or written.
//
// UI thread only; the store is used synchronously.
#pragma once

#include <string_view>

namespace Velkor {

class KeyValueTable;
class uiShelf;

// The settings key of the document.
constexpr std::string_view kPanelLayoutKey = "PannelSetting";
// The document of the default layout, as stored.
constexpr std::string_view kDefaultPanelLayout =
    R"({"panels":[{"panel":0,"visible":true},{"panel":1,"visible":true},{"panel":2,"visible":true},)"
    R"({"panel":3,"visible":true},{"panel":4,"visible":true},{"panel":6,"visible":true},)"
    R"({"panel":7,"visible":true}],"version":"1.4"})";

// Creates the block of the panel number and appends it to the shelf's model; false when nothing was created (5, a
// number without a block, a maker that is not set or gives none).
bool CreateInfoBlock(uiShelf* shelf, long long panel);
// Fills the shelf from the stored document; the default layout when there is none or it cannot be read.
void LoadPanelLayout(uiShelf* shelf, KeyValueTable* store);
// Empties the shelf, appends the seven default blocks and stores the default document.
void ApplyDefaultPanelLayout(uiShelf* shelf, KeyValueTable* store);
// After the user moved a block within the shelf: stores the shelf's new order, keeping each hidden entry before the
// entry it stood before. Nothing without a stored document; a document that cannot be read is left as it is.
void SavePanelOrder(uiShelf* shelf, KeyValueTable* store);
// After the user dragged the block of the panel number off the shelf (the block is gone already): stores the panel
// hidden in its place. Nothing without a stored document; a document that cannot be read is left as it is.
void HidePanelInLayout(long long panel, uiShelf* shelf, KeyValueTable* store);

}  // namespace Velkor
