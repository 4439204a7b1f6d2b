// Cutting frames out of the byte stream of a position source.
#include "traffic/SentenceCutter.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/AisWriter.h"
#include "traffic/AisDecoder.h"

namespace Velkor {
namespace {

// These three constants carry no CR LF, so a test that needs the line end adds it, and offsets
// past a sentence count size() + 2.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const std::string kGsv = "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74";
const std::string kAis = "!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C";

// Three outcomes matter: no frame (any false, start -1), a whole frame (length above 0), and a
// frame begun but not yet complete (any true, length 0), which starts at start and needs more
// bytes.
struct Found {
    bool any = false;
    ptrdiff_t start = -1;
    size_t length = 0;
};

Found Find(const std::string& buffer)
{
    Found found;
    found.any = FindSentence(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), found.start, found.length);
    return found;
}

// The frame found, as text ("" when none or incomplete).
std::string FrameOf(const std::string& buffer)
{
    Found found = Find(buffer);
    // The test of any and length comes before the cast: a start of -1 turned into size_t would
    // make substr throw.
    return found.any && found.length > 0 ? buffer.substr(static_cast<size_t>(found.start), found.length) : "";
}

TEST(SentenceCutter, SkipsSentencesNoDecoderTakes)
{
    std::string buffer = kGsv + "\r\n" + kRmc + "\r\n";
    Found found = Find(buffer);
    ASSERT_TRUE(found.any);
    EXPECT_EQ(found.start, static_cast<ptrdiff_t>(kGsv.size() + 2));
    EXPECT_EQ(found.length, kRmc.size());
}

TEST(SentenceCutter, PartialSentenceWaitsForTheNextRead)
{
    std::string first = kGsv + "\r\n" + kRmc.substr(0, 40);
    Found found = Find(first);
    ASSERT_TRUE(found.any);
    EXPECT_EQ(found.start, static_cast<ptrdiff_t>(kGsv.size() + 2));
    EXPECT_EQ(found.length, 0u);
    // Cut just before the checksum digits: still incomplete.
    found = Find(kRmc.substr(0, kRmc.size() - 1));
    // The buffer now ends in "*6", one hexadecimal digit short of a whole checksum.
    EXPECT_TRUE(found.any);
    EXPECT_EQ(found.length, 0u);
    // The next read completes it.
    EXPECT_EQ(FrameOf(first + kRmc.substr(40) + "\r\n"), kRmc);
}

TEST(SentenceCutter, Noise)
{
    // The twenty digits at the end keep the look-alike starts out of the last ten bytes, so they
    // are examined and turned down, not merely passed over.
    std::string noise = "\x01\x02garbage $GPXXX,1,2,3 !ABCDE ***** UQ\xff\xfe 12345678901234567890";
    EXPECT_FALSE(Find(noise).any);
    EXPECT_EQ(Find(noise).start, -1);
    Found found = Find(noise + kAis + "\r\n");
    ASSERT_TRUE(found.any);
    EXPECT_EQ(found.start, static_cast<ptrdiff_t>(noise.size()));
    EXPECT_EQ(found.length, kAis.size());
}

TEST(SentenceCutter, BadChecksumIsCutAndRefusedByTheDecoder)
{
    // The checksum goes from 5C to 5D, still two hexadecimal digits. The cutter goes by shape
    // alone and returns the sentence; comparing the sum is left to the decoder.
    std::string bad = kAis.substr(0, kAis.size() - 1) + "D";
    std::string buffer = bad + "\r\n" + kAis + "\r\n";
    EXPECT_EQ(FrameOf(buffer), bad);
    AisDecoder decoder;
    EXPECT_EQ(DecodeAisSentence(decoder, bad), AisResult::None);
    EXPECT_EQ(decoder.lastError, AisDecodeError::Checksum);
    EXPECT_EQ(FrameOf(buffer.substr(bad.size() + 2)), kAis);
}

TEST(SentenceCutter, ChecksumDigitsInEitherCase)
{
    std::string lower = kRmc.substr(0, kRmc.size() - 1) + "a";
    EXPECT_EQ(FrameOf(lower + "\r\n"), lower);
    // A '*' without two hexadecimal digits does not end a sentence.
    std::string starred = "!AIVDM,1,1,,B,*G,0*5C";
    // After the first '*' comes "G,", so the frame runs on to "*5C" and the whole string is
    // returned.
    EXPECT_EQ(FrameOf(starred), starred);
}

TEST(SentenceCutter, AnySentenceOfTheUsedTypes)
{
    for (const char* type : {"RMC", "ROT", "GGA", "VTG", "HDT"}) {
        std::string sentence = TestSupport::NmeaSentence(std::string("XX") + type + ",1,2,3");
        EXPECT_EQ(FrameOf(sentence), sentence) << type;
    }
    for (const char* type : {"VDM", "VDO"}) {
        // The fixed 00 cannot be the right sum for both types, as their sentences differ in one
        // letter; they are cut all the same.
        std::string sentence = std::string("!AB") + type + ",1,1,,A,0,0*00";
        EXPECT_EQ(FrameOf(sentence), sentence) << type;
    }
}

TEST(SentenceCutter, SentenceCutShortDoesNotSwallowTheNext)
{
    // A receiver that loses the end of a sentence: the next sentence is still found whole.
    EXPECT_EQ(FrameOf(kAis.substr(0, 30) + "\r\n" + kRmc + "\r\n"), kRmc);
    EXPECT_EQ(FrameOf(kRmc.substr(0, 30) + kAis), kAis);
    EXPECT_EQ(FrameOf(kAis.substr(0, 30) + kAis), kAis);
}

std::string OwnFrame(char kind, const std::string& payload, const std::string& end = "\r\n")
{
    std::string frame = std::string("!VELKOR") + kind;
    // The length goes low byte first and counts the payload alone: 300 is 0x012C, written as 2C
    // then 01. Two bytes hold at most 65535.
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
    frame.push_back(static_cast<char>(payload.size() >> 8));
    return frame + payload + end;
}

TEST(SentenceCutter, ProgramsOwnFrames)
{
    for (char kind : {'D', 'S', 'V'}) {
        // The explicit count of 6 is needed because the payload begins with a zero byte, which
        // would otherwise end the string. The '*' and CR LF inside it show that the length field,
        // not a terminator, decides where the frame ends.
        std::string frame = OwnFrame(kind, std::string("\x00\x01*\r\n\x02", 6));
        Found found = Find("xx" + frame + kRmc);
        ASSERT_TRUE(found.any) << kind;
        EXPECT_EQ(found.start, 2);
        // 8 bytes of "!VELKOR" and kind, 2 of length, 6 of payload and 2 of CR LF make 18.
        EXPECT_EQ(found.length, 18u);
    }
    // Longer than the buffer holds: wait.
    std::string partial = OwnFrame('D', std::string(300, 'p')).substr(0, 100);
    // The whole frame would be 8 + 2 + 300 + 2 = 312 bytes, of which 100 are here.
    Found found = Find(partial);
    EXPECT_TRUE(found.any);
    EXPECT_EQ(found.start, 0);
    EXPECT_EQ(found.length, 0u);
    // No CR LF after the payload: not a frame; scanning goes on.
    EXPECT_EQ(FrameOf(OwnFrame('D', "abc", "XX") + kRmc), kRmc);
    // Another kind letter is not a frame either.
    EXPECT_EQ(FrameOf(OwnFrame('Q', "abc") + kRmc), kRmc);
}

TEST(SentenceCutter, UFrames)
{
    std::string frame = "UR12345678";
    unsigned sum = 0;
    for (char c : frame) {
        sum += static_cast<unsigned char>(c);
    }
    // The eleventh byte is the sum of the ten before it, modulo 256: 587 leaves 75.
    frame.push_back(static_cast<char>(sum & 0xFF));
    Found found = Find("--" + frame + kRmc);
    ASSERT_TRUE(found.any);
    EXPECT_EQ(found.start, 2);
    EXPECT_EQ(found.length, 11u);

    std::string wrong = frame;
    wrong[10] = static_cast<char>(wrong[10] + 1);
    EXPECT_EQ(FrameOf(wrong + kRmc), kRmc);
}

TEST(SentenceCutter, ShortBuffersAndTheLastTenBytes)
{
    EXPECT_FALSE(Find("").any);
    // Both outputs start at 5 so that the checks below prove the call resets them even when it is
    // given no buffer.
    ptrdiff_t start = 5;
    size_t length = 5;
    EXPECT_FALSE(FindSentence(nullptr, 50, start, length));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(Find("$GPRMC,1*6").any);  // 10 bytes
    // A start inside the last ten bytes is not examined.
    Found found = Find(std::string(20, '.') + "$GPRMC,12");
    // The '$' is at 20 of 29 bytes, nine from the end. A reader that finds nothing must therefore
    // keep the last ten bytes, as a sentence may begin there.
    EXPECT_FALSE(found.any);
    EXPECT_EQ(found.start, -1);
    EXPECT_EQ(found.length, 0u);
    found = Find(std::string(20, '.') + "$GPRMC,1234");
    // Two more characters put the '$' eleven bytes from the end, the nearest place at which a
    // start is seen.
    EXPECT_TRUE(found.any);
    EXPECT_EQ(found.start, 20);
}

}  // namespace
}  // namespace Velkor
