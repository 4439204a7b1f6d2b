// The tide block (panel 6 of the information shelf, kind 6, 64 layout units): the title "潮汐图", a strip of station
// names, one name per page, and under it the tide dial of the station whose name is shown (BkTideChart.h). A tap on
// the strip steps to the next station (the last one back to the first) with a half-second scroll; a drag pages
// through the names; every scroll step shows the station of the first visible name.
//
// The day's tide comes from the tide task of the network services as the service's JSON text (net/TideConfig.h,
// net/TideStations.h). The block is the tide listener while it lives: its constructor takes the listener slot
// (replacing any other block's), its destructor clears the slot while it still holds this block's listener. The
// listener runs on the task's worker thread and only hands the text over: it leaves it in the block's hand-over
// box, shared between the listener and the block, and the block applies it on the UI thread at the next timer step
// of its root pack (the tick of the block's root group). Texts that arrive between two steps end as the last of them
// would: the latest text that is not empty is applied (an empty text changes no record). A block destroyed before
// then is never reached: the slot is cleared first, and the box outlives whatever listener call is still running.
//
// A new block asks the task manager it is given for the day's tide at once (the task answers from the day's cache
// in the settings store without a request), unless a tide task already waits or runs; so a block rebuilt by a panel
// toggle shows the day's tide again without waiting for the next start.
//
// UI thread only, except the listener.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/TideStations.h"
#include "panels/main/InfoBlock.h"

namespace Velkor {
class TaskManager;
class uiTextList;
}  // namespace Velkor

namespace UI {

class BkTideChart;

constexpr Velkor::uiViewId kTideTitleView = 1;
constexpr Velkor::uiViewId kTideStationListView = 10;
constexpr Velkor::uiViewId kTideDialView = 3;
// The strip's text when no station is known.
constexpr const char* kNoTideStation = "---";
// The seconds a tap's scroll to the next station takes.
constexpr float kTideStationScrollSeconds = 0.5f;

class BkTide : public InfoBlock {
public:
    // Builds the title, the station strip and the dial with their handlers, becomes the tide listener and shows an
    // empty record; with a task manager, then asks it for the day's tide (StartTideFetch) unless a tide task waits or
    // runs.
    explicit BkTide(Velkor::TaskManager* tasks = nullptr);
    // Clears the listener slot (when it is still this block's), then lets the records and views go.
    ~BkTide() override;

    // The day's tide text on the UI thread: a text that is not empty replaces the records with those it holds (a
    // malformed text keeps those read before the fault); the strip lists the records' names ("---" for none) from
    // its first item, whose station is shown.
    void OnTideData(const std::string& text);
    // Shows the station of the strip's item at the index in the dial; a name without a record shows an empty one.
    // Nothing without the strip or with an empty name list.
    void ShowStation(unsigned index);
    // Applies what the listener handed over since the last step; false when nothing came.
    bool ApplyHandedOverTideData();

    // The title's paint: panel background, "潮汐图" in the palette's caption colour, 0.6 of the view's height.
    static void DrawTitle(Velkor::uiView* view, Velkor::Canvas* canvas);

    Velkor::uiTextList* StationList() const { return stationList_; }
    BkTideChart* Chart() const { return chart_; }
    const std::vector<PPU::TideStation>& Stations() const { return stations_; }

    // The hand-over box between the listener and the block (defined with the block).
    struct HandOver;

private:
    // The strip's tap: the next station by a half-second scroll; ignored while a pointer is down or a scroll runs.
    void StepToNextStation();

    Velkor::uiTextList* stationList_ = nullptr;
    BkTideChart* chart_ = nullptr;
    std::vector<PPU::TideStation> stations_;
    std::shared_ptr<HandOver> handOver_;
};

}  // namespace UI
