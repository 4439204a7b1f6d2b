// The edit buffer: what typing leaves after the flags and the length limit (in UTF-16 units), deleting, and moving
// the caret by characters, words and UTF-16 indices.
#include <string>

#include <gtest/gtest.h>

#include "ui/uiEditBuffer.h"

namespace Velkor {
namespace {

// U+1F6A2 (a ship): one character, two UTF-16 units.
constexpr wchar_t kShip = static_cast<wchar_t>(0x1F6A2);

TEST(EditBufferTest, TypingFollowsTheFlagsAndTheLimit)
{
    const std::wstring ship(1, kShip);
    // One row: the flags and limit, the text already there, what is typed at its end, and the text
    // that must result.
    struct Case {
        const char* name;
        bool multiLine;
        bool digitsOnly;
        int limit;
        std::wstring before;
        std::wstring typed;
        std::wstring after;
    };
    // The limit counts UTF-16 units, while the strings hold one wchar_t per character. With limit
    // 4, "ab" uses two units and the first ship the other two, so the second ship is dropped. With
    // limit 3 only one unit is free, and the ship is refused whole rather than split. A limit of
    // zero or less falls back to kEditSystemLimit.
    const Case cases[] = {
        {"plain", false, false, 0, L"ab", L"cd", L"abcd"},
        {"digits keep digits only", false, true, 0, L"1", L"2a-3.4", L"1234"},
        {"digits drop line breaks", true, true, 0, L"", L"1\r\n2", L"12"},
        {"single line cut at the first break", false, false, 0, L"", L"one\ntwo", L"one"},
        {"single line cut at CR", false, false, 0, L"x", L"y\r\nz", L"xy"},
        {"multi-line breaks become LF", true, false, 0, L"", L"a\r\nb\rc\nd", L"a\nb\nc\nd"},
        {"control characters dropped", false, false, 0, L"", std::wstring(L"a\x01\x1b\tb\x7f"), L"a\tb"},
        {"limit cuts the typed text", false, false, 5, L"abc", L"defg", L"abcde"},
        {"limit full", false, false, 3, L"abc", L"d", L"abc"},
        {"astral counts two", false, false, 4, L"ab", ship + ship, L"ab" + ship},
        {"astral does not fit in one unit", false, false, 3, L"ab", ship, L"ab"},
        {"Chinese counts one each", false, false, 4, L"中", L"文字测试", L"中文字测"},
        {"zero limit is the system limit", false, false, 0, std::wstring(kEditSystemLimit - 1, L'x'), L"yz",
         std::wstring(kEditSystemLimit - 1, L'x') + L"y"},
        {"negative limit is the system limit", false, false, -5, L"a", L"b", L"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiEditBuffer buffer;
        buffer.multiLine = c.multiLine;
        buffer.digitsOnly = c.digitsOnly;
        buffer.SetLimit(c.limit);
        buffer.SetText(c.before);
        // SetText leaves the caret at the start, so it has to be moved to the end for the typed
        // text to be appended.
        buffer.MoveTo(c.before.size(), false);
        // Type reports whether the text changed: the "limit full" row expects false.
        EXPECT_EQ(buffer.Type(c.typed), c.after != c.before);
        EXPECT_EQ(buffer.Text(), c.after);
        EXPECT_EQ(buffer.Caret(), c.after.size());
        EXPECT_FALSE(buffer.HasSelection());
    }
}

TEST(EditBufferTest, TypingReplacesTheSelectionWithinTheLimit)
{
    uiEditBuffer buffer;
    buffer.SetLimit(5);
    buffer.SetText(L"abcde");
    // Replacing "bcd" leaves two units, so three of the limit's five are free: XYZ goes in and W
    // is cut.
    buffer.Select(1, 4);
    EXPECT_TRUE(buffer.Type(L"XYZW"));
    EXPECT_EQ(buffer.Text(), L"aXYZe");
    // Over the limit already (set by a program): nothing can be typed, not even over a selection, which stays.
    buffer.SetText(L"abcdefg");
    // Seven units without the selected one are still six, over the limit of five, so there is no
    // room for anything.
    buffer.Select(2, 3);
    EXPECT_FALSE(buffer.Type(L"12"));
    // Without these two the text would be exactly at the limit, which again leaves no room, and
    // \x01 is a control character that typing drops anyway. The selection has to survive the
    // refusal, because the deletion below relies on it.
    buffer.Select(0, 2);
    EXPECT_FALSE(buffer.Type(L"\x01"));
    EXPECT_EQ(buffer.Text(), L"abcdefg");
    // Deleting is always possible.
    EXPECT_TRUE(buffer.DeleteSelection());
    EXPECT_EQ(buffer.Text(), L"cdefg");
    // The text is now exactly five units long. Replacing two of them frees two, so Z is cut.
    buffer.Select(0, 2);
    EXPECT_TRUE(buffer.Type(L"XYZ"));
    EXPECT_EQ(buffer.Text(), L"XYefg");
    buffer.Select(0, 2);
    EXPECT_EQ(buffer.SelectedText(), L"XY");
}

TEST(EditBufferTest, ReadOnlyRefusesEveryEdit)
{
    uiEditBuffer buffer;
    // Set before SetText on purpose: the flag stops the user's edits, not text set by the program.
    buffer.readOnly = true;
    buffer.SetText(L"fixed");
    buffer.Select(1, 3);
    EXPECT_FALSE(buffer.Type(L"x"));
    EXPECT_FALSE(buffer.DeleteBackward());
    EXPECT_FALSE(buffer.DeleteForward());
    EXPECT_FALSE(buffer.DeleteSelection());
    EXPECT_EQ(buffer.Text(), L"fixed");
    // A refused edit must leave the selection alone as well as the text.
    EXPECT_EQ(buffer.SelectedText(), L"ix");
}

TEST(EditBufferTest, DeletingAndMoving)
{
    // The anchor is the end of the selection that stays put and the caret the end that moves; when
    // they are equal nothing is selected. The actions capture nothing, so plain function pointers
    // can hold them.
    struct Case {
        const char* name;
        size_t anchor;
        size_t caret;
        void (*action)(uiEditBuffer&);
        std::wstring text;
        size_t newAnchor;
        size_t newCaret;
    };
    // Offsets used by the table: "one" is 0 to 3, "two" 4 to 7, the two spaces 7 to 9, "three" 9
    // to 14.
    const std::wstring start = L"one two  three";
    // Without shift, left and right on a selection only collapse it to that side: 2 to 6 becomes
    // 2, not 5. A word move to the right skips the word and all spaces after it, so 4 goes to 9.
    // To the left it skips spaces first and then the word, so 8 goes to 4.
    const Case cases[] = {
        {"backspace", 3, 3, [](uiEditBuffer& b) { b.DeleteBackward(); }, L"on two  three", 2, 2},
        {"backspace at start", 0, 0, [](uiEditBuffer& b) { b.DeleteBackward(); }, start, 0, 0},
        {"backspace selection", 1, 5, [](uiEditBuffer& b) { b.DeleteBackward(); }, L"owo  three", 1, 1},
        {"delete", 3, 3, [](uiEditBuffer& b) { b.DeleteForward(); }, L"onetwo  three", 3, 3},
        {"delete at end", 14, 14, [](uiEditBuffer& b) { b.DeleteForward(); }, start, 14, 14},
        {"delete reversed selection", 5, 1, [](uiEditBuffer& b) { b.DeleteForward(); }, L"owo  three", 1, 1},
        {"left", 3, 3, [](uiEditBuffer& b) { b.MoveLeft(false); }, start, 2, 2},
        {"left collapses", 2, 6, [](uiEditBuffer& b) { b.MoveLeft(false); }, start, 2, 2},
        {"shift left", 2, 6, [](uiEditBuffer& b) { b.MoveLeft(true); }, start, 2, 5},
        {"right collapses", 6, 2, [](uiEditBuffer& b) { b.MoveRight(false); }, start, 6, 6},
        {"right at end", 14, 14, [](uiEditBuffer& b) { b.MoveRight(false); }, start, 14, 14},
        {"word right", 0, 0, [](uiEditBuffer& b) { b.MoveWordRight(false); }, start, 4, 4},
        {"word right over two spaces", 4, 4, [](uiEditBuffer& b) { b.MoveWordRight(true); }, start, 4, 9},
        {"word left", 14, 14, [](uiEditBuffer& b) { b.MoveWordLeft(false); }, start, 9, 9},
        {"word left from a space", 8, 8, [](uiEditBuffer& b) { b.MoveWordLeft(false); }, start, 4, 4},
        {"move to beyond the end", 3, 3, [](uiEditBuffer& b) { b.MoveTo(99, true); }, start, 3, 14},
        {"select all", 3, 3, [](uiEditBuffer& b) { b.SelectAll(); }, start, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiEditBuffer buffer;
        buffer.SetText(start);
        buffer.Select(c.anchor, c.caret);
        c.action(buffer);
        EXPECT_EQ(buffer.Text(), c.text);
        EXPECT_EQ(buffer.Anchor(), c.newAnchor);
        EXPECT_EQ(buffer.Caret(), c.newCaret);
    }
}

TEST(EditBufferTest, CaretIndicesCountUtf16Units)
{
    const std::wstring text = std::wstring(L"a") + kShip + L"bc";
    // The text takes five units: a is unit 0, the ship units 1 and 2, b unit 3, c unit 4. Index 2
    // falls in the middle of the ship and moves on to the character after it, the same caret as
    // index 3. Indices past the end stop at 4.
    const size_t expected[] = {0, 1, 2, 2, 3, 4, 4, 4};
    for (size_t units = 0; units < std::size(expected); ++units) {
        uiEditBuffer buffer;
        buffer.SetText(text);
        // Selects everything first, so the test can see that setting the caret drops the
        // selection.
        buffer.Select(0, 4);
        buffer.SetCaretUtf16(units);
        EXPECT_EQ(buffer.Caret(), expected[units]) << units;
        EXPECT_FALSE(buffer.HasSelection()) << units;
    }
}

TEST(EditBufferTest, SetTextIgnoresFlagsAndPutsTheCaretAtTheStart)
{
    uiEditBuffer buffer;
    buffer.digitsOnly = true;
    buffer.SetLimit(2);
    buffer.SetText(L"abc\ndef");
    // Moves the caret away from 0, so that the zeros below prove a reset by the second SetText.
    buffer.MoveTo(3, false);
    buffer.SetText(L"xyz\nuvw");
    EXPECT_EQ(buffer.Text(), L"xyz\nuvw");
    EXPECT_EQ(buffer.Caret(), 0u);
    EXPECT_EQ(buffer.Anchor(), 0u);
}

}  // namespace
}  // namespace Velkor
