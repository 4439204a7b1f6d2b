// The cursor block: the texts of a measure point (distance units, the time to go reduced by its age), the pointer's
// own position without a fix, and the rows in their order.
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/ValueText.h"
#include "panels/main/BkCursor.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/traffic/TrafficLinkFakes.h"
#include "tests/traffic/TrafficState.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::BlockBench;
using TestSupport::FindText;
using TestSupport::OwnShipScript;
using TestSupport::U;

constexpr int64_t kNow = TestSupport::kBenchNow;

// A 400 × 900 px view centred on 122 E 31 N at 1:50,000.
ViewTransform View()
{
    ViewTransform view;
    view.width = 400;
    view.height = 900;
    view.snapToWorldWidth = false;
    view.scale = 1000.0 / PixelSizeMm() / 50000.0;
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.0, 31.0, x, y);
    view.SetCenter(x, y);
    return view;
}

TEST(CursorBlockTest, MeasurePointTexts)
{
    struct Case {
        double range;
        int32_t timeToGo;
        int64_t age;
        std::wstring distance;
        std::wstring time;
    } cases[] = {
        {500.0, 100, 10, L"500 m", L"1min30s"},
        {926.0, 100, 0, L"0.50 nm", L"1min40s"},
        {200000.0, 5, 10, L">100 nm", L"0s"},
        {925.9, 0, 0, L"925 m", L"0s"},
        // A missing time to go is not adjusted.
        {100.0, kMissingValue, 10, L"100 m", L"-.-"},
    };
    for (const Case& c : cases) {
        RangeBearingResult result;
        result.range = c.range;
        result.course = 45.25;
        result.timeToGo = c.timeToGo;
        result.fixTime = kNow - c.age;
        result.latitude = 31.5;
        result.longitude = 121.25;
        const UI::CursorTexts texts = UI::MeasurePointTexts(result, kNow);
        EXPECT_EQ(texts.distance, c.distance) << c.range;
        EXPECT_EQ(texts.time, c.time) << c.timeToGo;
        EXPECT_EQ(texts.bearing, L"45.2°");
        EXPECT_EQ(texts.latitude, FromAnsiText(FormatLatitudeMicro(31500000)));
        EXPECT_EQ(texts.longitude, FromAnsiText(FormatLongitudeMicro(121250000)));
    }
    // A bearing that rounds to 360 reads 0.
    const std::pair<double, const wchar_t*> bearings[] = {{359.94, L"359.9°"}, {359.951, L"0.0°"}, {359.99, L"0.0°"}};
    for (const auto& [course, bearing] : bearings) {
        RangeBearingResult result;
        result.range = 500.0;
        result.course = course;
        result.timeToGo = 100;
        result.fixTime = kNow;
        EXPECT_EQ(UI::MeasurePointTexts(result, kNow).bearing, bearing) << course;
    }
}

// The block paints the pointer's values; rows 4 and 5 are the latitude and the longitude.
TEST(CursorBlockTest, WithAndWithoutAFixThePointerPositionShows)
{
    for (const bool withFix : {true, false}) {
        BlockBench bench;
        TestSupport::RecordingChartView chart;
        chart.view = View();
        OwnShipScript script;
        script.fixAge = withFix ? 2 : -1;
        script.sourceNibble = 2;
        TestSupport::ScriptOwnShip(script);
        auto* block = bench.Add(new UI::BkCursor);
        // The own ship stands at the view's centre; the pointer 100 px (1 km at 1:50,000 and 0.2 mm/px) east of it.
        bench.host->root.mouse.x = 300.0f;
        bench.host->root.mouse.y = 450.0f;
        const auto records = bench.Paint();

        double x = 0.0, y = 0.0, longitude = 0.0, latitude = 0.0;
        chart.view.ScreenToWorld(300, 450, x, y);
        DefaultProjection().Inverse(x, y, longitude, latitude);
        const std::wstring lat = FromAnsiText(FormatLatitudeMicro(static_cast<int32_t>(latitude * 1e6)));
        const std::wstring lon = FromAnsiText(FormatLongitudeMicro(static_cast<int32_t>(longitude * 1e6)));
        const CanvasRecord* latText = FindText(records, lat);
        const CanvasRecord* lonText = FindText(records, lon);
        ASSERT_NE(latText, nullptr) << withFix;
        ASSERT_NE(lonText, nullptr) << withFix;
        const CanvasRecord* latLabel = FindText(records, L"纬度");
        const CanvasRecord* lonLabel = FindText(records, L"经度");
        ASSERT_NE(latLabel, nullptr);
        ASSERT_NE(lonLabel, nullptr);
        EXPECT_NE(FindText(records, L"光标"), nullptr);

        const RectF f = block->pack.rootGroup.frame;
        const float rowHeight = (f.bottom - kBlockBottomGap - f.top) / 6;
        // Values start 14 units from the left edge; the fourth row holds the latitude, the fifth the longitude.
        EXPECT_NEAR(latText->coords[0], f.left + U(14), 1.0);
        EXPECT_GT(latText->coords[1], f.top + 4 * rowHeight - 1);
        EXPECT_LT(latText->coords[1], f.top + 5 * rowHeight);
        EXPECT_GT(lonText->coords[1], f.top + 5 * rowHeight - 1);
        EXPECT_EQ(latText->color, ModeColorText());
        EXPECT_EQ(latLabel->color, ModeColorLabel());

        const auto dashes = std::count_if(records.begin(), records.end(), [](const CanvasRecord& record) {
            return record.op == CanvasOp::Text && record.text == L"-.-";
        });
        if (withFix) {
            EXPECT_EQ(dashes, 1) << "only the time to go of a ship that does not move";
            EXPECT_NE(FindText(records, L"90.0°"), nullptr);
            // 1000 Mercator metres at 31 N: 1000 cos 31° = 857.2 m over the ground.
            EXPECT_NE(FindText(records, L"857 m"), nullptr);
        } else {
            EXPECT_EQ(dashes, 3) << "bearing, distance and time";
        }
    }
}

// The time to go is made along the course over ground: an own ship under way whose course is not available (AIS
// 360) has none, while the bearing and distance to the point still show. Every course up to 359.99 is one.
TEST(CursorBlockTest, WithoutACourseOverGroundThereIsNoTimeToGo)
{
    struct Case {
        uint16_t cog;
        bool timeShown;
    } cases[] = {{0, true}, {35990, true}, {35991, true}, {35997, true}, {35999, true}, {36000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cog);
        BlockBench bench;
        TestSupport::RecordingChartView chart;
        chart.view = View();
        OwnShipScript script;
        script.fixAge = 2;
        script.sourceNibble = 1;
        script.sourceMode = SourceMode::OwnAis;
        script.sog = 5144;
        script.cog = c.cog;
        script.heading = 0;
        TestSupport::ScriptOwnShip(script);
        // The pointer 100 px north of the own ship at the view's centre, dead ahead.
        const UI::CursorTexts texts = UI::CursorTextsAt(200, 350);
        EXPECT_EQ(texts.bearing, L"0.0°");
        EXPECT_NE(texts.distance, L"-.-");
        if (c.timeShown) {
            EXPECT_NE(texts.time, L"-.-");
        } else {
            EXPECT_EQ(texts.time, L"-.-");
        }
    }
}

TEST(CursorBlockTest, WithoutAChartViewNothingIsKnown)
{
    BlockBench bench;
    OwnShipScript script;
    TestSupport::ScriptOwnShip(script);
    // A measure point an earlier paint set for another point is not this point's.
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.referencePoint.valid = 1;
        own.referencePoint.result.fixTime = kNow;
        own.referencePoint.result.range = 500.0;
        own.referencePoint.result.course = 45.0;
        own.referencePoint.result.latitude = 31.0;
        own.referencePoint.result.longitude = 122.0;
    }
    const UI::CursorTexts texts = UI::CursorTextsAt(10, 10);
    for (const std::wstring* text : {&texts.bearing, &texts.distance, &texts.time, &texts.latitude, &texts.longitude}) {
        EXPECT_EQ(*text, L"-.-");
    }
}

}  // namespace
}  // namespace Velkor
