// The platform's key codes as the windows receive them: virtual-key codes, and the modifier flags.
#include "platform/VirtualKeys.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace Velkor {
namespace {

// Hands SDL key codes and modifier masks straight to the two conversion functions, with no
// windowing system started. Letters go from SDL's small-letter code to the capital's, SDLK_a 0x61
// to 0x41; keypad digits stay apart from the top row, 0x60 against 0x30, while both Enter keys
// share 0x0D. Zero means that a key has no code.
TEST(VirtualKeysTest, KeysMapToTheirVirtualKeyCodes)
{
    struct Case {
        SDL_Keycode sdl;
        unsigned virtualKey;
    };
    const Case cases[] = {
        {SDLK_LEFT, 0x25},
        {SDLK_UP, 0x26},
        {SDLK_RIGHT, 0x27},
        {SDLK_DOWN, 0x28},
        {SDLK_a, 'A'},
        {SDLK_c, 'C'},
        {SDLK_x, 'X'},
        {SDLK_z, 'Z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_KP_PLUS, 0x6B},
        {SDLK_KP_MINUS, 0x6D},
        {SDLK_KP_0, 0x60},
        {SDLK_KP_9, 0x69},
        {SDLK_KP_PERIOD, 0x6E},
        {SDLK_KP_ENTER, 0x0D},
        {SDLK_ESCAPE, 0x1B},
        {SDLK_RETURN, 0x0D},
        {SDLK_BACKSPACE, 0x08},
        {SDLK_TAB, 0x09},
        {SDLK_SPACE, 0x20},
        {SDLK_DELETE, 0x2E},
        {SDLK_INSERT, 0x2D},
        {SDLK_HOME, 0x24},
        {SDLK_END, 0x23},
        {SDLK_PAGEUP, 0x21},
        {SDLK_PAGEDOWN, 0x22},
        {SDLK_F1, 0x70},
        {SDLK_F12, 0x7B},
        {SDLK_LCTRL, 0x11},
        {SDLK_RSHIFT, 0x10},
        {SDLK_LALT, 0x12},
        {SDLK_MINUS, 0xBD},
        {SDLK_EQUALS, 0xBB},
        {SDLK_PERIOD, 0xBE},
        {SDLK_COMMA, 0xBC},
        // Keys the program has no code for.
        {SDLK_F13, 0},
        {SDLK_MUTE, 0},
        {SDLK_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        // The trace keeps its own copy of the name, since SDL may reuse its buffer at the next
        // call.
        SCOPED_TRACE(SDL_GetKeyName(c.sdl));
        EXPECT_EQ(VirtualKeyFromSdlKeycode(c.sdl), c.virtualKey);
    }
}

TEST(VirtualKeysTest, ModifierStatesMapToTheirFlags)
{
    EXPECT_EQ(ModifiersFromSdlKeymod(KMOD_NONE), 0u);
    EXPECT_EQ(ModifiersFromSdlKeymod(KMOD_LCTRL), PlatformModifier::Control);
    // Either side's key sets the same flag, and flags of different keys are joined.
    EXPECT_EQ(ModifiersFromSdlKeymod(KMOD_RCTRL | KMOD_LSHIFT), PlatformModifier::Control | PlatformModifier::Shift);
    // Num Lock and Caps Lock are in SDL's mask too, but must leave no flag.
    EXPECT_EQ(ModifiersFromSdlKeymod(KMOD_RALT | KMOD_NUM | KMOD_CAPS), PlatformModifier::Alt);
}

}  // namespace
}  // namespace Velkor
