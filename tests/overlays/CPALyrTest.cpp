// The CPA layer: the values it keeps for the target card and the two constructions it draws. Positions are placed
// and checked with GeographicLib's rhumb lines (exact mode); the CPA and crossing values are closed forms of the
// planar motion: DCPA 9260/sqrt 2, TCPA 27780/10.288, BCR 9260, BCT 9260/5.144 for a target crossing ahead.
// Tolerances: 0.5 m and 0.1 s for the values (positions are stored to a millionth of a degree, about 0.1 m), one
// pixel for screen points at 1:200,000 (50 m a pixel).
#include "overlays/CPALyr.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/Ellipsoid.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/support/RecordingLayerFixture.h"
#include "tests/support/ShipEncounter.h"
#include "traffic/NavigationGeometry.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::DashedShape;
using TestSupport::ShipSetup;

constexpr uint32_t kTarget = 412000001;
constexpr uint32_t kOther = 412000002;
constexpr uint32_t kCpaColour = 0xFF0000FF;       // red
constexpr uint32_t kCrossingColour = 0xFFFF0000;  // blue
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint16_t kTenKnots = 5144;  // mm/s
constexpr double kScale = 200000.0;
const GeoPoint kOrigin{122.0, 30.0};

// A position by rhumb line from another (GeographicLib, exact mode, on the traffic's ellipsoid).
GeoPoint Along(const GeoPoint& from, double course, double distance)
{
    return TestSupport::ExactRhumb(CurrentTrafficEllipsoid()).Travel(from, course, distance);
}

GeoPoint Stored(const GeoPoint& position)
{
    return {std::round(position.longitude * 1e6) / 1e6, std::round(position.latitude * 1e6) / 1e6};
}

// A position east and north of the origin, by the rhumb line of that course and distance.
GeoPoint Offset(double east, double north)
{
    const double course = std::atan2(east, north) * kRadiansToDegrees;
    return Stored(Along(kOrigin, course < 0.0 ? course + 360.0 : course, std::hypot(east, north)));
}

CpaRequest Both(uint32_t mmsi)
{
    return {mmsi, kCpaColour, kCrossingColour, true, true};
}

CpaResult ResultOf(const CPALyr& layer, uint32_t mmsi)
{
    CpaResult result;
    layer.FindTargetCpa(mmsi, result.dcpa, result.tcpa, result.bcr, result.bct);
    return result;
}

void ExpectNearPoint(const IntPoint& actual, const IntPoint& expected)
{
    EXPECT_LE(std::abs(actual.x - expected.x), 1) << actual.x << " vs " << expected.x;
    EXPECT_LE(std::abs(actual.y - expected.y), 1) << actual.y << " vs " << expected.y;
}

// A target 9260 m east and 18520 m north of the own ship, steering 270 at the own ship's speed, crosses ahead of it.
const GeoPoint kAheadTarget = Offset(9260.0, 18520.0);
// One 9260 m abeam to starboard on the same course crosses astern.
const GeoPoint kAsternTarget = Offset(9260.0, 0.0);

class CpaLayerTest : public TestSupport::RecordingLayerTest {
protected:
    void SetUp() override
    {
        RecordingLayerTest::SetUp();
        view_ = View(Offset(0.0, 9260.0), kScale, 1000, 1000);
    }

    void TearDown() override
    {
        OwnShipState::Instance().sourceMode.store(SourceMode::None);
        RecordingLayerTest::TearDown();
    }

    // The own ship at the origin steering 000 at ten knots, without dimensions.
    static void OwnAtOrigin() { SetOwnShip({kOrigin, kTenKnots, 0, 0}); }

    void DrawOnce() { DrawLayer(layer_); }

    // One render of a layer after the dashed shapes and canvas records of the last are cleared.
    void DrawLayer(CPALyr& layer)
    {
        Painter().dashed.clear();
        canvas_.Log().Clear();
        layer.Draw(canvas_.Canvas(), chartView_, view_);
    }

    // The target 9260 m east and 18520 m north of the own ship under way on 270 at ten knots: she crosses ahead.
    static void AheadTargetUnderWay() { AddTarget(kTarget, {kAheadTarget, kTenKnots, 27000, 27000}); }

    // A fresh layer asked for both constructions of the target under way ahead, rendered once: she has values.
    void ComputeTheTargetAhead(CPALyr& layer)
    {
        layer.SetRequest(Both(kTarget));
        AheadTargetUnderWay();
        DrawLayer(layer);
        ASSERT_NE(ResultOf(layer, kTarget), CpaResult{});
    }

    // After a render that computed nothing for the target (read: what the layer gave for her): she reads as no
    // values and nothing was drawn. Once knowMotion has made the missing motion known again, the next render
    // computes her again, the crossing ahead passing 9260/sqrt 2 m off.
    void ExpectNothingUntilTheMotionIsKnown(CPALyr& layer, const CpaResult& read,
                                            const std::function<void()>& knowMotion)
    {
        EXPECT_EQ(read, CpaResult{});
        EXPECT_TRUE(Painter().dashed.empty());
        EXPECT_TRUE(canvas_.Log().Records().empty());
        knowMotion();
        DrawLayer(layer);
        CpaResult again;
        EXPECT_TRUE(layer.FindTargetCpa(kTarget, again.dcpa, again.tcpa, again.bcr, again.bct));
        EXPECT_NEAR(again.dcpa, 9260.0 / std::sqrt(2.0), 0.5);
    }

    IntPoint ScreenOf(const GeoPoint& position) const { return Screen(view_, position); }

    // The own ship at the origin and one target steering 270 at ten knots from a position, requested with both
    // constructions and drawn once: what the layer then holds for it.
    CpaResult DrawWestbound(const GeoPoint& position)
    {
        OwnAtOrigin();
        AddTarget(kTarget, {position, kTenKnots, 27000, 27000});
        layer_.SetRequest(Both(kTarget));
        DrawOnce();
        return ResultOf(layer_, kTarget);
    }

    // The centres of the markers' discs, in drawing order.
    std::vector<IntPoint> DiscCentres()
    {
        std::vector<IntPoint> centres;
        for (const CanvasRecord& record : canvas_.Log().Records()) {
            if (record.op == CanvasOp::Ellipse && record.mode == PaintMode::Fill) {
                centres.push_back({static_cast<int32_t>((record.coords[0] + record.coords[2]) / 2.0f),
                                   static_cast<int32_t>((record.coords[1] + record.coords[3]) / 2.0f)});
            }
        }
        return centres;
    }

    CPALyr layer_;
    ChartView chartView_;
    RecordingCanvas canvas_{1000, 1000};
    ViewTransform view_;
};

TEST_F(CpaLayerTest, CrossingAheadStoresTheSignedRangeAndTheTargetsTimeToItsCrossing)
{
    const CpaResult result = DrawWestbound(kAheadTarget);
    EXPECT_NEAR(result.dcpa, 9260.0 / std::sqrt(2.0), 0.5);
    EXPECT_NEAR(result.tcpa, 27780.0 / 10.288, 0.1);
    EXPECT_NEAR(result.bcr, 9260.0, 0.5);
    EXPECT_NEAR(result.bct, 9260.0 / 5.144, 0.1);

    // The crossing first (target to P, own ship to X, P to X), then the CPA construction.
    const std::vector<DashedShape>& shapes = Painter().dashed;
    ASSERT_EQ(shapes.size(), 6u);
    const IntPoint own = ScreenOf(kOrigin);
    const IntPoint target = ScreenOf(kAheadTarget);
    const IntPoint p = ScreenOf(Along(kAheadTarget, 270.0, 9260.0));
    const IntPoint x = ScreenOf(Along(kOrigin, 0.0, 5.144 * result.bct));
    const IntPoint targetCpa = ScreenOf(Along(kAheadTarget, 270.0, 5.144 * result.tcpa));
    const IntPoint ownCpa = ScreenOf(Along(kOrigin, 0.0, 5.144 * result.tcpa));
    struct Expected {
        IntPoint from;
        IntPoint to;
        uint32_t colour;
        bool dotted;
    };
    const Expected expected[] = {
        {target, p, kCrossingColour, false},    {own, x, kBlack, true},      {p, x, kCrossingColour, false},
        {target, targetCpa, kCpaColour, false}, {own, ownCpa, kBlack, true}, {targetCpa, ownCpa, kCpaColour, false},
    };
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(shapes[i].points.size(), 2u);
        ExpectNearPoint(shapes[i].points[0], expected[i].from);
        ExpectNearPoint(shapes[i].points[1], expected[i].to);
        EXPECT_EQ(shapes[i].colour, expected[i].colour);
        EXPECT_EQ(shapes[i].on, expected[i].dotted ? Painter().DotLength() : Painter().DashLength());
        EXPECT_EQ(shapes[i].off, expected[i].dotted ? Painter().DotGap() : Painter().DashGap());
        EXPECT_EQ(shapes[i].width, 1.0f);  // 0.2 mm is 0.8 pixels: at least one
    }
    // P lies on the own heading line, X 9260 m ahead of the own ship (50 Mercator metres a pixel, and 1/cos 30
    // Mercator metres a metre there).
    EXPECT_LE(std::abs(shapes[0].points[1].x - own.x), 1);
    EXPECT_NEAR(own.y - shapes[1].points[1].y, 9260.0 / std::cos(30.0 * kDegreesToRadians) / 50.0, 1.0);

    // Markers: a 1 mm disc and a 2 mm ring at P, X, the target's and the own CPA point, in the construction's colour.
    const std::vector<IntPoint> discs = DiscCentres();
    ASSERT_EQ(discs.size(), 4u);
    ExpectNearPoint(discs[0], p);
    ExpectNearPoint(discs[1], x);
    ExpectNearPoint(discs[2], targetCpa);
    ExpectNearPoint(discs[3], ownCpa);
    int rings = 0;
    for (const CanvasRecord& record : canvas_.Log().Records()) {
        ASSERT_EQ(record.op, CanvasOp::Ellipse);
        const float radius = (record.coords[2] - record.coords[0]) / 2.0f;
        if (record.mode == PaintMode::Stroke) {
            ++rings;
            EXPECT_EQ(radius, 8.0f);  // 2 mm at 0.25 mm a pixel
            EXPECT_EQ(record.strokeColor.Word(), rings <= 2 ? kCrossingColour : kCpaColour);
        } else {
            EXPECT_EQ(radius, 4.0f);
            EXPECT_EQ(record.color.Word(), rings < 2 ? kCrossingColour : kCpaColour);
        }
    }
    EXPECT_EQ(rings, 4);
}

TEST_F(CpaLayerTest, TargetCrossingAsternHasNoCrossing)
{
    const CpaResult result = DrawWestbound(kAsternTarget);
    EXPECT_NEAR(result.dcpa, 9260.0 / std::sqrt(2.0), 0.5);
    EXPECT_NEAR(result.tcpa, 9260.0 / 10.288, 0.1);
    EXPECT_EQ(result.bcr, 0.0);
    EXPECT_EQ(result.bct, 0.0);
    // The CPA construction alone.
    ASSERT_EQ(Painter().dashed.size(), 3u);
    for (const DashedShape& shape : Painter().dashed) {
        EXPECT_NE(shape.colour, kCrossingColour);
    }
}

TEST(BowCrossingAhead, SameSideAndNoWiderThanNow)
{
    struct Case {
        double alpha;
        double beta;
        bool ahead;
    };
    const Case cases[] = {
        {-45.0, -63.4, true},   // the crossing ahead above
        {10.0, -20.0, false},   // X on the other side of the target's track
        {-30.0, -20.0, false},  // X wider off the track than the own ship now
        {20.0, 20.0, true},     // as wide: still ahead
        {0.0, -20.0, true},     // X on the track
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BowCrossingAhead(c.alpha, c.beta), c.ahead) << c.alpha << " " << c.beta;
    }
}

TEST_F(CpaLayerTest, UnrequestedTargetReadsAsZeros)
{
    CpaResult read;
    EXPECT_FALSE(layer_.FindTargetCpa(kTarget, read.dcpa, read.tcpa, read.bcr, read.bct));
    EXPECT_EQ(ResultOf(layer_, kTarget), CpaResult{});  // before any pass
    EXPECT_NE(DrawWestbound(kAheadTarget), CpaResult{});
    EXPECT_TRUE(layer_.FindTargetCpa(kTarget, read.dcpa, read.tcpa, read.bcr, read.bct));
    EXPECT_EQ(read, ResultOf(layer_, kTarget));
    EXPECT_FALSE(layer_.FindTargetCpa(kOther, read.dcpa, read.tcpa, read.bcr, read.bct));
    EXPECT_EQ(ResultOf(layer_, kOther), CpaResult{});
}

TEST_F(CpaLayerTest, DroppedRequestKeepsItsLastValuesAndDrawsNothing)
{
    OwnAtOrigin();
    AddTarget(kTarget, {kAheadTarget, kTenKnots, 27000, 27000});
    AddTarget(kOther, {kAsternTarget, kTenKnots, 27000, 27000});
    layer_.SetRequest(Both(kTarget));
    layer_.SetRequest(Both(kOther));
    DrawOnce();
    const CpaResult before = ResultOf(layer_, kTarget);
    const CpaResult otherBefore = ResultOf(layer_, kOther);

    // The card drops the target, which then moves; the other target is still asked for.
    EXPECT_TRUE(layer_.EraseRequest(kTarget));
    EXPECT_FALSE(layer_.EraseRequest(kTarget));
    AddTarget(kTarget, {Offset(5000.0, 5000.0), kTenKnots, 18000, 18000});
    AddTarget(kOther, {Offset(9260.0, 1000.0), kTenKnots, 27000, 27000});
    DrawOnce();
    EXPECT_EQ(ResultOf(layer_, kTarget), before);
    EXPECT_NE(ResultOf(layer_, kOther), otherBefore);
    EXPECT_EQ(Painter().dashed.size(), 3u);  // the other target's CPA construction only

    // With no request left nothing is drawn, and both values are still there.
    EXPECT_TRUE(layer_.EraseRequest(kOther));
    const CpaResult otherLast = ResultOf(layer_, kOther);
    DrawOnce();
    EXPECT_TRUE(Painter().dashed.empty());
    EXPECT_TRUE(canvas_.Log().Records().empty());
    EXPECT_EQ(ResultOf(layer_, kTarget), before);
    EXPECT_EQ(ResultOf(layer_, kOther), otherLast);
}

TEST_F(CpaLayerTest, RequestOperationsChangeOnlyTheirOwnEntry)
{
    EXPECT_FALSE(layer_.SetRequestFlags(kTarget, true, true));
    EXPECT_FALSE(layer_.Request(kTarget).has_value());
    layer_.SetRequest({kTarget, kCpaColour, kCrossingColour, false, false});
    layer_.SetRequest({kOther, kCrossingColour, kCpaColour, true, false});
    EXPECT_TRUE(layer_.SetRequestFlags(kTarget, false, true));
    EXPECT_EQ(layer_.Request(kTarget), (CpaRequest{kTarget, kCpaColour, kCrossingColour, false, true}));
    layer_.SetRequest({kTarget, kBlack, kBlack, true, true});
    EXPECT_EQ(layer_.Request(kTarget), (CpaRequest{kTarget, kBlack, kBlack, true, true}));
    EXPECT_EQ(layer_.Request(kOther), (CpaRequest{kOther, kCrossingColour, kCpaColour, true, false}));
}

TEST_F(CpaLayerTest, OpeningTargetDrawsZeroLengthLegsWithTheMarkersOnTheShips)
{
    // 1000 m astern and running away south at twice the own speed: TCPA 0.
    OwnAtOrigin();
    const GeoPoint astern = Offset(0.0, -1000.0);
    AddTarget(kTarget, {astern, 2 * kTenKnots, 18000, 18000});
    layer_.SetRequest({kTarget, kCpaColour, kCrossingColour, true, false});
    DrawOnce();

    const CpaResult result = ResultOf(layer_, kTarget);
    EXPECT_EQ(result.tcpa, 0.0);
    EXPECT_NEAR(result.dcpa, 1000.0, 0.5);
    const std::vector<DashedShape>& shapes = Painter().dashed;
    ASSERT_EQ(shapes.size(), 3u);
    const IntPoint own = ScreenOf(kOrigin);
    const IntPoint target = ScreenOf(astern);
    EXPECT_EQ(shapes[0].points, (std::vector<IntPoint>{target, target}));
    EXPECT_EQ(shapes[1].points, (std::vector<IntPoint>{own, own}));
    EXPECT_EQ(shapes[2].points, (std::vector<IntPoint>{target, own}));
    EXPECT_EQ(DiscCentres(), (std::vector<IntPoint>{target, own}));
}

TEST_F(CpaLayerTest, ConstructionsStartAtTheHullCentreWhenTheShipHasDimensions)
{
    // At 1:10,000 (0.4 pixels a metre) the 50 m between antenna and hull centre are 20 pixels.
    view_ = View(kOrigin, 10000.0, 1000, 1000);
    struct Case {
        const char* name;
        uint16_t length;
        uint16_t beam;
        uint16_t heading;
        GeoPoint expectedStart;
    };
    // A target steering 270 with its antenna on the stern centre: its hull centre lies 50 m ahead of the antenna
    // along its heading, or along its course when the heading is not available.
    const GeoPoint antenna = Offset(2000.0, 3000.0);
    const Case cases[] = {
        {"no dimensions", 0, 0, 27000, antenna},
        {"length without beam", 1000, 0, 27000, antenna},
        {"100 m by 20 m", 1000, 200, 27000, Along(antenna, 270.0, 50.0)},
        {"heading not available: the course", 1000, 200, 51100, Along(antenna, 270.0, 50.0)},
        {"heading 359.5", 1000, 200, 35950, Along(antenna, 359.5, 50.0)},
    };
    OwnAtOrigin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddTarget(kTarget, {antenna, kTenKnots, 27000, c.heading, c.length, c.beam, 100, 0});
        layer_.SetRequest({kTarget, kCpaColour, kCrossingColour, true, false});
        DrawOnce();
        ASSERT_EQ(Painter().dashed.size(), 3u);
        ExpectNearPoint(Painter().dashed[0].points[0], ScreenOf(c.expectedStart));
    }

    // The own ship by the same rule: 100 m by 20 m with the antenna on the stern centre, heading 000, has its hull
    // centre 50 m north of the antenna, where its dotted leg starts.
    SetOwnShip({kOrigin, kTenKnots, 0, 0, 1000, 200, 100, 0});
    DrawOnce();
    ASSERT_EQ(Painter().dashed.size(), 3u);
    ExpectNearPoint(Painter().dashed[1].points[0], ScreenOf(Along(kOrigin, 0.0, 50.0)));
}

TEST_F(CpaLayerTest, FlagsChooseWhatIsDrawnWhileEverythingIsComputed)
{
    struct Case {
        const char* name;
        bool showCpa;
        bool showCrossing;
    };
    const Case cases[] = {
        {"both", true, true},
        {"CPA only", true, false},
        {"crossing only", false, true},
        {"neither", false, false},
    };
    OwnAtOrigin();
    AddTarget(kTarget, {kAheadTarget, kTenKnots, 27000, 27000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPALyr layer;
        layer.SetRequest({kTarget, kCpaColour, kCrossingColour, c.showCpa, c.showCrossing});
        Painter().dashed.clear();
        layer.Draw(canvas_.Canvas(), chartView_, view_);
        // Each construction: two legs in its colour and the own ship's black one.
        size_t cpa = 0;
        size_t crossing = 0;
        size_t black = 0;
        for (const DashedShape& shape : Painter().dashed) {
            cpa += shape.colour == kCpaColour ? 1 : 0;
            crossing += shape.colour == kCrossingColour ? 1 : 0;
            black += shape.colour == kBlack ? 1 : 0;
        }
        EXPECT_EQ(cpa, c.showCpa ? 2u : 0u);
        EXPECT_EQ(crossing, c.showCrossing ? 2u : 0u);
        EXPECT_EQ(black, (c.showCpa ? 1u : 0u) + (c.showCrossing ? 1u : 0u));
        // DCPA, TCPA, the signed BCR and the target's own BCT whatever is drawn.
        const CpaResult result = ResultOf(layer, kTarget);
        EXPECT_NEAR(result.dcpa, 9260.0 / std::sqrt(2.0), 0.5);
        EXPECT_NEAR(result.tcpa, 27780.0 / 10.288, 0.1);
        EXPECT_NEAR(result.bcr, 9260.0, 0.5);
        EXPECT_NEAR(result.bct, 9260.0 / 5.144, 0.1);
    }
}

// A target whose motion is not known (no speed, or a speed above 0 without a course) is neither computed nor drawn,
// and holds no values, also after a render that computed her before; the next render that knows her motion computes
// her again. A ship that says she is at rest (speed 0, no course) is computed and drawn as one at rest: the own ship
// passes her 9260 m off after running 18520 m.
TEST_F(CpaLayerTest, TargetWithoutKnownMotionIsNeitherComputedNorDrawn)
{
    struct Case {
        const char* name;
        uint16_t sog;
        uint16_t cog;
        uint16_t heading;
        bool computed;
    };
    const Case cases[] = {
        {"no SOG, COG or heading", 52628, 36000, 51100, false},
        {"no SOG", 52628, 27000, 27000, false},
        {"under way without a COG", kTenKnots, 36000, 27000, false},
        {"at rest without a COG", 0, 36000, 51100, true},
        {"under way", kTenKnots, 27000, 27000, true},
    };
    OwnAtOrigin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPALyr layer;
        ASSERT_NO_FATAL_FAILURE(ComputeTheTargetAhead(layer));

        AddTarget(kTarget, {kAheadTarget, c.sog, c.cog, c.heading});
        DrawLayer(layer);
        CpaResult read;
        EXPECT_EQ(layer.FindTargetCpa(kTarget, read.dcpa, read.tcpa, read.bcr, read.bct), c.computed);
        if (!c.computed) {
            // Her motion again: computed again.
            ExpectNothingUntilTheMotionIsKnown(layer, read, AheadTargetUnderWay);
            continue;
        }
        EXPECT_FALSE(Painter().dashed.empty());
        if (c.sog == 0) {
            EXPECT_NEAR(read.dcpa, 9260.0, 0.5);
            EXPECT_NEAR(read.tcpa, 18520.0 / 5.144, 0.1);
        }
    }
}

// While the own ship's motion is not known (a speed and no course: an own GPS with an empty course field, or her
// transponder sending a heading but no course) nothing is computed or drawn for any target, whose values read as
// none, and the first render that knows it again computes them. At rest without a course she needs none: a target
// steering 270 at ten knots from 9260 m east and 18520 m north passes her 18520 m off in 9260 / 5.144 s.
TEST_F(CpaLayerTest, NothingIsComputedWhileTheOwnMotionIsNotKnown)
{
    struct Case {
        const char* name;
        SourceMode mode;
        uint16_t sog;
        uint16_t heading;
        bool computed;
    };
    const Case cases[] = {
        {"own GPS under way without a COG", SourceMode::OwnGps, kTenKnots, 0, false},
        {"own AIS under way with a heading and no COG", SourceMode::OwnAis, kTenKnots, 9000, false},
        {"own GPS at rest without a COG", SourceMode::OwnGps, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPALyr layer;
        OwnAtOrigin();
        ASSERT_NO_FATAL_FAILURE(ComputeTheTargetAhead(layer));

        OwnShipState::Instance().sourceMode.store(c.mode);
        SetOwnShip({kOrigin, c.sog, 36000, c.heading});
        DrawLayer(layer);
        CpaResult read;
        EXPECT_EQ(layer.FindTargetCpa(kTarget, read.dcpa, read.tcpa, read.bcr, read.bct), c.computed);
        if (c.computed) {
            EXPECT_FALSE(Painter().dashed.empty());
            EXPECT_NEAR(read.dcpa, 18520.0, 0.5);
            EXPECT_NEAR(read.tcpa, 9260.0 / 5.144, 0.1);
            continue;
        }
        // Her course again: computed again.
        ExpectNothingUntilTheMotionIsKnown(layer, read, OwnAtOrigin);
    }
}

// The own GPS's course and speed stand by the clock for their hold (OwnShipState::MotionHold), whether or not a
// sentence comes; the layer, the only reader of the own ship here, works out both constructions from them only while
// they stand. At the last millisecond of the hold the target ahead is computed and drawn; a millisecond later, with
// the own course or speed (or both) lapsed, nothing is computed or drawn for her and her values read as none, as
// while the own motion is not known, until a fix brings them again. A hold that has not passed (the control) keeps
// her values: the crossing ahead passes 9260/sqrt 2 m off.
TEST_F(CpaLayerTest, NothingIsComputedOnceTheOwnGpsCourseOrSpeedHasLapsed)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    clock.AdvanceMilliseconds(3600000);
    struct Case {
        const char* name;
        bool courseLapses;
        bool speedLapses;
    };
    const Case cases[] = {
        {"neither lapses", false, false},
        {"her course lapses", true, false},
        {"her speed lapses", false, true},
        {"both lapse", true, true},
    };
    OwnShipState& own = OwnShipState::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPALyr layer;
        own.sourceMode.store(SourceMode::OwnGps);
        OwnAtOrigin();
        const uint64_t holdEnd = clock.TickMilliseconds() + 3000;
        {
            std::lock_guard lock(own.Mutex());
            own.motionHold.courseUntil = c.courseLapses ? holdEnd : holdEnd + 60000;
            own.motionHold.speedUntil = c.speedLapses ? holdEnd : holdEnd + 60000;
        }
        clock.AdvanceMilliseconds(3000);
        ASSERT_NO_FATAL_FAILURE(ComputeTheTargetAhead(layer));

        clock.AdvanceMilliseconds(1);
        DrawLayer(layer);
        CpaResult read;
        const bool computed = !c.courseLapses && !c.speedLapses;
        EXPECT_EQ(layer.FindTargetCpa(kTarget, read.dcpa, read.tcpa, read.bcr, read.bct), computed);
        if (computed) {
            EXPECT_FALSE(Painter().dashed.empty());
            EXPECT_NEAR(read.dcpa, 9260.0 / std::sqrt(2.0), 0.5);
        } else {
            // A fix of hers brings her course and speed again: computed again.
            ExpectNothingUntilTheMotionIsKnown(layer, read, OwnAtOrigin);
        }
        std::lock_guard lock(own.Mutex());
        own.motionHold = {};
    }
}

// A target lost at the program's clock (traffic/TargetLoss.h: her last report more than 3 minutes old above 3 knots,
// 18 minutes at 3 knots or less) is neither computed nor drawn and reads as none; a render after her next report
// computes her again. The ship steering 270 at ten knots from 9260 m east and 18520 m north crosses ahead 9260/sqrt 2
// m off; at rest there she passes 9260 m off in 18520 / 5.144 s.
TEST_F(CpaLayerTest, ALostTargetIsNeitherComputedNorDrawnUntilHerNextReport)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    struct Case {
        const char* name;
        uint16_t sog;
        int64_t silence;
        bool lost;
        double dcpa;
    };
    const Case cases[] = {
        {"10 kn, silent 3 min", kTenKnots, 180, false, 9260.0 / std::sqrt(2.0)},
        {"10 kn, silent 3 min 1 s", kTenKnots, 181, true, 9260.0 / std::sqrt(2.0)},
        {"at anchor, silent 10 min", 0, 600, false, 9260.0},
        {"at anchor, silent 18 min 1 s", 0, 1081, true, 9260.0},
    };
    const auto reportAt = [](int64_t time) {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.Find(kTarget)->time = time;
    };
    OwnAtOrigin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t now = clock.CalendarSeconds();
        AheadTargetUnderWay();
        reportAt(now);
        CPALyr layer;
        ASSERT_NO_FATAL_FAILURE(ComputeTheTargetAhead(layer));
        AddTarget(kTarget, {kAheadTarget, c.sog, 27000, 27000});
        reportAt(now - c.silence);
        DrawLayer(layer);
        CpaResult read;
        EXPECT_EQ(layer.FindTargetCpa(kTarget, read.dcpa, read.tcpa, read.bcr, read.bct), !c.lost);
        if (c.lost) {
            EXPECT_EQ(read, CpaResult{});
            EXPECT_TRUE(Painter().dashed.empty());
            EXPECT_TRUE(canvas_.Log().Records().empty());
            reportAt(now);
            DrawLayer(layer);
        }
        ASSERT_TRUE(layer.FindTargetCpa(kTarget, read.dcpa, read.tcpa, read.bcr, read.bct));
        EXPECT_FALSE(Painter().dashed.empty());
        EXPECT_NEAR(read.dcpa, c.dcpa, 0.5);
        if (c.sog == 0) {
            EXPECT_NEAR(read.tcpa, 18520.0 / 5.144, 0.1);
        }
    }
}

// An own ship at rest crosses along her heading, else her course, else along nothing (OwnHeadingKnown): with neither
// (an own GPS whose RMC gives SOG 0 and an empty course, or her transponder at rest sending neither) she has no
// heading line, so the layer keeps no crossing for the target (crossingKnown false, BCR and BCT no numbers) and
// draws none, while DCPA and TCPA stay and the CPA construction is drawn. The target lies 1.5 nm off on the line
// less 45 degrees (315 without a line) and steers the line plus 60 at ten knots: she crosses the line ahead, 3098 m
// out after a run of 2268 m. Expected values: TestSupport::WorkEncounter on the stored positions (tolerances 0.5 m
// and 0.1 s; a line 0.1 degree off moves this BCR by 6 m). Each row is rendered by a fresh layer and by one layer
// kept across the rows, her line given, then gone, then given again: both hold and draw the same.
TEST_F(CpaLayerTest, AnOwnShipAtRestCrossesAlongHerHeadingElseHerCourseElseNotAtAll)
{
    struct Case {
        const char* name;
        SourceMode mode;
        uint16_t cog;
        uint16_t heading;
        bool hasLine;
        double line;  // degrees, where she has one
    };
    const Case cases[] = {
        {"own GPS at rest on 045", SourceMode::OwnGps, 4500, 0, true, 45.0},
        {"own AIS at rest heading 090, no course", SourceMode::OwnAis, 36000, 9000, true, 90.0},
        {"own AIS at rest heading 359, no course", SourceMode::OwnAis, 36000, 35900, true, 359.0},
        {"own GPS at rest without a course", SourceMode::OwnGps, 36000, 0, false, 0.0},
        {"own AIS at rest with neither", SourceMode::OwnAis, 36000, 51100, false, 0.0},
        {"own GPS at rest on 359.9", SourceMode::OwnGps, 35990, 0, true, 359.9},
    };
    const TestSupport::ExactRhumb rhumb(CurrentTrafficEllipsoid());
    layer_.SetRequest(Both(kTarget));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOwnShip({kOrigin, 0, c.cog, c.heading});
        OwnShipState::Instance().sourceMode.store(c.mode);
        const double targetCourse = std::fmod(c.line + 60.0, 360.0);
        const GeoPoint target = Stored(Along(kOrigin, std::fmod(c.line + 315.0, 360.0), 1.5 * 1852.0));
        const auto targetCog = static_cast<uint16_t>(std::lround(targetCourse * 100.0));
        AddTarget(kTarget, {target, kTenKnots, targetCog, targetCog});
        DrawLayer(layer_);
        const std::optional<CpaResult> kept = layer_.TargetResult(kTarget);
        const std::vector<IntPoint> keptDiscs = DiscCentres();
        CPALyr layer;
        layer.SetRequest(Both(kTarget));
        DrawLayer(layer);

        const TestSupport::Encounter expected =
            TestSupport::WorkEncounter(rhumb.Offset(kOrigin, target), 0.0, 0.0, targetCourse, 5.144, c.line);
        ASSERT_TRUE(expected.closestPoint);
        ASSERT_GT(expected.tcpa, 0.0);
        const std::optional<CpaResult> result = layer.TargetResult(kTarget);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(kept, result) << "the layer that rendered the rows before";
        EXPECT_NEAR(result->dcpa, expected.dcpa, 0.5);
        EXPECT_NEAR(result->tcpa, expected.tcpa, 0.1);
        size_t crossingShapes = 0;
        for (const DashedShape& shape : Painter().dashed) {
            crossingShapes += shape.colour == kCrossingColour ? 1 : 0;
        }
        const std::vector<IntPoint> discs = DiscCentres();
        EXPECT_EQ(keptDiscs, discs) << "the layer that rendered the rows before";
        if (c.hasLine) {
            ASSERT_GT(expected.bcr, 0.0);
            ASSERT_GT(expected.bct, 0.0);
            EXPECT_TRUE(result->crossingKnown);
            EXPECT_NEAR(result->bcr, expected.bcr, 0.5);
            EXPECT_NEAR(result->bct, expected.bct, 0.1);
            // The crossing drawn (two legs in its colour), its first marker at P, where her course meets the line.
            EXPECT_EQ(crossingShapes, 2u);
            EXPECT_EQ(discs.size(), 4u);
            if (!discs.empty()) {
                ExpectNearPoint(discs[0], ScreenOf(Along(target, targetCourse, expected.bct * 5.144)));
            }
            continue;
        }
        EXPECT_FALSE(result->crossingKnown);
        EXPECT_EQ(result->bcr, 0.0);
        EXPECT_EQ(result->bct, 0.0);
        CpaResult read;
        EXPECT_TRUE(layer.FindTargetCpa(kTarget, read.dcpa, read.tcpa, read.bcr, read.bct));
        EXPECT_EQ(read.dcpa, result->dcpa);
        EXPECT_TRUE(std::isnan(read.bcr));
        EXPECT_TRUE(std::isnan(read.bct));
        // The CPA construction alone: its two markers.
        EXPECT_EQ(crossingShapes, 0u);
        EXPECT_EQ(Painter().dashed.size(), 3u);
        EXPECT_EQ(discs.size(), 2u);
    }
}

// A ship with neither heading nor course is measured from her reported position: which way her hull lies from the
// antenna is not known. Own ship on 000 at ten knots; a 300 m by 40 m target at rest 926 m due east with her antenna on
// the port quarter (offsets 0): her hull centre lies 150 m ahead and 20 m to starboard of it along her heading, else
// her course. Worked by hand: from the antenna DCPA 926 m and TCPA 0 (she is abeam); along 000 DCPA 946.0 m, TCPA
// 150 / 5.144 = 29.2 s; along 090 DCPA hypot(1076, 20) = 1076.2 m, TCPA 0. The expected values come from
// TestSupport::HullCentreFromAntenna and TestSupport::WorkEncounter on the stored positions.
TEST_F(CpaLayerTest, AShipWithNeitherHeadingNorCourseIsMeasuredFromHerReportedPosition)
{
    // At 1:10,000 (0.4 pixels a metre) the hull's 150 m are 60 pixels.
    view_ = View(kOrigin, 10000.0, 1000, 1000);
    struct Case {
        const char* name;
        uint16_t cog;
        uint16_t heading;
        bool hull;     // her hull is laid along a direction
        double along;  // that direction, degrees
        double dcpa;   // by hand
        double tcpa;
    };
    const Case cases[] = {
        {"at rest with neither", 36000, 51100, false, 0.0, 926.0, 0.0},
        {"at rest heading 000", 36000, 0, true, 0.0, 946.0, 29.2},
        {"at rest heading 090", 36000, 9000, true, 90.0, 1076.2, 0.0},
        {"at rest on 090 without a heading", 9000, 51100, true, 90.0, 1076.2, 0.0},
    };
    const TestSupport::ExactRhumb rhumb(CurrentTrafficEllipsoid());
    const GeoPoint antenna = Offset(926.0, 0.0);
    OwnAtOrigin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddTarget(kTarget, {antenna, 0, c.cog, c.heading, 3000, 400, 0, 0});
        layer_.SetRequest({kTarget, kCpaColour, kCrossingColour, true, false});
        DrawOnce();

        TestSupport::PlaneVector r = rhumb.Offset(kOrigin, antenna);
        if (c.hull) {
            const TestSupport::PlaneVector centre = TestSupport::HullCentreFromAntenna(c.along, 300.0, 40.0, 0.0, 0.0);
            r = {r.east + centre.east, r.north + centre.north};
        }
        const TestSupport::Encounter expected = TestSupport::WorkEncounter(r, 0.0, 5.144, 0.0, 0.0, 0.0);
        const CpaResult result = ResultOf(layer_, kTarget);
        EXPECT_NEAR(result.dcpa, expected.dcpa, 0.5);
        EXPECT_NEAR(result.tcpa, expected.tcpa, 0.1);
        EXPECT_NEAR(result.dcpa, c.dcpa, 0.5);
        EXPECT_NEAR(result.tcpa, c.tcpa, 0.1);
        // Her leg of the CPA construction starts where she is measured from.
        ASSERT_EQ(Painter().dashed.size(), 3u);
        const GeoPoint start = c.hull ? Along(Along(antenna, c.along, 150.0), c.along + 90.0, 20.0) : antenna;
        ExpectNearPoint(Painter().dashed[0].points[0], ScreenOf(start));
    }

    // The own ship by the same rule: an own GPS at rest without a course, 100 m by 20 m with her antenna on the stern
    // centre, is measured from her antenna, where her dotted leg starts (her hull centre would lie 50 m from it). A
    // target 2000 m east and 1000 m north steering 270 at ten knots passes her 1000 m off in 2000 / 5.144 s.
    OwnShipState::Instance().sourceMode.store(SourceMode::OwnGps);
    SetOwnShip({kOrigin, 0, 36000, 0, 1000, 200, 100, 0});
    const GeoPoint crosser = Offset(2000.0, 1000.0);
    AddTarget(kTarget, {crosser, kTenKnots, 27000, 27000});
    DrawOnce();
    const TestSupport::Encounter expected =
        TestSupport::WorkEncounter(rhumb.Offset(kOrigin, crosser), 0.0, 0.0, 270.0, 5.144, 0.0);
    const CpaResult result = ResultOf(layer_, kTarget);
    EXPECT_NEAR(result.dcpa, expected.dcpa, 0.5);
    EXPECT_NEAR(result.tcpa, expected.tcpa, 0.1);
    EXPECT_NEAR(result.dcpa, 1000.0, 0.5);
    ASSERT_EQ(Painter().dashed.size(), 3u);
    ExpectNearPoint(Painter().dashed[1].points[0], ScreenOf(kOrigin));
}

// A target at rest without a course makes no way along any: whether she comes across the own heading line is the
// geometry's alone, not that of a course of 000. The own ship, an AIS record, heads 000 but makes 045 at ten knots;
// the target lies stopped 2000 m east and 5000 m north: her track relative to the own ship (along 225) meets the
// heading line 3000 m ahead after 2000 sqrt 2 / 5.144 s, as for the same target sending a course of 090. She never
// reaches the line herself, so no crossing is drawn and the values of the relative motion stay. Expected values:
// TestSupport::WorkEncounter.
TEST_F(CpaLayerTest, AStoppedTargetWithoutACourseCrossesByTheGeometryAlone)
{
    OwnShipState::Instance().sourceMode.store(SourceMode::OwnAis);
    SetOwnShip({kOrigin, kTenKnots, 4500, 0});
    const GeoPoint stopped = Offset(2000.0, 5000.0);
    const TestSupport::Encounter expected = TestSupport::WorkEncounter(
        TestSupport::ExactRhumb(CurrentTrafficEllipsoid()).Offset(kOrigin, stopped), 45.0, 5.144, 0.0, 0.0, 0.0);
    ASSERT_GT(expected.bcr, 0.0);
    ASSERT_GT(expected.relativeTime, 0.0);
    struct Case {
        const char* name;
        uint16_t cog;
        uint16_t heading;
    };
    const Case cases[] = {
        {"no course, no heading", 36000, 51100},
        {"no course, heading 180", 36000, 18000},
        {"course 090", 9000, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddTarget(kTarget, {stopped, 0, c.cog, c.heading});
        CPALyr layer;
        layer.SetRequest(Both(kTarget));
        DrawLayer(layer);
        const std::optional<CpaResult> result = layer.TargetResult(kTarget);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->crossingKnown);
        EXPECT_NEAR(result->dcpa, expected.dcpa, 0.5);
        EXPECT_NEAR(result->tcpa, expected.tcpa, 0.1);
        EXPECT_NEAR(result->bcr, expected.bcr, 0.5);
        EXPECT_NEAR(result->bct, expected.relativeTime, 0.1);
        for (const DashedShape& shape : Painter().dashed) {
            EXPECT_NE(shape.colour, kCrossingColour);
        }
    }
}

TEST_F(CpaLayerTest, TargetMissingFromTheTableIsSkippedAndTheOthersAreDrawn)
{
    constexpr uint32_t kMissing = 412000003;
    OwnAtOrigin();
    AddTarget(kTarget, {kAheadTarget, kTenKnots, 27000, 27000});
    AddTarget(kOther, {kAsternTarget, kTenKnots, 27000, 27000});
    AddTarget(kMissing, {Offset(-3000.0, 4000.0), kTenKnots, 9000, 9000});
    for (uint32_t mmsi : {kTarget, kMissing, kOther}) {
        layer_.SetRequest({mmsi, kCpaColour, kCrossingColour, true, false});
    }
    DrawOnce();
    const CpaResult missingBefore = ResultOf(layer_, kMissing);
    ASSERT_NE(missingBefore, CpaResult{});

    // The middle target leaves the table and the others move on: whatever the order of the requests, the others
    // are still computed and drawn, and the missing one keeps its values.
    RemoveTarget(kMissing);
    const CpaResult targetBefore = ResultOf(layer_, kTarget);
    const CpaResult otherBefore = ResultOf(layer_, kOther);
    AddTarget(kTarget, {Offset(9260.0, 17000.0), kTenKnots, 27000, 27000});
    AddTarget(kOther, {Offset(9260.0, 500.0), kTenKnots, 27000, 27000});
    DrawOnce();
    EXPECT_EQ(Painter().dashed.size(), 6u);
    EXPECT_NE(ResultOf(layer_, kTarget), targetBefore);
    EXPECT_NE(ResultOf(layer_, kOther), otherBefore);
    EXPECT_EQ(ResultOf(layer_, kMissing), missingBefore);
}

TEST_F(CpaLayerTest, CrossingWithoutFiniteAnswerKeepsTheComputedValuesAndDrawsNothing)
{
    // The own ship, an AIS record, heads 000 but is set to 045, so a target can cross its heading line in relative
    // motion while running parallel to it or lying stopped: the target never reaches the line itself.
    OwnShipState::Instance().sourceMode.store(SourceMode::OwnAis);
    struct Case {
        const char* name;
        GeoPoint position;
        uint16_t sog;
        uint16_t cog;
    };
    const Case cases[] = {
        {"parallel to the own heading", Offset(5000.0, 2000.0), kTenKnots, 0},
        {"stopped", Offset(2000.0, 5000.0), 0, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOwnShip({kOrigin, kTenKnots, 4500, 0});
        AddTarget(kTarget, {c.position, c.sog, c.cog, c.cog});
        CPALyr layer;
        layer.SetRequest({kTarget, kCpaColour, kCrossingColour, false, true});
        Painter().dashed.clear();
        layer.Draw(canvas_.Canvas(), chartView_, view_);

        double dcpa = 0, tcpa = 0, bcr = 0, bct = 0;
        ComputeCpaTcpa(kOrigin.longitude, kOrigin.latitude, kTenKnots, 45.0, 0.0, c.position.longitude,
                       c.position.latitude, c.sog, c.cog / 100.0, dcpa, tcpa, bcr, bct, CurrentTrafficEllipsoid());
        ASSERT_GT(bct, 0.0);  // the case does reach the crossing construction
        const CpaResult result = ResultOf(layer, kTarget);
        EXPECT_TRUE(std::isfinite(result.bcr) && std::isfinite(result.bct));
        EXPECT_EQ(result, (CpaResult{dcpa, tcpa, bcr, bct}));
        EXPECT_TRUE(Painter().dashed.empty());
    }
}

TEST_F(CpaLayerTest, NothingChangesWithoutAValidOwnPositionOrALibrary)
{
    AddTarget(kTarget, {kAheadTarget, kTenKnots, 27000, 27000});
    layer_.SetRequest(Both(kTarget));
    DrawOnce();  // the own record has no position
    EXPECT_TRUE(Painter().dashed.empty());
    EXPECT_EQ(ResultOf(layer_, kTarget), CpaResult{});

    // Nor without a presentation library: a pass draws and computes nothing.
    const CpaResult stored = DrawWestbound(kAheadTarget);
    ASSERT_NE(stored, CpaResult{});
    FreePresentationLibraryGlobals();
    AddTarget(kTarget, {kAsternTarget, kTenKnots, 27000, 27000});
    DrawOnce();
    EXPECT_TRUE(Painter().dashed.empty());
    EXPECT_TRUE(canvas_.Log().Records().empty());
    EXPECT_EQ(ResultOf(layer_, kTarget), stored);
}

TEST_F(CpaLayerTest, CurrentIsTheCreatedLayerWhileSomethingHoldsIt)
{
    std::shared_ptr<CPALyr> layer = CPALyr::Create();
    EXPECT_EQ(CPALyr::Current(), layer);
    layer.reset();
    EXPECT_EQ(CPALyr::Current(), nullptr);
}

}  // namespace
}  // namespace Velkor
