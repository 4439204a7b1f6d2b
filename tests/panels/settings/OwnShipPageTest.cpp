// The own ship page: its rows and defaults, the dimension editors that refuse what the own ship would not keep, the
// manual switch that locks the dimension rows and applies them, the depth alarm, the predicted positions and the
// curved vector line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/panels/settings/ShipSafetyPagesFixture.h"

namespace Velkor {
namespace {

namespace OwnRow = UI::OwnShipRow;
using SettingsTesting::ShipSafetyPagesTestBase;
using Strings = std::vector<std::string>;

class OwnShipPageTest : public ShipSafetyPagesTestBase {
protected:
    void Open() { OpenPage(UI::SettingsPage::kOwnShip, L"本船设置"); }
};

TEST_F(OwnShipPageTest, FreshSettingsShowTheDefaults)
{
    Open();
    // In row order, as the loop below uses the index as the row number.
    const std::vector<std::wstring> labels = {L"船长",       L"船宽",     L"左舷距",       L"船尾距",
                                              L"吃水",       L"使用手动设置", L"显示船首线",   L"显示正横线",
                                              L"启用靠泊模式", L"启用水深报警", L"水深富余",     L"报警范围",
                                              L"船位预测",     L"船位预测时间", L"船位个数",     L"显示弯曲矢量线"};
    // A wrong count ends the test here, before the loop asks for rows that may not exist.
    ASSERT_EQ(s->Page()->Model().blocks.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(s->RowAt<UI::BkStItem>(static_cast<int>(i))->Label, labels[i]) << i;
    }
    const std::vector<std::pair<int, std::wstring>> texts = {
        {OwnRow::kLength, L"0m"},          {OwnRow::kBeam, L"0m"},          {OwnRow::kPortDistance, L"0m"},
        {OwnRow::kSternDistance, L"0m"},   {OwnRow::kDraught, L"0cm"},      {OwnRow::kSoundingDepth, L"80.0cm"},
        {OwnRow::kSoundingRange, L"200m"}, {OwnRow::kPredictionTime, L"30s"}, {OwnRow::kPredictionCount, L"3个"}};
    for (const auto& [row, text] : texts) {
        EXPECT_EQ(Value(row)->ValueText, text) << row;
    }
    const std::vector<std::pair<int, bool>> switches = {
        {OwnRow::kManual, false},        {OwnRow::kHeadLine, true},    {OwnRow::kBeamLine, true},
        {OwnRow::kDockMode, true},       {OwnRow::kSoundingAlert, false}, {OwnRow::kPrediction, false},
        {OwnRow::kCurvedVector, false}};
    for (const auto& [row, on] : switches) {
        EXPECT_EQ(Toggle(row)->Switch->on, on) << row;
    }
    // Manual mode is off: the five dimension rows start locked.
    for (int row = OwnRow::kLength; row <= OwnRow::kDraught; ++row) {
        EXPECT_TRUE(Value(row)->Disabled) << row;
    }
    const float units = Units(1.0f);
    // Two units mark the start of a group and 0.2 units separate rows within one, as the beam
    // below the length and the prediction count below its time show.
    EXPECT_FLOAT_EQ(Value(OwnRow::kLength)->TopGap, 2 * units);
    EXPECT_FLOAT_EQ(Value(OwnRow::kBeam)->TopGap, 0.2f * units);
    EXPECT_FLOAT_EQ(Toggle(OwnRow::kCurvedVector)->TopGap, 2 * units);
    EXPECT_FLOAT_EQ(Value(OwnRow::kPredictionCount)->TopGap, 0.2f * units);
}

TEST_F(OwnShipPageTest, DimensionEntriesAreTakenOnlyBelowWhatTheOwnShipKeeps)
{
    // Set before the page opens, because the dimension rows are locked while manual mode is off
    // and a click would open no editor.
    CurrentSettings().Manual = true;
    Open();
    struct Case {
        int row;
        const char* key;
        std::wstring title;
        std::wstring hint;
        std::wstring range;
        std::vector<std::string> refused;
        std::string taken;
        std::string stored;
        std::wstring shown;
        std::wstring reopened;
        std::string applied;
    };
    // Entries are stored in tenths of the unit shown, with the rest cut off: 7.19 m becomes 71,
    // which shows as 7m and reopens as 7, and 125.99 m becomes 1259 and shows as 125m. Each upper
    // bound is itself refused. The order of the cases matters, because a dimensions call carries
    // length, beam, port and stern distance together: the beam's call already contains the 71 that
    // the length case left.
    const std::vector<Case> cases = {
        {OwnRow::kLength, "Length", L"船长设置", L"船长", L"范围是[0，1022)", {"1022", "2000", "-5", "-0.01"}, "7.19", "71",
         L"7m", L"7", "dimensions 71 0 0 0"},
        {OwnRow::kBeam, "Width", L"船宽设置", L"船宽(米)", L"范围是[0，126)", {"126", "-1"}, "125.99", "1259", L"125m",
         L"125", "dimensions 71 1259 0 0"},
        {OwnRow::kPortDistance, "Left", L"左舷距设置", L"左舷距(米)", L"范围是[0，63)", {"63"}, "0", "0", L"0m", L"0",
         "dimensions 71 1259 0 0"},
        {OwnRow::kSternDistance, "Trail", L"船尾距设置", L"船尾距(米)", L"范围是[0，511)", {"511", "1e999"}, "510.5",
         "5105", L"510m", L"510", "dimensions 71 1259 0 5105"},
        {OwnRow::kDraught, "Draught", L"吃水设置", L"吃水(厘米)", L"范围是[0，2550)", {"2550", "3000"}, "850", "8500",
         L"850cm", L"850", "draught 8500"},
    };
    for (const Case& c : cases) {
        s->ClickRow(c.row);
        UI::InputForm* form = Editor();
        ASSERT_NE(form, nullptr) << c.key;
        // The record starts at zero for each key, so every editor opens on 0.
        EXPECT_EQ(form->editView->text, L"0") << c.key;
        EXPECT_EQ(form->Placeholder, c.range) << c.key;
        EXPECT_EQ(form->titleRow->title, c.title) << c.key;
        EXPECT_EQ(form->hintView->text, c.hint) << c.key;
        for (const std::string& text : c.refused) {
            // The editor stays open after a refusal, which lets the next text be entered without
            // another click on the row.
            EXPECT_FALSE(Enter(text)) << c.key << " " << text;
            // The marker stands for a key that was not written, which is different from a stored
            // 0.
            EXPECT_EQ(Stored(c.key), "<absent>") << c.key << " " << text;
        }
        // Checked before the accepted entry, so a call caused by a refused text cannot be mistaken
        // for the expected one.
        EXPECT_TRUE(spy.Take().empty()) << c.key;
        EXPECT_TRUE(Enter(c.taken)) << c.key;
        EXPECT_EQ(spy.Take(), (Strings{c.applied})) << c.key;
        EXPECT_EQ(Stored(c.key), c.stored) << c.key;
        EXPECT_EQ(Value(c.row)->ValueText, c.shown) << c.key;
        s->ClickRow(c.row);
        ASSERT_NE(Editor(), nullptr);
        // Reopening starts from the stored tenths, so decimals cut off on entry do not return:
        // 510.5 comes back as 510.
        EXPECT_EQ(Editor()->editView->text, c.reopened) << c.key;
        CancelEditor();
    }
    // Just below the length's bound is taken.
    s->ClickRow(OwnRow::kLength);
    EXPECT_TRUE(Enter("1021.9"));
    EXPECT_EQ(Value(OwnRow::kLength)->ValueText, L"1021m");
    const int32_t length = CurrentSettings().Length;
    // In tenths 1021.9 is 10219, but binary floating point can land just below that and be cut to
    // 10218. Both are accepted, provided the result stays below the bound.
    EXPECT_GE(length, 10218);
    EXPECT_LT(length, UI::kLengthBound);
    // Built from the length actually stored, for the same rounding reason. The beam and stern
    // distance are those left by the loop.
    EXPECT_EQ(spy.Take(), (Strings{"dimensions " + std::to_string(length) + " 1259 0 5105"}));
}

TEST_F(OwnShipPageTest, ManualModeLocksTheRowsAndAppliesDimensionsAndDraughtWhenSwitchedOn)
{
    // A reference, so the checks on Manual below read what the page has written since.
    SettingsRecord& r = CurrentSettings();
    r.Length = 1805;
    r.Width = 322;
    r.Left = 161;
    r.Trail = 90;
    r.Draught = 8500;
    Open();
    // Locked: a tap opens nothing.
    for (int row = OwnRow::kLength; row <= OwnRow::kDraught; ++row) {
        s->ClickRow(row);
        EXPECT_EQ(Editor(), nullptr) << row;
    }
    // 1805 tenths are 180.5 m, and the half is cut off in the text.
    EXPECT_EQ(Value(OwnRow::kLength)->ValueText, L"180m");
    EXPECT_EQ(Value(OwnRow::kDraught)->ValueText, L"850cm");
    EXPECT_TRUE(spy.Take().empty());

    TapSwitch(OwnRow::kManual);
    EXPECT_TRUE(r.Manual);
    EXPECT_EQ(Stored("Manual"), "1");
    // The order is part of the check: the mode is handed on first, then the four dimensions, then
    // the draught.
    EXPECT_EQ(spy.Take(), (Strings{"manual 1", "dimensions 1805 322 161 90", "draught 8500"}));
    EXPECT_TRUE(Toggle(OwnRow::kManual)->Switch->on);
    for (int row = OwnRow::kLength; row <= OwnRow::kDraught; ++row) {
        EXPECT_FALSE(Value(row)->Disabled) << row;
    }

    // Off again: nothing else is applied, the rows are locked.
    s->ClickRow(OwnRow::kManual);
    EXPECT_FALSE(r.Manual);
    EXPECT_EQ(Stored("Manual"), "0");
    EXPECT_EQ(spy.Take(), (Strings{"manual 0"}));
    for (int row = OwnRow::kLength; row <= OwnRow::kDraught; ++row) {
        EXPECT_TRUE(Value(row)->Disabled) << row;
    }
}

TEST_F(OwnShipPageTest, SwitchingManualModeOnGivesAStoredDraughtTheStartUpRule)
{
    // As the start-up apply does: a draught the own ship does not take is applied as 0.
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {25500, "draught 25500"}, {25501, "draught 0"}, {-1, "draught 0"}, {0, "draught 0"}};
    Open();
    for (const auto& [draught, applied] : cases) {
        // Each case starts with manual mode off, so that the tap turns it on. The page is rebuilt
        // to take up the values written directly to the record.
        CurrentSettings().Manual = false;
        CurrentSettings().Draught = draught;
        Rebuild(UI::SettingsPage::kOwnShip);
        TapSwitch(OwnRow::kManual);
        EXPECT_EQ(spy.Take(), (Strings{"manual 1", "dimensions 0 0 0 0", applied})) << draught;
    }
}

TEST_F(OwnShipPageTest, TheDraughtReachesTheOwnShipOnlyInManualMode)
{
    CurrentSettings().Manual = true;
    Open();
    // The editor has to open while manual mode is on, since a locked row ignores the click.
    s->ClickRow(OwnRow::kDraught);
    ASSERT_NE(Editor(), nullptr);
    // Manual mode is switched off elsewhere (the virtual boarding) while the editor is open.
    CurrentSettings().Manual = false;
    // The entry is still accepted, stored and shown. Only the call to the own ship is left out,
    // which the empty spy proves.
    EXPECT_TRUE(Enter("850"));
    EXPECT_EQ(CurrentSettings().Draught, 8500);
    EXPECT_EQ(Stored("Draught"), "8500");
    EXPECT_EQ(Value(OwnRow::kDraught)->ValueText, L"850cm");
    EXPECT_TRUE(spy.Take().empty());
    CurrentSettings().Manual = true;
    s->ClickRow(OwnRow::kDraught);
    EXPECT_TRUE(Enter("12.5"));
    // 12.5 cm is 125 in tenths, and with manual mode on again the draught is handed on.
    EXPECT_EQ(spy.Take(), (Strings{"draught 125"}));
}

TEST_F(OwnShipPageTest, TheDimensionTextsAndTheManualSwitchFollowTheRecordAtEveryDraw)
{
    CurrentSettings().Manual = true;
    Open();
    // Changed behind the page's back and without a rebuild, so only the drawing can bring the new
    // texts: 2004 tenths show as 200m and 120 as 12cm.
    CurrentSettings().Length = 2004;
    CurrentSettings().Draught = 120;
    Paint();
    EXPECT_EQ(Value(OwnRow::kLength)->ValueText, L"200m");
    EXPECT_EQ(Value(OwnRow::kDraught)->ValueText, L"12cm");
    EXPECT_TRUE(Toggle(OwnRow::kManual)->Switch->on);
    // Manual mode off: the switch follows, the texts stay as they were.
    CurrentSettings().Manual = false;
    // A new length while manual mode is off must not reach the text, which keeps 200m. It appears
    // as 1m only after manual mode is on again and the page is drawn.
    CurrentSettings().Length = 10;
    Paint();
    EXPECT_FALSE(Toggle(OwnRow::kManual)->Switch->on);
    EXPECT_EQ(Value(OwnRow::kLength)->ValueText, L"200m");
    // The lock follows too: a tap opens nothing.
    EXPECT_TRUE(Value(OwnRow::kLength)->Disabled);
    s->ClickRow(OwnRow::kLength);
    EXPECT_EQ(Editor(), nullptr);
    CurrentSettings().Manual = true;
    Paint();
    EXPECT_FALSE(Value(OwnRow::kLength)->Disabled);
    EXPECT_EQ(Value(OwnRow::kLength)->ValueText, L"1m");
}

TEST_F(OwnShipPageTest, TheDepthMarginIsInCentimetresWithinTwoThousand)
{
    Open();
    s->ClickRow(OwnRow::kSoundingDepth);
    // The pointer is used again after refused entries, which works because a refusal leaves this
    // editor open.
    UI::InputForm* form = Editor();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->editView->text, L"80.0");
    EXPECT_EQ(form->Placeholder, L"范围是[-20，20]m");
    EXPECT_EQ(form->titleRow->title, L"水深富余");
    EXPECT_EQ(form->hintView->text, L"水深富余(厘米)");
    // The first two lie just outside the range, and the third is too large for a double.
    for (const char* text : {"-2001", "2000.1", "1e999"}) {
        EXPECT_FALSE(Enter(text)) << text;
        // A refusal also empties the edit field, so the next entry starts from nothing.
        EXPECT_TRUE(form->editView->text.empty()) << text;
    }
    EXPECT_EQ(Stored("OwnSoundingDepth"), "<absent>");
    EXPECT_TRUE(spy.Take().empty());
    // Entered into the same editor, to show that it still takes a valid text after three refusals.
    // Negative margins with a decimal are allowed.
    EXPECT_TRUE(Enter("-20.5"));
    EXPECT_FLOAT_EQ(CurrentSettings().OwnSoundingDepth, -20.5f);
    EXPECT_EQ(Stored("OwnSoundingDepth"), "-20.500000");
    EXPECT_EQ(Value(OwnRow::kSoundingDepth)->ValueText, L"-20.5cm");
    EXPECT_EQ(spy.Take(), (Strings{"own sounding 0 -20.50 200.00"}));
}

TEST_F(OwnShipPageTest, TheAlarmRangeIsStoredAsAFloatAndAppliedWithTheMarginUnchanged)
{
    Open();
    // The fourth choice is 500 m. The call repeats the unchanged switch and the 80.00 margin
    // beside the new range.
    Pick(OwnRow::kSoundingRange, 3);
    EXPECT_FLOAT_EQ(CurrentSettings().OwnSoundingRange, 500.0f);
    EXPECT_EQ(Stored("OwnSoundingRange"), "500.000000");
    EXPECT_EQ(Value(OwnRow::kSoundingRange)->ValueText, L"500m");
    EXPECT_EQ(spy.Take(), (Strings{"own sounding 0 80.00 500.00"}));
    TapSwitch(OwnRow::kSoundingAlert);
    EXPECT_EQ(Stored("OwnSoundingAlert"), "1");
    // Switching the alarm on sends the range picked before, not the default of 200.
    EXPECT_EQ(spy.Take(), (Strings{"own sounding 1 80.00 500.00"}));
    TapSwitch(OwnRow::kDockMode);
    EXPECT_EQ(Stored("OwnDockMode"), "0");
    EXPECT_EQ(spy.Take(), (Strings{"own dock 0"}));
}

TEST_F(OwnShipPageTest, LinesAndPredictionsArePublishedAndRedrawnWhileTheViewIsEnabled)
{
    Open();
    MainChartView().EnableViewRendering(true);
    ASSERT_TRUE(MainChartView().Enabled());
    uint64_t requests = MainChartView().RedrawRequests();
    TapSwitch(OwnRow::kHeadLine);
    EXPECT_EQ(Stored("Own.HeadLine"), "0");
    EXPECT_EQ(spy.Take(), (Strings{"own 0 1 600 1 600"}));
    // The expected count is raised in the comparison itself, so each tap has to add exactly one
    // redraw and the next check builds on it.
    EXPECT_EQ(MainChartView().RedrawRequests(), ++requests);
    TapSwitch(OwnRow::kBeamLine);
    EXPECT_EQ(Stored("BeamLine"), "0");
    EXPECT_EQ(spy.Take(), (Strings{"beam 0"}));
    EXPECT_EQ(MainChartView().RedrawRequests(), ++requests);
    TapSwitch(OwnRow::kPrediction);
    Pick(OwnRow::kPredictionTime, 1);
    Pick(OwnRow::kPredictionCount, 3);
    EXPECT_EQ(Stored("ShowPreShip"), "1");
    EXPECT_EQ(Stored("PreShipTime"), "60");
    EXPECT_EQ(Stored("PreShipCount"), "4");
    EXPECT_EQ(Value(OwnRow::kPredictionTime)->ValueText, L"60s");
    EXPECT_EQ(Value(OwnRow::kPredictionCount)->ValueText, L"4个");
    // Each change sends the switch, the time and the count together, so later calls repeat earlier
    // choices: 30 becomes 60 by the second choice, then 3 becomes 4 by the fourth.
    EXPECT_EQ(spy.Take(), (Strings{"prediction 1 30 3", "prediction 1 60 3", "prediction 1 60 4"}));
    // One redraw for each of the three prediction changes.
    requests += 3;
    EXPECT_EQ(MainChartView().RedrawRequests(), requests);
    // The docking mode asks for no redraw.
    TapSwitch(OwnRow::kDockMode);
    EXPECT_EQ(MainChartView().RedrawRequests(), requests);
}

TEST_F(OwnShipPageTest, TheCurvedVectorLivesOnlyInTheRenderParameters)
{
    Open();
    MainChartView().EnableViewRendering(true);
    const uint64_t requests = MainChartView().RedrawRequests();
    // A copy, not a reference, so that it keeps the state from before the taps for the comparison
    // at the end.
    const SettingsRecord before = CurrentSettings();
    TapSwitch(OwnRow::kCurvedVector);
    // The flag changes at once, with no call to the settings consumers.
    EXPECT_EQ(EngineRenderParameters::Instance().curveVector.load(), 1);
    EXPECT_EQ(Stored("CurveVector"), "1");
    EXPECT_TRUE(Toggle(OwnRow::kCurvedVector)->Switch->on);
    TapSwitch(OwnRow::kCurvedVector);
    EXPECT_EQ(EngineRenderParameters::Instance().curveVector.load(), 0);
    EXPECT_EQ(Stored("CurveVector"), "0");
    // The view is enabled here, so the unchanged count means that the switch itself asks for no
    // redraw.
    EXPECT_EQ(MainChartView().RedrawRequests(), requests);
    EXPECT_TRUE(spy.Take().empty());
    // No record field changed: the store holds only the one key.
    EXPECT_EQ(s->StoredKeys(), (Strings{"CurveVector"}));
    EXPECT_EQ(CurrentSettings().Manual, before.Manual);
    EXPECT_EQ(CurrentSettings().OwnHeadLine, before.OwnHeadLine);
    // The switch shows the flag when the page is built.
    EngineRenderParameters::Instance().curveVector.store(1);
    // The flag was set directly, without a tap, so the rebuilt switch can only have read it from
    // the render parameters.
    Rebuild(UI::SettingsPage::kOwnShip);
    EXPECT_TRUE(Toggle(OwnRow::kCurvedVector)->Switch->on);
}

TEST_F(OwnShipPageTest, NothingIsStoredWhileTheStoreIsClosed)
{
    CurrentSettings().Manual = true;
    Open();
    // Closed only after the page is open, so the edits that follow meet a store that is gone.
    KeyValueTable::CloseGlobal();
    s->ClickRow(OwnRow::kLength);
    EXPECT_TRUE(Enter("100"));
    // The record and the own ship still get the change: 100 m becomes 1000 tenths. A closed store
    // must not stop the rest of the path.
    EXPECT_EQ(CurrentSettings().Length, 1000);
    EXPECT_EQ(spy.Take(), (Strings{"dimensions 1000 0 0 0"}));
    TapSwitch(OwnRow::kBeamLine);
    EXPECT_FALSE(CurrentSettings().BeamLine);
    EXPECT_EQ(spy.Take(), (Strings{"beam 0"}));
}

}  // namespace
}  // namespace Velkor
