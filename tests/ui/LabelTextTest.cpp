// The labelled row: its children and their frames, the caption alignment, a row without a unit, and the value of an
// editable row set from outside and reported back.
#include "ui/LabelText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "base/PixelSize.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiEditView.h"

namespace Velkor {
namespace {

using namespace TestSupport;

// A row 300 × 50 px at (50, 20) with id 40: its children take the ids 41, 42 and 43.
LabelText* AddRow(RootFixture& f, int readOnly, const std::wstring& unit)
{
    auto* row = new LabelText(readOnly);
    row->SetX(At(50))->SetWidth(Fixed(300))->SetY(At(20))->SetHeight(Fixed(50));
    row->id = 40;
    row->captionText = L"航速";
    row->valueText = L"12.5";
    row->unitText = unit;
    EXPECT_TRUE(f.root.AddToRoot(row));
    row->BuildChildren();
    EXPECT_EQ(f.root.Layout(), 0);
    return row;
}

TEST(LabelTextTest, ChildrenTakeTheirIdsAndFrames)
{
    RootFixture f;
    LabelText* row = AddRow(f, 1, L"kn");
    EXPECT_EQ(row->childIdBase, 41);
    ASSERT_EQ(row->children.size(), 3u);
    const uiView* caption = f.root.FindView(41);
    const uiView* value = f.root.FindView(42);
    const uiView* unit = f.root.FindView(43);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(caption->frame, (RectF{60, 20, 170, 70}));  // 2 mm in, to 40 % of the width
    EXPECT_EQ(value->frame, (RectF{175, 30, 290, 60}));   // 1 mm right of the caption to 80 %, 6 mm centred
    EXPECT_EQ(unit->frame, (RectF{295, 30, 350, 60}));    // 1 mm right of 80 % to the right edge
    EXPECT_EQ(dynamic_cast<const uiEditView*>(value), nullptr);
}

TEST(LabelTextTest, WithoutAUnitTextThereIsNoUnitView)
{
    RootFixture f;
    LabelText* row = AddRow(f, 1, L"");
    EXPECT_EQ(row->children.size(), 2u);
    EXPECT_EQ(f.root.FindView(43), nullptr);
}

TEST(LabelTextTest, CaptionAlignmentPlacesTheCaptionAndOtherValuesHideIt)
{
    SetDisplayModePalette(0);
    RootFixture f;
    LabelText* row = AddRow(f, 1, L"kn");
    uiView* caption = f.root.FindView(41);
    RecordingCanvas measure(10, 10);
    measure.Canvas().SetFont(L"Consolas", 25, false, false);
    const RectF box = measure.Canvas().MeasureText(0, 0, row->captionText);
    const float left[] = {60, 60 + (110 - box.Width()) / 2, 170 - box.Width()};
    for (int alignment = 0; alignment < 3; ++alignment) {
        row->captionAlignment = alignment;
        ViewDrawing drawing(caption);
        const auto texts = drawing.Of(CanvasOp::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NEAR(texts[0].coords[0] + box.left, left[alignment], 1e-3) << alignment;
        EXPECT_EQ(texts[0].color, ModeColorLabel());
    }
    row->captionAlignment = 3;
    ViewDrawing none(caption);
    EXPECT_TRUE(none.All().empty());

    // The read-only value: 4.32 mm in the main text colour.
    ViewDrawing value(f.root.FindView(42));
    const auto texts = value.Of(CanvasOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"12.5");
    EXPECT_FLOAT_EQ(texts[0].fontSize, 4.32f / PixelSizeMm());
    EXPECT_EQ(texts[0].color, ModeColorText());
}

TEST(LabelTextTest, AnEditableRowTakesAndReportsItsValue)
{
    RootFixture f;
    LabelText* row = AddRow(f, 0, L"");
    std::vector<std::wstring> reported;
    row->OnTextChanged = [&](std::wstring text) { reported.push_back(text); };
    uiEditView* edit = row->ValueEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->id, 42);
    EXPECT_EQ(edit->text, L"12.5");
    EXPECT_EQ(edit->maxLength, 20);
    EXPECT_FLOAT_EQ(edit->fontSize, 3.5f);
    EXPECT_EQ(edit->backgroundColor, (Color{80, 80, 80, 255}));
    EXPECT_EQ(edit->textColor, (Color{255, 255, 255, 232}));
    row->SetValueText(L"8");
    EXPECT_EQ(edit->text, L"8");
    EXPECT_EQ(reported, std::vector<std::wstring>{L"8"});

    // Not being edited: outlined, the text 1 mm in; an empty field shows the placeholder in grey.
    ViewDrawing drawing(edit);
    ASSERT_EQ(drawing.Of(CanvasOp::Rect).size(), 1u);
    EXPECT_EQ(drawing.Of(CanvasOp::Rect)[0].mode, PaintMode::Stroke);
    row->placeholder = L"请输入";
    row->SetValueText(L"");
    ViewDrawing empty(edit);
    const auto texts = empty.Of(CanvasOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"请输入");
    EXPECT_EQ(texts[0].color, (Color{128, 128, 128, 200}));

    // A read-only row ignores SetValueText; a row whose field is gone too.
    RootFixture g;
    LabelText* fixed = AddRow(g, 1, L"");
    fixed->SetValueText(L"99");
    EXPECT_EQ(fixed->valueText, L"12.5");
    EXPECT_EQ(fixed->ValueEdit(), nullptr);
    ASSERT_TRUE(f.root.RemoveView(42, true));
    row->SetValueText(L"7");
    EXPECT_EQ(reported.size(), 2u);
}

}  // namespace
}  // namespace Velkor
