#include "overlays/CPALyr.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "base/Ellipsoid.h"
#include "base/GeometryTypes.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "overlays/LayerSlot.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "traffic/NavigationGeometry.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/ShipPredictor.h"
#include "traffic/ShipRecord.h"
#include "traffic/TargetLoss.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

LayerSlot<CPALyr>& Handle()
{
    static LayerSlot<CPALyr> handle;
    return handle;
}

constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr double kMarkerDiscMm = 1.0;
constexpr double kMarkerRingMm = 2.0;
// Below this sine the target's course runs parallel to the own heading: it never meets the heading line.
constexpr double kParallelSine = 1e-12;
// A stored Mercator coordinate at or beyond this is "not projected".
constexpr double kProjectedLimit = 1e300;

// What the pass takes of a ship record: the reported position, motion by this layer's validity rules, the stored
// Mercator position and the dimensions (decimetres).
struct ShipFix {
    GeoPoint position;
    double speed = 0.0;  // mm/s
    // Degrees: her course over ground. A ship without one comes here only at rest (the pass works nothing out for
    // one under way without it): she makes no way along any course, and takes the one FixOf is given.
    double course = 0.0;
    // Degrees: where her bow points, her heading, else her course; none with neither, and then nothing is laid along
    // it: no hull from the antenna, and for the own ship no heading line to cross.
    std::optional<double> heading;
    double x = kNotProjected;
    double y = kNotProjected;
    OwnDimensions dimensions;
};

// Speed valid below 52577 mm/s (else 0), course below 36000 hundredths of a degree (else restCourse), and the heading
// by the course's limit too (else the course, else none): 359.01 to 359.99 degrees is a heading here, as the card
// reads it. A target whose motion is not known (IsMotionKnown) never comes here, nor any while the own ship's is not
// known: the pass works nothing out for her. So a ship without a course is at rest, where a course moves her nowhere;
// the one she is given only decides which way the crossing computation takes her to be turned (ComputeCpaTcpa). The
// own ship's heading is taken by the own ship's rule instead (OwnFixOf).
ShipFix FixOf(const ShipRecord& ship, const OwnDimensions& dimensions, double restCourse)
{
    ShipFix fix;
    fix.position = {ship.longitude / 1e6, ship.latitude / 1e6};
    fix.speed = IsValidSog(ship.sog) ? ship.sog : 0.0;
    fix.course = IsValidCog(ship.cog) ? ship.cog / 100.0 : restCourse;
    if (ship.heading < kCogLimit) {
        fix.heading = ship.heading / 100.0;
    } else if (IsValidCog(ship.cog)) {
        fix.heading = fix.course;
    }
    fix.x = ship.x;
    fix.y = ship.y;
    fix.dimensions = dimensions;
    return fix;
}

// The own ship as the pass takes her: her heading is the one every reader of the own ship takes (OwnHeadingDegrees),
// so that her bow-crossing line and her reference point's offset from the antenna follow her course whenever her
// record holds no heading of her own, and she has none with neither (OwnHeadingKnown). At rest without a course she
// is taken as turned the way her bow points, the line the crossing is measured along; with neither she keeps a
// course of 0 along which nothing is laid (she makes no way, and her crossing is dropped). Caller holds the own-ship
// mutex. Her motion is taken as of now (ShipNow): a GPS course or speed whose hold has passed is none.
ShipFix OwnFixOf(OwnShipState& state)
{
    const ShipRecord& record = state.ShipNow();
    const SourceMode mode = state.sourceMode.load();
    ShipFix fix = FixOf(record, state.DimensionsInForce(), 0.0);
    fix.heading.reset();
    if (OwnHeadingKnown(mode, record.heading, record.cog)) {
        fix.heading = OwnHeadingDegrees(mode, record.heading, fix.course);
    }
    fix.course = OwnCrossingCourse(mode, record.heading, record.cog);
    return fix;
}

// A ship where the constructions start: its reference position and that position's screen point.
struct ShipPlace {
    GeoPoint position;
    IntPoint screen;
};

double SinDegrees(double degrees)
{
    return std::sin(degrees * kDegreesToRadians);
}

// One pass of the layer over the requests: the geometry and the drawing, with the pass's pen, projection and
// ellipsoid.
class CpaPass {
public:
    CpaPass(Canvas& canvas, ChartPainter& painter, const ViewTransform& transform)
        : canvas_(canvas),
          painter_(painter),
          transform_(transform),
          projection_(CurrentTrafficProjection()),
          ellipsoid_(CurrentTrafficEllipsoid())
    {
        const float pitch = PixelSizeMm();
        pen_ = StandardPenWidth(pitch);
        disc_ = MillimetresToPixels(kMarkerDiscMm, pitch);
        ring_ = MillimetresToPixels(kMarkerRingMm, pitch);
    }

    // The hull centre when the ship has a length, a beam and a heading (or course), else the reported position
    // (drawn from the stored Mercator position).
    ShipPlace PlaceOf(const ShipFix& fix) const
    {
        const OwnDimensions& d = fix.dimensions;
        if (d.length != 0 && d.beam != 0 && fix.heading) {
            const double length = d.length / 10.0;
            const double beam = d.beam / 10.0;
            const HullPoint antenna{(d.portOffset / 10.0 - beam / 2.0) / beam, d.sternOffset / 10.0 / length};
            const GeoPoint centre = HullPointPosition(length, beam, *fix.heading, antenna, fix.position, {0.0, 0.5});
            if (centre.longitude != kUnknownEstimate) {
                return {centre, ScreenOf(centre)};
            }
        }
        if (std::fabs(fix.x) >= kProjectedLimit || std::fabs(fix.y) >= kProjectedLimit) {
            return {fix.position, ScreenOf(fix.position)};
        }
        return {fix.position, WorldScreen(fix.x, fix.y)};
    }

    // One requested target: the values stored for it after the constructions the request asks to see. Without an
    // own heading line there is no crossing: its values are dropped and it is not drawn.
    CpaResult Run(const CpaRequest& request, const ShipFix& own, const ShipPlace& ownPlace, const ShipFix& target,
                  const ShipPlace& targetPlace)
    {
        CpaResult result;
        ComputeCpaTcpa(ownPlace.position.longitude, ownPlace.position.latitude, own.speed, own.course,
                       own.heading.value_or(own.course), targetPlace.position.longitude, targetPlace.position.latitude,
                       target.speed, target.course, result.dcpa, result.tcpa, result.bcr, result.bct, ellipsoid_);
        if (!own.heading) {
            result.bcr = 0.0;
            result.bct = 0.0;
            result.crossingKnown = false;
        } else if (result.bct > 0.0) {
            Crossing(request, own, *own.heading, ownPlace, target, targetPlace, result);
        }
        if (request.showCpa) {
            ClosestApproach(request, own, ownPlace, target, targetPlace, result.tcpa);
        }
        return result;
    }

private:
    // Where the target meets the own heading line (along ownHeading, degrees) (P) and where the own ship will be then
    // (X). Replaces the BCT by the target's own time to P and negates the BCR when the target does not cross ahead.
    // A construction that has no finite answer (a target course parallel to the heading, a stopped target) or a point
    // that cannot be placed keeps the values of ComputeCpaTcpa and draws nothing.
    void Crossing(const CpaRequest& request, const ShipFix& own, double ownHeading, const ShipPlace& ownPlace,
                  const ShipFix& target, const ShipPlace& targetPlace, CpaResult& result) const
    {
        double c1 = 0.0;
        double distance = 0.0;
        if (!ellipsoid_.RhumbInverse(ownPlace.position.latitude, ownPlace.position.longitude,
                                     targetPlace.position.latitude, targetPlace.position.longitude, c1, distance)) {
            return;
        }
        const std::optional<GeoPoint> x =
            Destination(ownPlace.position, own.course, own.speed * std::fabs(result.bct) / 1000.0);
        const double a1 = Norm180(ownHeading - c1);
        const double a2 = Norm180(target.course - ownHeading);
        const double sineA2 = SinDegrees(a2);
        if (!x || std::fabs(sineA2) < kParallelSine) {
            return;
        }
        const double run = distance * SinDegrees(a1) / sineA2;
        const double time = run / (target.speed / 1000.0);
        if (!std::isfinite(run) || !std::isfinite(time)) {
            return;
        }
        const std::optional<GeoPoint> p = Destination(targetPlace.position, target.course, run);
        if (!p) {
            return;
        }
        double c2 = 0.0;
        double toX = 0.0;
        if (!ellipsoid_.RhumbInverse(targetPlace.position.latitude, targetPlace.position.longitude, x->latitude,
                                     x->longitude, c2, toX)) {
            return;
        }
        if (request.showCrossing) {
            Construction(targetPlace.screen, ScreenOf(*p), ownPlace.screen, ScreenOf(*x), request.crossingColour);
        }
        result.bct = time;
        const double alpha = Norm180(c2 - target.course);
        const double beta = Norm180(c1 + 180.0 - target.course);
        if (!BowCrossingAhead(alpha, beta)) {
            result.bcr = -result.bcr;
        }
    }

    // Both ships carried on along their courses to the time of the closest approach, and joined there.
    void ClosestApproach(const CpaRequest& request, const ShipFix& own, const ShipPlace& ownPlace,
                         const ShipFix& target, const ShipPlace& targetPlace, double tcpa) const
    {
        const std::optional<GeoPoint> targetCpa =
            Destination(targetPlace.position, target.course, target.speed * tcpa / 1000.0);
        const std::optional<GeoPoint> ownCpa =
            Destination(ownPlace.position, own.course, own.speed * std::fabs(tcpa) / 1000.0);
        if (!targetCpa || !ownCpa) {
            return;
        }
        Construction(targetPlace.screen, ScreenOf(*targetCpa), ownPlace.screen, ScreenOf(*ownCpa), request.cpaColour);
    }

    // The shape both constructions share: the target's leg dashed and the own ship's leg dotted in black, each
    // ending in a marker, and their ends joined by a dash; all but the own leg in the construction's colour.
    void Construction(IntPoint target, IntPoint targetEnd, IntPoint own, IntPoint ownEnd, uint32_t colour) const
    {
        Dashed(target, targetEnd, colour);
        Marker(targetEnd, colour);
        Dotted(own, ownEnd, kOpaqueBlack);
        Marker(ownEnd, colour);
        Dashed(targetEnd, ownEnd, colour);
    }

    // The rhumb-line destination over a signed distance (a negative one runs back along the reciprocal course).
    std::optional<GeoPoint> Destination(const GeoPoint& from, double course, double distance) const
    {
        if (!std::isfinite(distance)) {
            return std::nullopt;
        }
        if (distance < 0.0) {
            course = Norm360(course + 180.0);
            distance = -distance;
        }
        GeoPoint to;
        if (!ellipsoid_.RhumbDirect(from.latitude, from.longitude, course, distance, to.latitude, to.longitude)) {
            return std::nullopt;
        }
        return to;
    }

    IntPoint ScreenOf(const GeoPoint& position) const
    {
        double x = 0.0;
        double y = 0.0;
        projection_.Forward(position.longitude, position.latitude, x, y);
        return WorldScreen(x, y);
    }

    IntPoint WorldScreen(double x, double y) const
    {
        double sx = 0.0;
        double sy = 0.0;
        transform_.WorldToScreenF(x, y, sx, sy);
        return {RoundHalfAway(sx), RoundHalfAway(sy)};
    }

    void Dashed(IntPoint from, IntPoint to, uint32_t colour) const
    {
        Segment(from, to, colour, painter_.DashLength(), painter_.DashGap());
    }

    void Dotted(IntPoint from, IntPoint to, uint32_t colour) const
    {
        Segment(from, to, colour, painter_.DotLength(), painter_.DotGap());
    }

    void Segment(IntPoint from, IntPoint to, uint32_t colour, int32_t on, int32_t off) const
    {
        canvas_.SetStrokeColor(Color(colour));
        canvas_.SetLineWidth(pen_);
        const IntPoint points[2] = {from, to};
        painter_.DrawDashedPolyline(points, 2, on, off);
    }

    // A filled disc of 1 mm and a ring of 2 mm.
    void Marker(IntPoint at, uint32_t colour) const
    {
        const auto x = static_cast<float>(at.x);
        const auto y = static_cast<float>(at.y);
        canvas_.SetColor(Color(colour));
        canvas_.DrawEllipse(x - disc_, y - disc_, x + disc_, y + disc_, PaintMode::Fill);
        canvas_.SetStrokeColor(Color(colour));
        canvas_.SetLineWidth(pen_);
        canvas_.DrawEllipse(x - ring_, y - ring_, x + ring_, y + ring_, PaintMode::Stroke);
    }

    Canvas& canvas_;
    ChartPainter& painter_;
    const ViewTransform& transform_;
    const MercatorProjection projection_;
    const Ellipsoid ellipsoid_;
    float pen_ = 1.0f;
    float disc_ = 0.0f;
    float ring_ = 0.0f;
};

}  // namespace

bool BowCrossingAhead(double alpha, double beta)
{
    return alpha * beta >= 0.0 && std::fabs(alpha) <= std::fabs(beta);
}

std::shared_ptr<CPALyr> CPALyr::Create()
{
    auto layer = std::make_shared<CPALyr>();
    Handle().Set(layer);
    return layer;
}

std::shared_ptr<CPALyr> CPALyr::Current()
{
    return Handle().Get();
}

std::optional<CpaResult> CPALyr::TargetResult(uint32_t mmsi) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = results_.find(mmsi);
    if (found == results_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool CPALyr::FindTargetCpa(uint32_t mmsi, double& dcpa, double& tcpa, double& bcr, double& bct,
                           int64_t* ownTime) const
{
    dcpa = 0.0;
    tcpa = 0.0;
    bcr = 0.0;
    bct = 0.0;
    const std::optional<CpaResult> result = TargetResult(mmsi);
    if (!result) {
        return false;
    }
    dcpa = result->dcpa;
    tcpa = result->tcpa;
    bcr = result->crossingKnown ? result->bcr : std::numeric_limits<double>::quiet_NaN();
    bct = result->crossingKnown ? result->bct : std::numeric_limits<double>::quiet_NaN();
    if (ownTime != nullptr) {
        *ownTime = result->ownTime;
    }
    return true;
}

void CPALyr::SetRequest(const CpaRequest& request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_[request.mmsi] = request;
}

bool CPALyr::SetRequestFlags(uint32_t mmsi, bool showCpa, bool showCrossing)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = requests_.find(mmsi);
    if (found == requests_.end()) {
        return false;
    }
    found->second.showCpa = showCpa;
    found->second.showCrossing = showCrossing;
    return true;
}

bool CPALyr::EraseRequest(uint32_t mmsi)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.erase(mmsi) != 0;
}

std::optional<CpaRequest> CPALyr::Request(uint32_t mmsi) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = requests_.find(mmsi);
    if (found == requests_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void CPALyr::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    ChartPainter* painter = TheChartPainter();
    if (painter == nullptr || !painter->SyncPresentationLibrary()) {
        return;
    }
    std::vector<CpaRequest> requests;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests.reserve(requests_.size());
        for (const auto& entry : requests_) {
            requests.push_back(entry.second);
        }
    }
    if (requests.empty()) {
        return;
    }

    ShipFix own;
    bool ownMotionKnown = false;
    int64_t ownTime = 0;
    {
        OwnShipState& state = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(state.Mutex());
        const ShipRecord& record = state.ShipNow();
        if (!record.HasValidPosition()) {
            return;
        }
        own = OwnFixOf(state);
        ownMotionKnown = IsMotionKnown(record.sog, record.cog);
        ownTime = record.time;
    }

    const int64_t now = ProgramNowSeconds();
    painter->AttachCanvas(&canvas);
    CpaPass pass(canvas, *painter, transform);
    const ShipPlace ownPlace = pass.PlaceOf(own);
    for (const CpaRequest& request : requests) {
        if (RenderAbortRequested()) {
            break;
        }
        ShipFix target;
        bool motionKnown = false;
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard<std::mutex> lock(table.Mutex());
            const ShipRecord* record = table.Find(request.mmsi);
            // A target that has left the table (or has no position) is skipped; the others are still drawn.
            if (record == nullptr || !record->HasValidPosition()) {
                continue;
            }
            // Nor is anything worked out from the motion of a lost target: where she is now is not known.
            motionKnown = ownMotionKnown && IsMotionKnown(record->sog, record->cog) && !IsTargetLost(*record, now);
            // At rest without a course she is taken along the own ship's: she makes no way, and no course of 000
            // decides whether she is turned towards the own ship's heading line or away from it.
            target =
                FixOf(*record, {record->length, record->beam, record->portOffset, record->sternOffset}, own.course);
        }
        // Without her motion, or the own ship's, there is nothing to draw, and her values read as none until both are
        // known again (for a lost target: until her next report).
        std::optional<CpaResult> result;
        if (motionKnown) {
            result = pass.Run(request, own, ownPlace, target, pass.PlaceOf(target));
            result->ownTime = ownTime;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        results_[request.mmsi] = result;
    }
    painter->DetachCanvas();
}

}  // namespace Velkor
