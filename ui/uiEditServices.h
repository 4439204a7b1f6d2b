// What the window gives the edit field (ui/uiEditField.h): the clipboard and the input method. The platform's window
// adapter implements both (the clipboard with the platform's clipboard text, the input method by starting and
// stopping text input and placing the candidate window); tests use fakes. UI thread only.
#pragma once

#include <string>

#include "render/CanvasTypes.h"

namespace Velkor {

class uiClipboard {
public:
    virtual ~uiClipboard() = default;
    // The clipboard's text as UTF-8; empty when it holds none.
    virtual std::string GetText() = 0;
    // Puts the UTF-8 text on the clipboard; false when that fails.
    virtual bool SetText(const std::string& text) = 0;
};

// The window's text input: while it runs, typed text and the input method's composition reach the focused edit
// field (uiEditWindow::TextInput, uiEditWindow::TextEditing).
class uiTextInputPort {
public:
    virtual ~uiTextInputPort() = default;
    // An edit field took the keyboard focus.
    virtual void StartTextInput() = 0;
    // The focused edit field lost the focus.
    virtual void StopTextInput() = 0;
    // The caret of the focused field, in window pixels (right and bottom exclusive): the input method shows its
    // candidate window beside it.
    virtual void SetCaretRect(const RectI& rect) = 0;
};

// Modifier keys held with a key press (bit flags).
namespace uiKeyModifier {
constexpr unsigned Shift = 1;
constexpr unsigned Control = 2;
constexpr unsigned Alt = 4;
}  // namespace uiKeyModifier

}  // namespace Velkor
