// The panel form against a real information shelf: the rows read from the stored layout (the default rows for a
// document that is not version "1.4", none for an empty list, the missing defaults once after a bad element), the
// shelf rebuilt and the document stored on every toggle in list order, a row dragged to the top, the tide download
// of a stored tide row, and the main menu's row that opens the form.
#include <algorithm>

#include <gtest/gtest.h>

#include "panels/main/PanelLayout.h"
#include "tests/panels/settings/DialogScreen.h"
#include "ui/uiGroup.h"
#include "ui/uiSwitch.h"

namespace Velkor::SettingsTesting {
namespace {

using UI::PanelEntry;

// The block kinds expected on the information shelf while the default rows are all on. 5 is left
// out on purpose: it has a label but is not a default panel.
const std::vector<int> kDefaultKinds = {0, 1, 2, 3, 4, 6, 7};

// Gives the panel numbers in the form's row order, so one comparison checks both which rows there
// are and how a drag has moved them.
std::vector<long long> Panels(UI::FunctionForm* form)
{
    std::vector<long long> panels;
    for (UI::BkFunctionItem* row : form->Rows()) {
        panels.push_back(row->panel);
    }
    return panels;
}

// Finds a row by its panel number rather than its position, because positions depend on the stored
// list and on drags. Gives null when no row has the number.
UI::BkFunctionItem* RowOf(UI::FunctionForm* form, long long panel)
{
    for (UI::BkFunctionItem* row : form->Rows()) {
        if (row->panel == panel) {
            return row;
        }
    }
    return nullptr;
}

class PanelFormTest : public ::testing::Test {
protected:
    // Writes the layout before the form is shown, since the form reads it while opening. Null
    // leaves the store as it is, which differs from storing an empty text.
    UI::FunctionForm* Open(const char* stored)
    {
        if (stored != nullptr) {
            KeyValueTable::Settings().Set(kPanelLayoutKey, stored);
        }
        UI::FunctionForm* form = UI::ShowFunctionForm(&screen.host->root);
        screen.Settle();
        return form;
    }

    // GoogleTest builds a new fixture for each test, so a dragged row or a removed shelf does not
    // carry over to the next test through this object.
    DialogScreen screen;
};

TEST(PanelListTest, DocumentsGiveTheirRowsOrTheDefaultRows)
{
    const std::vector<PanelEntry> defaults = {{0, true}, {1, true}, {2, true}, {3, true},
                                              {4, true}, {6, true}, {7, true}};
    EXPECT_EQ(UI::DefaultPanelList(), defaults);
    struct Case {
        const char* name;
        std::string stored;
        std::vector<PanelEntry> rows;
        // True where the reader wants the default document written: nothing stored, text that does
        // not parse, or a version that is not the text "1.4". A damaged list under version "1.4"
        // leaves it false, even when the resulting rows equal the defaults.
        bool storeDefault;
    };
    // With "visible" given as 1, the first element already fails, so no row is read and the seven
    // defaults follow: the rows equal the default list, yet storeDefault stays false. An empty or
    // missing list is no damage and gets no defaults.
    const Case cases[] = {
        {"nothing stored", "", defaults, true},
        {"version 1.3", R"({"version":"1.3","panels":[{"panel":4,"visible":true}]})", defaults, true},
        {"no version", R"({"panels":[{"panel":4,"visible":true}]})", defaults, true},
        {"version not a text", R"({"version":1.4,"panels":[]})", defaults, true},
        {"not JSON", R"({"version":"1.4",)", defaults, true},
        {"empty list", R"({"version":"1.4","panels":[]})", {}, false},
        {"no list", R"({"version":"1.4"})", {}, false},
        {"list not an array", R"({"version":"1.4","panels":{"panel":1}})", {}, false},
        {"rows in order", R"({"version":"1.4","panels":[{"panel":7,"visible":true},{"panel":9,"visible":false}]})",
         {{7, true}, {9, false}}, false},
        {"a panel number with a fraction is cut", R"({"version":"1.4","panels":[{"panel":2.7,"visible":true}]})",
         {{2, true}}, false},
        // The rows read stay and only the default panels not among them follow.
        {"a bad third element",
         R"({"version":"1.4","panels":[{"panel":0,"visible":false},{"panel":6,"visible":true},{"panel":2}]})",
         {{0, false}, {6, true}, {1, true}, {2, true}, {3, true}, {4, true}, {7, true}},
         false},
        {"an element that is not an object", R"({"version":"1.4","panels":[{"panel":7,"visible":true},3]})",
         {{7, true}, {0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {6, true}}, false},
        {"visible not a boolean", R"({"version":"1.4","panels":[{"panel":1,"visible":1}]})", defaults, false},
        {"panel a text", R"({"version":"1.4","panels":[{"panel":"1","visible":true}]})", defaults, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UI::PanelListReading reading = UI::ReadPanelList(c.stored);
        EXPECT_EQ(reading.rows, c.rows);
        EXPECT_EQ(reading.storeDefault, c.storeDefault);
    }
    // The writer must give exactly the text of the constant, because later tests compare the
    // stored text with it character by character.
    EXPECT_EQ(UI::PanelListDocument(defaults), kDefaultPanelLayout);
}

TEST_F(PanelFormTest, ADocumentOfAnotherVersionOrNoneOpensTheDefaultRowsAndStoresTheDefaultDocument)
{
    // The three rounds share one screen and one store, so the null entry needs the store emptied
    // first.
    const char* const stored[] = {R"({"version":"1.3","panels":[{"panel":4,"visible":true}]})",
                                  R"({"panels":[{"panel":4,"visible":true}]})", nullptr};
    for (const char* text : stored) {
        SCOPED_TRACE(text != nullptr ? text : "nothing");
        // The round before has stored the default document. Without this reset the last round
        // would read a valid "1.4" layout, and the check of the stored text would pass without the
        // form having written anything.
        if (text == nullptr) {
            KeyValueTable::Settings().Set(kPanelLayoutKey, "");
        }
        UI::FunctionForm* form = Open(text);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(Panels(form), (std::vector<long long>{0, 1, 2, 3, 4, 6, 7}));
        for (UI::BkFunctionItem* row : form->Rows()) {
            EXPECT_TRUE(row->IsOn());
        }
        // The tests write through kPanelLayoutKey and read back through this literal, so the key's
        // exact spelling is held fixed: a changed constant would no longer find layouts already
        // saved.
        EXPECT_EQ(screen.Stored("PannelSetting"), kDefaultPanelLayout);
        // The form is closed so that the next round opens a new one, which reads the store again.
        EXPECT_TRUE(screen.host->root.CloseTopForm());
    }
}

TEST_F(PanelFormTest, TheFormsLookAndRows)
{
    // The list is neither sorted nor complete, so the rows must come from the document. "version"
    // stands before "panels" here, while the form writes them the other way round, so even a
    // rewrite with the same rows would show in the last check.
    UI::FunctionForm* form = Open(R"({"version":"1.4","panels":[{"panel":7,"visible":true},{"panel":9,"visible":false},)"
                                  R"({"panel":0,"visible":true}]})");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->id, 1007);
    EXPECT_EQ(form->list->id, 129);
    EXPECT_EQ(form->titleRow->title, L"面板设置");
    EXPECT_TRUE(form->titleRow->showClose);
    // The frame and the gap are held in units divided by the display scale. Multiplying back lets
    // the expected numbers hold at whatever scale the screen has.
    const float scale = screen.host->root.displayScale;
    EXPECT_NEAR(form->frame.Width() * scale, 60.0f, 0.01f);
    EXPECT_NEAR(form->frame.Height() * scale, 57.0f, 0.01f);
    EXPECT_NE(screen.host->root.FindView(UI::FunctionForm::kListId + uiShelf::kOverlayIdOffset), nullptr);
    // The labels follow the document's order: 7, then 9, which has no name and gets the fallback,
    // then 0.
    const std::vector<std::wstring> labels = {L"光标", L"未命名", L"连接状态"};
    const std::vector<UI::BkFunctionItem*> rows = form->Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->Label, labels[i]);
        EXPECT_EQ(rows[i]->dragMode, uiDragMode::Vertical);
        EXPECT_EQ(rows[i]->BackColor.Word(), 0xE83B494Bu);
        EXPECT_EQ(rows[i]->PressColor1.Word(), 0xE89A860Fu);
        EXPECT_NEAR(rows[i]->TopGap * scale, 0.1f, 1e-4f);
    }
    EXPECT_EQ(rows[0]->BlockId(), 7);
    EXPECT_FALSE(rows[1]->IsOn());
    // Panel 5 has a name although no default row uses it; a number outside the known panels, such
    // as -1, gets the fallback label.
    EXPECT_EQ(UI::PanelLabel(5), L"靠泊");
    EXPECT_EQ(UI::PanelLabel(-1), L"未命名");
    // Opening wrote nothing.
    EXPECT_EQ(screen.Stored("PannelSetting"),
              R"({"version":"1.4","panels":[{"panel":7,"visible":true},{"panel":9,"visible":false},)"
              R"({"panel":0,"visible":true}]})");
}

TEST_F(PanelFormTest, AnEmptyListOpensNoRowsAndWritesNothing)
{
    // An empty list under version "1.4" counts as the user's choice, so it must neither be filled
    // with defaults nor be written again.
    constexpr const char* kEmpty = R"({"version":"1.4","panels":[]})";
    UI::FunctionForm* form = Open(kEmpty);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Rows().empty());
    EXPECT_EQ(screen.Stored("PannelSetting"), kEmpty);
}

TEST_F(PanelFormTest, PanelNineIsUnnamedAndAddsNoBlock)
{
    UI::FunctionForm* form =
        Open(R"({"version":"1.4","panels":[{"panel":9,"visible":false},{"panel":3,"visible":true}]})");
    ASSERT_NE(form, nullptr);
    UI::BkFunctionItem* unnamed = RowOf(form, 9);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->Label, L"未命名");
    screen.Click(&unnamed->pack.rootGroup);
    EXPECT_TRUE(unnamed->IsOn());
    // Panel 9 is now on, but no block belongs to it, so the shelf holds only kind 3. The row is
    // still kept and stored as visible.
    EXPECT_EQ(screen.InfoKinds(), (std::vector<int>{3}));
    EXPECT_EQ(screen.Stored("PannelSetting"),
              R"({"panels":[{"panel":9,"visible":true},{"panel":3,"visible":true}],"version":"1.4"})");
}

TEST_F(PanelFormTest, SwitchingTheConnectionOffKeepsTheOthersInListOrder)
{
    UI::FunctionForm* form = Open(nullptr);
    ASSERT_NE(form, nullptr);
    UI::BkFunctionItem* connection = RowOf(form, 0);
    ASSERT_NE(connection, nullptr);
    // A tap on the switch itself toggles as a tap anywhere on the row does.
    screen.Click(connection->Switch);
    EXPECT_FALSE(connection->IsOn());
    EXPECT_EQ(screen.InfoKinds(), (std::vector<int>{1, 2, 3, 4, 6, 7}));
    // The toggle refills the shelf that is there; it must not take the shelf itself away.
    EXPECT_FALSE(screen.info->IsGone());
    EXPECT_EQ(screen.Stored("PannelSetting"),
              R"({"panels":[{"panel":0,"visible":false},{"panel":1,"visible":true},{"panel":2,"visible":true},)"
              R"({"panel":3,"visible":true},{"panel":4,"visible":true},{"panel":6,"visible":true},)"
              R"({"panel":7,"visible":true}],"version":"1.4"})");
    // And on again: the block returns at its place in the list.
    screen.Click(&connection->pack.rootGroup);
    EXPECT_EQ(screen.InfoKinds(), kDefaultKinds);
    EXPECT_EQ(screen.Stored("PannelSetting"), kDefaultPanelLayout);
    // The default rows start no tide download.
    screen.Click(&RowOf(form, 6)->pack.rootGroup);
    // The tide row starts on here, so the click above switches it off. The count also covers the
    // two connection toggles before it.
    EXPECT_EQ(screen.tideFetches, 0);
}

TEST_F(PanelFormTest, TheCursorDraggedToTheTopComesFirstWithTheNextToggle)
{
    UI::FunctionForm* form = Open(nullptr);
    ASSERT_NE(form, nullptr);
    UI::BkFunctionItem* cursor = RowOf(form, 7);
    UI::BkFunctionItem* first = form->Rows().front();
    ASSERT_NE(cursor, nullptr);
    // The last row is below the list's end: the list is scrolled to it first.
    form->list->ScrollTo(1000.0f);
    // The scroll must have ended before the centres are taken, because the mouse events below use
    // those coordinates.
    screen.Settle();
    // A long press lifts the row, vertical moves carry it up past the first row, the release drops it there.
    auto [x, y] = DialogScreen::Centre(&cursor->pack.rootGroup);
    const auto [topX, topY] = DialogScreen::Centre(&first->pack.rootGroup);
    screen.host->Mouse(uiMouseEvent{uiMouseAction::Move, x, y});
    screen.host->Mouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
    // Holding the button still for this long turns the press into a lift, which the next check
    // confirms before any vertical move is made.
    screen.Wait(600);
    ASSERT_EQ(form->list->liftedBlock, cursor);
    // The lifted row is drawn above the mask and the form.
    ASSERT_NE(form->list->dragView, nullptr);
    const std::vector<uiView*>& top = screen.host->root.rootGroup.children;
    const auto overlayAt = std::find(top.begin(), top.end(), form->list->dragView);
    // The mask is recognised as the top-level group that has the form as a direct child.
    const auto maskAt = std::find_if(top.begin(), top.end(), [form](uiView* view) {
        auto* group = dynamic_cast<uiGroup*>(view);
        return group != nullptr &&
               std::find(group->children.begin(), group->children.end(), form) != group->children.end();
    });
    // Needed before the comparison: an overlay that was not found would give end(), which lies
    // behind the mask's place and would pass as drawn above it.
    ASSERT_NE(overlayAt, top.end());
    ASSERT_NE(maskAt, top.end());
    // Later children are drawn over earlier ones, so a greater position in the same vector means
    // further in front.
    EXPECT_GT(overlayAt, maskAt);
    // Moves up in steps of 10 until the pointer is at least 20 above the first row's centre. With
    // y at 300 and topY at 100 it makes 22 moves and ends at 80. The sideways offset stays at 3
    // and does not add up.
    while (y > topY - 20) {
        y -= 10;
        screen.host->Mouse(uiMouseEvent{uiMouseAction::Move, x + 3, y});
        screen.Wait(10);
    }
    screen.host->Mouse(uiMouseEvent{uiMouseAction::LeftUp, x + 3, y});
    screen.Wait(20);
    EXPECT_EQ(Panels(form), (std::vector<long long>{7, 0, 1, 2, 3, 4, 6}));
    // Moving alone changed nothing on the shelf or in the store.
    EXPECT_EQ(screen.Stored("PannelSetting"), kDefaultPanelLayout);
    screen.Settle();
    UI::BkFunctionItem* sailing = RowOf(form, 1);
    screen.Click(&sailing->pack.rootGroup);
    // The toggle takes the rows as they now stand: 7 leads because of the drag, and 1 is missing
    // because it was just switched off. Only here does the new order reach the shelf and the
    // store.
    EXPECT_EQ(screen.InfoKinds(), (std::vector<int>{7, 0, 2, 3, 4, 6}));
    EXPECT_EQ(screen.Stored("PannelSetting"),
              R"({"panels":[{"panel":7,"visible":true},{"panel":0,"visible":true},{"panel":1,"visible":false},)"
              R"({"panel":2,"visible":true},{"panel":3,"visible":true},{"panel":4,"visible":true},)"
              R"({"panel":6,"visible":true}],"version":"1.4"})");
}

TEST_F(PanelFormTest, ARowDroppedBesideTheListGoesBack)
{
    UI::FunctionForm* form = Open(nullptr);
    ASSERT_NE(form, nullptr);
    UI::BkFunctionItem* route = RowOf(form, 2);
    auto [x, y] = DialogScreen::Centre(&route->pack.rootGroup);
    screen.host->Mouse(uiMouseEvent{uiMouseAction::Move, x, y});
    screen.host->Mouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
    screen.Wait(600);
    // Thirty steps of 20 carry the row 600 to the right at an unchanged height, so the release
    // happens beside the list and the old order must return.
    for (int step = 0; step < 30; ++step) {
        x += 20;
        screen.host->Mouse(uiMouseEvent{uiMouseAction::Move, x, y});
        screen.Wait(10);
    }
    screen.host->Mouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
    screen.Wait(20);
    EXPECT_EQ(Panels(form), (std::vector<long long>{0, 1, 2, 3, 4, 6, 7}));
    EXPECT_EQ(screen.Stored("PannelSetting"), kDefaultPanelLayout);
}

TEST_F(PanelFormTest, ABadThirdElementKeepsTwoRowsAndAppendsOnlyTheMissingDefaults)
{
    UI::FunctionForm* form = Open(
        R"({"version":"1.4","panels":[{"panel":6,"visible":true},{"panel":1,"visible":true},{"panel":2}]})");
    ASSERT_NE(form, nullptr);
    // Rows 6 and 1 were read before the element without "visible" and keep their order. The
    // defaults not among them, 0, 2, 3, 4 and 7, follow in default order.
    EXPECT_EQ(Panels(form), (std::vector<long long>{6, 1, 0, 2, 3, 4, 7}));
    screen.Click(&RowOf(form, 3)->pack.rootGroup);
    // One tide block only.
    EXPECT_EQ(screen.InfoKinds(), (std::vector<int>{6, 1, 0, 2, 4, 7}));
}

TEST_F(PanelFormTest, TheTideRowOfAStoredListStartsOneTideDownload)
{
    UI::FunctionForm* form =
        Open(R"({"version":"1.4","panels":[{"panel":6,"visible":false},{"panel":7,"visible":true}]})");
    ASSERT_NE(form, nullptr);
    // Row 7 is stored as on, so this click switches it off. Checking the count before the tide row
    // is touched ties the one download to row 6 being switched on.
    screen.Click(&RowOf(form, 7)->pack.rootGroup);
    EXPECT_EQ(screen.tideFetches, 0);
    screen.Click(&RowOf(form, 6)->pack.rootGroup);
    EXPECT_EQ(screen.tideFetches, 1);
    EXPECT_EQ(screen.InfoKinds(), (std::vector<int>{6}));
}

TEST_F(PanelFormTest, AClosedStoreGivesTheDefaultRowsAndTogglesStoreNothing)
{
    // The store is closed before the form opens, and null is passed so that Open does not try to
    // write a layout first.
    KeyValueTable::CloseGlobal();
    UI::FunctionForm* form = Open(nullptr);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Panels(form), (std::vector<long long>{0, 1, 2, 3, 4, 6, 7}));
    screen.Click(&RowOf(form, 4)->pack.rootGroup);
    // The shelf is rebuilt from the form's own rows, so a toggle still takes effect there without
    // a store.
    EXPECT_EQ(screen.InfoKinds(), (std::vector<int>{0, 1, 2, 3, 6, 7}));
}

TEST_F(PanelFormTest, WithoutTheInformationShelfAToggleOnlyFlipsTheSwitch)
{
    screen.host->root.RemoveView(MainViewId::kInformationShelf, true);
    // The screen keeps a plain pointer to the shelf just removed, so it is cleared to keep later
    // steps from using it.
    screen.info = nullptr;
    UI::FunctionForm* form = Open(nullptr);
    ASSERT_NE(form, nullptr);
    screen.Click(&RowOf(form, 4)->pack.rootGroup);
    EXPECT_FALSE(RowOf(form, 4)->IsOn());
    // This is the document stored when the form opened. It still shows panel 4 as visible although
    // its row is now off, so the toggle wrote nothing.
    EXPECT_EQ(screen.Stored("PannelSetting"), kDefaultPanelLayout);
}

TEST_F(PanelFormTest, TheMainMenuRowOpensTheFormAndItsCloseButtonClosesIt)
{
    // This opens the settings' main menu, not the panel form: it is the screen's own Open, not the
    // fixture's.
    screen.Open();
    screen.ClickRow(UI::MainMenuRow::kPanels);
    screen.Settle();
    auto* form = screen.TopForm<UI::FunctionForm>(UI::FunctionForm::kFormId);
    ASSERT_NE(form, nullptr);
    uiView* close = form->pack.FindView(UI::FormTitle::kCloseButtonId);
    ASSERT_NE(close, nullptr);
    screen.Click(close);
    // Once closed, the form is looked up again rather than reached through the old pointer, which
    // may no longer be valid.
    EXPECT_EQ(screen.TopForm<UI::FunctionForm>(UI::FunctionForm::kFormId), nullptr);
    EXPECT_EQ(screen.Stored("PannelSetting"), kDefaultPanelLayout);
}

}  // namespace
}  // namespace Velkor::SettingsTesting
