// A slider: a value between a minimum and a maximum shown by a track with a filled part and a round thumb, optional
// minus and plus step buttons at the ends, range labels under the track with an optional caption between them, and a
// bubble over the thumb that shows the value. The user drags (or moves the pressed mouse) to set the value and taps
// the step buttons to change it by the step.
//
// Sizes: the eleven metrics are millimetres for a slider 16 mm high; at the first paint after a change of width the
// slider pins its height rule to the height it was given and scales the metrics to it (when enabled), laying the
// root pack out again. Metrics become pixels through PixelSizeMm (base/PixelSize.h).
//
// A slider whose minimum equals its maximum (within 1e-6) has no range: drags and mouse moves change nothing, and
// the thumb and the bubble stand at the start of the track.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "base/Color.h"
#include "ui/uiGroup.h"

namespace Velkor {

class uiSliderView : public uiGroup {
public:
    using ValueCallback = std::function<void(float)>;

    // The slider's sizes in millimetres, each for a slider 16 mm high.
    struct Metrics {
        float buttonSize = 5.0f;
        float margin = 0.5f;
        float trackHalfThickness = 0.8f;
        float fillHalfThickness = 1.0f;
        float bubbleTail = 1.5f;
        float thumbRadius = 1.8f;
        float buttonLine = 0.5f;
        float thumbLine = 0.2f;
        float labelSize = 5.0f;
        float bubbleHalfWidth = 4.5f;
        float bubbleCorner = 1.0f;

        // Every metric times the factor.
        Metrics Scaled(float factor) const;
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };
    // The height the design metrics are for, millimetres.
    static constexpr float kDesignHeightMm = 16.0f;
    // Minimum and maximum closer than this give no range.
    static constexpr float kRangeEpsilon = 1e-6f;

    // A fixed 16 mm height rule and the handlers: Draw, Tap, Drag, MouseMove, and do-nothing double-tap and
    // long-press handlers so those gestures stop at the slider.
    uiSliderView();
    ~uiSliderView() override = default;

    // The value for a pointer x in the host pack's coordinates: the minimum left of the track start, the maximum
    // right of its end, linear in between, rounded in integer mode. Without a range the value is kept.
    float ValueAt(float x) const;
    // Clamped to [minimum, maximum] and rounded in integer mode.
    float Normalised(float value) const;
    // Where along the track the thumb stands: 0 at the start; 0 too while the maximum is not above 0 or there is no
    // range.
    float FillFraction() const;
    // Where along the track the bubble stands: the value's fraction of the range, 0 without a range.
    float BubbleFraction() const;
    // Recomputes the metrics and pins the height when the frame's width differs from the laid-out width (see above).
    void UpdateMetrics();
    // The range labels: the minimum truncated toward zero; the maximum's integer part, plus one when the maximum is
    // above it.
    static std::wstring MinimumLabel(float minimum);
    static std::wstring MaximumLabel(float maximum);

    static void Draw(uiView* view, Canvas* canvas);
    static void Tap(uiView* view, float x, float y);
    static void Drag(uiView* view, unsigned phase, const uiDragData& drag);
    static void MouseMove(uiView* view, float x, float y);

    // With the final value when a drag ends.
    ValueCallback OnRelease;
    // With every new value while dragging.
    ValueCallback OnChange;
    // With the new value after every tap.
    ValueCallback OnStep;
    float minimum = 0.0f;
    float maximum = 100.0f;
    float value = 0.0f;
    // Pixels in the host pack's coordinates, written by every draw.
    float trackStart = 0.0f;
    float trackEnd = 100.0f;
    bool stepButtonsShown = true;
    float step = 0.5f;
    // Appended to the value in the bubble.
    std::wstring valueSuffix;
    bool dragging = false;
    // Written by every draw; all zero while the buttons are hidden.
    RectF minusRect;
    RectF plusRect;
    // False: the slider ignores all input but still draws.
    bool inputEnabled = true;
    Color backgroundColor{0, 0, 0, 0};
    Color lineColor{200, 200, 200, 200};
    Color pressedColor{0, 120, 232, 200};
    Color labelColor{200, 200, 200, 200};
    Color bubbleTextColor{200, 200, 200, 255};
    Color thumbOutlineColor{128, 128, 128, 200};
    Color trackColor{128, 128, 128, 200};
    Color fillColor{250, 225, 0, 200};
    bool bubbleShown = true;
    bool rangeLabelsShown = true;
    // Drawn between the range labels, only with them.
    std::wstring caption;
    // Every value the slider produces is rounded to the nearest integer, halves away from zero.
    bool integerValues = false;
    Metrics metrics;
    // The frame width the metrics were last computed for, pixels.
    float laidOutWidth = 0.0f;

private:
    bool HasRange() const;
    float Rounded(float v) const;
};

}  // namespace Velkor
