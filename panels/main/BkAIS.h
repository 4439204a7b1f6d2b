// The ship search block (kind 1 of the tool shelf), opened by the tool bar's "船舶": the title row "搜索船舶" with its
// close control, the search box (view 121) with the ship icon, the search field (view 120) and the "清除" button
// (view 123), and the result list (view 124). An empty field lists the search history (grey, with the clear row
// "清空历史搜索" last); typed text lists the targets whose names begin with it (white), and the online answer to the
// same query replaces the list when it arrives. A pick centres the chart on the ship, remembers it in the history
// and, once a locate tick finds the ship's position, opens her map-tips popup there.
//
// Reads and writes, each under its own lock and one at a time: the target search and the picked target (traffic/
// TrafficInterface.h, the target table's mutex), the "results changed" flag (app/ShellState.h, its mutex), the
// main chart view's transform (the view mutex), the AIS server client's state (the network manager's mutex). The
// search history is the settings record's (app/SettingsRecord.h), written to the settings store (KeyValueTable::
// Settings()) under "SearchHistory" on every change while the store is open.
//
// Told of changes: by the field's text-changed handler (typing), by the list's tick (online results) and by the
// search box's tick (the locate steps; the target table's ShipListChanges: ships that left the table together, after
// which the list is filled afresh; and, while a query stands, the count of changes of the table's name index: ships
// that came in, were renamed or left, after which the list takes the table's names again, at most once a second).
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/uiBlock.h"
#include "ui/uiGroup.h"
#include "ui/uiList.h"
#include "ui/uiPackPool.h"

namespace Velkor {
class Canvas;
class uiEditView;
class uiRootPack;
}  // namespace Velkor

namespace PPU {

// One row of the search list: a ship's MMSI and name (UTF-8).
struct SearchItem {
    int32_t mmsi = 0;
    std::string name;

    bool operator==(const SearchItem&) const = default;
};

}  // namespace PPU

namespace Velkor {

// The view ids of the block.
namespace ShipSearchId {
constexpr uiViewId kField = 120;
constexpr uiViewId kSearchBox = 121;
constexpr uiViewId kClearButton = 123;
constexpr uiViewId kResultList = 124;
}  // namespace ShipSearchId

// The texts of the block.
namespace ShipSearchText {
constexpr std::wstring_view kTitle = L"搜索船舶";
constexpr std::wstring_view kPlaceholder = L"请输入船名查询";
constexpr std::wstring_view kClear = L"清除";
constexpr std::wstring_view kClearHistory = L"清空历史搜索";
constexpr std::wstring_view kNoShips = L"还没有船呢";
constexpr std::string_view kLocating = "定位中...";
constexpr std::string_view kLocateFailed = "定位失败";
constexpr std::string_view kServiceNotRegistered = "船位服务未开启";
constexpr std::string_view kServiceStopped = "船位服务已暂停";
constexpr std::string_view kServiceNotConnected = "船位服务未连接";
}  // namespace ShipSearchText

// The MMSI of a result text: the value of its leading decimal digits, 0 when it starts with none; a value beyond
// the 32-bit range saturates at 2147483647 instead of wrapping.
int32_t LeadingMmsi(std::string_view text);

// The toast for a state of the AIS server client (0 disconnected, 1 connecting, 2 connected, 3 stopped, -1 not
// registered): empty for connected, "船位服务未开启" for -1, "船位服务已暂停" for 3, else "船位服务未连接".
std::string_view PositionServiceStateText(int32_t state);

// The readings tests script. Empty members read the program's own: the AIS server client's state from the network
// manager (-1 when the manager does not hold it) and CenterOnPickedTarget (traffic/TrafficInterface.h).
struct ShipSearchSources {
    std::function<int32_t()> positionServiceState;
    std::function<bool()> centerOnPickedTarget;
};
// Installs the sources; an empty struct restores the program's own.
void SetShipSearchSources(ShipSearchSources sources);
int32_t ReadPositionServiceState();

// Shows the position service toast of the client's state on the root pack; nothing for null.
void ReportPositionServiceState(uiRootPack* root);

// The settings store's copy of the search history: "SearchHistory" set to its JSON while the store is open.
void StoreSearchHistory();

}  // namespace Velkor

namespace UI {

class SearchList;

// What the result list shows: the history (history mode, with the clear row last) or the hits of the search.
class SearchModel : public Velkor::uiListModel {
public:
    explicit SearchModel(SearchList* owner) : list(owner) {}
    // Deletes the recycled rows and the clear row.
    ~SearchModel() override;

    // 0 without items; else the items, plus the clear row in history mode.
    unsigned Count() override;
    // Null beyond the count; the clear row for the last index in history mode; else a recycled or new row that
    // draws the item and picks it on a tap. Every row swallows double taps.
    Velkor::uiPack* ItemView(unsigned index) override;
    // Kept for reuse, except the clear row (which the model keeps anyway).
    void RecycleItemView(unsigned index, Velkor::uiPack* pack) override;
    // Rows are 8 layout units high.
    void ItemSize(unsigned index, float& width, float& height) override;

    // Leaves history mode and takes the items of the "MMSI;name" texts; texts that do not split into exactly two
    // parts at ";" are skipped.
    void SetResults(const std::vector<std::string>& texts);
    // History mode with a copy of the settings record's search history.
    void ShowHistory();

    // The row's paint: the background from 1 pixel below its top (pressed or plain), then the text.
    void DrawRow(Velkor::uiView* row, Velkor::Canvas* canvas, const std::wstring& text, Velkor::Color textColour);

    bool historyMode = true;
    std::vector<PPU::SearchItem> items;
    Velkor::uiPackPool recycled;
    // Created on first use and kept.
    Velkor::uiPack* clearRow = nullptr;
    std::function<void()> OnClearHistory;
    std::function<void(const PPU::SearchItem&)> OnSelect;
    SearchList* list;
};

class SearchList : public Velkor::uiList {
public:
    // Makes its model; the tick is the list's own followed by PollOnlineResults; the foreground draws the empty text.
    SearchList();
    // Gives the rows back, then deletes the model.
    ~SearchList() override;

    SearchModel& Model() { return *ownModel_; }

    // Takes the "results changed" flag; when it was set and the target search has a query, the search's hits
    // (local and online) replace the list.
    void PollOnlineResults();
    // "还没有船呢" centred in the list while the model has nothing to show.
    static void DrawEmpty(Velkor::uiList* list, Velkor::Canvas* canvas);

private:
    std::unique_ptr<SearchModel> ownModel_;
};

// The search box: the frame and ship icon, holding the field and the clear button.
class SearchEdit : public Velkor::uiGroup {
public:
    SearchEdit() = default;
    ~SearchEdit() override;

    // Creates the field and the clear button once (nothing when the field exists); the box must be in a pack.
    static void BuildEditor(SearchEdit* box);
    // The field's text-changed handler: Refill, and while live the position service's state said 2 s later.
    static void OnTextChanged(Velkor::uiEditView* field);
    // The list filled afresh from the field's text: the targets whose names begin with it, or the history while it
    // is empty; nothing without a field or list.
    static void Refill(SearchEdit* box);
    // The clear button's tap.
    static void TapClear(SearchEdit* box);

    static void Draw(Velkor::uiView* box, Velkor::Canvas* canvas);
    static void DrawField(Velkor::uiView* field, Velkor::Canvas* canvas);

    Velkor::uiEditView* field = nullptr;
    SearchList* list = nullptr;
    // The target table's name index's count of changes (TargetNameIndex::Changes) when the list last took the
    // table's names: read before the names, so that a change made meanwhile is taken at the next follow.
    uint64_t namesSeen = 0;
};

class BkAIS : public Velkor::uiBlock {
public:
    // Builds the views, wires the callbacks and lists the history.
    BkAIS();
    ~BkAIS() override;

    int BlockId() const override;
    // The host shelf's width; its frame's height (80 layout units without a host).
    float Width() const override;
    float Height() const override;

    // The select callback: centres on the ship, starts locating her and, outside history mode, remembers her.
    void Pick(const PPU::SearchItem& item);
    // The clear-history callback.
    void ClearHistory();
    // The title row's close: the close handler, out of the shelf, destroyed, the root pack repainted.
    void Close();
    // The search box's tick: at most once a second, centres on the picked ship and opens her popup once her
    // position is known, or gives up after the fourth attempt.
    void LocateTick();
    // Also on the search box's tick, before the locate: once ships have left the target table together since the
    // list was filled (the table handed over where playback is entered, begun anew or left, or the AIS service
    // switched off; the ships of a replayed day that the next listed day left behind), the list is filled afresh
    // from the field's text, so that it shows only ships of the side on screen.
    void RefillWhereShipsLeft();
    // Also on the search box's tick: while a query stands, once the target table's names have changed since the list
    // last took them (ships that came in, were renamed or left, one by one or at a switch), the list takes the hits
    // of the query again (the local ones from the table, and outside playback the online answer to the same query,
    // which is not asked again), at most once every kFollowIntervalMs: a pilot who keeps the search open finds a
    // ship as she comes in. The history (an empty field) does not follow the table.
    void FollowTableNames();

    // The shortest time between two follows of the table's names, tick milliseconds.
    static constexpr uint32_t kFollowIntervalMs = 1000;

    std::function<void()> closeHandler;
    bool firstTick = false;
    bool located = true;
    // The target table's ShipListChanges when the list was last filled from it.
    uint64_t shipListChanges = 0;
    // Tick milliseconds of the last follow of the table's names; none before the first.
    bool followed = false;
    uint32_t lastFollowTick = 0;
    SearchEdit* searchBox = nullptr;
    SearchList* list = nullptr;

    // Shared by every block of the process: tick milliseconds of the last completed locate run (0 before one), and
    // the attempts of the running locate. Tests reset them.
    static uint32_t lastLocateTick;
    static bool locateRunCompleted;
    static int32_t locateAttempts;
};

}  // namespace UI
