// Published AIS and GPS sentences from real receivers, decoded field by field into the record units.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "tests/support/AisWriter.h"
#include "tests/traffic/AisFragmentKey.h"
#include "traffic/AisDecoder.h"
#include "traffic/NmeaParser.h"
#include "traffic/ShipRecord.h"

namespace Velkor {
namespace {

// A sentence and the values expected from it in record units: speed in mm/s, position in
// millionths of a degree, course and heading in hundredths of a degree, rate of turn in hundredths
// of a degree per second. For example, 12.3 knots is 6327.67 mm/s and is stored as 6328.
struct PositionCase {
    const char* sentence;
    int type;
    uint32_t mmsi;
    uint8_t status;
    int16_t rot;
    uint16_t sog;
    uint8_t accuracy;
    int32_t longitude;
    int32_t latitude;
    uint16_t cog;
    uint16_t heading;
    uint8_t second;
};

TEST(AisVectors, ClassAPositionReports)
{
    // The turn limit of 5 degrees per 30 s is 0.1667 degrees per second, hence -17 and, for a raw
    // +127 in the last case, 17. An unavailable turn becomes 0, whereas an unavailable heading is
    // scaled like a real one: 511 becomes 51100.
    const PositionCase cases[] = {
        {"!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C", 1, 366053209, 3, 0, 0, 0, -122341618, 37802118, 21930, 100,
         59},
        // Rate of turn -127: turning left faster than 5 degrees per 30 s, kept as that least rate.
        {"!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4A", 1, 371798000, 0, -17, 6328, 1, -123395383, 48381633, 22400,
         21500, 33},
        // Rate of turn -128 (not available) and heading 511 (not available).
        {"!AIVDM,1,1,,A,16SteH0P00Jt63hHaa6SagvJ087r,0*42", 1, 440348000, 0, 0, 0, 0, -70758200, 43080150, 9340, 51100,
         13},
        {"!AIVDM,1,1,,B,25Cjtd0Oj;Jp7ilG7=UkKBoB0<06,0*60", 2, 356302000, 0, 17, 7151, 0, -71626143, 40392358, 8770,
         9100, 41},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.sentence);
        AisDecoder decoder;
        // The result code tells which member of the decoder was filled, so it has to be asserted
        // before that member is read.
        ASSERT_EQ(DecodeAisSentence(decoder, c.sentence), AisResult::PositionReport);
        const AisPositionReport& m = decoder.position;
        EXPECT_EQ(m.vdm, 1);
        EXPECT_EQ(m.mmsi, c.mmsi);
        EXPECT_EQ(m.navigationStatus, c.status);
        EXPECT_EQ(m.rot, c.rot);
        EXPECT_EQ(m.sog, c.sog);
        EXPECT_EQ(m.accuracy, c.accuracy);
        EXPECT_EQ(m.longitude, c.longitude);
        EXPECT_EQ(m.latitude, c.latitude);
        EXPECT_EQ(m.cog, c.cog);
        EXPECT_EQ(m.heading, c.heading);
        EXPECT_EQ(m.second, c.second);
    }
}

// Both sentences carry the same ship and position. They differ in speed, course and the sentence
// type: VDM reports another vessel and sets vdm to 1, VDO comes from the own transponder and sets
// it to 0.
TEST(AisVectors, ClassBPositionFromAnotherVesselAndFromTheOwnTransponder)
{
    struct Case {
        const char* sentence;
        uint8_t vdm;
        uint16_t sog;
        uint16_t cog;
    };
    const Case cases[] = {
        {"!AIVDM,1,1,,A,B5NJ;PP005l4ot5Isbl03wsUkP06,0*76", 1, 0, 0},
        // 67.8 knots, 10.1 degrees.
        {"!AIVDO,1,1,,A,B5NJ;PP2aUl4ot5Isbl6GwsUkP06,0*35", 0, 34879, 1010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        AisDecoder decoder;
        ASSERT_EQ(DecodeAisSentence(decoder, c.sentence), AisResult::ClassBPosition);
        const AisClassBPosition& m = decoder.classBPosition;
        EXPECT_EQ(m.vdm, c.vdm);
        EXPECT_EQ(m.mmsi, 367430530u);
        EXPECT_EQ(m.sog, c.sog);
        EXPECT_EQ(m.accuracy, 0);
        EXPECT_EQ(m.longitude, -122267320);
        EXPECT_EQ(m.latitude, 37785035);
        EXPECT_EQ(m.cog, c.cog);
        EXPECT_EQ(m.heading, 51100);
        EXPECT_EQ(m.second, 55);
    }
}

// A type 5 message needs two sentences: 360 bits in the first and 64 in the second make the 424
// that the joined decode demands. The decoder publishes the first part at once and replaces it
// when the second arrives.
TEST(AisVectors, StaticVoyageInTwoParts)
{
    AisDecoder decoder;
    ASSERT_EQ(
        DecodeAisSentence(decoder, "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C"),
        AisResult::StaticVoyagePartial);
    // The first fragment already holds 58 bits of the destination, which starts at bit 302, but a
    // partial text is not shown. DTE stays at 1, "not ready", until its own bit has arrived.
    EXPECT_STREQ(decoder.staticVoyage.destination, "");
    EXPECT_EQ(decoder.staticVoyage.dte, 1);
    EXPECT_EQ(decoder.staticVoyage.draught, 12200);

    ASSERT_EQ(DecodeAisSentence(decoder, "!AIVDM,2,2,1,A,88888888880,2*25"), AisResult::StaticVoyage);
    const AisStaticVoyage& m = decoder.staticVoyage;
    EXPECT_EQ(m.vdm, 1);
    EXPECT_EQ(m.mmsi, 351759000u);
    EXPECT_EQ(m.imo, 9134270);
    EXPECT_STREQ(m.callSign, "3FOF8");
    EXPECT_STREQ(m.name, "EVER DIADEM");
    EXPECT_EQ(m.shipType, 70);
    // Bow and stern distances of 225 m and 70 m add up to 295 m. The stern offset below is the 70
    // m alone.
    EXPECT_EQ(m.length, 2950);
    EXPECT_EQ(m.beam, 320);
    EXPECT_EQ(m.portOffset, 10);
    EXPECT_EQ(m.sternOffset, 700);
    EXPECT_EQ(m.epfd, 1);
    EXPECT_EQ(m.eta[0], 5);
    EXPECT_EQ(m.eta[1], 15);
    EXPECT_EQ(m.eta[2], 14);
    EXPECT_EQ(m.eta[3], 0);
    EXPECT_EQ(m.draught, 12200);
    // Only cut at the first '@': this sender pads with spaces, which stay.
    EXPECT_STREQ(m.destination, "NEW YORK            ");
    EXPECT_EQ(m.dte, 0);
    // Joining the parts also frees the stored first fragment.
    EXPECT_EQ(decoder.pending.Waiting(), 0u);
}

TEST(AisVectors, ClassBExtendedInOneSentence)
{
    // Real class B extended reports come as one 52-character sentence of 312 bits.
    AisDecoder decoder;
    ASSERT_EQ(DecodeAisSentence(decoder, "!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B"),
              AisResult::ClassBExtended);
    const AisClassBExtended& m = decoder.classBExtended;
    EXPECT_EQ(m.vdm, 1);
    EXPECT_EQ(m.mmsi, 367059850u);
    EXPECT_EQ(m.sog, 4476);
    EXPECT_EQ(m.accuracy, 0);
    // Raw positions count 1/600000 degree and are rounded to the nearest millionth: -53286235 is
    // -88.81039167 degrees, which gives -88810392.
    EXPECT_EQ(m.longitude, -88810392);
    EXPECT_EQ(m.latitude, 29543695);
    EXPECT_EQ(m.cog, 33590);
    EXPECT_EQ(m.heading, 51100);
    EXPECT_EQ(m.second, 46);
    // Sent as "CAPT.J.RIMES"; the cleaning drops the full stops.
    EXPECT_STREQ(m.name, "CAPTJRIMES");
    EXPECT_EQ(m.shipType, 70);
    EXPECT_EQ(m.length, 260);
    EXPECT_EQ(m.beam, 80);
    EXPECT_EQ(m.portOffset, 40);
    EXPECT_EQ(m.sternOffset, 210);
    EXPECT_EQ(m.epfd, 1);
    EXPECT_EQ(m.dte, 0);
}

TEST(AisVectors, StaticPartB)
{
    AisDecoder decoder;
    ASSERT_EQ(DecodeAisSentence(decoder, "!AIVDM,1,1,,A,H52KMeDU653hhhi0000000000000,0*1A"), AisResult::StaticPartB);
    const AisStaticPartB& m = decoder.staticPartB;
    EXPECT_EQ(m.vdm, 1);
    EXPECT_EQ(m.mmsi, 338091445u);
    EXPECT_EQ(m.shipType, 37);
    // This sender left the call sign blank and the dimensions at zero. Both are stored as they
    // came, and the report is still accepted.
    EXPECT_STREQ(m.callSign, "");
    EXPECT_EQ(m.length, 0);
    EXPECT_EQ(m.beam, 0);
    EXPECT_EQ(m.portOffset, 0);
    EXPECT_EQ(m.sternOffset, 0);
}

// Unlike a static voyage report, an aid's first fragment may be too short to publish. The
// off-position flag is bit 259, so 258 bits stop just before it, and the caller gets None with
// FragmentPending instead of a partial result.
TEST(AisVectors, AidToNavigationInTwoParts)
{
    AisDecoder decoder;
    // 258 bits: too short to show on its own, kept for the second fragment.
    EXPECT_EQ(DecodeAisSentence(decoder, "!AIVDM,2,1,7,B,E4eHJhPR37q0000000000000000KUOSc=rq4h00000a,0*4A"),
              AisResult::None);
    EXPECT_EQ(decoder.lastError, AisDecodeError::FragmentPending);
    // A waiting fragment is found by its sentence address, sequence number and channel together.
    ASSERT_NE(decoder.pending.Find(TestSupport::FragmentKey("AIVDM", 7, 'B')), nullptr);
    EXPECT_EQ(decoder.pending.Find(TestSupport::FragmentKey("AIVDM", 7, 'B'))->firstBits, 258);
    // Three characters less four fill bits add 14 bits, for 272 in all.
    ASSERT_EQ(DecodeAisSentence(decoder, "!AIVDM,2,2,7,B,@20,4*54"), AisResult::AtoN);
    const AisAtoNReport& m = decoder.aton;
    EXPECT_EQ(m.mmsi, 316021442u);
    EXPECT_EQ(m.aidType, 1);
    EXPECT_STREQ(m.name, "DFO2");
    EXPECT_EQ(m.accuracy, 1);
    EXPECT_EQ(m.longitude, -123429155);
    EXPECT_EQ(m.latitude, 48654570);
    EXPECT_EQ(m.length, 0);
    EXPECT_EQ(m.beam, 0);
    EXPECT_EQ(m.epfd, 1);
    EXPECT_EQ(m.second, 18);
    EXPECT_EQ(m.offPosition, 1);
    EXPECT_EQ(m.virtualAid, 0);
    EXPECT_EQ(m.assignedMode, 0);
    EXPECT_STREQ(m.nameExtension, "");
    EXPECT_EQ(decoder.pending.Waiting(), 0u);
}

TEST(AisVectors, AidToNavigationFirstPartFromAnotherTalker)
{
    // Talker "AR": any two characters are accepted. 258 bits wait for the second part.
    AisDecoder decoder;
    // The address is part of the key as received, so the fragment is stored under "ARVDM" and not
    // under "AIVDM".
    EXPECT_EQ(DecodeAisSentence(decoder, "!ARVDM,2,1,3,B,E>m1c1>9TV`9WW@97QUP0000000F@lEpmdceP00003b,0*5C"),
              AisResult::None);
    EXPECT_EQ(decoder.lastError, AisDecodeError::FragmentPending);
    ASSERT_NE(decoder.pending.Find(TestSupport::FragmentKey("ARVDM", 3, 'B')), nullptr);
    EXPECT_EQ(decoder.pending.Find(TestSupport::FragmentKey("ARVDM", 3, 'B'))->firstBits, 258);
}

TEST(AisVectors, ShortAidToNavigationInOneSentence)
{
    // 268 bits: the sender left off the last flags. Everything up to the off-position flag is there.
    AisDecoder decoder;
    ASSERT_EQ(DecodeAisSentence(decoder, "!AIVDM,1,1,,B,E>lt;KLab21@1bb@I@@@@@@@@@@D8k2tnmvs000003v0@,2*52"),
              AisResult::AtoN);
    const AisAtoNReport& m = decoder.aton;
    EXPECT_EQ(m.mmsi, 995036013u);
    EXPECT_EQ(m.aidType, 25);
    EXPECT_STREQ(m.name, "STDB CUT 2");
    EXPECT_EQ(m.accuracy, 1);
    EXPECT_EQ(m.longitude, 115691833);
    EXPECT_EQ(m.latitude, -32004333);
    EXPECT_EQ(m.epfd, 7);
    // Seconds of 60 and above are status codes, 60 meaning that no time stamp is available. The
    // value is passed through unchanged.
    EXPECT_EQ(m.second, 60);
    EXPECT_EQ(m.offPosition, 0);
    // The virtual-aid and assigned-mode flags are bits 269 and 270, past the end of this message,
    // and read as 0.
    EXPECT_EQ(m.virtualAid, 0);
    EXPECT_EQ(m.assignedMode, 0);
}

// One parser takes an RMC and then a GGA sentence into the same fix, which then goes to the own
// ship's record. The sentences supply different fields, so the fix gathers what each of them
// brings.
TEST(AisVectors, GpsFixes)
{
    FakeClock clock;
    // Declared after the clock, and therefore destroyed before it.
    ScopedClock installed(clock);
    // This is 23 March 1994, 12:35:19 UTC, the date and time written in the RMC sentence.
    clock.SetCalendarSeconds(764426119);
    NmeaParser parser;
    ASSERT_EQ(parser.Parse("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"), NmeaSentence::Rmc);
    EXPECT_EQ(parser.fix.status, 'A');
    // NMEA writes degrees and minutes together: 4807.038 is 48 degrees and 7.038 minutes, or
    // 48.1173 degrees.
    EXPECT_EQ(parser.fix.latitude, 48117300);
    EXPECT_EQ(parser.fix.longitude, 11516667);
    // 22.4 knots is 11523.6 mm/s.
    EXPECT_EQ(parser.fix.sog, 11524);
    EXPECT_EQ(parser.fix.cog, 8440);
    EXPECT_EQ(parser.fix.fixTime, 764426119);
    EXPECT_STREQ(parser.fix.talker, "GP");

    clock.AdvanceMilliseconds(1000);
    ASSERT_EQ(parser.Parse("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"), NmeaSentence::Gga);
    EXPECT_EQ(parser.fix.status, 'A');
    EXPECT_EQ(parser.fix.latitude, 48117300);
    EXPECT_EQ(parser.fix.longitude, 11516667);
    EXPECT_EQ(parser.fix.satellites, 8);
    EXPECT_EQ(parser.fix.fixQuality, 1);
    // HDOP is kept in tenths, so 0.9 is 9.
    EXPECT_EQ(parser.fix.hdop, 9);
    // The GGA sentence repeats 12:35:19, yet the fix is one second later: its time comes from the
    // clock, not from the sentence.
    EXPECT_EQ(parser.fix.fixTime, 764426120);

    // HDOP 0.9 is an accurate fix for the own ship.
    ShipRecord own;
    own.ApplyGpsFix(parser.fix, DefaultProjection());
    EXPECT_EQ(own.accuracy, 1);
    EXPECT_EQ(own.latitude, 48117300);
    EXPECT_EQ(own.longitude, 11516667);
    // GGA carries neither speed nor course, so these two still come from the RMC sentence parsed
    // before it.
    EXPECT_EQ(own.sog, 11524);
    EXPECT_EQ(own.cog, 8440);
    EXPECT_EQ(own.source, kSourceGpsSentence);
}

// Follows a report from the sentence into a ship record: the units stay as decoded, and the record
// adds the time, the source and the projected position.
TEST(AisVectors, PositionReportsMoveTheRecord)
{
    FakeClock clock;
    ScopedClock installed(clock);
    AisDecoder decoder;
    ASSERT_EQ(DecodeAisSentence(decoder, "!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4A"), AisResult::PositionReport);
    ShipRecord target(decoder.position.mmsi);
    target.ApplyPositionReport(false, decoder.position, DefaultProjection());
    // The record is stamped with the clock's time; the report itself tells only the second within
    // the minute, here 33.
    EXPECT_EQ(target.time, clock.CalendarSeconds());
    EXPECT_EQ(target.latitude, 48381633);
    EXPECT_EQ(target.longitude, -123395383);
    EXPECT_EQ(target.rot, -17);
    EXPECT_EQ(target.sog, 6328);
    EXPECT_EQ(target.cog, 22400);
    EXPECT_EQ(target.heading, 21500);
    EXPECT_EQ(target.accuracy, 1);
    EXPECT_EQ(target.source, kSourceAisSentence);
    double x = 0.0;
    double y = 0.0;
    // The projection takes longitude before latitude, both in degrees, while the record holds
    // millionths.
    DefaultProjection().Forward(-123.395383, 48.381633, x, y);
    EXPECT_DOUBLE_EQ(target.x, x);
    EXPECT_DOUBLE_EQ(target.y, y);
}

// One decoder sees all the sentences in turn, so each step depends on what the earlier ones left
// waiting. A second part is never stored: it completes a waiting first part with the same key or
// is dropped.
TEST(AisVectors, OutOfOrderAndStrayFragmentsAreDropped)
{
    AisDecoder decoder;
    // The second part first: nothing to join it to.
    EXPECT_EQ(DecodeAisSentence(decoder, "!AIVDM,2,2,1,A,88888888880,2*25"), AisResult::None);
    EXPECT_EQ(decoder.lastError, AisDecodeError::FragmentMismatch);
    // The first part then shows what it holds, and waits.
    EXPECT_EQ(
        DecodeAisSentence(decoder, "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C"),
        AisResult::StaticVoyagePartial);
    // A second part of another message does not complete it, and is dropped.
    EXPECT_EQ(DecodeAisSentence(decoder, "!AIVDM,2,2,7,B,@20,4*54"), AisResult::None);
    EXPECT_EQ(decoder.lastError, AisDecodeError::FragmentMismatch);
    // The stray part, with sequence 7 on channel B, did not push out the first part waiting under
    // sequence 1 on channel A.
    EXPECT_EQ(decoder.pending.Waiting(), 1u);
    // Its own second part completes it.
    EXPECT_EQ(DecodeAisSentence(decoder, "!AIVDM,2,2,1,A,88888888880,2*25"), AisResult::StaticVoyage);
    EXPECT_EQ(decoder.pending.Waiting(), 0u);
}

// The decoder passes an unavailable position on as 91 and 181 degrees, and it is the record that
// refuses it. The refusal covers the whole report, not just the coordinates.
TEST(AisVectors, ClassBPositionNotAvailableLeavesTheRecord)
{
    // Latitude 91 and longitude 181: "not available".
    TestSupport::RawClassBPosition raw;
    raw.mmsi = 367430530;
    raw.sog = 12;
    AisDecoder decoder;
    ASSERT_EQ(DecodeAisSentence(decoder, TestSupport::AisSentence(TestSupport::EncodeClassBPosition(raw))),
              AisResult::ClassBPosition);
    EXPECT_EQ(decoder.classBPosition.latitude, 91000000);
    EXPECT_EQ(decoder.classBPosition.longitude, 181000000);

    FakeClock clock;
    ScopedClock installed(clock);
    ShipRecord record(367430530);
    // A copy of the decoded report with a real position fills the record first, so there is
    // something to keep.
    AisClassBPosition first = decoder.classBPosition;
    first.latitude = 37785035;
    first.longitude = -122267320;
    record.ApplyShortPosition(false, first, DefaultProjection());
    ShipRecord before(record);
    // The clock has to move, or an unwanted update would leave the same time and go unnoticed.
    clock.AdvanceMilliseconds(5000);
    record.ApplyShortPosition(false, decoder.classBPosition, DefaultProjection());
    EXPECT_EQ(record.time, before.time);
    EXPECT_EQ(record.latitude, before.latitude);
    EXPECT_EQ(record.longitude, before.longitude);
    EXPECT_EQ(record.sog, before.sog);
}

TEST(AisVectors, StaticVoyageTooLongForOneSentenceIsRefused)
{
    // The whole 424-bit message in one sentence needs 71 payload characters; a sentence holds at most 62.
    TestSupport::RawStaticVoyage raw;
    raw.mmsi = 251000000;
    raw.name = "TOO LONG";
    TestSupport::AisBitWriter bits = TestSupport::EncodeStaticVoyage(raw);
    // 424 / 6 = 70.67, rounded up. This makes sure the sentence is over the limit before the
    // decoder is blamed for refusing it.
    ASSERT_EQ(TestSupport::Armour(bits.Bits()).text.size(), 71u);
    std::string sentence = TestSupport::AisSentence(bits);
    AisDecoder decoder;
    EXPECT_EQ(DecodeAisSentence(decoder, sentence), AisResult::None);
    EXPECT_EQ(decoder.lastError, AisDecodeError::Length);
    // The refusal comes before any field is decoded.
    EXPECT_STREQ(decoder.staticVoyage.name, "");
}

}  // namespace
}  // namespace Velkor
