// Drags from scripted pointer input: where they start, which views they choose, their velocity, their end when the
// view leaves the tree, and the programmatic start that the long-press drag of shelf blocks uses.
#include <utility>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "ui/uiBlock.h"

namespace Velkor {
namespace {

using TestSupport::GestureView;
using TestSupport::InputFixture;
using Strings = std::vector<std::string>;

// Drives the root pack's drag handling with scripted presses, moves, waits and releases, and
// checks what the views receive. Views made by the fixture write each drag event to its log as
// drag0 for the begin, drag1 for a move and drag2 for the end, followed by the view's name, and
// keep the data sent with it. A move past the threshold picks a view and starts the drag, later
// moves go to that view, and a release or the view's removal ends it. StartDrag begins one without
// any movement. The factor here converts millimetres to the pixels that the pointer events use.
constexpr float kMm = InputFixture::kPixelsPerMm;

// One scripted press and what it must log. Each position is an offset from the press point, not
// from the move before it.
struct DragStartCase {
    const char* name;
    uiDragMode mode;
    // Pointer positions after the press, millimetres from it.
    std::vector<std::pair<float, float>> moves;
    // Empty means that no drag may start; the test also derives the expected press state from
    // this.
    Strings expected;
};

// The threshold applies to each axis separately: the move to -2.9, -2.9 is about 4.1 mm long and
// still starts nothing. A failed try across the view's axis does not end the press, so a later
// move along the axis can still start the drag.
TEST(DragGestureTest, ADragStartsPast3MmAlongAnAxisTheViewTakes)
{
    const DragStartCase cases[] = {
        {"2.9 mm starts nothing", uiDragMode::Any, {{2.9f, 0}, {0, 2.9f}, {-2.9f, -2.9f}}, {}},
        {"3.1 mm starts a drag", uiDragMode::Any, {{3.1f, 0}}, {"drag0 V"}},
        {"3.1 mm across a vertical-only view starts nothing", uiDragMode::Vertical, {{3.1f, 0}}, {}},
        {"3.1 mm along a vertical-only view", uiDragMode::Vertical, {{0, -3.1f}}, {"drag0 V"}},
        {"a diagonal suits a vertical-only view", uiDragMode::Vertical, {{3.1f, 3.1f}}, {"drag0 V"}},
        {"3.1 mm across a horizontal-only view starts nothing", uiDragMode::Horizontal, {{0, 3.1f}}, {}},
        {"across first, then also along: any drag view", uiDragMode::Vertical, {{3.1f, 0}, {3.1f, 3.1f}}, {"drag0 V"}},
        {"across first, then back and along: any drag view", uiDragMode::Vertical, {{3.1f, 0}, {0, 3.5f}}, {"drag0 V"}},
        {"a second move across after the first finds nothing new",
         uiDragMode::Horizontal,
         {{0, 3.1f}, {0, 6}, {0, 9}},
         {}},
        {"along after a try across", uiDragMode::Horizontal, {{0, 3.1f}, {0, 6}, {3.1f, 6}}, {"drag0 V"}},
    };
    for (const DragStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so neither the log nor the press state carries over.
        InputFixture f;
        GestureView* view = f.AddView(10, 10, 380, 280, "V", TestSupport::kDrags);
        ASSERT_NE(view, nullptr);
        view->dragMode = c.mode;
        f.Press(200, 150);
        for (const auto& [dx, dy] : c.moves) {
            f.Wait(10);
            // Offsets are scaled from millimetres and added to the press point at 200, 150.
            f.MoveTo(200 + dx * kMm, 150 + dy * kMm);
        }
        EXPECT_EQ(f.log, c.expected);
        // The pointer is still down here, so a drag that started must still be running.
        EXPECT_EQ(f.root.pressState, c.expected.empty() ? uiPressState::None : uiPressState::Dragging);
    }
}

// The begin event already carries the movement that crossed the threshold: it starts at 100, is at
// 120 and has a total of 20. The view also takes taps, but once the drag has begun the release
// must not count as one.
TEST(DragGestureTest, ADragCarriesItsSamplesFromBeginToEndAndTakesTheTapAway)
{
    InputFixture f;
    GestureView* view = f.AddView(10, 10, 380, 280, "V", TestSupport::kDrags | TestSupport::kTaps);
    ASSERT_NE(view, nullptr);
    f.Press(100, 100);
    f.Wait(10);
    // This move crosses the threshold and yields the begin event only; drag1 first comes with the
    // next move.
    f.MoveTo(120, 100);
    EXPECT_EQ(f.root.pressTarget, view);
    EXPECT_EQ(f.root.pressState, uiPressState::Dragging);
    EXPECT_TRUE(f.root.repaint);
    f.Wait(10);
    f.MoveTo(130, 95);
    f.Wait(10);
    f.Release(140, 90);
    EXPECT_EQ(f.log, (Strings{"drag0 V", "drag1 V", "drag2 V"}));
    ASSERT_EQ(view->drags.size(), 3u);
    const uiDragData& begin = view->drags[0];
    EXPECT_FLOAT_EQ(begin.start.x, 100);
    EXPECT_FLOAT_EQ(begin.previous.x, 100);
    EXPECT_FLOAT_EQ(begin.current.x, 120);
    EXPECT_FLOAT_EQ(begin.totalX, 20);
    const uiDragData& move = view->drags[1];
    EXPECT_FLOAT_EQ(move.previous.x, 120);
    EXPECT_FLOAT_EQ(move.current.x, 130);
    EXPECT_FLOAT_EQ(move.current.y, 95);
    // 20 from the move that began the drag plus 10 from this one.
    EXPECT_FLOAT_EQ(move.totalX, 30);
    EXPECT_FLOAT_EQ(move.totalY, -5);
    // The end carries the last move's samples, not the release position.
    const uiDragData& end = view->drags[2];
    // Previous and current are both 130, so a handler that adds up their difference gets nothing
    // extra at the end.
    EXPECT_FLOAT_EQ(end.previous.x, 130);
    EXPECT_FLOAT_EQ(end.current.x, 130);
    EXPECT_EQ(f.root.pressState, uiPressState::Hover);
    EXPECT_FALSE(view->tapped);
    // The root's own velocity record is cleared after the end.
    EXPECT_TRUE(f.root.drag.samplesX.empty());
    // The view's recorded events keep their own totals; clearing the root's record stops one
    // drag's movement from leaking into the next.
    EXPECT_EQ(f.root.drag.totalX, 0);
}

// A covers x from 10 to 110 and B from 110 to 310. The press at 100 is in A, but the move that
// crosses the threshold is already over B, so looking for the view at the current position would
// pick the wrong one.
TEST(DragGestureTest, TheDragBelongsToTheViewUnderThePressPoint)
{
    InputFixture f;
    ASSERT_NE(f.AddView(10, 10, 100, 200, "A", TestSupport::kDrags), nullptr);
    ASSERT_NE(f.AddView(110, 10, 200, 200, "B", TestSupport::kDrags), nullptr);
    f.Press(100, 50);
    f.MoveTo(200, 50);
    f.MoveTo(250, 60);
    f.Release(250, 60);
    EXPECT_EQ(f.log, (Strings{"drag0 A", "drag1 A", "drag2 A"}));
}

TEST(DragGestureTest, AViewWithTheDoNothingDragHandlerBlocksDragsBelowIt)
{
    InputFixture f;
    ASSERT_NE(f.AddView(10, 10, 380, 280, "A", TestSupport::kDrags), nullptr);
    GestureView* blocker = f.AddView(50, 50, 100, 100, "B", 0);
    ASSERT_NE(blocker, nullptr);
    // Gives B a drag handler that does nothing. The search for a drag view stops at B because it
    // has a handler, and A beneath it never gets the drag.
    uiView::FillDefaultHandlers(blocker);
    f.Press(100, 100);
    f.MoveTo(140, 100);
    f.MoveTo(140, 140);
    f.Release(140, 140);
    EXPECT_TRUE(f.log.empty());
    // Beside the blocker the drag starts.
    f.Press(300, 200);
    // One move only, which is why the log below has a begin and an end but no drag1.
    f.MoveTo(330, 200);
    f.Release(330, 200);
    EXPECT_EQ(f.log, (Strings{"drag0 A", "drag2 A"}));
}

// One scripted horizontal drag, and the velocity and total its end event must carry.
struct VelocityCase {
    const char* name;
    // (milliseconds since the previous event, x) for each move; the first one starts the drag.
    std::vector<std::pair<int64_t, float>> moves;
    // Milliseconds from the last move to the release.
    int64_t releaseAfter;
    // Pixels per millisecond, negative for a movement to the left.
    float vx;
    // The signed sum of the movements over the whole drag. Neither a reversal nor the ageing of
    // samples reduces it to a part: 20 + 10 - 5 - 10 = 15.
    float totalX;
};

// The span runs from the first sample that counts to the release, not to the last move. In the
// steady case the samples lie at 10, 20 and 30 ms and the release at 40, so 60 px over 30 ms gives
// 2.0. After the reversal they lie at 30 and 40 with the release at 50, so -15 px over 20 ms gives
// -0.75. A sample exactly 500 ms old is dropped, while one of 499 ms still counts.
TEST(DragGestureTest, TheEndVelocityComesFromTheLastHalfSecondAndRestartsOnAReversal)
{
    const VelocityCase cases[] = {
        // Three moves of 20 px, 10 ms apart: 60 px over the 30 ms since the first sample.
        {"steady", {{10, 120}, {10, 140}, {10, 160}}, 10, 2.0f, 60},
        // +20, +10, then back −5 and −10: only the movements since the reversal count, −15 px over 20 ms.
        {"reversal", {{10, 120}, {10, 130}, {10, 125}, {10, 115}}, 10, -0.75f, 15},
        // Standing still for 500 ms before the release: every sample has aged out.
        {"still for 500 ms", {{10, 120}, {10, 130}, {10, 125}, {10, 115}}, 500, 0, 15},
        // 499 ms: the last sample (−10 at its own time) remains, the span is 499 ms.
        {"still for 499 ms", {{10, 120}, {10, 130}, {10, 125}, {10, 115}}, 499, -10.0f / 499.0f, 15},
    };
    for (const VelocityCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        GestureView* view = f.AddView(10, 10, 380, 280, "V", TestSupport::kDrags);
        ASSERT_NE(view, nullptr);
        f.Press(100, 100);
        for (const auto& [wait, x] : c.moves) {
            // The clock moves before the pointer, so the wait becomes the time stamp of this
            // movement's sample.
            f.Wait(wait);
            f.MoveTo(x, 100);
        }
        f.Wait(c.releaseAfter);
        // Releases where the last move ended, so the release adds no distance.
        f.Release(c.moves.back().second, 100);
        ASSERT_FALSE(view->drags.empty());
        const uiDragData& end = view->drags.back();
        EXPECT_NEAR(end.vx, c.vx, 1e-6);
        EXPECT_EQ(end.vy, 0);
        EXPECT_FLOAT_EQ(end.totalX, c.totalX);
    }
}

TEST(DragGestureTest, VelocitySamplesOfOneMillisecondReplaceEachOtherButAllAddToTheTotal)
{
    std::map<int64_t, float> samples;
    float total = 5;
    float velocity = 9;
    // Begin clears what an earlier drag left, here a total of 5 and a velocity of 9. A movement
    // this close to zero is not recorded as a sample either.
    DragVelocity::TrackAxis(samples, total, velocity, 0.0000005f, uiVelocityStep::Begin, 100);
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(total, 0);
    EXPECT_EQ(velocity, 0);
    // Both moves fall on 110 ms. The map keeps one value for each millisecond, so 6 replaces 4,
    // while the total takes both and becomes 10.
    DragVelocity::TrackAxis(samples, total, velocity, 4, uiVelocityStep::Move, 110);
    DragVelocity::TrackAxis(samples, total, velocity, 6, uiVelocityStep::Move, 110);
    EXPECT_EQ(samples, (std::map<int64_t, float>{{110, 6}}));
    EXPECT_EQ(total, 10);
    // The movement passed with the end counts too: 6 + 2 = 8 px from 110 to 130 ms, or 0.4 px per
    // millisecond.
    DragVelocity::TrackAxis(samples, total, velocity, 2, uiVelocityStep::End, 130);
    EXPECT_FLOAT_EQ(velocity, 8.0f / 20.0f);
    // An end in the same millisecond as the only sample spans no time.
    samples = {{130, 3}};
    DragVelocity::TrackAxis(samples, total, velocity, 0, uiVelocityStep::End, 130);
    EXPECT_EQ(velocity, 0);
}

// The end must arrive while the view still has its parent and its pack, because a handler may need
// both to clean up. The order is therefore detach, drag end, and then the removal itself.
TEST(DragGestureTest, RemovingTheDraggedViewCallsOnDetachThenTheDragEndWhileItIsStillInTheTree)
{
    InputFixture f;
    GestureView* view = f.AddView(10, 10, 380, 280, "V", TestSupport::kDrags);
    ASSERT_NE(view, nullptr);
    view->OnDetach = [&f](uiView*) { f.log.push_back("detach V"); };
    bool inTreeAtEnd = false;
    // A copy of the fixture's handler, taken before it is replaced, so the new one can check the
    // tree and still write to the log.
    uiDragHandler logging = view->OnDrag;
    view->OnDrag = [&inTreeAtEnd, logging](uiView* self, unsigned phase, const uiDragData& data) {
        if (phase == 2) {
            inTreeAtEnd = self->parent != nullptr && self->hostPack != nullptr && self->hostPack->Holds(self);
        }
        logging(self, phase, data);
    };
    GestureView* other = f.AddView(350, 250, 20, 20, "O", TestSupport::kDrags);
    ASSERT_NE(other, nullptr);
    f.Press(100, 100);
    f.MoveTo(130, 100);
    // Neither another view's removal nor a cancel aimed at it ends the drag.
    f.root.CancelGesture(other);
    ASSERT_TRUE(f.root.RemoveView(other->id, true));
    EXPECT_EQ(f.root.pressState, uiPressState::Dragging);
    ASSERT_TRUE(f.root.RemoveView(view->id, true));
    EXPECT_EQ(f.log, (Strings{"drag0 V", "detach V", "drag2 V"}));
    EXPECT_TRUE(inTreeAtEnd);
    EXPECT_EQ(f.root.pressTarget, nullptr);
    EXPECT_EQ(f.root.pressState, uiPressState::None);
    // The pointer is still down after the removal, but with no press target left its events reach
    // nobody and the log stays at three entries.
    f.MoveTo(160, 100);
    f.Release(160, 100);
    EXPECT_EQ(f.log.size(), 3u);
}

// Removing a dragged view normally sends it a drag end. Here the removal happens inside the end
// handler, so the gesture must already count as finished, or drag2 would be logged twice.
TEST(DragGestureTest, AnEndHandlerThatRemovesItsOwnViewGetsOneEndEvent)
{
    InputFixture f;
    GestureView* view = f.AddView(10, 10, 380, 280, "V", TestSupport::kDrags);
    ASSERT_NE(view, nullptr);
    uiDragHandler logging = view->OnDrag;
    view->OnDrag = [logging](uiView* self, unsigned phase, const uiDragData& data) {
        logging(self, phase, data);
        if (phase == 2 && self->hostPack != nullptr) {
            // False keeps the view object alive: its own handler is still running at this point.
            // The test deletes it at the end.
            self->hostPack->RemoveView(self->id, false);
        }
    };
    f.Press(100, 100);
    f.MoveTo(130, 100);
    f.Release(130, 100);
    EXPECT_EQ(f.log, (Strings{"drag0 V", "drag2 V"}));
    EXPECT_EQ(view->hostPack, nullptr);
    delete view;
}

// A view that shows a block's pack and passes hits into it, as a shelf does with its blocks.
class BlockHolder : public uiView {
public:
    // Keeps a reference, so the block has to outlive this view.
    explicit BlockHolder(uiBlock& shown) : block(shown) {}
    bool PassesHitsToChildren() const override { return IsUsable(); }
    // Frame and point are in the coordinates of the pack that holds this view. Adding that pack's
    // origin takes the point out of them before it goes to the block's pack, which has an origin
    // of its own. Points on the four edges count as inside; outside them, or when the view is not
    // usable, there is no hit.
    uiView* FindChildAt(float x, float y, const uiHitPredicate& predicate) override
    {
        if (x < frame.left || x > frame.right || y < frame.top || y > frame.bottom || !IsUsable()) {
            return nullptr;
        }
        return block.pack.HitTest(x + hostPack->originX, y + hostPack->originY, predicate);
    }
    uiBlock& block;
};

// A block with a fixed size, the same as that of the holder that shows it.
class PanelBlock : public uiBlock {
public:
    float Width() const override { return 200; }
    float Height() const override { return 40; }
};

// What the test's long-press drag lifts and with which view.
struct LiftTarget {
    uiRootPack* root = nullptr;
    uiView* dragView = nullptr;
    uiBlock* lifted = nullptr;
};
// At namespace scope because the starter is handed the block and nothing else; the root and the
// view to drag have to reach it this way.
LiftTarget liftTarget;

// Stands in for the shelf: records the block that was pressed and hands the running press to a
// different view.
void LiftForTest(uiBlock* block)
{
    liftTarget.lifted = block;
    liftTarget.root->StartDrag(liftTarget.dragView);
}

// The press lands in the block at 100, 120, while D lies at x from 300 to 350. D gets the drag
// because StartDrag names it, not because the pointer is over it, and it then follows the pointer
// to the release.
TEST(DragGestureTest, ALongPressOnABlockStartsTheDragOfAnotherViewThatFollowsThePointerToTheRelease)
{
    InputFixture f;
    PanelBlock block;
    auto* holder = new BlockHolder(block);
    holder->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(50)));
    holder->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(100)));
    holder->SetWidth(uiDimension::Fixed(uiLength::Px(200)));
    holder->SetHeight(uiDimension::Fixed(uiLength::Px(40)));
    ASSERT_TRUE(f.root.AddToRoot(holder));
    GestureView* dragView = f.AddView(300, 10, 50, 50, "D", TestSupport::kDrags);
    ASSERT_NE(dragView, nullptr);
    block.pack.rootPack = &f.root;
    // No shelf lays this block out, so its pack gets its origin and frame by hand. They must match
    // the holder's offset of 50, 100 and its size, or the press would miss the root group.
    block.pack.originX = 50;
    block.pack.originY = 100;
    block.pack.rootGroup.frame = RectF{0, 0, 200, 40};

    // Installs the long-press handler on the block's root group; passing false below takes it off
    // again.
    uiBlock::SetLongPressDrag(&block, true);
    ASSERT_TRUE(static_cast<bool>(block.pack.rootGroup.OnLongPress));
    liftTarget = LiftTarget{&f.root, dragView, nullptr};
    uiBlock::blockDragStarter = &LiftForTest;

    f.Press(100, 120);
    // The 500 ms without movement trigger the long press, so the drag begins inside this wait.
    f.Wait(500);
    EXPECT_EQ(liftTarget.lifted, &block);
    EXPECT_EQ(f.log, (Strings{"drag0 D"}));
    EXPECT_EQ(f.root.pressTarget, dragView);
    EXPECT_EQ(f.root.pressState, uiPressState::Dragging);
    ASSERT_EQ(dragView->drags.size(), 1u);
    // The drag starts from the press point, which is also its current position, as the pointer has
    // not moved.
    EXPECT_FLOAT_EQ(dragView->drags[0].start.x, 100);
    EXPECT_FLOAT_EQ(dragView->drags[0].current.y, 120);

    f.MoveTo(110, 150);
    f.Release(110, 150);
    EXPECT_EQ(f.log, (Strings{"drag0 D", "drag1 D", "drag2 D"}));
    EXPECT_FLOAT_EQ(dragView->drags[1].current.y, 150);
    // The first move is measured from the press, y = 120, as in an ordinary drag.
    EXPECT_FLOAT_EQ(dragView->drags[1].previous.y, 120);

    uiBlock::SetLongPressDrag(&block, false);
    EXPECT_FALSE(static_cast<bool>(block.pack.rootGroup.OnLongPress));
    // The starter is static and outlives the test, while the root and view that LiftForTest would
    // use do not.
    uiBlock::blockDragStarter = nullptr;
    // Without a pointer sample or a view nothing starts.
    EXPECT_FALSE(f.root.StartDrag(nullptr));
    // A root that has seen no pointer event has no position to start from, so StartDrag refuses
    // and leaves the press state alone.
    uiRootPack fresh;
    EXPECT_FALSE(fresh.StartDrag(dragView));
    EXPECT_EQ(fresh.pressState, uiPressState::None);
    // The block was declared after the fixture and is destroyed before it. The holder refers to
    // the block, so it has to leave the tree first.
    f.root.RemoveView(holder->id, true);
}

}  // namespace
}  // namespace Velkor
