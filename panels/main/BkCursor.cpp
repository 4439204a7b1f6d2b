/*
 * Turns the pointer's place over the chart into five lines of text at each paint. Paint takes the
 * mouse position from the root pack and hands it to CursorTextsAt, which sets a measure point
 * there and formats it through MeasurePointTexts when it is valid. Otherwise PointerPositionTexts
 * works out just the latitude and longitude from the view transform and the projection. The texts
 * start as placeholders, so a helper that returns early still leaves something that can be drawn.
 */
#include "panels/main/BkCursor.h"

#include <cmath>
#include <mutex>

#include "base/Text.h"
#include "base/ValueText.h"
#include "base/ViewTransform.h"
#include "render/Canvas.h"
#include "traffic/ChartViewLink.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kCursorHeight = 36.0f;
constexpr int kRows = 6;

// Scales to millionths and cuts toward zero: 12.3456789 becomes 12345678. Callers check the range
// first; 180 degrees gives 180000000, which fits 32 bits.
std::wstring Micro(double degrees, bool latitude)
{
    const auto micro = static_cast<int32_t>(degrees * 1000000.0);
    return FromAnsiText(latitude ? FormatLatitudeMicro(micro) : FormatLongitudeMicro(micro));
}

}  // namespace

CursorTexts MeasurePointTexts(const RangeBearingResult& result, int64_t now)
{
    CursorTexts texts;
    texts.bearing = Utf8ToWide(FormatBearingDegrees(result.course, 1)) + L"°";
    std::wstring unit;
    const std::wstring number = FormatDistanceNmBare(result.range, unit);
    texts.distance = number + L" " + unit;
    int64_t timeToGo = result.timeToGo;
    // With 600 seconds to go at fix time 1000, the row shows 570 at time 1030. The difference is
    // taken in 64 bits and clamped at both ends before the cast, and the upper clamp stops one
    // short of kMissingValue so that a real time is never read as a missing one.
    if (result.timeToGo != kMissingValue) {
        timeToGo = std::max<int64_t>(timeToGo - (now - result.fixTime), INT32_MIN);
        timeToGo = std::min<int64_t>(timeToGo, kMissingValue - 1);
    }
    texts.time = FormatDuration(static_cast<int32_t>(timeToGo));
    if (std::fabs(result.latitude) <= 90.0 && std::fabs(result.longitude) <= 180.0) {
        texts.latitude = Micro(result.latitude, true);
        texts.longitude = Micro(result.longitude, false);
    }
    return texts;
}

void PointerPositionTexts(int32_t x, int32_t y, CursorTexts& texts)
{
    ViewTransform view;
    if (!CurrentChartViewLink().MainViewTransform(view)) {
        return;
    }
    double worldX = 0.0;
    double worldY = 0.0;
    view.ScreenToWorld(x, y, worldX, worldY);
    double longitude = 0.0;
    double latitude = 0.0;
    CurrentTrafficProjection().Inverse(worldX, worldY, longitude, latitude);
    // The negated comparison also refuses a NaN longitude, which a plain "> 180.0" would let
    // through.
    if (!(std::fabs(longitude) <= 180.0) || !std::isfinite(latitude)) {
        return;
    }
    texts.latitude = std::fabs(latitude) <= 90.0 ? Micro(latitude, true) : L"-.-";
    texts.longitude = Micro(longitude, false);
}

CursorTexts CursorTextsAt(int32_t x, int32_t y)
{
    // Without a main chart view the measure point is left as an earlier paint set it, for another point.
    const bool measured = SetMeasurePointAt(x, y);
    MeasurePoint point;
    {
        // The lock covers just the copy; all formatting below works on the copy, so the mutex is
        // not held meanwhile.
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        point = own.referencePoint;
    }
    if (measured && point.valid != 0) {
        return MeasurePointTexts(point.result, ProgramNowSeconds());
    }
    CursorTexts texts;
    PointerPositionTexts(x, y, texts);
    return texts;
}

BkCursor::BkCursor() : InfoBlock(BlockKind::Cursor, kCursorHeight)
{
    pack.rootGroup.OnDraw = [this](uiView*, Canvas* canvas) { Paint(canvas); };
}

void BkCursor::Paint(Canvas* canvas)
{
    const RectF f = pack.rootGroup.frame;
    if (canvas == nullptr || f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    const float t = f.top + BlockTopInset(*this);
    const float bottom = f.bottom - kBlockBottomGap;
    const float rowHeight = (bottom - t) / kRows;
    FillBlockBackground(canvas, f.left, t, f.right, bottom);
    uiRootPack* root = pack.rootGroup.RootPack();
    if (root == nullptr) {
        return;
    }
    SetBlockFont(canvas, 0.8f * rowHeight, false);
    canvas->SetTextColor(ModeColorLabel());
    DrawTextCentredIn(canvas, Texts::InfoBlocks::kCursor, f.left, f.right, t, t + rowHeight);

    const CursorTexts texts = CursorTextsAt(static_cast<int32_t>(root->mouse.x), static_cast<int32_t>(root->mouse.y));
    const std::wstring_view labels[] = {L"方位", L"距离", L"时间", L"纬度", L"经度"};
    // Paired with labels by index: both arrays need kRows - 1 entries in the same order, as the
    // title takes the first row.
    const std::wstring* values[] = {&texts.bearing, &texts.distance, &texts.time, &texts.latitude, &texts.longitude};
    SetBlockFont(canvas, 0.7f * rowHeight, false);
    for (int i = 0; i < kRows - 1; ++i) {
        const float top = t + static_cast<float>(i + 1) * rowHeight;
        canvas->SetTextColor(ModeColorLabel());
        DrawTextCentredIn(canvas, labels[i], f.left + Units(2.0f), f.left + Units(12.0f), top, top + rowHeight);
        canvas->SetTextColor(ModeColorText());
        DrawTextLeftAt(canvas, *values[i], f.left + Units(14.0f), top, top + rowHeight);
    }
}

}  // namespace UI
