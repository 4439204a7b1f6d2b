// The message box shows its whole text: a table of texts of 8, 9 and 12 wrapped lines is drawn as the box's window
// draws it, and the ink of the first and the last line must lie wholly in the box, above its button, as tall as the
// same line drawn alone on an open canvas (the descenders of the last line included); where the screen is too low
// for the whole text, the first line and the reason stay whole and the path is shortened in its middle.
#include "app/MessageBoxView.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/app/MessageBoxRender.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::InkBand;
using TestSupport::InkBands;
using TestSupport::Joined;
using TestSupport::kFirstLine;
using TestSupport::kLastLine;
using TestSupport::Lines;
using TestSupport::LongLine;
using TestSupport::LongPath;
using TestSupport::Pixels;
using TestSupport::RenderMessageBox;

// The dialogs' window draws at 0.2 mm a pixel: its 3.6 mm text is 18 pixels high.
constexpr float kScale = uiRootPack::kDefaultDisplayScale;
constexpr float kTextPixels = 18.0f;

// The pixels of an image as 0xRRGGBB.
Pixels PixelsOf(Image& image)
{
    Pixels pixels;
    pixels.width = image.Width();
    pixels.height = image.Height();
    ImagePixelLock lock;
    EXPECT_TRUE(lock.Lock(image));
    for (int y = 0; lock.Locked() && y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            pixels.rgb.push_back(TestSupport::RgbOfBgra(lock.PixelAt(x, y)));
        }
    }
    return pixels;
}

// The text drawn in 18-pixel text on an open canvas of the size, far from its edges: unwrapped at (10, 40), or
// wrapped in the canvas's width from its top; its bands of ink.
std::vector<InkBand> DrawnAloneBands(const std::string& text, int width, int height, bool wrapped)
{
    Image image;
    Canvas canvas;
    EXPECT_TRUE(image.Create(width, height));
    EXPECT_TRUE(canvas.BeginImage(image));
    canvas.Clear(Color(kDialogBackground));
    canvas.SetFont(L"Consolas", kTextPixels, false, false);
    canvas.SetTextColor(Color(0xFFFFFFFFu));
    if (wrapped) {
        canvas.SetTextAlign(1, 0);
        canvas.SetEllipsis(false);
        canvas.DrawTextInRect(0, 10, static_cast<float>(width), static_cast<float>(height - 20), Utf8ToWide(text));
    } else {
        canvas.DrawText(10, 40, Utf8ToWide(text));
    }
    canvas.EndDraw();
    canvas.Reset();
    const Pixels pixels = PixelsOf(image);
    return InkBands(pixels, pixels.At(0, 0), 0, 0, pixels.width, pixels.height);
}

// The line drawn alone, unwrapped: its bands of ink.
std::vector<InkBand> LineAloneBands(const std::string& line)
{
    return DrawnAloneBands(line, 1600, 120, false);
}

// The bands of ink of the box's text: every row from the box's top to just above its button, in the columns of the
// text area.
std::vector<InkBand> TextBands(const MessageBoxLayout& layout, const Pixels& box)
{
    return InkBands(box, box.At(1, 1), static_cast<int>(layout.textArea.left), 0,
                    static_cast<int>(layout.textArea.right), static_cast<int>(layout.button.top) - 1);
}

struct BoxCase {
    const char* name;
    std::vector<std::string> lines;
    // Wrapped lines the box shows: the text's lines, a long one counted as the rows it wraps into.
    int wrappedLines;
};

// The rows the long line wraps into at the box's text width (380 pixels), drawn alone.
int LongLineRows()
{
    return static_cast<int>(DrawnAloneBands(LongLine(), 380, 600, true).size());
}

// The box's text is drawn whole: its bands of ink lie inside the box above its button (their first and last rows
// are not the edges of what was read, so nothing runs beyond them), the first as tall as the first line drawn alone
// (a row more or less for where the line stands within a pixel), and the last as tall as the last line drawn alone
// where one is named (descenders included); with `wrappedLines`, there are that many bands.
void ExpectDrawnWhole(const MessageBoxLayout& layout, const char* first, const char* last, int wrappedLines = 0)
{
    const Pixels box = RenderMessageBox(layout);
    ASSERT_EQ(box.width, layout.width);
    ASSERT_EQ(box.height, layout.height);
    const std::vector<InkBand> bands = TextBands(layout, box);
    ASSERT_FALSE(bands.empty());
    if (wrappedLines > 0) {
        EXPECT_EQ(static_cast<int>(bands.size()), wrappedLines);
    }
    EXPECT_GT(bands.front().top, 0);
    EXPECT_LT(bands.back().bottom, static_cast<int>(layout.button.top) - 2);
    const std::vector<InkBand> firstAlone = LineAloneBands(first);
    ASSERT_EQ(firstAlone.size(), 1u);
    EXPECT_NEAR(bands.front().Height(), firstAlone.front().Height(), 1) << "the first line is cut";
    if (last != nullptr) {
        const std::vector<InkBand> lastAlone = LineAloneBands(last);
        ASSERT_EQ(lastAlone.size(), 1u);
        EXPECT_NEAR(bands.back().Height(), lastAlone.front().Height(), 1) << "the last line is cut";
    }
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
        ExpectDrawnWhole(layout, kFirstLine, kLastLine, box.wrappedLines);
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
    // Whatever wraps before it, the last row ends with the reason's last words, as tall as they are alone.
    ExpectDrawnWhole(layout, kFirstLine, "No such file or directory");
}

// Where the screen is too low for the whole text, the box fits it: the first line and the reason stay whole, the path
// between them is shortened in its middle, and both ends of the path show.
TEST(MessageBoxViewTest, BeyondTheScreenThePathIsShortenedInItsMiddle)
{
    const std::string path = LongPath();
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
        ExpectDrawnWhole(layout, kFirstLine, kLastLine);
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
    const std::vector<InkBand> bands = TextBands(layout, box);
    ASSERT_FALSE(bands.empty());
    EXPECT_GT(bands.front().top, 0);
    EXPECT_NEAR(bands.front().Height(), LineAloneBands(kFirstLine).front().Height(), 1) << "the first line is cut";
}

struct PathCase {
    const char* name;
    std::string path;
    // A run of letters and digits of the path no row holds whole: at 18 pixels a glyph is some 10 pixels wide, so
    // that 40 of them are wider than the box's 380-pixel rows, and the run is broken inside.
    std::string unbroken;
};

// The longest run of letters and digits in the text.
size_t LongestWordOf(const std::string& text)
{
    size_t longest = 0;
    size_t run = 0;
    for (const char c : text) {
        run = std::isalnum(static_cast<unsigned char>(c)) != 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A path too long for a row is broken without a character added: the rows the box draws, joined, give back the
// text, so that a pilot copying the path from the box gets the path, with the hyphens of its own and no others.
TEST(MessageBoxViewTest, APathBrokenInsideAWordGetsNoHyphen)
{
    const std::vector<PathCase> cases = {
        {"a folder's name in one word",
         "/home/pilot/Desktop/CopyHelmwardCorvaneChartsForTheEastCoastPilotageStation/Velkor.Pilot",
         "CopyHelmwardCorvaneChartsForTheEastCoastPilotageStation"},
        {"a disk's label in capitals", TestSupport::kPathOfALongLabel, "CHARTDISKEASTCOASTCHARTDISKEASTCOASTCHARTDISK"},
        {"hyphens of its own and a long word",
         "/media/pilot-on-duty/CHART-DISK-2024/EASTCOASTPILOTAGECHARTSANDPUBLICATIONSCOPY2024/Velkor.Pilot",
         "EASTCOASTPILOTAGECHARTSANDPUBLICATIONSCOPY2024"},
        {"spaces, hyphens and a long word",
         "/home/pilot-on-duty/Helmward Pilot Chart View 1.4.2/WorkingFolderOfTheNightShiftOnTheEastCoast-2024-11/"
         "Velkor.Pilot",
         "WorkingFolderOfTheNightShiftOnTheEastCoast"},
    };
    for (const PathCase& path : cases) {
        SCOPED_TRACE(path.name);
        ASSERT_NE(path.path.find(path.unbroken), std::string::npos);
        ASSERT_EQ(LongestWordOf(path.path), path.unbroken.size());
        ASSERT_GE(path.unbroken.size(), 40u);
        const std::vector<std::string> lines{kFirstLine, "工作文件夹无法使用：", path.path,
                                             "No such file or directory"};
        const MessageBoxLayout layout = LayOutMessageBox(Joined(lines), 1280, 800, kScale);
        ASSERT_EQ(WideToUtf8(layout.text), Joined(lines));
        const std::vector<std::wstring> rows = MessageBoxTextRows(layout, kScale);
        ASSERT_GT(rows.size(), lines.size()) << "the path was not wrapped";
        // The rows hold the lines one after another: joined, they give back the lines without their line breaks.
        std::string joined;
        std::string expected;
        for (const std::wstring& row : rows) {
            joined += WideToUtf8(row);
        }
        for (const std::string& line : lines) {
            expected += line;
        }
        EXPECT_EQ(joined, expected);
        // The long word was broken inside: a row ends with a letter or digit and the next goes on with one.
        bool brokenInside = false;
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            brokenInside = brokenInside || (!rows[i].empty() && !rows[i + 1].empty() &&
                                            std::iswalnum(static_cast<wint_t>(rows[i].back())) != 0 &&
                                            std::iswalnum(static_cast<wint_t>(rows[i + 1].front())) != 0);
        }
        EXPECT_TRUE(brokenInside) << "no row ends inside a word";
    }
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
