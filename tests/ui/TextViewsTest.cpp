// The two text views and the switch: shapes, alignment, the press looks each follows, and the switch's pill and
// thumb.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "ui/TextView.h"
#include "ui/uiSwitch.h"
#include "ui/uiTextView.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// Layout runs before the view is returned, so a test can draw it and check pixel positions at
// once. The checks are EXPECT because gtest's ASSERT macros need a void function; a failed add is
// therefore reported, but the calling test carries on.
template <typename View>
View* AddAt(RootFixture& f, float left, float top, float width, float height)
{
    auto* view = MakeViewAt<View>(left, top, width, height);
    EXPECT_TRUE(f.root.AddToRoot(view));
    EXPECT_EQ(f.root.Layout(), 0);
    return view;
}

TEST(TextViewTest, ShapeThreeDrawsTheCircleOfTheSmallerSideAndPutsTheTextInThatSquare)
{
    RootFixture f;
    auto* view = AddAt<uiTextView>(f, 100, 50, 40, 20);
    view->shape = uiTextShape::Circle;
    view->backgroundColor = Color{10, 20, 30, 255};
    view->borderColor = Color{200, 0, 0, 255};
    view->text = std::string("12");
    view->wrap = true;
    ViewDrawing drawing(view);
    const auto ellipses = drawing.Of(CanvasOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);  // the fill and the border
    // The frame is 100..140 by 50..70, so the circle's side is 20 and it is centred across the
    // width: 100 + (40 − 20) / 2 = 110, up to 130.
    EXPECT_EQ(ellipses[0].coords, (std::vector<float>{110, 50, 130, 70}));
    EXPECT_EQ(ellipses[0].mode, PaintMode::Fill);
    // The border is inset by its width, 0.3 mm = 1.5 px.
    EXPECT_EQ(ellipses[1].coords, (std::vector<float>{111.5f, 51.5f, 128.5f, 68.5f}));
    EXPECT_EQ(ellipses[1].mode, PaintMode::Stroke);
    EXPECT_FLOAT_EQ(ellipses[1].lineWidth, 1.5f);
    const auto texts = drawing.Of(CanvasOp::TextInRect);
    ASSERT_EQ(texts.size(), 1u);
    // This record holds left, top, width and height, unlike the ellipse's left, top, right and
    // bottom, so {110, 50, 20, 20} is the same square as {110, 50, 130, 70}.
    EXPECT_EQ(texts[0].coords, (std::vector<float>{110, 50, 20, 20}));
    EXPECT_FLOAT_EQ(texts[0].fontSize, 10);  // half the text rectangle's height
    // In a tall rectangle the spare height is split instead: (40 − 20) / 2 = 10 above and below.
    // An ellipse keeps the whole rectangle.
    EXPECT_EQ(uiTextView::ShapeRect(RectF{0, 0, 20, 40}, uiTextShape::Circle), (RectF{0, 10, 20, 30}));
    EXPECT_EQ(uiTextView::ShapeRect(RectF{0, 0, 20, 40}, uiTextShape::Ellipse), (RectF{0, 0, 20, 40}));
}

TEST(TextViewTest, TheWidgetTextViewTakesItsPressLooksFromTheRootPack)
{
    const Color background{1, 2, 3, 255};
    const Color hover{4, 5, 6, 255};
    const Color pressed{7, 8, 9, 255};
    RootFixture f;
    auto* view = AddAt<uiTextView>(f, 0, 0, 50, 20);
    view->backgroundColor = background;
    // Each call paints the view anew and gives its first rectangle's colour, or a default Color if
    // none was drawn. A call is not a mere query: painting uses up the tapped flag.
    auto fill = [&]() {
        ViewDrawing drawing(view);
        const auto rects = drawing.Of(CanvasOp::Rect);
        return rects.empty() ? Color{} : rects[0].color;
    };
    // Looks without colours of their own leave the background.
    f.root.pressTarget = view;
    f.root.pressState = uiPressState::Hover;
    EXPECT_EQ(fill(), background);
    // The flag is cleared by the paint even when there is no pressed colour to show for it.
    view->tapped = true;
    EXPECT_EQ(fill(), background);
    EXPECT_FALSE(view->tapped);

    view->hoverColor = hover;
    view->pressedColor = pressed;
    EXPECT_EQ(fill(), hover);
    f.root.touchMode = true;  // a finger does not hover
    EXPECT_EQ(fill(), background);
    f.root.touchMode = false;
    f.root.pressState = uiPressState::Pressed;
    EXPECT_EQ(fill(), background);  // not yet 200 ms into the press
    // Set by hand, since no timer runs in this test to raise it.
    f.root.highlight = true;
    EXPECT_EQ(fill(), pressed);
    // The tapped flag flashes the pressed colour once and asks for another paint.
    f.root.pressTarget = nullptr;
    f.root.pressState = uiPressState::None;
    // Cleared first, so that the true value below can only come from the paint in fill(). That
    // further paint is what takes the flash off the screen again.
    f.root.repaint = false;
    view->tapped = true;
    EXPECT_EQ(fill(), pressed);
    EXPECT_TRUE(f.root.repaint);
    EXPECT_EQ(fill(), background);
}

TEST(TextViewTest, TheFormTextViewAlignsByItsCodesAndDrawsTheBorderLast)
{
    RootFixture f;
    auto* view = AddAt<UI::TextView>(f, 20, 30, 200, 40);
    view->text = L"OK";
    view->background = 0xFF112233u;
    view->border = 0xFFFFFFFFu;
    view->borderWidth = 2;
    view->rounded = true;
    struct Case {
        int32_t h, v;
    };
    // The two axes number their codes differently: horizontally 0 is left, 1 centre and 2 right,
    // while vertically 0 is top, 1 bottom and 2 centre.
    for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{1, 2}}) {
        view->hAlign = c.h;
        view->vAlign = c.v;
        // Measures on a canvas of its own, so the expected text box is worked out apart from the
        // three records counted below.
        RecordingCanvas measure(10, 10);
        measure.Canvas().SetFont(view->fontFamily, 20, false, false);
        const RectF box = measure.Canvas().MeasureText(0, 0, view->text);
        ViewDrawing drawing(view);
        const auto all = drawing.All();
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0].op, CanvasOp::RoundedRect);
        EXPECT_EQ(all[1].op, CanvasOp::Text);
        EXPECT_EQ(all[2].op, CanvasOp::RoundedRect);  // the border over the text
        EXPECT_EQ(all[2].mode, PaintMode::Stroke);
        EXPECT_FLOAT_EQ(all[2].lineWidth, 2);
        // Corners of 1 mm (5 px at 0.2 mm per pixel).
        EXPECT_FLOAT_EQ(all[0].coords[4], 5);
        EXPECT_FLOAT_EQ(all[0].coords[5], 5);
        const float expectedLeft = c.h == 0 ? 20 : c.h == 2 ? 220 - box.Width() : 20 + (200 - box.Width()) / 2;
        const float expectedTop = c.v == 0 ? 30 : c.v == 1 ? 70 - box.Height() : 30 + (40 - box.Height()) / 2;
        // The box measured at (0, 0) need not start at 0, so its left offset is added to the
        // drawing position to get the visible edge. The top works the same way.
        EXPECT_NEAR(all[1].coords[0] + box.left, expectedLeft, 1e-3) << c.h;
        EXPECT_NEAR(all[1].coords[1] + box.top, expectedTop, 1e-3) << c.v;
        EXPECT_FLOAT_EQ(all[1].fontSize, 20);
        EXPECT_EQ(all[1].color, Color(0xFFFF0000u));
    }
}

// Here a press colour is a second rectangle over the background, which is still drawn, whereas
// uiTextView swaps the background colour itself.
TEST(TextViewTest, TheFormTextViewOverlaysItsPressColoursByPressState)
{
    RootFixture f;
    auto* view = AddAt<UI::TextView>(f, 0, 0, 50, 20);
    view->background = 0xFF000001u;
    view->pressColour1 = 0xC8E8A200u;
    view->pressColour2 = 0xC8E87800u;
    // Keeps the drawing order, so the background comes first and an overlay after it.
    auto fills = [&]() {
        ViewDrawing drawing(view);
        std::vector<uint32_t> words;
        for (const CanvasRecord& r : drawing.Of(CanvasOp::Rect)) {
            words.push_back(r.color.Word());
        }
        return words;
    };
    EXPECT_EQ(fills(), std::vector<uint32_t>{0xFF000001u});
    f.root.pressTarget = view;
    f.root.pressState = uiPressState::Hover;
    EXPECT_EQ(fills(), (std::vector<uint32_t>{0xFF000001u, 0xC8E8A200u}));
    f.root.pressState = uiPressState::Pressed;  // no 200 ms delay and no tapped flag for this view
    EXPECT_EQ(fills(), (std::vector<uint32_t>{0xFF000001u, 0xC8E87800u}));
    // The view is still the press target, but a drag has no overlay.
    f.root.pressState = uiPressState::Dragging;
    EXPECT_EQ(fills(), std::vector<uint32_t>{0xFF000001u});
    view->tapped = true;
    f.root.pressTarget = nullptr;
    EXPECT_EQ(fills(), std::vector<uint32_t>{0xFF000001u});
}

TEST(SwitchTest, APillInTheStateColourWithTheThumbAtTheStateEnd)
{
    RootFixture f;
    auto* toggle = new uiSwitch;
    // Only the position is set; the size in the frame below is the switch's own.
    toggle->SetX(At(10))->SetY(At(10));
    ASSERT_TRUE(f.root.AddToRoot(toggle));
    ASSERT_EQ(f.root.Layout(), 0);
    EXPECT_EQ(toggle->frame, (RectF{10, 10, 50, 35}));  // 8 × 5 mm

    ViewDrawing off(toggle);
    auto pills = off.Of(CanvasOp::RoundedRect);
    ASSERT_EQ(pills.size(), 1u);
    EXPECT_EQ(pills[0].color, (Color{133, 133, 133, 255}));
    // Half the 25 px height, which makes the ends full half circles.
    EXPECT_FLOAT_EQ(pills[0].coords[4], 12.5f);
    auto thumbs = off.Of(CanvasOp::Ellipse);
    ASSERT_EQ(thumbs.size(), 1u);
    // The thumb's centre lies one end radius inside the left edge: 10 + 12.5 = 22.5.
    EXPECT_FLOAT_EQ(RecordCentreX(thumbs[0]), 22.5f);
    EXPECT_FLOAT_EQ(RecordWidth(thumbs[0]), 22);  // radius 12.5 − 0.3 mm

    toggle->on = true;
    f.root.pressTarget = toggle;
    f.root.pressState = uiPressState::Pressed;
    ViewDrawing on(toggle);
    pills = on.Of(CanvasOp::RoundedRect);
    // The press adds a half-transparent grey pill over the state colour rather than replacing it.
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[0].color, (Color{80, 193, 251, 255}));
    EXPECT_EQ(pills[1].color, (Color{160, 160, 160, 128}));
    thumbs = on.Of(CanvasOp::Ellipse);
    ASSERT_EQ(thumbs.size(), 1u);
    // Mirrored to the right end when on: 50 − 12.5 = 37.5.
    EXPECT_FLOAT_EQ(RecordCentreX(thumbs[0]), 37.5f);
    EXPECT_EQ(thumbs[0].color, (Color{255, 255, 255, 255}));
}

}  // namespace
}  // namespace Velkor
