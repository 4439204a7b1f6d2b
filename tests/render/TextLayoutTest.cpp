// The text layout for editing: caret stops against the canvas's own measure, lines at breaks and at the wrap width,
// hit tests, and text the fonts cannot show.
#include "render/TextLayout.h"

#include <string>

#include <gtest/gtest.h>

#include "render/Canvas.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::DrawingSurface;

TEST(TextLayoutTest, CaretStopsGrowAlongALineAndEndAtTheCanvasWidth)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* family;
    };
    // Consolas has no Chinese glyphs, so the second text's widths match the canvas only if layout
    // and canvas fall back to the same substitute font.
    const Case cases[] = {
        {L"Helmward 12.5", L"Consolas"},
        {L"航道 中文 ABC", L"Consolas"},
        {L"Pilot", L"Arial Narrow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(std::wstring(c.text).size()));
        TextLayout layout;
        // A wrap width of 0 means no wrapping, hence the single line expected below.
        ASSERT_TRUE(layout.Layout(c.text, c.family, 20, 0));
        const std::wstring text = c.text;
        ASSERT_EQ(layout.Length(), text.size());
        ASSERT_EQ(layout.Lines().size(), 1u);
        EXPECT_FLOAT_EQ(layout.CaretX(0), 0);
        for (size_t i = 1; i <= text.size(); ++i) {
            EXPECT_GT(layout.CaretX(i), layout.CaretX(i - 1)) << i;
        }
        DrawingSurface s(400, 60);
        s.canvas.SetFont(c.family, 20, false, false);
        const RectF box = s.canvas.MeasureText(0, 0, text);
        EXPECT_NEAR(layout.CaretX(text.size()), box.Width(), 0.01f);
        EXPECT_NEAR(layout.Lines()[0].height, box.Height(), 0.01f);
        EXPECT_NEAR(layout.Width(), box.Width(), 0.01f);
    }
}

TEST(TextLayoutTest, TrailingSpacesTakeRoom)
{
    TextLayout layout;
    ASSERT_TRUE(layout.Layout(L"ab  ", L"", 20, 0));
    // A measure that trims trailing blanks would leave these stops at the end of the letters, and
    // the caret would stand still while spaces are typed.
    EXPECT_GT(layout.CaretX(4), layout.CaretX(3));
    EXPECT_GT(layout.CaretX(3), layout.CaretX(2));
}

TEST(TextLayoutTest, LineBreaksStartNewLines)
{
    TextLayout layout;
    ASSERT_TRUE(layout.Layout(L"ab\ncd\r\nef", L"", 20, 0));
    const auto& lines = layout.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // The columns are a line's start, its end before the break, and the start of what follows. The
    // lone line feed at index 2 takes one place, so the second line starts at 3; the pair at 5 and
    // 6 takes two, so its next is 5 + 2 = 7. The last line has no break, so its end and next are
    // both the length, 9.
    const size_t expected[3][3] = {{0, 2, 3}, {3, 5, 7}, {7, 9, 9}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].start, expected[i][0]) << i;
        EXPECT_EQ(lines[i].end, expected[i][1]) << i;
        EXPECT_EQ(lines[i].next, expected[i][2]) << i;
    }
    EXPECT_FLOAT_EQ(lines[0].top, 0);
    EXPECT_FLOAT_EQ(lines[1].top, lines[0].height);
    EXPECT_NEAR(layout.Height(), lines[0].height * 3, 0.01f);
    // The caret before a break stands at its line's end; the caret after it at the next line's start.
    EXPECT_EQ(layout.LineOf(2), 0u);
    EXPECT_EQ(layout.LineOf(3), 1u);
    // Index 6 lies between the carriage return and the line feed: still the second line, and at
    // the same x as 5 because the break has no width.
    EXPECT_EQ(layout.LineOf(6), 1u);
    EXPECT_EQ(layout.LineOf(7), 2u);
    EXPECT_FLOAT_EQ(layout.CaretX(6), layout.CaretX(5));
    EXPECT_FLOAT_EQ(layout.CaretX(7), 0);
}

TEST(TextLayoutTest, WordsWrapAtTheWidthAndLongWordsBreak)
{
    TextLayout one;
    ASSERT_TRUE(one.Layout(L"wwww", L"", 20, 0));
    const float word = one.Width();

    TextLayout layout;
    // One and a half words leave room for one word but not for two. The space stays with the line
    // before it, which puts the later starts at 5 and 10.
    ASSERT_TRUE(layout.Layout(L"wwww wwww wwww", L"", 20, word * 1.5f));
    const auto& lines = layout.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].start, 0u);
    EXPECT_EQ(lines[1].start, 5u);
    EXPECT_EQ(lines[2].start, 10u);
    for (const TextLayoutLine& line : lines) {
        EXPECT_LE(line.width, word * 1.5f + 0.01f);
    }
    // At the joint of two wrapped lines the caret is at the later line's start.
    EXPECT_EQ(layout.LineOf(5), 1u);
    EXPECT_FLOAT_EQ(layout.CaretX(5), 0);

    TextLayout broken;
    ASSERT_TRUE(broken.Layout(L"wwwwwwwwwwww", L"", 20, word));
    EXPECT_GE(broken.Lines().size(), 3u);
    EXPECT_LE(broken.Width(), word + 0.01f);
}

TEST(TextLayoutTest, HitTestFindsTheNearestStop)
{
    TextLayout layout;
    ASSERT_TRUE(layout.Layout(L"abcd\nefgh", L"", 20, 0));
    const float lineHeight = layout.Lines()[0].height;
    for (size_t i = 0; i <= 4; ++i) {
        // An offset of 0.4 pixels is well under half a letter at this size, so the stop stays the
        // nearest. At i = 4 the point is past the line's end and must give 4, before the break,
        // not 5, the next line's start.
        EXPECT_EQ(layout.HitTest(layout.CaretX(i) + 0.4f, lineHeight / 2), i) << i;
        EXPECT_EQ(layout.HitTest(layout.CaretX(i + 5) - 0.4f, lineHeight * 1.5f), i + 5) << i;
    }
    EXPECT_EQ(layout.HitTest(-50, -50), 0u);
    EXPECT_EQ(layout.HitTest(1000, lineHeight / 2), 4u);
    EXPECT_EQ(layout.HitTest(1000, 1000), 9u);
}

TEST(TextLayoutTest, UnshowableCharactersAndBadSizes)
{
    TextLayout layout;
    const wchar_t odd[] = {L'a', L'\0', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'b'};
    // The length is given because a view built from the pointer alone would end at the null
    // character, after one letter.
    ASSERT_TRUE(layout.Layout(std::wstring_view(odd, 5), L"", 16, 0));
    EXPECT_EQ(layout.Length(), 5u);
    EXPECT_GT(layout.CaretX(5), layout.CaretX(4));
    EXPECT_GT(layout.CaretX(2), layout.CaretX(1));

    ASSERT_TRUE(layout.Layout(L"", L"", 16, 0));
    ASSERT_EQ(layout.Lines().size(), 1u);
    // An empty text still has one line with a height, so a caret can be given a size there.
    EXPECT_GT(layout.Lines()[0].height, 16.0f);
    EXPECT_EQ(layout.HitTest(5, 5), 0u);

    for (float size : {0.0f, -3.0f, 5000.0f}) {
        EXPECT_FALSE(layout.Layout(L"abc", L"", size, 0)) << size;
        // A refused size leaves an empty layout with its one line and nothing of the text passed
        // in; index 3, now past the length, still gives x = 0.
        EXPECT_EQ(layout.Length(), 0u);
        EXPECT_EQ(layout.Lines().size(), 1u);
        EXPECT_FLOAT_EQ(layout.CaretX(3), 0);
    }
}

}  // namespace
}  // namespace Velkor
