/*
 * Measures how far a ship's hull is from the quays around it and draws the result. HullCorners
 * turns an antenna position into four Mercator corners, and CollectNearbySegments fills the dock
 * state with chart lines near the ship. ComputeDockDistances then reads the state's corners,
 * segments, speed and course and rewrites its results, so those must be set first. DrawDockResults
 * only reads the state and paints the results in list order. Points are held in Mercator metres or
 * whole centimetres, while reported distances are true metres along a rhumb line.
 */
#include "overlays/DockingAid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "base/Geometry.h"
#include "chart/ChartPainter.h"
#include "overlays/ChartCellAtPoint.h"
#include "overlays/DockFeatures.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "traffic/NavigationGeometry.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

// The position after a rhumb-line step; a step of 0 or less stays.
bool Step(const Ellipsoid& ellipsoid, GeoPoint& point, double course, double distance)
{
    // Written as a negation so that NaN also counts as no step. A negative offset, such as beam 20
    // with port offset 30, leaves the corner on the centreline.
    if (!(distance > 0.0)) {
        return true;
    }
    GeoPoint moved;
    // The result goes to a separate point, so a refused step leaves the caller's point as it was.
    // Norm360 lets callers pass sums such as heading - 180.
    if (!ellipsoid.RhumbDirect(point.latitude, point.longitude, Norm360(course), distance, moved.latitude,
                               moved.longitude)) {
        return false;
    }
    point = moved;
    return true;
}

DoublePoint Project(const MercatorProjection& projection, const GeoPoint& point)
{
    DoublePoint out;
    // The projection takes longitude before latitude, the reverse of the rhumb-line calls; mixing
    // up the two orders would still compile.
    projection.Forward(point.longitude, point.latitude, out.x, out.y);
    return out;
}

// The rhumb-line distance between two Mercator points; the planar one scaled at their latitude when it fails.
double TrueDistance(const MercatorProjection& projection, const Ellipsoid& ellipsoid, DoublePoint a, DoublePoint b)
{
    GeoPoint ga;
    GeoPoint gb;
    projection.Inverse(a.x, a.y, ga.longitude, ga.latitude);
    projection.Inverse(b.x, b.y, gb.longitude, gb.latitude);
    double course = 0.0;
    double distance = 0.0;
    if (ellipsoid.RhumbInverse(ga.latitude, ga.longitude, gb.latitude, gb.longitude, course, distance)) {
        return distance;
    }
    // Mercator stretches lengths by a / parallel radius, so the inverse ratio undoes it. Near
    // latitude 60 the ratio is about 0.5, and 200 planar metres count as about 100.
    return std::hypot(a.x - b.x, a.y - b.y) * projection.ParallelRadius(ga.latitude) / projection.a;
}

PlanePoint Metres(int32_t x, int32_t y)
{
    return {x / 100.0, y / 100.0};
}

// The chart point of the segments nearest to a corner (planar, Mercator metres).
std::optional<DoublePoint> NearestChartPoint(const std::vector<DockSegment>& segments, DoublePoint corner)
{
    std::optional<DoublePoint> best;
    // Starting at infinity lets the first measurable segment win; the strict comparison below
    // keeps the earlier one on a tie. An empty list gives no point.
    double bestDistance = std::numeric_limits<double>::infinity();
    const PlanePoint p{corner.x, corner.y};
    for (const DockSegment& segment : segments) {
        const PlanePoint a = Metres(segment.x1, segment.y1);
        const PlanePoint b = Metres(segment.x2, segment.y2);
        double signedDistance = 0.0;
        PlanePoint foot;
        const int where = PointToSegmentDistance(p, a, b, signedDistance, foot);
        // The sign tells which part of the segment is nearest: before its start takes a, past its
        // end takes b, otherwise the foot of the perpendicular. The distance is measured again to
        // the chosen point, since the foot may lie off the segment.
        const PlanePoint candidate = where < 0 ? a : (where > 0 ? b : foot);
        const double distance = std::hypot(candidate.x - p.x, candidate.y - p.y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = DoublePoint{candidate.x, candidate.y};
        }
    }
    return best;
}

// Where the probe a-b meets the segment c-d nearest to a, as a fraction along the probe; none when they do not
// meet.
std::optional<double> ProbeCrossing(IntPoint a, IntPoint b, IntPoint c, IntPoint d)
{
    const int meets = SegmentsIntersect(a, b, c, d);
    if (meets == 0) {
        return std::nullopt;
    }
    // Widened to double before subtracting, because the difference of two 32-bit coordinates can
    // overflow.
    const double rx = static_cast<double>(b.x) - a.x;
    const double ry = static_cast<double>(b.y) - a.y;
    const double sx = static_cast<double>(d.x) - c.x;
    const double sy = static_cast<double>(d.y) - c.y;
    const double length2 = rx * rx + ry * ry;
    // A probe of no length that still meets the segment touches it at its own start.
    if (length2 <= 0.0) {
        return 0.0;
    }
    // Cross product of the two directions, zero when they are parallel. Probe (0,0)-(100,0)
    // against (40,-10)-(40,10) gives 100 * 20 = 2000, and t = 40 * 20 / 2000 = 0.4.
    const double denominator = rx * sy - ry * sx;
    if (meets == 1 && denominator != 0.0) {
        const double t = ((static_cast<double>(c.x) - a.x) * sy - (static_cast<double>(c.y) - a.y) * sx) / denominator;
        return std::clamp(t, 0.0, 1.0);
    }
    // Collinear: the first point of the overlap along the probe.
    const auto along = [&](IntPoint q) {
        return ((static_cast<double>(q.x) - a.x) * rx + (static_cast<double>(q.y) - a.y) * ry) / length2;
    };
    const double tc = along(c);
    const double td = along(d);
    const double first = std::min(tc, td);
    // An overlap that began behind the probe's start is clamped to 0: ends at -0.2 and 0.3 give 0,
    // as the probe already starts on the segment.
    return std::clamp(first, 0.0, 1.0);
}

bool Overlaps(const RectF& a, const RectF& b)
{
    // Strict comparisons, so boxes that merely share an edge do not overlap and labels may be
    // stacked flush.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool OverlapsAny(const RectF& box, const std::vector<RectF>& placed)
{
    return std::any_of(placed.begin(), placed.end(), [&](const RectF& other) { return Overlaps(box, other); });
}

RectF Shifted(const RectF& box, float dy)
{
    return {box.left, box.top + dy, box.right, box.bottom + dy};
}

}  // namespace

// Speed, course, corners and results are kept. Results go away at the next ComputeDockDistances,
// which finds no segments.
void DockState::ClearCollection()
{
    segments.clear();
    cell.clear();
    mmsi = kNoShip;
    longitude = kNoPosition;
    latitude = kNoPosition;
}

bool HullCorners(DoublePoint (&corners)[4], double longitude, double latitude, double length, double beam,
                 double portOffset, double sternOffset, double heading)
{
    const Ellipsoid ellipsoid = CurrentTrafficEllipsoid();
    const MercatorProjection projection = CurrentTrafficProjection();
    GeoPoint stern{longitude, latitude};
    GeoPoint bow{longitude, latitude};
    // Both ends are found along the centreline first, then each is moved sideways. With length 100
    // and stern offset 30 the stern lies 30 m behind the antenna and the bow 70 m ahead.
    if (!Step(ellipsoid, stern, heading - 180.0, sternOffset) || !Step(ellipsoid, bow, heading, length - sternOffset)) {
        return false;
    }
    GeoPoint sternPort = stern;
    GeoPoint sternStarboard = stern;
    GeoPoint bowStarboard = bow;
    GeoPoint bowPort = bow;
    // Port offset runs from the antenna to the port side, so the rest of the beam lies to
    // starboard: beam 20 and port offset 8 leave 12.
    const double starboardOffset = beam - portOffset;
    if (!Step(ellipsoid, sternPort, heading - 90.0, portOffset) ||
        !Step(ellipsoid, sternStarboard, heading + 90.0, starboardOffset) ||
        !Step(ellipsoid, bowStarboard, heading + 90.0, starboardOffset) ||
        !Step(ellipsoid, bowPort, heading - 90.0, portOffset)) {
        return false;
    }
    // Written only after all six steps have succeeded, which keeps the caller's corners whole on
    // failure. ComputeDockDistances relies on this order: 0 and 1 stern, 2 and 3 bow.
    corners[0] = Project(projection, sternPort);
    corners[1] = Project(projection, sternStarboard);
    corners[2] = Project(projection, bowStarboard);
    corners[3] = Project(projection, bowPort);
    return true;
}

void CollectNearbySegments(ChartSet* chartSet, uint32_t mmsi, double longitude, double latitude, double x, double y,
                           DockState& state)
{
    // The negated range test also turns away NaN and the kNoPosition marker.
    if (!(latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0)) {
        state.ClearCollection();
        return;
    }
    const std::optional<CatalogCell> cell = FindChartCellAtPoint(chartSet, x, y);
    if (!cell) {
        state.ClearCollection();
        return;
    }
    const Ellipsoid ellipsoid = CurrentTrafficEllipsoid();
    // The cell is looked up before this test, so crossing into another cell collects again however
    // short the move.
    if (cell->Name == state.cell && mmsi == state.mmsi && state.latitude != DockState::kNoPosition) {
        double course = 0.0;
        double moved = 0.0;
        // The move is measured from the position of the last collection, which is not updated on
        // this early return. Two drifts of 300 m the same way therefore add up to 600 and collect
        // again. A failed inverse collects again too.
        if (ellipsoid.RhumbInverse(state.latitude, state.longitude, latitude, longitude, course, moved) &&
            moved <= kDockRecollectDistance) {
            return;
        }
    }
    state.ClearCollection();
    DockFeatureLease features = DockFeatureCache::Instance().AcquireCellFeatures(chartSet, *cell);
    // The state is already cleared here, so the next call does not match the old ship and cell and
    // asks the cache again.
    if (!features) {
        return;
    }
    // Recorded even if no segment turns out to be in range, which spares a rescan until the ship
    // has moved far enough.
    state.mmsi = mmsi;
    state.longitude = longitude;
    state.latitude = latitude;
    state.cell = cell->Name;
    const MercatorProjection projection = CurrentTrafficProjection();
    // One scale, taken at the ship's latitude, serves every segment. Collecting to 3000 m and
    // allowing a 500 m move still covers 2500 m around the ship, more than the 1852 m range of the
    // results.
    const double trueScale = projection.ParallelRadius(latitude) / projection.a;
    const PlanePoint ship{x, y};
    size_t start = 0;
    for (const int32_t count : features->counts) {
        // The counts cut the flat point list into separate lines. Counts 3 and 2 give the pairs
        // 0-1, 1-2 and 3-4, but not 2-3, which would join two structures. A negative count is
        // taken as empty, and the end is capped at the points present.
        const size_t end = std::min(features->points.size(), start + static_cast<size_t>(std::max(count, 0)));
        for (size_t i = start; i + 1 < end; ++i) {
            const IntPoint a = features->points[i];
            const IntPoint b = features->points[i + 1];
            if (DistanceToSegment(ship, Metres(a.x, a.y), Metres(b.x, b.y)) * trueScale < kDockSegmentRange) {
                state.segments.push_back({a.x, a.y, b.x, b.y});
            }
        }
        start = end;
    }
}

void ComputeDockDistances(DockState& state)
{
    // Cleared before any early return, so clearances from an earlier position cannot remain.
    state.results.clear();
    if (state.segments.empty()) {
        return;
    }
    const Ellipsoid ellipsoid = CurrentTrafficEllipsoid();
    const MercatorProjection projection = CurrentTrafficProjection();
    DockResult corner[4];
    for (int side = 0; side < 4; ++side) {
        corner[side].kind = 0;
        corner[side].side = side;
        corner[side].hull = state.corners[side];
        const std::optional<DoublePoint> chart = NearestChartPoint(state.segments, state.corners[side]);
        corner[side].chart = chart.value_or(state.corners[side]);
        // The nearest point was chosen by planar distance; the figure reported is the true one.
        corner[side].distance = TrueDistance(projection, ellipsoid, corner[side].hull, corner[side].chart);
    }
    const DockResult& stern = corner[0].distance < corner[1].distance ? corner[0] : corner[1];
    const DockResult& bow = corner[2].distance < corner[3].distance ? corner[2] : corner[3];
    // The pair is dropped only together: a stern at 100 m keeps a bow at 2000 m in the list.
    if (stern.distance > kDockResultRange && bow.distance > kDockResultRange) {
        return;
    }
    state.results.push_back(stern);
    state.results.push_back(bow);
    if (state.speed == 0.0) {
        return;
    }
    const DoublePoint middle{(state.corners[2].x + state.corners[3].x) / 2.0,
                             (state.corners[2].y + state.corners[3].y) / 2.0};
    GeoPoint start;
    projection.Inverse(middle.x, middle.y, start.longitude, start.latitude);
    GeoPoint end = start;
    if (!Step(ellipsoid, end, state.course, kDockResultRange)) {
        return;
    }
    // A rhumb line is straight in Mercator, so the whole course line can be tested as one segment
    // between its ends.
    const DoublePoint endPoint = Project(projection, end);
    IntPoint a;
    IntPoint b;
    // Converted to centimetres because the chart segments are stored in them and the intersection
    // test takes whole numbers.
    MetresToCentimetres(middle.x, middle.y, a.x, a.y);
    MetresToCentimetres(endPoint.x, endPoint.y, b.x, b.y);
    std::optional<double> nearest;
    for (const DockSegment& segment : state.segments) {
        const std::optional<double> t = ProbeCrossing(a, b, {segment.x1, segment.y1}, {segment.x2, segment.y2});
        if (t && (!nearest || *t < *nearest)) {
            nearest = t;
        }
    }
    if (!nearest) {
        return;
    }
    DockResult ahead;
    ahead.kind = 1;
    ahead.hull = middle;
    // The fraction is applied to the same centimetre end points the crossing was computed from,
    // then turned back into metres.
    ahead.chart = {(a.x + (static_cast<double>(b.x) - a.x) * *nearest) / 100.0,
                   (a.y + (static_cast<double>(b.y) - a.y) * *nearest) / 100.0};
    ahead.distance = TrueDistance(projection, ellipsoid, ahead.hull, ahead.chart);
    // In front, so DrawDockResults places its label first, at its preferred spot, and the corner
    // labels give way.
    state.results.insert(state.results.begin(), ahead);
}

std::wstring DockLabelText(const DockResult& result, double speed)
{
    char text[96];
    int length = std::snprintf(text, sizeof text, "%.1fm", result.distance);
    if (result.kind == 1 && speed != 0.0) {
        // Speed is in millimetres per second, hence the factor 1000: 40 m at 1030 mm/s takes 38.8
        // s and reads "39s".
        const double seconds = result.distance * 1000.0 / speed;
        if (seconds >= 0.0 && seconds <= kDockLongestTime) {
            const double rounded = std::round(seconds);
            const size_t used = static_cast<size_t>(std::max(length, 0));
            // The unit is chosen on the rounded value, so "60s" does not appear: 59.4 s gives
            // "59s", 59.6 s gives "1.0min".
            if (rounded > 59.0) {
                length += std::snprintf(text + used, sizeof text - used, ",%.1fmin", seconds / 60.0);
            } else {
                length += std::snprintf(text + used, sizeof text - used, ",%.0fs", rounded);
            }
        }
    }
    std::wstring out;
    for (int i = 0; i < length && text[i] != '\0'; ++i) {
        out.push_back(static_cast<wchar_t>(text[i]));
    }
    return out;
}

RectF PlaceDockLabel(const RectF& box, const std::vector<RectF>& placed, float step)
{
    if (!OverlapsAny(box, placed)) {
        return box;
    }
    constexpr int kTries = 200;
    for (int k = 1; k <= kTries; ++k) {
        for (const float sign : {1.0f, -1.0f}) {
            // Each offset is counted from the original box, not from the last try: a step of 6
            // gives 6, -6, 12, -12.
            const RectF moved = Shifted(box, sign * static_cast<float>(k) * step);
            if (!OverlapsAny(moved, placed)) {
                return moved;
            }
        }
    }
    return box;
}

uint32_t DockLineColour(const DockResult& result, const ChartPainter& painter, uint8_t palette)
{
    // The kind is tested first because the distance ahead leaves its side at 0, which would
    // otherwise pass for a stern corner.
    if (result.kind == 1) {
        return painter.TokenColour(palette != 0 ? "CHMGF" : "CHMGD");
    }
    return painter.TokenColour(result.side <= 1 ? "CHCOR" : "DNGHL");
}

void DrawDockResults(const DockState& state, const ViewTransform& transform, Canvas& canvas, ChartPainter& painter,
                     ChartTextPainter& textPainter, uint8_t palette, float pixelPitchMm)
{
    const float pen = StandardPenWidth(pixelPitchMm);
    const float pad = 1.5f * pen;
    std::vector<RectF> placed;
    for (const DockResult& result : state.results) {
        const Color colour(DockLineColour(result, painter, palette));
        double hx = 0.0, hy = 0.0, cx = 0.0, cy = 0.0;
        transform.WorldToScreenF(result.hull.x, result.hull.y, hx, hy);
        transform.WorldToScreenF(result.chart.x, result.chart.y, cx, cy);
        canvas.SetStrokeColor(colour);
        canvas.SetLineWidth(pen);
        canvas.DrawLine(static_cast<float>(hx), static_cast<float>(hy), static_cast<float>(cx), static_cast<float>(cy));

        const std::wstring text = DockLabelText(result, state.speed);
        // Measured at the origin, so the box's left and top are the text's own offsets from its
        // anchor. They are subtracted again when drawing, which puts the text exactly one pad
        // inside the box.
        const TextBox measured = textPainter.MeasureLabel(0.0f, 0.0f, text, 3, 3, 0, 0);
        const float width = measured.right - measured.left + 2.0f * pad;
        const float height = measured.bottom - measured.top + 2.0f * pad;
        const float x = static_cast<float>(cx);
        const float y = static_cast<float>(cy);
        RectF box;
        // The box grows away from the hull end: with the chart end to the right it extends right,
        // otherwise left. Equal coordinates go right and down.
        box.left = cx >= hx ? x : x - width;
        box.right = box.left + width;
        box.top = cy >= hy ? y : y - height;
        box.bottom = box.top + height;
        box = PlaceDockLabel(box, placed, 3.0f * pen);
        placed.push_back(box);
        canvas.SetColor(colour);
        canvas.DrawRect(box, PaintMode::Fill);
        // These settings stay on the caller's text painter after the call.
        textPainter.textColour = painter.TokenColour("CHWHT");
        textPainter.halo = false;
        textPainter.DrawLabel(box.left + pad - measured.left, box.top + pad - measured.top, text, 3, 3, 0, 0);
    }
}

}  // namespace Velkor
