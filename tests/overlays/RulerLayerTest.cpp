// The ruler layer: the path, the markers and the labels of the points inside the view, the leg labels in metres or
// nautical miles with matching course decimals, the total above the last point wherever it lies, and what is left
// out (an empty ruler, no colour table, anchors far off the screen). Drawn on a recording canvas at 0.25 mm per
// pixel with the built-in presentation library, day palette.
#include "overlays/RulerLayer.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/RulerStore.h"
#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "base/ViewTransform.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/OverlayRules.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/RasterChartPainter.h"
#include "tests/support/portrayal/RecordingLibrary.h"

namespace Velkor {
namespace {

constexpr float kPitch = 0.25f;
constexpr float kE = 0.6f / kPitch;               // the marker's radius, pixels
constexpr float kPen = 2.0f;                      // twice the standard pen of one pixel
constexpr float kFontPixels = 10.0f * 0.351f / kPitch;  // 10 points at text scale 1

// A label as drawn: its text, the box filled under it and the colours.
struct Label {
    std::wstring text;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    uint32_t box = 0;
    uint32_t colour = 0;
    float fontSize = 0.0f;

    float Height() const { return bottom - top; }
    float CentreY() const { return (top + bottom) / 2.0f; }
};

struct Drawing {
    std::vector<CanvasRecord> markers;  // ellipses
    std::vector<CanvasRecord> lines;    // lines and paths
    std::vector<Label> labels;
    size_t records = 0;
    bool allClipped = true;

    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> texts;
        for (const Label& label : labels) {
            texts.push_back(label.text);
        }
        return texts;
    }
};

std::wstring Longitude(const RulerPoint& p)
{
    return Utf8ToWide(FormatLongitudeDM(p.longitude), kCodePageAnsi);
}

std::wstring Latitude(const RulerPoint& p)
{
    return Utf8ToWide(FormatLatitudeDM(p.latitude), kCodePageAnsi);
}

class RulerLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::FreeLibraryAndPainters();
        LoadPresentationLibrary();
        ASSERT_TRUE(PresentationLibraryLoaded());
        savedSettings_ = CurrentPainterSettings();
        StorePainterSettings({1.0f, 0});
        StorePixelSizeMm(kPitch);
        RulerStore::Instance().Clear();
        ASSERT_TRUE(reference_.SyncPresentationLibrary());
        view_.snapToWorldWidth = false;
        view_.width = 800;
        view_.height = 600;
        view_.scale = 0.05;  // 20 world metres to the pixel, near 31 N
        view_.SetCenter(13.5e6, 3.6e6);
    }
    void TearDown() override
    {
        RulerStore::Instance().Clear();
        StorePixelSizeMm(kDefaultPixelSizeMm);
        StorePainterSettings(savedSettings_);
        TestSupport::FreeLibraryAndPainters();
    }

    // The point under a pixel of the view.
    RulerPoint AtPixel(double sx, double sy) const
    {
        RulerPoint p;
        view_.ScreenToWorld(sx, sy, p.x, p.y);
        DefaultProjection().Inverse(p.x, p.y, p.longitude, p.latitude);
        return p;
    }
    // The point a rhumb line of that course and length reaches from another.
    static RulerPoint Along(const RulerPoint& from, double course, double metres)
    {
        RulerPoint p;
        EXPECT_TRUE(DefaultEllipsoid().RhumbDirect(from.latitude, from.longitude, course, metres, p.latitude,
                                                   p.longitude));
        DefaultProjection().Forward(p.longitude, p.latitude, p.x, p.y);
        return p;
    }
    static void Add(const std::vector<RulerPoint>& points)
    {
        for (const RulerPoint& p : points) {
            ASSERT_TRUE(RulerStore::Instance().AddPoint(p, DefaultEllipsoid()));
        }
    }
    IntPoint Screen(const RulerPoint& p) const
    {
        IntPoint s;
        view_.WorldToScreen(p.x, p.y, s.x, s.y);
        return s;
    }

    Drawing Draw()
    {
        RecordingCanvas rc(800, 600);
        RulerLayer layer;
        layer.Draw(rc.Canvas(), MainChartView(), view_);
        Drawing drawing;
        const std::vector<CanvasRecord>& records = rc.Log().Records();
        drawing.records = records.size();
        const CanvasRecord* box = nullptr;
        for (const CanvasRecord& record : records) {
            drawing.allClipped = drawing.allClipped && record.clipCount > 0;
            switch (record.op) {
            case CanvasOp::Ellipse:
                drawing.markers.push_back(record);
                break;
            case CanvasOp::Line:
            case CanvasOp::Path:
                drawing.lines.push_back(record);
                break;
            case CanvasOp::Rect:
                box = &record;
                break;
            case CanvasOp::Text: {
                Label label;
                label.text = record.text;
                label.colour = record.color.Word();
                label.fontSize = record.fontSize;
                if (box != nullptr) {
                    label.left = box->coords[0];
                    label.top = box->coords[1];
                    label.right = box->coords[2];
                    label.bottom = box->coords[3];
                    label.box = box->color.Word();
                    // The text stands where its box does.
                    EXPECT_FLOAT_EQ(record.coords[0], label.left);
                    EXPECT_FLOAT_EQ(record.coords[1], label.top);
                }
                EXPECT_NE(box, nullptr) << WideToUtf8(record.text) << " without a box";
                box = nullptr;
                drawing.labels.push_back(label);
                break;
            }
            default:
                ADD_FAILURE() << record.Describe();
            }
        }
        return drawing;
    }

    // The label is left-aligned half its height right of x and centred on y plus the lines.
    static void ExpectPlaced(const Label& label, float x, float y, int lines)
    {
        SCOPED_TRACE(WideToUtf8(label.text));
        EXPECT_GT(label.Height(), 0.0f);
        EXPECT_NEAR(label.left, x + label.Height() / 2.0f, 1e-3);
        EXPECT_NEAR(label.CentreY(), y + static_cast<float>(lines) * label.Height(), 1e-3);
    }

    uint32_t Token(const char* token, uint8_t alpha = 255) const
    {
        Color c(reference_.TokenColour(token));
        c.a = alpha;
        return c.Word();
    }

    ViewTransform view_;
    RasterChartPainter reference_;
    PainterSettings savedSettings_;
};

TEST(RulerTextTest, TheDistanceTextFollowsTheUnitAndTheCourseTheDistancesDecimals)
{
    const struct {
        double metres;
        const wchar_t* distance;
        const wchar_t* course;  // of a course of 47.126 degrees
    } cases[] = {
        {0.0, L"0.0m", L"47.1\u00B0"},          {999.9, L"999.9m", L"47.1\u00B0"},
        {999.94, L"999.9m", L"47.1\u00B0"},     {1000.0, L"0.54nm", L"47.13\u00B0"},
        {1852.0, L"1.00nm", L"47.13\u00B0"},    {185200.0, L"100.00nm", L"47.13\u00B0"},
        {5.0e7, L"26997.84nm", L"47.13\u00B0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        EXPECT_EQ(RulerDistanceText(c.metres), c.distance);
        EXPECT_EQ(RulerCourseText(47.126, c.metres), c.course);
    }
    // A course that rounds to 360 at the leg's decimals reads 0.
    EXPECT_EQ(RulerCourseText(359.96, 999.9), L"0.0\u00B0");
    EXPECT_EQ(RulerCourseText(359.96, 1000.0), L"359.96\u00B0");
    EXPECT_EQ(RulerCourseText(359.996, 1000.0), L"0.00\u00B0");
}

TEST_F(RulerLayerTest, NothingIsDrawnForAnEmptyRulerOrWithoutAColourTable)
{
    EXPECT_EQ(Draw().records, 0u);
    Add({AtPixel(400, 300)});
    ASSERT_GT(Draw().records, 0u);
    // Palette key 255 selects no colour table.
    StorePainterSettings({1.0f, 255});
    EXPECT_EQ(Draw().records, 0u);
}

TEST_F(RulerLayerTest, OnePointHasItsMarkerItsPositionAndATotalOfNothing)
{
    const RulerPoint p = AtPixel(400, 300);
    Add({p});
    const Drawing drawing = Draw();
    EXPECT_TRUE(drawing.lines.empty());
    EXPECT_TRUE(drawing.allClipped);
    ASSERT_EQ(drawing.markers.size(), 1u);
    const CanvasRecord& marker = drawing.markers[0];
    EXPECT_FLOAT_EQ(marker.coords[0], 400.0f - kE);
    EXPECT_FLOAT_EQ(marker.coords[1], 300.0f - kE);
    EXPECT_FLOAT_EQ(marker.coords[2], 400.0f + kE);
    EXPECT_FLOAT_EQ(marker.coords[3], 300.0f + kE);
    EXPECT_EQ(marker.mode, PaintMode::FillStroke);
    EXPECT_EQ(marker.color.Word(), Token("CHWHT", 160));
    EXPECT_EQ(marker.strokeColor.Word(), Token("CHRED"));
    EXPECT_FLOAT_EQ(marker.lineWidth, kPen);

    ASSERT_EQ(drawing.Texts(), (std::vector<std::wstring>{Longitude(p), Latitude(p), L"0.0m"}));
    ExpectPlaced(drawing.labels[0], 400.0f, 300.0f - kE, 0);
    ExpectPlaced(drawing.labels[1], 400.0f, 300.0f, 1);
    ExpectPlaced(drawing.labels[2], 400.0f, 300.0f - 2.0f * kE, -1);
    for (const Label& label : drawing.labels) {
        EXPECT_EQ(label.box, Token("CHWHT", 200));
        EXPECT_EQ(label.colour, Token("CHRED"));
        EXPECT_NEAR(label.fontSize, kFontPixels, 1e-3);
    }
}

// Legs below 1000 m read in metres with one decimal and their course with one; from 1000 m on in nautical miles
// with two, and the course with two.
TEST_F(RulerLayerTest, LegsReadInMetresBelow1000AndInNauticalMilesFrom1000)
{
    const struct {
        double metres;
        const wchar_t* distance;
        const wchar_t* course;
    } cases[] = {
        {999.9, L"999.9m", L"60.0\u00B0"},
        {1000.001, L"0.54nm", L"60.00\u00B0"},
        {4630.0, L"2.50nm", L"60.00\u00B0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        RulerStore::Instance().Clear();
        const RulerPoint first = AtPixel(300, 350);
        const RulerPoint second = Along(first, 60.0, c.metres);
        Add({first, second});
        const Drawing drawing = Draw();
        ASSERT_EQ(drawing.Texts(), (std::vector<std::wstring>{Longitude(first), Latitude(first), c.distance, c.course,
                                                              Longitude(second), Latitude(second), c.distance}));
        const IntPoint a = Screen(first);
        const IntPoint b = Screen(second);
        ASSERT_LT(b.x, 800);
        ASSERT_GE(b.y, 0);
        const float mx = static_cast<float>(Midpoint(a.x, b.x));
        const float my = static_cast<float>(Midpoint(a.y, b.y));
        ExpectPlaced(drawing.labels[2], mx, my - kE, 0);
        ExpectPlaced(drawing.labels[3], mx, my, 1);
        ExpectPlaced(drawing.labels[6], static_cast<float>(b.x), static_cast<float>(b.y) - 2.0f * kE, -1);
        EXPECT_EQ(drawing.markers.size(), 2u);
        // The path from the first point to the second, black, twice the pen.
        ASSERT_EQ(drawing.lines.size(), 1u);
        const CanvasRecord& line = drawing.lines[0];
        EXPECT_EQ(line.op, CanvasOp::Line);
        EXPECT_EQ(line.coords, (std::vector<float>{static_cast<float>(a.x), static_cast<float>(a.y),
                                                   static_cast<float>(b.x), static_cast<float>(b.y)}));
        EXPECT_EQ(line.strokeColor.Word(), Token("CHBLK"));
        EXPECT_FLOAT_EQ(line.lineWidth, kPen);
    }
}

// Points on the viewport's edges are inside; one pixel beyond is outside. A point outside gets no marker, no
// position and no leg label for the leg it starts, but the path still runs through it.
TEST_F(RulerLayerTest, OnlyPointsInsideTheViewAreMarkedAndLabelled)
{
    const struct {
        double x;
        double y;
        bool inside;
    } cases[] = {
        {0, 0, true},     {800, 600, true},  {800, 0, true},     {0, 600, true},
        {-1, 300, false}, {801, 300, false}, {400, -1, false},   {400, 601, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        RulerStore::Instance().Clear();
        const RulerPoint first = AtPixel(c.x, c.y);
        const RulerPoint second = AtPixel(420, 310);
        const RulerPoint third = AtPixel(520, 200);
        Add({first, second, third});
        const Drawing drawing = Draw();
        std::vector<std::wstring> texts;
        if (c.inside) {
            texts = {Longitude(first), Latitude(first), drawing.labels.at(2).text, drawing.labels.at(3).text};
        }
        const std::wstring secondLeg = RulerDistanceText(RulerStore::Instance().LastLegDistance());
        const std::wstring total = RulerDistanceText(RulerStore::Instance().TotalDistance());
        const std::vector<std::wstring> rest = {Longitude(second), Latitude(second), secondLeg,
                                                RulerCourseText(RulerStore::Instance().LastLegCourse(),
                                                                RulerStore::Instance().LastLegDistance()),
                                                Longitude(third), Latitude(third), total};
        texts.insert(texts.end(), rest.begin(), rest.end());
        EXPECT_EQ(drawing.Texts(), texts);
        EXPECT_EQ(drawing.markers.size(), c.inside ? 3u : 2u);
        ASSERT_EQ(drawing.lines.size(), 1u);
        ASSERT_EQ(drawing.lines[0].op, CanvasOp::Path);
        // The path starts at the first point, inside or not.
        const CanvasPath& path = drawing.lines[0].path;
        ASSERT_FALSE(path.Empty());
        const PathElement& start = path.Elements().front();
        EXPECT_EQ(start.op, PathOp::Move);
        EXPECT_FLOAT_EQ(start.v[0], static_cast<float>(c.x));
        EXPECT_FLOAT_EQ(start.v[1], static_cast<float>(c.y));
        EXPECT_TRUE(drawing.allClipped);
    }
}

TEST_F(RulerLayerTest, TheTotalIsDrawnWhenTheLastPointIsOutsideTheView)
{
    const RulerPoint first = AtPixel(300, 300);
    const RulerPoint second = AtPixel(400, 250);
    const RulerPoint last = AtPixel(830, 420);
    Add({first, second, last});
    const Drawing drawing = Draw();
    EXPECT_EQ(drawing.markers.size(), 2u);
    ASSERT_EQ(drawing.labels.size(), 9u);
    const Label& total = drawing.labels.back();
    EXPECT_EQ(total.text, RulerDistanceText(RulerStore::Instance().TotalDistance()));
    ExpectPlaced(total, 830.0f, 420.0f - 2.0f * kE, -1);
    // The leg into the last point is labelled from the point before it.
    EXPECT_EQ(drawing.labels[6].text, RulerDistanceText(RulerStore::Instance().LastLegDistance()));
}

// At a large scale a point may lie billions of pixels away. Its leg's middle and its total are far beyond any view;
// the canvas would wrap such coordinates back into sight, so those labels are left out. The path is drawn cut to
// the painter's range.
TEST_F(RulerLayerTest, LabelsAnchoredFarOffTheScreenAreLeftOut)
{
    view_.scale = 50.0;
    view_.SetCenter(13.5e6, 3.6e6);
    const RulerPoint first = AtPixel(400, 300);
    const RulerPoint far = AtPixel(400.0 + 3.0e9, 300);
    Add({first, far});
    ASSERT_EQ(Screen(far).x, 2147483647);
    const Drawing drawing = Draw();
    EXPECT_EQ(drawing.Texts(), (std::vector<std::wstring>{Longitude(first), Latitude(first)}));
    ASSERT_EQ(drawing.lines.size(), 1u);
    for (const float coordinate : drawing.lines[0].coords) {
        EXPECT_LE(std::fabs(coordinate), 32768.0f);
    }
}

}  // namespace
}  // namespace Velkor
