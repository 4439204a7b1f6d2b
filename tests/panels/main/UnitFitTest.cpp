// Every value of the information blocks and of the target card's first row, with the unit beside it, stays whole
// inside its cell and inside the information shelf (the card), for the usual and the longest texts each value shows,
// on the screens the program runs on and in the three display modes. The blocks are built by the program's own
// screen build, so the shelf is as wide as the program makes it on that screen; each text's box is measured in the
// font it was drawn with and compared with the rectangle of its cell: a column of the sailing block's rows (the
// divider stands in the middle of the row), the readout view of the speed block, the distance view of the own-ship
// block, the row view of the card.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "panels/main/BkRunInfo.h"
#include "panels/main/BkSail.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/MainPanelServices.h"
#include "panels/main/PanelLayout.h"
#include "render/Canvas.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/panels/main/TargetCardBench.h"
#include "traffic/OwnShipState.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiShelf.h"

namespace Velkor {
namespace {

// The screens, each taken as the 15-inch screen the screenshot scripts store: its pixel pitch in millimetres.
struct UnitFitScreen {
    const char* name;
    int width;
    int height;
};
constexpr UnitFitScreen kUnitFitScreens[] = {{"1920x1080", 1920, 1080}, {"1280x800", 1280, 800}, {"800x600", 800, 600}};

float UnitFitPitch(const UnitFitScreen& screen)
{
    return 15.0f * 25.4f / std::hypot(static_cast<float>(screen.width), static_cast<float>(screen.height));
}

// Pixels a measured edge may stand past its bound (float rounding).
constexpr float kUnitFitSlack = 0.01f;

// The pixel size the blocks convert their layout units with, stored for the test's screen and restored after.
class UnitFitPixelSize {
public:
    explicit UnitFitPixelSize(float millimetres) { StorePixelSizeMm(millimetres); }
    ~UnitFitPixelSize() { StorePixelSizeMm(kDefaultPixelSizeMm); }
    UnitFitPixelSize(const UnitFitPixelSize&) = delete;
    UnitFitPixelSize& operator=(const UnitFitPixelSize&) = delete;
};

// The cells of the blocks: the two columns of the sailing block's rows, the speed readouts, the antenna distances.
enum class UnitFitCell { HeadingLeft, HeadingRight, CourseLeft, CourseRight, Bow, Ahead, Stern, Port, Trail };

// One value shown in a cell, with the unit beside it (empty: none).
struct UnitFitText {
    UnitFitCell cell;
    std::wstring value;
    std::wstring unit;
    // The value and its unit fit where the block puts a value, centred in its cell: it stands there.
    bool centred = false;
};

// The panel (block kind) that shows the cell.
int UnitFitPanel(UnitFitCell cell)
{
    switch (cell) {
    case UnitFitCell::HeadingLeft:
    case UnitFitCell::HeadingRight:
    case UnitFitCell::CourseLeft:
    case UnitFitCell::CourseRight: return 1;
    case UnitFitCell::Bow:
    case UnitFitCell::Ahead:
    case UnitFitCell::Stern: return 3;
    case UnitFitCell::Port:
    case UnitFitCell::Trail: return 4;
    }
    return -1;
}

// A scripted own-ship state and what the blocks show of it.
struct UnitFitCase {
    const char* name;
    std::function<void()> script;
    std::vector<UnitFitText> texts;
};

std::vector<UnitFitCase> UnitFitCases()
{
    using C = UnitFitCell;
    return {
        // Speeds of 10 knots and more put four characters and more before "kn".
        {"usual",
         &TestSupport::ScriptUsualReadingsScene,
         {{C::HeadingLeft, L"45.3", L"°", true},
          {C::HeadingRight, L"60.0", L"", true},
          {C::CourseLeft, L"47.1", L"°", true},
          {C::CourseRight, L"10.0", L"kn"},
          {C::Bow, L"0.6", L"kn"},
          {C::Ahead, L"9.7", L"kn"},
          {C::Stern, L"0.6", L"kn"},
          {C::Port, L"11.0", L"m", true},
          {C::Trail, L"90.0", L"m", true}}},
        {"longest",
         &TestSupport::ScriptLongestReadingsScene,
         {{C::HeadingLeft, L"359.0", L"°"},
          {C::HeadingRight, L"-3900.0", L""},
          {C::CourseLeft, L"359.9", L"°"},
          {C::CourseRight, L"102.2", L"kn"},
          {C::Bow, L"102.2", L"kn"},
          {C::Ahead, L"102.2", L"kn"},
          {C::Stern, L"102.2", L"kn"},
          {C::Port, L"63.0", L"m", true},
          {C::Trail, L"511.0", L"m", true}}},
        // At rest: a slow heading, a course of three figures, no turn.
        {"at rest",
         [] {
             TestSupport::OwnShipScript script;
             script.fixAge = 2;
             script.sourceNibble = 1;
             script.heading = 530;
             script.cog = 12340;
             TestSupport::ScriptOwnShip(script);
         },
         {{C::HeadingLeft, L"05.3", L"°", true},
          {C::HeadingRight, L"0.0", L"", true},
          {C::CourseLeft, L"123.4", L"°"},
          {C::CourseRight, L"0.0", L"kn", true}}},
        // The transverse speeds have no bound of their own (ten kilometres a second), and the record's antenna
        // distances hold up to 6553.5 m: the value steps down where it and its unit would not fit.
        {"beyond any ship",
         [] {
             TestSupport::ScriptLongestReadingsScene();
             SetInfoBlockSources({nullptr,
                                  [](std::vector<double>& out) {
                                      out = {10000.0, -10000.0, 52.576};
                                  },
                                  nullptr});
             OwnShipState& own = OwnShipState::Instance();
             std::lock_guard lock(own.Mutex());
             own.ownDimensions = {1200, 220, 65535, 65535};
         },
         {{C::Bow, L"19438.4", L"kn"},
          {C::Ahead, L"102.2", L"kn"},
          {C::Stern, L"19438.4", L"kn"},
          {C::Port, L"6553.5", L"m"},
          {C::Trail, L"6553.5", L"m"}}},
    };
}

// The view whose paint draws a cell, and the cell's rectangle in its pack's coordinates.
struct UnitFitPlace {
    uiView* view = nullptr;
    uiPack* pack = nullptr;
    RectF cell;
};

UnitFitPlace LocateUnitFitCell(uiBlock* block, UnitFitCell cell)
{
    constexpr uiViewId kPortDistanceView = 15;
    constexpr uiViewId kSternDistanceView = 17;
    UnitFitPlace place;
    switch (cell) {
    case UnitFitCell::HeadingLeft:
    case UnitFitCell::HeadingRight:
    case UnitFitCell::CourseLeft:
    case UnitFitCell::CourseRight: {
        auto* sail = dynamic_cast<UI::BkSail*>(block);
        if (sail == nullptr) {
            return place;
        }
        const bool heading = cell == UnitFitCell::HeadingLeft || cell == UnitFitCell::HeadingRight;
        UI::BkParallel* row = heading ? sail->HeadingRow() : sail->CourseRow();
        place.view = &row->pack.rootGroup;
        place.pack = &row->pack;
        const RectF f = row->pack.rootGroup.frame;
        const float middle = (f.left + f.right) / 2;
        const bool left = cell == UnitFitCell::HeadingLeft || cell == UnitFitCell::CourseLeft;
        place.cell = left ? RectF{f.left, f.top, middle, f.bottom} : RectF{middle, f.top, f.right, f.bottom};
        return place;
    }
    case UnitFitCell::Bow: place.view = block->pack.FindView(UI::kRunBowView); break;
    case UnitFitCell::Ahead: place.view = block->pack.FindView(UI::kRunAheadView); break;
    case UnitFitCell::Stern: place.view = block->pack.FindView(UI::kRunSternView); break;
    case UnitFitCell::Port: place.view = block->pack.FindView(kPortDistanceView); break;
    case UnitFitCell::Trail: place.view = block->pack.FindView(kSternDistanceView); break;
    }
    place.pack = &block->pack;
    if (place.view != nullptr) {
        place.cell = place.view->frame;
    }
    return place;
}

RectF UnitFitShifted(const RectF& rect, float x, float y)
{
    return RectF{rect.left + x, rect.top + y, rect.right + x, rect.bottom + y};
}

// The view's own paint (its block's update and drawing) at its pack's place in the window.
std::vector<CanvasRecord> PaintUnitFitView(const UnitFitPlace& place, int width, int height)
{
    RecordingCanvas recording(width, height);
    Canvas& canvas = recording.Canvas();
    canvas.BeginDraw();
    canvas.Translate(place.pack->originX, place.pack->originY);
    place.view->OnDraw(place.view, &canvas);
    canvas.EndDraw();
    return recording.Log().Records();
}

// The box of a drawn text in window pixels: the text laid out again in the record's font at the record's place.
RectF UnitFitWindowBox(const CanvasRecord& record)
{
    RecordingCanvas measuring(10, 10);
    measuring.Canvas().SetFont(record.fontFamily, record.fontSize, record.italic, record.bold);
    const RectF box = measuring.Canvas().MeasureText(record.coords[0], record.coords[1], record.text);
    const Matrix2x3& m = record.transform;
    return RectF{m.MapX(box.left, box.top), m.MapY(box.left, box.top), m.MapX(box.right, box.bottom),
                 m.MapY(box.right, box.bottom)};
}

// The text was drawn once, and its box lies inside the cell and inside the whole (shelf or card), window pixels.
void ExpectUnitFitInside(const std::vector<CanvasRecord>& records, const std::wstring& text, const RectF& cell,
                         const RectF& whole)
{
    SCOPED_TRACE("text " + WideToUtf8(text));
    const CanvasRecord* found = TestSupport::FindText(records, text);
    ASSERT_NE(found, nullptr);
    const RectF box = UnitFitWindowBox(*found);
    ASSERT_GT(box.Width(), 0.0f);
    EXPECT_GE(box.left, cell.left - kUnitFitSlack) << "cell " << cell.left << ".." << cell.right;
    EXPECT_LE(box.right, cell.right + kUnitFitSlack) << "cell " << cell.left << ".." << cell.right << ", text "
                                                     << box.left << ".." << box.right << " at size " << found->fontSize;
    EXPECT_GE(box.left, whole.left - kUnitFitSlack) << "whole " << whole.left << ".." << whole.right;
    EXPECT_LE(box.right, whole.right + kUnitFitSlack) << "whole " << whole.left << ".." << whole.right;
}

uiBlock* FindUnitFitBlock(uiShelf* shelf, int kind)
{
    for (uiBlock* block : shelf->Model().blocks) {
        if (block->BlockId() == kind) {
            return block;
        }
    }
    return nullptr;
}

// Builds the program's screen with the connection block and the block of the panel in the information shelf.
void BuildUnitFitScreen(TestSupport::MainScreen& main, const UnitFitScreen& screen, int panel)
{
    AddInformationBlockMakers(main.hooks.panels);
    SetAppCoreHooks(main.hooks);
    main.store.Set(kPanelLayoutKey, R"({"panels":[{"panel":0,"visible":true},{"panel":)" + std::to_string(panel) +
                                        R"(,"visible":true}],"version":"1.4"})");
    main.screenWidth = screen.width;
    main.screenHeight = screen.height;
    main.displayScale = UnitFitPitch(screen);
    main.Build();
}

TEST(UnitFitTest, BlockValuesAndTheirUnitsStayInsideTheirCellsAndTheShelf)
{
    const std::vector<UnitFitCase> cases = UnitFitCases();
    for (const UnitFitScreen& screen : kUnitFitScreens) {
        SCOPED_TRACE(screen.name);
        UnitFitPixelSize pixelSize(UnitFitPitch(screen));
        for (const int panel : {1, 3, 4}) {
            SCOPED_TRACE("panel " + std::to_string(panel));
            TestSupport::MainScreen main;
            BuildUnitFitScreen(main, screen, panel);
            uiShelf* shelf = main.InformationShelf();
            ASSERT_NE(shelf, nullptr);
            const RectF shelfFrame = UnitFitShifted(shelf->frame, shelf->hostPack->originX, shelf->hostPack->originY);
            uiBlock* block = FindUnitFitBlock(shelf, panel);
            ASSERT_NE(block, nullptr);
            for (int mode = 0; mode < 3; ++mode) {
                SCOPED_TRACE("display mode " + std::to_string(mode));
                SetDisplayModePalette(mode);
                for (const UnitFitCase& c : cases) {
                    SCOPED_TRACE(c.name);
                    c.script();
                    for (const UnitFitText& text : c.texts) {
                        if (UnitFitPanel(text.cell) != panel) {
                            continue;
                        }
                        SCOPED_TRACE("cell " + std::to_string(static_cast<int>(text.cell)));
                        const UnitFitPlace place = LocateUnitFitCell(block, text.cell);
                        ASSERT_NE(place.view, nullptr);
                        const RectF cell = UnitFitShifted(place.cell, place.pack->originX, place.pack->originY);
                        const auto records = PaintUnitFitView(place, screen.width, screen.height);
                        ExpectUnitFitInside(records, text.value, cell, shelfFrame);
                        if (!text.unit.empty()) {
                            ExpectUnitFitInside(records, text.unit, cell, shelfFrame);
                        }
                        if (const CanvasRecord* value = TestSupport::FindText(records, text.value);
                            value != nullptr && text.centred) {
                            const RectF box = UnitFitWindowBox(*value);
                            EXPECT_NEAR((box.left + box.right) / 2, (cell.left + cell.right) / 2, kUnitFitSlack)
                                << "a value whose unit fits stands centred in its cell";
                        }
                    }
                }
            }
            SetDisplayModePalette(0);
            SetInfoBlockSources({});
            TestSupport::ScriptOwnShip(TestSupport::OwnShipScript{});
        }
    }
}

// The value's font steps down where the value and its unit together are wider than the room of their cell, and only
// there: the unit keeps its own size, both end inside the room, and the value is not made smaller than the room asks.
// Widths are measured here on the canvas in each font, apart from the placing; the rows put the cell's room around the
// widths at the asked size: wide enough, too narrow for both by a little, wide enough for the value alone but not
// with its unit, and a value without a unit too wide for its cell.
TEST(UnitFitTest, AValueAndItsUnitTooWideForTheirCellStepTheValuesFontDownUntilBothFit)
{
    constexpr float kAskedSize = 24.0f;
    constexpr float kUnitSize = 14.0f;
    constexpr float kGap = 4.0f;
    RecordingCanvas recording(400, 100);
    Canvas& canvas = recording.Canvas();
    const auto measured = [&canvas](std::wstring_view text, float size) {
        canvas.SetFont(kBlockFont, size, false, false);
        return canvas.MeasureText(0, 0, text).Width();
    };
    const std::wstring value = L"19438.4";
    const float valueWidth = measured(value, kAskedSize);
    const float unitWidth = measured(L"kn", kUnitSize);
    const float margin = Units(kValueCellMarginUnits);
    ASSERT_GT(valueWidth, 0.0f);
    ASSERT_GT(unitWidth, 0.0f);
    const struct {
        const char* name;
        std::wstring unit;
        float room;  // between the margins
        bool stepsDown;
    } cases[] = {
        {"room to spare", L"kn", valueWidth + kGap + unitWidth + 40.0f, false},
        {"a little too narrow for both", L"kn", valueWidth + kGap + unitWidth - 6.0f, true},
        {"wide enough for the value alone", L"kn", valueWidth + 2.0f, true},
        {"no unit, too narrow for the value", L"", valueWidth - 10.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float left = 100.0f;
        const float right = left + c.room + 2.0f * margin;
        const float centre = (left + right) / 2.0f;
        const float unitTaken = c.unit.empty() ? 0.0f : unitWidth + kGap;
        const ValueUnitPlace place = PlaceValueAndUnit(&canvas, value, BlockTextFont{kBlockFont, kAskedSize, false},
                                                       c.unit, BlockTextFont{kBlockFont, kUnitSize, false}, kGap,
                                                       centre, left, right);
        const float drawnWidth = measured(value, place.valueSize);
        EXPECT_NEAR(place.valueWidth, drawnWidth, kUnitFitSlack);
        if (!c.stepsDown) {
            EXPECT_EQ(place.valueSize, kAskedSize);
            EXPECT_NEAR(place.valueLeft + drawnWidth / 2.0f, centre, kUnitFitSlack) << "it stands centred";
            continue;
        }
        EXPECT_LT(place.valueSize, kAskedSize);
        // Text widths grow about in proportion to the size, so the size the room allows is near the asked size times
        // the room left for the value over its width at the asked size; the fitting may stop a little below it.
        const float allowed = kAskedSize * (c.room - unitTaken) / valueWidth;
        EXPECT_GE(place.valueSize, 0.9f * allowed) << "stepped down further than the room asks";
        EXPECT_GE(place.valueLeft, left + margin - kUnitFitSlack);
        EXPECT_LE(place.valueLeft + drawnWidth + unitTaken, right - margin + kUnitFitSlack)
            << "value " << place.valueLeft << " + " << drawnWidth << " at size " << place.valueSize << ", unit "
            << unitTaken << ", room ends at " << right - margin;
        if (!c.unit.empty()) {
            EXPECT_NEAR(place.unitLeft, place.valueLeft + drawnWidth + kGap, kUnitFitSlack);
        }
    }
}

// The box of a drawn path in window pixels: its corners mapped through the record's transform.
RectF UnitFitPathBox(const CanvasRecord& record)
{
    const auto points = TestSupport::PathPoints(record);
    RectF box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    const Matrix2x3& m = record.transform;
    for (const auto& [x, y] : points) {
        const float wx = m.MapX(x, y);
        const float wy = m.MapY(x, y);
        box = RectF{std::min(box.left, wx), std::min(box.top, wy), std::max(box.right, wx), std::max(box.bottom, wy)};
    }
    return box;
}

// The rate of turn of the sailing block's first row stands clear of its turn arrow (red, pointing left, at the
// divider for a turn to port; green, pointing right, at the shelf's edge for a turn to starboard) and inside its
// column, from the slow turns whose values stand centred to the largest rates the record holds (65 degrees a second).
TEST(UnitFitTest, TheRateOfTurnStaysClearOfItsArrowAndInsideItsColumn)
{
    const struct {
        int16_t rot;  // hundredths of a degree a second
        std::wstring value;
        bool centred;
    } cases[] = {
        {-10, L"-6.0", true},   {-100, L"-60.0", false}, {-1000, L"-600.0", false}, {-6500, L"-3900.0", false},
        {10, L"6.0", true},     {100, L"60.0", true},    {1000, L"600.0", false},   {6500, L"3900.0", false},
    };
    for (const UnitFitScreen& screen : kUnitFitScreens) {
        SCOPED_TRACE(screen.name);
        UnitFitPixelSize pixelSize(UnitFitPitch(screen));
        TestSupport::MainScreen main;
        BuildUnitFitScreen(main, screen, 1);
        uiShelf* shelf = main.InformationShelf();
        ASSERT_NE(shelf, nullptr);
        const RectF shelfFrame = UnitFitShifted(shelf->frame, shelf->hostPack->originX, shelf->hostPack->originY);
        uiBlock* block = FindUnitFitBlock(shelf, 1);
        ASSERT_NE(block, nullptr);
        const UnitFitPlace place = LocateUnitFitCell(block, UnitFitCell::HeadingRight);
        ASSERT_NE(place.view, nullptr);
        const RectF cell = UnitFitShifted(place.cell, place.pack->originX, place.pack->originY);
        for (const auto& c : cases) {
            SCOPED_TRACE("rate of turn " + WideToUtf8(c.value));
            TestSupport::OwnShipScript script;
            script.fixAge = 2;
            script.sourceNibble = 1;
            script.rot = c.rot;
            TestSupport::ScriptOwnShip(script);
            const auto records = PaintUnitFitView(place, screen.width, screen.height);
            ExpectUnitFitInside(records, c.value, cell, shelfFrame);
            const CanvasRecord* value = TestSupport::FindText(records, c.value);
            const std::vector<CanvasRecord> arrows = TestSupport::RecordsOf(records, CanvasOp::Path);
            ASSERT_NE(value, nullptr);
            ASSERT_EQ(arrows.size(), 1u);
            EXPECT_EQ(arrows[0].color, c.rot < 0 ? ModeColorAlert() : ModeColorBrightGreen());
            const RectF text = UnitFitWindowBox(*value);
            const RectF arrow = UnitFitPathBox(arrows[0]);
            // The arrow lies in the value's column, on the side of the turn.
            const float middle = (cell.left + cell.right) / 2;
            EXPECT_TRUE(c.rot < 0 ? arrow.right < middle : arrow.left > middle);
            const bool meet = text.left < arrow.right && arrow.left < text.right && text.top < arrow.bottom &&
                              arrow.top < text.bottom;
            EXPECT_FALSE(meet) << "value " << text.left << ".." << text.right << " x " << text.top << ".."
                               << text.bottom << ", arrow " << arrow.left << ".." << arrow.right << " x "
                               << arrow.top << ".." << arrow.bottom << " at size " << value->fontSize;
            if (c.centred) {
                EXPECT_NEAR((text.left + text.right) / 2, middle, kUnitFitSlack)
                    << "a value clear of the arrow stands centred in its column";
            }
        }
        TestSupport::ScriptOwnShip(TestSupport::OwnShipScript{});
    }
}

// The card's first row: the bearing with its degree sign, the range and the time to go with their units, inside their
// row views and the card (52.8 mm wide, the target popup's), for a target a mile ahead and one at the longest range
// the card writes in figures, closing at the largest speed over ground.
TEST(UnitFitTest, TheCardsFirstRowStaysInsideItsViewsAndTheCard)
{
    constexpr uint32_t kTarget = 413000001;
    const struct {
        const char* name;
        double range;
        uint16_t sog;
        std::wstring bearing;
        std::wstring distance;
        std::wstring distanceUnit;
        std::wstring time;
        std::wstring timeUnit;
    } cases[] = {
        {"a mile ahead", 1852.0, 5144, L"0.0°", L"1.00", L"nm", L"6.0", L"min"},
        {"a hundred miles ahead", 185195.5, 52000, L"0.0°", L"100.00", L"nm", L"59.4", L"min"},
    };
    for (const UnitFitScreen& screen : kUnitFitScreens) {
        SCOPED_TRACE(screen.name);
        const float pitch = UnitFitPitch(screen);
        UnitFitPixelSize pixelSize(pitch);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            TestSupport::CardBench bench;
            bench.host->root.displayScale = pitch;
            bench.host->root.Layout();
            TestSupport::ScriptCardOwnShip(2, c.sog, 0);
            double latitude = 0.0;
            double longitude = 0.0;
            ASSERT_TRUE(CurrentTrafficEllipsoid().RhumbDirect(TestSupport::kCardOwnLatitude / 1e6,
                                                              TestSupport::kCardOwnLongitude / 1e6, 0.0, c.range,
                                                              latitude, longitude));
            TestSupport::CardTargetScript target;
            target.mmsi = kTarget;
            target.longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
            target.latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
            TestSupport::ScriptCardTarget(target);
            bench.card->ShowTarget(1, static_cast<int32_t>(kTarget));
            bench.host->root.Layout();
            const RectF card = bench.card->frame;
            for (int mode = 0; mode < 3; ++mode) {
                SCOPED_TRACE("display mode " + std::to_string(mode));
                SetDisplayModePalette(mode);
                const auto records = bench.Paint();
                const uiView* bearing = bench.View(UI::CardViewId::kBearing);
                const uiView* range = bench.View(UI::CardViewId::kRange);
                const uiView* time = bench.View(UI::CardViewId::kTimeToGo);
                ASSERT_NE(bearing, nullptr);
                ASSERT_NE(range, nullptr);
                ASSERT_NE(time, nullptr);
                ExpectUnitFitInside(records, c.bearing, bearing->frame, card);
                ExpectUnitFitInside(records, c.distance, range->frame, card);
                ExpectUnitFitInside(records, c.distanceUnit, range->frame, card);
                ExpectUnitFitInside(records, c.time, time->frame, card);
                ExpectUnitFitInside(records, c.timeUnit, time->frame, card);
            }
            SetDisplayModePalette(0);
        }
    }
}

}  // namespace
}  // namespace Velkor
