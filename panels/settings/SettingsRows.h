// The rows of the settings pages and the four ways a page uses them.
//
// Two row blocks (kind 0) stand on a page's shelf: BkStNormalItem with a label and a value text, BkStSwitchItem with
// a label and an on/off switch. A row is Height pixels high (8 layout units while Height is 0 or less) below an
// empty gap of TopGap pixels; it draws only below the gap: its back colour, the press colour while it is the root
// pack's press target, a mark bar along its left edge, a play-glyph arrow near its right edge, the label in the
// palette's grey at half the drawn height (cut at the row's middle in a value row) and the value text in the
// palette's white at 0.4 of it, right-aligned and cut at the row's left edge. Double taps on a row do nothing;
// pages put the row's action on the content's OnTap.
//
// The patterns (each page only lists its rows):
//   switch     SetSwitchAction: the row and its switch run one action that flips a setting; the switch shows
//              whatever the action leaves in the record.
//   sub-page   SetSubPageAction: the page root pushes the page with the row's label as its title.
//   choice     OpenChoice: a selection form over the entries with the current value preselected; confirming
//              without a chosen entry changes nothing.
//   editor     OpenValueEditor: the input form with the number check and the range text as placeholder; the text is
//              parsed as a decimal number in the C locale and refused (form stays open, nothing written) when it is
//              not finite, does not fit the type the setting converts it to, or lies outside the range.
//
// The rows and the forms they open run on the UI thread only; a form's callbacks refer to its row, so the row stays
// alive while the form is open (forms are closed with the block, see BkSettings.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Color.h"
#include "ui/SelectionForm.h"
#include "ui/uiBlock.h"

namespace Velkor {
class Canvas;
class uiRootPack;
class uiSwitch;
class uiView;
}  // namespace Velkor

namespace UI {

// The common look every page gives its rows.
constexpr Velkor::Color kRowBackColor{0xE83B494Bu};
constexpr Velkor::Color kRowPressColor{0xE89A860Fu};
// The rows' default height and the gaps pages put above them, layout units.
constexpr float kRowUnits = 8.0f;
constexpr float kGroupGapUnits = 2.0f;
constexpr float kRowGapUnits = 0.2f;

// What both row kinds share.
class BkStItem : public Velkor::uiBlock {
public:
    BkStItem();
    ~BkStItem() override;

    int BlockId() const override { return 0; }
    // The host shelf's width, 0 without one.
    float Width() const override;
    // Height (8 units when 0 or less) plus TopGap.
    float Height() const override;

    // The part below the gap; empty when the frame is.
    Velkor::RectF DrawnRect(const Velkor::RectF& frame) const;
    // The gap in pixels; a switch row moves its switch with it.
    virtual void SetTopGap(float pixels);
    // The row's own colours on the given rectangle: back colour, press colour (unless noPressFill), mark bar, arrow.
    void DrawFrame(Velkor::Canvas* canvas, const Velkor::RectF& drawn, bool noPressFill);
    // The root pack of the page the row stands on, null while the row is not shown.
    Velkor::uiRootPack* Root() const;

    // The row's height without the gap; 0 or less means 8 units.
    float RowHeight = 0.0f;
    float TopGap = 0.0f;
    Velkor::Color BackColor{0u};
    Velkor::Color PressColor1{0u};
    Velkor::Color PressColor2{0u};
    Velkor::Color MarkColor{0u};
    bool ShowArrow = false;
    std::wstring Label;

    // Expires with the row: forms opened from it check it before they touch it.
    std::weak_ptr<void> LifeToken() const { return life_; }

private:
    std::shared_ptr<void> life_ = std::make_shared<int>(0);
};

// A row with a value text.
class BkStNormalItem : public BkStItem {
public:
    BkStNormalItem();
    ~BkStNormalItem() override = default;

    static void Draw(BkStNormalItem* row, Velkor::uiView* content, Velkor::Canvas* canvas);

    std::wstring ValueText;
    // Stored only; pages may consult it in their actions.
    bool Disabled = false;
};

// A row with a switch (view 126 of the row's pack).
class BkStSwitchItem : public BkStItem {
public:
    static constexpr Velkor::uiViewId kSwitchId = 126;

    BkStSwitchItem();
    ~BkStSwitchItem() override = default;

    void SetTopGap(float pixels) override;
    static void Draw(BkStSwitchItem* row, Velkor::uiView* content, Velkor::Canvas* canvas);
    // The switch's colours from the row, then its own drawing. The row's on colours are taken again from the palette
    // first, and the off colour darkens with the mode (ModeChrome), so that a row built in one display mode paints in
    // the mode in force.
    static void DrawSwitch(BkStSwitchItem* row, Velkor::uiView* view, Velkor::Canvas* canvas);

    Velkor::uiSwitch* Switch = nullptr;
    bool Disabled = false;
    std::function<void(bool on)> OnSwitch;
    // The palette's switched-on and track colours (ModeColorSwitchOn, ModeColorSwitchTrack) of the last draw.
    Velkor::Color SwitchOnColor;
    Velkor::Color SwitchOnColorDisabled;
};

// The common look: back colour and both press colours.
void ApplyRowLook(BkStItem& row);

// --- The patterns ---

// The row's OnTap and its switch's OnTap become the action; the switch shows the record's value after it. The
// action gets the row.
void SetSwitchAction(BkStSwitchItem& row, std::function<bool()> current, std::function<void(BkStSwitchItem&)> action);

// The row pushes the page with its label as title (ShowArrow set).
void SetSubPageAction(BkStNormalItem& row, int page);

// The text of the first entry within 1e-6 of the value; empty when none is.
std::wstring FindSelectionText(const std::vector<PPU::SelectionItem>& items, float value);

// Opens a selection form over the root pack with the entries, the current value preselected; a confirmed entry goes
// to the callback, OK without a chosen entry changes nothing. False (nothing shown) without a root pack.
bool OpenChoice(BkStNormalItem& row, std::vector<PPU::SelectionItem> items, float current,
                std::function<void(BkStNormalItem& row, const PPU::SelectionItem& chosen)> onSelect);

// What the number a value editor accepts is converted to.
enum class EditorValueKind : int32_t { Int32 = 0, Float = 1, Double = 2 };

struct ValueEditorSetup {
    std::wstring title;
    std::wstring hint;
    // The placeholder, for example "范围是(0.0，5.0]"; empty keeps the form's own.
    std::wstring rangeText;
    EditorValueKind kind = EditorValueKind::Double;
    // The range test of the parsed number; empty accepts every number that fits the kind.
    std::function<bool(double value)> inRange;
    // Writes the record field, the store key and applies it; gives the row's new value text.
    std::function<std::wstring(double value)> commit;
};

// The value a text gives under the editor's rules (see the top of this file); false when it is refused.
bool ParseEditorValue(const std::wstring& text, const ValueEditorSetup& setup, double& value);
// The commit step of an editor: false (nothing written, row unchanged) for a refused text; else the commit, the row's
// value text from it, true.
bool CommitEditorText(BkStNormalItem& row, const ValueEditorSetup& setup, const std::wstring& text);
// Opens the input form for the row with the current value text in its field. False without a root pack.
bool OpenValueEditor(BkStNormalItem& row, ValueEditorSetup setup);

}  // namespace UI
