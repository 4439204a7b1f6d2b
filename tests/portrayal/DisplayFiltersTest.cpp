#include "portrayal/DisplayFilters.h"

#include <ctime>
#include <memory>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/PassGlobals.h"
#include "tests/portrayal/PortrayalFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// Seconds of a UTC date at noon.
int64_t Noon(int year, int month, int day)
{
    std::tm calendar{};
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = 12;
    return static_cast<int64_t>(timegm(&calendar));
}

using DisplayFiltersTest = PortrayalTest;

TEST_F(DisplayFiltersTest, ScaleMinimumCategoryAndViewingGroup)
{
    PortrayalSettings& settings = CurrentPortrayalSettings();
    settings.ViewingGroupMap = {{31010, false}, {31011, true}};
    const struct {
        uint8_t setting;
        uint8_t category;
        int32_t scaleMinimum;
        double scale;
        int32_t viewingGroup;
        bool visible;
    } cases[] = {
        // SCAMIN: a tolerance of 1 on the denominator; 0 never hides, below 0 always hides.
        {2, 1, 20000, 20000.0, 0, true},
        {2, 1, 20000, 20001.0, 0, true},
        {2, 1, 20000, 20001.5, 0, false},
        {2, 1, 20000, 22000.0, 0, false},
        {2, 1, 20000, 100.0, 0, true},
        {2, 1, 0, 1e9, 0, true},
        {2, 1, -1, 100.0, 0, false},
        // Display categories.
        {2, 4, 0, 1.0, 0, true},
        {2, 2, 0, 1.0, 0, true},
        {2, 3, 0, 1.0, 0, false},
        {2, 0, 0, 1.0, 0, false},
        {2, 5, 0, 1.0, 0, false},
        {1, 1, 0, 1.0, 0, true},
        {1, 2, 0, 1.0, 0, false},
        {0, 5, 0, 1.0, 0, true},
        {3, 3, 0, 1.0, 0, true},
        // Viewing groups: hidden only when held with false.
        {2, 1, 0, 1.0, 31010, false},
        {2, 1, 0, 1.0, 31011, true},
        {2, 1, 0, 1.0, 26000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "setting " << int{c.setting} << " category " << int{c.category} << " scamin " << c.scaleMinimum
                     << " at " << c.scale << " group " << c.viewingGroup);
        settings.DisplayCategory = c.setting;
        CurrentScaleDenominator() = c.scale;
        EXPECT_EQ(IsInstructionVisible(c.category, c.scaleMinimum, c.viewingGroup), c.visible);
    }

    ZNCFile::FeatureGroup group;
    group.scale = 20000;
    PortrayalRecord record;
    record.displayCategory = 2;
    record.viewingGroup = 31010;
    settings.DisplayCategory = 2;
    CurrentScaleDenominator() = 15000.0;
    EXPECT_FALSE(IsFeatureGroupVisible(group, record));
    record.viewingGroup = 31011;
    EXPECT_TRUE(IsFeatureGroupVisible(group, record));
    CurrentScaleDenominator() = 25000.0;
    EXPECT_FALSE(IsFeatureGroupVisible(group, record));
}

TEST_F(DisplayFiltersTest, ATextGroupIsShownOnlyWhenHeldWithTrue)
{
    PortrayalSettings& settings = CurrentPortrayalSettings();
    settings.TextGroupMap = {{21, true}, {23, false}};
    EXPECT_TRUE(IsTextGroupShown(21));
    EXPECT_FALSE(IsTextGroupShown(23));
    EXPECT_FALSE(IsTextGroupShown(11));
}

TEST(ParseS57DateTest, FullYearlessAndMonthOnlyDates)
{
    const struct {
        const char* text;
        bool parsed;
        int32_t year, month, day;
    } cases[] = {
        {"20200615", true, 2020, 6, 15},
        {"--0615", true, 0, 6, 15},
        {"--06", true, 0, 6, 0},
        {"2020-06-15", false, 0, 0, 0},
        {"2019", false, 0, 0, 0},
        {"190615", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"2020ab15", true, 2020, 0, 15},
        {"  20 1 1", true, 20, 1, 1},
        {"--+6", true, 0, 6, 0},
        {"-----6", true, 0, 0, -6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        S57Date date{9, 9, 9};
        EXPECT_EQ(ParseS57Date(c.text, date), c.parsed);
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(date.month, c.month);
        EXPECT_EQ(date.day, c.day);
    }
}

// One point feature per case, carrying the date attributes given ("" leaves one out).
struct DateCase {
    const char* datsta;
    const char* datend;
    const char* persta;
    const char* perend;
    int month;
    int day;
    bool hidden;
};

ZncCell DatedPoints(const std::vector<DateCase>& cases)
{
    ZncCell cell;
    ZncGroup group;
    group.objectClass = Fixture::kLIGHTS;
    group.geometry = 1;
    for (const DateCase& c : cases) {
        ZncFeature feature;
        feature.entryFlags = 0x10;
        for (const auto& [code, value] :
             {std::pair{Fixture::kDATSTA, c.datsta}, std::pair{Fixture::kDATEND, c.datend},
              std::pair{Fixture::kPERSTA, c.persta}, std::pair{Fixture::kPEREND, c.perend}}) {
            if (*value != '\0') {
                feature.attributes.push_back({code, value});
            }
        }
        group.features.push_back(feature);
    }
    cell.groups.push_back(group);
    return cell;
}

TEST_F(DisplayFiltersTest, ValidityDatesAndPeriodsOnTheDisplayDate)
{
    const std::vector<DateCase> cases = {
        {"20200616", "", "", "", 6, 15, true},
        {"20200615", "", "", "", 6, 15, false},
        {"", "20200615", "", "", 6, 15, false},
        {"", "20200614", "", "", 6, 15, true},
        {"20210101", "", "", "", 6, 15, true},
        {"20190701", "", "", "", 6, 15, false},
        {"", "20190701", "", "", 6, 15, true},
        {"", "20211231", "", "", 6, 15, false},
        {"2019", "", "", "", 6, 15, false},  // four characters without the two minus signs: passed over
        {"--0616", "", "", "", 6, 15, true},
        {"--06", "--06", "", "", 6, 15, false},
        {"", "", "--0701", "--0930", 6, 15, true},
        {"", "", "--0701", "--0930", 7, 1, false},
        {"", "", "--0701", "--0930", 9, 30, false},
        {"", "", "--0701", "--0930", 10, 1, true},
        // A yearly period over the year's end: shown from November to March.
        {"", "", "--1101", "--0331", 1, 15, false},
        {"", "", "--1101", "--0331", 12, 24, false},
        {"", "", "--1101", "--0331", 11, 1, false},
        {"", "", "--1101", "--0331", 3, 31, false},
        {"", "", "--1101", "--0331", 4, 1, true},
        {"", "", "--1101", "--0331", 6, 15, true},
        {"", "", "--11", "--02", 2, 28, false},
        {"", "", "--11", "--02", 10, 31, true},
        // Only a start, or only an end, of a period.
        {"", "", "--0701", "", 6, 15, true},
        {"", "", "", "--0531", 6, 15, true},
        {"", "", "", "--0531", 5, 31, false},
        // Dated periods keep their years.
        {"", "", "20200101", "20201231", 6, 15, false},
        {"", "", "20210101", "20211231", 6, 15, true},
    };
    TestCell cell(DatedPoints(cases));
    for (size_t i = 0; i < cases.size(); ++i) {
        const DateCase& c = cases[i];
        SCOPED_TRACE(::testing::Message() << i << ": " << c.datsta << " " << c.datend << " " << c.persta << " "
                                          << c.perend << " on " << c.month << "/" << c.day);
        CurrentPortrayalSettings().DisplayDate = Noon(2020, c.month, c.day);
        uint8_t loaded = 0;
        EXPECT_EQ(IsFeatureOutOfDate(cell.File(), cell.Feature(0, i).recordOffset, cell.State().currentFeature, loaded),
                  c.hidden);
        EXPECT_EQ(loaded, 1);
    }
}

TEST_F(DisplayFiltersTest, TheDateFilterReadsTheRecordOnceAndHidesAnUnreadableOne)
{
    TestCell cell(DatedPoints({{"20200616", "", "", "", 0, 0, true}, {"20200101", "", "", "", 0, 0, false}}));
    CurrentPortrayalSettings().DisplayDate = Noon(2020, 6, 15);
    CurrentFeature& feature = cell.State().currentFeature;
    const int32_t hidden = cell.Feature(0, 0).recordOffset;
    const int32_t shown = cell.Feature(0, 1).recordOffset;

    // With the loaded flag set the record already in the feature is used.
    uint8_t loaded = 0;
    EXPECT_TRUE(IsFeatureOutOfDate(cell.File(), hidden, feature, loaded));
    loaded = 1;
    EXPECT_TRUE(IsFeatureOutOfDate(cell.File(), shown, feature, loaded));
    loaded = 0;
    EXPECT_FALSE(IsFeatureOutOfDate(cell.File(), shown, feature, loaded));
    // A record that cannot be read hides the feature.
    loaded = 0;
    EXPECT_TRUE(IsFeatureOutOfDate(cell.File(), static_cast<int32_t>(cell.File().FileSize()) + 100, feature, loaded));
    EXPECT_EQ(loaded, 0);

    // The filter applies only to features flagged with dates, and not at all when every date is shown.
    loaded = 0;
    EXPECT_TRUE(FailsDateFilter(0x10, cell.File(), hidden, feature, loaded));
    loaded = 0;
    EXPECT_FALSE(FailsDateFilter(0x0F, cell.File(), hidden, feature, loaded));
    EXPECT_EQ(loaded, 0);
    CurrentPortrayalSettings().ShowAllDates = true;
    EXPECT_FALSE(FailsDateFilter(0x10, cell.File(), hidden, feature, loaded));
    EXPECT_EQ(loaded, 0);
}

TEST_F(DisplayFiltersTest, ANegativeDisplayDateMeansTheClocksDay)
{
    TestCell cell(DatedPoints({{"", "", "--0701", "--0930", 0, 0, false}}));
    FakeClock clock;
    ScopedClock installed(clock);
    CurrentPortrayalSettings().DisplayDate = -1;
    const struct {
        int64_t now;
        bool hidden;
    } cases[] = {{Noon(2023, 8, 1), false}, {Noon(2023, 6, 30), true}, {Noon(1999, 7, 1), false}};
    for (const auto& c : cases) {
        clock.SetCalendarSeconds(c.now);
        uint8_t loaded = 0;
        EXPECT_EQ(IsFeatureOutOfDate(cell.File(), cell.Feature(0, 0).recordOffset, cell.State().currentFeature, loaded),
                  c.hidden)
            << c.now;
    }
}

TEST_F(DisplayFiltersTest, WithoutADictionaryNothingIsOutOfDate)
{
    TestCell cell(DatedPoints({{"20200616", "", "", "", 0, 0, true}}));
    CurrentPortrayalSettings().DisplayDate = Noon(2020, 6, 15);
    FreePresentationLibraryGlobals();
    uint8_t loaded = 0;
    EXPECT_FALSE(IsFeatureOutOfDate(cell.File(), cell.Feature(0, 0).recordOffset, cell.State().currentFeature, loaded));
    EXPECT_FALSE(IsOutOfDateOn(cell.State().currentFeature, 2020, 6, 15));
}

// The cell's handle on a list of positions (a pointer, or a shared list).
template <typename Handle>
Handle PositionHandle(const std::vector<IntPoint>& positions)
{
    if constexpr (std::is_pointer_v<Handle>) {
        return &positions;
    } else {
        return Handle(std::make_shared<const std::vector<IntPoint>>(positions));
    }
}

TEST(SuppressedFeaturesTest, ContainsByGeometryAndSoundingsNearAListedPosition)
{
    SuppressedFeatures suppressed;
    suppressed.points = {100};
    suppressed.lines = {200};
    suppressed.areas = {300};
    const std::vector<IntPoint> positions = {{1000, 1000}, {-5000, 20}};
    suppressed.pointLists[400] = PositionHandle<decltype(suppressed.pointLists)::mapped_type>(positions);
    const struct {
        uint8_t geometry;
        int32_t offset;
        bool hidden;
    } contains[] = {{1, 100, true},  {2, 100, false}, {2, 200, true}, {3, 300, true},
                    {3, 200, false}, {4, 100, false}, {0, 300, false}};
    for (const auto& c : contains) {
        EXPECT_EQ(suppressed.Contains(c.geometry, c.offset), c.hidden) << int{c.geometry} << " " << c.offset;
    }
    const struct {
        int32_t key;
        IntPoint point;
        bool near;
    } near[] = {{400, {1100, 900}, true}, {400, {1101, 1000}, false}, {400, {1000, 1100}, true},
                {400, {900, 899}, false}, {400, {-4900, -80}, true},  {401, {1000, 1000}, false},
                {400, {1000, 1000}, true}};
    for (const auto& c : near) {
        EXPECT_EQ(suppressed.NearPoint(c.key, c.point), c.near) << c.key << " " << c.point.x << "," << c.point.y;
    }
}

}  // namespace
}  // namespace Velkor
