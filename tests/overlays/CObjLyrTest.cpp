// The edited geometry's layer on a recording canvas (800 x 600 pixels at 20 m to the pixel, 0.25 mm pixels, so
// 1.5 mm is 6 pixels): nothing outside the world square, the working points of each step, the segment label's text
// and direction (checked against GeographicLib's rhumb line), the circle preview, the path through off-screen points
// and the colours of the point squares.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <GeographicLib/Rhumb.hpp>
#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "base/ValueText.h"
#include "overlays/CObjLyr.h"
#include "overlays/EBLLyer.h"
#include "overlays/RouteProgress.h"
#include "overlays/SelectedMarks.h"
#include "render/RasterChartPainter.h"
#include "tests/overlays/support/MemoryMarkStore.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "ui/UserMarks.h"

namespace Velkor {
namespace {

using TestSupport::MemoryMarkStore;

class CObjLyrTest : public ToolLayerFixture {
protected:
    void SetUp() override
    {
        ToolLayerFixture::SetUp();
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary());
        ASSERT_NE(painter.CurrentColorTable(), nullptr);
        black_ = painter.TokenColour("CHBLK");
        red_ = painter.TokenColour("CHRED");
        ASSERT_NE(black_, red_);
        InstallUserMarkStore(&marks_);
        edit().toolShown = true;
    }
    void TearDown() override
    {
        InstallUserMarkStore(nullptr);
        PublishToolShown(false);
        ToolLayerFixture::TearDown();
    }

    static ChartEditState& edit() { return CurrentChartEditState(); }

    DoublePoint World(double sx, double sy) const
    {
        DoublePoint p;
        view_.ScreenToWorld(sx, sy, p.x, p.y);
        return p;
    }

    std::vector<CanvasRecord> Draw() { return DrawRecords<PPU::CObjLyr>(); }

    static std::vector<CanvasRecord> Of(const std::vector<CanvasRecord>& records, CanvasOp op)
    {
        std::vector<CanvasRecord> out;
        std::copy_if(records.begin(), records.end(), std::back_inserter(out),
                     [op](const CanvasRecord& r) { return r.op == op; });
        return out;
    }

    // The centres of the point squares with their outline colours.
    struct Square {
        float x;
        float y;
        uint32_t colour;
        uint32_t fill;
    };
    static std::vector<Square> Squares(const std::vector<CanvasRecord>& records)
    {
        std::vector<Square> out;
        for (const CanvasRecord& r : Of(records, CanvasOp::Rect)) {
            EXPECT_FLOAT_EQ(r.coords[2] - r.coords[0], 12.0f);
            EXPECT_FLOAT_EQ(r.coords[3] - r.coords[1], 12.0f);
            out.push_back({(r.coords[0] + r.coords[2]) / 2, (r.coords[1] + r.coords[3]) / 2, r.strokeColor.Word(),
                           r.color.Word()});
        }
        return out;
    }

    // The label that GeographicLib's rhumb line gives from one world point to another.
    static std::wstring ReferenceLabel(DoublePoint from, DoublePoint to)
    {
        const RouteGeometry geometry = CurrentRouteGeometry();
        const GeographicLib::Rhumb rhumb(geometry.ellipsoid.a, geometry.ellipsoid.f, true);
        double lon1 = 0.0;
        double lat1 = 0.0;
        double lon2 = 0.0;
        double lat2 = 0.0;
        geometry.projection.Inverse(from.x, from.y, lon1, lat1);
        geometry.projection.Inverse(to.x, to.y, lon2, lat2);
        double distance = 0.0;
        double course = 0.0;
        rhumb.Inverse(lat1, lon1, lat2, lon2, distance, course);
        if (course < 0.0) {
            course += 360.0;
        }
        return PPU::EditSegmentLabel(course, distance);
    }

    static std::vector<std::pair<float, float>> PathPoints(const CanvasRecord& record)
    {
        std::vector<std::pair<float, float>> out;
        for (const PathElement& e : record.path.Elements()) {
            if (e.op == PathOp::Move || e.op == PathOp::Line) {
                out.emplace_back(e.v[0], e.v[1]);
            }
        }
        return out;
    }

    MemoryMarkStore marks_;
    uint32_t black_ = 0;
    uint32_t red_ = 0;
};

TEST_F(CObjLyrTest, NothingWhilePointerIsOutsideTheWorldOrNoToolOrEditIsUnderWay)
{
    edit().geometry = EditGeometry::Line;
    edit().mode = EditMode::AddingPoints;
    edit().points = {World(100, 100), World(300, 200)};
    edit().pointer = {500, 300};
    ASSERT_FALSE(Draw().empty());

    // 1e6 pixels right of the view lies some 20,000 km east of it: past the world's edge.
    edit().pointer = {1.0e6, 300};
    EXPECT_TRUE(Draw().empty());
    edit().pointer = {500, -1.0e6};
    EXPECT_TRUE(Draw().empty());

    edit().pointer = {500, 300};
    edit().toolShown = false;
    EXPECT_TRUE(Draw().empty());

    // A route or mark being placed or edited sets only the editing flag: its points are drawn all the same.
    edit().editing = true;
    const std::vector<CanvasRecord> route = Draw();
    EXPECT_EQ(Squares(route).size(), 2u);
    EXPECT_EQ(Of(route, CanvasOp::Path).size(), 1u);
    edit().editing = false;
}

TEST_F(CObjLyrTest, EachPaintPublishesWhetherAToolIsShown)
{
    PublishToolShown(false);
    Draw();
    EXPECT_TRUE(CopySelectedMarks().toolShown);
    edit().toolShown = false;
    Draw();
    EXPECT_FALSE(CopySelectedMarks().toolShown);
    // A route or mark edit hides the selection frames as a tool does.
    edit().editing = true;
    Draw();
    EXPECT_TRUE(CopySelectedMarks().toolShown);
    edit().editing = false;
    Draw();
    EXPECT_FALSE(CopySelectedMarks().toolShown);
}

TEST_F(CObjLyrTest, PlacingTheFirstPointsOfALine)
{
    edit().geometry = EditGeometry::Line;
    edit().mode = EditMode::AddingPoints;
    edit().pointer = {500, 300};

    // No point placed: P alone, its cross and nothing else (no square at the moving point, no path, no label).
    std::vector<CanvasRecord> records = Draw();
    EXPECT_TRUE(Of(records, CanvasOp::Text).empty());
    EXPECT_TRUE(Of(records, CanvasOp::Path).empty());
    EXPECT_TRUE(Of(records, CanvasOp::Rect).empty());
    const std::vector<CanvasRecord> lines = Of(records, CanvasOp::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].coords, (std::vector<float>{494, 300, 506, 300}));
    EXPECT_EQ(lines[1].coords, (std::vector<float>{500, 294, 500, 306}));
    EXPECT_EQ(lines[0].strokeColor.Word(), black_);

    // One placed point: the segment from it to P, labelled with course and distance from it to P.
    const DoublePoint placed = World(300, 400);
    edit().points = {placed};
    records = Draw();
    const std::vector<CanvasRecord> texts = Of(records, CanvasOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    const std::wstring expected = ReferenceLabel(placed, World(500, 300));
    EXPECT_EQ(texts[0].text, expected);
    EXPECT_TRUE(Canvas::SameFontFamily(texts[0].fontFamily, L"Consolas"));
    EXPECT_FLOAT_EQ(texts[0].fontSize, 12.0f);
    EXPECT_EQ(texts[0].color.Word(), black_);
    EXPECT_EQ(texts[0].coords, (std::vector<float>{508, 300}));
    // North-east of the placed point: a course between 0 and 90 degrees.
    const double course = std::stod(texts[0].text);
    EXPECT_GT(course, 45.0);
    EXPECT_LT(course, 90.0);
    EXPECT_NE(texts[0].text.find(L"\u00B0 "), std::wstring::npos);

    const std::vector<CanvasRecord> paths = Of(records, CanvasOp::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(PathPoints(paths[0]), (std::vector<std::pair<float, float>>{{300, 400}, {500, 300}}));
    EXPECT_FLOAT_EQ(paths[0].lineWidth, 1.0f);
    const std::vector<Square> squares = Squares(records);
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_FLOAT_EQ(squares[0].x, 300);
    EXPECT_FLOAT_EQ(squares[0].y, 400);
}

TEST_F(CObjLyrTest, MovingABearingLineEndLabelsFromStartToEnd)
{
    edit().geometry = EditGeometry::Line;
    edit().bearingLineTool = true;
    edit().mode = EditMode::MovingPoint;
    const DoublePoint start = World(200, 300);
    const DoublePoint end = World(400, 300);
    edit().points = {start, end};

    struct Case {
        const char* name;
        int32_t moved;
        double pointerX;
        DoublePoint from;
        DoublePoint to;
        const wchar_t* course;
    };
    const Case cases[] = {
        // The moved start at 250 still reads from the start to the end: due east.
        {"start moved", 0, 250, World(250, 300), end, L"90.0\u00B0 "},
        // The moved end at 150 lies west of the start: due west from the start.
        {"end moved", 1, 150, start, World(150, 300), L"270.0\u00B0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit().grabbedPoint = c.moved;
        edit().pointer = {c.pointerX, 300};
        const std::vector<CanvasRecord> records = Draw();
        const std::vector<CanvasRecord> texts = Of(records, CanvasOp::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, ReferenceLabel(c.from, c.to));
        EXPECT_EQ(texts[0].text.rfind(c.course, 0), 0u) << std::string(texts[0].text.begin(), texts[0].text.end());
        // Placed 2 mm right of the pointer, where the moved point now is.
        EXPECT_EQ(texts[0].coords, (std::vector<float>{static_cast<float>(c.pointerX) + 8.0f, 300}));
        // The moved point is a cross at the pointer, not a square; the path runs through the pointer.
        const std::vector<Square> squares = Squares(records);
        ASSERT_EQ(squares.size(), 1u);
        EXPECT_FLOAT_EQ(squares[0].x, c.moved == 0 ? 400.0f : 200.0f);
        const std::vector<CanvasRecord> lines = Of(records, CanvasOp::Line);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].coords, (std::vector<float>{static_cast<float>(c.pointerX) - 6, 300,
                                                       static_cast<float>(c.pointerX) + 6, 300}));
        const std::vector<CanvasRecord> paths = Of(records, CanvasOp::Path);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_FLOAT_EQ(PathPoints(paths[0])[static_cast<size_t>(c.moved)].first, static_cast<float>(c.pointerX));
    }

    // Moving a point of a line that is not a bearing line shows no label.
    edit().bearingLineTool = false;
    EXPECT_TRUE(Of(Draw(), CanvasOp::Text).empty());
}

TEST_F(CObjLyrTest, CirclePreviewFollowsThePointerUntilItsRadiusIsSet)
{
    UserMark& mark = marks_.Add(5, 4);
    edit().geometry = EditGeometry::Circle;
    edit().objectId = 5;
    edit().mode = EditMode::AddingPoints;
    // The centre a quarter pixel inside its pixel, so that truncation lands on it.
    edit().points = {World(400.25, 300.25)};
    edit().pointer = {480.6, 300.2};

    // Radius 0: the circle through the (truncated) pointer, the line to it and the pointer label.
    std::vector<CanvasRecord> records = Draw();
    std::vector<CanvasRecord> ellipses = Of(records, CanvasOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);
    EXPECT_EQ(ellipses[0].coords, (std::vector<float>{398, 298, 402, 302}));
    EXPECT_EQ(ellipses[0].mode, PaintMode::Fill);
    EXPECT_EQ(ellipses[0].color.Word(), Color(0, 0, 0, 255).Word());
    EXPECT_EQ(ellipses[1].coords, (std::vector<float>{320, 220, 480, 380}));
    EXPECT_EQ(ellipses[1].mode, PaintMode::Stroke);
    const std::vector<CanvasRecord> lines = Of(records, CanvasOp::Line);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const CanvasRecord& r) {
        return r.coords == std::vector<float>{400, 300, 480, 300};
    }));
    const std::vector<CanvasRecord> texts = Of(records, CanvasOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text.rfind(L"距离 ", 0), 0u);
    // The course runs from the pointer back to the centre: due west.
    EXPECT_NE(texts[0].text.find(L"方位角 270.0\u00B0"), std::wstring::npos);

    // A radius of 1000 m: 50 pixels at this scale, centre and circle only.
    mark.rad = 100000.0;
    edit().mode = EditMode::Idle;
    records = Draw();
    ellipses = Of(records, CanvasOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);
    EXPECT_EQ(ellipses[1].coords, (std::vector<float>{350, 250, 450, 350}));
    EXPECT_TRUE(Of(records, CanvasOp::Text).empty());
    EXPECT_TRUE(Of(records, CanvasOp::Line).empty());

    // Without the mark the preview is not drawn at all.
    mark.id = 6;
    EXPECT_TRUE(Of(Draw(), CanvasOp::Ellipse).empty());
}

TEST_F(CObjLyrTest, OffScreenPointsHaveNoSquareButThePathRunsThroughThem)
{
    edit().geometry = EditGeometry::Area;
    edit().pointer = {400, 300};
    edit().points = {World(-100, 300), World(400, 100), World(900, 300), World(400, 800)};
    const std::vector<CanvasRecord> records = Draw();
    const std::vector<CanvasRecord> paths = Of(records, CanvasOp::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(PathPoints(paths[0]),
              (std::vector<std::pair<float, float>>{{-100, 300}, {400, 100}, {900, 300}, {400, 800}}));
    EXPECT_EQ(paths[0].path.Elements().back().op, PathOp::Close);
    const std::vector<Square> squares = Squares(records);
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_FLOAT_EQ(squares[0].x, 400);
    EXPECT_FLOAT_EQ(squares[0].y, 100);

    // A line's path stays open; two points of an area are not closed either.
    edit().geometry = EditGeometry::Line;
    EXPECT_NE(Of(Draw(), CanvasOp::Path)[0].path.Elements().back().op, PathOp::Close);
    edit().geometry = EditGeometry::Area;
    edit().points.resize(2);
    EXPECT_NE(Of(Draw(), CanvasOp::Path)[0].path.Elements().back().op, PathOp::Close);
}

TEST_F(CObjLyrTest, SquareColours)
{
    edit().geometry = EditGeometry::Area;
    edit().pointer = {700, 500};
    edit().points = {World(100, 100), World(200, 100), World(300, 100)};
    const uint32_t halfBlack = (black_ & 0x00FFFFFFu) | 0x80000000u;
    const uint32_t halfRed = (red_ & 0x00FFFFFFu) | 0x80000000u;

    // No moving point: the coordinate editor's current point is red, the others black; the selection does not count.
    edit().activeIndex = 1;
    edit().selected = {2};
    std::vector<Square> squares = Squares(Draw());
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[0].colour, black_);
    EXPECT_EQ(squares[0].fill, halfBlack);
    EXPECT_EQ(squares[1].colour, red_);
    EXPECT_EQ(squares[1].fill, halfRed);
    EXPECT_EQ(squares[2].colour, black_);

    // Inserting before the one selected point 1: P takes index 1 and has no square; the points after it stand for
    // the edit points one lower, so the square at edit point 1 (now index 2) is the red one.
    edit().mode = EditMode::Inserting;
    edit().selected = {1};
    squares = Squares(Draw());
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_FLOAT_EQ(squares[0].x, 100);
    EXPECT_EQ(squares[0].colour, black_);
    EXPECT_FLOAT_EQ(squares[1].x, 200);
    EXPECT_EQ(squares[1].colour, red_);
    EXPECT_FLOAT_EQ(squares[2].x, 300);
    EXPECT_EQ(squares[2].colour, black_);
    // The label runs from P to the point after it.
    const std::vector<CanvasRecord> texts = Of(Draw(), CanvasOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, ReferenceLabel(World(200, 100), World(700, 500)));

    // Adding: the selected points are red, P (last) has no square.
    edit().mode = EditMode::AddingPoints;
    edit().selected = {0, 2};
    squares = Squares(Draw());
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[0].colour, red_);
    EXPECT_EQ(squares[1].colour, black_);
    EXPECT_EQ(squares[2].colour, red_);
}

// The segment label's course reads 0 to under 360: one that rounds to 360 reads 0.
TEST(CObjLyrLabelTest, ACourseThatRoundsTo360ReadsZero)
{
    EXPECT_EQ(PPU::EditSegmentLabel(359.94, 500.0), L"359.9\u00B0 " + FormatDistanceNm(500.0));
    EXPECT_EQ(PPU::EditSegmentLabel(359.96, 500.0), L"0.0\u00B0 " + FormatDistanceNm(500.0));
}

}  // namespace
}  // namespace Velkor
