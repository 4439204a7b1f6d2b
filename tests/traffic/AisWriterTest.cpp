// The test writers against published sentences and the byte layout of the server's packed aid records, so that
// the fixtures the decoder tests build can be trusted.
#include "tests/support/AisWriter.h"

#include <gtest/gtest.h>

#include "tests/support/PackedAidWriter.h"

namespace Velkor::TestSupport {
namespace {

using Strings = std::vector<std::string>;

// AIS armour turns 0 to 39 into '0' to 'W', skips eight characters, and turns 40 to 63 into '`' to
// 'w'. The loop writes all 64 values, so the expected text is the whole alphabet in order.
TEST(AisWriter, ArmourMapsEverySixBitValue)
{
    AisBitWriter writer;
    for (uint32_t value = 0; value < 64; ++value) {
        writer.Put(value, 6);
    }
    ArmouredPayload payload = Armour(writer.Bits());
    EXPECT_EQ(payload.text, "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVW`abcdefghijklmnopqrstuvw");
    EXPECT_EQ(payload.fill, 0);

    AisBitWriter partial;
    // Eight bits need two characters. The last two ones are followed by four zero fill bits,
    // giving 110000 = 48, which is 'h'.
    partial.Put(0x3F, 6).Put(3, 2);
    payload = Armour(partial.Bits());
    EXPECT_EQ(payload.text, "wh");
    EXPECT_EQ(payload.fill, 4);
}

// Fields are given as raw transmitted integers, without unit conversion: positions in 1/600000
// degree, course in tenths. An exact match of the whole sentence checks field order, widths,
// armour and checksum together.
TEST(AisWriter, PositionReportMatchesPublishedSentence)
{
    RawPositionReport raw;
    raw.mmsi = 366053209;
    raw.status = 3;
    raw.rot = 0;
    raw.sog = 0;
    raw.accuracy = 0;
    raw.longitude = -73404971;
    raw.latitude = 22681271;
    raw.cog = 2193;
    raw.heading = 1;
    raw.second = 59;
    // The radio state fills the last 19 bits. 2281 = 35 * 64 + 41, which are the closing
    // characters 'S' and 'a'.
    raw.radio = 2281;
    AisSentenceOptions options;
    options.channel = "B";
    EXPECT_EQ(AisSentence(EncodePositionReport(raw), options), "!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C");
}

// With the default options a payload is split after 60 characters. The 424 bits leave 360 in the
// first sentence and 64 in the second, where 11 characters hold 66 bits and so report 2 fill bits.
TEST(AisWriter, StaticVoyageSplitsIntoPublishedFragments)
{
    RawStaticVoyage raw;
    raw.mmsi = 351759000;
    raw.imo = 9134270;
    // This transponder pads its texts with spaces rather than '@'.
    raw.callSign = "3FOF8  ";
    raw.name = "EVER DIADEM         ";
    raw.shipType = 70;
    raw.a = 225;
    raw.b = 70;
    raw.c = 1;
    raw.d = 31;
    raw.epfd = 1;
    raw.month = 5;
    raw.day = 15;
    raw.hour = 14;
    raw.minute = 0;
    raw.draught = 122;
    raw.destination = "NEW YORK            ";
    raw.dte = 0;
    AisBitWriter bits = EncodeStaticVoyage(raw);
    EXPECT_EQ(bits.Count(), 424);
    EXPECT_EQ(AisSentences(bits),
              (Strings{"!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C",
                       "!AIVDM,2,2,1,A,88888888880,2*25"}));
}

TEST(AisWriter, ClassBPositionMatchesPublishedSentences)
{
    RawClassBPosition raw;
    raw.mmsi = 367430530;
    raw.sog = 0;
    raw.longitude = -73360392;
    raw.latitude = 22671021;
    raw.cog = 0;
    raw.heading = 511;
    raw.second = 55;
    // Everything after the time stamp is written as one number, since the match needs those bits
    // but the test has no use for them one by one.
    raw.tail = 97386502;
    EXPECT_EQ(AisSentence(EncodeClassBPosition(raw)), "!AIVDM,1,1,,A,B5NJ;PP005l4ot5Isbl03wsUkP06,0*76");

    raw.sog = 678;
    raw.cog = 101;
    AisSentenceOptions own;
    // Selects the VDO address of the own transponder in place of VDM.
    own.own = true;
    EXPECT_EQ(AisSentence(EncodeClassBPosition(raw), own), "!AIVDO,1,1,,A,B5NJ;PP2aUl4ot5Isbl6GwsUkP06,0*35");
}

TEST(AisWriter, ClassBExtendedMatchesPublishedSentence)
{
    RawClassBExtended raw;
    // The writer takes over the class B position fields as a nested struct and appends the static
    // fields.
    raw.position.mmsi = 367059850;
    raw.position.reserved = 248;
    raw.position.sog = 87;
    raw.position.accuracy = 0;
    raw.position.longitude = -53286235;
    raw.position.latitude = 17726217;
    raw.position.cog = 3359;
    raw.position.heading = 511;
    raw.position.second = 46;
    raw.regional = 4;
    // The full stops go out as given; cleaning belongs to the decoder, not to the writer.
    raw.name = "CAPT.J.RIMES";
    raw.shipType = 70;
    raw.a = 5;
    raw.b = 21;
    raw.c = 4;
    raw.d = 4;
    raw.epfd = 1;
    raw.dte = 0;
    AisSentenceOptions options;
    options.channel = "B";
    EXPECT_EQ(AisSentence(EncodeClassBExtended(raw), options),
              "!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B");
}

TEST(AisWriter, StaticPartBMatchesPublishedSentence)
{
    // The initialiser is positional and relies on the order of the struct's members: 338091445 is
    // the MMSI, 37 the ship type, and the empty text the call sign, as the decoder test for this
    // sentence shows.
    AisBitWriter bits = EncodeStaticPartB({0, 338091445, 37, "FEC0001", "", 0, 0, 0, 0});
    EXPECT_EQ(AisSentence(bits), "!AIVDM,1,1,,A,H52KMeDU653hhhi0000000000000,0*1A");
}

TEST(AisWriter, AtoNSplitsIntoPublishedFragments)
{
    RawAtoN raw;
    raw.mmsi = 316021442;
    raw.aidType = 1;
    raw.name = "DFO2";
    raw.accuracy = 1;
    raw.longitude = -74057493;
    raw.latitude = 29192742;
    raw.epfd = 1;
    raw.second = 18;
    raw.offPosition = 1;
    raw.raim = 1;
    AisSentenceOptions options;
    options.channel = "B";
    options.sequenceId = "7";
    // 272 bits take 46 characters and would fit in one sentence. The limit of 43 forces the
    // published split: 258 bits, then 14 in three characters with 4 fill bits.
    options.maxPayloadChars = 43;
    EXPECT_EQ(AisSentences(EncodeAtoN(raw), options),
              (Strings{"!AIVDM,2,1,7,B,E4eHJhPR37q0000000000000000KUOSc=rq4h00000a,0*4A", "!AIVDM,2,2,7,B,@20,4*54"}));
}

// The writer adds the '$', the '*' and the checksum, which is the XOR of the characters between
// them in two hexadecimal digits.
TEST(AisWriter, GpsSentencesCarryTheirChecksum)
{
    EXPECT_EQ(NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
              "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A");
    EXPECT_EQ(NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
              "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
}

// A full record is 26 bytes and then the name, without a terminator. Multi-byte values go out low
// byte first, negative ones in two's complement.
TEST(PackedAidWriter, WritesTheLittleEndianLayout)
{
    PackedAid full;
    full.kind = 1;
    // The two bytes differ, so a swapped byte order would show.
    full.age = 0x0102;
    full.aidType = 9;
    full.accuracy = 1;
    full.latitude = 31000000;     // 0x01D905C0
    full.longitude = -121500000;  // 0xF8C20EA0
    full.length = 0x0304;
    full.beam = 0x0506;
    full.portOffset = 7;
    full.sternOffset = 8;
    full.epfd = 1;
    full.offPosition = 0;
    full.virtualAid = 1;
    full.assignedMode = 0;
    full.name = "AB";
    std::vector<uint8_t> bytes;
    AppendPackedAid(bytes, full);
    const std::vector<uint8_t> expected = {
        0x01,                    // 0 kind
        0x02, 0x01,              // 1 age
        0x09,                    // 3 aid type
        0x01,                    // 4 accuracy
        0xC0, 0x05, 0xD9, 0x01,  // 5 latitude
        0xA0, 0x0E, 0xC2, 0xF8,  // 9 longitude
        0x04, 0x03,              // 13 length
        0x06, 0x05,              // 15 beam
        0x07, 0x00,              // 17 port offset
        0x08, 0x00,              // 19 stern offset
        0x01, 0x00, 0x01, 0x00,  // 21 EPFD, off position, virtual, assigned
        0x02, 'A',  'B',         // 25 name length, name
    };
    EXPECT_EQ(bytes, expected);

    // The kind decides how much follows: kind 0 is a single byte, and kind 3 adds only the
    // two-byte age. Written back to back, they would also reveal a stray byte between records.
    bytes.clear();
    PackedAid nothing;
    nothing.kind = 0;
    AppendPackedAid(bytes, nothing);
    PackedAid ageOnly;
    ageOnly.kind = 3;
    ageOnly.age = 10;
    AppendPackedAid(bytes, ageOnly);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x03, 0x0A, 0x00}));
}

}  // namespace
}  // namespace Velkor::TestSupport
