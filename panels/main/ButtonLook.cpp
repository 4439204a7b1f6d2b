/*
 * Derives a button's look from the root pack's press target and state, so the buttons themselves
 * store nothing about presses.
 */
#include "panels/main/ButtonLook.h"

#include "render/Canvas.h"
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

void DrawPressedFill(const uiView* view, Canvas* canvas)
{
    const int state = ButtonPressState(view);
    // State 0 leaves the canvas colour as it was and draws nothing over the button.
    if (state != 0) {
        canvas->SetColor(state == 1 ? Color(0x80A0A0A0) : Color(0x80606060));
        canvas->DrawRect(view->frame, PaintMode::Fill);
    }
}

}  // namespace Velkor
