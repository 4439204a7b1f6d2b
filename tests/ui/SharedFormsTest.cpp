// The form title row and the confirm form: buttons made once per Setup, the title's look, the confirm form's frames,
// the confirmed action run exactly once while the form closes, cancel paths, and the message wrapped character by
// character.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "ui/ConfirmForm.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using UI::ConfirmForm;
using UI::FormTitle;

// A root pack of 800 × 600 pixels at 0.2 mm per pixel (160 × 120 mm).
struct BigRoot {
    BigRoot() { root.rootGroup.frame = RectF{0, 0, 800, 600}; }
    uiRootPack root;
};

RectF WindowFrame(const uiView* view)
{
    const float x = view->hostPack->originX;
    const float y = view->hostPack->originY;
    return RectF{view->frame.left + x, view->frame.top + y, view->frame.right + x, view->frame.bottom + y};
}

// A left click at the centre of the view's frame in window coordinates.
void ClickOn(uiRootPack& root, SplitClock& clock, const uiView* view)
{
    const RectF f = WindowFrame(view);
    const float x = (f.left + f.right) / 2;
    const float y = (f.top + f.bottom) / 2;
    clock.Advance(30);
    root.OnMouse(uiMouseEvent{uiMouseAction::LeftDown, x, y});
    clock.Advance(30);
    root.OnMouse(uiMouseEvent{uiMouseAction::LeftUp, x, y});
}

TEST(FormTitleTest, SetupTwiceLeavesOneButtonOfEachAndFollowsTheFlags)
{
    RootFixture f;
    auto* row = new FormTitle;
    row->showClose = true;
    row->showBack = true;
    ASSERT_TRUE(f.root.AddToRoot(row));
    row->Setup();
    row->Setup();
    ASSERT_EQ(f.root.Layout(), 0);
    EXPECT_EQ(row->id, FormTitle::kDefaultId);
    EXPECT_EQ(row->children.size(), 2u);
    uiView* close = f.root.FindView(FormTitle::kCloseButtonId);
    uiView* back = f.root.FindView(FormTitle::kBackButtonId);
    ASSERT_NE(close, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(row->frame, (RectF{0, 0, 400, 40}));
    EXPECT_EQ(close->frame, (RectF{360, 0, 400, 40}));  // as wide as the row is high
    EXPECT_EQ(back->frame, (RectF{0, 0, 40, 40}));

    // The close button takes the row's height in millimetres at Setup; the back button is always 8 mm wide.
    row->height = 10;
    row->Setup();
    ASSERT_EQ(f.root.Layout(), 0);
    EXPECT_FLOAT_EQ(f.root.FindView(FormTitle::kCloseButtonId)->frame.Width(), 50);
    EXPECT_FLOAT_EQ(f.root.FindView(FormTitle::kBackButtonId)->frame.Width(), 40);

    row->showBack = false;
    row->Setup();
    EXPECT_EQ(f.root.FindView(FormTitle::kBackButtonId), nullptr);
    EXPECT_NE(f.root.FindView(FormTitle::kCloseButtonId), nullptr);
    EXPECT_EQ(row->children.size(), 1u);

    // A second row in the same pack takes the buttons over.
    auto* other = new FormTitle;
    other->Reinit(165);
    ASSERT_TRUE(f.root.AddToRoot(other));
    other->Setup();
    EXPECT_EQ(f.root.FindView(FormTitle::kCloseButtonId), nullptr);
    EXPECT_TRUE(row->children.empty());

    // Without a pack nothing happens.
    FormTitle loose;
    loose.showClose = true;
    loose.Setup();
    EXPECT_TRUE(loose.children.empty());
}

TEST(FormTitleTest, ButtonsCallTheCallbacksSetAfterSetup)
{
    SplitClock clock;
    ScopedClock scoped(clock);
    RootFixture f;
    auto* row = new FormTitle;
    row->showClose = true;
    row->showBack = true;
    ASSERT_TRUE(f.root.AddToRoot(row));
    row->Setup();
    ASSERT_EQ(f.root.Layout(), 0);
    ClickOn(f.root, clock, f.root.FindView(FormTitle::kCloseButtonId));  // no callback yet: nothing happens
    std::vector<std::string> calls;
    row->OnClose = [&]() { calls.push_back("close"); };
    row->OnBack = [&]() { calls.push_back("back"); };
    clock.Advance(600);
    ClickOn(f.root, clock, f.root.FindView(FormTitle::kCloseButtonId));
    clock.Advance(600);
    ClickOn(f.root, clock, f.root.FindView(FormTitle::kBackButtonId));
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "back"}));
}

TEST(FormTitleTest, TheRowDrawsItsBackgroundAndTitleInTheFirstModeColour)
{
    RootFixture f;
    auto* row = new FormTitle;
    row->title = L"设置";
    ASSERT_TRUE(f.root.AddToRoot(row));
    ASSERT_EQ(f.root.Layout(), 0);
    SetDisplayModePalette(1);
    {
        ViewDrawing drawing(row);
        const auto rects = drawing.Of(CanvasOp::Rect);
        ASSERT_EQ(rects.size(), 1u);
        // The title band darkens with the mode as the panel colour does: alpha 208 × 150 / 232 at dusk.
        EXPECT_EQ(rects[0].color, Color(0x86382030u));
        const auto texts = drawing.Of(CanvasOp::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].color, Color(0x96C8C8C8u));
        EXPECT_FLOAT_EQ(texts[0].fontSize, 16);  // 0.4 of the 40 px row
    }
    SetDisplayModePalette(0);
    row->alignment = 0;
    {
        RecordingCanvas measure(10, 10);
        measure.Canvas().SetFont(L"Consolas", 16, false, false);
        const RectF box = measure.Canvas().MeasureText(0, 0, row->title);
        ViewDrawing drawing(row);
        const auto rects = drawing.Of(CanvasOp::Rect);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].color, Color(kColorTitleBackground));
        const auto texts = drawing.Of(CanvasOp::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].color, Color(0xFFFFFFFFu));
        EXPECT_NEAR(texts[0].coords[0] + box.left, 5, 1e-3);  // 1 mm from the left edge
    }
    row->alignment = 2;
    ViewDrawing none(row);
    EXPECT_TRUE(none.Of(CanvasOp::Text).empty());
    EXPECT_EQ(none.Of(CanvasOp::Rect).size(), 1u);
}

TEST(ConfirmFormTest, TheFormAndItsButtonsHaveTheirFrames)
{
    BigRoot b;
    auto* form = new ConfirmForm;
    ASSERT_NE(b.root.ShowForm(form, 0x50000000, false), nullptr);
    EXPECT_EQ(form->id, ConfirmForm::kFormId);
    // 60 × 35 mm, centred horizontally, its centre at 45 % of the window's height.
    EXPECT_EQ(form->frame, (RectF{250, 182.5f, 550, 357.5f}));
    uiPack& content = form->pack;
    const uiView* message = content.FindView(ConfirmForm::kMessageId);
    const uiView* ok = content.FindView(ConfirmForm::kOkId);
    const uiView* cancel = content.FindView(ConfirmForm::kCancelId);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    // Message: 6 mm inside the left edge to 2 mm inside the right, 5 mm under the 8 mm title, 13 mm above the bottom.
    EXPECT_EQ(message->frame, (RectF{30, 65, 290, 110}));
    // Cancel 11 mm wide, 5.5 mm from the right edge; OK 11.5 mm wide, 2 mm left of it; both 6 mm high, 4 mm under
    // the message.
    EXPECT_EQ(cancel->frame, (RectF{217.5f, 130, 272.5f, 160}));
    EXPECT_EQ(ok->frame, (RectF{150, 130, 207.5f, 160}));
    // Children in order: title row, message, Cancel, OK.
    const auto& children = content.rootGroup.children;
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0], form->titleRow);
    EXPECT_EQ(children[1], message);
    EXPECT_EQ(children[2], cancel);
    EXPECT_EQ(children[3], ok);
    EXPECT_EQ(dynamic_cast<const UI::TextView*>(ok)->text, L"确定");
    EXPECT_EQ(dynamic_cast<const UI::TextView*>(cancel)->text, L"取消");
    EXPECT_NE(content.FindView(FormTitle::kCloseButtonId), nullptr);
}

TEST(ConfirmFormTest, TitleAndMessageAreSetAfterConstruction)
{
    ConfirmForm form;
    EXPECT_EQ(form.messageView->text, L" ");
    form.SetTitle(L"删除航线");
    form.SetMessage(L"确定要删除吗?");
    EXPECT_EQ(form.titleRow->title, L"删除航线");
    EXPECT_EQ(form.messageView->text, L"确定要删除吗?");
}

TEST(ConfirmFormTest, OkRunsTheActionOnceAfterTheFormLeftAndBeforeTheCounterIsLowered)
{
    SplitClock clock;
    ScopedClock scoped(clock);
    BigRoot b;
    auto* form = new ConfirmForm;
    const uiGroup* mask = b.root.ShowForm(form, 0x50000000, false);
    ASSERT_NE(mask, nullptr);
    const uiViewId maskId = mask->id;
    ASSERT_EQ(b.root.Layout(), 0);
    int runs = 0;
    bool formGone = false;
    uiViewId counterDuring = 0;
    form->OnConfirm = [&]() {
        ++runs;
        formGone = b.root.FindView(maskId) == nullptr && b.root.FindView(ConfirmForm::kFormId) == nullptr;
        counterDuring = b.root.popupCounter;
    };
    const uiView* ok = form->pack.FindView(ConfirmForm::kOkId);
    ASSERT_NE(ok, nullptr);
    const RectF okFrame = WindowFrame(ok);
    // A double click on OK: the first click closes the form, the second finds nothing there.
    for (int click = 0; click < 2; ++click) {
        clock.Advance(30);
        b.root.OnMouse(uiMouseEvent{uiMouseAction::LeftDown, okFrame.left + 5, okFrame.top + 5});
        clock.Advance(30);
        b.root.OnMouse(uiMouseEvent{uiMouseAction::LeftUp, okFrame.left + 5, okFrame.top + 5});
    }
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(formGone);
    EXPECT_EQ(counterDuring, maskId + 1);
    EXPECT_EQ(b.root.popupCounter, kFirstMaskId);
    EXPECT_TRUE(b.root.rootGroup.children.empty());
}

TEST(ConfirmFormTest, CancelAndTheCloseButtonNeverRunTheAction)
{
    SplitClock clock;
    ScopedClock scoped(clock);
    for (uiViewId buttonId : {ConfirmForm::kCancelId, FormTitle::kCloseButtonId}) {
        BigRoot b;
        auto* form = new ConfirmForm;
        ASSERT_NE(b.root.ShowForm(form, 0x50000000, false), nullptr);
        int confirms = 0;
        int cancels = 0;
        form->OnConfirm = [&]() { ++confirms; };
        form->OnCancel = [&]() { ++cancels; };
        clock.Advance(600);
        ClickOn(b.root, clock, form->pack.FindView(buttonId));
        EXPECT_EQ(confirms, 0) << buttonId;
        EXPECT_EQ(cancels, 1) << buttonId;
        EXPECT_EQ(b.root.popupCounter, kFirstMaskId) << buttonId;
        EXPECT_EQ(b.root.FindView(ConfirmForm::kFormId), nullptr) << buttonId;
    }
}

TEST(ConfirmFormTest, AnActionThatShowsAnotherFormLeavesThatFormOnTopOfTheStack)
{
    BigRoot b;
    auto* under = new uiForm;  // a form of another kind already shown below
    under->SetX(At(0))->SetWidth(Fixed(100))->SetY(At(0))->SetHeight(Fixed(100));
    ASSERT_NE(b.root.ShowForm(under, 0x30000000, false), nullptr);
    auto* form = new ConfirmForm;
    ASSERT_NE(b.root.ShowForm(form, 0x50000000, false), nullptr);
    ConfirmForm* next = nullptr;
    form->OnConfirm = [&]() {
        next = new ConfirmForm;
        next->SetMessage(L"已删除");
        EXPECT_NE(b.root.ShowForm(next, 0x50000000, false), nullptr);
    };
    form->Confirm();
    ASSERT_NE(next, nullptr);
    // The new form's mask is the top of the stack: it paints and the next close removes it.
    EXPECT_EQ(b.root.popupCounter, kFirstMaskId + 2);
    uiView* top = b.root.FindView(kFirstMaskId + 1);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->ChildCount(), 1u);
    EXPECT_EQ(top->ChildAt(0), next);
    EXPECT_TRUE(static_cast<bool>(top->OnDraw));
    EXPECT_FALSE(static_cast<bool>(b.root.FindView(kFirstMaskId)->OnDraw));
    EXPECT_TRUE(b.root.CloseTopForm());
    EXPECT_EQ(b.root.FindView(kFirstMaskId)->ChildAt(0), under);
    EXPECT_TRUE(static_cast<bool>(b.root.FindView(kFirstMaskId)->OnDraw));
    EXPECT_TRUE(b.root.CloseTopForm());
    EXPECT_EQ(b.root.popupCounter, kFirstMaskId);
    EXPECT_FALSE(b.root.CloseTopForm());
}

TEST(ConfirmFormTest, AFormThatCouldNotCloseIsNotConfirmed)
{
    int runs = 0;
    {
        BigRoot b;
        auto* form = new ConfirmForm;  // placed straight into the window: no popup to close
        ASSERT_TRUE(b.root.AddToRoot(form));
        form->OnConfirm = [&]() { ++runs; };
        form->Confirm();
        EXPECT_FALSE(form->confirmed);
        EXPECT_EQ(b.root.FindView(ConfirmForm::kFormId), form);
    }  // the root pack deletes the form
    EXPECT_EQ(runs, 0);

    // A form confirmed and then deleted with its pack (not by its close) runs the action once.
    {
        BigRoot b;
        auto* form = new ConfirmForm;
        ASSERT_TRUE(b.root.AddToRoot(form));
        form->OnConfirm = [&]() { ++runs; };
        form->confirmed = true;
    }
    EXPECT_EQ(runs, 1);
}

TEST(ConfirmFormTest, TheMessageWrapsAtTheCharacterThatNoLongerFits)
{
    RecordingCanvas rc(400, 300);
    Canvas& canvas = rc.Canvas();
    canvas.SetFont(L"Consolas", 16, false, false);
    const std::wstring text = L" The pilot boards at the north anchorage 引航员登轮";
    const float width = canvas.MeasureText(0, 0, L"The pilot board").Width();
    const auto lines = ConfirmForm::WrapByCharacter(&canvas, text, width);
    ASSERT_GT(lines.size(), 2u);
    std::wstring joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        joined += lines[i];
        EXPECT_LE(canvas.MeasureText(0, 0, lines[i]).Width(), width) << i;
        if (i + 1 < lines.size()) {
            // The next character would not have fitted: no line ends early at a blank.
            const std::wstring longer = lines[i] + lines[i + 1].substr(0, 1);
            EXPECT_GT(canvas.MeasureText(0, 0, longer).Width(), width) << i;
        }
    }
    EXPECT_EQ(joined, text);
    // A line ends inside a word rather than at the blank before it.
    EXPECT_NE(lines[0].back(), L' ');

    // A character wider than the whole width stands alone on its line.
    EXPECT_EQ(ConfirmForm::WrapByCharacter(&canvas, L"引航", 1), (std::vector<std::wstring>{L"引", L"航"}));
    EXPECT_TRUE(ConfirmForm::WrapByCharacter(&canvas, L"", 100).empty());
}

TEST(ConfirmFormTest, DrawMessageStacksTheLinesFromTheViewTopAndOverflowsDownwards)
{
    BigRoot b;
    auto* form = new ConfirmForm;
    ASSERT_NE(b.root.ShowForm(form, 0x50000000, false), nullptr);
    form->SetMessage(std::wstring(200, L'航'));
    UI::TextView* message = form->messageView;
    ViewDrawing drawing(message, 800, 600);
    const auto texts = drawing.Of(CanvasOp::Text);
    ASSERT_GT(texts.size(), 3u);
    float top = message->frame.top;
    RecordingCanvas measure(10, 10);
    measure.Canvas().SetFont(L"Consolas", message->frame.Height() * 0.35f, false, false);
    for (const CanvasRecord& line : texts) {
        const RectF box = measure.Canvas().MeasureText(0, 0, line.text);
        EXPECT_NEAR(line.coords[0] + box.left, message->frame.left, 1e-3);
        EXPECT_NEAR(line.coords[1] + box.top, top, 1e-3);
        EXPECT_EQ(line.color, Color(kColorMessageText));
        top += box.Height();
    }
    EXPECT_GT(top, message->frame.bottom);  // the lines that do not fit are drawn below the view
}

}  // namespace
}  // namespace Velkor
