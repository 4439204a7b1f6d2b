// The speed block (readouts in knots with their arrows, the hull outline) and the own-ship block (name, the
// dimensions line, the draught choice, the position).
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/Ellipsoid.h"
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

// The readouts of a predictor that has no fix of the last 30 s: its zeros are no speeds, so "---" without arrows or
// unit, whether the source gives none or the program's own predictor has never been fed (a GPS-only own ship under
// way at 10 kn: no heading, so no predictor fixes) or was fed more than 30 s ago.
TEST(SpeedBlockTest, WithoutARecentPredictorFixTheReadoutsShowNoSpeed)
{
    enum class Predictor { ScriptedNone, NeverFed, FedNow, Fed31SecondsAgo };
    struct Case {
        Predictor predictor;
        bool readings;
    } cases[] = {
        {Predictor::ScriptedNone, false},
        {Predictor::NeverFed, false},
        {Predictor::FedNow, true},
        {Predictor::Fed31SecondsAgo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.predictor));
        BlockBench bench;
        OwnShipScript script;
        script.fixAge = 1;
        script.sourceNibble = 2;
        script.sog = 5144;
        script.cog = 9000;
        TestSupport::ScriptOwnShip(script);
        if (c.predictor == Predictor::ScriptedNone) {
            SetInfoBlockSources({nullptr, [](std::vector<double>& out) { out.clear(); }, nullptr});
        }
        if (c.predictor == Predictor::FedNow || c.predictor == Predictor::Fed31SecondsAgo) {
            // Ten fixes a second apart, running east at 5 m/s heading 090.
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            ASSERT_TRUE(own.predictor.Init(100.0, 20.0, 10.0, 50.0, OwnShipState::kPredictorNoise,
                                           OwnShipState::kPredictorPositionNoise));
            for (int second = 0; second < 10; ++second) {
                double latitude = 0.0, longitude = 0.0;
                ASSERT_TRUE(DefaultEllipsoid().RhumbDirect(31.0, 122.0, 90.0, 5.0 * second, latitude, longitude));
                own.predictor.AddFix(static_cast<double>(bench.clock.TickMilliseconds()) / 1000.0, longitude, latitude,
                                     90.0);
                bench.clock.AdvanceMilliseconds(1000);
            }
        }
        if (c.predictor == Predictor::Fed31SecondsAgo) {
            bench.clock.AdvanceMilliseconds(31000);
        }
        auto* block = AddRunInfo(bench);
        const auto records = bench.Paint();
        for (const uiViewId id : {UI::kRunBowView, UI::kRunAheadView, UI::kRunSternView}) {
            auto* view = dynamic_cast<UI::TextView*>(block->pack.FindView(id));
            ASSERT_NE(view, nullptr);
            if (c.readings) {
                EXPECT_NE(view->text, L"---") << id;
            } else {
                EXPECT_EQ(view->text, L"---") << id;
            }
        }
        if (c.readings) {
            // Running ahead at about 9.7 kn: the upward arrow at least.
            auto* ahead = dynamic_cast<UI::TextView*>(block->pack.FindView(UI::kRunAheadView));
            EXPECT_EQ(ahead->text, L"9.7");
            EXPECT_FALSE(RecordsOf(records, CanvasOp::Path).empty());
        } else {
            EXPECT_TRUE(RecordsOf(records, CanvasOp::Path).empty());
            EXPECT_EQ(FindText(records, L"0"), nullptr);
        }
        // "kn" goes with the speeds: none beside "---".
        EXPECT_EQ(FindText(records, L"kn") != nullptr, c.readings);
    }
}

// A readout with a speed has "kn" beside it, and the speed is moved left by half the unit's width so that the two
// stand centred; a readout without one reads "---" alone, centred, with no unit beside what is no speed. The three
// speeds come from the source: none at all (no recent predictor fix), all three, or one that is not a number.
TEST(SpeedBlockTest, OnlyASpeedHasItsUnit)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> speeds;  // metres per second: bow, stern, ahead
        // By view: bow, ahead, stern.
        std::array<std::wstring, 3> texts;
    };
    const Case cases[] = {
        {"no speeds", {}, {L"---", L"---", L"---"}},
        {"three speeds", {0.3, -0.3, 5.0}, {L"0.6", L"9.7", L"0.6"}},
        {"at rest", {0.0, 0.0, 0.0}, {L"0", L"0", L"0"}},
        {"no bow speed", {kNaN, -0.3, 5.0}, {L"---", L"9.7", L"0.6"}},
        {"no speed ahead", {0.3, -0.3, kNaN}, {L"0.6", L"---", L"0.6"}},
    };
    const std::array<uiViewId, 3> views = {UI::kRunBowView, UI::kRunAheadView, UI::kRunSternView};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockBench bench;
        SetInfoBlockSources({nullptr, [c](std::vector<double>& out) { out = c.speeds; }, nullptr});
        auto* block = AddRunInfo(bench);
        const auto records = bench.Paint();
        // Each "kn" drawn, given to the readout whose middle lies nearest it.
        std::array<int, 3> units{};
        for (const CanvasRecord& record : records) {
            if (record.op != CanvasOp::Text || record.text != L"kn") {
                continue;
            }
            size_t nearest = 0;
            float best = std::numeric_limits<float>::max();
            for (size_t i = 0; i < views.size(); ++i) {
                const RectF f = block->pack.FindView(views[i])->frame;
                const float distance = std::fabs(record.coords[1] - (f.top + f.bottom) / 2.0f);
                if (distance < best) {
                    best = distance;
                    nearest = i;
                }
            }
            ++units[nearest];
        }
        for (size_t i = 0; i < views.size(); ++i) {
            SCOPED_TRACE(views[i]);
            auto* view = dynamic_cast<UI::TextView*>(block->pack.FindView(views[i]));
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->text, c.texts[i]);
            const bool speed = c.texts[i] != L"---";
            EXPECT_EQ(units[i], speed ? 1 : 0);
            if (speed) {
                EXPECT_LT(view->offsetX, 0.0f);
            } else {
                EXPECT_EQ(view->offsetX, 0.0f);
            }
        }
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
    // A dimension nobody has given is 0 in the records: not shown as a number.
    EXPECT_EQ(UI::DimensionsLineText(1000, 200, 0), "100.0 x 20.0 / ---");
    EXPECT_EQ(UI::DimensionsLineText(0, 0, 0), "--- x --- / ---");
    EXPECT_EQ(UI::DimensionsLineText(5, 1, 1), "0.5 x 0.1 / 0.0");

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

// Without dimensions, draught or a fix (nothing set, no position source) the block shows no number: not a ship of
// 0 m by 0 m with its antenna 0 m from the port side and the stern. An antenna distance not given reads "---" without
// the "m" of one given.
TEST(OwnShipBlockTest, WithoutDimensionsOrAFixNothingShowsAsZero)
{
    struct Case {
        OwnDimensions dimensions;
        uint16_t draught;
        // The numbers of the dimensions line, each drawn in the text colour.
        std::vector<std::wstring> pieces;
        std::wstring port;
        std::wstring stern;
        // The "m" units drawn beside the two distances.
        long metres;
    };
    const Case cases[] = {
        {{}, 0, {L"--- ", L" --- ", L" ---"}, L"---", L"---", 0},
        {{1000, 200, 0, 750}, 0, {L"100.0 ", L" 20.0 ", L" ---"}, L"---", L"75.0", 1},
        {{1000, 200, 80, 0}, 0, {L"100.0 ", L" 20.0 ", L" ---"}, L"8.0", L"---", 1},
    };
    for (const Case& c : cases) {
        BlockBench bench;
        TestSupport::ScriptNoSourceScene();
        OwnShipState& own = OwnShipState::Instance();
        {
            std::lock_guard lock(own.Mutex());
            own.ownDimensions = c.dimensions;
            own.ownDraught = c.draught;
        }
        own.manualDimensions.store(1);
        auto* block = AddOwnShipInfo(bench);
        const auto records = bench.Paint();
        const std::vector<std::wstring> texts = TestSupport::TextsOf(records);
        for (const std::wstring& text : c.pieces) {
            const CanvasRecord* piece = FindText(records, text);
            ASSERT_NE(piece, nullptr) << WideToUtf8(text);
            EXPECT_EQ(piece->color, ModeColorText());
        }
        auto* port = dynamic_cast<UI::TextView*>(block->pack.FindView(15));
        auto* stern = dynamic_cast<UI::TextView*>(block->pack.FindView(17));
        ASSERT_NE(port, nullptr);
        ASSERT_NE(stern, nullptr);
        EXPECT_EQ(port->text, c.port);
        EXPECT_EQ(stern->text, c.stern);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), L"m"), c.metres);
        // No position: both coordinates "-.-"; the name "---".
        EXPECT_EQ(std::count(texts.begin(), texts.end(), L"-.-"), 2);
        EXPECT_NE(FindText(records, L"---"), nullptr);
        for (const wchar_t* zero : {L"0", L"0 ", L" 0", L" 0 ", L"0.0"}) {
            EXPECT_EQ(FindText(records, zero), nullptr) << WideToUtf8(zero);
        }
    }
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
