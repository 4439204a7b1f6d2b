// The message box shows its whole text: a table of texts of 8, 9 and 12 wrapped lines is drawn as the box's window
// draws it, and the ink of the first and the last line must lie wholly in the box, above its button, as tall as the
// same line drawn alone on an open canvas (the descenders of the last line included); where the screen is too low
// for the whole text, the first line and the reason stay whole and the path is shortened in its middle.
#include "app/MessageBoxView.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/app/MessageBoxRender.h"

namespace Velkor {
namespace {

using TestSupport::InkBand;
using TestSupport::InkBands;
using TestSupport::Pixels;
using TestSupport::RenderMessageBox;

// The dialogs' window draws at 0.2 mm a pixel: its 3.6 mm text is 18 pixels high.
constexpr float kScale = 0.2f;
constexpr float kTextPixels = 18.0f;
constexpr const char* kFirstLine = "应用初始化失败！";
// The reason ends the text; its descenders (g, j, p, q, y) reach lowest.
constexpr const char* kLastLine = "gjpqy: No such file or directory";
// Lines of letters without ascenders or descenders, so that the bands of ink of two lines never touch.
constexpr const char* kMiddleLine = "xvx mmm ooo";

// The line drawn alone, unwrapped, in 18-pixel text far from any edge of an open canvas: its bands of ink.
std::vector<InkBand> LineAloneBands(const std::string& line, int width = 1600)
{
    Image image;
    Canvas canvas;
    EXPECT_TRUE(image.Create(width, 120));
    EXPECT_TRUE(canvas.BeginImage(image));
    canvas.Clear(Color(kDialogBackground));
    canvas.SetFont(L"Consolas", kTextPixels, false, false);
    canvas.SetTextColor(Color(0xFFFFFFFFu));
    canvas.DrawText(10, 40, Utf8ToWide(line));
    canvas.EndDraw();
    canvas.Reset();
    Pixels pixels;
    pixels.width = image.Width();
    pixels.height = image.Height();
    ImagePixelLock lock;
    EXPECT_TRUE(lock.Lock(image));
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const uint8_t* p = lock.PixelAt(x, y);
            pixels.rgb.push_back((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
        }
    }
    return InkBands(pixels, pixels.At(0, 0), 0, 0, pixels.width, pixels.height);
}

struct BoxCase {
    const char* name;
    std::vector<std::string> lines;
    // Wrapped lines the box shows: the text's lines, a long one counted as the rows it wraps into.
    int wrappedLines;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

std::vector<std::string> Lines(int middle, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> lines{kFirstLine};
    for (int i = 0; i < middle; ++i) {
        lines.emplace_back(kMiddleLine);
    }
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.emplace_back(kLastLine);
    return lines;
}

// Forty words of x-height letters: far wider than the box, wrapped into several rows.
std::string LongLine()
{
    std::string line;
    for (int i = 0; i < 40; ++i) {
        line += i == 0 ? "mnou" : " mnou";
    }
    return line;
}

// The rows the long line wraps into at the box's text width (380 pixels), drawn alone wrapped on an open canvas.
int LongLineRows()
{
    Image image;
    Canvas canvas;
    EXPECT_TRUE(image.Create(380, 600));
    EXPECT_TRUE(canvas.BeginImage(image));
    canvas.Clear(Color(kDialogBackground));
    canvas.SetFont(L"Consolas", kTextPixels, false, false);
    canvas.SetTextColor(Color(0xFFFFFFFFu));
    canvas.SetTextAlign(1, 0);
    canvas.SetEllipsis(false);
    canvas.DrawTextInRect(0, 10, 380, 580, Utf8ToWide(LongLine()));
    canvas.EndDraw();
    canvas.Reset();
    Pixels pixels;
    pixels.width = 380;
    pixels.height = 600;
    ImagePixelLock lock;
    EXPECT_TRUE(lock.Lock(image));
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 380; ++x) {
            const uint8_t* p = lock.PixelAt(x, y);
            pixels.rgb.push_back((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
        }
    }
    return static_cast<int>(InkBands(pixels, pixels.At(0, 0), 0, 0, 380, 600).size());
}

// The first and the last line of the box's text are drawn whole: the text's bands of ink are its wrapped lines, the
// first and the last as tall as drawn alone, all inside the box above its button.
void ExpectWholeFirstAndLastLines(const MessageBoxLayout& layout, const std::string& first, const std::string& last,
                                  int wrappedLines)
{
    const Pixels box = RenderMessageBox(layout);
    ASSERT_EQ(box.width, layout.width);
    ASSERT_EQ(box.height, layout.height);
    const uint32_t background = box.At(1, 1);
    // Every row from the box's top to just above its button; the columns of the text area.
    const std::vector<InkBand> bands = InkBands(box, background, static_cast<int>(layout.textArea.left), 0,
                                                static_cast<int>(layout.textArea.right),
                                                static_cast<int>(layout.button.top) - 1);
    ASSERT_EQ(static_cast<int>(bands.size()), wrappedLines);
    const std::vector<InkBand> firstAlone = LineAloneBands(first);
    const std::vector<InkBand> lastAlone = LineAloneBands(last);
    ASSERT_EQ(firstAlone.size(), 1u);
    ASSERT_EQ(lastAlone.size(), 1u);
    // The box's first and last rows of ink are not at the edges of what was read: nothing runs beyond them.
    EXPECT_GT(bands.front().top, 0);
    EXPECT_LT(bands.back().bottom, static_cast<int>(layout.button.top) - 2);
    // Whole: a row more or less for where the line stands within a pixel.
    EXPECT_NEAR(bands.front().Height(), firstAlone.front().Height(), 1) << "the first line is cut";
    EXPECT_NEAR(bands.back().Height(), lastAlone.front().Height(), 1) << "the last line is cut";
}

TEST(MessageBoxViewTest, TextsOfEightNineAndTwelveLinesAreDrawnWhole)
{
    const int longRows = LongLineRows();
    ASSERT_GE(longRows, 3);
    const std::vector<BoxCase> cases = {
        {"8 lines", Lines(6), 8},
        {"9 lines", Lines(7), 9},
        {"12 lines, one wrapped", Lines(10 - longRows, {LongLine()}), 12},
    };
    for (const BoxCase& box : cases) {
        SCOPED_TRACE(box.name);
        ASSERT_EQ(static_cast<int>(box.lines.size()) - 1 + (box.wrappedLines == 12 ? longRows : 1), box.wrappedLines);
        const MessageBoxLayout layout = LayOutMessageBox(Joined(box.lines), 1280, 800, kScale);
        EXPECT_EQ(WideToUtf8(layout.text), Joined(box.lines)) << "shortened on a screen that holds it";
        EXPECT_LE(layout.height, 800 - kMessageBoxScreenMargin);
        ExpectWholeFirstAndLastLines(layout, kFirstLine, kLastLine, box.wrappedLines);
    }
}

// The failure of a working folder of 85 characters that is a link to a path of 55 on a disk not mounted, as the start
// names it: the box grows to show it whole.
TEST(MessageBoxViewTest, TheFailureOfALongWorkingFolderIsShownWhole)
{
    const std::string folder = "/home/pilot-on-duty/Desktop/Helmward Pilot Chart View 1.4.2 (build 2024)/Velkor.Pilot";
    ASSERT_EQ(folder.size(), 85u);
    const std::string target = "/media/pilot/CHARTDISK-2024-PILOTAG/charts/Velkor.Pilot";
    ASSERT_EQ(target.size(), 55u);
    const std::string reason = "is a link to \"" + target + "\", which cannot be reached: No such file or directory";
    const std::vector<std::string> lines{kFirstLine, "工作文件夹无法使用：", folder, reason};
    const MessageBoxLayout layout = LayOutMessageBox(Joined(lines), 1280, 800, kScale);
    EXPECT_EQ(WideToUtf8(layout.text), Joined(lines));
    EXPECT_GT(layout.height, 240) << "the box did not grow";
    const Pixels box = RenderMessageBox(layout);
    const std::vector<InkBand> bands = InkBands(box, box.At(1, 1), static_cast<int>(layout.textArea.left), 0,
                                                static_cast<int>(layout.textArea.right),
                                                static_cast<int>(layout.button.top) - 1);
    ASSERT_GE(bands.size(), 6u);
    EXPECT_GT(bands.front().top, 0);
    EXPECT_LT(bands.back().bottom, static_cast<int>(layout.button.top) - 2);
    EXPECT_NEAR(bands.front().Height(), LineAloneBands(kFirstLine).front().Height(), 1);
}

// Where the screen is too low for the whole text, the box fits it: the first line and the reason stay whole, the path
// between them is shortened in its middle, and both ends of the path show.
TEST(MessageBoxViewTest, BeyondTheScreenThePathIsShortenedInItsMiddle)
{
    std::string path = "/home/pilot";
    for (int i = 0; i < 60; ++i) {
        path += "/folder-" + std::to_string(i);
    }
    path += "/Velkor.Pilot";
    const std::vector<std::string> lines{kFirstLine, path, kLastLine};
    for (const int screenHeight : {400, 600}) {
        SCOPED_TRACE(screenHeight);
        const MessageBoxLayout layout = LayOutMessageBox(Joined(lines), 1280, screenHeight, kScale);
        EXPECT_LE(layout.height, screenHeight - kMessageBoxScreenMargin);
        EXPECT_FALSE(layout.fromTop);
        const std::string shown = WideToUtf8(layout.text);
        const size_t firstEnd = shown.find('\n');
        const size_t lastStart = shown.rfind('\n');
        ASSERT_NE(firstEnd, lastStart);
        EXPECT_EQ(shown.substr(0, firstEnd), kFirstLine);
        EXPECT_EQ(shown.substr(lastStart + 1), kLastLine);
        const std::string middle = shown.substr(firstEnd + 1, lastStart - firstEnd - 1);
        const size_t ellipsis = middle.find("…");
        ASSERT_NE(ellipsis, std::string::npos) << middle;
        EXPECT_EQ(path.rfind(middle.substr(0, ellipsis), 0), 0u) << "the path's start";
        const std::string tail = middle.substr(ellipsis + std::string("…").size());
        EXPECT_TRUE(path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
            << "the path's end";
        EXPECT_GT(ellipsis, 10u);
        EXPECT_GT(tail.size(), 10u);
        // The path is cut only as much as the screen needs: the taller screen keeps more of it.
        if (screenHeight == 600) {
            EXPECT_GT(middle.size(), 300u);
        }
        const Pixels box = RenderMessageBox(layout);
        const std::vector<InkBand> bands = InkBands(box, box.At(1, 1), static_cast<int>(layout.textArea.left), 0,
                                                    static_cast<int>(layout.textArea.right),
                                                    static_cast<int>(layout.button.top) - 1);
        ASSERT_GE(bands.size(), 3u);
        EXPECT_GT(bands.front().top, 0);
        EXPECT_LT(bands.back().bottom, static_cast<int>(layout.button.top) - 2);
        EXPECT_NEAR(bands.front().Height(), LineAloneBands(kFirstLine).front().Height(), 1);
        EXPECT_NEAR(bands.back().Height(), LineAloneBands(kLastLine).front().Height(), 1);
    }
}

// On a screen too low even for three lines, the text stands from the top of its area, so that its first line shows
// whole; the reason is kept whole in the text.
TEST(MessageBoxViewTest, OnAScreenTooLowForThreeLinesTheFirstLineShowsWhole)
{
    const std::vector<std::string> lines{kFirstLine, "/home/pilot/Velkor.Pilot", kLastLine};
    const MessageBoxLayout layout = LayOutMessageBox(Joined(lines), 1280, 200, kScale);
    EXPECT_LE(layout.height, 200 - kMessageBoxScreenMargin);
    EXPECT_TRUE(layout.fromTop);
    EXPECT_EQ(WideToUtf8(layout.text), std::string(kFirstLine) + "\n…\n" + kLastLine);
    const Pixels box = RenderMessageBox(layout);
    const std::vector<InkBand> bands = InkBands(box, box.At(1, 1), static_cast<int>(layout.textArea.left), 0,
                                                static_cast<int>(layout.textArea.right),
                                                static_cast<int>(layout.button.top) - 1);
    ASSERT_FALSE(bands.empty());
    EXPECT_GT(bands.front().top, 0);
    EXPECT_NEAR(bands.front().Height(), LineAloneBands(kFirstLine).front().Height(), 1);
}

// A message of one short line keeps the box of old: 420 × 160, its text on one line.
TEST(MessageBoxViewTest, AShortMessageKeepsTheSmallBox)
{
    const MessageBoxLayout one = LayOutMessageBox("请输入合法数字!", 1280, 800, kScale);
    EXPECT_EQ(one.width, 420);
    EXPECT_EQ(one.height, 160);
    const MessageBoxLayout two = LayOutMessageBox("应用初始化失败！\n启动失败：", 1280, 800, kScale);
    EXPECT_EQ(two.width, 420);
    EXPECT_EQ(two.height, 240);
}

}  // namespace
}  // namespace Velkor
