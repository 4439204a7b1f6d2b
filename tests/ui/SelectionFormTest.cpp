// The selection form: its height by entry count, the choice found by value, the entry looks, taps on entries, OK
// with and without an owner row, Cancel and the mask.
#include "ui/SelectionForm.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "base/Clock.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using PPU::SelectionItem;
using UI::SelectionForm;

// Fills selection forms with entries, shows them in a small root pack and checks frames, drawing
// and what a choice reports. Entries gives entry i the value 10 × i, so SelectByValue(20.0f) picks
// index 2. FormRoot.Show hands the form to the root pack and lays it out, which the clicks and the
// list's visible rows depend on. Clicks go in as mouse events at the root pack, while drawing is
// checked by recording one view at a time with ViewDrawing. Tests that need neither a root nor a
// layout use a form on the stack.
std::vector<SelectionItem> Entries(size_t count)
{
    std::vector<SelectionItem> entries;
    for (size_t i = 0; i < count; ++i) {
        entries.push_back(SelectionItem{L"项" + std::to_wstring(i), static_cast<float>(i) * 10.0f});
    }
    return entries;
}

// A 400 × 600 root at 0.2 mm per pixel (the form is 60 mm = 300 px wide).
struct FormRoot {
    FormRoot() { root.rootGroup.frame = RectF{0, 0, 400, 600}; }
    // The root pack owns the form from here on and deletes it with its mask, so callers pass a
    // form made with new.
    SelectionForm* Show(SelectionForm* form, uint32_t mask = 0x50000000, bool closeOnMaskTap = false)
    {
        EXPECT_NE(root.ShowForm(form, mask, closeOnMaskTap), nullptr);
        EXPECT_EQ(root.Layout(), 0);
        return form;
    }
    void Click(float x, float y)
    {
        // Time moves only by hand: 600 ms before the press keeps one click apart from the last,
        // and 30 ms between press and release makes a short tap.
        clock.Advance(600);
        root.OnMouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
        clock.Advance(30);
        root.OnMouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
    }
    // A click at the centre of a view of the form's pack.
    void ClickOn(const uiView* view)
    {
        // Frames count from their pack's origin while OnMouse takes root coordinates, so the
        // origin is added. This serves the form's buttons and also the list rows, each of which
        // has a pack of its own.
        Click(view->hostPack->originX + (view->frame.left + view->frame.right) / 2,
              view->hostPack->originY + (view->frame.top + view->frame.bottom) / 2);
    }

    // Declared before the root pack, so the clock is in place when the pack is built and still
    // there when it is destroyed.
    SplitClock clock;
    ScopedClock scoped{clock};
    uiRootPack root;
};

class Row : public UI::SelectionValueRow {};

TEST(SelectionFormTest, TheHeightFollowsTheEntriesUpToFour)
{
    struct Case {
        size_t entries;
        float heightPx;
    };
    // Up to four entries take 40 px each plus 35 px for the buttons: 3 × 40 + 35 = 155. From five
    // on the height stays at 225, leaving the list 190 px, less than the 200 that five rows need.
    // An empty list gets 225 as well.
    for (const Case& c : {Case{1, 75}, Case{3, 155}, Case{4, 195}, Case{5, 225}, Case{12, 225}, Case{0, 225}}) {
        FormRoot r;
        auto* form = new SelectionForm;
        form->SetItems(Entries(c.entries));
        r.Show(form);
        EXPECT_FLOAT_EQ(form->frame.Height(), c.heightPx) << c.entries;
        EXPECT_FLOAT_EQ(form->frame.Width(), 300) << c.entries;
        EXPECT_FLOAT_EQ((form->frame.top + form->frame.bottom) / 2, 270) << c.entries;  // 45 % of 600
        // The buttons share the bottom 7 mm; the list fills the rest.
        const uiView* ok = form->pack.FindView(SelectionForm::kOkId);
        const uiView* cancel = form->pack.FindView(SelectionForm::kCancelId);
        EXPECT_EQ(ok->frame, (RectF{0, c.heightPx - 35, 150, c.heightPx})) << c.entries;
        EXPECT_EQ(cancel->frame, (RectF{150, c.heightPx - 35, 300, c.heightPx})) << c.entries;
        EXPECT_EQ(form->list->frame, (RectF{0, 0, 300, c.heightPx - 35})) << c.entries;
    }
}

TEST(SelectionFormTest, AnEmptyListShowsItsNoticeOnThePanelColour)
{
    FormRoot r;
    auto* form = r.Show(new SelectionForm);
    // Set after Show here, so the list must cope with new items while it is on screen.
    form->SetItems({});
    EXPECT_EQ(form->list->Model().Count(), 0u);
    ViewDrawing drawing(form->list, 400, 600);
    const auto rects = drawing.Of(CanvasOp::Rect);
    // The single rectangle is the ground behind the notice; no entry is drawn.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].color, Color(kColorPanel));
    EXPECT_EQ(DrawnTexts(drawing.canvas.Log()), std::vector<std::string>{"没有选择项"});
    EXPECT_EQ(drawing.Of(CanvasOp::Text)[0].color, Color(0xFFC8C8C8u));

    form->SetItems(Entries(2));
    ViewDrawing filled(form->list, 400, 600);
    // The empty check comes first because the list may draw no text itself, and then there is no
    // element 0 to read.
    EXPECT_TRUE(DrawnTexts(filled.canvas.Log()).empty() || DrawnTexts(filled.canvas.Log())[0] != "没有选择项");
}

TEST(SelectionFormTest, SelectByValueTakesTheFirstEntryWithinAMillionth)
{
    SelectionForm form;
    // Entry b is about 0.0000005 away from 2, inside the tolerance, and stands before the exact c,
    // so index 1 is taken. Entry d is 0.00001 away, which is too far.
    form.SetItems({{L"a", 1.0f}, {L"b", 2.0000005f}, {L"c", 2.0f}, {L"d", 2.00001f}});
    EXPECT_EQ(form.list->Model().selected, -1);
    form.SelectByValue(2.0f);
    EXPECT_EQ(form.list->Model().selected, 1);

    SelectionForm far;
    // Alone in its list, the entry that is too far off cannot hide behind an earlier match: the
    // selection stays at -1.
    far.SetItems({{L"d", 2.00001f}});
    far.SelectByValue(2.0f);
    EXPECT_EQ(far.list->Model().selected, -1);
    far.SelectByValue(2.00001f);
    EXPECT_EQ(far.list->Model().selected, 0);
    far.SelectByValue(7.0f);  // no match: the selection stays
    EXPECT_EQ(far.list->Model().selected, 0);
}

TEST(SelectionFormTest, EntriesShowSelectedPressedAndPlainLooksWithAGapAbove)
{
    FormRoot r;
    auto* form = new SelectionForm;
    form->SetItems(Entries(3));
    // The values are 0, 10 and 20, so this selects the middle row.
    form->SelectByValue(10.0f);
    r.Show(form);
    UI::uiSelectionList* list = form->list;
    ASSERT_EQ(list->visiblePacks.size(), 3u);
    uiView* plain = &list->visiblePacks[0]->rootGroup;
    uiView* selected = &list->visiblePacks[1]->rootGroup;
    uiView* pressed = &list->visiblePacks[2]->rootGroup;
    // Pressing is faked in the root pack's fields; the row finds out from there, when drawn, that
    // it is the one held down.
    r.root.pressTarget = pressed;
    r.root.pressState = uiPressState::Pressed;
    const struct {
        uiView* row;
        uint32_t colour;
    } cases[] = {{plain, 0xE83B494Bu}, {selected, 0xE8FF8533u}, {pressed, 0xE89A860Fu}};
    for (const auto& c : cases) {
        ViewDrawing drawing(c.row, 400, 600);
        const auto rects = drawing.Of(CanvasOp::Rect);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].color.Word(), c.colour);
        // A row is 40 px high and paints from 1 to 40, so neighbouring rows stay a pixel apart.
        EXPECT_EQ(rects[0].coords, (std::vector<float>{0, 1, 300, 40}));  // the top pixel stays clear
        const auto texts = drawing.Of(CanvasOp::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].color, Color(0xE8FFFFFFu));
        EXPECT_FLOAT_EQ(texts[0].fontSize, 19.5f);
    }
}

TEST(SelectionFormTest, TappingAnEntryMovesTheHighlightAndTellsOnlyTheList)
{
    FormRoot r;
    auto* form = new SelectionForm;
    form->SetItems(Entries(3));
    int formCalls = 0;
    form->OnConfirm = [&](SelectionItem) { ++formCalls; };
    std::vector<std::string> listCalls;
    form->list->OnSelect = [&]() { listCalls.push_back("select"); };
    form->list->OnSelectItem = [&](SelectionItem item) { listCalls.push_back("item " + std::to_string(item.value)); };
    r.Show(form);
    r.ClickOn(&form->list->visiblePacks[2]->rootGroup);
    EXPECT_EQ(form->list->Model().selected, 2);
    // The plain callback comes before the one with the item. std::to_string writes six decimals,
    // hence 20.000000.
    EXPECT_EQ(listCalls, (std::vector<std::string>{"select", "item 20.000000"}));
    // A tap only moves the choice; the form's OnConfirm waits for OK, and the form stays open.
    EXPECT_EQ(formCalls, 0);
    EXPECT_NE(r.root.FindView(SelectionForm::kFormId), nullptr);
}

TEST(SelectionFormTest, OkWritesTheOwnerRowBeforeReportingAndCloses)
{
    struct Case {
        float value;
        std::wstring text;
    };
    // The row's text has six significant digits and no trailing zeros: 3.0 becomes 3, and 1234567
    // turns to exponent form, rounded to 1.23457e+06.
    for (const Case& c : {Case{2.5f, L"2.5"}, Case{3.0f, L"3"}, Case{1234567.0f, L"1.23457e+06"}}) {
        FormRoot r;
        Row row;
        auto* form = new SelectionForm(&row);
        form->SetItems({{L"x", 0.5f}, {L"chosen", c.value}});
        form->SelectByValue(c.value);
        std::vector<std::wstring> seen;
        form->OnConfirm = [&](SelectionItem item) {
            seen.push_back(item.text);
            // Read inside the callback, because only there does it show that the row was written
            // before the report; afterwards either order would look the same.
            seen.push_back(row.valueText);
        };
        r.Show(form);
        r.ClickOn(form->pack.FindView(SelectionForm::kOkId));
        EXPECT_EQ(seen, (std::vector<std::wstring>{L"chosen", c.text}));
        EXPECT_EQ(r.root.FindView(SelectionForm::kFormId), nullptr);
        // Back at its first value: the mask went with the form.
        EXPECT_EQ(r.root.popupCounter, kFirstMaskId);
    }

    // Without a choice OK hands over an empty entry and the row shows "0".
    FormRoot r;
    Row row;
    row.valueText = L"old";
    auto* form = new SelectionForm(&row);
    form->SetItems(Entries(2));
    std::vector<SelectionItem> got;
    form->OnConfirm = [&](SelectionItem item) { got.push_back(item); };
    r.Show(form);
    // Called directly instead of through the OK button, with nothing selected.
    form->Confirm();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].text.empty());
    EXPECT_EQ(got[0].value, 0.0f);
    // The old text is replaced even without a choice, by the empty entry's value 0.
    EXPECT_EQ(row.valueText, L"0");
}

TEST(SelectionFormTest, TheOwnerRowFormPaintsItsBackgroundAndTheOtherDoesNot)
{
    Row row;
    SelectionForm withRow(&row);
    // This form is not shown or laid out, so its content group needs a frame by hand before it can
    // be drawn.
    withRow.pack.rootGroup.frame = RectF{0, 0, 300, 225};
    ViewDrawing grey(&withRow.pack.rootGroup);
    ASSERT_EQ(grey.Of(CanvasOp::Rect).size(), 1u);
    EXPECT_EQ(grey.Of(CanvasOp::Rect)[0].color, Color(kColorContentBackground));
    SelectionForm plain;
    EXPECT_FALSE(static_cast<bool>(plain.pack.rootGroup.OnDraw));
}

TEST(SelectionFormTest, CancelAndAMaskTapCloseWithoutReporting)
{
    for (bool byMask : {false, true}) {
        FormRoot r;
        Row row;
        row.valueText = L"keep";
        auto* form = new SelectionForm(&row);
        form->SetItems(Entries(3));
        // With a choice made, a wrong confirmation would show: the row would no longer read "keep"
        // and calls would not be 0.
        form->SelectByValue(20.0f);
        int calls = 0;
        form->OnConfirm = [&](SelectionItem) { ++calls; };
        // Mask colour 0 paints nothing, but the mask still takes the tap; whether that closes the
        // form depends on the last argument.
        r.Show(form, 0, byMask);
        if (byMask) {
            // Clear of the form: three entries make it 155 px high around y = 270, so it starts at
            // 192.5 and the click lands on the mask.
            r.Click(5, 5);
        } else {
            r.ClickOn(form->pack.FindView(SelectionForm::kCancelId));
        }
        EXPECT_EQ(calls, 0) << byMask;
        EXPECT_EQ(row.valueText, L"keep") << byMask;
        EXPECT_EQ(r.root.FindView(SelectionForm::kFormId), nullptr) << byMask;
    }
}

}  // namespace
}  // namespace Velkor
