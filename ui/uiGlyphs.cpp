/*
 * Paints small fixed designs on a canvas as lines, filled triangles, bars and a scaled image. The
 * line glyphs first set their pen through GlyphPen, which turns a millimetre width into pixels,
 * and then derive their coordinates from the rectangle or point passed in. Nothing here saves or
 * restores the canvas state, so a caller that needs its old pen or colours must set them again.
 */
#include "ui/uiGlyphs.h"

#include <algorithm>
#include <array>

#include "base/PixelSize.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiDrawing.h"

namespace Velkor {

namespace {

constexpr float kThinLineMm = 0.2f;
constexpr float kGlyphLineMm = 0.38f;
constexpr float kInsetMm = 1.2f;
constexpr float kBarMm = 0.6f;
constexpr float kChevronMm = 0.6f;

float Pixels(float millimetres)
{
    // The divisor is the size of one pixel, so at 0.25 mm per pixel an inset of 1.2 mm becomes 4.8
    // pixels.
    return millimetres / PixelSizeMm();
}

// A flat-capped pen of the width in the main text colour.
void GlyphPen(Canvas& canvas, float widthMm)
{
    canvas.SetLineCap(LineCap::Flat);
    canvas.SetLineWidth(Pixels(widthMm));
    canvas.SetStrokeColor(ModeColorText());
}

}  // namespace

void DrawThreePartGlyph(Canvas* canvas, const RectF& r, bool horizontal)
{
    if (canvas == nullptr) {
        return;
    }
    GlyphPen(*canvas, kThinLineMm);
    // Read back in pixels, to set a second line right beside the first and so thicken one side of
    // the box.
    const float lineWidth = canvas->State().lineWidth;
    const float w = r.right - r.left;
    // Both units come from the width alone. In a 50 by 50 rectangle at the origin c is 10 and g is
    // 20, so the horizontal form has its base from x 10 to 40 at y 33.3, its box from x 20 to 30
    // and its stem at x 25.
    const float c = w / 5;
    const float g = 2 * c;
    if (horizontal) {
        // The base line two thirds of the way down the rectangle, the box standing on it, the stem below.
        const float y = (r.top + 2 * r.bottom) / 3;
        const float m = (r.left + r.right) / 2;
        canvas->DrawLine(r.left + c, y, r.right - c, y);
        canvas->DrawLine(r.left + g, r.top + c, r.left + g, y);
        canvas->DrawLine(r.left + g, r.top + c, r.right - g, r.top + c);
        canvas->DrawLine(r.right - g, r.top + c, r.right - g, y);
        canvas->DrawLine(r.right - g - lineWidth, r.top + c, r.right - g - lineWidth, y);
        canvas->DrawLine(m, y, m, r.bottom);
        return;
    }
    // The same design on its side: in that 50 by 50 rectangle the base stands at x 16.7, the box
    // reaches right to x 40 between y 20 and 30, and the stem comes in from the left edge at y 25.
    const float l = r.left + w / 3;
    const float h = (r.top + r.bottom) / 2;
    canvas->DrawLine(l, r.top + c, l, r.bottom - c);
    canvas->DrawLine(l, r.top + g, r.right - c, r.top + g);
    canvas->DrawLine(r.right - c, r.top + g, r.right - c, r.bottom - g);
    canvas->DrawLine(l, r.bottom - g, r.right - c, r.bottom - g);
    canvas->DrawLine(l, r.bottom - g - lineWidth, r.right - c, r.bottom - g - lineWidth);
    canvas->DrawLine(r.left, h, l, h);
}

void DrawStatusGlyph(Canvas* canvas, float x, float y, float s, StatusGlyph type)
{
    if (canvas == nullptr) {
        return;
    }
    canvas->SetLineWidth(1.0f);
    Color colour;
    // Three corners as x, y pairs. The anchor differs by type: with size 10 at (100, 50), Up has
    // its tip there and its base at y 54, Down has its base there and its tip at y 53, and Right
    // spans y 53 to 57 with its tip at (104, 55).
    std::array<float, 6> corners{};
    switch (type) {
    case StatusGlyph::Up:
        colour = ModeColorText();
        corners = {x - 0.2f * s, y + 0.4f * s, x, y, x + 0.2f * s, y + 0.4f * s};
        break;
    case StatusGlyph::Right:
        colour = ModeColorBrightGreen();
        corners = {x, y + 0.3f * s, x + 0.4f * s, y + 0.5f * s, x, y + 0.7f * s};
        break;
    case StatusGlyph::Left:
        colour = ModeColorAlert();
        corners = {x, y + 0.3f * s, x - 0.4f * s, y + 0.5f * s, x, y + 0.7f * s};
        break;
    case StatusGlyph::Down:
        colour = ModeColorText();
        corners = {x - 0.2f * s, y, x, y + 0.3f * s, x + 0.2f * s, y};
        break;
    default: return;
    }
    canvas->SetColor(colour);
    canvas->SetStrokeColor(colour);
    canvas->MoveTo(corners[0], corners[1]);
    canvas->LineTo(corners[2], corners[3]);
    canvas->LineTo(corners[4], corners[5]);
    canvas->ClosePath();
    canvas->EndPath(PaintMode::Fill);
}

void DrawPauseGlyph(Canvas* canvas, float x, float y, float s, Color colour)
{
    if (canvas == nullptr) {
        return;
    }
    canvas->SetColor(colour);
    // For size 12 at x 50 the bars cover 44 to 48 and 52 to 56, which leaves a gap as wide as a
    // bar.
    const float e = s / 2;
    canvas->FillRect(x - e, y - e, x - e + s / 3, y + e);
    canvas->FillRect(x + e - s / 3, y - e, x + e, y + e);
}

void DrawBoxGlyph(Canvas* canvas, RectF& r, bool topBar)
{
    if (canvas == nullptr) {
        return;
    }
    GlyphPen(*canvas, kGlyphLineMm);
    const float inset = Pixels(kInsetMm);
    r.left += inset;
    r.top += inset;
    r.right -= inset;
    r.bottom -= inset;
    canvas->DrawRect(r, PaintMode::Stroke);
    if (topBar) {
        canvas->SetColor(ModeColorText());
        canvas->FillRect(r.left, r.top, r.right, r.top + Pixels(kBarMm));
    }
}

void DrawCrossGlyph(Canvas* canvas, float x, float y)
{
    if (canvas == nullptr) {
        return;
    }
    GlyphPen(*canvas, kGlyphLineMm);
    const float g = Pixels(kInsetMm);
    canvas->DrawLine(x - g, y - g, x + g, y + g);
    canvas->DrawLine(x - g, y + g, x + g, y - g);
}

void DrawCrossInRect(Canvas* canvas, const RectF& r)
{
    if (canvas == nullptr) {
        return;
    }
    GlyphPen(*canvas, kGlyphLineMm);
    const float w = r.right - r.left;
    const float f = 2 * w / 5;
    const float h = r.bottom - r.top;
    if (w < f || f > h) {
        return;
    }
    const float cx = (r.left + r.right) / 2;
    const float cy = (r.top + r.bottom) / 2;
    // Half the extent of the X: a 50 by 40 rectangle gives f 20 and e 10. When the height equals
    // f, e is 0 and the lines have no length.
    const float e = (std::min(w, h) - f) / 2;
    canvas->DrawLine(cx - e, cy - e, cx + e, cy + e);
    canvas->DrawLine(cx - e, cy + e, cx + e, cy - e);
}

void DrawChevronGlyph(Canvas* canvas, float x, float y)
{
    if (canvas == nullptr) {
        return;
    }
    GlyphPen(*canvas, kGlyphLineMm);
    // The point lies midway between the open ends and the tip: at 0.2 mm per pixel f is 3, so the
    // tip is at x + 3 and the ends are at x - 3, 6.6 above and below.
    const float f = Pixels(kChevronMm);
    canvas->MoveTo(x - f, y - 2.2f * f);
    canvas->LineTo(x + f, y);
    canvas->LineTo(x - f, y + 2.2f * f);
    canvas->EndPath(PaintMode::Stroke);
}

void DrawDimmedIcon(Canvas* canvas, const RectF& r, int32_t resourceId, float height)
{
    if (canvas == nullptr) {
        return;
    }
    const Image* image = GetCachedImage(resourceId, L"PNG");
    if (image == nullptr || image->Width() <= 0 || image->Height() <= 0) {
        return;
    }
    // Half the width at the scale that brings the image to the wanted height: a 64 by 32 image at
    // height 16 is drawn 32 wide, 16 to each side of the centre.
    const float halfWidth = static_cast<float>(image->Width()) * height / static_cast<float>(image->Height()) / 2;
    const float centre = (r.left + r.right) / 2;
    const int32_t mode = DisplayMode();
    const float opacity = mode == 1 ? 0.5f : mode == 2 ? 0.3f : 1.0f;
    canvas->DrawImage(*image, RectF{centre - halfWidth, r.top, centre + halfWidth, r.top + height}, RectI{}, opacity);
}

}  // namespace Velkor
