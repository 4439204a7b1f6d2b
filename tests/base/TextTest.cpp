/*
 * Pins down how the text helpers treat awkward input as well as plain input: conversion between
 * UTF-8, GBK and wide text, ASCII case, splitting, trimming, number reading and path pieces. The
 * tests call free functions and compare the results, the larger ones by running a table of cases
 * and printing the input of a case that fails. They share no state, so they can run in any order.
 * Bad input is expected to give a replacement character, an empty result, zero or a negative
 * number, and the expectations fix which one.
 */
#include "base/Text.h"

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

TEST(TextConversion, Utf8RoundTripKeepsEveryPlane)
{
    std::string text = "Bay \xE6\xB8\xAF\xE5\x8F\xA3 \xF0\x9F\x9A\xA2";  // "Bay 港口 🚢"
    std::wstring wide = Utf8ToWide(text);
    EXPECT_EQ(wide, L"Bay \u6E2F\u53E3 \U0001F6A2");
    EXPECT_EQ(WideToUtf8(wide), text);
    // "Bay " gives 4 units, the two Chinese characters 2, the space 1 and the ship 2, which makes
    // 9 whatever the width of wchar_t. Where wchar_t has 32 bits, wide.size() would be 8.
    EXPECT_EQ(Utf16Length(wide), 9u);  // the ship takes two UTF-16 units
}

TEST(TextConversion, StopsAtFirstNul)
{
    // The length 5 has to be given: built from the literal alone, the string would end at the NUL
    // and the test would prove nothing. The same holds for the 4 of the wide text below.
    std::string text("ab\0cd", 5);
    EXPECT_EQ(Utf8ToWide(text), L"ab");
    EXPECT_EQ(WideToUtf8(std::wstring(L"xy\0z", 4)), "xy");
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(WideToUtf8(L""), "");
}

TEST(TextConversion, InvalidUtf8BecomesReplacementAndKeepsTheRest)
{
    // A stray continuation byte, an overlong '/', a surrogate and a cut-short sequence at the end.
    std::string text = "a\x80"
                       "b\xC0\xAF"
                       "c\xED\xA0\x80"
                       "d\xE4\xB8";
    // Each refused byte gives its own U+FFFD: one for the stray byte, two for the overlong form,
    // three for the surrogate, two for the cut-short end. The literal above is in pieces because
    // b, c and d are hex digits and would otherwise be read as part of the escape before them.
    EXPECT_EQ(Utf8ToWide(text), L"a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFD\uFFFDd\uFFFD\uFFFD");
}

TEST(TextConversion, WellFormedUtf8IsTheStrictForm)
{
    struct Case {
        std::string text;
        bool wellFormed;
    };
    // The strict form refuses what a check of lead and continuation bytes alone would pass:
    // overlong forms, surrogates, values past U+10FFFF and five-byte forms. The empty text counts
    // as well formed.
    const std::vector<Case> cases = {
        {"", true},
        {"plain ascii", true},
        {"\xE6\xB5\xB7\xE5\x9B\xBE \xF0\x9F\x9A\xA2", true},  // two CJK characters and a four-byte one
        {"\xF4\x8F\xBF\xBF", true},                              // U+10FFFF, the last code point
        {"\xC0\xAF", false},                                      // overlong "/"
        {"\xE0\x80\xAE", false},                                  // overlong "."
        {"\xF0\x80\x80\xAF", false},                              // overlong "/" in four bytes
        {"\xED\xA0\x80", false},                                  // a surrogate
        {"\xF4\x90\x80\x80", false},                              // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},                          // a five-byte form
        {"a\x80", false},                                         // a stray continuation byte
        {"a\xE6\xB5", false},                                     // cut short at the end
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::PrintToString(item.text));
        EXPECT_EQ(IsWellFormedUtf8(item.text), item.wellFormed);
    }
}

TEST(TextConversion, GbkDegreeSignRoundTrip)
{
    // kCodePageAnsi has to mean GBK here, whatever the system's own code page is: both constants
    // must give the pair A1 E3.
    EXPECT_EQ(Utf8ToWide("\xA1\xE3", kCodePageAnsi), L"\u00B0");
    EXPECT_EQ(WideToUtf8(L"\u00B0", kCodePageAnsi), "\xA1\xE3");
    EXPECT_EQ(WideToUtf8(L"\u00B0", kCodePageGbk), "\xA1\xE3");
    // "货船" (cargo ship) in GBK.
    EXPECT_EQ(Utf8ToWide("\xBB\xF5\xB4\xAC", kCodePageAnsi), L"\u8D27\u8239");
}

TEST(TextConversion, GbkFailuresKeepTheRest)
{
    // FF cannot start a GBK character, so it alone is replaced and the b after it survives. The
    // literal is split because "\xFFb" would be read as one escape.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b",
                         kCodePageAnsi),
              L"a\uFFFDb");
    EXPECT_EQ(Utf8ToWide("ab\xA1", kCodePageAnsi), L"ab\uFFFD");   // cut short
    // One character without a GBK form gives one question mark, even where wchar_t has 16 bits and
    // the ship is a surrogate pair.
    EXPECT_EQ(WideToUtf8(L"x\U0001F6A2y", kCodePageAnsi), "x?y");  // GBK has no ship
    EXPECT_EQ(Utf8ToWide("abc", 1252), L"");                       // no such code page here
}

TEST(TextCase, AsciiOnly)
{
    EXPECT_EQ(AsciiToUpper('a'), 'A');
    EXPECT_EQ(AsciiToUpper('z'), 'Z');
    EXPECT_EQ(AsciiToUpper('A'), 'A');
    // Bytes above 0x7F stay as they are, whatever the locale, so the bytes of multi-byte
    // characters are not changed by a case conversion.
    EXPECT_EQ(AsciiToUpper(0xE4), 0xE4);
    EXPECT_EQ(AsciiToLower('Q'), 'q');
    // '[' is 0x5B, directly after 'Z' (0x5A), so this checks the upper end of the letter range.
    EXPECT_EQ(AsciiToLower('['), '[');
    EXPECT_EQ(AsciiToLowerText("DEPARE_x1"), "depare_x1");
    EXPECT_TRUE(EqualsIgnoreAsciiCase("ObjNam", "OBJNAM"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("OBJNAM", "OBJNAMX"));
}

// A positive result is the length of a complete sequence, 0 means the bytes cannot be one, and a
// negative result is the length needed when too few bytes are available. E4 B8 with 2 available
// gives -3: three bytes needed, the end missing.
struct SequenceCase {
    std::string bytes;
    int available;
    int expected;
};

TEST(TextUtf8, SequenceLength)
{
    // Five-byte and six-byte forms have a length here although IsWellFormedUtf8 refuses F8 88 80
    // 80 80, so a positive length is no proof of strict UTF-8. The last case says 0 bytes are
    // available although the string holds one: the count given decides, not the buffer.
    const SequenceCase cases[] = {
        {"A", 1, 1},
        {"\xE4\xB8", 2, -3},
        {"\xE4\x41\x41", 3, 0},
        {"\x80", 1, 0},
        {"\xC3\xA9", 2, 2},
        {"\xC3", 1, -2},
        {"\xE6\xB8\xAF", 3, 3},
        {"\xF0\x9F\x9A\xA2", 4, 4},
        {"\xF8\x88\x80\x80\x80", 5, 5},
        {"\xFC\x84\x80\x80\x80\x80", 6, 6},
        {"\xFC\x84\x80\x80\x80", 5, -6},
        {"A", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8SequenceLength(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.available), c.expected)
            << "bytes of length " << c.bytes.size() << " with " << c.available << " available";
    }
}

TEST(TextUtf8, CharCount)
{
    EXPECT_EQ(Utf8CharCount(""), 0);
    // The cut-short character at the end is not counted.
    EXPECT_EQ(Utf8CharCount("ab\xE4\xB8"), 2);
    EXPECT_EQ(Utf8CharCount("\xE6\xB8\xAF\xE5\x8F\xA3x"), 3);
    // Counting ends at the first bad byte: b and c after the stray 80 are not added, so the result
    // is 1 and not 3.
    EXPECT_EQ(Utf8CharCount("a\x80"
                            "bc"),
              1);
}

TEST(TextSearch, FindFirstOfSet)
{
    // The lowest position in the text wins, not the order of the set: the comma at 1 comes before
    // the semicolon at 3.
    EXPECT_EQ(FindFirstOfSet("a,b;c", ";,", 0), 1u);
    EXPECT_EQ(FindFirstOfSet("a,b;c", ";", 0), 3u);
    EXPECT_EQ(FindFirstOfSet("a,b;c", ";", 4), kNotFound);
    EXPECT_EQ(FindFirstOfSet("a,b;c", "", 0), kNotFound);
    // Position 5 equals the length of the text; a start at the end is allowed and finds nothing.
    EXPECT_EQ(FindFirstOfSet("a,b;c", ",", 5), kNotFound);
}

struct SplitCase {
    std::string text;
    std::string set;
    bool skipEmpty;
    std::vector<std::string> pieces;
};

TEST(TextSplit, Table)
{
    // Pieces are trimmed before the test for emptiness, so the blank in "a; ;b" becomes "" and is
    // dropped with skipEmpty. An empty text or an empty set gives no piece, not one piece, while a
    // separator at either end gives an empty piece unless those are skipped.
    const SplitCase cases[] = {
        {"a; ;b", ";", true, {"a", "b"}},
        {"a; ;b", ";", false, {"a", "", "b"}},
        {"", ";", false, {}},
        {"abc", "", false, {}},
        {";a", ";", false, {"", "a"}},
        {"a;", ";", false, {"a", ""}},
        {"a;", ";", true, {"a"}},
        {" x \t", ";", false, {"x"}},
        {"1,2;3", ",;", false, {"1", "2", "3"}},  // any byte of a longer set separates
    };
    for (const auto& c : cases) {
        // The entry already in the list shows that Split appends, and that the count it returns
        // covers the new pieces only.
        std::vector<std::string> out{"kept"};
        int count = Split(c.text, c.set, c.skipEmpty, out);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(count, static_cast<int>(c.pieces.size())) << "'" << c.text << "'";
        EXPECT_EQ(out, expected) << "'" << c.text << "'";
    }
    std::vector<std::string> out;
    EXPECT_EQ(SplitByCharSet("a,,b", ",", out), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
}

TEST(TextSplit, SplitAnyOfKeepsOnlyPairs)
{
    std::map<std::string, std::string> map{{"beta", "old"}};
    // Keys and values are trimmed, and a key already in the map gets the new value. "bad" has one
    // part and "gamma=a=b" three, so neither makes an entry.
    SplitAnyOf("alpha=1, beta = 2 ,bad, gamma=a=b", ",", "=", map);
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"alpha", "1"}, {"beta", "2"}}));
}

TEST(TextSplit, SplitStringAndTokens)
{
    std::vector<std::string> pieces;
    // Four pieces lie between the commas; the empty one and the tab, which trims to nothing, are
    // left out.
    EXPECT_EQ(SplitString(" 10, -20 ,,\t", pieces, ","), 2);
    EXPECT_EQ(pieces, (std::vector<std::string>{"10", "-20"}));
    EXPECT_EQ(SplitString("", pieces, ","), 0);
    EXPECT_EQ(SplitString("a", pieces, ""), 0);

    std::string text = "SY(A);;LS(B)";
    size_t position = 0;
    EXPECT_EQ(NextToken(text, position, ";"), "SY(A)");
    // The position ends up behind the separator at index 5, ready for the next call.
    EXPECT_EQ(position, 6u);
    EXPECT_EQ(NextToken(text, position, ";"), "");
    EXPECT_EQ(NextToken(text, position, ";"), "LS(B)");
    EXPECT_EQ(position, text.size());
    // An empty token can also stand between two separators, as the second one did, so a loop must
    // compare the position with the text's size to know the end.
    EXPECT_EQ(NextToken(text, position, ";"), "");
    EXPECT_EQ(position, text.size());

    EXPECT_EQ(StringRight("20190501", 4), "0501");
    EXPECT_EQ(StringRight("05", 4), "05");
}

TEST(TextTrim, NarrowAndWide)
{
    std::string s = "   ";
    TrimLeft(s, " ");
    EXPECT_EQ(s, "");
    s = "ab  ";
    TrimRight(s, " ");
    EXPECT_EQ(s, "ab");
    s = "  ab";
    // An empty set trims nothing; it does not fall back to white space.
    TrimLeft(s, "");
    EXPECT_EQ(s, "  ab");
    s = "xxabxx";
    TrimLeft(s, "x");
    EXPECT_EQ(s, "abxx");

    std::wstring w = L"\u3000 a\t";
    TrimLeftWide(w);
    EXPECT_EQ(w, L"\u3000 a\t");  // the ideographic space is not white space here
    TrimRightWide(w);
    EXPECT_EQ(w, L"\u3000 a");
    w = L" \r\n b";
    TrimLeftWide(w);
    EXPECT_EQ(w, L"b");
}

TEST(TextFormat, Buffer32)
{
    char buffer[32];
    EXPECT_EQ(FormatToBuffer32(buffer, "%4.1f", 12.345), 4);
    EXPECT_STREQ(buffer, "12.3");
    // 31 characters and the closing NUL fill the 32 bytes exactly. One digit more gives -1 and an
    // empty buffer, not a shortened number.
    EXPECT_EQ(FormatToBuffer32(buffer, "%031d", 7), 31);
    EXPECT_EQ(FormatToBuffer32(buffer, "%032d", 7), -1);
    EXPECT_STREQ(buffer, "");
}

TEST(TextNumber, IsNumberText)
{
    // The whole text must be a number, so a trailing blank or a dangling exponent is refused.
    // LeadingDecimal below reads the same "1e" as 1 and leaves the rest.
    const std::pair<const char*, bool> cases[] = {
        {"12", true},     {"-1.5", true}, {"1e5", true},  {"1E-3", true},   {".5", true},  {"5.", true},
        {"+7", true},     {"", false},    {".", false},   {"1.2.3", false}, {"1e", false}, {"e5", false},
        {"1e5.0", false}, {"1-2", false}, {"+", false},   {"-", false},     {"+.", false}, {"1e+", false},
        {"1e+2", true},   {"1 ", false},  {"0x1", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(IsNumberText(text), expected) << "'" << text << "'";
    }
}

TEST(TextNumber, LeadingInteger)
{
    EXPECT_EQ(LeadingInteger("  -42abc"), -42);
    EXPECT_EQ(LeadingInteger("+7"), 7);
    EXPECT_EQ(LeadingInteger("x1"), 0);
    EXPECT_EQ(LeadingInteger(""), 0);
    // A number too large for the type stops at its maximum instead of wrapping round.
    EXPECT_EQ(LeadingInteger("99999999999999999999999"), LLONG_MAX);
}

TEST(TextNumber, LeadingDecimal)
{
    // 401 digits are beyond the range of double without any exponent. With "e-" behind them, the
    // leftover exponent mark must not turn the infinity into something else.
    const std::string hugeMantissa = "1" + std::string(400, '0');
    const std::pair<std::string, double> cases[] = {
        {"31.5", 31.5},
        {" \t-2.25xyz", -2.25},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E-2'", 0.01},
        {"1e", 1.0},  // an exponent mark without digits is left over
        {"1e+", 1.0},
        {".", 0.0},
        {"-", 0.0},
        {"", 0.0},
        {"abc", 0.0},
        {"0x10", 0.0},
        {"inf", 0.0},  // digits only, no named values
        {"1e-400", 0.0},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {hugeMantissa + "e-", std::numeric_limits<double>::infinity()},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(LeadingDecimal(text), expected) << "'" << text << "'";
    }
}

TEST(TextPath, JoinPath)
{
    // An empty path stays empty; a slash added to it would name the root folder. A path that ends
    // in either kind of slash gets no second one.
    EXPECT_EQ(JoinPath(""), "");
    EXPECT_EQ(JoinPath("C:\\data"), "C:\\data/");
    EXPECT_EQ(JoinPath("C:\\data\\"), "C:\\data\\");
    EXPECT_EQ(JoinPath("a/"), "a/");
    EXPECT_EQ(JoinPath("/opt/helmward"), "/opt/helmward/");
}

TEST(TextPath, ExtractFileStem)
{
    // Only the last dot of the last path piece starts an extension, and not when it is the first
    // character of the name. A drive colon ends the folder part just as a slash does, so
    // "C:cell.znc" gives "cell".
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\data\\cell.001.znc", "cell.001"},
        {".cfg", ".cfg"},
        {"dir/", ""},
        {"C:cell.znc", "cell"},
        {"", ""},
        {"/a/b/noext", "noext"},
        {"a.b/c", "c"},
        {"x/.hidden.txt", ".hidden"},
    };
    for (const auto& [path, stem] : cases) {
        EXPECT_EQ(ExtractFileStem(path), stem) << "'" << path << "'";
    }
}

}  // namespace
}  // namespace Velkor
