#include "overlays/EBLLyer.h"

#include <algorithm>
#include <cstdint>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "base/ViewTransform.h"
#include "chart/PortrayalSettings.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/MeasuringTools.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"

namespace Velkor {

namespace {

constexpr Color kStartDot(0, 0, 255, 255);
constexpr Color kEndDot(0, 122, 0, 255);
constexpr float kLabelPoints = 12.0f;
// Left-aligned, centred vertically, half a line right of the anchor.
constexpr int kLeft = 3;
constexpr int kCentre = 2;
constexpr int8_t kHalfLineRight = 1;

bool MeetsView(const IntPoint& a, const IntPoint& b, const ViewTransform& t)
{
    const int64_t left = std::min(a.x, b.x);
    const int64_t right = std::max(a.x, b.x);
    const int64_t top = std::min(a.y, b.y);
    const int64_t bottom = std::max(a.y, b.y);
    return right >= t.x && left <= int64_t{t.x} + t.width && bottom >= t.y && top <= int64_t{t.y} + t.height;
}

}  // namespace

void SetUpToolLabelText(RasterChartTextPainter& text, float pixelPitchMm, uint32_t colour)
{
    text.SetPixelSize(pixelPitchMm);
    text.SetFont(L"", std::max(1.0f, CurrentPortrayalSettings().TextScale * kLabelPoints), false, false);
    text.textColour = colour;
    text.halo = false;
}

void DrawToolLabel(Canvas& canvas, RasterChartTextPainter& text, float x, float y, const std::wstring& label,
                   uint32_t boxColour)
{
    const TextBox box = text.MeasureLabel(x, y, label, kLeft, kCentre, kHalfLineRight, 0);
    canvas.SetColor(Color(boxColour));
    canvas.FillRect(box.left, box.top, box.right, box.bottom);
    text.DrawLabel(x, y, label, kLeft, kCentre, kHalfLineRight, 0);
}

std::wstring BearingLineLabel(double metres, double azimuth)
{
    char buffer[32];
    const std::wstring course = FormatToBuffer32(buffer, "%.1f", azimuth) < 0 ? std::wstring() : Utf8ToWide(buffer);
    return L"距离 " + FormatDistanceNm(metres) + L"\r\n方位角 " + course + L"\u00B0";
}

void EBLLyer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    EBLs& lines = EBLs::Instance();
    if (lines.records.empty()) {
        return;
    }
    RasterChartPainter painter;
    if (!painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return;
    }
    const float pitch = PixelSizeMm();
    const float pen = std::max(1.0f, MillimetresToPixels(0.2, pitch));
    const float r = static_cast<float>(RoundHalfAway(MillimetresToPixels(1.0, pitch)));
    const float labelLeft = MillimetresToPixels(1.0, pitch);
    const uint32_t line = painter.TokenColour("CHMGD");

    canvas.Save();
    canvas.ClipRect(static_cast<float>(transform.x), static_cast<float>(transform.y),
                    static_cast<float>(int64_t{transform.x} + transform.width),
                    static_cast<float>(int64_t{transform.y} + transform.height));
    painter.AttachCanvas(&canvas);
    RasterChartTextPainter text;
    const ToolLabelColours labelColours = ToolLabelColoursOf(painter, painter.TokenColour("CHBLK"));
    SetUpToolLabelText(text, pitch, labelColours.text);
    text.AttachCanvas(&canvas);

    for (const auto& record : lines.records) {
        EBL& ebl = *record;
        if (!ebl.HasStart() || !ebl.HasEnd()) {
            continue;
        }
        FollowToolAnchor(ToolPoint::LineStart, ebl.id, ebl.startOnOwnShip, ebl.startTarget, ebl.startX, ebl.startY);
        FollowToolAnchor(ToolPoint::LineEnd, ebl.id, ebl.endOnOwnShip, ebl.endTarget, ebl.endX, ebl.endY);
        IntPoint screen[2];
        transform.WorldToScreen(ebl.startX / 100.0, ebl.startY / 100.0, screen[0].x, screen[0].y);
        transform.WorldToScreen(ebl.endX / 100.0, ebl.endY / 100.0, screen[1].x, screen[1].y);
        if (!MeetsView(screen[0], screen[1], transform)) {
            continue;
        }
        canvas.SetLineWidth(pen);
        painter.DrawPolyline(screen, 2, pen, line, 1, 0);
        const IntPoint& s = screen[0];
        const IntPoint& e = screen[1];
        canvas.SetColor(kStartDot);
        canvas.DrawEllipse(static_cast<float>(s.x) - r, static_cast<float>(s.y) - r, static_cast<float>(s.x) + r,
                           static_cast<float>(s.y) + r, PaintMode::Fill);
        canvas.SetColor(kEndDot);
        canvas.DrawEllipse(static_cast<float>(e.x) - r, static_cast<float>(e.y) - r, static_cast<float>(e.x) + r,
                           static_cast<float>(e.y) + r, PaintMode::Fill);

        double distance = ebl.distance;
        double azimuth = ebl.azimuth;
        ToolRhumbInverse({ebl.startX, ebl.startY}, {ebl.endX, ebl.endY}, distance, azimuth);
        DrawToolLabel(canvas, text, static_cast<float>(e.x) - labelLeft, static_cast<float>(e.y),
                      BearingLineLabel(distance, azimuth), labelColours.box);
    }
    text.DetachCanvas();
    painter.DetachCanvas();
    canvas.Restore();
}

}  // namespace Velkor
