// The popup stack of the root pack: forms over masks, closing the top form with what was added above it, modeless
// popups closed by a press outside them.
#include <algorithm>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/render/DrawingSurface.h"
#include "ui/UiConstants.h"
#include "ui/uiForm.h"
#include "ui/uiStyle.h"

namespace Velkor {
namespace {

using TestSupport::EventLog;
using TestSupport::LoggingView;
using TestSupport::MakeViewAt;
using TestSupport::ReadPixel;
using TestSupport::RootFixture;

constexpr uint32_t kHalfBlue = 0x80FF0000;
constexpr uint32_t kHalfRed = 0x800000FF;

uiForm* CentredForm(float width, float height)
{
    auto* form = new uiForm;
    form->SetX(uiDimension::Relative(0.5f, uiAnchor::OfId(0.5f, kRootGroupId)))->SetWidth(TestSupport::Fixed(width));
    form->SetY(uiDimension::Relative(0.5f, uiAnchor::OfId(0.5f, kRootGroupId)))->SetHeight(TestSupport::Fixed(height));
    return form;
}

bool Painted(const uiView* mask)
{
    return static_cast<bool>(mask->OnDraw);
}

// The root pack drawn over white, and the pixel at (x, y).
TestSupport::Pixel DrawnPixel(uiRootPack& root, int x, int y)
{
    Image image;
    Canvas canvas;
    if (!image.Create(400, 300) || !canvas.BeginImage(image)) {
        return {};
    }
    canvas.BeginDraw();
    canvas.Clear(Color{255, 255, 255, 255});
    root.Draw(&canvas);
    canvas.EndDraw();
    return ReadPixel(image, x, y);
}

TEST(PopupTest, TwoFormsGiveTwoMasksAndOnlyTheTopOnePaints)
{
    RootFixture f;
    auto* panel = MakeViewAt(0, 0, 400, 300);
    ASSERT_TRUE(f.root.AddToRoot(panel));
    uiForm* first = CentredForm(200, 100);
    uiForm* second = CentredForm(100, 50);

    f.root.repaint = false;
    uiGroup* firstMask = f.root.ShowForm(first, kHalfBlue, false);
    ASSERT_NE(firstMask, nullptr);
    EXPECT_EQ(firstMask->id, 0x20000);
    EXPECT_EQ(first->parent, firstMask);
    EXPECT_TRUE(f.root.repaint);
    EXPECT_EQ(firstMask->frame, (RectF{0, 0, 400, 300}));
    EXPECT_EQ(first->frame, (RectF{100, 100, 300, 200}));
    bool found = false;
    EXPECT_EQ(StyleGetColor(firstMask->style, found), kHalfBlue);
    EXPECT_TRUE(Painted(firstMask));

    uiGroup* secondMask = f.root.ShowForm(second, kHalfRed, false);
    ASSERT_NE(secondMask, nullptr);
    EXPECT_EQ(secondMask->id, 0x20001);
    EXPECT_EQ(f.root.popupCounter, 0x20002);
    EXPECT_FALSE(Painted(firstMask));
    EXPECT_TRUE(Painted(secondMask));

    // Over white, half red once: the lower mask adds no blue.
    const TestSupport::Pixel corner = DrawnPixel(f.root, 5, 5);
    EXPECT_EQ(corner.r, 255);
    EXPECT_NEAR(corner.g, 127, 2);
    EXPECT_NEAR(corner.b, 127, 2);

    // The masks take every hit over them, and drags over them start nowhere.
    EXPECT_EQ(f.root.HitTest(5, 5, [](uiView* v) { return v->WantsTap(); }), secondMask);
    EXPECT_TRUE(uiView::IsDoNothing(secondMask->OnDrag));
}

TEST(PopupTest, CloseTopFormRemovesWhatWasAddedAboveTheMaskInAscendingIdOrder)
{
    EventLog log;
    RootFixture f;
    auto* toast = new LoggingView<>(log, 0);
    toast->id = kToastId;
    ASSERT_TRUE(f.root.AddToRoot(toast));
    uiGroup* firstMask = f.root.ShowForm(CentredForm(200, 100), kHalfBlue, false);
    auto* form = new LoggingView<uiForm>(log, 1);
    uiGroup* secondMask = f.root.ShowForm(form, kHalfRed, false);
    ASSERT_NE(secondMask, nullptr);
    // Two views added to the root group after the top mask, the higher id first.
    auto* later = new LoggingView<>(log, 3);
    later->id = 900;
    auto* earlier = new LoggingView<>(log, 2);
    earlier->id = 800;
    ASSERT_TRUE(f.root.AddToRoot(later));
    ASSERT_TRUE(f.root.AddToRoot(earlier));
    EXPECT_EQ(f.root.rootGroup.children.back(), toast);
    log.entries.clear();

    EXPECT_TRUE(f.root.CloseTopForm());
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"detach 2", "delete 2", "detach 3", "delete 3", "detach 1", "delete 1"}));
    EXPECT_EQ(f.root.popupCounter, 0x20001);
    EXPECT_EQ(f.root.FindView(0x20001), nullptr);
    EXPECT_EQ(f.root.FindView(kToastId), toast);
    EXPECT_TRUE(Painted(firstMask));
    EXPECT_EQ(f.root.rootGroup.children, (std::vector<uiView*>{firstMask, toast}));

    EXPECT_TRUE(f.root.CloseTopForm());
    EXPECT_EQ(f.root.popupCounter, 0x20000);
    EXPECT_FALSE(f.root.CloseTopForm());
}

TEST(PopupTest, CloseTopFormFailsWhileTheTopMaskIsMissing)
{
    RootFixture f;
    uiGroup* mask = f.root.ShowForm(CentredForm(10, 10), kHalfBlue, false);
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(f.root.RemoveView(mask->id, true));
    EXPECT_FALSE(f.root.CloseTopForm());
    EXPECT_FALSE(f.root.CloseTopForm());
    EXPECT_EQ(f.root.popupCounter, 0x20001);
}

TEST(PopupTest, AFormThatCannotBeAddedStaysTheCallers)
{
    RootFixture f;
    auto* attached = new uiForm;
    ASSERT_TRUE(f.root.AddToRoot(attached));
    const size_t children = f.root.rootGroup.children.size();
    EXPECT_EQ(f.root.ShowForm(attached, kHalfBlue, false), nullptr);
    EXPECT_EQ(f.root.rootGroup.children.size(), children);
    EXPECT_EQ(f.root.FindView(0x20000), nullptr);
    EXPECT_EQ(f.root.popupCounter, 0x20000);
    EXPECT_EQ(f.root.ShowForm(nullptr, kHalfBlue, false), nullptr);
    EXPECT_EQ(f.root.popupCounter, 0x20000);
}

TEST(PopupTest, ATapOnTheMaskClosesTheFormWhenAsked)
{
    RootFixture f;
    uiGroup* keep = f.root.ShowForm(CentredForm(100, 100), 0, false);
    uiGroup* closing = f.root.ShowForm(CentredForm(100, 100), 0, true);
    ASSERT_NE(closing, nullptr);
    EXPECT_FALSE(Painted(closing));  // colour 0 paints nothing
    closing->OnTap(closing, 5, 5);
    EXPECT_EQ(f.root.FindView(0x20001), nullptr);
    EXPECT_EQ(f.root.popupCounter, 0x20001);
    keep->OnTap(keep, 5, 5);  // the do-nothing tap of a mask without closeOnMaskTap
    EXPECT_EQ(f.root.FindView(0x20000), keep);
}

uiView* ModelessPopup(float left, float top, bool closeOnOutsideClick)
{
    uiView* popup = MakeViewAt(left, top, 100, 100);
    popup->style[std::string(kStyleModeless)] = true;
    if (closeOnOutsideClick) {
        popup->style[std::string(kStyleOutClickToClose)] = true;
    }
    return popup;
}

TEST(PopupTest, APressOutsideClosesAModelessPopupAndAPressInsideKeepsIt)
{
    RootFixture f;
    auto* panel = MakeViewAt(0, 0, 400, 300);
    ASSERT_TRUE(f.root.AddToRoot(panel));
    uiView* popup = ModelessPopup(200, 0, true);
    ASSERT_TRUE(f.root.AddToRoot(popup));
    auto* toast = MakeViewAt(0, 250, 10, 10);
    toast->id = kToastId;
    ASSERT_TRUE(f.root.AddToRoot(toast));
    ASSERT_EQ(f.root.Layout(), 0);
    const uiViewId popupId = popup->id;

    f.root.CloseOnOutsideClick(300, 100);  // on the edge: inside
    EXPECT_EQ(f.root.FindView(popupId), popup);
    f.root.CloseOnOutsideClick(50, 200);
    EXPECT_EQ(f.root.FindView(popupId), nullptr);
    // The panel below is not a modeless popup and ends the walk; the toast is passed over.
    EXPECT_EQ(f.root.FindView(panel->id), panel);
    EXPECT_EQ(f.root.FindView(kToastId), toast);
}

TEST(PopupTest, ClosingALowerPopupTakesThePopupsAboveIt)
{
    RootFixture f;
    uiView* lower = ModelessPopup(0, 0, true);
    uiView* upper = ModelessPopup(200, 0, true);
    ASSERT_TRUE(f.root.AddToRoot(lower));
    ASSERT_TRUE(f.root.AddToRoot(upper));
    ASSERT_EQ(f.root.Layout(), 0);
    // Inside the upper popup, outside the lower one: the walk passes the upper one and closes the lower one with
    // everything above it.
    f.root.CloseOnOutsideClick(250, 50);
    EXPECT_TRUE(f.root.rootGroup.children.empty());
}

TEST(PopupTest, APopupThatDoesNotCloseOnOutsideClicksStopsTheWalk)
{
    RootFixture f;
    uiView* lower = ModelessPopup(0, 0, true);
    uiView* blocking = ModelessPopup(200, 0, false);
    ASSERT_TRUE(f.root.AddToRoot(lower));
    ASSERT_TRUE(f.root.AddToRoot(blocking));
    ASSERT_EQ(f.root.Layout(), 0);
    f.root.CloseOnOutsideClick(300, 250);
    EXPECT_EQ(f.root.FindView(lower->id), lower);
    EXPECT_EQ(f.root.FindView(blocking->id), blocking);

    // A mask above them is passed over: the walk reaches the popup beneath it, whose closing takes the mask too
    // (the popup counter stays: modeless popups have no mask of their own).
    ASSERT_TRUE(f.root.RemoveView(blocking->id, true));
    ASSERT_NE(f.root.ShowForm(CentredForm(10, 10), 0, false), nullptr);
    const uiViewId lowerId = lower->id;
    f.root.CloseOnOutsideClick(300, 250);
    EXPECT_EQ(f.root.FindView(lowerId), nullptr);
    EXPECT_EQ(f.root.FindView(0x20000), nullptr);
    EXPECT_EQ(f.root.popupCounter, 0x20001);
}

TEST(PopupTest, CloseFormAndAboveClosesOnlyModelessRootChildren)
{
    RootFixture f;
    uiView* popup = ModelessPopup(0, 0, false);
    ASSERT_TRUE(f.root.AddToRoot(popup));
    auto* above = new uiView;
    ASSERT_TRUE(f.root.AddToRoot(above));
    auto* plain = new uiView;
    ASSERT_TRUE(f.root.AddToRoot(plain));
    auto* group = new uiGroup;
    ASSERT_TRUE(f.root.AddToRoot(group));
    uiView* nested = ModelessPopup(0, 0, false);
    ASSERT_TRUE(group->AddChild(nested));

    EXPECT_FALSE(f.root.CloseFormAndAbove(plain->id));   // not modeless
    EXPECT_FALSE(f.root.CloseFormAndAbove(123456));      // unknown
    EXPECT_FALSE(f.root.CloseFormAndAbove(nested->id));  // not a child of the root group
    EXPECT_EQ(f.root.rootGroup.children.size(), 4u);

    const uiViewId aboveId = above->id;
    f.root.repaint = false;
    EXPECT_TRUE(f.root.CloseFormAndAbove(popup->id));
    EXPECT_TRUE(f.root.rootGroup.children.empty());
    EXPECT_EQ(f.root.FindView(aboveId), nullptr);
    EXPECT_TRUE(f.root.repaint);
    EXPECT_EQ(f.root.popupCounter, 0x20000);
}

}  // namespace
}  // namespace Velkor
