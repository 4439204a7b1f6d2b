// The panel form (view 1007, "面板设置"): one switch row per information block of the main window's information
// shelf (view 111), in the shelf's order. Every toggle rebuilds the shelf from the rows and stores the layout under
// "PannelSetting" in the document form of panels/main/PanelLayout.h; dragging a row (vertically, the list is in
// arrange mode for the form's whole life) changes only the order, which reaches the shelf with the next toggle. A
// row dropped outside the list goes back where it was.
//
// The rows come from the stored document:
//   - nothing stored, a document that is not JSON or not an object, no "version", a "version" that is not the text
//     "1.4": the default rows (the main window's default layout, kDefaultPanelLayout), and the default document is
//     stored while the store is open;
//   - "panels" missing or not an array: no rows;
//   - otherwise a row per element in order; an element that is not an object, whose "panel" is not a number or whose
//     "visible" is not a boolean ends the reading: the rows read so far stay and the default panels not among them
//     follow, so no panel is listed twice.
// Rows read from the store start a tide download when the tide row (panel 6) is toggled and no tide task waits or
// runs; default rows do not.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "panels/settings/SettingsRows.h"
#include "ui/uiForm.h"

namespace Velkor {
class uiRootPack;
class uiShelf;
}  // namespace Velkor

namespace UI {

class FormTitle;
class TransShelf;

// The row text of a panel number: "连接状态" ... "光标" for 0 to 7, "未命名" for any other.
std::wstring PanelLabel(long long panel);

// A panel and its switch as the form lists it.
struct PanelEntry {
    long long panel = 0;
    bool visible = true;
    bool operator==(const PanelEntry&) const = default;
};

// The rows a stored text gives (see the top of this file); `storeDefault` tells whether the default document is to
// be stored, `fromStore` whether the rows came from the document (false for the default rows).
struct PanelListReading {
    std::vector<PanelEntry> rows;
    bool storeDefault = false;
    bool fromStore = false;
};
PanelListReading ReadPanelList(const std::string& stored);
// The default rows: the panels of the main window's default layout.
std::vector<PanelEntry> DefaultPanelList();
// The compact document of the rows, keys in ascending order.
std::string PanelListDocument(const std::vector<PanelEntry>& rows);

class BkFunctionItem : public BkStSwitchItem {
public:
    // The label of the panel, switch on, the common row look, a gap of 0.1 units above, dragged only vertically;
    // a tap on the row or its switch toggles.
    explicit BkFunctionItem(long long panelNumber);
    ~BkFunctionItem() override = default;

    // The panel number (clamped to the range of int).
    int BlockId() const override;
    // Flips the switch and calls OnSwitch with the new state.
    void Toggle();
    bool IsOn() const;

    long long panel;
};

class FunctionForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1007;
    static constexpr Velkor::uiViewId kListId = 129;

    // Builds the form with its rows for the root pack it is shown over (it finds the information shelf there).
    explicit FunctionForm(Velkor::uiRootPack* rootPack);
    ~FunctionForm() override;

    // Appends a row; a toggle of it runs ApplyAndSave (and, for a row read from the store, the tide download of
    // panel 6).
    BkFunctionItem* AddItem(long long panel, bool on, bool fromStore);
    // The rows in list order.
    std::vector<BkFunctionItem*> Rows();
    // The information shelf rebuilt from the rows and the document stored; nothing without view 111.
    void ApplyAndSave();

    // The tide download a toggle of a stored tide row asks for; the program's (a tide task unless one waits or runs)
    // when empty. Tests replace it.
    static std::function<void()>& TideFetch();

    Velkor::uiRootPack* root;
    FormTitle* titleRow = nullptr;
    TransShelf* list = nullptr;
};

// Shows a new panel form over the root pack (mask 0x50000000, no closing on a tap on the mask); null when it could not
// be shown.
FunctionForm* ShowFunctionForm(Velkor::uiRootPack* rootPack);

}  // namespace UI
