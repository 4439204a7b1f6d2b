// The input form: the UTF-16 number check, OK with and without the number check and the judge, the refused and the
// format-error states with what they draw, the placeholder, and the gestures the buttons swallow.
#include "panels/main/InputForm.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "render/CanvasRecorder.h"
#include "tests/ui/EditTestSupport.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::EditFixture;
using UI::InputForm;

// The table pins the grammar: one optional sign, digits that may be missing before the point, and
// an exponent that needs digits of its own and takes no fraction. The whole text has to match, so
// the trailing space in "1 " fails it, and a full-width digit does not count as a digit.
TEST(IsNumberTextWTest, AcceptsDecimalNumbersOnly)
{
    struct Case {
        const wchar_t* text;
        bool number;
    };
    const Case cases[] = {
        {L"1", true},      {L"-2.5", true}, {L"1e5", true}, {L".5", true},  {L"1E-3", true}, {L"+7", true},
        {L"", false},      {L"-", false},   {L".", false},  {L"1e", false}, {L"+.", false},  {L"1e+", false},
        {L"1.2.3", false}, {L"１", false},  {L"e5", false}, {L"1 ", false}, {L"--1", false}, {L"1e5.0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNumberTextW(c.text), c.number) << "text \"" << WideToUtf8(c.text) << "\"";
    }
}

// Whether the canvas drew a rectangle in the colour (filled or outlined).
bool InputFormDrewRect(RecordingCanvas& rc, uint32_t colour, PaintMode mode)
{
    for (const CanvasRecord& r : rc.Log().Records()) {
        // A filled rectangle is compared by its fill colour and an outlined one by its stroke
        // colour, so the same colour in the other mode is no match.
        if (r.op == CanvasOp::Rect && r.mode == mode &&
            (mode == PaintMode::Fill ? r.color.Word() : r.strokeColor.Word()) == colour) {
            return true;
        }
    }
    return false;
}

// The texts the canvas drew, in order.
std::vector<std::wstring> InputFormDrawnTexts(RecordingCanvas& rc)
{
    std::vector<std::wstring> texts;
    for (const CanvasRecord& r : rc.Log().Records()) {
        if (r.op == CanvasOp::Text) {
            texts.push_back(r.text);
        }
    }
    return texts;
}

// A shown form on a 400 × 300 root pack with the window's edit side; the judge's calls are noted.
struct InputFormFixture : EditFixture {
    // The expectation inside is EXPECT_NE because the fatal ASSERT macros contain a return
    // statement, which a constructor does not accept.
    InputFormFixture()
    {
        form = new InputForm;
        form->SetTitle(L"标题");
        form->SetHint(L"提示");
        EXPECT_NE(root.ShowForm(form, 0x50000000, false), nullptr);
    }

    // Installs a judge with a fixed verdict, whatever the text is. The text is noted before the
    // verdict is returned, so refused texts are listed too. Until this is called the form has no
    // judge.
    void Judge(bool verdict)
    {
        form->OnConfirm = [this, verdict](std::wstring text) {
            judged.push_back(text);
            return verdict;
        };
    }
    // Looks the form up by its id instead of touching the form pointer; the tests that expect a
    // close read only this and the noted texts afterwards.
    bool Shown() { return root.FindView(InputForm::kFormId) != nullptr; }

    // The form's content and its field drawn onto a fresh recording canvas.
    std::unique_ptr<RecordingCanvas> Draw()
    {
        // The background comes first and the field second, so the last record belongs to the
        // field; tests that read the colour of the last record depend on this order. Drawing also
        // changes the form: it can fill in the placeholder and turn the frame back to normal.
        auto rc = std::make_unique<RecordingCanvas>(400, 300);
        InputForm::DrawBackground(form, &form->pack.rootGroup, &rc->Canvas());
        InputForm::DrawEdit(form, form->editView, &rc->Canvas());
        return rc;
    }

    InputForm* form = nullptr;
    std::vector<std::wstring> judged;
};

TEST(InputFormTest, LaysOutItsViewsByTheirRules)
{
    InputFormFixture f;
    // 5 pixels to the millimetre: 67 × 32 mm centred, its centre at 0.45 of the 300 pixels.
    EXPECT_FLOAT_EQ(f.form->frame.Width(), 335.0f);
    EXPECT_FLOAT_EQ(f.form->frame.Height(), 160.0f);
    EXPECT_FLOAT_EQ(f.form->frame.left, 32.5f);
    EXPECT_FLOAT_EQ(f.form->frame.top, 55.0f);
    // The frames of the inner views count from the form's own corner, not the root's, which is why
    // the right edges below are measured from 335 and not from 400.
    const RectF hint = f.form->hintView->frame;
    const RectF edit = f.form->editView->frame;
    EXPECT_FLOAT_EQ(hint.Width(), 134.0f);
    EXPECT_FLOAT_EQ(edit.left, hint.right);
    EXPECT_FLOAT_EQ(edit.right, 335.0f - 27.5f);
    EXPECT_FLOAT_EQ(edit.top + edit.Height() / 2, hint.top + hint.Height() / 2);
    EXPECT_FLOAT_EQ(f.form->errorView->frame.top, edit.bottom);
    const RectF cancel = f.form->pack.FindView(InputForm::kCancelId)->frame;
    const RectF ok = f.form->pack.FindView(InputForm::kOkId)->frame;
    EXPECT_FLOAT_EQ(cancel.right, 335.0f - 27.5f);
    EXPECT_FLOAT_EQ(cancel.Width(), 55.0f);
    // The buttons stand 4 mm (20 pixels) under the field. Cancel runs from 252.5 to 307.5, and OK
    // ends 10 pixels before it, from 185 to 242.5.
    EXPECT_FLOAT_EQ(cancel.top, edit.bottom + 20.0f);
    EXPECT_FLOAT_EQ(ok.right, cancel.left - 10.0f);
    EXPECT_FLOAT_EQ(ok.Width(), 57.5f);
}

TEST(InputFormTest, NumberCheckStopsTextsThatAreNoNumbersBeforeTheJudge)
{
    struct Case {
        const wchar_t* text;
        bool judged;
    };
    const Case cases[] = {{L"", false}, {L"-", false}, {L"1e", false}, {L"12.5", true}};
    for (const Case& c : cases) {
        InputFormFixture f;
        f.form->CheckNumber = true;
        // The judge refuses, so the form stays up in each case and its fields can still be read.
        // For "12.5" this shows that a refusal by the judge is not reported as a format error.
        f.Judge(false);
        f.form->editView->SetText(c.text);
        f.form->Confirm();
        EXPECT_EQ(f.form->EnteredText, c.text);
        EXPECT_EQ(f.judged.size(), c.judged ? 1u : 0u) << WideToUtf8(c.text);
        EXPECT_EQ(f.form->ErrorShown, !c.judged);
        EXPECT_EQ(f.form->errorView->text, c.judged ? L"" : L"*输入格式不正确");
        EXPECT_TRUE(f.Shown());
        EXPECT_EQ(InputFormDrewRect(*f.Draw(), 0x80000080u, PaintMode::Fill), !c.judged);
    }
}

TEST(InputFormTest, WithoutTheNumberCheckTheEmptyTextReachesTheJudgeAndAcceptanceCloses)
{
    InputFormFixture f;
    f.Judge(true);
    f.form->Confirm();
    EXPECT_EQ(f.judged, std::vector<std::wstring>{L""});
    EXPECT_FALSE(f.Shown());
}

TEST(InputFormTest, OkWithoutAJudgeCloses)
{
    InputFormFixture f;
    f.form->editView->SetText(L"abc");
    f.form->Confirm();
    EXPECT_FALSE(f.Shown());
}

TEST(InputFormTest, TypingClearsTheFormatErrorAndItsFill)
{
    InputFormFixture f;
    f.form->CheckNumber = true;
    f.form->editView->SetText(L"x");
    f.form->Confirm();
    // Without an error standing here, the checks after the typing would pass without proving
    // anything.
    ASSERT_TRUE(f.form->ErrorShown);
    // The typed text has to reach the field through its edit window, so that is opened first. No
    // second Confirm follows: the typing alone clears the error.
    f.form->editView->PlaceEditWindow();
    ASSERT_TRUE(f.form->editView->IsEditing());
    EXPECT_TRUE(f.window.TextInput("5"));
    EXPECT_FALSE(f.form->ErrorShown);
    EXPECT_EQ(f.form->errorView->text, L"");
    EXPECT_FALSE(InputFormDrewRect(*f.Draw(), 0x80000080u, PaintMode::Fill));
}

TEST(InputFormTest, ARefusedTextEmptiesTheFieldAndFramesItRedUntilTheEditWindowStandsOverIt)
{
    InputFormFixture f;
    f.form->Placeholder = L"范围是[0，1852]";
    // The refusal comes from this fixed verdict; the range in the placeholder is only text to
    // draw, and nothing here compares 2000 with 1852.
    f.Judge(false);
    f.form->editView->SetText(L"2000");
    f.form->Confirm();
    EXPECT_EQ(f.judged, std::vector<std::wstring>{L"2000"});
    EXPECT_TRUE(f.Shown());
    EXPECT_EQ(f.form->editView->text, L"");
    EXPECT_FALSE(f.form->FrameNormal);
    {
        auto rc = f.Draw();
        EXPECT_TRUE(InputFormDrewRect(*rc, 0xFF0000E6u, PaintMode::Stroke));
        EXPECT_EQ(InputFormDrawnTexts(*rc), std::vector<std::wstring>{L"范围是[0，1852]"});
        EXPECT_EQ(rc->Log().Records().back().color.Word(), 0xC8808080u);
    }
    // Drawn again while the edit window stands over it: no frame, and the frame is normal from then on.
    f.form->editView->PlaceEditWindow();
    // This draw has a side effect the next line checks: it is what sets FrameNormal back, so the
    // two lines cannot be swapped.
    EXPECT_FALSE(InputFormDrewRect(*f.Draw(), 0xFF0000E6u, PaintMode::Stroke));
    EXPECT_TRUE(f.form->FrameNormal);
    f.window.ReleaseFocus();
    EXPECT_TRUE(InputFormDrewRect(*f.Draw(), 0xE8FFFFFFu, PaintMode::Stroke));
}

TEST(InputFormTest, AnEmptyPlaceholderBecomesThePromptAndTextIsDrawnInsteadOfIt)
{
    InputFormFixture f;
    EXPECT_EQ(InputFormDrawnTexts(*f.Draw()), std::vector<std::wstring>{L"请输入..."});
    // The prompt is written into the form by the draw above, not merely shown, so this check has
    // to come after it.
    EXPECT_EQ(f.form->Placeholder, L"请输入...");
    f.form->editView->SetText(L"航线一");
    auto rc = f.Draw();
    EXPECT_EQ(InputFormDrawnTexts(*rc), std::vector<std::wstring>{L"航线一"});
    EXPECT_EQ(rc->Log().Records().back().color.Word(), 0xE8FFFFFFu);
}

TEST(InputFormTest, CancelTheCloseButtonAndTheSwallowedGesturesNeverJudge)
{
    struct Case {
        const char* what;
        bool closes;
        void (*act)(InputForm*);
    };
    // Each act calls the handler directly with a null view, so these handlers have to work without
    // reading the view they are given.
    const Case cases[] = {
        {"cancel", true, [](InputForm* form) { form->pack.FindView(InputForm::kCancelId)->OnTap(nullptr, 0, 0); }},
        {"close button", true,
         [](InputForm* form) { form->pack.FindView(UI::FormTitle::kCloseButtonId)->OnTap(nullptr, 0, 0); }},
        {"long press on OK", false,
         [](InputForm* form) { form->pack.FindView(InputForm::kOkId)->OnLongPress(nullptr, 0, 0); }},
        {"double tap on OK", false,
         [](InputForm* form) { form->pack.FindView(InputForm::kOkId)->OnDoubleTap(nullptr, 0, 0); }},
        {"long press on Cancel", false,
         [](InputForm* form) { form->pack.FindView(InputForm::kCancelId)->OnLongPress(nullptr, 0, 0); }},
    };
    for (const Case& c : cases) {
        InputFormFixture f;
        // An accepting judge makes a stray confirmation show twice: the text would be noted, and
        // the form would close in the cases that expect it to stay.
        f.Judge(true);
        c.act(f.form);
        EXPECT_TRUE(f.judged.empty()) << c.what;
        EXPECT_EQ(f.Shown(), !c.closes) << c.what;
    }
}

}  // namespace
}  // namespace Velkor
