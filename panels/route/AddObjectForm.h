// The modal form "添加标绘" that makes a new user mark: its name (the edit field, "未命名" at first), the plot kind
// ("自由标绘" or "预警标绘"), the geometry ("点", "线", "面", "圆") and a style from the preset composite styles of
// that geometry (ui/CompositeStyles.h): the point-style grid for points, the line list for lines and circles, the
// area list for areas. Each style list is made the first time its geometry is chosen and kept; only one is shown, and
// every change of the geometry drops the chosen style.
//
// "确定" refuses an empty name and one of spaces only (the field is then emptied) by framing the field red until the
// edit window next stands over it, and a missing style by the style list's own red frame. Otherwise the mark is
// added to the installed user-mark store without points (the store pauses the render thread around its change); the
// chart edit state then starts adding points to the new mark, the plot list in the tool shelf is reloaded and the
// form closes. A store that cannot be opened or written shows the notice "添加标绘" / "添加标绘失败" over the form,
// which keeps everything entered.
//
// Use: construct and show with uiRootPack::ShowForm(form, 0x50000000, false); from then on the root pack owns it.
//
// UI thread only.
#pragma once

#include <string>

#include "base/Color.h"
#include "ui/uiForm.h"

namespace Velkor {
class Canvas;
class uiEditView;
class uiList;
class uiPointStyleList;
class uiSymbolList;
struct CompositeStyle;
}  // namespace Velkor

namespace UI {

class FormTitle;
class uiOptionList;

class AddObjectForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1010;
    static constexpr Velkor::uiViewId kTitleId = 165;
    static constexpr Velkor::uiViewId kNameLabelId = 11;
    static constexpr Velkor::uiViewId kNameId = 12;
    static constexpr Velkor::uiViewId kPlotKindLabelId = 13;
    static constexpr Velkor::uiViewId kPlotKindId = 14;
    static constexpr Velkor::uiViewId kGeometryLabelId = 15;
    static constexpr Velkor::uiViewId kGeometryId = 16;
    static constexpr Velkor::uiViewId kPointStylesId = 17;
    static constexpr Velkor::uiViewId kLineStylesId = 18;
    static constexpr Velkor::uiViewId kAreaStylesId = 19;
    static constexpr Velkor::uiViewId kCircleStylesId = 30;
    static constexpr Velkor::uiViewId kOkId = 31;
    static constexpr Velkor::uiViewId kCancelId = 32;
    // Layout units.
    static constexpr float kWidthUnits = 80.0f;
    static constexpr float kRowUnits = 6.0f;
    static constexpr float kNameFontUnits = 3.5f;
    static constexpr Velkor::Color kBackground{0xE83B494Bu};
    static constexpr Velkor::Color kRefusedFrame{0xFF0000E6u};
    // A new warning plot's distance, metres.
    static constexpr double kWarningDistance = 500.0;

    // The style lists by geometry.
    enum StyleKind : int { PointStyles = 0, LineStyles = 1, AreaStyles = 2, CircleStyles = 3 };

    // The views with their rules and handlers, the point styles shown.
    AddObjectForm();
    ~AddObjectForm() override;

    // Shows the style list of the kind (made on first use), closing the others; the chosen style is dropped.
    void ShowStyleList(int kind);
    // A row of the shown style list was tapped.
    void OnStylePicked(int kind, int index);
    // The OK action (see the top of this file).
    void OnConfirm();
    // The close and cancel action: the top form closes, nothing is made.
    void Cancel();

    // The name field's drawing: its frame (white, red while the name is refused; none while the edit window stands
    // over it), then the text or the grey hint "请输入名称".
    static void DrawNameField(AddObjectForm* form, Velkor::uiEditView* field, Velkor::Canvas* canvas);
    static void DrawBackground(Velkor::uiView* content, Velkor::Canvas* canvas);

    // The style list of the kind, or null while it has not been made.
    Velkor::uiList* StyleList(int kind) const;

    const Velkor::CompositeStyle* ChosenStyle = nullptr;
    int StyleListKind = PointStyles;
    bool NameRejected = false;

    FormTitle* titleRow = nullptr;
    Velkor::uiEditView* nameField = nullptr;
    uiOptionList* plotKinds = nullptr;
    uiOptionList* geometries = nullptr;
    Velkor::uiPointStyleList* pointStyles = nullptr;
    Velkor::uiSymbolList* lineStyles = nullptr;
    Velkor::uiSymbolList* areaStyles = nullptr;
    Velkor::uiSymbolList* circleStyles = nullptr;

private:
    Velkor::uiList* MakeStyleList(int kind);
    void ShowNotice(std::wstring_view title, std::wstring_view message);
};

}  // namespace UI
