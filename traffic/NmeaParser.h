// The GPS sentences of the position input: RMC and GGA update one fix record with the position, RMC and VTG with the
// course and the speed; ROT and HDT keep the last rate of turn and heading.
//
// The position carries the time of the RMC or GGA that gave it: a VTG, which has none, leaves the fix time alone.
//
// The course and the speed come from RMC and VTG, which a receiver sends one after the other, often with a field
// empty in one of them, and not always as often as GGA. A value one of them gives stands until the next RMC or VTG,
// and for as long as that sentence type's hold (MotionHoldMilliseconds: a few of its own intervals) allows: a GGA,
// which has neither field, changes neither, and once the value is older than its hold it is not available (kCogLimit,
// kSogNotAvailable). A field an RMC or VTG leaves empty takes the value the other of the two gave, under the other's
// hold; a sentence never keeps its own earlier value: a receiver that sends only one of them and leaves a field empty
// has none. The hold runs by the clock: the parser gives until when each value stands (CourseStandsUntil), so that
// its readers end it also when no further sentence comes. A receiver that says it has lost its fix (RMC status 'V',
// GGA fix quality 0) ends every course and speed it gave.
//
// The parser keeps its record between calls and is used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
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
    int64_t fixTime = 0;   // seconds since 1970 of the last accepted RMC or GGA: the time of the position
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

// How long a course or speed an RMC or VTG gave stands, milliseconds of the steady clock: kMotionHoldIntervals of that
// sentence type's last interval from the same talker (the time between its last two accepted sentences of that talker
// and type), never less than kMotionHoldMilliseconds (the hold until an interval is known) and never more than
// kMotionHoldLongestMilliseconds, the age at which the own fix itself is no longer taken as fresh. The last interval
// is the receiver's rate as it is now: where a receiver changes from sending the sentence each second to each fifth
// second, or sends it again after a silence, the sentence's values stand until the next one comes; its next interval
// sets the hold again. Intervals are kept per talker: a receiver that sends the same sentence under two talkers
// ($GPRMC and $GNRMC a few milliseconds apart) has the rate of each, not the gap between the two.
constexpr uint64_t kMotionHoldMilliseconds = 2000;
constexpr uint64_t kMotionHoldLongestMilliseconds = 30000;
constexpr uint64_t kMotionHoldIntervals = 3;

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

    // Forgets the fix, every course and speed the sentences gave and the sentences' rates: the parser as a new
    // position input finds it.
    void Reset();

    // The parser of the program's position input.
    static NmeaParser& Instance();

    // How long a course or speed that sentence type (RMC or VTG) of the talker of the last accepted sentence gave
    // stands now (see kMotionHoldMilliseconds).
    uint64_t MotionHoldMilliseconds(NmeaSentence type) const;
    // The same for a talker's sentences (its two characters).
    uint64_t MotionHoldMilliseconds(NmeaSentence type, const char* talker) const;

    // Until when (steady-clock milliseconds, inclusive) the course and the speed in the fix stand, judged by the clock
    // whether or not another sentence comes: the time of the sentence that gave the value plus its hold. None while
    // the fix has no course (speed).
    std::optional<uint64_t> CourseStandsUntil() const { return course_.StandsUntil(*this); }
    std::optional<uint64_t> SpeedStandsUntil() const { return speed_.StandsUntil(*this); }

    // Whether the last RMC or GGA said the receiver has no fix (RMC status 'V', GGA fix quality 0): every course and
    // speed it gave is forgotten, and none is taken (from a VTG either) until an RMC or GGA brings a fix again.
    bool FixLost() const { return fixLost_; }

private:
    // How often one sentence type comes: the interval between its last two accepted sentences, steady-clock
    // milliseconds.
    class SentenceRate {
    public:
        void Note(uint64_t now);
        uint64_t HoldMilliseconds() const;

    private:
        std::optional<uint64_t> interval_;  // none until the type has come twice
        std::optional<uint64_t> last_;
    };

    // The rates of one talker's RMC and VTG.
    struct TalkerRates {
        char talker[2] = {};
        bool used = false;
        uint64_t lastUse = 0;  // which talker to drop when every slot is taken
        SentenceRate rmc;
        SentenceRate vtg;
    };
    static constexpr size_t kTalkerSlots = 4;

    // One motion field (the course or the speed) as RMC and VTG last gave it, each with the steady-clock time.
    class MotionField {
    public:
        // What the sentence `by` makes of the field: an RMC or VTG that gives it (given) makes it stand; one that
        // leaves it empty (nullopt) makes the other type's latest value stand, or none; any other sentence leaves
        // what stands. The result is what stands while it is no older than its sentence type's hold, else
        // notAvailable.
        uint16_t Take(const NmeaParser& parser, NmeaSentence by, const char* talker, std::optional<uint16_t> given,
                      uint64_t now, uint16_t notAvailable);
        // Until when what stands stands (none when nothing does).
        std::optional<uint64_t> StandsUntil(const NmeaParser& parser) const;

    private:
        struct Given {
            bool given = false;
            uint16_t value = 0;
            uint64_t at = 0;  // milliseconds
            NmeaSentence by = NmeaSentence::None;
            char talker[3] = {};
        };
        Given rmc_;
        Given vtg_;
        Given standing_;  // the value that stands, with the time and type of the sentence that gave it
    };

    // The course and speed a sentence gives (nullopt for an empty field or none) into the fix.
    void TakeMotion(NmeaSentence by, const char* talker, std::optional<uint16_t> cog, std::optional<uint16_t> sog);
    // The receiver says it has no fix: every course and speed is forgotten.
    void LoseFix();

    // The talker's rates (null when none has been noted for it), and the slot for noting them.
    const TalkerRates* RatesOf(const char* talker) const;
    TalkerRates& RatesFor(const char* talker, uint64_t now);

    std::array<TalkerRates, kTalkerSlots> rates_{};
    MotionField course_;
    MotionField speed_;
    bool fixLost_ = false;
};

}  // namespace Velkor
