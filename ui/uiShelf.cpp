/*
 * Keeps panel blocks in a list the model owns and lets the user rearrange them by dragging. A long
 * press swaps the block in the list for a placeholder of equal size and hands the block to an
 * overlay. Each drag event then moves the overlay and shifts, removes or restores the placeholder,
 * and the tick drops the block once the overlay's press is no longer dragging. While lifted, a
 * block is in no list, so every way out of a lift must put it back, hand it to the owner or delete
 * it. The placeholder's inUse flag must agree with its presence in the list.
 */
#include "ui/uiShelf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "render/Canvas.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// The overlay's place and size until a block is lifted, pixels.
constexpr float kOverlayWidth = 400;
constexpr float kOverlayHeight = 300;
constexpr float kOverlayPosition = 100;
// A lifted block waits for this many layout units of movement before its axis is chosen.
constexpr float kAxisChoiceMm = 1.0f;
// Across the shelf: within this many units of the shelf's edge the block is back on the shelf.
constexpr float kPutBackMm = 10.0f;
// Across the shelf the overlay goes no further than this fraction of the shelf's size beyond its edge.
constexpr float kFurthestAcross = 0.75f;
constexpr uint32_t kTintOnShelf = 0x3000FF00u;
constexpr uint32_t kTintOffShelf = 0x300000FFu;

// Gives a position fit for inserting, not for reading, since the result may equal size. With size
// 3, index -1 gives 0, index 2 gives 2 and index 7 gives 3.
size_t ClampIndex(int32_t index, size_t size)
{
    if (index < 0) {
        return 0;
    }
    return std::min(static_cast<size_t>(index), size);
}

}  // namespace

// --- Model ---

uiShelfModel::~uiShelfModel()
{
    // The list is emptied before the first delete, so code run by a block's destructor finds a
    // model with no blocks instead of pointers already freed.
    std::vector<uiBlock*> held = std::move(blocks);
    blocks.clear();
    for (uiBlock* block : held) {
        delete block;
    }
}

unsigned uiShelfModel::Count()
{
    return static_cast<unsigned>(blocks.size());
}

uiPack* uiShelfModel::ItemView(unsigned index)
{
    if (index >= blocks.size() || blocks[index] == nullptr) {
        return nullptr;
    }
    return &blocks[index]->pack;
}

void uiShelfModel::RecycleItemView(unsigned, uiPack*) {}

void uiShelfModel::ItemSize(unsigned index, float& width, float& height)
{
    // Only the length along the shelf is written. The other reference, or both when this returns
    // early, keeps the value the caller put in.
    if (shelf == nullptr || index >= blocks.size() || blocks[index] == nullptr) {
        return;
    }
    if (shelf->orientation == uiOrientation::Horizontal) {
        width = blocks[index]->Width();
    } else {
        height = blocks[index]->Height();
    }
}

int uiShelfModel::IndexOfBlock(int id) const
{
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i] != nullptr && blocks[i]->BlockId() == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool uiShelfModel::AddBlock(uiBlock* block)
{
    // The largest int is clamped to the current size, which makes the insertion an append.
    return InsertBlock(std::numeric_limits<int>::max(), block);
}

bool uiShelfModel::InsertBlock(int index, uiBlock* block)
{
    if (shelf == nullptr || block == nullptr) {
        return false;
    }
    const size_t at = ClampIndex(index, blocks.size());
    // The model deletes every entry it holds, so a block must not be in the list already and must
    // not be deleted by the caller afterwards.
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), block);
    block->shelf = shelf;
    // A non-null dragView means arrange mode is on. Blocks already present when the mode changes
    // are switched by ToggleArrangeMode; this covers those that arrive later.
    uiBlock::SetLongPressDrag(block, shelf->dragView != nullptr);
    return true;
}

bool uiShelfModel::RemoveBlock(uiBlock* block)
{
    if (block == nullptr || block->shelf != shelf) {
        return false;
    }
    const auto found = std::find(blocks.begin(), blocks.end(), block);
    if (found == blocks.end()) {
        return false;
    }
    // Just the pointer goes. The shelf still shows the old arrangement until ReloadData is called,
    // so the caller should reload before deleting the block.
    blocks.erase(found);
    return true;
}

// --- Shelf ---

uiShelf::uiShelf() : ownModel_(std::make_unique<uiShelfModel>(this))
{
    // The base list works through a plain pointer to the model, while ownModel_ keeps the
    // ownership. The destructor has to clear that pointer before the model goes.
    SetModel(ownModel_.get());
    placeholder = new NullBlock;
    OnTick = &uiShelf::Tick;
    // The starter is one static hook shared by all blocks. BeginBlockDrag finds the right shelf
    // through the block's own link, so it doesn't matter which shelf installed it last.
    uiBlock::blockDragStarter = &uiShelf::BeginBlockDrag;
}

uiShelf::~uiShelf()
{
    // Ending the lift first puts the block back in the model, to be deleted with the others, or
    // passes it to the owner. This can run an owner callback while the shelf is being destroyed.
    EndArrangeDrag();
    if (dragView != nullptr) {
        // The overlay outlives the shelf in the root pack. With its link cleared, its handlers
        // return early and its destructor doesn't reach into a dead shelf.
        dragView->shelf = nullptr;
        dragView = nullptr;
    }
    // The item views are packs inside the blocks, so they are released while the blocks still
    // exist.
    ClearItemViews();
    itemStarts.clear();
    contentLength = 0;
    if (uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
    std::vector<uiBlock*>& blocks = ownModel_->blocks;
    // A block still lifted (its overlay went away before the drop) belongs to no one else.
    if (liftedBlock != nullptr && std::find(blocks.begin(), blocks.end(), liftedBlock) == blocks.end()) {
        delete liftedBlock;
    }
    liftedBlock = nullptr;
    // Looked up before the model is destroyed, because the model deletes whatever is in its list.
    // A placeholder found there must not be deleted a second time below.
    const bool placeholderInModel = std::find(blocks.begin(), blocks.end(), placeholder) != blocks.end();
    model = nullptr;
    ownModel_.reset();
    if (!placeholderInModel) {
        delete placeholder;
    }
    placeholder = nullptr;
}

void uiShelf::UnbindNestedPacks()
{
    uiList::UnbindNestedPacks();
    // A lifted block is out of the model, so its pack is not among the list's items and has to be
    // unbound separately.
    if (liftedBlock != nullptr) {
        UnbindPack(&liftedBlock->pack);
    }
}

bool uiShelf::ToggleArrangeMode(uiRootPack* rootPack)
{
    if (rootPack == nullptr) {
        return false;
    }
    if (paging && dragView != nullptr) {
        // The lift ends while dragView is still set, since EndArrangeDrag does nothing without an
        // overlay. If the removal below then fails, the mode stays on but no block is left lifted.
        EndArrangeDrag();
        if (!rootPack->RemoveView(dragView->id, true)) {
            return false;
        }
        dragView = nullptr;
        for (uiBlock* block : ownModel_->blocks) {
            uiBlock::SetLongPressDrag(block, false);
        }
        return true;
    }
    // Nothing to change here: a paging shelf without an overlay is already out of arrange mode,
    // and one with an overlay that doesn't page is already in it.
    if (paging || dragView != nullptr) {
        return true;
    }
    // The overlay's id comes from the shelf's own.
    if (id == kNoViewId || id < 0 || id > std::numeric_limits<uiViewId>::max() - kOverlayIdOffset) {
        // The upper limit keeps the addition below from overflowing the id type. A shelf with id 5
        // gets the overlay id 0x10005.
        return false;
    }
    const uiViewId overlayId = id + kOverlayIdOffset;
    // An overlay with this id may already be there, for example one left by a destroyed shelf with
    // the same id. It is taken over, but a view of another type under that id makes the call fail.
    if (uiView* existing = rootPack->FindView(overlayId)) {
        auto* overlay = dynamic_cast<DragView*>(existing);
        if (overlay == nullptr) {
            return false;
        }
        overlay->shelf = this;
        dragView = overlay;
    } else {
        auto* overlay = new DragView;
        overlay->id = overlayId;
        overlay->shelf = this;
        uiView::MakeDraggable(overlay, kOverlayWidth, kOverlayHeight, kOverlayPosition, kOverlayPosition,
                              uiLengthUnit::Pixels);
        overlay->clampMode = uiClampMode::None;
        overlay->OnLayout = &DragView::FollowLayout;
        overlay->OnDraw = &DragView::Draw;
        overlay->OnDrag = &uiShelf::ArrangeDrag;
        // Gone is the idle state. EndArrangeDrag takes it to mean there is no lift to end, so the
        // overlay has to start out this way.
        overlay->hiddenState = uiViewState::Gone;
        if (!rootPack->AddToRoot(overlay)) {
            // The overlay is still ours when adding fails. dragView has not been set yet, so its
            // destructor leaves the shelf alone.
            delete overlay;
            return false;
        }
        dragView = overlay;
    }
    uiBlock::blockDragStarter = &uiShelf::BeginBlockDrag;
    for (uiBlock* block : ownModel_->blocks) {
        uiBlock::SetLongPressDrag(block, true);
    }
    return true;
}

void uiShelf::BeginBlockDrag(uiBlock* block)
{
    if (block == nullptr || block->shelf == nullptr) {
        return;
    }
    uiShelf* shelf = block->shelf;
    DragView* overlay = shelf->dragView;
    NullBlock* placeholder = shelf->placeholder;
    // One lift at a time: a second would overwrite liftedBlock, the only pointer left to the first
    // block.
    if (overlay == nullptr || placeholder == nullptr || placeholder->inUse || shelf->liftedBlock != nullptr) {
        return;
    }
    uiPack* overlayPack = overlay->hostPack;
    if (overlayPack == nullptr || overlayPack->rootPack == nullptr) {
        return;
    }
    uiShelfModel& model = *shelf->ownModel_;
    if (model.shelf != shelf) {
        return;
    }
    auto found = std::find(model.blocks.begin(), model.blocks.end(), block);
    if (found == model.blocks.end()) {
        return;
    }
    uiRootPack* root = overlayPack->rootPack;
    // The block's place is copied before the list changes and reloads, so the overlay can open
    // exactly where the block was.
    const RectF rect = block->pack.rootGroup.frame;
    const float originX = block->pack.originX;
    const float originY = block->pack.originY;
    // Kept as a number because the erase below invalidates the iterator.
    const auto index = found - model.blocks.begin();

    model.blocks.erase(found);
    placeholder->width = block->Width();
    placeholder->height = block->Height();
    // The list keeps its length and the gap has the block's size, so the neighbours stay where
    // they are. Lifting B from A, B, C leaves A, placeholder, C with index 1.
    model.blocks.insert(model.blocks.begin() + index, placeholder);
    placeholder->inUse = true;
    shelf->dragAxis = uiShelfAxis::Undecided;
    shelf->movedAcross = false;
    shelf->savedOffset = 0;
    shelf->placeholderIndex = static_cast<int32_t>(index);
    shelf->liftedFromIndex = static_cast<int32_t>(index);
    shelf->liftedBlock = block;
    shelf->ReloadData();
    if (block->pack.rootPack == nullptr) {
        block->pack.rootPack = root;
    }

    // The overlay covers the block where it was.
    const float x = rect.left + originX - overlayPack->originX - overlayPack->rootGroup.frame.left;
    // Converts from window coordinates to an offset from the root group's corner. With a frame top
    // of 20, a block origin of 100, an overlay pack origin of 0 and a root group top of 30, the
    // offset is 90.
    const float y = rect.top + originY - overlayPack->originY - overlayPack->rootGroup.frame.top;
    if (overlay->xRule && overlay->xRule->kind == uiDimensionKind::Position) {
        overlay->xRule->offset = uiLength::Px(x);
    }
    if (overlay->yRule && overlay->yRule->kind == uiDimensionKind::Position) {
        overlay->yRule->offset = uiLength::Px(y);
    }
    uiView::SetFixedSize(overlay, rect.Width(), rect.Height());
    overlay->hiddenState = uiViewState::Shown;
    overlayPack->BringToFront(overlay->id);
    // The overlay must be visible, in front and laid out at its new place before the drag starts
    // on it.
    root->Layout();
    root->StartDrag(overlay);
}

void uiShelf::TakeOff()
{
    // Called for each drag event while the block is off the shelf. Returning here keeps
    // savedOffset at the value from the moment it left.
    if (!placeholder->inUse) {
        return;
    }
    // Read before the reload, because the list gets shorter without the placeholder and its scroll
    // offset may change. placeholderIndex is left as it is, for PutBack.
    savedOffset = effectiveOffset;
    std::vector<uiBlock*>& blocks = ownModel_->blocks;
    const auto found = std::find(blocks.begin(), blocks.end(), placeholder);
    if (found != blocks.end()) {
        blocks.erase(found);
    }
    placeholder->inUse = false;
    ReloadData();
}

void uiShelf::PutBack()
{
    if (placeholder->inUse) {
        return;
    }
    std::vector<uiBlock*>& blocks = ownModel_->blocks;
    const size_t at = ClampIndex(placeholderIndex, blocks.size());
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), placeholder);
    placeholderIndex = static_cast<int32_t>(at);
    placeholder->inUse = true;
    ReloadData();
    // Scrolling comes after the reload, when the content is long enough again for the saved
    // offset.
    ScrollTo(savedOffset);
    savedOffset = 0;
}

void uiShelf::ArrangeDrag(uiView* view, unsigned, const uiDragData& drag)
{
    auto* overlay = dynamic_cast<DragView*>(view);
    if (overlay == nullptr || overlay->shelf == nullptr || overlay->shelf->liftedBlock == nullptr ||
        overlay->hostPack == nullptr) {
        return;
    }
    uiShelf* shelf = overlay->shelf;
    // Turns the thresholds into pointer distances. At a DisplayScale of 0.5 the unit is 2, so the
    // axis is chosen after 2 and the put-back band reaches 20 either side of the edge.
    const float unit = 1.0f / shelf->DisplayScale();
    const bool horizontalShelf = shelf->orientation == uiOrientation::Horizontal;

    // The movement, and the axis once the pointer has moved far enough.
    float dx = 0;
    float dy = 0;
    // With the axis known, each event adds its own step. The event that decides the axis adds the
    // whole distance from the start, so movement made while waiting is not lost.
    if (shelf->dragAxis != uiShelfAxis::Undecided) {
        dx = drag.current.x - drag.previous.x;
        dy = drag.current.y - drag.previous.y;
    } else {
        dx = drag.current.x - drag.start.x;
        dy = drag.current.y - drag.start.y;
        const float ax = std::fabs(dx);
        const float ay = std::fabs(dy);
        const float choice = kAxisChoiceMm * unit;
        switch (shelf->liftedBlock->dragMode) {
        case uiDragMode::Any:
            if (std::max(ax, ay) < choice) {
                return;
            }
            if (horizontalShelf) {
                // The larger movement wins and a tie goes along the shelf, in both orientations,
                // so an unclear start reorders the block instead of taking it off.
                shelf->dragAxis = ay > ax ? uiShelfAxis::Vertical : uiShelfAxis::Horizontal;
            } else {
                shelf->dragAxis = ax > ay ? uiShelfAxis::Horizontal : uiShelfAxis::Vertical;
            }
            break;
        case uiDragMode::Vertical:
            // Only movement on the permitted axis counts. Any sideways distance leaves the axis
            // undecided and the overlay still.
            if (ay < choice) {
                return;
            }
            shelf->dragAxis = uiShelfAxis::Vertical;
            break;
        case uiDragMode::Horizontal:
            if (ax < choice) {
                return;
            }
            shelf->dragAxis = uiShelfAxis::Horizontal;
            break;
        default: return;
        }
    }

    const bool axisHorizontal = shelf->dragAxis == uiShelfAxis::Horizontal;
    uiDimension* rule = axisHorizontal ? overlay->xRule.get() : overlay->yRule.get();
    if (rule != nullptr) {
        rule->offset.value += axisHorizontal ? dx : dy;
    }
    // The overlay's rule offsets count from the root group's corner; the packs lie in window coordinates.
    uiPack* overlayPack = overlay->hostPack;
    const float baseX = overlayPack->originX + overlayPack->rootGroup.frame.left;
    const float baseY = overlayPack->originY + overlayPack->rootGroup.frame.top;

    if (axisHorizontal == horizontalShelf) {
        // Along the shelf: the placeholder moves to where the overlay's centre lies among the visible blocks.
        std::vector<uiBlock*>& blocks = shelf->ownModel_->blocks;
        const std::vector<uiPack*> packs = shelf->visiblePacks;
        auto* firstPack = packs.empty() ? nullptr : dynamic_cast<uiBlock::BlockPack*>(packs.front());
        const auto firstBlock = firstPack != nullptr ? std::find(blocks.begin(), blocks.end(), firstPack->block)
                                                     : blocks.end();
        if (rule != nullptr && shelf->placeholder->inUse && firstBlock != blocks.end()) {
            const float overlaySize = horizontalShelf ? overlay->frame.Width() : overlay->frame.Height();
            const float overlayCentre = (horizontalShelf ? baseX : baseY) + rule->offset.value + overlaySize / 2;
            // Starts at the model index of the first visible block and adds one for each visible
            // centre the overlay's centre has passed. The result is an insertion position in the
            // list with the placeholder still in it.
            auto target = static_cast<int64_t>(firstBlock - blocks.begin());
            for (const uiPack* pack : packs) {
                const float packSize = horizontalShelf ? pack->rootGroup.frame.Width() : pack->rootGroup.frame.Height();
                const float packCentre = (horizontalShelf ? pack->originX : pack->originY) + packSize / 2;
                if (overlayCentre > packCentre) {
                    ++target;
                }
            }
            target = std::min<int64_t>(target, static_cast<int64_t>(blocks.size()));
            const auto current = static_cast<int64_t>(shelf->placeholderIndex);
            // The recorded index is used only if the placeholder really stands there, so a list
            // changed during the drag doesn't lose another block to the erase.
            if (current >= 0 && current < static_cast<int64_t>(blocks.size()) &&
                blocks[static_cast<size_t>(current)] == shelf->placeholder && current != target) {
                blocks.erase(blocks.begin() + current);
                // Erasing shifts later positions down by one. With A, placeholder, B, C and three
                // centres passed, target is 3 and current is 1, so it goes in at 2: A, B,
                // placeholder, C.
                const int64_t moved = current < target ? target - 1 : target;
                blocks.insert(blocks.begin() + moved, shelf->placeholder);
                shelf->placeholderIndex = static_cast<int32_t>(moved);
                shelf->ReloadData();
            }
        }
    } else if (rule != nullptr) {
        // Across the shelf: off beyond 10 units from its near edge, never further than 0.75 of its size.
        shelf->movedAcross = true;
        const float base = horizontalShelf ? baseY : baseX;
        const float edge = horizontalShelf ? shelf->frame.top + shelf->hostPack->originY
                                           : shelf->frame.left + shelf->hostPack->originX;
        const float size = horizontalShelf ? shelf->frame.Height() : shelf->frame.Width();
        // With the edge at 100 and a size of 80 the overlay may go from 40 to 160. If the unit is
        // 1, the block is on the shelf between 90 and 110 and off it elsewhere.
        const float low = edge - kFurthestAcross * size;
        const float high = edge + kFurthestAcross * size;
        const float at = base + rule->offset.value;
        if (at < low || at > high) {
            rule->offset.value = (at < low ? low : high) - base;
            shelf->TakeOff();
        } else if (at < edge - kPutBackMm * unit || at > edge + kPutBackMm * unit) {
            shelf->TakeOff();
        } else {
            shelf->PutBack();
        }
    }

    if (uiRootPack* root = overlay->RootPack()) {
        // The layout applies the changed rule offset and runs FollowLayout, which brings the
        // lifted block's pack along.
        root->Layout();
        root->repaint = true;
    }
}

void uiShelf::Tick(uiView* view)
{
    uiList::Tick(view);
    auto* shelf = dynamic_cast<uiShelf*>(view);
    if (shelf == nullptr || shelf->dragView == nullptr) {
        return;
    }
    const uiRootPack* root = shelf->dragView->RootPack();
    // The end of the drag is noticed by polling: losing the root, the press target or the dragging
    // state all count. With no lift under way EndArrangeDrag returns at once, so calling it on
    // every tick is cheap.
    if (root == nullptr || root->pressTarget != shelf->dragView || root->pressState != uiPressState::Dragging) {
        shelf->EndArrangeDrag();
    }
}

void uiShelf::EndArrangeDrag()
{
    DragView* overlay = dragView;
    if (overlay == nullptr || overlay->hiddenState == uiViewState::Gone) {
        return;
    }
    // Set before any other work, so a nested call returns at the check above and the block is not
    // dropped twice.
    overlay->hiddenState = uiViewState::Gone;
    uiBlock* block = liftedBlock;
    BlockCallback callback;
    if (block != nullptr) {
        // The pack leaves the overlay: a gesture in it ends, and it takes the root again when the shelf shows it.
        UnbindPack(&block->pack);
        std::vector<uiBlock*>& blocks = ownModel_->blocks;
        auto dropInPlace = [&]() {
            // The placeholder is already out, so its old index is the right gap. If it stood last
            // in A, B, placeholder, index 2 now equals the size and the block is appended.
            const size_t at = ClampIndex(placeholderIndex, blocks.size());
            blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), block);
            ReloadData();
            // Set for every drop on the shelf, even when the block lands where it was lifted from.
            callback = OnBlockMoved;
        };
        if (placeholder->inUse) {
            const auto found = std::find(blocks.begin(), blocks.end(), placeholder);
            if (found != blocks.end()) {
                blocks.erase(found);
            }
            placeholder->inUse = false;
            dropInPlace();
        } else if (movedAcross) {
            if (OnBlockDraggedOff) {
                // The model no longer holds the block, so the receiver of this callback becomes
                // responsible for keeping or deleting it.
                callback = OnBlockDraggedOff;
            } else {
                // Nobody takes a block dragged off: it goes back to where it was rather than being lost.
                dropInPlace();
            }
        }
    }
    dragAxis = uiShelfAxis::Undecided;
    placeholderIndex = -1;
    liftedFromIndex = -1;
    movedAcross = false;
    savedOffset = 0;
    // Cleared before the layout below, so FollowLayout and Draw find no block and leave the
    // dropped pack alone.
    liftedBlock = nullptr;
    if (uiRootPack* root = overlay->RootPack()) {
        root->Layout();
        root->repaint = true;
    }
    if (callback && block != nullptr) {
        // Runs last and from a copy, after the lift state is reset, so the owner can change the
        // blocks or the handlers from inside it.
        callback(block);
    }
}

uiShelf::DragView::~DragView()
{
    // The comparison matters for an overlay the shelf never adopted: destroying it must not clear
    // a link to a different one.
    if (shelf != nullptr && shelf->dragView == this) {
        shelf->dragView = nullptr;
    }
}

void uiShelf::DragView::Draw(uiView* view, Canvas* canvas)
{
    auto* overlay = dynamic_cast<DragView*>(view);
    if (overlay == nullptr || canvas == nullptr || overlay->shelf == nullptr ||
        overlay->shelf->liftedBlock == nullptr) {
        return;
    }
    const uiShelf* shelf = overlay->shelf;
    if (overlay->hostPack != nullptr) {
        canvas->Save();
        // The lifted pack's origin is in window coordinates, so the host pack's origin is taken
        // off again. Restore then undoes the shift for the tint, which uses the overlay's own
        // frame.
        canvas->Translate(-overlay->hostPack->originX, -overlay->hostPack->originY);
        shelf->liftedBlock->pack.Draw(canvas);
        canvas->Restore();
    }
    // Until the block has moved across the shelf it counts as on it. After that the placeholder's
    // presence decides.
    const bool onShelf = !shelf->movedAcross || (shelf->placeholder != nullptr && shelf->placeholder->inUse);
    canvas->SetColor(Color(onShelf ? kTintOnShelf : kTintOffShelf));
    canvas->DrawRect(overlay->frame, PaintMode::Fill);
}

void uiShelf::DragView::FollowLayout(uiView* view)
{
    auto* overlay = dynamic_cast<DragView*>(view);
    if (overlay == nullptr || overlay->shelf == nullptr || overlay->shelf->liftedBlock == nullptr ||
        overlay->hostPack == nullptr) {
        return;
    }
    uiPack& pack = overlay->shelf->liftedBlock->pack;
    // The origin is set before the pack's own layout, so its contents are laid out for the new
    // place.
    pack.originX = overlay->hostPack->originX + overlay->frame.left;
    pack.originY = overlay->hostPack->originY + overlay->frame.top;
    pack.Layout();
}

}  // namespace Velkor

namespace UI {

bool TransShelf::PassesHitsToChildren() const
{
    return true;
}

bool TransShelf::WantsMouseDown() const
{
    if (!IsUsable()) {
        return false;
    }
    // Below the last block (right of it in a horizontal shelf) the press falls through.
    Velkor::uiPoint pointer;
    const Velkor::uiRootPack* root = RootPack();
    // Without a root or a pointer position the check is skipped and the handler alone decides.
    if (root != nullptr && root->GetPointer(pointer)) {
        const bool horizontal = orientation == Velkor::uiOrientation::Horizontal;
        const float at = horizontal ? pointer.x : pointer.y;
        const float start = horizontal ? frame.left + hostPack->originX : frame.top + hostPack->originY;
        // The end of the content on screen, allowing for scrolling. With a start of 50, a length
        // of 300 and an offset of 40 it is 310: a press at 320 falls through, one at exactly 310
        // does not.
        if (at > start + contentLength - effectiveOffset) {
            return false;
        }
    }
    return static_cast<bool>(OnMouseDown);
}

}  // namespace UI
