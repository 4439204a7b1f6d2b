/*
 * Puts the chart on the canvas in two stages. Under the view mutex it copies or transforms the
 * front image and takes a copy of the transform; once the mutex is free it draws the overlays, the
 * north arrow and the scale bar from that copy. Each call also records in shared statics what it
 * showed, and a later fingerprint request hashes the front image only if the record still matches
 * the picture then in front.
 */
#include "render/MainChartViewPaint.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/ChartPainter.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/OverlayPaintCache.h"
#include "render/RasterChartPainter.h"
#include "render/TrackingLayer.h"
#include "render/ViewRenderState.h"

namespace Velkor {

namespace {

constexpr double kNauticalMile = 1852.0;

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. The rounded value must fit in 32
// bits.
int32_t RoundHalfAway(double value)
{
    return static_cast<int32_t>(std::lround(value));
}

MainChartPaintReport lastPaint;
// The render state and its count of finished pictures (ViewRenderState::finishedPictures) as the last paint found
// them.
const ViewRenderState* lastPaintState = nullptr;
uint64_t lastPaintPicture = 0;

}  // namespace

const MainChartPaintReport& LastMainChartPaint()
{
    return lastPaint;
}

void FingerprintLastMainChartPaint()
{
    // Zero stands for no fingerprint and remains on each early return and when the lock fails.
    lastPaint.fingerprint = 0;
    if (!lastPaint.painted || !lastPaint.finished) {
        return;
    }
    ChartView& view = MainChartView();
    std::lock_guard<std::mutex> guard(ViewMutex());
    const ViewRenderState* state = view.Enabled() ? view.RenderState() : nullptr;
    // The pointer alone is not enough, since the same state can have finished another picture
    // after the paint; the count tells the two apart. The remembered pointer is only compared, not
    // followed.
    if (state == nullptr || state != lastPaintState || !state->frontFinished ||
        state->finishedPictures != lastPaintPicture) {
        return;
    }
    ImagePixelLock lock;
    Image& image = state->front->Image();
    if (lock.Lock(image)) {
        lastPaint.fingerprint = PixelFingerprint(lock.Data(), image.Width(), image.Height(), lock.Stride());
    }
}

void PaintMainChartView(Canvas* canvas)
{
    ChartView& view = MainChartView();
    // Early returns count as calls too. The flags are reset before them, so a skipped paint does
    // not keep the previous result, while the recorded transform stays that of the last real
    // paint.
    ++lastPaint.calls;
    lastPaint.painted = false;
    lastPaint.finished = false;
    lastPaint.fingerprint = 0;
    if (canvas == nullptr || !view.Enabled()) {
        return;
    }
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        ColorRef noData = CurrentPortrayalSettings().NoDataColor;
        const Color background(noData.Get());
        const ViewRenderState* state = view.RenderState();
        // With equal rotation and scale the image is at most shifted and its pixels can be copied.
        // The comparison is exact, so the slightest change of scale takes the transforming path.
        const bool straight = state != nullptr && state->renderedTransform.rotation == view.transform.rotation &&
                              state->renderedTransform.scale == view.transform.scale;
        if (straight) {
            // The background and the image, the image copied where it covers the background.
            state->PresentOnBackground(view.transform, *canvas, background);
        } else if (canvas->HasTarget()) {
            // The whole target is filled first here, because a turned or shrunken image need not
            // cover it.
            canvas->Clear(background);
        }
        // Without a state only the background is shown, and finished stays false, which also keeps
        // the fingerprint from using the state remembered earlier.
        if (state != nullptr) {
            if (!straight) {
                state->PresentTransformed(view.transform, *canvas);
            }
            lastPaint.finished = state->FrontFinishedFor(view.transform);
            lastPaintState = state;
            lastPaintPicture = state->finishedPictures;
        }
        // Copied before the mutex is released, so that overlays and scale bar fit the image just
        // drawn even if the view moves meanwhile.
        transform = view.transform;
    }
    lastPaint.painted = true;
    lastPaint.transform = transform;
    // The overlay list, with the pictures of its layers that nothing has changed since.
    view.OverlayPaint().Paint(*canvas, view, transform);
    if (!view.showNorthArrow && !view.showScaleBar) {
        return;
    }
    RasterChartPainter painter;
    // When this fails, both the arrow and the bar are left out.
    if (!painter.SyncPresentationLibrary()) {
        return;
    }
    if (view.showNorthArrow && painter.Library() != nullptr) {
        painter.AttachCanvas(canvas);
        const float pixel = PixelSizeMm();
        // Millimetres divided by the pixel size give pixels: 10 mm at 0.25 mm per pixel is 40.
        const int32_t x = RoundHalfAway(view.northArrowPosition.x / pixel);
        const int32_t y = RoundHalfAway(view.northArrowPosition.y / pixel);
        // A negative index means that the library lacks the symbol; the arrow is skipped and the
        // bar still follows.
        const int32_t index = painter.Library()->symbols.IndexOf("NORTHAR1");
        if (index >= 0) {
            // The arrow turns with the chart and keeps pointing north.
            painter.DrawSymbolAtBearing(x, y, static_cast<uint16_t>(index), -transform.rotation / 100.0);
        }
        painter.DetachCanvas();
    }
    DrawScaleBar(transform, painter, *canvas);
}

void DrawScaleBar(const ViewTransform& transform, ChartPainter& painter, Canvas& canvas)
{
    const ChartView& view = MainChartView();
    if (!view.showScaleBar || painter.CurrentColorTable() == nullptr) {
        return;
    }
    painter.AttachCanvas(&canvas);
    const MercatorProjection& projection = ChartSetProjection();
    const float pixel = PixelSizeMm();
    const double denominator = transform.ScaleDenominator(projection, pixel);
    const int32_t bx = RoundHalfAway(view.scaleBarPosition.x / pixel);
    // Measured up from the bottom: height 800, position 10 mm and pixels of 0.25 mm give 760.
    const int32_t by = RoundHalfAway(transform.height - static_cast<double>(view.scaleBarPosition.y) / pixel);

    double wx = 0.0;
    double wy = 0.0;
    transform.ScreenToWorld(transform.x + transform.width * 0.5, transform.y + transform.height * 0.5, wx, wy);
    // A view moved past the edge of the world is pulled back, so the inverse projection gets a
    // point inside it.
    wx = std::clamp(wx, -kHalfWorldWidth, kHalfWorldWidth);
    wy = std::clamp(wy, -kHalfWorldWidth, kHalfWorldWidth);
    double longitude = 0.0;
    double latitude = 0.0;
    projection.Inverse(wx, wy, longitude, latitude);

    // Symbol scale 1 and a pixel size of 0.25 give a 4 pixel pen; 0.5 is the least width.
    const float penWidth = std::max(0.5f, painter.SymbolScale() * 4.0f * 0.25f / painter.PixelSize());
    const bool large = denominator < 80000.0;
    const uint32_t colourA = painter.TokenColour(large ? "SCLBR" : "SNDG2");
    const uint32_t colourB = painter.TokenColour(large ? "CHGRD" : "SNDG1");
    const double segment = large ? 0.1 * kNauticalMile : 2.0 * kNauticalMile;
    const int maxSegments = large ? 10 : 5;
    // Mercator stretches lengths by a over the parallel's radius, taken at the viewport centre.
    // Where that ratio is 2, 185.2 m becomes 370.4 world units, and a scale of 0.1 makes 37 pixels
    // of it.
    const int32_t s = RoundHalfAway(projection.a * segment / projection.ParallelRadius(latitude) * transform.scale);
    // Zoomed far out, a segment can round to 0 pixels, and then no bar is drawn.
    if (s > 0) {
        int32_t y0 = by;
        for (int k = 0; k < maxSegments; ++k) {
            // With by = 100 and s = 37, segments start at 100, 63 and 26; the next would start at
            // -11, so the loop ends after three.
            if (k > 0 && y0 < 0) {
                break;
            }
            const IntPoint points[2] = {{bx, y0}, {bx, y0 - s}};
            canvas.SetLineWidth(penWidth);
            canvas.SetStrokeColor(Color(k % 2 == 1 ? colourB : colourA));
            // Flat caps stop at the shared end point, so neighbouring colours do not run into each
            // other.
            canvas.SetLineCap(LineCap::Flat);
            canvas.SetLineJoin(LineJoin::Round);
            painter.DrawClippedPolyline(points, 2);
            canvas.SetLineCap(LineCap::Flat);
            canvas.SetLineJoin(LineJoin::Round);
            y0 -= s;
        }
    }
    painter.DetachCanvas();
}

}  // namespace Velkor
