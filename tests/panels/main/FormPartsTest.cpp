// The shared parts of the popup forms: the centred frame, the closing title row, the two button layouts, the
// flipping switch and its caption, and the edit field's text; laid out on a 400 × 300 pixel root at 0.2 mm per pixel
// (5 pixels a layout unit) and drawn into a recording canvas.
#include "panels/main/FormParts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "render/CanvasRecorder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiRootPack.h"
#include "ui/uiSwitch.h"

namespace Velkor {
namespace {

using TestSupport::RootFixture;

constexpr uiViewId kBelowId = 6;
constexpr uiViewId kOkId = 7;
constexpr uiViewId kCancelId = 8;

void ExpectFrame(const uiView* view, float left, float top, float right, float bottom)
{
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->frame.left, left) << "view " << view->id;
    EXPECT_FLOAT_EQ(view->frame.top, top) << "view " << view->id;
    EXPECT_FLOAT_EQ(view->frame.right, right) << "view " << view->id;
    EXPECT_FLOAT_EQ(view->frame.bottom, bottom) << "view " << view->id;
}

uiView* MakeView(uiViewId viewId)
{
    auto* view = new uiView;
    view->id = viewId;
    return view;
}

// The text records of a drawing.
std::vector<CanvasRecord> Texts(RecordingCanvas& rc)
{
    std::vector<CanvasRecord> texts;
    for (const CanvasRecord& r : rc.Log().Records()) {
        if (r.op == CanvasOp::Text || r.op == CanvasOp::TextInRect) {
            texts.push_back(r);
        }
    }
    return texts;
}

TEST(FormPartsTest, ACentredFormSitsAcrossTheMiddleWithItsCentreAtPointFourFiveOfTheHeight)
{
    RootFixture f;
    uiView* form = MakeView(5);
    UI::CentreForm(*form, 40.0f, 20.0f);
    ASSERT_TRUE(f.root.AddToRoot(form));
    f.root.Layout();
    // 200 × 100 pixels; the centre at 200 across and at 0.45 × 300 = 135 down.
    ExpectFrame(form, 100.0f, 85.0f, 300.0f, 185.0f);
}

TEST(FormPartsTest, ThePairAtTheRightStandsUnderItsRowCancelFirstThenOk)
{
    RootFixture f;
    uiView* below = TestSupport::MakeViewAt(0, 0, 400, 50);
    below->id = kBelowId;
    ASSERT_TRUE(f.root.AddToRoot(below));
    uiView* ok = MakeView(kOkId);
    uiView* cancel = MakeView(kCancelId);
    for (uiView* button : {ok, cancel}) {
        button->SetHeight(uiDimension::Fixed(uiLength::Mm(6.0f)));
    }
    UI::AddOkCancelAtRight(f.root, ok, cancel, kBelowId, 4.0f);
    f.root.Layout();

    // Cancel 4 units (20 px) under the row, from 16.5 to 5.5 units in from the right edge.
    ExpectFrame(cancel, 317.5f, 70.0f, 372.5f, 100.0f);
    // OK from 13.5 to 2 units left of Cancel, on its middle line.
    ExpectFrame(ok, 250.0f, 70.0f, 307.5f, 100.0f);
    const std::vector<uiView*>& children = f.root.rootGroup.children;
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1], cancel);
    EXPECT_EQ(children[2], ok);
}

TEST(FormPartsTest, TheBottomRowSplitsTheWidthBetweenOkAndCancel)
{
    RootFixture f;
    uiView* ok = MakeView(kOkId);
    uiView* cancel = MakeView(kCancelId);
    UI::PlaceBottomButtons(*ok, *cancel, 6.0f);
    ASSERT_TRUE(f.root.AddToRoot(ok));
    ASSERT_TRUE(f.root.AddToRoot(cancel));
    f.root.Layout();
    ExpectFrame(ok, 0.0f, 270.0f, 200.0f, 300.0f);
    // Cancel starts just past the middle so that the two never share a pixel column.
    ExpectFrame(cancel, 0.501f * 400.0f, 270.0f, 400.0f, 300.0f);
}

TEST(FormPartsTest, TheClosingTitleIsSetUpInThePackAndItsCloseButtonCallsBack)
{
    RootFixture f;
    int closed = 0;
    UI::FormTitle* title = UI::AddClosingTitle(f.root, L"标题", [&closed] { ++closed; });
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->title, L"标题");
    EXPECT_TRUE(title->showClose);
    EXPECT_EQ(f.root.FindView(title->id), title);
    EXPECT_NE(f.root.FindView(UI::FormTitle::kCloseButtonId), nullptr);
    ASSERT_TRUE(title->OnClose);
    title->OnClose();
    EXPECT_EQ(closed, 1);
}

TEST(FormPartsTest, TheSwitchFlipsAtEachTapAsksForARepaintAndIgnoresDoubleTaps)
{
    RootFixture f;
    uiSwitch* flip = UI::MakeFlipSwitch(20);
    ASSERT_NE(flip, nullptr);
    EXPECT_EQ(flip->id, 20);
    EXPECT_FALSE(flip->on);
    ASSERT_TRUE(f.root.AddToRoot(flip));
    f.root.repaint = false;

    flip->OnTap(flip, 0, 0);
    EXPECT_TRUE(flip->on);
    EXPECT_TRUE(f.root.repaint);

    f.root.repaint = false;
    ASSERT_TRUE(flip->OnDoubleTap);
    flip->OnDoubleTap(flip, 0, 0);
    EXPECT_TRUE(flip->on);
    EXPECT_FALSE(f.root.repaint);

    flip->OnTap(flip, 0, 0);
    EXPECT_FALSE(flip->on);
    EXPECT_TRUE(f.root.repaint);

    // Handed a view that is no switch, the tap does nothing.
    uiView plain;
    f.root.repaint = false;
    flip->OnTap(&plain, 0, 0);
    EXPECT_FALSE(flip->on);
    EXPECT_FALSE(f.root.repaint);
}

// The switch paints in the palette's colours of the mode in force: by day the colours it is made with; at night the
// switched-on colour, the thumb and the off pill dim with the mode instead of staying opaque day colours.
TEST(FormPartsTest, TheSwitchPaintsInTheColoursOfTheDisplayMode)
{
    struct RestoreDay {
        ~RestoreDay() { SetDisplayModePalette(0); }
    } restore;
    RootFixture f;
    uiSwitch* flip = UI::MakeFlipSwitch(20);
    flip->SetX(TestSupport::At(10))->SetWidth(TestSupport::Fixed(40));
    flip->SetY(TestSupport::At(100))->SetHeight(TestSupport::Fixed(25));
    ASSERT_TRUE(f.root.AddToRoot(flip));
    f.root.Layout();
    struct Case {
        int mode;
        bool on;
    };
    for (const Case& c : {Case{0, true}, Case{0, false}, Case{2, true}, Case{2, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.on ? " on" : " off"));
        SetDisplayModePalette(c.mode);
        flip->on = c.on;
        RecordingCanvas rc(400, 300);
        ASSERT_TRUE(flip->OnDraw);
        flip->OnDraw(flip, &rc.Canvas());
        std::vector<Color> fills;
        for (const CanvasRecord& record : rc.Log().Records()) {
            if (record.op == CanvasOp::RoundedRect || record.op == CanvasOp::Ellipse) {
                fills.push_back(record.color);
            }
        }
        ASSERT_EQ(fills.size(), 2u);
        const Color pill = c.on ? ModeColorSwitchOn() : ModeChrome(uiSwitch::kDayOffColor);
        EXPECT_EQ(fills[0], pill);
        EXPECT_EQ(fills[1], ModeColorText());
        if (c.mode == 0) {
            EXPECT_EQ(fills[0], c.on ? uiSwitch::kDayOnColor : uiSwitch::kDayOffColor);
            EXPECT_EQ(fills[1], uiSwitch::kDayThumbColor);
        } else {
            EXPECT_LE(fills[0].a, 90);
            EXPECT_LE(fills[1].a, 210);
        }
    }
}

TEST(FormPartsTest, TheCaptionStandsBesideItsSwitchAndDrawsItsTextAsHighAsItself)
{
    RootFixture f;
    uiSwitch* flip = UI::MakeFlipSwitch(20);
    flip->SetX(TestSupport::At(10))->SetWidth(TestSupport::Fixed(30));
    flip->SetY(TestSupport::At(100))->SetHeight(TestSupport::Fixed(20));
    ASSERT_TRUE(f.root.AddToRoot(flip));
    UI::AddSwitchCaption(f.root, 21, 20, 1.5f, L"开关说明");
    f.root.Layout();
    uiView* caption = f.root.FindView(21);
    // 1.5 units (7.5 px) right of the switch to 7.5 px short of the right edge, as high as the switch.
    ExpectFrame(caption, 47.5f, 100.0f, 392.5f, 120.0f);

    RecordingCanvas rc(400, 300);
    ASSERT_TRUE(caption->OnDraw);
    caption->OnDraw(caption, &rc.Canvas());
    const std::vector<CanvasRecord> texts = Texts(rc);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"开关说明");
    EXPECT_EQ(texts[0].color.Word(), ModeColorText().Word());
    EXPECT_FLOAT_EQ(texts[0].fontSize, 20.0f);

    // A caption without room draws nothing.
    caption->frame = RectF{0, 0, 0, 0};
    RecordingCanvas empty(400, 300);
    caption->OnDraw(caption, &empty.Canvas());
    EXPECT_TRUE(Texts(empty).empty());
}

TEST(FormPartsTest, TheFieldShowsItsTextOrElseThePlaceholderInTheHintColour)
{
    RootFixture f;
    f.root.displayScale = 0.25f;
    struct Case {
        const wchar_t* text;
        bool withRoot;
        const wchar_t* shown;
        Color colour;
        float fontSize;
    };
    const Case cases[] = {
        {L"12.5", true, L"12.5", kColorEditText, 3.5f / 0.25f},
        {L"", true, L"请输入", kColorEditHint, 3.5f / 0.25f},
        // Without a root pack the display scale is taken as 0.2.
        {L"7", false, L"7", kColorEditText, 3.5f / 0.2f},
        {L"", false, L"请输入", kColorEditHint, 3.5f / 0.2f},
    };
    const RectF field{40, 60, 240, 90};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << WideToUtf8(c.text) << "' root " << c.withRoot);
        RecordingCanvas rc(400, 300);
        UI::DrawFieldText(&rc.Canvas(), field, c.withRoot ? &f.root : nullptr, c.text, L"请输入");
        const std::vector<CanvasRecord> texts = Texts(rc);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.shown);
        EXPECT_EQ(texts[0].color.Word(), c.colour.Word());
        EXPECT_FLOAT_EQ(texts[0].fontSize, c.fontSize);
        EXPECT_EQ(texts[0].fontFamily, std::wstring(kFontMain));
    }
}

}  // namespace
}  // namespace Velkor
