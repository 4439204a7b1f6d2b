// The safety page: the alarm switches and the deviation, DCPA and TCPA limits, each change handed on with all five
// alarm values.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panels/settings/SettingsPanelServices.h"
#include "tests/panels/settings/ShipSafetyPagesFixture.h"

namespace Velkor {
namespace {

namespace SafeRow = UI::SafetyRow;
using SettingsTesting::ShipSafetyPagesTestBase;
using Strings = std::vector<std::string>;

// Adds to the shared base the opening of the safety page and a table-driven check for its limit
// rows. The tests of single limits pass their inputs to EnterAll; the others click, type and
// compare the spy's alarm lines themselves.
class SafetyPageTest : public ShipSafetyPagesTestBase {
protected:
    void Open() { OpenPage(UI::SettingsPage::kSafety, L"安全设置"); }

    // The fields stored and shown are compared only when taken is true, so refused entries leave
    // them empty.
    struct Entry {
        std::string text;
        bool taken;
        std::string stored;
        std::wstring shown;
    };

    // Each entry typed into the row's editor; a refused one leaves the store, the row and the alarms as they were
    // and the field empty under the range text.
    void EnterAll(int row, const char* key, const std::wstring& range, const std::vector<Entry>& entries)
    {
        // The entries run in order against one store, so the state a refused entry must preserve
        // is the result of the last accepted one. In the deviation test "1852.6" has to leave the
        // "1852.000000" that "1852.4" stored just before.
        for (const Entry& e : entries) {
            const std::string before = Stored(key);
            const std::wstring shownBefore = Value(row)->ValueText;
            s->ClickRow(row);
            UI::InputForm* form = Editor();
            // A failed ASSERT returns from EnterAll only; the calling test goes on with its next
            // line.
            ASSERT_NE(form, nullptr) << e.text;
            EXPECT_EQ(form->Placeholder, range);
            EXPECT_EQ(Enter(e.text), e.taken) << e.text;
            if (e.taken) {
                EXPECT_EQ(Stored(key), e.stored) << e.text;
                EXPECT_EQ(Value(row)->ValueText, e.shown) << e.text;
                // One hand-on for each accepted entry, even if the number does not change:
                // "1852.4" commits the same 1852 as the entry before it and still counts as one.
                EXPECT_EQ(spy.Take().size(), 1u) << e.text;
            } else {
                EXPECT_TRUE(form->editView->text.empty()) << e.text;
                EXPECT_EQ(Stored(key), before) << e.text;
                EXPECT_EQ(Value(row)->ValueText, shownBefore) << e.text;
                EXPECT_TRUE(spy.Take().empty()) << e.text;
                // A refused editor stays open, so it is closed here before the next entry clicks
                // the row again.
                CancelEditor();
            }
        }
    }
};

TEST_F(SafetyPageTest, AFreshStoreShowsBothAlarmsOnAndTheDefaultLimits)
{
    Open();
    const std::vector<std::wstring> labels = {L"偏航报警", L"偏离航线", L"碰撞报警", L"DCPA", L"TCPA"};
    ASSERT_EQ(s->Page()->Model().blocks.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(s->RowAt<UI::BkStItem>(static_cast<int>(i))->Label, labels[i]) << i;
    }
    EXPECT_TRUE(Toggle(SafeRow::kDeviationAlarm)->Switch->on);
    EXPECT_TRUE(Toggle(SafeRow::kCollisionAlarm)->Switch->on);
    EXPECT_EQ(Value(SafeRow::kMaxDeviation)->ValueText, L"100.0m");
    EXPECT_EQ(Value(SafeRow::kDcpa)->ValueText, L"800.0m");
    EXPECT_EQ(Value(SafeRow::kTcpa)->ValueText, L"10min");
    // The local type hides the fixture's method of the same name, hence the this-> in the call
    // inside the loop.
    struct Editor {
        int row;
        std::wstring title;
        std::wstring hint;
        std::wstring edit;
    };
    for (const Editor& e : {Editor{SafeRow::kMaxDeviation, L"偏离航线", L"偏离航线(米)", L"100"},
                            Editor{SafeRow::kDcpa, L"DCPA", L"DCPA(米)", L"800"}, Editor{SafeRow::kTcpa, L"TCPA", L"TCPA", L"10"}}) {
        s->ClickRow(e.row);
        UI::InputForm* form = this->Editor();
        ASSERT_NE(form, nullptr) << e.row;
        EXPECT_EQ(form->titleRow->title, e.title);
        EXPECT_EQ(form->hintView->text, e.hint);
        EXPECT_EQ(form->editView->text, e.edit);
        CancelEditor();
    }
}

TEST_F(SafetyPageTest, TheDeviationLimitIsRoundedToWholeMetresUpToOneMile)
{
    Open();
    // Rounding comes before the range check: "1852.4" becomes 1852 and passes, while "1852.6"
    // becomes 1853 and is refused. Halves go to the even number, so "925.5" gives 926 and "12.5"
    // gives 12. "-0.4" becomes a zero stored without a minus sign. Miles are shown from half a
    // mile on, as 926 / 1852 = 0.50.
    EnterAll(SafeRow::kMaxDeviation, "MaxXTD", L"范围是[0，1852]",
             {{"1852", true, "1852.000000", L"1.00nm"},
              {"1852.4", true, "1852.000000", L"1.00nm"},
              {"1852.6", false, "", L""},
              {"-1", false, "", L""},
              {"1e999", false, "", L""},
              {"-0.4", true, "0.000000", L"0.0m"},
              {"925.5", true, "926.000000", L"0.50nm"},
              {"12.5", true, "12.000000", L"12.0m"}});
}

TEST_F(SafetyPageTest, DcpaIsShownInMetresOrMilesAndRefusedBeyondTenMiles)
{
    Open();
    // Typed in metres although the range text speaks of miles: the limit is 10 x 1852 = 18520, so
    // one metre more is refused. The text changes to miles at 926, half a mile; 925 stays in
    // metres.
    EnterAll(SafeRow::kDcpa, "DCPA", L"范围是[0，10]nm",
             {{"18520", true, "18520.000000", L"10.00nm"},
              {"18521", false, "", L""},
              {"926", true, "926.000000", L"0.50nm"},
              {"925", true, "925.000000", L"925.0m"}});
}

TEST_F(SafetyPageTest, AnEarlierDeviationLimitShowsInMetresUntilItIsCommittedAgain)
{
    // Written straight into the record, past the editor's commit, so the row shows the metres text
    // that a commit of the same number replaces with 1000 / 1852 = 0.54 miles.
    CurrentSettings().MaxXTD = 1000.0f;
    Open();
    EXPECT_EQ(Value(SafeRow::kMaxDeviation)->ValueText, L"1000.0m");
    s->ClickRow(SafeRow::kMaxDeviation);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->editView->text, L"1000");
    EXPECT_TRUE(Enter("1000"));
    EXPECT_EQ(Value(SafeRow::kMaxDeviation)->ValueText, L"0.54nm");
    // Committing the number already in force still hands the alarms on. The last value is the TCPA
    // limit in seconds, 600 for the default of 10 minutes.
    EXPECT_EQ(spy.Take(), (Strings{"alarms 1 1 1000.00 800.00 600"}));
}

TEST_F(SafetyPageTest, TcpaIsEnteredInMinutesAndStoredInSeconds)
{
    Open();
    // The seconds are cut to a whole number before the range check: 60.01 minutes is 3600.6
    // seconds, cut to 3600 and taken, while 60.02 is 3601.2, cut to 3601 and refused. "-0.01" is
    // -0.6 seconds, cut to 0 and taken. The row shows whole minutes, so 30 seconds reads "0min".
    EnterAll(SafeRow::kTcpa, "TCPA", L"范围是[0，60]",
             {{"60", true, "3600", L"60min"},
              {"60.01", true, "3600", L"60min"},
              {"60.02", false, "", L""},
              {"-1", false, "", L""},
              {"1e999", false, "", L""},
              {"0.5", true, "30", L"0min"},
              {"-0.01", true, "0", L"0min"}});
    EXPECT_EQ(CurrentSettings().TCPA, 0);
}

TEST_F(SafetyPageTest, EveryChangeHandsOnAllFiveValuesWithoutARedraw)
{
    Open();
    MainChartView().EnableViewRendering(true);
    // Counted after rendering is switched on, so a request made by that step is not held against
    // the settings.
    const uint64_t requests = MainChartView().RedrawRequests();
    TapSwitch(SafeRow::kDeviationAlarm);
    EXPECT_EQ(Stored("CheckDeviation"), "0");
    s->ClickRow(SafeRow::kDcpa);
    EXPECT_TRUE(Enter("1000"));
    s->ClickRow(SafeRow::kTcpa);
    EXPECT_TRUE(Enter("12"));
    // This alarm is changed by clicking its row, the deviation alarm above by tapping the switch
    // itself; both ways must store and hand on alike.
    s->ClickRow(SafeRow::kCollisionAlarm);
    EXPECT_EQ(Stored("CheckCollision"), "0");
    s->ClickRow(SafeRow::kMaxDeviation);
    EXPECT_TRUE(Enter("50"));
    // Each line gives the deviation alarm, the collision alarm, the deviation limit, DCPA and
    // TCPA, and keeps the changes made before it. The 12 minutes typed for TCPA appear as 720
    // seconds.
    EXPECT_EQ(spy.Take(), (Strings{"alarms 0 1 100.00 800.00 600", "alarms 0 1 100.00 1000.00 600",
                                   "alarms 0 1 100.00 1000.00 720", "alarms 0 0 100.00 1000.00 720",
                                   "alarms 0 0 50.00 1000.00 720"}));
    EXPECT_EQ(MainChartView().RedrawRequests(), requests);
    EXPECT_EQ(s->StoredKeys(), (Strings{"CheckDeviation", "DCPA", "TCPA", "CheckCollision", "MaxXTD"}));
}

TEST_F(SafetyPageTest, AClosedStoreChangesTheAlarmsForThisRunOnly)
{
    Open();
    // Closed only after the page is open, so the tap meets a row that was built while the store
    // still worked.
    KeyValueTable::CloseGlobal();
    TapSwitch(SafeRow::kCollisionAlarm);
    EXPECT_FALSE(CurrentSettings().CheckCollision);
    EXPECT_EQ(spy.Take(), (Strings{"alarms 1 0 100.00 800.00 600"}));
}

// A stand-in for the ship display page: its row "安全设置" pushes the safety page.
uiShelf* ShipDisplayStandIn(int page)
{
    // Other numbers go on to the real maker, so the safety page reached through this row is the
    // one under test.
    if (page != UI::SettingsPage::kShipDisplay) {
        return UI::MakeShipSafetyPages(page);
    }
    UI::TransShelf* shelf = UI::NewSettingsPage(page);
    auto* row = new UI::BkStNormalItem;
    UI::ApplyRowLook(*row);
    row->Label = L"安全设置";
    UI::SetSubPageAction(*row, UI::SettingsPage::kSafety);
    shelf->Model().AddBlock(row);
    return shelf;
}

TEST_F(SafetyPageTest, DcpaTypedThroughTheMenusIsShownAgainAfterTheSettingsAreReadBack)
{
    UI::SettingsPageMaker() = &ShipDisplayStandIn;
    s->Open();
    s->Relayout();
    s->ClickRow(UI::MainMenuRow::kShips);
    s->Relayout();
    ASSERT_EQ(static_cast<int>(s->Page()->id), UI::SettingsPage::kShipDisplay);
    s->ClickRow(0);
    s->Relayout();
    ASSERT_EQ(static_cast<int>(s->Page()->id), UI::SettingsPage::kSafety);
    EXPECT_EQ(s->block->pageRoot->currentTitle, L"安全设置");
    s->ClickRow(SafeRow::kDcpa);
    // 20000 metres is more than the 18520 that ten miles make. The form stays open after the
    // refusal, which is why 1000 can be typed below without clicking the row again.
    EXPECT_FALSE(Enter("20000"));
    EXPECT_TRUE(Editor()->editView->text.empty());
    EXPECT_EQ(Editor()->Placeholder, L"范围是[0，10]nm");
    EXPECT_TRUE(Enter("1000"));
    EXPECT_EQ(Value(SafeRow::kDcpa)->ValueText, L"0.54nm");
    EXPECT_EQ(Stored("DCPA"), "1000.000000");

    // The next start reads the store into a fresh record.
    CurrentSettings() = SettingsRecord{};
    StoreSettingsSource source(KeyValueTable::Settings());
    OutsideSettings outside;
    ReadSettings(source, CurrentSettings(), outside);
    EXPECT_FLOAT_EQ(CurrentSettings().DCPA, 1000.0f);
    // Going back and entering again builds the rows anew, so the text checked at the end comes
    // from the record just read and not from the row the editor changed.
    s->block->pageRoot->Back();
    s->Relayout();
    s->ClickRow(0);
    s->Relayout();
    ASSERT_EQ(static_cast<int>(s->Page()->id), UI::SettingsPage::kSafety);
    EXPECT_EQ(Value(SafeRow::kDcpa)->ValueText, L"0.54nm");
}

TEST_F(SafetyPageTest, TheSettingsPanelsPutThePagesBeforeTheMakersSetEarlier)
{
    // A number no maker of the settings panels answers, and one of this page's.
    constexpr int kOtherNumber = 99;
    // The id marks a page as made by the earlier maker. That maker also answers for the safety
    // page, so a wrong order would show up as 42 in the loop below.
    constexpr uiViewId kEarlierPage = 42;
    UI::SettingsPageMaker() = [](int page) -> uiShelf* {
        return page == kOtherNumber || page == UI::SettingsPage::kSafety
                   ? UI::NewSettingsPage(static_cast<int>(kEarlierPage))
                   : nullptr;
    };
    AppCoreHooks hooks;
    // Has to follow the setting of the earlier maker, since the test is about what happens to a
    // maker that is already there.
    AddSettingsPanelHooks(hooks);
    EXPECT_TRUE(static_cast<bool>(hooks.panels.makeSettingsBlock));
    const auto& maker = UI::SettingsPageMaker();
    for (int page : {UI::SettingsPage::kOwnShip, UI::SettingsPage::kOtherShips, UI::SettingsPage::kSafety}) {
        // The page joins no block, so the test owns it and frees it at the end of the turn.
        std::unique_ptr<uiShelf> made(maker(page));
        ASSERT_NE(made, nullptr) << page;
        EXPECT_EQ(made->id, static_cast<uiViewId>(page));
    }
    std::unique_ptr<uiShelf> earlier(maker(kOtherNumber));
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(earlier->id, kEarlierPage);
    // Neither maker knows 100, so the null of the earlier one must come through.
    EXPECT_EQ(maker(kOtherNumber + 1), nullptr);
}

}  // namespace
}  // namespace Velkor
