// The mapping of one view between world coordinates (Mercator metres, base/MercatorProjection.h) and its screen
// pixels: a viewport, a scale in pixels per metre, two offsets, world limits and a rotation about a world point.
//
// Screen coordinates grow right and down, world coordinates east and north. The rotation turns the world
// counter-clockwise on the screen, so a rotation equal to the ship's heading shows the heading upward.
//
// A transform is a plain value with no lock: the main chart view's transform is changed only under the view mutex,
// and a render works on its own copy (compared with Equals to see whether the view changed). Every operation that
// changes scale, offsets or rotation ends with KeepInsideWorldLimits, so limitsOnScreen is always current.
#pragma once

#include <cstdint>

#include "base/GeometryTypes.h"
#include "base/MercatorProjection.h"

namespace Velkor {

// Scale limits, pixels per metre.
constexpr double kMinViewScale = 1e-6;
constexpr double kMaxViewScale = 100.0;

// Where a world point falls in the raster tile grid of a view: the tile (columns grow east, rows north, both in the
// grid turned with the view about the world origin) and the pixel offsets inside it from the tile's top-left corner.
struct TilePosition {
    int32_t column = 0;
    int32_t row = 0;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
};

struct ViewTransform {
    int32_t x = 0;  // viewport, pixels
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    double scale = 512.0 / kWorldWidth;  // pixels per world metre, within [1e-6, 100]
    // When set, every scale change makes the whole world an integer number of pixels wide (41 to 4007501668).
    bool snapToWorldWidth = true;
    double offsetX = 256.0;  // screen x of world x = 0 (after rotation)
    double offsetY = 256.0;  // screen y of world y = 0 (after rotation)
    DoubleRect worldLimits{-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth};
    // Screen box (left, top, right, bottom) of the world limits, refreshed by KeepInsideWorldLimits.
    DoubleRect limitsOnScreen{0.0, 0.0, 512.0, 512.0};
    int32_t rotation = 0;  // hundredths of a degree, 0 to 35999
    double rotationSin = 0.0;
    double rotationCos = 1.0;
    DoublePoint rotationCentre;  // world metres; the point the view rotates about

    // The centre of the viewport in screen pixels.
    double CentreX() const { return x + width / 2.0; }
    double CentreY() const { return y + height / 2.0; }

    // A world point turned about the rotation centre by the rotation, and back.
    DoublePoint RotateForward(double wx, double wy) const;
    DoublePoint RotateInverse(double rx, double ry) const;

    // World metres to screen pixels: rounded half away from zero and clamped to +-2147483647, or as doubles.
    void WorldToScreen(double wx, double wy, int32_t& sx, int32_t& sy) const;
    void WorldToScreenF(double wx, double wy, double& sx, double& sy) const;
    void ScreenToWorld(double sx, double sy, double& wx, double& wy) const;

    // Screen box (left, top, right, bottom) of a world rectangle, rotation included.
    DoubleRect WorldRectToScreen(const DoubleRect& world) const;
    // The world rectangle (west, south, east, north) seen through a screen rectangle (left, top, right, bottom),
    // rotation included, each value clamped to the half world width. With clamp set the screen rectangle is first
    // cut to limitsOnScreen. Reads the transform and changes nothing.
    DoubleRect SetWorldRect(const DoubleRect& screen, bool clamp) const;
    // The axis-aligned box of the world rectangle's corners after the forward rotation.
    DoubleRect Unrotate(const DoubleRect& world) const;
    // The part of the viewport covered by the world (outer pixel bounds).
    IntRect VisibleScreenRect() const;

    // Zooms by a factor about the viewport centre. Nothing changes for a factor of 0 or less or when the new scale
    // would leave [1e-6, 100].
    void SetScale(double factor);
    // Zooms by a factor keeping a world point at its screen position; the same checks as SetScale.
    void ZoomAtPoint(double factor, double wx, double wy);
    // Puts a world point at the viewport centre; the scale stays.
    void SetCenter(double wx, double wy);
    // Shows the world rectangle, scaled by the margin factor, centred in the viewport; the scale is clamped to
    // [1e-6, 100] (not refused). Nothing changes for a rectangle without positive width and height.
    void FitRect(const DoubleRect& world, double margin);
    // Sets the rotation (any integer, brought into 0..35999) about the rotation centre.
    void SetRotation(int32_t hundredthsOfDegree);
    // Makes a world point the rotation centre without moving the picture.
    void SetRotationCenter(double wx, double wy);
    // Rotates about the world point under the viewport centre (clamped to the half world width).
    void RotateAboutCentre(int32_t hundredthsOfDegree);
    // Pans the view back until the world's screen box touches the viewport, and refreshes limitsOnScreen.
    void KeepInsideWorldLimits();

    // The N of the display scale 1:N near the middle of the world's visible part.
    double ScaleDenominator(const MercatorProjection& projection, float pixelSizeMm) const;
    // The N of the display scale at a world point; factor receives the ratio of the parallel radius to a.
    double ScaleDenominatorAt(double wx, double wy, const MercatorProjection& projection, float pixelSizeMm,
                              double* factor = nullptr) const;

    // The tile of edge m pixels that holds the world point (metres), with the point's offset inside it. The grid is
    // fixed to the world: it moves with the view only when scale or rotation change.
    TilePosition WorldToTile(double wx, double wy, int32_t m) const;

    // Same scale, offsets, rotation and viewport; rotation centres and world limits within 1e-6.
    // snapToWorldWidth and limitsOnScreen are not compared.
    bool Equals(const ViewTransform& other) const;

private:
    // Sets a new scale, snapped to an integer world width when asked.
    void ApplyScale(double newScale);
};

// Snaps a scale so that the whole world is an integer number of pixels wide, 41 to 4007501668.
double SnapScaleToWorldWidth(double scale);

}  // namespace Velkor
