// A shelf: a list whose items are panel blocks (ui/uiBlock.h), each bringing its own BlockPack and its length along
// the shelf. The main window keeps its information and tool blocks on shelves, and every block and settings page
// lays its rows out on a UI::TransShelf.
//
// Arrange mode (ToggleArrangeMode): a long press lifts a block onto an overlay (DragView) that follows the pointer.
// Dragging along the shelf moves a placeholder (NullBlock) through the other blocks; dragging across takes the block
// off the shelf, and coming back within 10 mm of the shelf's edge puts it back; releasing drops it. The owner learns
// the outcome through OnBlockMoved or OnBlockDraggedOff.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/uiBlock.h"
#include "ui/uiList.h"

namespace Velkor {

class uiShelf;

// The blocks of a shelf, in shelf order; the model owns them. Callers change the blocks and then call ReloadData on
// the shelf.
class uiShelfModel : public uiListModel {
public:
    explicit uiShelfModel(uiShelf* owningShelf) : shelf(owningShelf) {}
    // Deletes every block it still holds.
    ~uiShelfModel() override;

    unsigned Count() override;
    // The block's pack, or null for an index out of range or an empty slot.
    uiPack* ItemView(unsigned index) override;
    // Nothing: a block keeps its pack.
    void RecycleItemView(unsigned index, uiPack* pack) override;
    // The block's Width in a horizontal shelf, its Height otherwise; nothing without a shelf or out of range.
    void ItemSize(unsigned index, float& width, float& height) override;

    // The index of the first block whose BlockId is the id, −1 when none.
    int IndexOfBlock(int id) const;
    // Appends the block, records the shelf in it and gives it the long-press lift when the shelf is in arrange mode.
    // False without a shelf or for a null block.
    bool AddBlock(uiBlock* block);
    // As AddBlock, before position index: 0 or less inserts at the front, at or past the end appends.
    bool InsertBlock(int index, uiBlock* block);
    // Takes out the first occurrence; the block is not deleted, keeps its shelf link and belongs to the caller. False
    // for a null block, a block of another shelf, or one not found.
    bool RemoveBlock(uiBlock* block);

    std::vector<uiBlock*> blocks;
    uiShelf* shelf;
};

// The axis a lifted block moves along, chosen by its first movement.
enum class uiShelfAxis : int32_t { Undecided = 0, Horizontal = 1, Vertical = 2 };

class uiShelf : public uiList {
public:
    using BlockCallback = std::function<void(uiBlock*)>;

    // The placeholder that stands where the lifted block was: an empty gap of the lifted block's size.
    class NullBlock : public uiBlock {
    public:
        NullBlock() { dragMode = uiDragMode::Any; }
        ~NullBlock() override = default;
        int BlockId() const override { return 0; }
        float Width() const override { return width; }
        float Height() const override { return height; }

        float width = 0.0f;
        float height = 0.0f;
        // It stands in the shelf.
        bool inUse = false;
    };

    // The arrange overlay: a child of the root group with the id shelf id + 0x10000 that draws the lifted block and
    // follows the pointer.
    class DragView : public uiView {
    public:
        // The shelf forgets an overlay destroyed before it (a pack destroys its views in no fixed order).
        ~DragView() override;
        // Draws the lifted block, tinted green while it is on the shelf and red while it is off.
        static void Draw(uiView* overlay, Canvas* canvas);
        // Moves the lifted block's pack to the overlay.
        static void FollowLayout(uiView* overlay);

        uiShelf* shelf = nullptr;
    };

    // The overlay's id is the shelf's id plus this.
    static constexpr uiViewId kOverlayIdOffset = 0x10000;

    // Makes the model and the placeholder, and replaces the list's tick by the shelf's.
    uiShelf();
    // Ends a lift, lets go of the overlay (it stays in the root pack), gives the packs back and deletes the model
    // with every block.
    ~uiShelf() override;

    // Arrange mode on for a shelf that does not page (the overlay is found in or added to the root pack), off for
    // one that pages. False, with arrange mode off, when the overlay cannot be added or the shelf has no id yet.
    bool ToggleArrangeMode(uiRootPack* rootPack);
    // Drops the lifted block: back into the shelf where the placeholder stands (OnBlockMoved), or, when it was
    // dragged off, to OnBlockDraggedOff. Run by the tick once the overlay's drag has ended.
    void EndArrangeDrag();

    uiShelfModel& Model() { return *ownModel_; }

    // The long-press lift of a block in arrange mode (installed as uiBlock::blockDragStarter).
    static void BeginBlockDrag(uiBlock* block);
    // The overlay's drag handler: decides the axis, moves the overlay, moves the placeholder along the shelf or takes
    // the block off and puts it back across it.
    static void ArrangeDrag(uiView* overlay, unsigned phase, const uiDragData& drag);
    // The list's tick, then the end of a lift whose drag is over.
    static void Tick(uiView* view);

    BlockCallback OnBlockDraggedOff;
    BlockCallback OnBlockMoved;
    DragView* dragView = nullptr;
    uiBlock* liftedBlock = nullptr;
    NullBlock* placeholder = nullptr;
    uiShelfAxis dragAxis = uiShelfAxis::Undecided;
    // Where the placeholder is (or was) in the model; −1 while nothing is lifted.
    int32_t placeholderIndex = -1;
    // The index the lifted block was taken from; −1 while nothing is lifted.
    int32_t liftedFromIndex = -1;
    // The lifted block has been dragged across the shelf.
    bool movedAcross = false;
    // The effective offset when the placeholder was taken out.
    float savedOffset = 0.0f;

protected:
    void UnbindNestedPacks() override;

private:
    // Takes the placeholder out (the block leaves the shelf) or puts it back.
    void TakeOff();
    void PutBack();

    std::unique_ptr<uiShelfModel> ownModel_;
};

}  // namespace Velkor

namespace UI {

// A shelf that lets presses below its last block fall through to what lies behind it, and passes hits to its blocks
// even while it scrolls.
class TransShelf : public Velkor::uiShelf {
public:
    bool PassesHitsToChildren() const override;
    // False when not usable or when the root's pointer lies below the last block; else whether OnMouseDown is set.
    bool WantsMouseDown() const override;
};

}  // namespace UI
