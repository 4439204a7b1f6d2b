// The coordinate editor of a user mark (kind 14) in the tool shelf: it edits the points of the mark held by the
// chart edit state (app/ChartEditState.h: the points in the mark's order, their selection, the tap mode, the
// geometry, the mark's id). A title row "坐标编辑" with its close button; "添加" (the next chart taps append points;
// for a circle the tap after the centre sets the radius), "插入" (the next tap inserts a point before the one
// selected) and "删除" (the selected points); the point list; the fields "LAT" and "LON" of the point shown, and
// "修改", which moves the one selected point to the typed position. Every change is saved to the installed user-mark
// store at once; a save that fails shows "保存失败" and leaves the points as they were.
//
// Typed coordinates are read as the waypoint editor reads them (panels/route/CoordinateEntry.h): a text refused
// there frames its field red until it is edited again, names the field in a toast, and changes nothing. "修改" on a
// circle's centre keeps the circle's stored radius and leaves the tap mode alone.
//
// While the editor exists the range tools ignore chart taps (the edit state's pickingEnabled is off); its
// destructor turns them back on and clears the edit state. Closing puts a fresh plot list at the editor's place
// when the shelf has none.
//
// The block may be removed from its shelf by its own close handler; it is then destroyed only once that handler has
// returned.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/Color.h"
#include "panels/route/CoordinateEditorViews.h"
#include "ui/uiBlock.h"

namespace Velkor {
class Canvas;
class uiEditView;
class uiRootPack;
class uiView;
}  // namespace Velkor

namespace UI {

class CCoordList;
class FormTitle;

class BkCoor : public CoordinateEditorBlock {
public:
    static constexpr int kKind = 14;
    static constexpr int kPlotListKind = 11;
    static constexpr int kWaypointEditorKind = 13;
    static constexpr Velkor::uiViewId kAppendId = 1;
    static constexpr Velkor::uiViewId kInsertId = 2;
    static constexpr Velkor::uiViewId kDeleteId = 3;
    static constexpr Velkor::uiViewId kListId = 4;
    static constexpr Velkor::uiViewId kLatFieldId = 5;
    static constexpr Velkor::uiViewId kLonFieldId = 6;
    static constexpr Velkor::uiViewId kLatLabelId = 7;
    static constexpr Velkor::uiViewId kLonLabelId = 8;
    static constexpr Velkor::uiViewId kModifyId = 9;
    static constexpr Velkor::uiViewId kSpacerId = 10;
    // Layout units (the most height is CoordinateEditorBlock::kMaxUnits): a row, the two field rows above the bottom,
    // the width of "修改".
    static constexpr float kRowUnits = 6.0f;
    static constexpr float kFieldRowsUnits = 14.0f;
    static constexpr float kModifyWidthUnits = 12.0f;
    // The fields' font size, layout units.
    static constexpr float kFieldFontUnits = 3.5f;
    // "修改"'s font as a fraction of its height (the other buttons take the text view's 0.5).
    static constexpr float kModifyFontFactor = 0.3f;
    // Fixed colours (the button text, labels and field frames follow the display mode instead).
    static constexpr Velkor::Color kBackground{0xE83B494Bu};
    static constexpr Velkor::Color kButtonFace{0xE8774950u};
    static constexpr Velkor::Color kButtonPressed1{0xC8E8A200u};
    static constexpr Velkor::Color kButtonPressed2{0xC8E87800u};
    static constexpr Velkor::Color kFieldFace{0xFF505050u};
    static constexpr Velkor::Color kFieldText{0xE8FFFFFFu};
    static constexpr Velkor::Color kRefusedFrame{0xFF0000E6u};

    // Range tools off; the views with their handlers; the fields empty.
    BkCoor();
    // Range tools on, the edit state cleared (no mark edited); then the views go with the pack.
    ~BkCoor() override;

    int BlockId() const override { return kKind; }

    // Shows the point (an index of the edited points) in the fields, LON then LAT, and makes it the current point.
    // An index that names no point (-1 included) reads nothing and empties both fields.
    void SelectPoint(int index);
    // A point tapped in the list (the list has set the selection): chart taps select and move points again, the
    // point is shown and the chart centred on it.
    void OnPointTapped(int index);
    // "添加": the next chart taps append points; not for a point mark that has its point, nor while a bearing line
    // is selected.
    void ArmAppend();
    // "插入": with exactly one point selected, the next chart tap inserts one before it.
    void ArmInsert();
    // "删除": the selected points (a circle that loses its centre loses its radius too).
    void DeleteSelectedPoints();
    // "修改": the typed position into the one selected point.
    void ModifySelectedPoint();
    // The close button: the edit state cleared, OnClose(-1), a fresh plot list at the editor's place unless the
    // shelf has one, the editor gone.
    void Close();
    // Reloads the point list after the points changed (its anchor row forgotten).
    void ReloadPoints();

    static void DrawBackground(Velkor::uiView* content, Velkor::Canvas* canvas);
    // The frame (red while refused, the palette's white while the edit window is elsewhere, none while it stands
    // over the field) and the text in the palette's white; nothing for an empty text.
    void DrawCoordField(Velkor::uiEditView* field, Velkor::Canvas* canvas);

    CCoordList* PointList = nullptr;
    Velkor::uiEditView* LatField = nullptr;
    Velkor::uiEditView* LonField = nullptr;
    FormTitle* titleRow = nullptr;
    // Called with -1 when the editor closes; empty unless the opener sets it.
    std::function<void(int)> OnClose;

private:
    class HandlerScope {
    public:
        explicit HandlerScope(BkCoor* block);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        BkCoor* block_;
    };

    void AfterSave();

    int handlerDepth_ = 0;
    bool retired_ = false;
};

// The coordinate editor of the root pack's tool shelf, for a point of the edited mark placed, tapped or dragged on
// the chart: the editor there, or a new one in the plot list's place (the list destroyed) or at the shelf's end;
// the shelf scrolled to it; its close handler set to scroll the shelf back to a plot list; the list's anchor row
// forgotten, the point at the index shown and the list reloaded. False (nothing done) without a tool shelf.
bool OpenCoordinateEditor(Velkor::uiRootPack& root, int index);

// Where a chart tap's mark selection goes in the root pack's tool shelf.
enum class MarkSelectionTarget : uint8_t {
    None = 0,
    PlotList = 1,  // a plot list (the shelf is scrolled to it)
    Editor = 2,    // a coordinate or waypoint editor
};
MarkSelectionTarget FindMarkSelectionTarget(Velkor::uiRootPack& root);
// The plot list's selection becomes the mark's id alone (none for a negative id), published and redrawn.
void SelectPlotListMark(Velkor::uiRootPack& root, int32_t id);

}  // namespace UI
