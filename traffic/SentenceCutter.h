// Finds complete frames in the byte stream of a position source, before any decoder sees them.
//
// Frames:
//   AIS sentences   '!', two talker characters, "VDM" or "VDO", ... '*' and two hexadecimal digits
//   GPS sentences   '$', two talker characters, "RMC", "ROT", "GGA", "VTG" or "HDT", ... '*' and two hex digits
//   own frames      "!VELKOR", a kind letter 'D', 'S' or 'V', a 16-bit little-endian payload length L, L bytes,
//                   CR LF (L + 12 bytes in all)
//   'U' frames      'U', 'R' or 'S', eight bytes, and a byte equal to the sum of the ten before it (11 bytes)
// Other sentences ("$GPGSV" and the like) and noise are stepped over byte by byte. The last two kinds are cut out
// whole so that the source consumes them; no decoder takes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Velkor {

// Looks for the first frame in the buffer. Every position from 0 to size - 11 is tried in order (a buffer of fewer
// than 11 bytes holds nothing); the first position that opens a frame decides:
//   false                  no frame starts at any examined position (start -1, length 0);
//   true with length 0     a frame starts at start but is not complete yet;
//   true with length > 0   a complete frame of that length begins at start.
// A sentence never holds a line end or another sentence's start ('!' or '$'): a start whose text meets one of them
// before its checksum was cut short, and the scan goes on after it.
bool FindSentence(const uint8_t* buffer, size_t size, ptrdiff_t& start, size_t& length);

}  // namespace Velkor
