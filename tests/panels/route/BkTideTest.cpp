// The tide block with hand-written tide texts in a shelf of a root pack on a fake clock: the station names, texts
// that are empty or hold no stations, the strip's tap to the next station (and back from the last one past every
// station), the hand-over of the listener's text to the next timer step, and the listener slot of several blocks.
#include "panels/route/BkTide.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "panels/route/BkTideChart.h"
#include "panels/route/TideFeed.h"
#include "render/CanvasRecorder.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiShelf.h"
#include "ui/uiTextList.h"
#include "ui/uiWindowHost.h"

namespace UI {
namespace {

using namespace Velkor;

constexpr int kBlockWindowWidth = 400;
constexpr int kBlockWindowHeight = 600;
constexpr float kBlockShelfWidth = 300.0f;
// 2026-12-12 08:00 in UTC+8.
constexpr int32_t kBlockMorning = 1797033600;

// One station as the tide service writes it: two points an hour apart and a high water.
std::string BlockStationJson(const std::string& name, float height)
{
    const std::string time = std::to_string(kBlockMorning);
    const std::string later = std::to_string(kBlockMorning + 3600);
    const std::string tide = std::to_string(height);
    return R"({"station":")" + name + R"(","date":20261212,"max_tide_time":)" + later + R"(,"max_tide":)" + tide +
           R"(,"data":[{"time":)" + time + R"(,"tide":50.5},{"time":)" + later + R"(,"tide":)" + tide + "}]}";
}

std::string BlockTideText(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i > 0 ? "," : "") + BlockStationJson(names[i], 100.0f + static_cast<float>(i));
    }
    return text + "]";
}

// A 400 × 600 px window at 0.2 mm per pixel with one shelf 300 px wide at (10, 20).
class BkTideTest : public testing::Test {
protected:
    BkTideTest()
    {
        SetDisplayModePalette(0);
        clock.SetCalendarSeconds(kBlockMorning);
        host.root.displayScale = 0.2f;
        host.Resize(kBlockWindowWidth, kBlockWindowHeight);
        shelf = new TransShelf;
        shelf->id = 500;
        shelf->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(10)));
        shelf->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(20)));
        shelf->SetWidth(uiDimension::Fixed(uiLength::Px(kBlockShelfWidth)));
        shelf->SetHeight(uiDimension::Fixed(uiLength::Px(kBlockWindowHeight - 40)));
        host.root.AddToRoot(shelf);
        host.root.Layout();
    }
    ~BkTideTest() override { ListenForTideText({}); }

    BkTide* AddBlock()
    {
        auto* block = new BkTide;
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host.root.Layout();
        return block;
    }

    // Steps the 10 ms timer for the milliseconds.
    void Wait(int milliseconds)
    {
        for (; milliseconds > 0; milliseconds -= 10) {
            clock.AdvanceMilliseconds(10);
            host.Timer();
        }
    }

    void Mouse(uiMouseAction action, float x, float y)
    {
        uiMouseEvent event;
        event.action = action;
        event.x = x;
        event.y = y;
        host.Mouse(event);
    }

    // A click at the middle of the station strip (its frame is in the coordinates of the block's pack).
    void TapStrip(BkTide* block)
    {
        const RectF f = block->StationList()->frame;
        const float x = block->pack.originX + (f.left + f.right) / 2;
        const float y = block->pack.originY + (f.top + f.bottom) / 2;
        Mouse(uiMouseAction::Move, x, y);
        Mouse(uiMouseAction::LeftDown, x, y);
        Wait(20);
        Mouse(uiMouseAction::LeftUp, x, y);
    }

    static std::vector<std::string> Names(BkTide* block)
    {
        auto* names = dynamic_cast<uiTextListModel*>(block->StationList()->model);
        return names != nullptr ? names->items : std::vector<std::string>{};
    }

    static const std::string& Shown(BkTide* block) { return block->Chart()->station.station; }

    FakeClock clock;
    ScopedClock scopedClock{clock};
    uiWindowHost host;
    TransShelf* shelf = nullptr;
};

TEST_F(BkTideTest, BlockHasItsKindHeightAndThreeViews)
{
    BkTide* block = AddBlock();
    EXPECT_EQ(block->BlockId(), 6);
    EXPECT_FLOAT_EQ(block->Height(), 320.0f);
    const RectF f = block->pack.rootGroup.frame;
    const RectF title = block->pack.FindView(kTideTitleView)->frame;
    const RectF strip = block->pack.FindView(kTideStationListView)->frame;
    const RectF dial = block->pack.FindView(kTideDialView)->frame;
    EXPECT_EQ(block->pack.FindView(kTideDialView), block->Chart());
    EXPECT_EQ(block->pack.FindView(kTideStationListView), block->StationList());
    EXPECT_FLOAT_EQ(title.top, f.top);
    EXPECT_FLOAT_EQ(title.Height(), 30.0f);
    EXPECT_FLOAT_EQ(strip.top, title.bottom);
    EXPECT_FLOAT_EQ(strip.Height(), 30.0f);
    EXPECT_FLOAT_EQ(dial.top, strip.bottom);
    EXPECT_FLOAT_EQ(dial.bottom, f.bottom);
    for (const RectF& row : {title, strip, dial}) {
        EXPECT_FLOAT_EQ(row.left, f.left);
        EXPECT_FLOAT_EQ(row.right, f.right);
    }
    EXPECT_TRUE(Names(block).empty());
    EXPECT_TRUE(block->Chart()->station.points.empty());
}

TEST_F(BkTideTest, StationsAreListedInTextOrderAndTheFirstIsShown)
{
    BkTide* block = AddBlock();
    block->OnTideData(BlockTideText({"吴淞", "芦潮港", "洋山"}));
    EXPECT_EQ(Names(block), (std::vector<std::string>{"吴淞", "芦潮港", "洋山"}));
    EXPECT_EQ(block->StationList()->firstVisible, 0);
    EXPECT_EQ(Shown(block), "吴淞");
    // The extreme is merged into the points of the shown record.
    EXPECT_EQ(block->Chart()->station.points.size(), 3u);
    EXPECT_FLOAT_EQ(block->Chart()->station.max_tide, 100.0f);
}

// An empty text keeps the records; a text with no station array leaves none: "---" and an empty dial. A text cut
// short keeps the stations read before the fault. Every new text starts again from the first station.
TEST_F(BkTideTest, TextsReplaceOrKeepTheRecords)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
        std::string shown;
    } cases[] = {
        {"empty", "", {"吴淞", "洋山"}, "吴淞"},
        {"no array", R"({"station":"吴淞"})", {"---"}, ""},
        {"not JSON", "<html>", {"---"}, ""},
        {"empty array", "[]", {"---"}, ""},
        {"cut at a non-object", "[" + BlockStationJson("洋山", 90.5f) + ",7]", {"洋山"}, "洋山"},
    };
    for (const Case& c : cases) {
        BkTide* block = AddBlock();
        block->OnTideData(BlockTideText({"吴淞", "洋山"}));
        block->StationList()->ScrollTo(block->StationList()->itemStarts[1], true);
        ASSERT_EQ(Shown(block), "洋山");
        block->OnTideData(c.text);
        EXPECT_EQ(Names(block), c.names) << c.name;
        EXPECT_EQ(block->StationList()->firstVisible, 0) << c.name;
        EXPECT_FLOAT_EQ(block->StationList()->offset, 0.0f) << c.name;
        EXPECT_EQ(Shown(block), c.shown) << c.name;
        EXPECT_EQ(block->Chart()->station.points.empty(), c.shown.empty()) << c.name;
        shelf->Model().RemoveBlock(block);
        shelf->ReloadData();
        delete block;
    }
}

TEST_F(BkTideTest, ShowStationCopiesTheNamedRecordOrAnEmptyOne)
{
    BkTide* block = AddBlock();
    block->OnTideData(BlockTideText({"吴淞", "洋山"}));
    block->ShowStation(1);
    EXPECT_EQ(Shown(block), "洋山");
    EXPECT_FLOAT_EQ(block->Chart()->station.max_tide, 101.0f);
    block->ShowStation(7);
    EXPECT_TRUE(block->Chart()->station.station.empty());
    EXPECT_TRUE(block->Chart()->station.points.empty());
}

TEST_F(BkTideTest, TapWithOneStationMovesNothing)
{
    BkTide* block = AddBlock();
    block->OnTideData(BlockTideText({"吴淞"}));
    TapStrip(block);
    EXPECT_FALSE(block->StationList()->IsTweenRunning());
    Wait(600);
    EXPECT_FLOAT_EQ(block->StationList()->offset, 0.0f);
    EXPECT_EQ(Shown(block), "吴淞");
}

// A tap steps to the next station; a second tap while the scroll runs is ignored.
TEST_F(BkTideTest, TapStepsToTheNextStationOnceTheScrollHasEnded)
{
    BkTide* block = AddBlock();
    block->OnTideData(BlockTideText({"吴淞", "芦潮港", "洋山"}));
    TapStrip(block);
    EXPECT_TRUE(block->StationList()->IsTweenRunning());
    Wait(100);
    TapStrip(block);
    Wait(600);
    EXPECT_EQ(block->StationList()->firstVisible, 1);
    EXPECT_FLOAT_EQ(block->StationList()->offset, block->StationList()->itemStarts[1]);
    EXPECT_EQ(Shown(block), "芦潮港");
    TapStrip(block);
    Wait(600);
    EXPECT_EQ(Shown(block), "洋山");
}

TEST_F(BkTideTest, TapOnTheLastStationScrollsBackToTheFirstShowingEveryStationPassed)
{
    BkTide* block = AddBlock();
    block->OnTideData(BlockTideText({"吴淞", "芦潮港", "洋山"}));
    uiList* list = block->StationList();
    list->ScrollTo(list->itemStarts[2], true);
    ASSERT_EQ(Shown(block), "洋山");
    TapStrip(block);
    std::vector<std::string> shown{Shown(block)};
    for (int step = 0; step < 60; ++step) {
        Wait(10);
        if (Shown(block) != shown.back()) {
            shown.push_back(Shown(block));
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"洋山", "芦潮港", "吴淞"}));
    EXPECT_FLOAT_EQ(list->offset, 0.0f);
    EXPECT_FALSE(list->IsTweenRunning());
}

// The listener only hands the text over: the block applies it at the next timer step, as the last of the texts
// that came in between would leave it.
TEST_F(BkTideTest, ListenerTextIsAppliedAtTheNextTimerStep)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::vector<std::string> names;
    } cases[] = {
        {"one", {BlockTideText({"吴淞", "洋山"})}, {"吴淞", "洋山"}},
        {"then empty", {BlockTideText({"吴淞", "洋山"}), ""}, {"吴淞", "洋山"}},
        {"two", {BlockTideText({"吴淞"}), BlockTideText({"洋山", "芦潮港"})}, {"洋山", "芦潮港"}},
        {"only empty", {""}, {"---"}},
    };
    for (const Case& c : cases) {
        BkTide* block = AddBlock();
        for (const std::string& text : c.texts) {
            ASSERT_TRUE(CallTideListener(text)) << c.name;
        }
        EXPECT_TRUE(Names(block).empty()) << c.name;
        EXPECT_TRUE(block->Stations().empty()) << c.name;
        Wait(10);
        EXPECT_EQ(Names(block), c.names) << c.name;
        EXPECT_EQ(Shown(block), c.names[0] == "---" ? "" : c.names[0]) << c.name;
        EXPECT_FALSE(block->ApplyHandedOverTideData()) << c.name;
        shelf->Model().RemoveBlock(block);
        shelf->ReloadData();
        delete block;
    }
}

// The block built last listens; destroying an earlier one leaves its listener in place, destroying the last one
// clears the slot.
TEST_F(BkTideTest, BlockBuiltLastListensUntilItIsGone)
{
    auto first = std::make_unique<BkTide>();
    auto second = std::make_unique<BkTide>();
    ASSERT_TRUE(CallTideListener(BlockTideText({"洋山"})));
    EXPECT_FALSE(first->ApplyHandedOverTideData());
    EXPECT_TRUE(second->ApplyHandedOverTideData());
    EXPECT_EQ(second->Stations().size(), 1u);
    first.reset();
    EXPECT_TRUE(CallTideListener(BlockTideText({"吴淞"})));
    EXPECT_TRUE(second->ApplyHandedOverTideData());
    EXPECT_EQ(second->Stations()[0].station, "吴淞");
    second.reset();
    EXPECT_FALSE(CallTideListener(BlockTideText({"吴淞"})));
}

// The title and the strip's colours: panel fill, "潮汐图" in the caption colour at 0.6 of the title's height, the
// station name in the text colour on the panel colour, in every display mode.
TEST_F(BkTideTest, TitleAndStripPaintInThePaletteColours)
{
    BkTide* block = AddBlock();
    block->OnTideData(BlockTideText({"吴淞"}));
    for (int mode = 0; mode < 3; ++mode) {
        SetDisplayModePalette(mode);
        RecordingCanvas recording(kBlockWindowWidth, kBlockWindowHeight);
        recording.Canvas().BeginDraw();
        host.root.Draw(&recording.Canvas());
        recording.Canvas().EndDraw();
        const CanvasRecord* title = nullptr;
        const CanvasRecord* name = nullptr;
        bool stripFilled = false;
        const RectF strip = block->StationList()->frame;
        for (const CanvasRecord& record : recording.Log().Records()) {
            if (record.op == CanvasOp::Text && record.text == L"潮汐图") {
                title = &record;
            } else if (record.op == CanvasOp::Text && record.text == L"吴淞") {
                name = &record;
            } else if (record.op == CanvasOp::Rect && record.mode == PaintMode::Fill && record.coords[1] == strip.top &&
                       record.coords[3] == strip.bottom && record.color == ModeColorPanel()) {
                stripFilled = true;
            }
        }
        ASSERT_NE(title, nullptr) << mode;
        ASSERT_NE(name, nullptr) << mode;
        EXPECT_EQ(title->color, ModeColorLabel()) << mode;
        EXPECT_FLOAT_EQ(title->fontSize, 18.0f);
        EXPECT_EQ(title->fontFamily, L"Consolas");
        EXPECT_EQ(name->color, ModeColorText()) << mode;
        EXPECT_TRUE(stripFilled) << mode;
    }
}

}  // namespace
}  // namespace UI
