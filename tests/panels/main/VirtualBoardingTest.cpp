// Virtual boarding from the other-tools panel: the button's checks of the picked target, the boarding form's rows,
// limits and results, the leaving form, and the forms driven through the window host with typed rows, mouse and
// touch presses.
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SettingsRecord.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "panels/main/BoardSetting.h"
#include "panels/main/EditView.h"
#include "panels/main/ExitBoard.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolOthers.h"
#include "panels/main/VirtualBoarding.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/traffic/TrafficState.h"
#include "tests/ui/EditTestSupport.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/TargetTable.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"
#include "ui/uiSwitch.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using TestSupport::MainScreen;
using UI::BoardSetting;
using UI::EditView;
using UI::ExitBoard;

// The two ships used as targets. Every boarding that succeeds in these tests is of the first; the
// second is only added and picked to show that the pick does not matter once a ship is boarded.
constexpr uint32_t kPilotedShip = 412000101;
constexpr uint32_t kBoardingBystander = 412000202;
// Put into the target record raw and expected back unchanged as the own ship's position when a
// boarding takes the ship's own position.
constexpr int32_t kBoardingShipLatitude = 31200000;
constexpr int32_t kBoardingShipLongitude = 121500000;

// The order is fixed by the tests: their expected arrays are matched to these keys by index, with
// Manual last as the sixth entry.
const char* const kBoardingDimensionKeys[] = {"Length", "Width", "Left", "Trail", "Draught", "Manual"};

// The main screen with its boarding button, the traffic state at its start, an open settings store in a temporary
// folder and a settings record at its defaults with a position device; targets are put into the table by hand.
struct BoardingScreen {
    // The store's file lies in the screen's temporary folder, so the screen member has to exist
    // before the store opens. PosDev is set to 1 because the boarding form has its position switch
    // only with a position device; a test for the other case clears it before pressing the button.
    BoardingScreen()
    {
        TestSupport::ResetTrafficState();
        CurrentSettings() = SettingsRecord{};
        CurrentSettings().PosDev = 1;
        SetDisplayModePalette(0);
        KeyValueTable::Open(screen.temp.Join("boarding.cfg"), "config");
        screen.Build();
    }
    ~BoardingScreen()
    {
        // The views go first, while the store, the traffic state and the settings they may read
        // are still there. The store is closed in this body because the temporary folder holding
        // its file belongs to screen, which is destroyed only after the body ends.
        screen.host.reset();
        KeyValueTable::CloseGlobal();
        TestSupport::ResetTrafficState();
        CurrentSettings() = SettingsRecord{};
    }

    // A target whose last report lies age seconds before now, picked when asked.
    static void AddTarget(uint32_t mmsi, int64_t age, bool pick = true)
    {
        TargetTable& table = TargetTable::Instance();
        const int64_t now = ProgramNowSeconds();
        std::lock_guard<std::mutex> lock(table.Mutex());
        ShipRecord* ship = table.FindOrAdd(mmsi);
        // The time comes from the program's clock, the one the age check uses, so an age of 60
        // means a report exactly 60 seconds old at this moment.
        ship->time = now - age;
        ship->latitude = kBoardingShipLatitude;
        ship->longitude = kBoardingShipLongitude;
        ship->heading = 9000;
        // The record's sizes are ten times what the form's rows show, and the last digit is
        // dropped rather than rounded: length 1234 is prefilled as 123, beam 201 as 20, port
        // offset 95 as 9 and stern offset 870 as 87.
        ship->length = 1234;
        ship->beam = 201;
        ship->portOffset = 95;
        ship->sternOffset = 870;
        ship->draught = 1234;
        if (pick) {
            table.pickedMmsi = mmsi;
        }
    }
    static void Pick(uint32_t mmsi)
    {
        // Sets the pick without adding a record, which is how a test gets a picked target that is
        // not in the table.
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        table.pickedMmsi = mmsi;
    }
    static size_t TargetCount()
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        // Looks with Find, which adds nothing, so counting cannot hide a record that the code
        // under test created. Only the two ships above are counted, giving 0, 1 or 2.
        return table.Find(kPilotedShip) != nullptr ? 1u + (table.Find(kBoardingBystander) != nullptr ? 1u : 0u)
                                                   : (table.Find(kBoardingBystander) != nullptr ? 1u : 0u);
    }

    // The boarding button's action, as a tap on it runs it.
    void PressBoardingButton() { UI::OpenVirtualBoarding(screen.View(MainViewId::kBoardingButton)); }
    // Looked up afresh at each call and null once the form is closed, so the tests use it both to
    // reach the form and to see whether it is open.
    BoardSetting* Boarding() { return dynamic_cast<BoardSetting*>(screen.View(BoardSetting::kFormId)); }
    ExitBoard* Leaving() { return dynamic_cast<ExitBoard*>(screen.View(ExitBoard::kFormId)); }

    // The toast's text after the next timer step, empty without one; the toast is then taken away.
    std::wstring Toast()
    {
        screen.host->root.OnTimer();
        auto* toast = dynamic_cast<uiToast*>(screen.View(kToastId));
        // A toast that is still found by its id but already gone counts as none.
        std::wstring text = toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
        // Taking the toast away, with one more timer step, keeps a later call from reading this
        // message again. A test with several steps therefore calls this after each of them.
        HideToast(&screen.host->root);
        screen.host->root.OnTimer();
        return text;
    }

    static std::string Stored(const char* key)
    {
        // A missing key gives "(none)", so a key that was never written can be told from one
        // stored as "0" or as an empty text.
        bool found = false;
        std::string value = KeyValueTable::Settings().Get(key, &found);
        return found ? value : "(none)";
    }

    static void SetRows(BoardSetting* form, const char* length, const char* beam, const char* port,
                        const char* stern, const char* draught)
    {
        // SetTexts sets the label along with the value, so the label is passed again to keep it.
        // This fills the rows directly, without the editing that typing goes through.
        form->lengthRow->SetTexts("船长(米)", length);
        form->beamRow->SetTexts("船宽(米)", beam);
        form->portRow->SetTexts("左舷距(米)", port);
        form->sternRow->SetTexts("船尾距(米)", stern);
        form->draughtRow->SetTexts("吃水(厘米)", draught);
    }

    static OwnDimensions OwnDims()
    {
        // The own ship's values are copied out under its mutex and returned by value, so the
        // expectations in the tests run without holding the lock.
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(own.Mutex());
        return own.ownDimensions;
    }
    static uint16_t OwnDraught()
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(own.Mutex());
        return own.ownDraught;
    }
    static ShipRecord OwnShip()
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(own.Mutex());
        ShipRecord copy;
        copy.CopyFrom(own.ownShip);
        return copy;
    }

    // A view's frame in window pixels.
    static RectF WindowFrame(const uiView* view)
    {
        // A view's frame is relative to the pack that hosts it, so the pack's origin is added. A
        // view without a host pack is taken to be in window pixels already.
        const float x = view->hostPack != nullptr ? view->hostPack->originX : 0.0f;
        const float y = view->hostPack != nullptr ? view->hostPack->originY : 0.0f;
        const RectF& f = view->frame;
        return RectF{f.left + x, f.top + y, f.right + x, f.bottom + y};
    }
    // A mouse press and release at the middle of the view, then the double-tap window passes.
    void Click(const uiView* view)
    {
        const RectF f = WindowFrame(view);
        const float x = (f.left + f.right) / 2.0f;
        const float y = (f.top + f.bottom) / 2.0f;
        // The pointer is moved first so that the press lands on a view it is already over. The
        // long wait after the release makes two clicks in a row two single taps instead of a
        // double tap.
        screen.MoveTo(x, y);
        screen.Press(x, y);
        screen.Wait(20);
        screen.Release(x, y);
        screen.Wait(520);
    }

    // As a member it is built before the constructor's body and destroyed after the destructor's,
    // so its temporary folder outlasts the open store.
    MainScreen screen;
};

// The colour the view's paint fills its frame with; 0 when it fills nothing.
uint32_t BoardingButtonFill(uiView* button)
{
    RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
    // The view's own paint callback draws into a recording canvas, so the colour can be read from
    // the log without a real surface. The first filled rectangle decides; outlines, text and later
    // fills are passed over.
    button->OnDraw(button, &rc.Canvas());
    for (const CanvasRecord& r : rc.Log().Records()) {
        if (r.op == CanvasOp::Rect && r.mode == PaintMode::Fill) {
            return r.color.Word();
        }
    }
    return 0;
}

TEST(VirtualBoardingTest, TheButtonAsksForATargetWhenNothingIsPickedAndNoneBoarded)
{
    BoardingScreen t;
    t.screen.Tap(MainViewId::kBoardingButton);
    EXPECT_EQ(t.Toast(), L"请选择一个AIS船舶");
    EXPECT_EQ(t.Boarding(), nullptr);
    EXPECT_EQ(t.Leaving(), nullptr);
    // The icon tells the state: 208 while no ship is boarded, 209 once one is, as the successful
    // boarding below expects.
    EXPECT_EQ(UI::ToolOthers::ButtonIcon(MainViewId::kBoardingButton), 208);
}

TEST(VirtualBoardingTest, TheButtonOpensTheFormOnlyForAFreshTargetThatIsInTheTable)
{
    struct Case {
        const char* what;
        bool inTable;
        int64_t age;
        const wchar_t* toast;
        bool opens;
    };
    // The limit is inclusive: a report 60 seconds old still opens the form and one of 61 seconds
    // is refused. The deleted case is a pick without a record and has its own message, so the two
    // refusals can be told apart.
    const Case cases[] = {
        {"fresh", true, 0, L"", true},
        {"60 s old", true, 60, L"", true},
        {"61 s old", true, 61, L"虚拟登船失败，该船舶已超过1分钟没有更新", false},
        {"an hour old", true, 3600, L"虚拟登船失败，该船舶已超过1分钟没有更新", false},
        {"deleted", false, 0, L"虚拟登船失败，该船舶已被删除", false},
    };
    for (const Case& c : cases) {
        BoardingScreen t;
        if (c.inTable) {
            t.AddTarget(kPilotedShip, c.age);
        } else {
            // No record is added here, only the pick, as if the ship had left the table after
            // being picked.
            t.Pick(kPilotedShip);
        }
        t.PressBoardingButton();
        EXPECT_EQ(t.Toast(), c.toast) << c.what;
        EXPECT_EQ(t.Boarding() != nullptr, c.opens) << c.what;
        // The look-up adds no record for a deleted target.
        EXPECT_EQ(t.TargetCount(), c.inTable ? 1u : 0u) << c.what;
        if (c.opens) {
            // Over the mask of 0x50000000, on the palette's panel colour.
            const uiGroup* mask = t.Boarding()->parent;
            ASSERT_NE(mask, nullptr);
            EXPECT_GE(mask->id, kFirstMaskId);
            RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
            BoardSetting::DrawBackground(&t.Boarding()->pack.rootGroup, &rc.Canvas());
            ASSERT_FALSE(rc.Log().Records().empty());
            // The last record is checked because the panel's own fill is the last thing the
            // background draws.
            EXPECT_EQ(rc.Log().Records().back().color.Word(), 0xE83B494Bu);
        }
    }
}

TEST(VirtualBoardingTest, TheAgeIsTakenByThePlaybackClockDuringAPlayback)
{
    BoardingScreen t;
    t.AddTarget(kPilotedShip, 0);
    int64_t reported = 0;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        reported = table.Find(kPilotedShip)->time;
        table.Find(kPilotedShip)->time = reported - 100000;  // long before the wall clock's now
    }
    TestSupport::FakePlayback playback;
    // By the playback clock the report is 61 seconds old here and 60 at the second press. By the
    // wall clock it would be about 100000 seconds old both times, so the form opening at the
    // second press shows which clock was used.
    playback.now = reported - 100000 + 61;
    t.PressBoardingButton();
    EXPECT_EQ(t.Toast(), L"虚拟登船失败，该船舶已超过1分钟没有更新");
    playback.now = reported - 100000 + 60;
    t.PressBoardingButton();
    EXPECT_EQ(t.Toast(), L"");
    EXPECT_NE(t.Boarding(), nullptr);
}

TEST(VirtualBoardingTest, TheFormIsLaidOutAndPrefilledFromThePickedTarget)
{
    BoardingScreen t;
    t.AddTarget(kPilotedShip, 5);
    t.PressBoardingButton();
    BoardSetting* form = t.Boarding();
    ASSERT_NE(form, nullptr);
    // 5 pixels to the millimetre on 1280 × 800: 500 × 300, centred across, its centre at 360.
    EXPECT_FLOAT_EQ(form->frame.Width(), 500.0f);
    EXPECT_FLOAT_EQ(form->frame.Height(), 300.0f);
    // Across, (1280 - 500) / 2 gives 390; down, the centre at 360 less half of the height of 300
    // gives 210.
    EXPECT_FLOAT_EQ(form->frame.left, 390.0f);
    EXPECT_FLOAT_EQ(form->frame.top, 210.0f);
    EXPECT_EQ(form->titleRow->title, L"虚拟登船设置");

    struct Row {
        EditView* row;
        const char* label;
        const char* value;
        float left;
        float right;
        float top;
    };
    // The title row is 8 high (40 pixels); rows 6 high (30) and 1.5 (7.5) apart.
    const Row rows[] = {
        {form->lengthRow, "船长(米)", "123", 7.5f, 242.5f, 47.5f},
        {form->beamRow, "船宽(米)", "20", 7.5f, 242.5f, 85.0f},
        {form->draughtRow, "吃水(厘米)", "123", 7.5f, 242.5f, 122.5f},
        {form->portRow, "左舷距(米)", "9", 250.0f, 492.5f, 47.5f},
        {form->sternRow, "船尾距(米)", "87", 250.0f, 492.5f, 85.0f},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.row, nullptr);
        EXPECT_EQ(r.row->labelText, r.label);
        EXPECT_EQ(r.row->GetText(), r.value) << r.label;
        EXPECT_FLOAT_EQ(r.row->frame.left, r.left) << r.label;
        EXPECT_FLOAT_EQ(r.row->frame.right, r.right) << r.label;
        EXPECT_FLOAT_EQ(r.row->frame.top, r.top) << r.label;
        EXPECT_FLOAT_EQ(r.row->frame.Height(), 30.0f) << r.label;
        // The label 2 in and 20 wide; the field from there to 2 short of the row's right edge.
        EXPECT_FLOAT_EQ(r.row->labelView->frame.left, 10.0f);
        EXPECT_FLOAT_EQ(r.row->labelView->frame.Width(), 100.0f);
        EXPECT_FLOAT_EQ(r.row->editView->frame.left, 110.0f);
        EXPECT_FLOAT_EQ(r.row->editView->frame.right, r.row->frame.Width() - 10.0f);
    }
    // The switch 1.5 below the draught row, its caption beside it; the hint below it down to 5 above the bottom; the
    // buttons along the bottom.
    const uiView* gps = form->pack.FindView(BoardSetting::kSwitchId);
    ASSERT_NE(gps, nullptr);
    // The draught row ends at 122.5 + 30 = 152.5, and the gap of 7.5 puts the switch at 160.
    EXPECT_FLOAT_EQ(gps->frame.top, 160.0f);
    EXPECT_FLOAT_EQ(gps->frame.Width(), 30.0f);
    EXPECT_FLOAT_EQ(gps->frame.Height(), 17.5f);
    EXPECT_FALSE(form->ownGps->on);
    const uiView* caption = form->pack.FindView(BoardSetting::kCaptionId);
    ASSERT_NE(caption, nullptr);
    EXPECT_FLOAT_EQ(caption->frame.left, gps->frame.right + 7.5f);
    EXPECT_FLOAT_EQ(caption->frame.bottom, gps->frame.bottom);
    const uiView* hint = form->pack.FindView(BoardSetting::kHintId);
    EXPECT_FLOAT_EQ(hint->frame.top, gps->frame.bottom + 7.5f);
    EXPECT_FLOAT_EQ(hint->frame.bottom, 275.0f);
    const uiView* ok = form->pack.FindView(BoardSetting::kOkId);
    const uiView* cancel = form->pack.FindView(BoardSetting::kCancelId);
    EXPECT_FLOAT_EQ(ok->frame.left, 0.0f);
    EXPECT_FLOAT_EQ(ok->frame.right, 250.0f);
    EXPECT_FLOAT_EQ(ok->frame.top, 270.0f);
    // The two buttons meet at the middle of the form with a gap of half a pixel, which is a tenth
    // of a millimetre at this scale.
    EXPECT_FLOAT_EQ(cancel->frame.left, 250.5f);
    EXPECT_FLOAT_EQ(cancel->frame.right, 500.0f);

    // A row without its field reads "0"; a field without its edit view reads empty (both pointers put back).
    uiEditViewEx* field = form->beamRow->editView;
    form->beamRow->editView = nullptr;
    EXPECT_EQ(form->beamRow->GetText(), "0");
    form->beamRow->editView = field;
    uiEditView* edit = field->editView;
    field->editView = nullptr;
    EXPECT_EQ(form->beamRow->GetText(), "");
    field->editView = edit;
    // The value is back as soon as both pointers are, so the text lives in the inner edit view and
    // neither row nor field keeps a copy of it.
    EXPECT_EQ(form->beamRow->GetText(), "20");

    // The label's paint: grey, at half the row's height.
    RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
    EditView::DrawLabel(form->lengthRow, form->lengthRow->labelView, &rc.Canvas());
    // The checks in the loop run only for text records, so without this flag a paint that draws no
    // label at all would pass.
    bool labelDrawn = false;
    for (const CanvasRecord& r : rc.Log().Records()) {
        if (r.op == CanvasOp::Text) {
            labelDrawn = true;
            EXPECT_EQ(r.text, L"船长(米)");
            EXPECT_EQ(r.color.Word(), 0xFF808080u);
        }
    }
    EXPECT_TRUE(labelDrawn);
}

TEST(VirtualBoardingTest, LeadingIntegerSkipsBlanksTakesASignAndSaturates)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // Reading stops at the first character that is not a digit, so "12.7" gives 12 and "+5x" gives
    // 5; with no digit to read the result is 0, and full-width digits do not count as digits.
    // 2147483648 is one past the largest value and is held at it, while -2147483648 is exactly the
    // smallest and needs no holding.
    const Case cases[] = {
        {"", 0},
        {"12.7", 12},
        {"  42", 42},
        {"\t-3", -3},
        {"+5x", 5},
        {"abc", 0},
        {"-", 0},
        {"99999999999", std::numeric_limits<int32_t>::max()},
        {"2147483648", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-99999999999", std::numeric_limits<int32_t>::min()},
        {"１２", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoardSetting::LeadingInteger(c.text), c.value) << "\"" << c.text << "\"";
    }
    EXPECT_EQ(BoardSetting::RowValue(""), 0);
    // The fraction is dropped before the multiplication by ten, so "12.7" is 12 and then 120, not
    // 127.
    EXPECT_EQ(BoardSetting::RowValue("12.7"), 120);
    // The product is 64 bits wide, so a saturated 2147483647 becomes 21474836470 without
    // overflowing. A number that is far too long thus stays far above every row's limit instead of
    // wrapping into the allowed range.
    EXPECT_EQ(BoardSetting::RowValue("99999999999"), int64_t{std::numeric_limits<int32_t>::max()} * 10);
}

TEST(VirtualBoardingTest, EachRowIsAcceptedBelowItsLimitAndRefusedAtIt)
{
    struct Case {
        // Index into the rows array built further down, which has to keep this same order.
        int row;  // 0 length, 1 beam, 2 port, 3 stern, 4 draught
        const char* text;
        const wchar_t* refusal;  // null: accepted
        const char* key;
        const char* stored;
    };
    // The pairs enclose each limit by one step of the typed number: length 1021 is stored as 10210
    // and 1022 is refused, draught 2549 is stored as 25490 and 2550 is refused. A negative number
    // is refused, but an empty row counts as 0 and is accepted.
    const Case cases[] = {
        {0, "1021", nullptr, "Length", "10210"},
        {0, "1022", L"输入船长非法", "Length", ""},
        {1, "125", nullptr, "Width", "1250"},
        {1, "126", L"输入船宽非法", "Width", ""},
        {2, "62", nullptr, "Left", "620"},
        {2, "63", L"输入左舷距非法", "Left", ""},
        {3, "510", nullptr, "Trail", "5100"},
        {3, "511", L"输入船尾距非法", "Trail", ""},
        {4, "2549", nullptr, "Draught", "25490"},
        {4, "2550", L"输入吃水非法", "Draught", ""},
        {0, "-1", L"输入船长非法", "Length", ""},
        {0, "99999999999", L"输入船长非法", "Length", ""},
        {0, "12.7", nullptr, "Length", "120"},
        {0, "", nullptr, "Length", "0"},
        {4, "", nullptr, "Draught", "0"},
    };
    for (const Case& c : cases) {
        BoardingScreen t;
        t.AddTarget(kPilotedShip, 0);
        t.PressBoardingButton();
        BoardSetting* form = t.Boarding();
        ASSERT_NE(form, nullptr);
        // All five rows start with accepted values, so only the row changed next can cause a
        // refusal and the message belongs to that row.
        t.SetRows(form, "100", "20", "10", "50", "800");
        EditView* rows[] = {form->lengthRow, form->beamRow, form->portRow, form->sternRow, form->draughtRow};
        rows[c.row]->SetTexts(rows[c.row]->labelText, c.text);
        form->OnOk();
        const std::string what = std::string(c.key) + " \"" + c.text + "\"";
        if (c.refusal != nullptr) {
            EXPECT_EQ(t.Toast(), c.refusal) << what;
            EXPECT_EQ(t.Boarding(), form) << what;
            EXPECT_EQ(OwnMmsi().load(), kNoMmsi) << what;
            // None of the six keys may be there, not even those of the rows that passed. The form
            // has to check every row before it stores the first value, or a refused draught would
            // leave a new length behind.
            for (const char* key : kBoardingDimensionKeys) {
                EXPECT_EQ(t.Stored(key), "(none)") << what << " " << key;
            }
            EXPECT_FALSE(CurrentSettings().Manual) << what;
            EXPECT_EQ(CurrentSettings().Length, 0) << what;
        } else {
            EXPECT_EQ(t.Toast(), L"虚拟登船成功") << what;
            // The form is closed here, so it is looked up by its id and the earlier pointer is not
            // used again.
            EXPECT_EQ(t.Boarding(), nullptr) << what;
            EXPECT_EQ(OwnMmsi().load(), kPilotedShip) << what;
            EXPECT_EQ(t.Stored(c.key), c.stored) << what;
            EXPECT_EQ(t.Stored("Manual"), "1") << what;
        }
    }
}

TEST(VirtualBoardingTest, ASuccessfulBoardingStoresAndAppliesTheDimensions)
{
    BoardingScreen t;
    t.AddTarget(kPilotedShip, 10);
    t.PressBoardingButton();
    BoardSetting* form = t.Boarding();
    ASSERT_NE(form, nullptr);
    t.SetRows(form, "180", "30", "12", "150", "950");
    form->OnOk();
    EXPECT_EQ(t.Toast(), L"虚拟登船成功");
    EXPECT_EQ(t.Boarding(), nullptr);

    const char* expected[] = {"1800", "300", "120", "1500", "9500", "1"};
    // Each typed number is stored ten times as large, so a length of 180 becomes "1800" and a
    // draught of 950 becomes "9500".
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(t.Stored(kBoardingDimensionKeys[i]), expected[i]) << kBoardingDimensionKeys[i];
    }
    const SettingsRecord& settings = CurrentSettings();
    // Besides the store, the values have to reach the settings record and the own ship's state.
    // The draught is kept apart from the four dimensions there, so it is checked on its own.
    EXPECT_TRUE(settings.Manual);
    EXPECT_EQ(settings.Length, 1800);
    EXPECT_EQ(settings.Width, 300);
    EXPECT_EQ(settings.Left, 120);
    EXPECT_EQ(settings.Trail, 1500);
    EXPECT_EQ(settings.Draught, 9500);
    EXPECT_EQ(OwnShipState::Instance().manualDimensions.load(), 1);
    const OwnDimensions dims = t.OwnDims();
    EXPECT_EQ(dims.length, 1800);
    EXPECT_EQ(dims.beam, 300);
    EXPECT_EQ(dims.portOffset, 120);
    EXPECT_EQ(dims.sternOffset, 1500);
    EXPECT_EQ(t.OwnDraught(), 9500);
    EXPECT_EQ(OwnMmsi().load(), kPilotedShip);
    EXPECT_TRUE(UI::VirtualBoardingActive());
    EXPECT_EQ(UI::ToolOthers::ButtonIcon(MainViewId::kBoardingButton), 209);
}

TEST(VirtualBoardingTest, WithTheSettingsStoreClosedBoardingAndLeavingChangeTheRecordOnly)
{
    BoardingScreen t;
    // Closed after the screen is built but before the button is pressed, so both forms are opened
    // and confirmed without a store.
    KeyValueTable::CloseGlobal();
    t.AddTarget(kPilotedShip, 0);
    t.PressBoardingButton();
    ASSERT_NE(t.Boarding(), nullptr);
    t.SetRows(t.Boarding(), "150", "25", "12", "130", "700");
    t.Boarding()->OnOk();
    EXPECT_EQ(t.Toast(), L"虚拟登船成功");
    EXPECT_TRUE(CurrentSettings().Manual);
    EXPECT_EQ(CurrentSettings().Length, 1500);
    EXPECT_EQ(CurrentSettings().Draught, 7000);
    EXPECT_EQ(t.OwnDims().length, 1500);
    // Boarding must not open the store again by itself; the values live in the settings record and
    // the own ship only.
    EXPECT_FALSE(KeyValueTable::Settings().IsOpen());

    t.PressBoardingButton();
    ASSERT_NE(t.Leaving(), nullptr);
    t.Leaving()->OnOk();
    EXPECT_EQ(t.Toast(), L"退出虚拟登船");
    EXPECT_FALSE(CurrentSettings().Manual);
    EXPECT_EQ(OwnMmsi().load(), kNoMmsi);
}

TEST(VirtualBoardingTest, WithoutAPositionDeviceThereIsNoSwitchAndTheShipsOwnPositionIsTaken)
{
    BoardingScreen t;
    // Cleared before the button is pressed, because that press makes the form and decides whether
    // it has the switch.
    CurrentSettings().PosDev = 0;
    t.AddTarget(kPilotedShip, 0);
    t.PressBoardingButton();
    BoardSetting* form = t.Boarding();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ownGps, nullptr);
    EXPECT_EQ(form->pack.FindView(BoardSetting::kSwitchId), nullptr);
    EXPECT_EQ(form->pack.FindView(BoardSetting::kCaptionId), nullptr);
    // The hint moves up to 1.5 below the draught row.
    EXPECT_FLOAT_EQ(form->pack.FindView(BoardSetting::kHintId)->frame.top, form->draughtRow->frame.bottom + 7.5f);
    // OK has to work with a null ownGps, which counts as the switch being off. The rows are left
    // as prefilled from the target, and those values pass the limits.
    form->OnOk();
    EXPECT_EQ(t.Toast(), L"虚拟登船成功");
    EXPECT_EQ(BoardedWithOwnGps().load(), 0);
    const ShipRecord own = t.OwnShip();
    EXPECT_EQ(own.mmsi, kPilotedShip);
    EXPECT_EQ(own.latitude, kBoardingShipLatitude);
    EXPECT_EQ(own.longitude, kBoardingShipLongitude);
}

TEST(VirtualBoardingTest, ARefusedBoardingLeavesTheSettingsAndTheOwnShipAsTheyWere)
{
    struct Case {
        const char* what;
        bool remove;       // the target leaves the table while the form is open
        int64_t ageAfter;  // else its report grows this old
        const wchar_t* toast;
    };
    // These messages are worded differently from the ones the button shows for a deleted or stale
    // target. They therefore show that the target is checked a second time at OK, after it had
    // passed at the button.
    const Case cases[] = {
        {"deleted", true, 0, L"虚拟登船失败，该船已删除"},
        {"stale", false, 61, L"虚拟登船失败，该船已超过1分钟未更新"},
    };
    for (const Case& c : cases) {
        BoardingScreen t;
        SettingsRecord& settings = CurrentSettings();
        // Values other than those typed later, so that anything a failed boarding overwrites would
        // show in the comparisons at the end.
        settings.Length = 900;
        settings.Width = 150;
        settings.Manual = false;
        {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard<std::mutex> lock(own.Mutex());
            own.ownDimensions = OwnDimensions{900, 150, 70, 400};
            own.ownDraught = 5000;
        }
        t.AddTarget(kPilotedShip, 0);
        t.PressBoardingButton();
        BoardSetting* form = t.Boarding();
        ASSERT_NE(form, nullptr);
        // All of these are within the limits, so the refusal can only come from the check of the
        // target and not from a row.
        t.SetRows(form, "250", "40", "20", "200", "1400");
        TargetTable& table = TargetTable::Instance();
        if (c.remove) {
            // Gone with its pick (the table's clear takes the mutex itself).
            table.Clear();
            t.Pick(kNoMmsi);
        } else {
            std::lock_guard<std::mutex> lock(table.Mutex());
            table.Find(kPilotedShip)->time = ProgramNowSeconds() - c.ageAfter;
        }
        form->OnOk();
        EXPECT_EQ(t.Toast(), c.toast) << c.what;
        // The form stays open with what was typed.
        ASSERT_EQ(t.Boarding(), form) << c.what;
        EXPECT_EQ(form->lengthRow->GetText(), "250") << c.what;
        EXPECT_EQ(form->draughtRow->GetText(), "1400") << c.what;
        // Nothing stored, the record and the own ship unchanged.
        for (const char* key : kBoardingDimensionKeys) {
            EXPECT_EQ(t.Stored(key), "(none)") << c.what << " " << key;
        }
        EXPECT_FALSE(settings.Manual) << c.what;
        EXPECT_EQ(settings.Length, 900) << c.what;
        EXPECT_EQ(settings.Width, 150) << c.what;
        // Draught was not set at the start, so unchanged means its default of 0.
        EXPECT_EQ(settings.Draught, 0) << c.what;
        EXPECT_EQ(OwnShipState::Instance().manualDimensions.load(), 0) << c.what;
        const OwnDimensions dims = t.OwnDims();
        EXPECT_EQ(dims.length, 900) << c.what;
        EXPECT_EQ(dims.beam, 150) << c.what;
        EXPECT_EQ(dims.portOffset, 70) << c.what;
        EXPECT_EQ(dims.sternOffset, 400) << c.what;
        EXPECT_EQ(t.OwnDraught(), 5000) << c.what;
        EXPECT_EQ(OwnMmsi().load(), kNoMmsi) << c.what;
    }
}

TEST(VirtualBoardingTest, CancelAndCloseLeaveEverythingAsItWas)
{
    // The title row's close and the cancel button must do the same. The close is called directly,
    // the button is clicked through the window host.
    for (bool viaTitle : {false, true}) {
        BoardingScreen t;
        t.AddTarget(kPilotedShip, 0);
        t.PressBoardingButton();
        BoardSetting* form = t.Boarding();
        ASSERT_NE(form, nullptr);
        if (viaTitle) {
            form->titleRow->OnClose();
        } else {
            t.Click(form->pack.FindView(BoardSetting::kCancelId));
        }
        EXPECT_EQ(t.Toast(), L"取消虚拟登船");
        EXPECT_EQ(t.Boarding(), nullptr);
        EXPECT_EQ(OwnMmsi().load(), kNoMmsi);
        // The key is missing altogether: cancelling writes nothing, not even a "0".
        EXPECT_EQ(t.Stored("Manual"), "(none)");
    }
}

TEST(VirtualBoardingTest, WhileBoardedTheButtonOpensTheLeavingFormWhateverIsPicked)
{
    // The boarded ship, another ship whose report is an hour old, and no pick at all. With no ship
    // boarded the last two would give a refusal or a request to pick, so the empty toast shows
    // that the pick is not checked.
    for (uint32_t picked : {kPilotedShip, kBoardingBystander, kNoMmsi}) {
        BoardingScreen t;
        t.AddTarget(kPilotedShip, 0);
        t.AddTarget(kBoardingBystander, 3600, false);
        ASSERT_EQ(BoardTarget(true, false), BoardResult::Done);
        // The pick changes only after the boarding, which has to find the piloted ship picked and
        // fresh.
        t.Pick(picked);
        t.PressBoardingButton();
        EXPECT_EQ(t.Toast(), L"") << picked;
        EXPECT_EQ(t.Boarding(), nullptr) << picked;
        ExitBoard* form = t.Leaving();
        ASSERT_NE(form, nullptr) << picked;
        EXPECT_EQ(form->titleRow->title, L"退出虚拟登船");
        EXPECT_FALSE(form->keepDimensions->on);
        // 70 × 40 millimetres centred on the 1280 × 800 window.
        EXPECT_FLOAT_EQ(form->frame.Width(), 350.0f);
        EXPECT_FLOAT_EQ(form->frame.left, 465.0f);
        EXPECT_FLOAT_EQ(form->frame.Height(), 200.0f);
        // Centred on the full height, (800 - 200) / 2 = 300, unlike the boarding form, whose
        // centre lies above the middle of the window.
        EXPECT_FLOAT_EQ(form->frame.top, 300.0f);
    }
}

TEST(VirtualBoardingTest, LeavingStoresManualFromTheSwitchAndEndsTheBoarding)
{
    for (bool keep : {false, true}) {
        BoardingScreen t;
        t.AddTarget(kPilotedShip, 0);
        t.PressBoardingButton();
        ASSERT_NE(t.Boarding(), nullptr);
        t.Boarding()->OnOk();
        // Reading the toast also removes it, so the message read after leaving cannot be this one.
        EXPECT_EQ(t.Toast(), L"虚拟登船成功");
        ASSERT_EQ(OwnMmsi().load(), kPilotedShip);

        t.screen.Tap(MainViewId::kBoardingButton);
        ExitBoard* form = t.Leaving();
        ASSERT_NE(form, nullptr);
        if (keep) {
            t.Click(form->keepDimensions);
            EXPECT_TRUE(form->keepDimensions->on);
        }
        t.Click(form->pack.FindView(ExitBoard::kOkId));
        EXPECT_EQ(t.Toast(), L"退出虚拟登船") << keep;
        EXPECT_EQ(t.Leaving(), nullptr) << keep;
        EXPECT_EQ(OwnMmsi().load(), kNoMmsi) << keep;
        // Leaving writes the key in both cases, "0" with the switch off and "1" with it on. With
        // "1" the dimensions stay manual although no ship is boarded any more.
        EXPECT_EQ(t.Stored("Manual"), keep ? "1" : "0") << keep;
        EXPECT_EQ(CurrentSettings().Manual, keep) << keep;
        EXPECT_EQ(OwnShipState::Instance().manualDimensions.load(), keep ? 1 : 0) << keep;
        EXPECT_EQ(UI::ToolOthers::ButtonIcon(MainViewId::kBoardingButton), 208);
    }
}

TEST(VirtualBoardingTest, CancellingTheLeavingFormKeepsTheBoarding)
{
    for (bool viaTitle : {false, true}) {
        BoardingScreen t;
        t.AddTarget(kPilotedShip, 0);
        ASSERT_EQ(BoardTarget(true, false), BoardResult::Done);
        t.PressBoardingButton();
        ExitBoard* form = t.Leaving();
        ASSERT_NE(form, nullptr);
        if (viaTitle) {
            form->titleRow->OnClose();
        } else {
            t.Click(form->pack.FindView(ExitBoard::kCancelId));
        }
        EXPECT_EQ(t.Toast(), L"取消退出虚拟登船");
        EXPECT_EQ(t.Leaving(), nullptr);
        EXPECT_EQ(OwnMmsi().load(), kPilotedShip);
        // BoardTarget called directly stores no Manual key, as the form's OK does. Its absence
        // shows that cancelling did not write it either.
        EXPECT_EQ(t.Stored("Manual"), "(none)");
    }
}

TEST(VirtualBoardingTest, TheLeavingFormTakesSeventyUnitsOnlyWhenTheScreenIsWiderThanThat)
{
    // The width has to be truly greater than 70 units: 351 × 0.2 is 70.2 and fits, 350 × 0.2 is
    // exactly 70 and does not. A scale of 0 gives no width at all, so it never fits.
    EXPECT_TRUE(ExitBoard::FixedWidthFits(351.0f, 0.2f));
    EXPECT_FALSE(ExitBoard::FixedWidthFits(350.0f, 0.2f));
    EXPECT_FALSE(ExitBoard::FixedWidthFits(1000.0f, 0.0f));

    TestSupport::RootFixture fixture;  // 400 × 300 pixels at 0.2 mm per pixel
    // The root's scale and the one passed to the form have to agree, so each is changed together
    // with the other.
    fixture.root.displayScale = 1.0f;  // 70 pixels would be needed; 400 is wider
    auto* wide = new ExitBoard(400.0f, 1.0f);
    // ShowForm takes the form over; it is closed through the root and not deleted here.
    ASSERT_NE(fixture.root.ShowForm(wide, 0x50000000u, false), nullptr);
    fixture.root.Layout();
    EXPECT_FLOAT_EQ(wide->frame.Width(), 70.0f);
    // Centred: (400 - 70) / 2 = 165.
    EXPECT_FLOAT_EQ(wide->frame.left, 165.0f);
    fixture.root.CloseTopForm();

    fixture.root.displayScale = 0.1f;  // 700 pixels would be needed
    auto* narrow = new ExitBoard(400.0f, 0.1f);
    ASSERT_NE(fixture.root.ShowForm(narrow, 0x50000000u, false), nullptr);
    fixture.root.Layout();
    // With no room for the fixed width the form takes the screen's width less 20 pixels on each
    // side.
    EXPECT_FLOAT_EQ(narrow->frame.left, 20.0f);
    EXPECT_FLOAT_EQ(narrow->frame.right, 380.0f);
    fixture.root.CloseTopForm();
}

// Typing through the window's edit field, tapping the switch and OK, all as the window host delivers them.
TEST(VirtualBoardingTest, TheRowsTypedTheSwitchTappedAndOkBoardWithTheOwnGps)
{
    BoardingScreen t;
    TestSupport::FakeClipboard clipboard;
    TestSupport::FakeTextInput input;
    // The window holds pointers to the clipboard and the text input and a reference to the root,
    // so it is declared after them and goes away before them.
    uiEditWindow window{t.screen.host->root, &clipboard, &input};
    t.AddTarget(kPilotedShip, 0);
    t.screen.Tap(MainViewId::kBoardingButton);
    BoardSetting* form = t.Boarding();
    ASSERT_NE(form, nullptr);

    struct Typed {
        EditView* row;
        const char* text;
    };
    const Typed typed[] = {{form->lengthRow, "199"}, {form->beamRow, "32"},    {form->portRow, "16"},
                           {form->sternRow, "170"},  {form->draughtRow, "1050"}};
    for (const Typed& ty : typed) {
        uiEditView* edit = ty.row->editView->editView;
        t.Click(edit);
        ASSERT_TRUE(edit->IsEditing()) << ty.row->labelText;
        // Editing begins with the whole text selected: the typed text replaces it.
        EXPECT_TRUE(window.TextInput(ty.text));
        // Return ends the editing and keeps the typed text, so the next row's click starts from a
        // field that is not being edited.
        EXPECT_TRUE(window.KeyDown(TestSupport::Key::Return, 0));
        EXPECT_FALSE(edit->IsEditing());
        EXPECT_EQ(ty.row->GetText(), ty.text);
    }
    t.Click(form->ownGps);
    EXPECT_TRUE(form->ownGps->on);
    t.Click(form->pack.FindView(BoardSetting::kOkId));
    EXPECT_EQ(t.Toast(), L"虚拟登船成功");
    EXPECT_EQ(t.Boarding(), nullptr);
    // The switch was turned on by a click, so the boarding is marked as using the own position
    // device, where a form without the switch gives 0.
    EXPECT_EQ(BoardedWithOwnGps().load(), 1);
    const char* expected[] = {"1990", "320", "160", "1700", "10500", "1"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(t.Stored(kBoardingDimensionKeys[i]), expected[i]) << kBoardingDimensionKeys[i];
    }
}

TEST(VirtualBoardingTest, TheButtonsTakeThePressedColourUnderAMousePressAMouseHoverAndATouch)
{
    BoardingScreen t;
    t.AddTarget(kPilotedShip, 0);
    t.PressBoardingButton();
    BoardSetting* form = t.Boarding();
    ASSERT_NE(form, nullptr);
    // The frames have to be settled before the middle of the button is worked out from them.
    t.screen.host->root.Layout();
    uiView* ok = form->pack.FindView(BoardSetting::kOkId);
    uiView* cancel = form->pack.FindView(BoardSetting::kCancelId);
    const uint32_t pressed = 0xC8E8A200u;
    const uint32_t resting = 0xE8774950u;
    EXPECT_EQ(BoardingButtonFill(ok), resting);
    EXPECT_EQ(BoardingButtonFill(cancel), resting);

    const RectF f = BoardingScreen::WindowFrame(ok);
    const float x = (f.left + f.right) / 2.0f;
    const float y = (f.top + f.bottom) / 2.0f;
    // The mouse over the button without pressing (press state 1, not touch).
    t.screen.MoveTo(x, y);
    // Moving the pointer alone is followed by an explicit update, so that the press target and the
    // hover state match the new position before the paint is checked.
    t.screen.host->root.UpdatePressTarget(nullptr);
    EXPECT_EQ(t.screen.host->root.pressState, uiPressState::Hover);
    EXPECT_EQ(BoardingButtonFill(ok), pressed);
    EXPECT_EQ(BoardingButtonFill(cancel), resting);
    // Pressed with the mouse.
    t.screen.Press(x, y);
    EXPECT_EQ(BoardingButtonFill(ok), pressed);
    // The middle of OK is 125 pixels into the form, so 300 further is 425, which lies on the
    // cancel button. The form still being open below shows that neither button took this as a tap.
    t.screen.Release(x + 300.0f, y);  // released off the button: no tap
    t.screen.Wait(600);
    // A point outside the form, so that no button is hovered and the resting colour returns.
    t.screen.MoveTo(10.0f, 10.0f);
    t.screen.host->root.UpdatePressTarget(nullptr);
    EXPECT_EQ(BoardingButtonFill(ok), resting);
    EXPECT_NE(t.Boarding(), nullptr);

    // A finger on the button: the gesture runs on it.
    uiTouchEvent touch;
    // The number is arbitrary but stays the same from down to up, which makes the events one
    // gesture.
    touch.id = 7;
    touch.x = x;
    touch.y = y;
    touch.action = uiTouchAction::Down;
    t.screen.host->Touch(touch);
    EXPECT_TRUE(t.screen.host->root.touchMode);
    EXPECT_EQ(BoardingButtonFill(ok), pressed);
    EXPECT_EQ(BoardingButtonFill(cancel), resting);
    // Moved off and lifted: no tap, and in touch mode a press state of 1 shows no pressed colour.
    touch.action = uiTouchAction::Move;
    touch.x = x + 300.0f;
    t.screen.host->Touch(touch);
    touch.action = uiTouchAction::Up;
    t.screen.host->Touch(touch);
    t.screen.Wait(600);
    // Set by hand to produce the state that coloured the button under the mouse. The only
    // difference now is touch mode, so the resting colour must come from that.
    t.screen.host->root.pressTarget = ok;
    t.screen.host->root.pressState = uiPressState::Hover;
    EXPECT_EQ(BoardingButtonFill(ok), resting);
    // Put back so that the root does not go on pointing at the button when the screen is taken
    // down.
    t.screen.host->root.pressTarget = nullptr;
    t.screen.host->root.pressState = uiPressState::None;
    EXPECT_NE(t.Boarding(), nullptr);
    EXPECT_EQ(OwnMmsi().load(), kNoMmsi);
}

}  // namespace
}  // namespace Velkor
