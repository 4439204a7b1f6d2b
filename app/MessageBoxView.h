// What the message box shows: its size, where its text and its OK button stand, and the text as it shows it; and
// its views, built into the root pack of its window (app/SdlShell.h runs the window).
//
// The box is 420 pixels wide (the screen's width where that is less). Its text is wrapped to the box's width less 20
// pixels on each side (a word longer than a row, a folder's name, is broken between two characters with no hyphen
// added, so that a path reads and copies as it is), and the box is as tall as the whole wrapped text needs: 16 pixels
// above it, 12 below it, the 36-pixel button and 16 below that (at least 160 pixels in all for a message of one line,
// 240 for one of several, as the box always was). Where that is taller than the screen allows (its height less
// kMessageBoxScreenMargin), the text's first line (what failed) and its last line (the system's reason) stay whole: the
// lines between them (the paths) are shortened in their middle, with an ellipsis, as little as lets the text fit; where
// even that is not enough, the last line too loses characters from its middle, its end kept. A text that still does not
// fit stands from the top of its area, so that its first line shows.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DialogLook.h"
#include "render/CanvasTypes.h"

namespace Velkor {

class uiRootPack;

// The room kept free of the screen's height for a window manager's title bar and panels.
constexpr int kMessageBoxScreenMargin = 80;

struct MessageBoxLayout {
    int width = 0;
    int height = 0;
    // The text's area and the button's, pixels of the box.
    RectF textArea;
    RectF button;
    // The text as it is shown (lines shortened where the screen is too low), and whether it stands from the top of
    // its area (it does not fit even shortened) rather than in its middle.
    std::wstring text;
    bool fromTop = false;
};

// Lays the message out for a screen of the size (pixels; 0 or less: no limit) at the display scale the box's window
// draws with (millimetres a pixel).
MessageBoxLayout LayOutMessageBox(std::string_view text, int screenWidth, int screenHeight, float displayScale);

// The rows the box draws its text in (the text as laid out, wrapped at its area's width), each as it shows: a '-'
// ends a row only where the text has one. Empty when the text cannot be measured.
std::vector<std::wstring> MessageBoxTextRows(const MessageBoxLayout& layout, float displayScale);

// Builds the text and the OK button into the box's root pack; a tap on the button calls ok.
void BuildMessageBoxViews(uiRootPack& root, const MessageBoxLayout& layout, std::function<void()> ok);

}  // namespace Velkor
