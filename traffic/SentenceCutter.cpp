/*
 * Scans a byte buffer for the first place where a known frame opens and measures it. FindSentence
 * chooses a matcher by the opening bytes: text sentences are followed to their checksum, own
 * frames are measured by their stored length, and 'U' frames have a fixed size. A matcher's None
 * moves the scan on by one byte, while Incomplete ends it just as Complete does. Nothing is kept
 * between calls.
 */
#include "traffic/SentenceCutter.h"

#include <cstring>

#include "base/LittleEndian.h"

namespace Velkor {

namespace {

// The size of a 'U' frame. As each examined position has at least this many bytes left, the start
// tests may read up to p[10] without a check of their own.
constexpr size_t kShortestFrame = 11;

enum class Match {
    None,
    Incomplete,
    Complete,
};

bool IsHex(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool Equals(const uint8_t* bytes, const char* text, size_t count)
{
    return std::memcmp(bytes, text, count) == 0;
}

// A sentence from its start: the first '*' at offset 6 or later that two hexadecimal digits follow ends it.
Match MatchSentence(const uint8_t* buffer, size_t size, size_t start, size_t& length)
{
    for (size_t i = start + 6; i < size; ++i) {
        uint8_t c = buffer[i];
        if (c == '\r' || c == '\n' || c == '!' || c == '$') {
            return Match::None;
        }
        // A '*' at the buffer's end whose digits have not arrived yet does not match, so the loop
        // runs out and the sentence counts as incomplete.
        if (c == '*' && i + 2 < size && IsHex(buffer[i + 1]) && IsHex(buffer[i + 2])) {
            length = i + 3 - start;
            return Match::Complete;
        }
    }
    return Match::Incomplete;
}

bool IsAisSentenceStart(const uint8_t* p)
{
    return p[0] == '!' && (Equals(p + 3, "VDM", 3) || Equals(p + 3, "VDO", 3));
}

bool IsGpsSentenceStart(const uint8_t* p)
{
    static const char* const kTypes[] = {"RMC", "ROT", "GGA", "VTG", "HDT"};
    if (p[0] != '$') {
        return false;
    }
    for (const char* type : kTypes) {
        if (Equals(p + 3, type, 3)) {
            return true;
        }
    }
    return false;
}

// "!VELKOR", kind, u16 length L, L bytes, CR LF.
Match MatchOwnFrame(const uint8_t* buffer, size_t size, size_t start, size_t& length)
{
    const uint8_t* p = buffer + start;
    size_t remaining = size - start;
    if (remaining < 12 || p[0] != '!' || !Equals(p + 1, "VELKOR", 6) || (p[7] != 'D' && p[7] != 'S' && p[7] != 'V')) {
        return Match::None;
    }
    size_t payload = LoadUInt16LE(p + 8);
    // This must come before the line end is read: with L = 20 the CR LF lie at 30 and 31, and 32
    // bytes are needed.
    if (payload + 12 > remaining) {
        return Match::Incomplete;
    }
    if (p[payload + 10] == '\r' && p[payload + 11] == '\n') {
        length = payload + 12;
        return Match::Complete;
    }
    return Match::None;
}

// 'U', 'R' or 'S', then a byte at offset 10 equal to the sum of bytes 0..9 modulo 256.
bool IsUFrame(const uint8_t* p)
{
    if (p[0] != 'U' || (p[1] != 'R' && p[1] != 'S')) {
        return false;
    }
    unsigned sum = 0;
    for (size_t i = 0; i < 10; ++i) {
        sum += p[i];
    }
    return (sum & 0xFFu) == p[10];
}

}  // namespace

bool FindSentence(const uint8_t* buffer, size_t size, ptrdiff_t& start, size_t& length)
{
    start = -1;
    length = 0;
    if (buffer == nullptr || size < kShortestFrame) {
        return false;
    }
    for (size_t i = 0; i + kShortestFrame <= size; ++i) {
        const uint8_t* p = buffer + i;
        Match match = Match::None;
        size_t found = 0;
        if (IsAisSentenceStart(p) || IsGpsSentenceStart(p)) {
            match = MatchSentence(buffer, size, i, found);
        } else if (p[0] == '!') {
            match = MatchOwnFrame(buffer, size, i, found);
        } else if (IsUFrame(p)) {
            match = Match::Complete;
            found = kShortestFrame;
        }
        if (match != Match::None) {
            start = static_cast<ptrdiff_t>(i);
            // An incomplete frame is reported too, with length 0, ahead of complete ones that may
            // follow it.
            length = match == Match::Complete ? found : 0;
            return true;
        }
    }
    return false;
}

}  // namespace Velkor
