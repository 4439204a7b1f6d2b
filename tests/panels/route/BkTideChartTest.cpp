// The tide dial drawn through a recording canvas, on a fake clock with the time zone pinned to UTC+8: the scale and
// its rings (with the kept range of parts), heights beyond the full scale, the half day of points and extremes, the
// labels and their frames, and the hour hand.
#include "panels/route/BkTideChart.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "render/CanvasRecorder.h"
#include "ui/DisplayModePalette.h"

namespace UI {
namespace {

using namespace Velkor;

// Local midnight of 12 December 2026 in UTC+8.
constexpr int64_t kDialDay = 1797004800;
// The dial view: 300 × 260 px at 5 px per unit, so D = 260 − 25 and R = 117.5 around (150, 130).
constexpr float kDialWidth = 300.0f;
constexpr float kDialHeight = 260.0f;
constexpr float kDialCx = 150.0f;
constexpr float kDialCy = 130.0f;
constexpr float kDialR = 117.5f;
constexpr double kDialPi = 3.14159265358979323846;

int32_t DialAt(int hour, int minute = 0)
{
    return static_cast<int32_t>(kDialDay + hour * 3600 + minute * 60);
}

// The time zone pinned for the test; the previous one comes back afterwards.
class DialTimeZone {
public:
    DialTimeZone()
    {
        if (const char* previous = std::getenv("TZ")) {
            previous_ = previous;
        }
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    ~DialTimeZone()
    {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

class BkTideChartTest : public testing::Test {
protected:
    BkTideChartTest() { SetDisplayModePalette(0); }

    // The records of one paint of the station at the local time of day.
    std::vector<CanvasRecord> Draw(const PPU::TideStation& station, int64_t now)
    {
        clock.SetCalendarSeconds(now);
        BkTideChart chart;
        chart.frame = RectF{0, 0, kDialWidth, kDialHeight};
        chart.station = station;
        RecordingCanvas recording(static_cast<int>(kDialWidth), static_cast<int>(kDialHeight));
        recording.Canvas().BeginDraw();
        BkTideChart::DrawDial(&chart, &recording.Canvas());
        recording.Canvas().EndDraw();
        return recording.Log().Records();
    }

    DialTimeZone zone;
    FakeClock clock;
    ScopedClock scopedClock{clock};
};

// The radii of the rings: circles stroked 1 px wide in the highlight colour.
std::vector<float> RingRadii(const std::vector<CanvasRecord>& records)
{
    std::vector<float> radii;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Ellipse && record.strokeColor == ModeColorHighlight()) {
            EXPECT_FLOAT_EQ(record.lineWidth, 1.0f);
            radii.push_back((record.coords[2] - record.coords[0]) / 2);
        }
    }
    return radii;
}

// The filled tide areas.
std::vector<const CanvasRecord*> Areas(const std::vector<CanvasRecord>& records)
{
    std::vector<const CanvasRecord*> areas;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Path) {
            areas.push_back(&record);
        }
    }
    return areas;
}

std::vector<std::pair<float, float>> AreaPoints(const CanvasRecord& record)
{
    std::vector<std::pair<float, float>> points;
    for (const PathElement& element : record.path.Elements()) {
        if (element.op == PathOp::Move || element.op == PathOp::Line) {
            points.emplace_back(element.v[0], element.v[1]);
        }
    }
    return points;
}

std::vector<std::wstring> Labels(const std::vector<CanvasRecord>& records)
{
    std::vector<std::wstring> labels;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Text) {
            labels.push_back(record.text);
        }
    }
    return labels;
}

// The hour hand: the one line 5 px wide in the highlight colour.
const CanvasRecord* Hand(const std::vector<CanvasRecord>& records)
{
    const CanvasRecord* hand = nullptr;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Line && record.strokeColor == ModeColorHighlight() && record.lineWidth == 5.0f) {
            EXPECT_EQ(hand, nullptr) << "one hand";
            hand = &record;
        }
    }
    return hand;
}

// The point at a clock reading and radius, as the dial places it.
std::pair<float, float> Polar(double hours, double radius)
{
    const double angle = hours * 30.0 * kDialPi / 180.0;
    return {static_cast<float>(kDialCx + radius * std::sin(angle)),
            static_cast<float>(kDialCy - radius * std::cos(angle))};
}

PPU::TideStation Station(float maxTide, std::vector<PPU::TidePoint> points)
{
    PPU::TideStation station;
    station.station = "吴淞";
    station.max_tide = maxTide;
    station.points = std::move(points);
    return station;
}

TEST_F(BkTideChartTest, PartsOfTheScaleComeFromMaxTideAndStayBetweenOneAndFifty)
{
    struct Case {
        float maxTide;
        int parts;
    } cases[] = {
        {90.0f, 1},
        {99.9f, 1},
        {100.0f, 2},
        {250.0f, 3},
        {0.0f, 1},
        {-99.0f, 1},
        // Values that would give no positive scale or millions of rings.
        {-150.0f, 1},
        {-1e9f, 1},
        {1e9f, 50},
        {4999.0f, 50},
        {std::nanf(""), 1},
        {INFINITY, 50},
        {-INFINITY, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TideDialParts(c.maxTide), c.parts) << c.maxTide;
    }
}

// Rings at i × R / n, and a point of full-scale height on the outer circle (drawn at 3 o'clock, in the morning).
TEST_F(BkTideChartTest, RingsAndFullScaleFollowTheParts)
{
    struct Case {
        float maxTide;
        int parts;
    } cases[] = {{90.0f, 1}, {250.0f, 3}, {-150.0f, 1}, {1e9f, 50}};
    for (const Case& c : cases) {
        const auto fullScale = static_cast<float>(c.parts * 100);
        const auto records = Draw(Station(c.maxTide, {{DialAt(1), 0.0f}, {DialAt(3), fullScale}}), DialAt(2));
        const std::vector<float> radii = RingRadii(records);
        ASSERT_EQ(radii.size(), static_cast<size_t>(c.parts - 1)) << c.maxTide;
        for (size_t i = 0; i < radii.size(); ++i) {
            EXPECT_NEAR(radii[i], static_cast<float>(i + 1) * kDialR / static_cast<float>(c.parts), 0.01) << c.maxTide;
        }
        const auto areas = Areas(records);
        ASSERT_EQ(areas.size(), 1u) << c.maxTide;
        const auto points = AreaPoints(*areas[0]);
        ASSERT_EQ(points.size(), 2u);
        for (const auto& point : points) {
            EXPECT_TRUE(std::isfinite(point.first) && std::isfinite(point.second)) << c.maxTide;
        }
        EXPECT_NEAR(points[1].first, kDialCx + kDialR, 0.01) << c.maxTide;
        EXPECT_NEAR(points[1].second, kDialCy, 0.01) << c.maxTide;
    }
}

TEST_F(BkTideChartTest, HeightAboveTheFullScaleLiesOutsideTheFace)
{
    // max_tide 90: full scale 100, so a height of 150 lies at 1.5 R, at 6 o'clock.
    const auto records = Draw(Station(90.0f, {{DialAt(1), 50.0f}, {DialAt(6), 150.0f}}), DialAt(2));
    const auto areas = Areas(records);
    ASSERT_EQ(areas.size(), 1u);
    const auto points = AreaPoints(*areas[0]);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[1].first, kDialCx, 0.01);
    EXPECT_NEAR(points[1].second, kDialCy + 1.5f * kDialR, 0.01);
    EXPECT_NEAR(points[0].first, Polar(1, kDialR / 2).first, 0.01);
    EXPECT_NEAR(points[0].second, Polar(1, kDialR / 2).second, 0.01);
}

// Points and extremes of the other half are left out; so is the whole half's labelling when no point lies in it.
TEST_F(BkTideChartTest, OnlyTheCurrentHalfDayIsDrawn)
{
    PPU::TideStation station = Station(250.0f, {{DialAt(1), 100.0f},
                                                {DialAt(6), 200.0f},
                                                {DialAt(11, 59), 150.0f},
                                                {DialAt(12), 120.0f},
                                                {DialAt(18), 60.0f}});
    station.max_tide = 412.0f;
    station.max_tide_time = DialAt(6);
    station.min_tide = 35.5f;
    station.min_tide_time = DialAt(18);
    station.orgasm = 300.0f;
    station.orgasm_time = DialAt(11, 59);
    station.low_water = 40.0f;
    station.low_water_time = DialAt(12);
    const PPU::TideStation afternoonOnly = Station(250.0f, {{DialAt(13), 100.0f}, {DialAt(20), 90.0f}});
    PPU::TideStation morningExtremeOnly = afternoonOnly;
    morningExtremeOnly.max_tide_time = DialAt(5);
    morningExtremeOnly.max_tide = 412.0f;

    struct Case {
        const char* name;
        const PPU::TideStation* station;
        int64_t now;
        std::vector<double> hours;  // clock hours of the area's points, in order
        std::vector<std::wstring> labels;
    } cases[] = {
        {"morning", &station, DialAt(9, 30), {1, 6, 11 + 59 / 60.0}, {L"412", L"300"}},
        {"afternoon", &station, DialAt(21, 30), {0, 6}, {L"35.5", L"40"}},
        // Midnight starts the morning; noon the afternoon.
        {"midnight", &station, DialAt(0), {1, 6, 11 + 59 / 60.0}, {L"412", L"300"}},
        {"noon", &station, DialAt(12), {0, 6}, {L"35.5", L"40"}},
        {"no point in the half", &morningExtremeOnly, DialAt(9, 30), {}, {}},
    };
    for (const Case& c : cases) {
        const auto records = Draw(*c.station, c.now);
        EXPECT_EQ(Labels(records), c.labels) << c.name;
        const auto areas = Areas(records);
        if (c.hours.empty()) {
            EXPECT_TRUE(areas.empty()) << c.name;
            EXPECT_EQ(RingRadii(records).size(), 4u) << c.name << ": the rings are drawn all the same";
            continue;
        }
        ASSERT_EQ(areas.size(), 1u) << c.name;
        EXPECT_EQ(areas[0]->color, Color(0x46FFFFFFu));
        EXPECT_EQ(areas[0]->mode, PaintMode::Fill);
        EXPECT_EQ(areas[0]->path.Elements().back().op, PathOp::Close);
        const auto points = AreaPoints(*areas[0]);
        ASSERT_EQ(points.size(), c.hours.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i) {
            const float height = c.station->points[i + (c.hours.size() == 2 ? 3 : 0)].tide;
            // max_tide 412: five parts, the full scale is 500.
            const auto expected = Polar(c.hours[i], kDialR * height / 500.0f);
            EXPECT_NEAR(points[i].first, expected.first, 0.01) << c.name << " " << i;
            EXPECT_NEAR(points[i].second, expected.second, 0.01) << c.name << " " << i;
        }
    }
}

// An extreme of time 0 is absent, even though 1970-01-01 08:00 local lies in the morning.
TEST_F(BkTideChartTest, ExtremeWithTimeZeroIsNeverLabelled)
{
    PPU::TideStation station = Station(250.0f, {{DialAt(1), 100.0f}, {DialAt(2), 120.0f}});
    station.max_tide = 412.0f;
    station.min_tide = 35.5f;
    station.min_tide_time = DialAt(2);
    const auto records = Draw(station, DialAt(9, 30));
    EXPECT_EQ(Labels(records), std::vector<std::wstring>{L"35.5"});
}

TEST_F(BkTideChartTest, HeightTextsUseSixSignificantDigitsWithoutTrailingZeros)
{
    struct Case {
        float height;
        std::wstring text;
    } cases[] = {
        {412.0f, L"412"},     {35.5f, L"35.5"}, {0.0f, L"0"},
        {-12.25f, L"-12.25"}, {3.3f, L"3.3"},   {1234567.0f, L"1.23457e+06"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TideHeightText(c.height), c.text) << c.height;
    }
}

// The spoke runs from the centre to the extreme's point; the label's box is centred there, its frame 1 px wider on
// either side, the text white and left-aligned to the frame.
TEST_F(BkTideChartTest, ExtremeGetsASpokeAndAFramedLabel)
{
    PPU::TideStation station = Station(250.0f, {{DialAt(1), 100.0f}, {DialAt(3), 200.0f}});
    station.max_tide = 412.0f;
    station.max_tide_time = DialAt(3);
    const auto records = Draw(station, DialAt(9, 30));
    // max_tide 412 gives five parts: the full scale is 500.
    const auto point = Polar(3, kDialR * 412.0f / 500.0f);
    const CanvasRecord* spoke = nullptr;
    const CanvasRecord* frame = nullptr;
    const CanvasRecord* text = nullptr;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Line && record.strokeColor == ModeColorHighlight() && record.lineWidth == 1.0f) {
            spoke = &record;
        } else if (record.op == CanvasOp::Rect && record.mode == PaintMode::Stroke) {
            frame = &record;
        } else if (record.op == CanvasOp::Text) {
            text = &record;
        }
    }
    ASSERT_NE(spoke, nullptr);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(spoke->coords[0], kDialCx, 0.01);
    EXPECT_NEAR(spoke->coords[1], kDialCy, 0.01);
    EXPECT_NEAR(spoke->coords[2], point.first, 0.01);
    EXPECT_NEAR(spoke->coords[3], point.second, 0.01);
    EXPECT_EQ(frame->strokeColor, ModeColorHighlight());
    EXPECT_FLOAT_EQ(frame->lineWidth, 1.0f);
    EXPECT_NEAR((frame->coords[0] + frame->coords[2]) / 2, point.first, 0.01);
    EXPECT_NEAR((frame->coords[1] + frame->coords[3]) / 2, point.second, 0.01);
    EXPECT_GT(frame->coords[2] - frame->coords[0], 2.0f);
    EXPECT_EQ(text->text, L"412");
    EXPECT_EQ(text->color, ModeColorText());
    EXPECT_EQ(text->fontFamily, L"Consolas");
    EXPECT_FLOAT_EQ(text->fontSize, 15.0f);
}

// The hand points at (h12 × 3600 + minute × 60) / 43200 × 360° clockwise from 12, R − 2 units long, with square caps;
// a clock that cannot be read gives hour 0, and the afternoon.
TEST_F(BkTideChartTest, HourHandFollowsTheLocalTime)
{
    struct Case {
        int64_t now;
        double degrees;
    } cases[] = {
        {DialAt(9, 30), 285.0},
        {DialAt(21, 30), 285.0},
        {DialAt(3), 90.0},
        {DialAt(12), 0.0},
        {DialAt(18, 45), 202.5},
        // Beyond what the local time conversion can give.
        {int64_t{1} << 62, 0.0},
    };
    for (const Case& c : cases) {
        const auto records = Draw(Station(90.0f, {}), c.now);
        const CanvasRecord* hand = Hand(records);
        ASSERT_NE(hand, nullptr) << c.degrees;
        EXPECT_EQ(hand->lineCap, LineCap::Square);
        const auto end = Polar(c.degrees / 30.0, kDialR - 10.0f);
        EXPECT_NEAR(hand->coords[0], kDialCx, 0.01);
        EXPECT_NEAR(hand->coords[1], kDialCy, 0.01);
        EXPECT_NEAR(hand->coords[2], end.first, 0.01) << c.degrees;
        EXPECT_NEAR(hand->coords[3], end.second, 0.01) << c.degrees;
    }
    // Without a readable clock the afternoon's points are the ones drawn.
    const auto records =
        Draw(Station(90.0f, {{DialAt(1), 50.0f}, {DialAt(13), 50.0f}, {DialAt(14), 60.0f}}), int64_t{1} << 62);
    const auto areas = Areas(records);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(AreaPoints(*areas[0]).size(), 2u);
}

// The face alone without points: panel fill, twelve ticks (thick at 3, 6, 9 and 12), the circle and the centre dot,
// the hand; no ring, area or label, whatever max_tide says.
TEST_F(BkTideChartTest, WithoutPointsOnlyTheFaceAndTheHandShow)
{
    PPU::TideStation station = Station(250.0f, {});
    station.max_tide_time = DialAt(3);
    const auto records = Draw(station, DialAt(9, 30));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].op, CanvasOp::Rect);
    EXPECT_EQ(records[0].color, ModeColorPanel());
    std::vector<float> tickWidths;
    int circles = 0;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Line && record.strokeColor == ModeColorText()) {
            tickWidths.push_back(record.lineWidth);
            const float inner = std::hypot(record.coords[0] - kDialCx, record.coords[1] - kDialCy);
            const float outer = std::hypot(record.coords[2] - kDialCx, record.coords[3] - kDialCy);
            EXPECT_NEAR(inner, (235.0f - 17.5f) / 2, 0.01);
            EXPECT_NEAR(outer, kDialR, 0.01);
        } else if (record.op == CanvasOp::Ellipse && record.strokeColor == ModeColorLabel()) {
            ++circles;
        }
    }
    EXPECT_EQ(tickWidths, (std::vector<float>{7.5f, 2.5f, 2.5f, 7.5f, 2.5f, 2.5f, 7.5f, 2.5f, 2.5f, 7.5f, 2.5f, 2.5f}));
    EXPECT_EQ(circles, 2);
    EXPECT_NE(Hand(records), nullptr);
    EXPECT_TRUE(RingRadii(records).empty());
    EXPECT_TRUE(Areas(records).empty());
    EXPECT_TRUE(Labels(records).empty());
}

TEST_F(BkTideChartTest, EmptyFrameDrawsNothing)
{
    for (const RectF frame : {RectF{0, 0, 0, 100}, RectF{0, 0, 100, 0}, RectF{10, 10, 5, 50}}) {
        BkTideChart chart;
        chart.frame = frame;
        chart.station = Station(250.0f, {{DialAt(1), 100.0f}});
        RecordingCanvas recording(100, 100);
        recording.Canvas().BeginDraw();
        BkTideChart::DrawDial(&chart, &recording.Canvas());
        recording.Canvas().EndDraw();
        EXPECT_TRUE(recording.Log().Records().empty());
    }
}

}  // namespace
}  // namespace UI
