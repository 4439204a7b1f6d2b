/*
 * Turns the stored JSON document into shelf blocks and writes the shelf's changes back into it.
 * Loading checks the version, then creates a block for each visible entry; saving an order or
 * hiding a panel reads the stored document again, rebuilds its "panels" and stores the whole. The
 * helpers throw LayoutError for content of the wrong type: loading answers with the default
 * layout, while the two saving paths drop their change. Store is the last step of each path, so a
 * throw leaves the old document in place.
 */
#include "panels/main/PanelLayout.h"

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/AppCoreHooks.h"
#include "base/KeyValueTable.h"
#include "panels/main/ToolShelfOperations.h"
#include "ui/uiShelf.h"

namespace Velkor {

namespace {

using nlohmann::json;

constexpr std::string_view kVersion = "1.4";
// The default blocks, in shelf order.
constexpr int kDefaultPanels[] = {0, 1, 2, 3, 4, 6, 7};

// A document that cannot be read.
struct LayoutError {};

bool StoreOpen(const KeyValueTable* store)
{
    return store != nullptr && store->IsOpen();
}

std::string StoredText(const KeyValueTable* store)
{
    // A null or closed store reads as empty text, just like a missing document, so loading falls
    // back on the default and the saving paths return early.
    return StoreOpen(store) ? store->Get(kPanelLayoutKey) : std::string();
}

void Store(KeyValueTable* store, const json& document)
{
    if (StoreOpen(store)) {
        store->Set(kPanelLayoutKey, document.dump());
    }
}

// The panel number of an entry, or false for an entry without an integer "panel".
bool EntryPanel(const json& entry, long long& panel)
{
    if (!entry.is_object()) {
        return false;
    }
    const auto found = entry.find("panel");
    // The type is tested before get, because the callers catch LayoutError only and a type error
    // from the JSON library would pass them by.
    if (found == entry.end() || !found->is_number_integer()) {
        return false;
    }
    panel = found->get<long long>();
    return true;
}

// The "visible" of an entry; a missing or non-boolean one cannot be read.
bool EntryVisible(const json& entry)
{
    // Unlike EntryPanel, which lets the caller skip an entry, this gives up the whole document.
    const auto found = entry.find("visible");
    if (found == entry.end() || !found->is_boolean()) {
        throw LayoutError{};
    }
    return found->get<bool>();
}

// The stored "version", "1.4" when absent; a non-string one cannot be read.
std::string DocumentVersion(const json& document)
{
    const auto found = document.find("version");
    if (found == document.end()) {
        return std::string(kVersion);
    }
    if (!found->is_string()) {
        throw LayoutError{};
    }
    return found->get<std::string>();
}

json Entry(long long panel, bool visible)
{
    return json{{"panel", panel}, {"visible", visible}};
}

// An entry for every block of the shelf, shown, in shelf order.
json ShelfEntries(uiShelf* shelf)
{
    json panels = json::array();
    for (const uiBlock* block : shelf->Model().blocks) {
        // The placeholder can stand in the model's block list but is no panel, so it gets no
        // entry.
        if (block != shelf->placeholder) {
            panels.push_back(Entry(block->BlockId(), true));
        }
    }
    return panels;
}

json Document(const std::string& version, json panels)
{
    return json{{"panels", std::move(panels)}, {"version", version}};
}

json ParseStored(const std::string& text)
{
    // With exceptions switched off, parse reports bad text as a discarded value, which is turned
    // into LayoutError here together with any document that is not an object.
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        throw LayoutError{};
    }
    return document;
}

// The stored entries in the shelf's order: for each block its entry, preceded by the hidden entries met before it
// that have not been placed yet.
json ReorderedEntries(const json& stored, uiShelf* shelf)
{
    json panels = json::array();
    // Remembers the hidden panels already written, because the scan below starts again from the
    // first stored entry for each block. Example: stored 0, 1 (hidden), 2, 3 and shelf order 0, 3,
    // 2. Block 0 matches at once; block 3 passes 1, which is written, then 3; block 2 passes 1
    // again, which the set refuses, then 2. The result is 0, 1 (hidden), 3, 2.
    std::set<long long> placedHidden;
    for (const uiBlock* block : shelf->Model().blocks) {
        if (block == shelf->placeholder) {
            continue;
        }
        for (const json& entry : stored) {
            long long panel = 0;
            if (!EntryPanel(entry, panel)) {
                continue;
            }
            if (panel == block->BlockId()) {
                panels.push_back(entry);
                break;
            }
            if (!EntryVisible(entry) && placedHidden.insert(panel).second) {
                panels.push_back(entry);
            }
        }
    }
    return panels;
}

}  // namespace

bool CreateInfoBlock(uiShelf* shelf, long long panel)
{
    // Panel 5 has no block.
    if (shelf == nullptr || panel < 0 || panel >= PanelHooks::kInfoBlockSlots || panel == 5) {
        return false;
    }
    // The range check above must come first, since the panel number indexes the maker table
    // directly.
    const auto& maker = CurrentAppCoreHooks().panels.infoBlockMakers[panel];
    uiBlock* block = maker ? maker() : nullptr;
    if (block == nullptr) {
        return false;
    }
    // The model takes the block only when AddBlock succeeds; otherwise it is still owned here and
    // must be deleted.
    if (!shelf->Model().AddBlock(block)) {
        delete block;
        return false;
    }
    return true;
}

void ApplyDefaultPanelLayout(uiShelf* shelf, KeyValueTable* store)
{
    if (shelf != nullptr) {
        // Clearing first matters when loading failed halfway: blocks created from the entries
        // before the bad one are still on the shelf.
        ClearToolShelf(shelf);
        for (const int panel : kDefaultPanels) {
            CreateInfoBlock(shelf, panel);
        }
        shelf->ReloadData();
    }
    // Built from the default list and not from the shelf, so a panel whose maker gave no block is
    // stored as visible all the same.
    json panels = json::array();
    for (const int panel : kDefaultPanels) {
        panels.push_back(Entry(panel, true));
    }
    Store(store, Document(std::string(kVersion), std::move(panels)));
}

void LoadPanelLayout(uiShelf* shelf, KeyValueTable* store)
{
    if (shelf == nullptr) {
        return;
    }
    const std::string text = StoredText(store);
    if (text.empty()) {
        ApplyDefaultPanelLayout(shelf, store);
        return;
    }
    try {
        const json document = ParseStored(text);
        const auto version = document.find("version");
        if (version == document.end()) {
            ApplyDefaultPanelLayout(shelf, store);
            return;
        }
        if (!version->is_string()) {
            throw LayoutError{};
        }
        // The comparison is exact, so any other version string, older or newer, is replaced by the
        // default document.
        if (version->get<std::string>() != kVersion) {
            ApplyDefaultPanelLayout(shelf, store);
            return;
        }
        const auto panels = document.find("panels");
        // A "1.4" document without a "panels" array creates no blocks and is not replaced by the
        // default.
        if (panels != document.end() && panels->is_array()) {
            for (const json& entry : *panels) {
                long long panel = 0;
                // An entry without "panel" is skipped, but one whose "panel" is not an integer
                // makes the whole document unreadable.
                if (entry.is_object() && entry.contains("panel")) {
                    if (!EntryPanel(entry, panel)) {
                        throw LayoutError{};
                    }
                    if (EntryVisible(entry)) {
                        // A false result is ignored, so a number without a block, such as 5, does
                        // not stop the entries after it.
                        CreateInfoBlock(shelf, panel);
                    }
                }
            }
        }
        shelf->ReloadData();
    } catch (const LayoutError&) {
        ApplyDefaultPanelLayout(shelf, store);
    }
}

void SavePanelOrder(uiShelf* shelf, KeyValueTable* store)
{
    if (shelf == nullptr) {
        return;
    }
    const std::string text = StoredText(store);
    if (text.empty()) {
        return;
    }
    try {
        const json document = ParseStored(text);
        const bool written = document.contains("version");
        const std::string version = DocumentVersion(document);
        const auto stored = document.find("panels");
        const bool listed = stored != document.end() && stored->is_array();
        json panels = written && listed ? ReorderedEntries(*stored, shelf) : ShelfEntries(shelf);
        // A reordered list keeps the version it was stored with, so a document of another version
        // is not passed off as "1.4"; only a list rebuilt from the shelf gets the current version.
        Store(store, Document(written && listed ? version : std::string(kVersion), std::move(panels)));
    } catch (const LayoutError&) {
    }
}

void HidePanelInLayout(long long panel, uiShelf* shelf, KeyValueTable* store)
{
    const std::string text = StoredText(store);
    if (text.empty()) {
        return;
    }
    try {
        const json document = ParseStored(text);
        const bool written = document.contains("version");
        const std::string version = DocumentVersion(document);
        const auto stored = document.find("panels");
        if (written && stored != document.end() && stored->is_array()) {
            json panels = json::array();
            for (const json& entry : *stored) {
                long long number = 0;
                // Entries that do not match, including ones without a readable number, are copied
                // unchanged, so the order stays. Hiding 2 in 0, 1, 2, 3 rewrites just the third
                // entry with "visible" false.
                if (EntryPanel(entry, number) && number == panel) {
                    json hidden = entry;
                    hidden["panel"] = number;
                    hidden["visible"] = false;
                    panels.push_back(std::move(hidden));
                } else {
                    panels.push_back(entry);
                }
            }
            Store(store, Document(version, std::move(panels)));
            return;
        }
        // A document the program never wrote: the shelf as it is now, and the panel hidden after it.
        json panels = shelf != nullptr ? ShelfEntries(shelf) : json::array();
        // The dragged block has already left the shelf, so the list built above does not hold it
        // and this adds its single entry.
        panels.push_back(Entry(panel, false));
        Store(store, Document(std::string(kVersion), std::move(panels)));
    } catch (const LayoutError&) {
    }
}

}  // namespace Velkor
