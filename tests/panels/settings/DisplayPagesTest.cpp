// The display, chart display and ship display pages on the settings screen with a spy of their apply steps: each
// page pushed from the main menu, values typed into the editors (refused, then accepted), choices picked, switches
// tapped, and what reaches the store, the record and the setters.
#include "panels/settings/DisplayPages.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "chart/PortrayalSettings.h"
#include "panels/main/InputForm.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "ui/FormTitle.h"
#include "ui/SelectionForm.h"
#include "ui/TextView.h"
#include "ui/uiSwitch.h"

namespace Velkor {
namespace {

using SettingsTesting::SettingsScreen;
using UI::BkStNormalItem;
using UI::BkStSwitchItem;

// Drives three settings pages through a simulated screen and compares the row text, the settings
// record, the key-value store and the ordered list of apply calls after each action. The fixture
// installs the spy and chains the page maker before a page is opened, and takes the spy out again
// at the end. An edit goes from a row tap to a form or chooser, then on OK to record, store, row
// text and apply steps. Pages read the record when they are built, so tests that need special
// values set them before opening the page. Two tests replace the page maker itself, and the last
// one checks the rounding and the minute list without a screen.
std::string Num(double value)
{
    // Default stream format: six significant digits without trailing zeros, so 0.6f gives "0.6"
    // and 12.34f gives "12.34". Flags and the uint8_t marks arrive as double and print as numbers,
    // true as "1" and marks 2 as "2", not as a character.
    std::ostringstream text;
    text << value;
    return text.str();
}

// Field order of the "own" and "other" texts: head line, vector line, vector seconds, past track,
// past track seconds. "1 1 180 1 600" is a 3 minute vector with a 10 minute track.
std::string Group(const ShipDisplayValues& v)
{
    return Num(v.headLine) + " " + Num(v.vectorLine) + " " + Num(v.vectorSeconds) + " " + Num(v.pastTrack) + " " +
           Num(v.pastTrackSeconds);
}

// Notes every apply step as a short text; the pixel pitch and the screen size are the core's own computations.
class SpyApply : public UI::DisplayPagesApply {
public:
    void SetSymbolScale(float scale) override { calls.push_back("symbol " + Num(scale)); }
    void SetFontScale(float scale) override { calls.push_back("font " + Num(scale)); }
    void ComputePixelPitch() override
    {
        calls.push_back("compute");
        // The one step handed on to the base class, because the screen size test reads the
        // resulting pitch from the record and from the layout. The other steps only leave their
        // text, so nothing outside the spy changes through them.
        DisplayPagesApply::ComputePixelPitch();
    }
    void SetPixelPitch(float millimetres) override { calls.push_back("pitch " + Num(millimetres)); }
    // The safety contour appears twice in the text, as safety depth and as contour: a fresh record
    // with shallow 0 gives "depths 0 8 0 8 20".
    void SetDepthContours(bool twoShades, float safetyDepth, float shallow, float safety, float deep) override
    {
        calls.push_back("depths " + Num(twoShades) + " " + Num(safetyDepth) + " " + Num(shallow) + " " + Num(safety) +
                        " " + Num(deep));
    }
    void SetSymbolStyles(bool simplified, bool symbolized) override
    {
        calls.push_back("styles " + Num(simplified) + " " + Num(symbolized));
    }
    void SetImportantTextShown(bool shown) override { calls.push_back("important " + Num(shown)); }
    void SetOtherTextShown(bool shown) override { calls.push_back("other text " + Num(shown)); }
    void SetLightDescriptions(bool shown) override { calls.push_back("lights " + Num(shown)); }
    // The argument means hide, the reverse of the switch: ShowBorder stored as "0" is expected as
    // "border hide 1". The notices step below is reversed in the same way.
    void SetShowBorder(bool hide) override { calls.push_back("border hide " + Num(hide)); }
    void SetNoticesHidden(bool hidden) override { calls.push_back("notices hidden " + Num(hidden)); }
    void PublishOwnShip(const ShipDisplayValues& values) override { calls.push_back("own " + Group(values)); }
    void PublishOtherShips(const ShipDisplayValues& values) override { calls.push_back("other " + Group(values)); }
    void PublishVectorMarks(uint8_t marks) override { calls.push_back("marks " + Num(marks)); }
    // Answers from the field, so a test can turn the main view off and see that the redraw
    // requests stop while the publishing goes on.
    bool MainViewEnabled() override { return viewEnabled; }
    void RequestRedraw() override { calls.push_back("redraw"); }

    // In call order and kept until a test clears it. Comparing the whole list therefore also
    // catches an extra, missing or swapped step.
    std::vector<std::string> calls;
    bool viewEnabled = true;
};

class DisplayPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pixel counts enter the screen diagonal, so the expected inches and pitches in the
        // tests hold for 1280 × 800 only.
        AppCore::SetScreenPixels(1280, 800);
        UI::SetDisplayPagesApply(&spy);
        // Puts the display pages in front of the page maker already set; a page they do not make
        // is still asked of that earlier maker.
        UI::ChainDisplayPages();
    }
    // The spy is a member of the fixture and dies with it, so the pointer to it must be taken back
    // here. With null the program's own apply steps are in use again.
    void TearDown() override { UI::SetDisplayPagesApply(nullptr); }

    // The settings block opened, the page pushed by its main menu row.
    void OpenPage(int menuRow)
    {
        s.Open();
        s.Relayout();
        s.ClickRow(menuRow);
        s.Relayout();
    }

    // Looked up afresh at each call, so null means that no input form is open. Enter and
    // CloseEditor rely on this to tell a taken value from a refused one.
    UI::InputForm* Editor() { return dynamic_cast<UI::InputForm*>(s.host->root.FindView(UI::InputForm::kFormId)); }
    UI::SelectionForm* Chooser()
    {
        return dynamic_cast<UI::SelectionForm*>(s.host->root.FindView(UI::SelectionForm::kFormId));
    }

    // Types the text into the open editor and confirms; true when the form closed (the value was taken).
    bool Enter(const std::string& text)
    {
        UI::InputForm* form = Editor();
        // EXPECT with a return by hand, since ASSERT leaves with a bare return, which a function
        // returning bool does not allow.
        EXPECT_NE(form, nullptr) << text;
        if (form == nullptr) {
            return false;
        }
        s.Type(form->editView, text);
        s.Click(form->pack.FindView(UI::InputForm::kOkId));
        // Asks the root again instead of using the pointer from above, because a taken value
        // closes the form. A refused value leaves it open with its text.
        return Editor() == nullptr;
    }

    // Needed after a refused entry before the next row is tapped, as the form is still on top
    // then. Does nothing when the form has already closed.
    void CloseEditor()
    {
        if (Editor() != nullptr) {
            s.host->root.CloseTopForm();
        }
    }

    // Picks the entry of the open chooser and confirms.
    void Choose(int entry)
    {
        UI::SelectionForm* form = Chooser();
        // A failed ASSERT ends this helper only; the calling test runs on with its own checks.
        ASSERT_NE(form, nullptr);
        // The entry is the index from 0 in the list, not the stored value: in the minutes list
        // entry 4 stands for 1200 seconds. Tapping only selects it; the OK below takes it over.
        form->list->Model().TapItem(entry);
        s.Click(form->pack.FindView(UI::SelectionForm::kOkId));
        EXPECT_EQ(Chooser(), nullptr);
    }

    std::vector<std::wstring> Labels()
    {
        std::vector<std::wstring> labels;
        for (uiBlock* block : s.Page()->Model().blocks) {
            // Each block of the page has to be a BkStItem, since the label is read straight
            // through the cast. The switch rows are read this way too.
            labels.push_back(dynamic_cast<UI::BkStItem*>(block)->Label);
        }
        return labels;
    }

    SettingsScreen s;
    // Declared after the screen and so destroyed before it; by then TearDown has already removed
    // it from the pages.
    SpyApply spy;
};

// --- Display page ---

TEST_F(DisplayPagesTest, DisplayPageShowsTheRecordWithOneDecimal)
{
    // Set before the page is opened, because the size row is worked out from the pitch while the
    // record holds no screen size.
    CurrentSettings().PixelPitch = 0.25f;
    OpenPage(UI::MainMenuRow::kDisplay);
    ASSERT_EQ(s.Page()->id, 2u);
    EXPECT_EQ(s.block->pageRoot->currentTitle, L"显示设置");
    EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"符号比例", L"文字比例", L"屏幕尺寸"}));
    EXPECT_EQ(s.RowAt(UI::DisplayRow::kSymbolScale)->ValueText, L"0.6");
    EXPECT_EQ(s.RowAt(UI::DisplayRow::kFontScale)->ValueText, L"0.7");
    // No stored size: the diagonal of 1280 × 800 pixels at 0.25 mm, 1509.4 px × 0.25 / 25.4 = 14.9 inches.
    EXPECT_EQ(s.RowAt(UI::DisplayRow::kScreenSize)->ValueText, L"14.9英寸");
    for (int row = 0; row < UI::DisplayRow::kCount; ++row) {
        EXPECT_TRUE(s.RowAt(row)->ShowArrow) << row;
    }
    // The first row has no gap above it, the following row has one.
    EXPECT_EQ(s.RowAt(UI::DisplayRow::kSymbolScale)->TopGap, 0.0f);
    EXPECT_GT(s.RowAt(UI::DisplayRow::kFontScale)->TopGap, 0.0f);
    // Building the page must apply nothing; the steps run only when a value is taken.
    EXPECT_TRUE(spy.calls.empty());
}

TEST_F(DisplayPagesTest, ScaleEntriesAreTakenToTheHundredthAndRefusedOutsideTheRange)
{
    struct Case {
        const char* text;
        bool taken;
        float value;
        const wchar_t* rowText;
    };
    // The range is checked on the rounded value: 0.004 becomes 0.00 and falls on the excluded
    // lower end, 5.006 becomes 5.01 and is too large, while 5.004 becomes 5.00 and fits. The
    // refused entries must come first, because their checks expect an untouched record, an absent
    // key and the first row text.
    const std::vector<Case> cases = {
        {"0", false, 0, nullptr},       {"-1", false, 0, nullptr},      {"0.004", false, 0, nullptr},
        {"5.006", false, 0, nullptr},   {"abc", false, 0, nullptr},     {"5", true, 5.0f, L"5.00"},
        {"5.004", true, 5.0f, L"5.00"}, {"0.05", true, 0.05f, L"0.05"}, {"1.234", true, 1.23f, L"1.23"},
        {"0.6", true, 0.6f, L"0.60"},
    };
    struct Field {
        int row;
        // A pointer to member, so that the same loop reads SymbolScale in one round and FontScale
        // in the other.
        float SettingsRecord::*field;
        const char* key;
        const char* call;
        const wchar_t* title;
    };
    for (const Field& f :
         {Field{UI::DisplayRow::kSymbolScale, &SettingsRecord::SymbolScale, "SymbolScale", "symbol ", L"设置符号比例"},
          Field{UI::DisplayRow::kFontScale, &SettingsRecord::FontScale, "FontScale", "font ", L"设置文字比例"}}) {
        SCOPED_TRACE(f.key);
        // The second field starts from defaults again, not from what the first round left in the
        // record.
        CurrentSettings() = SettingsRecord{};
        s.Open();
        s.Relayout();
        s.block->pageRoot->PushPage(2, L"显示设置");
        s.Relayout();
        spy.calls.clear();
        const float before = CurrentSettings().*(f.field);
        // The text from building the page, with one decimal. A refused entry must leave it so,
        // while a taken one switches the row to two decimals.
        const std::wstring beforeText = s.RowAt(f.row)->ValueText;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            s.ClickRow(f.row);
            UI::InputForm* form = Editor();
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->Placeholder, L"范围是(0.0，5.0]");
            EXPECT_EQ(form->titleRow->title, std::wstring(f.title));
            EXPECT_TRUE(form->CheckNumber);
            // Copied before the entry, so that a refused value is shown to add no call at all.
            const std::vector<std::string> callsBefore = spy.calls;
            const bool closed = Enter(c.text);
            EXPECT_EQ(closed, c.taken);
            if (!c.taken) {
                EXPECT_EQ(CurrentSettings().*(f.field), before);
                EXPECT_EQ(s.Stored(f.key), "<absent>");
                EXPECT_EQ(spy.calls, callsBefore);
                EXPECT_EQ(s.RowAt(f.row)->ValueText, beforeText);
                CloseEditor();
                continue;
            }
            EXPECT_FLOAT_EQ(CurrentSettings().*(f.field), c.value);
            EXPECT_EQ(s.RowAt(f.row)->ValueText, c.rowText);
            // Builds the text the store should hold: fixed with six decimals, so 1.23 is expected
            // as "1.230000".
            std::ostringstream stored;
            stored.setf(std::ios::fixed);
            stored.precision(6);
            stored << static_cast<double>(c.value);
            EXPECT_EQ(s.Stored(f.key), stored.str());
            // Only the last call is looked at, since the list keeps growing over the cases of a
            // field.
            EXPECT_EQ(spy.calls.back(), f.call + Num(c.value));
            // The editor opens with the row's text.
            s.ClickRow(f.row);
            ASSERT_NE(Editor(), nullptr);
            EXPECT_EQ(Editor()->editView->text, std::wstring(c.rowText));
            CloseEditor();
        }
        // Built again, the page shows one decimal.
        s.block->pageRoot->Back();
        s.block->pageRoot->PushPage(2, L"显示设置");
        // Depends on "0.6" being the last case. It leaves 0.6 in either field, also in the font
        // scale that starts at 0.7, and the row goes from "0.60" to "0.6".
        EXPECT_EQ(s.RowAt(f.row)->ValueText, L"0.6");
        // Closed so that the next field can open the block anew with its fresh record.
        s.block->Close();
    }
}

TEST_F(DisplayPagesTest, TheProgramsScaleSetterLeavesTheChartBelowOneTenth)
{
    // Takes the spy out, so the entry reaches the real chart settings instead of the list of
    // calls.
    UI::SetDisplayPagesApply(nullptr);
    PortrayalSettings& portrayal = CurrentPortrayalSettings();
    // The portrayal settings are shared by the whole program and outlive this test, so the old
    // scale is kept and put back on the last line. The checks in between are EXPECTs, which do not
    // skip that line when they fail.
    const float kept = portrayal.SymbolScale;
    portrayal.SymbolScale = 0.6f;
    OpenPage(UI::MainMenuRow::kDisplay);
    s.ClickRow(UI::DisplayRow::kSymbolScale);
    EXPECT_TRUE(Enter("0.05"));
    // Taken and stored, while the chart keeps its scale.
    EXPECT_FLOAT_EQ(CurrentSettings().SymbolScale, 0.05f);
    EXPECT_EQ(s.Stored("SymbolScale"), "0.050000");
    EXPECT_FLOAT_EQ(portrayal.SymbolScale, 0.6f);
    s.ClickRow(UI::DisplayRow::kSymbolScale);
    EXPECT_TRUE(Enter("1.5"));
    EXPECT_FLOAT_EQ(portrayal.SymbolScale, 1.5f);
    portrayal.SymbolScale = kept;
}

TEST_F(DisplayPagesTest, ScreenSizeResizesTheWholeInterface)
{
    OpenPage(UI::MainMenuRow::kDisplay);
    const float shelfBefore = s.shelf->frame.Width();
    // 60 mm at the default pitch of 0.2 mm per pixel is 300 pixels.
    ASSERT_NEAR(shelfBefore, 60.0f / 0.2f, 0.5f);
    s.ClickRow(UI::DisplayRow::kScreenSize);
    ASSERT_NE(Editor(), nullptr);
    // Worked out from the default pitch: 1509.4 px × 0.2 / 25.4 = 11.9 inches. This lies below the
    // 13 inches the editor accepts.
    EXPECT_EQ(Editor()->editView->text, L"11.9");
    EXPECT_EQ(Editor()->Placeholder, L"尺寸为13～200");
    EXPECT_EQ(Editor()->titleRow->title, L"设置屏幕尺寸");
    // The row is not tapped again between the entries, as each refusal leaves the same form open
    // for the next text.
    for (const char* refused : {"12.9", "200.1", "0", "x"}) {
        EXPECT_FALSE(Enter(refused)) << refused;
    }
    EXPECT_TRUE(spy.calls.empty());
    EXPECT_EQ(s.Stored("ScreenSize"), "<absent>");
    EXPECT_EQ(CurrentSettings().ScreenSize, 0.0f);
    // A refused size must not reach the layout either.
    EXPECT_EQ(s.host->root.displayScale, 0.2f);

    struct Case {
        const char* text;
        float inches;
        const char* stored;
        const wchar_t* rowText;
    };
    // The pitch is inches × 25.4 / 1509.4: 13 gives about 0.219 mm and 27 about 0.454 mm. 200
    // would give 3.37 mm and is replaced by the default.
    for (const Case& c : {Case{"13", 13.0f, "13.000000", L"13.0英寸"}, Case{"200", 200.0f, "200.000000", L"200.0英寸"},
                          Case{"27", 27.0f, "27.000000", L"27.0英寸"}}) {
        SCOPED_TRACE(c.text);
        // The first round finds the form still open from the refused "x"; later rounds find none.
        CloseEditor();
        spy.calls.clear();
        s.ClickRow(UI::DisplayRow::kScreenSize);
        EXPECT_TRUE(Enter(c.text));
        const float pitch = ComputePixelPitch(c.inches, 1280, 800);
        EXPECT_FLOAT_EQ(CurrentSettings().ScreenSize, c.inches);
        EXPECT_FLOAT_EQ(CurrentSettings().PixelPitch, pitch);
        EXPECT_EQ(s.Stored("ScreenSize"), c.stored);
        // The order counts: the pitch is computed first, then handed on, and then the unchanged
        // symbol scale is applied again.
        EXPECT_EQ(spy.calls, (std::vector<std::string>{"compute", "pitch " + Num(pitch), "symbol 0.6"}));
        const float scale = pitch > 0.0f ? pitch : 0.2f;
        // The interface follows the pitch in millimetres per pixel. At 27 inches the 60 mm shelf
        // shrinks to about 132 pixels, at 200 inches it is back at 300.
        EXPECT_FLOAT_EQ(s.host->root.displayScale, scale);
        // Every panel laid out again at the new scale: the tool shelf is 60 mm wide.
        EXPECT_NEAR(s.shelf->frame.Width(), 60.0f / scale, 0.5f);
        EXPECT_EQ(s.RowAt(UI::DisplayRow::kScreenSize)->ValueText, c.rowText);
    }
    // 200 inches on 1280 × 800 pixels gives a pitch outside 0.01 .. 0.8: the default is used.
    EXPECT_FLOAT_EQ(ComputePixelPitch(200.0f, 1280, 800), 0.2f);
}

// --- Chart display page ---

TEST_F(DisplayPagesTest, ChartPageFreshRecord)
{
    OpenPage(UI::MainMenuRow::kChart);
    ASSERT_EQ(s.Page()->id, 6u);
    // The labels stand in row order, and the ChartRow constants used below are indexes into this
    // same list.
    EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"仅显示两种水深", L"浅水等深线", L"安全等深线", L"深水等深线",
                                                   L"简单符号", L"符号化区域边界", L"显示重要文本", L"显示其他文本",
                                                   L"显示灯质描述", L"显示海图边框", L"显示航行通告"}));
    const std::vector<std::pair<int, bool>> switches = {
        {UI::ChartRow::kTwoShades, false},    {UI::ChartRow::kSimplified, true}, {UI::ChartRow::kSymbolized, true},
        {UI::ChartRow::kImportantText, true}, {UI::ChartRow::kOtherText, true},  {UI::ChartRow::kLightDescs, false},
        {UI::ChartRow::kShowBorder, true},    {UI::ChartRow::kShowNotice, true}};
    for (const auto& [row, on] : switches) {
        ASSERT_NE(s.RowAt<BkStSwitchItem>(row), nullptr) << row;
        EXPECT_EQ(s.RowAt<BkStSwitchItem>(row)->Switch->on, on) << row;
    }
    // These defaults of 5, 8 and 20 metres reappear in the expected "depths" texts of the
    // following tests.
    EXPECT_EQ(s.RowAt(UI::ChartRow::kShallow)->ValueText, L"5.0m");
    EXPECT_EQ(s.RowAt(UI::ChartRow::kSafety)->ValueText, L"8.0m");
    EXPECT_EQ(s.RowAt(UI::ChartRow::kDeep)->ValueText, L"20.0m");
}

TEST_F(DisplayPagesTest, ContourEditorsTakeTheirRangeAndApplyAllFourDepths)
{
    OpenPage(UI::MainMenuRow::kChart);
    // The cases build on each other in one record: after shallow 20 and safety 30 each later call
    // still carries both. Changing or moving a case changes the expected calls behind it.
    struct Case {
        int row;
        const char* text;
        bool taken;
        const char* stored;
        const wchar_t* rowText;
        const char* call;
    };
    // The calls carry two shades, the safety depth, shallow, safety and deep.
    const std::vector<Case> cases = {
        {UI::ChartRow::kShallow, "20.05", false, nullptr, nullptr, nullptr},
        {UI::ChartRow::kShallow, "-0.1", false, nullptr, nullptr, nullptr},
        {UI::ChartRow::kSafety, "30.01", false, nullptr, nullptr, nullptr},
        {UI::ChartRow::kSafety, "-0.1", false, nullptr, nullptr, nullptr},
        {UI::ChartRow::kDeep, "100.5", false, nullptr, nullptr, nullptr},
        {UI::ChartRow::kDeep, "-0.1", false, nullptr, nullptr, nullptr},
        {UI::ChartRow::kShallow, "0", true, "0.000000", L"0.0m", "depths 0 8 0 8 20"},
        {UI::ChartRow::kShallow, "20", true, "20.000000", L"20.0m", "depths 0 8 20 8 20"},
        {UI::ChartRow::kSafety, "30", true, "30.000000", L"30.0m", "depths 0 30 20 30 20"},
        {UI::ChartRow::kDeep, "100", true, "100.000000", L"100.0m", "depths 0 30 20 30 100"},
        {UI::ChartRow::kDeep, "0", true, "0.000000", L"0.0m", "depths 0 30 20 30 0"},
        {UI::ChartRow::kDeep, "12.34", true, "12.340000", L"12.3m", "depths 0 30 20 30 12.34"},
        // Out of order (shallow 20 deeper than safety 8): taken as entered.
        {UI::ChartRow::kSafety, "8", true, "8.000000", L"8.0m", "depths 0 8 20 8 12.34"},
        // The same value again is still written and applied.
        {UI::ChartRow::kSafety, "8", true, "8.000000", L"8.0m", "depths 0 8 20 8 12.34"},
    };
    // Indexed by row, so the three contour rows must keep the places 1 to 3. Row 0 is the two
    // shades switch and has no contour key.
    const char* keys[] = {nullptr, "ShallowContour", "SafetyContour", "DeepContour"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(keys[c.row]) + " " + c.text);
        const std::wstring before = s.RowAt(c.row)->ValueText;
        const std::string storedBefore = s.Stored(keys[c.row]);
        s.ClickRow(c.row);
        ASSERT_NE(Editor(), nullptr);
        // The field holds the value without its unit.
        EXPECT_EQ(Editor()->editView->text + L"m", before);
        spy.calls.clear();
        // Planted behind the page's back. If it survives, nothing was written; if it is gone, the
        // value was written even when it equals the old one, as with the second "8".
        KeyValueTable::Settings().Set(keys[c.row], "marker");
        const bool taken = Enter(c.text);
        EXPECT_EQ(taken, c.taken);
        if (!c.taken) {
            EXPECT_TRUE(spy.calls.empty());
            EXPECT_EQ(s.Stored(keys[c.row]), "marker");
            EXPECT_EQ(s.RowAt(c.row)->ValueText, before);
            CloseEditor();
            continue;
        }
        EXPECT_EQ(s.Stored(keys[c.row]), c.stored);
        EXPECT_EQ(s.RowAt(c.row)->ValueText, c.rowText);
        // Exactly one call per entry, carrying all the depths and not just the edited one.
        EXPECT_EQ(spy.calls, std::vector<std::string>{c.call});
    }
    // The record keeps the value as entered, although the row shows it rounded as "12.3m".
    EXPECT_FLOAT_EQ(CurrentSettings().DeepContour, 12.34f);
    EXPECT_FLOAT_EQ(CurrentSettings().ShallowContour, 20.0f);
    EXPECT_FLOAT_EQ(CurrentSettings().SafetyContour, 8.0f);
}

TEST_F(DisplayPagesTest, ContourEditorsShowTheirTitlesHintsAndRanges)
{
    OpenPage(UI::MainMenuRow::kChart);
    struct Case {
        int row;
        const wchar_t* title;
        const wchar_t* range;
    };
    for (const Case& c : {Case{UI::ChartRow::kShallow, L"浅水等深线", L"范围是[0，20]"},
                          Case{UI::ChartRow::kSafety, L"安全等深线", L"范围是[0，30]"},
                          Case{UI::ChartRow::kDeep, L"深水等深线", L"范围是[0，100]"}}) {
        s.ClickRow(c.row);
        ASSERT_NE(Editor(), nullptr);
        EXPECT_EQ(Editor()->titleRow->title, c.title);
        EXPECT_EQ(Editor()->hintView->text, std::wstring(c.title) + L"(米)");
        EXPECT_EQ(Editor()->Placeholder, c.range);
        // Closed without OK, so no value is taken and the next row can open its own form.
        CloseEditor();
    }
}

TEST_F(DisplayPagesTest, ChartSwitchesStoreAndApplyInOrder)
{
    OpenPage(UI::MainMenuRow::kChart);
    struct Case {
        int row;
        const char* key;
        const char* stored;
        const char* call;
    };
    // The two symbol switches share one step that carries both flags, so the second call repeats
    // the simplified 0 set by the first. The last case switches simplified on again while
    // symbolized stays off, giving "styles 1 0".
    const std::vector<Case> cases = {
        {UI::ChartRow::kTwoShades, "TwoShades", "1", "depths 1 8 5 8 20"},
        {UI::ChartRow::kSimplified, "Simplified", "0", "styles 0 1"},
        {UI::ChartRow::kSymbolized, "Symbolized", "0", "styles 0 0"},
        {UI::ChartRow::kImportantText, "ImportantText", "0", "important 0"},
        {UI::ChartRow::kOtherText, "OtherText", "0", "other text 0"},
        {UI::ChartRow::kLightDescs, "LightDescs", "1", "lights 1"},
        {UI::ChartRow::kShowBorder, "ShowBorder", "0", "border hide 1"},
        {UI::ChartRow::kShowNotice, "ShowNotice", "0", "notices hidden 1"},
        {UI::ChartRow::kShowBorder, "ShowBorder", "1", "border hide 0"},
        {UI::ChartRow::kShowNotice, "ShowNotice", "1", "notices hidden 0"},
        {UI::ChartRow::kSimplified, "Simplified", "1", "styles 1 0"},
    };
    // Grows along with the spy's list, which is not cleared here, so each tap must add exactly its
    // own one call.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        BkStSwitchItem* row = s.RowAt<BkStSwitchItem>(c.row);
        ASSERT_NE(row, nullptr);
        s.Click(row->Switch);
        expected.push_back(c.call);
        EXPECT_EQ(s.Stored(c.key), c.stored);
        EXPECT_EQ(row->Switch->on, std::string(c.stored) == "1");
        EXPECT_EQ(spy.calls, expected);
    }
    // Built again from the record.
    s.block->pageRoot->Back();
    s.Relayout();
    s.ClickRow(UI::MainMenuRow::kChart);
    // Symbolized was switched off and two shades on, both the opposite of their defaults, so a
    // page built from defaults would fail here.
    EXPECT_FALSE(s.RowAt<BkStSwitchItem>(UI::ChartRow::kSymbolized)->Switch->on);
    EXPECT_TRUE(s.RowAt<BkStSwitchItem>(UI::ChartRow::kTwoShades)->Switch->on);
}

TEST_F(DisplayPagesTest, ChartSwitchWithTheStoreClosedAppliesOnly)
{
    OpenPage(UI::MainMenuRow::kChart);
    // Closed after the page is open, so the tap meets a missing store. The record and the setter
    // must still get the change.
    KeyValueTable::CloseGlobal();
    s.Click(s.RowAt<BkStSwitchItem>(UI::ChartRow::kShowNotice)->Switch);
    EXPECT_FALSE(CurrentSettings().ShowNotice);
    EXPECT_EQ(spy.calls, std::vector<std::string>{"notices hidden 1"});
}

// --- Ship display page ---

TEST_F(DisplayPagesTest, ShipPageFreshRecordShowsTheOwnCopies)
{
    OpenPage(UI::MainMenuRow::kShips);
    ASSERT_EQ(s.Page()->id, 14u);
    EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"本船设置", L"他船设置", L"显示矢量线", L"矢量线长度",
                                                   L"时间标记类型", L"显示轨迹线", L"轨迹线长度", L"安全设置"}));
    EXPECT_TRUE(s.RowAt<BkStSwitchItem>(UI::ShipDisplayRow::kVectorLine)->Switch->on);
    // Own 600 although the other ships' copy is 360.
    EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kVectorLength)->ValueText, L"10min");
    EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kTimeMarks)->ValueText, L"1分钟和6分钟");
    EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kTrackLines)->ValueText, L"全部显示");
    EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kTrackLength)->ValueText, L"10min");
    for (int row : {UI::ShipDisplayRow::kOwnShip, UI::ShipDisplayRow::kOtherShips, UI::ShipDisplayRow::kSafety}) {
        EXPECT_TRUE(s.RowAt(row)->ShowArrow) << row;
    }
    // The chooser preselects the own value.
    s.ClickRow(UI::ShipDisplayRow::kVectorLength);
    ASSERT_NE(Chooser(), nullptr);
    // 600 seconds is entry 2 of the minutes list, after 180 and 360.
    EXPECT_EQ(Chooser()->list->Model().selected, 2);
    // Opening the page and the chooser publishes nothing.
    EXPECT_TRUE(spy.calls.empty());
}

TEST_F(DisplayPagesTest, LengthChoicesSetBothCopiesAndPublishBothGroups)
{
    OpenPage(UI::MainMenuRow::kShips);
    s.ClickRow(UI::ShipDisplayRow::kVectorLength);
    Choose(0);
    EXPECT_EQ(s.Stored("Own.VECPER"), "180");
    EXPECT_EQ(s.Stored("Other.VECPER"), "180");
    EXPECT_EQ(CurrentSettings().OtherVECPER, 180);
    EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kVectorLength)->ValueText, L"3min");
    // Own group first, then the other ships', each with its own redraw. Only the vector seconds
    // become equal; the track seconds stay at 600 and 360 until they are chosen below.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"own 1 1 180 1 600", "redraw", "other 1 1 180 1 360", "redraw"}));

    spy.calls.clear();
    s.ClickRow(UI::ShipDisplayRow::kTrackLength);
    Choose(4);
    EXPECT_EQ(s.Stored("Own.TrackRecordTime"), "1200");
    EXPECT_EQ(s.Stored("Other.TrackRecordTime"), "1200");
    EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kTrackLength)->ValueText, L"20min");
    // The 180 comes from the first choice in this test, as a whole group is published each time.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"own 1 1 180 1 1200", "redraw", "other 1 1 180 1 1200", "redraw"}));
}

TEST_F(DisplayPagesTest, VectorSwitchTurnsBothCopiesToTheNewOwnValue)
{
    // The two copies start out different. If each were flipped on its own, the other ships' flag
    // would turn on; it must take the new own value instead.
    CurrentSettings().OtherVecLine = false;
    OpenPage(UI::MainMenuRow::kShips);
    BkStSwitchItem* row = s.RowAt<BkStSwitchItem>(UI::ShipDisplayRow::kVectorLine);
    ASSERT_TRUE(row->Switch->on);
    s.Click(row->Switch);
    EXPECT_FALSE(row->Switch->on);
    EXPECT_FALSE(CurrentSettings().OwnVecLine);
    EXPECT_FALSE(CurrentSettings().OtherVecLine);
    EXPECT_EQ(s.Stored("Own.VecLine"), "0");
    EXPECT_EQ(s.Stored("Other.VecLine"), "0");
    // Only the flag is shared: the vector seconds stay 600 and 360.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"own 1 0 600 1 600", "redraw", "other 1 0 360 1 360", "redraw"}));
    // A tap on the row works like a tap on the switch itself.
    s.ClickRow(UI::ShipDisplayRow::kVectorLine);
    EXPECT_TRUE(CurrentSettings().OtherVecLine);
    EXPECT_EQ(s.Stored("Other.VecLine"), "1");
}

TEST_F(DisplayPagesTest, TrackLinesSetBothFlagsAndAreKeptOverARestart)
{
    OpenPage(UI::MainMenuRow::kShips);
    struct Case {
        int entry;
        const char* own;
        const char* other;
        const wchar_t* text;
    };
    // Entry 0 shows own ship only, 1 the other ships only, 2 both and 3 none. The last case leaves
    // the flags unequal, so that after the restart neither the defaults, both on, nor a mix-up of
    // the two can pass.
    for (const Case& c :
         {Case{1, "0", "1", L"显示他船"}, Case{3, "0", "0", L"全部关闭"}, Case{2, "1", "1", L"全部显示"},
          Case{0, "1", "0", L"显示本船"}, Case{1, "0", "1", L"显示他船"}}) {
        SCOPED_TRACE(c.entry);
        spy.calls.clear();
        s.ClickRow(UI::ShipDisplayRow::kTrackLines);
        Choose(c.entry);
        EXPECT_EQ(s.Stored("Own.PastTrack"), c.own);
        EXPECT_EQ(s.Stored("Other.PastTrack"), c.other);
        // The entry number is stored beside the two flags; the restart below has to bring back all
        // of it.
        EXPECT_EQ(s.Stored("ShowTrackline"), std::to_string(c.entry));
        EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kTrackLines)->ValueText, c.text);
        const std::string own = std::string("own 1 1 600 ") + c.own + " 600";
        const std::string other = std::string("other 1 1 360 ") + c.other + " 360";
        EXPECT_EQ(spy.calls, (std::vector<std::string>{own, "redraw", other, "redraw"}));
    }
    // A restart: the record read from the store; the row shows the choice again.
    s.block->Close();
    // Wiped first, so that whatever the row shows afterwards can only come from the store.
    CurrentSettings() = SettingsRecord{};
    OutsideSettings outside;
    StoreSettingsSource source(KeyValueTable::Settings());
    ReadSettings(source, CurrentSettings(), outside);
    EXPECT_FALSE(CurrentSettings().OwnPastTrack);
    EXPECT_TRUE(CurrentSettings().OtherPastTrack);
    OpenPage(UI::MainMenuRow::kShips);
    EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kTrackLines)->ValueText, L"显示他船");
}

TEST_F(DisplayPagesTest, TimeMarksPublishOnlyTheMarks)
{
    OpenPage(UI::MainMenuRow::kShips);
    s.ClickRow(UI::ShipDisplayRow::kTimeMarks);
    Choose(2);
    EXPECT_EQ(CurrentSettings().VECMRK, 2);
    EXPECT_EQ(s.Stored("VECMRK"), "2");
    EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kTimeMarks)->ValueText, L"仅显示6分钟");
    // The marks belong to neither ship group, so no "own" or "other" call appears and a single
    // redraw is enough.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"marks 2", "redraw"}));
}

TEST_F(DisplayPagesTest, WithTheViewDisabledChangesAreStoredAndPublishedWithoutRedraws)
{
    spy.viewEnabled = false;
    OpenPage(UI::MainMenuRow::kShips);
    s.ClickRow(UI::ShipDisplayRow::kVectorLine);
    s.ClickRow(UI::ShipDisplayRow::kTimeMarks);
    Choose(0);
    EXPECT_EQ(s.Stored("Own.VecLine"), "0");
    EXPECT_EQ(s.Stored("VECMRK"), "0");
    // The same values are published as with the view on; only the redraws are missing.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"own 1 0 600 1 600", "other 1 0 360 1 360", "marks 0"}));
}

TEST_F(DisplayPagesTest, AStoredValueWithoutAnEntryShowsNothingUntilTheNextChoice)
{
    // 420 seconds would be 7 minutes, which the list does not offer. The 7 and the 9 below have no
    // entry in their lists either.
    CurrentSettings().OwnVECPER = 420;
    CurrentSettings().OwnTrackRecordTime = 420;
    CurrentSettings().ShowTrackline = 7;
    CurrentSettings().VECMRK = 9;
    OpenPage(UI::MainMenuRow::kShips);
    for (int row : {UI::ShipDisplayRow::kVectorLength, UI::ShipDisplayRow::kTrackLength,
                    UI::ShipDisplayRow::kTrackLines, UI::ShipDisplayRow::kTimeMarks}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(s.RowAt(row)->ValueText, L"");
        s.ClickRow(row);
        ASSERT_NE(Chooser(), nullptr);
        // A negative index means that no entry is selected.
        EXPECT_LT(Chooser()->list->Model().selected, 0);
        // OK without an entry changes nothing.
        s.Click(Chooser()->pack.FindView(UI::SelectionForm::kOkId));
        EXPECT_EQ(Chooser(), nullptr);
        EXPECT_EQ(s.RowAt(row)->ValueText, L"");
    }
    EXPECT_TRUE(spy.calls.empty());
    EXPECT_EQ(s.Stored("Own.VECPER"), "<absent>");
    s.ClickRow(UI::ShipDisplayRow::kVectorLength);
    // The next real choice repairs both copies: entry 1 sets 360 seconds for own and other ships.
    Choose(1);
    EXPECT_EQ(CurrentSettings().OwnVECPER, 360);
    EXPECT_EQ(CurrentSettings().OtherVECPER, 360);
    EXPECT_EQ(s.RowAt(UI::ShipDisplayRow::kVectorLength)->ValueText, L"6min");
}

TEST_F(DisplayPagesTest, ShipPageLeadsToItsSubPagesWhenTheyExist)
{
    std::vector<int> asked;
    // A copy, not a reference to the maker: the lambda set below would otherwise call itself.
    auto previous = UI::SettingsPageMaker();
    UI::SettingsPageMaker() = [previous, &asked](int page) -> uiShelf* {
        asked.push_back(page);
        return previous(page);
    };
    OpenPage(UI::MainMenuRow::kShips);
    for (int row : {UI::ShipDisplayRow::kOwnShip, UI::ShipDisplayRow::kOtherShips, UI::ShipDisplayRow::kSafety}) {
        s.ClickRow(row);
    }
    // Pages 3, 4 and 5 are asked for; without a maker for them the ship page stays.
    EXPECT_EQ(asked, (std::vector<int>{14, 3, 4, 5}));
    EXPECT_EQ(s.Page()->id, 14u);
    // The lambda refers to the local vector, so it must not stay installed after the test ends.
    UI::SettingsPageMaker() = nullptr;
}

TEST_F(DisplayPagesTest, ChainedMakerKeepsThePagesItDoesNotMake)
{
    // Drops the chain made in SetUp, so that only the makers set below answer.
    UI::SettingsPageMaker() = nullptr;
    UI::SettingsPageMaker() = [](int page) -> uiShelf* { return page == 3 ? UI::NewSettingsPage(3) : nullptr; };
    UI::ChainDisplayPages();
    // Page 3 comes from the wrapped maker, the others from the display pages.
    for (int page : {2, 3, 6, 14}) {
        uiShelf* made = UI::CreateSettingsPage(page);
        ASSERT_NE(made, nullptr) << page;
        EXPECT_EQ(made->id, static_cast<uiViewId>(page));
        // The caller owns a page made this way, as it was not pushed onto a screen.
        delete made;
    }
    // Neither maker knows page 4, so the answer is null.
    EXPECT_EQ(UI::CreateSettingsPage(4), nullptr);
}

TEST(DisplayPagesRulesTest, ScalesAreTakenThroughTheirTwoDecimalText)
{
    struct Case {
        double entry;
        double taken;
        const wchar_t* text;
    };
    // Rounding alone checks no range: 5.006 gives 5.01 here, and it is the editor that refuses it.
    // 0.005001 lies just above the half and goes up to 0.01.
    for (const Case& c : {Case{5.004, 5.0, L"5.00"}, Case{5.006, 5.01, L"5.01"}, Case{0.004, 0.0, L"0.00"},
                          Case{0.005001, 0.01, L"0.01"}, Case{1.0, 1.0, L"1.00"}}) {
        std::wstring text;
        EXPECT_DOUBLE_EQ(UI::ScaleToHundredths(c.entry, &text), c.taken) << c.entry;
        EXPECT_EQ(text, c.text) << c.entry;
    }
    // The text is in minutes and the value in seconds: 3 × 60 = 180 and 20 × 60 = 1200, the
    // numbers that are stored for the vector and track lengths.
    const std::vector<PPU::SelectionItem> minutes = UI::MinuteItems();
    ASSERT_EQ(minutes.size(), 5u);
    EXPECT_EQ(minutes[0].text, L"3min");
    EXPECT_EQ(minutes[0].value, 180.0f);
    EXPECT_EQ(minutes[4].text, L"20min");
    EXPECT_EQ(minutes[4].value, 1200.0f);
}

}  // namespace
}  // namespace Velkor
