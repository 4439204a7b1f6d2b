/*
 * Picks the soundings near a ship that are too shallow for her and paints them as dots.
 * ShallowSoundings keeps the collected features in the caller's state between calls, and filters
 * their soundings by depth, by a widened hull and by a clear line from the ship. Its marks are
 * integer centimetres, which DrawSoundingMarks turns back into metres before projecting them. The
 * state is changed without a lock here.
 */
#include "overlays/SoundingAlert.h"

#include <algorithm>
#include <optional>

#include "base/Geometry.h"
#include "base/MercatorProjection.h"
#include "overlays/ChartCellAtPoint.h"
#include "overlays/DockFeatures.h"
#include "overlays/DockingAid.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr double kMarkRadiusMm = 0.8;

// A NaN position fails the range comparisons and is rejected too. The offset checks keep the rest
// of the hull, beam - portOffset and length - sternOffset, from being negative.
bool ShipIsUsable(const SoundingShip& ship)
{
    return ship.latitude >= -90.0 && ship.latitude <= 90.0 && ship.longitude >= -180.0 && ship.longitude <= 180.0 &&
           ship.length != 0 && ship.beam != 0 && ship.beam >= ship.portOffset && ship.length >= ship.sternOffset;
}

// The points of all lines lie in one flat array and counts tells how many belong to each. With
// counts 3 and 2 the segments tested are 0-1, 1-2 and 3-4; 2-3 would join two separate lines. A
// negative count is taken as 0, and a count running past the array is cut at its end.
bool CrossesAnySegment(const DockFeatureSet& features, IntPoint from, IntPoint to)
{
    size_t start = 0;
    for (const int32_t count : features.counts) {
        const size_t end = std::min(features.points.size(), start + static_cast<size_t>(std::max(count, 0)));
        for (size_t i = start; i + 1 < end; ++i) {
            if (SegmentsIntersect(from, to, features.points[i], features.points[i + 1]) != 0) {
                return true;
            }
        }
        start = end;
    }
    return false;
}

}  // namespace

std::vector<IntPoint> ShallowSoundings(ChartSet* chartSet, SoundingAlertState& state, const SoundingShip& ship,
                                       const SoundingAlert& alert)
{
    std::vector<IntPoint> marks;
    if (!ShipIsUsable(ship)) {
        state.Free();
        return marks;
    }
    const std::optional<CatalogCell> cell = FindChartCellAtPoint(chartSet, ship.x, ship.y);
    if (!cell) {
        state.Free();
        return marks;
    }
    bool keep = false;
    // The distance is taken from the position stored with the features, not from the previous
    // call, so many small moves add up until the limit is passed. A failed distance calculation
    // also leads to a new collection.
    if (state.features != nullptr && state.features->cell == cell->Name) {
        double course = 0.0;
        double moved = 0.0;
        keep = CurrentTrafficEllipsoid().RhumbInverse(state.features->latitude, state.features->longitude,
                                                      ship.latitude, ship.longitude, course, moved) &&
               moved <= kDockRecollectDistance;
    }
    if (!keep) {
        state.features = ExtractDockFeaturesAround(chartSet, *cell, ship.longitude, ship.latitude);
    }
    // With nothing collected the state stays null, so the next call tries again.
    if (state.features == nullptr) {
        return marks;
    }

    const double range = alert.range;
    DoublePoint corners[4];
    // The sizes grow by twice the range but the offsets by one, which leaves the range free on
    // every side. For a length of 2000 dm, a stern offset of 400 dm and a range of 50 the band is
    // 300 m long, 90 m of it astern and 210 m ahead.
    if (!HullCorners(corners, ship.longitude, ship.latitude, ship.length / 10.0 + 2.0 * range,
                     ship.beam / 10.0 + 2.0 * range, ship.portOffset / 10.0 + range, ship.sternOffset / 10.0 + range,
                     ship.heading)) {
        return marks;
    }
    IntPoint band[4];
    for (int i = 0; i < 4; ++i) {
        MetresToCentimetres(corners[i].x, corners[i].y, band[i].x, band[i].y);
    }
    IntPoint shipPoint;
    MetresToCentimetres(ship.x, ship.y, shipPoint.x, shipPoint.y);
    // In metres: a draught of 8500 and a margin of 150 give 8.5 + 1.5 = 10.0.
    const double threshold = ship.draught / 1000.0 + alert.depthMargin / 100.0;
    const DockFeatureSet& features = *state.features;
    for (const DockSounding& sounding : features.soundings) {
        const double depth = sounding.depth / features.depthFactor;
        const IntPoint point{sounding.x, sounding.y};
        // The walk over all segments comes last, so it is spared for soundings that are too deep
        // or outside the band.
        if (LessOrNearlyEqual(depth, threshold) && PointInPolygon(sounding.x, sounding.y, band) &&
            !CrossesAnySegment(features, shipPoint, point)) {
            marks.push_back(point);
        }
    }
    return marks;
}

// The top byte stays 0x50 for every palette; just the red or green byte drops, from FF to 80 to
// 40.
uint32_t SoundingMarkColour(bool ownShip, uint8_t palette)
{
    if (ownShip) {
        return palette == 1 ? 0x50000080u : palette == 2 ? 0x50000040u : 0x500000FFu;
    }
    return palette == 1 ? 0x50008000u : palette == 2 ? 0x50004000u : 0x5000FF00u;
}

void DrawSoundingMarks(Canvas& canvas, const ViewTransform& transform, const std::vector<IntPoint>& marks,
                       const Color& colour, float pixelPitchMm)
{
    const float radius = MillimetresToPixels(kMarkRadiusMm, pixelPitchMm);
    canvas.SetColor(colour);
    for (const IntPoint& mark : marks) {
        double x = 0.0;
        double y = 0.0;
        transform.WorldToScreenF(mark.x / 100.0, mark.y / 100.0, x, y);
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        canvas.DrawEllipse(fx - radius, fy - radius, fx + radius, fy + radius, PaintMode::Fill);
    }
}

}  // namespace Velkor
