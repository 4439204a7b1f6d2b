// Taps, double taps and long presses from scripted mouse and touch input, the press state with its highlight and
// hover, and which clock each of them runs on.
#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "ui/uiForm.h"

namespace Velkor {
namespace {

using TestSupport::InputFixture;
using Strings = std::vector<std::string>;

constexpr float kMm = InputFixture::kPixelsPerMm;

// Presses and releases at (x, y), by mouse or by one finger.
void Click(InputFixture& f, bool touch, float x, float y, int64_t heldMs)
{
    if (touch) {
        f.TouchDown(1, x, y);
    } else {
        f.Press(x, y);
    }
    f.Wait(heldMs);
    if (touch) {
        f.TouchUp(1, x, y);
    } else {
        f.Release(x, y);
    }
}

struct DoubleTapCase {
    const char* name;
    bool touch;
    // Milliseconds from the first press to the second press and to the second release.
    int64_t secondPress;
    int64_t secondRelease;
    // How far the second click lies to the right of the first.
    float offsetMm;
    Strings expected;
};

TEST(TapGestureTest, TwoClicksMakeTwoTapsAndADoubleTapOnlyWhenCloseInTimeAndPlace)
{
    const DoubleTapCase cases[] = {
        {"mouse, 400 ms and 2 mm apart", false, 400, 450, 2, {"tap A", "tap A", "doubletap A"}},
        {"mouse, second release 520 ms after the first press", false, 470, 520, 2, {"tap A", "tap A"}},
        {"mouse, 7 mm apart", false, 400, 450, 7, {"tap A", "tap A"}},
        {"mouse, 6 mm apart still counts", false, 400, 450, 6, {"tap A", "tap A", "doubletap A"}},
        {"touch, 400 ms and 2 mm apart", true, 400, 450, 2, {"tap A", "tap A", "doubletap A"}},
        {"touch, second release 520 ms after the first press", true, 470, 520, 2, {"tap A", "tap A"}},
    };
    for (const DoubleTapCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        auto* view = f.AddView(10, 10, 380, 280, "A", TestSupport::kTaps | TestSupport::kDoubleTaps);
        ASSERT_NE(view, nullptr);
        const float x = 100;
        const float y = 100;
        Click(f, c.touch, x, y, 50);
        f.Wait(c.secondPress - 50);
        Click(f, c.touch, x + c.offsetMm * kMm, y, c.secondRelease - c.secondPress);
        EXPECT_EQ(f.log, c.expected);
        if (c.expected.size() == 3) {
            EXPECT_FLOAT_EQ(view->lastX, x + c.offsetMm * kMm);
            EXPECT_FLOAT_EQ(view->lastY, y);
        }
    }
}

TEST(TapGestureTest, ATapNeedsPressAndReleaseOnTheSameViewAndSetsTheTappedFlag)
{
    InputFixture f;
    auto* a = f.AddView(10, 10, 100, 100, "A", TestSupport::kTaps);
    auto* b = f.AddView(200, 10, 100, 100, "B", TestSupport::kTaps);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    // A long, far press on one view is still a tap: there is no time or distance limit.
    f.Press(20, 20);
    f.Wait(3000);
    f.Release(100, 100);
    EXPECT_EQ(f.log, (Strings{"tap A"}));
    EXPECT_TRUE(a->tapped);
    EXPECT_FLOAT_EQ(a->lastX, 100);

    // Pressed on A, released on B: nothing.
    f.Press(20, 20);
    f.Release(250, 50);
    EXPECT_EQ(f.log.size(), 1u);
    EXPECT_FALSE(b->tapped);

    // A second finger takes the tap away.
    f.TouchDown(1, 20, 20);
    f.TouchDown(2, 30, 30);
    f.TouchUp(2, 30, 30);
    f.TouchUp(1, 20, 20);
    EXPECT_EQ(f.log.size(), 1u);
}

struct LongPressCase {
    const char* name;
    bool touch;
    int64_t holdMs;
    // Moves the pointer off the view after this many milliseconds (0: stays).
    int64_t leaveAfterMs;
    Strings whileHeld;
    Strings afterRelease;
};

TEST(TapGestureTest, AHoldOf500MsFiresALongPressWhileDownAndTakesTheTapAway)
{
    const LongPressCase cases[] = {
        {"mouse held 500 ms", false, 500, 0, {"longpress A"}, {"longpress A"}},
        {"mouse held 490 ms", false, 490, 0, {}, {"tap A"}},
        {"finger held 500 ms", true, 500, 0, {"longpress A"}, {"longpress A"}},
        {"mouse leaves the view after 300 ms", false, 600, 300, {}, {}},
    };
    for (const LongPressCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        ASSERT_NE(f.AddView(10, 10, 100, 100, "A", TestSupport::kTaps | TestSupport::kLongPresses), nullptr);
        float x = 50;
        if (c.touch) {
            f.TouchDown(1, x, 50);
        } else {
            f.Press(x, 50);
        }
        if (c.leaveAfterMs > 0) {
            f.Wait(c.leaveAfterMs);
            // Beyond the view but inside 3 mm of nothing else that drags.
            x = 150;
            f.MoveTo(x, 50);
            f.Wait(c.holdMs - c.leaveAfterMs);
        } else {
            f.Wait(c.holdMs);
        }
        EXPECT_EQ(f.log, c.whileHeld);
        if (c.touch) {
            f.TouchUp(1, x, 50);
        } else {
            f.Release(x, 50);
        }
        EXPECT_EQ(f.log, c.afterRelease);
    }
}

TEST(TapGestureTest, PressStateFollowsThePointerAndTheHighlightShows200MsIntoAPress)
{
    InputFixture f;
    auto* button = f.AddView(10, 10, 100, 100, "B", TestSupport::kTaps);
    ASSERT_NE(button, nullptr);
    uiRootPack& root = f.root;

    // Hovering with the mouse.
    f.MoveTo(50, 50);
    EXPECT_EQ(root.pressTarget, button);
    EXPECT_EQ(root.pressState, uiPressState::Hover);
    EXPECT_TRUE(root.ShowsHoverLook(button));
    EXPECT_FALSE(root.TakePressedLook(button));

    // Pressing: state 2 at once, the highlight after 200 ms.
    f.Press(50, 50);
    EXPECT_EQ(root.pressState, uiPressState::Pressed);
    EXPECT_EQ(root.pressTime, static_cast<int64_t>(f.clock.TickMilliseconds()));
    EXPECT_FALSE(root.highlight);
    f.Wait(190);
    EXPECT_FALSE(root.TakePressedLook(button));
    root.repaint = false;
    f.Wait(10);
    EXPECT_TRUE(root.highlight);
    EXPECT_TRUE(root.repaint);
    EXPECT_TRUE(root.TakePressedLook(button));
    EXPECT_FALSE(root.ShowsHoverLook(button));

    // Released: back to hover; the tap leaves the tapped flag for one pressed look.
    f.Release(50, 50);
    EXPECT_EQ(root.pressState, uiPressState::Hover);
    EXPECT_FALSE(root.highlight);
    root.repaint = false;
    EXPECT_TRUE(root.TakePressedLook(button));
    EXPECT_TRUE(root.repaint);
    EXPECT_FALSE(button->tapped);
    EXPECT_FALSE(root.TakePressedLook(button));

    // A 100 ms click shows its pressed look only through the tapped flag.
    f.Press(50, 50);
    f.Wait(100);
    EXPECT_FALSE(root.TakePressedLook(button));
    f.Release(50, 50);
    EXPECT_TRUE(root.TakePressedLook(button));

    // Off the button: nothing pressed or hovered.
    f.MoveTo(300, 200);
    EXPECT_EQ(root.pressTarget, nullptr);
    EXPECT_EQ(root.pressState, uiPressState::None);
    EXPECT_FALSE(root.ShowsHoverLook(button));

    // A finger over the button (touch mode) shows no hover.
    f.TouchDown(1, 50, 50);
    f.TouchMove(1, 52, 50);
    EXPECT_EQ(root.pressState, uiPressState::Pressed);
    EXPECT_FALSE(root.ShowsHoverLook(button));
    f.TouchUp(1, 52, 50);
    EXPECT_EQ(root.pressState, uiPressState::None);
}

TEST(TapGestureTest, UpdatePressTargetReportsChangesOnly)
{
    InputFixture f;
    auto* a = f.AddView(10, 10, 100, 100, "A", TestSupport::kTaps);
    ASSERT_NE(a, nullptr);
    uiRootPack& root = f.root;
    EXPECT_FALSE(root.UpdatePressTarget(nullptr));
    EXPECT_TRUE(root.UpdatePressTarget(a));
    EXPECT_EQ(root.pressState, uiPressState::Pressed);
    EXPECT_FALSE(root.UpdatePressTarget(a));
    // The mouse has no position yet: nothing is under it.
    EXPECT_TRUE(root.UpdatePressTarget(nullptr));
    EXPECT_EQ(root.pressTarget, nullptr);
    EXPECT_EQ(root.pressTime, static_cast<int64_t>(f.clock.TickMilliseconds()));
}

TEST(TapGestureTest, GestureWindowsRunOnTheMonotonicClockAndTheHighlightOnTheMillisecondTick)
{
    InputFixture f;
    ASSERT_NE(f.AddView(10, 10, 100, 100, "A", TestSupport::kTaps | TestSupport::kLongPresses), nullptr);
    f.Press(50, 50);
    // The millisecond tick jumps a second: no long press, but the highlight shows.
    f.clock.AdvanceTicksOnly(1000);
    f.host.Timer();
    EXPECT_TRUE(f.log.empty());
    EXPECT_TRUE(f.root.highlight);
    // Half a second of monotonic time: the long press.
    f.clock.AdvanceMonotonicOnly(500);
    f.host.Timer();
    EXPECT_EQ(f.log, (Strings{"longpress A"}));
}

TEST(TapGestureTest, APendingDoubleTapExpiresWithTheTimer501MsAfterTheFirstPress)
{
    InputFixture f;
    ASSERT_NE(f.AddView(10, 10, 300, 200, "A", TestSupport::kDoubleTaps), nullptr);
    Click(f, false, 50, 50, 20);
    EXPECT_EQ(f.root.doubleTapRecognizer.count, 1);
    f.Wait(480);
    EXPECT_NE(f.root.doubleTapRecognizer.target, nullptr);
    f.Wait(10);
    EXPECT_EQ(f.root.doubleTapRecognizer.target, nullptr);
    EXPECT_EQ(f.root.doubleTapRecognizer.count, 0);
}

TEST(TapGestureTest, AViewLeavingTheTreeIsForgottenByTheRecognizers)
{
    InputFixture f;
    auto* a =
        f.AddView(10, 10, 100, 100, "A", TestSupport::kTaps | TestSupport::kDoubleTaps | TestSupport::kLongPresses);
    ASSERT_NE(a, nullptr);
    f.Press(50, 50);
    EXPECT_EQ(f.root.tapRecognizer.target, a);
    EXPECT_EQ(f.root.doubleTapRecognizer.target, a);
    EXPECT_EQ(f.root.longPressRecognizer.target, a);
    ASSERT_TRUE(f.root.RemoveView(a->id, true));
    EXPECT_EQ(f.root.tapRecognizer.target, nullptr);
    EXPECT_EQ(f.root.doubleTapRecognizer.target, nullptr);
    EXPECT_EQ(f.root.longPressRecognizer.target, nullptr);
    EXPECT_EQ(f.root.pressTarget, nullptr);
    f.Wait(600);
    f.Release(50, 50);
    EXPECT_TRUE(f.log.empty());
}

TEST(TapGestureTest, ClosingAFormForgetsThePressOnAViewInsideIt)
{
    InputFixture f;
    auto* form = new uiForm;
    form->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(100)));
    form->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(50)));
    form->SetWidth(uiDimension::Fixed(uiLength::Px(200)));
    form->SetHeight(uiDimension::Fixed(uiLength::Px(100)));
    auto* button = new TestSupport::GestureView(f.log, "B", TestSupport::kTaps | TestSupport::kLongPresses);
    button->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(10)));
    button->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(10)));
    button->SetWidth(uiDimension::Fixed(uiLength::Px(50)));
    button->SetHeight(uiDimension::Fixed(uiLength::Px(30)));
    ASSERT_TRUE(form->pack.AddToRoot(button));
    ASSERT_NE(f.root.ShowForm(form, 0, false), nullptr);

    f.Press(120, 70);
    EXPECT_EQ(f.root.tapRecognizer.target, button);
    EXPECT_EQ(f.root.longPressRecognizer.target, button);
    EXPECT_EQ(f.root.pressTarget, button);
    ASSERT_TRUE(f.root.CloseTopForm());
    EXPECT_EQ(f.root.tapRecognizer.target, nullptr);
    EXPECT_EQ(f.root.longPressRecognizer.target, nullptr);
    EXPECT_EQ(f.root.pressTarget, nullptr);
    f.Wait(600);
    f.Release(120, 70);
    EXPECT_TRUE(f.log.empty());
}

}  // namespace
}  // namespace Velkor
