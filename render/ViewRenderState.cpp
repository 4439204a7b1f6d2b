#include "render/ViewRenderState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "chart/PortrayalSettings.h"
#include "render/Canvas.h"
#include "render/ChartView.h"

namespace Velkor {

namespace {

// Resolved on a copy: the record is shared with the render thread.
Color NoDataColour()
{
    ColorRef noData = CurrentPortrayalSettings().NoDataColor;
    return Color(noData.Get());
}

bool HasPixels(const OffscreenLayer* layer)
{
    return layer != nullptr && layer->Image().HasBitmap() && layer->Bound();
}

void ClearLayer(OffscreenLayer& layer, const Color& colour)
{
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.Clear(colour);
    canvas.EndDraw();
}

bool Empty(const IntRect& r)
{
    return r.x2 <= r.x1 || r.y2 <= r.y1;
}

// Copies the pixels of one image into another of the same size, moved by (dx, dy), inside the clip rectangle only;
// copied is the rectangle of the target that received pixels (empty when none did).
void CopyShifted(Image& to, Image& from, int dx, int dy, const IntRect& clip, IntRect& copied)
{
    copied = IntRect{0, 0, 0, 0};
    ImagePixelLock source;
    ImagePixelLock target;
    if (to.Width() != from.Width() || to.Height() != from.Height() || !source.Lock(from) || !target.Lock(to)) {
        return;
    }
    const int left = std::max({clip.x1, dx, 0});
    const int right = std::min({clip.x2, from.Width() + dx, to.Width()});
    const int top = std::max({clip.y1, dy, 0});
    const int bottom = std::min({clip.y2, from.Height() + dy, to.Height()});
    if (right <= left || bottom <= top) {
        return;
    }
    const size_t bytes = static_cast<size_t>(right - left) * 4;
    for (int y = top; y < bottom; ++y) {
        std::memcpy(target.PixelAt(left, y), source.PixelAt(left - dx, y - dy), bytes);
    }
    copied = IntRect{left, top, right, bottom};
}

// Clears each strip that is not empty to the colour, the rest of the canvas untouched.
void ClearStrips(Canvas& canvas, const IntRect (&strips)[4], const Color& colour)
{
    for (const IntRect& strip : strips) {
        if (Empty(strip)) {
            continue;
        }
        canvas.Save();
        canvas.ClipRect(static_cast<float>(strip.x1), static_cast<float>(strip.y1), static_cast<float>(strip.x2),
                        static_cast<float>(strip.y2));
        canvas.Clear(colour);
        canvas.Restore();
    }
}

// Clears the layer to the colour everywhere but inside the kept rectangle: at most four strips around it, instead of
// a whole clear the kept pixels would overwrite.
void ClearAround(OffscreenLayer& layer, const IntRect& kept, const Color& colour)
{
    const int width = layer.Image().Width();
    const int height = layer.Image().Height();
    if (Empty(kept)) {
        ClearLayer(layer, colour);
        return;
    }
    const IntRect strips[4] = {
        {0, 0, width, kept.y1},              // above
        {0, kept.y2, width, height},         // below
        {0, kept.y1, kept.x1, kept.y2},      // left
        {kept.x2, kept.y1, width, kept.y2},  // right
    };
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    ClearStrips(canvas, strips, colour);
    canvas.EndDraw();
}

// Where the point at the centre of the rectangle, as the old transform showed it, lies under the new one.
void CentreShift(const IntRect& visible, const ViewTransform& from, const ViewTransform& to, double& centreX,
                 double& centreY, double& screenX, double& screenY)
{
    centreX = static_cast<double>((visible.x1 + visible.x2) / 2);
    centreY = static_cast<double>((visible.y1 + visible.y2) / 2);
    double wx = 0.0;
    double wy = 0.0;
    from.ScreenToWorld(centreX, centreY, wx, wy);
    to.WorldToScreenF(wx, wy, screenX, screenY);
}

// The turn and zoom between two transforms, applied about the centre: false when the zoom is beyond a factor of 16.
bool ApplyTransformChange(Canvas& canvas, const ViewTransform& rendered, const ViewTransform& current)
{
    const IntRect visible = current.VisibleScreenRect();
    const float ratio = static_cast<float>(current.scale / rendered.scale);
    if (ratio != 1.0f && (ratio < 0.0625f || ratio > 16.0f)) {
        return false;
    }
    double cx = 0.0;
    double cy = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    CentreShift(visible, rendered, current, cx, cy, sx, sy);
    canvas.Translate(static_cast<float>(sx), static_cast<float>(sy));
    if (rendered.rotation != current.rotation) {
        canvas.Rotate(static_cast<float>(rendered.rotation - current.rotation) / 100.0f);
    }
    if (ratio != 1.0f) {
        canvas.Scale(ratio, ratio);
    }
    canvas.Translate(static_cast<float>(-cx), static_cast<float>(-cy));
    return true;
}

}  // namespace

void ViewRenderState::ResetTarget()
{
    layersCurrent.store(false);
    frontFinished = false;
    if (HasPixels(front)) {
        ClearLayer(*front, NoDataColour());
    }
    view->repaint.store(true);
}

void ViewRenderState::ComposeLayers(const ViewTransform& oldTransform, const ViewTransform& newTransform)
{
    if (!HasPixels(front) || !HasPixels(back)) {
        return;
    }
    // From here on the front shows the old picture moved, or nothing of it.
    frontFinished = false;
    const Color noData = NoDataColour();
    const IntRect visible = newTransform.VisibleScreenRect();
    if (Empty(visible)) {
        ClearLayer(*front, noData);
        return;
    }
    double cx = 0.0;
    double cy = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    CentreShift(visible, oldTransform, newTransform, cx, cy, sx, sy);
    // Whole pixels: a pan must not blur the picture.
    const double dx = std::round(sx - cx);
    const double dy = std::round(sy - cy);
    const Image& image = front->Image();
    if (std::fabs(dx) >= image.Width() || std::fabs(dy) >= image.Height()) {
        ClearLayer(*front, noData);
        return;
    }
    if (dx == 0.0 && dy == 0.0) {
        return;
    }
    // Whole pixels moved: a copy of the rows, and the no-data colour only where the copy does not reach.
    IntRect copied{};
    CopyShifted(back->Image(), front->Image(), static_cast<int>(dx), static_cast<int>(dy), visible, copied);
    ClearAround(*back, copied, noData);
    std::swap(front, back);
}

void ViewRenderState::ComposeLayersTransformed(const ViewTransform& oldTransform, const ViewTransform& newTransform)
{
    if (!HasPixels(front) || !HasPixels(back)) {
        return;
    }
    frontFinished = false;
    const Color noData = NoDataColour();
    const IntRect visible = newTransform.VisibleScreenRect();
    const float ratio = static_cast<float>(newTransform.scale / oldTransform.scale);
    if (Empty(visible) || (ratio != 1.0f && (ratio < 0.0625f || ratio > 16.0f))) {
        ClearLayer(*front, noData);
        return;
    }
    Canvas& canvas = back->Canvas();
    canvas.BeginDraw();
    canvas.Clear(noData);
    canvas.Save();
    canvas.ClipRect(static_cast<float>(visible.x1), static_cast<float>(visible.y1), static_cast<float>(visible.x2),
                    static_cast<float>(visible.y2));
    ApplyTransformChange(canvas, oldTransform, newTransform);
    const Image& image = front->Image();
    canvas.DrawImage(image, RectF{0.0f, 0.0f, static_cast<float>(image.Width()), static_cast<float>(image.Height())});
    canvas.Restore();
    canvas.EndDraw();
    std::swap(front, back);
}

void ViewRenderState::DrawStandIn(Canvas& canvas, const ViewTransform& newTransform, const Color& noData) const
{
    canvas.Clear(noData);
    const IntRect visible = newTransform.VisibleScreenRect();
    if (!HasPixels(front) || Empty(visible)) {
        return;
    }
    const Image& image = front->Image();
    canvas.Save();
    canvas.ClipRect(static_cast<float>(visible.x1), static_cast<float>(visible.y1), static_cast<float>(visible.x2),
                    static_cast<float>(visible.y2));
    if (renderedTransform.rotation == newTransform.rotation && renderedTransform.scale == newTransform.scale) {
        double cx = 0.0;
        double cy = 0.0;
        double sx = 0.0;
        double sy = 0.0;
        CentreShift(visible, renderedTransform, newTransform, cx, cy, sx, sy);
        // Whole pixels, as a pan moves the picture.
        const double dx = std::round(sx - cx);
        const double dy = std::round(sy - cy);
        if (std::fabs(dx) < image.Width() && std::fabs(dy) < image.Height()) {
            const float left = static_cast<float>(dx);
            const float top = static_cast<float>(dy);
            canvas.DrawImage(image, RectF{left, top, left + static_cast<float>(image.Width()),
                                          top + static_cast<float>(image.Height())});
        }
    } else if (ApplyTransformChange(canvas, renderedTransform, newTransform)) {
        canvas.DrawImage(image,
                         RectF{0.0f, 0.0f, static_cast<float>(image.Width()), static_cast<float>(image.Height())});
    }
    canvas.Restore();
}

void ViewRenderState::Present(const ViewTransform& current, Canvas& canvas) const
{
    if (!front->Image().HasBitmap() || !canvas.HasTarget()) {
        return;
    }
    const IntRect visible = current.VisibleScreenRect();
    if (Empty(visible)) {
        return;
    }
    double cx = 0.0;
    double cy = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    CentreShift(visible, renderedTransform, current, cx, cy, sx, sy);
    const double dx = std::round(sx - cx);
    const double dy = std::round(sy - cy);
    const Image& image = front->Image();
    if (!(dx > -image.Width() && dx < current.width && dy > -image.Height() && dy < current.height)) {
        return;
    }
    const float left = static_cast<float>(dx);
    const float top = static_cast<float>(dy);
    canvas.DrawImage(
        image, RectF{left, top, left + static_cast<float>(image.Width()), top + static_cast<float>(image.Height())});
}

void ViewRenderState::PresentOnBackground(const ViewTransform& current, Canvas& canvas, const Color& background) const
{
    if (!canvas.HasTarget()) {
        return;
    }
    const IntRect visible = current.VisibleScreenRect();
    const Image& image = front->Image();
    bool copy = background.a == 255 && image.HasBitmap() && !Empty(visible) &&
                canvas.State().transform == Matrix2x3::Identity();
    double dx = 0.0;
    double dy = 0.0;
    if (copy) {
        double cx = 0.0;
        double cy = 0.0;
        double sx = 0.0;
        double sy = 0.0;
        CentreShift(visible, renderedTransform, current, cx, cy, sx, sy);
        dx = std::round(sx - cx);
        dy = std::round(sy - cy);
        // Where Present would draw nothing, the background alone.
        copy = dx > -image.Width() && dx < current.width && dy > -image.Height() && dy < current.height;
    }
    if (!copy) {
        canvas.Clear(background);
        Present(current, canvas);
        return;
    }
    // Every front is made opaque on the opaque background: copied, it gives what it gives blended over it.
    const int left = static_cast<int>(dx);
    const int top = static_cast<int>(dy);
    const IntRect covered{left, top, left + image.Width(), top + image.Height()};
    // Beyond any canvas, within what the drawing layer takes as a coordinate.
    constexpr int kFar = 1 << 20;
    const IntRect strips[4] = {
        {-kFar, -kFar, kFar, covered.y1},             // above
        {-kFar, covered.y2, kFar, kFar},              // below
        {-kFar, covered.y1, covered.x1, covered.y2},  // left
        {covered.x2, covered.y1, kFar, covered.y2},   // right
    };
    ClearStrips(canvas, strips, background);
    canvas.CopyImage(image, left, top);
}

void ViewRenderState::PresentTransformed(const ViewTransform& current, Canvas& canvas) const
{
    if (!front->Image().HasBitmap() || !canvas.HasTarget() || Empty(current.VisibleScreenRect())) {
        return;
    }
    canvas.Save();
    if (ApplyTransformChange(canvas, renderedTransform, current)) {
        const Image& image = front->Image();
        canvas.DrawImage(image,
                         RectF{0.0f, 0.0f, static_cast<float>(image.Width()), static_cast<float>(image.Height())});
    }
    canvas.Restore();
}

}  // namespace Velkor
