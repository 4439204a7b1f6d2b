// The GPS sentences of the position input: RMC, GGA and VTG update one fix record; ROT and HDT keep the last rate of
// turn and heading.
//
// The parser keeps its record between calls and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string_view>

namespace Velkor {

// What a sentence was.
enum class NmeaSentence : uint8_t {
    None = 0,  // not used, or invalid: see NmeaParser::lastError
    Rmc = 1,
    Gga = 2,
    Vtg = 3,
    Rot = 4,
    Hdt = 5,
};

// Why a sentence gave NmeaSentence::None.
enum class NmeaParseError : uint8_t {
    None = 0,
    Framing,      // too short, no '$', no '*' three characters before the end, or a first field not 6 long
    Checksum,     // the checksum does not match
    Unsupported,  // a sentence type the parser does not take
    Status,       // RMC or ROT status not 'A', HDT reference not 'T'
    Position,     // a latitude or longitude field that is not ddmm.mmm / dddmm.mmm
    Number,       // a speed, course, HDOP, rate or heading field that is not a number
    NoFix,        // GGA fix quality missing or 0
};

// The fix record.
struct GpsFix {
    int64_t fixTime = 0;   // seconds since 1970 of the last accepted RMC, GGA or VTG
    uint8_t status = 'V';  // 'A' valid, 'V' invalid
    int32_t latitude = 0;  // millionths of a degree
    int32_t longitude = 0;
    uint16_t sog = 0;  // mm/s
    uint16_t cog = 0;  // hundredths of a degree, 0 to 359.99 (360.00 reads 0); an empty field 36000, not available
    uint8_t satellites = 0;
    uint8_t fixQuality = 0;
    uint16_t hdop = 0;        // tenths
    char talker[3] = {};      // the two talker characters of the last accepted RMC, GGA or VTG
    int64_t rotTime = 0;      // last ROT sentence
    uint8_t rotStatus = 'V';  // 'A' or 'V'
    float rot = 0.0f;         // degrees per minute
    int64_t headingTime = 0;  // last HDT sentence
    uint8_t headingStatus = 'V';
    float heading = 0.0f;  // degrees, true
};

class NmeaParser {
public:
    GpsFix fix;
    // Why the last sentence gave NmeaSentence::None (NmeaParseError::None after a success).
    NmeaParseError lastError = NmeaParseError::None;

    // Parses one sentence; trailing CR and LF are ignored. A failed sentence leaves the record as it was, except
    // that RMC and GGA mark the fix invalid ('V') before they read it (GGA also clears the satellites, the fix
    // quality and HDOP), and ROT and HDT mark their own status invalid.
    NmeaSentence Parse(std::string_view text);

    // The parser of the program's position input.
    static NmeaParser& Instance();
};

}  // namespace Velkor
