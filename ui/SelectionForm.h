// A modal choice: a 60 mm wide form listing entries (a text and a number) with "确定" (OK) and "取消" (Cancel) below
// them. Callers build it, give it the entries with SetItems, preselect the current value with SelectByValue, set
// OnConfirm and show it with uiRootPack::ShowForm. Taps on entries move the highlight; OK hands the chosen entry to
// OnConfirm (an empty entry with value 0 when nothing is chosen) and closes the form; Cancel only closes it.
//
// Opened from a settings row (the constructor that takes the row), the form paints a grey background and, before
// OnConfirm runs, writes the chosen value into the row's value text as a standard stream writes a number (six
// significant digits: "2.5", "3", "1.23457e+06"). The row must outlive the form.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/uiForm.h"
#include "ui/uiList.h"
#include "ui/uiListModel.h"
#include "ui/uiPackPool.h"

namespace PPU {

// One entry of a selection.
struct SelectionItem {
    std::wstring text;
    float value = 0.0f;
};

}  // namespace PPU

namespace UI {

class TextView;
class uiSelectionList;

// What a selection form needs of the settings row that opened it: the text the row shows as the current value of
// its setting.
class SelectionValueRow {
public:
    virtual ~SelectionValueRow() = default;
    std::wstring valueText;
};

class uiSelectionModel : public Velkor::uiListModel {
public:
    explicit uiSelectionModel(uiSelectionList* owner) : list(owner) {}
    // Deletes every pooled pack.
    ~uiSelectionModel() override;

    unsigned Count() override;
    // The last pooled pack (or a new one) drawing and taking taps for the entry; null past the last entry.
    Velkor::uiPack* ItemView(unsigned index) override;
    // Pools the pack.
    void RecycleItemView(unsigned index, Velkor::uiPack* pack) override;
    // 8 mm for every entry.
    void ItemSize(unsigned index, float& width, float& height) override;

    // The entry's box (the row less its top pixel) in the selected, pressed or plain colour, with its text centred.
    void DrawItem(Velkor::uiView* item, Velkor::Canvas* canvas, int index);
    // Chooses the entry and tells the list.
    void TapItem(int index);

    int selected = -1;
    uiSelectionList* list;
    Velkor::uiPackPool pool;
    std::vector<PPU::SelectionItem> items;
};

class uiSelectionList : public Velkor::uiList {
public:
    // Makes its model and installs DrawEmpty as the background.
    uiSelectionList();
    // Gives the packs back and deletes the model.
    ~uiSelectionList() override;

    uiSelectionModel& Model() { return *ownModel_; }
    const uiSelectionModel& Model() const { return *ownModel_; }

    // With no entries: the frame filled in the panel colour with "没有选择项" centred on it.
    static void DrawEmpty(Velkor::uiList* list, Velkor::Canvas* canvas);

    std::function<void()> OnSelect;
    std::function<void(PPU::SelectionItem)> OnSelectItem;

private:
    std::unique_ptr<uiSelectionModel> ownModel_;
};

class SelectionForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1001;
    static constexpr Velkor::uiViewId kOkId = 1;
    static constexpr Velkor::uiViewId kCancelId = 2;
    static constexpr Velkor::uiViewId kListId = 3;
    // Above this many entries the form keeps its full height and the list scrolls.
    static constexpr size_t kMaxUnscrolledEntries = 4;

    SelectionForm();
    explicit SelectionForm(SelectionValueRow* ownerRow);
    ~SelectionForm() override = default;

    // Takes a copy of the entries and fits the form's height to them: 8 mm per entry plus 7 mm for the buttons for
    // 1 to 4 entries, 45 mm for more. Nothing for an empty list (the form keeps its entries and height).
    void SetItems(std::vector<PPU::SelectionItem> entries);
    // Selects the first entry within 0.000001 of the value; nothing without one.
    void SelectByValue(float value);
    // The OK action: the chosen entry (written into the owner row first), OnConfirm, then the top form closed.
    void Confirm();
    // The chosen entry, or an empty entry with value 0 when none is chosen.
    PPU::SelectionItem ChosenItem() const;
    // The number as the owner row shows it.
    static std::wstring ValueText(float value);

    SelectionValueRow* ownerRow = nullptr;
    uiSelectionList* list = nullptr;
    std::function<void(PPU::SelectionItem)> OnConfirm;

private:
    void Build();
};

}  // namespace UI
