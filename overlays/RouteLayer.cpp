#include "overlays/RouteLayer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <string_view>

#include "base/Color.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "base/ViewTransform.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "traffic/ProgramTime.h"

namespace Velkor {

namespace {

// Labels show at display scales larger than 1:50,000.
constexpr double kLabelScaleLimit = 50000.0;
// Labels begin this far right of their point, millimetres.
constexpr double kLabelOffsetMm = 3.6;
// The leg label's box: the text measured with its top at the leg's middle, widened by 1 pixel on each side, its top
// 15 and its bottom 12 pixels up; the text itself is drawn centred 5 pixels up, inside that box.
constexpr float kLegBoxSide = 1.0f;
constexpr float kLegBoxTopUp = 15.0f;
constexpr float kLegBoxBottomUp = 12.0f;
constexpr float kLegTextUp = 5.0f;
constexpr uint32_t kLegBoxColour = 0xffe1e1e1;
// Text placement of DrawLabel: left-aligned, vertically centred or top at the point.
constexpr int kLabelLeft = 0;
constexpr int kLabelMiddle = 2;
constexpr int kLabelTop = 0;
// The time line of a waypoint without a time, as the route block's time to go reads.
constexpr std::wstring_view kNoArrival = L"---";

// A course with 2 decimals, 0 to under 360.
std::wstring Course2(double degrees)
{
    return Utf8ToWide(FormatBearingDegrees(degrees, 2));
}

std::wstring CourseAndDistance(std::wstring course, double distance)
{
    return course + L"\u00b0," + FormatDistanceNm(distance);
}

// A calendar second as local "%m-%d %H:%M:%S", empty when it makes no local time.
std::wstring LocalArrivalText(int64_t moment)
{
    const time_t when = static_cast<time_t>(moment);
    tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return {};
    }
    char text[128];
    const size_t length = std::strftime(text, sizeof text, "%m-%d %H:%M:%S", &local);
    return Utf8ToWide(std::string_view(text, length));
}

}  // namespace

std::atomic<bool>& RouteEditorOpen()
{
    static std::atomic<bool> open{false};
    return open;
}

double LabelledWaypointTime(const ActiveRouteCopy& route, size_t index)
{
    // Leg -1: the progress was reset (no fresh fix, a changed route) and the times left in the store are stale.
    if (route.leg < 0 || index >= route.waypointTimes.size()) {
        return kNoWaypointTime;
    }
    return route.waypointTimes[index];
}

std::wstring LegLabelText(double course, double distance)
{
    const int32_t tenths = RoundHalfAway(course * 10.0);
    if (tenths % 10 == 0) {
        return CourseAndDistance(Utf8ToWide(FormatBearingDegrees(tenths / 10, 0)), distance);
    }
    return CourseAndDistance(Course2(course), distance);
}

std::wstring WaypointLabelText(size_t index, const RouteWaypoint& waypoint, bool last, double waypointTime, int64_t now)
{
    std::wstring text = std::to_wstring(index + 1) + L"#(" + Utf8ToWide(waypoint.name) + L")";
    if (!last) {
        text += L"\r\n" + CourseAndDistance(Course2(waypoint.course), waypoint.distance);
    }
    text += L"\r\n";
    const std::optional<int64_t> arrival = WaypointArrival(now, waypointTime);
    text += arrival ? LocalArrivalText(*arrival) : std::wstring(kNoArrival);
    return text;
}

void RouteLayer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    // The own ship before the stores (the mutexes are never held together): times worked from a motion of hers that
    // has lapsed since are drawn as none, as the route block's time to go reads.
    const bool timesStand = RouteTimesStandNow();
    ActiveRouteCopy route;
    for (RouteStore* store : {&SharedRoutes(), &LocalRoutes()}) {
        if (store->CopyActiveRoute(route)) {
            if (!timesStand) {
                route.waypointTimes.clear();
            }
            DrawRoute(route, canvas, transform);
        }
    }
}

void RouteLayer::DrawRoute(const ActiveRouteCopy& route, Canvas& canvas, const ViewTransform& transform)
{
    const size_t n = route.waypoints.size();
    ChartPainter* painter = TheChartPainter();
    ChartTextPainter* texts = TheChartTextPainter();
    if (n == 0 || painter == nullptr || texts == nullptr || !painter->SyncPresentationLibrary() ||
        painter->Library() == nullptr) {
        return;
    }
    const PresentationLibrary& library = *painter->Library();
    const int32_t plainSymbol = library.symbols.IndexOf("WAYPNT01");
    const int32_t currentSymbol = library.symbols.IndexOf("WAYPNT11");
    const int32_t lineStyle = library.linestyles.IndexOf("PLNRTE03");

    painter->AttachCanvas(&canvas);
    canvas.Save();
    const float left = static_cast<float>(transform.x);
    const float top = static_cast<float>(transform.y);
    const float right = static_cast<float>(transform.x + transform.width);
    const float bottom = static_cast<float>(transform.y + transform.height);
    canvas.ClipRect(left, top, right, bottom);

    const float pitch = PixelSizeMm();
    const bool labels = DisplayScaleDenominator(pitch, transform.scale) < kLabelScaleLimit;
    if (labels) {
        texts->SetPixelSize(pitch);
        texts->SetFont(L"", std::max(1.0f, CurrentPortrayalSettings().TextScale * 10.0f), false, false);
        UseLabelColours(*texts, WaterLabelColoursOf(*painter, "CHRED", "DEPMS", "CHWHT"));
        texts->AttachCanvas(&canvas);
    }
    const float labelOffset = MillimetresToPixels(kLabelOffsetMm, pitch);
    const bool legLabels = RouteEditorOpen().load();
    const int64_t now = ProgramNowSeconds();

    std::vector<IntPoint> screen(n);
    for (size_t i = 0; i < n; ++i) {
        transform.WorldToScreen(route.waypoints[i].x, route.waypoints[i].y, screen[i].x, screen[i].y);
    }
    bool aborted = false;
    for (size_t i = 0; i < n; ++i) {
        if (RenderAbortRequested()) {
            aborted = true;
            break;
        }
        const IntPoint point = screen[i];
        if (point.x < transform.x || point.x > transform.x + transform.width || point.y < transform.y ||
            point.y > transform.y + transform.height) {
            continue;
        }
        const int32_t symbol = static_cast<int64_t>(i) == route.leg ? currentSymbol : plainSymbol;
        if (symbol >= 0) {
            painter->DrawSymbol(static_cast<uint16_t>(symbol), point.x, point.y, 0);
        }
        if (!labels) {
            continue;
        }
        const RouteWaypoint& waypoint = route.waypoints[i];
        const bool last = i + 1 == n;
        if (legLabels && !last) {
            const float middleX = static_cast<float>(Midpoint(point.x, screen[i + 1].x)) + labelOffset;
            const float middleY = static_cast<float>(Midpoint(point.y, screen[i + 1].y));
            const std::wstring legText = LegLabelText(waypoint.course, waypoint.distance);
            const TextBox box = texts->MeasureLabel(middleX, middleY, legText, kLabelLeft, kLabelTop, 0, 0);
            canvas.SetColor(Color(LabelBoxOf(*painter, kLegBoxColour)));
            canvas.FillRect(box.left - kLegBoxSide, box.top - kLegBoxTopUp, box.right + kLegBoxSide,
                            box.bottom - kLegBoxBottomUp);
            texts->DrawLabel(middleX, middleY - kLegTextUp, legText, kLabelLeft, kLabelMiddle, 0, 0);
        }
        const std::wstring label = WaypointLabelText(i, waypoint, last, LabelledWaypointTime(route, i), now);
        texts->DrawLabel(static_cast<float>(point.x) + labelOffset, static_cast<float>(point.y), label, kLabelLeft,
                         kLabelMiddle, 0, 0);
    }
    if (!aborted && n >= 2 && lineStyle >= 0) {
        const CompiledLineStyle* style = painter->LineStyle(static_cast<uint16_t>(lineStyle));
        if (style != nullptr && style->period > 0) {
            painter->DrawComplexPolyline(screen.data(), static_cast<int32_t>(n), static_cast<uint16_t>(lineStyle));
        }
    }
    canvas.Restore();
    if (labels) {
        texts->DetachCanvas();
    }
    painter->DetachCanvas();
}

}  // namespace Velkor
