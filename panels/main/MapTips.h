// The map-tips popup: the small popup the main window opens over the chart beside a picked AIS target (a tap on
// her, a meeting entry, a ship-search result) or a held chart point. A title bar with the target's name (the name of
// her record, which every paint takes again; while the record has none, the name the table's name index knows her by;
// her MMSI while neither has one; "目标点" for a point) and pin, collapse and close buttons, the target
// card (UI::ItemView, view 11) under it, and for a target one entry view per pilotage plan the plan push holds for
// her (UI::PilotView), stacked under the popup in the root pack so that they follow it when it is dragged.
//
// The popups live as children of the root group of the main window's root pack, recognised by a non-zero tag
// (overlays/MapTipsPopup.h, which the map-tips layer reads). The host (MapTipsHost.h) makes them and reuses the
// first one that is not pinned; the close button only hides a popup, which is never destroyed while the program
// runs.
//
// Popups and plan entries take their view ids from one counter in a range of their own (NextTipsId), far above the
// fixed ids of the panels, the shelves' arrange overlays, the popup masks and the toast: an id never equals one of
// those, so a popup never stands for a panel and closing a form never takes a popup with it.
//
// UI thread only. The popup takes one lock at a time: the view mutex (viewport and transform), the target table's
// (names and the picked target, through the traffic functions), the own ship's (the follow anchor) and the plan
// mutex (only while the plan list is copied; the entries are built from the copy).
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "overlays/MapTipsPopup.h"
#include "ui/uiForm.h"

namespace Velkor {
class uiPack;
}

namespace UI {

class ItemView;
class PilotView;

// The range of the popups' and plan entries' view ids: from kFirstTipsId up to INT_MAX − 1.
constexpr Velkor::uiViewId kFirstTipsId = 0x40000000;
// The next id of the range that the pack does not hold (the counter wraps within the range); null pack: the next.
Velkor::uiViewId NextTipsId(const Velkor::uiPack* pack);

// The popup's child views (in its own pack) and the card's rows that a mode change removes.
namespace MapTipsViewId {
constexpr Velkor::uiViewId kCard = 11;
constexpr Velkor::uiViewId kClose = 118;
constexpr Velkor::uiViewId kPin = 144;
constexpr Velkor::uiViewId kCollapse = 145;
constexpr Velkor::uiViewId kTitleBar = 146;
constexpr Velkor::uiViewId kCardRows[] = {500, 600, 700};
}  // namespace MapTipsViewId

// Sizes in layout units (millimetres on the screen).
namespace MapTipsSize {
constexpr float kTargetWidth = 52.8f;
constexpr float kTargetHeight = 30.0f;
constexpr float kPointWidth = 40.0f;
constexpr float kPointHeight = 22.0f;
constexpr float kTitleHeight = 5.5f;
constexpr float kButton = 5.5f;
// Right of the pick; left of the information shelf with the popup's width and this gap.
constexpr float kRightOfPick = 5.0f;
constexpr float kShelfGap = 5.0f;
// Above the pick; below the window's top when that would leave it.
constexpr float kTargetAbovePick = 35.0f;
constexpr float kPointAbovePick = 27.0f;
constexpr float kEntryGap = 0.3f;
constexpr float kEntryHeight = 15.0f;
constexpr float kTitleFont = 2.9f;
constexpr float kTitleInset = 1.5f;
}  // namespace MapTipsSize

// The colours of the popup and its entries (the background and the title band by day: they darken with the display
// mode, ModeChrome in ui/DisplayModePalette.h).
constexpr uint32_t kMapTipsBackground = 0xE83B494B;
constexpr uint32_t kMapTipsTitleBand = 0xD0382030;
constexpr uint32_t kMapTipsButtonPressed = 0x800000FF;

// What the popup asks of the traffic and the network; the real functions unless a test replaces them.
struct MapTipsServices {
    // The target's name in the system code page (GBK); empty when the table does not hold her.
    std::function<std::string(uint32_t mmsi)> targetName;
    // A name the target table's name index holds for the MMSI (the name the ship search lists her by), in the same
    // code page; empty for none. The index outlives the records: emptying the table (the end of a history playback)
    // keeps it, so a ship whose record has come back without a name is still known by it.
    std::function<std::string(uint32_t mmsi)> indexedName;
    // Starts the ship database and online search for the MMSI.
    std::function<void(uint32_t mmsi)> startShipSearch;
    // Picks and centres on the target; centres on the picked target (false when that fails); the picked target's
    // MMSI (kNoPickedMmsi for none).
    std::function<bool(uint32_t mmsi)> centerOnTarget;
    std::function<bool()> centerOnPickedTarget;
};
MapTipsServices& CurrentMapTipsServices();
// Puts the real functions back.
void ResetMapTipsServices();

class MapTips : public Velkor::uiForm, public Velkor::MapTipsPopup {
public:
    // A fresh id from the range that the host pack (the root pack it will join) does not hold, the tag set to it, no
    // target, empty title, nothing pinned or collapsed, centring done; the background paint and the dragging flag
    // installed.
    explicit MapTips(const Velkor::uiPack* host = nullptr);
    ~MapTips() override;

    Velkor::uiView* PopupView() override { return this; }

    // The title bar, the close, pin and collapse buttons with their handlers; the title bar ends at the collapse
    // button in target mode, at the pin in point mode.
    void BuildContent(bool forTarget);
    // Places the popup beside the screen point (pixels) and fills it for the target, or for the chart point there;
    // a change of mode opens it expanded at the new mode's size.
    void ShowTargetAt(double x, double y, int32_t mmsi);
    void ShowPointAt(double x, double y);
    // Removes from the root pack every entry of the entry map that is still there, then empties the map.
    void ClearEntries();
    // Shows the collapse button in front, or takes it out of the layout; lays the popup's pack out.
    void ShowCollapseButton(bool shown);
    // One entry per plan of the ship, stacked under the popup; an entry already showing the same plan (MMSI and
    // plan time) in the root pack, also one of another popup, takes the plan again instead. Nothing without a host
    // pack.
    void ShowPlanEntries(int32_t mmsi);
    // Collapses to the title bar or expands again.
    void ToggleCollapsed();

    // The card inside the popup (view 11 of its pack), owned by the pack; null before the host adds it.
    ItemView* card = nullptr;
    std::wstring title;
    uint8_t pinned = 0;
    uint8_t collapsed = 0;
    uint8_t centringDone = 1;
    // The entries this popup made, by view id.
    std::unordered_map<Velkor::uiViewId, PilotView*> entries;

    // Tick milliseconds of the popups' last centring retry, shared by all popups.
    static uint64_t lastCentringTick;

private:
    // Lays out the host pack (and with it the popup's pack) or, without one, the popup's pack alone.
    void LayOutPopup();
    // The popup's left edge for a pick at x, keeping it clear of the information shelf, pixels.
    float LeftOfPick(double x, float widthMm, float shelfStepMm) const;
    void DrawTitle(Velkor::uiView* bar, Velkor::Canvas* canvas);
    void TapTitle();
    void TickTitle();
    // The popup's height for its mode while expanded, layout units.
    float ExpandedHeight() const;
};

}  // namespace UI
