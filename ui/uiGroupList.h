// The list of the user's plotted marks in the plot-list block: the marks of the user-mark store (ui/UserMarks.h)
// grouped by mark type, free plots (type 0) and warning plots (any other type), each group under a header row. A mark
// row shows its running number in the group, its name, its geometry kind and when it is shown. Rows are selected and
// checked with Ctrl and Shift as in a desktop list (the keyboard state of ui/uiKeyboardState.h at the moment of the
// tap); the owner is told of every tap.
//
// Sizes are millimetres turned into pixels with the engine's pixel size (base/PixelSize.h). UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "base/Color.h"
#include "ui/UserMarks.h"
#include "ui/uiList.h"
#include "ui/uiPackPool.h"

namespace UI {

class uiGroupList;

class GroupListModel : public Velkor::uiListModel {
public:
    explicit GroupListModel(uiGroupList* list) : owner(list) {}
    // Deletes its pooled row packs and its header rows.
    ~GroupListModel() override;

    // Rebuilds the rows from the installed store under its mutex: the groups in ascending mark type, each a header
    // and its marks in store order with their numbers in the group. The checked set empties; the selection stays on
    // the same mark when it is still listed. Owners call it, then ReloadData, after every change of the store.
    void Reload();

    unsigned Count() override;
    // A pooled pack (last in, first out) or a new one that draws the row and takes its taps; null past the rows.
    Velkor::uiPack* ItemView(unsigned index) override;
    void RecycleItemView(unsigned index, Velkor::uiPack* pack) override;
    // 10 mm for a header, 15 mm for a mark (whatever the orientation).
    void ItemSize(unsigned index, float& width, float& height) override;

    // Whether the id of the row is checked; false out of range.
    bool IsChecked(unsigned index) const;
    void DrawRow(Velkor::uiView* row, Velkor::Canvas* canvas, unsigned index);
    // Selection and checks by the keyboard state, then the owner's OnItemTapped.
    void TapRow(unsigned index);

    uiGroupList* owner;
    // Mark ids.
    std::set<int32_t> checked;
    // The row index of the selection anchor, −1 for none.
    int32_t selected = -1;
    Velkor::uiPackPool pool;
    // Display order: header rows and the store's marks (not owned).
    std::vector<Velkor::UserMark*> rows;
    // The header rows, one per group, rebuilt by every Reload.
    std::vector<std::unique_ptr<Velkor::UserMark>> headers;
};

class uiGroupList : public Velkor::uiList {
public:
    // Makes the model (nothing selected) and attaches it.
    uiGroupList();
    // Gives the packs back and deletes the model.
    ~uiGroupList() override;

    // Nothing below the last row (the scroll offset is not subtracted); otherwise the list's hit test.
    Velkor::uiView* FindChildAt(float x, float y, const Velkor::uiHitPredicate& predicate) override;

    GroupListModel& Model() { return *ownModel_; }

    // Every tap on a row: the row's id (negative for a header) and its record.
    std::function<void(int32_t id, Velkor::UserMark* mark)> OnItemTapped;
    // The fill of checked rows by day; it darkens with the display mode (ModeChrome, ui/DisplayModePalette.h).
    Velkor::Color checkedColor{0xE8FF8533u};
    Velkor::Color lineColor{0x80C8C8C8u};

private:
    std::unique_ptr<GroupListModel> ownModel_;
};

}  // namespace UI
