// Message 19.
#include <gtest/gtest.h>

#include "tests/traffic/AisTestBits.h"
#include "traffic/AisMessages.h"

namespace Velkor {
namespace {

using TestSupport::EncodeClassBExtended;
using TestSupport::PackedBits;
using TestSupport::RawClassBExtended;

// The tests pack one set of raw field values into message 19 bits, decode them and compare the
// result in the decoder's own units; the length test offers the same message under wrong bit
// counts.
RawClassBExtended Sample()
{
    RawClassBExtended raw;
    raw.position.mmsi = 235000001;
    raw.position.sog = 100;
    raw.position.accuracy = 1;
    raw.position.longitude = TestSupport::AisAngle(-5.5);
    raw.position.latitude = TestSupport::AisAngle(50.25);
    raw.position.cog = 1800;
    raw.position.heading = 180;
    raw.position.second = 30;
    raw.regional = 0xF;
    raw.name = "SEA-DOG 2";
    raw.shipType = 37;
    raw.a = 9;
    raw.b = 3;
    raw.c = 2;
    raw.d = 1;
    raw.epfd = 3;
    raw.raim = 1;
    raw.dte = 1;
    raw.assigned = 1;
    return raw;
}

TEST(AisClassBExtended, DecodesThePositionAndTheStaticPart)
{
    AisClassBExtended out;
    ASSERT_TRUE(DecodeClassBExtended(PackedBits(EncodeClassBExtended(Sample())).View(), out));
    EXPECT_EQ(out.mmsi, 235000001u);
    // 100 raw is 10.0 knots, or 5.144 m/s, held in mm/s.
    EXPECT_EQ(out.sog, 5144);
    EXPECT_EQ(out.accuracy, 1);
    EXPECT_EQ(out.longitude, -5500000);
    EXPECT_EQ(out.latitude, 50250000);
    EXPECT_EQ(out.cog, 18000);
    EXPECT_EQ(out.heading, 18000);
    EXPECT_EQ(out.second, 30);
    EXPECT_STREQ(out.name, "SEADOG 2");
    EXPECT_EQ(out.shipType, 37);
    // Dimensions are held in decimetres: 9 + 3 m gives length 120, 2 + 1 m gives beam 30, and the
    // offsets are c (2 m) and b (3 m) alone.
    EXPECT_EQ(out.length, 120);
    EXPECT_EQ(out.beam, 30);
    EXPECT_EQ(out.portOffset, 20);
    EXPECT_EQ(out.sternOffset, 30);
    EXPECT_EQ(out.epfd, 3);
    EXPECT_EQ(out.dte, 1);
}

TEST(AisClassBExtended, NeedsExactly312Bits)
{
    AisClassBExtended out;
    // 168 bits would be enough for a message 18, but not for this type.
    for (int count : {311, 313, 168}) {
        EXPECT_FALSE(DecodeClassBExtended(PackedBits(EncodeClassBExtended(Sample()), count).View(), out)) << count;
    }
    EXPECT_EQ(out.mmsi, 0u);
}

}  // namespace
}  // namespace Velkor
