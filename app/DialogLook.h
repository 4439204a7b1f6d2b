// The small dialogs' look, shared by the message box and the screen-size question: their background, their text's
// font and colour, views placed by pixels in the dialog's window, and their buttons.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "render/CanvasTypes.h"

namespace Velkor {

class Canvas;
class uiRootPack;
class uiView;

// The dialogs' background (opaque).
constexpr uint32_t kDialogBackground = 0xFF4B493B;
// The dialogs' text size, millimetres.
constexpr float kDialogTextMm = 3.6f;
// A dialog button's size, pixels.
constexpr float kDialogButtonWidth = 100.0f;
constexpr float kDialogButtonHeight = 36.0f;

// Sets the dialogs' font and text colour at the display scale (millimetres a pixel) the dialog draws with.
void SetDialogTextFont(Canvas& canvas, float displayScale);
// Places the view at x, y (pixels of the dialog's window) with the width and height.
void PlaceDialogView(uiView* view, float x, float y, float width, float height);
// Adds a button with its label at x, y, of the dialogs' button size; a tap calls action.
uiView* AddDialogButton(uiRootPack& root, const std::wstring& label, float x, float y, std::function<void()> action);

}  // namespace Velkor
