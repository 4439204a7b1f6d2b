// The UI constants: the palette in its order, the texts with their kinds, blanks and code pages, and the small
// constants of the toolkit.
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"

namespace Velkor {
namespace {

// Pins the UI's constants, so a changed colour, text or key fails a test. Two tests compare the
// compiled values and then read the header's source line by line with a regex, which ties the
// order and number of declarations to the figures here. The text tests compare exact characters
// and bytes, blanks included. The last tests cover a width that must not follow the pixel size,
// the style keys, and the fonts, which are measured on a real canvas. The tests are independent of
// each other; the one that changes the stored pixel size puts the default back.
struct ColourCase {
    Color colour;
    uint32_t word;
    int alpha, red, green, blue;
};

// The word holds alpha in its top byte, then blue, green and red. For the first row, 0xE83B494B
// splits into E8 = 232 alpha, 3B = 59 blue, 49 = 73 green and 4B = 75 red. The row lists red,
// green, blue, so its last three numbers run against the order of the hex digits.
TEST(ConstantsTest, ThePaletteHoldsItsColoursInOrder)
{
    // The row order matters: the second half of the test matches row i with the i-th declaration
    // in the header. A new colour needs its row at the same position and both counts of 55 raised.
    const ColourCase palette[] = {
        {kColorPanel, 0xE83B494B, 232, 75, 73, 59},
        {kColorOpaqueBlue, 0xFFFF0000, 255, 0, 0, 255},
        {kColorOpaqueRed, 0xFF0000FF, 255, 255, 0, 0},
        {kColorSpareFaintRed, 0x640000FF, 100, 255, 0, 0},
        {kColorLightText, 0xE8FFFFFF, 232, 255, 255, 255},
        {kColorMarkingCyan, 0xE8FFFF00, 232, 0, 255, 255},
        {kColorTitleBackground, 0xD0382030, 208, 48, 32, 56},
        {kColorButtonText, 0xE8FFFFFF, 232, 255, 255, 255},
        {kColorButtonBorder, 0xFFFFFFFF, 255, 255, 255, 255},
        {kColorButtonPressed1, 0xC8E8A200, 200, 0, 162, 232},
        {kColorButtonPressed2, 0xC8E87800, 200, 0, 120, 232},
        {kColorHighlightRed, 0x800000FF, 128, 255, 0, 0},
        {kColorButtonFace, 0xE8774950, 232, 80, 73, 119},
        {kColorPressedBack, 0x3000FF00, 48, 0, 255, 0},
        {kColorMarkingBlue, 0xFFFBC150, 255, 80, 193, 251},
        {kColorLabelCaption, 0xC8C8C8C8, 200, 200, 200, 200},
        {kColorSpareLightGrey, 0xFFC8C8C8, 255, 200, 200, 200},
        {kColorInputFormRedText, 0xFF0000FF, 255, 255, 0, 0},
        {kColorSpareYellow, 0xFF00DCF5, 255, 245, 220, 0},
        {kColorEditText, 0xE8FFFFFF, 232, 255, 255, 255},
        {kColorEditHint, 0xC8808080, 200, 128, 128, 128},
        {kColorSerialEditText, 0xE8FFFFFF, 232, 255, 255, 255},
        {kColorEditBackground, 0xFF505050, 255, 80, 80, 80},
        {kColorInputFormDrawing, 0x80000080, 128, 128, 0, 0},
        {kColorSpareSilver, 0xFFC0C0C0, 255, 192, 192, 192},
        {kColorSpareFaintSilver, 0x32C0C0C0, 50, 192, 192, 192},
        {kColorRedAccent, 0xFF0000E6, 255, 230, 0, 0},
        {kColorRangeRingEditText, 0xFF0000E6, 255, 230, 0, 0},
        {kColorLightGreyText, 0xFFC8C8C8, 255, 200, 200, 200},
        {kColorMessageText, 0xFFFFFFFF, 255, 255, 255, 255},
        {kColorContentBackground, 0xD0808080, 208, 128, 128, 128},
        {kColorSpareGrey, 0xFF808080, 255, 128, 128, 128},
        {kColorSpareLightGrey2, 0xFFC8C8C8, 255, 200, 200, 200},
        {kColorRowPressed, 0xE89A860F, 232, 15, 134, 154},
        {kColorRowCaption, 0xFFFFFFFF, 255, 255, 255, 255},
        {kColorRowValue, 0xFFC8C8C8, 255, 200, 200, 200},
        {kColorOptionSelected, 0xFF804000, 255, 0, 64, 128},
        {kColorSparePanel, 0xE83B494B, 232, 75, 73, 59},
        {kColorChoiceOther, 0xFF1E1E80, 255, 128, 30, 30},
        {kColorChoiceCurrent, 0xFFFBC150, 255, 80, 193, 251},
        {kColorSearchListDrawing, 0x80A0A0A0, 128, 160, 160, 160},
        {kColorSpareWhite, 0xFFFFFFFF, 255, 255, 255, 255},
        {kColorSpareTranslucentYellow, 0xC800FFFF, 200, 255, 255, 0},
        {kColorToolPressed1, 0x80A0A0A0, 128, 160, 160, 160},
        {kColorToolPressed2, 0x80606060, 128, 96, 96, 96},
        {kColorSpareGreen, 0xD030FF30, 208, 48, 255, 48},
        {kColorSpareRed, 0xD06060FF, 208, 255, 96, 96},
        {kColorSpareDarkGrey, 0xD0303030, 208, 48, 48, 48},
        {kColorSpareSilver2, 0xFFC0C0C0, 255, 192, 192, 192},
        {kColorSpareCharcoal, 0xFF505050, 255, 80, 80, 80},
        {kColorSpareNearBlack, 0xFF303030, 255, 48, 48, 48},
        {kColorSpareNearWhite, 0xFFFAFAFA, 255, 250, 250, 250},
        {kColorSpareGrey2, 0xFF808080, 255, 128, 128, 128},
        {kColorSpareCharcoal2, 0xFF505050, 255, 80, 80, 80},
        {kColorSpareAmber, 0xC84AADFD, 200, 253, 173, 74},
    };
    ASSERT_EQ(std::size(palette), 55u);
    for (size_t i = 0; i < std::size(palette); ++i) {
        // Puts the row index into each failure message, since several rows share the same word and
        // the values alone would not tell them apart.
        SCOPED_TRACE(i);
        const ColourCase& c = palette[i];
        // The word and the four channels are checked separately, so a mistake in how a word is
        // split into channels shows even when the word itself is right.
        EXPECT_EQ(c.colour.Word(), c.word);
        EXPECT_EQ(c.colour.a, c.alpha);
        EXPECT_EQ(c.colour.r, c.red);
        EXPECT_EQ(c.colour.g, c.green);
        EXPECT_EQ(c.colour.b, c.blue);
    }
    // The header declares exactly these, in this order.
    std::ifstream header(HELMWARD_SOURCE_DIR "/ui/UiColors.h");
    std::string line;
    size_t index = 0;
    // Matches a declaration that starts at the beginning of a line and has exactly eight
    // upper-case hex digits. One written with lower-case digits or an indent is not counted, and
    // the final count then falls short. The name is matched but not captured; the comparison uses
    // word and position.
    const std::regex declaration(R"(^constexpr Color \w+ = (0x[0-9A-F]{8});)");
    while (std::getline(header, line)) {
        std::smatch match;
        if (std::regex_search(line, match, declaration)) {
            // Stops the test at a 56th declaration, before palette[index] would read past the end
            // of the array.
            ASSERT_LT(index, std::size(palette));
            // Base 16 accepts the 0x prefix, and unsigned long has at least 32 bits, so 0xFFFFFFFF
            // fits. The source line is printed on a mismatch to show which declaration moved or
            // changed.
            EXPECT_EQ(std::stoul(match[1].str(), nullptr, 16), palette[index].word) << line;
            ++index;
        }
    }
    // Catches a header with too few declarations. It also fails if the file could not be opened,
    // because the loop then never runs and index stays 0.
    EXPECT_EQ(index, 55u);
}

// Counts declarations by their form, one line at a time. A text whose declaration is wrapped over
// two lines, or has a trailing comment after the semicolon, matches neither string_view pattern
// and lowers the total.
TEST(ConstantsTest, TheTextHeaderDeclares505TextsOfThreeKinds)
{
    std::ifstream header(HELMWARD_SOURCE_DIR "/ui/UiTexts.h");
    ASSERT_TRUE(header);
    const std::regex wide(R"(^constexpr std::wstring_view k\w+ = L".*";$)");
    const std::regex utf8(R"(^constexpr std::string_view k\w+ = ".*";$)");
    // The GBK texts are functions that return a string reference, not constants, so they need a
    // pattern of their own.
    const std::regex gbk(R"(^const std::string& \w+Gbk\(\);)");
    int wideCount = 0;
    int utf8Count = 0;
    int gbkCount = 0;
    std::string line;
    while (std::getline(header, line)) {
        // The three patterns require different types at the start of the line, so no line is
        // counted twice and the sum below is a true total.
        wideCount += std::regex_search(line, wide) ? 1 : 0;
        utf8Count += std::regex_search(line, utf8) ? 1 : 0;
        gbkCount += std::regex_search(line, gbk) ? 1 : 0;
    }
    // With 17 UTF-8 and 5 GBK texts, a total of 505 leaves 483 wide ones. The wide count is
    // therefore fixed without a check of its own.
    EXPECT_EQ(wideCount + utf8Count + gbkCount, 505);
    EXPECT_EQ(utf8Count, 17);
    EXPECT_EQ(gbkCount, 5);
}

// Takes unsigned char because values such as 0xA1 in braces would be a narrowing error for a
// signed char. Building from the range instead of a C string keeps the length independent of zero
// bytes.
std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(ConstantsTest, TheNarrowCodePageTextsAreGbkBytes)
{
    struct GbkCase {
        const char* name;
        // A reference to the string that the text function hands out, so the comparison reads that
        // object and not a copy.
        const std::string& text;
        // Two bytes for each character: one pair for the degree sign and for o'clock, two pairs
        // for the other texts.
        std::string bytes;
    } cases[] = {
        {"degree sign", Texts::Units::DegreeGbk(), Bytes({0xA1, 0xE3})},
        {"morning", Texts::Units::MorningGbk(), Bytes({0xC9, 0xCF, 0xCE, 0xE7})},
        {"afternoon", Texts::Units::AfternoonGbk(), Bytes({0xCF, 0xC2, 0xCE, 0xE7})},
        {"today", Texts::TideAndMap::TodayGbk(), Bytes({0xBD, 0xF1, 0xCC, 0xEC})},
        {"o'clock", Texts::TideAndMap::HourOClockGbk(), Bytes({0xB5, 0xE3})},
    };
    for (const GbkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.bytes);
    }
    // One conversion: every call hands out the same string.
    EXPECT_EQ(&Texts::Units::DegreeGbk(), &Texts::Units::DegreeGbk());
    // Joined into a narrow format, the system code page gives the characters back.
    EXPECT_EQ(Utf8ToWide("12" + Texts::Units::DegreeGbk() + "30", kCodePageAnsi), L"12°30");
}

// Compares whole strings, since the blanks are part of the texts: labels such as the distance end
// in one and suffixes such as the length begin with one. Trimming a constant would run it into the
// value beside it.
TEST(ConstantsTest, TextsKeepTheirBlanksAndTheirKinds)
{
    // Two leading blanks, a full-width comma and an ASCII question mark; replacing either mark
    // with its other form fails the test.
    EXPECT_EQ(Texts::SettingsMenu::kResetDataConfirm, L"  将要删除全部本地数据，要继续吗?");
    EXPECT_EQ(Texts::App::kEditionLine, L"Corvane企业版 ");
    EXPECT_EQ(Texts::TargetInfo::kDistanceLabel, L"距离 ");
    EXPECT_EQ(Texts::TargetInfo::kBearingLabel, L"方位角 ");
    EXPECT_EQ(Texts::TargetInfo::kLengthSuffix, L" 船长");
    EXPECT_EQ(Texts::TargetInfo::kBeamSuffix, L" 船宽");
    EXPECT_EQ(Texts::TargetInfo::kDraughtSuffix, L" 吃水");
    EXPECT_EQ(Texts::App::kStartupFailed, L"应用初始化失败！");
    EXPECT_EQ(Texts::Common::kOk, L"确定");
    // Narrow UTF-8 texts for toasts and the layout version.
    EXPECT_EQ(Texts::ServiceMessages::kRestartRequired, "需要重启Helmward");
    EXPECT_EQ(Texts::Meeting::kSetRouteFailed, "设置航线失败");
    // The layout version is text and is compared as such, so "1.40" would not equal it.
    EXPECT_EQ(Texts::CoordEditors::kPanelLayoutVersion, "1.4");
    EXPECT_EQ(Texts::PlotGroups::kSaveFailed, "保存失败");
    // One text three times in the safety group: three constants.
    EXPECT_EQ(Texts::SafetySettings::kTcpa, L"TCPA");
    EXPECT_EQ(Texts::SafetySettings::kTcpaTitle, L"TCPA");
    EXPECT_EQ(Texts::SafetySettings::kTcpaCaption, L"TCPA");
    EXPECT_EQ(Texts::PlotGroups::kPoint, L"点");
}

// 2.5 pixels are half a millimetre at 0.2 mm per pixel. At the 0.25 mm stored here, a recalculated
// width would be 2.0, so the second check shows that the constant does not follow the stored size.
TEST(ConstantsTest, TheHalfMillimetreWidthStaysAtItsStartValue)
{
    EXPECT_FLOAT_EQ(kHalfMillimetreWidth, 2.5f);
    StorePixelSizeMm(0.25f);
    EXPECT_FLOAT_EQ(kHalfMillimetreWidth, 2.5f);
    // The stored size outlives this test, so the default goes back for the tests that run after
    // it. EXPECT failures do not return early, so this line is reached even when a check above
    // fails.
    StorePixelSizeMm(kDefaultPixelSizeMm);
}

TEST(ConstantsTest, KeysFieldAndLanguage)
{
    EXPECT_EQ(kStyleDraggable, "VELKOR_DRAGGABLE");
    EXPECT_EQ(kStyleMaskColor, "VELKOR_MASKCOLOR");
    // The key is spelled MODALESS although the constant's name says Modeless. Code that looks the
    // key up by its text depends on this spelling.
    EXPECT_EQ(kStyleModeless, "VELKOR_MODALESS");
    EXPECT_EQ(kStyleOutClickToClose, "VELKOR_OUTCLICKTOCLOSE");
    EXPECT_EQ(kDataSourceStyleField.name, "VELKOR_STYLE");
    EXPECT_EQ(kDataSourceStyleField.kind, 5);
    EXPECT_EQ(kLanguageCode, "zh");
}

// Both families resolve through the project's font configuration to fonts that hold Latin and Chinese glyphs.
TEST(ConstantsTest, BothFontFamiliesDrawChineseText)
{
    Image image;
    // Declared after the image it draws on, so it is destroyed first.
    Canvas canvas;
    ASSERT_TRUE(image.Create(64, 64));
    ASSERT_TRUE(canvas.BeginImage(image));
    for (const std::wstring_view family : {kFontMain, kFontNarrow}) {
        // The size of 20 sets the scale for the width limits below.
        canvas.SetFont(family, 20, false, false);
        const RectF latin = canvas.MeasureText(0, 0, L"OK");
        // The text is two ideographs, so about 40 wide at this size. The limit of 30 leaves room
        // for differences between fonts.
        const RectF chinese = canvas.MeasureText(0, 0, Texts::Common::kOk);
        EXPECT_GT(latin.Width(), 0);
        // Two ideographs are about two em wide, not two missing-glyph boxes of a Latin font.
        EXPECT_GT(chinese.Width(), 30);
    }
}

}  // namespace
}  // namespace Velkor
