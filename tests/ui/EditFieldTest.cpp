// The edit field while the user edits: typed text with the field's flags and limit, the editing keys, the
// clipboard, the input method's composition and commits (Chinese typed through a synthetic composition, the
// candidate window following the caret), caret scrolling, mouse selection and what the field draws.
#include <algorithm>

#include <gtest/gtest.h>

#include "render/CanvasRecorder.h"
#include "tests/ui/EditTestSupport.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using Log = std::vector<std::string>;

// Drives an edit field through the window that owns it. Each test adds an edit view to the
// fixture's tree, opens it, sends text, compositions, keys or mouse input, and then compares the
// field's buffer, the view's copy of the text and the log of callbacks. Edits reach the view as
// they happen, so its text can be checked while the edit is still going on. Open must run before
// field is used, and it empties the log so that later checks see only what the test itself caused.
class EditFieldTest : public EditFixture, public testing::Test {
protected:
    // An edit view being edited, with the whole text selected unless a caret position is given.
    uiEditView* Begin(std::wstring text, int caret = -1, RectF at = RectF{10, 10, 210, 40}, bool multiLine = false)
    {
        uiEditView* view = AddEdit(1, at, std::move(text), multiLine);
        // Has to be set before Open, since placing the edit window is what puts the caret there.
        view->caretPosition = caret;
        return Open(view);
    }
    uiEditView* Open(uiEditView* view)
    {
        view->PlaceEditWindow();
        // Asked for after placing and again for each view opened, because single-line and
        // multi-line fields are requested separately.
        field = window.GetNativeEdit(false, view->multiLine);
        TakeLog();
        return view;
    }

    // Null until Open has run. The window hands it out, and the fixture does not delete it.
    uiEditField* field = nullptr;
};

TEST_F(EditFieldTest, TypingCopiesEveryChangeIntoTheView)
{
    // The whole of "old" is selected, so "n" replaces it and "ew" follows. The callback comes once
    // for each input, not for each character: two inputs, two entries.
    uiEditView* view = Begin(L"old");
    EXPECT_TRUE(window.TextInput("n"));
    EXPECT_TRUE(window.TextInput("ew"));
    EXPECT_EQ(TakeLog(), (Log{"changed 1", "changed 1"}));
    EXPECT_EQ(view->text, L"new");
    // The text from before the edit is kept apart and must not follow the typing.
    EXPECT_EQ(view->textAtEditStart, L"old");
    EXPECT_EQ(field->Buffer().Caret(), 3u);
}

TEST_F(EditFieldTest, FlagsAndLimitFilterWhatIsTyped)
{
    // typed holds separate inputs sent in order; changes counts those that altered the text, since
    // an input that is filtered away entirely must not call back.
    struct Case {
        const char* name;
        bool digitsOnly;
        int maxLength;
        std::vector<const char*> typed;
        std::wstring text;
        int changes;
    };
    // In the first row "12a3" gives 123, "x" gives nothing and "4" completes 1234, so there are
    // two changes. In the UTF-16 row the two Chinese characters take two units and the ship two
    // more; the second ship needs two but only one of the five is left.
    const Case cases[] = {
        {"digits only", true, 0, {"12a3", "x", "4"}, L"1234", 2},
        {"maximum length", false, 4, {"abc", "def", "g"}, L"abcd", 2},
        {"maximum length in UTF-16 units",
         false,
         5,
         {"中文", "\xF0\x9F\x9A\xA2", "\xF0\x9F\x9A\xA2"},
         std::wstring(L"中文") + static_cast<wchar_t>(0x1F6A2),
         2},
        {"maximum length of Chinese", false, 3, {"航道中心线"}, L"航道中", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiEditView* view = AddEdit(1, RectF{10, 10, 210, 40});
        // The flags are set on the view before it is opened, so the field starts the edit with
        // them.
        view->digitsOnly = c.digitsOnly;
        view->maxLength = c.maxLength;
        Open(view);
        for (const char* typed : c.typed) {
            window.TextInput(typed);
        }
        EXPECT_EQ(view->text, c.text);
        EXPECT_EQ(static_cast<int>(TakeLog().size()), c.changes);
        // Takes the view out again, so the next row starts with a fresh one under the same tag.
        root.RemoveView(view->id, true);
    }
}

TEST_F(EditFieldTest, DigitsOnlyAndTheLimitApplyToPastesToo)
{
    uiEditView* view = AddEdit(1, RectF{10, 10, 210, 40});
    view->digitsOnly = true;
    view->maxLength = 5;
    Open(view);
    // Shows that digits are filtered before the limit is applied. Cutting to five first would
    // leave "12 34" and so 1234; filtering first gives 12345678, cut to 12345.
    clipboard.text = "12 34-5678";
    EXPECT_TRUE(window.KeyDown(Key::V, kControl));
    EXPECT_EQ(view->text, L"12345");
    EXPECT_EQ(TakeLog(), (Log{"changed 1"}));
}

TEST_F(EditFieldTest, EditingKeys)
{
    struct Step {
        unsigned key;
        unsigned modifiers;
    };
    // A caret of -1 starts the row with the whole text selected.
    struct Case {
        const char* name;
        const wchar_t* text;
        int caret;
        std::vector<Step> keys;
        const wchar_t* after;
        size_t anchor;
        size_t caretAfter;
    };
    // In a single line, up and down act like left and right: 2, then 1, 0 and back to 1. Home,
    // right and shift with end go 0, 1, then select from 1 to 4. Letter keys change nothing here
    // because characters arrive through TextInput, not as keys.
    const Case cases[] = {
        {"backspace", L"abcd", 2, {{Key::Back, 0}}, L"acd", 1, 1},
        {"delete", L"abcd", 2, {{Key::Delete, 0}}, L"abd", 2, 2},
        {"backspace over the selection", L"abcd", -1, {{Key::Back, 0}}, L"", 0, 0},
        {"home and end", L"abcd", 2, {{Key::Home, 0}, {Key::Right, 0}, {Key::End, kShift}}, L"abcd", 1, 4},
        {"shift left twice", L"abcd", 4, {{Key::Left, kShift}, {Key::Left, kShift}}, L"abcd", 4, 2},
        {"ctrl right by words", L"one two", 0, {{Key::Right, kControl}}, L"one two", 4, 4},
        {"ctrl shift left", L"one two", 7, {{Key::Left, kControl | kShift}}, L"one two", 7, 4},
        {"up and down in one line", L"abcd", 2, {{Key::Up, 0}, {Key::Up, 0}, {Key::Down, 0}}, L"abcd", 1, 1},
        {"ctrl a then delete", L"abcd", 2, {{Key::A, kControl}, {Key::Delete, 0}}, L"", 0, 0},
        {"ctrl alt is not a shortcut", L"abcd", 2, {{Key::A, kControl | uiKeyModifier::Alt}}, L"abcd", 2, 2},
        {"plain letters type nothing", L"abcd", 2, {{Key::A, 0}, {Key::X, 0}}, L"abcd", 2, 2},
        {"return types nothing", L"abcd", 2, {{Key::Return, 0}}, L"abcd", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiEditView* view = Begin(c.text, c.caret);
        view->OnEndEdit = nullptr;
        for (const Step& step : c.keys) {
            // The keys go straight to the field rather than through the window, so the rows test
            // the field's own handling.
            field->KeyDown(step.key, step.modifiers);
        }
        EXPECT_EQ(field->Text(), c.after);
        EXPECT_EQ(field->Buffer().Anchor(), c.anchor);
        EXPECT_EQ(field->Buffer().Caret(), c.caretAfter);
        root.RemoveView(view->id, true);
    }
}

TEST_F(EditFieldTest, CtrlASelectsAllAndIsConsumedWhileOtherCtrlKeysReachTheField)
{
    uiEditView* view = Begin(L"harbour", 3);
    EXPECT_TRUE(window.KeyDown(Key::A, kControl));
    EXPECT_EQ(field->Buffer().SelectionStart(), 0u);
    EXPECT_EQ(field->Buffer().SelectionEnd(), 7u);
    // Selecting is not a change, so the view hears nothing.
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(window.KeyDown(Key::C, kControl));
    EXPECT_EQ(clipboard.text, "harbour");
    EXPECT_TRUE(window.KeyDown(Key::X, kControl));
    EXPECT_EQ(view->text, L"");
    EXPECT_EQ(TakeLog(), (Log{"changed 1"}));
    clipboard.text = "航道";
    // Shift with Insert and Ctrl with V both paste, which is why the word appears twice.
    EXPECT_TRUE(window.KeyDown(Key::Insert, kShift));
    EXPECT_TRUE(window.KeyDown(Key::V, kControl));
    EXPECT_EQ(view->text, L"航道航道");
    // The caret stands at the end after the pastes, so this selects back to the start. Ctrl with
    // Insert then copies and Shift with Delete cuts.
    EXPECT_TRUE(window.KeyDown(Key::Home, kShift));
    EXPECT_TRUE(window.KeyDown(Key::Insert, kControl));
    EXPECT_EQ(clipboard.text, "航道航道");
    EXPECT_TRUE(window.KeyDown(Key::Delete, kShift));
    EXPECT_EQ(view->text, L"");
}

TEST_F(EditFieldTest, PasswordShowsBulletsAndNeverLeavesByTheClipboard)
{
    uiEditView* view = AddEdit(1, RectF{10, 10, 210, 40}, L"s3cret");
    view->password = true;
    Open(view);
    EXPECT_EQ(field->DisplayText(), std::wstring(6, kPasswordBullet));
    clipboard.text = "before";
    // Both copy shortcuts and both cut shortcuts are tried. A refused cut must also leave the text
    // in place, or the user would lose it.
    window.KeyDown(Key::C, kControl);
    window.KeyDown(Key::X, kControl);
    window.KeyDown(Key::Insert, kControl);
    window.KeyDown(Key::Delete, kShift);
    EXPECT_EQ(clipboard.text, "before");
    // Counting the writes catches more than comparing the text does: the clipboard must not be
    // touched at all.
    EXPECT_EQ(clipboard.sets, 0);
    EXPECT_EQ(view->text, L"s3cret");
    // The password was selected as a whole when the edit began, and the refused shortcuts left it
    // selected, so "x" replaces all of it.
    window.TextInput("x");
    EXPECT_EQ(view->text, L"x");
    EXPECT_EQ(field->DisplayText(), std::wstring(1, kPasswordBullet));

    // Drawn, it shows bullets and nothing of the text.
    RecordingCanvas canvas(400, 300);
    window.Draw(&canvas.Canvas());
    bool sawBullet = false;
    for (const CanvasRecord& record : canvas.Log().Records()) {
        if (record.op == CanvasOp::Text) {
            EXPECT_EQ(record.text.find(L'x'), std::wstring::npos);
            sawBullet = sawBullet || record.text == std::wstring(1, kPasswordBullet);
        }
    }
    // Without this the loop would pass even if no text had been drawn.
    EXPECT_TRUE(sawBullet);
}

TEST_F(EditFieldTest, ACompositionIsShownAndTheCommitIsTyped)
{
    uiEditView* view = Begin(L"ab", 1);
    // The composition appears at the caret in the displayed text only: "a", "zh", "b". The buffer
    // and the view keep "ab", and no change is reported until the commit.
    EXPECT_TRUE(window.TextEditing("zh", 2));
    EXPECT_EQ(field->Composition(), L"zh");
    EXPECT_EQ(field->DisplayText(), L"azhb");
    EXPECT_EQ(field->Text(), L"ab");
    EXPECT_EQ(view->text, L"ab");
    EXPECT_TRUE(TakeLog().empty());
    // Keys belong to the input method while it composes.
    EXPECT_TRUE(window.KeyDown(Key::Back, 0));
    EXPECT_TRUE(window.KeyDown(Key::Return, 0));
    EXPECT_EQ(field->Text(), L"ab");
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(window.TextInput("中"));
    EXPECT_EQ(field->Composition(), L"");
    EXPECT_EQ(view->text, L"a中b");
    // The commit goes in at 1, where the composition stood, and leaves the caret behind it at 2.
    EXPECT_EQ(field->Buffer().Caret(), 2u);
    EXPECT_EQ(TakeLog(), (Log{"changed 1"}));
}

TEST_F(EditFieldTest, ChineseTypedThroughACompositionWithTheCandidateWindowAtTheCaret)
{
    uiEditView* view = Begin(L"");
    struct Syllable {
        std::vector<const char*> preedits;
        const char* commit;
    };
    const Syllable syllables[] = {
        {{"h", "ha", "han", "hang"}, "航"},
        {{"d", "da", "dao"}, "道"},
        {{"z", "zh", "zho", "zhon", "zhong"}, "中"},
        {{"x", "xi", "xin"}, "心"},
    };
    // Despite its name this holds the left edge of the caret after the last commit. It starts at
    // -1 so that the first syllable passes from any position.
    int previousRight = -1;
    for (const Syllable& s : syllables) {
        for (const char* preedit : s.preedits) {
            // Cleared before each step, so that the last rectangle found is one reported by that
            // step.
            input.caretRects.clear();
            // The cursor is given as the length of the string, which puts it at the end of the
            // composition; the letters are ASCII, so bytes and characters agree.
            EXPECT_TRUE(window.TextEditing(preedit, static_cast<int>(std::string(preedit).size())));
            ASSERT_FALSE(input.caretRects.empty());
            const RectI caret = input.caretRects.back();
            // The candidate window stands at the caret at the end of the composition, inside the field.
            EXPECT_GT(caret.left, previousRight);
            EXPECT_GE(caret.top, field->Rect().top);
            EXPECT_LE(caret.bottom, field->Rect().bottom);
            EXPECT_LT(caret.right, field->Rect().right);
        }
        input.caretRects.clear();
        EXPECT_TRUE(window.TextInput(s.commit));
        ASSERT_FALSE(input.caretRects.empty());
        // Each committed character moves the caret further right than the commit before it.
        EXPECT_GT(input.caretRects.back().left, previousRight);
        previousRight = input.caretRects.back().left;
    }
    EXPECT_EQ(view->text, L"航道中心");
    EXPECT_EQ(TakeLog(), (Log{"changed 1", "changed 1", "changed 1", "changed 1"}));
    EXPECT_EQ(field->Composition(), L"");
    // An empty composition ends one without typing anything.
    window.TextEditing("q", 1);
    window.TextEditing("", 0);
    EXPECT_EQ(view->text, L"航道中心");
    EXPECT_EQ(field->DisplayText(), L"航道中心");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(EditFieldTest, ACompositionOverASelectionDeletesItFirst)
{
    uiEditView* view = Begin(L"abc", -1);
    // The selection is deleted as soon as composing starts, not at the commit. It is an edit of
    // its own, so the view is told once now and once more for the committed text.
    window.TextEditing("n", 1);
    EXPECT_EQ(view->text, L"");
    EXPECT_EQ(TakeLog(), (Log{"changed 1"}));
    window.TextInput("你");
    EXPECT_EQ(view->text, L"你");
    EXPECT_EQ(TakeLog(), (Log{"changed 1"}));
}

TEST_F(EditFieldTest, ACompositionEndsWithTheEdit)
{
    uiEditView* view = Begin(L"ab", 2);
    window.TextEditing("zh", 2);
    // Ending the edit throws the unfinished composition away rather than typing it, so the view
    // keeps "ab".
    window.ReleaseFocus();
    EXPECT_EQ(field->Composition(), L"");
    EXPECT_EQ(view->text, L"ab");
    // With no field being edited the window refuses late input from the input method.
    EXPECT_FALSE(window.TextInput("中"));
    EXPECT_FALSE(window.TextEditing("zh", 2));
    EXPECT_EQ(view->text, L"ab");
    // Each start of text input was matched by a stop, so the input method is not left running.
    EXPECT_EQ(input.starts, input.stops);
}

TEST_F(EditFieldTest, ASingleLineFieldScrollsTheCaretIntoView)
{
    // The field is only 80 pixels wide, and 48 is past the last of the text's 47 characters, so
    // the caret belongs at the end and the text has to scroll to show it.
    Begin(L"The pilot boards at the outer anchorage at 0400", 48, RectF{10, 10, 90, 40});
    const RectI rect = field->Rect();
    EXPECT_GT(field->ScrollX(), 0);
    RectI caret = field->CaretRect();
    EXPECT_GE(caret.left, rect.left);
    EXPECT_LE(caret.right, rect.right);
    field->KeyDown(Key::Home, 0);
    EXPECT_FLOAT_EQ(field->ScrollX(), 0);
    caret = field->CaretRect();
    EXPECT_EQ(caret.left, rect.left);
    field->KeyDown(Key::End, 0);
    caret = field->CaretRect();
    EXPECT_LE(caret.right, rect.right);
    // The caret sits within three pixels of the right edge: the field scrolls just far enough and
    // leaves no wide gap behind the text.
    EXPECT_GE(caret.left, rect.right - 3);
}

TEST_F(EditFieldTest, AMultiLineFieldWrapsScrollsAndMovesByLines)
{
    std::wstring text;
    for (int i = 0; i < 12; ++i) {
        text += L"line " + std::to_wstring(i) + L"\n";
    }
    text += L"last";
    uiEditView* view = AddEdit(1, RectF{10, 10, 210, 70}, text, true);
    view->caretPosition = 0;
    view->verticalScrollBar = true;
    Open(view);
    // Editing begins scrolled to the end.
    EXPECT_GT(field->ScrollY(), 0);
    EXPECT_TRUE(field->VerticalScrollBar());
    const TextLayout& layout = field->DisplayLayout();
    EXPECT_EQ(layout.Lines().size(), 13u);
    // Returns to the very start, which gives the line moves below a known position to count from.
    field->KeyDown(Key::Home, kControl);
    EXPECT_FLOAT_EQ(field->ScrollY(), 0);
    field->KeyDown(Key::Down, 0);
    field->KeyDown(Key::Down, 0);
    EXPECT_EQ(field->Buffer().Caret(), 14u);  // the start of "line 2"
    field->KeyDown(Key::End, 0);
    EXPECT_EQ(field->Buffer().Caret(), 20u);
    // Next is the page down key; it must move the caret past the current line and scroll along
    // with it.
    field->KeyDown(Key::Next, 0);
    EXPECT_GT(field->Buffer().Caret(), 20u);
    EXPECT_GT(field->ScrollY(), 0);
    const RectI caret = field->CaretRect();
    EXPECT_GE(caret.top, field->Rect().top);
    EXPECT_LE(caret.bottom, field->Rect().bottom);
    field->KeyDown(Key::End, kControl);
    EXPECT_EQ(field->Buffer().Caret(), text.size());
    // The wheel scrolls.
    const float bottom = field->ScrollY();
    // A positive turn scrolls up, towards a smaller offset. The point (50, 30) is inside the
    // field; (300, 200) further down is outside, so that turn is not taken.
    EXPECT_TRUE(window.Wheel(50, 30, 120));
    EXPECT_LT(field->ScrollY(), bottom);
    EXPECT_FALSE(window.Wheel(300, 200, 120));

    // A long line wraps at the width less the scroll bar.
    view->SetText(L"wrap wrap wrap wrap wrap wrap wrap wrap wrap wrap wrap wrap");
    const TextLayout& wrapped = field->DisplayLayout();
    EXPECT_GT(wrapped.Lines().size(), 1u);
    EXPECT_LE(wrapped.Width(), static_cast<float>(field->Rect().right - field->Rect().left - kEditScrollBarWidth));
}

TEST_F(EditFieldTest, TheMousePlacesTheCaretAndDragsASelection)
{
    uiEditView* view = Begin(L"abcdef", 0);
    const TextLayout& layout = field->DisplayLayout();
    // Layout positions count from the start of the text and mouse positions from the window, so
    // the field's left edge is added to each.
    const auto left = static_cast<float>(field->Rect().left);
    const float y = static_cast<float>(field->Rect().top) + 5;
    // Slightly right of boundary 2, and below slightly left of boundary 5: the nearest boundary
    // must win from either side.
    EXPECT_TRUE(window.MouseDown(left + layout.CaretX(2) + 0.3f, y, false));
    EXPECT_EQ(field->Buffer().Caret(), 2u);
    EXPECT_FALSE(field->Buffer().HasSelection());
    EXPECT_TRUE(window.MouseMove(left + layout.CaretX(5) - 0.3f, y));
    EXPECT_TRUE(window.MouseUp(left + layout.CaretX(5) - 0.3f, y));
    EXPECT_EQ(field->Buffer().Anchor(), 2u);
    EXPECT_EQ(field->Buffer().Caret(), 5u);
    // Moves without a press and presses outside are not the field's.
    EXPECT_FALSE(window.MouseMove(left, y));
    EXPECT_FALSE(window.MouseUp(left, y));
    EXPECT_FALSE(window.MouseDown(left, 200, false));
    // Shift extends from the anchor.
    EXPECT_TRUE(window.MouseDown(left + 150, y, true));
    window.MouseUp(left + 150, y);
    EXPECT_EQ(field->Buffer().Anchor(), 2u);
    EXPECT_EQ(field->Buffer().Caret(), 6u);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(view->text, L"abcdef");
}

TEST_F(EditFieldTest, TheFieldDrawsBackgroundTextSelectionAndCaret)
{
    uiEditView* view = AddEdit(1, RectF{10, 10, 210, 40}, L"航道 ABC");
    // Almost transparent on purpose: the field must paint it with alpha 255, keeping only the red,
    // green and blue.
    view->backgroundColor = Color{250, 250, 200, 10};
    view->textColor = Color{0, 0, 128, 255};
    view->caretPosition = 2;
    Open(view);

    RecordingCanvas canvas(400, 300);
    window.Draw(&canvas.Canvas());
    const auto& records = canvas.Log().Records();
    ASSERT_FALSE(records.empty());
    // The opaque background over the field's rectangle, then the text, then the caret in the text colour.
    EXPECT_EQ(records.front().op, CanvasOp::Rect);
    EXPECT_EQ(records.front().color, (Color{250, 250, 200, 255}));
    // The painted rectangle reaches one unit further right and down than the view's edges at 210
    // and 40.
    EXPECT_EQ(records.front().coords, (std::vector<float>{10, 10, 211, 41}));
    auto text =
        std::find_if(records.begin(), records.end(), [](const CanvasRecord& r) { return r.op == CanvasOp::Text; });
    ASSERT_NE(text, records.end());
    EXPECT_EQ(text->text, L"航道 ABC");
    EXPECT_EQ(text->color, (Color{0, 0, 128, 255}));
    EXPECT_FLOAT_EQ(text->fontSize, 19);
    // The caret is drawn last, on top of the text, so it is the final record.
    const CanvasRecord& caret = records.back();
    EXPECT_EQ(caret.op, CanvasOp::Rect);
    EXPECT_EQ(caret.color, (Color{0, 0, 128, 255}));
    EXPECT_NEAR(caret.coords[0], 10 + field->DisplayLayout().CaretX(2), 1.0f);

    // A selection: the highlight, the text, and the text again in the highlight's text colour.
    field->KeyDown(Key::Right, kShift);
    // Drops the records of the first drawing, so the counts cover only the one with the selection.
    canvas.Log().Clear();
    window.Draw(&canvas.Canvas());
    int highlights = 0;
    int selectedTexts = 0;
    for (const CanvasRecord& record : canvas.Log().Records()) {
        highlights += record.op == CanvasOp::Rect && record.color == kEditSelectionBackground ? 1 : 0;
        selectedTexts += record.op == CanvasOp::Text && record.color == kEditSelectionText ? 1 : 0;
    }
    EXPECT_EQ(highlights, 1);
    EXPECT_EQ(selectedTexts, 1);

    // Hidden, nothing.
    window.ReleaseFocus();
    canvas.Log().Clear();
    window.Draw(&canvas.Canvas());
    EXPECT_TRUE(canvas.Log().Records().empty());
}

}  // namespace
}  // namespace Velkor
