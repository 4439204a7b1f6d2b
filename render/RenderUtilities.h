// Two small utilities that other parts of the program reach through the drawing layer.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/Text.h"

namespace Velkor {

// Milliseconds of the monotonic clock (base/Clock.h, so tests can fake it); never decreases.
int64_t MonotonicMilliseconds();

// Prepares the process for sockets, once: a write to a socket whose peer has gone fails with an error instead of
// ending the process.
void EnsureWinsockStarted();

// printf into a caller's buffer of exactly 3 characters (two characters and the terminator, such as one byte as
// "%02X"): the number of characters written, or -1 with an empty buffer when the text cannot be formatted or does
// not fit.
template <typename... Args>
int FormatToBuffer(char (&buffer)[3], const char* format, Args... args)
{
    char wide[32];
    const int written = FormatToBuffer32(wide, format, args...);
    if (written < 0 || written >= static_cast<int>(sizeof(buffer))) {
        buffer[0] = '\0';
        return -1;
    }
    std::memcpy(buffer, wide, static_cast<size_t>(written) + 1);
    return written;
}

}  // namespace Velkor
