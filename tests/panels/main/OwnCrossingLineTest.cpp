// The own ship's bow-crossing line as the target card and the CPA layer take it: her heading only while she is an
// AIS record that reports one, else her course. A GPS gives no heading: a GPS-only own ship (her record keeps the 0
// of its reset) and one whose transponder fell silent before the GPS took over (her record keeps the transponder's
// last heading) both cross along their course, and so does the offset of the own reference point from the antenna.
// The own fixes are dispatched as the sentences that bring them (RMC; the own transponder's "VDO"), the target is
// put in the table, the CPA layer renders once with the crossing construction on and the card reads the values
// back.
//
// The expected values are worked out apart from the layer (TestSupport::WorkEncounter, tests/support/ShipEncounter.h):
// the target's place seen from the own reference point in rhumb-line polar coordinates, then plane vectors: the closest
// point (DCPA, TCPA) of the relative motion along the own course, the crossing solved by Cramer's rule, and P the
// rhumb-line point her run along her course away. They agree with the layer to the stores'
// rounding (a millionth of a degree, about 0.1 m): tolerances 0.5 m and 0.2 s, and one pixel (20 m at 1:100,000) for
// P. A line 0.1 degree off moves these BCRs by 4.7 m and their BCTs by 1.7 s; a line along 000 for an own ship on 045
// moves the BCR by 786 m and P by 5 km.
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Ellipsoid.h"
#include "base/GeometryTypes.h"
#include "panels/main/ItemGroup.h"
#include "panels/main/ItemView.h"
#include "tests/panels/main/TargetCardBench.h"
#include "tests/support/AisWriter.h"
#include "tests/support/ShipEncounter.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::CardBench;
using TestSupport::CardTargetScript;
using TestSupport::TrafficRhumb;

constexpr uint32_t kCrosser = 413000001;
constexpr uint32_t kOwnTransponder = 412999001;
constexpr double kMetresPerMile = 1852.0;
constexpr double kSpeed = 5.144;  // m/s: 10 knots as every fix below stores it (5144 mm/s)

// The own transponder's position report at 31 N 122 E: SOG and COG in AIS tenths, heading in whole degrees.
void DispatchOwnAis(uint32_t sogTenths, uint32_t cogTenths, uint32_t heading)
{
    TestSupport::RawPositionReport raw;
    raw.mmsi = kOwnTransponder;
    raw.status = 0;
    raw.rot = 0;
    raw.sog = sogTenths;
    raw.latitude = TestSupport::AisAngle(31.0);
    raw.longitude = TestSupport::AisAngle(122.0);
    raw.cog = cogTenths;
    raw.heading = heading;
    raw.second = 10;
    TestSupport::AisSentenceOptions options;
    options.own = true;
    DispatchSentence(TestSupport::AisSentence(TestSupport::EncodePositionReport(raw), options));
}

// The own GPS's fix at 31 N 122 E at the speed field given (10 knots unless told) on the course field given.
void DispatchGps(const std::string& course, const std::string& speed = "10.0")
{
    DispatchSentence(
        TestSupport::NmeaSentence("GPRMC,080000,A,3100.0000,N,12200.0000,E," + speed + "," + course + ",010124,,"));
}

// A target put into the table: off the own ship on a bearing (degrees) at a distance (metres), steering a course
// at 10 kn; her position as the table holds it (to a millionth of a degree).
GeoPoint ScriptLineCrosser(const GeoPoint& own, double bearing, double distance, double course)
{
    const GeoPoint placed = TrafficRhumb().Travel(own, bearing, distance);
    CardTargetScript target;
    target.mmsi = kCrosser;
    target.longitude = static_cast<int32_t>(std::lround(placed.longitude * 1e6));
    target.latitude = static_cast<int32_t>(std::lround(placed.latitude * 1e6));
    target.sog = 5144;
    target.cog = static_cast<uint16_t>(std::lround(course * 100.0));
    target.heading = target.cog;
    TestSupport::ScriptCardTarget(target);
    return {target.longitude / 1e6, target.latitude / 1e6};
}

// The markers' discs among a render's records: filled ellipses.
size_t MarkerDiscsOf(const std::vector<CanvasRecord>& records)
{
    size_t discs = 0;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Ellipse && record.mode == PaintMode::Fill) {
            ++discs;
        }
    }
    return discs;
}

// The card refreshed for the crosser shows no crossing ("-.-" for BCR and BCT) and the DCPA it showed before.
void ExpectNoCrossingShown(UI::ItemView& card, const UI::CardValue& dcpa)
{
    card.Refresh(static_cast<int32_t>(kCrosser));
    const TestSupport::CardCpaRows rows = TestSupport::CardCpaRowsOf(card);
    EXPECT_EQ(rows.bcr, (UI::CardValue{L"-.-", L""}));
    EXPECT_EQ(rows.bct, (UI::CardRowTexts{L"-.-", L""}));
    EXPECT_EQ(rows.dcpa, dcpa);
}

TEST(OwnCrossingLineTest, TheOwnShipCrossesAlongHerHeadingOnlyAsAnAisRecordElseAlongHerCourse)
{
    struct Case {
        const char* name;
        // How the own fix comes: the transponder first (its COG and heading, tenths and degrees), then after its
        // silence the GPS; either may be missing.
        bool ais;
        uint32_t aisCogTenths;
        uint32_t aisHeading;
        const char* gpsCourse;  // the RMC course field; empty: no GPS fix
        double course;          // the own course the fix gives, degrees
        double line;            // the line she crosses along, degrees
        bool hull;              // a 150 m hull with the antenna at the stern: the reference point 75 m ahead
        UI::CardRowTexts bcr;
        UI::CardRowTexts bct;
    };
    const Case cases[] = {
        // The worked case: own 045 at 10 kn, a target 2.953 nm off on 069.7 steering 315 at 10 kn crosses 1.45 nm
        // ahead in 7.4 minutes (along 000 the card read 1.03 nm and 23.5 min).
        {"GPS only on 045", false, 0, 0, "045.0", 45.0, 45.0, false, {L"1.45", L"nm"}, {L"7.4", L"min"}},
        {"GPS only on 359.90", false, 0, 0, "359.90", 359.9, 359.9, false, {L"1.45", L"nm"}, {L"7.4", L"min"}},
        {"own AIS heading 075 on 045", true, 450, 75, "", 45.0, 75.0, false, {L"0.55", L"nm"}, {L"7.4", L"min"}},
        {"AIS 300 lost, GPS 045", true, 450, 300, "045.0", 45.0, 45.0, false, {L"1.45", L"nm"}, {L"7.4", L"min"}},
        {"GPS only on 045 with a hull", false, 0, 0, "045.0", 45.0, 45.0, true, {L"1.41", L"nm"}, {L"7.4", L"min"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardBench bench;
        if (c.ais) {
            DispatchOwnAis(100, c.aisCogTenths, c.aisHeading);
        }
        if (c.gpsCourse[0] != '\0') {
            if (c.ais) {
                // The transponder falls silent; past its hold the GPS takes over.
                bench.clock.SetCalendarSeconds(TestSupport::kBenchNow + kOwnAisHoldSeconds + 10);
            }
            DispatchGps(c.gpsCourse);
        }
        GeoPoint own;
        {
            OwnShipState& state = OwnShipState::Instance();
            std::lock_guard lock(state.Mutex());
            ASSERT_EQ(state.ownShip.sog, 5144);
            own = {state.ownShip.longitude / 1e6, state.ownShip.latitude / 1e6};
            if (c.hull) {
                state.ownDimensions = {1500, 250, 125, 0};
            }
        }
        const GeoPoint reference = c.hull ? TrafficRhumb().Travel(own, c.line, 75.0) : own;

        // The target: 2.953 nm off on the line + 24.7, steering the line + 270 at 10 kn, stored to a millionth of a
        // degree as the table keeps her.
        const double targetCourse = std::fmod(c.line + 270.0, 360.0);
        const GeoPoint stored =
            ScriptLineCrosser(own, std::fmod(c.line + 24.7, 360.0), 2.953 * kMetresPerMile, targetCourse);

        bench.card->ShowTarget(1, static_cast<int32_t>(kCrosser));
        bench.card->SwitchCrossing(true);
        std::vector<CanvasRecord> records;
        ViewTransform view;
        ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer, &records, &view));
        bench.card->Refresh(static_cast<int32_t>(kCrosser));

        // The expected values.
        const TestSupport::Encounter expected = TestSupport::WorkEncounter(
            TrafficRhumb().Offset(reference, stored), c.course, kSpeed, targetCourse, kSpeed, c.line);
        EXPECT_NEAR(bench.card->bcr, expected.bcr, 0.5);
        EXPECT_NEAR(bench.card->bct, expected.bct, 0.2);
        // The closest point along the own course too, whatever line she crosses along.
        ASSERT_TRUE(expected.closestPoint);
        EXPECT_NEAR(bench.card->dcpa, expected.dcpa, 0.5);
        EXPECT_NEAR(bench.card->tcpa, expected.tcpa, 0.2);
        const UI::CardRowTexts range = UI::CrossingRangeRowTexts(bench.card->bcr, bench.card->bct);
        const UI::CardRowTexts time = UI::CrossingTimeRowTexts(bench.card->bcr, bench.card->bct);
        EXPECT_EQ(range.value + L" " + range.unit, c.bcr.value + L" " + c.bcr.unit);
        EXPECT_EQ(time.value + L" " + time.unit, c.bct.value + L" " + c.bct.unit);

        // P: the first marker of the crossing construction, on the line where the target's course meets it.
        const GeoPoint p = TrafficRhumb().Travel(stored, targetCourse, expected.bct * kSpeed);
        double px = 0.0;
        double py = 0.0;
        CurrentTrafficProjection().Forward(p.longitude, p.latitude, px, py);
        double sx = 0.0;
        double sy = 0.0;
        view.WorldToScreenF(px, py, sx, sy);
        const CanvasRecord* disc = nullptr;
        for (const CanvasRecord& record : records) {
            if (record.op == CanvasOp::Ellipse && record.mode == PaintMode::Fill) {
                disc = &record;
                break;
            }
        }
        ASSERT_NE(disc, nullptr);
        const double drawnX = (disc->coords[0] + disc->coords[2]) / 2.0;
        const double drawnY = (disc->coords[1] + disc->coords[3]) / 2.0;
        EXPECT_LE(std::fabs(drawnX - std::round(sx)), 1.0) << drawnX << " vs " << sx;
        EXPECT_LE(std::fabs(drawnY - std::round(sy)), 1.0) << drawnY << " vs " << sy;
    }
}

// An own ship at rest crosses along the same line, her heading while she is an AIS record that reports one, else her
// course; with neither (an own GPS whose RMC gives SOG 0 and an empty course) she has no line to be crossed: BCR and
// BCT read "-.-" and no crossing is drawn, while DCPA and TCPA show. The target lies 1.5 nm off on the line less 45
// (on 010 without a line, the tracker's case) and steers the line plus 60 at 10 kn (270 without a line). Expected
// values: TestSupport::WorkEncounter, tolerances as above. One card and layer across her fixes: a render that had her
// course and a fix that has lost it: until the next render the card shows no crossing either, nor after it; a render
// without a line and a fix that gives her a course (359.9): until the next render the card shows none of the crossing
// the layer did not work out, and after it the crossing along that course.
TEST(OwnCrossingLineTest, AtRestTheOwnShipCrossesAlongHerHeadingElseHerCourseElseNotAtAll)
{
    struct Case {
        const char* name;
        bool ais;  // her transponder at rest (SOG 0, COG not available) with the heading below
        uint32_t aisHeading;
        const char* gpsCourse;  // else the RMC course field at SOG 0
        bool hasLine;
        double line;
    };
    const Case cases[] = {
        {"own AIS at rest heading 090, no course", true, 90, "", true, 90.0},
        {"own GPS at rest on 045", false, 0, "045.0", true, 45.0},
        {"own GPS at rest on 359.9", false, 0, "359.9", true, 359.9},
        {"own GPS at rest without a course", false, 0, "", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardBench bench;
        if (c.ais) {
            DispatchOwnAis(0, 3600, c.aisHeading);
        } else {
            DispatchGps(c.gpsCourse, "0.0");
        }
        GeoPoint own;
        {
            OwnShipState& state = OwnShipState::Instance();
            std::lock_guard lock(state.Mutex());
            ASSERT_EQ(state.ownShip.sog, 0);
            own = {state.ownShip.longitude / 1e6, state.ownShip.latitude / 1e6};
        }
        const double targetCourse = c.hasLine ? std::fmod(c.line + 60.0, 360.0) : 270.0;
        const double bearing = c.hasLine ? std::fmod(c.line + 315.0, 360.0) : 10.0;
        const GeoPoint stored = ScriptLineCrosser(own, bearing, 1.5 * kMetresPerMile, targetCourse);

        bench.card->ShowTarget(1, static_cast<int32_t>(kCrosser));
        bench.card->SwitchCpa(true);
        bench.card->SwitchCrossing(true);
        std::vector<CanvasRecord> records;
        ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer, &records));
        bench.card->Refresh(static_cast<int32_t>(kCrosser));

        const TestSupport::Encounter expected =
            TestSupport::WorkEncounter(TrafficRhumb().Offset(own, stored), 0.0, 0.0, targetCourse, kSpeed, c.line);
        ASSERT_TRUE(expected.closestPoint);
        EXPECT_NEAR(bench.card->dcpa, expected.dcpa, 0.5);
        EXPECT_NEAR(bench.card->tcpa, expected.tcpa, 0.2);
        const TestSupport::CardCpaRows rows = TestSupport::CardCpaRowsOf(*bench.card);
        EXPECT_NE(rows.dcpa.value, L"-.-");
        EXPECT_NE(rows.tcpa.value, L"-.-");
        // The markers drawn: two of the CPA construction, and two of the crossing where she has a line.
        const size_t discs = MarkerDiscsOf(records);
        if (!c.hasLine) {
            EXPECT_EQ(rows.bcr, (UI::CardValue{L"-.-", L""}));
            EXPECT_EQ(rows.bct, (UI::CardRowTexts{L"-.-", L""}));
            EXPECT_EQ(discs, 2u);

            // She gets a course of 359.9 at rest: the layer's last render worked out no crossing, and the card shows
            // none until the next one, which works it out along that course (she crosses it 1.48 nm ahead).
            DispatchGps("359.9", "0.0");
            ExpectNoCrossingShown(*bench.card, rows.dcpa);
            ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer));
            bench.card->Refresh(static_cast<int32_t>(kCrosser));
            const TestSupport::Encounter along =
                TestSupport::WorkEncounter(TrafficRhumb().Offset(own, stored), 0.0, 0.0, targetCourse, kSpeed, 359.9);
            ASSERT_GT(along.bcr, 0.0);
            ASSERT_GT(along.bct, 0.0);
            EXPECT_NEAR(bench.card->bcr, along.bcr, 0.5);
            EXPECT_NEAR(bench.card->bct, along.bct, 0.2);
            continue;
        }
        ASSERT_GT(expected.bcr, 0.0);
        ASSERT_GT(expected.bct, 0.0);
        EXPECT_NEAR(bench.card->bcr, expected.bcr, 0.5);
        EXPECT_NEAR(bench.card->bct, expected.bct, 0.2);
        EXPECT_NE(rows.bcr.value, L"-.-");
        EXPECT_NE(rows.bcr.value, L"---");
        EXPECT_EQ(discs, 4u);

        // She loses her course (a GPS fix at rest with an empty course field, or the GPS taking over from her
        // silent transponder): before the layer renders again the card shows no crossing, and its closest point
        // still.
        if (c.ais) {
            // The GPS's first fix after the transponder's hold: the layer's values, worked from her transponder's
            // fix, are of a fix still fresh, and the card keeps them.
            bench.clock.SetCalendarSeconds(TestSupport::kBenchNow + kOwnAisHoldSeconds + 1);
        }
        DispatchGps("", "0.0");
        ExpectNoCrossingShown(*bench.card, rows.dcpa);
        // The layer's next render works out no crossing: none drawn, none shown.
        records.clear();
        ASSERT_TRUE(TestSupport::RenderCpaLayerOnce(*bench.layer, &records));
        ExpectNoCrossingShown(*bench.card, rows.dcpa);
        EXPECT_EQ(MarkerDiscsOf(records), 2u);
    }
}

}  // namespace
}  // namespace Velkor
