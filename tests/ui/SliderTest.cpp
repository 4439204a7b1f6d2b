// The slider: the value a drag x gives (clamping, integer rounding), a slider without a range, the step buttons,
// the range labels, the metrics for its height, and a drag through the root pack's real input.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "base/Clock.h"
#include "ui/uiSliderView.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// A slider across the whole 400 px root, 16 mm (80 px) high at 0.2 mm per pixel, drawn once so that its track and
// buttons are known: the minus button spans 2.5..27.5, the plus button 372.5..397.5, the track 39..361, all on
// the line y = 151.
struct SliderFixture {
    SliderFixture()
    {
        slider = new uiSliderView;
        slider->SetX(At(0))->SetWidth(Fixed(400))->SetY(At(100));
        EXPECT_TRUE(f.root.AddToRoot(slider));
        EXPECT_EQ(f.root.Layout(), 0);
        Draw();
    }
    ViewDrawing Draw() { return ViewDrawing(slider); }
    // A drag event at the window x.
    void DragTo(unsigned phase, float x)
    {
        uiDragData drag;
        drag.current.x = x;
        drag.current.y = 140;
        slider->OnDrag(slider, phase, drag);
    }

    RootFixture f;
    uiSliderView* slider = nullptr;
};

TEST(SliderTest, TheTrackAndButtonsFollowTheDesignMetrics)
{
    SliderFixture s;
    EXPECT_FLOAT_EQ(s.slider->trackStart, 39);
    EXPECT_FLOAT_EQ(s.slider->trackEnd, 361);
    EXPECT_EQ(s.slider->minusRect, (RectF{2.5f, 138.5f, 27.5f, 163.5f}));
    EXPECT_EQ(s.slider->plusRect, (RectF{372.5f, 138.5f, 397.5f, 163.5f}));
    EXPECT_EQ(s.slider->metrics, uiSliderView::Metrics{});

    s.slider->stepButtonsShown = false;
    s.Draw();
    // Without buttons the track leaves room for half the bubble and the margin: 22.5 + 2.5 px at each end.
    EXPECT_FLOAT_EQ(s.slider->trackStart, 25);
    EXPECT_FLOAT_EQ(s.slider->trackEnd, 375);
    EXPECT_EQ(s.slider->minusRect, RectF{});
    EXPECT_EQ(s.slider->plusRect, RectF{});
}

TEST(SliderTest, DragMappingClampsAndRoundsHalvesAwayFromZero)
{
    struct Case {
        float minimum, maximum;
        bool integer;
        float x;
        float expected;
    };
    const Case cases[] = {
        {0, 100, false, 10, 0},  // left of the track start: exactly the minimum
        {0, 100, false, 39, 0},       {0, 100, false, 200, 50},
        {0, 100, false, 361, 100},    {0, 100, false, 399, 100},  // right of the track end: exactly the maximum
        {-5, 5, false, 280.5f, 2.5f}, {-5, 5, true, 280.5f, 3},   // 2.5 rounds to 3
        {-5, 5, true, 119.5f, -3},                                // -2.5 rounds to -3
        {-5, 5, true, 200, 0},        {10, 20, true, 5, 10},
    };
    for (const Case& c : cases) {
        SliderFixture s;
        s.slider->minimum = c.minimum;
        s.slider->maximum = c.maximum;
        s.slider->integerValues = c.integer;
        std::vector<float> changes;
        s.slider->OnChange = [&](float v) { changes.push_back(v); };
        s.DragTo(0, c.x);
        s.DragTo(1, c.x);
        ASSERT_EQ(changes.size(), 1u) << c.x;
        EXPECT_FLOAT_EQ(changes[0], c.expected) << c.minimum << ".." << c.maximum << " at " << c.x;
        EXPECT_FLOAT_EQ(s.slider->value, c.expected);
        EXPECT_TRUE(s.f.root.repaint);
    }
}

TEST(SliderTest, ASliderWithoutARangeIgnoresDragsAndDrawsItsKnobAtTheStart)
{
    SliderFixture s;
    s.slider->minimum = 5;
    s.slider->maximum = 5.0000005f;
    s.slider->value = 7;
    int changes = 0;
    std::vector<float> releases;
    std::vector<float> steps;
    s.slider->OnChange = [&](float) { ++changes; };
    s.slider->OnRelease = [&](float v) { releases.push_back(v); };
    s.slider->OnStep = [&](float v) { steps.push_back(v); };
    s.DragTo(0, 300);
    s.DragTo(1, 300);
    s.slider->OnMouseMove(s.slider, 320, 140);
    EXPECT_EQ(changes, 0);
    EXPECT_FLOAT_EQ(s.slider->value, 7);
    s.DragTo(2, 320);
    EXPECT_EQ(releases, std::vector<float>{7});

    // The thumb (the last filled ellipse before the bubble) and the bubble stand at the track start; nothing drawn
    // holds a coordinate that is not a number.
    ViewDrawing drawing = s.Draw();
    for (const CanvasRecord& record : drawing.All()) {
        for (float v : record.coords) {
            EXPECT_TRUE(std::isfinite(v)) << record.Describe();
        }
        for (const PathElement& element : record.path.Elements()) {
            for (float v : element.v) {
                EXPECT_TRUE(std::isfinite(v)) << record.Describe();
            }
        }
    }
    const auto ellipses = drawing.Of(CanvasOp::Ellipse);
    ASSERT_FALSE(ellipses.empty());
    const CanvasRecord& thumb = ellipses.back();
    EXPECT_EQ(thumb.mode, PaintMode::FillStroke);
    EXPECT_FLOAT_EQ(RecordCentreX(thumb), s.slider->trackStart);
    const auto paths = drawing.Of(CanvasOp::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FLOAT_EQ(paths[0].path.Elements().front().v[0], s.slider->trackStart);  // the bubble's tip

    // A tap still clamps and reports.
    s.slider->OnTap(s.slider, 200, 140);
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_FLOAT_EQ(s.slider->value, 5);
}

TEST(SliderTest, StepButtonsChangeTheValueAndEveryTapReports)
{
    SliderFixture s;
    s.slider->minimum = 0;
    s.slider->maximum = 10;
    s.slider->value = 9.8f;
    s.slider->step = 0.5f;
    std::vector<float> steps;
    s.slider->OnStep = [&](float v) { steps.push_back(v); };
    s.slider->OnTap(s.slider, 390, 151);       // plus: 10.3 clamps to 10
    s.slider->OnTap(s.slider, 10, 151);        // minus
    s.slider->OnTap(s.slider, 27.5f, 163.5f);  // the minus square's corner counts as inside
    s.slider->OnTap(s.slider, 200, 151);       // neither button: reported unchanged
    EXPECT_EQ(steps, (std::vector<float>{10, 9.5f, 9, 9}));

    s.slider->integerValues = true;
    s.slider->value = 3.4f;
    s.slider->OnTap(s.slider, 200, 151);
    EXPECT_FLOAT_EQ(steps.back(), 3);

    // A value the owner set outside the range is clamped by the next tap.
    s.slider->value = -4;
    s.slider->OnTap(s.slider, 200, 151);
    EXPECT_FLOAT_EQ(steps.back(), 0);

    s.slider->inputEnabled = false;
    s.slider->OnTap(s.slider, 390, 151);
    s.DragTo(0, 300);
    EXPECT_EQ(steps.size(), 6u);
    EXPECT_FALSE(s.slider->dragging);
}

TEST(SliderTest, RangeLabelsTruncateTheMinimumAndRoundTheMaximumUp)
{
    EXPECT_EQ(uiSliderView::MaximumLabel(99.5f), L"100");
    EXPECT_EQ(uiSliderView::MaximumLabel(100.0f), L"100");
    EXPECT_EQ(uiSliderView::MinimumLabel(-0.5f), L"0");
    EXPECT_EQ(uiSliderView::MinimumLabel(-1.5f), L"-1");
    EXPECT_EQ(uiSliderView::MaximumLabel(-0.5f), L"0");
    EXPECT_EQ(uiSliderView::MinimumLabel(2.9f), L"2");

    SliderFixture s;
    s.slider->minimum = -0.5f;
    s.slider->maximum = 99.5f;
    s.slider->value = 12.25f;
    s.slider->valueSuffix = L"kn";
    s.slider->caption = L"航速";
    ViewDrawing drawing = s.Draw();
    EXPECT_EQ(DrawnTexts(drawing.canvas.Log()), (std::vector<std::string>{"0", "100", "航速", "12.2kn"}));

    s.slider->rangeLabelsShown = false;
    s.slider->bubbleShown = false;
    ViewDrawing bare = s.Draw();
    EXPECT_TRUE(DrawnTexts(bare.canvas.Log()).empty());
    EXPECT_TRUE(bare.Of(CanvasOp::Path).empty());
}

TEST(SliderTest, AMaximumNotAboveZeroLeavesTheFillEmptyWhileTheBubbleFollows)
{
    SliderFixture s;
    s.slider->minimum = -10;
    s.slider->maximum = 0;
    s.slider->value = -5;
    ViewDrawing drawing = s.Draw();
    const auto rects = drawing.Of(CanvasOp::Rect);
    ASSERT_EQ(rects.size(), 2u);  // the track and the (empty) fill
    EXPECT_FLOAT_EQ(RecordWidth(rects[1]), 0);
    const auto paths = drawing.Of(CanvasOp::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FLOAT_EQ(paths[0].path.Elements().front().v[0], 200);
}

TEST(SliderTest, MetricsFollowTheHeightOnlyWhileEnabled)
{
    RootFixture f;
    auto* half = new uiSliderView;
    half->SetX(At(0))->SetWidth(Fixed(400))->SetY(At(0))->SetHeight(uiDimension::Fixed(uiLength::Mm(8)));
    auto* disabled = new uiSliderView;
    disabled->enabled = false;
    disabled->SetX(At(0))->SetWidth(Fixed(400))->SetY(At(100))->SetHeight(uiDimension::Fixed(uiLength::Mm(8)));
    ASSERT_TRUE(f.root.AddToRoot(half));
    ASSERT_TRUE(f.root.AddToRoot(disabled));
    ASSERT_EQ(f.root.Layout(), 0);
    ViewDrawing first(half);
    EXPECT_EQ(half->metrics, uiSliderView::Metrics{}.Scaled(0.5f));
    EXPECT_FLOAT_EQ(half->metrics.thumbRadius, 0.9f);
    EXPECT_FLOAT_EQ(half->laidOutWidth, 400);
    ASSERT_NE(half->heightRule, nullptr);
    EXPECT_EQ(half->heightRule->kind, uiDimensionKind::SizeFixed);
    EXPECT_FLOAT_EQ(half->heightRule->size.value, 8);
    EXPECT_EQ(half->heightRule->size.unit, uiLengthUnit::Millimetres);

    ViewDrawing other(disabled);
    EXPECT_EQ(disabled->metrics, uiSliderView::Metrics{});

    // An owner's metric survives paints at an unchanged width and is overwritten after a change of width.
    half->metrics.margin = 3;
    ViewDrawing again(half);
    EXPECT_FLOAT_EQ(half->metrics.margin, 3);
    half->SetWidth(Fixed(300));
    ASSERT_EQ(f.root.Layout(), 0);
    ViewDrawing resized(half);
    EXPECT_FLOAT_EQ(half->metrics.margin, 0.25f);
    EXPECT_FLOAT_EQ(half->laidOutWidth, 300);
}

TEST(SliderTest, ADragThroughTheRootPackReportsChangesAndTheFinalValue)
{
    SplitClock clock;
    ScopedClock scoped(clock);
    SliderFixture s;
    std::vector<float> changes;
    std::vector<float> releases;
    s.slider->OnChange = [&](float v) { changes.push_back(v); };
    s.slider->OnRelease = [&](float v) { releases.push_back(v); };
    auto mouse = [&](uiMouseAction action, float x) {
        clock.Advance(20);
        s.f.root.OnMouse(uiMouseEvent{action, x, 140});
    };
    mouse(uiMouseAction::LeftDown, 100);
    mouse(uiMouseAction::Move, 150);
    mouse(uiMouseAction::Move, 200);
    mouse(uiMouseAction::Move, 500);
    mouse(uiMouseAction::LeftUp, 500);
    ASSERT_FALSE(changes.empty());
    EXPECT_FLOAT_EQ(changes.back(), 100);
    EXPECT_EQ(releases, std::vector<float>{100});
    EXPECT_FALSE(s.slider->dragging);
}

}  // namespace
}  // namespace Velkor
