/*
 * Draws a slider and turns taps, drags and mouse moves into its value. The constructor installs
 * static handlers, and each one casts the view it is given back to the slider. Draw does more than
 * paint: it stores the track ends and the button rectangles, and the input handlers read them, so
 * input is judged by the geometry of the latest paint. New values pass through ValueAt or
 * Normalised before a callback sees them.
 */
#include "ui/uiSliderView.h"

#include <cmath>
#include <cstdio>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/uiPack.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

void DoNothing(uiView*, float, float) {}

// The cast gives null for a null view or one of another type, so every handler tests the result
// before using it.
uiSliderView* AsSlider(uiView* view)
{
    return dynamic_cast<uiSliderView*>(view);
}

bool Inside(const RectF& r, float x, float y)
{
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Places a one-line text by its measured box: (x, y) is where the box's left (or right) edge and top go.
void DrawTextAt(Canvas* canvas, const std::wstring& text, float x, float y, bool rightEdge)
{
    // Measuring at (0, 0) shows how far the box sits from the drawing origin, and subtracting
    // box.left and box.top cancels that. With a box from 2 to 42 and a right edge at 100, left is
    // 60 and the text is drawn at 58, so its box spans 60 to 100.
    const RectF box = canvas->MeasureText(0, 0, text);
    const float left = rightEdge ? x - box.Width() : x;
    canvas->DrawText(left - box.left, y - box.top, text);
}

// The text's measured box centred on (cx, cy).
void DrawTextCentred(Canvas* canvas, const std::wstring& text, float cx, float cy)
{
    const RectF box = canvas->MeasureText(0, 0, text);
    canvas->DrawText(cx - box.Width() / 2 - box.left, cy - box.Height() / 2 - box.top, text);
}

}  // namespace

// Copies field by field, so a metric added to the struct needs a line here too; otherwise it would
// keep its design size at every factor.
uiSliderView::Metrics uiSliderView::Metrics::Scaled(float factor) const
{
    Metrics m;
    m.buttonSize = buttonSize * factor;
    m.margin = margin * factor;
    m.trackHalfThickness = trackHalfThickness * factor;
    m.fillHalfThickness = fillHalfThickness * factor;
    m.bubbleTail = bubbleTail * factor;
    m.thumbRadius = thumbRadius * factor;
    m.buttonLine = buttonLine * factor;
    m.thumbLine = thumbLine * factor;
    m.labelSize = labelSize * factor;
    m.bubbleHalfWidth = bubbleHalfWidth * factor;
    m.bubbleCorner = bubbleCorner * factor;
    return m;
}

uiSliderView::uiSliderView()
{
    SetHeight(uiDimension::Fixed(uiLength::Mm(kDesignHeightMm)));
    OnDraw = &uiSliderView::Draw;
    OnTap = &uiSliderView::Tap;
    OnDrag = &uiSliderView::Drag;
    OnMouseMove = &uiSliderView::MouseMove;
    OnDoubleTap = &DoNothing;
    OnLongPress = &DoNothing;
}

bool uiSliderView::HasRange() const
{
    // Guards the divisions by (maximum - minimum) in ValueAt, FillFraction and BubbleFraction.
    return std::fabs(maximum - minimum) > kRangeEpsilon;
}

float uiSliderView::Rounded(float v) const
{
    return integerValues ? std::round(v) : v;
}

float uiSliderView::ValueAt(float x) const
{
    if (!HasRange()) {
        return value;
    }
    float v;
    // The two outer cases clamp before interpolating. For a track from 20 to 220 and a range of 0
    // to 100, x = 70 gives 0 + 50 / 200 * 100 = 25.
    if (x < trackStart) {
        v = minimum;
    } else if (x > trackEnd) {
        v = maximum;
    } else if (trackEnd > trackStart) {
        v = minimum + (x - trackStart) / (trackEnd - trackStart) * (maximum - minimum);
    } else {
        // Reached when both track ends coincide and x lies on them, where the interpolation would
        // divide zero by zero.
        v = minimum;
    }
    return Rounded(v);
}

float uiSliderView::Normalised(float v) const
{
    if (v < minimum) {
        v = minimum;
    }
    if (v > maximum) {
        v = maximum;
    }
    return Rounded(v);
}

float uiSliderView::FillFraction() const
{
    // Written as a negation so that a NaN maximum also gives 0. The quotient below is not clamped:
    // it stays within 0 to 1 only while value lies between the bounds.
    if (!(maximum > 0) || !HasRange()) {
        return 0.0f;
    }
    return (value - minimum) / (maximum - minimum);
}

float uiSliderView::BubbleFraction() const
{
    return HasRange() ? (value - minimum) / (maximum - minimum) : 0.0f;
}

std::wstring uiSliderView::MinimumLabel(float minimumValue)
{
    const long long whole = static_cast<long long>(std::trunc(static_cast<double>(minimumValue)));
    return std::to_wstring(whole);
}

std::wstring uiSliderView::MaximumLabel(float maximumValue)
{
    const double whole = std::trunc(static_cast<double>(maximumValue));
    long long label = static_cast<long long>(whole);
    // Rounds up only when truncation dropped a positive fraction: 99.5 becomes 100, 100 stays 100,
    // and -2.5 becomes -2.
    if (static_cast<double>(maximumValue) > whole) {
        ++label;
    }
    return std::to_wstring(label);
}

void uiSliderView::UpdateMetrics()
{
    // An exact comparison works because laidOutWidth is a copy of this same width. Without the
    // early return, every paint would lay out the root pack again.
    if (frame.Width() == laidOutWidth) {
        return;
    }
    const float px = PixelSizeMm();
    const float heightMm = frame.Height() * px;
    SetHeight(uiDimension::Fixed(uiLength::Mm(heightMm)));
    const Metrics design;
    // Scales from the design sizes, not from the current metrics, so repeated width changes do not
    // compound. A height of 24 mm gives the factor 1.5 and a 7.5 mm button.
    metrics = enabled ? design.Scaled(heightMm / kDesignHeightMm) : design;
    // Stored before the layout below: should that layout change the width, the next paint sees the
    // difference and computes again.
    laidOutWidth = frame.Width();
    if (uiRootPack* root = RootPack()) {
        root->Layout();
    }
}

void uiSliderView::Draw(uiView* view, Canvas* canvas)
{
    uiSliderView* s = AsSlider(view);
    if (s == nullptr || canvas == nullptr || s->frame.Width() <= 0 || s->frame.Height() <= 0) {
        return;
    }
    // Must come before the frame is copied, because it can run a layout that moves or resizes the
    // slider.
    s->UpdateMetrics();
    const RectF f = s->frame;
    if (s->backgroundColor.Word() != 0) {
        canvas->SetColor(s->backgroundColor);
        canvas->DrawRect(f, PaintMode::Fill);
    }
    uiRootPack* root = s->RootPack();
    if (s->hostPack == nullptr || root == nullptr) {
        return;
    }
    const float px = PixelSizeMm();
    const Metrics& mm = s->metrics;
    // PixelSizeMm is millimetres per pixel, so dividing gives pixels: at 0.25 mm per pixel, 5 mm
    // becomes 20.
    auto m = [px](float millimetres) { return millimetres / px; };
    // Subtracting the host pack's origin brings the root pack's mouse position into the
    // coordinates of the frame and the button rectangles.
    const float pointerX = root->mouse.x - s->hostPack->originX;
    const float pointerY = root->mouse.y - s->hostPack->originY;
    const bool pressed = root->pressTarget == s &&
                         (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed);

    // The track's centre line is raised from the bottom edge to leave room for the labels; with
    // the design metrics it lies 5 + 0.8 = 5.8 mm above it.
    const float cy = f.bottom - m(mm.labelSize) - m(mm.trackHalfThickness);
    if (s->stepButtonsShown) {
        const float d = m(mm.buttonSize);
        const float inset = m(mm.margin);
        const RectF minus{f.left + inset, cy - d / 2, f.left + inset + d, cy + d / 2};
        const RectF plus{f.right - inset - d, cy - d / 2, f.right - inset, cy + d / 2};
        canvas->SetLineWidth(m(mm.buttonLine) / 2);
        canvas->SetStrokeColor(s->lineColor);
        for (const RectF& button : {minus, plus}) {
            canvas->DrawEllipse(button, PaintMode::Stroke);
            if (pressed && Inside(button, pointerX, pointerY)) {
                canvas->SetColor(s->pressedColor);
                canvas->DrawEllipse(button, PaintMode::FillStroke);
            }
            // Both signs share this horizontal stroke, and the plus gets its vertical one after
            // the loop. It is drawn after the pressed fill, which would otherwise cover it.
            canvas->DrawLine(button.left + inset, cy, button.right - inset, cy);
        }
        const float plusX = (plus.left + plus.right) / 2;
        canvas->DrawLine(plusX, plus.top + inset, plusX, plus.bottom - inset);
        s->minusRect = minus;
        s->plusRect = plus;
        // Leaves a thumb radius and a margin beside each button, so the thumb at either end does
        // not overlap it. With the design metrics the track starts 0.5 + 5 + 1.8 + 0.5 = 7.8 mm
        // from the left edge.
        s->trackStart = minus.right + m(mm.thumbRadius) + inset;
        s->trackEnd = plus.left - m(mm.thumbRadius) - inset;
    } else {
        s->minusRect = RectF{};
        s->plusRect = RectF{};
        // Without buttons the bubble is the widest part, so half its width plus a margin is kept
        // free at each end.
        s->trackStart = f.left + m(mm.bubbleHalfWidth) + m(mm.margin);
        s->trackEnd = f.right - m(mm.bubbleHalfWidth) - m(mm.margin);
    }
    const float start = s->trackStart;
    const float end = s->trackEnd;
    canvas->SetColor(s->trackColor);
    canvas->DrawRect(start, cy - m(mm.trackHalfThickness), end, cy + m(mm.trackHalfThickness), PaintMode::Fill);

    const float fillX = start + (end - start) * s->FillFraction();
    canvas->SetColor(s->fillColor);
    canvas->DrawRect(start, cy - m(mm.fillHalfThickness), fillX, cy + m(mm.fillHalfThickness), PaintMode::Fill);

    const float thumb = m(mm.thumbRadius);
    canvas->SetColor(s->lineColor);
    canvas->SetStrokeColor(s->thumbOutlineColor);
    canvas->SetLineWidth(m(mm.thumbLine) / 2);
    canvas->DrawEllipse(fillX - thumb, cy - thumb, fillX + thumb, cy + thumb, PaintMode::FillStroke);

    if (s->rangeLabelsShown) {
        canvas->SetFont(L"", m(mm.labelSize) * 0.9f, false, false);
        canvas->SetTextColor(s->labelColor);
        const float labelTop = cy + m(mm.fillHalfThickness) + m(mm.margin);
        DrawTextAt(canvas, MinimumLabel(s->minimum), start, labelTop, false);
        DrawTextAt(canvas, MaximumLabel(s->maximum), end, labelTop, true);
        if (!s->caption.empty()) {
            // The caption's font size is the whole height left below the top of the labels, 4.3 mm
            // with the design metrics.
            canvas->SetFont(L"", f.bottom - labelTop, false, false);
            DrawTextCentred(canvas, s->caption, (start + end) / 2, (labelTop + f.bottom) / 2);
        }
    }

    if (s->bubbleShown) {
        const float x = start + (end - start) * s->BubbleFraction();
        const float tipY = cy - thumb;
        const float t = m(mm.bubbleTail);
        const float w = m(mm.bubbleHalfWidth);
        const float c = m(mm.bubbleCorner);
        canvas->SetStrokeColor(s->lineColor);
        // The outline runs clockwise from the tip on top of the thumb: the tail takes the first t
        // upwards and the body spans t to 4t. That is why the text is centred at 2.5t.
        canvas->MoveTo(x, tipY);
        canvas->LineTo(x - t, tipY - t);
        canvas->LineTo(x - w + c, tipY - t);
        canvas->ArcTo(x - w, tipY - t - c, c, c, false, false);
        canvas->LineTo(x - w, tipY - 4 * t + c);
        canvas->ArcTo(x - w + c, tipY - 4 * t, c, c, false, false);
        canvas->LineTo(x + w - c, tipY - 4 * t);
        canvas->ArcTo(x + w, tipY - 4 * t + c, c, c, false, false);
        canvas->LineTo(x + w, tipY - t - c);
        canvas->ArcTo(x + w - c, tipY - t, c, c, false, false);
        canvas->LineTo(x + t, tipY - t);
        canvas->ClosePath();
        canvas->EndPath(PaintMode::Stroke);

        // Large enough for any finite float in this format: at most a sign, 39 digits, the point
        // and one decimal.
        char number[64];
        std::snprintf(number, sizeof number, "%.1f", static_cast<double>(s->value));
        const std::wstring text = Utf8ToWide(number) + s->valueSuffix;
        canvas->SetFont(L"", t * 2.1f, false, false);
        canvas->SetTextColor(s->bubbleTextColor);
        DrawTextCentred(canvas, text, x, tipY - 2.5f * t);
    }
}

void uiSliderView::Tap(uiView* view, float x, float y)
{
    uiSliderView* s = AsSlider(view);
    if (s == nullptr || !s->inputEnabled || s->hostPack == nullptr) {
        return;
    }
    const float localX = x - s->hostPack->originX;
    const float localY = y - s->hostPack->originY;
    if (Inside(s->minusRect, localX, localY)) {
        s->value -= s->step;
    } else if (Inside(s->plusRect, localX, localY)) {
        s->value += s->step;
    }
    // Runs for a tap anywhere on the slider, so a step past a bound is pulled back: 99.8 plus 0.5
    // becomes 100 when the maximum is 100. A tap outside both buttons still reports the value
    // through OnStep.
    s->value = s->Normalised(s->value);
    if (s->OnStep) {
        s->OnStep(s->value);
    }
}

void uiSliderView::Drag(uiView* view, unsigned phase, const uiDragData& drag)
{
    uiSliderView* s = AsSlider(view);
    if (s == nullptr || !s->inputEnabled) {
        return;
    }
    // Phase 0 starts a drag and 2 ends it; other phases are moves. Both are handled before the
    // range check, so the dragging flag is kept and OnRelease is called even for a slider without
    // a range.
    if (phase == 0) {
        s->dragging = true;
        return;
    }
    if (phase == 2) {
        s->dragging = false;
        if (s->OnRelease) {
            s->OnRelease(s->value);
        }
        return;
    }
    if (!s->HasRange() || s->hostPack == nullptr) {
        return;
    }
    s->value = s->ValueAt(drag.current.x - s->hostPack->originX);
    if (s->OnChange) {
        s->OnChange(s->value);
    }
    if (uiRootPack* root = s->RootPack()) {
        root->repaint = true;
    }
}

void uiSliderView::MouseMove(uiView* view, float x, float)
{
    uiSliderView* s = AsSlider(view);
    // The dragging flag, set and cleared by Drag, limits this handler to moves made during a drag.
    if (s == nullptr || !s->inputEnabled || !s->dragging || !s->HasRange() || s->hostPack == nullptr) {
        return;
    }
    s->value = s->ValueAt(x - s->hostPack->originX);
    if (s->OnChange) {
        s->OnChange(s->value);
    }
}

}  // namespace Velkor
