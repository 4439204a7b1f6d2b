#include "app/PlatformInput.h"

#include "app/ViewHostWindow.h"
#include "platform/VirtualKeys.h"
#include "ui/uiEditServices.h"

namespace Velkor {

bool ToMouseEvent(const PlatformEvent& event, uiMouseEvent& out)
{
    out = uiMouseEvent{};
    out.x = event.x;
    out.y = event.y;
    out.fromTouch = event.fromTouch;
    const bool left = event.button == PlatformMouseButton::Left;
    const bool right = event.button == PlatformMouseButton::Right;
    switch (event.kind) {
    case PlatformEventKind::MouseDown:
        if (!left && !right) {
            return false;
        }
        out.action = left ? uiMouseAction::LeftDown : uiMouseAction::RightDown;
        return true;
    case PlatformEventKind::MouseUp:
        if (!left && !right) {
            return false;
        }
        out.action = left ? uiMouseAction::LeftUp : uiMouseAction::RightUp;
        return true;
    case PlatformEventKind::MouseMove: out.action = uiMouseAction::Move; return true;
    case PlatformEventKind::Wheel:
        out.action = uiMouseAction::Wheel;
        out.wheelDelta = event.wheelDelta;
        return true;
    default: return false;
    }
}

bool ToTouchEvent(const PlatformEvent& event, uiTouchEvent& out)
{
    out = uiTouchEvent{};
    switch (event.kind) {
    case PlatformEventKind::TouchDown: out.action = uiTouchAction::Down; break;
    case PlatformEventKind::TouchMove: out.action = uiTouchAction::Move; break;
    case PlatformEventKind::TouchUp: out.action = uiTouchAction::Up; break;
    default: return false;
    }
    out.id = event.touchId;
    out.x = event.x;
    out.y = event.y;
    return true;
}

unsigned ToKeyModifiers(unsigned platformModifiers)
{
    unsigned flags = 0;
    if ((platformModifiers & PlatformModifier::Shift) != 0) {
        flags |= uiKeyModifier::Shift;
    }
    if ((platformModifiers & PlatformModifier::Control) != 0) {
        flags |= uiKeyModifier::Control;
    }
    if ((platformModifiers & PlatformModifier::Alt) != 0) {
        flags |= uiKeyModifier::Alt;
    }
    return flags;
}

bool DeliverToWindow(ViewHostWindow& window, const PlatformEvent& event)
{
    uiMouseEvent mouse;
    if (ToMouseEvent(event, mouse)) {
        window.Mouse(mouse, ToKeyModifiers(event.modifiers));
        return true;
    }
    uiTouchEvent touch;
    if (ToTouchEvent(event, touch)) {
        window.Touch(touch);
        return true;
    }
    switch (event.kind) {
    case PlatformEventKind::TextInput: window.TextInput(event.text); return true;
    case PlatformEventKind::TextEditing: window.TextEditing(event.text, event.cursor); return true;
    case PlatformEventKind::Resized: window.Size(event.width, event.height); return true;
    case PlatformEventKind::Exposed: window.Expose(); return true;
    case PlatformEventKind::FocusLost: window.FocusLost(); return true;
    default: return false;
    }
}

}  // namespace Velkor
