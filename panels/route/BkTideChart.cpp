/*
 * Paints a tide station's day on a twelve-hour clock face, with time as the angle and height as
 * the distance from the centre. DrawDial runs the paint: it builds a Dial with centre, radius and
 * scale and hands it to the helpers, which paint later parts over earlier ones. Station times and
 * the present time go through the same local clock reading, so the hand and the curve agree. Only
 * the half day that contains the present time is drawn, because a twelve-hour face would lay
 * morning and afternoon over each other.
 */
#include "panels/route/BkTideChart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <numbers>

#include "base/GeometryTypes.h"
#include "base/Text.h"
#include "panels/main/InfoBlock.h"
#include "render/Canvas.h"
#include "traffic/ProgramTime.h"
#include "ui/DisplayModePalette.h"

namespace UI {

using namespace Velkor;

namespace {

// The sizes from here to kFrameWidening are layout units and must pass through Units() before they
// meet canvas coordinates.
constexpr float kDialMargin = 5.0f;
constexpr float kTickInset = 3.5f;
constexpr float kMajorTickWidth = 1.5f;
constexpr float kMinorTickWidth = 0.5f;
constexpr float kFaceWidth = 1.0f;
constexpr float kCentreDotRadius = 0.5f;
constexpr float kCentreDotWidth = 0.5f;
constexpr float kHandShortening = 2.0f;
constexpr float kHandWidth = 1.0f;
constexpr float kThinWidth = 0.2f;
constexpr float kLabelFontSize = 3.0f;
constexpr float kFrameWidening = 0.2f;
// One ring spans this much height, in the same measure as the station's heights; TideDialParts and
// the full scale both rest on it, so rings stay at multiples of 100.
constexpr float kHeightPerRing = 100.0f;
constexpr Color kTideAreaColour = 0x46FFFFFF;
constexpr double kDegrees = std::numbers::pi / 180.0;

// The clock reading of a time in local time; ok is false when the conversion fails.
struct ClockReading {
    bool ok = false;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

ClockReading LocalReading(int64_t seconds)
{
    const auto time = static_cast<time_t>(seconds);
    struct tm local = {};
    // localtime_r fills the caller's own struct, so no static buffer is shared with other threads.
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    return {true, local.tm_hour, local.tm_min, local.tm_sec};
}

// Tide times are 32-bit seconds since 1970 read as unsigned.
ClockReading TideTimeReading(int32_t time)
{
    // The inner cast must come first: widening a negative int32_t directly would keep its sign and
    // give a date before 1970, while -1 read this way is 4294967295.
    return LocalReading(static_cast<int64_t>(static_cast<uint32_t>(time)));
}

// Expects 0 to 23; both 0 and 12 give 0, the top of the dial.
int Hour12(int hour)
{
    return hour >= 12 ? hour - 12 : hour;
}

// A failed reading lies in neither half, so its point is dropped. Noon itself (hour 12) counts as
// the second half.
bool InHalf(const ClockReading& reading, bool morning)
{
    return reading.ok && (reading.hour < 12) == morning;
}

// What the drawing of one paint shares.
struct Dial {
    float cx = 0.0f;
    float cy = 0.0f;
    float radius = 0.0f;
    float fullScale = kHeightPerRing;

    // The point of a height at a clock reading: clockwise from 12 o'clock, the full scale on the outer circle.
    DoublePoint At(const ClockReading& reading, float height) const
    {
        // Example: 15:30 gives 3.5 hours and 105 degrees; height 150 on a full scale of 200 lands
        // at 0.75 of the radius. Screen y grows downwards, hence the minus before the cosine.
        const double hours = Hour12(reading.hour) + reading.minute / 60.0 + reading.second / 3600.0;
        const double angle = hours * 30.0 * kDegrees;
        const double rho = static_cast<double>(radius) * static_cast<double>(height) / static_cast<double>(fullScale);
        return {cx + rho * std::sin(angle), cy - rho * std::cos(angle)};
    }
};

void StrokeCircle(Canvas* canvas, float cx, float cy, float radius)
{
    canvas->DrawEllipse(cx - radius, cy - radius, cx + radius, cy + radius, PaintMode::Stroke);
}

void DrawFace(Canvas* canvas, const Dial& dial, float diameter)
{
    canvas->SetLineCap(LineCap::Flat);
    canvas->SetStrokeColor(ModeColorText());
    // The inset is taken from the diameter, so each tick is half of kTickInset long.
    const float inner = (diameter - Units(kTickInset)) / 2;
    for (int i = 0; i < 12; ++i) {
        const double angle = i * 30.0 * kDegrees;
        const auto c = static_cast<float>(std::cos(angle));
        const auto s = static_cast<float>(std::sin(angle));
        // Every third tick, at 12, 3, 6 and 9 o'clock, is the wide one. The loop starts at 3
        // o'clock, which does not matter as all twelve places are visited.
        canvas->SetLineWidth(Units(i % 3 == 0 ? kMajorTickWidth : kMinorTickWidth));
        canvas->DrawLine(dial.cx + inner * c, dial.cy + inner * s, dial.cx + dial.radius * c,
                         dial.cy + dial.radius * s);
    }
    canvas->SetStrokeColor(ModeColorLabel());
    canvas->SetLineWidth(Units(kFaceWidth));
    StrokeCircle(canvas, dial.cx, dial.cy, dial.radius);
    canvas->SetLineWidth(Units(kCentreDotWidth));
    StrokeCircle(canvas, dial.cx, dial.cy, Units(kCentreDotRadius));
}

void DrawHand(Canvas* canvas, const Dial& dial, const ClockReading& now)
{
    // Without a valid time the hand points to 12. Otherwise it moves with the minutes: 4:30 is
    // 16200 of 43200 seconds, so 135 degrees.
    const int hour = now.ok ? Hour12(now.hour) : 0;
    const int minute = now.ok ? now.minute : 0;
    const double angle = (hour * 3600.0 + minute * 60.0) / 43200.0 * 360.0 * kDegrees;
    const double length = dial.radius - Units(kHandShortening);
    canvas->SetStrokeColor(ModeColorHighlight());
    canvas->SetLineWidth(Units(kHandWidth));
    canvas->SetLineCap(LineCap::Square);
    canvas->DrawLine(dial.cx, dial.cy, static_cast<float>(dial.cx + length * std::sin(angle)),
                     static_cast<float>(dial.cy - length * std::cos(angle)));
}

void DrawRings(Canvas* canvas, const Dial& dial, int parts)
{
    canvas->SetStrokeColor(ModeColorHighlight());
    canvas->SetLineWidth(Units(kThinWidth));
    // Stops before the outermost ring, which DrawFace has already drawn as the face circle; a
    // single part therefore adds no ring.
    for (int i = 1; i < parts; ++i) {
        StrokeCircle(canvas, dial.cx, dial.cy, static_cast<float>(i) * dial.radius / static_cast<float>(parts));
    }
}

// The points of the half as one filled figure; false when none lies in it.
bool DrawArea(Canvas* canvas, const Dial& dial, const PPU::TideStation& station, bool morning)
{
    canvas->SetLineWidth(Units(kThinWidth));
    canvas->SetLineCap(LineCap::Round);
    canvas->SetLineJoin(LineJoin::Round);
    canvas->SetColor(kTideAreaColour);
    bool drawn = false;
    // Points are joined in their stored order, without sorting. Only the hour of day is tested,
    // not the date.
    for (const PPU::TidePoint& point : station.points) {
        const ClockReading reading = TideTimeReading(point.time);
        if (!InHalf(reading, morning)) {
            continue;
        }
        const DoublePoint at = dial.At(reading, point.tide);
        const auto x = static_cast<float>(at.x);
        const auto y = static_cast<float>(at.y);
        // The first point that passes the half test opens the path, wherever it stands in the
        // list, so skipped points leave no stray line.
        if (drawn) {
            canvas->LineTo(x, y);
        } else {
            canvas->MoveTo(x, y);
            drawn = true;
        }
    }
    // Closing joins the last point straight back to the first; the centre is not part of the
    // figure.
    if (drawn) {
        canvas->ClosePath();
        canvas->EndPath(PaintMode::Fill);
    }
    return drawn;
}

void DrawExtreme(Canvas* canvas, const Dial& dial, int32_t time, float height, bool morning)
{
    // Zero stands for an extreme without a time; it would otherwise be drawn at the clock reading
    // of the epoch.
    if (time == 0) {
        return;
    }
    const ClockReading reading = TideTimeReading(time);
    if (!InHalf(reading, morning)) {
        return;
    }
    const DoublePoint at = dial.At(reading, height);
    const auto atX = static_cast<float>(at.x);
    const auto atY = static_cast<float>(at.y);
    canvas->SetStrokeColor(ModeColorHighlight());
    canvas->SetLineWidth(Units(kThinWidth));
    canvas->DrawLine(dial.cx, dial.cy, atX, atY);

    const std::wstring text = TideHeightText(height);
    // The font must be set before measuring, or the box would be sized for whatever font was used
    // last.
    SetBlockFont(canvas, Units(kLabelFontSize), false);
    const RectF measured = canvas->MeasureText(0, 0, text);
    // The measured box centred on the point, widened on both sides for the frame.
    const float boxLeft = atX - measured.Width() / 2;
    const float boxTop = atY - measured.Height() / 2;
    const float frameLeft = boxLeft - Units(kFrameWidening);
    const float frameRight = boxLeft + measured.Width() + Units(kFrameWidening);
    const float frameBottom = boxTop + measured.Height();
    canvas->DrawRect(frameLeft, boxTop, frameRight, frameBottom, PaintMode::Stroke);
    canvas->SetTextColor(ModeColorText());
    DrawTextLeftAt(canvas, text, frameLeft, boxTop, frameBottom);
}

}  // namespace

int TideDialParts(float maxTide)
{
    // A height of 250 gives 2 + 1 = 3 parts, a full scale of 300. An exact 200 also gives 3, so
    // the maximum stays inside the outer circle until the cap is reached.
    const double quotient = std::trunc(static_cast<double>(maxTide) / kHeightPerRing);
    // True only for NaN, which would pass through the clamp and make the cast to int undefined.
    if (!(quotient == quotient)) {
        return 1;
    }
    // Clamped while still a double, so huge or infinite values never reach the integer cast;
    // negative heights end as one part.
    return static_cast<int>(std::clamp(quotient + 1.0, 1.0, static_cast<double>(kMaxTideDialParts)));
}

std::wstring TideHeightText(float height)
{
    char buffer[32];
    // Six significant digits without trailing zeros, whatever the locale: 215.0 becomes "215".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(height), std::chars_format::general, 6);
    if (result.ec != std::errc()) {
        return {};
    }
    return Utf8ToWide(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

BkTideChart::BkTideChart()
{
    OnDraw = &BkTideChart::DrawDial;
    OnTap = [](uiView*, float, float) {};
}

BkTideChart::~BkTideChart() = default;

void BkTideChart::DrawDial(uiView* view, Canvas* canvas)
{
    auto* chart = dynamic_cast<BkTideChart*>(view);
    if (chart == nullptr || canvas == nullptr) {
        return;
    }
    const RectF f = chart->frame;
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(f.Width() > 0) || !(f.Height() > 0)) {
        return;
    }
    canvas->SetColor(ModeColorPanel());
    canvas->FillRect(f.left, f.top, f.right, f.bottom);

    const float diameter = std::min(f.Width(), f.Height()) - Units(kDialMargin);
    if (!(diameter > 0)) {
        return;
    }
    Dial dial;
    dial.cx = (f.left + f.right) / 2;
    dial.cy = (f.top + f.bottom) / 2;
    dial.radius = diameter / 2;
    DrawFace(canvas, dial, diameter);
    // Read once per paint, so the hand and the chosen half cannot disagree when noon passes in
    // between.
    const ClockReading now = LocalReading(ProgramNowSeconds());
    DrawHand(canvas, dial, now);

    const PPU::TideStation& station = chart->station;
    if (station.points.empty()) {
        return;
    }
    const int parts = TideDialParts(station.max_tide);
    // Must be set before DrawArea and DrawExtreme, which place their points through Dial::At on
    // this scale.
    dial.fullScale = static_cast<float>(parts) * kHeightPerRing;
    DrawRings(canvas, dial, parts);
    const bool morning = now.ok && now.hour < 12;
    // With no point in the current half, the extremes are left out too, leaving the face, hand and
    // rings.
    if (!DrawArea(canvas, dial, station, morning)) {
        return;
    }
    DrawExtreme(canvas, dial, station.max_tide_time, station.max_tide, morning);
    DrawExtreme(canvas, dial, station.min_tide_time, station.min_tide, morning);
    DrawExtreme(canvas, dial, station.orgasm_time, station.orgasm, morning);
    DrawExtreme(canvas, dial, station.low_water_time, station.low_water, morning);
}

}  // namespace UI
