// Writers of NMEA and AIS sentences for the traffic tests and benchmarks: AIS messages built field by field from
// their raw AIS values, armoured into six-bit payload characters, split into fragments and framed with checksums;
// GPS sentences framed with checksums; a large mixed stream of position and static reports.
//
// The writers know the message layouts from the AIS standard, not from the decoders, so the tests that compare the
// two check both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor::TestSupport {

// The bits of one AIS message, most significant bit of each field first.
class AisBitWriter {
public:
    // The low width bits of value (width 1..32).
    AisBitWriter& Put(uint32_t value, int width);
    AisBitWriter& PutSigned(int32_t value, int width);
    // chars six-bit characters: ASCII 64..95 ('@'..'_') as 0..31, 32..63 (' '..'?') as themselves; lower-case
    // letters as upper case, anything else as '@'. A shorter text is padded with '@'.
    AisBitWriter& PutText(std::string_view text, int chars);

    int Count() const { return static_cast<int>(bits_.size()); }
    // One element per bit, 0 or 1.
    const std::vector<uint8_t>& Bits() const { return bits_; }

private:
    std::vector<uint8_t> bits_;
};

// Payload characters and the number of fill bits that complete the last one.
struct ArmouredPayload {
    std::string text;
    int fill = 0;
};
ArmouredPayload Armour(const std::vector<uint8_t>& bits);

// The two upper-case hexadecimal digits of the exclusive-or of every character of body.
std::string ChecksumText(std::string_view body);

// '$' + body + '*' + checksum: a GPS sentence.
std::string NmeaSentence(std::string_view body);

// "08mmss.hh": the UTC time field of a recording's second, counted from 08:00:00, and hundredths into it.
std::string NmeaClock(int second, int hundredths = 0);

// The position fields of a GPS sentence, "ddmm.mmmm,N" (",S" when negative) and "dddmm.mmmm,E" (",W"), of an angle
// in minutes of arc (its whole degrees and the rest of its minutes)...
std::string LatitudeField(double minutes);
std::string LongitudeField(double minutes);
// ...or in degrees (its whole degrees and their fraction as minutes).
std::string LatitudeFieldOfDegrees(double degrees);
std::string LongitudeFieldOfDegrees(double degrees);

// The own GPS's RMC of the second at the place (the fields above), its speed over ground (knots) and course fields as
// given, empty for none; dated 12 December 2026.
std::string OwnRmc(int second, const std::string& latitude, const std::string& longitude, const std::string& speed,
                   const std::string& course);
// The own GPS's fix of the second: its RMC (OwnRmc) and its GGA (eight satellites), each ending with "\r\n".
std::string OwnFix(int second, const std::string& latitude, const std::string& longitude, const std::string& speed,
                   const std::string& course);
// The own GPS's GGA of the second at the place (eight satellites, a fix of quality 1).
std::string OwnGga(int second, const std::string& latitude, const std::string& longitude);

struct AisSentenceOptions {
    std::string talker = "AI";
    bool own = false;              // "VDO" instead of "VDM"
    std::string channel = "A";     // may be empty
    std::string sequenceId;        // empty, or one digit; a message of two fragments gets "1" when left empty
    size_t maxPayloadChars = 60;   // a longer payload is split into fragments of this many characters
    size_t firstPayloadChars = 0;  // when not 0 and shorter than the payload: the first fragment's characters, the
                                   // rest split as above
};

// The sentences of one message: one, or as many fragments as the payload needs. Fill bits are given only in the
// last fragment.
std::vector<std::string> AisSentences(const AisBitWriter& bits, const AisSentenceOptions& options = {});
// The single sentence of a message that fits one (the payload is not split whatever its length).
std::string AisSentence(const AisBitWriter& bits, const AisSentenceOptions& options = {});

// Raw AIS field values (as transmitted, not converted).
struct RawPositionReport {
    uint32_t type = 1;
    uint32_t repeat = 0;
    uint32_t mmsi = 0;
    uint32_t status = 15;
    int32_t rot = -128;
    uint32_t sog = 1023;
    uint32_t accuracy = 0;
    int32_t longitude = 181 * 600000;
    int32_t latitude = 91 * 600000;
    uint32_t cog = 3600;
    uint32_t heading = 511;
    uint32_t second = 60;
    uint32_t maneuver = 0;
    uint32_t raim = 0;
    uint32_t radio = 0;
};
AisBitWriter EncodePositionReport(const RawPositionReport& raw);

struct RawStaticVoyage {
    uint32_t repeat = 0;
    uint32_t mmsi = 0;
    uint32_t version = 0;
    uint32_t imo = 0;
    std::string callSign;
    std::string name;
    uint32_t shipType = 0;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    uint32_t epfd = 0;
    uint32_t month = 0, day = 0, hour = 24, minute = 60;
    uint32_t draught = 0;
    std::string destination;
    uint32_t dte = 1;
};
// 424 bits.
AisBitWriter EncodeStaticVoyage(const RawStaticVoyage& raw);

struct RawClassBPosition {
    uint32_t repeat = 0;
    uint32_t mmsi = 0;
    uint32_t reserved = 0;
    uint32_t sog = 1023;
    uint32_t accuracy = 0;
    int32_t longitude = 181 * 600000;
    int32_t latitude = 91 * 600000;
    uint32_t cog = 3600;
    uint32_t heading = 511;
    uint32_t second = 60;
    uint32_t tail = 0;  // the 29 bits after the second: flags and radio status
};
// 168 bits.
AisBitWriter EncodeClassBPosition(const RawClassBPosition& raw);

struct RawClassBExtended {
    RawClassBPosition position;
    uint32_t regional = 0;  // 4 bits after the second
    std::string name;
    uint32_t shipType = 0;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    uint32_t epfd = 0;
    uint32_t raim = 0;
    uint32_t dte = 1;
    uint32_t assigned = 0;
};
// 312 bits.
AisBitWriter EncodeClassBExtended(const RawClassBExtended& raw);

struct RawStaticPartA {
    uint32_t repeat = 0;
    uint32_t mmsi = 0;
    std::string name;
    bool padTo168 = false;  // the 8 spare bits many transponders send
};
AisBitWriter EncodeStaticPartA(const RawStaticPartA& raw);

struct RawStaticPartB {
    uint32_t repeat = 0;
    uint32_t mmsi = 0;
    uint32_t shipType = 0;
    std::string vendor;
    std::string callSign;
    uint32_t a = 0, b = 0, c = 0, d = 0;
};
// 168 bits.
AisBitWriter EncodeStaticPartB(const RawStaticPartB& raw);

struct RawAtoN {
    uint32_t repeat = 0;
    uint32_t mmsi = 0;
    uint32_t aidType = 0;
    std::string name;
    uint32_t accuracy = 0;
    int32_t longitude = 181 * 600000;
    int32_t latitude = 91 * 600000;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    uint32_t epfd = 0;
    uint32_t second = 60;
    uint32_t offPosition = 0;
    uint32_t regional = 0;
    uint32_t raim = 0;
    uint32_t virtualAid = 0;
    uint32_t assigned = 0;
    std::string nameExtension;  // six bits per character after the 272 fixed bits
};
AisBitWriter EncodeAtoN(const RawAtoN& raw);

// Degrees as the raw AIS angle (ten-thousandths of a minute), rounded to the nearest.
int32_t AisAngle(double degrees);

// A stream of count sentences (one more when the last message takes two fragments), each with CR LF, mixing what a busy AIS receiver and a GPS deliver: class A position
// reports (types 1 and 3), class B reports (18), static and voyage data in two fragments (5), class B extended
// reports (19), static data reports (24 A and B), aid reports (21), RMC and GGA fixes and GSV sentences that the
// decoders do not use. The same seed gives the same stream.
std::string BuildTrafficStream(size_t count, uint32_t seed);

}  // namespace Velkor::TestSupport
