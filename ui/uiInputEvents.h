// The toolkit's own input records. The window adapter of the platform translates its events into these and hands
// them to the window host (ui/uiWindowHost.h), which turns them into root pack dispatch; nothing below the adapter
// knows the platform's event types.
//
// Positions are client pixels of the window (the host divides them by its scale factor). Wheel deltas are signed
// units of 120 per notch, positive when the wheel turns away from the user. Keys are Windows virtual-key codes
// (uiVirtualKey below), which the adapter maps from its own key codes.
#pragma once

#include <cstdint>

namespace Velkor {

enum class uiMouseAction : int32_t {
    LeftDown = 0,
    LeftUp = 1,
    Move = 2,
    Wheel = 3,
    RightDown = 4,
    RightUp = 5,
};

struct uiMouseEvent {
    uiMouseAction action = uiMouseAction::Move;
    // Client pixels; for the wheel, the pointer position already converted from screen to client coordinates.
    float x = 0.0f;
    float y = 0.0f;
    // Wheel only: 120 per notch, positive away from the user.
    int32_t wheelDelta = 0;
    // The platform made this mouse event from touch or pen input.
    bool fromTouch = false;
};

enum class uiTouchAction : int32_t {
    Down = 0,
    Move = 1,
    Up = 2,
};

// One touch point report.
struct uiTouchEvent {
    uiTouchAction action = uiTouchAction::Down;
    // Stable for the life of the touch point.
    uint64_t id = 0;
    // Client pixels.
    float x = 0.0f;
    float y = 0.0f;
};

// Windows virtual-key codes, the codes uiRootPack::OnKey receives. Letters and digits are their upper-case ASCII
// codes ('A' is 0x41, '0' is 0x30).
namespace uiVirtualKey {
constexpr unsigned Back = 0x08;
constexpr unsigned Tab = 0x09;
constexpr unsigned Return = 0x0D;
constexpr unsigned Shift = 0x10;
constexpr unsigned Control = 0x11;
constexpr unsigned Menu = 0x12;
constexpr unsigned Escape = 0x1B;
constexpr unsigned Space = 0x20;
constexpr unsigned Prior = 0x21;
constexpr unsigned Next = 0x22;
constexpr unsigned End = 0x23;
constexpr unsigned Home = 0x24;
constexpr unsigned Left = 0x25;
constexpr unsigned Up = 0x26;
constexpr unsigned Right = 0x27;
constexpr unsigned Down = 0x28;
constexpr unsigned Insert = 0x2D;
constexpr unsigned Delete = 0x2E;
constexpr unsigned Digit0 = 0x30;
constexpr unsigned LetterA = 0x41;
constexpr unsigned Numpad0 = 0x60;
constexpr unsigned Multiply = 0x6A;
constexpr unsigned Add = 0x6B;
constexpr unsigned Subtract = 0x6D;
constexpr unsigned Decimal = 0x6E;
constexpr unsigned Divide = 0x6F;
constexpr unsigned F1 = 0x70;
constexpr unsigned F12 = 0x7B;
constexpr unsigned OemPlus = 0xBB;
constexpr unsigned OemComma = 0xBC;
constexpr unsigned OemMinus = 0xBD;
constexpr unsigned OemPeriod = 0xBE;

// The code of a digit 0..9 or of a letter (either case); 0 for any other character.
constexpr unsigned ForCharacter(char c)
{
    if (c >= '0' && c <= '9') {
        return Digit0 + static_cast<unsigned>(c - '0');
    }
    if (c >= 'A' && c <= 'Z') {
        return LetterA + static_cast<unsigned>(c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return LetterA + static_cast<unsigned>(c - 'a');
    }
    return 0;
}
}  // namespace uiVirtualKey

}  // namespace Velkor
