// The speed block (readouts in knots with their arrows, the hull outline) and the own-ship block (name, the
// dimensions line, the draught choice, the position).
#include <gtest/gtest.h>

#include "base/Text.h"
#include "panels/main/BkOwnShipInfo.h"
#include "panels/main/BkRunInfo.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/traffic/TrafficState.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"

namespace Velkor {
namespace {

using TestSupport::BlockBench;
using TestSupport::FindText;
using TestSupport::OwnShipScript;
using TestSupport::PathPoints;
using TestSupport::RecordsOf;
using TestSupport::U;

UI::BkRunInfo* AddRunInfo(BlockBench& bench)
{
    auto* block = new UI::BkRunInfo;
    UI::BkRunInfo::BuildViews(block);
    return bench.Add(block);
}

UI::BkOwnShipInfo* AddOwnShipInfo(BlockBench& bench)
{
    auto* block = new UI::BkOwnShipInfo;
    UI::BkOwnShipInfo::BuildViews(block);
    return bench.Add(block);
}

TEST(SpeedBlockTest, ReadoutsShowKnotsWithoutSignAndArrowsByDirection)
{
    enum class Arrow { None, Right, Left, Up, Down };
    struct Case {
        uiViewId view;
        double metresPerSecond;
        std::wstring text;
        Arrow arrow;
    } cases[] = {
        {UI::kRunBowView, -0.3, L"0.6", Arrow::Left},   {UI::kRunBowView, 0.3, L"0.6", Arrow::Right},
        {UI::kRunSternView, -0.3, L"0.6", Arrow::Left}, {UI::kRunSternView, 0.0, L"0", Arrow::None},
        {UI::kRunAheadView, 0.0, L"0", Arrow::None},    {UI::kRunAheadView, 5.0, L"9.7", Arrow::Up},
        {UI::kRunAheadView, -1.0, L"1.9", Arrow::Down},
    };
    for (const Case& c : cases) {
        BlockBench bench;
        SetInfoBlockSources(
            {nullptr,
             [c](std::vector<double>& out) {
                 out = {0.0, 0.0, 0.0};
                 out[c.view == UI::kRunBowView ? 0 : c.view == UI::kRunSternView ? 1 : 2] = c.metresPerSecond;
             },
             nullptr});
        auto* block = AddRunInfo(bench);
        const auto records = bench.Paint();
        auto* view = dynamic_cast<UI::TextView*>(block->pack.FindView(c.view));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->text, c.text) << c.view << " " << c.metresPerSecond;
        const auto paths = RecordsOf(records, CanvasOp::Path);
        if (c.arrow == Arrow::None) {
            EXPECT_TRUE(paths.empty()) << c.view;
            continue;
        }
        ASSERT_EQ(paths.size(), 1u) << c.view << " " << c.metresPerSecond;
        const auto points = PathPoints(paths[0]);
        ASSERT_EQ(points.size(), 3u);
        const RectF f = view->frame;
        const float h = f.Height();
        switch (c.arrow) {
        case Arrow::Right:
            EXPECT_EQ(paths[0].color, ModeColorBrightGreen());
            EXPECT_NEAR(points[1].first, f.right, 0.01);  // the tip at the right edge
            EXPECT_NEAR(points[1].second, f.top + 0.5f * h, 0.01);
            break;
        case Arrow::Left:
            EXPECT_EQ(paths[0].color, ModeColorAlert());
            EXPECT_NEAR(points[1].first, f.left, 0.01);  // the tip at the left edge
            EXPECT_NEAR(points[1].second, f.top + 0.5f * h, 0.01);
            break;
        case Arrow::Up:
            EXPECT_EQ(paths[0].color, ModeColorText());
            EXPECT_NEAR(points[1].first, f.left + 0.2f * h, 0.01);
            EXPECT_NEAR(points[1].second, (f.top + f.bottom) / 2 - 0.2f * h, 0.01);
            break;
        case Arrow::Down: {
            const float y = (f.top + f.bottom) / 2 - 0.2f * h;
            EXPECT_EQ(paths[0].color, ModeColorText());
            EXPECT_NEAR(points[0].first, f.left, 0.01);
            EXPECT_NEAR(points[0].second, y, 0.01);
            EXPECT_NEAR(points[1].first, f.left + 0.2f * h, 0.01);
            EXPECT_NEAR(points[1].second, y + 0.3f * h, 0.01);
            EXPECT_NEAR(points[2].first, f.left + 0.4f * h, 0.01);
            break;
        }
        case Arrow::None: break;
        }
        // "kn" in the caption colour right of the speed; the speed moves left by half the unit's width.
        const CanvasRecord* unit = FindText(records, L"kn");
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->color, ModeColorLabel());
        EXPECT_LT(view->offsetX, 0.0f);
    }
}

TEST(SpeedBlockTest, HullOutlineIsEightWhiteHalfPixelLines)
{
    BlockBench bench;
    auto* block = AddRunInfo(bench);
    const auto lines = RecordsOf(bench.Paint(), CanvasOp::Line);
    ASSERT_EQ(lines.size(), 8u);
    const RectF f = block->pack.rootGroup.frame;
    for (const CanvasRecord& line : lines) {
        EXPECT_EQ(line.strokeColor, Color(0xFFFFFFFFu));
        EXPECT_FLOAT_EQ(line.lineWidth, 0.5f);
    }
    // The bow's chamfer starts 9.5 units in and 8 down; the stern line lies 1 unit below B = bottom - gap - 3 units.
    EXPECT_FLOAT_EQ(lines[0].coords[0], f.left + U(9.5f));
    EXPECT_FLOAT_EQ(lines[0].coords[1], f.top + U(8));
    EXPECT_FLOAT_EQ(lines[6].coords[1], f.bottom - kBlockBottomGap - U(1));
    EXPECT_EQ(UI::SpeedReadoutText(-0.3), "0.6");
}

TEST(OwnShipBlockTest, DimensionsLineAndDraughtChoice)
{
    EXPECT_EQ(UI::DimensionsLineText(1000, 200, 8500), "100.0 x 20.0 / 8.5");
    EXPECT_EQ(UI::DimensionsLineText(1000, 200, 0), "100.0 x 20.0 / 0");

    struct Case {
        SourceMode mode;
        uint8_t boardedWithOwnGps;
        uint16_t recordDraught;
        int32_t shown;
    } cases[] = {
        {SourceMode::OwnAis, 0, 7000, 7000},
        // A boarded ship with draught 0: the settings draught.
        {SourceMode::OwnAis, 0, 0, 8500},
        {SourceMode::OwnAis, 1, 7000, 8500},
        {SourceMode::OwnGps, 0, 7000, 8500},
    };
    for (const Case& c : cases) {
        TestSupport::ResetTrafficState();
        OwnShipState& own = OwnShipState::Instance();
        own.sourceMode.store(c.mode);
        BoardedWithOwnGps().store(c.boardedWithOwnGps);
        {
            std::lock_guard lock(own.Mutex());
            own.ownShip.draught = c.recordDraught;
            own.ownDraught = 8500;
        }
        EXPECT_EQ(UI::ShownOwnDraught(), c.shown) << int(c.mode) << " " << int(c.boardedWithOwnGps);
    }
    TestSupport::ResetTrafficState();
}

TEST(OwnShipBlockTest, NameDimensionsDistancesAndPosition)
{
    struct Case {
        const char* name;
        std::wstring shown;
    } cases[] = {{"", L"---"}, {"PILOT ONE", L"PILOT ONE"}};
    for (const Case& c : cases) {
        BlockBench bench;
        OwnShipScript script;
        script.fixAge = 4;
        script.sourceNibble = 2;
        TestSupport::ScriptOwnShip(script);
        OwnShipState& own = OwnShipState::Instance();
        {
            std::lock_guard lock(own.Mutex());
            std::snprintf(own.ownShip.name, sizeof own.ownShip.name, "%s", c.name);
            own.ownDimensions = {1000, 200, 80, 750};
            own.ownDraught = 8500;
        }
        own.manualDimensions.store(1);
        auto* block = AddOwnShipInfo(bench);
        const auto records = bench.Paint();
        auto* name = dynamic_cast<UI::TextView*>(block->pack.FindView(11));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text, c.shown);
        // The line in five pieces, numbers in the text colour and the marks in the caption colour.
        const std::pair<std::wstring, Color> pieces[] = {{L"100.0 ", ModeColorText()},
                                                         {L" x", ModeColorLabel()},
                                                         {L" 20.0 ", ModeColorText()},
                                                         {L" /", ModeColorLabel()},
                                                         {L" 8.5", ModeColorText()}};
        float x = -1;
        for (const auto& [text, colour] : pieces) {
            const CanvasRecord* piece = FindText(records, text);
            ASSERT_NE(piece, nullptr) << WideToUtf8(text);
            EXPECT_EQ(piece->color, colour);
            EXPECT_GT(piece->coords[0], x);
            x = piece->coords[0];
        }
        for (const wchar_t* text :
             {L"8.0", L"75.0", L"左舷距", L"船尾距", L"LAT:", L"LON:", L"031°0.000N", L"122°0.000E"}) {
            EXPECT_NE(FindText(records, text), nullptr) << WideToUtf8(text);
        }
        int grey = 0;
        for (const CanvasRecord& line : RecordsOf(records, CanvasOp::Line)) {
            grey += line.strokeColor == Color(0xFF7D7D7Du) ? 1 : 0;
        }
        EXPECT_EQ(grey, 2);
    }
}

}  // namespace
}  // namespace Velkor
