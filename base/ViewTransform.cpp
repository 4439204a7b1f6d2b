/*
 * Converts between world metres and screen pixels in a fixed order: a world point is turned about
 * the rotation centre, scaled, then shifted by the offsets, with y flipped because north is up;
 * the way back undoes these steps in reverse. The operations that zoom, pan or rotate pick a world
 * point that must keep or take a screen position, solve the forward equations for the offsets, and
 * finish in KeepInsideWorldLimits. That call refreshes limitsOnScreen, which SetWorldRect,
 * VisibleScreenRect and ScaleDenominator read, so code that writes the fields directly must call
 * it before using them.
 */
#include "base/ViewTransform.h"

#include <algorithm>
#include <cmath>

#include "base/Geometry.h"

namespace Velkor {

namespace {

// Forty pixels across a world of about 40.075 million metres would be a scale just under
// kMinViewScale, which ScaleAllowed refuses; 41 keeps a snapped scale within the limits.
constexpr uint32_t kMinWorldPixels = 41;  // the smallest scale, 1e-6, rounds to 40 and is raised
constexpr uint32_t kMaxWorldPixels = 4007501668u;

double ClampToWorld(double value)
{
    return std::clamp(value, -kHalfWorldWidth, kHalfWorldWidth);
}

DoubleRect BoxOf(const DoublePoint (&corners)[4])
{
    DoubleRect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const DoublePoint& p : corners) {
        box.x1 = std::min(box.x1, p.x);
        box.y1 = std::min(box.y1, p.y);
        box.x2 = std::max(box.x2, p.x);
        box.y2 = std::max(box.y2, p.y);
    }
    return box;
}

// Both limits themselves are allowed; a NaN fails the comparison and is refused.
bool ScaleAllowed(double scale)
{
    return scale >= kMinViewScale && scale <= kMaxViewScale;
}

}  // namespace

double SnapScaleToWorldWidth(double scale)
{
    const double pixels = scale * kWorldWidth + 0.5;
    // The range is tested as a double first, because converting an out-of-range double to uint32_t
    // is undefined. A NaN fails both tests and becomes 0, which the clamp below raises to 41.
    uint32_t width = pixels >= static_cast<double>(kMaxWorldPixels) ? kMaxWorldPixels
                     : pixels > 0.0                                 ? static_cast<uint32_t>(pixels)
                                                                    : 0u;
    width = std::clamp(width, kMinWorldPixels, kMaxWorldPixels);
    return width / kWorldWidth;
}

void ViewTransform::ApplyScale(double newScale)
{
    scale = snapToWorldWidth ? SnapScaleToWorldWidth(newScale) : newScale;
}

// Counter-clockwise turn: at 90 degrees (sin 1, cos 0) a point 10 m east of the centre lands 10 m
// north of it. Rotation 0 returns the input untouched, free of rounding.
DoublePoint ViewTransform::RotateForward(double wx, double wy) const
{
    if (rotation == 0) {
        return {wx, wy};
    }
    const double dx = wx - rotationCentre.x;
    const double dy = wy - rotationCentre.y;
    return {rotationCentre.x + rotationCos * dx - rotationSin * dy,
            rotationCentre.y + rotationSin * dx + rotationCos * dy};
}

// The inverse of a rotation is its transpose, so only the signs of the two sine terms differ from
// RotateForward.
DoublePoint ViewTransform::RotateInverse(double rx, double ry) const
{
    if (rotation == 0) {
        return {rx, ry};
    }
    const double dx = rx - rotationCentre.x;
    const double dy = ry - rotationCentre.y;
    return {rotationCentre.x + rotationCos * dx + rotationSin * dy,
            rotationCentre.y - rotationSin * dx + rotationCos * dy};
}

void ViewTransform::WorldToScreenF(double wx, double wy, double& sx, double& sy) const
{
    const DoublePoint r = RotateForward(wx, wy);
    sx = scale * r.x + offsetX;
    sy = offsetY - scale * r.y;
}

void ViewTransform::WorldToScreen(double wx, double wy, int32_t& sx, int32_t& sy) const
{
    double fx = 0.0;
    double fy = 0.0;
    WorldToScreenF(wx, wy, fx, fy);
    sx = RoundToInt32(fx);
    sy = RoundToInt32(fy);
}

void ViewTransform::ScreenToWorld(double sx, double sy, double& wx, double& wy) const
{
    const DoublePoint w = RotateInverse((sx - offsetX) / scale, (offsetY - sy) / scale);
    wx = w.x;
    wy = w.y;
}

// Turns forward, in spite of the name. The box encloses the turned rectangle and is usually
// larger: a 10 m square at 45 degrees gives a box about 14.14 m wide.
DoubleRect ViewTransform::Unrotate(const DoubleRect& world) const
{
    if (rotation == 0) {
        return world;
    }
    const DoublePoint corners[4] = {RotateForward(world.x1, world.y2), RotateForward(world.x2, world.y2),
                                    RotateForward(world.x2, world.y1), RotateForward(world.x1, world.y1)};
    return BoxOf(corners);
}

DoubleRect ViewTransform::WorldRectToScreen(const DoubleRect& world) const
{
    const DoubleRect box = Unrotate(world);
    // The north edge (y2) gives the top, since screen y grows downward; the result therefore keeps
    // y1 at or above y2 on the screen.
    return {scale * box.x1 + offsetX, offsetY - scale * box.y2, scale * box.x2 + offsetX, offsetY - scale * box.y1};
}

DoubleRect ViewTransform::SetWorldRect(const DoubleRect& screen, bool clamp) const
{
    DoubleRect s = screen;
    if (clamp) {
        s.x1 = std::max(s.x1, limitsOnScreen.x1);
        s.y1 = std::max(s.y1, limitsOnScreen.y1);
        s.x2 = std::min(s.x2, limitsOnScreen.x2);
        s.y2 = std::min(s.y2, limitsOnScreen.y2);
    }
    DoubleRect world;
    // Without rotation two opposite corners are enough: bottom left gives west and south, top
    // right gives east and north. With rotation any corner may hold an extreme, so all four are
    // converted and boxed.
    if (rotation == 0) {
        ScreenToWorld(s.x1, s.y2, world.x1, world.y1);
        ScreenToWorld(s.x2, s.y1, world.x2, world.y2);
    } else {
        DoublePoint corners[4];
        ScreenToWorld(s.x1, s.y1, corners[0].x, corners[0].y);
        ScreenToWorld(s.x2, s.y1, corners[1].x, corners[1].y);
        ScreenToWorld(s.x2, s.y2, corners[2].x, corners[2].y);
        ScreenToWorld(s.x1, s.y2, corners[3].x, corners[3].y);
        world = BoxOf(corners);
    }
    return {ClampToWorld(world.x1), ClampToWorld(world.y1), ClampToWorld(world.x2), ClampToWorld(world.y2)};
}

// Rounds outward, so a partly covered pixel counts: a world box from 10.4 to 200.2 inside the
// viewport gives 10 to 201.
IntRect ViewTransform::VisibleScreenRect() const
{
    return {static_cast<int32_t>(std::floor(std::max(limitsOnScreen.x1, static_cast<double>(x)))),
            static_cast<int32_t>(std::floor(std::max(limitsOnScreen.y1, static_cast<double>(y)))),
            static_cast<int32_t>(std::ceil(std::min(limitsOnScreen.x2, static_cast<double>(x) + width))),
            static_cast<int32_t>(std::ceil(std::min(limitsOnScreen.y2, static_cast<double>(y) + height)))};
}

void ViewTransform::SetScale(double factor)
{
    // Written as a negation so that a NaN factor is refused too. The limits are checked before
    // snapping, and snapping can swallow a small step: a world 100 pixels wide zoomed by 1.004
    // gives 100.9 after the added half, so it stays at 100.
    if (!(factor > 0.0) || !ScaleAllowed(scale * factor)) {
        return;
    }
    double px = 0.0;
    double py = 0.0;
    // The point under the centre must be read before ApplyScale, because ScreenToWorld uses the
    // current scale.
    ScreenToWorld(CentreX(), CentreY(), px, py);
    ApplyScale(scale * factor);
    const DoublePoint r = RotateForward(px, py);
    offsetX = CentreX() - scale * r.x;
    offsetY = CentreY() + scale * r.y;
    KeepInsideWorldLimits();
}

void ViewTransform::ZoomAtPoint(double factor, double wx, double wy)
{
    if (!(factor > 0.0) || !ScaleAllowed(scale * factor)) {
        return;
    }
    const double oldScale = scale;
    ApplyScale(scale * factor);
    const DoublePoint r = RotateForward(wx, wy);
    // Solves oldScale * r.x + offsetX = scale * r.x + newOffsetX. The difference uses the scale
    // actually set, not the factor, since snapping may have altered it. With r.x = 100 and a scale
    // going from 1 to 2, offsetX drops by 100.
    offsetX += (oldScale - scale) * r.x;
    offsetY -= (oldScale - scale) * r.y;
    KeepInsideWorldLimits();
}

void ViewTransform::SetCenter(double wx, double wy)
{
    const DoublePoint r = RotateForward(wx, wy);
    offsetX = CentreX() - scale * r.x;
    offsetY = CentreY() + scale * r.y;
    KeepInsideWorldLimits();
}

void ViewTransform::FitRect(const DoubleRect& world, double margin)
{
    if (!(world.x2 - world.x1 > 0.0) || !(world.y2 - world.y1 > 0.0)) {
        return;
    }
    const DoubleRect box = Unrotate(world);
    const double boxWidth = box.x2 - box.x1;
    const double boxHeight = box.y2 - box.y1;
    if (!(boxWidth > 0.0) || !(boxHeight > 0.0)) {
        return;
    }
    // The smaller ratio makes both sides fit: an 800 x 600 viewport over a 400 x 600 box gives
    // min(2, 1) = 1, and a margin of 0.9 makes it 0.9.
    const double fitted = std::min(width / boxWidth, height / boxHeight) * margin;
    ApplyScale(std::clamp(fitted, kMinViewScale, kMaxViewScale));
    // The box is already in turned coordinates, so its middle goes into the offset equation
    // without another RotateForward.
    offsetX = CentreX() - scale * (box.x1 + box.x2) / 2.0;
    offsetY = CentreY() + scale * (box.y1 + box.y2) / 2.0;
    KeepInsideWorldLimits();
}

void ViewTransform::SetRotation(int32_t hundredthsOfDegree)
{
    double beforeX = 0.0;
    double beforeY = 0.0;
    WorldToScreenF(rotationCentre.x, rotationCentre.y, beforeX, beforeY);
    // The remainder keeps the sign of the dividend: -9000 stays -9000 and becomes 27000 below. A
    // full turn becomes 0, which the rotation == 0 shortcuts depend on.
    int32_t value = hundredthsOfDegree % 36000;
    if (value < 0) {
        value += 36000;
    }
    rotation = value;
    const double radians = value / 100.0 * kDegreesToRadians;
    rotationSin = std::sin(radians);
    rotationCos = std::cos(radians);
    // The rotation centre is a fixed point of the rotation, so this correction only removes rounding.
    double afterX = 0.0;
    double afterY = 0.0;
    WorldToScreenF(rotationCentre.x, rotationCentre.y, afterX, afterY);
    offsetX += beforeX - afterX;
    offsetY += beforeY - afterY;
    KeepInsideWorldLimits();
}

void ViewTransform::SetRotationCenter(double wx, double wy)
{
    // Must be computed with the old centre, before it is replaced. The same angle about another
    // centre differs only by a shift, so matching this one point keeps the whole picture in place.
    const DoublePoint e = RotateForward(wx, wy);
    rotationCentre = {wx, wy};
    offsetX += scale * (e.x - wx);
    offsetY -= scale * (e.y - wy);
    KeepInsideWorldLimits();
}

void ViewTransform::RotateAboutCentre(int32_t hundredthsOfDegree)
{
    double wx = 0.0;
    double wy = 0.0;
    ScreenToWorld(CentreX(), CentreY(), wx, wy);
    // The centre is moved first, so that the following rotation pivots on the middle of the
    // viewport.
    SetRotationCenter(ClampToWorld(wx), ClampToWorld(wy));
    SetRotation(hundredthsOfDegree);
}

// Moves the view only when the world box lies wholly beyond a viewport edge, and then just until
// they touch: with a viewport from 0 to 800 and a box starting at 850, dx is -50 and the box
// starts at 800.
void ViewTransform::KeepInsideWorldLimits()
{
    limitsOnScreen = WorldRectToScreen(worldLimits);
    const double right = static_cast<double>(x) + width;
    const double bottom = static_cast<double>(y) + height;
    double dx = 0.0;
    if (limitsOnScreen.x1 > right) {
        dx = right - limitsOnScreen.x1;
    } else if (x > limitsOnScreen.x2) {
        dx = x - limitsOnScreen.x2;
    }
    double dy = 0.0;
    if (limitsOnScreen.y1 > bottom) {
        dy = bottom - limitsOnScreen.y1;
    } else if (y > limitsOnScreen.y2) {
        dy = y - limitsOnScreen.y2;
    }
    offsetX += dx;
    offsetY += dy;
    // The stored box gets the same shift as the offsets, which keeps it current without a second
    // transformation.
    limitsOnScreen.x1 += dx;
    limitsOnScreen.x2 += dx;
    limitsOnScreen.y1 += dy;
    limitsOnScreen.y2 += dy;
}

double ViewTransform::ScaleDenominator(const MercatorProjection& projection, float pixelSizeMm) const
{
    const double right = static_cast<double>(x) + width;
    const double bottom = static_cast<double>(y) + height;
    const DoubleRect& l = limitsOnScreen;
    double sx = 0.0;
    double sy = 0.0;
    // Touching edges count as not visible, which is the state KeepInsideWorldLimits leaves after a
    // pan; the middle of the whole world box is used then.
    if (l.x1 >= right || x >= l.x2 || bottom <= l.y1 || y >= l.y2) {
        sx = (l.x1 + l.x2) / 2.0;
        sy = (l.y1 + l.y2) / 2.0;
    } else {
        sx = (std::max(l.x1, static_cast<double>(x)) + std::min(l.x2, right)) / 2.0;
        sy = (std::max(l.y1, static_cast<double>(y)) + std::min(l.y2, bottom)) / 2.0;
    }
    double wx = 0.0;
    double wy = 0.0;
    ScreenToWorld(sx, sy, wx, wy);
    return ScaleDenominatorAt(wx, wy, projection, pixelSizeMm);
}

double ViewTransform::ScaleDenominatorAt(double wx, double wy, const MercatorProjection& projection, float pixelSizeMm,
                                         double* factor) const
{
    double ratio = 1.0;
    // At the equator the ratio is 1, so the projection is skipped.
    if (std::fabs(wy) > 1e-6) {
        double longitude = 0.0;
        double latitude = 0.0;
        projection.Inverse(wx, wy, longitude, latitude);
        ratio = projection.ParallelRadius(latitude) / projection.a;
    }
    if (factor != nullptr) {
        *factor = ratio;
    }
    // Millimetres of ground per pixel divided by the pixel size: at the equator, 0.1 pixels per
    // metre and 0.25 mm pixels give 1000 / 0.25 / 0.1 = 40000.
    return ratio * 1000.0 / pixelSizeMm / scale;
}

TilePosition ViewTransform::WorldToTile(double wx, double wy, int32_t m) const
{
    double gx = wx;
    double gy = wy;
    // Turns about the world origin, not rotationCentre, so panning or moving the centre leaves the
    // grid alone.
    if (rotation != 0) {
        gx = rotationCos * wx - rotationSin * wy;
        gy = rotationSin * wx + rotationCos * wy;
    }
    const double edge = static_cast<double>(m);
    TilePosition out;
    out.column = static_cast<int32_t>(std::floor(scale * gx / edge));
    // Rows are named by their top edge, hence ceil: at scale 1 with 256-pixel tiles, y = 300 is in
    // row 2, 512 - 300 = 212 pixels down. The edge m must be positive and at most 32768 for the
    // offsets to fit int16_t.
    out.row = static_cast<int32_t>(std::ceil(scale * gy / edge));
    // Half away from zero, as std::round does.
    int32_t xOffset = static_cast<int32_t>(std::round(scale * gx - out.column * edge));
    // Rounding can reach the next tile: 255.7 in column 0 rounds to 256 and becomes column 1,
    // offset 0.
    if (xOffset >= m) {
        xOffset = 0;
        ++out.column;
    }
    int32_t yOffset = static_cast<int32_t>(std::round(out.row * edge - scale * gy));
    if (yOffset >= m) {
        yOffset = 0;
        --out.row;
    }
    out.xOffset = static_cast<int16_t>(xOffset);
    out.yOffset = static_cast<int16_t>(yOffset);
    return out;
}

bool ViewTransform::Equals(const ViewTransform& other) const
{
    // Scale and offsets are compared exactly, so the smallest pan counts as a change. The sine and
    // cosine follow from rotation and need no comparison.
    return scale == other.scale && offsetX == other.offsetX && offsetY == other.offsetY && rotation == other.rotation &&
           std::fabs(rotationCentre.x - other.rotationCentre.x) <= 1e-6 &&
           std::fabs(rotationCentre.y - other.rotationCentre.y) <= 1e-6 && x == other.x && y == other.y &&
           width == other.width && height == other.height && RectApproxEqual(worldLimits, other.worldLimits);
}

}  // namespace Velkor
