// Text on the canvas: placement and alignment, wrapping and the one-line ellipsis, measuring, the cached text
// formats and Chinese texts. Glyph pixels are antialiased, so placements are checked on ink boxes within a pixel.
#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "render/Canvas.h"
#include "render/CanvasRecorder.h"
#include "render/GraphicsFactories.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::DrawingSurface;
using TestSupport::kOpaqueBlack;

TEST(CanvasTextTest, ProjectFontsAreLoaded)
{
    EXPECT_TRUE(ProjectFontsLoaded());
}

TEST(CanvasTextTest, MeasuringOnAnUnboundCanvasGivesZeros)
{
    Canvas canvas;
    EXPECT_EQ(canvas.MeasureText(5, 5, L"Helmward"), (RectF{}));
    EXPECT_EQ(canvas.MeasureTextInRect(5, 5, 100, 20, L"Helmward", true), (RectF{}));
    EXPECT_EQ(canvas.MeasureTextInRect(5, 5, 100, 20, L"Helmward", false), (RectF{}));
    EXPECT_FALSE(canvas.EnsureTextFormat());
    EXPECT_FALSE(canvas.EnsureRectTextFormat());
    canvas.DrawText(0, 0, L"x");
}

TEST(CanvasTextTest, DrawTextPutsTheTopOfTheLineBoxAtThePoint)
{
    DrawingSurface s(200, 60);
    s.canvas.SetFont(L"", 20, false, false);
    s.canvas.SetTextColor(kOpaqueBlack);
    const RectF box = s.canvas.MeasureText(30, 10, L"Hg");
    EXPECT_FLOAT_EQ(box.left, 30);
    EXPECT_FLOAT_EQ(box.top, 10);
    EXPECT_GT(box.Height(), 20);
    EXPECT_LT(box.Height(), 30);
    s.canvas.DrawText(30, 10, L"Hg");
    const RectI ink = s.Ink();
    EXPECT_GE(ink.left, 30);
    EXPECT_LE(ink.left, 33);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.bottom, static_cast<int>(box.bottom) + 1);
    EXPECT_LE(ink.right, static_cast<int>(box.right) + 1);
}

TEST(CanvasTextTest, CentredTextInkIsCentredWithinAPixel)
{
    DrawingSurface s(240, 80);
    s.canvas.SetFont(L"Arial Narrow", 24, false, false);
    s.canvas.SetTextColor(kOpaqueBlack);
    s.canvas.SetTextAlign(kAlignCentre, kAlignMiddle);
    s.canvas.DrawTextInRect(20, 10, 200, 60, L"HOHOH");
    const RectI ink = s.Ink();
    ASSERT_GT(ink.right, ink.left);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 120.0, 1.0);
    // Capitals without descenders sit above the line box's centre; the box itself is centred.
    const RectF box = s.canvas.MeasureTextInRect(20, 10, 200, 60, L"HOHOH", true);
    EXPECT_NEAR((box.left + box.right) / 2.0, 120.0, 1.0);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 40.0, 1.0);
    const RectF wide = s.canvas.MeasureTextInRect(20, 10, 200, 60, L"HOHOH", false);
    EXPECT_EQ(wide.left, 20);
    EXPECT_EQ(wide.right, 220);
    EXPECT_EQ(wide.top, box.top);
}

TEST(CanvasTextTest, AlignmentCodesPlaceTextInTheRectangle)
{
    struct Case {
        int horizontal;
        int vertical;
        const char* where;
    };
    const Case cases[] = {{kAlignLeft, kAlignTop, "left top"},      {kAlignLeading, kAlignNear, "left top"},
                          {kAlignCentre, kAlignMiddle, "centre"},   {kAlignTrailing, kAlignFar, "right bottom"},
                          {kAlignTrailing, kAlignTop, "right top"}, {kAlignLeading, kAlignFar, "left bottom"}};
    for (const Case& c : cases) {
        DrawingSurface s(200, 100);
        s.canvas.SetFont(L"", 16, false, false);
        s.canvas.SetTextAlign(c.horizontal, c.vertical);
        const RectF box = s.canvas.MeasureTextInRect(0, 0, 200, 100, L"W", true);
        const std::string where = c.where;
        if (where.find("left") != std::string::npos) {
            EXPECT_NEAR(box.left, 0, 0.5) << where;
        } else if (where.find("right") != std::string::npos) {
            EXPECT_NEAR(box.right, 200, 0.5) << where;
        } else {
            EXPECT_NEAR((box.left + box.right) / 2, 100, 0.5) << where;
        }
        if (where.find("top") != std::string::npos) {
            EXPECT_NEAR(box.top, 0, 0.5) << where;
        } else if (where.find("bottom") != std::string::npos) {
            EXPECT_NEAR(box.bottom, 100, 0.5) << where;
        } else {
            EXPECT_NEAR((box.top + box.bottom) / 2, 50, 0.5) << where;
        }
    }
}

TEST(CanvasTextTest, TrailingWhiteSpaceIsNotMeasured)
{
    DrawingSurface s(200, 40);
    s.canvas.SetFont(L"", 16, false, false);
    const RectF plain = s.canvas.MeasureText(0, 0, L"距离");
    const RectF blank = s.canvas.MeasureText(0, 0, L"距离 ");
    EXPECT_GT(plain.Width(), 20);
    EXPECT_EQ(blank, plain);
    EXPECT_GT(s.canvas.MeasureText(0, 0, L"a b").Width(), s.canvas.MeasureText(0, 0, L"ab").Width());
    EXPECT_EQ(s.canvas.MeasureText(0, 0, L"   ").Width(), 0);

    // Centred in a rectangle, a text with a trailing blank lands where the text without it does.
    s.canvas.SetTextAlign(kAlignCentre, kAlignTop);
    EXPECT_EQ(s.canvas.MeasureTextInRect(0, 0, 200, 40, L"方位角 ", true),
              s.canvas.MeasureTextInRect(0, 0, 200, 40, L"方位角", true));
}

TEST(CanvasTextTest, WrapModeGivesSeveralLines)
{
    DrawingSurface s(120, 200);
    s.canvas.SetFont(L"", 14, false, false);
    s.canvas.SetEllipsis(false);
    const std::wstring text = L"The pilot boards the vessel at the outer anchorage";
    const float lineHeight = s.canvas.MeasureText(0, 0, text).Height();
    const RectF box = s.canvas.MeasureTextInRect(0, 0, 100, 0, text, true);
    EXPECT_GE(box.Height(), 3 * lineHeight - 0.5f);
    EXPECT_LE(box.Width(), 100);
    s.canvas.DrawTextInRect(0, 0, 100, 200, text);
    const RectI ink = s.Ink();
    EXPECT_LE(ink.right, 101);
    EXPECT_GT(ink.bottom, static_cast<int>(2 * lineHeight));

    // A word longer than the line is broken too, and Chinese text breaks between characters.
    EXPECT_GE(s.canvas.MeasureTextInRect(0, 0, 40, 0, L"Supercalifragilistic", true).Height(), 2 * lineHeight);
    EXPECT_GE(s.canvas.MeasureTextInRect(0, 0, 40, 0, L"船舶交通管理系统", true).Height(), 2 * lineHeight);
}

// A word longer than the line is broken with a hyphen at the break by default; with break hyphens off nothing is
// added, the lines joined give the text back. Each setting has its own kept layout, and Restore brings the saved one
// back.
TEST(CanvasTextTest, BreakHyphensOffBreakAWordWithoutAddingACharacter)
{
    DrawingSurface s(200, 200);
    s.canvas.SetFont(L"", 14, false, false);
    s.canvas.SetEllipsis(false);
    const std::wstring text = L"/media/CHARTDISKEASTCOASTCHARTDISKEASTCOAST/x";
    const auto joined = [](const std::vector<std::wstring>& lines) {
        std::wstring all;
        for (const std::wstring& line : lines) {
            all += line;
        }
        return all;
    };
    EXPECT_TRUE(s.canvas.State().breakHyphens);
    const std::vector<std::wstring> hyphenated = s.canvas.TextLinesInRect(100, text);
    ASSERT_GE(hyphenated.size(), 3u);
    EXPECT_EQ(hyphenated.front(), L"/media/");
    EXPECT_EQ(hyphenated[1].back(), L'-');
    EXPECT_NE(joined(hyphenated), text);

    s.canvas.Save();
    s.canvas.SetBreakHyphens(false);
    const std::vector<std::wstring> whole = s.canvas.TextLinesInRect(100, text);
    ASSERT_GE(whole.size(), 3u);
    EXPECT_EQ(joined(whole), text);
    EXPECT_EQ(whole.front(), L"/media/");
    EXPECT_NE(whole[1].back(), L'-');
    s.canvas.Restore();
    EXPECT_TRUE(s.canvas.State().breakHyphens);
    EXPECT_EQ(s.canvas.TextLinesInRect(100, text), hyphenated);

    // Without a target there are no lines.
    Canvas unbound;
    EXPECT_TRUE(unbound.TextLinesInRect(100, text).empty());

    // A recording says how a text in a rectangle was broken.
    RecordingCanvas rc(200, 200);
    rc.Canvas().SetBreakHyphens(false);
    rc.Canvas().DrawTextInRect(0, 0, 100, 200, L"x");
    rc.Canvas().SetBreakHyphens(true);
    rc.Canvas().DrawTextInRect(0, 0, 100, 200, L"x");
    ASSERT_EQ(rc.Log().Records().size(), 2u);
    EXPECT_FALSE(rc.Log().Records()[0].breakHyphens);
    EXPECT_TRUE(rc.Log().Records()[1].breakHyphens);
    const std::string noHyphens = " wrap no-hyphens";
    const std::string first = rc.Log().Lines()[0];
    EXPECT_EQ(first.substr(first.size() - std::min(first.size(), noHyphens.size())), noHyphens) << first;
    EXPECT_EQ(rc.Log().Lines()[1].find("no-hyphens"), std::string::npos);
}

TEST(CanvasTextTest, EllipsisLineEndsInTheEllipsisSignAndFits)
{
    const std::wstring text = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const float width = 100;
    DrawingSurface trimmed(200, 40);
    trimmed.canvas.SetFont(L"", 16, false, false);
    trimmed.canvas.SetEllipsis(true);
    const RectF box = trimmed.canvas.MeasureTextInRect(0, 0, width, 40, text, true);
    EXPECT_LE(box.right, width);
    EXPECT_LT(box.Height(), 25);  // one line
    trimmed.canvas.DrawTextInRect(0, 0, width, 40, text);
    const RectI ink = trimmed.Ink();
    EXPECT_LE(ink.right, static_cast<int>(width));

    // The drawn line is some beginning of the text followed by "…": find it among all candidates, pixel for pixel.
    trimmed.canvas.EndDraw();
    int match = -1;
    for (size_t n = 1; n < text.size() && match < 0; ++n) {
        DrawingSurface candidate(200, 40);
        candidate.canvas.SetFont(L"", 16, false, false);
        candidate.canvas.DrawText(0, 0, text.substr(0, n) + L"…");
        candidate.canvas.EndDraw();
        ImagePixelLock a;
        ImagePixelLock b;
        ASSERT_TRUE(a.Lock(trimmed.image));
        ASSERT_TRUE(b.Lock(candidate.image));
        if (std::equal(a.Data(), a.Data() + a.BufferSize(), b.Data())) {
            match = static_cast<int>(n);
        }
    }
    EXPECT_GT(match, 3);
    EXPECT_GE(box.Width(),
              trimmed.canvas.MeasureText(0, 0, text.substr(0, static_cast<size_t>(match)) + L"…").Width() - 0.01f);
}

TEST(CanvasTextTest, SwitchingEllipsisOnAndOffReshapesTheSameFormat)
{
    DrawingSurface s(200, 200);
    s.canvas.SetFont(L"", 14, false, false);
    const std::wstring text = L"one two three four five six seven";
    const float wrapped = s.canvas.MeasureTextInRect(0, 0, 60, 0, text, true).Height();
    s.canvas.SetEllipsis(true);
    const float oneLine = s.canvas.MeasureTextInRect(0, 0, 60, 0, text, true).Height();
    s.canvas.SetEllipsis(false);
    EXPECT_EQ(s.canvas.MeasureTextInRect(0, 0, 60, 0, text, true).Height(), wrapped);
    EXPECT_GT(wrapped, 2 * oneLine);
    EXPECT_EQ(s.canvas.CacheStats().rectFormats, 1);
}

TEST(CanvasTextTest, AlignmentChangeKeepsTheFormatAndFontChangeRebuildsIt)
{
    DrawingSurface s(200, 40);
    s.canvas.SetFont(L"Consolas", 16, false, false);
    s.canvas.SetTextAlign(kAlignLeft, kAlignTop);
    s.canvas.DrawTextInRect(0, 0, 200, 40, L"Tide");
    const RectI left = s.Ink();
    EXPECT_EQ(s.canvas.CacheStats().rectFormats, 1);

    s.canvas.Clear(TestSupport::kTransparent);
    s.canvas.SetTextAlign(kAlignTrailing, kAlignTop);
    s.canvas.DrawTextInRect(0, 0, 200, 40, L"Tide");
    const RectI right = s.Ink();
    EXPECT_EQ(s.canvas.CacheStats().rectFormats, 1);  // the alignment took effect on the cached format
    EXPECT_LT(left.right, 100);
    EXPECT_GT(right.left, 100);
    EXPECT_GE(right.right, 198);

    s.canvas.SetFont(L"", 16, false, false);  // the empty family is "Consolas": nothing changes
    s.canvas.DrawTextInRect(0, 0, 200, 40, L"Tide");
    EXPECT_EQ(s.canvas.CacheStats().rectFormats, 1);

    s.canvas.SetFont(L"", 16, false, true);  // bold
    s.canvas.DrawTextInRect(0, 0, 200, 40, L"Tide");
    EXPECT_EQ(s.canvas.CacheStats().rectFormats, 2);
    s.canvas.SetFont(L"Arial Narrow", 16, false, true);
    s.canvas.DrawText(0, 0, L"Tide");
    s.canvas.DrawTextInRect(0, 0, 200, 40, L"Tide");
    EXPECT_EQ(s.canvas.CacheStats().rectFormats, 3);
    EXPECT_EQ(s.canvas.CacheStats().lineFormats, 1);
}

// Line layouts are kept between draws by text and font: the same text in another size, weight or style is laid out
// in that font, and a text drawn again (on another canvas) looks the same.
TEST(CanvasTextTest, KeptLineLayoutsFollowTheTextAndTheFont)
{
    struct Font {
        float size;
        bool italic;
        bool bold;
    };
    const Font fonts[] = {{16, false, false}, {24, false, false}, {16, false, true}, {16, true, false}};
    DrawingSurface s(300, 60);
    std::vector<RectF> first;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(fonts); ++i) {
            s.canvas.SetFont(L"Consolas", fonts[i].size, fonts[i].italic, fonts[i].bold);
            const RectF box = s.canvas.MeasureText(0, 0, L"Harbour 12");
            if (round == 0) {
                first.push_back(box);
            } else {
                EXPECT_EQ(box.Width(), first[i].Width()) << i;
                EXPECT_EQ(box.Height(), first[i].Height()) << i;
            }
        }
    }
    EXPECT_GT(first[1].Height(), first[0].Height());
    EXPECT_GT(first[1].Width(), first[0].Width());
    // Another text in the same font is not the kept one.
    s.canvas.SetFont(L"Consolas", 16, false, false);
    EXPECT_LT(s.canvas.MeasureText(0, 0, L"Harbour").Width(), first[0].Width());

    DrawingSurface a(300, 60);
    DrawingSurface b(300, 60);
    for (DrawingSurface* target : {&a, &b}) {
        target->canvas.SetFont(L"Consolas", 20, false, false);
        target->canvas.SetTextColor(kOpaqueBlack);
        target->canvas.DrawText(4, 4, L"Harbour 12");
    }
    a.canvas.EndDraw();
    b.canvas.EndDraw();
    int inked = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 300; ++x) {
            const TestSupport::Pixel pa = TestSupport::ReadPixel(a.image, x, y);
            EXPECT_EQ(pa, TestSupport::ReadPixel(b.image, x, y));
            inked += pa.a != 0 ? 1 : 0;
        }
    }
    a.canvas.BeginDraw();
    b.canvas.BeginDraw();
    EXPECT_GT(inked, 50);
}

// Texts drawn once and never again (a clock's seconds, a reading that changes) do not pile up: a layout not drawn or
// measured for a minute goes, so a thread that keeps drawing new texts holds those of the last minute only, while a
// text drawn every second keeps its layout throughout.
TEST(CanvasTextTest, LayoutsUnusedForAMinuteAreDropped)
{
    FakeClock clock;
    // More than a minute past every layout this thread kept before the test.
    clock.AdvanceMilliseconds(CurrentClock().TickMilliseconds() + 3600 * 1000);
    ScopedClock scopedClock(clock);
    DrawingSurface s(240, 40);
    s.canvas.SetFont(L"", 14, false, false);
    s.canvas.SetTextColor(kOpaqueBlack);
    const int before = s.canvas.CacheStats().textLayouts;
    constexpr int kSeconds = 600;
    size_t largest = 0;
    for (int second = 0; second < kSeconds; ++second) {
        s.canvas.DrawText(4, 4, L"Harbour pilot station");
        s.canvas.MeasureText(4, 20, L"UTC 08:" + std::to_wstring(100 + second));
        largest = std::max(largest, KeptTextLayouts());
        clock.AdvanceMilliseconds(1000);
    }
    // The steady text was laid out once, each reading once.
    EXPECT_EQ(s.canvas.CacheStats().textLayouts - before, kSeconds + 1);
    // At most the steady text and the readings of the last minute.
    EXPECT_LE(largest, 62u);
    EXPECT_GE(KeptTextLayouts(), 61u);
}

// Texts in a rectangle keep their layouts too, by text, font, width, horizontal alignment and ellipsis: drawn or
// measured again in the same shape they are not laid out again, and any other shape gets a layout of its own.
TEST(CanvasTextTest, KeptRectangleLayoutsFollowTheWidthTheAlignmentAndTheEllipsis)
{
    // A text no other test lays out, nor an earlier run of this one (a repeated run is on the same thread, whose
    // layouts are kept for the life of the process): the layouts kept by earlier tests do not count here.
    static int runs = 0;
    const std::wstring text = L"Keep clear of the dredged channel west of buoy " + std::to_wstring(++runs);
    DrawingSurface s(240, 200);
    s.canvas.SetFont(L"", 14, false, false);
    s.canvas.SetEllipsis(false);
    s.canvas.SetTextAlign(kAlignLeft, kAlignTop);
    const float widths[] = {60, 110, 230};
    std::vector<RectF> first;
    for (int round = 0; round < 2; ++round) {
        const int before = s.canvas.CacheStats().textLayouts;
        for (size_t i = 0; i < std::size(widths); ++i) {
            const RectF box = s.canvas.MeasureTextInRect(0, 0, widths[i], 200, text, true);
            if (round == 0) {
                first.push_back(box);
            } else {
                EXPECT_EQ(box, first[i]) << widths[i];
            }
        }
        // Laid out once per width in the first round, never in the second.
        EXPECT_EQ(s.canvas.CacheStats().textLayouts - before, round == 0 ? 3 : 0);
    }
    EXPECT_GT(first[0].Height(), first[1].Height());
    EXPECT_GT(first[1].Height(), first[2].Height());
    EXPECT_LE(first[0].Width(), 60.0f);

    // Drawn in a measured shape: the kept layout is drawn.
    int made = s.canvas.CacheStats().textLayouts;
    s.canvas.DrawTextInRect(0, 0, 110, 200, text);
    EXPECT_EQ(s.canvas.CacheStats().textLayouts, made);
    const RectI ink = s.Ink();
    EXPECT_LE(ink.right, 111);
    EXPECT_GE(ink.bottom, static_cast<int>(first[1].Height() * 0.6f));

    // Another alignment and the ellipsis are shapes of their own.
    s.canvas.SetTextAlign(kAlignTrailing, kAlignTop);
    const RectF trailing = s.canvas.MeasureTextInRect(0, 0, 230, 200, text, true);
    EXPECT_GT(trailing.left, first[2].left);
    EXPECT_EQ(s.canvas.CacheStats().textLayouts, made + 1);
    s.canvas.SetTextAlign(kAlignLeft, kAlignTop);
    s.canvas.SetEllipsis(true);
    const RectF oneLine = s.canvas.MeasureTextInRect(0, 0, 110, 200, text, true);
    EXPECT_LT(oneLine.Height(), first[1].Height() / 2);
    EXPECT_EQ(s.canvas.CacheStats().textLayouts, made + 2);
    s.canvas.SetEllipsis(false);
    EXPECT_EQ(s.canvas.MeasureTextInRect(0, 0, 110, 200, text, true), first[1]);
    EXPECT_EQ(s.canvas.CacheStats().textLayouts, made + 2);

    // A text drawn again between others draws the same pixels.
    DrawingSurface a(240, 200);
    DrawingSurface b(240, 200);
    for (DrawingSurface* target : {&a, &b}) {
        target->canvas.SetFont(L"", 14, false, false);
        target->canvas.SetEllipsis(false);
        target->canvas.SetTextColor(kOpaqueBlack);
        target->canvas.MeasureTextInRect(0, 0, 80, 200, L"Another text between the draws", true);
        target->canvas.DrawTextInRect(4, 4, 110, 190, text);
        target->canvas.EndDraw();
    }
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 240; ++x) {
            const TestSupport::Pixel pa = TestSupport::ReadPixel(a.image, x, y);
            differing += pa == TestSupport::ReadPixel(b.image, x, y) ? 0 : 1;
            inked += pa.a != 0 ? 1 : 0;
        }
    }
    a.canvas.BeginDraw();
    b.canvas.BeginDraw();
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 100);
}

// A kept layout is measured once: measuring or drawing its text again takes the box kept with it.
TEST(CanvasTextTest, KeptLayoutsAreMeasuredOnce)
{
    // Texts of this run alone (see above): earlier layouts of the thread do not count here.
    static int runs = 0;
    const std::wstring name = L"PACIFIC PEARL " + std::to_wstring(++runs);
    const std::wstring notice = L"Anchoring prohibited within the fairway " + std::to_wstring(runs);
    DrawingSurface s(240, 120);
    s.canvas.SetFont(L"", 13, false, false);
    const int before = s.canvas.CacheStats().textBoxes;
    const RectF first = s.canvas.MeasureText(0, 0, name);
    EXPECT_EQ(s.canvas.CacheStats().textBoxes, before + 1);
    EXPECT_GT(first.Width(), 40.0f);
    for (const float x : {3.0f, 17.5f, -40.25f}) {
        EXPECT_EQ(s.canvas.MeasureText(x, 2 * x, name),
                  (RectF{first.left + x, first.top + 2 * x, first.right + x, first.bottom + 2 * x}))
            << x;
    }
    EXPECT_EQ(s.canvas.CacheStats().textBoxes, before + 1);
    // Each shape of a text in a rectangle is measured once too, and drawing it takes the box kept.
    const RectF narrow = s.canvas.MeasureTextInRect(0, 0, 90, 120, notice, true);
    const RectF wide = s.canvas.MeasureTextInRect(0, 0, 230, 120, notice, true);
    EXPECT_GT(narrow.Height(), wide.Height());
    EXPECT_EQ(s.canvas.CacheStats().textBoxes, before + 3);
    s.canvas.SetTextAlign(kAlignLeft, kAlignFar);
    s.canvas.DrawTextInRect(0, 0, 90, 120, notice);
    EXPECT_EQ(s.canvas.MeasureTextInRect(0, 0, 230, 120, notice, true).Height(), wide.Height());
    EXPECT_EQ(s.canvas.CacheStats().textBoxes, before + 3);
    // Drawn at the far edge by the kept box: the ink ends near the rectangle's bottom.
    EXPECT_GT(s.Ink().bottom, 110);
}

TEST(CanvasTextTest, RestoreBringsBackFontAndAlignment)
{
    DrawingSurface s(200, 40);
    s.canvas.SetFont(L"", 12, false, false);
    s.canvas.SetTextAlign(kAlignCentre, kAlignMiddle);
    s.canvas.Save();
    s.canvas.SetFont(L"Arial Narrow", 30, true, true);
    s.canvas.SetTextAlign(kAlignLeft, kAlignTop);
    s.canvas.SetEllipsis(true);
    s.canvas.Restore();
    EXPECT_EQ(s.canvas.State().fontSize, 12);
    EXPECT_TRUE(s.canvas.State().fontFamily.empty());
    EXPECT_EQ(s.canvas.State().horizontalAlign, kAlignCentre);
    EXPECT_EQ(s.canvas.State().verticalAlign, kAlignMiddle);
    EXPECT_FALSE(s.canvas.State().ellipsis);
}

TEST(CanvasTextTest, ChineseTextDrawsInk)
{
    DrawingSurface s(200, 60);
    s.canvas.SetFont(L"", 24, false, false);
    s.canvas.SetTextColor(kOpaqueBlack);
    s.canvas.DrawText(10, 10, L"航行警告");
    const RectI ink = s.Ink();
    EXPECT_GT(ink.right - ink.left, 70);  // four ideographs of about 24 pixels each
    EXPECT_GT(ink.bottom - ink.top, 15);

    // "一" is one flat stroke: a real glyph, not the box drawn for a missing one.
    DrawingSurface one(60, 60);
    one.canvas.SetFont(L"Arial Narrow", 32, false, false);
    one.canvas.DrawText(10, 10, L"一");
    const RectI stroke = one.Ink();
    EXPECT_GT(stroke.right - stroke.left, 20);
    EXPECT_LT(stroke.bottom - stroke.top, 8);
}

TEST(CanvasTextTest, TextColourAndSizeAreUsed)
{
    DrawingSurface s(100, 60);
    s.canvas.SetFont(L"", 40, false, false);
    s.canvas.SetTextColor(Color{0, 0, 255, 255});
    s.canvas.DrawText(5, 5, L"█");
    const RectI ink = s.Ink();
    ASSERT_GT(ink.right, ink.left);
    const auto centre = s.At((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
    EXPECT_EQ(centre, TestSupport::kBlue);

    s.canvas.SetFont(L"", 0, false, false);  // no format can be made: nothing is drawn or measured
    EXPECT_EQ(s.canvas.MeasureText(0, 0, L"x"), (RectF{}));
}

TEST(CanvasTextTest, CanvasesOnOtherThreadsDrawText)
{
    RectI inkOnThread;
    std::thread worker([&] {
        DrawingSurface s(100, 40);
        s.canvas.SetFont(L"", 16, false, false);
        s.canvas.DrawText(0, 0, L"Render 渲染");
        inkOnThread = s.Ink();
    });
    worker.join();
    EXPECT_GT(inkOnThread.right - inkOnThread.left, 40);
}

}  // namespace
}  // namespace Velkor
