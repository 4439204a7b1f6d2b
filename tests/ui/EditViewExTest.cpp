// The framed field: its frame and edit view, the hint while the text is empty, one line with an ellipsis, bullets
// for a password, nothing drawn by the edit view while the field stands over it, and SetText from UTF-8.
#include <algorithm>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "render/CanvasRecorder.h"
#include "tests/ui/EditTestSupport.h"

namespace Velkor {
namespace {

using namespace TestSupport;

class EditViewExTest : public EditFixture, public testing::Test {
protected:
    uiEditViewEx* AddFramed(float left, float top, float width, float height)
    {
        auto* framed = MakeViewAt<uiEditViewEx>(left, top, width, height);
        root.AddToRoot(framed);
        root.Layout();
        return framed;
    }

    std::vector<CanvasRecord> Draw()
    {
        RecordingCanvas canvas(400, 300);
        root.Draw(&canvas.Canvas());
        return canvas.Log().Records();
    }

    static std::vector<CanvasRecord> Texts(const std::vector<CanvasRecord>& records)
    {
        std::vector<CanvasRecord> texts;
        std::copy_if(records.begin(), records.end(), std::back_inserter(texts),
                     [](const CanvasRecord& r) { return r.op == CanvasOp::Text || r.op == CanvasOp::TextInRect; });
        return texts;
    }
};

TEST_F(EditViewExTest, TheFormHoldsTheFrameAndTheEditViewInset)
{
    uiEditViewEx* framed = AddFramed(20, 30, 200, 40);
    ASSERT_NE(framed->frameView, nullptr);
    ASSERT_NE(framed->editView, nullptr);
    EXPECT_EQ(framed->pack.rootGroup.children.size(), 2u);
    EXPECT_EQ(framed->pack.rootGroup.children[0], framed->frameView);
    EXPECT_EQ(framed->pack.rootGroup.children[1], framed->editView);
    EXPECT_EQ(framed->frameView->frame, (RectF{0, 0, 200, 40}));
    // 0.5 mm at 0.2 mm per pixel on every side.
    EXPECT_EQ(framed->editView->frame, (RectF{2.5f, 2.5f, 197.5f, 37.5f}));
    EXPECT_EQ(framed->editView->fontFamily, L"Consolas");
    EXPECT_FLOAT_EQ(framed->editView->fontSize, 3.8f);
    EXPECT_EQ(framed->editView->backgroundColor, (Color{255, 255, 255, 255}));

    // The frame: its background, then a border 0.4 mm wide.
    const auto records = Draw();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].op, CanvasOp::Rect);
    EXPECT_EQ(records[0].color, (Color{255, 255, 255, 255}));
    EXPECT_EQ(records[1].op, CanvasOp::Rect);
    EXPECT_EQ(records[1].mode, PaintMode::Stroke);
    EXPECT_EQ(records[1].strokeColor, (Color{200, 200, 200, 200}));
    EXPECT_FLOAT_EQ(records[1].lineWidth, 2.0f);

    // Tapping the edit view through the form's pack opens the field over it in window pixels.
    framed->editView->OnTap(framed->editView, 30, 40);
    ASSERT_NE(Field(), nullptr);
    EXPECT_EQ(Field()->Rect(), (RectI{22, 32, 218, 68}));
}

TEST_F(EditViewExTest, AnEmptyFieldShowsTheHintAndTextReplacesIt)
{
    uiEditViewEx* framed = AddFramed(20, 30, 200, 40);
    framed->hintText = "abc";
    auto texts = Texts(Draw());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].op, CanvasOp::Text);
    EXPECT_EQ(texts[0].text, L"abc");
    EXPECT_EQ(texts[0].color, (Color{128, 128, 128, 200}));
    // The hint's box starts at the edit view's left edge and is centred vertically (form pack pixels).
    RecordingCanvas measuring(10, 10);
    measuring.Canvas().SetFont(L"Consolas", 3.8f / PixelSizeMm(), false, false);
    const RectF box = measuring.Canvas().MeasureText(0, 0, L"abc");
    EXPECT_NEAR(texts[0].coords[0] + box.left, 2.5f, 0.01f);
    EXPECT_NEAR(texts[0].coords[1] + box.top + box.Height() / 2, 20.0f, 0.01f);

    root.repaint = false;
    framed->SetText("航道");
    EXPECT_TRUE(root.repaint);
    EXPECT_EQ(framed->editView->text, L"航道");
    texts = Texts(Draw());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].op, CanvasOp::TextInRect);
    EXPECT_EQ(texts[0].text, L"航道");
    EXPECT_EQ(texts[0].color, (Color{0, 0, 0, 255}));
    EXPECT_EQ(texts[0].coords, (std::vector<float>{2.5f, 2.5f, 195, 35}));
    EXPECT_EQ(texts[0].horizontalAlign, kAlignLeading);
    EXPECT_EQ(texts[0].verticalAlign, kAlignNear);
}

TEST_F(EditViewExTest, OneLineWithAnEllipsisOrWrappedLines)
{
    // 4 mm high at 0.2 mm per pixel.
    uiEditViewEx* single = AddFramed(10, 10, 100, 20);
    single->SetText("A text far longer than the width of its field");
    uiEditViewEx* multi = AddFramed(10, 100, 100, 80);
    multi->editView->multiLine = true;
    multi->SetText("Wrapped over lines");
    const auto texts = Texts(Draw());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].ellipsis);
    EXPECT_FALSE(texts[1].ellipsis);

    // The ellipsis shows in the pixels: the one line ends inside the field.
    RecordingCanvas canvas(400, 300);
    root.Draw(&canvas.Canvas());
    canvas.Canvas().SetFont(L"Consolas", 3.8f / PixelSizeMm(), false, false);
    canvas.Canvas().SetEllipsis(true);
    const RectF laidOut = canvas.Canvas().MeasureTextInRect(0, 0, 95, 15, single->editView->text, true);
    EXPECT_LE(laidOut.Width(), 95.0f);
    EXPECT_LT(laidOut.Height(), 25.0f);
}

TEST_F(EditViewExTest, APasswordIsDrawnAsBullets)
{
    uiEditViewEx* framed = AddFramed(20, 30, 200, 40);
    framed->editView->password = true;
    framed->SetText("s3cret");
    const auto texts = Texts(Draw());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, std::wstring(6, kPasswordBullet));
}

TEST_F(EditViewExTest, TheEditViewDrawsNothingWhileTheFieldStandsOverIt)
{
    uiEditViewEx* framed = AddFramed(20, 30, 200, 40);
    framed->SetText("abc");
    framed->editView->PlaceEditWindow();
    EXPECT_TRUE(Texts(Draw()).empty());
    window.ReleaseFocus();
    EXPECT_EQ(Texts(Draw()).size(), 1u);
}

}  // namespace
}  // namespace Velkor
