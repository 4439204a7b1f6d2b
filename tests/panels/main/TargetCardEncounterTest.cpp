// The target card's CPA and bow-crossing rows over the real geometry: encounters scripted into the target table and
// the own-ship state, computed by a real CPA layer, read back by the card and painted by its rows. A crossing that
// does not lie ahead and a closest point that does not lie ahead show no number ("---"); without an own fix, or with
// one older than 30 s, none of the four has a value ("-.-"); the bearing keeps its degree sign within its column
// whatever the font gives.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "panels/main/ImageGroup.h"
#include "panels/main/ItemGroup.h"
#include "panels/main/ItemView.h"
#include "tests/panels/main/TargetCardBench.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::CardBench;
using TestSupport::CardTargetScript;
using TestSupport::ScriptCardOwnShip;
using TestSupport::ScriptCardTarget;
namespace EncounterId = UI::CardViewId;

constexpr uint32_t kEncounterTarget = 413000001;
constexpr uint16_t kEncounterTenKnots = 5144;
constexpr double kEncounterMile = 1852.0;

// A value and its unit as one row view paints them (the unit empty when none is drawn).
struct EncounterText {
    std::wstring value;
    std::wstring unit;

    friend bool operator==(const EncounterText&, const EncounterText&) = default;
};

// The four values of the CPA and BCR rows as painted.
struct EncounterRows {
    EncounterText dcpa;
    EncounterText tcpa;
    EncounterText bcr;
    EncounterText bct;

    friend bool operator==(const EncounterRows&, const EncounterRows&) = default;
};

std::ostream& operator<<(std::ostream& out, const EncounterText& text)
{
    std::string narrow;
    for (const wchar_t c : text.value + L" " + text.unit) {
        narrow += c < 128 ? static_cast<char>(c) : '?';
    }
    return out << '"' << narrow << '"';
}

std::ostream& operator<<(std::ostream& out, const EncounterRows& rows)
{
    return out << "DCPA " << rows.dcpa << " TCPA " << rows.tcpa << " BCR " << rows.bcr << " BCT " << rows.bct;
}

// The text records that start within the view's width and whose line crosses its height, in paint order (a text is
// centred on the view, so its box may begin above it).
std::vector<CanvasRecord> EncounterTextsIn(const std::vector<CanvasRecord>& records, const uiView* view)
{
    std::vector<CanvasRecord> inside;
    if (view == nullptr) {
        return inside;
    }
    const RectF& f = view->frame;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Text && record.coords[0] >= f.left - 0.5f && record.coords[0] < f.right &&
            record.coords[1] < f.bottom && record.coords[1] + record.fontSize > f.top) {
            inside.push_back(record);
        }
    }
    return inside;
}

// The value and unit one row view painted: the first text is the value, a second one its unit.
EncounterText EncounterTextOf(const std::vector<CanvasRecord>& records, const uiView* view)
{
    const std::vector<CanvasRecord> texts = EncounterTextsIn(records, view);
    EncounterText text;
    if (!texts.empty()) {
        text.value = texts[0].text;
    }
    if (texts.size() > 1) {
        text.unit = texts[1].text;
    }
    return text;
}

EncounterRows EncounterRowsOf(CardBench& bench, const std::vector<CanvasRecord>& records)
{
    return {EncounterTextOf(records, bench.View(EncounterId::kDcpa)),
            EncounterTextOf(records, bench.View(EncounterId::kTcpa)),
            EncounterTextOf(records, bench.View(EncounterId::kBcr)),
            EncounterTextOf(records, bench.View(EncounterId::kBct))};
}

// A position at the distance (nautical miles) east and north of the own ship, in micro-degrees.
void EncounterPlace(double eastMiles, double northMiles, int32_t& longitude, int32_t& latitude)
{
    double x = 0.0;
    double y = 0.0;
    const MercatorProjection projection = CurrentTrafficProjection();
    projection.Forward(TestSupport::kCardOwnLongitude / 1e6, TestSupport::kCardOwnLatitude / 1e6, x, y);
    // Mercator metres grow with the secant of the latitude.
    const double stretch = 1.0 / std::cos(TestSupport::kCardOwnLatitude / 1e6 * M_PI / 180.0);
    double lon = 0.0;
    double lat = 0.0;
    projection.Inverse(x + eastMiles * kEncounterMile * stretch, y + northMiles * kEncounterMile * stretch, lon, lat);
    longitude = static_cast<int32_t>(std::lround(lon * 1e6));
    latitude = static_cast<int32_t>(std::lround(lat * 1e6));
}

// The own ship steers 000 at 10 kn (or the speed the case gives); the target is placed east and north of her in
// nautical miles and steers her course (and heading, unless the case gives one) at her speed. The rows are read after
// one render of the CPA layer with a fresh own fix, the own fix then being as old as the case says (-1: none), the
// target still reporting.
TEST(TargetCardEncounterTest, RowsShowOnlyAClosestPointAndACrossingThatLieAhead)
{
    struct Case {
        const char* name;
        int64_t ownFixAge;
        double east;
        double north;
        uint16_t cog;
        uint16_t sog;
        EncounterRows expected;
        std::optional<uint16_t> heading = std::nullopt;
        uint16_t ownSog = kEncounterTenKnots;
    };
    const EncounterText none{L"---", L""};
    const EncounterText noValue{L"-.-", L""};
    const Case cases[] = {
        // Crossing the bow a mile ahead: every value as computed.
        {"crossing ahead",
         2,
         2.0,
         3.0,
         27000,
         kEncounterTenKnots,
         {{L"0.71", L"nm"}, {L"15.0", L"min"}, {L"1.00", L"nm"}, {L"12.0", L"min"}}},
        // Crossing a mile astern: the closest point lies ahead, the crossing does not.
        {"crossing astern", 2, 2.0, 1.0, 27000, kEncounterTenKnots, {{L"0.71", L"nm"}, {L"9.0", L"min"}, none, none}},
        // Opening on a diverging course: no closest point ahead (TCPA 0) and no crossing (BCR and BCT 0); the DCPA
        // is the present distance.
        {"diverging", 2, 2.0, 0.0, 9000, kEncounterTenKnots, {{L"2.00", L"nm"}, none, none, none}},
        // Overtaking a slower ship on the same course, 0.2 nm to starboard: the closest point ahead, no crossing.
        {"overtaking", 2, 0.2, 1.0, 0, 2572, {{L"371", L"m"}, {L"12.0", L"min"}, none, none}},
        // Same course and speed: no relative motion, the distance stays.
        {"same course and speed", 2, 1.0, 0.0, 0, kEncounterTenKnots, {{L"1.00", L"nm"}, none, none, none}},
        // No own fix: the values the card does not have.
        {"no own fix", -1, 2.0, 3.0, 27000, kEncounterTenKnots, {noValue, noValue, noValue, noValue}},
        // An own fix as old as the speed block still shows a speed from: the values as computed.
        {"own fix 30 s old",
         30,
         2.0,
         3.0,
         27000,
         kEncounterTenKnots,
         {{L"0.71", L"nm"}, {L"15.0", L"min"}, {L"1.00", L"nm"}, {L"12.0", L"min"}}},
        // A second older: the layer's values are of where the own ship was, not of where she is.
        {"own fix 31 s old", 31, 2.0, 3.0, 27000, kEncounterTenKnots, {noValue, noValue, noValue, noValue}},
        // A ship that sends no motion (AIS "not available": SOG 1023, COG 3600, heading 511) is not taken as one at
        // rest: where she will be is not known, so none of the four has a value.
        {"no SOG, COG or heading", 2, 2.0, 3.0, 36000, 52628, {noValue, noValue, noValue, noValue}, 51100},
        {"no SOG", 2, 2.0, 3.0, 27000, 52628, {noValue, noValue, noValue, noValue}},
        {"under way without a COG", 2, 2.0, 3.0, 36000, kEncounterTenKnots, {noValue, noValue, noValue, noValue}},
        // A ship that says she is at rest needs no course: the own ship passes her 2 nm off in 18 minutes.
        {"SOG 0, COG not available", 2, 2.0, 3.0, 36000, 0, {{L"2.00", L"nm"}, {L"18.0", L"min"}, none, none}},
        // An own GPS whose speed field is empty: her speed is not available (as AIS's 1023 is kept), never 0. Taken as
        // at rest she would be passed 3.00 nm off in 12 minutes; where she will be is not known, so none of the four
        // has a value.
        {"own speed not available",
         2,
         2.0,
         3.0,
         27000,
         kEncounterTenKnots,
         {noValue, noValue, noValue, noValue},
         std::nullopt,
         kSogNotAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardBench bench;
        ScriptCardOwnShip(2, c.ownSog, 0);
        CardTargetScript target;
        target.mmsi = kEncounterTarget;
        EncounterPlace(c.east, c.north, target.longitude, target.latitude);
        target.cog = c.cog;
        target.heading = c.heading.value_or(c.cog);
        target.sog = c.sog;
        ScriptCardTarget(target);
        bench.card->ShowTarget(1, static_cast<int32_t>(kEncounterTarget));
        ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
        ScriptCardOwnShip(c.ownFixAge, c.ownSog, 0);
        ScriptCardTarget(target);
        const std::vector<CanvasRecord> records = bench.Paint();
        EXPECT_EQ(EncounterRowsOf(bench, records), c.expected)
            << "values: DCPA " << bench.card->dcpa << " TCPA " << bench.card->tcpa << " BCR " << bench.card->bcr
            << " BCT " << bench.card->bct;
    }
}

// The rows' rules on the values the card holds, beside the geometry: the CPA time with no closest point ahead, the
// crossing's range and time with no crossing ahead, and the card's own mark of a value it does not have.
TEST(TargetCardEncounterTest, RowTextsOfValuesThatLieAheadOrNot)
{
    struct TimeCase {
        double seconds;
        UI::CardRowTexts expected;
    };
    const TimeCase times[] = {
        {600.0, {L"10.0", L"min"}},
        {0.5, {L"0", L"s"}},
        {0.0, {L"---", L""}},
        {-0.0, {L"---", L""}},
        {-300.0, {L"---", L""}},
        // The card's mark of a value it does not have (the layer's TCPA is never below 0).
        {-1.0, {L"-.-", L""}},
        {std::numeric_limits<double>::infinity(), {L"-.-", L""}},
        {std::nan(""), {L"-.-", L""}},
    };
    for (const TimeCase& c : times) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(UI::CpaTimeRowTexts(c.seconds), c.expected);
    }

    struct CrossingCase {
        double bcr;
        double bct;
        UI::CardRowTexts range;
        UI::CardRowTexts time;
    };
    const CrossingCase crossings[] = {
        {1852.0, 720.0, {L"1.00", L"nm"}, {L"12.0", L"min"}},
        {500.0, 30.0, {L"500", L"m"}, {L"30", L"s"}},
        // Not ahead: stored negated, or a crossing already passed, or none at all.
        {-1852.0, 720.0, {L"---", L""}, {L"---", L""}},
        {1852.0, -720.0, {L"---", L""}, {L"---", L""}},
        {0.0, 0.0, {L"---", L""}, {L"---", L""}},
        // The card's mark of values it does not have, which it sets for both together; one alone is a value.
        {-1.0, -1.0, {L"-.-", L""}, {L"-.-", L""}},
        {-1.0, 720.0, {L"---", L""}, {L"---", L""}},
        {1852.0, std::numeric_limits<double>::infinity(), {L"1.00", L"nm"}, {L"-.-", L""}},
    };
    for (const CrossingCase& c : crossings) {
        SCOPED_TRACE(std::to_string(c.bcr) + " " + std::to_string(c.bct));
        EXPECT_EQ(UI::CrossingRangeRowTexts(c.bcr, c.bct), c.range);
        EXPECT_EQ(UI::CrossingTimeRowTexts(c.bcr, c.bct), c.time);
    }
}

// The width of the text in the record's font, measured as the canvas lays it out.
float EncounterTextWidth(const CanvasRecord& record)
{
    RecordingCanvas measuring(10, 10);
    measuring.Canvas().SetFont(record.fontFamily, record.fontSize, record.italic, record.bold);
    return measuring.Canvas().MeasureText(0, 0, record.text).Width();
}

// The bearing row and the point group's title show the bearing with its degree sign, whole inside their views (the
// views clip what they paint), for the narrowest and the widest bearings.
TEST(TargetCardEncounterTest, TheBearingKeepsItsDegreeSignWithinItsColumn)
{
    for (const double bearing : {0.0, 136.6, 359.9}) {
        SCOPED_TRACE(bearing);
        for (const bool point : {false, true}) {
            SCOPED_TRACE(point ? "point" : "target");
            CardBench bench;
            ScriptCardOwnShip(2, kEncounterTenKnots, 0);
            double latitude = 0.0;
            double longitude = 0.0;
            ASSERT_TRUE(CurrentTrafficEllipsoid().RhumbDirect(TestSupport::kCardOwnLatitude / 1e6,
                                                              TestSupport::kCardOwnLongitude / 1e6, bearing,
                                                              kEncounterMile, latitude, longitude));
            const uiView* view = nullptr;
            if (point) {
                bench.host->root.RemoveView(TestSupport::kCardViewId, true);
                bench.card = TestSupport::PlaceCard(bench.host->root, TestSupport::kCardLeft, TestSupport::kCardTop,
                                                    TestSupport::kPointCardWidthMm, TestSupport::kPointCardHeightMm);
                bench.card->ShowImageGroup(1);
                CurrentTrafficProjection().Forward(longitude, latitude, bench.card->pointX, bench.card->pointY);
                view = bench.View(EncounterId::kPointTitle);
            } else {
                CardTargetScript target;
                target.mmsi = kEncounterTarget;
                target.longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
                target.latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
                ScriptCardTarget(target);
                bench.card->ShowTarget(1, static_cast<int32_t>(kEncounterTarget));
                view = bench.View(EncounterId::kBearing);
            }
            ASSERT_NE(view, nullptr);
            wchar_t expected[16];
            std::swprintf(expected, std::size(expected), L"%.1f°", bearing);
            const std::vector<CanvasRecord> texts = EncounterTextsIn(bench.Paint(), view);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].text, expected);
            const float width = EncounterTextWidth(texts[0]);
            EXPECT_GE(texts[0].coords[0], view->frame.left - 0.01f);
            EXPECT_LE(texts[0].coords[0] + width, view->frame.right + 0.01f)
                << "width " << width << " in a view of " << view->frame.Width() << " at size " << texts[0].fontSize;
            // Still a readable size: no less than half the one the rows give their values.
            EXPECT_GE(texts[0].fontSize, 0.4f * view->frame.Height());
        }
    }
}

// The widest texts each row paints, in whatever font the system gives: every value stays inside its view and clear
// of its unit, in the target's rows and in the point group's lines.
TEST(TargetCardEncounterTest, TheWidestValuesStayClearOfTheirUnits)
{
    CardBench bench;
    ScriptCardOwnShip(2, kEncounterTenKnots, 0);
    CardTargetScript target;
    target.mmsi = kEncounterTarget;
    ScriptCardTarget(target);
    bench.card->ShowTarget(1, static_cast<int32_t>(kEncounterTarget));
    auto* rows = dynamic_cast<UI::ItemGroup*>(bench.View(EncounterId::kPageGroup));
    ASSERT_NE(rows, nullptr);
    // In place of the card's values: 100.00 nm, 60.0 min, a crossing 50 nautical miles ahead.
    rows->OnDraw = [](uiView* view, Canvas*) {
        auto* group = static_cast<UI::ItemGroup*>(view);
        group->bearingText = L"359.9";
        group->range = 185200.0;
        group->timeToGo = 3599.0;
        group->dcpa = 185200.0;
        group->tcpa = 3599.0;
        group->bcr = 92600.0;
        group->bct = 3599.0;
    };
    const std::vector<CanvasRecord> records = bench.Paint();
    for (const uiViewId id : {EncounterId::kRange, EncounterId::kTimeToGo, EncounterId::kDcpa, EncounterId::kTcpa,
                              EncounterId::kBcr, EncounterId::kBct}) {
        SCOPED_TRACE(id);
        const uiView* view = bench.View(id);
        ASSERT_NE(view, nullptr);
        const std::vector<CanvasRecord> texts = EncounterTextsIn(records, view);
        ASSERT_EQ(texts.size(), 2u);
        const float valueRight = texts[0].coords[0] + EncounterTextWidth(texts[0]);
        EXPECT_LT(valueRight, texts[1].coords[0]) << "value and unit meet";
        EXPECT_LE(texts[1].coords[0] + EncounterTextWidth(texts[1]), view->frame.right + 0.01f);
    }

    // The point group: 100.00 nm and 60.0 min to a point on 359.9°.
    bench.host->root.RemoveView(TestSupport::kCardViewId, true);
    bench.card = TestSupport::PlaceCard(bench.host->root, TestSupport::kCardLeft, TestSupport::kCardTop,
                                        TestSupport::kPointCardWidthMm, TestSupport::kPointCardHeightMm);
    bench.card->ShowImageGroup(1);
    auto* point = dynamic_cast<UI::ImageGroup*>(bench.View(EncounterId::kPageGroup));
    ASSERT_NE(point, nullptr);
    point->OnDraw = [](uiView* view, Canvas*) {
        static_cast<UI::ImageGroup*>(view)->Refresh(L"359.9", 185200.0, 3599.0);
    };
    const std::vector<CanvasRecord> pointRecords = bench.Paint();
    // The two lines overlap in height: their texts are told apart by what they say.
    const std::pair<const wchar_t*, const wchar_t*> lines[] = {{L"100.00", L"nm"}, {L"60.0", L"min"}};
    for (const auto& [value, unit] : lines) {
        SCOPED_TRACE(std::wstring(value).size());
        const CanvasRecord* valueText = TestSupport::FindText(pointRecords, value);
        const CanvasRecord* unitText = TestSupport::FindText(pointRecords, unit);
        ASSERT_NE(valueText, nullptr);
        ASSERT_NE(unitText, nullptr);
        EXPECT_LT(valueText->coords[0] + EncounterTextWidth(*valueText), unitText->coords[0]) << "value and unit meet";
    }
    const CanvasRecord* title = TestSupport::FindText(pointRecords, L"359.9°");
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->coords[0] + EncounterTextWidth(*title), bench.View(EncounterId::kPointTitle)->frame.right);
}

}  // namespace
}  // namespace Velkor
