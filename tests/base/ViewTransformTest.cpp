/*
 * Checks a map view that turns world metres into screen pixels and back, the matrix built from
 * such a view for chart points in centimetres, and the stored size of a display pixel. World y
 * grows upwards and screen y downwards, angles are in hundredths of a degree, and scale is pixels
 * per metre. Many tests write the view's fields directly to get round numbers, while others go
 * through its methods, which keep the scale snapped and the offsets in step. A matrix is a
 * snapshot, so it has to be built again after its view changes. The pixel size and the matrix
 * behind ChartViewMatrix() outlive a single test.
 */
#include "base/ViewTransform.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "base/ViewMatrix.h"

namespace Velkor {
namespace {

// The size is written straight into the fields, so KeepInsideWorldLimits has to run afterwards to
// settle the offsets for the new viewport. At the initial 512 pixel world nothing moves: the world
// box already touches the viewport and its centre stays at screen 256, 256.
ViewTransform MakeView(int32_t width = 800, int32_t height = 600)
{
    ViewTransform view;
    view.width = width;
    view.height = height;
    view.KeepInsideWorldLimits();
    return view;
}

// Snapping sets the scale so that this product is whole. The lower bound is 41 because 40 pixels
// would need a scale of about 9.98e-7, under the 1e-6 limit; the upper one is the width at scale
// 100. Doubles near 4e9 lie about 4.8e-7 apart, so the 1e-6 tolerance leaves room for a rounding
// step or two.
bool WorldWidthIsWholePixels(const ViewTransform& view)
{
    const double pixels = view.scale * kWorldWidth;
    return std::fabs(pixels - std::round(pixels)) < 1e-6 && pixels >= 41.0 - 1e-9 && pixels <= 4007501668.0 + 1e-6;
}

TEST(ViewTransform, InitialStateShowsTheWorld512PixelsWide)
{
    const ViewTransform view;
    EXPECT_DOUBLE_EQ(view.scale * kWorldWidth, 512.0);
    EXPECT_TRUE(view.snapToWorldWidth);
    double sx = 0, sy = 0;
    view.WorldToScreenF(0.0, 0.0, sx, sy);
    EXPECT_EQ(sx, 256.0);
    EXPECT_EQ(sy, 256.0);
    // The north-west corner of the world has negative x but positive y, and lands on the screen's
    // origin because y is flipped.
    view.WorldToScreenF(-kHalfWorldWidth, kHalfWorldWidth, sx, sy);
    EXPECT_NEAR(sx, 0.0, 1e-9);
    EXPECT_NEAR(sy, 0.0, 1e-9);
    EXPECT_EQ(view.limitsOnScreen, (DoubleRect{0.0, 0.0, 512.0, 512.0}));
}

TEST(ViewTransform, WorldToScreenRoundsHalfAwayAndClamps)
{
    ViewTransform view = MakeView();
    // Writing the fields bypasses snapping. One pixel per metre with zero offsets makes the screen
    // value the world value, with y negated.
    view.scale = 1.0;
    view.offsetX = 0.0;
    view.offsetY = 0.0;
    struct Case {
        double wx, wy;
        int32_t sx, sy;
    };
    // The lower clamp is -2147483647, not the smallest int32_t, so the range is the same on both
    // sides of zero. Halves go away from zero in both directions: -2.5 becomes -3, not -2.
    const Case cases[] = {
        {2.5, -2.5, 3, 3},
        {-2.5, 2.5, -3, -3},
        {2.4999, 0.0, 2, 0},
        {1e12, -1e12, 2147483647, 2147483647},
        {-1e12, 1e12, -2147483647, -2147483647},
    };
    for (const Case& c : cases) {
        int32_t sx = 0, sy = 0;
        view.WorldToScreen(c.wx, c.wy, sx, sy);
        EXPECT_EQ(sx, c.sx) << c.wx;
        EXPECT_EQ(sy, c.sy) << c.wy;
    }
}

// SetScale multiplies the current scale by its argument, and the limits apply to the product. A
// refused call has to leave the whole mapping as it was, not just the scale.
TEST(ViewTransform, SetScaleRefusesFactorsOutsideTheLimits)
{
    ViewTransform view = MakeView();
    view.snapToWorldWidth = false;
    view.scale = 60.0;
    const ViewTransform before = view;
    view.SetScale(2.0);  // 120 is above 100
    EXPECT_TRUE(view.Equals(before));
    view.SetScale(0.0);
    view.SetScale(-1.0);
    EXPECT_TRUE(view.Equals(before));
    view.scale = 2e-6;
    view.SetScale(0.4);  // 8e-7 is below 1e-6
    EXPECT_EQ(view.scale, 2e-6);
}

TEST(ViewTransform, ScaleChangesKeepTheWorldAWholeNumberOfPixelsWide)
{
    ViewTransform view = MakeView(1280, 720);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> factor(0.3, 3.0);
    std::uniform_real_distribution<double> coordinate(-1e7, 1e7);
    // The calls build on one another on a single view, so the scale wanders and may run into the
    // limits. A refused factor passes as well, since it leaves the earlier snapped scale in place.
    for (int i = 0; i < 400; ++i) {
        switch (i % 3) {
        case 0: view.SetScale(factor(random)); break;
        case 1: view.ZoomAtPoint(factor(random), coordinate(random), coordinate(random)); break;
        default: {
            const double x = coordinate(random);
            const double y = coordinate(random);
            // The added 1.0 keeps the rectangle from having no width, which FitRect would ignore.
            view.FitRect({x, y, x + std::fabs(coordinate(random)) + 1.0, y + 1000.0}, factor(random));
        }
        }
        ASSERT_TRUE(WorldWidthIsWholePixels(view)) << i << " " << view.scale;
    }
    // The smallest scale rounds to 40 pixels and is raised to 41.
    EXPECT_EQ(SnapScaleToWorldWidth(1e-6) * kWorldWidth, 41.0);
    // The largest scale already gives a whole number of pixels, so snapping must not push it past
    // the limit.
    EXPECT_EQ(SnapScaleToWorldWidth(100.0) * kWorldWidth, 4007501668.0);
}

TEST(ViewTransform, ZoomKeepsItsFixedPointOnTheScreen)
{
    ViewTransform view = MakeView(1000, 700);
    // The initial scale is 512 pixels over the world width, so this gives about 0.26 pixels per
    // metre. That leaves room for the factors 2.7 and 0.37 below without reaching a limit.
    view.SetScale(20000.0);
    view.SetCenter(3.1e6, -2.2e6);
    view.RotateAboutCentre(3300);
    // SetScale keeps the world point under the viewport centre there.
    double wx = 0, wy = 0, sx = 0, sy = 0;
    view.ScreenToWorld(view.CentreX(), view.CentreY(), wx, wy);
    // Snapping alters the requested factor slightly, so the offsets have to follow the snapped
    // scale. Millions of metres from the origin, offsets worked out from the unsnapped factor
    // could miss by hundredths of a pixel, far more than the tolerance here.
    view.SetScale(2.7);
    view.WorldToScreenF(wx, wy, sx, sy);
    EXPECT_NEAR(sx, view.CentreX(), 1e-6);
    EXPECT_NEAR(sy, view.CentreY(), 1e-6);
    // ZoomAtPoint keeps the given world point where it was.
    view.ScreenToWorld(130.0, 610.0, wx, wy);
    view.ZoomAtPoint(0.37, wx, wy);
    view.WorldToScreenF(wx, wy, sx, sy);
    EXPECT_NEAR(sx, 130.0, 1e-6);
    EXPECT_NEAR(sy, 610.0, 1e-6);
    EXPECT_TRUE(WorldWidthIsWholePixels(view));
}

TEST(ViewTransform, FitRectClampsTheScaleInsteadOfRefusing)
{
    ViewTransform view = MakeView(1000, 1000);
    // The second argument is the share of the viewport to fill: 1000 pixels * 0.5 / 1 metre gives
    // 500, which is cut to 100. The rectangle's middle still goes to the viewport centre.
    view.FitRect({0.0, 0.0, 1.0, 1.0}, 0.5);  // would be 500 pixels per metre
    EXPECT_NEAR(view.scale, 100.0, 1e-6);
    double sx = 0, sy = 0;
    view.WorldToScreenF(0.5, 0.5, sx, sy);
    EXPECT_NEAR(sx, 500.0, 1e-3);
    EXPECT_NEAR(sy, 500.0, 1e-3);
    const ViewTransform before = view;
    view.FitRect({5.0, 5.0, 5.0, 9.0}, 1.0);  // no width
    EXPECT_TRUE(view.Equals(before));
}

// Angles are stored from 0 to 35999. For -72100, dropping two whole turns leaves -100, and adding
// one turn gives 35900.
TEST(ViewTransform, SetRotationNormalisesTheAngle)
{
    struct Case {
        int32_t in;
        int32_t stored;
    };
    const Case cases[] = {{-100, 35900}, {72000, 0},      {36000, 0},  {35999, 35999},
                          {-36000, 0},   {-72100, 35900}, {9000, 9000}};
    for (const Case& c : cases) {
        ViewTransform view = MakeView();
        view.SetRotation(c.in);
        EXPECT_EQ(view.rotation, c.stored) << c.in;
        // The cosine is kept beside the angle, so it has to be renewed whenever the angle is set
        // and must belong to the normalised value.
        EXPECT_NEAR(view.rotationCos, std::cos(c.stored / 100.0 * kDegreesToRadians), 1e-15);
    }
}

TEST(ViewTransform, RotationCentreKeepsItsScreenPosition)
{
    ViewTransform view = MakeView();
    view.SetScale(50000.0);
    view.SetCenter(1.3e7, 3.5e6);
    // The view is turned before its rotation centre moves, because only in a turned view would a
    // new centre shift the picture. SetRotationCenter has to make up for that shift in the
    // offsets.
    view.SetRotation(4500);
    const double px = 1.3e7 + 2000.0;
    const double py = 3.5e6 - 700.0;
    double beforeX = 0, beforeY = 0, afterX = 0, afterY = 0;
    view.WorldToScreenF(px, py, beforeX, beforeY);
    // Another world point, to see that the whole picture stays put.
    double otherX = 0, otherY = 0, otherAfterX = 0, otherAfterY = 0;
    view.WorldToScreenF(px + 300.0, py + 90.0, otherX, otherY);
    view.SetRotationCenter(px, py);
    view.WorldToScreenF(px, py, afterX, afterY);
    view.WorldToScreenF(px + 300.0, py + 90.0, otherAfterX, otherAfterY);
    EXPECT_NEAR(afterX, beforeX, 1e-6);
    EXPECT_NEAR(afterY, beforeY, 1e-6);
    EXPECT_NEAR(otherAfterX, otherX, 1e-6);
    EXPECT_NEAR(otherAfterY, otherY, 1e-6);
    // Turning about it leaves it in place too.
    view.SetRotation(-2000);
    view.WorldToScreenF(px, py, afterX, afterY);
    EXPECT_NEAR(afterX, beforeX, 1e-6);
    EXPECT_NEAR(afterY, beforeY, 1e-6);
}

TEST(ViewTransform, RotateAboutCentreTurnsAboutTheViewportCentre)
{
    ViewTransform view = MakeView(801, 601);
    view.SetScale(1000.0);
    view.SetCenter(-2e6, 4e6);
    double wx = 0, wy = 0;
    view.ScreenToWorld(view.CentreX(), view.CentreY(), wx, wy);
    // The world point under the viewport centre becomes the rotation centre, and the angle wraps:
    // -4550 + 36000 = 31450. Comparing with CentreX() and CentreY() keeps the test independent of
    // how the middle of an odd size is defined.
    view.RotateAboutCentre(-4550);
    EXPECT_EQ(view.rotation, 31450);
    EXPECT_NEAR(view.rotationCentre.x, wx, 1e-6);
    EXPECT_NEAR(view.rotationCentre.y, wy, 1e-6);
    double sx = 0, sy = 0;
    view.WorldToScreenF(wx, wy, sx, sy);
    EXPECT_NEAR(sx, view.CentreX(), 1e-6);
    EXPECT_NEAR(sy, view.CentreY(), 1e-6);
}

TEST(ViewTransform, ScreenToWorldInvertsWorldToScreenOnRotatedViews)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> angle(-72000, 72000);
    std::uniform_real_distribution<double> world(-1.5e7, 1.5e7);
    std::uniform_real_distribution<double> zoom(0.5, 20000.0);
    for (int i = 0; i < 200; ++i) {
        ViewTransform view = MakeView(1024, 768);
        view.SetScale(zoom(random));
        view.SetCenter(world(random), world(random));
        view.SetRotationCenter(world(random), world(random));
        view.SetRotation(angle(random));
        const double wx = world(random);
        const double wy = world(random);
        double sx = 0, sy = 0, bx = 0, by = 0;
        // The unrounded mapping is needed for the way back. At the smallest zoom here the world is
        // 256 pixels wide, and half a pixel of rounding would already be about 78 km.
        view.WorldToScreenF(wx, wy, sx, sy);
        view.ScreenToWorld(sx, sy, bx, by);
        EXPECT_NEAR(bx, wx, 1e-6);
        EXPECT_NEAR(by, wy, 1e-6);
    }
}

// The offset is the screen position of the world's centre while the view is not turned, with 256
// pixels of world on either side. An offset of -5000 puts the right edge at -4744; moving that
// edge to 0 gives -256.
TEST(ViewTransform, PanningTheWorldOffIsPulledBackToTheViewportEdge)
{
    ViewTransform view = MakeView(800, 600);
    view.offsetX = -5000.0;  // world box right edge far left of the viewport
    view.KeepInsideWorldLimits();
    EXPECT_NEAR(view.limitsOnScreen.x2, 0.0, 1e-9);
    EXPECT_NEAR(view.offsetX, -256.0, 1e-9);
    view.offsetY = 9000.0;  // world box below the viewport
    view.KeepInsideWorldLimits();
    EXPECT_NEAR(view.limitsOnScreen.y1, 600.0, 1e-9);
    // Anywhere touching the viewport is allowed.
    view.offsetX = 700.0;
    // With offsets 700 and 100 the world box spans 444 to 956 across and -156 to 356 down, so it
    // overlaps the viewport and must not be moved.
    view.offsetY = 100.0;
    view.KeepInsideWorldLimits();
    EXPECT_EQ(view.offsetX, 700.0);
    EXPECT_EQ(view.offsetY, 100.0);
}

TEST(ViewTransform, WorldRectangleOfTheViewport)
{
    ViewTransform view = MakeView(800, 600);
    view.SetScale(1.0 / (512.0 / kWorldWidth) / 1e3);  // about 78 m per pixel... snapped
    view.SetCenter(1e6, 2e6);
    const DoubleRect world = view.SetWorldRect({0.0, 0.0, 800.0, 600.0}, false);
    EXPECT_NEAR((world.x1 + world.x2) / 2.0, 1e6, 1e-3);
    EXPECT_NEAR((world.y1 + world.y2) / 2.0, 2e6, 1e-3);
    // The factor above cancels the initial scale and leaves about 0.001 pixels per metre, so the
    // viewport covers about 800 by 600 km. Dividing by view.scale takes the snapped value into
    // account.
    EXPECT_NEAR(world.x2 - world.x1, 800.0 / view.scale, 1e-6);
    EXPECT_NEAR(world.y2 - world.y1, 600.0 / view.scale, 1e-6);
    // Whole world in view: clamped to the half world width.
    ViewTransform small = MakeView(2000, 2000);
    // The world fills only 512 of the 2000 pixels. The right edge of the viewport lies 1744 pixels
    // from the world's centre, where the world ends after 256, so that side is cut back.
    const DoubleRect all = small.SetWorldRect({0.0, 0.0, 2000.0, 2000.0}, false);
    EXPECT_EQ(all, (DoubleRect{-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth}));
    // The rectangle's screen box comes back to the viewport.
    const DoubleRect screen = view.WorldRectToScreen(world);
    EXPECT_NEAR(screen.x1, 0.0, 1e-6);
    EXPECT_NEAR(screen.y2, 600.0, 1e-6);
    // Rotated by 90 degrees the world box swaps its sides.
    view.RotateAboutCentre(9000);
    // After a quarter turn the viewport's 600 pixel height runs along world x, and its 800 pixel
    // width along world y.
    const DoubleRect turned = view.SetWorldRect({0.0, 0.0, 800.0, 600.0}, false);
    EXPECT_NEAR(turned.x2 - turned.x1, 600.0 / view.scale, 1e-6);
    EXPECT_NEAR(turned.y2 - turned.y1, 800.0 / view.scale, 1e-6);
}

TEST(ViewTransform, VisibleScreenRectIsTheWorldPartOfTheViewport)
{
    ViewTransform view = MakeView(800, 600);
    view.offsetX = 500.25;  // world box from 244.25 to 756.25
    view.KeepInsideWorldLimits();
    // The sides are rounded outwards, 244.25 down to 244 and 756.25 up to 757, so partly covered
    // pixels count. The bottom is 512, where the world ends, not the viewport's 600.
    EXPECT_EQ(view.VisibleScreenRect(), (IntRect{244, 0, 757, 512}));
}

TEST(ViewTransform, ScaleDenominator)
{
    // A pixel of 0.25 mm means 4000 pixels per metre of display. Divided by 512 pixels per world
    // width, that is a denominator of about 313 million.
    const ViewTransform view = MakeView(512, 512);
    double factor = 0.0;
    // On the equator the projection plays no part.
    EXPECT_DOUBLE_EQ(view.ScaleDenominatorAt(123.0, 0.0, DefaultProjection(), 0.25f, &factor),
                     1000.0 / 0.25 / view.scale);
    EXPECT_EQ(factor, 1.0);
    // 60 degrees north on the sphere: half the ground per pixel.
    MercatorProjection sphere;
    // Without eccentricity the ground factor is simply the cosine of the latitude, exactly one
    // half at 60 degrees.
    sphere.e = 0.0;
    sphere.e2 = 0.0;
    double x = 0, y = 0;
    sphere.Forward(10.0, 60.0, x, y);
    const double n = view.ScaleDenominatorAt(x, y, sphere, 0.25f, &factor);
    EXPECT_NEAR(factor, 0.5, 1e-12);
    EXPECT_NEAR(n, 0.5 * 1000.0 / 0.25 / view.scale, 1e-3);
    // The whole world in view: its centre, the equator.
    EXPECT_DOUBLE_EQ(view.ScaleDenominator(DefaultProjection(), kDefaultPixelSizeMm),
                     1000.0 / kDefaultPixelSizeMm / view.scale);
}

TEST(ViewTransform, EqualsComparesTheMappingOnly)
{
    ViewTransform a = MakeView();
    ViewTransform b = a;
    // The snapping flag and the derived screen box take no part in the comparison. The rotation
    // centre and the world limits do so with a tolerance: 1e-7 passes, while 2e-6 on a limit does
    // not. An offset has to match far more closely, as 1e-9 already counts as a difference.
    b.snapToWorldWidth = false;
    b.limitsOnScreen = {1, 2, 3, 4};
    b.rotationCentre.x += 1e-7;
    b.worldLimits.x1 += 1e-7;
    EXPECT_TRUE(a.Equals(b));
    b.offsetX += 1e-9;
    EXPECT_FALSE(a.Equals(b));
    // Copying again removes the earlier differences, so the world limit alone decides the next
    // result.
    b = a;
    b.worldLimits.y2 -= 2e-6;
    EXPECT_FALSE(a.Equals(b));
}

TEST(PixelSize, DefaultAndStore)
{
    // The value is shared by the whole process, so this holds only while no earlier test leaves
    // another one behind. The last line puts the default back for the same reason, and zero or
    // negative sizes are ignored.
    EXPECT_EQ(PixelSizeMm(), kDefaultPixelSizeMm);
    StorePixelSizeMm(0.25f);
    EXPECT_EQ(PixelSizeMm(), 0.25f);
    StorePixelSizeMm(0.0f);
    StorePixelSizeMm(-1.0f);
    EXPECT_EQ(PixelSizeMm(), 0.25f);
    StorePixelSizeMm(kDefaultPixelSizeMm);
}

// The matrix and its inverse reproduce the transform and undo each other on rotated views.
TEST(ViewMatrix, ForwardAndInverseMatchTheTransformOnRotatedViews)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> angle(0, 35999);
    std::uniform_real_distribution<double> world(-1.8e7, 1.8e7);
    std::uniform_real_distribution<double> zoom(1.0, 200000.0);
    for (int i = 0; i < 200; ++i) {
        ViewTransform view = MakeView(1920, 1080);
        view.SetScale(zoom(random));
        view.SetCenter(world(random), world(random));
        view.SetRotationCenter(world(random), world(random));
        view.SetRotation(angle(random));
        ViewMatrix matrix;
        BuildViewMatrix(matrix, view, 1.0);
        EXPECT_EQ(matrix.rotated, view.rotation != 0);

        // The matrix takes whole centimetres while the view takes metres, hence the division by
        // 100 below. At most 1.8e7 m * 100 = 1.8e9, which fits into int32_t.
        const IntPoint chart{static_cast<int32_t>(world(random) * 100.0), static_cast<int32_t>(world(random) * 100.0)};
        double sx = 0, sy = 0;
        view.WorldToScreenF(chart.x / 100.0, chart.y / 100.0, sx, sy);
        const double mx = matrix.m00 * chart.x + matrix.m01 * chart.y + matrix.m02;
        const double my = matrix.m10 * chart.x + matrix.m11 * chart.y + matrix.m12;
        // At the larger zooms a point can lie tens of millions of pixels away, so the tolerance
        // grows with the coordinate and stays absolute near zero.
        EXPECT_NEAR(mx, sx, 1e-6 * std::max(1.0, std::fabs(sx)));
        EXPECT_NEAR(my, sy, 1e-6 * std::max(1.0, std::fabs(sy)));
        const double bx = matrix.i00 * mx + matrix.i01 * my + matrix.i02;
        const double by = matrix.i10 * mx + matrix.i11 * my + matrix.i12;
        EXPECT_NEAR(bx, chart.x, 1e-3);
        EXPECT_NEAR(by, chart.y, 1e-3);
        // The composition of the two 2x2 parts is the identity.
        EXPECT_NEAR(matrix.i00 * matrix.m00 + matrix.i01 * matrix.m10, 1.0, 1e-12);
        EXPECT_NEAR(matrix.i00 * matrix.m01 + matrix.i01 * matrix.m11, 0.0, 1e-12);
        EXPECT_NEAR(matrix.i10 * matrix.m00 + matrix.i11 * matrix.m10, 0.0, 1e-12);
        EXPECT_NEAR(matrix.i10 * matrix.m01 + matrix.i11 * matrix.m11, 1.0, 1e-12);
    }
}

TEST(ViewMatrix, MinimumSpacing)
{
    struct Case {
        double scale;
        double spacing;
        int32_t expected;
    };
    // The minimum spacing is the pixel spacing times 100 / scale centimetres, and never less than
    // 1. So 2.5 pixels at scale 1 give 250, while 0.004 pixels at scale 0.5 give 0.8 and end up as
    // 1.
    const Case cases[] = {{100.0, 1.0, 1}, {0.01, 1.0, 10000}, {100.0, 0.1, 1}, {1.0, 2.5, 250}, {0.5, 0.004, 1}};
    for (const Case& c : cases) {
        ViewTransform view = MakeView();
        view.scale = c.scale;
        ViewMatrix matrix;
        matrix.minSpacing = 77;
        BuildViewMatrix(matrix, view, c.spacing);
        EXPECT_EQ(matrix.minSpacing, c.expected) << c.scale << " " << c.spacing;
        EXPECT_DOUBLE_EQ(matrix.centimetresPerPixel, 100.0 / c.scale);
    }
    ViewMatrix matrix;
    matrix.minSpacing = 77;
    // A spacing of 0 leaves minSpacing as it was, so the marker 77 survives. A matrix that is used
    // again keeps its earlier spacing in that case.
    BuildViewMatrix(matrix, MakeView(), 0.0);
    EXPECT_EQ(matrix.minSpacing, 77);
}

TEST(ViewMatrix, TransformPointsThinsMiddlePoints)
{
    ViewTransform view = MakeView();
    view.scale = 1.0;  // 1 pixel per metre, 100 centimetres per pixel
    view.offsetX = 0.0;
    view.offsetY = 0.0;
    ViewMatrix matrix;
    BuildViewMatrix(matrix, view, 1.0);
    ASSERT_EQ(matrix.minSpacing, 100);

    IntPoint out[8];
    // The middle point is dropped because both of its differences, 50 and 99, are below 100. The
    // straight distance is about 111, so the axes are tested separately.
    const IntPoint three[] = {{0, 0}, {50, 99}, {1000, 0}};
    ASSERT_EQ(matrix.TransformPoints(three, 3, out), 2);
    EXPECT_EQ(out[0], (IntPoint{0, 0}));
    EXPECT_EQ(out[1], (IntPoint{10, 0}));
    // A difference of exactly 100 is enough to keep the second point. The third is only 50 from it
    // and goes; the fourth stays for its 250 in y alone.
    const IntPoint kept[] = {{0, 0}, {100, 0}, {150, 0}, {150, -250}, {200, 0}};
    ASSERT_EQ(matrix.TransformPoints(kept, 5, out), 4);
    EXPECT_EQ(out[1], (IntPoint{1, 0}));
    EXPECT_EQ(out[2], (IntPoint{2, 3}));  // 1.5 rounds to 2, 2.5 to 3
    EXPECT_EQ(matrix.TransformPoints(three, 1, out), 1);
    EXPECT_EQ(matrix.TransformPoints(three, 0, out), 0);
    EXPECT_EQ(matrix.TransformPoints(three, -3, out), 0);
    // Far outside the screen the values clamp instead of overflowing.
    view.scale = 100.0;
    view.offsetX = 2e9;
    BuildViewMatrix(matrix, view, 1.0);
    // 2e9 cm are 2e7 m, which at 100 pixels per metre gives 2e9; with the offset the sum is 4e9,
    // beyond int32_t.
    const IntPoint far[] = {{2000000000, 0}};
    ASSERT_EQ(matrix.TransformPoints(far, 1, out), 1);
    EXPECT_EQ(out[0].x, 2147483647);
}

TEST(ViewMatrix, TransformPointsToScreenUsesTheChartMatrix)
{
    ViewTransform view = MakeView();
    view.scale = 1.0;
    view.offsetX = 10.0;
    view.offsetY = 20.0;
    // TransformPointsToScreen takes no matrix, so the shared one has to be built before the call.
    BuildViewMatrix(ChartViewMatrix(), view, 1.0);
    const IntPoint chart[] = {{0, 0}, {500, 1000}, {-300, 200}};
    IntPoint out[3];
    IntRect box;
    ASSERT_EQ(TransformPointsToScreen(chart, 3, out, box), 3);
    // The points land on (10, 20), (15, 10) and (7, 18), and the box runs through the outermost of
    // them. With no points it is reset instead of keeping the last result.
    EXPECT_EQ(box, (IntRect{7, 10, 15, 20}));
    ASSERT_EQ(TransformPointsToScreen(chart, 0, out, box), 0);
    EXPECT_EQ(box, IntRect{});
}

TEST(ViewMatrix, TransformRectGoesBackToChartCentimetres)
{
    ViewTransform view = MakeView(800, 600);
    view.scale = 0.5;
    view.offsetX = 400.0;
    view.offsetY = 300.0;
    ViewMatrix matrix;
    BuildViewMatrix(matrix, view, 1.0);
    // The left edge is (0 - 400) / 0.5 = -800 m, or -80000 cm. The top edge of the screen becomes
    // the larger y, 60000.
    EXPECT_EQ(matrix.TransformRect({0, 0, 800, 600}), (IntRect{-80000, -60000, 80000, 60000}));
    // Beyond the world it clamps to the half world width in centimetres.
    view.scale = 1e-6;
    // At this scale the 400 pixels beside the centre would be 4e8 m, far more centimetres than
    // int32_t holds. The half world width, 2003750834 cm, still fits.
    BuildViewMatrix(matrix, view, 1.0);
    EXPECT_EQ(matrix.TransformRect({0, 0, 800, 600}), (IntRect{-2003750834, -2003750834, 2003750834, 2003750834}));
    // Rotated by 90 degrees about the origin, the box swaps its sides.
    view.scale = 0.5;
    view.SetRotation(9000);
    BuildViewMatrix(matrix, view, 1.0);
    const IntRect turned = matrix.TransformRect({0, 0, 800, 600});
    // 600 pixels at 0.5 pixels per metre are 1200 m. One centimetre of slack covers the rounding
    // of the turned corners.
    EXPECT_NEAR(turned.x2 - turned.x1, 120000, 1);
    EXPECT_NEAR(turned.y2 - turned.y1, 160000, 1);
}

}  // namespace
}  // namespace Velkor
