// Keys as the view toolkit and the windows receive them: Windows virtual-key codes (letters and digits are their
// upper-case ASCII codes, the arrows 0x25 to 0x28 and so on), mapped from the platform's key codes. The modifier
// flags have the values of the toolkit's key modifiers.
#pragma once

#include <cstdint>

namespace Velkor {

namespace PlatformModifier {
constexpr unsigned Shift = 1;
constexpr unsigned Control = 2;
constexpr unsigned Alt = 4;
}  // namespace PlatformModifier

// The virtual-key code of an SDL key code (SDL_Keycode), or 0 for a key that has none here.
unsigned VirtualKeyFromSdlKeycode(int32_t keycode);
// The PlatformModifier flags of an SDL modifier state (SDL_Keymod).
unsigned ModifiersFromSdlKeymod(uint32_t keymod);

}  // namespace Velkor
