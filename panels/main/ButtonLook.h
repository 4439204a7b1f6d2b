// What the main screen's buttons read of the root pack's press state to draw their pressed fill: 1 while the
// pointer hovers over the button without pressing, 2 while it presses it, 0 otherwise.
//
// UI thread only.
#pragma once

namespace Velkor {

class Canvas;
class uiView;

// The press state of the root pack when the view is its pressed view, else 0 (also outside a root pack).
int ButtonPressState(const uiView* view);
// Fills the view's frame with the pressed look: 0x80A0A0A0 while hovered, 0x80606060 while pressed; nothing else.
void DrawPressedFill(const uiView* view, Canvas* canvas);

}  // namespace Velkor
