/*
 * Paints each aid as a symbol sized in millimetres, so that its size follows the pixel pitch and
 * not the chart scale. Draw checks the painters and the scale, attaches the canvas, then takes the
 * aids by index through CopyAid and paints those whose centre is in the view. The text painter
 * takes part only while names are shown.
 */
#include "overlays/AtoNLayer.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "base/GeometryTypes.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ViewTransform.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/OverlayRules.h"
#include "traffic/TargetTable.h"

namespace Velkor {

namespace {

// Symbol sizes in units of 0.2 mm: the diamond's half height and half width, the cross's half length, and the
// name's offset below the centre.
constexpr double kUnitMm = 0.2;
// In millimetres the diamond is 3.6 high and 3.0 wide, each cross arm is 0.86 long and so stays
// inside it, and the name starts 2.0 below the centre, just under the lower tip at 1.8.
constexpr double kDiamondHalfHeight = 9.0;
constexpr double kDiamondHalfWidth = 7.5;
constexpr double kCrossHalfLength = 4.3;
constexpr double kNameOffset = 10.0;
constexpr float kNamePointsPerTextScale = 10.0f;

// Holds its own name string, so it stays valid when the table drops the aid after the lock is
// released.
struct AidCopy {
    double x = 0.0;
    double y = 0.0;
    std::string name;
};

// Record i of the aid list, or false when the list has fewer records now.
bool CopyAid(size_t i, AidCopy& out)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard<std::mutex> lock(table.Mutex());
    const auto& aids = table.Aids();
    // Tested under the same lock as the reads below, so a list that has shrunk since the last call
    // ends the loop instead of being read past its end.
    if (i >= aids.size()) {
        return false;
    }
    out.x = aids[i]->x;
    out.y = aids[i]->y;
    out.name = aids[i]->name;
    return true;
}

bool InViewport(const ViewTransform& transform, int32_t sx, int32_t sy)
{
    // The sums are made in 64 bits so that a view far out cannot overflow. Points on the right and
    // bottom edges count as inside.
    const int64_t right = static_cast<int64_t>(transform.x) + transform.width;
    const int64_t bottom = static_cast<int64_t>(transform.y) + transform.height;
    return sx >= transform.x && sx <= right && sy >= transform.y && sy <= bottom;
}

}  // namespace

void AtoNLayer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    ChartPainter* painter = TheChartPainter();
    ChartTextPainter* textPainter = TheChartTextPainter();
    if (painter == nullptr || painter->CurrentColorTable() == nullptr || textPainter == nullptr) {
        return;
    }
    const float pitch = PixelSizeMm();
    const double scale = DisplayScaleDenominator(pitch, transform.scale);
    // The negated test also turns away a scale that is not a number. Exactly 1,000,000 is still
    // drawn.
    if (!(scale > 0.0) || scale > kHiddenAbove) {
        return;
    }

    painter->AttachCanvas(&canvas);
    const uint32_t symbolColour = painter->TokenColour("RESBL");
    const bool names = scale < kNamesBelow;
    if (names) {
        UseLabelColours(*textPainter, LabelColoursOf(*painter, "CHBLK", "DEPMD"));
        textPainter->AttachCanvas(&canvas);
        // A TextScale of 1.5 gives 15 points; one of 0.05 would give 0.5 and is raised to 1.
        const float points = std::max(1.0f, CurrentPortrayalSettings().TextScale * kNamePointsPerTextScale);
        textPainter->SetFont(L"", points, false, false);
    }

    // The pixels in one 0.2 mm unit. With u = 0.8 the cross arm is 4.3 * 0.8 = 3.44, rounded to 3,
    // and the pens are 1.6 and 0.8 wide.
    const double u = MillimetresToPixels(kUnitMm, pitch);
    const int32_t cross = RoundHalfAway(kCrossHalfLength * u);
    const auto diamondPen = static_cast<float>(2.0 * u);
    const auto crossPen = static_cast<float>(u);
    AidCopy aid;
    for (size_t i = 0;; ++i) {
        // Leaves by break, not return, so that the painters are still detached below.
        if (RenderAbortRequested() || !CopyAid(i, aid)) {
            break;
        }
        int32_t sx = 0;
        int32_t sy = 0;
        transform.WorldToScreen(aid.x, aid.y, sx, sy);
        if (!InViewport(transform, sx, sy)) {
            continue;
        }
        const double cx = sx;
        const double cy = sy;
        const double a = kDiamondHalfHeight * u;
        const double b = kDiamondHalfWidth * u;
        // The fifth point repeats the first to close the outline. At (100, 50) with u = 0.8 the
        // tips lie at y 43 and 57 and at x 94 and 106.
        const IntPoint diamond[5] = {
            {sx, RoundHalfAway(cy - a)},
            {RoundHalfAway(cx - b), sy},
            {sx, RoundHalfAway(cy + a)},
            {RoundHalfAway(cx + b), sy},
            {sx, RoundHalfAway(cy - a)},
        };
        const int32_t diamondCount = 5;
        painter->DrawPolylineParts(diamond, &diamondCount, 1, diamondPen, symbolColour, 0, 0);
        const IntPoint crossPoints[4] = {{sx - cross, sy}, {sx + cross, sy}, {sx, sy - cross}, {sx, sy + cross}};
        const int32_t crossCounts[2] = {2, 2};
        painter->DrawPolylineParts(crossPoints, crossCounts, 2, crossPen, symbolColour, 0, 0);
        if (names && !aid.name.empty()) {
            textPainter->DrawLabel(static_cast<float>(sx), static_cast<float>(cy + kNameOffset * u),
                                   Utf8ToWide(aid.name, kCodePageAnsi), 1, 0, 0, 0);
        }
    }

    // Must follow the same flag as the attaching above.
    if (names) {
        textPainter->DetachCanvas();
    }
    painter->DetachCanvas();
}

}  // namespace Velkor
