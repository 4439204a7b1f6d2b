/*
 * Passes the editing tool's snap point between threads by value and strokes a square around it.
 * PublishSnapState overwrites one shared snapshot under a mutex; Draw takes its own copy through
 * CurrentSnapState and works on without the lock. Until the first publish onObject is false, so
 * nothing is drawn.
 */
#include "overlays/SnapPointLyr.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"

namespace Velkor {

namespace {

constexpr Color kSnapSquare(0, 255, 255, 255);

std::mutex& SnapMutex()
{
    static std::mutex mutex;
    return mutex;
}

SnapState& SharedSnapState()
{
    static SnapState state;
    return state;
}

}  // namespace

void PublishSnapState(const ChartEditState& edit)
{
    // Filled before the lock is taken, so the mutex is held just for the assignment and a reader
    // gets four fields of one publish, never a mix of two.
    SnapState state;
    state.point = edit.cursorPoint;
    state.onObject = edit.snapOnObject;
    state.toolShown = edit.ToolInUse();
    state.mode = edit.mode;
    std::lock_guard lock(SnapMutex());
    SharedSnapState() = state;
}

SnapState CurrentSnapState()
{
    std::lock_guard lock(SnapMutex());
    return SharedSnapState();
}

}  // namespace Velkor

namespace PPU {

using namespace Velkor;

void SnapPointLyr::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    const SnapState snap = CurrentSnapState();
    if (!snap.onObject || !snap.toolShown ||
        (snap.mode != EditMode::AddingPoints && snap.mode != EditMode::MovingPoint)) {
        return;
    }
    const float pitch = PixelSizeMm();
    // A whole-pixel half-size around an integer centre keeps the edges at integer coordinates.
    const float half = std::floor(MillimetresToPixels(1.0, pitch));
    IntPoint p;
    transform.WorldToScreen(snap.point.x, snap.point.y, p.x, p.y);
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    canvas.SetLineWidth(std::max(1.0f, MillimetresToPixels(0.2, pitch)));
    canvas.SetStrokeColor(kSnapSquare);
    canvas.DrawRect(x - half, y - half, x + half, y + half, PaintMode::Stroke);
}

}  // namespace PPU
