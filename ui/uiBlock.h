// A panel block: not a view itself but a pack of views (its BlockPack) that a shelf shows as one item. The block's
// content is the root group of its BlockPack; the block draws through that group's OnDraw.
#pragma once

#include "ui/uiPack.h"

namespace Velkor {

class uiBlock;
class uiShelf;

class uiBlock {
public:
    // A pack that knows its block.
    class BlockPack : public uiPack {
    public:
        explicit BlockPack(uiBlock* owningBlock) : block(owningBlock) {}
        ~BlockPack() override = default;
        void Draw(Canvas* canvas) override;

        uiBlock* block;
    };

    uiBlock();
    // Destroys the BlockPack and with it every view in it.
    virtual ~uiBlock();
    uiBlock(const uiBlock&) = delete;
    uiBlock& operator=(const uiBlock&) = delete;

    // The block's kind; 0 for the base.
    virtual int BlockId() const;

    // The long-press drag of shelf blocks: with on, the root group of the block's pack (its content) gets a
    // long-press handler that lifts the block off its shelf through blockDragStarter; with off the handler is
    // cleared. Nothing for null.
    static void SetLongPressDrag(uiBlock* block, bool on);
    // What the long-press handler calls with its block: the shelves install their BeginBlockDrag here, which ends by
    // starting the drag of its overlay with uiRootPack::StartDrag. Null: a long press lifts nothing.
    static void (*blockDragStarter)(uiBlock* block);
    // The block's extent in pixels in a horizontal and in a vertical shelf.
    virtual float Width() const = 0;
    virtual float Height() const = 0;

    BlockPack pack;
    // The shelf that holds the block, null until a shelf takes it.
    uiShelf* shelf = nullptr;
    // How the block may be dragged in its shelf's arrange mode: vertically only, horizontally only, along the larger
    // first movement (any); None cannot be dragged.
    uiDragMode dragMode = uiDragMode::Any;
};

}  // namespace Velkor
