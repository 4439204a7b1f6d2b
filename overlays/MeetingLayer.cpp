/*
 * Turns the meeting summary into canvas drawing and answers taps from what was drawn. PreparePaint
 * reads the switches, the picked ship and the summary, feeds them into the paint key and stamps
 * its copy with the paint number; Draw uses that copy when the number matches and otherwise reads
 * them afresh. Draw sets the viewport edges before its helpers, which read them from members, then
 * handles the ships in summary order, so earlier labels push later ones aside. DrawMarker records
 * what it drew in the hit list; HitTest searches that list, and SelectTarget then centres the view
 * on the ship found.
 */
#include "overlays/MeetingLayer.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ViewTransform.h"
#include "chart/ColorTable.h"
#include "net/ShipSearch.h"
#include "net/TaskManager.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/LayerSlot.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OverlayPaintCache.h"
#include "render/PaintKey.h"
#include "render/RasterChartPainter.h"
#include "traffic/TargetSymbols.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

// Sizes in millimetres of screen.
constexpr double kMarkerHalf = 3.0;  // the marker box's half side, the marker circle's and the disc's radius
constexpr double kPickRadius = 3.0;
constexpr double kLabelGap = 3.0;  // from the marker's centre to where the label is measured
constexpr double kLabelStep = 1.5;
constexpr double kLinePen = 0.15;
constexpr double kCirclePen = 0.4;
constexpr double kTrianglePen = 0.2;
constexpr double kStemOffset = 1.0;
constexpr double kStemMargin = 0.8;
constexpr double kHeadWidth = 0.4;
constexpr double kHeadLength = 2.0;
constexpr double kHeadSpread = 144.0;  // degrees either side of the direction
constexpr double kTriangleOffset = 1.0;
constexpr double kDotOffset = 1.5;
constexpr double kDotRadius = 1.1;
constexpr double kTrialHeight = 3.0;
constexpr double kTrialFont = 8.0;
constexpr float kTrialTop = 90.0f;  // pixels below the viewport's top
// The label font: this many points per millimetre of pixel pitch, on a painter of a fixed 0.2 mm pixel.
constexpr float kLabelPointsPitch = 2.5f;
constexpr float kLabelPixelSize = 0.2f;
// A label is moved at most this many steps each way, then left where it was.
constexpr int kLabelShifts = 400;

constexpr uint32_t kOtherLabel = 0x80808080;
constexpr uint32_t kPickedTriangle = 0xffb36f23;
constexpr uint32_t kDiscFill = 0xff808080;
constexpr uint32_t kDiscOutline = 0xff000000;
constexpr uint32_t kDotAlarm = 0xc80000ff;
constexpr uint32_t kDotMeets = 0xff008000;
constexpr uint32_t kDotOther = 0xff808080;
constexpr uint32_t kTrialColour = 0xff8000ff;

// Label placement by AlignTextBox: left-aligned half a line right of the point, centred on it vertically.
constexpr int kLabelLeft = 3;
constexpr int kLabelCentre = 2;

constexpr std::wstring_view kTrialText = L"TRIAL";
constexpr std::string_view kUnnamed = "MMSI:";
// Positions in millionths of a degree are valid within these.
constexpr int32_t kValidLatitude = 90000000;
constexpr int32_t kValidLongitude = 180000000;

// The handle is a function-local static, so it is built once, on the first call, even when several
// threads call at the same time.
LayerSlot<MeetingLayer>& Handle()
{
    static LayerSlot<MeetingLayer> handle;
    return handle;
}

// A pixel length of a whole number of pixels, cut toward zero.
int32_t WholePixels(double millimetres, float pitch)
{
    return static_cast<int32_t>(MillimetresToPixels(millimetres, pitch));
}

// Whether a point can be drawn about: beyond the painters' clip range it lies far outside any viewport, and the
// canvas's fixed-point coordinates would wrap it back into sight.
bool Reachable(IntPoint p)
{
    return p.x >= ChartPainter::kClipLeft && p.x <= ChartPainter::kClipRight && p.y >= ChartPainter::kClipTop &&
           p.y <= ChartPainter::kClipBottom;
}

bool Overlaps(const IntRect& a, const IntRect& b)
{
    // The comparisons are strict, so boxes that only share an edge do not overlap: 0..10 and
    // 10..20 fail on 10 > 10. Labels may therefore stand edge to edge.
    return a.x1 < b.x2 && a.x2 > b.x1 && a.y1 < b.y2 && a.y2 > b.y1;
}

bool OverlapsAny(const IntRect& box, const std::vector<IntRect>& placed)
{
    return std::any_of(placed.begin(), placed.end(), [&](const IntRect& other) { return Overlaps(box, other); });
}

// The padded label box moved down by shift pixels, its edges rounded half away from zero.
IntRect RoundedShifted(const TextBox& box, float pad, float shift)
{
    // Only the vertical edges take the shift. Each edge is rounded after shifting, so the height
    // can change by a pixel: padded edges 10.4 and 20.6 give 10 and 21, but shifted by 1.5 they
    // give 12 and 22.
    return {RoundHalfAway(box.left - pad), RoundHalfAway(box.top - pad + shift), RoundHalfAway(box.right + pad),
            RoundHalfAway(box.bottom + pad + shift)};
}

// The first of the shifts 0, +step, -step, +2 step, -2 step ... that puts the padded box clear of every placed one.
IntRect PlaceLabel(const TextBox& box, float pad, float step, const std::vector<IntRect>& placed)
{
    const IntRect unshifted = RoundedShifted(box, pad, 0.0f);
    if (!OverlapsAny(unshifted, placed)) {
        return unshifted;
    }
    // Both directions are tried at one distance before the next, so a label stays as near its ship
    // as it can, and down wins a tie. With step 5, a box 0..10 and an equal box already placed, +5
    // gives 5..15 and -5 gives -5..5, which both overlap; +10 gives 10..20, which only touches and
    // is taken.
    for (int k = 1; k <= kLabelShifts; ++k) {
        for (const float sign : {1.0f, -1.0f}) {
            const IntRect moved = RoundedShifted(box, pad, sign * static_cast<float>(k) * step);
            if (!OverlapsAny(moved, placed)) {
                return moved;
            }
        }
    }
    // With no free place the label goes back to its own spot and overlaps, rather than being
    // dropped or moved far from its marker.
    return unshifted;
}

IntPoint ScreenPoint(const ViewTransform& transform, double x, double y)
{
    IntPoint p;
    transform.WorldToScreen(x, y, p.x, p.y);
    return p;
}

void DefaultSummary(MeetingSummary& summary)
{
    GetMeetingSummary(summary);
}

}  // namespace

// The values are matched to the fields of MeetingColours by position, so reordering that struct
// means reordering these lists too.
MeetingColours MeetingPaletteColours(uint8_t paletteKey)
{
    switch (paletteKey) {
    case 1: return {0x80ffffff, 0x800000ff, 0x80008000, 0xc8555f55, 0x800080ff};
    case 2: return {0x50ffffff, 0x500000ff, 0x50008000, 0xc8555f55, 0x500080ff};
    default: return {0xffffffff, 0xff0000ff, 0xff008000, 0xff000000, 0xff0080ff};
    }
}

ArrowHeadPoints MakeArrowHead(IntPoint tip, double direction, float pixelPitchMm)
{
    const double length = MillimetresToPixels(kHeadLength, pixelPitchMm);
    // Counter-clockwise from the screen's x axis; screen y grows downwards.
    const double angle = (90.0 - direction) * kDegreesToRadians;
    const double spread = kHeadSpread * kDegreesToRadians;
    // With tip (100, 100), length 10 and direction 0, the angle is 90 degrees and the ends lie at
    // 234 and -54 degrees. Their cosines are -0.588 and 0.588, both sines -0.809, which gives (94,
    // 108) and (106, 108): both behind the tip, lower on the screen.
    auto at = [&](double t) {
        return IntPoint{RoundHalfAway(tip.x + std::cos(t) * length), RoundHalfAway(tip.y - std::sin(t) * length)};
    };
    return {at(angle + spread), tip, at(angle - spread)};
}

void DrawArrowHead(Canvas& canvas, IntPoint tip, double direction, float width, uint32_t colour, float pixelPitchMm)
{
    const ArrowHeadPoints head = MakeArrowHead(tip, direction, pixelPitchMm);
    canvas.SetStrokeColor(Color(colour));
    canvas.SetLineWidth(width);
    canvas.MoveTo(static_cast<float>(head.first.x), static_cast<float>(head.first.y));
    canvas.LineTo(static_cast<float>(head.tip.x), static_cast<float>(head.tip.y));
    canvas.LineTo(static_cast<float>(head.last.x), static_cast<float>(head.last.y));
    // The path is stroked without a line back to its first point, which keeps the chevron open.
    canvas.EndPath(PaintMode::Stroke);
}

void DrawMeetingArrows(Canvas& canvas, const RectF& box, MeetingKind kind, uint32_t colour, float stemWidth,
                       float pixelPitchMm)
{
    if (kind != MeetingKind::SameDirection && kind != MeetingKind::OppositeDirection) {
        return;
    }
    const double centre = (static_cast<double>(box.left) + box.right) / 2.0;
    const double offset = MillimetresToPixels(kStemOffset, pixelPitchMm);
    const double margin = MillimetresToPixels(kStemMargin, pixelPitchMm);
    const float head = MillimetresToPixels(kHeadWidth, pixelPitchMm);
    // The ends are cut to whole pixels once and shared by both stems and their heads, so each
    // head's tip sits exactly on the end of its stem.
    const int32_t top = static_cast<int32_t>(box.top + margin);
    const int32_t bottom = static_cast<int32_t>(box.bottom - margin);
    // The right stem, then the left one; each with its head.
    const struct {
        int32_t x;
        bool headDown;
    } stems[] = {
        {static_cast<int32_t>(centre + offset), kind == MeetingKind::OppositeDirection},
        {static_cast<int32_t>(centre - offset), false},
    };
    for (const auto& stem : stems) {
        // DrawArrowHead leaves its own line width on the canvas, so the stem's pen has to be set
        // again for the second stem.
        canvas.SetStrokeColor(Color(colour));
        canvas.SetLineWidth(stemWidth);
        canvas.DrawLine(static_cast<float>(stem.x), static_cast<float>(top), static_cast<float>(stem.x),
                        static_cast<float>(bottom));
        if (stem.headDown) {
            DrawArrowHead(canvas, {stem.x, bottom}, 180.0, head, colour, pixelPitchMm);
        } else {
            DrawArrowHead(canvas, {stem.x, top}, 0.0, head, colour, pixelPitchMm);
        }
    }
}

std::shared_ptr<MeetingLayer> MeetingLayer::Create()
{
    auto layer = std::make_shared<MeetingLayer>();
    Handle().Set(layer);
    return layer;
}

std::shared_ptr<MeetingLayer> MeetingLayer::Current()
{
    return Handle().Get();
}

// Starting with the default source means summary_ always holds a callable, and PreparePaint and
// Draw call it without a test. Of the label settings made here only the pixel size lasts: Draw
// sets the font, colour and halo again before it uses them.
MeetingLayer::MeetingLayer() : summary_(&DefaultSummary)
{
    labels_.SetPixelSize(kLabelPixelSize);
    labels_.SetFont(L"", 12.0f, false, false);
    labels_.textColour = 0xff000000;
    labels_.halo = false;
}

void MeetingLayer::SetSummarySource(SummarySource source)
{
    // Calling an empty std::function throws, so an empty source is replaced here instead of being
    // tested for at every paint.
    summary_ = source ? std::move(source) : SummarySource(&DefaultSummary);
}

std::vector<MeetingHit> MeetingLayer::Hits() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_;
}

bool MeetingLayer::PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key)
{
    // Cleared before anything can return early, so a paint that stops at the switch or the colour
    // table leaves no plan behind for Draw to mistake for a current one.
    plannedIn_ = 0;
    const bool enabled = MeetingEnabled().load();
    key.Add(enabled);
    if (!enabled) {
        return true;
    }
    // Only the first view is remembered and later ones do not replace it. It is a plain pointer
    // that SelectTarget follows, so the view has to outlive any pick made through this layer.
    if (!drawn_) {
        view_ = &view;
        drawn_ = true;
    }
    RasterChartPainter painter;
    const bool ready = painter.SyncPresentationLibrary() && painter.CurrentColorTable() != nullptr;
    key.Add(ready);
    if (!ready) {
        return true;
    }
    plannedIn_ = view.OverlayPaint().PaintNumber();
    // The trial switch and the picked ship are atomics that can change between this call and Draw.
    // Reading each once lets the key and the drawing agree on the same values.
    plannedTrial_ = TrialManoeuvre().load();
    plannedPicked_ = picked_.load();
    // Reset first, so that nothing of the previous paint's summary remains in a field the source
    // does not write.
    plannedSummary_ = MeetingSummary{};
    summary_(plannedSummary_);
    const MeetingSummary& summary = plannedSummary_;
    const MercatorProjection projection = CurrentTrafficProjection();
    key.Add(transform).Add(painter.CurrentColorTable()->key).Add(PixelSizeMm()).Add(plannedTrial_);
    key.Add(NoBrighterThanWhite(painter, kTrialColour));
    // The projection's values are in the key because Draw uses them to turn the safety radius into
    // pixels: a change of projection alters the circle even when the summary stays the same.
    key.Add(plannedPicked_).Add(projection.a).Add(projection.e).Add(projection.referenceLatitude).Add(summary.valid);
    if (summary.valid == 0) {
        return true;
    }
    // The item count goes in ahead of the items, so lists of different lengths do not rely on
    // their contents alone to give different keys. A value newly used in drawing has to be added
    // to the key as well, or a kept picture would go on showing the old one.
    key.Add(summary.waypointX)
        .Add(summary.waypointY)
        .Add(summary.radius)
        .Add(static_cast<uint64_t>(summary.items.size()));
    for (const ShipMeeting::ShipInfo& entry : summary.items) {
        key.Add(entry.mmsi).Add(std::string_view(entry.name)).Add(entry.meetFound).Add(entry.meetX).Add(entry.meetY);
        key.Add(entry.arrivalKind).Add(entry.arrivalX).Add(entry.arrivalY).Add(entry.conflict).Add(entry.kind);
        // The ships whose markers are drawn go on looking for their names at every paint, drawn or not.
        if (entry.meetFound != 0 && entry.kind != MeetingKind::JoiningSideClear &&
            entry.kind != MeetingKind::JoiningSideSet) {
            const IntPoint point = ScreenPoint(transform, entry.meetX, entry.meetY);
            // This must select the same ships as the viewport test in Draw, edges included. The
            // sums are made in 64 bits because a far-scrolled view could overflow: 2147483000 +
            // 1920 is beyond the 32-bit maximum of 2147483647.
            if (point.x >= transform.x && int64_t{point.x} <= int64_t{transform.x} + transform.width &&
                point.y >= transform.y && int64_t{point.y} <= int64_t{transform.y} + transform.height) {
                LookForName(entry);
            }
        }
    }
    return true;
}

void MeetingLayer::LookForName(const ShipMeeting::ShipInfo& entry) const
{
    // The marker text may stand anywhere in the name, as in "MMSI:123456789". An empty name does
    // not contain it and starts no search.
    if (entry.name.find(kUnnamed) != std::string::npos) {
        StartShipSearch(entry.mmsi, searches_ != nullptr ? *searches_ : TaskManager::Instance());
    }
}

void MeetingLayer::Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform)
{
    if (!MeetingEnabled().load()) {
        return;
    }
    if (!drawn_) {
        view_ = &view;
        drawn_ = true;
    }
    RasterChartPainter painter;
    if (!painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return;
    }
    const uint64_t paint = view.OverlayPaint().PaintNumber();
    // Paint number 0 never counts as planned, since 0 is also the value PreparePaint leaves when
    // it made no plan. Without a plan the switch, the summary and the picked ship are read live
    // below.
    const bool planned = paint != 0 && paint == plannedIn_;
    const MeetingColours colours = MeetingPaletteColours(painter.CurrentColorTable()->key);
    const float pitch = PixelSizeMm();
    viewLeft_ = transform.x;
    viewTop_ = transform.y;
    // Clamping makes an edge beyond the 32-bit range stop at its limit; a wrapped edge would turn
    // the viewport inside out and hide every marker.
    viewRight_ =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{transform.x} + transform.width, INT32_MIN, INT32_MAX));
    viewBottom_ =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{transform.y} + transform.height, INT32_MIN, INT32_MAX));

    canvas.Save();
    painter.AttachCanvas(&canvas);
    // Drawn before the summary is examined, so the trial text appears even when there is no valid
    // summary.
    if (planned ? plannedTrial_ : TrialManoeuvre().load()) {
        DrawTrial(canvas, pitch, NoBrighterThanWhite(painter, kTrialColour));
    }
    MeetingSummary summary;
    if (planned) {
        summary = plannedSummary_;
    } else {
        summary_(summary);
    }
    // This exit has to undo by hand what was set up above: detach the painter and match the Save.
    // The label painter is not attached yet. The hit list is left alone, so earlier markers can
    // still be tapped.
    if (summary.valid == 0) {
        painter.DetachCanvas();
        canvas.Restore();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // From here until the last DrawMarker the list is incomplete. HitTest does not see that
        // state because it runs on the same thread as Draw.
        hits_.clear();
    }
    // At least one pixel, so thin lines do not fade out on a coarse screen. DrawMarker also
    // derives the label padding from this width.
    const float pen = std::max(1.0f, MillimetresToPixels(kLinePen, pitch));

    // The safety circle about the waypoint, its radius in Mercator metres at the waypoint's latitude.
    if (std::isfinite(summary.waypointX) && std::isfinite(summary.waypointY) && summary.waypointX < kNotProjected &&
        summary.waypointY < kNotProjected) {
        const MercatorProjection projection = CurrentTrafficProjection();
        double longitude = 0.0;
        double latitude = 0.0;
        projection.Inverse(summary.waypointX, summary.waypointY, longitude, latitude);
        // Mercator stretches lengths by a over the radius of the parallel. Where that parallel is
        // half of a, a radius of 1000 m becomes 2000 projected metres, and at a scale of 0.1
        // pixels per metre a circle of 200 pixels.
        const double radius = summary.radius * projection.a / projection.ParallelRadius(latitude) * transform.scale;
        const IntPoint centre = ScreenPoint(transform, summary.waypointX, summary.waypointY);
        // A NaN radius fails both comparisons, so it draws nothing, just as a zero or negative one
        // does.
        if (Reachable(centre) && radius > 0.0 && radius < -2.0 * ChartPainter::kClipLeft) {
            const float cx = static_cast<float>(centre.x);
            const float cy = static_cast<float>(centre.y);
            const float r = static_cast<float>(radius);
            canvas.SetStrokeColor(Color(colours.alarm));
            canvas.SetLineWidth(pen);
            canvas.DrawEllipse(cx - r, cy - r, cx + r, cy + r, PaintMode::Stroke);
        }
    }

    // The label painter's pixel size is fixed, so the point size alone has to follow the screen: a
    // pitch of 0.25 mm gives 10 points, a pitch of 0.2 mm gives 12.5. Finer pixels get more points
    // and the text keeps about the same physical height.
    labels_.SetFont(L"", kLabelPointsPitch / pitch, false, false);
    labels_.textColour = colours.labelText;
    labels_.halo = false;
    labels_.AttachCanvas(&canvas);
    // Holds label boxes only, and only for this draw. Marker circles are not in it, so a label may
    // still cover another ship's marker.
    std::vector<IntRect> placed;
    const int32_t picked = planned ? plannedPicked_ : picked_.load();
    for (const ShipMeeting::ShipInfo& entry : summary.items) {
        // Compared in 64 bits so that signedness cannot cause a false match. An MMSI has at most
        // nine digits, so none equals kNothingPicked, which is 2147483647.
        const bool isPicked = static_cast<int64_t>(entry.mmsi) == picked;
        // A ship without a meeting point gets no marker and no hit entry, so it cannot be tapped
        // here. Its second point shows only if it was picked, for instance through SetPickedMmsi,
        // and has a conflict.
        if (entry.meetFound == 0) {
            if (entry.conflict != 0 && entry.arrivalKind != ArrivalKind::None && isPicked) {
                DrawPickedMeeting(entry, canvas, painter, transform, pitch, pen);
            }
            continue;
        }
        // Drawn ahead of the marker, so the ship's own marker and label end up on top. It also
        // comes before the kind test below, so a joining ship that is picked shows its second
        // point though it has no marker.
        if (isPicked) {
            DrawPickedMeeting(entry, canvas, painter, transform, pitch, pen);
        }
        if (entry.kind == MeetingKind::JoiningSideClear || entry.kind == MeetingKind::JoiningSideSet) {
            continue;
        }
        const IntPoint point = ScreenPoint(transform, entry.meetX, entry.meetY);
        if (point.x < viewLeft_ || point.x > viewRight_ || point.y < viewTop_ || point.y > viewBottom_) {
            continue;
        }
        DrawMarker(entry, point, colours, canvas, pitch, pen, picked, placed);
    }
    // The label painter is a member and outlives this canvas, so it must not stay attached after
    // the draw.
    labels_.DetachCanvas();
    painter.DetachCanvas();
    canvas.Restore();
}

void MeetingLayer::DrawTrial(Canvas& canvas, float pitch, uint32_t colour) const
{
    canvas.SetFont(L"", MillimetresToPixels(kTrialFont, pitch), false, false);
    canvas.SetTextAlign(1, 2);
    canvas.SetTextColor(Color(colour));
    // The width is taken in 64 bits because the clamped edges can lie further apart than a 32-bit
    // integer holds.
    canvas.DrawTextInRect(static_cast<float>(viewLeft_), static_cast<float>(viewTop_) + kTrialTop,
                          static_cast<float>(int64_t{viewRight_} - viewLeft_), MillimetresToPixels(kTrialHeight, pitch),
                          kTrialText);
}

void MeetingLayer::DrawMarker(const ShipMeeting::ShipInfo& entry, IntPoint point, const MeetingColours& colours,
                              Canvas& canvas, float pitch, float pen, int32_t picked, std::vector<IntRect>& placed)
{
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    const float half = MillimetresToPixels(kMarkerHalf, pitch);
    const RectF box{x - half, y - half, x + half, y + half};
    // The arrows change the stroke colour and width, so the circle sets both again before it is
    // drawn.
    DrawMeetingArrows(canvas, box, entry.kind, colours.arrows, pen, pitch);
    canvas.SetStrokeColor(Color(entry.conflict != 0 ? colours.alarm : colours.clear));
    canvas.SetLineWidth(MillimetresToPixels(kCirclePen, pitch));
    canvas.DrawEllipse(box, PaintMode::Stroke);

    // A ship still without a name: its name is looked for (one search per MMSI at a time).
    LookForName(entry);

    const std::wstring text = Utf8ToWide(entry.name, kCodePageAnsi);
    const TextBox measured =
        labels_.MeasureLabel(x + MillimetresToPixels(kLabelGap, pitch), y, text, kLabelLeft, kLabelCentre, 1, 0);
    // The padding of one and a half pens keeps the frame's stroke off the text: a one-pixel pen
    // leaves 1.5 pixels on each side.
    const IntRect label = PlaceLabel(measured, 1.5f * pen, MillimetresToPixels(kLabelStep, pitch), placed);
    // Recorded even when no free place was found, so later labels still try to avoid it.
    placed.push_back(label);
    const float left = static_cast<float>(label.x1);
    const float top = static_cast<float>(label.y1);
    const float right = static_cast<float>(label.x2);
    const float bottom = static_cast<float>(label.y2);
    const bool isPicked = static_cast<int64_t>(entry.mmsi) == picked;
    canvas.SetColor(Color(isPicked ? colours.pickedLabel : kOtherLabel));
    canvas.SetStrokeColor(Color(colours.arrows));
    canvas.SetLineWidth(pen);
    // The box is filled before the text is drawn, otherwise it would cover the name. The text is
    // then anchored to the placed box, not to the measured one, so it follows any shift.
    canvas.DrawRect(left, top, right, bottom, PaintMode::FillStroke);
    labels_.DrawLabel(left, (top + bottom) / 2.0f, text, kLabelLeft, kLabelCentre, 0, 0);

    std::lock_guard<std::mutex> lock(mutex_);
    // Stores the marker's centre and the label box where it finally went, so a tap on a shifted
    // label still finds its ship. The lock is taken only now, after the drawing is done.
    hits_.push_back({static_cast<int32_t>(entry.mmsi), x, y, left, top, right, bottom});
}

void MeetingLayer::DrawPickedMeeting(const ShipMeeting::ShipInfo& entry, Canvas& canvas, ChartPainter& painter,
                                     const ViewTransform& transform, float pitch, float pen)
{
    // Draw tests this before its call for ships without a meeting point, but not before the other
    // call, so the test is needed here.
    if (entry.arrivalKind == ArrivalKind::None) {
        return;
    }
    const IntPoint p = ScreenPoint(transform, entry.arrivalX, entry.arrivalY);
    if (!Reachable(p)) {
        return;
    }
    const float disc = MillimetresToPixels(kMarkerHalf, pitch);
    const float px = static_cast<float>(p.x);
    const float py = static_cast<float>(p.y);
    canvas.SetColor(Color(kDiscFill));
    canvas.SetStrokeColor(Color(kDiscOutline));
    canvas.SetLineWidth(pen);
    canvas.DrawEllipse(px - disc, py - disc, px + disc, py + disc, PaintMode::FillStroke);

    const int32_t triangleOffset = WholePixels(kTriangleOffset, pitch);
    const int32_t dotOffset = WholePixels(kDotOffset, pitch);
    IntPoint triangleAt{p.x, 0};
    IntPoint dotAt{p.x, 0};
    double heading = 0.0;
    // The triangle and the dot take opposite sides of the disc's centre. With p.y = 200 and
    // offsets of 5 and 7 pixels, OwnFirst puts the triangle at 205 and the dot at 193; TargetFirst
    // puts them at 195 and 207 and turns the triangle round.
    switch (entry.arrivalKind) {
    case ArrivalKind::OwnFirst:
        triangleAt.y = p.y + triangleOffset;
        dotAt.y = p.y - dotOffset;
        break;
    case ArrivalKind::TargetFirst:
        triangleAt.y = p.y - triangleOffset;
        dotAt.y = p.y + dotOffset;
        heading = 180.0;
        break;
    default: break;
    }

    IntPoint triangle[4];
    IntRect box;
    // The view's rotation is held in hundredths of a degree. A heading of 0 with a rotation of
    // 3000 gives 90 - (0 - 30) = 120 degrees, counter-clockwise from the x axis as in
    // MakeArrowHead.
    const double angle = (90.0 - (heading - transform.rotation / 100.0)) * kDegreesToRadians;
    MakeTargetTriangle(triangle, box, triangleAt.x, triangleAt.y, angle, 1.0);
    if (box.x2 < viewLeft_ || box.x1 > viewRight_ || box.y2 < viewTop_ || box.y1 > viewBottom_) {
        return;
    }
    // A triangle wholly inside the viewport is filled as it is; only one that crosses an edge goes
    // through the clipper, whose result may be empty.
    if (box.x1 >= viewLeft_ && box.x2 <= viewRight_ && box.y1 >= viewTop_ && box.y2 <= viewBottom_) {
        painter.FillPolygon(triangle, 4, kPickedTriangle);
    } else {
        clipper_.SetClipRect(viewLeft_, viewTop_, viewRight_, viewBottom_);
        clipper_.ClipRing(triangle, 4);
        const PointBuffer& clipped = clipper_.Output();
        if (clipped.PointCount() > 0) {
            painter.FillPolygon(clipped.PointSpan().data(), clipped.PointCount(), kPickedTriangle);
        }
    }
    // Cap and join 0: round.
    painter.DrawPolyline(triangle, 4, std::max(1.0f, MillimetresToPixels(kTrianglePen, pitch)), kPickedTriangle, 0, 0);

    const float dot = MillimetresToPixels(kDotRadius, pitch);
    const float dx = static_cast<float>(dotAt.x);
    const float dy = static_cast<float>(dotAt.y);
    // A conflict decides the colour first, even for a ship that also has a meeting point.
    canvas.SetColor(Color(entry.conflict != 0 ? kDotAlarm : entry.meetFound != 0 ? kDotMeets : kDotOther));
    canvas.DrawEllipse(dx - dot, dy - dot, dx + dot, dy + dot, PaintMode::Fill);
}

bool MeetingLayer::HitTest(float x, float y)
{
    picked_.store(kNothingPicked);
    if (!drawn_) {
        return false;
    }
    // Working on a copy leaves the layer mutex free while SelectTarget takes other locks and the
    // callback runs, so the callback may call Hits itself.
    const std::vector<MeetingHit> hits = Hits();
    const double reach = MillimetresToPixels(kPickRadius, PixelSizeMm());
    // The search follows drawing order, so where two markers or labels overlap the one drawn first
    // wins.
    const auto hit = std::find_if(hits.begin(), hits.end(), [&](const MeetingHit& h) {
        const double distance = std::hypot(static_cast<double>(x) - h.x, static_cast<double>(y) - h.y);
        return distance < reach || (x >= h.left && x <= h.right && y >= h.top && y <= h.bottom);
    });
    if (hit == hits.end()) {
        return false;
    }
    const IntPoint screen = SelectTarget(hit->mmsi);
    Pick(hit->mmsi, screen.x, screen.y);
    // Stored after the callback: during it PickedMmsi normally still reports nothing picked, and a
    // value the callback sets through SetPickedMmsi is overwritten here.
    picked_.store(hit->mmsi);
    return true;
}

IntPoint MeetingLayer::SelectTarget(int32_t mmsi)
{
    // A negative number would turn into a large unsigned MMSI in the table lookup.
    if (mmsi < 0) {
        return {};
    }
    bool found = false;
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    double x = kNotProjected;
    double y = kNotProjected;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        // The values are copied out because the record is read only while the table is locked. The
        // ship becomes the table's picked target even if its position proves invalid below; only
        // the centring is then skipped.
        if (const ShipRecord* record = table.Find(static_cast<uint32_t>(mmsi))) {
            found = true;
            latitude = record->latitude;
            longitude = record->longitude;
            x = record->x;
            y = record->y;
            table.pickedMmsi = static_cast<uint32_t>(mmsi);
        }
    }
    const bool valid = latitude >= -kValidLatitude && latitude <= kValidLatitude && longitude >= -kValidLongitude &&
                       longitude <= kValidLongitude && std::isfinite(x) && std::isfinite(y) && x < kNotProjected &&
                       y < kNotProjected;
    if (!found || !valid || view_ == nullptr) {
        return {};
    }
    // Centring comes first because the returned point has to be the ship's place in the moved
    // view, where the callback shows its tips.
    CenterViewOn(*view_, x, y);
    IntPoint screen;
    {
        std::lock_guard<std::mutex> lock(ViewMutex());
        view_->transform.WorldToScreen(x, y, screen.x, screen.y);
    }
    if (view_->Enabled()) {
        RequestViewRedraw({}, view_);
    }
    return screen;
}

}  // namespace Velkor
