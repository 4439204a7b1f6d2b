// Clean-up of the six-bit texts of AIS messages (names, call signs).
#pragma once

#include <cstddef>

namespace Velkor {

// Cleans a zero-terminated text in place, looking at no more than capacity bytes: from the first '@' on every
// character becomes zero; every character that is not an ASCII letter, digit or space is removed; leading and
// trailing spaces are removed and runs of spaces become one space. The freed tail, up to the text's former length,
// is filled with zeros.
void CleanAisText(char* text, size_t capacity);

template <size_t N>
void CleanAisText(char (&text)[N])
{
    CleanAisText(text, N);
}

// Cuts a text at its first '@' (every character from it on becomes zero), as the destination of message 5 is.
void CutAtAtSign(char* text, size_t capacity);

template <size_t N>
void CutAtAtSign(char (&text)[N])
{
    CutAtAtSign(text, N);
}

}  // namespace Velkor
