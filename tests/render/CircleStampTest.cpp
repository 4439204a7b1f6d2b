// Stamped circles (Canvas::DrawRepeatedCircle) against Cairo's own drawing of the same ellipse (DrawEllipse): the
// same pixels but for a step of rounding for circles inside the image, at the centre a stamp was made at and at any
// other, over opaque and translucent backgrounds, for radii from a pixel and a half to 740 pixels (cut into pieces),
// three joins, opaque and translucent colours, filled, stroked and both; many crossing circles painted one over the
// other as drawn one by one, and the same pixels when drawn together in bands of rows (DrawRepeatedCircles); a few
// pixels apart where the image's edge or a clip cuts the circle, with nothing drawn outside a clip; circles beyond
// the largest stamped radius and the canvases that cannot stamp falling back; one stamp per radius, paint and colour;
// the recorder's lines; nothing drawn in a dry run.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "render/Canvas.h"
#include "render/CanvasRecorder.h"
#include "render/Image.h"

namespace Velkor {
namespace {

// Every test starts and ends without stamps and with stamps on.
class CircleStampTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Canvas::DropThreadCircleStamps();
        Canvas::EnableCircleStamps(true);
    }
    void TearDown() override
    {
        Canvas::DropThreadCircleStamps();
        Canvas::EnableCircleStamps(true);
    }
};

// A background of pseudo-random pixels, premultiplied, opaque or (when mixed) of any alpha.
void FillBackground(Image& image, uint32_t seed, bool mixedAlpha)
{
    ImagePixelLock lock;
    ASSERT_TRUE(lock.Lock(image));
    uint32_t state = seed;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            state = state * 1664525U + 1013904223U;
            const uint32_t alpha = mixedAlpha ? (state >> 24) : 255U;
            uint8_t* p = lock.PixelAt(x, y);
            p[0] = static_cast<uint8_t>(((state >> 4) & 0xffU) * alpha / 255U);
            p[1] = static_cast<uint8_t>(((state >> 10) & 0xffU) * alpha / 255U);
            p[2] = static_cast<uint8_t>(((state >> 16) & 0xffU) * alpha / 255U);
            p[3] = static_cast<uint8_t>(alpha);
        }
    }
}

struct Difference {
    int largest = 0;
    int64_t pixels = 0;
};

Difference Compare(Image& a, Image& b)
{
    ImagePixelLock la;
    ImagePixelLock lb;
    Difference d;
    if (!la.Lock(a) || !lb.Lock(b)) {
        d.largest = 256;
        return d;
    }
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const uint8_t* p = la.PixelAt(x, y);
            const uint8_t* q = lb.PixelAt(x, y);
            int worst = 0;
            for (int c = 0; c < 4; ++c) {
                worst = std::max(worst, std::abs(p[c] - q[c]));
            }
            d.largest = std::max(d.largest, worst);
            d.pixels += worst > 0 ? 1 : 0;
        }
    }
    return d;
}

// What painting a stamp changes: Cairo blends an opaque colour's coverage straight into the pixels (weighing colour
// and pixel, rounding once), while a stamp holds the coverage times the colour, rounded, which is then put over the
// pixels (rounding again): an edge pixel may come out one step apart. Measured: at most 48 pixels of a 740-pixel ring
// (one step each); where many circles cross, a pixel painted over again and again gathers the steps of each, and of
// twenty markers of ten rings 1,075 of 512,000 pixels differed by one step, or 6,381 by up to two where a line was
// drawn across after each circle in a translucent colour.
constexpr int kStampRounding = 1;
constexpr int kCrossingRounding = 2;

// A circle to draw: centre, radius, paint and colours.
struct Circle {
    float cx = 0.0f;
    float cy = 0.0f;
    float r = 0.0f;
    PaintMode mode = PaintMode::Stroke;
    Color stroke{0, 128, 0, 255};
    Color fill{0, 0, 255, 255};
};

// Draws circles both ways on two copies of one background; what the pixels differ by. With crossing, a line is drawn
// across after each circle, so that every stamp has to be blended before the line.
struct TwoWays {
    int width = 0;
    int height = 0;
    float lineWidth = 1.0f;
    LineJoin join = LineJoin::Round;
    Color colour{0, 128, 0, 255};
    bool mixedAlpha = false;
    bool crossing = false;
    RectF clip{};  // none when empty

    Difference Draw(const std::vector<Circle>& circles) const
    {
        Image direct;
        Image stamped;
        if (!direct.Create(width, height) || !stamped.Create(width, height)) {
            return {256, 0};
        }
        FillBackground(direct, 7, mixedAlpha);
        FillBackground(stamped, 7, mixedAlpha);
        for (Image* image : {&direct, &stamped}) {
            Canvas canvas;
            if (!canvas.BeginImage(*image)) {
                return {256, 0};
            }
            canvas.BeginDraw();
            if (clip.right > clip.left) {
                canvas.ClipRect(clip.left, clip.top, clip.right, clip.bottom);
            }
            canvas.SetLineWidth(lineWidth);
            canvas.SetLineJoin(join);
            for (const Circle& c : circles) {
                canvas.SetStrokeColor(c.stroke);
                canvas.SetColor(c.fill);
                if (image == &direct) {
                    canvas.DrawEllipse(c.cx - c.r, c.cy - c.r, c.cx + c.r, c.cy + c.r, c.mode);
                } else {
                    canvas.DrawRepeatedCircle(c.cx - c.r, c.cy - c.r, c.cx + c.r, c.cy + c.r, c.mode);
                }
                if (crossing) {
                    canvas.SetStrokeColor(Color{250, 250, 0, 160});
                    canvas.DrawLine(c.cx - c.r, c.cy, c.cx + c.r, c.cy + 3.0f);
                }
            }
            canvas.EndDraw();
        }
        return Compare(direct, stamped);
    }

    Difference Stroke(float cx, float cy, float r) const
    {
        return Draw({Circle{cx, cy, r, PaintMode::Stroke, colour}});
    }
};

TEST_F(CircleStampTest, StampsGiveCairosPixelsForEveryPenJoinAndColour)
{
    struct Case {
        float r;
        float lineWidth;
        LineJoin join;
        Color colour;
        bool mixedAlpha;
    };
    const Case cases[] = {
        {1.5f, 1.0f, LineJoin::Round, {0, 128, 0, 255}, false},
        {6.0f, 1.0f, LineJoin::Round, {0, 128, 0, 128}, true},
        {37.0f, 2.5f, LineJoin::Miter, {0, 128, 0, 80}, false},
        {74.0f, 1.0f, LineJoin::Bevel, {200, 30, 90, 255}, true},
        {74.5f, 1.0f, LineJoin::Round, {0, 128, 0, 255}, false},
        {300.25f, 3.0f, LineJoin::Round, {10, 20, 250, 200}, true},
        {740.0f, 1.0f, LineJoin::Round, {0, 128, 0, 255}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        SCOPED_TRACE(c.lineWidth);
        Canvas::DropThreadCircleStamps();
        TwoWays ways;
        ways.width = 2 * static_cast<int>(c.r) + 40;
        ways.height = ways.width;
        ways.lineWidth = c.lineWidth;
        ways.join = c.join;
        ways.colour = c.colour;
        ways.mixedAlpha = c.mixedAlpha;
        const float centre = static_cast<float>(ways.width / 2);
        const Difference d = ways.Stroke(centre, centre, c.r);
        EXPECT_LE(d.largest, kStampRounding) << d.pixels << " pixels differ";
        EXPECT_LE(d.pixels, 64);
        EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 1U);
    }
}

TEST_F(CircleStampTest, ACircleLargerThanTheImagePaintsOnlyItsArc)
{
    // Radius 1400 around a centre far left of a 300 x 200 image: one arc crosses it, cut by the image's edges (see
    // below); what the stamp holds along the rest of the outline is not painted.
    TwoWays ways;
    ways.width = 300;
    ways.height = 200;
    const Difference d = ways.Stroke(-1200.0f, 100.0f, 1400.0f);
    EXPECT_LE(d.largest, 24) << d.pixels << " pixels differ";
    EXPECT_LE(d.pixels, 64);
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 1U);
    const Canvas::CircleStampStats stats = Canvas::ThreadCircleStamps();
    // A band along the outline, far less than the square around it.
    EXPECT_LT(stats.bytes, size_t{2800} * 2800 * 4 / 8);
}

TEST_F(CircleStampTest, CirclesBeyondTheLargestStampedRadiusAreDrawnByCairo)
{
    // Radius 2500: no stamp is made, and the arc crossing the image is Cairo's.
    TwoWays ways;
    ways.width = 300;
    ways.height = 200;
    const Difference d = ways.Stroke(-2300.0f, 100.0f, 2500.0f);
    EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 0U);
}

TEST_F(CircleStampTest, AtAnyCentreACircleInsideTheImageGetsCairosPixels)
{
    // The stamp made at the first centre is blended at the others: Cairo's outline moves by whole pixels with its
    // centre, so nothing changes.
    TwoWays ways;
    ways.width = 700;
    ways.height = 500;
    const float centres[][2] = {{350, 250}, {351, 250}, {240, 260}, {460, 231}, {333, 317}};
    for (const float r : {74.0f, 183.5f, 222.0f}) {
        for (const auto& centre : centres) {
            SCOPED_TRACE(r);
            SCOPED_TRACE(centre[0]);
            const Difference d = ways.Stroke(centre[0], centre[1], r);
            EXPECT_LE(d.largest, kStampRounding) << d.pixels << " pixels differ";
            EXPECT_LE(d.pixels, 64);
        }
    }
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 3U);
}

// Where the image's edge or a clip cuts a circle, Cairo cuts its outline there before rasterising it, which moves
// the coverage of a few pixels along the outline a little; the stamp keeps the whole outline's coverage. Over sixty
// circles of 20 to 920 pixels cut by the edges of a 1000 x 700 image, at most 44 pixels of a circle differed, by at
// most 16 steps.
constexpr int64_t kCutPixels = 64;
constexpr int kCutSteps = 24;

TEST_F(CircleStampTest, ACircleCutByTheImageEdgeDiffersInAFewPixelsOnly)
{
    TwoWays ways;
    ways.width = 1000;
    ways.height = 700;
    uint32_t state = 99;
    auto next = [&state](uint32_t range) {
        state = state * 1664525U + 1013904223U;
        return static_cast<float>(state % range);
    };
    for (int i = 0; i < 12; ++i) {
        const float r = 20.0f + next(900);
        const float cx = -300.0f + next(1600);
        const float cy = -300.0f + next(1300);
        SCOPED_TRACE(r);
        SCOPED_TRACE(cx);
        SCOPED_TRACE(cy);
        const Difference d = ways.Stroke(cx, cy, r);
        EXPECT_LE(d.largest, kCutSteps);
        EXPECT_LE(d.pixels, kCutPixels);
    }
}

TEST_F(CircleStampTest, ClipsOnWholePixelsAreKept)
{
    // Nothing outside the clip changes; inside, the cut outline's few pixels as at the image's edge.
    TwoWays ways;
    ways.width = 300;
    ways.height = 300;
    ways.clip = {40.0f, 60.0f, 210.0f, 180.0f};
    Image untouched;
    ASSERT_TRUE(untouched.Create(300, 300));
    FillBackground(untouched, 7, false);
    const Difference d = ways.Stroke(150.0f, 150.0f, 100.0f);
    EXPECT_LE(d.largest, kCutSteps);
    EXPECT_LE(d.pixels, kCutPixels);
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 1U);

    Image stamped;
    ASSERT_TRUE(stamped.Create(300, 300));
    FillBackground(stamped, 7, false);
    {
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginImage(stamped));
        canvas.BeginDraw();
        canvas.ClipRect(40.0f, 60.0f, 210.0f, 180.0f);
        canvas.SetStrokeColor(Color{0, 128, 0, 255});
        canvas.DrawRepeatedCircle(50.0f, 50.0f, 250.0f, 250.0f, PaintMode::Stroke);
        canvas.EndDraw();
    }
    ImagePixelLock a;
    ImagePixelLock b;
    ASSERT_TRUE(a.Lock(untouched) && b.Lock(stamped));
    int64_t changedOutside = 0;
    int64_t changedInside = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            const bool inside = x >= 40 && x < 210 && y >= 60 && y < 180;
            const bool changed = std::memcmp(a.PixelAt(x, y), b.PixelAt(x, y), 4) != 0;
            (inside ? changedInside : changedOutside) += changed ? 1 : 0;
        }
    }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(changedInside, 100);
}

TEST_F(CircleStampTest, FilledDiscsAndFilledRingsGiveCairosPixels)
{
    TwoWays ways;
    ways.width = 300;
    ways.height = 300;
    ways.mixedAlpha = true;
    const Circle circles[] = {
        {150.0f, 150.0f, 2.0f, PaintMode::Fill, {0, 128, 0, 255}, {0, 0, 255, 255}},
        {150.0f, 150.0f, 9.5f, PaintMode::Fill, {0, 128, 0, 255}, {0, 0, 255, 100}},
        {150.0f, 150.0f, 40.0f, PaintMode::FillStroke, {0, 128, 0, 80}, {200, 100, 0, 255}},
        {150.0f, 150.0f, 63.0f, PaintMode::FillStroke, {0, 0, 0, 255}, {128, 128, 128, 255}},
        // Beyond the largest filled stamp: Cairo fills it, the stroke is stamped.
        {150.0f, 150.0f, 100.0f, PaintMode::FillStroke, {0, 128, 0, 255}, {0, 60, 200, 50}},
    };
    for (const Circle& c : circles) {
        SCOPED_TRACE(c.r);
        const Difference d = ways.Draw({c});
        EXPECT_LE(d.largest, kStampRounding) << d.pixels << " pixels differ";
        EXPECT_LE(d.pixels, 64);
    }
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 7U);
}

TEST_F(CircleStampTest, ManyCrossingCirclesBlendTogetherAsDrawnOneByOne)
{
    // Twenty markers of a dot and ten rings, rings of neighbours crossing, in day and dusk colours; then again with
    // a line across after each circle.
    for (const bool crossing : {false, true}) {
        for (const uint8_t alpha : {uint8_t{255}, uint8_t{128}}) {
            SCOPED_TRACE(crossing);
            SCOPED_TRACE(alpha);
            std::vector<Circle> circles;
            for (int i = 0; i < 20; ++i) {
                const float cx = 160.0f + 37.0f * static_cast<float>(i);
                const float cy = 200.0f + 30.0f * static_cast<float>(i % 5);
                circles.push_back({cx, cy, 2.0f, PaintMode::Fill, {0, 128, 0, alpha}, {0, 0, 255, 255}});
                for (int ring = 1; ring <= 10; ++ring) {
                    circles.push_back({cx,
                                       cy,
                                       14.0f * static_cast<float>(ring) + static_cast<float>(i % 3),
                                       PaintMode::Stroke,
                                       {0, 128, 0, alpha},
                                       {0, 0, 255, 255}});
                }
            }
            TwoWays ways;
            ways.width = 1024;
            ways.height = 500;
            ways.crossing = crossing;
            const Difference d = ways.Draw(circles);
            EXPECT_LE(d.largest, kCrossingRounding) << d.pixels << " pixels differ";
            EXPECT_LE(d.pixels, 8000);
        }
    }
}

// Twenty markers of a dot in one colour and ten rings in another (every fourth marker's inner four filled in the dot's
// colour, up to the largest filled stamp), neighbours' rings and discs crossing each other, as a list for
// DrawRepeatedCircles; with a half-pixel centre in the middle when asked.
std::vector<Canvas::RepeatedCircle> MarkerCircles(bool halfPixelCentre)
{
    std::vector<Canvas::RepeatedCircle> circles;
    for (int i = 0; i < 20; ++i) {
        const float cx = 160.0f + 37.0f * static_cast<float>(i) + (halfPixelCentre && i == 10 ? 0.5f : 0.0f);
        const float cy = 200.0f + 30.0f * static_cast<float>(i % 5);
        circles.push_back({cx - 2.0f, cy - 2.0f, cx + 2.0f, cy + 2.0f, PaintMode::Fill});
        for (int ring = 1; ring <= 10; ++ring) {
            const float r = 14.0f * static_cast<float>(ring) + static_cast<float>(i % 3);
            circles.push_back(
                {cx - r, cy - r, cx + r, cy + r, i % 4 == 1 && ring <= 4 ? PaintMode::FillStroke : PaintMode::Stroke});
        }
    }
    return circles;
}

// The circles drawn on a copy of the background, together or one by one.
void DrawMarkers(Image& image, const std::vector<Canvas::RepeatedCircle>& circles, bool together, const RectF& clip,
                 Color stroke)
{
    FillBackground(image, 11, true);
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginImage(image));
    canvas.BeginDraw();
    if (clip.right > clip.left) {
        canvas.ClipRect(clip.left, clip.top, clip.right, clip.bottom);
    }
    canvas.SetColor(Color{30, 30, 200, 200});
    canvas.SetStrokeColor(stroke);
    canvas.SetLineWidth(1.5f);
    if (together) {
        canvas.DrawRepeatedCircles(circles.data(), circles.size());
    } else {
        for (const Canvas::RepeatedCircle& c : circles) {
            canvas.DrawRepeatedCircle(c.left, c.top, c.right, c.bottom, c.mode);
        }
    }
    canvas.EndDraw();
}

TEST_F(CircleStampTest, CirclesDrawnTogetherGiveThePixelsOfDrawingThemOneByOne)
{
    // Painted in bands of rows, each pixel still takes the circles' paint in their order: the same pixels exactly,
    // whole or clipped, opaque or translucent rings, and with a circle that cannot be stamped (all one by one).
    struct Case {
        bool halfPixelCentre;
        RectF clip;
        Color stroke;
    };
    const Case cases[] = {
        {false, RectF{}, Color{0, 128, 0, 255}},
        {false, RectF{}, Color{0, 128, 0, 90}},
        {false, RectF{100.0f, 150.0f, 700.0f, 380.0f}, Color{200, 40, 0, 255}},
        {true, RectF{}, Color{0, 128, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halfPixelCentre);
        SCOPED_TRACE(c.stroke.a);
        SCOPED_TRACE(c.clip.right);
        const std::vector<Canvas::RepeatedCircle> circles = MarkerCircles(c.halfPixelCentre);
        Image together;
        Image oneByOne;
        ASSERT_TRUE(together.Create(1024, 500) && oneByOne.Create(1024, 500));
        DrawMarkers(together, circles, true, c.clip, c.stroke);
        DrawMarkers(oneByOne, circles, false, c.clip, c.stroke);
        const Difference d = Compare(together, oneByOne);
        EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
    }
    // Against Cairo's own drawing of each ellipse, as for crossing circles drawn one by one.
    TwoWays ways;
    ways.width = 1024;
    ways.height = 500;
    ways.mixedAlpha = true;
    std::vector<Circle> direct;
    for (const Canvas::RepeatedCircle& c : MarkerCircles(false)) {
        direct.push_back({(c.left + c.right) / 2.0f, (c.top + c.bottom) / 2.0f, (c.right - c.left) / 2.0f, c.mode,
                          Color{0, 128, 0, 255}, Color{30, 30, 200, 200}});
    }
    EXPECT_LE(ways.Draw(direct).largest, kCrossingRounding);
}

TEST_F(CircleStampTest, CirclesDrawnTogetherAreLoggedOneByOne)
{
    RecordingCanvas together(300, 300);
    RecordingCanvas oneByOne(300, 300);
    const std::vector<Canvas::RepeatedCircle> circles = {
        {140.0f, 140.0f, 160.0f, 160.0f, PaintMode::Fill},
        {100.0f, 100.0f, 200.0f, 200.0f, PaintMode::Stroke},
        {50.0f, 50.0f, 250.0f, 250.0f, PaintMode::FillStroke},
    };
    for (RecordingCanvas* rc : {&together, &oneByOne}) {
        rc->Canvas().SetStrokeColor(Color{0, 128, 0, 255});
    }
    together.Canvas().DrawRepeatedCircles(circles.data(), circles.size());
    for (const Canvas::RepeatedCircle& c : circles) {
        oneByOne.Canvas().DrawRepeatedCircle(c.left, c.top, c.right, c.bottom, c.mode);
    }
    EXPECT_EQ(together.Log().Lines(), oneByOne.Log().Lines());
    EXPECT_EQ(together.Log().Lines().size(), 3U);
}

TEST_F(CircleStampTest, ADryRunDrawsNothing)
{
    RecordingCanvas rc(100, 100);
    rc.Canvas().SetDryRun(true);
    rc.Canvas().SetStrokeColor(Color{0, 128, 0, 255});
    rc.Canvas().DrawRepeatedCircle(20.0f, 20.0f, 80.0f, 80.0f, PaintMode::FillStroke);
    rc.Canvas().DrawLine(0.0f, 0.0f, 100.0f, 100.0f);
    // The polygons of kept coverage and the copied image as well.
    rc.Canvas().SetColor(Color{200, 0, 0, 128});
    const IntPoint triangle[] = {{10, 10}, {60, 10}, {10, 60}};
    rc.Canvas().DrawPixelPolygon(triangle, PaintMode::FillStroke);
    Image opaque;
    ASSERT_TRUE(opaque.Create(20, 20));
    {
        Canvas fill;
        ASSERT_TRUE(fill.BeginImage(opaque));
        fill.BeginDraw();
        fill.Clear(Color{0, 0, 255, 255});
        fill.EndDraw();
    }
    rc.Canvas().CopyImage(opaque, 40, 40);
    rc.Canvas().EndDraw();
    EXPECT_EQ(rc.Log().Lines().size(), 4U);
    EXPECT_EQ(rc.Canvas().CacheStats().polygonCoverages, 0);
    ImagePixelLock lock;
    ASSERT_TRUE(lock.Lock(rc.Image()));
    RectI inked;
    EXPECT_FALSE(lock.FindContentBounds(Color{0, 0, 0, 0}, inked));
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 0U);
}

TEST_F(CircleStampTest, CanvasesThatCannotStampStrokeTheEllipse)
{
    // A clip off whole pixels, a centre off whole pixels, a transform, hard-edged strokes, stamps off: no stamp is
    // made and the pixels are the ellipse's.
    enum class Why { HalfPixelClip, HalfPixelCentre, Transform, NoAntialias, StampsOff };
    for (const Why why : {Why::HalfPixelClip, Why::HalfPixelCentre, Why::Transform, Why::NoAntialias, Why::StampsOff}) {
        SCOPED_TRACE(static_cast<int>(why));
        Canvas::EnableCircleStamps(why != Why::StampsOff);
        Image direct;
        Image stamped;
        ASSERT_TRUE(direct.Create(200, 200) && stamped.Create(200, 200));
        for (Image* image : {&direct, &stamped}) {
            Canvas canvas;
            ASSERT_TRUE(canvas.BeginImage(*image));
            canvas.BeginDraw();
            canvas.SetStrokeColor(Color{0, 128, 0, 255});
            if (why == Why::HalfPixelClip) {
                canvas.ClipRect(10.5f, 10.0f, 150.0f, 150.0f);
            }
            if (why == Why::Transform) {
                canvas.Translate(3.0f, 0.0f);
            }
            if (why == Why::NoAntialias) {
                canvas.SetStrokeAntialias(false);
            }
            const float cx = why == Why::HalfPixelCentre ? 100.5f : 100.0f;
            if (image == &direct) {
                canvas.DrawEllipse(cx - 60.0f, 40.0f, cx + 60.0f, 160.0f, PaintMode::Stroke);
            } else {
                canvas.DrawRepeatedCircle(cx - 60.0f, 40.0f, cx + 60.0f, 160.0f, PaintMode::Stroke);
            }
            canvas.EndDraw();
        }
        EXPECT_EQ(Compare(direct, stamped).largest, 0);
        EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 0U);
    }
}

TEST_F(CircleStampTest, OneStampServesEveryCentreOfItsRadiusAndPen)
{
    Image image;
    ASSERT_TRUE(image.Create(400, 400));
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginImage(image));
    canvas.BeginDraw();
    canvas.SetStrokeColor(Color{0, 128, 0, 255});
    for (int i = 0; i < 10; ++i) {
        const float c = 100.0f + 20.0f * static_cast<float>(i);
        canvas.DrawRepeatedCircle(c - 50.0f, c - 50.0f, c + 50.0f, c + 50.0f, PaintMode::Stroke);
        canvas.DrawRepeatedCircle(c - 70.0f, c - 70.0f, c + 70.0f, c + 70.0f, PaintMode::Stroke);
    }
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 2U);
    canvas.SetLineWidth(2.0f);
    canvas.DrawRepeatedCircle(150.0f, 150.0f, 250.0f, 250.0f, PaintMode::Stroke);
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 3U);
    EXPECT_GT(Canvas::ThreadCircleStamps().bytes, 0U);
    canvas.EndDraw();
}

TEST_F(CircleStampTest, TheRecorderLogsTheEllipse)
{
    RecordingCanvas direct(200, 200);
    RecordingCanvas stamped(200, 200);
    for (RecordingCanvas* rc : {&direct, &stamped}) {
        rc->Canvas().SetStrokeColor(Color{0, 128, 0, 80});
        rc->Canvas().SetLineWidth(1.5f);
    }
    direct.Canvas().DrawEllipse(40.0f, 40.0f, 160.0f, 160.0f, PaintMode::Stroke);
    stamped.Canvas().DrawRepeatedCircle(40.0f, 40.0f, 160.0f, 160.0f, PaintMode::Stroke);
    EXPECT_EQ(stamped.Log().Lines(), direct.Log().Lines());
    ASSERT_EQ(stamped.Log().Lines().size(), 1U);
    EXPECT_EQ(Canvas::ThreadCircleStamps().stamps, 1U);
}

}  // namespace
}  // namespace Velkor
