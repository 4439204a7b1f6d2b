// The GPS sentences of the position input: RMC, GGA and VTG update one fix record; ROT and HDT keep the last rate of
// turn and heading.
//
// The course and the speed come from RMC and VTG, which a receiver sends one after the other each second, often with
// a field empty in one of them. A field a sentence leaves empty (and every one of GGA, which has neither) keeps the
// value the other of the two gave within the last kMotionHoldMilliseconds; else it is not available (kCogLimit,
// kSogNotAvailable). A sentence never keeps its own earlier value: a receiver that sends only one of them and leaves
// a field empty has none.
//
// The parser keeps its record between calls and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "traffic/ShipUnits.h"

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
    Status,       // RMC or ROT status not 'A', HDT reference not 'T', VTG mode 'N' (data not valid)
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
    uint16_t sog = kSogNotAvailable;  // mm/s; kSogNotAvailable when no sentence gives one (see above)
    uint16_t cog = kCogLimit;  // hundredths of a degree, 0 to 359.99 (360.00 reads 0); kCogLimit when none is given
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

// How long a course or speed given by one of RMC and VTG stands for the field the other leaves empty, milliseconds
// of the steady clock.
constexpr uint64_t kMotionHoldMilliseconds = 2000;

class NmeaParser {
public:
    GpsFix fix;
    // Why the last sentence gave NmeaSentence::None (NmeaParseError::None after a success).
    NmeaParseError lastError = NmeaParseError::None;

    // Parses one sentence; trailing CR and LF are ignored. A failed sentence leaves the record as it was, except
    // that RMC and GGA mark the fix invalid ('V') before they read it (GGA also clears the satellites, the fix
    // quality and HDOP), and ROT and HDT mark their own status invalid. A VTG whose mode says its data is not valid
    // fails and gives no course or speed.
    NmeaSentence Parse(std::string_view text);

    // Forgets the fix and every course and speed the sentences gave.
    void Reset();

    // The parser of the program's position input.
    static NmeaParser& Instance();

private:
    // One motion field (the course or the speed) as RMC and VTG last gave it, each with the steady-clock time.
    class MotionField {
    public:
        // What the sentence `by` makes of the field: its value when it gives one (nullopt: empty, or a sentence
        // without the field), else the latest value another sentence type gave within kMotionHoldMilliseconds, else
        // notAvailable.
        uint16_t Take(NmeaSentence by, std::optional<uint16_t> given, uint64_t now, uint16_t notAvailable);

    private:
        struct Given {
            bool given = false;
            uint16_t value = 0;
            uint64_t at = 0;  // milliseconds
        };
        Given rmc_;
        Given vtg_;
    };

    // The course and speed a sentence gives (nullopt for an empty field or none) into the fix.
    void TakeMotion(NmeaSentence by, std::optional<uint16_t> cog, std::optional<uint16_t> sog);

    MotionField course_;
    MotionField speed_;
};

}  // namespace Velkor
