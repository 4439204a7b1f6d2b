// Shelves: the block model, arrange mode, lifting a block with a long press and moving it along the shelf, dragging
// it off and back, the drop, and the shelf that lets presses below its blocks through.
#include <gtest/gtest.h>

#include "ListTestSupport.h"
#include "render/CanvasRecorder.h"
#include "ui/uiShelf.h"
#include "ui/uiTween.h"

namespace Velkor {
namespace {

using TestSupport::InputFixture;
using TestSupport::PlaceInRoot;

// The fixture has 5 pixels to a millimetre, so Mm(8) is a 40 pixel block and Mm(40) the 200 pixel
// height of the shelf. The pixel numbers in the tests rest on that scale.
constexpr float Mm(float millimetres)
{
    return millimetres * InputFixture::kPixelsPerMm;
}

// Width and height differ on purpose: a length of 40 gives 80 × 40, so a test can tell which of
// the two a method reported. Kinds start at 1 in the tests because the placeholder answers 0.
class TestBlock : public uiBlock {
public:
    TestBlock(int kind, float length, int* deletions = nullptr) : kind_(kind), length_(length), deletions_(deletions) {}
    ~TestBlock() override
    {
        if (deletions_ != nullptr) {
            ++*deletions_;
        }
    }
    int BlockId() const override { return kind_; }
    float Width() const override { return length_ * 2; }
    float Height() const override { return length_; }

private:
    int kind_;
    float length_;
    // Not owned and may be null. The counter must outlive the block, whose destructor writes to
    // it.
    int* deletions_;
};

// The block kinds of the shelf's model, in order (0 for the placeholder).
std::vector<int> Kinds(uiShelf& shelf)
{
    std::vector<int> kinds;
    for (const uiBlock* block : shelf.Model().blocks) {
        kinds.push_back(block->BlockId());
    }
    return kinds;
}

TEST(ShelfModelTest, BlocksAreFoundAddedInsertedAndRemovedByTheirShelf)
{
    // Declared outside the inner scope so that the blocks deleted by the shelves' destructors are
    // still counted when the total is read.
    int deletions = 0;
    {
        uiShelf shelf;
        uiShelfModel& model = shelf.Model();
        EXPECT_EQ(model.IndexOfBlock(7), -1);
        EXPECT_FALSE(model.AddBlock(nullptr));
        ASSERT_TRUE(model.AddBlock(new TestBlock(1, 40, &deletions)));
        ASSERT_TRUE(model.AddBlock(new TestBlock(2, 40, &deletions)));
        // Indices out of range are clamped: -5 puts kind 3 at the front and 99 puts kind 4 at the
        // end, giving 3, 1, 2, 4. Index 2 then places kind 5 before kind 2.
        ASSERT_TRUE(model.InsertBlock(-5, new TestBlock(3, 40, &deletions)));
        ASSERT_TRUE(model.InsertBlock(99, new TestBlock(4, 40, &deletions)));
        ASSERT_TRUE(model.InsertBlock(2, new TestBlock(5, 40, &deletions)));
        EXPECT_EQ(Kinds(shelf), (std::vector<int>{3, 1, 5, 2, 4}));
        EXPECT_EQ(model.IndexOfBlock(2), 3);
        EXPECT_EQ(model.blocks[0]->shelf, &shelf);
        // Not in arrange mode: no long-press lift.
        EXPECT_FALSE(static_cast<bool>(model.blocks[0]->pack.rootGroup.OnLongPress));
        EXPECT_EQ(model.ItemView(4), &model.blocks[4]->pack);
        EXPECT_EQ(model.ItemView(5), nullptr);
        float width = 0;
        float height = 0;
        // The side that matters is the one along the shelf: the height of 40 while it is vertical,
        // the width of 80 once it is horizontal.
        model.ItemSize(0, width, height);
        EXPECT_FLOAT_EQ(height, 40);
        shelf.orientation = uiOrientation::Horizontal;
        model.ItemSize(0, width, height);
        EXPECT_FLOAT_EQ(width, 80);

        uiShelf other;
        auto* stranger = new TestBlock(9, 40, &deletions);
        ASSERT_TRUE(other.Model().AddBlock(stranger));
        // A block held by another shelf is refused and stays with that shelf, which deletes it at
        // the end of the scope.
        EXPECT_FALSE(model.RemoveBlock(stranger));
        EXPECT_FALSE(model.RemoveBlock(nullptr));
        uiBlock* taken = model.blocks[2];
        // Removing a block hands it to the caller, who must delete it. Its shelf pointer is left
        // as it was, so a set pointer does not prove that the block is still in the model.
        EXPECT_TRUE(model.RemoveBlock(taken));
        EXPECT_FALSE(model.RemoveBlock(taken));
        EXPECT_EQ(taken->shelf, &shelf);
        EXPECT_EQ(Kinds(shelf), (std::vector<int>{3, 1, 2, 4}));
        delete taken;
        EXPECT_EQ(deletions, 1);

        uiShelfModel orphan(nullptr);
        auto* block = new TestBlock(6, 40, &deletions);
        // A model without a shelf takes no blocks, and a refused block stays with the caller,
        // hence the delete below.
        EXPECT_FALSE(orphan.AddBlock(block));
        EXPECT_FALSE(orphan.InsertBlock(0, block));
        delete block;
    }
    // Each shelf deleted the blocks it still held.
    EXPECT_EQ(deletions, 7);
}

// A vertical shelf 100 × 200 pixels at (50, 20) with id 111 in arrange mode, holding blocks of kinds 1.. of the
// given length.
struct ShelfFixture {
    // The id must be set before arrange mode is switched on, which fails without one. The blocks
    // are added first, so the switch itself has to give them their long-press lift. The root is
    // passed in because the shelf joins it only on the line after.
    explicit ShelfFixture(int blocks, float length = Mm(8))
    {
        shelf->id = 111;
        for (int kind = 1; kind <= blocks; ++kind) {
            shelf->Model().AddBlock(new TestBlock(kind, length));
        }
        shelf->OnBlockMoved = [this](uiBlock* block) { moved.push_back(block->BlockId()); };
        // Whoever handles a block dragged off becomes its owner, so the kind is logged first and
        // the block then deleted.
        shelf->OnBlockDraggedOff = [this](uiBlock* block) {
            draggedOff.push_back(block->BlockId());
            delete block;
        };
        EXPECT_TRUE(shelf->ToggleArrangeMode(&f.root));
        EXPECT_TRUE(PlaceInRoot(f.root, shelf, 50, 20, 100, Mm(40)));
    }
    // Presses at the point for 500 ms: the long press lifts the block there.
    void Lift(float x, float y)
    {
        // The button stays down afterwards, so a test can go on with moves and must release it
        // itself.
        f.Press(x, y);
        f.Wait(500);
    }

    // The callbacks' logs outlive the root, which deletes the shelf.
    std::vector<int> moved;
    std::vector<int> draggedOff;
    InputFixture f;
    uiShelf* shelf = new uiShelf;
};

TEST(ShelfTest, ArrangeModeAddsAHiddenOverlayOnceAndAPagingShelfTakesItAway)
{
    ShelfFixture t(3);
    // The overlay's id is the shelf's id plus 0x10000, which is how a second call finds it in the
    // root instead of adding another.
    uiView* overlay = t.f.root.FindView(111 + 0x10000);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay, t.shelf->dragView);
    EXPECT_EQ(t.shelf->dragView->shelf, t.shelf);
    EXPECT_TRUE(overlay->IsGone());
    EXPECT_TRUE(static_cast<bool>(t.shelf->Model().blocks[0]->pack.rootGroup.OnLongPress));
    // Blocks added later get the lift too; a second call changes nothing.
    t.shelf->Model().AddBlock(new TestBlock(4, Mm(8)));
    EXPECT_TRUE(static_cast<bool>(t.shelf->Model().blocks[3]->pack.rootGroup.OnLongPress));
    EXPECT_TRUE(t.shelf->ToggleArrangeMode(&t.f.root));
    EXPECT_EQ(t.f.root.FindView(111 + 0x10000), overlay);

    // Another shelf with the same id takes over the overlay that is already there.
    uiShelf twin;
    twin.id = 111;
    EXPECT_TRUE(twin.ToggleArrangeMode(&t.f.root));
    EXPECT_EQ(twin.dragView, overlay);
    EXPECT_EQ(t.shelf->dragView->shelf, &twin);
    // Shelf and overlay point at each other, so both ends are put back by hand. The twin is a
    // local that dies before the fixture and must not stay tied to the fixture's overlay.
    twin.dragView = nullptr;
    t.shelf->dragView->shelf = t.shelf;

    // With paging set, the same call works the other way: it removes the overlay from the root and
    // takes the lift off the blocks.
    t.shelf->paging = true;
    EXPECT_TRUE(t.shelf->ToggleArrangeMode(&t.f.root));
    EXPECT_EQ(t.shelf->dragView, nullptr);
    EXPECT_EQ(t.f.root.FindView(111 + 0x10000), nullptr);
    EXPECT_FALSE(static_cast<bool>(t.shelf->Model().blocks[0]->pack.rootGroup.OnLongPress));

    // Without an id, or with the overlay's id taken by another view, arrange mode stays off.
    uiShelf nameless;
    EXPECT_FALSE(nameless.ToggleArrangeMode(&t.f.root));
    EXPECT_EQ(nameless.dragView, nullptr);
    // A plain view rather than a drag overlay, so it cannot be taken over as the twin took over
    // the overlay above.
    auto* squatter = new uiView;
    squatter->id = 222 + 0x10000;
    ASSERT_TRUE(PlaceInRoot(t.f.root, squatter, 0, 0, 10, 10));
    uiShelf blocked;
    blocked.id = 222;
    EXPECT_FALSE(blocked.ToggleArrangeMode(&t.f.root));
    EXPECT_EQ(blocked.dragView, nullptr);
}

TEST(ShelfTest, LiftingTheSecondOfFourAndDraggingItPastTheCentreOfTheFourthDropsItAtIndexThree)
{
    ShelfFixture t(4);
    // Block 2 spans 60..100 in the window.
    t.Lift(100, 80);
    ASSERT_NE(t.shelf->liftedBlock, nullptr);
    EXPECT_EQ(t.shelf->liftedBlock->BlockId(), 2);
    EXPECT_EQ(Kinds(*t.shelf), (std::vector<int>{1, 0, 3, 4}));
    // The placeholder stands in the model at the lifted block's index with its height of 40, so
    // the other blocks keep their positions.
    EXPECT_TRUE(t.shelf->placeholder->inUse);
    EXPECT_FLOAT_EQ(t.shelf->placeholder->height, Mm(8));
    EXPECT_EQ(t.shelf->placeholderIndex, 1);
    uiView* overlay = t.shelf->dragView;
    EXPECT_FALSE(overlay->IsGone());
    EXPECT_EQ(overlay->frame, (RectF{50, 60, 150, 100}));
    // The press passes from the block to the overlay in mid-gesture, so the moves that follow drag
    // the overlay.
    EXPECT_EQ(t.f.root.pressTarget, overlay);
    EXPECT_EQ(t.f.root.pressState, uiPressState::Dragging);
    // The lifted block is drawn where the overlay is.
    EXPECT_FLOAT_EQ(t.shelf->liftedBlock->pack.originY, 60);

    struct Step {
        float y;
        int32_t placeholder;
        std::vector<int> kinds;
    };
    // The overlay's centre starts at 80; the blocks' centres lie at 40, 80, 120 and 160.
    const Step steps[] = {
        {90, 1, {1, 0, 3, 4}},
        {130, 2, {1, 3, 0, 4}},
        {170, 3, {1, 3, 4, 0}},
    };
    // The press was at the block's centre, so the overlay's centre equals the pointer's y. At 130
    // it has passed the centre at 120 but not the one at 160, so the placeholder goes to index 2;
    // at 90 it has passed neither and stays at 1.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.y);
        t.f.Wait(10);
        t.f.MoveTo(100, step.y);
        EXPECT_EQ(t.shelf->dragAxis, uiShelfAxis::Vertical);
        EXPECT_FLOAT_EQ(overlay->frame.top, 60 + step.y - 80);
        EXPECT_EQ(t.shelf->placeholderIndex, step.placeholder);
        EXPECT_EQ(Kinds(*t.shelf), step.kinds);
    }
    t.f.Release(100, 170);
    // The release alone does not drop the block; that happens on the next tick, so tests wait 10
    // ms before they look at the result.
    EXPECT_TRUE(t.moved.empty());
    t.f.Wait(10);
    EXPECT_EQ(Kinds(*t.shelf), (std::vector<int>{1, 3, 4, 2}));
    EXPECT_EQ(t.moved, (std::vector<int>{2}));
    EXPECT_EQ(t.shelf->liftedBlock, nullptr);
    EXPECT_EQ(t.shelf->placeholderIndex, -1);
    EXPECT_FALSE(t.shelf->placeholder->inUse);
    EXPECT_TRUE(overlay->IsGone());
    EXPECT_FLOAT_EQ(t.shelf->Model().blocks[3]->pack.originY, 140);
    t.f.Wait(50);
    EXPECT_EQ(t.moved.size(), 1u);
}

TEST(ShelfTest, ABlockThatDragsVerticallyOnlyWaitsForOneMillimetreOfVerticalMovement)
{
    ShelfFixture t(3);
    t.shelf->Model().blocks[1]->dragMode = uiDragMode::Vertical;
    t.Lift(100, 80);
    ASSERT_NE(t.shelf->liftedBlock, nullptr);
    uiView* overlay = t.shelf->dragView;
    t.f.MoveTo(130, 80);
    // One millimetre is 5 pixels: 4 down leaves the axis undecided and 6 decides it. The overlay
    // then moves by the full 6 pixels from the press, not by the part beyond the threshold, and
    // the 30 pixels sideways are ignored.
    t.f.MoveTo(130, 84);
    EXPECT_EQ(t.shelf->dragAxis, uiShelfAxis::Undecided);
    EXPECT_EQ(overlay->frame, (RectF{50, 60, 150, 100}));
    t.f.MoveTo(130, 86);
    EXPECT_EQ(t.shelf->dragAxis, uiShelfAxis::Vertical);
    EXPECT_EQ(overlay->frame, (RectF{50, 66, 150, 106}));
    t.f.Release(130, 86);
    t.f.Wait(10);
    EXPECT_EQ(Kinds(*t.shelf), (std::vector<int>{1, 2, 3}));
    // The callback reports the drop even though the block came back to the index it was lifted
    // from.
    EXPECT_EQ(t.moved, (std::vector<int>{2}));

    // A block that cannot be dragged lifts but never moves.
    t.shelf->Model().blocks[0]->dragMode = uiDragMode::None;
    t.Lift(100, 40);
    ASSERT_NE(t.shelf->liftedBlock, nullptr);
    t.f.MoveTo(100, 140);
    EXPECT_EQ(t.shelf->dragAxis, uiShelfAxis::Undecided);
    EXPECT_EQ(overlay->frame.top, 20);
    t.f.Release(100, 140);
    t.f.Wait(10);
    EXPECT_EQ(Kinds(*t.shelf), (std::vector<int>{1, 2, 3}));
}

TEST(ShelfTest, AShelfWhoseOverlayWentFirstForgetsIt)
{
    ShelfFixture t(2);
    uiView* overlay = t.shelf->dragView;
    ASSERT_NE(overlay, nullptr);
    // The root pack destroys its views in no fixed order: the overlay may go before its shelf.
    EXPECT_TRUE(t.f.root.RemoveView(overlay->id, true));
    // The overlay clears its shelf's pointer as it goes, so the shelf removed next does not reach
    // for a deleted view.
    EXPECT_EQ(t.shelf->dragView, nullptr);
    EXPECT_TRUE(t.f.root.RemoveView(t.shelf->id, true));
}

// The fill colour of the overlay in a recorded drawing of the root.
uint32_t OverlayTint(uiRootPack& root, const uiView* overlay)
{
    RecordingCanvas rc(400, 300);
    root.Draw(&rc.Canvas());
    uint32_t tint = 0;
    for (const CanvasRecord& record : rc.Log().Records()) {
        // The overlay is recognised by a rectangle with exactly its frame. If several match, the
        // last one drawn counts; the result is 0 if none does.
        if (record.op == CanvasOp::Rect &&
            record.coords == std::vector<float>{overlay->frame.left, overlay->frame.top, overlay->frame.right,
                                                overlay->frame.bottom}) {
            tint = record.color.Word();
        }
    }
    return tint;
}

TEST(ShelfTest, FifteenMillimetresSidewaysTakesABlockOffAndBackWithinTenPutsItBackWithTheScrollKept)
{
    ShelfFixture t(8);
    // Eight blocks of 40 pixels make 320 in a shelf 200 high, so there is room to scroll. Block 3
    // starts 80 pixels into the content and, scrolled by 40, shows 40 below the shelf's top at 20.
    t.shelf->ScrollTo(40);
    // Block 3 shows at 60..100.
    t.Lift(100, 80);
    ASSERT_NE(t.shelf->liftedBlock, nullptr);
    ASSERT_EQ(t.shelf->liftedBlock->BlockId(), 3);
    uiView* overlay = t.shelf->dragView;
    EXPECT_EQ(OverlayTint(t.f.root, overlay), 0x3000FF00u);

    struct Step {
        const char* name;
        float x;
        float overlayLeft;
        bool onShelf;
        size_t blocks;
    };
    // The shelf's left edge is at 50 and it is 100 wide: 10 mm is 50 pixels, 0.75 of the width 75.
    const Step steps[] = {
        {"sideways, still within 10 mm", 110, 60, true, 8},
        {"15 mm to the right", 175, 125, false, 7},
        {"back within 10 mm", 140, 90, true, 8},
        {"far to the right stops at 0.75 of the width", 400, 125, false, 7},
        {"far to the left stops there too", -200, -25, false, 7},
    };
    // The overlay's left edge is 50 plus the pointer's way from x = 100. At 175 it has moved 75
    // pixels, or 15 mm, and the block comes off; at 140 it is 40 away, under 10 mm, and the block
    // is back. At 400 the way of 300 is cut to 75, which in this shelf is also the 15 mm distance.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        t.f.Wait(10);
        t.f.MoveTo(step.x, 80);
        EXPECT_EQ(t.shelf->dragAxis, uiShelfAxis::Horizontal);
        EXPECT_FLOAT_EQ(overlay->frame.left, step.overlayLeft);
        EXPECT_EQ(t.shelf->placeholder->inUse, step.onShelf);
        // The count includes the placeholder but not the lifted block: seven others plus the
        // placeholder while on the shelf, seven when off.
        EXPECT_EQ(t.shelf->Model().blocks.size(), step.blocks);
        // The gap closes or opens; the scroll offset stays.
        EXPECT_FLOAT_EQ(t.shelf->offset, 40);
        EXPECT_EQ(OverlayTint(t.f.root, overlay), step.onShelf ? 0x3000FF00u : 0x300000FFu);
        EXPECT_TRUE(t.shelf->movedAcross);
    }
    t.f.Release(-200, 80);
    t.f.Wait(10);
    // A block released off the shelf goes to the drag-off callback instead of the moved one, and
    // the shelf no longer holds it.
    EXPECT_EQ(t.draggedOff, (std::vector<int>{3}));
    EXPECT_TRUE(t.moved.empty());
    EXPECT_EQ(Kinds(*t.shelf), (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(t.shelf->liftedBlock, nullptr);
}

TEST(ShelfTest, ABlockDraggedOffWithNobodyToTakeItGoesBackToItsPlace)
{
    ShelfFixture t(3);
    // Without this callback nobody would own a block dropped off the shelf, so the drop puts it
    // back at index 1 and reports it as moved.
    t.shelf->OnBlockDraggedOff = nullptr;
    t.Lift(100, 80);
    t.f.MoveTo(300, 80);
    EXPECT_FALSE(t.shelf->placeholder->inUse);
    t.f.Release(300, 80);
    t.f.Wait(10);
    EXPECT_EQ(Kinds(*t.shelf), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(t.moved, (std::vector<int>{2}));
}

TEST(ShelfTest, ALiftIsRefusedWhileAnotherBlockIsLiftedOrForABlockThatLeftTheShelf)
{
    ShelfFixture t(3);
    uiBlock* first = t.shelf->Model().blocks[0];
    uiBlock* third = t.shelf->Model().blocks[2];
    t.Lift(100, 80);
    ASSERT_NE(t.shelf->liftedBlock, nullptr);
    uiShelf::BeginBlockDrag(first);
    EXPECT_EQ(t.shelf->liftedBlock->BlockId(), 2);
    EXPECT_EQ(Kinds(*t.shelf), (std::vector<int>{1, 0, 3}));
    // The first lift must end here, or the refusal below could come from the lift still running.
    t.f.Release(100, 80);
    t.f.Wait(10);

    ASSERT_TRUE(t.shelf->Model().RemoveBlock(third));
    t.shelf->ReloadData();
    // The removed block still points at this shelf, so the lift has to be refused because the
    // model no longer holds the block.
    uiShelf::BeginBlockDrag(third);
    EXPECT_EQ(t.shelf->liftedBlock, nullptr);
    EXPECT_FALSE(t.shelf->placeholder->inUse);
    delete third;
}

TEST(ShelfTest, AShelfDeletedDuringALiftDropsTheBlockAndLeavesTheOverlayGone)
{
    ShelfFixture t(3);
    t.Lift(100, 80);
    ASSERT_NE(t.shelf->liftedBlock, nullptr);
    uiView* overlay = t.shelf->dragView;
    // The shelf's destructor finishes the lift at once, without a release or a tick, and cuts the
    // overlay's link to it. From here on t.shelf is dangling, so the checks go through the
    // overlay, which the root still owns.
    ASSERT_TRUE(t.f.root.RemoveView(t.shelf->id, true));
    EXPECT_EQ(t.moved, (std::vector<int>{2}));
    EXPECT_TRUE(overlay->IsGone());
    EXPECT_EQ(dynamic_cast<uiShelf::DragView*>(overlay)->shelf, nullptr);
    // The overlay outlives the shelf harmlessly: moves and ticks do nothing.
    t.f.MoveTo(100, 150);
    t.f.Release(100, 150);
    t.f.Wait(20);
}

TEST(ShelfTest, LeavingArrangeModeDuringALiftDropsTheBlockBackFirst)
{
    ShelfFixture t(3);
    t.Lift(100, 80);
    ASSERT_NE(t.shelf->liftedBlock, nullptr);
    t.shelf->paging = true;
    // The drop happens inside this call, before the overlay is removed. The press was aimed at
    // that overlay, so the move and release below must find nothing to act on and report no second
    // drop.
    EXPECT_TRUE(t.shelf->ToggleArrangeMode(&t.f.root));
    EXPECT_EQ(t.shelf->dragView, nullptr);
    EXPECT_EQ(t.shelf->liftedBlock, nullptr);
    EXPECT_EQ(Kinds(*t.shelf), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(t.moved, (std::vector<int>{2}));
    t.f.MoveTo(100, 150);
    t.f.Release(100, 150);
    t.f.Wait(20);
    EXPECT_EQ(t.moved.size(), 1u);
}

TEST(ShelfTest, ATransShelfLetsPressesBelowItsLastBlockThrough)
{
    InputFixture f;
    std::vector<std::string> log;
    TestSupport::GestureView* behind = f.AddView(0, 0, 400, 300, "behind", TestSupport::kMouse);
    ASSERT_NE(behind, nullptr);
    auto* shelf = new UI::TransShelf;
    shelf->Model().AddBlock(new TestBlock(1, 40));
    shelf->Model().AddBlock(new TestBlock(2, 40));
    shelf->OnMouseDown = [&log](uiView*, float, float) { log.push_back("shelf"); };
    // The shelf starts 100 pixels down the root: its blocks end at 180.
    ASSERT_TRUE(PlaceInRoot(f.root, shelf, 50, 100, 100, 150));
    f.log.clear();
    f.Press(100, 170);
    f.Release(100, 170);
    EXPECT_EQ(log, (std::vector<std::string>{"shelf"}));
    f.Press(100, 200);
    f.Release(100, 200);
    EXPECT_EQ(log, (std::vector<std::string>{"shelf"}));
    // The first entry is the release at 170: the shelf took that press, yet the view behind still
    // hears the button go up. The press at 200 lies inside the shelf's frame, which ends at 250,
    // but below the blocks, so both its events arrive behind.
    EXPECT_EQ(f.log, (std::vector<std::string>{"mouseup behind", "mousedown behind", "mouseup behind"}));

    // It passes hits to its blocks even while it scrolls.
    shelf->scrollTween = std::make_shared<uiTween>();
    shelf->scrollTween->duration = 1;
    shelf->scrollTween->Start();
    EXPECT_TRUE(shelf->PassesHitsToChildren());
}

}  // namespace
}  // namespace Velkor
