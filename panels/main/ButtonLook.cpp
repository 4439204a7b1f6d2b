#include "panels/main/ButtonLook.h"

#include "ui/uiRootPack.h"

namespace Velkor {

int ButtonPressState(const uiView* view)
{
    const uiRootPack* root = view != nullptr ? view->RootPack() : nullptr;
    if (root == nullptr || root->pressTarget != view) {
        return 0;
    }
    switch (root->pressState) {
    case uiPressState::Hover: return 1;
    case uiPressState::Pressed: return 2;
    default: return 0;
    }
}

}  // namespace Velkor
