// The target layer's drawing, traced on a recording canvas: heading lines and vectors by speed, hull outline or
// triangle, the fading fill, the plan colour, the label cap, the three scale bands and the dots of the light
// targets.
#include "overlays/ShipLayer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "chart/ChartPainter.h"
#include "chart/PortrayalSettings.h"
#include "net/PlanPush.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/ShipLayerFixture.h"
#include "tests/overlays/support/QuayChartFolder.h"
#include "tests/support/TempDir.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

using TestSupport::kDangerColour;
using TestSupport::kDayTargetColour;
using TestSupport::kTextColour;
using TestSupport::WithFill;
using TestSupport::WithStroke;

// The Move and Line points of a path.
size_t PathPointCount(const CanvasRecord& record)
{
    return static_cast<size_t>(std::count_if(record.path.Elements().begin(), record.path.Elements().end(),
                                             [](const PathElement& e) { return e.op != PathOp::Close; }));
}

// Every figure of the paths (painted as one path or figure by figure), each as a record of its own with its path's
// paint.
std::vector<CanvasRecord> PathFigures(const std::vector<CanvasRecord>& records)
{
    std::vector<CanvasRecord> figures;
    for (const CanvasRecord& record : records) {
        if (record.op != CanvasOp::Path) {
            continue;
        }
        const size_t first = figures.size();
        for (const PathElement& e : record.path.Elements()) {
            if (e.op == PathOp::Move) {
                CanvasRecord figure = record;
                figure.path.Clear();
                figures.push_back(std::move(figure));
            }
            if (figures.size() == first) {
                continue;  // a path always starts with a Move
            }
            CanvasPath& path = figures.back().path;
            switch (e.op) {
            case PathOp::Move: path.MoveTo(e.v[0], e.v[1]); break;
            case PathOp::Line: path.LineTo(e.v[0], e.v[1]); break;
            case PathOp::Close: path.ClosePath(); break;
            default: break;
            }
        }
    }
    return figures;
}

bool Closed(const CanvasRecord& figure)
{
    return !figure.path.Empty() && figure.path.Elements().back().op == PathOp::Close;
}

bool SamePoints(const CanvasPath& a, const CanvasPath& b)
{
    return std::equal(a.Elements().begin(), a.Elements().end(), b.Elements().begin(), b.Elements().end(),
                      [](const PathElement& x, const PathElement& y) {
                          return x.op == y.op && x.v[0] == y.v[0] && x.v[1] == y.v[1];
                      });
}

// The symbols: closed figures outlined in the colour and filled, whether in one path or in two; each as one
// record with the fill colour, the outline colour and the figure.
std::vector<CanvasRecord> Symbols(const std::vector<CanvasRecord>& records, uint32_t colour)
{
    const std::vector<CanvasRecord> figures = PathFigures(records);
    std::vector<CanvasRecord> out;
    for (const CanvasRecord& outline : figures) {
        const bool strokes = outline.mode == PaintMode::Stroke || outline.mode == PaintMode::FillStroke;
        if (!strokes || !Closed(outline) || outline.strokeColor.Word() != colour) {
            continue;
        }
        for (const CanvasRecord& fill : figures) {
            const bool fills = fill.mode == PaintMode::Fill || fill.mode == PaintMode::FillStroke;
            if (fills && SamePoints(fill.path, outline.path)) {
                CanvasRecord symbol = outline;
                symbol.mode = PaintMode::FillStroke;
                symbol.color = fill.color;
                out.push_back(std::move(symbol));
                break;
            }
        }
    }
    return out;
}

// The open figures stroked in the target colour: the course vector's dashes, which the tests steer east along the
// screen row y of the target (gathered into one record, in order), and the heading line with its turn tick (a
// record each).
void SplitStrokes(const std::vector<CanvasRecord>& records, uint32_t colour, float y, std::vector<CanvasRecord>& dashes,
                  std::vector<CanvasRecord>& headings)
{
    for (const CanvasRecord& figure : PathFigures(records)) {
        if (figure.mode != PaintMode::Stroke || Closed(figure) || figure.strokeColor.Word() != colour) {
            continue;
        }
        const auto& elements = figure.path.Elements();
        const bool onRow = std::all_of(elements.begin(), elements.end(), [&](const PathElement& e) {
            return e.op == PathOp::Close || std::abs(e.v[1] - y) < 0.5f;
        });
        if (!onRow) {
            headings.push_back(figure);
            continue;
        }
        if (dashes.empty()) {
            dashes.push_back(figure);
            continue;
        }
        for (const PathElement& e : elements) {
            if (e.op == PathOp::Move) {
                dashes[0].path.MoveTo(e.v[0], e.v[1]);
            } else {
                dashes[0].path.LineTo(e.v[0], e.v[1]);
            }
        }
    }
}

class ShipLayerDrawTest : public TestSupport::ShipLayerTest {};

TEST_F(ShipLayerDrawTest, HeadingLineAboveHalfAKnotAndVectorForAnySpeed)
{
    struct Case {
        uint16_t sog;
        uint16_t cog;
        uint16_t heading;
        size_t headingPoints;  // the line and its turn tick: three points
        bool vector;
    };
    const Case cases[] = {
        {0, 9000, 0, 0, false},
        {257, 9000, 0, 0, true},
        {258, 9000, 0, 3, true},
        {52577, 9000, 0, 0, false},
        // Under way without a course (AIS 3600): no vector, and no heading line unless she sends a heading, and then
        // along that heading (200), not along the 0 that stands in for her course.
        {5144, 36000, 51100, 0, false},
        {5144, 36000, 20000, 3, false},
    };
    const ViewTransform view = TestSupport::ShipLayerView(10000.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cog) + " " + std::to_string(c.heading));
        ShipRecord& target = Place(412000001, view, 500, 400, c.heading, c.sog);
        target.rot = 300;
        target.cog = c.cog;
        const std::vector<CanvasRecord> records = DrawLayer(view);
        std::vector<CanvasRecord> dashes;
        std::vector<CanvasRecord> headings;
        SplitStrokes(records, kDayTargetColour, 400.0f, dashes, headings);
        EXPECT_EQ(headings.empty() ? 0u : PathPointCount(headings[0]), c.headingPoints) << c.sog;
        EXPECT_LE(headings.size(), 1u) << c.sog;
        EXPECT_EQ(!dashes.empty(), c.vector) << c.sog;
        EXPECT_EQ(Symbols(records, kDayTargetColour).size(), 1u) << c.sog;
        if (!headings.empty()) {
            // 10 mm (50 px) from the target along the row's heading (north up the screen, east to the right); a
            // positive turn ticks 2 mm (10 px) to starboard, a right angle clockwise from the heading.
            const double heading = c.heading / 100.0 * std::numbers::pi / 180.0;
            const double starboard = heading + std::numbers::pi / 2.0;
            const auto& e = headings[0].path.Elements();
            EXPECT_NEAR(e[0].v[0], 500, 0.5);
            EXPECT_NEAR(e[0].v[1], 400, 0.5);
            EXPECT_NEAR(e[1].v[0] - e[0].v[0], 50 * std::sin(heading), 0.5);
            EXPECT_NEAR(e[1].v[1] - e[0].v[1], -50 * std::cos(heading), 0.5);
            EXPECT_NEAR(e[2].v[0] - e[1].v[0], 10 * std::sin(starboard), 0.5);
            EXPECT_NEAR(e[2].v[1] - e[1].v[1], -10 * std::cos(starboard), 0.5);
        }
        if (!dashes.empty()) {
            // The vector: 360 s at the speed, 1.1666 px per metre east at 31 N; dashes of 3.6 mm (18 px) every
            // 5.4 mm (27 px) from the target.
            const auto& e = dashes[0].path.Elements();
            EXPECT_NEAR(e[0].v[0], 500, 0.5);
            EXPECT_NEAR(e[1].v[0], 518, 0.5);
            EXPECT_NEAR(e[2].v[0], 527, 0.5);
        }
    }
}

// A playback clock standing at a time of its own, installed for the life of the object.
class ShipLayerPlaybackClock : public PlaybackTimeSource {
public:
    explicit ShipLayerPlaybackClock(int64_t now) : now_(now) { SetPlaybackTimeSource(this); }
    ~ShipLayerPlaybackClock() override { SetPlaybackTimeSource(nullptr); }
    ShipLayerPlaybackClock(const ShipLayerPlaybackClock&) = delete;
    ShipLayerPlaybackClock& operator=(const ShipLayerPlaybackClock&) = delete;

    bool Active() const override { return true; }
    int64_t NowSeconds() const override { return now_; }

private:
    int64_t now_;
};

// A target lost at the draw's clock (traffic/TargetLoss.h: her last report more than 3 minutes old above 3 knots, 18
// minutes at 3 knots or less) keeps her symbol but gets neither heading line with its turn tick nor vector, picked or
// not (no arrowhead either); a report that is not that old keeps both. In playback the playback clock judges: a
// report 400 s old by the calendar but 100 s old by the playback clock keeps them. (Heading 000, course 090: the
// vector runs east along the target's row, the heading line north.)
TEST_F(ShipLayerDrawTest, ALostTargetHasNoHeadingLineOrVector)
{
    struct Case {
        const char* name;
        uint16_t sog;
        int64_t silence;          // seconds by the calendar
        int64_t playbackSilence;  // seconds by a playback clock; 0 for none
        bool lost;
    };
    const Case cases[] = {
        {"10 kn, silent 3 min", 5144, 180, 0, false},
        {"10 kn, silent 3 min 1 s", 5144, 181, 0, true},
        {"3 kn, silent 10 min", 1543, 600, 0, false},
        {"3 kn, silent 18 min 1 s", 1543, 1081, 0, true},
        {"10 kn, silent 400 s, 100 s in playback", 5144, 400, 100, false},
    };
    const ViewTransform view = TestSupport::ShipLayerView(10000.0);
    for (const bool picked : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (picked ? ", picked" : ""));
            ShipRecord& target = Place(412000001, view, 500, 400, 0, c.sog);
            target.cog = 9000;
            target.rot = 300;
            target.time = kNow - c.silence;
            TargetTable::Instance().pickedMmsi = picked ? 412000001 : kNoMmsi;
            std::unique_ptr<ShipLayerPlaybackClock> playback;
            if (c.playbackSilence != 0) {
                playback = std::make_unique<ShipLayerPlaybackClock>(target.time + c.playbackSilence);
            }
            const std::vector<CanvasRecord> records = DrawLayer(view);
            std::vector<CanvasRecord> dashes;
            std::vector<CanvasRecord> headings;
            SplitStrokes(records, kDayTargetColour, 400.0f, dashes, headings);
            EXPECT_EQ(Symbols(records, kDayTargetColour).size(), 1u);
            EXPECT_EQ(headings.size(), c.lost ? 0u : 1u);
            EXPECT_EQ(dashes.empty(), c.lost);
            size_t arrowStrokes = 0;
            for (const CanvasRecord& record : WithStroke(records, CanvasOp::Line, kDayTargetColour)) {
                arrowStrokes += record.lineWidth == 2.0f ? 1u : 0u;
            }
            EXPECT_EQ(arrowStrokes, picked && !c.lost ? 4u : 0u);
        }
    }
}

TEST_F(ShipLayerDrawTest, AHullLargeEnoughOnScreenIsDrawnToScale)
{
    struct Case {
        uint16_t length;  // decimetres
        uint16_t beam;
        size_t points;  // 8 for the outline, 4 for the triangle (closing point included)
    };
    const Case cases[] = {
        {1000, 100, 8},  // 100 m × 10 m: about 58 px long at 1:10,000
        {1000, 600, 4},  // 2 × beam not below the length
        {1000, 40, 4},   // longer than 20 beams
        {50, 10, 4},     // 5 m: under 3 mm on screen
        {0, 0, 4},
    };
    const ViewTransform view = TestSupport::ShipLayerView(10000.0);
    for (const Case& c : cases) {
        Place(412000002, view, 500, 400, 9000, 0, c.length, c.beam);
        const auto symbols = Symbols(DrawLayer(view), kDayTargetColour);
        ASSERT_EQ(symbols.size(), 1u) << c.length << "x" << c.beam;
        EXPECT_EQ(PathPointCount(symbols[0]), c.points) << c.length << "x" << c.beam;
    }
}

// Screen pixels per metre on the ground at the fixture's latitude (31 N) in the view: the view's pixels per Mercator
// metre times the Mercator stretch there, the semi-major axis over the parallel's radius.
double GroundPixelsPerMetre(const ViewTransform& view)
{
    const MercatorProjection projection = DefaultProjection();
    return view.scale * projection.a / projection.ParallelRadius(31.0);
}

// The extent of a symbol's points on the screen.
RectF SymbolExtent(const CanvasRecord& symbol)
{
    RectF extent{1e9f, 1e9f, -1e9f, -1e9f};
    for (const PathElement& e : symbol.path.Elements()) {
        if (e.op != PathOp::Close) {
            extent.left = std::min(extent.left, e.v[0]);
            extent.right = std::max(extent.right, e.v[0]);
            extent.top = std::min(extent.top, e.v[1]);
            extent.bottom = std::max(extent.bottom, e.v[1]);
        }
    }
    return extent;
}

// A 120 m × 20 m ship (antenna amidships) large on the screen is drawn as her hull only when which way she lies is
// known: by her heading, else by her course. With neither (AIS heading 511, COG 3600, as ships at a berth often
// send) she keeps her triangle however large she is, as a ship too small to draw to scale: on her antenna, pointing
// north up the screen as ever (tip 1.5 mm, 7.5 px, above the antenna). Her hull laid along 090 is 120 m wide on the
// screen, along 359 or 359.9 as tall; under 3 mm long she has the triangle along her heading. Worked by hand: her
// outline's bow 60 m from the antenna along her heading; its extent that of the 120 m × 20 m rectangle turned to it
// (the bow's taper takes under 0.3 m, 0.7 px, off it along 359). Each row is drawn by a fresh layer and by one layer
// kept across the rows, her direction given, then gone, then given again: both draw the same symbol.
TEST_F(ShipLayerDrawTest, AHullIsDrawnToScaleOnlyAlongAHeadingOrCourse)
{
    struct Case {
        const char* name;
        uint16_t heading;
        uint16_t cog;
        uint16_t sog;
        double denominator;
        bool outline;
        double bow;  // where the symbol points (the triangle's tip, the outline's bow): degrees clockwise from up
    };
    const Case cases[] = {
        {"heading and course 090", 9000, 9000, 1029, 2000.0, true, 90.0},
        {"heading 090, no course", 9000, 36000, 0, 2000.0, true, 90.0},
        {"no heading, course 090", 51100, 9000, 1029, 2000.0, true, 90.0},
        {"neither, under way", 51100, 36000, 1029, 2000.0, false, 0.0},
        {"neither, at rest", 51100, 36000, 0, 2000.0, false, 0.0},
        {"heading 359, no course", 35900, 36000, 0, 2000.0, true, 359.0},
        {"neither, at 1:10,000", 51100, 36000, 0, 10000.0, false, 0.0},
        {"no heading, course 359.9", 51100, 35990, 1029, 2000.0, true, 359.9},
        {"heading 090, under 3 mm on the screen at 1:200,000", 9000, 36000, 0, 200000.0, false, 90.0},
    };
    ShipLayer kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewTransform view = TestSupport::ShipLayerView(c.denominator);
        ShipRecord& target = Place(412000013, view, 500, 400, c.heading, c.sog, 1200, 200);
        target.cog = c.cog;
        target.portOffset = 100;
        target.sternOffset = 600;
        const auto symbols = Symbols(DrawLayer(view), kDayTargetColour);
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_EQ(PathPointCount(symbols[0]), c.outline ? 8u : 4u);
        const auto keptSymbols = Symbols(DrawLayer(kept, view), kDayTargetColour);
        ASSERT_EQ(keptSymbols.size(), 1u);
        EXPECT_EQ(keptSymbols[0].Describe(), symbols[0].Describe()) << "the layer that drew the rows before";
        const RectF extent = SymbolExtent(symbols[0]);
        const double bow = c.bow * std::numbers::pi / 180.0;
        const PathElement& first = symbols[0].path.Elements()[0];
        if (c.outline) {
            const double pixels = GroundPixelsPerMetre(view);
            const double along = std::fabs(std::cos(bow));
            const double across = std::fabs(std::sin(bow));
            EXPECT_NEAR(extent.right - extent.left, (120.0 * across + 20.0 * along) * pixels, 2.0);
            EXPECT_NEAR(extent.bottom - extent.top, (120.0 * along + 20.0 * across) * pixels, 2.0);
            EXPECT_NEAR((extent.left + extent.right) / 2.0f, 500.0f, 1.0f);
            // The bow first.
            EXPECT_NEAR(first.v[0], 500.0 + 60.0 * pixels * std::sin(bow), 1.0);
            EXPECT_NEAR(first.v[1], 400.0 - 60.0 * pixels * std::cos(bow), 1.0);
        } else {
            // The tip first, 1.5 mm (7.5 px) from the antenna; the triangle 3 mm long.
            EXPECT_NEAR(first.v[0], 500.0 + 7.5 * std::sin(bow), 1.0);
            EXPECT_NEAR(first.v[1], 400.0 - 7.5 * std::cos(bow), 1.0);
            EXPECT_LT(std::max(extent.right - extent.left, extent.bottom - extent.top), 16.0f);
        }
    }
}

// Painted: the same ship 30 m south of a quay line that runs east-west (1:2,000; the line 3 px wide, painted before
// the layer). Without heading or course her hull laid north along the 0 her heading then reads as would reach 60 m
// north of her antenna, across the line onto the land; her triangle reaches 1.5 mm (3 m on the ground here) and
// leaves every pixel of the line as it was. Along her heading (090) or her course (270) her hull lies alongside the
// quay, 20 m clear of it, and covers the point 50 m east of her antenna.
TEST_F(ShipLayerDrawTest, AShipWithoutHeadingOrCourseIsNotPaintedAcrossTheQuayBesideHer)
{
    struct Case {
        const char* name;
        uint16_t heading;
        uint16_t cog;
        bool hull;
    };
    const Case cases[] = {
        {"heading 090, no course", 9000, 36000, true},
        {"no heading, course 270", 51100, 27000, true},
        {"neither", 51100, 36000, false},
    };
    const ViewTransform view = TestSupport::ShipLayerView(2000.0);
    const double pixels = GroundPixelsPerMetre(view);
    const int quayRow = static_cast<int>(std::lround(400.0 - 30.0 * pixels));
    const int eastColumn = static_cast<int>(std::lround(500.0 + 50.0 * pixels));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord& target = Place(412000014, view, 500, 400, c.heading, 0, 1200, 200);
        target.cog = c.cog;
        target.portOffset = 100;
        target.sternOffset = 600;
        RecordingCanvas canvas(view.width, view.height);
        canvas.Canvas().SetColor(Color(0xFF000000u));
        canvas.Canvas().FillRect(0.0f, static_cast<float>(quayRow - 1), static_cast<float>(view.width),
                                 static_cast<float>(quayRow + 2));
        PaintLayer(view, canvas);
        ImagePixelLock lock;
        ASSERT_TRUE(lock.Lock(canvas.Image()));
        const auto same = [](const uint8_t* a, const uint8_t* b) { return std::equal(a, a + 4, b); };
        // The quay's pixels far west of her, which no figure reaches, are as the line was painted.
        const uint8_t* quay = lock.PixelAt(5, quayRow);
        ASSERT_EQ(quay[3], 255);
        size_t crossed = 0;
        for (int x = 300; x <= 700; ++x) {
            for (int y = quayRow - 1; y <= quayRow + 1; ++y) {
                if (!same(lock.PixelAt(x, y), quay)) {
                    ++crossed;
                }
            }
        }
        EXPECT_EQ(crossed, 0u) << "pixels of the quay line painted over";
        EXPECT_GT(lock.PixelAt(500, 400)[3], 0) << "her symbol on her antenna";
        EXPECT_EQ(lock.PixelAt(eastColumn, 400)[3] > 0, c.hull) << "her hull 50 m east of her antenna";
    }
}

TEST_F(ShipLayerDrawTest, TheFillFadesWithAgeAndTheOutlineStays)
{
    ShipDisplaySettings::Instance().targetDeleteTime.store(1200);
    const ViewTransform view = TestSupport::ShipLayerView(10000.0);
    for (const auto& [age, alpha] : {std::pair<int64_t, uint8_t>{0, 160}, {600, 80}, {1200, 0}, {4000, 0}}) {
        ShipRecord& target = Place(412000003, view, 500, 400);
        target.time = kNow - age;
        const auto symbols = Symbols(DrawLayer(view), kDayTargetColour);
        ASSERT_EQ(symbols.size(), 1u) << age;
        EXPECT_EQ(symbols[0].color.a, alpha) << age;
        EXPECT_EQ(symbols[0].strokeColor.a, 255) << age;
    }
}

TEST_F(ShipLayerDrawTest, APlanTargetKeepsThePlanColourWithItsDangerFlagSet)
{
    ApplyPlanText(R"({"defaultColor":[0,200,0],"items":[{"mmsi":412000004}]})");
    const uint32_t planColour = 0xFF00C800;
    const ViewTransform view = TestSupport::ShipLayerView(10000.0);
    Place(412000004, view, 300, 400).alarm = 1;
    Place(412000005, view, 700, 400).alarm = 1;
    const std::vector<CanvasRecord> records = DrawLayer(view);
    const auto planned = Symbols(records, planColour);
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_NEAR(planned[0].path.Elements()[0].v[0], 300, 10);
    const auto dangerous = Symbols(records, kDangerColour);
    ASSERT_EQ(dangerous.size(), 1u);
    EXPECT_NEAR(dangerous[0].path.Elements()[0].v[0], 700, 10);
}

TEST_F(ShipLayerDrawTest, AtMostOneThousandLabelsAreDrawn)
{
    // Tiny texts on a grid 45 px apart, so that every label finds a free box and only the cap drops one.
    CurrentPortrayalSettings().TextScale = 0.1f;
    const ViewTransform view = TestSupport::ShipLayerView(10000.0);
    constexpr int kTargets = 1001;
    for (int i = 0; i < kTargets; ++i) {
        ShipRecord& target =
            Place(100000000u + static_cast<uint32_t>(i), view, -260.0 + 45.0 * (i % 35), -250.0 + 45.0 * (i / 35));
        const std::string name = "T" + std::to_string(i);
        std::copy(name.begin(), name.end(), target.name);
    }
    const std::vector<CanvasRecord> records = DrawLayer(view);
    CurrentPortrayalSettings().TextScale = 1.0f;
    const auto texts = WithFill(records, CanvasOp::Text, kTextColour);
    EXPECT_EQ(texts.size(), ShipLayer::kMaxLabels);
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const CanvasRecord& r) { return r.text == L"T1000"; }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const CanvasRecord& r) { return r.text == L"T999"; }));
}

TEST_F(ShipLayerDrawTest, ScaleBandsChooseFullDetailTrianglesOrDots)
{
    struct Case {
        double scale;
        bool headingLine;
        size_t symbols;
        size_t dots;
    };
    const Case cases[] = {
        {500000.0, true, 1, 0},
        {500001.0, false, 1, 0},
        {1000000.0, false, 1, 0},
        {1000001.0, false, 0, 1},
    };
    for (const Case& c : cases) {
        TargetTable::Instance().Clear();
        const ViewTransform view = TestSupport::ShipLayerView(c.scale);
        ShipRecord& target = Place(412000006, view, 500, 400, 0, 2000);
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            LightRecord* light = table.FindOrAddLight(412000006);
            light->x = target.x;
            light->y = target.y;
        }
        const std::vector<CanvasRecord> records = DrawLayer(view);
        std::vector<CanvasRecord> dashes;
        std::vector<CanvasRecord> headings;
        SplitStrokes(records, kDayTargetColour, 400.0f, dashes, headings);
        const bool lines = !dashes.empty() || !headings.empty();
        EXPECT_EQ(lines, c.headingLine) << c.scale;
        EXPECT_EQ(Symbols(records, kDayTargetColour).size(), c.symbols) << c.scale;
        EXPECT_EQ(WithFill(records, CanvasOp::Ellipse, kDayTargetColour).size(), c.dots) << c.scale;
    }
}

TEST_F(ShipLayerDrawTest, LightTargetsOnOnePixelGiveOneDotAndAPickedOneItsBrackets)
{
    const ViewTransform view = TestSupport::ShipLayerView(2000000.0);
    double x = 0.0;
    double y = 0.0;
    view.ScreenToWorld(500, 400, x, y);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        const double offsets[3][2] = {{0.0, 0.0}, {1.0, 1.0}, {2000.0, 0.0}};  // metres: the first two share a pixel
        for (uint32_t i = 0; i < 3; ++i) {
            LightRecord* light = table.FindOrAddLight(500 + i);
            light->x = x + offsets[i][0];
            light->y = y + offsets[i][1];
        }
        table.pickedMmsi = 502;
    }
    const std::vector<CanvasRecord> records = DrawLayer(view);
    const auto dots = WithFill(records, CanvasOp::Ellipse, kDayTargetColour);
    ASSERT_EQ(dots.size(), 2u);
    // Radius 0.38 mm = 1.9 px.
    EXPECT_NEAR(dots[0].coords[2] - dots[0].coords[0], 3.8, 1e-4);
    const auto brackets = WithStroke(records, CanvasOp::Line, kDangerColour);
    ASSERT_EQ(brackets.size(), 8u);
    // Half-size 3.2 mm = 16 px, arm 1.8 mm = 9 px, pen 2 × 1 px.
    EXPECT_FLOAT_EQ(brackets[0].coords[2] - brackets[0].coords[0], 9.0f);
    EXPECT_FLOAT_EQ(brackets[0].lineWidth, 2.0f);
}

TEST_F(ShipLayerDrawTest, ThePickedTargetGetsBracketsAndAnArrowOnItsVector)
{
    const ViewTransform view = TestSupport::ShipLayerView(10000.0);
    Place(412000007, view, 500, 400, 9000, 2000);
    TargetTable::Instance().pickedMmsi = 412000007;
    const std::vector<CanvasRecord> records = DrawLayer(view);
    EXPECT_EQ(WithStroke(records, CanvasOp::Line, kDangerColour).size(), 8u);
    size_t arrowStrokes = 0;
    for (const CanvasRecord& record : WithStroke(records, CanvasOp::Line, kDayTargetColour)) {
        arrowStrokes += record.lineWidth == 2.0f ? 1u : 0u;
    }
    EXPECT_EQ(arrowStrokes, 4u);
}

// The picked target's docking aid before an east-west quay: a 100 m × 20 m ship heading 000 with her antenna
// amidships and her bow 40 m from the quay, at 2 knots (1029 mm/s). With her course (000) she gets her two
// clearances (stern 140 m, bow 40 m) and in front of them the distance ahead along her course, 40 m reached in
// 38.9 s; without one (COG not available) only the clearances: a course of 0 is not hers. Beside her lie ten
// soundings of 3.0 to 3.9 m (SoundingsBeside).
class ShipLayerDockTest : public TestSupport::ShipLayerTest {
protected:
    void SetUp() override
    {
        TestSupport::ShipLayerTest::SetUp();
        view_ = TestSupport::ShipLayerView(2000.0);
        double x = 0.0;
        double y = 0.0;
        view_.ScreenToWorld(500, 400, x, y);
        double longitude = 0.0;
        double latitude = 0.0;
        DefaultProjection().Inverse(x, y, longitude, latitude);
        // 90 m north on the ground: the bow's middle lies 50 m north of the antenna.
        double quayLatitude = 0.0;
        double quayLongitude = 0.0;
        ASSERT_TRUE(DefaultEllipsoid().RhumbDirect(latitude, longitude, 0.0, 90.0, quayLatitude, quayLongitude));
        double quayX = 0.0;
        double quayY = 0.0;
        DefaultProjection().Forward(quayLongitude, quayLatitude, quayX, quayY);
        ASSERT_TRUE(TestSupport::LoadQuayLineChartFolder(dir_, x, y, {x - 400.0, quayY}, {x + 400.0, quayY},
                                                         TestSupport::SoundingsBeside(x, y)));
        EngineRenderParameters::Instance().targetDockMode.store(1);
        RemoveOwnShip();
        OwnShipState::Instance().manualDimensions.store(0);
    }

    void TearDown() override
    {
        EngineRenderParameters::Instance().targetDockMode.store(dockMode_);
        RemoveOwnShip();
        OwnShipState::Instance().manualDimensions.store(manualDimensions_);
        TestSupport::UnloadQuayChartFolder();
        TestSupport::ShipLayerTest::TearDown();
    }

    // No own ship: no source and an empty record (a test places her with TestSupport::PlaceOwnShip); her hull from
    // her record, not the configured dimensions.
    static void RemoveOwnShip()
    {
        OwnShipState& own = OwnShipState::Instance();
        own.sourceMode.store(SourceMode::None);
        std::lock_guard lock(own.Mutex());
        own.ownShip.Reset();
    }

    // The ship before the quay (100 m × 20 m, antenna 10 m from port and 50 m from the stern) heading 000 at the speed
    // given, picked.
    ShipRecord& PlacePicked(uint32_t mmsi, uint16_t sog)
    {
        ShipRecord& target = Place(mmsi, view_, 500, 400, 0, sog, 1000, 200);
        target.portOffset = 100;
        target.sternOffset = 500;
        TargetTable::Instance().pickedMmsi = mmsi;
        return target;
    }

    TestSupport::TempDir dir_;
    ViewTransform view_;
    // The docking mode and the own ship's dimensions switch in force before, put back after.
    const uint8_t dockMode_ = EngineRenderParameters::Instance().targetDockMode.load();
    const uint8_t manualDimensions_ = OwnShipState::Instance().manualDimensions.load();
};

TEST_F(ShipLayerDockTest, ThePickedTargetsDistanceAheadRunsAlongHerCourseAndNeedsOne)
{
    struct Case {
        uint16_t cog;
        std::vector<int32_t> kinds;  // of the results, in order: 1 the distance ahead, 0 a corner's clearance
        std::vector<double> distances;
        bool aheadLabel;
    };
    const Case cases[] = {
        {0, {1, 0, 0}, {40.0, 140.0, 40.0}, true},
        {36000, {0, 0}, {140.0, 40.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cog);
        PlacePicked(412000011, 1029).cog = c.cog;
        std::vector<DockResult> results;
        const std::vector<CanvasRecord> records = DrawLayer(view_, &results);
        ASSERT_EQ(results.size(), c.kinds.size());
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(results[i].kind, c.kinds[i]);
            EXPECT_NEAR(results[i].distance, c.distances[i], 0.05);
        }
        const bool aheadLabel = std::any_of(records.begin(), records.end(), [](const CanvasRecord& r) {
            return r.op == CanvasOp::Text && r.text == L"40.0m,39s";
        });
        EXPECT_EQ(aheadLabel, c.aheadLabel);
    }
}

// The same ship lost at the draw's clock (traffic/TargetLoss.h: silent more than 18 minutes at 2 knots) gets no
// docking aid at all: neither her clearances nor her distance ahead, which would be measured from a place she may
// have left long since; silent 18 minutes she still gets all three.
TEST_F(ShipLayerDockTest, ALostShipGetsNoDockingAid)
{
    for (const auto& [silence, results] : {std::pair<int64_t, size_t>{1080, 3}, {1081, 0}}) {
        SCOPED_TRACE(silence);
        ShipRecord& target = PlacePicked(412000011, 1029);
        target.time = kNow - silence;
        std::vector<DockResult> dock;
        const std::vector<CanvasRecord> records = DrawLayer(view_, &dock);
        EXPECT_EQ(dock.size(), results);
        const bool aheadLabel = std::any_of(records.begin(), records.end(), [](const CanvasRecord& r) {
            return r.op == CanvasOp::Text && r.text == L"40.0m,39s";
        });
        EXPECT_EQ(aheadLabel, results != 0);
    }
}

// The same ship with her target sounding alert on (margin 0.8 m, range 10 m; draught 5 m): the ten soundings lie
// 20 Mercator metres east of her antenna (17.1 m on the ground at 31 N, inside the band's 10 + 10 m to starboard when
// she heads 000) and from 50 m south to 40 m north (42.9 m to 34.3 m on the ground, inside the band's 60 m astern and
// ahead), all shallower than 5.8 m and on her side of the quay: all ten are marked while her bow is known to point
// north, by her heading or, without one, by her course. With neither heading nor course which way her hull lies is
// not known: no corner clearances, no distance ahead and no sounding marks are drawn for her, under way or at rest.
TEST_F(ShipLayerDockTest, AShipWithNeitherHeadingNorCourseHasNoClearancesAndNoSoundingBand)
{
    {
        EngineRenderParameters& parameters = EngineRenderParameters::Instance();
        std::lock_guard lock(parameters.Mutex());
        parameters.targetSounding.on = 1;
        parameters.targetSounding.depthMargin = 80.0f;
        parameters.targetSounding.range = 10.0f;
    }
    struct Case {
        uint16_t heading;
        uint16_t cog;
        uint16_t sog;
        size_t clearances;  // corner clearances drawn (stern and bow), each a line and a label
        size_t marks;
    };
    const Case cases[] = {
        {0, 0, 1029, 2, 10},         // heading and course 000
        {0, 36000, 1029, 2, 10},     // heading 000, no course
        {51100, 0, 1029, 2, 10},     // no heading, course 000
        {51100, 36000, 1029, 0, 0},  // neither, under way
        {51100, 36000, 0, 0, 0},     // neither, at rest
    };
    const std::vector<uint32_t> markColours = {0x50008000u, 0x50004000u, 0x5000FF00u};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.heading) + " " + std::to_string(c.cog) + " " + std::to_string(c.sog));
        ShipRecord& target = PlacePicked(412000012, c.sog);
        target.draught = 5000;
        target.heading = c.heading;
        target.cog = c.cog;
        std::vector<DockResult> results;
        const std::vector<CanvasRecord> records = DrawLayer(view_, &results);
        const size_t corners = static_cast<size_t>(
            std::count_if(results.begin(), results.end(), [](const DockResult& r) { return r.kind == 0; }));
        EXPECT_EQ(corners, c.clearances);
        // The stern clearance's line (CHCOR) and the labels of the clearances ("140.0m", "40.0m").
        EXPECT_EQ(WithStroke(records, CanvasOp::Line, TestSupport::kSternColour).size(), c.clearances / 2);
        const size_t labels =
            static_cast<size_t>(std::count_if(records.begin(), records.end(), [](const CanvasRecord& r) {
                return r.op == CanvasOp::Text && (r.text == L"140.0m" || r.text == L"40.0m");
            }));
        EXPECT_EQ(labels, c.clearances);
        const size_t marks =
            static_cast<size_t>(std::count_if(records.begin(), records.end(), [&](const CanvasRecord& r) {
                return r.op == CanvasOp::Ellipse &&
                       std::find(markColours.begin(), markColours.end(), r.color.Word()) != markColours.end();
            }));
        EXPECT_EQ(marks, c.marks);
    }
}

// The own ship as an AIS record (source mode 3) at the same place with her sounding alert on (margin 0.8 m, range
// 15 m): 80 m × 15 m, antenna amidships (7.5 m from port, 40 m from the stern), draught 6 m (PlaceOwnShip). Her band
// reaches 22.5 m to either side of her centreline and 55 m ahead of and astern of her antenna. The ten soundings lie
// 17.1 m east of the antenna on the ground and from 42.9 m south to 34.3 m north of it, 8.6 m apart, all shallower
// than 6.8 m. Laid north (or south) all ten lie in her band; laid east only the five within 22.5 m north or south of
// her antenna (17.1 m south to 17.1 m north). Her hull lies along her heading, else along her course; with neither,
// which way it lies is not known and no sounding is marked for her, under way or at rest.
TEST_F(ShipLayerDockTest, TheOwnShipsSoundingBandLiesAlongHerHeadingOrCourseAndWithNeitherIsNotDrawn)
{
    {
        EngineRenderParameters& parameters = EngineRenderParameters::Instance();
        std::lock_guard lock(parameters.Mutex());
        parameters.ownSounding = {1, 80.0f, 15.0f};
    }
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(SourceMode::OwnAis);
    double x = 0.0;
    double y = 0.0;
    view_.ScreenToWorld(500, 400, x, y);
    TestSupport::PlaceOwnShip(x, y);

    struct Case {
        const char* name;
        uint16_t heading;
        uint16_t cog;
        uint16_t sog;
        size_t marks;
    };
    const Case cases[] = {
        {"heading 090, no course, under way", 9000, 36000, 1029, 5},
        {"heading 090 before course 000, under way", 9000, 0, 1029, 5},
        {"heading 090, no course, at rest", 9000, 36000, 0, 5},
        {"heading 180, no course, under way", 18000, 36000, 1029, 10},
        {"no heading, course 090, under way", 51100, 9000, 1029, 5},
        {"no heading, course 090, at rest", 51100, 9000, 0, 5},
        {"no heading, course 000, under way", 51100, 0, 1029, 10},
        {"neither, under way", 51100, 36000, 1029, 0},
        {"neither, at rest", 51100, 36000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(own.Mutex());
            own.ownShip.heading = c.heading;
            own.ownShip.cog = c.cog;
            own.ownShip.sog = c.sog;
        }
        const std::vector<CanvasRecord> records = DrawLayer(view_);
        const size_t marks = WithFill(records, CanvasOp::Ellipse, 0x500000FFu).size();
        EXPECT_EQ(marks, c.marks);
    }
}

TEST_F(ShipLayerDrawTest, TrackDotsOnOnePixelAreEachFilledWhole)
{
    // Two track points on one pixel corner and one 20 px on, at 1:50,000 (dots of the pen's radius, 1 px): the dot
    // on the shared corner is filled (twice), not cancelled by its copy. The pixel down and left of each dot's corner
    // is touched by that dot alone (the track's line covers the row above the corners, from the first corner on).
    const ViewTransform view = TestSupport::ShipLayerView(50000.0);
    ShipRecord& target = Place(412000009, view, 450, 400, 9000, 2000);
    const auto world = [&](double sx, double sy) {
        double x = 0.0;
        double y = 0.0;
        view.ScreenToWorld(sx, sy, x, y);
        return std::pair<double, double>{x, y};
    };
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        target.track = std::make_unique<TrackPoints>();
        const auto a = world(400.0, 400.0);
        const auto b = world(400.2, 400.1);
        const auto c = world(420.0, 400.0);
        target.track->Append(kNow - 20, a.first, a.second);
        target.track->Append(kNow - 10, b.first, b.second);
        target.track->Append(kNow, c.first, c.second);
        ASSERT_EQ(target.track->Points().size(), 3u);
    }
    RecordingCanvas canvas(view.width, view.height);
    PaintLayer(view, canvas);
    ImagePixelLock lock;
    ASSERT_TRUE(lock.Lock(canvas.Image()));
    const uint8_t* shared = lock.PixelAt(399, 400);
    const uint8_t* single = lock.PixelAt(419, 400);
    EXPECT_GT(single[3], 0) << "the dot on its own corner";
    EXPECT_GT(shared[3], single[3]) << "the dot on the shared corner, filled twice";
}

TEST_F(ShipLayerDrawTest, NothingIsDrawnWithoutPainters)
{
    const ViewTransform view = TestSupport::ShipLayerView(10000.0);
    Place(412000008, view, 500, 400);
    FreeChartPainters();
    EXPECT_TRUE(DrawLayer(view).empty());
}

}  // namespace
}  // namespace Velkor
