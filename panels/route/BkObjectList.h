// The plot list block (kind 11) of the tool shelf: the user's marks from the installed user-mark store
// (ui/UserMarks.h) in the group list (ui/uiGroupList.h), free plots and warning plots under their headers, "没有数据"
// while there are none, a title row "标绘列表" with its close button and the buttons "添加" (the add-plot form,
// AddObjectForm.h), "删除" (the selected marks, after a confirmation) and "编辑" (the points of one selected mark).
//
// Every tap on a row brings the whole selection into view on the main chart: one position is centred at the current
// scale, a larger extent is fitted with the margin factor 0.5 (an extent along one parallel or meridian by its
// length); marks without points (a mark just added has none) and
// ids the store no longer holds do not count, so a selection of only such marks leaves the chart where it is. The
// chart stops following the own ship either way.
//
// The list publishes its selected ids (overlays/SelectedMarks.h) after every change of its selection, a reload
// included, and an empty selection when it goes; the selection frame on the chart reads only that record.
//
// "编辑" sets up the chart edit state for the mark and then hands over to whatever CoordinateEditor().make gives: the
// editor takes the list's place in the shelf and the list is destroyed. Without a maker the edit is set up and the
// list stays. An edit of the same mark already under way is left alone, and an open waypoint editor refuses with a
// notice without touching the route's edit.
//
// The block may be removed from the shelf by its own handlers (close, "编辑"); it is then destroyed only once the
// outermost of its handlers has returned.
//
// Reads the store under its mutex through the group list's model; changes it only through the store's operations,
// which pause the render thread themselves. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string_view>

#include "base/GeometryTypes.h"
#include "ui/uiBlock.h"

namespace Velkor {
class Canvas;
class uiList;
class uiRootPack;
class uiShelf;
class uiView;
}  // namespace Velkor

namespace UI {

class FormTitle;
class uiGroupList;

class BkObjectList : public Velkor::uiBlock {
public:
    static constexpr int kKind = 11;
    static constexpr int kWaypointEditorKind = 13;
    static constexpr Velkor::uiViewId kTitleId = 116;
    static constexpr Velkor::uiViewId kListId = 143;
    static constexpr Velkor::uiViewId kAddId = 1;
    static constexpr Velkor::uiViewId kDeleteId = 2;
    static constexpr Velkor::uiViewId kEditId = 3;
    // Layout units: the height without a shelf, and the button row.
    static constexpr float kUnhostedUnits = 100.0f;
    static constexpr float kButtonRowUnits = 8.0f;
    static constexpr float kEmptyTextUnits = 3.8f;
    static constexpr Velkor::Color kBackground{0xE83B494Bu};
    // The margin factor of a fitted extent.
    static constexpr double kFitFactor = 0.5;

    // What makes the coordinate editor that "编辑" puts in the list's place, set by the folder that builds it.
    struct CoordinateEditorSeam {
        // A new editor for the mark of the chart edit state, or null.
        std::function<Velkor::uiBlock*()> make;
    };
    static CoordinateEditorSeam& CoordinateEditor();

    // The views with their rules and handlers, and the list reloaded from the store.
    BkObjectList();
    // Publishes an empty selection.
    ~BkObjectList() override;

    int BlockId() const override { return kKind; }
    // The host shelf's width.
    float Width() const override;
    // The host shelf's frame height, 100 units without one.
    float Height() const override;

    // The list's rows from the store again, the list reloaded, the (now empty) selection published, a repaint.
    void Reload();
    // Lets go of the rows (and the selection's anchor), which point at the store's records, before a change of the
    // store that destroys records (a deletion, a load); Reload then builds them anew. The checked ids stay.
    void ReleaseRows();
    // The selected mark ids, in ascending order.
    const std::set<int32_t>& Selection() const;

    // The row tap: the selection published and brought into view (see the top of this file).
    void FocusSelectedMarks();
    // The box (Mercator metres) of the marks of the ids that have points and that the store holds; false when there
    // is none.
    static bool SelectedExtent(const std::set<int32_t>& ids, Velkor::DoubleRect& box);

    // The buttons. Each may destroy the block when called from outside its handlers.
    void OnAddTap();
    void OnDeleteTap();
    void DeleteSelectedMarks();
    void OnEditTap();
    // The close button: OnClose, then the block leaves its shelf and is destroyed.
    void Close();

    // A notice with the two texts whose buttons only close it.
    void ShowNotice(std::wstring_view title, std::wstring_view message) const;

    static void DrawBackground(Velkor::uiView* content, Velkor::Canvas* canvas);
    // With no rows: "没有数据" centred in the list in the palette's grey.
    static void DrawEmptyHint(Velkor::uiList* list, Velkor::Canvas* canvas);
    // The palette's white on its slate at every drawing, then the text view's own drawing.
    static void DrawButton(Velkor::uiView* button, Velkor::Canvas* canvas);

    std::function<void()> OnClose;
    uiGroupList* list = nullptr;
    FormTitle* titleRow = nullptr;

private:
    // Counts the running handlers of the block; the last one to end destroys a block retired meanwhile.
    class HandlerScope {
    public:
        explicit HandlerScope(BkObjectList* block);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        BkObjectList* block_;
    };

    Velkor::uiRootPack* Root() const;
    void PublishSelection() const;
    // Takes the block out of its shelf (reloaded) and destroys it, or marks it for its running handler to destroy.
    void Retire();
    // The coordinate editor in the list's place; false (nothing changed) without a maker or a tool shelf.
    bool PutCoordinateEditorInPlace();

    int handlerDepth_ = 0;
    bool retired_ = false;
    std::shared_ptr<void> life_ = std::make_shared<int>(0);
};

}  // namespace UI
