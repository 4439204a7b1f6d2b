/*
 * Walks the notice store by index, copies one notice at a time under the store's mutex and draws
 * from the copy once the lock is released. Point notices are drawn straight onto the canvas with
 * the measures of NoticeSignAt, while lines and areas go through the chart painter, which is
 * attached to the canvas around the loop. RecordView turns chart points into screen points and
 * decides what the view shows.
 */
#include "overlays/NoticeLayer.h"

#include <mutex>

#include "base/Color.h"
#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "overlays/NoticeStore.h"
#include "overlays/OverlayRules.h"
#include "overlays/RecordView.h"
#include "render/Canvas.h"

namespace Velkor {

namespace {

constexpr double kSignMm = 1.8;
constexpr double kPenMm = 0.43;
constexpr uint8_t kPointPrim = 1;
constexpr uint8_t kLinePrim = 2;
constexpr uint8_t kAreaPrim = 3;

// What the layer draws of one notice, copied under the store's mutex.
struct NoticeShape {
    uint8_t prim = 0;
    IntRect box;
    std::vector<IntPoint> points;
};

}  // namespace

NoticeSign NoticeSignAt(float x, float y, float pixelPitchMm)
{
    const float m = MillimetresToPixels(kSignMm, pixelPitchMm);
    NoticeSign sign;
    sign.radius = m;
    sign.dotLeft = x - m / 5.0f;
    sign.dotTop = y - 3.0f * m / 4.0f;
    sign.dotRight = x + m / 5.0f;
    sign.dotBottom = y - 7.0f * m / 20.0f;
    sign.stemTop = y - m / 5.0f;
    sign.stemBottom = y + 3.0f * m / 4.0f;
    return sign;
}

void NoticeLayer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    NoticeStore& store = TheNoticeStore();
    ChartPainter* painter = TheChartPainter();
    // The tests run left to right, so the colour table is looked at after the library has been
    // synchronised. Returning here, before the canvas is attached and saved, leaves nothing to
    // undo.
    if (store.Hidden() || painter == nullptr || !painter->SyncPresentationLibrary() ||
        painter->CurrentColorTable() == nullptr) {
        return;
    }
    const float pitch = PixelSizeMm();
    const RecordView view(transform, pitch);
    const Color colour(painter->TokenColour("NINFO"));

    painter->AttachCanvas(&canvas);
    canvas.Save();
    canvas.ClipRect(static_cast<float>(transform.x), static_cast<float>(transform.y),
                    static_cast<float>(transform.x + transform.width),
                    static_cast<float>(transform.y + transform.height));
    canvas.SetLineWidth(MillimetresToPixels(kPenMm, pitch));
    canvas.SetStrokeColor(colour);
    canvas.SetColor(colour);

    // Kept outside the loop so that the point vector can reuse its memory from one notice to the
    // next.
    NoticeShape notice;
    for (size_t index = 0;; ++index) {
        {
            // A reload may replace the list between two records: the length is read again each time.
            std::lock_guard lock(store.Mutex());
            const Notice* stored = store.AtLocked(index);
            if (stored == nullptr) {
                break;
            }
            // The stored pointer holds only while the mutex is held, because a clear or reload
            // frees the notice; nothing below the block may use it.
            notice.prim = stored->prim;
            notice.box = stored->box;
            notice.points = stored->points;
        }
        if (notice.prim == kPointPrim) {
            for (const IntPoint& point : notice.points) {
                if (!view.Shows(point)) {
                    continue;
                }
                const IntPoint at = view.Screen(point);
                const auto x = static_cast<float>(at.x);
                const auto y = static_cast<float>(at.y);
                const NoticeSign sign = NoticeSignAt(x, y, pitch);
                canvas.DrawEllipse(x - sign.radius, y - sign.radius, x + sign.radius, y + sign.radius,
                                   PaintMode::Stroke);
                canvas.DrawEllipse(sign.dotLeft, sign.dotTop, sign.dotRight, sign.dotBottom, PaintMode::Fill);
                canvas.DrawLine(x, sign.stemTop, x, sign.stemBottom);
            }
        } else if ((notice.prim == kLinePrim || notice.prim == kAreaPrim) && view.Meets(notice.box)) {
            // The third argument is true for an area, whose outline is closed, and false for an
            // open line. A result of fewer than two points has no segment to draw.
            const int32_t count = view.Screen(notice.points, notice.prim == kAreaPrim, screen_);
            if (count >= 2) {
                painter->DrawClippedPolyline(screen_.data(), count);
            }
        }
        // Leaves the loop rather than the method, so the canvas is still restored and the painter
        // detached.
        if (RenderAbortRequested()) {
            break;
        }
    }
    canvas.Restore();
    painter->DetachCanvas();
}

}  // namespace Velkor
