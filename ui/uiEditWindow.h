// The window's side of text input: what the window that hosts a root pack does for the edit views in it. It keeps at
// most one edit field (ui/uiEditField.h) for the root pack, made on demand and made again when a field of the other
// kind (single-line or multi-line) is asked for, hands the field the window's clipboard and input method, and takes
// the window's input for the field while the field has the keyboard focus or is pressed.
//
// How the window adapter uses it:
// - make one beside the root pack's window host, with the clipboard and the text input of the platform window;
// - when the window takes the keyboard focus for itself (a left press outside the field, before the views see it)
//   and when the window loses the focus to another program: ReleaseFocus;
// - a key press: KeyDown first, the root pack's key callback only when it returns false; typed text and the input
//   method's composition: TextInput and TextEditing;
// - mouse presses, moves, releases and the wheel: the Mouse operations first, the view tree only when they return
//   false;
// - after the view tree is painted: Draw.
//
// Edit views find it by their root pack (Find). Every window of the process is listed while it lives. UI thread
// only; the window must outlive every call of an edit view's callback that it makes.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace Velkor {

class Canvas;
class uiClipboard;
class uiEditField;
class uiRootPack;
class uiTextInputPort;

class uiEditWindow {
public:
    // The services are not owned and may be null. The coordinate ratio is window pixels per root pack pixel.
    uiEditWindow(uiRootPack& root, uiClipboard* clipboard, uiTextInputPort* textInput, float coordinateRatio = 1.0f);
    // Destroys the fields; their owners hear nothing.
    ~uiEditWindow();
    uiEditWindow(const uiEditWindow&) = delete;
    uiEditWindow& operator=(const uiEditWindow&) = delete;

    // The window that gives edit fields for the root pack (the one made last when several were), or null.
    static uiEditWindow* Find(const uiRootPack* root);
    // Every window of the process, oldest first.
    static const std::vector<uiEditWindow*>& All();

    // The field of the root pack. Without create: the field there is, or null. With create: the field when it is of
    // the kind asked for; otherwise a new field of that kind replaces it: the edit the old field carried ends first
    // as on loss of focus (focus-lost, end-edit), and the old field is hidden (and freed once no call runs in it).
    uiEditField* GetNativeEdit(bool create, bool multiLine);
    uiRootPack& Root() const { return root_; }
    float CoordinateRatio() const { return coordinateRatio_; }
    // Fields replaced while one of their calls still ran.
    const std::vector<std::unique_ptr<uiEditField>>& RetiredFields() const { return retired_; }

    // --- The window's input ---
    // The focused field loses the focus (its edit ends as on loss of focus).
    void ReleaseFocus();
    // A key press (Windows virtual-key code, uiKeyModifier flags) for the focused field; false without one.
    bool KeyDown(unsigned virtualKey, unsigned modifiers);
    // Committed text and the input method's composition (UTF-8) for the focused field; false without one.
    bool TextInput(std::string_view utf8);
    bool TextEditing(std::string_view utf8, int cursor);
    // Mouse input at window pixels: true when the field took it (a press inside the visible field, the moves and
    // the release of a press that began there, the wheel over a multi-line field).
    bool MouseDown(float x, float y, bool extend);
    bool MouseMove(float x, float y);
    bool MouseUp(float x, float y);
    bool Wheel(float x, float y, int delta);

    // Draws the visible field (window pixels).
    void Draw(Canvas* canvas);

private:
    void FreeRetired();

    uiRootPack& root_;
    uiClipboard* clipboard_;
    uiTextInputPort* textInput_;
    float coordinateRatio_;
    std::unique_ptr<uiEditField> field_;
    std::vector<std::unique_ptr<uiEditField>> retired_;
};

}  // namespace Velkor
