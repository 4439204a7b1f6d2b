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

}  // namespace Velkor
