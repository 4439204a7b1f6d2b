/*
 * Paints a view as a shape with fill, text and border, in that order, so the border lies on top.
 * The constructor installs Draw, which reads the fields at each paint, so a change shows at the
 * next one. All three parts start from the rectangle given by ShapeRect. A colour whose word is 0
 * means that the part, or the special look, is left out.
 */
#include "ui/uiTextView.h"

#include <algorithm>

#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/uiDrawing.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// Only a word of 0 counts: a fully transparent colour with another channel set is still painted.
bool IsNone(const Color& colour)
{
    return colour.Word() == 0;
}

void PaintShape(Canvas* canvas, const RectF& r, uiTextShape shape, float rx, float ry, PaintMode mode)
{
    switch (shape) {
    case uiTextShape::RoundedRectangle: canvas->DrawRoundedRect(r.left, r.top, r.right, r.bottom, rx, ry, mode); break;
    case uiTextShape::Ellipse:
    // A circle needs no case of its own, because ShapeRect has already made its rectangle square.
    case uiTextShape::Circle: canvas->DrawEllipse(r, mode); break;
    default: canvas->DrawRect(r, mode); break;
    }
}

}  // namespace

uiTextView::uiTextView()
{
    OnDraw = &uiTextView::Draw;
}

RectF uiTextView::ShapeRect(const RectF& frame, uiTextShape shape)
{
    if (shape != uiTextShape::Circle) {
        return frame;
    }
    // The largest centred square: a frame from (0, 0) to (100, 40) gives (30, 0) to (70, 40).
    const float side = std::min(frame.Width(), frame.Height());
    const float cx = (frame.left + frame.right) / 2;
    const float cy = (frame.top + frame.bottom) / 2;
    return RectF{cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2};
}

void uiTextView::Draw(uiView* view, Canvas* canvas)
{
    // The cast also yields null for a null view or one of another type, and nothing is drawn then.
    auto* self = dynamic_cast<uiTextView*>(view);
    if (self == nullptr || canvas == nullptr || self->frame.Width() <= 0 || self->frame.Height() <= 0) {
        return;
    }
    const float scale = self->DisplayScale();
    const RectF shapeRect = ShapeRect(self->frame, self->shape);
    uiRootPack* root = self->RootPack();
    const std::string text = ResolveText(self->text, root);

    Color fill = self->backgroundColor;
    if (root != nullptr) {
        if (root->TakePressedLook(self)) {
            // A pressed view without a pressed colour keeps its background; it does not fall back
            // to the hover colour.
            if (!IsNone(self->pressedColor)) {
                fill = self->pressedColor;
            }
        } else if (root->ShowsHoverLook(self) && !IsNone(self->hoverColor)) {
            fill = self->hoverColor;
        }
    }
    const float rx = self->cornerRadiusX / scale;
    const float ry = self->cornerRadiusY / scale;
    if (!IsNone(fill)) {
        canvas->SetColor(fill);
        PaintShape(canvas, shapeRect, self->shape, rx, ry, PaintMode::Fill);
    }
    if (!text.empty()) {
        const float dx = self->textOffsetX / scale;
        const float dy = self->textOffsetY / scale;
        // The offset moves the box without resizing it, so a relative font size depends on the
        // shape's height alone.
        const RectF textRect{shapeRect.left + dx, shapeRect.top + dy, shapeRect.right + dx, shapeRect.bottom + dy};
        const float size = self->absoluteFontSize ? self->fontSize / scale : textRect.Height() * self->fontSize;
        canvas->SetTextColor(self->textColor);
        canvas->SetFont(self->fontFamily, size, self->italic, self->bold);
        DrawTextAligned(canvas, Utf8ToWide(text), textRect, self->horizontalAlign, self->verticalAlign, self->wrap);
    }
    if (!IsNone(self->borderColor)) {
        const float w = self->borderWidth / scale;
        // The outline runs one full border width inside the shape: with w = 2, edges at 10 and 110
        // become 12 and 108.
        const RectF b{shapeRect.left + w, shapeRect.top + w, shapeRect.right - w, shapeRect.bottom - w};
        canvas->SetStrokeColor(self->borderColor);
        canvas->SetLineWidth(w);
        PaintShape(canvas, b, self->shape, rx, ry, PaintMode::Stroke);
    }
}

}  // namespace Velkor
