#include "ui/uiBlock.h"

namespace Velkor {

void uiBlock::BlockPack::Draw(Canvas* canvas)
{
    uiPack::Draw(canvas);
}

uiBlock::uiBlock() : pack(this) {}

uiBlock::~uiBlock() = default;

int uiBlock::BlockId() const
{
    return 0;
}

void (*uiBlock::blockDragStarter)(uiBlock* block) = nullptr;

void uiBlock::SetLongPressDrag(uiBlock* block, bool on)
{
    if (block == nullptr) {
        return;
    }
    if (!on) {
        block->pack.rootGroup.OnLongPress = nullptr;
        return;
    }
    block->pack.rootGroup.OnLongPress = [block](uiView*, float, float) {
        if (blockDragStarter != nullptr) {
            blockDragStarter(block);
        }
    };
}

}  // namespace Velkor
