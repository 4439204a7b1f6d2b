/*
 * Translates SDL key codes and modifier states into the virtual-key codes and PlatformModifier
 * flags of the program's events. A key code is tried as a letter, then as a digit, then looked up
 * in a fixed table; modifiers are translated separately, bit by bit. Both functions keep no state.
 */
#include "platform/VirtualKeys.h"

#include <SDL.h>

namespace Velkor {

namespace {

// One row of the table; several SDL keys may share a virtual key (both Shift keys give 0x10), so
// the mapping cannot be reversed.
struct KeyPair {
    SDL_Keycode sdl;
    unsigned virtualKey;
};

// Keys whose code is not their character.
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, 0x08},  {SDLK_TAB, 0x09},         {SDLK_RETURN, 0x0D},      {SDLK_KP_ENTER, 0x0D},
    {SDLK_LSHIFT, 0x10},     {SDLK_RSHIFT, 0x10},      {SDLK_LCTRL, 0x11},       {SDLK_RCTRL, 0x11},
    {SDLK_LALT, 0x12},       {SDLK_RALT, 0x12},        {SDLK_PAUSE, 0x13},       {SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, 0x1B},     {SDLK_SPACE, 0x20},       {SDLK_PAGEUP, 0x21},      {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},        {SDLK_HOME, 0x24},        {SDLK_LEFT, 0x25},        {SDLK_UP, 0x26},
    {SDLK_RIGHT, 0x27},      {SDLK_DOWN, 0x28},        {SDLK_INSERT, 0x2D},      {SDLK_DELETE, 0x2E},
    {SDLK_KP_0, 0x60},       {SDLK_KP_1, 0x61},        {SDLK_KP_2, 0x62},        {SDLK_KP_3, 0x63},
    {SDLK_KP_4, 0x64},       {SDLK_KP_5, 0x65},        {SDLK_KP_6, 0x66},        {SDLK_KP_7, 0x67},
    {SDLK_KP_8, 0x68},       {SDLK_KP_9, 0x69},        {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, 0x6D},   {SDLK_KP_PERIOD, 0x6E},   {SDLK_KP_DIVIDE, 0x6F},   {SDLK_F1, 0x70},
    {SDLK_F2, 0x71},         {SDLK_F3, 0x72},          {SDLK_F4, 0x73},          {SDLK_F5, 0x74},
    {SDLK_F6, 0x75},         {SDLK_F7, 0x76},          {SDLK_F8, 0x77},          {SDLK_F9, 0x78},
    {SDLK_F10, 0x79},        {SDLK_F11, 0x7A},         {SDLK_F12, 0x7B},         {SDLK_NUMLOCKCLEAR, 0x90},
    {SDLK_SCROLLLOCK, 0x91}, {SDLK_SEMICOLON, 0xBA},   {SDLK_EQUALS, 0xBB},      {SDLK_PLUS, 0xBB},
    {SDLK_COMMA, 0xBC},      {SDLK_MINUS, 0xBD},       {SDLK_PERIOD, 0xBE},      {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},  {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},   {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},
};

}  // namespace

unsigned VirtualKeyFromSdlKeycode(int32_t keycode)
{
    // Letters come in the layout's lower case; their codes are the upper-case letters.
    if (keycode >= SDLK_a && keycode <= SDLK_z) {
        // SDLK_c is 2 past SDLK_a, so it gives 0x43.
        return static_cast<unsigned>(keycode - SDLK_a) + 0x41;
    }
    if (keycode >= SDLK_0 && keycode <= SDLK_9) {
        // Only the main row's digits come here: SDLK_7 gives 0x37, while SDLK_KP_7 has its own key
        // code and gets 0x67 from the table.
        return static_cast<unsigned>(keycode - SDLK_0) + 0x30;
    }
    // Each SDL code has one row, so the order of the rows does not affect the result.
    for (const KeyPair& pair : kKeys) {
        if (pair.sdl == keycode) {
            return pair.virtualKey;
        }
    }
    // No row matched, as for SDLK_F13.
    return 0;
}

unsigned ModifiersFromSdlKeymod(uint32_t keymod)
{
    unsigned flags = 0;
    // The mask holds the left and right key's bits, so either one is enough.
    if ((keymod & KMOD_SHIFT) != 0) {
        flags |= PlatformModifier::Shift;
    }
    if ((keymod & KMOD_CTRL) != 0) {
        flags |= PlatformModifier::Control;
    }
    if ((keymod & KMOD_ALT) != 0) {
        flags |= PlatformModifier::Alt;
    }
    // Left Ctrl with right Shift gives 2 | 1 = 3; lock and GUI keys add nothing.
    return flags;
}

}  // namespace Velkor
