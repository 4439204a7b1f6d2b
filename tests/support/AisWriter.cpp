/*
 * Builds test traffic in two layers: raw field values are appended bit by bit to an AisBitWriter,
 * then packed six bits to a character, cut into fragments and framed with a checksum. GPS
 * sentences skip the bit layer and are joined from ready text fields. The encoders do no range
 * checks, so a value too wide for its field loses its high bits and the fields after it stay in
 * place. Field order and widths in each encoder are the message layout itself. The stream
 * generator at the end feeds random values through these same encoders and framers.
 */
#include "tests/support/AisWriter.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace Velkor::TestSupport {

namespace {

uint32_t SixBitOf(char c)
{
    // Upper-casing must come first: 'a' (97) lies outside both ranges below and would otherwise
    // become 0, the code of '@'. As 'A' (65) it gives 1.
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    if (c >= 64 && c <= 95) {
        return static_cast<uint32_t>(c - 64);
    }
    if (c >= 32 && c <= 63) {
        return static_cast<uint32_t>(c);
    }
    return 0;
}

char ArmourOf(uint32_t value)
{
    // The step at 40 skips the characters 88 to 95: 39 becomes 'W' (87) and 40 becomes '`' (96),
    // up to 63 as 'w' (119).
    return static_cast<char>(value < 40 ? value + 48 : value + 56);
}

void PutDimensions(AisBitWriter& writer, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // Always 30 bits, which the bit totals of the calling encoders count on.
    writer.Put(a, 9).Put(b, 9).Put(c, 6).Put(d, 6);
}

}  // namespace

AisBitWriter& AisBitWriter::Put(uint32_t value, int width)
{
    // Counts down so the most significant bit goes first; bits of value above width are never
    // looked at.
    for (int shift = width - 1; shift >= 0; --shift) {
        bits_.push_back(static_cast<uint8_t>((value >> shift) & 1u));
    }
    return *this;
}

AisBitWriter& AisBitWriter::PutSigned(int32_t value, int width)
{
    // The cast keeps the two's complement pattern, so the low width bits are the signed field:
    // -128 in 8 bits goes out as 10000000.
    return Put(static_cast<uint32_t>(value), width);
}

AisBitWriter& AisBitWriter::PutText(std::string_view text, int chars)
{
    // Runs over chars, not over the text, so the field has a fixed width: a longer text is cut and
    // a shorter one filled with zeros.
    for (int i = 0; i < chars; ++i) {
        auto index = static_cast<size_t>(i);
        Put(index < text.size() ? SixBitOf(text[index]) : 0u, 6);
    }
    return *this;
}

ArmouredPayload Armour(const std::vector<uint8_t>& bits)
{
    ArmouredPayload out;
    // The outer % 6 turns 6 into 0 when the bits already divide evenly. 424 bits leave a remainder
    // of 4, so fill is 2 and the text has 71 characters; 168 bits give 28 characters and no fill.
    out.fill = static_cast<int>((6 - bits.size() % 6) % 6);
    for (size_t i = 0; i < bits.size(); i += 6) {
        uint32_t value = 0;
        for (size_t j = i; j < i + 6; ++j) {
            // Past the end, zeros are shifted in at the low side, so the real bits stay at the top
            // of the last character, where the fill count expects them.
            value = (value << 1) | (j < bits.size() ? bits[j] : 0u);
        }
        out.text.push_back(ArmourOf(value));
    }
    return out;
}

std::string ChecksumText(std::string_view body)
{
    unsigned sum = 0;
    for (char c : body) {
        // The cast to unsigned char stops sign extension of bytes above 127; the sum then stays
        // within 255, and two digits and the terminator fit text exactly.
        sum ^= static_cast<unsigned char>(c);
    }
    char text[3];
    std::snprintf(text, sizeof(text), "%02X", sum);
    return text;
}

std::string NmeaSentence(std::string_view body)
{
    // The checksum covers only what stands between '$' and '*'. No line ending is added here;
    // callers that build streams append it.
    std::string sentence = "$";
    sentence.append(body).append("*").append(ChecksumText(body));
    return sentence;
}

std::string OwnRmc(int second, const std::string& latitude, const std::string& longitude, const std::string& speed,
                   const std::string& course)
{
    // The latitude and longitude texts bring their own comma and hemisphere letter, so each fills
    // two fields of the sentence.
    return NmeaSentence("GPRMC," + NmeaClock(second) + ",A," + latitude + "," + longitude + "," + speed + "," + course +
                        ",121226,,,A");
}

std::string OwnFix(int second, const std::string& latitude, const std::string& longitude, const std::string& speed,
                   const std::string& course)
{
    return OwnRmc(second, latitude, longitude, speed, course) + "\r\n" + OwnGga(second, latitude, longitude) + "\r\n";
}

std::string OwnGga(int second, const std::string& latitude, const std::string& longitude)
{
    return NmeaSentence("GPGGA," + NmeaClock(second) + "," + latitude + "," + longitude + ",1,08,0.9,10.0,M,0.0,M,,");
}

std::string NmeaClock(int second, int hundredths)
{
    char text[40];
    // The hour is fixed and the minutes wrap: 125 gives "080205.00", while 3600 gives "080000.00"
    // again, so times are distinct only within one hour.
    std::snprintf(text, sizeof(text), "08%02d%02d.%02d", (second / 60) % 60, second % 60, hundredths);
    return text;
}

namespace {

// "<whole degrees in `degreeDigits` digits><minutes as mm.mmmm>,<letter>".
std::string AngleField(int wholeDegrees, double minutes, int degreeDigits, char letter)
{
    char text[40];
    // Width 7 counts the point and four decimals, which leaves two digits for the minutes: 5.5 is
    // written "05.5000".
    std::snprintf(text, sizeof(text), "%0*d%07.4f,%c", degreeDigits, wholeDegrees, minutes, letter);
    return text;
}

std::string AngleFieldOfMinutes(double minutes, int degreeDigits, char positive, char negative)
{
    // The size is split without its sign, and the letter is chosen from the original value.
    // -1830.5 gives 30 degrees and 30.5 minutes, "3030.5000,S" in the latitude field; zero takes
    // the positive letter.
    const double size = std::fabs(minutes);
    return AngleField(static_cast<int>(size / 60.0), std::fmod(size, 60.0), degreeDigits,
                      minutes < 0.0 ? negative : positive);
}

std::string AngleFieldOfDegrees(double degrees, int degreeDigits, char positive, char negative)
{
    const double size = std::fabs(degrees);
    const int whole = static_cast<int>(size);
    // The fraction of a degree times 60 is the minutes: 121.5 gives 121 and 30.0, so the longitude
    // field reads "12130.0000,E".
    return AngleField(whole, (size - whole) * 60.0, degreeDigits, degrees < 0.0 ? negative : positive);
}

}  // namespace

std::string LatitudeField(double minutes)
{
    return AngleFieldOfMinutes(minutes, 2, 'N', 'S');
}

std::string LongitudeField(double minutes)
{
    return AngleFieldOfMinutes(minutes, 3, 'E', 'W');
}

std::string LatitudeFieldOfDegrees(double degrees)
{
    return AngleFieldOfDegrees(degrees, 2, 'N', 'S');
}

std::string LongitudeFieldOfDegrees(double degrees)
{
    return AngleFieldOfDegrees(degrees, 3, 'E', 'W');
}

namespace {

std::string FrameAis(const AisSentenceOptions& options, size_t count, size_t number, const std::string& sequence,
                     std::string_view payload, int fill)
{
    std::string body = options.talker;
    // The talker and the sentence type form one field, so no comma goes between them:
    // "AIVDM,1,1,,A,...". An empty sequence or channel still keeps its commas.
    body.append(options.own ? "VDO," : "VDM,").append(std::to_string(count)).append(",");
    body.append(std::to_string(number)).append(",").append(sequence).append(",").append(options.channel);
    body.append(",").append(payload).append(",").append(std::to_string(fill));
    std::string sentence = "!";
    sentence.append(body).append("*").append(ChecksumText(body));
    return sentence;
}

}  // namespace

std::vector<std::string> AisSentences(const AisBitWriter& bits, const AisSentenceOptions& options)
{
    ArmouredPayload payload = Armour(bits.Bits());
    // The parts are views into payload.text, so payload must stay alive and unchanged until the
    // sentences are built.
    const std::string_view text(payload.text);
    // With a limit of 0 the step is the whole payload, so the text is not split. An empty payload
    // makes the step 0 too, but the loop below is then not entered.
    size_t step = options.maxPayloadChars == 0 ? payload.text.size() : options.maxPayloadChars;
    std::vector<std::string_view> parts;
    size_t at = 0;
    // The special first part is taken only when something remains after it; the loop then goes on
    // from at in steps of the normal size.
    if (options.firstPayloadChars != 0 && options.firstPayloadChars < text.size()) {
        parts.push_back(text.substr(0, options.firstPayloadChars));
        at = options.firstPayloadChars;
    }
    for (; at < text.size(); at += step) {
        parts.push_back(text.substr(at, step));
    }
    // An empty payload still gives one sentence, with an empty payload field.
    if (parts.empty()) {
        parts.push_back(text);
    }
    const size_t count = parts.size();
    const std::string sequence = count > 1 && options.sequenceId.empty() ? std::string(1, '1') : options.sequenceId;
    std::vector<std::string> sentences;
    for (size_t i = 0; i < count; ++i) {
        bool last = i + 1 == count;
        // The cuts fall between whole characters, so only the last fragment can carry fill bits. A
        // 71-character payload at the default limit goes out as 60 characters with fill 0 and 11
        // with fill 2.
        sentences.push_back(FrameAis(options, count, i + 1, count > 1 ? sequence : options.sequenceId, parts[i],
                                     last ? payload.fill : 0));
    }
    return sentences;
}

std::string AisSentence(const AisBitWriter& bits, const AisSentenceOptions& options)
{
    ArmouredPayload payload = Armour(bits.Bits());
    // Neither payload limit in options is read here; the talker, own flag, channel and sequence
    // still apply.
    return FrameAis(options, 1, 1, options.sequenceId, payload.text, payload.fill);
}

AisBitWriter EncodePositionReport(const RawPositionReport& raw)
{
    AisBitWriter writer;
    // The fields add up to 168 bits, or 28 characters without fill. The type is taken from raw
    // unchecked, though this layout is that of types 1 to 3.
    writer.Put(raw.type, 6).Put(raw.repeat, 2).Put(raw.mmsi, 30).Put(raw.status, 4).PutSigned(raw.rot, 8);
    writer.Put(raw.sog, 10).Put(raw.accuracy, 1).PutSigned(raw.longitude, 28).PutSigned(raw.latitude, 27);
    writer.Put(raw.cog, 12).Put(raw.heading, 9).Put(raw.second, 6).Put(raw.maneuver, 2).Put(0, 3);
    writer.Put(raw.raim, 1).Put(raw.radio, 19);
    return writer;
}

AisBitWriter EncodeStaticVoyage(const RawStaticVoyage& raw)
{
    AisBitWriter writer;
    // At 424 bits the payload is 71 characters, over the default limit of 60, so AisSentences
    // makes two fragments of it.
    writer.Put(5, 6).Put(raw.repeat, 2).Put(raw.mmsi, 30).Put(raw.version, 2).Put(raw.imo, 30);
    writer.PutText(raw.callSign, 7).PutText(raw.name, 20).Put(raw.shipType, 8);
    PutDimensions(writer, raw.a, raw.b, raw.c, raw.d);
    writer.Put(raw.epfd, 4).Put(raw.month, 4).Put(raw.day, 5).Put(raw.hour, 5).Put(raw.minute, 6);
    writer.Put(raw.draught, 8).PutText(raw.destination, 20).Put(raw.dte, 1).Put(0, 1);
    return writer;
}

namespace {

void PutClassBPosition(AisBitWriter& writer, uint32_t type, const RawClassBPosition& raw)
{
    // The 139 bits that types 18 and 19 have in common; each caller appends its own remainder.
    writer.Put(type, 6).Put(raw.repeat, 2).Put(raw.mmsi, 30).Put(raw.reserved, 8).Put(raw.sog, 10);
    writer.Put(raw.accuracy, 1).PutSigned(raw.longitude, 28).PutSigned(raw.latitude, 27).Put(raw.cog, 12);
    writer.Put(raw.heading, 9).Put(raw.second, 6);
}

}  // namespace

AisBitWriter EncodeClassBPosition(const RawClassBPosition& raw)
{
    AisBitWriter writer;
    PutClassBPosition(writer, 18, raw);
    // 139 + 29 = 168 bits.
    writer.Put(raw.tail, 29);
    return writer;
}

AisBitWriter EncodeClassBExtended(const RawClassBExtended& raw)
{
    AisBitWriter writer;
    PutClassBPosition(writer, 19, raw.position);
    // The remainder is 173 bits, making 312 in all: 52 characters, which fit one sentence at the
    // default limit.
    writer.Put(raw.regional, 4).PutText(raw.name, 20).Put(raw.shipType, 8);
    PutDimensions(writer, raw.a, raw.b, raw.c, raw.d);
    writer.Put(raw.epfd, 4).Put(raw.raim, 1).Put(raw.dte, 1).Put(raw.assigned, 1).Put(0, 4);
    return writer;
}

AisBitWriter EncodeStaticPartA(const RawStaticPartA& raw)
{
    AisBitWriter writer;
    // The 2-bit zero after the MMSI is the part number that marks part A. The message is 160 bits
    // here, so without the padding below it takes 27 characters and 2 fill bits; with it, 28 and
    // none.
    writer.Put(24, 6).Put(raw.repeat, 2).Put(raw.mmsi, 30).Put(0, 2).PutText(raw.name, 20);
    if (raw.padTo168) {
        writer.Put(0, 8);
    }
    return writer;
}

AisBitWriter EncodeStaticPartB(const RawStaticPartB& raw)
{
    AisBitWriter writer;
    // Part number 1 marks part B; the type and MMSI before it are laid out as in part A, which
    // lets a receiver pair the two.
    writer.Put(24, 6).Put(raw.repeat, 2).Put(raw.mmsi, 30).Put(1, 2).Put(raw.shipType, 8);
    writer.PutText(raw.vendor, 7).PutText(raw.callSign, 7);
    PutDimensions(writer, raw.a, raw.b, raw.c, raw.d);
    writer.Put(0, 6);
    return writer;
}

AisBitWriter EncodeAtoN(const RawAtoN& raw)
{
    AisBitWriter writer;
    writer.Put(21, 6).Put(raw.repeat, 2).Put(raw.mmsi, 30).Put(raw.aidType, 5).PutText(raw.name, 20);
    writer.Put(raw.accuracy, 1).PutSigned(raw.longitude, 28).PutSigned(raw.latitude, 27);
    PutDimensions(writer, raw.a, raw.b, raw.c, raw.d);
    writer.Put(raw.epfd, 4).Put(raw.second, 6).Put(raw.offPosition, 1).Put(raw.regional, 8).Put(raw.raim, 1);
    writer.Put(raw.virtualAid, 1).Put(raw.assigned, 1).Put(0, 1);
    // Each extension character adds 6 bits to the 272, so the fill varies with its length. A name
    // over 20 characters is cut and does not run on into the extension.
    writer.PutText(raw.nameExtension, static_cast<int>(raw.nameExtension.size()));
    return writer;
}

int32_t AisAngle(double degrees)
{
    // One degree is 60 minutes of 10000 units: 121.5 becomes 72900000. Rounding matters because a
    // product just below a whole number would lose a unit if cut.
    return static_cast<int32_t>(std::lround(degrees * 600000.0));
}

std::string BuildTrafficStream(size_t count, uint32_t seed)
{
    // All random values come from this one engine, so adding, removing or moving a draw changes
    // everything after it. The standard fixes the engine's output but not the distributions', so
    // the text for a seed may differ between standard libraries.
    std::mt19937 random(seed);
    auto uniform = [&random](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    auto position = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    // Both tables are indexed with uniform(0, 4), whose bounds are inclusive; a change in their
    // length needs a change in those calls.
    static const char* const kNames[] = {"EVER DIADEM", "PACIFIC STAR", "HAI YANG 7", "NORDIC FALCON", "MARE NOSTRUM"};
    static const char* const kPorts[] = {"SHANGHAI", "NINGBO", "QINGDAO", "BUSAN", "SINGAPORE"};

    std::string stream;
    size_t written = 0;
    auto add = [&stream, &written](const std::string& sentence) {
        stream += sentence;
        stream += "\r\n";
        ++written;
    };
    AisSentenceOptions options;
    // Counts sentences, not messages, so a two-fragment message begun at count - 1 ends one over.
    while (written < count) {
        // Only 5000 ship numbers exist, so in a long stream the same ship comes back with
        // different kinds of report.
        uint32_t mmsi = 412000000 + uint32_t(uniform(0, 4999));
        // The thresholds below are running percentages: 45 class A, 15 class B, 12 voyage, 4
        // extended, 8 static parts, 2 aids, 7 RMC, 4 GGA and 3 GSV.
        uint32_t pick = uniform(0, 99);
        if (pick < 45) {
            RawPositionReport report;
            report.type = pick < 40 ? 1 : 3;
            report.mmsi = mmsi;
            report.status = uniform(0, 8);
            report.rot = static_cast<int32_t>(uniform(0, 40)) - 20;
            report.sog = uniform(0, 250);
            report.accuracy = uniform(0, 1);
            report.longitude = AisAngle(position(121.0, 123.0));
            report.latitude = AisAngle(position(30.0, 32.0));
            report.cog = uniform(0, 3599);
            report.heading = uniform(0, 359);
            report.second = uniform(0, 59);
            // 0x7FFFF is the largest value the 19-bit radio field holds.
            report.radio = uniform(0, 0x7FFFF);
            add(AisSentence(EncodePositionReport(report), options));
        } else if (pick < 60) {
            RawClassBPosition report;
            report.mmsi = mmsi;
            report.sog = uniform(0, 150);
            report.longitude = AisAngle(position(121.0, 123.0));
            report.latitude = AisAngle(position(30.0, 32.0));
            report.cog = uniform(0, 3599);
            report.second = uniform(0, 59);
            add(AisSentence(EncodeClassBPosition(report), options));
        } else if (pick < 72) {
            RawStaticVoyage report;
            report.mmsi = mmsi;
            report.imo = 9000000 + uniform(0, 999999);
            report.callSign = "BQ" + std::to_string(uniform(1000, 9999));
            report.name = kNames[uniform(0, 4)];
            report.shipType = uniform(60, 89);
            report.a = uniform(20, 200);
            report.b = uniform(10, 100);
            report.c = uniform(5, 20);
            report.d = uniform(5, 20);
            report.epfd = 1;
            report.month = uniform(1, 12);
            report.day = uniform(1, 28);
            report.hour = uniform(0, 23);
            report.minute = uniform(0, 59);
            report.draught = uniform(30, 150);
            report.destination = kPorts[uniform(0, 4)];
            report.dte = 0;
            // A copy, so the random sequence digit does not stay in the options used for the
            // single-sentence messages.
            AisSentenceOptions split = options;
            split.sequenceId = std::to_string(uniform(0, 9));
            for (const std::string& sentence : AisSentences(EncodeStaticVoyage(report), split)) {
                add(sentence);
            }
        } else if (pick < 76) {
            RawClassBExtended report;
            report.position.mmsi = mmsi;
            report.position.sog = uniform(0, 150);
            report.position.longitude = AisAngle(position(121.0, 123.0));
            report.position.latitude = AisAngle(position(30.0, 32.0));
            report.name = kNames[uniform(0, 4)];
            report.shipType = 37;
            report.a = 8;
            report.b = 4;
            report.c = 2;
            report.d = 2;
            add(AisSentence(EncodeClassBExtended(report), options));
        } else if (pick < 84) {
            // Picks 76 to 83 split evenly: even ones send part A padded to 168 bits, odd ones part
            // B. The braces fill the structs by position, so reordering their members would change
            // the message.
            if (pick % 2 == 0) {
                add(AisSentence(EncodeStaticPartA({0, mmsi, kNames[uniform(0, 4)], true}), options));
            } else {
                add(AisSentence(EncodeStaticPartB({0, mmsi, 37, "VEN0001", "BQ1234", 8, 4, 2, 2}), options));
            }
        } else if (pick < 86) {
            RawAtoN aid;
            aid.mmsi = 992000000 + uniform(0, 999);
            aid.aidType = uniform(1, 31);
            aid.name = "BUOY " + std::to_string(uniform(1, 99));
            aid.longitude = AisAngle(position(121.0, 123.0));
            aid.latitude = AisAngle(position(30.0, 32.0));
            aid.epfd = 1;
            add(AisSentence(EncodeAtoN(aid), options));
        } else if (pick < 93) {
            char body[96];
            // The order in which a call's arguments are evaluated is left to the compiler, so
            // which draw lands in which field may vary, though each stays in its range. The body
            // is 58 characters, well within the buffer.
            std::snprintf(body, sizeof(body),
                          "GPRMC,%02u%02u%02u,A,31%02u.%03u,N,121%02u.%03u,E,"
                          "%03u.%u,%03u.%u,230394,,",
                          uniform(0, 23), uniform(0, 59), uniform(0, 59), uniform(0, 59), uniform(0, 999),
                          uniform(0, 59), uniform(0, 999), uniform(0, 30), uniform(0, 9), uniform(0, 359),
                          uniform(0, 9));
            add(NmeaSentence(body));
        } else if (pick < 97) {
            char body[96];
            std::snprintf(body, sizeof(body),
                          "GPGGA,%02u%02u%02u,31%02u.%03u,N,121%02u.%03u,E,"
                          "1,%02u,0.%u,12.0,M,8.0,M,,",
                          uniform(0, 23), uniform(0, 59), uniform(0, 59), uniform(0, 59), uniform(0, 999),
                          uniform(0, 59), uniform(0, 999), uniform(4, 12), uniform(5, 9));
            add(NmeaSentence(body));
        } else {
            add(NmeaSentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00"));
        }
    }
    return stream;
}

}  // namespace Velkor::TestSupport
