// Edit views and the order of their callbacks: beginning an edit, SetText while idle and while editing, Enter in
// single-line and multi-line fields, loss of focus, a tap on another field with the mouse and with touch, a detached
// or destroyed owner, read-only views, and where the field is placed and how it is styled.
#include <gtest/gtest.h>

#include "tests/ui/EditTestSupport.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using Log = std::vector<std::string>;

// Drives edit views through taps, typed text, keys and focus changes, and checks the exact order
// in which their callbacks reach the log. An edit starts with OnTap or PlaceEditWindow, which
// makes the view the owner of the window's field; later input goes through the window to that
// field, and from there to the owner's text and callbacks. Ending an edit hides the field and
// clears its owner, so the field can still be inspected after the view is gone. The log is shared
// within a test, so TakeLog often runs just before the action under test to drop the entries of
// the setup.
class EditViewTest : public EditFixture, public testing::Test {};

TEST_F(EditViewTest, BeginningAnEditLoadsSelectsFocusesAndOwnsTheField)
{
    uiEditView* a = AddEdit(1, RectF{10, 20, 110, 40}, L"alpha");
    // A value that differs from the text, so the check in the callback proves that beginning the
    // edit overwrites it.
    a->textAtEditStart = L"stale";
    // Replaces the logger that Watch installed, so it has to add the "begin" entry itself.
    a->OnBeginEdit = [this](uiEditView* v) {
        // The text at edit start is set before the callback; the field does not stand for the view yet.
        EXPECT_EQ(v->textAtEditStart, L"alpha");
        EXPECT_FALSE(v->IsEditing());
        log.Add("begin", v);
    };
    // Cleared after the setup, so that the later check proves the tap itself asked for a repaint.
    root.repaint = false;
    a->OnTap(a, 50, 30);
    EXPECT_EQ(TakeLog(), (Log{"begin 1"}));
    uiEditField* field = Field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->owner, a);
    EXPECT_TRUE(a->IsEditing());
    EXPECT_TRUE(field->Visible());
    EXPECT_TRUE(field->Focused());
    EXPECT_TRUE(input.running);
    EXPECT_EQ(field->Text(), L"alpha");
    // With caretPosition left at its default the whole text is selected: five characters, from 0
    // to 5. Typing then replaces the old text, which the test of tapping another field relies on.
    EXPECT_EQ(field->Buffer().SelectionStart(), 0u);
    EXPECT_EQ(field->Buffer().SelectionEnd(), 5u);
    EXPECT_TRUE(root.repaint);
    // The field is one pixel larger than the view in each direction: a 100 by 20 view gives 101 by
    // 21, so the right edge is 10 + 101 = 111 and the bottom edge 20 + 21 = 41.
    EXPECT_EQ(field->Rect(), (RectI{10, 20, 111, 41}));
    EXPECT_EQ(field->FontHeight(), 19);
    EXPECT_FALSE(field->MultiLine());
}

// SetText reports a change only when the text differs, and a multi-line view that is being edited
// reports none even then. An idle view also takes the new text as its textAtEditStart, while an
// edit in progress keeps the text it began with.
TEST_F(EditViewTest, SetTextCallsTextChangedAsTheFieldWould)
{
    struct Case {
        const char* name;
        bool editing;
        bool multiLine;
        const wchar_t* newText;
        Log log;
        const wchar_t* textAtEditStart;
    };
    // The columns are: name, editing, multi-line, new text, expected log, expected
    // textAtEditStart. Each view starts with the text "old" and the mark "start". In the editing
    // rows PlaceEditWindow has already turned "start" into "old" before SetText runs, which is why
    // "start" survives only in the idle row whose text does not change.
    const Case cases[] = {
        {"idle, same text", false, false, L"old", {}, L"start"},
        {"idle, new text", false, false, L"new", {"changed 1"}, L"new"},
        {"idle multi-line, new text", false, true, L"new", {"changed 1"}, L"new"},
        {"editing single-line, same text", true, false, L"old", {}, L"old"},
        {"editing single-line, new text", true, false, L"new", {"changed 1"}, L"old"},
        {"editing multi-line, new text", true, true, L"new", {}, L"old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiEditView* view = AddEdit(1, RectF{10, 10, 200, 40}, L"old", c.multiLine);
        view->textAtEditStart = L"start";
        if (c.editing) {
            view->PlaceEditWindow();
        }
        // Drops the "begin" entry of the editing rows, so the log holds only what SetText causes.
        TakeLog();
        view->SetText(c.newText);
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(view->text, c.newText);
        EXPECT_EQ(view->textAtEditStart, c.textAtEditStart);
        if (c.editing) {
            // The second argument has to match the kind of the view, since single-line and
            // multi-line edits use different fields.
            uiEditField* field = window.GetNativeEdit(false, c.multiLine);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->Text(), c.newText);
            EXPECT_TRUE(view->IsEditing());
        }
        // Destroys the view and so releases the field, because the next row adds another view with
        // the same tag at the same place.
        root.RemoveView(view->id, true);
    }
}

// The edit is over before OnEnter runs, so a handler of Enter finds the field already free and may
// open another one. No "focus-lost" is logged, which tells this ending apart from a real loss of
// focus.
TEST_F(EditViewTest, EnterInASingleLineFieldEndsTheEditBeforeTheEnterCallback)
{
    uiEditView* a = AddEdit(1, RectF{10, 10, 200, 40}, L"abc");
    a->PlaceEditWindow();
    TakeLog();
    EXPECT_TRUE(window.KeyDown(Key::Return, 0));
    EXPECT_EQ(TakeLog(), (Log{"end 1", "enter 1"}));
    uiEditField* field = Field();
    EXPECT_FALSE(field->Visible());
    EXPECT_FALSE(field->Focused());
    EXPECT_EQ(field->owner, nullptr);
    EXPECT_FALSE(input.running);
    EXPECT_EQ(a->text, L"abc");
    // A following loss of focus calls nothing more, and keys go to the root pack again.
    window.ReleaseFocus();
    // Called directly as well as through the window, to show that a field without an owner has
    // nobody to report to.
    field->EndEditAsFocusLost();
    EXPECT_TRUE(TakeLog().empty());
    // KeyDown returns whether the field took the key; false leaves it to the root pack.
    EXPECT_FALSE(window.KeyDown(Key::Return, 0));
}

TEST_F(EditViewTest, EnterInAMultiLineFieldCallsEnterAndTypesALineBreak)
{
    uiEditView* a = AddEdit(1, RectF{10, 10, 200, 80}, L"ab", true);
    // Puts the caret between "a" and "b" with nothing selected. The default would select both
    // letters, and the line break would replace them.
    a->caretPosition = 1;
    a->PlaceEditWindow();
    TakeLog();
    EXPECT_TRUE(window.KeyDown(Key::Return, 0));
    // OnEnter runs before the line break is inserted, so a handler still sees the old text. The
    // break is stored as a single \n.
    EXPECT_EQ(TakeLog(), (Log{"enter 1", "changed 1"}));
    EXPECT_EQ(a->text, L"a\nb");
    EXPECT_TRUE(a->IsEditing());
    EXPECT_TRUE(window.GetNativeEdit(false, true)->Focused());
    // Loss of focus ends it.
    window.ReleaseFocus();
    EXPECT_EQ(TakeLog(), (Log{"focus-lost 1", "end 1"}));
    EXPECT_FALSE(a->IsEditing());
}

TEST_F(EditViewTest, TappingAnotherFieldEndsTheFirstEditThenBeginsTheSecond)
{
    // With the mouse the window takes the focus before the press reaches the views; with touch it does not, and
    // beginning the second edit ends the first itself.
    for (bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "mouse" : "touch");
        uiEditView* a = AddEdit(1, RectF{10, 10, 200, 40}, L"alpha");
        uiEditView* b = AddEdit(2, RectF{10, 60, 200, 90}, L"bravo");
        a->OnTap(a, 20, 20);
        // The tap selected all of "alpha", so the typed "X" replaces it instead of being added to
        // it.
        EXPECT_TRUE(window.TextInput("X"));
        EXPECT_EQ(TakeLog(), (Log{"begin 1", "changed 1"}));
        if (mouse) {
            // The point lies outside the first field, so the press is not consumed and may reach
            // the views. The explicit ReleaseFocus plays the part of the window taking the focus.
            EXPECT_FALSE(window.MouseDown(20, 70, false));
            window.ReleaseFocus();
        }
        b->OnTap(b, 20, 70);
        // Both ways give the same order: the first view is told about its end completely before
        // the second one begins, so handlers do not see two edits at once.
        EXPECT_EQ(TakeLog(), (Log{"focus-lost 1", "end 1", "begin 2"}));
        EXPECT_EQ(a->text, L"X");
        // The edit changed the text but not its starting text, so a handler can compare the two to
        // find out whether anything was edited.
        EXPECT_EQ(a->textAtEditStart, L"alpha");
        EXPECT_EQ(b->text, L"bravo");
        EXPECT_EQ(Field()->owner, b);
        EXPECT_EQ(Field()->Text(), L"bravo");
        EXPECT_TRUE(Field()->Focused());
        EXPECT_EQ(Field()->Rect().top, 60);
        root.RemoveView(a->id, true);
        root.RemoveView(b->id, true);
        TakeLog();
    }
}

// The window keeps one field at a time, and a multi-line view cannot use a single-line field.
// Replacing the field has to end the first edit with the same callbacks as a loss of focus. The
// log is not emptied before the tap, so it opens with the "begin 1" of the setup.
TEST_F(EditViewTest, AFieldOfTheOtherKindEndsTheEditTheOldFieldCarried)
{
    uiEditView* a = AddEdit(1, RectF{10, 10, 200, 40}, L"one");
    uiEditView* b = AddEdit(2, RectF{10, 60, 200, 120}, L"two", true);
    a->PlaceEditWindow();
    const uiEditField* single = window.GetNativeEdit(false, false);
    ASSERT_NE(single, nullptr);
    ASSERT_FALSE(single->MultiLine());
    b->OnTap(b, 20, 70);
    EXPECT_EQ(TakeLog(), (Log{"begin 1", "focus-lost 1", "end 1", "begin 2"}));
    // The old field is freed before the new one is made, so the new one may well get its address: a field's kind is
    // fixed when it is made, so a multi-line field is a new one.
    uiEditField* multi = window.GetNativeEdit(false, true);
    ASSERT_NE(multi, nullptr);
    EXPECT_TRUE(multi->MultiLine());
    EXPECT_EQ(multi->owner, b);
    EXPECT_EQ(multi->Text(), L"two");
    // No callback of the old field was running during the replacement, so nothing has to stay on
    // the retired list.
    EXPECT_TRUE(window.RetiredFields().empty());
}

TEST_F(EditViewTest, CaretPositionPlacesTheCaretOrSelectsAll)
{
    struct Case {
        int caretPosition;
        size_t anchor;
        size_t caret;
    };
    // A negative position selects everything, with the anchor at 0 and the caret at the end. Other
    // positions set both to the same place, limited to the text length: 40 becomes 6 for the six
    // letters of "harbor".
    const Case cases[] = {{-1, 0, 6}, {-7, 0, 6}, {0, 0, 0}, {3, 3, 3}, {6, 6, 6}, {40, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caretPosition);
        uiEditView* view = AddEdit(1, RectF{10, 10, 200, 40}, L"harbor");
        view->caretPosition = c.caretPosition;
        view->PlaceEditWindow();
        EXPECT_EQ(Field()->Buffer().Anchor(), c.anchor);
        EXPECT_EQ(Field()->Buffer().Caret(), c.caret);
        root.RemoveView(view->id, true);
    }
}

TEST_F(EditViewTest, LossOfFocusCallsFocusLostThenEndEdit)
{
    uiEditView* a = AddEdit(1, RectF{10, 10, 200, 40}, L"abc");
    a->PlaceEditWindow();
    TakeLog();
    window.ReleaseFocus();
    EXPECT_EQ(TakeLog(), (Log{"focus-lost 1", "end 1"}));
    EXPECT_FALSE(Field()->Visible());
    EXPECT_EQ(Field()->owner, nullptr);
    // Each start of the input method is matched by a stop, so text input does not stay on after
    // the edit.
    EXPECT_EQ(input.starts, input.stops);
    // Nothing is focused any more: a second loss calls nothing.
    window.ReleaseFocus();
    EXPECT_TRUE(TakeLog().empty());
}

// Removing a view without destroying it leaves the field with an owner that has no root. Whichever
// input comes next, the field has to drop that owner and hide, without a callback and without
// writing to the text.
TEST_F(EditViewTest, ADetachedOwnerIsLetGoSilentlyAtTheNextReport)
{
    using Action = void (*)(uiEditWindow&);
    const std::pair<const char*, Action> actions[] = {
        {"typing", [](uiEditWindow& w) { w.TextInput("x"); }},
        {"enter", [](uiEditWindow& w) { w.KeyDown(Key::Return, 0); }},
        {"loss of focus", [](uiEditWindow& w) { w.ReleaseFocus(); }},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        uiEditView* a = AddEdit(1, RectF{10, 10, 200, 40}, L"abc");
        a->PlaceEditWindow();
        TakeLog();
        // False detaches the view without deleting it, so the test owns it from this point and
        // deletes it at the end of the round.
        ASSERT_TRUE(root.RemoveView(a->id, false));
        action(window);
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_FALSE(Field()->Visible());
        EXPECT_EQ(Field()->owner, nullptr);
        EXPECT_EQ(a->text, L"abc");
        delete a;
    }
}

TEST_F(EditViewTest, DestroyingTheEditedViewHidesTheFieldWithoutCallbacks)
{
    uiEditView* a = AddEdit(1, RectF{10, 10, 200, 40}, L"abc");
    a->PlaceEditWindow();
    TakeLog();
    // True deletes the view, so "a" must not be used after this line. The field has to let go of
    // its owner at once, since a later report would reach freed memory.
    ASSERT_TRUE(root.RemoveView(a->id, true));
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_FALSE(Field()->Visible());
    EXPECT_EQ(Field()->owner, nullptr);
    EXPECT_FALSE(input.running);
    window.ReleaseFocus();
    EXPECT_FALSE(window.TextInput("x"));
    EXPECT_TRUE(TakeLog().empty());
}

// A callback may delete the view it was called for. The field has to notice this after each
// callback and skip the rest: "enter" after "end" in the first half, "end" after "focus-lost" in
// the second.
TEST_F(EditViewTest, ACallbackThatDestroysTheViewEndsTheCallbacks)
{
    uiEditView* a = AddEdit(1, RectF{10, 10, 200, 40}, L"abc");
    a->OnEndEdit = [this](uiEditView* v) {
        log.Add("end", v);
        root.RemoveView(v->id, true);
    };
    a->PlaceEditWindow();
    TakeLog();
    EXPECT_TRUE(window.KeyDown(Key::Return, 0));
    EXPECT_EQ(TakeLog(), (Log{"end 1"}));
    EXPECT_FALSE(Field()->Visible());

    uiEditView* b = AddEdit(2, RectF{10, 10, 200, 40}, L"abc");
    b->OnFocusLost = [this](uiEditView* v) {
        log.Add("focus-lost", v);
        root.RemoveView(v->id, true);
    };
    b->PlaceEditWindow();
    TakeLog();
    window.ReleaseFocus();
    EXPECT_EQ(TakeLog(), (Log{"focus-lost 2"}));
}

// OnEnter opens a multi-line field while the single-line field is still handling the key press.
// The old field therefore goes to the retired list instead of being deleted under its own running
// method. Its edit had already ended, so the log holds no "focus-lost 1".
TEST_F(EditViewTest, ACallbackThatOpensAFieldOfTheOtherKindLeavesTheOldFieldAliveUntilItReturns)
{
    uiEditView* a = AddEdit(1, RectF{10, 10, 200, 40}, L"one");
    uiEditView* b = AddEdit(2, RectF{10, 60, 200, 120}, L"two", true);
    a->OnEnter = [this, b](uiEditView* v) {
        log.Add("enter", v);
        b->PlaceEditWindow();
    };
    a->PlaceEditWindow();
    TakeLog();
    EXPECT_TRUE(window.KeyDown(Key::Return, 0));
    EXPECT_EQ(TakeLog(), (Log{"end 1", "enter 1", "begin 2"}));
    EXPECT_EQ(window.GetNativeEdit(false, true)->owner, b);
    EXPECT_TRUE(window.GetNativeEdit(false, true)->Focused());
    // The replaced field was freed once its key press returned.
    EXPECT_TRUE(window.RetiredFields().empty());
}

// Read-only stops the tap, not PlaceEditWindow: code can still open the field so that its text can
// be selected and copied. Typing, Backspace and cutting then change nothing and log nothing.
TEST_F(EditViewTest, AReadOnlyViewOpensNoFieldByTapButStaysReadOnlyWhenOpened)
{
    uiEditView* a = AddEdit(1, RectF{10, 10, 200, 40}, L"fixed");
    a->readOnly = true;
    a->OnTap(a, 20, 20);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Field(), nullptr);
    a->PlaceEditWindow();
    EXPECT_EQ(TakeLog(), (Log{"begin 1"}));
    ASSERT_NE(Field(), nullptr);
    EXPECT_TRUE(Field()->ReadOnly());
    window.TextInput("x");
    window.KeyDown(Key::Back, 0);
    window.KeyDown(Key::X, kControl);
    EXPECT_EQ(a->text, L"fixed");
    EXPECT_TRUE(TakeLog().empty());
    // Copying out of it still works.
    window.KeyDown(Key::C, kControl);
    EXPECT_EQ(clipboard.text, "fixed");
}

// Covers two ways of having no field to open: a view that belongs to no root pack, and a view
// whose root pack has no edit window attached. In both, the call returns before OnBeginEdit.
TEST_F(EditViewTest, WithoutAWindowOrARootNothingHappens)
{
    uiEditView loose;
    Watch(&loose);
    loose.PlaceEditWindow();
    EXPECT_TRUE(TakeLog().empty());

    uiRootPack other;
    auto* view = MakeViewAt<uiEditView>(0, 0, 100, 20);
    Watch(view);
    other.AddToRoot(view);
    other.Layout();
    view->OnTap(view, 5, 5);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_FALSE(view->IsEditing());
}

TEST_F(EditViewTest, TheFieldIsStyledLikeTheViewAndFollowsItsLayout)
{
    auto* form = MakeViewAt<uiForm>(50, 40, 300, 200);
    root.AddToRoot(form);
    auto* view = new uiEditView;
    view->SetX(At(10.5f))->SetWidth(Fixed(99.8f))->SetY(At(20.25f))->SetHeight(Fixed(20.7f));
    view->backgroundColor = Color{10, 20, 30, 40};
    view->textColor = Color{200, 100, 0, 255};
    view->fontFamily = L"Arial Narrow";
    view->fontSize = 3.0f;
    view->rightAligned = true;
    view->digitsOnly = true;
    view->password = true;
    view->maxLength = 12;
    form->pack.AddToRoot(view);
    root.Layout();
    // Changed after the layout, so the pixel frames stay as they are and only the font height
    // depends on it: 3.0 / 0.25 = 12 pixels.
    root.displayScale = 0.25f;
    view->PlaceEditWindow();
    uiEditField* field = Field();
    ASSERT_NE(field, nullptr);
    // The field is opaque: the view's alpha of 40 becomes 255, while red, green and blue are kept.
    EXPECT_EQ(field->BackgroundColor(), (Color{10, 20, 30, 255}));
    EXPECT_EQ(field->TextColor(), (Color{200, 100, 0, 255}));
    EXPECT_EQ(field->FontFamily(), L"Arial Narrow");
    EXPECT_EQ(field->FontHeight(), 12);
    EXPECT_TRUE(field->RightAligned());
    EXPECT_TRUE(field->DigitsOnly());
    EXPECT_TRUE(field->Password());
    EXPECT_FALSE(field->ReadOnly());
    EXPECT_EQ(field->Limit(), 12u);
    // Frame plus the form pack's origin: (60.5, 60.25) to (160.3, 80.95).
    EXPECT_EQ(field->Rect(), (RectI{60, 60, 160, 81}));

    // The field follows the view when the layout moves it.
    form->SetX(At(70));
    root.Layout();
    EXPECT_EQ(field->Rect(), (RectI{80, 60, 180, 81}));
}

TEST(EditViewRulesTest, FontHeightAndFieldRectangle)
{
    struct FontCase {
        float size;
        float scale;
        float ratio;
        int pixels;
    };
    // The height is size / scale * ratio, rounded to the nearest pixel with halves away from zero:
    // 0.5 / 0.2 = 2.5 gives 3, and -2.5 gives -3. A scale of 0 gives 0 instead of a division by
    // zero.
    const FontCase fonts[] = {
        {3.8f, 0.2f, 1, 19},  {0.5f, 0.2f, 1, 3},   {0.3f, 0.2f, 1, 2},
        {3.8f, 0.25f, 2, 30}, {-0.5f, 0.2f, 1, -3}, {1, 0, 1, 0},
    };
    for (const FontCase& c : fonts) {
        EXPECT_EQ(uiEditView::FontPixelHeight(c.size, c.scale, c.ratio), c.pixels) << c.size << " " << c.scale;
    }
    struct RectCase {
        RectF frame;
        float originX;
        float originY;
        float ratio;
        RectI field;
    };
    // The position is cut towards zero, so -3.5 becomes -3, and the size is cut before one is
    // added. In the first row 10.7 + 5 gives 15, and the width of 99.8 gives 100, so the right
    // edge is 115. An empty frame still gets one pixel, and a huge width is limited to 1000000
    // before the one is added.
    const RectCase rects[] = {
        {{10.7f, 20.2f, 110.5f, 40.9f}, 5, 0, 1, {15, 20, 115, 41}},
        {{0, 0, 50, 10}, 0, 0, 2, {0, 0, 101, 21}},
        {{-3.5f, 0, 0, 0}, 0, 0, 1, {-3, 0, 1, 1}},
        {{0, 0, 1e30f, 5}, 0, 0, 1, {0, 0, 1000001, 6}},
    };
    for (const RectCase& c : rects) {
        EXPECT_EQ(uiEditView::FieldRect(c.frame, c.originX, c.originY, c.ratio), c.field) << c.frame.left;
    }
}

}  // namespace
}  // namespace Velkor
