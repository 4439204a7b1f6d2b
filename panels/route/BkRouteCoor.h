// The waypoint table editor (kind 13) of the tool shelf: it edits the route held by the chart edit state
// (app/ChartEditState.h: the points, their selection, the waypoint data, the step, the name). A title row
// "坐标编辑" with its close button; the buttons "添加" (the next chart taps append waypoints), "插入" (the next tap
// inserts one before the selected waypoint) and "删除" (the selected waypoints); the waypoint list; the fields
// "TG" (name), "LAT", "LON", "XTD" (cross-track limit) and "限速" (speed limit) of the waypoint shown; and "修改",
// which writes the fields back into the selected waypoint. Every change is saved to the local route store at once
// (SaveEditedRoute); a save that fails shows "保存失败" and changes nothing. Closing puts the route list back.
//
// Typed texts are read as the coordinate entry does (panels/route/CoordinateEntry.h). A field whose text is refused
// (an unreadable or impossible coordinate, a limit that is not a number) is framed red until it is edited again,
// and a toast names what was wrong; nothing is saved.
//
// While the editor exists the range tools ignore chart taps (the edit state's pickingEnabled is off) and the route
// layer labels every leg (RouteEditorOpen); its destructor turns both back and clears the edit state.
//
// The block may be removed from its shelf by its own close handler; it is then destroyed only once that handler has
// returned.
//
// UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Color.h"
#include "base/GeometryTypes.h"
#include "panels/route/CoordinateEditorViews.h"
#include "ui/uiBlock.h"

namespace Velkor {
class Canvas;
class uiEditView;
class uiRootPack;
class uiShelf;
class uiView;

// Writes the points (Mercator metres, as centimetre pairs) and the waypoint data of the named route to the local
// route store: true when written.
bool SaveEditedRoute(const std::string& name, const std::vector<DoublePoint>& points, const nlohmann::json& data);
}  // namespace Velkor

namespace UI {

class CCoordList;
class FormTitle;
class TextView;

class BkRouteCoor : public CoordinateEditorBlock {
public:
    static constexpr int kKind = 13;
    static constexpr int kRouteListKind = 12;
    static constexpr Velkor::uiViewId kAppendId = 1;
    static constexpr Velkor::uiViewId kInsertId = 2;
    static constexpr Velkor::uiViewId kDeleteId = 3;
    static constexpr Velkor::uiViewId kListId = 4;
    static constexpr Velkor::uiViewId kLatFieldId = 5;
    static constexpr Velkor::uiViewId kLonFieldId = 6;
    static constexpr Velkor::uiViewId kLatLabelId = 7;
    static constexpr Velkor::uiViewId kLonLabelId = 8;
    static constexpr Velkor::uiViewId kModifyId = 9;
    static constexpr Velkor::uiViewId kTgFieldId = 11;
    static constexpr Velkor::uiViewId kXtdFieldId = 12;
    static constexpr Velkor::uiViewId kSpeedFieldId = 13;
    static constexpr Velkor::uiViewId kTgLabelId = 14;
    static constexpr Velkor::uiViewId kXtdLabelId = 15;
    static constexpr Velkor::uiViewId kSpeedLabelId = 16;
    // Layout units (the most height is CoordinateEditorBlock::kMaxUnits): a row, and the form rows above the bottom.
    static constexpr float kRowUnits = 6.0f;
    static constexpr float kFormUnits = 34.0f;
    // Fixed colours (they do not follow the display mode).
    static constexpr Velkor::Color kBackground{0xE83B494Bu};
    static constexpr Velkor::Color kButtonText{0xE8FFFFFFu};
    static constexpr Velkor::Color kButtonFace{0xE8774950u};
    static constexpr Velkor::Color kButtonPressed1{0xC8E8A200u};
    static constexpr Velkor::Color kButtonPressed2{0xC8E87800u};
    static constexpr Velkor::Color kLabelText{0xC8C8C8C8u};
    static constexpr Velkor::Color kFieldFace{0xFF505050u};
    static constexpr Velkor::Color kFieldText{0xE8FFFFFFu};
    static constexpr Velkor::Color kFieldFrame{0xE8FFFFFFu};
    static constexpr Velkor::Color kRefusedFrame{0xFF0000E6u};

    // Range tools off, leg labels on; the views with their handlers; the fields empty.
    BkRouteCoor();
    // Range tools on, leg labels off, the edit state cleared; then the views go with the pack.
    ~BkRouteCoor() override;

    int BlockId() const override { return kKind; }

    // Shows the waypoint (an index of the edited points) in the fields: LON, LAT, TG, 限速, XTD; the limits with one
    // decimal (0 when absent), the name empty when absent or not a text. The waypoint becomes the current point.
    void SelectWaypoint(int index);
    // A waypoint tapped in the list (the list has set the selection): points are selected and moved again, the
    // waypoint is shown and the chart centred on it.
    void OnWaypointTapped(int index);
    // "添加": the next chart taps append waypoints.
    void StartAppend();
    // "插入": with exactly one waypoint selected, the next chart tap inserts one before it.
    void StartInsert();
    // "删除": the selected waypoints.
    void DeleteWaypoints();
    // "修改": the fields into the one selected waypoint.
    void ModifyWaypoint();
    // The close button: the edit state cleared, the route list back at the editor's place (one route list), the
    // chart zoomed to the current own route (or "还没有选择航线"), the editor gone.
    void BackToRouteList();
    // Reloads the waypoint list after the points changed (its anchor row forgotten).
    void ReloadWaypoints();

    static void DrawBackground(Velkor::uiView* content, Velkor::Canvas* canvas);
    // The field's native font from its height, its frame (red while refused, white while the edit window is
    // elsewhere, none while it stands over the field) and its text; no placeholder.
    void DrawField(Velkor::uiEditView* field, Velkor::Canvas* canvas);

    CCoordList* WaypointList = nullptr;
    Velkor::uiEditView* LatField = nullptr;
    Velkor::uiEditView* LonField = nullptr;
    Velkor::uiEditView* TgField = nullptr;
    Velkor::uiEditView* XtdField = nullptr;
    Velkor::uiEditView* SpeedField = nullptr;
    FormTitle* titleRow = nullptr;

private:
    class HandlerScope {
    public:
        explicit HandlerScope(BkRouteCoor* block);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        BkRouteCoor* block_;
    };

    // Frames the field red and names the refusal.
    void AfterSave();

    int handlerDepth_ = 0;
    bool retired_ = false;
};

// The waypoint editor of the root pack's tool shelf, for a tap or a drag on the edited route: the editor there, or a
// new one at the shelf's end; the shelf scrolled to it; the waypoint at the index shown and the list reloaded. False
// (nothing done) without a tool shelf.
bool OpenWaypointEditor(Velkor::uiRootPack& root, int index);

}  // namespace UI
