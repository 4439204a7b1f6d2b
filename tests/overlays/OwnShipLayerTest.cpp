// The own-ship layer and the own-ship prediction layer, traced on a recording canvas over the program's
// presentation library: what shows at speed 0, what is laid along her heading and what not without one, the range
// ring's radius, the straight vector's length and time marks by scale, the hull outline or the two circles, whose
// dimensions win, the turn prediction's course threshold, the curved vector's dead-reckoned seconds, the own docking
// aid beside a quay, and the prediction outlines' cases.
#include "overlays/OwnShipLayer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "overlays/ChartCellAtPoint.h"
#include "overlays/DockFeatures.h"
#include "overlays/PreShipLayer.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/support/QuayChartFolder.h"
#include "tests/overlays/support/RecordingLayerFixture.h"
#include "tests/support/TempDir.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::kLayerTestPixelSize;
using TestSupport::ShipSetup;

constexpr GeoPoint kOwnPosition{122.0, 31.0};
constexpr double kOwnNowSeconds = 1000.0;

// A position by rhumb line from another (course in degrees, metres).
GeoPoint OwnShipTravel(GeoPoint from, double course, double metres)
{
    GeoPoint to = from;
    EXPECT_TRUE(CurrentTrafficEllipsoid().RhumbDirect(from.latitude, from.longitude, course, metres, to.latitude,
                                                      to.longitude));
    return to;
}

DoublePoint OwnShipScreenF(const ViewTransform& view, GeoPoint p)
{
    double wx = 0.0;
    double wy = 0.0;
    CurrentTrafficProjection().Forward(p.longitude, p.latitude, wx, wy);
    DoublePoint s;
    view.WorldToScreenF(wx, wy, s.x, s.y);
    return s;
}

double LineLength(const CanvasRecord& r)
{
    return std::hypot(r.coords[2] - r.coords[0], r.coords[3] - r.coords[1]);
}

std::vector<CanvasRecord> OwnShipOps(const std::vector<CanvasRecord>& records, CanvasOp op, uint32_t stroke,
                                     float width = -1.0f)
{
    std::vector<CanvasRecord> out;
    for (const CanvasRecord& r : records) {
        if (r.op == op && r.strokeColor.Word() == stroke && (width < 0.0f || std::fabs(r.lineWidth - width) < 1e-3f)) {
            out.push_back(r);
        }
    }
    return out;
}

// The own-ship symbol's two circles among the records: ellipses stroked in the colour with the 0.5 mm pen (2 px).
std::vector<CanvasRecord> OwnShipCircles(const std::vector<CanvasRecord>& records, uint32_t stroke)
{
    std::vector<CanvasRecord> circles;
    for (const CanvasRecord& r : OwnShipOps(records, CanvasOp::Ellipse, stroke, 2.0f)) {
        if (r.mode == PaintMode::Stroke) {
            circles.push_back(r);
        }
    }
    return circles;
}

// Sets a tracked point's filter so that the predictor reports that motion (course in degrees, metres per second).
void SetPointMotion(ShipPredictor& predictor, int index, GeoPoint at, double course, double speed)
{
    const GeoPoint later = OwnShipTravel(at, course, speed);
    double** state = predictor.filters[index]->stateEstimate.data;
    state[0][0] = at.latitude * 1000.0;
    state[1][0] = at.longitude * 1000.0;
    state[2][0] = (later.latitude - at.latitude) * 1e6;
    state[3][0] = (later.longitude - at.longitude) * 1e6;
}

class OwnShipLayerTest : public TestSupport::RecordingLayerTest {
protected:
    void SetUp() override
    {
        TestSupport::RecordingLayerTest::SetUp();
        clock_.AdvanceMilliseconds(static_cast<uint64_t>(kOwnNowSeconds * 1000.0));
        scopedClock_ = std::make_unique<ScopedClock>(clock_);
        ResetSettings();
        OwnShipState::Instance().sourceMode.store(SourceMode::None);
        OwnShipState::Instance().manualDimensions.store(0);
    }

    void TearDown() override
    {
        OwnShipState::Instance().manualDimensions.store(0);
        ResetSettings();
        OwnShipState& own = OwnShipState::Instance();
        own.sourceMode.store(SourceMode::None);
        {
            std::lock_guard lock(own.Mutex());
            own.predictor.Init(0.0, 0.0, 0.0, 0.0, 1.0, 1e-6);
            own.ownShip.Reset();
        }
        scopedClock_.reset();
        TestSupport::RecordingLayerTest::TearDown();
    }

    static void ResetSettings()
    {
        ShipDisplaySettings& s = ShipDisplaySettings::Instance();
        s.ownHeadingLine.store(1);
        s.ownVectorLine.store(1);
        s.ownVectorPeriod.store(360);
        s.ownBeamLine.store(1);
        s.ownVectorMarks.store(1);
        s.ownPastTrack.store(1);
        s.showRangeRing.store(0);
        s.rangeRingRadius.store(10);
        s.showPrediction.store(0);
        s.predictionTime.store(0);
        s.predictionCount.store(0);
        EngineRenderParameters::Instance().curveVector.store(0);
        EngineRenderParameters::Instance().ownDockMode.store(1);
    }

    // A 100 m × 20 m own ship with its antenna amidships.
    static ShipSetup Ship(uint16_t sog, uint16_t course, uint16_t length = 1000, uint16_t beam = 200)
    {
        ShipSetup setup;
        setup.position = kOwnPosition;
        setup.sog = sog;
        setup.cog = course;
        setup.heading = course;
        setup.length = length;
        setup.beam = beam;
        setup.portOffset = static_cast<uint16_t>(beam / 2);
        setup.sternOffset = static_cast<uint16_t>(length / 2);
        return setup;
    }

    // The own ship of Ship(sog, cog) with that heading in her record, in that source mode.
    static void SetOwnShipIn(SourceMode mode, uint16_t sog, uint16_t cog, uint16_t heading)
    {
        OwnShipState::Instance().sourceMode.store(mode);
        ShipSetup setup = Ship(sog, cog);
        setup.heading = heading;
        SetOwnShip(setup);
    }

    // A predictor of the own ship's hull, fresh, whose bow and stern move at those courses (degrees) and speeds.
    void SetPredictor(double bowCourse, double sternCourse, double speed, double rateOfTurn = 0.0)
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        ShipPredictor& p = own.predictor;
        ASSERT_TRUE(p.Init(100.0, 20.0, 10.0, 50.0, 1.0, 1e-6));
        p.firstFixTime = kOwnNowSeconds - 10.0;
        p.lastFixTime = kOwnNowSeconds - 1.0;
        p.lastUpdateTime = kOwnNowSeconds - 1.0;
        p.lastFix = kOwnPosition;
        p.heading = 90.0;
        p.rateOfTurn = rateOfTurn;
        for (int i = 0; i < kHullPointCount; ++i) {
            const double course = i == kBowCentre ? bowCourse : i == kSternCentre ? sternCourse : 90.0;
            SetPointMotion(p, i, kOwnPosition, course, speed);
        }
    }

    template <typename Layer>
    std::vector<CanvasRecord> Draw(const ViewTransform& view, Layer& layer)
    {
        RecordingCanvas canvas(view.width, view.height);
        ChartView chartView;
        layer.Draw(canvas.Canvas(), chartView, view);
        return canvas.Log().Records();
    }
    // Each record of a draw on one line (CanvasRecord::Describe), so that two draws compare whole.
    static std::vector<std::string> Described(const std::vector<CanvasRecord>& records)
    {
        std::vector<std::string> lines;
        for (const CanvasRecord& r : records) {
            lines.push_back(r.Describe());
        }
        return lines;
    }
    std::vector<CanvasRecord> DrawOwn(const ViewTransform& view)
    {
        OwnShipLayer layer;
        return Draw(view, layer);
    }
    std::vector<CanvasRecord> DrawPrediction(const ViewTransform& view)
    {
        PreShipLayer layer;
        return Draw(view, layer);
    }
    // The prediction on: count outlines 30 s apart.
    static void ShowPrediction(int32_t count)
    {
        ShipDisplaySettings& s = ShipDisplaySettings::Instance();
        s.showPrediction.store(1);
        s.predictionTime.store(30);
        s.predictionCount.store(count);
    }

    uint32_t Ships() const { return TokenColour("SHIPS") | 0xFF000000u; }

    FakeClock clock_;
    std::unique_ptr<ScopedClock> scopedClock_;
};

TEST_F(OwnShipLayerTest, AtSpeedZeroOnlyTheBeamLineTrackAndRingShow)
{
    ShipDisplaySettings::Instance().showRangeRing.store(1);
    const ViewTransform view = View(kOwnPosition, 5000.0, 800, 600);
    for (const uint16_t sog : {uint16_t{0}, uint16_t{2000}}) {
        SetOwnShip(Ship(sog, 9000));
        {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            own.ownShip.track = std::make_unique<TrackPoints>();
            for (int k = 0; k < 5; ++k) {
                own.ownShip.track->Append(1000 + k, own.ownShip.x - 50.0 * (5 - k), own.ownShip.y);
            }
        }
        SetPredictor(80.0, 100.0, 2.0);
        const std::vector<CanvasRecord> records = DrawOwn(view);
        const std::vector<CanvasRecord> lines = OwnShipOps(records, CanvasOp::Line, Ships(), 1.0f);
        // The beam line: 2 × (5 mm + half the 20 m beam), the heading line far longer.
        const auto longLines =
            std::count_if(lines.begin(), lines.end(), [](const CanvasRecord& r) { return LineLength(r) > 800.0; });
        const auto vectors = OwnShipOps(records, CanvasOp::Line, Ships(), 2.0f);
        const auto turns = OwnShipOps(records, CanvasOp::Line, TokenColour("CHMGD") | 0xFF000000u);
        const bool moving = sog != 0;
        EXPECT_EQ(longLines, moving ? 1 : 0) << sog;
        EXPECT_EQ(!vectors.empty(), moving) << sog;
        EXPECT_EQ(!turns.empty(), moving) << sog;
        EXPECT_EQ(lines.size() - static_cast<size_t>(longLines), 1u) << "beam line " << sog;
        EXPECT_EQ(OwnShipOps(records, CanvasOp::Path, TokenColour("SYTRK") | 0xFF000000u).size(), 1u) << sog;
        EXPECT_EQ(OwnShipOps(records, CanvasOp::Ellipse, Ships(), 1.0f).size(), 1u) << "ring " << sog;
    }
}

// Under way without a course (an own GPS may give a speed and an empty course) nothing is drawn along a course she
// does not have: no vector, and no heading line unless her transponder reports a heading, along which it then runs.
// With a course (the control) both show, the heading line along it.
TEST_F(OwnShipLayerTest, UnderWayWithoutACourseNoVectorAndAHeadingLineOnlyAlongAReportedHeading)
{
    const ViewTransform view = View(kOwnPosition, 5000.0, 800, 600);
    struct Case {
        const char* name;
        SourceMode mode;
        uint16_t cog;
        uint16_t heading;
        double line;  // degrees of the heading line; negative for none
        bool vector;
    };
    const Case cases[] = {
        {"GPS on 045", SourceMode::OwnGps, 4500, 0, 45.0, true},
        {"GPS without a course", SourceMode::OwnGps, kCogLimit, 0, -1.0, false},
        {"own AIS heading 200 without a course", SourceMode::OwnAis, kCogLimit, 20000, 200.0, false},
        {"own AIS without a heading or a course", SourceMode::OwnAis, kCogLimit, 51100, -1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOwnShipIn(c.mode, 2000, c.cog, c.heading);
        const std::vector<CanvasRecord> records = DrawOwn(view);
        std::vector<CanvasRecord> headingLines;
        for (const CanvasRecord& r : OwnShipOps(records, CanvasOp::Line, Ships(), 1.0f)) {
            if (LineLength(r) > 800.0) {
                headingLines.push_back(r);
            }
        }
        EXPECT_EQ(OwnShipOps(records, CanvasOp::Line, Ships(), 2.0f).empty(), !c.vector);
        ASSERT_EQ(headingLines.size(), c.line < 0.0 ? 0u : 1u);
        if (c.line >= 0.0) {
            const CanvasRecord& r = headingLines[0];
            const double drawn =
                std::atan2(r.coords[2] - r.coords[0], r.coords[1] - r.coords[3]) * 180.0 / std::numbers::pi;
            EXPECT_NEAR(std::fmod(drawn + 360.0, 360.0), c.line, 0.1);
        }
    }
}

// A 100 m × 20 m own ship with her antenna amidships at 1:5,000 and a fresh predictor whose bow and stern courses
// differ by 20 degrees. Her beam line crosses her heading as every reader of the own ship takes it (her
// transponder's heading, else her course), and under way her turn vectors start from her bow and stern, 50 m ahead
// of and astern of her antenna along it. With neither heading nor course there is no beam line and no turn vector:
// nothing is laid across or along the 0 her heading then reads as. Her two circles and her range ring need no
// direction and stay. Each row is drawn by a fresh layer and by one layer kept across the rows, her direction given,
// then gone, then given again (near north): both draw the same.
TEST_F(OwnShipLayerTest, NothingIsLaidAcrossOrAlongAHeadingSheLacks)
{
    ShipDisplaySettings::Instance().showRangeRing.store(1);
    struct Case {
        const char* name;
        SourceMode mode;
        uint16_t heading;  // the record's
        uint16_t cog;
        uint16_t sog;
        double lies;  // degrees her hull lies along; negative for no direction
    };
    const Case cases[] = {
        {"GPS on 090, at rest", SourceMode::OwnGps, 51100, 9000, 0, 90.0},
        {"GPS on 090, under way", SourceMode::OwnGps, 51100, 9000, 2000, 90.0},
        {"transponder heading 060 without a course, at rest", SourceMode::OwnAis, 6000, kCogLimit, 0, 60.0},
        {"transponder heading 060 without a course, under way", SourceMode::OwnAis, 6000, kCogLimit, 2000, 60.0},
        {"transponder with neither, at rest", SourceMode::OwnAis, 51100, kCogLimit, 0, -1.0},
        {"transponder with neither, under way", SourceMode::OwnAis, 51100, kCogLimit, 2000, -1.0},
        {"GPS without a course, under way (the heading is not hers)", SourceMode::OwnGps, 6000, kCogLimit, 2000, -1.0},
        {"transponder heading 359 without a course, under way", SourceMode::OwnAis, 35900, kCogLimit, 2000, 359.0},
        {"GPS on 359.9, under way", SourceMode::OwnGps, 51100, 35990, 2000, 359.9},
    };
    const ViewTransform view = View(kOwnPosition, 5000.0, 800, 600);
    const DoublePoint antenna = OwnShipScreenF(view, kOwnPosition);
    const MercatorProjection projection = CurrentTrafficProjection();
    const double pixelsPerMetre = projection.a / projection.ParallelRadius(kOwnPosition.latitude) * view.scale;
    OwnShipLayer kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOwnShipIn(c.mode, c.sog, c.cog, c.heading);
        SetPredictor(80.0, 100.0, 2.0);
        const std::vector<CanvasRecord> records = DrawOwn(view);
        EXPECT_EQ(Described(Draw(view, kept)), Described(records)) << "the layer that drew the rows before";
        std::vector<CanvasRecord> beamLines;
        for (const CanvasRecord& r : OwnShipOps(records, CanvasOp::Line, Ships(), 1.0f)) {
            if (LineLength(r) < 800.0) {
                beamLines.push_back(r);
            }
        }
        std::vector<CanvasRecord> turns;
        for (const CanvasRecord& r : OwnShipOps(records, CanvasOp::Line, TokenColour("CHMGD") | 0xFF000000u, 2.0f)) {
            if (LineLength(r) > 50.0) {  // not the arrowheads' strokes
                turns.push_back(r);
            }
        }
        EXPECT_EQ(OwnShipOps(records, CanvasOp::Ellipse, Ships(), 1.0f).size(), 1u) << "the range ring";
        if (c.lies < 0.0) {
            EXPECT_TRUE(beamLines.empty());
            EXPECT_TRUE(turns.empty());
            EXPECT_EQ(OwnShipCircles(records, Ships()).size(), 2u);
            continue;
        }
        // Across her heading through her antenna: 5 mm (20 px) beyond either side of her outlined beam.
        ASSERT_EQ(beamLines.size(), 1u);
        const CanvasRecord& beam = beamLines[0];
        EXPECT_NEAR(LineLength(beam), 2.0 * (20.0 + 10.0 * pixelsPerMetre), 0.5);
        EXPECT_NEAR((beam.coords[0] + beam.coords[2]) / 2.0, antenna.x, 0.5);
        EXPECT_NEAR((beam.coords[1] + beam.coords[3]) / 2.0, antenna.y, 0.5);
        const double bearing =
            std::atan2(beam.coords[2] - beam.coords[0], beam.coords[1] - beam.coords[3]) * 180.0 / std::numbers::pi;
        const double off = std::fmod(std::fabs(bearing - (c.lies + 90.0)), 180.0);
        EXPECT_NEAR(std::min(off, 180.0 - off), 0.0, 0.1) << "beam line on " << bearing;
        if (c.sog == 0) {
            EXPECT_TRUE(turns.empty());
            continue;
        }
        // The turn vectors from her bow and her stern.
        ASSERT_EQ(turns.size(), 2u);
        const DoublePoint bow = OwnShipScreenF(view, OwnShipTravel(kOwnPosition, c.lies, 50.0));
        const DoublePoint stern = OwnShipScreenF(view, OwnShipTravel(kOwnPosition, c.lies + 180.0, 50.0));
        EXPECT_NEAR(turns[0].coords[0], bow.x, 0.5);
        EXPECT_NEAR(turns[0].coords[1], bow.y, 0.5);
        EXPECT_NEAR(turns[1].coords[0], stern.x, 0.5);
        EXPECT_NEAR(turns[1].coords[1], stern.y, 0.5);
    }
}

// The own GPS's course and speed stand by the clock for their hold (OwnShipState::MotionHold), whether or not a
// sentence comes. Each layer, the only reader of the own ship in its row, draws her on 045 at 2 m/s at the hold's
// last millisecond as the same ship without a hold, and a millisecond later as the ship whose record lacks what has
// lapsed (her course, her speed, or both, "not available"): no vector, heading line or outline laid along a course
// she no longer has, no predicted outline. That draw differs from hers with them (the control), so a layer that drew
// her as she stood before the lapse would be seen. A 100 m x 20 m GPS ship at 1:5,000 with a fresh predictor, her
// range ring and three predicted outlines on.
TEST_F(OwnShipLayerTest, BothLayersDrawHerWithoutTheGpsCourseOrSpeedWhoseHoldHasPassed)
{
    ShowPrediction(3);
    ShipDisplaySettings::Instance().showRangeRing.store(1);
    const ViewTransform view = View(kOwnPosition, 5000.0, 800, 600);
    struct Case {
        const char* name;
        bool prediction;  // the prediction layer, else the own-ship layer
        bool courseLapses;
        bool speedLapses;
    };
    const Case cases[] = {
        {"own-ship layer, her course lapses", false, true, false},
        {"own-ship layer, her speed lapses", false, false, true},
        {"own-ship layer, both lapse", false, true, true},
        {"prediction layer, her course lapses", true, true, false},
        {"prediction layer, her speed lapses", true, false, true},
        {"prediction layer, both lapse", true, true, true},
    };
    OwnShipState& own = OwnShipState::Instance();
    auto draw = [&](const Case& c) {
        return Described(c.prediction ? DrawPrediction(view) : DrawOwn(view));
    };
    auto setHold = [&own](std::optional<uint64_t> courseUntil, std::optional<uint64_t> speedUntil) {
        std::lock_guard lock(own.Mutex());
        own.motionHold.courseUntil = courseUntil;
        own.motionHold.speedUntil = speedUntil;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPredictor(40.0, 50.0, 2.0);
        SetOwnShipIn(SourceMode::OwnGps, 2000, 4500, 0);
        const uint64_t holdEnd = clock_.TickMilliseconds() + 3000;
        clock_.AdvanceMilliseconds(3000);
        setHold(std::nullopt, std::nullopt);
        const std::vector<std::string> withMotion = draw(c);
        setHold(c.courseLapses ? holdEnd : holdEnd + 60000, c.speedLapses ? holdEnd : holdEnd + 60000);
        EXPECT_EQ(draw(c), withMotion) << "at the hold's last millisecond";

        clock_.AdvanceMilliseconds(1);
        const std::vector<std::string> lapsed = draw(c);
        setHold(std::nullopt, std::nullopt);
        SetOwnShipIn(SourceMode::OwnGps, c.speedLapses ? kSogNotAvailable : uint16_t{2000},
                     c.courseLapses ? kCogLimit : uint16_t{4500}, 0);
        const std::vector<std::string> without = draw(c);
        EXPECT_EQ(lapsed, without);
        EXPECT_NE(without, withMotion);
        if (c.prediction) {
            EXPECT_TRUE(without.empty());
        }
    }
}

TEST_F(OwnShipLayerTest, TheRangeRingReachesTheRhumbPointDueSouth)
{
    ShipDisplaySettings::Instance().showRangeRing.store(1);
    ShipDisplaySettings::Instance().rangeRingRadius.store(10);
    SetOwnShip(Ship(0, 0));
    const ViewTransform view = View(kOwnPosition, 20000.0, 800, 600);
    const std::vector<CanvasRecord> rings = OwnShipOps(DrawOwn(view), CanvasOp::Ellipse, Ships(), 1.0f);
    ASSERT_EQ(rings.size(), 1u);
    const DoublePoint centre = OwnShipScreenF(view, kOwnPosition);
    const DoublePoint south = OwnShipScreenF(view, OwnShipTravel(kOwnPosition, 180.0, 1852.0));
    const double radius = (rings[0].coords[2] - rings[0].coords[0]) / 2.0;
    EXPECT_NEAR(radius, std::hypot(south.x - centre.x, south.y - centre.y), 0.01);
    EXPECT_NEAR((rings[0].coords[0] + rings[0].coords[2]) / 2.0, centre.x, 0.01);
}

TEST_F(OwnShipLayerTest, TheStraightVectorRunsItsPeriodWithMarksByScaleAndSetting)
{
    struct Case {
        uint8_t marks;
        double scale;
        size_t thin;   // minute marks, pen 2c
        size_t thick;  // six-minute marks, pen 5c
    };
    // At pixel pitch 0.25 mm the 3086.4 m vector gives 15.4 mm a minute at 1:20,000, 0.77 at 1:400,000 and 0.31 at
    // 1:1,000,000.
    const Case cases[] = {
        {1, 20000.0, 8, 1}, {2, 20000.0, 0, 1}, {1, 400000.0, 0, 1}, {1, 1000000.0, 0, 0}, {0, 20000.0, 0, 0},
    };
    ShipDisplaySettings::Instance().ownVectorPeriod.store(600);
    SetOwnShip(Ship(5144, 9000));
    for (const Case& c : cases) {
        ShipDisplaySettings::Instance().ownVectorMarks.store(c.marks);
        const ViewTransform view = View(kOwnPosition, c.scale, 800, 600);
        const std::vector<CanvasRecord> records = DrawOwn(view);
        const DoublePoint centre = OwnShipScreenF(view, kOwnPosition);
        const DoublePoint end = OwnShipScreenF(view, OwnShipTravel(kOwnPosition, 90.0, 3086.4));
        const std::vector<CanvasRecord> wide = OwnShipOps(records, CanvasOp::Line, Ships(), 2.0f);
        ASSERT_FALSE(wide.empty()) << c.scale;
        EXPECT_NEAR(wide[0].coords[0], centre.x, 0.01) << c.scale;
        EXPECT_NEAR(wide[0].coords[2], end.x, 0.05) << c.scale;
        EXPECT_NEAR(wide[0].coords[3], end.y, 0.05) << c.scale;
        // Marks cross the eastward vector: vertical strokes of 3 mm centred on its row, short of its end.
        const auto isMark = [&](const CanvasRecord& r) {
            return std::fabs(r.coords[0] - r.coords[2]) < 0.01f && std::fabs(LineLength(r) - 12.0) < 0.01 &&
                   std::fabs((r.coords[1] + r.coords[3]) / 2.0 - centre.y) < 0.01;
        };
        size_t thin = 0;
        for (const CanvasRecord& r : wide) {
            if (isMark(r)) {
                ++thin;
                EXPECT_LT(r.coords[0], end.x - 1.0) << c.scale;
            }
        }
        const std::vector<CanvasRecord> thickLines = OwnShipOps(records, CanvasOp::Line, Ships(), 5.0f);
        const size_t thick = static_cast<size_t>(std::count_if(thickLines.begin(), thickLines.end(), isMark));
        EXPECT_EQ(thin, c.thin) << int{c.marks} << " at 1:" << c.scale;
        EXPECT_EQ(thick, c.thick) << int{c.marks} << " at 1:" << c.scale;
        if (thick == 1) {
            const auto mark = std::find_if(thickLines.begin(), thickLines.end(), isMark);
            EXPECT_NEAR(mark->coords[0], centre.x + (end.x - centre.x) * 0.6, 0.05) << "the sixth minute";
        }
    }
}

TEST_F(OwnShipLayerTest, HullsThatCannotBeOutlinedGetTwoCircles)
{
    struct Case {
        uint16_t length;
        uint16_t beam;
        bool outline;
    };
    const Case cases[] = {{200, 150, false}, {1000, 200, true}, {1000, 500, false}, {5000, 500, false}};
    const ViewTransform view = View(kOwnPosition, 2000.0, 800, 600);
    for (const Case& c : cases) {
        SetOwnShip(Ship(0, 0, c.length, c.beam));
        const std::vector<CanvasRecord> records = DrawOwn(view);
        const auto outlines = OwnShipOps(records, CanvasOp::Path, Ships(), 2.0f);
        const std::vector<CanvasRecord> circles = OwnShipCircles(records, Ships());
        EXPECT_EQ(outlines.size(), c.outline ? 1u : 0u) << c.length << " x " << c.beam;
        ASSERT_EQ(circles.size(), c.outline ? 0u : 2u) << c.length << " x " << c.beam;
        if (!c.outline) {
            EXPECT_NEAR(circles[0].coords[2] - circles[0].coords[0], 2.0 * 4.8, 0.01);
            EXPECT_NEAR(circles[1].coords[2] - circles[1].coords[0], 2.0 * 10.0, 0.01);
        } else {
            EXPECT_EQ(outlines[0].mode, PaintMode::FillStroke);
            EXPECT_EQ(outlines[0].color.a, 128);
        }
    }
}

// A 100 m × 20 m own ship with her antenna at the stern (10 m from port, 0 from the stern), 1:2,000: her hull is
// outlined along her heading as every reader of the own ship takes it (from her transponder her reported heading,
// else her course). With neither she has the two circles, as a ship too small to draw to scale, and they stay on her
// antenna: the hull's centre lies 50 m ahead of it along a heading she has not got. Worked by hand: the outline's
// bow 100 m from the antenna along her heading, its extent that of the 100 m × 20 m rectangle from the antenna
// turned to it (the bow's taper takes under 0.3 m, 0.7 px, off it along 359). Each row is drawn by a fresh layer and
// by one layer kept across the rows, her direction given, then gone, then given again: both draw the same.
TEST_F(OwnShipLayerTest, TheHullIsOutlinedOnlyAlongAHeadingOrCourse)
{
    struct Case {
        const char* name;
        SourceMode mode;
        uint16_t heading;
        uint16_t cog;
        uint16_t sog;
        bool outline;
        double lies;  // degrees her hull lies along, where it is outlined
    };
    const Case cases[] = {
        {"GPS with course 090", SourceMode::OwnGps, 51100, 9000, 1029, true, 90.0},
        {"transponder with heading 090, no course", SourceMode::OwnAis, 9000, 36000, 0, true, 90.0},
        {"transponder without heading, course 090", SourceMode::OwnAis, 51100, 9000, 1029, true, 90.0},
        {"transponder with neither, under way", SourceMode::OwnAis, 51100, 36000, 1029, false, 0.0},
        {"transponder with neither, at rest", SourceMode::OwnAis, 51100, 36000, 0, false, 0.0},
        {"transponder with heading 359, no course", SourceMode::OwnAis, 35900, 36000, 0, true, 359.0},
        {"GPS without a course (a heading is not hers here)", SourceMode::OwnGps, 9000, 36000, 1029, false, 0.0},
        {"GPS with course 359.9", SourceMode::OwnGps, 51100, 35990, 1029, true, 359.9},
    };
    const ViewTransform view = View(kOwnPosition, 2000.0, 800, 600);
    const IntPoint antenna = Screen(view, kOwnPosition);
    const MercatorProjection projection = CurrentTrafficProjection();
    const double pixelsPerMetre = projection.a / projection.ParallelRadius(kOwnPosition.latitude) * view.scale;
    OwnShipLayer kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipSetup setup = Ship(c.sog, c.cog);
        setup.heading = c.heading;
        setup.sternOffset = 0;
        SetOwnShip(setup);
        OwnShipState::Instance().sourceMode.store(c.mode);
        const std::vector<CanvasRecord> records = DrawOwn(view);
        EXPECT_EQ(Described(Draw(view, kept)), Described(records)) << "the layer that drew the rows before";
        const auto outlines = OwnShipOps(records, CanvasOp::Path, Ships(), 2.0f);
        const std::vector<CanvasRecord> circles = OwnShipCircles(records, Ships());
        ASSERT_EQ(outlines.size(), c.outline ? 1u : 0u);
        ASSERT_EQ(circles.size(), c.outline ? 0u : 2u);
        if (c.outline) {
            // Laid from the antenna at her stern along her heading: 100 m long, 20 m wide on the screen.
            float left = 1e9f;
            float right = -1e9f;
            float top = 1e9f;
            float bottom = -1e9f;
            for (const PathElement& e : outlines[0].path.Elements()) {
                if (e.op != PathOp::Close) {
                    left = std::min(left, e.v[0]);
                    right = std::max(right, e.v[0]);
                    top = std::min(top, e.v[1]);
                    bottom = std::max(bottom, e.v[1]);
                }
            }
            // The rectangle's corners from the antenna (metres ahead, to starboard), on the screen.
            const double bow = c.lies * std::numbers::pi / 180.0;
            double expectedLeft = 1e9;
            double expectedRight = -1e9;
            double expectedTop = 1e9;
            double expectedBottom = -1e9;
            for (const double ahead : {0.0, 100.0}) {
                for (const double starboard : {-10.0, 10.0}) {
                    const double x = antenna.x + (ahead * std::sin(bow) + starboard * std::cos(bow)) * pixelsPerMetre;
                    const double y = antenna.y - (ahead * std::cos(bow) - starboard * std::sin(bow)) * pixelsPerMetre;
                    expectedLeft = std::min(expectedLeft, x);
                    expectedRight = std::max(expectedRight, x);
                    expectedTop = std::min(expectedTop, y);
                    expectedBottom = std::max(expectedBottom, y);
                }
            }
            // Along a side of the screen the bow's taper takes nothing off the rectangle's extent.
            const double tolerance = 1.5 + (std::fmod(c.lies, 90.0) == 0.0 ? 0.0 : 0.3 * pixelsPerMetre);
            EXPECT_NEAR(left, expectedLeft, tolerance);
            EXPECT_NEAR(right, expectedRight, tolerance);
            EXPECT_NEAR(top, expectedTop, tolerance);
            EXPECT_NEAR(bottom, expectedBottom, tolerance);
            EXPECT_NEAR(right - left, expectedRight - expectedLeft, tolerance);
            EXPECT_NEAR(bottom - top, expectedBottom - expectedTop, tolerance);
            // The bow first.
            const PathElement& first = outlines[0].path.Elements()[0];
            EXPECT_NEAR(first.v[0], antenna.x + 100.0 * pixelsPerMetre * std::sin(bow), 1.0);
            EXPECT_NEAR(first.v[1], antenna.y - 100.0 * pixelsPerMetre * std::cos(bow), 1.0);
            continue;
        }
        for (const CanvasRecord& circle : circles) {
            EXPECT_NEAR((circle.coords[0] + circle.coords[2]) / 2.0f, antenna.x, 0.5f);
            EXPECT_NEAR((circle.coords[1] + circle.coords[3]) / 2.0f, antenna.y, 0.5f);
        }
    }
}

TEST_F(OwnShipLayerTest, AisDimensionsWinUnlessManualDimensionsAreOn)
{
    const ViewTransform view = View(kOwnPosition, 2000.0, 800, 600);
    SetOwnShip(Ship(0, 0, 1000, 200));  // the configured 100 m × 20 m
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(SourceMode::OwnAis);
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.length = 1500;  // the AIS 150 m × 25 m
        own.ownShip.beam = 250;
        own.ownShip.portOffset = 125;
        own.ownShip.sternOffset = 750;
    }
    const MercatorProjection projection = CurrentTrafficProjection();
    const double pixelsPerMetre = projection.a / projection.ParallelRadius(kOwnPosition.latitude) * view.scale;
    for (const uint8_t manual : {uint8_t{0}, uint8_t{1}}) {
        own.manualDimensions.store(manual);
        const auto outlines = OwnShipOps(DrawOwn(view), CanvasOp::Path, Ships(), 2.0f);
        ASSERT_EQ(outlines.size(), 1u);
        float top = 1e9f;
        float bottom = -1e9f;
        for (const PathElement& e : outlines[0].path.Elements()) {
            if (e.op != PathOp::Close) {
                top = std::min(top, e.v[1]);
                bottom = std::max(bottom, e.v[1]);
            }
        }
        const double metres = manual != 0 ? 100.0 : 150.0;
        EXPECT_NEAR(bottom - top, metres * pixelsPerMetre, 1.5) << int{manual};
    }
}

TEST_F(OwnShipLayerTest, TurnVectorsNeedCoursesMoreThanADegreeApartAndAFreshPredictor)
{
    struct Case {
        double sternCourse;
        double age;  // seconds since the predictor's update
        size_t vectors;
    };
    const Case cases[] = {{91.0, 1.0, 0}, {91.5, 1.0, 2}, {91.5, 30.0, 2}, {91.5, 31.0, 0}};
    const ViewTransform view = View(kOwnPosition, 20000.0, 800, 600);
    SetOwnShip(Ship(2000, 9000));
    for (const Case& c : cases) {
        SetPredictor(90.0, c.sternCourse, 2.0);
        {
            std::lock_guard lock(OwnShipState::Instance().Mutex());
            OwnShipState::Instance().predictor.lastUpdateTime = kOwnNowSeconds - c.age;
        }
        const auto lines = OwnShipOps(DrawOwn(view), CanvasOp::Line, TokenColour("CHMGD") | 0xFF000000u, 2.0f);
        // 600 m (2 m/s for five minutes) is some 140 px; the arrowheads' strokes are 12.8 px at most.
        const auto vectors =
            std::count_if(lines.begin(), lines.end(), [](const CanvasRecord& r) { return LineLength(r) > 50.0; });
        EXPECT_EQ(static_cast<size_t>(vectors), c.vectors) << c.sternCourse << " age " << c.age;
    }
}

TEST_F(OwnShipLayerTest, TheCurvedVectorDeadReckonsTheSecondsThePredictorRefuses)
{
    EngineRenderParameters::Instance().curveVector.store(1);
    // At 1:5,000 the seconds lie some 5 px apart, so the line keeps every one of them.
    const ViewTransform view = View(kOwnPosition, 5000.0, 800, 600);
    SetOwnShip(Ship(5144, 9000));
    // At 545 degrees a minute the turn passes a full circle after second 39: seconds 40 on are refused.
    SetPredictor(100.0, 80.0, 3.0, 545.0);
    const auto paths = OwnShipOps(DrawOwn(view), CanvasOp::Path, Ships(), 2.0f);
    const auto curve =
        std::find_if(paths.begin(), paths.end(), [](const CanvasRecord& r) { return r.path.Elements().size() > 100; });
    ASSERT_NE(curve, paths.end());
    const std::vector<PathElement>& points = curve->path.Elements();
    ASSERT_EQ(points.size(), 360u);
    for (const int second : {40, 41, 360}) {
        const DoublePoint reckoned = OwnShipScreenF(view, OwnShipTravel(kOwnPosition, 90.0, second * 5144.0 / 1000.0));
        EXPECT_NEAR(points[static_cast<size_t>(second - 1)].v[0], reckoned.x, 0.01) << second;
        EXPECT_NEAR(points[static_cast<size_t>(second - 1)].v[1], reckoned.y, 0.01) << second;
    }
    GeoPoint predicted;
    double heading = 0.0;
    {
        std::lock_guard lock(OwnShipState::Instance().Mutex());
        ASSERT_TRUE(OwnShipState::Instance().predictor.PredictTrack(kOwnPosition, 39.0, predicted, heading));
    }
    const DoublePoint at39 = OwnShipScreenF(view, predicted);
    EXPECT_NEAR(points[38].v[0], at39.x, 0.01);
    EXPECT_NEAR(points[38].v[1], at39.y, 0.01);
}

class OwnShipDockingTest : public OwnShipLayerTest {
protected:
    void SetUp() override
    {
        OwnShipLayerTest::SetUp();
        DockFeatureCache::Instance().Clear();
        // One cell around the own ship holding a quay 30 m east of it, running north-south.
        const DoublePoint ship = World(kOwnPosition);
        const DoublePoint east = World(OwnShipTravel(kOwnPosition, 90.0, 30.0));
        ASSERT_TRUE(TestSupport::LoadQuayChartFolder(dir_, ship.x, ship.y, east.x, 400.0));
    }

    void TearDown() override
    {
        DockFeatureCache::Instance().Clear();
        TestSupport::UnloadQuayChartFolder();
        OwnShipLayerTest::TearDown();
    }

    TestSupport::TempDir dir_;
};

TEST_F(OwnShipDockingTest, TheOwnDockingAidShowsTheSternAndBowClearances)
{
    const ViewTransform view = View(kOwnPosition, 2000.0, 800, 600);
    OwnShipState::Instance().sourceMode.store(SourceMode::OwnAis);
    SetOwnShip(Ship(0, 0));
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ownShip.length = 1000;
        own.ownShip.beam = 200;
        own.ownShip.portOffset = 100;
        own.ownShip.sternOffset = 500;
    }
    OwnShipLayer layer;
    // The layer only acquires: until the render thread has cached the cell there is nothing to measure.
    Draw(view, layer);
    EXPECT_TRUE(layer.OwnDockState().results.empty());

    const DoublePoint ship = World(kOwnPosition);
    const std::optional<CatalogCell> cell = FindChartCellAtPoint(CurrentChartSet(), ship.x, ship.y);
    ASSERT_TRUE(cell.has_value());
    DockFeatureCache::Instance().EnsureCellFeaturesCached(CurrentChartSet(), *cell);
    OwnShipLayer fresh;
    const std::vector<CanvasRecord> records = Draw(view, fresh);
    const DockState& state = fresh.OwnDockState();
    ASSERT_EQ(state.results.size(), 2u);
    EXPECT_EQ(state.results[0].side, static_cast<int32_t>(HullSide::SternStarboard));
    EXPECT_EQ(state.results[1].side, static_cast<int32_t>(HullSide::BowStarboard));
    EXPECT_NEAR(state.results[0].distance, 20.0, 0.05);
    EXPECT_NEAR(state.results[1].distance, 20.0, 0.05);
    const auto labels = std::count_if(records.begin(), records.end(), [](const CanvasRecord& r) {
        return r.op == CanvasOp::Text && r.text == L"20.0m";
    });
    EXPECT_EQ(labels, 2);

    // Without a heading or a course (AIS "not available" for both) which end lies nearer is not known: nothing. With
    // her heading but under way without a course, the clearances, with no distance ahead along a course: she is taken
    // as not moving.
    struct Case {
        const char* name;
        uint16_t sog;
        uint16_t heading;
        size_t results;
    };
    const Case cases[] = {{"no heading, no course", 0, 51100, 0},
                          {"heading 000, under way without a course", 2000, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            own.ownShip.sog = c.sog;
            own.ownShip.cog = kCogLimit;
            own.ownShip.heading = c.heading;
        }
        OwnShipLayer undirected;
        Draw(view, undirected);
        EXPECT_EQ(undirected.OwnDockState().results.size(), c.results);
        EXPECT_EQ(undirected.OwnDockState().speed, 0.0);
    }

    // Off with the own docking mode.
    EngineRenderParameters::Instance().ownDockMode.store(0);
    OwnShipLayer off;
    Draw(view, off);
    EXPECT_TRUE(off.OwnDockState().results.empty());
}

// --- The prediction layer ---

// The outline fills (filled and stroked in one path, or filled by the painter) and the dashed outlines' strokes of
// a prediction draw.
struct PredictionParts {
    std::vector<CanvasRecord> fills;
    std::vector<CanvasRecord> dashes;
};

PredictionParts SplitPrediction(const std::vector<CanvasRecord>& records, uint32_t ships)
{
    PredictionParts parts;
    for (const CanvasRecord& r : records) {
        if (r.op != CanvasOp::Path) {
            continue;
        }
        if (r.mode != PaintMode::Stroke && r.color.a == 20) {
            parts.fills.push_back(r);
        } else if (r.mode == PaintMode::Stroke && r.strokeColor.Word() == ships) {
            parts.dashes.push_back(r);
        }
    }
    return parts;
}

// The mean of a path's points.
DoublePoint PathMiddle(const CanvasRecord& r)
{
    DoublePoint sum;
    int n = 0;
    for (const PathElement& e : r.path.Elements()) {
        if (e.op != PathOp::Close) {
            sum.x += e.v[0];
            sum.y += e.v[1];
            ++n;
        }
    }
    return n == 0 ? sum : DoublePoint{sum.x / n, sum.y / n};
}

// The outline of a hull of that length and beam (pixels) about the screen point (cx, cy) with its bow on the screen
// angle (radians, counter-clockwise from the x axis): the hull's corners forward of and to starboard of its centre
// (the bow's point, the shoulders a quarter beam either side of it, the sides from three quarters of a beam abaft it,
// the square stern), turned onto the screen, where starboard is the bow's direction turned a right angle clockwise.
std::vector<DoublePoint> ExpectedHullOutline(double length, double beam, double cx, double cy, double bow)
{
    const double h = length / 2.0;
    const double b = beam / 2.0;
    // Each corner forward of and to starboard of the centre.
    const std::pair<double, double> corners[] = {
        {h, 0.0},           // the bow's point
        {h, b / 2.0},       // its starboard shoulder
        {h - 1.5 * b, b},   // where the starboard side begins
        {-h, b},            // the stern's starboard corner
        {-h, -b},           // its port corner
        {h - 1.5 * b, -b},  // where the port side ends
        {h, -b / 2.0},      // the port shoulder
    };
    const DoublePoint ahead{std::cos(bow), -std::sin(bow)};
    const DoublePoint starboard{std::sin(bow), std::cos(bow)};
    std::vector<DoublePoint> points;
    for (const auto& [forward, across] : corners) {
        points.push_back(
            {cx + forward * ahead.x + across * starboard.x, cy + forward * ahead.y + across * starboard.y});
    }
    return points;
}

// Every fill is the outline of a 100 m × 20 m hull about the screen point (cx, cy) with its bow on the screen angle
// (radians, counter-clockwise from the x axis), to a pixel.
void ExpectHullOutlines(const PredictionParts& parts, const ViewTransform& view, double cx, double cy, double bow)
{
    const MercatorProjection projection = CurrentTrafficProjection();
    const double pixelsPerMetre = projection.a / projection.ParallelRadius(kOwnPosition.latitude) * view.scale;
    const std::vector<DoublePoint> expected =
        ExpectedHullOutline(100.0 * pixelsPerMetre, 20.0 * pixelsPerMetre, cx, cy, bow);
    for (const CanvasRecord& fill : parts.fills) {
        const std::vector<PathElement>& elements = fill.path.Elements();
        ASSERT_GE(elements.size(), 8u);
        for (size_t k = 0; k < 8; ++k) {
            // The eighth point closes the outline on the first.
            const DoublePoint& point = expected[k % expected.size()];
            EXPECT_NEAR(elements[k].v[0], point.x, 1.0) << "point " << k;
            EXPECT_NEAR(elements[k].v[1], point.y, 1.0) << "point " << k;
        }
    }
}

TEST_F(OwnShipLayerTest, PredictionOutlinesDependOnTheHullAndTheCount)
{
    struct Case {
        uint16_t length;
        uint16_t beam;
        int32_t count;
        size_t outlines;
    };
    const Case cases[] = {
        {1000, 200, 3, 3}, {1000, 200, 0, 0}, {1000, 500, 3, 0},
        {1000, 499, 3, 3}, {5000, 400, 3, 0}, {4990, 400, 2, 2},
    };
    ShipDisplaySettings& s = ShipDisplaySettings::Instance();
    s.showPrediction.store(1);
    s.predictionTime.store(30);
    const ViewTransform view = View(kOwnPosition, 5000.0, 800, 600);
    for (const Case& c : cases) {
        s.predictionCount.store(c.count);
        SetOwnShip(Ship(1000, 9000, c.length, c.beam));
        const PredictionParts parts = SplitPrediction(DrawPrediction(view), Ships());
        EXPECT_EQ(parts.fills.size(), c.outlines) << c.length << " x " << c.beam << " count " << c.count;
    }
    s.showPrediction.store(0);
    s.predictionCount.store(3);
    SetOwnShip(Ship(1000, 9000));
    EXPECT_TRUE(DrawPrediction(view).empty());
}

TEST_F(OwnShipLayerTest, PredictionOutlinesStackAtRestAndCentreOnTheAntennaForLargeOffsets)
{
    ShowPrediction(3);
    const ViewTransform view = View(kOwnPosition, 2000.0, 800, 600);
    const DoublePoint antenna = OwnShipScreenF(view, kOwnPosition);
    const MercatorProjection projection = CurrentTrafficProjection();
    const double pixelsPerMetre = projection.a / projection.ParallelRadius(kOwnPosition.latitude) * view.scale;
    struct Case {
        uint16_t port;
        uint16_t stern;
        double ahead;  // metres of the hull centre north of the antenna (heading north)
    };
    // A 100 m × 20 m hull: antenna 20 m from the stern puts the centre 30 m ahead; offsets beyond the hull leave it
    // on the antenna.
    const Case cases[] = {{100, 200, 30.0}, {100, 1200, 0.0}, {300, 200, 0.0}};
    for (const Case& c : cases) {
        ShipSetup setup = Ship(0, 0);
        setup.portOffset = c.port;
        setup.sternOffset = c.stern;
        SetOwnShip(setup);
        SCOPED_TRACE(c.stern);
        const PredictionParts parts = SplitPrediction(DrawPrediction(view), Ships());
        ASSERT_EQ(parts.fills.size(), 3u);
        // The hull about its centre, bow up.
        ExpectHullOutlines(parts, view, antenna.x, antenna.y - c.ahead * pixelsPerMetre, std::numbers::pi / 2.0);
    }
}

// The outlines point where the own ship heads: her reported heading only while she is an AIS record, else her
// course, as the own-ship layer draws her. A GPS-only record holds the 0 of its reset, or the last heading of a
// transponder that fell silent before the GPS took over; neither turns the outlines. A 100 m × 20 m hull with its
// antenna amidships at rest on 045: the outlines stack on the antenna.
TEST_F(OwnShipLayerTest, PredictionOutlinesPointAlongTheCourseUnlessTheOwnShipIsAnAisRecord)
{
    ShowPrediction(2);
    const ViewTransform view = View(kOwnPosition, 2000.0, 800, 600);
    const DoublePoint antenna = OwnShipScreenF(view, kOwnPosition);
    struct Case {
        const char* name;
        SourceMode mode;
        uint16_t heading;  // the record's
        double bow;        // degrees the outlines point to
    };
    const Case cases[] = {
        {"GPS, heading of the reset", SourceMode::OwnGps, 0, 45.0},
        {"GPS after a silent transponder", SourceMode::OwnGps, 30000, 45.0},
        {"own AIS with a heading", SourceMode::OwnAis, 7500, 75.0},
        {"own AIS without a heading", SourceMode::OwnAis, 51100, 45.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOwnShipIn(c.mode, 0, 4500, c.heading);
        const PredictionParts parts = SplitPrediction(DrawPrediction(view), Ships());
        ASSERT_EQ(parts.fills.size(), 2u);
        ExpectHullOutlines(parts, view, antenna.x, antenna.y, (90.0 - c.bow) * std::numbers::pi / 180.0);
    }
}

// The outlines need where she will be and which way she lies. Under way without a course where she will be is not
// known, and with neither heading nor course, at rest too, which way she lies is not known: no outline, with the
// curved vector on or off, where one would be laid along the 0 a course not available reads as. At rest without a
// course but with her transponder's heading, a 100 m × 20 m hull with its antenna amidships, the outlines stack on
// her antenna along that heading. Each row is drawn by a fresh layer and by one layer kept across the rows, her
// heading given, then gone, then given again (near north): both draw the same.
TEST_F(OwnShipLayerTest, NoPredictionOutlinesWithoutACourseUnlessAtRestWithAHeading)
{
    ShowPrediction(3);
    const ViewTransform view = View(kOwnPosition, 5000.0, 800, 600);
    const DoublePoint antenna = OwnShipScreenF(view, kOwnPosition);
    struct Case {
        const char* name;
        SourceMode mode;
        uint16_t heading;  // the record's
        uint16_t sog;
        bool curve;
        double bow;  // degrees the outlines point to; negative for none
    };
    const Case cases[] = {
        {"under way", SourceMode::None, kCogLimit, 3000, false, -1.0},
        {"under way, curved", SourceMode::None, kCogLimit, 3000, true, -1.0},
        {"transponder heading 075, under way", SourceMode::OwnAis, 7500, 3000, false, -1.0},
        {"transponder with neither, at rest", SourceMode::OwnAis, 51100, 0, false, -1.0},
        {"transponder with neither, at rest, curved", SourceMode::OwnAis, 51100, 0, true, -1.0},
        {"GPS at rest (the heading of its reset is not hers)", SourceMode::OwnGps, 0, 0, false, -1.0},
        {"transponder heading 075, at rest", SourceMode::OwnAis, 7500, 0, false, 75.0},
        {"transponder with neither, at rest, again", SourceMode::OwnAis, 51100, 0, false, -1.0},
        {"transponder heading 359, at rest", SourceMode::OwnAis, 35900, 0, false, 359.0},
    };
    PreShipLayer kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRenderParameters::Instance().curveVector.store(c.curve ? 1 : 0);
        SetPredictor(100.0, 80.0, 3.0, 20.0);
        SetOwnShipIn(c.mode, c.sog, kCogLimit, c.heading);
        const std::vector<CanvasRecord> records = DrawPrediction(view);
        EXPECT_EQ(Described(Draw(view, kept)), Described(records)) << "the layer that drew the rows before";
        const PredictionParts parts = SplitPrediction(records, Ships());
        if (c.bow < 0.0) {
            EXPECT_TRUE(parts.fills.empty());
            EXPECT_TRUE(parts.dashes.empty());
            continue;
        }
        ASSERT_EQ(parts.fills.size(), 3u);
        ExpectHullOutlines(parts, view, antenna.x, antenna.y, (90.0 - c.bow) * std::numbers::pi / 180.0);
    }
}

TEST_F(OwnShipLayerTest, PredictionFollowsTheStraightLineWhenTheTurnRateIsZero)
{
    ShipDisplaySettings& s = ShipDisplaySettings::Instance();
    s.showPrediction.store(1);
    s.predictionTime.store(30);
    s.predictionCount.store(3);
    const ViewTransform view = View(kOwnPosition, 5000.0, 800, 600);
    SetOwnShip(Ship(3000, 9000));
    const auto middles = [&] {
        std::vector<DoublePoint> out;
        for (const CanvasRecord& fill : SplitPrediction(DrawPrediction(view), Ships()).fills) {
            out.push_back(PathMiddle(fill));
        }
        return out;
    };
    const std::vector<DoublePoint> straight = middles();
    ASSERT_EQ(straight.size(), 3u);
    EngineRenderParameters::Instance().curveVector.store(1);
    SetPredictor(100.0, 80.0, 3.0, 0.0);
    const std::vector<DoublePoint> zeroRate = middles();
    ASSERT_EQ(zeroRate.size(), 3u);
    SetPredictor(100.0, 80.0, 3.0, 20.0);
    const std::vector<DoublePoint> turning = middles();
    ASSERT_EQ(turning.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(zeroRate[i].x, straight[i].x, 1e-3) << i;
        EXPECT_NEAR(zeroRate[i].y, straight[i].y, 1e-3) << i;
    }
    // Turning to starboard at 20 degrees a minute, the 90 s outline lies well south of the straight line.
    EXPECT_GT(turning[2].y - straight[2].y, 5.0);
}

TEST_F(OwnShipLayerTest, AnOutlinePartlyOutsideIsFilledInsideAndDashedIntoTheMargin)
{
    ShipDisplaySettings& s = ShipDisplaySettings::Instance();
    s.showPrediction.store(1);
    s.predictionTime.store(30);
    s.predictionCount.store(1);
    // The view's right edge runs through the hull centre.
    ViewTransform view = View(kOwnPosition, 2000.0, 800, 600);
    const DoublePoint antenna = OwnShipScreenF(view, kOwnPosition);
    view.offsetX -= antenna.x - 800.0;
    SetOwnShip(Ship(0, 0));
    const std::vector<CanvasRecord> records = DrawPrediction(view);
    const PredictionParts parts = SplitPrediction(records, Ships());
    ASSERT_EQ(parts.fills.size(), 1u);
    float fillRight = -1e9f;
    for (const PathElement& e : parts.fills[0].path.Elements()) {
        if (e.op != PathOp::Close) {
            fillRight = std::max(fillRight, e.v[0]);
        }
    }
    EXPECT_LE(fillRight, 800.0f + 1.0f);
    ASSERT_FALSE(parts.dashes.empty());
    float dashRight = -1e9f;
    for (const CanvasRecord& dash : parts.dashes) {
        for (const PathElement& e : dash.path.Elements()) {
            if (e.op != PathOp::Close) {
                dashRight = std::max(dashRight, e.v[0]);
            }
        }
        EXPECT_NEAR(dash.lineWidth, 0.2f / kLayerTestPixelSize, 1e-4f);
    }
    EXPECT_GT(dashRight, 805.0f);
    // The canvas is clipped 10 mm (40 px) beyond the viewport while the layer draws.
    EXPECT_GT(parts.dashes[0].clipCount, 0);
}

}  // namespace
}  // namespace Velkor
