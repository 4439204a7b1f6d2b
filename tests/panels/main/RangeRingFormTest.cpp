// The range-ring form and the chart tools' bearing-line and range-ring buttons: parsing the count and the spacing,
// what "确定" says and when the form stays open, the marks of refused fields across openings, the buttons over a
// temporary tool file with the own ship scripted, a store that refuses to write, and the form typed into through the
// window host.
#include "panels/main/CircleForm.h"

#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "app/RulerStore.h"
#include "app/ShellState.h"
#include "base/MercatorProjection.h"
#include "base/SqlCursor.h"
#include "base/Text.h"
#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "overlays/MeasuringTools.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolsForm.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/ui/EditTestSupport.h"
#include "traffic/OwnShipState.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/uiEditView.h"
#include "ui/uiEditWindow.h"
#include "ui/uiRootPack.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using TestSupport::EditFixture;
using TestSupport::MainScreen;
using UI::CircleForm;
namespace Id = MainViewId;

// The frame of a refused field and the text of its hint share this colour, so one constant serves
// both checks.
constexpr uint32_t kRangeRingAttention = 0xFF0000E6u;

// The toast's text after the next timer step (empty without one); the toast is then taken away.
std::wstring RangeRingToast(uiRootPack& root)
{
    // The toast is looked up after a timer step, and one that is already gone counts as none.
    // Hiding it and stepping once more keeps it from being read again by the next call, which
    // matters where a test provokes the same message twice.
    root.OnTimer();
    auto* toast = dynamic_cast<uiToast*>(root.FindView(kToastId));
    std::wstring text = toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
    HideToast(&root);
    root.OnTimer();
    return text;
}

// The colour of the stroked frame the canvas drew, 0 for none.
uint32_t RangeRingFrame(RecordingCanvas& rc)
{
    // Takes the first stroked rectangle in drawing order and passes over filled ones. Zero can
    // stand for no frame because the frame colours expected in these tests are not zero.
    for (const CanvasRecord& r : rc.Log().Records()) {
        if (r.op == CanvasOp::Rect && r.mode == PaintMode::Stroke) {
            return r.strokeColor.Word();
        }
    }
    return 0;
}

// Leading blanks and a sign are accepted and reading stops at the first character that is no
// digit, so "  7x" gives 7 and "1.5" gives 1. Text without leading digits gives 0, which the range
// check then refuses. Numbers too large for an int32_t stop at its limits instead of wrapping
// round to a value that might pass.
TEST(RangeRingParseTest, TheCountIsTheLeadingIntegerAndSaturates)
{
    struct Case {
        const wchar_t* text;
        int32_t count;
    };
    const Case cases[] = {
        {L"", 0},        {L"3", 3},     {L"10", 10},          {L"11", 11},   {L"  7x", 7},
        {L"-2", -2},     {L"+4", 4},    {L"abc", 0},          {L"1.5", 1},   {L"99999999999999999999", INT_MAX},
        {L"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UI::ParseRingCount(c.text), c.count) << WideToUtf8(c.text);
    }
}

// Further decimals are dropped, not rounded: 2.009 becomes 2.0 and 0.099 becomes 0.09. The
// comparison is exact because truncating a product goes wrong: in double arithmetic 0.29 * 100 is
// slightly below 29 and would be cut to 0.28. A point needs digits on both sides, and malformed
// text gives -1, which stays distinct from the 0 of an empty field.
TEST(RangeRingParseTest, TheSpacingIsCutToTwoDecimalsExactly)
{
    struct Case {
        const wchar_t* text;
        float spacing;
    };
    const Case cases[] = {
        {L"", 0.0f},       {L"1", 1.0f},      {L"0.29", 0.29f},   {L"2.009", 2.0f},     {L"0.099", 0.09f},
        {L"0.129", 0.12f}, {L"0.1", 0.1f},    {L"2", 2.0f},       {L"0.57", 0.57f},     {L".5", -1.0f},
        {L"5.", -1.0f},    {L"1.2.3", -1.0f}, {L"1,5", -1.0f},    {L"-1", -1.0f},       {L"1e1", -1.0f},
        {L"00.5", 0.5f},   {L"99999999999999999999", 100000000.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UI::ParseRingSpacing(c.text), c.spacing) << WideToUtf8(c.text);
    }
}

// A shown range-ring form on a 400 × 300 root pack with the window's edit side; the callback judges as the chart
// tools do and notes what it was given.
struct RangeRingFormFixture : EditFixture {
    // The two marks are reached through static functions and outlive a form, so they are set
    // before the first opening and put back in the destructor. Otherwise a refusal in one test
    // would colour the fields of the next.
    RangeRingFormFixture()
    {
        CircleForm::CountVisited() = true;
        CircleForm::SpacingVisited() = true;
        Open();
    }
    ~RangeRingFormFixture()
    {
        CircleForm::CountVisited() = true;
        CircleForm::SpacingVisited() = true;
    }
    // May be called again once the form has closed. It replaces the form member, so a pointer kept
    // from the earlier opening must not be used afterwards.
    void Open()
    {
        form = new CircleForm;
        // The result tells the form what to do: 1 refuses the count, 2 refuses the spacing, 3
        // accepts and lets it close. The values are noted before they are judged, so refused ones
        // are recorded too. The count is judged first, so a pair with both values wrong returns 1.
        form->onApply = [this](int32_t count, float spacing) {
            given.emplace_back(count, spacing);
            if (count < 1 || count > 10) {
                return 1;
            }
            // Both ends are included. The spacing arrives already cut to two decimals, so a typed
            // 2.009 passes as 2.0 while 2.01 does not.
            return spacing >= 0.1f && spacing <= 2.0f ? 3 : 2;
        };
        EXPECT_NE(root.ShowForm(form, 0x50000000, false), nullptr);
        root.Layout();
    }
    // Asks the root pack by id instead of using the form pointer, which may no longer be valid
    // after the form has closed.
    bool Shown() { return root.FindView(CircleForm::kFormId) != nullptr; }
    // A new canvas for each call, so the log holds the drawing of one field alone. Callers
    // dereference the result within a single expression, where the temporary pointer keeps the
    // canvas alive until the expression ends.
    std::unique_ptr<RecordingCanvas> DrawField(uiEditView* edit)
    {
        auto rc = std::make_unique<RecordingCanvas>(400, 300);
        CircleForm::DrawField(form, edit, &rc->Canvas());
        return rc;
    }

    CircleForm* form = nullptr;
    // The arguments of each callback call in order; empty means that the form never asked for its
    // values to be applied.
    std::vector<std::pair<int32_t, float>> given;
};

TEST(RangeRingFormTest, LaysOutItsViewsWithTheirTextsAndFields)
{
    RangeRingFormFixture f;
    // 5 pixels to the millimetre: 65 × 45 mm centred, its centre at 0.45 of the 300 pixels.
    EXPECT_FLOAT_EQ(f.form->frame.Width(), 325.0f);
    EXPECT_FLOAT_EQ(f.form->frame.Height(), 225.0f);
    // The form's frame is in root coordinates: (400 - 325) / 2 = 37.5 from the left. The frames of
    // the views inside, compared further down, are relative to the form.
    EXPECT_FLOAT_EQ(f.form->frame.left, 37.5f);
    EXPECT_FLOAT_EQ(f.form->frame.top, 135.0f - 112.5f);
    EXPECT_EQ(f.form->titleRow->title, L"距标圈设置");
    struct Label {
        uiViewId id;
        const wchar_t* text;
    };
    const Label labels[] = {{CircleForm::kCountLabelId, L"圈数"},
                            {CircleForm::kSpacingLabelId, L"间距"},
                            {CircleForm::kMilesLabelId, L"海里"},
                            {CircleForm::kCountHintId, L"（请输入 1 - 10 之间的整数）"},
                            {CircleForm::kSpacingHintId, L"（请输入 0.1 - 2 之间的数值）"},
                            {CircleForm::kCancelId, L"取消"},
                            {CircleForm::kOkId, L"确定"}};
    for (const Label& l : labels) {
        // The cast gives null for a missing view as well as for one of another type, and the
        // assertion stops the test before the text is read.
        auto* view = dynamic_cast<UI::TextView*>(f.form->pack.FindView(l.id));
        ASSERT_NE(view, nullptr) << l.id;
        EXPECT_EQ(view->text, l.text);
    }
    // Both starting values lie within the limits, so pressing OK on an untouched form is accepted.
    EXPECT_EQ(f.form->countEdit->text, L"3");
    EXPECT_EQ(f.form->spacingEdit->text, L"1");
    // The spacing field has to let a decimal point through, so it cannot be limited to digits, and
    // malformed numbers are left for the parser to refuse.
    EXPECT_TRUE(f.form->countEdit->digitsOnly);
    EXPECT_FALSE(f.form->spacingEdit->digitsOnly);
    EXPECT_EQ(f.form->countEdit->maxLength, 20);
    EXPECT_EQ(f.form->spacingEdit->maxLength, 20);
    const RectF label = f.form->pack.FindView(CircleForm::kCountLabelId)->frame;
    const RectF count = f.form->countEdit->frame;
    // At 5 pixels to the millimetre the label is 13 mm wide and the field ends 10 mm before the
    // form's right edge. Below, 8 mm separate the two rows, 6 mm the spacing field from the
    // buttons, and 2 mm the buttons from each other.
    EXPECT_FLOAT_EQ(label.Width(), 65.0f);
    EXPECT_FLOAT_EQ(count.left, label.right);
    EXPECT_FLOAT_EQ(count.right, 325.0f - 50.0f);
    EXPECT_FLOAT_EQ(count.top, label.top);
    EXPECT_FLOAT_EQ(f.form->countHint->frame.top, count.bottom);
    const RectF spacingLabel = f.form->pack.FindView(CircleForm::kSpacingLabelId)->frame;
    EXPECT_FLOAT_EQ(spacingLabel.top, label.bottom + 40.0f);
    EXPECT_FLOAT_EQ(f.form->spacingHint->frame.top, spacingLabel.bottom);
    const RectF cancel = f.form->pack.FindView(CircleForm::kCancelId)->frame;
    const RectF ok = f.form->pack.FindView(CircleForm::kOkId)->frame;
    EXPECT_FLOAT_EQ(cancel.top, f.form->spacingEdit->frame.bottom + 30.0f);
    EXPECT_FLOAT_EQ(cancel.right, 325.0f - 27.5f);
    EXPECT_FLOAT_EQ(ok.right, cancel.left - 10.0f);
    EXPECT_LE(cancel.bottom, 225.0f);
}

// Malformed spacing gets no message of its own: it reaches the callback as -1, fails the lower
// limit there and shows the same toast as a number out of range. The callback must run exactly
// once per press, whether the values are accepted or not.
TEST(RangeRingFormTest, OkParsesBothFieldsAndEitherClosesOrSaysWhichIsRefused)
{
    struct Case {
        const wchar_t* count;
        const wchar_t* spacing;
        int32_t parsedCount;
        float parsedSpacing;
        const wchar_t* toast;  // empty when the form closes
    };
    const Case cases[] = {
        {L"", L"1", 0, 1.0f, L"圈数应为 1-10 之间的整数"},
        {L"11", L"1", 11, 1.0f, L"圈数应为 1-10 之间的整数"},
        {L"10", L"1", 10, 1.0f, L""},
        {L"3", L".5", 3, -1.0f, L"半径应在 0.1- 2 海里之间"},
        {L"3", L"5.", 3, -1.0f, L"半径应在 0.1- 2 海里之间"},
        {L"3", L"1.2.3", 3, -1.0f, L"半径应在 0.1- 2 海里之间"},
        {L"3", L"2.009", 3, 2.0f, L""},
        {L"3", L"0.099", 3, 0.09f, L"半径应在 0.1- 2 海里之间"},
        {L"3", L"0.1", 3, 0.1f, L""},
        {L"3", L"2", 3, 2.0f, L""},
        {L"3", L"0.29", 3, 0.29f, L""},
        {L"3", L"2.01", 3, 2.01f, L"半径应在 0.1- 2 海里之间"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.count) + " / " + WideToUtf8(c.spacing));
        // A new fixture for each case, since an accepted case closes the form and a refused one
        // leaves its field marked.
        RangeRingFormFixture f;
        f.form->countEdit->SetText(c.count);
        f.form->spacingEdit->SetText(c.spacing);
        CircleForm* form = f.form;
        form->OnOk();
        ASSERT_EQ(f.given.size(), 1u);
        EXPECT_EQ(f.given[0].first, c.parsedCount);
        EXPECT_EQ(f.given[0].second, c.parsedSpacing);
        const bool closes = std::wstring_view(c.toast).empty();
        EXPECT_EQ(f.Shown(), !closes);
        // The form is read only if it is still shown; after closing, the saved pointer must not be
        // followed.
        if (!closes) {
            EXPECT_EQ(form->ringCount, c.parsedCount);
            EXPECT_EQ(form->spacing, c.parsedSpacing);
        }
        EXPECT_EQ(RangeRingToast(f.root), c.toast);
    }
}

// The mark belongs to the field and not to one form: refusing sets the field's visited flag to
// false, cancelling leaves it so, and gaining the focus sets it to true again.
TEST(RangeRingFormTest, ARefusedSpacingIsMarkedUntilItsFieldGainsTheFocusAlsoInTheNextOpening)
{
    RangeRingFormFixture f;
    EXPECT_EQ(RangeRingFrame(*f.DrawField(f.form->spacingEdit)), 0xE8FFFFFFu);
    EXPECT_EQ(f.form->spacingHint->textColour.Word(), 0xFFFFFFFFu);
    EXPECT_EQ(f.form->countHint->textColour.Word(), 0xE8FFFFFFu);
    f.form->spacingEdit->SetText(L"3");
    f.form->OnOk();
    ASSERT_TRUE(f.Shown());
    // Only the refused field loses its flag; the count, which was fine, keeps its normal look.
    EXPECT_FALSE(CircleForm::SpacingVisited());
    EXPECT_TRUE(CircleForm::CountVisited());
    EXPECT_EQ(RangeRingFrame(*f.DrawField(f.form->spacingEdit)), kRangeRingAttention);
    EXPECT_EQ(f.form->spacingHint->textColour.Word(), kRangeRingAttention);
    EXPECT_EQ(RangeRingFrame(*f.DrawField(f.form->countEdit)), 0xE8FFFFFFu);

    // Closed and opened again: still marked.
    f.form->Cancel();
    ASSERT_FALSE(f.Shown());
    f.Open();
    // Read before the field is drawn again, so opening the form must itself apply the stored mark
    // to the hint.
    EXPECT_EQ(f.form->spacingHint->textColour.Word(), kRangeRingAttention);
    EXPECT_EQ(RangeRingFrame(*f.DrawField(f.form->spacingEdit)), kRangeRingAttention);

    // The field gains the focus: no frame while it has it, the normal look afterwards.
    f.form->spacingEdit->PlaceEditWindow();
    ASSERT_TRUE(f.form->spacingEdit->IsEditing());
    EXPECT_TRUE(CircleForm::SpacingVisited());
    // Zero means that no stroked rectangle was recorded while the field was being edited.
    EXPECT_EQ(RangeRingFrame(*f.DrawField(f.form->spacingEdit)), 0u);
    f.window.ReleaseFocus();
    EXPECT_EQ(RangeRingFrame(*f.DrawField(f.form->spacingEdit)), 0xE8FFFFFFu);
    EXPECT_EQ(f.form->spacingHint->textColour.Word(), 0xFFFFFFFFu);
}

TEST(RangeRingFormTest, AnEmptyFieldShowsItsPlaceholderInGrey)
{
    RangeRingFormFixture f;
    struct Case {
        uiEditView* edit;
        const wchar_t* placeholder;
    };
    const Case cases[] = {{f.form->countEdit, L"请输入距标圈圈数"}, {f.form->spacingEdit, L"请输入间距"}};
    for (const Case& c : cases) {
        c.edit->SetText(L"");
        auto rc = f.DrawField(c.edit);
        // The text is expected as the last thing the field draws, after its background and frame,
        // so the final record is the one to look at.
        const CanvasRecord& text = rc->Log().Records().back();
        ASSERT_EQ(text.op, CanvasOp::Text);
        EXPECT_EQ(text.text, c.placeholder);
        EXPECT_EQ(text.color.Word(), 0xC8808080u);
    }
    // A single character is enough to bring back the field's own text in the normal colour.
    f.form->countEdit->SetText(L"4");
    auto rc = f.DrawField(f.form->countEdit);
    EXPECT_EQ(rc->Log().Records().back().text, L"4");
    EXPECT_EQ(rc->Log().Records().back().color.Word(), 0xE8FFFFFFu);
}

TEST(RangeRingFormTest, CancelAndTheCloseButtonSayNothingAndApplyNothing)
{
    struct Case {
        const char* what;
        void (*act)(CircleForm*);
    };
    // The lambdas capture nothing and so convert to the plain function pointer of the case. They
    // tap the views directly, without going through screen positions.
    const Case cases[] = {
        {"cancel", [](CircleForm* form) { form->pack.FindView(CircleForm::kCancelId)->OnTap(nullptr, 0, 0); }},
        {"close button",
         [](CircleForm* form) { form->pack.FindView(UI::FormTitle::kCloseButtonId)->OnTap(nullptr, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RangeRingFormFixture f;
        // A count of 99 would be refused, so a button that wrongly went through OnOk would show up
        // as a recorded call, a toast and a cleared count mark.
        f.form->countEdit->SetText(L"99");
        c.act(f.form);
        EXPECT_FALSE(f.Shown());
        EXPECT_TRUE(f.given.empty());
        EXPECT_EQ(RangeRingToast(f.root), L"");
        EXPECT_TRUE(CircleForm::CountVisited());
    }
}

// With no callback there is no verdict, so the form stays open without a message. The parsed
// values are still stored in it: the untouched count 3 and the typed 0.75.
TEST(RangeRingFormTest, WithoutACallbackOkOnlyParses)
{
    RangeRingFormFixture f;
    f.form->onApply = nullptr;
    f.form->spacingEdit->SetText(L"0.75");
    f.form->OnOk();
    EXPECT_TRUE(f.Shown());
    EXPECT_EQ(f.form->ringCount, 3);
    EXPECT_EQ(f.form->spacing, 0.75f);
    EXPECT_EQ(RangeRingToast(f.root), L"");
}

// The main screen over a temporary tool file, a 400 × 300 main chart view on the world's origin and the own ship
// scripted in the own-ship state.
struct RangeRingScreen {
    // The tools, the edit state, the ruler, the own ship and the chart view are shared by the
    // whole process, so each is brought to a known state before the screen is built. The tool path
    // is set first, because the tools are then opened and loaded from that file.
    RangeRingScreen()
    {
        SetToolFilePath(path);
        ForgetTools();
        EBLs::Instance().OpenToolFile(true);
        FRMs::Instance().Load();
        CurrentChartEditState() = ChartEditState{};
        SetRulerActive(false);
        RulerStore::Instance().Clear();
        CircleForm::CountVisited() = true;
        CircleForm::SpacingVisited() = true;
        SetOwnFix(false, 0, 0);
        MainChartView().EnableViewRendering(false);
        {
            // The lock covers just the reset of the transform and is released before the view
            // functions below are called.
            std::lock_guard<std::mutex> lock(ViewMutex());
            MainChartView().transform = ViewTransform{};
        }
        SetMainViewSize(400, 300);
        SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
        SetMainViewDisplayScale(50000.0);
        CenterViewOn(MainChartView(), 0.0, 0.0);
        screen.Build();
        tools = dynamic_cast<UI::ToolsForm*>(screen.View(Id::kChartToolsPanel));
    }
    // Members are destroyed after this body has run, so the tools are forgotten and the path is
    // taken back while the screen with its temporary directory still exists.
    ~RangeRingScreen()
    {
        CurrentChartEditState() = ChartEditState{};
        SetRulerActive(false);
        RulerStore::Instance().Clear();
        SetOwnFix(false, 0, 0);
        ForgetTools();
        SetToolFilePath({});
        CircleForm::CountVisited() = true;
        CircleForm::SpacingVisited() = true;
    }
    // Empties the lists in memory and not the file: a later test clears the markers and finds them
    // again by loading.
    static void ForgetTools()
    {
        EBLs::Instance().Clear();
        FRMs::Instance().Clear();
    }
    // The own ship's record: a fix at the position (millionths of a degree), or none.
    static void SetOwnFix(bool fix, int32_t latitude, int32_t longitude)
    {
        // The record is changed under its own mutex, so that a reader taking the same lock cannot
        // see the time of one fix with the position of another. Without a fix the time is 0 and
        // both coordinates are INT_MAX.
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.ownShip.time = fix ? 1 : 0;
        own.ownShip.latitude = fix ? latitude : INT_MAX;
        own.ownShip.longitude = fix ? longitude : INT_MAX;
    }
    // Looked up anew at each call, so a closed form gives null rather than an old pointer.
    CircleForm* Form() { return dynamic_cast<CircleForm*>(screen.host->root.FindView(CircleForm::kFormId)); }
    std::wstring Toast() { return RangeRingToast(screen.host->root); }

    MainScreen screen;
    // Must stay declared after screen: members are initialised in declaration order, and this one
    // uses the screen's temporary directory.
    std::string path = screen.temp.Join("UserTool.lst");
    UI::ToolsForm* tools = nullptr;
};

TEST(RangeRingButtonsTest, EblTurnsTheRulerOffEmptiesItAndWaitsForTheFirstEndOfANewLine)
{
    RangeRingScreen t;
    SetRulerActive(true);
    ASSERT_TRUE(AddRulerPoint(100, 100));
    ASSERT_TRUE(AddRulerPoint(150, 120));
    t.screen.Tap(Id::kBearingLineButton);
    EXPECT_FALSE(RulerActive());
    EXPECT_TRUE(RulerStore::Instance().Points().empty());
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_TRUE(edit.bearingLineTool);
    EXPECT_FALSE(edit.rangeMarkerTool);
    EXPECT_TRUE(edit.toolShown);
    EXPECT_EQ(edit.geometry, EditGeometry::Line);
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    EXPECT_TRUE(edit.points.empty());
    // The record exists as soon as the button is tapped, with a valid id but no start point. The
    // edit state carries that id, which ties the coming chart taps to this line.
    ASSERT_EQ(EBLs::Instance().records.size(), 1u);
    EXPECT_EQ(edit.objectId, EBLs::Instance().records[0]->id);
    EXPECT_GT(edit.objectId, 0);
    EXPECT_FALSE(EBLs::Instance().records[0]->HasStart());
}

TEST(RangeRingButtonsTest, EblWhoseLineIsNotStoredLeavesTheToolOnWithNoId)
{
    RangeRingScreen t;
    DataSource reader;
    ASSERT_TRUE(reader.Open(t.path));
    DataSourceLayer* layer = reader.FindLayer(kBearingLineLayer);
    ASSERT_NE(layer, nullptr);
    // A placed line, so that the reader holds a row and its shared lock.
    ASSERT_NE(EBLs::Instance().AddEbl(), -1);
    ASSERT_TRUE(EBLs::Instance().SetEndpoints(EBLs::Instance().records[0]->id, {{0, 0}, {100000, 0}}));
    DataSourceFilter filter;
    SqlCursor cursor;
    ASSERT_TRUE(layer->OpenQuery(filter, cursor, layer->Fields(), false, false));
    ASSERT_TRUE(cursor.Next());
    // The tap happens while the other connection's cursor is still in the middle of its rows, so
    // the new line cannot be committed. Closing the cursor before the tap would let the write
    // succeed.
    t.screen.Tap(Id::kBearingLineButton);
    cursor.Close();
    EXPECT_TRUE(CurrentChartEditState().bearingLineTool);
    // The same -1 that AddEbl returns on failure. The one remaining record is the line placed
    // above, so the failed line was not kept in memory either.
    EXPECT_EQ(CurrentChartEditState().objectId, -1);
    EXPECT_EQ(EBLs::Instance().records.size(), 1u);
}

TEST(RangeRingButtonsTest, TheFormCountAndSpacingLimitsAndAMarkerCentredOnTheOwnFix)
{
    RangeRingScreen t;
    SetRulerActive(true);
    ASSERT_TRUE(AddRulerPoint(100, 100));
    t.screen.Tap(Id::kRangeRingButton);
    EXPECT_FALSE(RulerActive());
    EXPECT_TRUE(RulerStore::Instance().Points().empty());
    CircleForm* form = t.Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(CurrentChartEditState().toolShown);
    EXPECT_FALSE(CurrentChartEditState().bearingLineTool);
    // A tap on the mask beside the form does not close it.
    t.screen.MoveTo(20, 400);
    t.screen.Press(20, 400);
    t.screen.Wait(20);
    t.screen.Release(20, 400);
    t.screen.Wait(500);
    EXPECT_EQ(t.Form(), form);

    struct Case {
        int32_t count;
        float spacing;
        int32_t result;
    };
    // The pairs lie just outside each limit, and the last is what the parser returns for malformed
    // text. A refusal must come before a record is made, so the list stays empty throughout.
    const Case refused[] = {{0, 1.0f, 1}, {11, 1.0f, 1}, {3, 0.09f, 2}, {3, 2.01f, 2}, {3, -1.0f, 2}};
    for (const Case& c : refused) {
        EXPECT_EQ(UI::ToolsForm::AddOwnShipRangeMarker(c.count, c.spacing), c.result) << c.count << " " << c.spacing;
        EXPECT_TRUE(FRMs::Instance().records.empty());
    }

    // Latitude comes first here: 31200000 millionths are 31.2 degrees and 121500000 are 121.5. The
    // projection below takes the longitude first.
    t.SetOwnFix(true, 31200000, 121500000);
    EXPECT_EQ(UI::ToolsForm::AddOwnShipRangeMarker(10, 0.5f), 3);
    ASSERT_EQ(FRMs::Instance().records.size(), 1u);
    const FRM& marker = *FRMs::Instance().records[0];
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(121.5, 31.2, x, y);
    int32_t cx = 0;
    int32_t cy = 0;
    // The marker keeps its centre in whole centimetres as int32_t, so the expected values go
    // through the same conversion as the stored ones.
    MetresToCentimetres(x, y, cx, cy);
    EXPECT_EQ(marker.centreX, cx);
    EXPECT_EQ(marker.centreY, cy);
    EXPECT_TRUE(marker.onOwnShip);
    EXPECT_EQ(marker.count, 10);
    EXPECT_FLOAT_EQ(marker.spacing, 0.5f);
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_TRUE(edit.rangeMarkerTool);
    // With a fix the centre is known at once, so the tool is on but waits for no chart tap;
    // without one the mode is AddingPoints.
    EXPECT_EQ(edit.mode, EditMode::Idle);
    EXPECT_EQ(edit.objectId, marker.id);
    ASSERT_EQ(edit.points.size(), 1u);
    // The edit point is in metres and unrounded: one converted back from whole centimetres could
    // be several millimetres off, far beyond this tolerance.
    EXPECT_NEAR(edit.points[0].x, x, 1e-6);
    EXPECT_NEAR(edit.points[0].y, y, 1e-6);

    // The centre is in the file: a fresh read finds it.
    FRMs::Instance().Clear();
    // The marker reference pointed into the list just cleared, so from here on the comparison uses
    // cx and cy.
    ASSERT_TRUE(FRMs::Instance().Load());
    ASSERT_EQ(FRMs::Instance().records.size(), 1u);
    EXPECT_EQ(FRMs::Instance().records[0]->centreX, cx);
    EXPECT_EQ(FRMs::Instance().records[0]->centreY, cy);
}

TEST(RangeRingButtonsTest, AMarkerAlreadyOnTheOwnShipOnlyToasts)
{
    RangeRingScreen t;
    t.SetOwnFix(true, 31000000, 122000000);
    ASSERT_EQ(UI::ToolsForm::AddOwnShipRangeMarker(3, 1.0f), 3);
    // The first marker left its tool on. Resetting the edit state and switching the ruler on shows
    // that the refused tap changes neither: the ruler stays active and no tool is shown.
    CurrentChartEditState() = ChartEditState{};
    SetRulerActive(true);
    t.screen.Tap(Id::kRangeRingButton);
    EXPECT_EQ(t.Toast(), L"本船已有固定距标圈");
    EXPECT_EQ(t.Form(), nullptr);
    EXPECT_TRUE(RulerActive());
    EXPECT_FALSE(CurrentChartEditState().toolShown);
}

TEST(RangeRingButtonsTest, WithoutAFixTheMarkerWaitsForTheNextChartTapForItsCentre)
{
    RangeRingScreen t;
    // Result 4 means that the marker was made but still lacks its centre. The edit state holds its
    // id and waits for points.
    EXPECT_EQ(UI::ToolsForm::AddOwnShipRangeMarker(2, 1.0f), 4);
    ASSERT_EQ(FRMs::Instance().records.size(), 1u);
    EXPECT_FALSE(FRMs::Instance().records[0]->HasCentre());
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_TRUE(edit.rangeMarkerTool);
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    EXPECT_EQ(edit.objectId, FRMs::Instance().records[0]->id);
}

TEST(RangeRingButtonsTest, AStoreThatCannotWriteSaysSoAndLeavesNoToolOnAndTheFormOpen)
{
    RangeRingScreen t;
    // The form is opened before the file is blocked, and its starting values are within the
    // limits, so the failure can come only from writing.
    t.screen.Tap(Id::kRangeRingButton);
    CircleForm* form = t.Form();
    ASSERT_NE(form, nullptr);
    // Another connection in the middle of a read holds the file's shared lock: no commit can finish.
    ASSERT_NE(EBLs::Instance().AddEbl(), -1);
    ASSERT_TRUE(EBLs::Instance().SetEndpoints(EBLs::Instance().records[0]->id, {{0, 0}, {100000, 0}}));
    DataSource reader;
    ASSERT_TRUE(reader.Open(t.path));
    DataSourceLayer* layer = reader.FindLayer(kBearingLineLayer);
    ASSERT_NE(layer, nullptr);
    DataSourceFilter filter;
    SqlCursor cursor;
    ASSERT_TRUE(layer->OpenQuery(filter, cursor, layer->Fields(), false, false));
    ASSERT_TRUE(cursor.Next());
    // Both ways of making a marker are tried, without a centre and with one. The same form serves
    // both rounds because a failed save must leave it open.
    for (bool fix : {false, true}) {
        SCOPED_TRACE(fix ? "with a fix" : "without a fix");
        t.SetOwnFix(fix, 31000000, 122000000);
        form->OnOk();
        EXPECT_EQ(t.Form(), form);
        EXPECT_EQ(t.Toast(), L"保存失败");
        const ChartEditState& edit = CurrentChartEditState();
        EXPECT_FALSE(edit.rangeMarkerTool);
        EXPECT_FALSE(edit.bearingLineTool);
        EXPECT_FALSE(edit.editing);
        EXPECT_TRUE(edit.points.empty());
        // A marker that could not be stored must not stay in the list either, where it would be
        // shown until the next start and then be gone.
        EXPECT_TRUE(FRMs::Instance().records.empty());
        // A failed save is not the fault of a field, so neither one is marked as refused.
        EXPECT_TRUE(CircleForm::CountVisited());
        EXPECT_TRUE(CircleForm::SpacingVisited());
    }
    cursor.Close();
}

// The form typed into through the window host: letters do not reach the count field, and "确定" makes the marker.
TEST(RangeRingButtonsTest, TheFormTypedThroughTheWindowHost)
{
    RangeRingScreen t;
    TestSupport::FakeClipboard clipboard;
    TestSupport::FakeTextInput input;
    // Declared after the screen, the clipboard and the input it refers to, so it is destroyed
    // before them.
    uiEditWindow window(t.screen.host->root, &clipboard, &input);
    t.SetOwnFix(true, 30500000, 122100000);
    t.screen.Tap(Id::kRangeRingButton);
    CircleForm* form = t.Form();
    ASSERT_NE(form, nullptr);
    // Adds the form's origin to the middle of the view, because the view's frame is relative to
    // the form while taps are in root coordinates. It reads the form at each call, so it must not
    // be used once the form has closed.
    const auto tapIn = [&t, form](const uiView* view) {
        const float x = form->frame.left + (view->frame.left + view->frame.right) / 2.0f;
        const float y = form->frame.top + (view->frame.top + view->frame.bottom) / 2.0f;
        t.screen.MoveTo(x, y);
        t.screen.Press(x, y);
        t.screen.Wait(20);
        t.screen.Release(x, y);
        t.screen.Wait(500);
    };
    tapIn(form->countEdit);
    ASSERT_TRUE(form->countEdit->IsEditing());
    // The letters are dropped and the 5 replaces the initial 3; if it were added to the old text,
    // the field would read 35.
    EXPECT_TRUE(window.TextInput("a5b"));
    EXPECT_EQ(form->countEdit->text, L"5");
    tapIn(form->spacingEdit);
    ASSERT_TRUE(form->spacingEdit->IsEditing());
    EXPECT_FALSE(form->countEdit->IsEditing());
    EXPECT_TRUE(window.TextInput("0.75"));
    EXPECT_EQ(form->spacingEdit->text, L"0.75");
    window.ReleaseFocus();
    // The last use of the form pointer: accepting the values closes the form, and the checks that
    // follow look at the stored marker instead.
    tapIn(form->pack.FindView(CircleForm::kOkId));
    EXPECT_EQ(t.Form(), nullptr);
    ASSERT_EQ(FRMs::Instance().records.size(), 1u);
    EXPECT_EQ(FRMs::Instance().records[0]->count, 5);
    EXPECT_FLOAT_EQ(FRMs::Instance().records[0]->spacing, 0.75f);
    EXPECT_TRUE(FRMs::Instance().records[0]->onOwnShip);
    EXPECT_EQ(t.Toast(), L"");
}

}  // namespace
}  // namespace Velkor
