// The target card: its value texts, what a refresh makes of the target table and the own ship, its request on a
// real CPA layer through the card's life, the pages and arrows on a fake clock, the centring retry, and scripted
// mouse input through the window host.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ShellState.h"
#include "panels/main/CardValueText.h"
#include "panels/main/ImageGroup.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/ItemGroup.h"
#include "panels/main/ItemView.h"
#include "tests/panels/main/TargetCardBench.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::CardBench;
using TestSupport::CardCpaRows;
using TestSupport::CardCpaRowsOf;
using TestSupport::CardTargetScript;
using TestSupport::ScriptCardOwnShip;
using TestSupport::ScriptCardTarget;
using UI::CardRowTexts;
using UI::CardValue;
namespace CardId = UI::CardViewId;

constexpr uint32_t kCardTarget = 413000001;
constexpr uint32_t kCardSecondTarget = 413000002;
constexpr uint16_t kCardTenKnots = 5144;
constexpr double kCardInfinity = std::numeric_limits<double>::infinity();

TEST(TargetCardTextTest, DistancesByTheirRanges)
{
    struct Case {
        double metres;
        CardValue expected;
    };
    const Case cases[] = {
        {0.0, {L"0", L"m"}},
        {926.0, {L"926", L"m"}},
        {-926.0, {L"-926", L"m"}},
        {927.0, {L"0.50", L"nm"}},
        {185200.0, {L"100.00", L"nm"}},
        {185201.0, {L">100", L"nm"}},
        {-185201.0, {L"<-100", L"nm"}},
        // The card's mark of a distance it does not have.
        {-1.0, {L"-.-", L""}},
        {-1.5, {L"-2", L"m"}},
        {std::nan(""), {L"-.-", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metres);
        EXPECT_EQ(UI::FormatCardDistance(c.metres), c.expected);
    }
}

TEST(TargetCardTextTest, TimesByTheirRangesWithoutSign)
{
    struct Case {
        double seconds;
        CardValue expected;
    };
    const Case cases[] = {
        {59.0, {L"59", L"s"}},       {59.9, {L"59", L"s"}},          {60.0, {L"1.0", L"min"}},
        {3599.0, {L"60.0", L"min"}}, {3600.0, {L"1.0", L"h"}},       {5400.0, {L"1.5", L"h"}},
        {32399.0, {L"9.0", L"h"}},   {32400.0, {L">9", L"h"}},       {-1.0, {L"---", L""}},
        {-1.7, {L"---", L""}},       {-90.0, {L"1.5", L"min"}},      {1e12, {L">9", L"h"}},
        {-1e12, {L">9", L"h"}},      {kCardInfinity, {L">9", L"h"}}, {std::nan(""), {L"-.-", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(UI::FormatCardTime(c.seconds), c.expected);
    }
}

TEST(TargetCardTextTest, TimeToGoOnlyWhileClosing)
{
    struct Case {
        const char* name;
        double bearing;
        double ownCourse;
        double ownSpeed;
        double expected;
    };
    const Case cases[] = {
        {"ahead", 0.0, 0.0, 5.0, 200.0},
        {"sixty degrees off", 60.0, 0.0, 5.0, 400.0},
        {"astern", 180.0, 0.0, 5.0, kCardInfinity},
        {"abeam", 90.0, 0.0, 5.0, kCardInfinity},
        {"stopped", 0.0, 0.0, 0.0, kCardInfinity},
        {"beyond thirty days", 89.9999, 0.0, 5.0, kCardInfinity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double t = UI::CardTimeToGo(1000.0, c.bearing, c.ownCourse, c.ownSpeed);
        if (std::isinf(c.expected)) {
            EXPECT_TRUE(std::isinf(t)) << t;
        } else {
            EXPECT_NEAR(t, c.expected, 1e-6);
        }
    }
}

// The three texts of row 1 as the row views paint them.
struct CardRowOne {
    CardRowTexts bearing;
    CardRowTexts range;
    CardRowTexts time;

    friend bool operator==(const CardRowOne&, const CardRowOne&) = default;
};

CardRowOne CardRowOneOf(const UI::ItemView& card)
{
    return {UI::BearingRowTexts(card.bearingText), UI::RangeRowTexts(card.range),
            UI::TimeToGoRowTexts(card.range, card.timeToGo)};
}

// The fields of the record as the card shows them. A length, beam or draught of 0 is AIS's "not available" (a ship
// whose static report has not come yet): "---", on the card's fields and painted on its detail page, never "0.0".
TEST(TargetCardRefreshTest, TextsFromTheRecordsFields)
{
    CardBench bench;
    struct Dimensions {
        uint16_t length;
        uint16_t beam;
        uint16_t draught;
        std::vector<std::wstring> texts;
    };
    const Dimensions reported{1995, 322, 12340, {L"199.5", L"32.2", L"12.3"}};
    struct Case {
        const char* name;
        uint16_t cog;
        uint16_t heading;
        uint16_t sog;
        std::wstring course;
        std::wstring headingText;
        std::wstring speed;
        Dimensions dimensions;
    };
    const Case cases[] = {
        {"valid", 12360, 12000, 5144, L"123.6", L"120", L"10.0", reported},
        // What she does not send reads "---", never 0; a heading she does not send is not her course either.
        {"heading not available", 12360, 51100, 5144, L"123.6", L"---", L"10.0", reported},
        {"heading 360", 12360, 36000, 5144, L"123.6", L"---", L"10.0", reported},
        {"course not available", 36000, 12000, 5144, L"---", L"120", L"10.0", reported},
        {"course and heading not available", 36000, 51100, 5144, L"---", L"---", L"10.0", reported},
        {"speed not available", 12360, 12000, 52628, L"123.6", L"120", L"---", reported},
        {"no SOG, COG or heading", 36000, 51100, 52628, L"---", L"---", L"---", reported},
        {"highest valid speed", 12360, 12000, 52576, L"123.6", L"120", L"102.2", reported},
        {"at rest", 12360, 12000, 0, L"123.6", L"120", L"0.0", reported},
        // A heading reads 0 to 359: one that rounds to 360 reads 0.
        {"heading just short of north", 35990, 35949, 5144, L"359.9", L"359", L"10.0", reported},
        {"heading rounding to north", 35990, 35950, 5144, L"359.9", L"0", L"10.0", reported},
        {"no heading, course rounding to north", 35990, 51100, 5144, L"359.9", L"---", L"10.0", reported},
        // The highest course: 359.99 rounds to 0.0 with one decimal, never 360.0.
        {"course rounding to north", 35999, 35900, 5144, L"0.0", L"359", L"10.0", reported},
        {"no dimensions", 12360, 12000, 5144, L"123.6", L"120", L"10.0", {0, 0, 0, {L"---", L"---", L"---"}}},
        {"no draught", 12360, 12000, 5144, L"123.6", L"120", L"10.0", {1995, 322, 0, {L"199.5", L"32.2", L"---"}}},
        {"draught only", 12360, 12000, 5144, L"123.6", L"120", L"10.0", {0, 0, 12340, {L"---", L"---", L"12.3"}}},
        {"the least of each", 12360, 12000, 5144, L"123.6", L"120", L"10.0", {1, 1, 1, {L"0.1", L"0.1", L"0.0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptCardOwnShip(2, kCardTenKnots, 0);
        CardTargetScript target;
        target.cog = c.cog;
        target.heading = c.heading;
        target.sog = c.sog;
        target.length = c.dimensions.length;
        target.beam = c.dimensions.beam;
        target.draught = c.dimensions.draught;
        ScriptCardTarget(target);
        bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
        EXPECT_EQ(bench.card->courseText, c.course);
        EXPECT_EQ(bench.card->headingText, c.headingText);
        EXPECT_EQ(bench.card->speedText, c.speed);
        EXPECT_EQ((std::vector<std::wstring>{bench.card->lengthText, bench.card->beamText, bench.card->draughtText}),
                  c.dimensions.texts);
        EXPECT_EQ(bench.card->latitudeText, L"031°1.000N");
        EXPECT_EQ(bench.card->longitudeText, L"122°0.000E");
        // The detail page paints each of the three after its label.
        bench.card->page = 1;
        const std::vector<std::wstring> texts = TestSupport::TextsOf(bench.Paint());
        bench.card->page = 0;
        std::vector<std::wstring> cells;
        for (const wchar_t* label : {L" 船长", L" 船宽", L" 吃水"}) {
            const auto at = std::find(texts.begin(), texts.end(), label);
            ASSERT_NE(at, texts.end());
            ASSERT_NE(at + 1, texts.end());
            cells.push_back(*(at + 1));
        }
        EXPECT_EQ(cells, c.dimensions.texts);
    }
}

// A bearing reads 0.0° to 359.9°: one of 359.95 or more reads "0.0°" (the row and the point title), never 360.
TEST(TargetCardRefreshTest, BearingsThatRoundTo360ReadZero)
{
    struct BearingCase {
        double bearing;
        const wchar_t* text;
    };
    const BearingCase bearings[] = {{359.94, L"359.9"}, {359.953, L"0.0"}, {359.99, L"0.0"}, {0.04, L"0.0"}};
    for (const BearingCase& c : bearings) {
        SCOPED_TRACE(c.bearing);
        // Five miles off, so that the micro-degrees of her position keep the bearing within 0.001 degrees.
        double latitude = 0.0;
        double longitude = 0.0;
        ASSERT_TRUE(CurrentTrafficEllipsoid().RhumbDirect(TestSupport::kCardOwnLatitude / 1e6,
                                                          TestSupport::kCardOwnLongitude / 1e6, c.bearing, 5.0 * 1852.0,
                                                          latitude, longitude));
        const std::wstring shown = std::wstring(c.text) + L"°";
        {
            CardBench bench;
            ScriptCardOwnShip(2, kCardTenKnots, 0);
            CardTargetScript target;
            target.longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
            target.latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
            ScriptCardTarget(target);
            bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
            const std::vector<std::wstring> texts = TestSupport::TextsOf(bench.Paint());
            EXPECT_EQ(bench.card->bearingText, c.text);
            EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end());
        }
        CardBench bench;
        ScriptCardOwnShip(2, kCardTenKnots, 0);
        bench.card->ShowImageGroup(1);
        CurrentTrafficProjection().Forward(longitude, latitude, bench.card->pointX, bench.card->pointY);
        bench.Paint();
        auto* point = dynamic_cast<UI::ImageGroup*>(bench.View(CardId::kPageGroup));
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->title, shown);
    }
}

// Row one: the bearing, the range and the own ship's time to go. A value the card has not got (no own fix, a target
// not in the table, an own ship not closing her) reads "-.-" alone, with no unit beside it.
TEST(TargetCardRefreshTest, RowOneFromTheOwnShipAndTheTarget)
{
    CardBench bench;
    struct Case {
        const char* name;
        int64_t ownFixAge;
        uint16_t ownSog;
        uint16_t ownCog;
        bool targetInTable;
        int32_t targetLongitude;
        int32_t targetLatitude;
        CardRowOne expected;
    };
    const int32_t north = TestSupport::kCardOwnLatitude + 16667;
    const int32_t south = TestSupport::kCardOwnLatitude - 16667;
    const int32_t east = TestSupport::kCardOwnLongitude + 20000;
    const int32_t lon = TestSupport::kCardOwnLongitude;
    const int32_t lat = TestSupport::kCardOwnLatitude;
    const Case cases[] = {
        // One minute north is 1847.7 m, closed at 5.144 m/s in 359 s.
        {"approaching", 2, kCardTenKnots, 0, true, lon, north, {{L"0.0°", L""}, {L"1.00", L"nm"}, {L"6.0", L"min"}}},
        {"receding", 2, kCardTenKnots, 0, true, lon, south, {{L"180.0°", L""}, {L"1.00", L"nm"}, {L"-.-", L""}}},
        {"own ship stopped", 2, 0, 0, true, lon, north, {{L"0.0°", L""}, {L"1.00", L"nm"}, {L"-.-", L""}}},
        {"abeam", 2, kCardTenKnots, 0, true, east, lat, {{L"90.0°", L""}, {L"1.03", L"nm"}, {L"-.-", L""}}},
        {"own speed not available", 2, 52628, 0, true, lon, north, {{L"0.0°", L""}, {L"1.00", L"nm"}, {L"-.-", L""}}},
        {"no own fix", -1, kCardTenKnots, 0, true, lon, north, {{L"-.-", L""}, {L"-.-", L""}, {L"-.-", L""}}},
        {"not in the table", 2, kCardTenKnots, 0, false, lon, north, {{L"-.-", L""}, {L"-.-", L""}, {L"-.-", L""}}},
        // The own fix as old as the speed block still shows a speed from, and a second older: nothing is measured
        // from where the own ship was.
        {"own fix 30 s old",
         30,
         kCardTenKnots,
         0,
         true,
         lon,
         north,
         {{L"0.0°", L""}, {L"1.00", L"nm"}, {L"6.0", L"min"}}},
        {"own fix 31 s old", 31, kCardTenKnots, 0, true, lon, north, {{L"-.-", L""}, {L"-.-", L""}, {L"-.-", L""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptCardOwnShip(c.ownFixAge, c.ownSog, c.ownCog);
        if (c.targetInTable) {
            CardTargetScript target;
            target.longitude = c.targetLongitude;
            target.latitude = c.targetLatitude;
            ScriptCardTarget(target);
        }
        bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
        EXPECT_EQ(CardRowOneOf(*bench.card), c.expected);
        if (!c.targetInTable) {
            EXPECT_EQ(bench.card->dcpa, -1.0);
            EXPECT_EQ(bench.card->tcpa, -1.0);
            EXPECT_EQ(UI::RangeRowTexts(bench.card->dcpa), (CardRowTexts{L"-.-", L""}));
            EXPECT_EQ(UI::FormatCardDistance(bench.card->dcpa), (CardValue{L"-.-", L""}));
            EXPECT_EQ(UI::FormatCardDistance(bench.card->bcr), (CardValue{L"-.-", L""}));
            EXPECT_EQ(UI::CpaTimeRowTexts(bench.card->tcpa), (CardRowTexts{L"-.-", L""}));
            EXPECT_EQ(UI::CrossingTimeRowTexts(bench.card->bcr, bench.card->bct), (CardRowTexts{L"-.-", L""}));
        }
    }
}

// What the point group and the point box show.
struct CardPointTexts {
    std::wstring title;
    std::wstring distanceValue;
    std::wstring distanceUnit;
    std::wstring timeValue;
    std::wstring timeUnit;
    std::wstring latitude;
    std::wstring longitude;

    friend bool operator==(const CardPointTexts&, const CardPointTexts&) = default;
};

TEST(TargetCardRefreshTest, PointModeFromTheProjectedPoint)
{
    CardBench bench;
    bench.card->ShowImageGroup(1);
    CurrentTrafficProjection().Forward(122.0, 31.0 + 1.0 / 60.0, bench.card->pointX, bench.card->pointY);
    auto* point = dynamic_cast<UI::ImageGroup*>(bench.View(CardId::kPageGroup));
    ASSERT_NE(point, nullptr);
    struct Case {
        const char* name;
        int64_t ownFixAge;
        uint16_t ownCog;
        CardPointTexts expected;
    };
    // The position lines come from the point whether or not there is a fix.
    const Case cases[] = {
        {"no own fix", -1, 0, {L"---", L"-.-", L"", L"", L"", L"031°1.000N", L"122°0.000E"}},
        {"steering for it", 2, 0, {L"0.0°", L"1.00", L"nm", L"6.0", L"min", L"031°1.000N", L"122°0.000E"}},
        {"steering away", 2, 18000, {L"0.0°", L"1.00", L"nm", L"-.-", L"", L"031°1.000N", L"122°0.000E"}},
        {"own fix 31 s old", 31, 0, {L"---", L"-.-", L"", L"", L"", L"031°1.000N", L"122°0.000E"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptCardOwnShip(c.ownFixAge, kCardTenKnots, c.ownCog);
        bench.Paint();
        const CardPointTexts shown{
            point->title,    point->distanceValue,     point->distanceUnit,      point->timeValue,
            point->timeUnit, bench.card->latitudeText, bench.card->longitudeText};
        EXPECT_EQ(shown, c.expected);
    }
}

// A card turned from a target, or from an earlier point, to a new point shows the new point's position, with or
// without an own fix: the point box paints it and nothing of the place before.
TEST(TargetCardRefreshTest, AReusedCardShowsTheNewPointsPositionWithoutAnOwnFix)
{
    CardBench bench;
    ScriptCardOwnShip(-1, kCardTenKnots, 0);
    CardTargetScript far;
    far.longitude = 123500000;
    far.latitude = 32500000;
    ScriptCardTarget(far);
    bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
    bench.Paint();
    ASSERT_EQ(bench.card->latitudeText, L"032°30.000N");
    ASSERT_EQ(bench.card->longitudeText, L"123°30.000E");

    struct Case {
        const char* name;
        double longitude;
        double latitude;
        std::wstring latitudeText;
        std::wstring longitudeText;
        std::wstring before;
    };
    const Case cases[] = {
        {"after a target", 122.0, 31.0 + 1.0 / 60.0, L"031°1.000N", L"122°0.000E", L"032°30.000N"},
        {"after a point", 121.5, 30.5, L"030°30.000N", L"121°30.000E", L"031°1.000N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.card->ShowImageGroup(1);
        CurrentTrafficProjection().Forward(c.longitude, c.latitude, bench.card->pointX, bench.card->pointY);
        const auto texts = TestSupport::TextsOf(bench.Paint());
        EXPECT_EQ(bench.card->latitudeText, c.latitudeText);
        EXPECT_EQ(bench.card->longitudeText, c.longitudeText);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.latitudeText), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.longitudeText), texts.end());
        EXPECT_EQ(std::find(texts.begin(), texts.end(), c.before), texts.end());
        // Range and bearing still wait for a fix.
        EXPECT_EQ(bench.card->range, -1.0);
        EXPECT_EQ(bench.card->bearingText, L"-1");
    }
}

TEST(TargetCardRequestTest, FollowsTheCardThroughItsLife)
{
    CardBench bench;
    ScriptCardOwnShip(2, kCardTenKnots, 0);
    ScriptCardTarget({});
    CardTargetScript second;
    second.mmsi = kCardSecondTarget;
    ScriptCardTarget(second);
    const CpaRequest none{kCardTarget, UI::kCardCpaColour, UI::kCardCrossingColour, false, false};

    bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
    EXPECT_EQ(bench.Request(kCardTarget), none);

    bench.card->SwitchCpa(true);
    EXPECT_EQ(bench.Request(kCardTarget), (CpaRequest{kCardTarget, 0xFFFF0000, 0xFF0000D2, true, false}));
    bench.card->SwitchCrossing(true);
    EXPECT_EQ(bench.Request(kCardTarget), (CpaRequest{kCardTarget, 0xFFFF0000, 0xFF0000D2, true, true}));
    bench.card->SwitchCpa(false);
    EXPECT_EQ(bench.Request(kCardTarget), (CpaRequest{kCardTarget, 0xFFFF0000, 0xFF0000D2, false, true}));
    bench.card->SwitchCrossing(false);
    EXPECT_EQ(bench.Request(kCardTarget), std::nullopt);

    // A switch on again, then the card moves to the second target: the request goes with it, with the card's flags.
    bench.card->SwitchCpa(true);
    bench.card->ShowTarget(1, static_cast<int32_t>(kCardSecondTarget));
    EXPECT_EQ(bench.Request(kCardTarget), std::nullopt);
    EXPECT_EQ(bench.Request(kCardSecondTarget), (CpaRequest{kCardSecondTarget, 0xFFFF0000, 0xFF0000D2, true, false}));
    auto* rows = dynamic_cast<UI::ItemGroup*>(bench.View(CardId::kPageGroup));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->cpaSwitch, 1);

    // A point: the request goes and the switches are off.
    bench.card->ShowImageGroup(1);
    EXPECT_EQ(bench.Request(kCardSecondTarget), std::nullopt);
    EXPECT_EQ(bench.card->showCpa, 0);
    EXPECT_EQ(bench.card->targetMmsi, INT_MAX);
    EXPECT_NE(dynamic_cast<UI::ImageGroup*>(bench.View(CardId::kPageGroup)), nullptr);

    // Back to a target, then the card goes: its request goes and so does the pick of its target.
    bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
    EXPECT_EQ(bench.Request(kCardTarget), none);
    EXPECT_NE(dynamic_cast<UI::ItemGroup*>(bench.View(CardId::kPageGroup)), nullptr);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = kCardTarget;
    }
    bench.host->root.RemoveView(TestSupport::kCardViewId, true);
    bench.card = nullptr;
    EXPECT_EQ(bench.Request(kCardTarget), std::nullopt);
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    EXPECT_EQ(table.pickedMmsi, kNoMmsi);
}

TEST(TargetCardRequestTest, ADestroyedCardKeepsAnotherPick)
{
    CardBench bench;
    ScriptCardOwnShip(2, kCardTenKnots, 0);
    ScriptCardTarget({});
    bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = kCardSecondTarget;
    }
    bench.host->root.RemoveView(TestSupport::kCardViewId, true);
    bench.card = nullptr;
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    EXPECT_EQ(table.pickedMmsi, kCardSecondTarget);
}

// The rows show the layer's values while it holds some for the target and the own ship has a fix; otherwise the
// texts of a value the card does not have, never zeros nor the values of before.
TEST(TargetCardRequestTest, TheCardShowsTheLayersValuesOnlyWhileTheyHold)
{
    CardBench bench;
    ScriptCardOwnShip(2, kCardTenKnots, 0);
    CardTargetScript crossing;
    crossing.longitude = TestSupport::kCardOwnLongitude + 20000;
    crossing.sog = kCardTenKnots;
    crossing.cog = 27000;
    crossing.heading = 27000;
    ScriptCardTarget(crossing);
    const CardCpaRows none = TestSupport::NoCardCpaRows();

    // Never computed: no values yet, not the layer's zeros.
    bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
    EXPECT_EQ(CardCpaRowsOf(*bench.card), none);

    ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
    bench.card->Refresh(static_cast<int32_t>(kCardTarget));
    const CardCpaRows computed = CardCpaRowsOf(*bench.card);
    EXPECT_NE(computed, none);
    EXPECT_GT(bench.card->dcpa, 0.0);
    EXPECT_GT(bench.card->tcpa, 0.0);
    EXPECT_EQ(computed.dcpa.unit, L"m");
    EXPECT_EQ(computed.tcpa.unit, L"min");

    // The own fix lost: the layer computes nothing, what it holds is of the earlier fix.
    ScriptCardOwnShip(-1, kCardTenKnots, 0);
    ScriptCardTarget(crossing);
    bench.card->Refresh(static_cast<int32_t>(kCardTarget));
    EXPECT_EQ(CardCpaRowsOf(*bench.card), none);
    // The own fix older than the speed block shows a speed from: the layer goes on computing from where she was,
    // and the card shows none of it.
    ScriptCardOwnShip(31, kCardTenKnots, 0);
    ScriptCardTarget(crossing);
    ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
    bench.card->Refresh(static_cast<int32_t>(kCardTarget));
    EXPECT_EQ(CardCpaRowsOf(*bench.card), none);
    // The fix back: the range is measured from it at once, but what the layer holds was worked from where she was
    // before the gap, and reads as none until the layer has worked it from a fix after the gap.
    ScriptCardOwnShip(2, kCardTenKnots, 0);
    ScriptCardTarget(crossing);
    bench.card->Refresh(static_cast<int32_t>(kCardTarget));
    EXPECT_GT(bench.card->range, 0.0);
    EXPECT_EQ(CardCpaRowsOf(*bench.card), none);
    ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
    bench.card->Refresh(static_cast<int32_t>(kCardTarget));
    EXPECT_EQ(CardCpaRowsOf(*bench.card), computed);

    // Moved to a target the layer never computed: none of the former target's values.
    CardTargetScript second;
    second.mmsi = kCardSecondTarget;
    ScriptCardTarget(second);
    bench.card->ShowTarget(1, static_cast<int32_t>(kCardSecondTarget));
    EXPECT_EQ(CardCpaRowsOf(*bench.card), none);

    // Without a layer, likewise.
    bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
    EXPECT_EQ(CardCpaRowsOf(*bench.card), computed);
    bench.layer.reset();
    bench.card->Refresh(static_cast<int32_t>(kCardTarget));
    EXPECT_EQ(CardCpaRowsOf(*bench.card), none);

    EXPECT_EQ(UI::CpaTimeRowTexts(kCardInfinity), (CardRowTexts{L"-.-", L""}));
    // A closest point already passed is not shown as one to come.
    EXPECT_EQ(UI::CpaTimeRowTexts(-300.0), (CardRowTexts{L"---", L""}));
}

// The card's rows as painted: a target that left the table, a card without an own fix, one whose own fix is older
// than the speed block shows a speed from, and one whose own ship is under way without a course (an own GPS that
// gives a speed and an empty course) show "-.-" in all four values of the CPA and BCR rows, though the layer's last
// render, with the own ship on 000, gave values.
TEST(TargetCardRequestTest, TheCpaRowsPaintNoValueWithoutATargetOrAFix)
{
    struct Case {
        const char* name;
        bool inTable;
        int64_t ownFixAge;
        uint16_t ownCog;
    };
    const Case cases[] = {{"left the table", false, 2, 0},
                          {"no own fix", true, -1, 0},
                          {"own fix 31 s old", true, 31, 0},
                          {"own ship under way without a course", true, 2, kCogLimit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardBench bench;
        ScriptCardOwnShip(2, kCardTenKnots, 0);
        CardTargetScript crossing;
        crossing.longitude = TestSupport::kCardOwnLongitude + 20000;
        crossing.sog = kCardTenKnots;
        crossing.cog = 27000;
        ScriptCardTarget(crossing);
        bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
        ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
        ScriptCardOwnShip(c.ownFixAge, kCardTenKnots, c.ownCog);
        if (c.inTable) {
            ScriptCardTarget(crossing);
        }
        const auto records = bench.Paint();
        for (const uiViewId id : {CardId::kDcpa, CardId::kTcpa, CardId::kBcr, CardId::kBct}) {
            const RectF view = bench.View(id)->frame;
            std::vector<std::wstring> texts;
            for (const CanvasRecord& record : records) {
                if (record.op == CanvasOp::Text && record.coords[0] >= view.left - 2.0f &&
                    record.coords[0] < view.right && record.coords[1] >= view.top - 2.0f &&
                    record.coords[1] < view.bottom) {
                    texts.push_back(record.text);
                }
            }
            EXPECT_EQ(texts, std::vector<std::wstring>{L"-.-"}) << id;
        }
    }
}

// The texts a paint drew inside a view of the card's rows.
std::vector<std::wstring> TextsPaintedIn(CardBench& bench, const std::vector<CanvasRecord>& records, uiViewId id)
{
    const RectF view = bench.View(id)->frame;
    std::vector<std::wstring> texts;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Text && record.coords[0] >= view.left - 2.0f && record.coords[0] < view.right &&
            record.coords[1] >= view.top - 2.0f && record.coords[1] < view.bottom) {
            texts.push_back(record.text);
        }
    }
    return texts;
}

// A target lost at the program's clock (traffic/TargetLoss.h: her last report more than 3 minutes old above 3 knots,
// 18 minutes at 3 knots or less): her card paints "-.-" in DCPA, TCPA, BCR and BCT, though the CPA layer's last
// render gave her values, while her range and bearing from her last place stay as they were and "丢失时间" says how
// old that place is (3 min 1 s: "3.0" "min"); a ship silent 3 minutes at 10 knots, or 10 minutes at anchor, keeps her
// values. A render while she is lost leaves her none; her next report brings them back at the layer's next render.
TEST(TargetCardRequestTest, ALostTargetsCardReadsNoCpaValuesUntilHerNextReport)
{
    struct Case {
        const char* name;
        uint16_t sog;
        int64_t silence;
        bool lost;
        const wchar_t* age;  // the value "丢失时间" paints
    };
    const Case cases[] = {
        {"10 kn, silent 3 min", kCardTenKnots, 180, false, L"3.0"},
        {"10 kn, silent 3 min 1 s", kCardTenKnots, 181, true, L"3.0"},
        {"at anchor, silent 10 min", 0, 600, false, L"10.0"},
        {"at anchor, silent 18 min 1 s", 0, 1081, true, L"18.0"},
    };
    const CardCpaRows none = TestSupport::NoCardCpaRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardBench bench;
        ScriptCardOwnShip(2, kCardTenKnots, 0);
        CardTargetScript ship;
        ship.longitude = TestSupport::kCardOwnLongitude + 20000;
        ship.sog = c.sog;
        ship.cog = 27000;
        ship.heading = 27000;
        ScriptCardTarget(ship);
        bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
        ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
        bench.card->Refresh(static_cast<int32_t>(kCardTarget));
        const CardCpaRows computed = CardCpaRowsOf(*bench.card);
        ASSERT_NE(computed, none);
        const double range = bench.card->range;
        const std::wstring bearing = bench.card->bearingText;
        ASSERT_GT(range, 0.0);

        // Her last report, from the same place, that long ago.
        ship.reportAge = c.silence;
        ScriptCardTarget(ship);
        const auto records = bench.Paint();
        EXPECT_EQ(CardCpaRowsOf(*bench.card), c.lost ? none : computed);
        for (const uiViewId id : {CardId::kDcpa, CardId::kTcpa, CardId::kBcr, CardId::kBct}) {
            const std::vector<std::wstring> texts = TextsPaintedIn(bench, records, id);
            EXPECT_EQ(texts == std::vector<std::wstring>{L"-.-"}, c.lost) << id;
        }
        EXPECT_EQ(bench.card->range, range);
        EXPECT_EQ(bench.card->bearingText, bearing);
        bench.card->page = 1;
        const auto detail = TestSupport::TextsOf(bench.Paint());
        EXPECT_NE(std::find(detail.begin(), detail.end(), c.age), detail.end());
        EXPECT_NE(std::find(detail.begin(), detail.end(), L"min"), detail.end());
        bench.card->page = 0;
        if (!c.lost) {
            continue;
        }
        ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
        bench.card->Refresh(static_cast<int32_t>(kCardTarget));
        EXPECT_EQ(CardCpaRowsOf(*bench.card), none);

        // Her next report: her values at the layer's next render.
        ship.reportAge = 0;
        ScriptCardTarget(ship);
        bench.card->Refresh(static_cast<int32_t>(kCardTarget));
        EXPECT_EQ(CardCpaRowsOf(*bench.card), none);
        ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
        bench.card->Refresh(static_cast<int32_t>(kCardTarget));
        EXPECT_EQ(CardCpaRowsOf(*bench.card), computed);
    }
}

// A target that sends no motion (SOG 1023, COG 3600, heading 511): the motion page paints "---" for the three, and
// with her CPA switch on the four values of the CPA and BCR rows paint "-.-", while her range and bearing, which
// need only positions, show; once she sends her motion the layer's next render gives her values again.
TEST(TargetCardRequestTest, ATargetSendingNoMotionPaintsDashesAndNoCpaValues)
{
    CardBench bench;
    ScriptCardOwnShip(2, kCardTenKnots, 0);
    CardTargetScript silent;
    silent.longitude = TestSupport::kCardOwnLongitude + 20000;
    silent.sog = 52628;
    silent.cog = 36000;
    silent.heading = 51100;
    ScriptCardTarget(silent);
    bench.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
    bench.card->SwitchCpa(true);
    bench.card->SwitchCrossing(true);
    ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
    const std::vector<std::wstring> texts = TestSupport::TextsOf(bench.Paint());
    for (const wchar_t* label : {L"HDG", L"COG", L"SOG"}) {
        const auto at = std::find(texts.begin(), texts.end(), label);
        ASSERT_NE(at, texts.end()) << label;
        ASSERT_NE(at + 1, texts.end()) << label;
        EXPECT_EQ(*(at + 1), L"---") << label;
    }
    const CardCpaRows none = TestSupport::NoCardCpaRows();
    EXPECT_EQ(CardCpaRowsOf(*bench.card), none);
    EXPECT_EQ(UI::RangeRowTexts(bench.card->range), (CardRowTexts{L"1.43", L"nm"}));
    EXPECT_EQ(bench.card->bearingText, L"45.9");

    // Her motion comes: the next render computes her.
    silent.sog = kCardTenKnots;
    silent.cog = 27000;
    silent.heading = 27000;
    ScriptCardTarget(silent);
    ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
    bench.card->Refresh(static_cast<int32_t>(kCardTarget));
    EXPECT_NE(CardCpaRowsOf(*bench.card), none);
    EXPECT_GT(bench.card->dcpa, 0.0);
}

// The card's frame in bench pixels.
RectF CardFrameOf(CardBench& bench)
{
    return bench.View(TestSupport::kCardViewId)->frame;
}

class TargetCardPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptCardOwnShip(2, kCardTenKnots, 0);
        ScriptCardTarget({});
        bench_.card->ShowTarget(1, static_cast<int32_t>(kCardTarget));
        bench_.Paint();
        // A card centred just now: the next retry waits a second.
        UI::CardLastCentreTick() = BlockTickMilliseconds();
    }

    // A point of the box, off the arrows, and one of the rows.
    float BoxX() { return (CardFrameOf(bench_).left + CardFrameOf(bench_).right) / 2.0f; }
    float BoxY() { return CardFrameOf(bench_).top + TestSupport::U(4.0f); }
    float RowsY() { return CardFrameOf(bench_).bottom - TestSupport::U(4.0f); }
    static float MidX(const RectF& r) { return (r.left + r.right) / 2.0f; }
    static float MidY(const RectF& r) { return (r.top + r.bottom) / 2.0f; }
    uiViewState RowsState() { return bench_.View(CardId::kPageGroup)->hiddenState; }

    CardBench bench_;
};

TEST_F(TargetCardPagesTest, ArrowTapsTurnPagesWithinTheirLimits)
{
    UI::ItemView& card = *bench_.card;
    // The previous arrow's place on page 0 (no arrow drawn there): the page stays, the rows show.
    bench_.TapAt(MidX(card.previousArrow), MidY(card.previousArrow));
    EXPECT_EQ(card.page, 0);
    EXPECT_EQ(RowsState(), uiViewState::Shown);

    bench_.TapAt(MidX(card.nextArrow), MidY(card.nextArrow));
    EXPECT_EQ(card.page, 1);
    EXPECT_EQ(RowsState(), uiViewState::Hidden);

    // The next arrow on the last page: the page stays, the rows stay hidden.
    bench_.TapAt(MidX(card.nextArrow), MidY(card.nextArrow));
    EXPECT_EQ(card.page, 1);
    EXPECT_EQ(RowsState(), uiViewState::Hidden);

    bench_.TapAt(MidX(card.previousArrow), MidY(card.previousArrow));
    EXPECT_EQ(card.page, 0);
    EXPECT_EQ(RowsState(), uiViewState::Shown);
}

TEST_F(TargetCardPagesTest, ArrowsShowOverTheBoxAndGoASecondAfterTheLastMove)
{
    UI::ItemView& card = *bench_.card;
    bench_.MoveTo(BoxX(), BoxY());
    EXPECT_EQ(card.arrowState, 0);
    bench_.Wait(1000);
    EXPECT_EQ(card.arrowState, 0);
    bench_.Wait(20);
    EXPECT_EQ(card.arrowState, 3);
    EXPECT_EQ(UI::CardLastMove(), 0);

    // Over the rows: the background takes the move.
    bench_.MoveTo(BoxX(), RowsY());
    EXPECT_EQ(card.arrowState, 3);

    // On the last page the previous arrow shows, and a tap keeps them a second longer.
    card.page = 1;
    bench_.MoveTo(BoxX(), BoxY());
    EXPECT_EQ(card.arrowState, 2);
    bench_.Wait(700);
    bench_.TapAt(BoxX(), BoxY());
    bench_.Wait(500);
    EXPECT_EQ(card.arrowState, 2);
    bench_.Wait(600);
    EXPECT_EQ(card.arrowState, 3);
}

TEST_F(TargetCardPagesTest, CentringOnATargetThatLeftTheTableToastsOnALaterTick)
{
    TargetTable::Instance().Clear();
    bench_.Tap(CardId::kCentreButton);
    EXPECT_TRUE(bench_.chart.Centres().empty());
    EXPECT_TRUE(bench_.toasts.empty());
    bench_.Wait(1100);
    EXPECT_EQ(bench_.toasts, std::vector<std::string>{"定位失败"});
    EXPECT_EQ(bench_.card->centringDone, 1);
    // Tried once only.
    bench_.Wait(2100);
    EXPECT_EQ(bench_.toasts.size(), 1u);
}

TEST_F(TargetCardPagesTest, CentringOnATargetCentresTheChartTwice)
{
    MainFollowState().FollowingOwnShip = true;
    bench_.Tap(CardId::kCentreButton);
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
    EXPECT_EQ(bench_.chart.Centres().size(), 1u);
    EXPECT_EQ(bench_.card->centringDone, 0);
    bench_.Wait(1100);
    EXPECT_EQ(bench_.chart.Centres().size(), 2u);
    EXPECT_EQ(bench_.card->centringDone, 1);
    EXPECT_TRUE(bench_.toasts.empty());
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    EXPECT_EQ(table.pickedMmsi, kCardTarget);
}

TEST_F(TargetCardPagesTest, ScriptedInputReachesTheLayersRequest)
{
    UI::ItemView& card = *bench_.card;
    bench_.MoveTo(BoxX(), BoxY());
    EXPECT_EQ(card.arrowState, 0);
    bench_.Tap(CardId::kCpaSwitch);
    EXPECT_EQ(bench_.Request(kCardTarget), (CpaRequest{kCardTarget, 0xFFFF0000, 0xFF0000D2, true, false}));
    bench_.Tap(CardId::kBcrSwitch);
    EXPECT_EQ(bench_.Request(kCardTarget), (CpaRequest{kCardTarget, 0xFFFF0000, 0xFF0000D2, true, true}));
    bench_.Tap(CardId::kCpaSwitch);
    EXPECT_EQ(bench_.Request(kCardTarget), (CpaRequest{kCardTarget, 0xFFFF0000, 0xFF0000D2, false, true}));
    bench_.Tap(CardId::kBcrSwitch);
    EXPECT_EQ(bench_.Request(kCardTarget), std::nullopt);
    UI::CardLastCentreTick() = BlockTickMilliseconds();
    bench_.Tap(CardId::kCentreButton);
    EXPECT_EQ(bench_.chart.Centres().size(), 1u);
    EXPECT_EQ(card.centringDone, 0);

    bench_.Paint();
    bench_.TapAt(MidX(card.nextArrow), MidY(card.nextArrow));
    EXPECT_EQ(card.page, 1);
    EXPECT_EQ(RowsState(), uiViewState::Hidden);
}

TEST_F(TargetCardPagesTest, TheDetailPageShowsTheAgeAndAMissingCallSign)
{
    CardTargetScript target;
    target.reportAge = 125;
    ScriptCardTarget(target);
    bench_.card->page = 1;
    const auto texts = TestSupport::TextsOf(bench_.Paint());
    for (const wchar_t* text : {L" 船长", L" 船宽", L" 吃水", L"丢失时间", L"2.1", L"min", L"---", L"031°1.000N"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << std::wstring(text).size();
    }
    EXPECT_EQ(bench_.card->callSign, L"---");

    target.callSign = "BPVX";
    ScriptCardTarget(target);
    const auto named = TestSupport::TextsOf(bench_.Paint());
    EXPECT_NE(std::find(named.begin(), named.end(), L"BPVX"), named.end());
}

TEST_F(TargetCardPagesTest, TheMotionPageAndRowsPaintTheirTexts)
{
    bench_.card->SwitchCpa(true);
    const auto records = bench_.Paint();
    const auto texts = TestSupport::TextsOf(records);
    for (const wchar_t* text : {L"HDG", L"COG", L"SOG", L"0.0°", L"1.00", L"nm", L"6.0", L"min", L"CPA", L"BCR"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << std::wstring(text).size();
    }
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Text) {
            EXPECT_EQ(record.fontFamily, L"Arial Narrow") << std::wstring(record.text).size();
        }
    }
}

}  // namespace
}  // namespace Velkor
