// Touch input: two-finger taps, pinches, touch drags, the window's own map of touch points and the mouse events that
// must not reach the views while fingers are down.
#include <cmath>

#include <gtest/gtest.h>

#include "InputTestSupport.h"

namespace Velkor {
namespace {

using TestSupport::GestureView;
using TestSupport::InputFixture;
using Strings = std::vector<std::string>;

// Sends simulated touches, mouse events and waits to a fixture's window and compares the text log
// that the views write with the exact entries expected. A test builds its own InputFixture, adds
// views with flags for the events they log, then drives fingers by id and reads the log, the
// recorded gesture data and the state of the root. Entries such as capture, focus and release are
// expected only where services.logging has been set first. Time moves through Wait, so the time
// limits are tested to the millisecond.
constexpr float kMm = InputFixture::kPixelsPerMm;
constexpr double kRadiansPerDegree = 0.017453292519943295;

struct TwoFingerCase {
    const char* name;
    // Counted from the second finger's touch-down. The first finger has been down 20 ms longer, so
    // 400 gives 420 and 400 ms, and 600 gives 620 and 600 ms: both fingers lie on the same side of
    // the 500 ms limit.
    int64_t liftAfterMs;
    // Where the second finger goes down.
    float secondX;
    Strings expected;
};

TEST(TouchGestureTest, TwoFingersLiftedWithin500MsOnOneViewMakeATwoFingerTap)
{
    const TwoFingerCase cases[] = {
        {"lifted after 400 ms", 400, 150, {"twofingertap A"}},
        {"lifted after 600 ms", 600, 150, {}},
        {"second finger on another view", 100, 300, {}},
    };
    for (const TwoFingerCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        // A also takes one-finger taps, so an exact match of the log shows as well that neither
        // lift is taken for a single tap.
        GestureView* a = f.AddView(10, 10, 200, 200, "A", TestSupport::kTwoFingerTaps | TestSupport::kTaps);
        ASSERT_NE(a, nullptr);
        // B takes two-finger taps too. The case with the second finger at x = 300 therefore fails
        // because the fingers are on different views, not because B refuses the gesture.
        ASSERT_NE(f.AddView(250, 10, 100, 200, "B", TestSupport::kTwoFingerTaps), nullptr);
        // The second finger's id is the smaller one, so it comes first.
        f.TouchDown(9, 100, 100);
        f.Wait(20);
        f.TouchDown(4, c.secondX, 120);
        f.Wait(c.liftAfterMs);
        f.TouchUp(9, 100, 100);
        f.TouchUp(4, c.secondX, 120);
        EXPECT_EQ(f.log, c.expected);
        if (!c.expected.empty()) {
            ASSERT_EQ(a->twoFingers.size(), 2u);
            EXPECT_FLOAT_EQ(a->twoFingers[0].x, c.secondX);
            EXPECT_FLOAT_EQ(a->twoFingers[0].y, 120);
            EXPECT_FLOAT_EQ(a->twoFingers[1].x, 100);
        }
    }
}

// Puts two fingers down 20 mm apart on a horizontal line, then moves the second so that the distance changes by
// spreadMm and the line turns by turnDegrees about the first finger.
void Pinch(InputFixture& f, float spreadMm, double turnDegrees)
{
    const float x0 = 150;
    const float y0 = 150;
    const float distance = 20 * kMm;
    f.TouchDown(1, x0, y0);
    f.TouchDown(2, x0 + distance, y0);
    // With 5 pixels per mm the fingers start 100 pixels apart. A spread of 4 gives 120 and puts
    // the second finger at x = 270; a spread of -4 gives 80 and x = 230.
    const double moved = distance + spreadMm * kMm;
    const double angle = turnDegrees * kRadiansPerDegree;
    f.Wait(10);
    // One move carries both the spread and the turn, so a case that passes both limits passes them
    // in the same event. Split into two moves, the pinch could begin with only one flag set.
    f.TouchMove(2, static_cast<float>(x0 + moved * std::cos(angle)), static_cast<float>(y0 + moved * std::sin(angle)));
}

struct PinchCase {
    const char* name;
    uiPinchMode mode;
    float spreadMm;
    double turnDegrees;
    bool begins;
    bool scaling;
    // The two flags tell which limits the fingers have passed, not which kinds the view takes. In
    // the last case a scale-only view begins because of the spread and still gets rotating as
    // true.
    bool rotating;
};

TEST(TouchGestureTest, APinchBeginsPast3MmOr10DegreesOnAViewThatTakesThatKind)
{
    // The case of 2.9 mm and 9 degrees is just under both limits on a view that takes both kinds:
    // the two changes are not added together.
    const PinchCase cases[] = {
        {"spread 4 mm on a scale-only view", uiPinchMode::Scale, 4, 0, true, true, false},
        {"closed 4 mm on a scale-only view", uiPinchMode::Scale, -4, 0, true, true, false},
        {"turned 12 degrees on a scale-only view", uiPinchMode::Scale, 0, 12, false, false, false},
        {"turned 12 degrees on a rotate-only view", uiPinchMode::Rotate, 0, 12, true, false, true},
        {"spread 4 mm on a rotate-only view", uiPinchMode::Rotate, 4, 0, false, false, false},
        {"spread 2.9 mm and turned 9 degrees", uiPinchMode::Both, 2.9f, 9, false, false, false},
        {"spread 4 mm and turned 12 degrees on a scale-only view", uiPinchMode::Scale, 4, 12, true, true, true},
    };
    for (const PinchCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        GestureView* view = f.AddView(10, 10, 380, 280, "P", TestSupport::kPinches);
        ASSERT_NE(view, nullptr);
        view->pinchMode = c.mode;
        Pinch(f, c.spreadMm, c.turnDegrees);
        EXPECT_EQ(f.log, c.begins ? Strings{"pinch0 P"} : Strings{});
        if (c.begins) {
            ASSERT_EQ(view->pinches.size(), 1u);
            EXPECT_EQ(view->pinches[0].scaling, c.scaling);
            EXPECT_EQ(view->pinches[0].rotating, c.rotating);
            EXPECT_EQ(f.root.pressState, uiPressState::Pinching);
        }
    }
}

TEST(TouchGestureTest, ARunningPinchMovesWithTheFingersAndEndsWhenOneLifts)
{
    InputFixture f;
    // The view takes drags as well, so a log without drag entries shows that the moves of a pinch
    // do not also count as a drag.
    GestureView* view = f.AddView(10, 10, 380, 280, "P", TestSupport::kPinches | TestSupport::kDrags);
    ASSERT_NE(view, nullptr);
    Pinch(f, 4, 0);
    f.Wait(10);
    // A turn past 10 degrees while the pinch runs sets the rotating flag.
    f.TouchMove(1, 150, 190);
    f.TouchUp(1, 150, 190);
    f.TouchUp(2, 270, 150);
    EXPECT_EQ(f.log, (Strings{"pinch0 P", "pinch1 P", "pinch2 P"}));
    ASSERT_EQ(view->pinches.size(), 3u);
    const uiPinchData& begin = view->pinches[0];
    EXPECT_FLOAT_EQ(begin.down[0].x, 150);
    EXPECT_FLOAT_EQ(begin.down[1].x, 250);
    // No move came before the beginning, so previous is still the touch-down point.
    EXPECT_FLOAT_EQ(begin.previous[1].x, 250);
    EXPECT_FLOAT_EQ(begin.current[1].x, 270);
    const uiPinchData& move = view->pinches[1];
    // Finger 1 caused this event, yet the entry of finger 2 has advanced too: its previous is now
    // 270, the current of the begin event.
    EXPECT_FLOAT_EQ(move.previous[1].x, 270);
    EXPECT_FLOAT_EQ(move.current[0].y, 190);
    EXPECT_TRUE(move.scaling);
    // The line now runs from (150, 190) to (270, 150), which is about -18.4 degrees from the
    // horizontal start.
    EXPECT_TRUE(move.rotating);
    EXPECT_EQ(f.root.pressState, uiPressState::None);
}

TEST(TouchGestureTest, AWobbleAcrossTheLeftwardDirectionIsNoTurn)
{
    // The line from the first finger to the second points left, just below and then just above the axis: its angle
    // goes from about +179.4 to −179.4 degrees, a turn of 1.2 degrees.
    InputFixture f;
    GestureView* view = f.AddView(10, 10, 380, 280, "P", TestSupport::kPinches);
    ASSERT_NE(view, nullptr);
    view->pinchMode = uiPinchMode::Rotate;
    f.TouchDown(1, 250, 150);
    f.TouchDown(2, 150, 151);
    // Plain subtraction of the two angles would give nearly 359 degrees and begin a rotation at
    // once.
    f.TouchMove(2, 150, 149);
    EXPECT_TRUE(f.log.empty());
    // Angles are whole hundredths of a degree. -17943 - 17943 = -35886, and adding a full turn of
    // 36000 gives 114.
    EXPECT_EQ(PinchRecognizer::Turn(17943, -17943), 114);
    EXPECT_EQ(PinchRecognizer::Turn(-9000, 9000), 18000);
    // Straight left is the positive end of the range. As y grows downwards, a point below gives a
    // positive angle and one above a negative angle.
    EXPECT_EQ(PinchRecognizer::Angle(uiPoint{0, 0}, uiPoint{-1, 0}), 18000);
    EXPECT_EQ(PinchRecognizer::Angle(uiPoint{0, 0}, uiPoint{1, 1}), 4500);
    EXPECT_EQ(PinchRecognizer::Angle(uiPoint{0, 0}, uiPoint{0, -1}), -9000);
}

TEST(TouchGestureTest, AViewWithTheDoNothingPinchHandlerBlocksPinchesBelowIt)
{
    InputFixture f;
    ASSERT_NE(f.AddView(10, 10, 380, 280, "P", TestSupport::kPinches), nullptr);
    // B covers both fingers at their start and after the move, and lies over P, which would take
    // the pinch if B let it through.
    GestureView* blocker = f.AddView(100, 100, 250, 100, "B", 0);
    ASSERT_NE(blocker, nullptr);
    uiView::FillDefaultHandlers(blocker);
    Pinch(f, 4, 12);
    EXPECT_TRUE(f.log.empty());
    // The recognizer did see both a spread and a turn, so the empty log comes from the blocking
    // view and not from a gesture that was too small.
    EXPECT_EQ(f.root.pinchRecognizer.kind, uiPinchKind::Both);
    f.TouchUp(1, 150, 150);
    f.TouchUp(2, 250, 150);
}

TEST(TouchGestureTest, OneFingerTapsAndDragsLikeTheMouse)
{
    InputFixture f;
    ASSERT_NE(f.AddView(10, 10, 380, 280, "V", TestSupport::kTaps | TestSupport::kDrags), nullptr);
    f.TouchDown(1, 100, 100);
    f.TouchUp(1, 100, 100);
    f.TouchDown(1, 100, 100);
    // 3.1 mm is 15.5 pixels, enough to turn the press into a drag. This move gives drag0, the next
    // drag1 and the lift drag2, with no second tap.
    f.TouchMove(1, 100, 100 + 3.1f * kMm);
    f.TouchMove(1, 100, 140);
    f.TouchUp(1, 100, 140);
    EXPECT_EQ(f.log, (Strings{"tap V", "drag0 V", "drag1 V", "drag2 V"}));
    // A second finger ends the one-finger drag.
    f.TouchDown(1, 100, 100);
    f.TouchMove(1, 130, 100);
    f.TouchDown(2, 200, 200);
    EXPECT_EQ(f.log.back(), "drag2 V");
    f.TouchUp(2, 200, 200);
    f.TouchUp(1, 130, 100);
}

TEST(TouchGestureTest, MouseEventsMadeFromTouchOrArrivingWhileFingersAreDownReachNoView)
{
    InputFixture f;
    ASSERT_NE(f.AddView(10, 10, 380, 280, "V", TestSupport::kMouse | TestSupport::kTaps), nullptr);
    f.services.logging = true;
    f.TouchDown(1, 100, 100);
    const size_t before = f.log.size();
    // The last argument marks an event as made from touch. The next two events are real ones, held
    // back only because a finger is down.
    f.Mouse(uiMouseAction::LeftDown, 100, 100, true);
    f.Mouse(uiMouseAction::LeftUp, 100, 100, true);
    f.Mouse(uiMouseAction::Move, 120, 100, false);
    f.Mouse(uiMouseAction::LeftDown, 120, 100, false);
    EXPECT_EQ(f.log.size(), before);
    // The root has not even stored a position for the mouse.
    EXPECT_EQ(f.root.mouse.phase, kMouseNoSample);
    EXPECT_TRUE(f.root.touchMode);
    f.TouchUp(1, 100, 100);
    EXPECT_EQ(f.log, (Strings{"tap V"}));
    // Synthesised events stay ignored after the lift; real ones reach the views again.
    f.Mouse(uiMouseAction::LeftDown, 100, 100, true);
    EXPECT_EQ(f.log.size(), 1u);
    f.Press(100, 100);
    EXPECT_EQ(f.LogFrom(1), (Strings{"capture", "focus", "mousedown V"}));
    EXPECT_FALSE(f.root.touchMode);
}

// Mouse events are held back while a finger is down, so a touch whose lift never arrives would
// block the mouse for good without this limit.
TEST(TouchGestureTest, TouchPointsNotUpdatedForFiveSecondsAreDroppedByTheNextMouseEvent)
{
    InputFixture f;
    ASSERT_NE(f.AddView(10, 10, 380, 280, "V", TestSupport::kDrags | TestSupport::kMouse), nullptr);
    f.TouchDown(1, 100, 100);
    f.TouchMove(1, 130, 100);
    EXPECT_EQ(f.log, (Strings{"drag0 V"}));
    // One millisecond short of the limit, counted from the last touch move. The mouse event that
    // follows does not renew the touch point, since a single further millisecond is enough to drop
    // it.
    f.Wait(4999);
    f.MoveTo(200, 200);
    EXPECT_TRUE(f.host.TouchActive());
    EXPECT_EQ(f.log.size(), 1u);
    f.Wait(1);
    f.MoveTo(200, 200);
    // The lost finger's drag ends; the event itself still reaches no view.
    EXPECT_FALSE(f.host.TouchActive());
    EXPECT_TRUE(f.root.touches.empty());
    EXPECT_EQ(f.log, (Strings{"drag0 V", "drag2 V"}));
    f.MoveTo(210, 200);
    EXPECT_EQ(f.log.back(), "mousemove V");
}

TEST(TouchGestureTest, AFingerReleasesAHeldMouseButton)
{
    InputFixture f;
    ASSERT_NE(f.AddView(10, 10, 380, 280, "V", TestSupport::kMouse), nullptr);
    f.services.logging = true;
    f.Press(50, 50);
    EXPECT_TRUE(f.host.mouseCaptured);
    EXPECT_EQ(f.root.mouse.phase, kMouseDown);
    f.TouchDown(1, 60, 60);
    EXPECT_FALSE(f.host.mouseCaptured);
    EXPECT_EQ(f.root.mouse.phase, kMouseUp);
    // The capture is released and the phase becomes kMouseUp, but the view gets no further mouse
    // entry for it.
    EXPECT_EQ(f.log, (Strings{"capture", "focus", "mousedown V", "release"}));
    f.TouchUp(1, 60, 60);
}

TEST(TouchGestureTest, TheWindowKeepsItsOwnMapAndIgnoresAMoveToWhereAMovingPointAlreadyIs)
{
    InputFixture f;
    GestureView* view = f.AddView(10, 10, 380, 280, "V", TestSupport::kTouches);
    ASSERT_NE(view, nullptr);
    f.TouchDown(1, 50, 50);
    f.TouchMove(1, 60, 50);
    // The point is already moving and already at (60, 50), so this call adds nothing: the seven
    // touch events of this test give six log entries.
    f.TouchMove(1, 60, 50);
    f.TouchDown(2, 80, 80);
    f.TouchMove(1, 61, 50);
    EXPECT_EQ(f.host.touchPoints.size(), 2u);
    f.TouchUp(2, 80, 80);
    EXPECT_EQ(f.host.touchPoints.size(), 1u);
    EXPECT_EQ(f.root.touches.size(), 1u);
    f.TouchUp(1, 61, 50);
    EXPECT_TRUE(f.host.touchPoints.empty());
    EXPECT_TRUE(f.root.touches.empty());
    EXPECT_EQ(f.log, (Strings{"touches1 V", "touches2 V", "touches1 V", "touches2 V", "touches3 V", "touches3 V"}));
    // Each call names the changed point and every point down, the lifting one included.
    const std::vector<std::pair<size_t, size_t>> counts = {{1, 1}, {1, 1}, {1, 2}, {1, 2}, {1, 2}, {1, 1}};
    EXPECT_EQ(view->touchCounts, counts);
}

TEST(TouchGestureTest, GetPointerGivesTheTouchPointMovedLastOrTheMouseOnceItWasPressed)
{
    InputFixture f;
    uiPoint at;
    EXPECT_FALSE(f.root.GetPointer(at));
    EXPECT_FALSE(f.root.IsPointerDown());
    f.MoveTo(30, 40);
    // A mouse that only hovers does not count as a pointer.
    EXPECT_FALSE(f.root.GetPointer(at));
    f.Press(30, 40);
    ASSERT_TRUE(f.root.GetPointer(at));
    EXPECT_EQ(at.phase, kMouseDown);
    EXPECT_TRUE(f.root.IsPointerDown());
    f.Release(35, 40);
    ASSERT_TRUE(f.root.GetPointer(at));
    // After the release the pointer stays available at the place of the release; only
    // IsPointerDown turns false.
    EXPECT_FLOAT_EQ(at.x, 35);
    EXPECT_FALSE(f.root.IsPointerDown());

    f.TouchDown(5, 100, 100);
    f.Wait(10);
    f.TouchDown(2, 200, 200);
    f.Wait(10);
    // Finger 5 has the larger id and went down first, so choosing by smallest id or by latest
    // touch-down would give finger 2 at x = 200. Only the latest update gives 110.
    f.TouchMove(5, 110, 100);
    ASSERT_TRUE(f.root.GetPointer(at));
    EXPECT_FLOAT_EQ(at.x, 110);
    EXPECT_TRUE(f.root.IsPointerDown());
    EXPECT_FALSE(f.root.IsSinglePointerDown());
    f.TouchUp(5, 110, 100);
    f.TouchUp(2, 200, 200);
    // The earlier mouse press does not come back as the pointer once the fingers have lifted.
    EXPECT_FALSE(f.root.GetPointer(at));
}

}  // namespace
}  // namespace Velkor
