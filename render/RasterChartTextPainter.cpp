/*
 * Places and draws chart labels on the bound canvas. The font settings are kept here and pushed to
 * the canvas whenever one of them or the canvas itself changes, so they may be set in any order.
 * Both drawing methods first call their measuring counterpart for the aligned box, then draw from
 * its top left corner. With no canvas or an empty text, measuring gives an empty box and drawing
 * does nothing.
 */
#include "render/RasterChartTextPainter.h"

#include <cmath>
#include <memory>

#include "render/Canvas.h"

namespace Velkor {

// Without a canvas the stored values simply wait: AttachCanvas calls this again.
void RasterChartTextPainter::ApplyFont()
{
    if (canvas_ != nullptr) {
        canvas_->SetFont(family_, FontSizePixels(), italic_, bold_);
    }
}

void RasterChartTextPainter::SetPixelSize(float pixelSize)
{
    // The negated comparison also turns away NaN, which a plain `<=` test would let through. The
    // size is later a divisor in the halo offset, so zero must not get in.
    if (!(pixelSize > 1e-6f) || !std::isfinite(pixelSize) || std::fabs(pixelSize - pixelSize_) <= 1e-6f) {
        return;
    }
    pixelSize_ = pixelSize;
    ApplyFont();
}

void RasterChartTextPainter::SetFont(std::wstring_view family, float sizePoints, bool bold, bool italic)
{
    if (family == family_ && std::fabs(sizePoints - sizePoints_) <= 1e-6f && bold == bold_ && italic == italic_) {
        return;
    }
    family_ = std::wstring(family);
    sizePoints_ = sizePoints;
    bold_ = bold;
    italic_ = italic;
    ApplyFont();
}

std::unique_ptr<ChartTextPainter> RasterChartTextPainter::NewCopy() const
{
    // The canvas is not carried over: the copy needs its own AttachCanvas before it can measure or
    // draw.
    auto copy = std::make_unique<RasterChartTextPainter>();
    copy->family_ = family_;
    copy->sizePoints_ = sizePoints_;
    copy->bold_ = bold_;
    copy->italic_ = italic_;
    copy->pixelSize_ = pixelSize_;
    copy->textColour = textColour;
    copy->halo = halo;
    copy->haloColour = haloColour;
    return copy;
}

void RasterChartTextPainter::AttachCanvas(Canvas* canvas)
{
    // A null canvas unbinds the painter; a new one gets the stored font at once, since it knows
    // nothing of earlier settings.
    canvas_ = canvas;
    ApplyFont();
}

TextBox RasterChartTextPainter::MeasureLabel(float x, float y, std::wstring_view text, int horizontal, int vertical,
                                             int8_t xOffset, int8_t yOffset)
{
    if (canvas_ == nullptr || text.empty()) {
        return {};
    }
    const RectF measured = canvas_->MeasureText(x, y, text);
    return AlignTextBox(measured.left, measured.top, measured.Width(), measured.Height(), horizontal, vertical, xOffset,
                        yOffset);
}

void RasterChartTextPainter::DrawLabel(float x, float y, std::wstring_view text, int horizontal, int vertical,
                                       int8_t xOffset, int8_t yOffset)
{
    if (canvas_ == nullptr || text.empty()) {
        return;
    }
    const TextBox box = MeasureLabel(x, y, text, horizontal, vertical, xOffset, yOffset);
    if (halo) {
        // Millimetres divided by the pixel size give pixels: at 0.25 mm per pixel the copies lie
        // 0.8 pixels off.
        const float o = 0.2f / pixelSize_;
        canvas_->SetTextColor(Color(haloColour));
        canvas_->DrawText(box.left - o, box.top, text);
        canvas_->DrawText(box.left + o, box.top, text);
        canvas_->DrawText(box.left, box.top - o, text);
        canvas_->DrawText(box.left, box.top + o, text);
    }
    // Drawn last, so that the text lies over its halo.
    canvas_->SetTextColor(Color(textColour));
    canvas_->DrawText(box.left, box.top, text);
}

TextBox RasterChartTextPainter::MeasureWrappedLabel(float x, float y, float width, std::wstring_view text,
                                                    int horizontal, int vertical, int8_t xOffset, int8_t yOffset)
{
    if (canvas_ == nullptr || text.empty()) {
        return {};
    }
    canvas_->SetTextAlign(horizontal, 3);
    canvas_->SetEllipsis(false);
    // Laid out at the wrap width with no height; the box spans the whole width, so the justification places the
    // column the text is aligned in.
    const RectF laidOut = canvas_->MeasureTextInRect(x, y, width, 0.0f, text, false);
    return AlignTextBox(laidOut.left, laidOut.top, laidOut.Width(), laidOut.Height(), horizontal, vertical, xOffset,
                        yOffset);
}

void RasterChartTextPainter::DrawWrappedLabel(float x, float y, float width, std::wstring_view text, int horizontal,
                                              int vertical, int8_t xOffset, int8_t yOffset)
{
    if (canvas_ == nullptr || text.empty()) {
        return;
    }
    // Besides the box, this call leaves the alignment and ellipsis settings on the canvas.
    // DrawTextInRect takes neither as an argument, so the measuring must come before the drawing.
    const TextBox box = MeasureWrappedLabel(x, y, width, text, horizontal, vertical, xOffset, yOffset);
    if (halo) {
        const float o = 0.2f / pixelSize_;
        canvas_->SetTextColor(Color(haloColour));
        // Every copy keeps the measured wrap width, so only its position differs from the text's.
        canvas_->DrawTextInRect(box.left - o, box.top, width, 0.0f, text);
        canvas_->DrawTextInRect(box.left + o, box.top, width, 0.0f, text);
        canvas_->DrawTextInRect(box.left, box.top - o, width, 0.0f, text);
        canvas_->DrawTextInRect(box.left, box.top + o, width, 0.0f, text);
    }
    canvas_->SetTextColor(Color(textColour));
    canvas_->DrawTextInRect(box.left, box.top, width, 0.0f, text);
}

}  // namespace Velkor
