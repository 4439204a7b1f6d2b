// The sailing data block: heading, rate of turn, course and speed texts with their tags, the signed rate of turn
// with its arrow, and the second row drawn below the first one's separator.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "panels/main/BkSail.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/SentenceDispatch.h"
#include "ui/DisplayModePalette.h"

namespace Velkor {
namespace {

using TestSupport::BlockBench;
using TestSupport::FindText;
using TestSupport::OwnShipScript;
using TestSupport::PathPoints;
using TestSupport::RecordsOf;
using TestSupport::U;

TEST(SailBlockTest, AnglesAndSpeedsWithTheirLimits)
{
    const std::pair<int32_t, std::string> angles[] = {
        {35900, "359.0"}, {35901, "---"}, {0xFFFF, "---"}, {530, "05.3"}, {12340, "123.4"}, {0, "00.0"},
    };
    for (const auto& [value, text] : angles) {
        EXPECT_EQ(UI::SailAngleText(value), text) << value;
    }
    const std::pair<int32_t, std::string> speeds[] = {{52576, "102.2"}, {52577, "---"}, {0, "0.0"}, {5144, "10.0"}};
    for (const auto& [value, text] : speeds) {
        EXPECT_EQ(UI::SailSpeedText(value), text) << value;
    }
}

// The course row takes every course of the record (0.00 to 359.99) and the bearing rule of the other panels: one
// that rounds to 360.0 reads as north, "00.0"; the heading keeps its whole-degree limit.
TEST(SailBlockTest, CoursesUpTo35999ReadWithoutEverShowing360)
{
    const std::pair<int32_t, std::string> courses[] = {
        {0, "00.0"},      {530, "05.3"},    {12340, "123.4"}, {35900, "359.0"}, {35901, "359.0"},
        {35940, "359.4"}, {35949, "359.5"}, {35990, "359.9"}, {35994, "359.9"}, {35996, "00.0"},
        {35997, "00.0"},  {35999, "00.0"},  {36000, "---"},   {36001, "---"},   {0xFFFF, "---"},
    };
    for (const auto& [value, text] : courses) {
        UI::BkParallel row;
        UI::UpdateCourseRow(row, {2, 0, 0, 5144, value, 0, 0, 2});
        EXPECT_EQ(row.leftValue, text) << value;
        EXPECT_NE(row.leftValue, "360.0") << value;
    }
    // The heading row: whole degrees, so from 359.01 on "---".
    for (const auto& [value, text] :
         {std::pair<int32_t, std::string>{35900, "359.0"}, {35901, "---"}, {35997, "---"}}) {
        UI::BkParallel row;
        UI::UpdateHeadingRow(row, {2, 0, 0, 5144, 0, value, 0, 1}, RotSource::Ais, false);
        EXPECT_EQ(row.leftValue, text) << value;
    }
}

// What the block draws for scripted own-ship states: tags, values and the rate-of-turn arrow.
TEST(SailBlockTest, HeadingRowTagsValuesAndTurnArrow)
{
    enum class Arrow { None, Right, Left };
    struct Case {
        int64_t fixAge;
        uint8_t nibble;
        int16_t rot;
        RotSource rotSource;
        bool playback;
        std::wstring hdgLabel;
        std::wstring rotLabel;
        std::wstring rotText;
        Arrow arrow;
        std::wstring hdgText = L"05.3";
    } cases[] = {
        {2, 1, 100, RotSource::Ais, false, L"HDG(AIS)", L"ROT(AIS)", L"60.0", Arrow::Right},
        {2, 1, -100, RotSource::Sentence, false, L"HDG(AIS)", L"ROT(设备)", L"-60.0", Arrow::Left},
        {2, 1, 0, RotSource::Predictor, false, L"HDG(AIS)", L"ROT(推算)", L"0.0", Arrow::None},
        // A rate of turn beyond the limit is not there: not "0.0", no arrow.
        {2, 1, 6501, RotSource::Ais, false, L"HDG(AIS)", L"ROT(AIS)", L"-.-", Arrow::None},
        {2, 1, -6501, RotSource::Ais, false, L"HDG(AIS)", L"ROT(AIS)", L"-.-", Arrow::None},
        // GPS fixes carry no heading and no rate of turn: the record's fields are not shown, whatever the source.
        {2, 2, -100, RotSource::Sentence, false, L"HDG(GPS)", L"ROT(设备)", L"-.-", Arrow::None, L"---"},
        {2, 2, 0, RotSource::Predictor, false, L"HDG(GPS)", L"ROT(推算)", L"-.-", Arrow::None, L"---"},
        {2, 0, 10, RotSource::Ais, false, L"HDG(---)", L"ROT(AIS)", L"-.-", Arrow::None, L"---"},
        // Without a fix the rate-of-turn tag is "(---)" while the heading tag still follows the nibble.
        {-1, 1, 0, RotSource::Sentence, false, L"HDG(AIS)", L"ROT(---)", L"0.0", Arrow::None},
        // No fix and a record no source has written: no readings, whatever the record's fields hold.
        {-1, 0, 100, RotSource::Sentence, false, L"HDG(---)", L"ROT(---)", L"-.-", Arrow::None, L"---"},
        // Playback: both tags "(历史)"; a recorded GPS own ship has no heading or rate of turn either.
        {2, 1, 100, RotSource::Sentence, true, L"HDG(历史)", L"ROT(历史)", L"60.0", Arrow::Right},
        {-1, 2, 0, RotSource::Ais, true, L"HDG(历史)", L"ROT(历史)", L"-.-", Arrow::None, L"---"},
    };
    for (const Case& c : cases) {
        BlockBench bench;
        OwnShipScript script;
        script.fixAge = c.fixAge;
        script.sourceNibble = c.nibble;
        script.rot = c.rot;
        script.heading = 530;
        script.rotSource = c.rotSource;
        TestSupport::ScriptOwnShip(script);
        TestSupport::FakePlayback playback;
        playback.active = c.playback;
        playback.now = TestSupport::kBenchNow;
        auto* block = bench.Add(new UI::BkSail);
        const auto records = bench.Paint();
        const std::wstring what = c.hdgLabel + L" " + c.rotLabel;
        EXPECT_NE(FindText(records, c.hdgLabel), nullptr) << what;
        EXPECT_NE(FindText(records, c.rotLabel), nullptr) << what;
        EXPECT_NE(FindText(records, c.rotText), nullptr) << c.rot;
        EXPECT_NE(FindText(records, c.hdgText), nullptr) << what;

        const RectF frame = block->HeadingRow()->pack.rootGroup.frame;
        const float h = frame.Height();
        const float m = (frame.left + frame.right) / 2;
        std::vector<CanvasRecord> arrows;
        for (const CanvasRecord& path : RecordsOf(records, CanvasOp::Path)) {
            arrows.push_back(path);
        }
        if (c.arrow == Arrow::None) {
            EXPECT_TRUE(arrows.empty()) << c.rot;
            continue;
        }
        ASSERT_EQ(arrows.size(), 1u) << c.rot;
        const auto points = PathPoints(arrows[0]);
        ASSERT_EQ(points.size(), 3u);
        // Centred 4 units below the frame top + 0.38 H; base and tip as the row places them.
        EXPECT_NEAR(points[1].second, frame.top + 0.38f * h + U(4), 0.01);
        if (c.arrow == Arrow::Right) {
            EXPECT_EQ(arrows[0].color, ModeColorBrightGreen());
            EXPECT_NEAR(points[0].first, frame.right - U(4.7f), 0.01);
            EXPECT_NEAR(points[1].first, frame.right - U(1.5f), 0.01);
        } else {
            EXPECT_EQ(arrows[0].color, ModeColorAlert());
            EXPECT_NEAR(points[0].first, m + U(4.7f), 0.01);
            EXPECT_NEAR(points[1].first, m + U(1.5f), 0.01);
        }
    }
}

TEST(SailBlockTest, CourseRowAndTheSecondRowDrawnBelowTheSeparator)
{
    BlockBench bench;
    OwnShipScript script;
    script.fixAge = 1;
    script.sourceNibble = 2;
    script.cog = 36000;
    script.sog = 52576;
    TestSupport::ScriptOwnShip(script);
    auto* block = bench.Add(new UI::BkSail);
    const auto records = bench.Paint();
    for (const wchar_t* text : {L"COG", L"SOG", L"---", L"102.2", L"kn"}) {
        EXPECT_NE(FindText(records, text), nullptr) << text;
    }
    // The course not available reads "---" without its "°" (nor has the GPS a heading).
    EXPECT_EQ(FindText(records, L"°"), nullptr);
    // Each row draws in its own pack's coordinates, the second placed right below the first.
    const RectF first = block->HeadingRow()->pack.rootGroup.frame;
    const RectF second = block->CourseRow()->pack.rootGroup.frame;
    EXPECT_FLOAT_EQ(block->CourseRow()->pack.originY - block->HeadingRow()->pack.originY, first.Height());
    std::vector<CanvasRecord> backgrounds;
    for (const CanvasRecord& rect : RecordsOf(records, CanvasOp::Rect)) {
        if (rect.color == kBlockBackground) {
            backgrounds.push_back(rect);
        }
    }
    ASSERT_EQ(backgrounds.size(), 2u);
    // No bottom gap for the rows; the second starts 0.2 units below its frame top, the first at its top.
    EXPECT_FLOAT_EQ(backgrounds[0].coords[1], first.top);
    EXPECT_FLOAT_EQ(backgrounds[0].coords[3], first.bottom);
    EXPECT_FLOAT_EQ(backgrounds[1].coords[1], second.top + U(0.2f));
    EXPECT_FLOAT_EQ(backgrounds[1].coords[3], second.bottom);
    // Each row is 18 units high.
    EXPECT_FLOAT_EQ(first.Height(), U(18));
}

// With no position source the own record holds zeros: the block shows no value for any of them, not a ship on
// north at rest.
TEST(SailBlockTest, WithoutAPositionSourceNoReadingIsShownAsZero)
{
    BlockBench bench;
    TestSupport::ScriptNoSourceScene();
    auto* block = bench.Add(new UI::BkSail);
    const auto records = bench.Paint();
    EXPECT_EQ(block->HeadingRow()->leftValue, "---");
    EXPECT_EQ(block->HeadingRow()->rightValue, "-.-");
    EXPECT_EQ(block->CourseRow()->leftValue, "---");
    EXPECT_EQ(block->CourseRow()->rightValue, "---");
    const std::vector<std::wstring> texts = TestSupport::TextsOf(records);
    for (const wchar_t* zero : {L"00.0", L"0.0"}) {
        EXPECT_EQ(std::count(texts.begin(), texts.end(), zero), 0) << std::wstring(zero).size();
    }
    EXPECT_EQ(std::count(texts.begin(), texts.end(), L"---"), 3);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), L"-.-"), 1);
    // Nor a unit beside any of them.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), L"°"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), L"kn"), 0);
    // No turning arrow.
    EXPECT_TRUE(RecordsOf(records, CanvasOp::Path).empty());

    // Course and speed of a record with readings, for comparison.
    UI::BkParallel row;
    UI::UpdateCourseRow(row, {2, 0, 0, 0, 0, 0, 0, 2});
    EXPECT_EQ(row.leftValue, "00.0");
    EXPECT_EQ(row.rightValue, "0.0");
    UI::UpdateCourseRow(row, {-1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(row.leftValue, "---");
    EXPECT_EQ(row.rightValue, "---");
}

// An own ship known from GPS sentences alone: RMC gives position, course and speed (a VTG of the same moment may give
// what the RMC left empty), and no sentence gives a heading or a rate of turn. The record's fields hold the 0 of its
// reset, which is neither; an own AIS report gives both.
TEST(SailBlockTest, AGpsOnlyOwnShipShowsCourseAndSpeedButNoHeading)
{
    struct Case {
        std::vector<std::string> sentences;
        std::wstring label;
        std::wstring heading;
        std::wstring course;
        std::wstring speed;
        std::string rateOfTurn;
    };
    const Case cases[] = {
        {{TestSupport::Rmc(31.0, 122.0)}, L"HDG(GPS)", L"---", L"90.0", L"10.0", "-.-"},
        {{TestSupport::Rmc(31.0, 122.0), TestSupport::Gga(31.0, 122.0, 8)},
         L"HDG(GPS)",
         L"---",
         L"90.0",
         L"10.0",
         "-.-"},
        // A GPS whose speed fields are empty has no speed: "---", never 0.0 kn.
        {{TestSupport::Rmc(31.0, 122.0, 'A', "", "090.0"), TestSupport::Vtg("090.0", "")},
         L"HDG(GPS)",
         L"---",
         L"90.0",
         L"---",
         "-.-"},
        // A VTG with an empty course after an RMC with one: the RMC's course stands.
        {{TestSupport::Rmc(31.0, 122.0), TestSupport::Vtg("", "010.0")}, L"HDG(GPS)", L"---", L"90.0", L"10.0", "-.-"},
        // The own transponder's report: heading 45, course 44.0, speed 10.0 kn, no turn.
        {{TestSupport::PositionSentence(413000009, true, 31.0, 122.0, 45)},
         L"HDG(AIS)",
         L"45.0",
         L"44.0",
         L"10.0",
         "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.label + L" " + c.heading));
        BlockBench bench;
        for (const std::string& sentence : c.sentences) {
            DispatchSentence(sentence);
        }
        auto* block = bench.Add(new UI::BkSail);
        const auto records = bench.Paint();
        EXPECT_NE(FindText(records, c.label), nullptr);
        EXPECT_EQ(block->HeadingRow()->leftValue, WideToUtf8(c.heading));
        EXPECT_EQ(block->HeadingRow()->leftUnit.empty(), c.heading == L"---");
        EXPECT_EQ(block->CourseRow()->leftValue, WideToUtf8(c.course));
        EXPECT_EQ(block->CourseRow()->rightValue, WideToUtf8(c.speed));
        EXPECT_EQ(block->CourseRow()->rightUnit.empty(), c.speed == L"---");
        EXPECT_EQ(block->HeadingRow()->rightValue, c.rateOfTurn);
        EXPECT_NE(FindText(records, c.heading), nullptr);
        EXPECT_EQ(FindText(records, L"00.0"), nullptr);
    }
}

// A value the block has not got reads "---" without its unit, however the values before it read: the rows are kept
// from paint to paint, so one row of each kind goes through the states in turn (status: fix age, -, -, SOG mm/s,
// COG and heading in hundredths of a degree, rate of turn, source nibble).
TEST(SailBlockTest, AMissingValueReadsWithoutItsUnitAndAValueWithIt)
{
    struct Case {
        const char* what;
        std::vector<int32_t> status;
        std::wstring heading, headingUnit, course, courseUnit, speed, speedUnit;
    };
    const Case cases[] = {
        {"start without a fix", {-1, 0, 0, 0, 0, 0, 0, 0}, L"---", L"", L"---", L"", L"---", L""},
        {"own AIS under way", {2, 0, 0, 5144, 4500, 4600, 0, 1}, L"46.0", L"°", L"45.0", L"°", L"10.0", L"kn"},
        {"handed over to GPS", {2, 0, 0, 5144, 4500, 4600, 0, 2}, L"---", L"", L"45.0", L"°", L"10.0", L"kn"},
        {"GPS without a course", {2, 0, 0, 5144, 36000, 0, 0, 2}, L"---", L"", L"---", L"", L"10.0", L"kn"},
        {"GPS without a speed", {2, 0, 0, 52577, 9000, 0, 0, 2}, L"---", L"", L"90.0", L"°", L"---", L""},
        {"own AIS again", {2, 0, 0, 0, 0, 0, 0, 1}, L"00.0", L"°", L"00.0", L"°", L"0.0", L"kn"},
        {"own AIS without a heading", {2, 0, 0, 5144, 4500, 51100, 0, 1}, L"---", L"", L"45.0", L"°", L"10.0", L"kn"},
        {"fix and source lost", {-1, 0, 0, 5144, 4500, 4600, 0, 0}, L"---", L"", L"---", L"", L"---", L""},
    };
    UI::BkParallel headingRow;
    UI::BkParallel courseRow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UI::UpdateHeadingRow(headingRow, c.status, RotSource::Ais, false);
        UI::UpdateCourseRow(courseRow, c.status);
        EXPECT_EQ(FromAnsiText(headingRow.leftValue), c.heading);
        EXPECT_EQ(FromAnsiText(headingRow.leftUnit), c.headingUnit);
        EXPECT_EQ(FromAnsiText(courseRow.leftValue), c.course);
        EXPECT_EQ(FromAnsiText(courseRow.leftUnit), c.courseUnit);
        EXPECT_EQ(FromAnsiText(courseRow.rightValue), c.speed);
        EXPECT_EQ(FromAnsiText(courseRow.rightUnit), c.speedUnit);
    }

    // On the screen: own AIS hands over to GPS, whose course is then not available; neither "---" has a unit beside
    // it, the speed keeps "kn".
    BlockBench bench;
    OwnShipScript script;
    script.fixAge = 1;
    script.sourceNibble = 1;
    script.heading = 4600;
    script.cog = 4500;
    script.sog = 5144;
    TestSupport::ScriptOwnShip(script);
    auto* block = bench.Add(new UI::BkSail);
    EXPECT_NE(FindText(bench.Paint(), L"°"), nullptr);
    script.sourceNibble = 2;
    script.cog = 36000;
    TestSupport::ScriptOwnShip(script);
    const auto records = bench.Paint();
    EXPECT_EQ(block->HeadingRow()->leftValue, "---");
    EXPECT_EQ(block->CourseRow()->leftValue, "---");
    EXPECT_EQ(FindText(records, L"°"), nullptr);
    EXPECT_NE(FindText(records, L"kn"), nullptr);
}

TEST(SailBlockTest, SignedValueRule)
{
    const std::pair<std::string, std::string> cases[] = {
        {"60.0", "60.0"}, {"-60.0", "-60.0"}, {"0.0", "0.0"}, {"-.-", "0.0"}, {"0.0000005", "0.0"}, {"-0.04", "-0.0"},
    };
    for (const auto& [value, shown] : cases) {
        double v = 0;
        EXPECT_EQ(UI::BkParallel::SignedValueText(value, v), shown) << value;
    }
}

}  // namespace
}  // namespace Velkor
