#include "overlays/OwnShipLayer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "base/Clock.h"
#include "base/PixelSize.h"
#include "chart/PortrayalSettings.h"
#include "overlays/ChartCellAtPoint.h"
#include "overlays/OverlayRules.h"
#include "overlays/TargetDrawing.h"
#include "overlays/VectorArrow.h"
#include "render/Canvas.h"
#include "render/OverlayPaintCache.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetSymbols.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;
constexpr double kPainterMarginMm = 10.0;
constexpr double kInnerCircleMm = 1.2;
constexpr double kOuterCircleMm = 2.5;
constexpr double kCirclePenMm = 0.5;
constexpr double kBeamLineHalfMm = 5.0;
constexpr double kMarkHalfMm = 1.5;
constexpr double kTrackDotScale = 50000.0;
constexpr double kRingStepMetres = 185.2;  // a tenth of a nautical mile
constexpr double kDueSouth = 180.0;
constexpr double kTurnVectorSeconds = 300.0;
constexpr double kShortestTurnVector = 1.0;  // metres
constexpr double kTurnCourseDifference = 1.0;
// The curved vector's points closer than this to the last one drawn are left out of its line (pixels).
constexpr double kCurveStepPixels = 2.0;
// Courses read back from the filters' states carry rounding of about 1e-12 degrees; a difference within this of
// the threshold counts as equal to it.
constexpr double kCourseTolerance = 1e-9;

// The smaller angle between two courses, degrees.
double CourseDifference(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

void TracePolygon(Canvas& canvas, const IntPoint* points, size_t count)
{
    if (count == 0) {
        return;
    }
    canvas.MoveTo(static_cast<float>(points[0].x), static_cast<float>(points[0].y));
    for (size_t i = 1; i < count; ++i) {
        canvas.LineTo(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    }
    canvas.ClosePath();
}

// The rings of a clipper's output as figures of the current path (one ring when it gives no part lengths).
void TraceClippedParts(Canvas& canvas, const PointBuffer& clipped)
{
    const auto points = clipped.PointSpan();
    if (clipped.PartCount() <= 1) {
        TracePolygon(canvas, points.data(), points.size());
        return;
    }
    size_t start = 0;
    for (const int32_t count : clipped.PartSpan()) {
        const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), points.size() - start);
        TracePolygon(canvas, points.data() + start, n);
        start += n;
    }
}

void StrokeCircle(Canvas& canvas, double x, double y, double r)
{
    canvas.DrawEllipse(static_cast<float>(x - r), static_cast<float>(y - r), static_cast<float>(x + r),
                       static_cast<float>(y + r), PaintMode::Stroke);
}

}  // namespace

bool IsOutlinedHull(const OwnDimensions& d)
{
    return IsOutlinedHull(d.length, d.beam);
}

OwnHullPlacement PlaceOwnHull(const OwnDimensions& d, double ax, double ay, double bowAngle, double latitude,
                              double viewScale, const MercatorProjection& projection)
{
    OwnHullPlacement hull;
    hull.x = ax;
    hull.y = ay;
    hull.shape = IsOutlinedHull(d);
    if (!hull.shape) {
        return hull;
    }
    const double radius = projection.ParallelRadius(latitude);
    const double pixelsPerMetre = radius > 0.0 ? projection.a / radius * viewScale : 0.0;
    hull.lengthPixels = d.length / 10.0 * pixelsPerMetre;
    hull.beamPixels = d.beam / 10.0 * pixelsPerMetre;
    if (d.beam >= d.portOffset && d.length >= d.sternOffset) {
        const double ahead = (d.length / 2.0 - d.sternOffset) / 10.0 * pixelsPerMetre;
        const double starboard = (d.beam / 2.0 - d.portOffset) / 10.0 * pixelsPerMetre;
        const double side = bowAngle - std::numbers::pi / 2.0;
        hull.x += ahead * std::cos(bowAngle) + starboard * std::cos(side);
        hull.y -= ahead * std::sin(bowAngle) + starboard * std::sin(side);
    }
    return hull;
}

struct OwnShipLayer::Frame {
    Frame(Canvas& canvasValue, const ViewTransform& transformValue, RasterChartPainter& painterValue)
        : canvas(canvasValue), transform(transformValue), painter(painterValue)
    {
    }

    Canvas& canvas;
    const ViewTransform& transform;
    RasterChartPainter& painter;
    MercatorProjection projection;
    Ellipsoid ellipsoid;
    float pitch = kDefaultPixelSizeMm;
    float pen = 1.0f;
    uint8_t palette = 0;
    Color ships;

    // The own ship as copied under the mutex.
    SourceMode mode = SourceMode::None;
    GeoPoint position;  // degrees
    double x = 0.0;     // Mercator metres
    double y = 0.0;
    double speed = 0.0;    // mm/s
    double course = 0.0;   // degrees
    double heading = 0.0;  // degrees
    // Whether course and heading are hers: without them they hold the 0 a value not available is read as, and
    // nothing is drawn along it.
    bool hasCourse = false;
    bool hasHeading = false;
    OwnDimensions dimensions;
    std::vector<IntPoint> track;
    bool predictorFresh = false;
    PointMotion bow;
    PointMotion stern;

    // The drawing centre C on the screen and as a position.
    double cx = 0.0;
    double cy = 0.0;
    GeoPoint centre;
    double bowAngle = 0.0;  // radians, screen
    bool outlined = false;
    double beamPixels = 0.0;

    // The screen point of a position.
    DoublePoint Screen(double latitude, double longitude) const
    {
        double wx = 0.0;
        double wy = 0.0;
        projection.Forward(longitude, latitude, wx, wy);
        DoublePoint p;
        transform.WorldToScreenF(wx, wy, p.x, p.y);
        return p;
    }
    // The screen angle of a course (degrees), radians.
    double ScreenAngle(double courseDegrees) const
    {
        return (90.0 - (courseDegrees - transform.rotation / 100.0)) * kDegrees;
    }
    bool InView(double px, double py, const OwnShipLayer& layer) const
    {
        return px >= layer.viewLeft_ && px <= layer.viewRight_ && py >= layer.viewTop_ && py <= layer.viewBottom_;
    }
};

bool OwnShipLayer::PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key)
{
    return DescribeByDrawing(*this, view, transform, key);
}

void OwnShipLayer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    RasterChartPainter painter;
    if (!painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return;
    }
    Frame frame(canvas, transform, painter);
    frame.projection = CurrentTrafficProjection();
    frame.ellipsoid = CurrentTrafficEllipsoid();
    frame.pitch = PixelSizeMm();
    frame.pen = StandardPenWidth(frame.pitch);
    frame.palette = CurrentPortrayalSettings().PaletteKey;
    frame.ships = Color(painter.TokenColour("SHIPS"));
    viewLeft_ = transform.x;
    viewTop_ = transform.y;
    viewRight_ = transform.x + transform.width;
    viewBottom_ = transform.y + transform.height;
    clipper_.SetClipRect(viewLeft_, viewTop_, viewRight_, viewBottom_);
    dock_.results.clear();

    const ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    const bool pastTrack = settings.ownPastTrack.load() != 0;
    OwnShipState& own = OwnShipState::Instance();
    frame.mode = own.sourceMode.load();
    const double now = static_cast<double>(CurrentClock().TickMilliseconds()) / 1000.0;
    {
        std::lock_guard lock(own.Mutex());
        const ShipRecord& record = own.ShipNow();
        if (!record.HasValidPosition() || record.x == kNotProjected || record.y == kNotProjected) {
            return;
        }
        frame.position = {record.longitude / 1e6, record.latitude / 1e6};
        frame.x = record.x;
        frame.y = record.y;
        frame.speed = IsValidSog(record.sog) ? record.sog : 0.0;
        frame.course = IsValidCog(record.cog) ? record.cog / 100.0 : 0.0;
        frame.heading = OwnHeadingDegrees(frame.mode, record.heading, frame.course);
        frame.hasCourse = IsValidCog(record.cog);
        frame.hasHeading = OwnHeadingKnown(frame.mode, record.heading, record.cog);
        frame.dimensions = own.DimensionsInForce();
        if (pastTrack && record.track != nullptr) {
            for (const TrackPoint& point : record.track->Points()) {
                IntPoint p;
                transform.WorldToScreen(point.x, point.y, p.x, p.y);
                frame.track.push_back(p);
            }
        }
        // The predictor is read here, with the record, so that the turn prediction never sees it half updated.
        const ShipPredictor& predictor = own.predictor;
        frame.predictorFresh = predictor.firstFixTime > 0.0 &&
                               now - predictor.lastUpdateTime <= kFreshPredictionSeconds;
        if (frame.predictorFresh) {
            frame.bow = predictor.PredictedPoint(kBowCentre);
            frame.stern = predictor.PredictedPoint(kSternCentre);
        }
    }

    // The painter's rectangle: the viewport widened by 10 mm, so that lines end beyond the edge.
    const int32_t margin = RoundHalfAway(MillimetresToPixels(kPainterMarginMm, frame.pitch));
    canvas.Save();
    canvas.ClipRect(static_cast<float>(int64_t{viewLeft_} - margin), static_cast<float>(int64_t{viewTop_} - margin),
                    static_cast<float>(int64_t{viewRight_} + margin),
                    static_cast<float>(int64_t{viewBottom_} + margin));
    painter.AttachCanvas(&canvas);

    double px = 0.0;
    double py = 0.0;
    transform.WorldToScreenF(frame.x, frame.y, px, py);
    frame.bowAngle = frame.ScreenAngle(frame.heading);
    // Her hull lies along her heading as OwnHeadingKnown finds one (reported, else her course): without one it is
    // not laid out at all, and the two circles stay on her antenna rather than on a centre put ahead of it along the
    // 0 her heading then reads as.
    OwnHullPlacement hull;
    hull.x = px;
    hull.y = py;
    if (frame.hasHeading) {
        hull = PlaceOwnHull(frame.dimensions, px, py, frame.bowAngle, frame.position.latitude, transform.scale,
                            frame.projection);
    }
    frame.cx = hull.x;
    frame.cy = hull.y;
    {
        double wx = 0.0;
        double wy = 0.0;
        transform.ScreenToWorld(frame.cx, frame.cy, wx, wy);
        frame.projection.Inverse(wx, wy, frame.centre.longitude, frame.centre.latitude);
    }
    frame.outlined = ChooseShipSymbol(frame.dimensions.length, frame.dimensions.beam, hull.lengthPixels * frame.pitch,
                                      frame.hasHeading) == ShipSymbolKind::HullOutline;
    Color opaque = frame.ships;
    opaque.a = 255;

    // The hull outline, or the two circles.
    if (frame.outlined) {
        frame.beamPixels = hull.beamPixels;
        IntPoint outline[8];
        IntRect box;
        MakeShipOutline(outline, box, hull.lengthPixels, hull.beamPixels, frame.cx, frame.cy, frame.bowAngle);
        if (!(box.x2 < viewLeft_ || box.x1 > viewRight_ || box.y2 < viewTop_ || box.y1 > viewBottom_)) {
            Color fill = frame.ships;
            fill.a = 128;
            canvas.SetColor(fill);
            canvas.SetStrokeColor(opaque);
            canvas.SetLineWidth(2.0f * frame.pen);
            const bool inside = box.x1 >= viewLeft_ && box.x2 <= viewRight_ && box.y1 >= viewTop_ &&
                                box.y2 <= viewBottom_;
            if (inside) {
                TracePolygon(canvas, outline, 8);
                canvas.EndPath(PaintMode::FillStroke);
            } else {
                clipper_.ClipRing(outline, 8);
                const PointBuffer& clipped = clipper_.Output();
                if (clipped.PointCount() > 0) {
                    TraceClippedParts(canvas, clipped);
                    canvas.EndPath(PaintMode::Fill);
                }
                TracePolygon(canvas, outline, 8);
                canvas.EndPath(PaintMode::Stroke);
            }
        }
    } else if (frame.InView(frame.cx, frame.cy, *this)) {
        canvas.SetStrokeColor(opaque);
        canvas.SetLineWidth(MillimetresToPixels(kCirclePenMm, frame.pitch));
        StrokeCircle(canvas, frame.cx, frame.cy, MillimetresToPixels(kInnerCircleMm, frame.pitch));
        StrokeCircle(canvas, frame.cx, frame.cy, MillimetresToPixels(kOuterCircleMm, frame.pitch));
    }

    // The reference point.
    if (frame.InView(px, py, *this)) {
        const double r = 1.5 * frame.pen;
        canvas.SetColor(opaque);
        canvas.DrawEllipse(static_cast<float>(px - r), static_cast<float>(py - r), static_cast<float>(px + r),
                           static_cast<float>(py + r), PaintMode::Fill);
    }

    // The past track.
    if (!frame.track.empty()) {
        canvas.SetStrokeColor(Color(painter.TokenColour("SYTRK")));
        canvas.SetLineWidth(frame.pen);
        canvas.MoveTo(static_cast<float>(frame.track[0].x), static_cast<float>(frame.track[0].y));
        for (size_t i = 1; i < frame.track.size(); ++i) {
            canvas.LineTo(static_cast<float>(frame.track[i].x), static_cast<float>(frame.track[i].y));
        }
        canvas.EndPath(PaintMode::Stroke);
        if (DisplayScaleDenominator(frame.pitch, transform.scale) < kTrackDotScale) {
            canvas.SetColor(opaque);
            const float r = frame.pen;
            for (const IntPoint& p : frame.track) {
                if (frame.InView(p.x, p.y, *this)) {
                    canvas.DrawEllipse(static_cast<float>(p.x) - r, static_cast<float>(p.y) - r,
                                       static_cast<float>(p.x) + r, static_cast<float>(p.y) + r, PaintMode::Fill);
                }
            }
        }
    }

    // The beam line, across the heading through the centre: none across the 0 her heading reads as without one.
    if (settings.ownBeamLine.load() != 0 && frame.hasHeading) {
        const double half =
            MillimetresToPixels(kBeamLineHalfMm, frame.pitch) + (frame.outlined ? frame.beamPixels / 2.0 : 0.0);
        const double across = frame.bowAngle - std::numbers::pi / 2.0;
        const double dx = half * std::cos(across);
        const double dy = -half * std::sin(across);
        canvas.SetStrokeColor(opaque);
        canvas.SetLineWidth(frame.pen);
        canvas.DrawLine(static_cast<float>(frame.cx - dx), static_cast<float>(frame.cy - dy),
                        static_cast<float>(frame.cx + dx), static_cast<float>(frame.cy + dy));
    }

    // The range ring: its radius measured due south of the centre.
    if (settings.showRangeRing.load() != 0) {
        const double metres = settings.rangeRingRadius.load() * kRingStepMetres;
        double latitude = 0.0;
        double longitude = 0.0;
        if (metres > 0.0 && frame.ellipsoid.RhumbDirect(frame.centre.latitude, frame.centre.longitude, kDueSouth,
                                                        metres, latitude, longitude)) {
            const DoublePoint edge = frame.Screen(latitude, longitude);
            const double r = std::hypot(edge.x - frame.cx, edge.y - frame.cy);
            canvas.SetStrokeColor(opaque);
            canvas.SetLineWidth(frame.pen);
            StrokeCircle(canvas, frame.cx, frame.cy, r);
        }
    }

    // Under way, the heading line along her heading and the vector along her course, each only when she has it (an
    // own GPS may give a speed and no course).
    if (frame.speed != 0.0) {
        if (settings.ownHeadingLine.load() != 0 && frame.hasHeading) {
            // Long enough to leave the screen from wherever the centre lies: twice the larger side of the view plus
            // the distance from the centre to the middle of the view.
            const double middleX = viewLeft_ + transform.width / 2.0;
            const double middleY = viewTop_ + transform.height / 2.0;
            const double length =
                2.0 * std::max(transform.width, transform.height) + std::hypot(frame.cx - middleX, frame.cy - middleY);
            canvas.SetStrokeColor(opaque);
            canvas.SetLineWidth(frame.pen);
            canvas.DrawLine(static_cast<float>(frame.cx), static_cast<float>(frame.cy),
                            static_cast<float>(frame.cx + length * std::cos(frame.bowAngle)),
                            static_cast<float>(frame.cy - length * std::sin(frame.bowAngle)));
        }
        if (settings.ownVectorLine.load() != 0 && frame.hasCourse) {
            if (EngineRenderParameters::Instance().curveVector.load() != 0) {
                DrawCurvedVector(frame);
            } else {
                DrawCourseVector(frame);
            }
        }
        DrawTurnPrediction(frame);
    }

    RunDockingAid(frame);
    painter.DetachCanvas();
    canvas.Restore();
}

void OwnShipLayer::DrawCourseVector(Frame& frame)
{
    const int32_t period = ShipDisplaySettings::Instance().ownVectorPeriod.load();
    const double metres = period * frame.speed / 1000.0;
    double latitude = 0.0;
    double longitude = 0.0;
    if (!(metres > 0.0) || !frame.ellipsoid.RhumbDirect(frame.centre.latitude, frame.centre.longitude, frame.course,
                                                        metres, latitude, longitude)) {
        return;
    }
    const DoublePoint end = frame.Screen(latitude, longitude);
    Canvas& canvas = frame.canvas;
    Color colour = frame.ships;
    colour.a = 255;
    canvas.SetStrokeColor(colour);
    canvas.SetLineWidth(2.0f * frame.pen);
    canvas.DrawLine(static_cast<float>(frame.cx), static_cast<float>(frame.cy), static_cast<float>(end.x),
                    static_cast<float>(end.y));
    const double angle = frame.ScreenAngle(frame.course);
    DrawVectorArrow(canvas, end.x, end.y, angle / kDegrees, colour, frame.pen, frame.pitch);

    const uint8_t marks = ShipDisplaySettings::Instance().ownVectorMarks.load();
    const double length = std::hypot(end.x - frame.cx, end.y - frame.cy);
    const double mpm = frame.pitch * length / period * 60.0;
    if ((marks != 1 && marks != 2) || !(mpm > 1.0 || 6.0 * mpm > 2.5)) {
        return;
    }
    const double half = MillimetresToPixels(kMarkHalfMm, frame.pitch);
    const double across = angle - std::numbers::pi / 2.0;
    const double ax = half * std::cos(across);
    const double ay = -half * std::sin(across);
    const int32_t step = marks == 1 ? 60 : 360;
    for (int32_t t = step; t < period; t += step) {
        const bool sixth = t % 360 == 0;
        if (!sixth && !(mpm > 1.0)) {
            continue;
        }
        const double f = static_cast<double>(t) / period;
        const double mx = frame.cx + f * (end.x - frame.cx);
        const double my = frame.cy + f * (end.y - frame.cy);
        canvas.SetLineWidth((sixth ? 5.0f : 2.0f) * frame.pen);
        canvas.DrawLine(static_cast<float>(mx - ax), static_cast<float>(my - ay), static_cast<float>(mx + ax),
                        static_cast<float>(my + ay));
    }
}

void OwnShipLayer::DrawCurvedVector(Frame& frame)
{
    const int32_t seconds = 60 * (ShipDisplaySettings::Instance().ownVectorPeriod.load() / 60);
    if (seconds <= 0) {
        return;
    }
    // The predictor's state is taken once, under the own-ship mutex, so that every second of the vector comes from
    // the same fixes; the seconds are then predicted from that copy without holding the mutex.
    OwnShipState& own = OwnShipState::Instance();
    TrackPrediction basis;
    bool predicting = false;
    {
        std::lock_guard lock(own.Mutex());
        predicting = own.predictor.TrackBasis(frame.position, basis);
    }
    std::vector<GeoPoint> positions;
    positions.reserve(static_cast<size_t>(seconds));
    for (int32_t t = 1; t <= seconds; ++t) {
        GeoPoint predicted;
        double heading = 0.0;
        const bool ok = predicting && basis.Predict(t, predicted, heading) && std::isfinite(predicted.latitude) &&
                        std::isfinite(predicted.longitude) && std::fabs(predicted.latitude) <= 90.0 &&
                        std::fabs(predicted.longitude) <= 180.0;
        if (!ok) {
            // Dead reckoning for a second the predictor refuses.
            GeoPoint reckoned;
            if (!frame.ellipsoid.RhumbDirect(frame.centre.latitude, frame.centre.longitude, frame.course,
                                             t * frame.speed / 1000.0, reckoned.latitude, reckoned.longitude)) {
                continue;
            }
            predicted = reckoned;
        }
        positions.push_back(predicted);
    }
    if (positions.size() < 2) {
        return;
    }
    Canvas& canvas = frame.canvas;
    Color colour = frame.ships;
    colour.a = 255;
    canvas.SetStrokeColor(colour);
    canvas.SetLineWidth(2.0f * frame.pen);
    std::vector<DoublePoint> screen;
    screen.reserve(positions.size());
    for (const GeoPoint& p : positions) {
        screen.push_back(frame.Screen(p.latitude, p.longitude));
    }
    // A point within a pixel or so of the last one drawn adds nothing to the line but stroking work: the curve's
    // radius is many pixels, so the chords it leaves out lie within a small fraction of a pixel of the curve.
    // Bevelled joins: between segments a degree or two apart they look as round ones do, and stroke much faster.
    canvas.SetLineJoin(LineJoin::Bevel);
    canvas.MoveTo(static_cast<float>(screen[0].x), static_cast<float>(screen[0].y));
    DoublePoint drawn = screen[0];
    for (size_t i = 1; i < screen.size(); ++i) {
        if (i + 1 == screen.size() || std::hypot(screen[i].x - drawn.x, screen[i].y - drawn.y) >= kCurveStepPixels) {
            canvas.LineTo(static_cast<float>(screen[i].x), static_cast<float>(screen[i].y));
            drawn = screen[i];
        }
    }
    canvas.EndPath(PaintMode::Stroke);
    canvas.SetLineJoin(LineJoin::Round);

    // The local course at a point: the rhumb-line course from the point before it.
    const auto localCourse = [&](size_t i) {
        double course = frame.course;
        double distance = 0.0;
        const GeoPoint& a = i == 0 ? frame.centre : positions[i - 1];
        const GeoPoint& b = positions[i];
        if (!frame.ellipsoid.RhumbInverse(a.latitude, a.longitude, b.latitude, b.longitude, course, distance) ||
            distance <= 0.0) {
            course = frame.course;
        }
        return course;
    };
    const uint8_t marks = ShipDisplaySettings::Instance().ownVectorMarks.load();
    if (marks == 1 || marks == 2) {
        const double half = MillimetresToPixels(kMarkHalfMm, frame.pitch);
        for (size_t i = 59; i < screen.size(); i += 60) {
            const double across = frame.ScreenAngle(localCourse(i)) - std::numbers::pi / 2.0;
            const double ax = half * std::cos(across);
            const double ay = -half * std::sin(across);
            canvas.SetLineWidth(((i + 1) % 360 == 0 ? 6.0f : 2.0f) * frame.pen);
            canvas.DrawLine(static_cast<float>(screen[i].x - ax), static_cast<float>(screen[i].y - ay),
                            static_cast<float>(screen[i].x + ax), static_cast<float>(screen[i].y + ay));
        }
    }
    const size_t last = screen.size() - 1;
    DrawVectorArrow(canvas, screen[last].x, screen[last].y, frame.ScreenAngle(localCourse(last)) / kDegrees, colour,
                    frame.pen, frame.pitch);
}

void OwnShipLayer::DrawTurnPrediction(Frame& frame)
{
    // The vectors start from her bow and her stern, which lie along her heading: without one, where they lie is not
    // known.
    if (!frame.hasHeading || !frame.predictorFresh ||
        !(CourseDifference(frame.bow.course, frame.stern.course) > kTurnCourseDifference + kCourseTolerance)) {
        return;
    }
    const double half = frame.dimensions.length / 20.0;  // half the length in metres
    GeoPoint bow = frame.centre;
    GeoPoint stern = frame.centre;
    if (half > 0.0) {
        frame.ellipsoid.RhumbDirect(frame.centre.latitude, frame.centre.longitude, frame.heading, half, bow.latitude,
                                    bow.longitude);
        frame.ellipsoid.RhumbDirect(frame.centre.latitude, frame.centre.longitude,
                                    std::fmod(frame.heading + 180.0, 360.0), half, stern.latitude, stern.longitude);
    }
    const float pen = std::max(1.0f, MillimetresToPixels(0.1, frame.pitch));
    const Color colour(frame.painter.TokenColour("CHMGD"));
    Canvas& canvas = frame.canvas;
    for (const auto& [from, motion] : {std::pair{bow, frame.bow}, std::pair{stern, frame.stern}}) {
        const double metres = motion.speed * kTurnVectorSeconds;
        double latitude = 0.0;
        double longitude = 0.0;
        if (!(metres >= kShortestTurnVector) ||
            !frame.ellipsoid.RhumbDirect(from.latitude, from.longitude, motion.course, metres, latitude, longitude)) {
            continue;
        }
        const DoublePoint start = frame.Screen(from.latitude, from.longitude);
        const DoublePoint end = frame.Screen(latitude, longitude);
        canvas.SetStrokeColor(colour);
        canvas.SetLineWidth(2.0f * pen);
        canvas.DrawLine(static_cast<float>(start.x), static_cast<float>(start.y), static_cast<float>(end.x),
                        static_cast<float>(end.y));
        DrawVectorArrow(canvas, end.x, end.y, frame.ScreenAngle(motion.course) / kDegrees, colour, pen, frame.pitch);
    }
}

void OwnShipLayer::RunDockingAid(Frame& frame)
{
    const OwnDimensions& d = frame.dimensions;
    // Her bow and stern lie along her heading: without one, which end is nearer is not known.
    if (d.length == 0 || d.beam == 0 || d.beam < d.portOffset || d.length < d.sternOffset ||
        EngineRenderParameters::Instance().ownDockMode.load() == 0 || frame.mode != SourceMode::OwnAis ||
        !frame.hasHeading) {
        return;
    }
    // Acquires the cached features of the own ship's cell only; the target layer caches them.
    CollectNearbySegments(CurrentChartSet(), 0, frame.position.longitude, frame.position.latitude, frame.x, frame.y,
                          dock_);
    // The distance ahead is measured along her course: without one she is taken as not moving.
    dock_.speed = frame.hasCourse ? frame.speed : 0.0;
    dock_.course = frame.course;
    if (!HullCorners(dock_.corners, frame.position.longitude, frame.position.latitude, d.length / 10.0, d.beam / 10.0,
                     d.portOffset / 10.0, d.sternOffset / 10.0, frame.heading)) {
        return;
    }
    ComputeDockDistances(dock_);
    if (dock_.results.empty()) {
        return;
    }
    RasterChartTextPainter text;
    text.SetPixelSize(frame.pitch);
    text.SetFont(L"", 12.0f, false, false);
    text.AttachCanvas(&frame.canvas);
    DrawDockResults(dock_, frame.transform, frame.canvas, frame.painter, text, frame.palette, frame.pitch);
    text.DetachCanvas();
}

}  // namespace Velkor
