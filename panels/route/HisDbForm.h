// The history list: a modal form "历史轨迹列表" listing the recorded days, from which the playback strip takes the day
// to replay. Each row shows the day's name and the ships its companion file names (AppCore::DescribeHistory); a tap
// selects a row (one at a time), "确定" hands the selected day's name (or the empty text) to OnSelect and closes the
// form, "取消" and the title's close button only close it.
//
// Use: construct, show with uiRootPack::ShowForm(form, 0x50000000, false), SetNames, optionally preselect a row
// (HisDbItem::Selected), set OnSelect. The companion files are read once, when the rows are built.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Color.h"
#include "ui/uiForm.h"

namespace Velkor {
class uiList;
class uiViewList;
}  // namespace Velkor

namespace UI {

class FormTitle;
class TextView;

// One recorded day in the list.
class HisDbItem : public Velkor::uiView {
public:
    // Copies the name and the palette's name, summary and highlight colours of the display mode in force, reads
    // the summary and installs Draw and Select.
    explicit HisDbItem(std::string historyName);
    ~HisDbItem() override;

    // Every row of the list unselected (ClearSelection), then this one selected.
    void Select();
    // The highlight when selected or held, the name's stem on the upper line and the summary below it.
    static void Draw(Velkor::uiView* view, Velkor::Canvas* canvas);

    const std::string& Name() const { return name_; }
    const std::string& Summary() const { return summary_; }

    bool Selected = false;
    std::function<void()> ClearSelection;
    Velkor::Color nameColour;
    Velkor::Color summaryColour;
    Velkor::Color highlightColour;

private:
    std::string name_;
    std::string summary_;
};

class HisDbForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kCancelId = 1;
    static constexpr Velkor::uiViewId kOkId = 2;
    static constexpr Velkor::uiViewId kListId = 3;
    static constexpr std::wstring_view kTitle = L"历史轨迹列表";
    static constexpr std::wstring_view kNoHistory = L"没有历史数据";

    // 80 × 60 units at the centre of the window's width and 45 % of its height, on the panel colour.
    HisDbForm();
    ~HisDbForm() override;

    // A row per name, in the given order; the list reloads at its next tick.
    void SetNames(const std::vector<std::string>& names);
    // The rows in list order.
    std::vector<HisDbItem*> Rows() const;
    // "确定": the first selected row's name (empty with none) to OnSelect, then the top form closed.
    void Confirm();
    // "取消" and the title's close button.
    void Cancel();
    // The list's background: white with "没有历史数据" while it holds no row.
    static void DrawEmpty(Velkor::uiList* list, Velkor::Canvas* canvas);

    std::function<void(const std::string&)> OnSelect;

    FormTitle* titleRow = nullptr;
    TextView* okButton = nullptr;
    TextView* cancelButton = nullptr;
    Velkor::uiViewList* list = nullptr;

private:
    void BuildViews();
};

}  // namespace UI
