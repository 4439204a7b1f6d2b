// The settings block's frame: the page stack with its title row, the rows' heights, drawing, press look, disabled
// switch and swallowed double taps, and the choice and value editor patterns' refusals.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panels/main/InfoBlock.h"
#include "panels/main/InputForm.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "ui/DisplayModePalette.h"
#include "ui/SelectionForm.h"
#include "ui/uiEditView.h"
#include "ui/uiSwitch.h"

namespace Velkor {
namespace {

using SettingsTesting::SettingsScreen;
using UI::BkStNormalItem;
using UI::BkStSwitchItem;

// A sub-page of one value row showing the record's "PosDev".
uiShelf* TestSubPage(int page)
{
    // The value text is taken from the record once, when the page is built; a later change of
    // PosDev shows only on a newly made page.
    UI::TransShelf* shelf = UI::NewSettingsPage(page);
    auto* row = new BkStNormalItem;
    UI::ApplyRowLook(*row);
    row->Label = L"测试";
    row->ValueText = std::to_wstring(CurrentSettings().PosDev);
    shelf->Model().AddBlock(row);
    return shelf;
}

bool HasBackButton(SettingsScreen& s)
{
    return s.block->pack.FindView(UI::FormTitle::kBackButtonId) != nullptr;
}

TEST(SettingsFrameTest, PushAndBackKeepTheTitleRowAndRebuildThePageBelow)
{
    SettingsScreen s;
    // Answers for page 2 only. The main menu, page 1, opens although this maker gives null for it.
    UI::SettingsPageMaker() = [](int page) { return page == 2 ? TestSubPage(page) : nullptr; };
    s.Open();
    EXPECT_EQ(s.block->BlockId(), 5);
    EXPECT_EQ(s.Page()->id, 1u);
    EXPECT_EQ(s.block->titleRow->title, L"设置");
    EXPECT_FALSE(HasBackButton(s));
    EXPECT_NE(s.block->pack.FindView(UI::FormTitle::kCloseButtonId), nullptr);
    ASSERT_EQ(s.Page()->Model().blocks.size(), 14u);

    // "显示设置" pushes page 2 with the row's label as title.
    s.ClickRow(UI::MainMenuRow::kDisplay);
    ASSERT_EQ(s.Page()->id, 2u);
    EXPECT_EQ(s.block->titleRow->title, L"显示设置");
    EXPECT_TRUE(HasBackButton(s));
    // The stacks hold only what lies below the shown page, so with page 2 on top they contain page
    // 1 and its title; the shown title is kept apart from them.
    EXPECT_EQ(s.block->pageRoot->pageStack, std::vector<int>{1});
    EXPECT_EQ(s.block->pageRoot->titleStack, std::vector<std::wstring>{L"设置"});

    // A change made meanwhile shows on the rebuilt main menu.
    CurrentSettings().PosDev = 2;
    s.Click(s.block->pack.FindView(UI::FormTitle::kBackButtonId));
    ASSERT_EQ(s.Page()->id, 1u);
    EXPECT_EQ(s.block->titleRow->title, L"设置");
    EXPECT_FALSE(HasBackButton(s));
    EXPECT_TRUE(s.block->pageRoot->pageStack.empty());
    // PosDev was set to 2 while page 2 covered the menu, so a lit serial row shows that Back built
    // the menu from the current record instead of bringing the old rows back.
    EXPECT_EQ(s.RowAt(UI::MainMenuRow::kSerial)->MarkColor.Word(), 0xFFFBC150u);
    EXPECT_EQ(s.RowAt(UI::MainMenuRow::kCancelPositioning)->MarkColor.Word(), 0xFF1E1E80u);
    // The page that was left must be gone from the root, not merely hidden behind the menu.
    EXPECT_EQ(s.block->pageRoot->children.size(), 1u);
}

TEST(SettingsFrameTest, CloseButtonTellsTheOwnerAndTakesTheBlockOffTheShelf)
{
    SettingsScreen s;
    s.Open();
    EXPECT_FLOAT_EQ(s.block->Width(), s.shelf->frame.Width());
    EXPECT_FLOAT_EQ(s.block->Height(), s.shelf->frame.Height());
    s.Click(s.block->pack.FindView(UI::FormTitle::kCloseButtonId));
    EXPECT_EQ(s.closes, 1);
    // The block has left the shelf by now, so the test no longer goes through s.block.
    EXPECT_TRUE(s.shelf->Model().blocks.empty());
    // Without a shelf: 100 units high, no width, and the close does nothing.
    UI::BkSettings alone;
    EXPECT_FLOAT_EQ(alone.Height(), Units(100.0f));
    EXPECT_FLOAT_EQ(alone.Width(), 0.0f);
    alone.Close();
    // Closing without a shelf must leave the page in place and usable.
    EXPECT_EQ(alone.pageRoot->CurrentPage()->id, 1u);
}

TEST(SettingsFrameTest, UnknownPageNumbersChangeNothing)
{
    SettingsScreen s;
    s.Open();
    const uiShelf* before = s.Page();
    // Without the pages' maker even the known sub-pages give no page; so do numbers without a page.
    for (int page : {0, 2, 3, 7, 13, 15, 99, -1}) {
        // The title "X" would turn up in the checks after the loop if a push changed the title or
        // the stacks before finding that there is no page.
        s.block->pageRoot->PushPage(page, L"X");
        // Compares the address, so even a rebuilt main menu would count as a change.
        EXPECT_EQ(s.Page(), before) << "page " << page;
    }
    EXPECT_TRUE(s.block->pageRoot->pageStack.empty());
    EXPECT_TRUE(s.block->pageRoot->titleStack.empty());
    EXPECT_EQ(s.block->pageRoot->currentTitle, L"设置");
    EXPECT_FALSE(HasBackButton(s));
    // Back with nothing below does nothing either.
    s.block->pageRoot->Back();
    EXPECT_EQ(s.Page(), before);
}

TEST(SettingsFrameTest, RowHeightIsEightUnitsOrItsOwnPlusTheGap)
{
    struct Case {
        float rowHeight;
        float gapUnits;
        float expected;
    };
    // A height of zero or less falls back to 8 units, so -3 behaves like 0. A positive height is
    // taken as it stands, without conversion to units, and the gap is added in either case: 30
    // with a gap of 2 units gives 30 + Units(2).
    const Case cases[] = {
        {0.0f, 0.0f, Units(8.0f)},
        {0.0f, 0.2f, Units(8.0f) + Units(0.2f)},
        {-3.0f, 2.0f, Units(8.0f) + Units(2.0f)},
        {30.0f, 2.0f, 30.0f + Units(2.0f)},
    };
    for (const Case& c : cases) {
        BkStNormalItem value;
        BkStSwitchItem toggle;
        // Both row types go through the base pointer, so they are held to the same height rule.
        for (UI::BkStItem* row : {static_cast<UI::BkStItem*>(&value), static_cast<UI::BkStItem*>(&toggle)}) {
            row->RowHeight = c.rowHeight;
            row->SetTopGap(Units(c.gapUnits));
            EXPECT_FLOAT_EQ(row->Height(), c.expected) << c.rowHeight << " " << c.gapUnits;
            EXPECT_EQ(row->BlockId(), 0);
        }
    }
    // The main menu's gaps: 0, 0.2, 0.2, then 2 for the switch row.
    SettingsScreen s;
    s.Open();
    EXPECT_FLOAT_EQ(s.RowAt<UI::BkStItem>(0)->TopGap, 0.0f);
    EXPECT_FLOAT_EQ(s.RowAt<UI::BkStItem>(1)->TopGap, Units(0.2f));
    EXPECT_FLOAT_EQ(s.RowAt<UI::BkStItem>(3)->TopGap, Units(2.0f));
    EXPECT_FLOAT_EQ(s.RowAt<UI::BkStItem>(10)->TopGap, Units(0.2f));
}

// Whether any pixel of the image's columns [from, to) in the rows [top, bottom) differs from the colour at (x0, y0).
bool DrawnBetween(Image& image, int from, int to, int top, int bottom, int x0, int y0)
{
    // A failed lock gives false as well, so an EXPECT_FALSE on an image tells something only
    // beside an EXPECT_TRUE on the same image, as in the test below.
    ImagePixelLock pixels;
    if (!pixels.Lock(image)) {
        return false;
    }
    // The reference pixel has to lie where the drawing puts no text, so callers pass a point at
    // the edge of the row.
    const uint8_t* plain = pixels.PixelAt(x0, y0);
    for (int y = top; y < bottom; ++y) {
        for (int x = from; x < to; ++x) {
            // Four bytes make one pixel; a difference in any channel counts as drawn.
            if (std::memcmp(pixels.PixelAt(x, y), plain, 4) != 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(SettingsFrameTest, LongLabelIsCutAtTheMiddleAndLongValueAtTheLeftEdge)
{
    // Fixes the colours, which would otherwise depend on the mode left by an earlier test.
    SetDisplayModePalette(0);
    BkStNormalItem row;
    UI::ApplyRowLook(row);
    row.Label = L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    // The row is 300 wide, so its middle is at 150: the label must leave the columns from 151 on
    // plain.
    row.pack.rootGroup.frame = RectF{0, 0, 300, 40};
    RecordingCanvas label(300, 40);
    BkStNormalItem::Draw(&row, &row.pack.rootGroup, &label.Canvas());
    EXPECT_TRUE(DrawnBetween(label.Image(), 20, 140, 0, 40, 1, 1));
    EXPECT_FALSE(DrawnBetween(label.Image(), 151, 300, 0, 40, 299, 1));

    // With the label empty, whatever is drawn from here on belongs to the value.
    row.Label.clear();
    row.ValueText = L"8888888888888888888888888888888888888888888888";
    RecordingCanvas value(300, 40);
    BkStNormalItem::Draw(&row, &row.pack.rootGroup, &value.Canvas());
    // Without this flag the test would pass when no text is recorded at all, since the loop would
    // then check nothing.
    bool found = false;
    for (const CanvasRecord& r : value.Log().Records()) {
        if (r.op == CanvasOp::Text) {
            found = true;
            // Right-aligned: it starts left of the row and is clipped there.
            EXPECT_LT(r.coords[0], 0.0f);
            EXPECT_GE(r.clipCount, 1);
            EXPECT_EQ(r.color.Word(), ModeColorText().Word());
        }
    }
    EXPECT_TRUE(found);
    // The value reaches the left half, so it is not cut at the middle as the label is.
    EXPECT_TRUE(DrawnBetween(value.Image(), 0, 150, 0, 40, 299, 39));
    // Nothing right of the value's right edge, 2 units in.
    EXPECT_FALSE(DrawnBetween(value.Image(), 300 - static_cast<int>(Units(2.0f)) + 1, 300, 0, 40, 299, 1));
}

// Returns the colour it was asked for if a filled rectangle has it, otherwise 0. Zero therefore
// stands for "not found" and cannot itself be searched for.
uint32_t FillColourOver(RecordingCanvas& rc, uint32_t colour)
{
    for (const CanvasRecord& r : rc.Log().Records()) {
        if (r.op == CanvasOp::Rect && r.mode == PaintMode::Fill && r.color.Word() == colour) {
            return colour;
        }
    }
    return 0;
}

TEST(SettingsFrameTest, PressedRowFillsWithThePressColourAndDisabledSwitchRowDoesNot)
{
    SettingsScreen s;
    s.Open();
    s.Relayout();
    BkStNormalItem* row = s.RowAt(UI::MainMenuRow::kDataUpdate);
    ASSERT_NE(row, nullptr);
    // The button stays down during the drawing below and is released only afterwards. The press
    // target is checked first, so a press that missed the row fails there and not at the colour.
    s.Press(&row->pack.rootGroup);
    ASSERT_EQ(s.host->root.pressTarget, &row->pack.rootGroup);
    {
        RecordingCanvas rc(400, 100);
        BkStNormalItem::Draw(row, &row->pack.rootGroup, &rc.Canvas());
        EXPECT_EQ(FillColourOver(rc, 0xE89A860Fu), 0xE89A860Fu);
    }
    s.Release(&row->pack.rootGroup);
    // The pointer gone from the row: neither pressed nor hovered.
    s.host->Mouse(uiMouseEvent{uiMouseAction::Move, 1200.0f, 790.0f});
    s.Wait(20);
    {
        // A fresh canvas, so that the fill recorded while the row was pressed cannot be found
        // again.
        RecordingCanvas rc(400, 100);
        BkStNormalItem::Draw(row, &row->pack.rootGroup, &rc.Canvas());
        EXPECT_EQ(FillColourOver(rc, 0xE89A860Fu), 0u);
        // The plain fill must be there, which rules out that the press colour is missing only
        // because nothing was drawn.
        EXPECT_EQ(FillColourOver(rc, 0xE83B494Bu), 0xE83B494Bu);
    }

    auto* service = s.RowAt<BkStSwitchItem>(UI::MainMenuRow::kPositionService);
    ASSERT_NE(service, nullptr);
    // Set after the page is open: the row has to look at the flag when it is drawn or tapped, not
    // when it is built.
    service->Disabled = true;
    s.Press(&service->pack.rootGroup);
    // A disabled row still becomes the press target; only the press look and the action are held
    // back.
    ASSERT_EQ(s.host->root.pressTarget, &service->pack.rootGroup);
    RecordingCanvas rc(400, 100);
    BkStSwitchItem::Draw(service, &service->pack.rootGroup, &rc.Canvas());
    EXPECT_EQ(FillColourOver(rc, 0xE89A860Fu), 0u);
    s.Release(&service->pack.rootGroup);
    // Neither the row nor its switch act.
    s.Click(service->Switch);
    EXPECT_TRUE(CurrentSettings().AisEnabled);
    EXPECT_TRUE(service->Switch->on);
    // Stricter than an unchanged value: the key must not have been written at all.
    EXPECT_EQ(s.Stored("AisEnabled"), "<absent>");
    EXPECT_TRUE(s.consumers.calls.empty());
}

TEST(SettingsFrameTest, SwitchRowHandlerRunsOnlyWhileEnabledAndTheSwitchKeepsItsState)
{
    SettingsScreen s;
    s.Open();
    s.Relayout();
    BkStSwitchItem row;
    std::vector<bool> seen;
    row.OnSwitch = [&seen](bool on) { seen.push_back(on); };
    row.Switch->on = true;
    // OnTap is called directly, with the state set by hand on the line before. The handler
    // receives that state, so one true in the list means that the first tap was passed on and the
    // disabled one was not.
    row.Switch->OnTap(row.Switch, 0, 0);
    row.Disabled = true;
    row.Switch->OnTap(row.Switch, 0, 0);
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_TRUE(row.Switch->on);
    // The switch's colours follow Disabled at each drawing.
    SetDisplayModePalette(0);
    RecordingCanvas rc(100, 100);
    row.Switch->frame = RectF{0, 0, 40, 25};
    // Drawing sets the colours on the switch itself, so they can be read from it afterwards.
    BkStSwitchItem::DrawSwitch(&row, row.Switch, &rc.Canvas());
    EXPECT_EQ(row.Switch->onColor.Word(), row.SwitchOnColorDisabled.Word());
    EXPECT_EQ(row.Switch->thumbColor.Word(), ModeColorText().Word());
    // Enabling the row needs no rebuild; the next drawing brings the normal colour back.
    row.Disabled = false;
    BkStSwitchItem::DrawSwitch(&row, row.Switch, &rc.Canvas());
    EXPECT_EQ(row.Switch->onColor.Word(), row.SwitchOnColor.Word());
}

TEST(SettingsFrameTest, DoubleTapsOnRowsDoNothing)
{
    SettingsScreen s;
    // A known source, so that the check at the end would notice a row that acted on the double
    // tap.
    CurrentSettings().PosDev = 1;
    s.Open();
    s.Relayout();
    for (int index : {UI::MainMenuRow::kDataUpdate, UI::MainMenuRow::kPanels}) {
        UI::BkStItem* row = s.RowAt<UI::BkStItem>(index);
        ASSERT_NE(row, nullptr);
        // The rows must carry a handler that does nothing, rather than leave the double tap
        // without one.
        EXPECT_TRUE(static_cast<bool>(row->pack.rootGroup.OnDoubleTap));
        row->pack.rootGroup.OnDoubleTap(&row->pack.rootGroup, 0, 0);
    }
    auto* service = s.RowAt<BkStSwitchItem>(UI::MainMenuRow::kPositionService);
    ASSERT_TRUE(static_cast<bool>(service->Switch->OnDoubleTap));
    service->Switch->OnDoubleTap(service->Switch, 0, 0);
    EXPECT_TRUE(s.consumers.calls.empty());
    EXPECT_EQ(CurrentSettings().PosDev, 1);
    EXPECT_TRUE(CurrentSettings().AisEnabled);
}

TEST(SettingsFrameTest, ValueEditorRefusesNumbersThatDoNotFitBeforeConverting)
{
    SettingsScreen s;
    s.Open();
    s.Relayout();
    BkStNormalItem* row = s.RowAt(UI::MainMenuRow::kDataUpdate);
    // Lies outside the accepted range, so it cannot be mistaken for a committed number.
    int32_t stored = -1;
    UI::ValueEditorSetup setup;
    setup.title = L"测试";
    setup.hint = L"数值";
    setup.rangeText = L"范围是[0，100000]";
    setup.kind = UI::EditorValueKind::Int32;
    // Receives the number still as a double, so the range is judged before commit narrows it.
    setup.inRange = [](double value) { return value >= 0 && value <= 100000; };
    setup.commit = [&stored](double value) {
        // The cast is defined only for numbers that fit an int32_t; commit relies on the checks
        // having run before it.
        stored = static_cast<int32_t>(value);
        return std::to_wstring(stored);
    };
    row->ValueText = L"5";
    ASSERT_TRUE(UI::OpenValueEditor(*row, setup));
    auto* form = dynamic_cast<UI::InputForm*>(s.host->root.FindView(UI::InputForm::kFormId));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->editView->text, L"5");
    EXPECT_EQ(form->Placeholder, L"范围是[0，100000]");
    EXPECT_TRUE(form->CheckNumber);
    // Three kinds of refusal: "1e999" does not fit a double, "3e9" fits a double but exceeds the
    // 2147483647 of an Int32, and "100001" and "-1" fit but fall outside the range.
    for (const char* text : {"1e999", "-1e999", "3e9", "-3e9", "100001", "-1"}) {
        s.Type(form->editView, text);
        s.Click(form->pack.FindView(UI::InputForm::kOkId));
        // The same form must still be open, which also lets the next text be typed into its field.
        ASSERT_EQ(s.host->root.FindView(UI::InputForm::kFormId), form) << text;
        EXPECT_EQ(stored, -1) << text;
        EXPECT_EQ(row->ValueText, L"5") << text;
        EXPECT_FALSE(form->FrameNormal) << text;
    }
    // An exponent and a fraction are fine for a whole-number kind: 1.5e3 is 1500. The row then
    // shows the text that commit returned.
    s.Type(form->editView, "1.5e3");
    s.Click(form->pack.FindView(UI::InputForm::kOkId));
    EXPECT_EQ(s.host->root.FindView(UI::InputForm::kFormId), nullptr);
    EXPECT_EQ(stored, 1500);
    EXPECT_EQ(row->ValueText, L"1500");

    // The parse alone, for each kind.
    double value = 0;
    UI::ValueEditorSetup floatSetup;
    floatSetup.kind = UI::EditorValueKind::Float;
    // A float ends near 3.4e38, so 1e39 is refused and 1e38 taken, although both fit a double.
    EXPECT_FALSE(UI::ParseEditorValue(L"1e39", floatSetup, value));
    EXPECT_TRUE(UI::ParseEditorValue(L"1e38", floatSetup, value));
    // The kind is left at its default, which accepts the fraction in 2.5.
    UI::ValueEditorSetup doubleSetup;
    EXPECT_FALSE(UI::ParseEditorValue(L"1e999", doubleSetup, value));
    EXPECT_TRUE(UI::ParseEditorValue(L"2.5", doubleSetup, value));
    EXPECT_DOUBLE_EQ(value, 2.5);
}

TEST(SettingsFrameTest, ChoiceConfirmedWithoutAnEntryChangesNothing)
{
    SettingsScreen s;
    // Set before the menu opens, since the row's text is made then; a number without an entry
    // shows as "AIS".
    CurrentSettings().ROTSetting = 7;
    s.Open();
    s.Relayout();
    BkStNormalItem* row = s.RowAt(UI::MainMenuRow::kRotSource);
    ASSERT_EQ(row->ValueText, L"AIS");
    s.ClickRow(UI::MainMenuRow::kRotSource);
    auto* form = dynamic_cast<UI::SelectionForm*>(s.host->root.FindView(UI::SelectionForm::kFormId));
    ASSERT_NE(form, nullptr);
    // 7 matches no entry: nothing is preselected.
    EXPECT_EQ(form->list->Model().selected, -1);
    // With no entry selected, confirming closes the form but neither stores nor hands on anything,
    // so the 7 survives.
    s.Click(form->pack.FindView(UI::SelectionForm::kOkId));
    EXPECT_EQ(s.host->root.FindView(UI::SelectionForm::kFormId), nullptr);
    EXPECT_EQ(CurrentSettings().ROTSetting, 7);
    EXPECT_EQ(s.Stored("ROTSetting"), "<absent>");
    EXPECT_TRUE(s.consumers.calls.empty());
    EXPECT_EQ(row->ValueText, L"AIS");

    // The match has a small tolerance: 1.0000005 still finds the entry at 1.0, while 1.01 finds
    // none and gives an empty text.
    EXPECT_EQ(UI::FindSelectionText({{L"a", 0.5f}, {L"b", 1.0f}}, 1.0000005f), L"b");
    EXPECT_EQ(UI::FindSelectionText({{L"a", 0.5f}, {L"b", 1.0f}}, 1.01f), L"");
}

}  // namespace
}  // namespace Velkor
