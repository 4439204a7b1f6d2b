// Target symbols and picking a target at a screen point.
#include <cmath>
#include <span>

#include <gtest/gtest.h>

#include "base/Geometry.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "traffic/TargetSymbols.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

constexpr double kHalfPi = 1.5707963267948966;

// The tests work at the default pixel size of 0.2 mm.
TEST(TargetSymbols, TriangleAtTheDefaultPixelSize)
{
    ASSERT_EQ(PixelSizeMm(), 0.2f);
    IntPoint points[4];
    IntRect box;
    // Size 2: the tip 3 mm (15 px) ahead, the rear corners 3 mm behind and 1.854 mm (9.27 px) to the sides.
    MakeTargetTriangle(points, box, 100.0, 100.0, kHalfPi, 2.0);
    EXPECT_EQ(points[0], (IntPoint{100, 85}));
    EXPECT_EQ(points[1], (IntPoint{109, 115}));
    EXPECT_EQ(points[2], (IntPoint{91, 115}));
    EXPECT_EQ(points[3], points[0]);
    EXPECT_EQ(box, (IntRect{91, 85, 109, 115}));

    // Pointing right (angle 0), on negative coordinates.
    MakeTargetTriangle(points, box, -10.0, 0.0, 0.0, 2.0);
    EXPECT_EQ(points[0], (IntPoint{5, 0}));
    EXPECT_EQ(points[1], (IntPoint{-25, 9}));
    EXPECT_EQ(points[2], (IntPoint{-25, -9}));
}

TEST(TargetSymbols, ShipOutline)
{
    IntPoint points[8];
    IntRect box;
    // 100 x 20 px pointing up the screen: (u, v) becomes (x + v, y - u).
    MakeShipOutline(points, box, 100.0, 20.0, 0.0, 0.0, kHalfPi);
    const IntPoint expected[8] = {{0, -50}, {5, -50}, {10, -35}, {10, 50}, {-10, 50}, {-10, -35}, {-5, -50}, {0, -50}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(points[i], expected[i]) << i;
    }
    EXPECT_EQ(box, (IntRect{-10, -50, 10, 50}));
    // Pointing right, at (200, 300).
    MakeShipOutline(points, box, 100.0, 20.0, 200.0, 300.0, 0.0);
    EXPECT_EQ(points[0], (IntPoint{250, 300}));
    EXPECT_EQ(points[3], (IntPoint{150, 310}));
    EXPECT_EQ(box, (IntRect{150, 290, 250, 310}));
}

// A 1000 x 800 px view centred on 122 E 31 N at a scale of 1:denominator.
ViewTransform ViewAt(double denominator, int32_t rotation = 0)
{
    ViewTransform view;
    view.width = 1000;
    view.height = 800;
    view.snapToWorldWidth = false;
    view.scale = 1000.0 / PixelSizeMm() / denominator;
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.0, 31.0, x, y);
    view.rotationCentre = {x, y};
    view.SetRotation(rotation);
    view.SetCenter(x, y);
    return view;
}

// A target at a screen point of the view, with heading (hundredths) and hull in decimetres.
ShipRecord* PlaceTarget(TargetTable& table, const ViewTransform& view, uint32_t mmsi, double sx, double sy,
                        uint16_t heading, uint16_t length = 0, uint16_t beam = 0, uint16_t port = 0, uint16_t stern = 0)
{
    ShipRecord* target = table.FindOrAdd(mmsi);
    view.ScreenToWorld(sx, sy, target->x, target->y);
    double longitude = 0.0;
    double latitude = 0.0;
    DefaultProjection().Inverse(target->x, target->y, longitude, latitude);
    target->longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
    target->latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
    target->heading = heading;
    target->length = length;
    target->beam = beam;
    target->portOffset = port;
    target->sternOffset = stern;
    return target;
}

TEST(PickAt, NothingChangesAboveOneToAMillion)
{
    TargetTable table;
    const ViewTransform coarse = ViewAt(2000000.0);
    PlaceTarget(table, coarse, 1, 500, 400, 0);
    table.pickedMmsi = 77;
    bool changed = true;
    EXPECT_EQ(table.PickAt(coarse, 500, 400, changed), 77u);
    EXPECT_FALSE(changed);
    EXPECT_EQ(table.pickedMmsi, 77u);

    // At 1:1,000,000 itself picking works.
    const ViewTransform limit = ViewAt(1000000.0);
    PlaceTarget(table, limit, 1, 500, 400, 0);
    EXPECT_EQ(table.PickAt(limit, 500, 400, changed), 1u);
    EXPECT_TRUE(changed);
}

TEST(PickAt, RepeatedClicksCycleThroughOverlappingTargets)
{
    TargetTable table;
    const ViewTransform view = ViewAt(600000.0);  // every target a triangle
    PlaceTarget(table, view, 101, 500, 400, 0);
    PlaceTarget(table, view, 102, 502, 401, 0);
    PlaceTarget(table, view, 103, 900, 100, 0);  // elsewhere
    bool changed = false;
    // The walk starts at the last-listed target.
    EXPECT_EQ(table.PickAt(view, 501, 402, changed), 102u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(table.PickAt(view, 501, 402, changed), 101u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(table.PickAt(view, 501, 402, changed), 102u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(table.pickedMmsi, 102u);

    // With only the picked target under the point, it stays picked.
    EXPECT_EQ(table.PickAt(view, 900, 95, changed), 103u);
    EXPECT_EQ(table.PickAt(view, 900, 95, changed), 103u);
    EXPECT_FALSE(changed);

    // Nothing near: nothing picked.
    EXPECT_EQ(table.PickAt(view, 100, 700, changed), kNoMmsi);
    EXPECT_TRUE(changed);
    EXPECT_EQ(table.PickAt(view, 100, 700, changed), kNoMmsi);
    EXPECT_FALSE(changed);
}

TEST(PickAt, NearestCandidateWhenNoSymbolIsHit)
{
    TargetTable table;
    // 1:10,000 at 0.2 mm per pixel: 0.5 px per metre of the world, so a 200 x 30 m hull is some 117 x 17 px.
    const ViewTransform view = ViewAt(10000.0);
    PlaceTarget(table, view, 201, 500, 400, 0, 2000, 300, 150, 1000);  // antenna at the hull centre
    bool changed = false;
    // 8 mm (40 px) to starboard of the hull: inside the symbol's square, outside the hull.
    EXPECT_EQ(table.PickAt(view, 540, 400, changed), 201u);
    EXPECT_TRUE(changed);
    // A second target whose square also holds the point but lies farther away loses.
    PlaceTarget(table, view, 202, 500, 360, 0, 2000, 300, 150, 1000);
    EXPECT_EQ(table.PickAt(view, 540, 400, changed), 201u);
    EXPECT_FALSE(changed);
    // Outside every square: nothing.
    EXPECT_EQ(table.PickAt(view, 580, 400, changed), kNoMmsi);
}

TEST(PickAt, TheHullOutlineAndItsDirection)
{
    struct Case {
        uint16_t heading;
        uint16_t cog;
        int32_t rotation;  // of the view, hundredths of a degree
        int bowX;          // where the bow lies on the screen, relative to the stern antenna
        int bowY;
    };
    const Case cases[] = {
        {0, 0, 0, 0, -100},          // north up: the bow above the antenna
        {9000, 0, 0, 100, 0},        // heading east
        {51100, 18000, 0, 0, 100},   // no heading: the course over ground
        {51100, 36000, 0, 0, -100},  // neither: north
        {9000, 0, 9000, 0, -100},    // heading east in a view rotated by 90 degrees: up again
    };
    for (const Case& c : cases) {
        TargetTable table;
        const ViewTransform view = ViewAt(10000.0, c.rotation);
        // 200 x 30 m with the antenna at the middle of the stern: the hull runs some 117 px from it.
        ShipRecord* target = PlaceTarget(table, view, 301, 500, 400, c.heading, 2000, 300, 150, 0);
        target->cog = c.cog;
        bool changed = false;
        EXPECT_EQ(table.PickAt(view, 500 + c.bowX, 400 + c.bowY, changed), 301u) << c.heading << " " << c.rotation;
        // The opposite side, as far from the antenna, is outside the hull and its square.
        EXPECT_EQ(table.PickAt(view, 500 - c.bowX, 400 - c.bowY, changed), kNoMmsi) << c.heading << " " << c.rotation;
    }
}

TEST(PickAt, SmallOrOddHullsAreTriangles)
{
    struct Case {
        double denominator;
        uint16_t length;
        uint16_t beam;
    };
    const Case cases[] = {
        {600000.0, 2000, 300},  // above 1:500,000
        {100000.0, 2000, 300},  // the hull would be 2 mm long on screen
        {10000.0, 0, 0},        // no dimensions
        {10000.0, 500, 300},    // length not above twice the beam
        {10000.0, 5000, 300},   // 500 m or more
        {10000.0, 4000, 200},   // twenty beams or more
    };
    for (const Case& c : cases) {
        TargetTable table;
        const ViewTransform view = ViewAt(c.denominator);
        PlaceTarget(table, view, 401, 500, 400, 0, c.length, c.beam, c.beam / 2, c.length / 2);
        bool changed = false;
        // The triangle's tip lies 15 px above its centre; a hull drawn to scale would reach farther.
        EXPECT_EQ(table.PickAt(view, 500, 388, changed), 401u) << c.denominator << " " << c.length;
        EXPECT_EQ(table.PickAt(view, 500, 370, changed), kNoMmsi) << c.denominator << " " << c.length;
    }
}

TEST(PickAt, TargetsWithoutPositionAreSkipped)
{
    TargetTable table;
    const ViewTransform view = ViewAt(50000.0);
    table.FindOrAdd(501);  // never projected
    bool changed = false;
    EXPECT_EQ(table.PickAt(view, 500, 400, changed), kNoMmsi);
    EXPECT_FALSE(changed);
}

}  // namespace
}  // namespace Velkor
