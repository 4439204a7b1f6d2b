/*
 * Paints the ruler's path, point rings and labels in two steps that share one copy of the ruler.
 * PreparePaint takes the copy from the store, notes the paint number and feeds the key with what
 * the picture depends on; Draw uses that copy when it runs in the same paint and takes a new one
 * otherwise. The transform gives the screen positions, and the ellipsoid gives each labelled leg
 * its course and distance. Whatever else Draw comes to depend on must also go into the key, or a
 * kept picture goes stale.
 */
#include "overlays/RulerLayer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/RulerStore.h"
#include "base/Ellipsoid.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "base/ViewTransform.h"
#include "chart/PortrayalSettings.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OverlayPaintCache.h"
#include "render/PaintKey.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"

namespace Velkor {

namespace {

constexpr double kMetresPerNauticalMile = 1852.0;
// Below this length a distance reads in metres with one decimal; from it on in nautical miles with two.
constexpr double kMetresLimit = 1000.0;
constexpr uint8_t kMarkerAlpha = 160;
constexpr uint8_t kLabelBoxAlpha = 200;
// Labels are left-aligned half a line right of their point and centred on it vertically.
constexpr int kLeft = 0;
constexpr int kCentre = 2;
constexpr int8_t kHalfLineRight = 1;

// Gives an empty string when the formatter reports a failure with a negative result, so the buffer
// is read only after a success.
std::wstring Fixed(const char* format, double value)
{
    char buffer[32];
    return FormatToBuffer32(buffer, format, value) < 0 ? std::wstring() : Utf8ToWide(buffer);
}

// A token's colour with another alpha; 0 stays 0 (no such token).
uint32_t WithAlpha(uint32_t colour, uint8_t alpha)
{
    if (colour == 0) {
        return 0;
    }
    Color c(colour);
    c.a = alpha;
    return c.Word();
}

// The labels' text and box: by day "CHRED" on "CHWHT" at kLabelBoxAlpha; in the dusk and night palettes the
// palette's brightest text on its darkest box (ToolLabelColoursOf).
ToolLabelColours RulerLabelColours(const ChartPainter& painter)
{
    return ToolLabelColoursOf(painter, painter.TokenColour("CHRED"),
                              WithAlpha(painter.TokenColour("CHWHT"), kLabelBoxAlpha));
}

// All four edges count as inside: with t.x = 100 and a width of 800, x = 900 is inside and 901 is
// not. The sums are made in 64 bits because an origin near the int32_t limit plus the width would
// overflow.
bool InsideViewport(const IntPoint& p, const ViewTransform& t)
{
    return p.x >= t.x && int64_t{p.x} <= int64_t{t.x} + t.width && p.y >= t.y &&
           int64_t{p.y} <= int64_t{t.y} + t.height;
}

// Whether a label anchored here can reach the screen: anchors beyond the painters' clip range lie far outside any
// viewport, and the canvas's fixed-point coordinates would wrap them back into sight.
bool Reachable(int32_t x, int32_t y)
{
    return x >= ChartPainter::kClipLeft && x <= ChartPainter::kClipRight && y >= ChartPainter::kClipTop &&
           y <= ChartPainter::kClipBottom;
}

// The labels of one draw: each on a box, lines counted downwards from the anchor.
class Labels {
public:
    // Holds references to the canvas and the text painter, so both must outlive it; the text
    // painter needs its font, pixel size and canvas before the first Draw.
    Labels(Canvas& canvas, ChartTextPainter& text, uint32_t boxColour) : canvas_(canvas), text_(text), box_(boxColour)
    {
    }

    // Measures and draws with the same arguments, so the box fits the text. The box is filled
    // first because it would otherwise cover the label, and its colour stays set on the canvas
    // afterwards.
    void Draw(int32_t x, float y, const std::wstring& label, int8_t lines)
    {
        const float fx = static_cast<float>(x);
        const TextBox box = text_.MeasureLabel(fx, y, label, kLeft, kCentre, kHalfLineRight, lines);
        canvas_.SetColor(Color(box_));
        canvas_.FillRect(box.left, box.top, box.right, box.bottom);
        text_.DrawLabel(fx, y, label, kLeft, kCentre, kHalfLineRight, lines);
    }

private:
    Canvas& canvas_;
    ChartTextPainter& text_;
    uint32_t box_;
};

}  // namespace

// The limit is tested before rounding: 999.96 reads "1000.0m", while exactly 1000 gives 1000 /
// 1852 = 0.53996 and reads "0.54nm".
std::wstring RulerDistanceText(double metres)
{
    return metres < kMetresLimit ? Fixed("%.1fm", metres) : Fixed("%.2fnm", metres / kMetresPerNauticalMile);
}

std::wstring RulerCourseText(double degrees, double legMetres)
{
    return Utf8ToWide(FormatBearingDegrees(degrees, legMetres < kMetresLimit ? 1 : 2)) + L"\u00B0";
}

bool RulerLayer::PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key)
{
    planned_ = RulerStore::Instance().Copy();
    // Draw compares this number with its own paint to tell whether the copy is current.
    plannedIn_ = view.OverlayPaint().PaintNumber();
    // The point count goes in before the early returns, so emptying the ruler changes the key even
    // though no point is added.
    key.Add(transform).Add(static_cast<uint64_t>(planned_.points.size()));
    if (planned_.points.empty()) {
        return true;
    }
    RasterChartPainter painter;
    const bool ready = painter.SyncPresentationLibrary() && painter.CurrentColorTable() != nullptr;
    // Keyed so that the picture is made anew once the presentation library and its colour table
    // become available; until then Draw leaves the canvas untouched.
    key.Add(ready);
    if (!ready) {
        return true;
    }
    const Ellipsoid& ellipsoid = RulerEllipsoid();
    key.Add(PixelSizeMm()).Add(CurrentPortrayalSettings().TextScale).Add(painter.TokenColour("CHBLK"));
    key.Add(painter.TokenColour("CHRED")).Add(painter.TokenColour("CHWHT")).Add(ellipsoid.a).Add(ellipsoid.f);
    // Keyed besides the three tokens because in the dusk and night palettes the label colours are
    // other entries of the palette.
    const ToolLabelColours labelColours = RulerLabelColours(painter);
    key.Add(labelColours.text).Add(labelColours.box);
    // The world coordinates place a point, while its longitude and latitude are the label text and
    // the input for course and distance, so both pairs are keyed.
    for (const RulerPoint& point : planned_.points) {
        key.Add(point.x).Add(point.y).Add(point.longitude).Add(point.latitude);
    }
    key.Add(planned_.total);
    return true;
}

void RulerLayer::Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform)
{
    const uint64_t paint = view.OverlayPaint().PaintNumber();
    // The test for 0 matters because plannedIn_ starts at 0: without it, a Draw at paint number 0
    // with no PreparePaint before it would use the empty initial copy.
    const RulerCopy ruler = paint != 0 && paint == plannedIn_ ? planned_ : RulerStore::Instance().Copy();
    if (ruler.points.empty()) {
        return;
    }
    RasterChartPainter painter;
    if (!painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return;
    }
    const float pitch = PixelSizeMm();
    const float w = StandardPenWidth(pitch);
    // Half the width of a point's ring, and also the unit by which the labels are raised above
    // their anchors.
    const float e = MillimetresToPixels(0.6, pitch);
    const uint32_t black = painter.TokenColour("CHBLK");
    const uint32_t red = painter.TokenColour("CHRED");
    const uint32_t white = painter.TokenColour("CHWHT");
    const Ellipsoid& ellipsoid = RulerEllipsoid();

    // Every point is converted before any is skipped, since a leg that starts in view needs the
    // screen position of its end even when that lies outside.
    std::vector<IntPoint> screen(ruler.points.size());
    for (size_t i = 0; i < ruler.points.size(); ++i) {
        transform.WorldToScreen(ruler.points[i].x, ruler.points[i].y, screen[i].x, screen[i].y);
    }

    // Nothing between here and the Restore at the end may return early, or the clip and the pen
    // settings would stay on the caller's canvas.
    canvas.Save();
    canvas.ClipRect(static_cast<float>(transform.x), static_cast<float>(transform.y),
                    static_cast<float>(int64_t{transform.x} + transform.width),
                    static_cast<float>(int64_t{transform.y} + transform.height));
    painter.AttachCanvas(&canvas);
    // A single point has no path but still gets its ring, its position labels and the total.
    if (screen.size() >= 2) {
        // Cap flat and join round, as the painter leaves the canvas.
        painter.DrawPolyline(screen.data(), static_cast<int32_t>(screen.size()), 2.0f * w, black, 1, 0);
    }

    RasterChartTextPainter text;
    text.SetPixelSize(pitch);
    // The floor of 1 keeps the font size positive when the text scale is very small or zero.
    text.SetFont(L"", std::max(1.0f, CurrentPortrayalSettings().TextScale * 10.0f), false, false);
    const ToolLabelColours labelColours = RulerLabelColours(painter);
    text.textColour = labelColours.text;
    text.halo = false;
    text.AttachCanvas(&canvas);
    canvas.SetStrokeColor(Color(red));
    canvas.SetLineWidth(2.0f * w);
    Labels labels(canvas, text, labelColours.box);

    for (size_t i = 0; i < screen.size(); ++i) {
        const IntPoint& p = screen[i];
        // Skipping a point also drops the labels of the leg that starts there, even when that leg
        // crosses the view.
        if (!InsideViewport(p, transform)) {
            continue;
        }
        const float x = static_cast<float>(p.x);
        const float y = static_cast<float>(p.y);
        // Set again for each point because the labels drawn for the point before left their box
        // colour on the canvas.
        canvas.SetColor(Color(WithAlpha(white, kMarkerAlpha)));
        canvas.DrawEllipse(x - e, y - e, x + e, y + e, PaintMode::FillStroke);
        const RulerPoint& point = ruler.points[i];
        labels.Draw(p.x, y - e, Utf8ToWide(FormatLongitudeDM(point.longitude), kCodePageAnsi), 0);
        labels.Draw(p.x, y, Utf8ToWide(FormatLatitudeDM(point.latitude), kCodePageAnsi), 1);

        // The last point starts no leg, so points[i + 1] must not be read for it.
        if (i + 1 >= screen.size()) {
            continue;
        }
        const RulerPoint& next = ruler.points[i + 1];
        double course = 0.0;
        double distance = 0.0;
        // The middle is taken between the screen points, not on the ellipsoid, so the labels sit
        // on the straight segment as drawn.
        const int32_t mx = Midpoint(p.x, screen[i + 1].x);
        const int32_t my = Midpoint(p.y, screen[i + 1].y);
        // A leg that starts in view can still have its middle far outside when zoomed in. That
        // test comes first and saves the ellipsoid calculation; a leg whose calculation fails goes
        // without labels.
        if (!Reachable(mx, my) ||
            !ellipsoid.RhumbInverse(point.latitude, point.longitude, next.latitude, next.longitude, course, distance)) {
            continue;
        }
        const float fy = static_cast<float>(my);
        labels.Draw(mx, fy - e, RulerDistanceText(distance), 0);
        labels.Draw(mx, fy, RulerCourseText(course, distance), 1);
    }

    // The total stands above the last point even when that point lies outside the view.
    const IntPoint& last = screen.back();
    // Line -1 puts the total one line above the anchor, and raising it by 2e rather than e keeps
    // it clear of the last point's longitude label. The list is not empty here, so screen.back()
    // is valid.
    if (Reachable(last.x, last.y)) {
        labels.Draw(last.x, static_cast<float>(last.y) - 2.0f * e, RulerDistanceText(ruler.total), -1);
    }

    // The painters let go of the canvas before its saved state is restored, in the reverse of the
    // order above.
    text.DetachCanvas();
    painter.DetachCanvas();
    canvas.Restore();
}

}  // namespace Velkor
