// Message 5.
#include <gtest/gtest.h>

#include "tests/traffic/AisTestBits.h"
#include "traffic/AisMessages.h"

namespace Velkor {
namespace {

using TestSupport::EncodeStaticVoyage;
using TestSupport::PackedBits;
using TestSupport::RawStaticVoyage;

// Raw field values as transmitted, many of them the largest their fields can hold, so that a field
// read one bit short or shifted shows up. The texts carry lower case, doubled spaces, hyphens and
// an '@' for the text conversion and cleaning.
RawStaticVoyage Sample()
{
    RawStaticVoyage raw;
    raw.mmsi = 413000001;
    raw.imo = 1073741823;  // all 30 bits
    raw.callSign = "bq-12 x";
    raw.name = "  HAI  YANG--7 @JUNK";
    raw.shipType = 89;
    raw.a = 511;
    raw.b = 1;
    raw.c = 63;
    raw.d = 2;
    raw.epfd = 15;
    raw.month = 12;
    raw.day = 31;
    raw.hour = 23;
    raw.minute = 59;
    raw.draught = 255;
    raw.destination = "WAI GAO QIAO@X";
    raw.dte = 0;
    return raw;
}

TEST(AisStaticVoyage, DecodesTheJoinedMessage)
{
    AisStaticVoyage out;
    ASSERT_TRUE(DecodeStaticVoyage(PackedBits(EncodeStaticVoyage(Sample())).View(), true, out));
    EXPECT_EQ(out.mmsi, 413000001u);
    EXPECT_EQ(out.imo, 1073741823);
    EXPECT_STREQ(out.callSign, "BQ12 X");
    EXPECT_STREQ(out.name, "HAI YANG7");
    EXPECT_EQ(out.shipType, 89);
    // Distances are whole metres in the message and decimetres in the result: 511 + 1 = 512 m
    // gives 5120, and 63 + 2 = 65 m gives 650.
    EXPECT_EQ(out.length, 5120);
    EXPECT_EQ(out.beam, 650);
    EXPECT_EQ(out.portOffset, 630);
    EXPECT_EQ(out.sternOffset, 10);
    EXPECT_EQ(out.epfd, 15);
    EXPECT_EQ(out.eta[0], 12);
    EXPECT_EQ(out.eta[1], 31);
    EXPECT_EQ(out.eta[2], 23);
    EXPECT_EQ(out.eta[3], 59);
    // Draught goes from tenths of a metre to millimetres: 255 is 25.5 m.
    EXPECT_EQ(out.draught, 25500);
    // The destination is cut at its first '@' and not otherwise cleaned.
    EXPECT_STREQ(out.destination, "WAI GAO QIAO");
    EXPECT_EQ(out.dte, 0);
}

TEST(AisStaticVoyage, FirstFragmentShowsAllButTheDestination)
{
    AisStaticVoyage out;
    // Nine characters include the terminator. The decoder has to clear this stale text, not leave
    // it standing.
    std::copy_n("OLD PORT", 9, out.destination);
    // The draught ends at bit 301: 302 bits hold it.
    ASSERT_TRUE(DecodeStaticVoyage(PackedBits(EncodeStaticVoyage(Sample()), 302).View(), false, out));
    EXPECT_STREQ(out.name, "HAI YANG7");
    EXPECT_EQ(out.draught, 25500);
    EXPECT_STREQ(out.destination, "");
    EXPECT_EQ(out.dte, 1);
    EXPECT_TRUE(DecodeStaticVoyage(PackedBits(EncodeStaticVoyage(Sample()), 360).View(), false, out));
    EXPECT_FALSE(DecodeStaticVoyage(PackedBits(EncodeStaticVoyage(Sample()), 301).View(), false, out));
}

TEST(AisStaticVoyage, JoinedMessageNeedsExactly424Bits)
{
    AisStaticVoyage out;
    // 360 bits pass as a first fragment in the test above, but not with the joined flag.
    for (int count : {423, 425, 360}) {
        EXPECT_FALSE(DecodeStaticVoyage(PackedBits(EncodeStaticVoyage(Sample()), count).View(), true, out)) << count;
    }
    TestSupport::AisBitWriter other = EncodeStaticVoyage(Sample());
    TestSupport::AisBitWriter retyped;
    retyped.Put(24, 6);
    // Only the six type bits are replaced, so the length is still 424 and the type alone causes
    // the refusal.
    for (size_t i = 6; i < other.Bits().size(); ++i) {
        retyped.Put(other.Bits()[i], 1);
    }
    EXPECT_FALSE(DecodeStaticVoyage(PackedBits(retyped).View(), true, out));
    // The same object went through all the refused calls, so a zero MMSI shows that none of them
    // stored it.
    EXPECT_EQ(out.mmsi, 0u);
}

}  // namespace
}  // namespace Velkor
