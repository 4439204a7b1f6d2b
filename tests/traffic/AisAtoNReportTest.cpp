// Message 21.
#include <string>

#include <gtest/gtest.h>

#include "tests/traffic/AisTestBits.h"
#include "traffic/AisMessages.h"

namespace Velkor {
namespace {

using TestSupport::EncodeAtoN;
using TestSupport::PackedBits;
using TestSupport::RawAtoN;

// A message with a value in each field the tests read back. The flags are all 1, so a flag that
// reads as 0 was missing from the message and not merely unset.
RawAtoN Sample(const std::string& extension = "")
{
    RawAtoN raw;
    raw.mmsi = 993000001;
    raw.aidType = 31;
    raw.name = "NORTH BREAKWATER";
    raw.accuracy = 1;
    // The decoder returns millionths of a degree, so 121.5 comes back as 121500000.
    raw.longitude = TestSupport::AisAngle(121.5);
    raw.latitude = TestSupport::AisAngle(-31.25);
    raw.a = 5;
    raw.b = 5;
    raw.c = 3;
    raw.d = 3;
    raw.epfd = 7;
    raw.second = 61;
    raw.offPosition = 1;
    raw.virtualAid = 1;
    raw.assigned = 1;
    raw.nameExtension = extension;
    return raw;
}

TEST(AisAtoNReport, DecodesEveryField)
{
    AisAtoNReport out;
    ASSERT_TRUE(DecodeAtoNReport(PackedBits(EncodeAtoN(Sample("LIGHT 7"))).View(), kAtoNMinimumBits, out));
    EXPECT_EQ(out.mmsi, 993000001u);
    EXPECT_EQ(out.aidType, 31);
    EXPECT_STREQ(out.name, "NORTH BREAKWATER");
    EXPECT_EQ(out.accuracy, 1);
    EXPECT_EQ(out.longitude, 121500000);
    EXPECT_EQ(out.latitude, -31250000);
    // The four distances are added in pairs and given in tenths of a metre: (5 + 5) * 10 = 100 and
    // (3 + 3) * 10 = 60.
    EXPECT_EQ(out.length, 100);
    EXPECT_EQ(out.beam, 60);
    EXPECT_EQ(out.portOffset, 30);
    EXPECT_EQ(out.sternOffset, 50);
    EXPECT_EQ(out.epfd, 7);
    EXPECT_EQ(out.second, 61);
    EXPECT_EQ(out.offPosition, 1);
    EXPECT_EQ(out.virtualAid, 1);
    EXPECT_EQ(out.assignedMode, 1);
    EXPECT_STREQ(out.nameExtension, "LIGHT 7");
}

TEST(AisAtoNReport, NameExtensionTakesWholeCharactersUpToFourteen)
{
    const struct {
        int bits;
        const char* extension;
    } cases[] = {
        {272, ""}, {277, ""}, {278, "A"}, {290, "ABC"}, {356, "ABCDEFGHIJKLMN"}, {368, "ABCDEFGHIJKLMN"},
    };
    for (const auto& c : cases) {
        AisAtoNReport out;
        // Fills 15 characters without a terminator, so the decoder must write its own end even
        // when the extension is empty.
        std::copy_n("STALE EXTENSION", 15, out.nameExtension);
        ASSERT_TRUE(
            DecodeAtoNReport(PackedBits(EncodeAtoN(Sample("ABCDEFGHIJKLMNOP")), c.bits).View(), kAtoNMinimumBits, out))
            << c.bits;
        EXPECT_STREQ(out.nameExtension, c.extension) << c.bits;
    }
}

TEST(AisAtoNReport, ShortMessagesReadTheMissingFlagsAsZero)
{
    // Every field through the UTC second needs 259 bits; the flags after it may be missing.
    AisAtoNReport out;
    ASSERT_TRUE(DecodeAtoNReport(PackedBits(EncodeAtoN(Sample()), 259).View(), kAtoNMinimumBits, out));
    EXPECT_EQ(out.second, 61);
    EXPECT_EQ(out.offPosition, 0);
    EXPECT_EQ(out.virtualAid, 0);
    EXPECT_EQ(out.assignedMode, 0);
    // The off-position flag lies within 268 bits, but the virtual flag comes later and still reads
    // as zero.
    ASSERT_TRUE(DecodeAtoNReport(PackedBits(EncodeAtoN(Sample()), 268).View(), kAtoNMinimumBits, out));
    EXPECT_EQ(out.offPosition, 1);
    EXPECT_EQ(out.virtualAid, 0);

    // A marker value: a message one bit too short must be refused without touching the output.
    out.mmsi = 7;
    EXPECT_FALSE(DecodeAtoNReport(PackedBits(EncodeAtoN(Sample()), 258).View(), kAtoNMinimumBits, out));
    EXPECT_EQ(out.mmsi, 7u);
}

TEST(AisAtoNReport, FirstFragmentNeedsEveryFlag)
{
    AisAtoNReport out;
    // The first fragment has a higher minimum. The assigned flag is the last of the 271 bits, so
    // 270 are refused.
    EXPECT_FALSE(DecodeAtoNReport(PackedBits(EncodeAtoN(Sample()), 270).View(), kAtoNFirstFragmentMinimumBits, out));
    EXPECT_TRUE(DecodeAtoNReport(PackedBits(EncodeAtoN(Sample()), 271).View(), kAtoNFirstFragmentMinimumBits, out));
    EXPECT_EQ(out.assignedMode, 1);
}

}  // namespace
}  // namespace Velkor
