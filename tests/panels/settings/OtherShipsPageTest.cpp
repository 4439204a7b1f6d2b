// The other ships page: its rows and defaults, the lost-target time, the name labels, the targets' depth alarm and
// the heading lines with and without the main chart view enabled.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/panels/settings/ShipSafetyPagesFixture.h"

namespace Velkor {
namespace {

namespace OtherRow = UI::OtherShipsRow;
using SettingsTesting::ShipSafetyPagesTestBase;
using Strings = std::vector<std::string>;

class OtherShipsPageTest : public ShipSafetyPagesTestBase {
protected:
    void Open() { OpenPage(UI::SettingsPage::kOtherShips, L"他船设置"); }
};

TEST_F(OtherShipsPageTest, AFreshStoreShowsTheDefaults)
{
    Open();
    // Listed in row order, since the loop uses the index as the row number.
    const std::vector<std::wstring> labels = {L"显示船首线",   L"显示船名",     L"船舶丢失时间", L"启用靠泊模式",
                                              L"启用水深报警", L"水深富余", L"报警范围"};
    // Asserted rather than expected, because the loop below fetches a row for each label.
    ASSERT_EQ(s->Page()->Model().blocks.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(s->RowAt<UI::BkStItem>(static_cast<int>(i))->Label, labels[i]) << i;
    }
    EXPECT_TRUE(Toggle(OtherRow::kHeadLine)->Switch->on);
    EXPECT_TRUE(Toggle(OtherRow::kNames)->Switch->on);
    EXPECT_EQ(Value(OtherRow::kLostTime)->ValueText, L"20min");
    EXPECT_TRUE(Toggle(OtherRow::kDockMode)->Switch->on);
    EXPECT_FALSE(Toggle(OtherRow::kSoundingAlert)->Switch->on);
    EXPECT_EQ(Value(OtherRow::kSoundingDepth)->ValueText, L"80.0cm");
    EXPECT_EQ(Value(OtherRow::kSoundingRange)->ValueText, L"200m");
    EXPECT_FLOAT_EQ(Toggle(OtherRow::kHeadLine)->TopGap, 0.0f);
    // The first row has no gap above it, while the lost-target time stands two units below the
    // names.
    EXPECT_FLOAT_EQ(Value(OtherRow::kLostTime)->TopGap, Units(2.0f));
}

TEST_F(OtherShipsPageTest, TheLostTimeIsStoredInSecondsAndShownAgainOnARebuiltPage)
{
    Open();
    // With the view enabled, an unchanged redraw count shows that this setting asks for none. With
    // the view disabled the count would stay the same anyway.
    MainChartView().EnableViewRendering(true);
    const uint64_t requests = MainChartView().RedrawRequests();
    s->ClickRow(OtherRow::kLostTime);
    ASSERT_NE(Choice(), nullptr);
    // The second choice is the 20min that a fresh store shows.
    EXPECT_EQ(Choice()->list->Model().selected, 1);
    s->Click(Choice()->pack.FindView(UI::SelectionForm::kCancelId));
    Pick(OtherRow::kLostTime, 0);
    EXPECT_EQ(CurrentSettings().DeleteTime, 600);
    EXPECT_EQ(Stored("DeleteTime"), "600");
    EXPECT_EQ(Value(OtherRow::kLostTime)->ValueText, L"10min");
    // One call for both the cancelled and the confirmed list, so cancelling handed nothing on. The
    // value is in seconds: the first choice, 10min, gives 600.
    EXPECT_EQ(spy.Take(), (Strings{"drop 600"}));
    // Published without a redraw.
    EXPECT_EQ(MainChartView().RedrawRequests(), requests);
    // The new page has to take its text from the settings, as nothing set on the old row can help
    // it.
    Rebuild(UI::SettingsPage::kOtherShips);
    EXPECT_EQ(Value(OtherRow::kLostTime)->ValueText, L"10min");
    Pick(OtherRow::kLostTime, 3);
    EXPECT_EQ(Stored("DeleteTime"), "3600");
    EXPECT_EQ(Value(OtherRow::kLostTime)->ValueText, L"60min");
}

TEST_F(OtherShipsPageTest, OkWithoutASelectionChangesNothing)
{
    // 700 seconds and 75 metres match none of the choices. Such a value shows as an empty text,
    // and its list opens with no selection (-1).
    CurrentSettings().DeleteTime = 700;
    CurrentSettings().AisSoundingRange = 75.0f;
    Open();
    for (int row : {OtherRow::kLostTime, OtherRow::kSoundingRange}) {
        EXPECT_EQ(Value(row)->ValueText, L"") << row;
        s->ClickRow(row);
        ASSERT_NE(Choice(), nullptr);
        EXPECT_EQ(Choice()->list->Model().selected, -1);
        // OK closes the list even with nothing selected, and the odd value has to survive it.
        s->Click(Choice()->pack.FindView(UI::SelectionForm::kOkId));
        EXPECT_EQ(Choice(), nullptr);
    }
    EXPECT_EQ(CurrentSettings().DeleteTime, 700);
    EXPECT_FLOAT_EQ(CurrentSettings().AisSoundingRange, 75.0f);
    // The two fields were set directly in the record, so a key in the store could only come from
    // the page.
    EXPECT_TRUE(s->StoredKeys().empty());
    EXPECT_TRUE(spy.Take().empty());
}

TEST_F(OtherShipsPageTest, TheDepthMarginTakesCentimetresFromMinusToPlusTwoThousand)
{
    Open();
    struct Case {
        std::string text;
        bool taken;
        std::string stored;
        std::wstring shown;
    };
    // Both bounds are taken: -2000 and 2000 pass, -2000.5 and 2000.1 do not. The store keeps six
    // decimals and the row shows one, so 12.34 is stored as 12.340000 and shown as 12.3cm. The
    // cases run in order on one page, and the last one taken sets the values checked after the
    // loop.
    const std::vector<Case> cases = {
        {"-2000", true, "-2000.000000", L"-2000.0cm"}, {"2000", true, "2000.000000", L"2000.0cm"},
        {"-2000.5", false, "", L""},                  {"2000.1", false, "", L""},
        {"20", true, "20.000000", L"20.0cm"},         {"12.34", true, "12.340000", L"12.3cm"},
    };
    for (const Case& c : cases) {
        // A refused entry must leave what the previous case stored and showed, so both are read
        // before the editor opens.
        const std::string before = Stored("AisSoundingDepth");
        const std::wstring shownBefore = Value(OtherRow::kSoundingDepth)->ValueText;
        s->ClickRow(OtherRow::kSoundingDepth);
        ASSERT_NE(Editor(), nullptr);
        EXPECT_EQ(Editor()->Placeholder, L"范围是[-20，20]m");
        EXPECT_EQ(Enter(c.text), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(Stored("AisSoundingDepth"), c.stored) << c.text;
            EXPECT_EQ(Value(OtherRow::kSoundingDepth)->ValueText, c.shown) << c.text;
            const Strings calls = spy.Take();
            ASSERT_EQ(calls.size(), 1u) << c.text;
            // A search limited to position 0 tests the start of the call only. The 0 is the alarm
            // switch, still off, and the margin and range that follow are not compared here.
            EXPECT_EQ(calls[0].rfind("ais sounding 0 ", 0), 0u) << calls[0];
        } else {
            EXPECT_EQ(Stored("AisSoundingDepth"), before) << c.text;
            EXPECT_EQ(Value(OtherRow::kSoundingDepth)->ValueText, shownBefore) << c.text;
            EXPECT_TRUE(spy.Take().empty()) << c.text;
            // A refused entry leaves the editor open, so it is closed before the next case clicks
            // the row.
            CancelEditor();
        }
    }
    // The record keeps the entered 12.34, not the rounded 12.3 of the row.
    EXPECT_FLOAT_EQ(CurrentSettings().AisSoundingDepth, 12.34f);
    // The editor opens on the record's value with one decimal.
    s->ClickRow(OtherRow::kSoundingDepth);
    EXPECT_EQ(Editor()->editView->text, L"12.3");
    CancelEditor();
}

TEST_F(OtherShipsPageTest, AnyNonZeroLabelTypeShowsOnAndOneTapTurnsItOff)
{
    // A label type of 2 counts as on. The first tap writes 0 and the second writes 1, so the 2
    // does not come back.
    CurrentSettings().LabelType = 2;
    Open();
    EXPECT_TRUE(Toggle(OtherRow::kNames)->Switch->on);
    TapSwitch(OtherRow::kNames);
    EXPECT_EQ(CurrentSettings().LabelType, 0);
    EXPECT_EQ(Stored("LabelType"), "0");
    EXPECT_FALSE(Toggle(OtherRow::kNames)->Switch->on);
    TapSwitch(OtherRow::kNames);
    EXPECT_EQ(CurrentSettings().LabelType, 1);
    EXPECT_EQ(Stored("LabelType"), "1");
    EXPECT_EQ(spy.Take(), (Strings{"label 0", "label 1"}));
}

TEST_F(OtherShipsPageTest, HeadingLinesArePublishedAndRedrawnOnlyWhileTheViewIsEnabled)
{
    Open();
    // The first half depends on a disabled view: the change is stored and handed on, but the
    // redraw count must not move.
    ASSERT_FALSE(MainChartView().Enabled());
    const uint64_t disabled = MainChartView().RedrawRequests();
    TapSwitch(OtherRow::kHeadLine);
    EXPECT_EQ(Stored("Other.HeadLine"), "0");
    // Of the five numbers only the first follows the switch, as the second call shows with 1 in
    // its place.
    EXPECT_EQ(spy.Take(), (Strings{"other 0 1 360 1 360"}));
    EXPECT_EQ(MainChartView().RedrawRequests(), disabled);

    MainChartView().EnableViewRendering(true);
    const uint64_t enabled = MainChartView().RedrawRequests();
    TapSwitch(OtherRow::kHeadLine);
    EXPECT_EQ(Stored("Other.HeadLine"), "1");
    EXPECT_EQ(spy.Take(), (Strings{"other 1 1 360 1 360"}));
    EXPECT_EQ(MainChartView().RedrawRequests(), enabled + 1);
    // Docking mode, depth alarm and range: handed on, no redraw.
    TapSwitch(OtherRow::kDockMode);
    TapSwitch(OtherRow::kSoundingAlert);
    Pick(OtherRow::kSoundingRange, 0);
    EXPECT_EQ(Stored("AisDockMode"), "0");
    EXPECT_EQ(Stored("AisSoundingAlert"), "1");
    EXPECT_EQ(Stored("AisSoundingRange"), "50.000000");
    // Each depth alarm call carries the switch, the margin and the range together. Turning the
    // alarm on sends the default 80.00 and 200.00, and picking the first range then changes only
    // the last number to 50.00.
    EXPECT_EQ(spy.Take(), (Strings{"ais dock 0", "ais sounding 1 80.00 200.00", "ais sounding 1 80.00 50.00"}));
    // Still one above the count taken before the heading line tap, so none of the three changes
    // added a redraw.
    EXPECT_EQ(MainChartView().RedrawRequests(), enabled + 1);
}

}  // namespace
}  // namespace Velkor
