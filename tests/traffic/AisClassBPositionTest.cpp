// Message 18.
#include <gtest/gtest.h>

#include "tests/traffic/AisTestBits.h"
#include "traffic/AisMessages.h"

namespace Velkor {
namespace {

using TestSupport::EncodeClassBPosition;
using TestSupport::PackedBits;
using TestSupport::RawClassBPosition;

// Raw values at the edges of their fields are packed into message 18 bits and decoded, so that a
// wrong offset, width or sign shows; the second test offers wrong lengths and a wrong type.
RawClassBPosition Sample()
{
    RawClassBPosition raw;
    raw.mmsi = 1073741823;  // all 30 bits
    raw.reserved = 0xFF;
    raw.sog = 1;
    raw.accuracy = 1;
    raw.longitude = 108000000;  // 180 degrees
    raw.latitude = -1;
    raw.cog = 1;
    raw.heading = 1;
    raw.second = 59;
    raw.tail = 0x1FFFFFFF;
    return raw;
}

TEST(AisClassBPosition, DecodesEveryField)
{
    AisClassBPosition out;
    ASSERT_TRUE(DecodeClassBPosition(PackedBits(EncodeClassBPosition(Sample())).View(), out));
    EXPECT_EQ(out.mmsi, 1073741823u);
    EXPECT_EQ(out.sog, 51);
    EXPECT_EQ(out.accuracy, 1);
    EXPECT_EQ(out.longitude, 180000000);
    // -1/600000 degree is -1.67 millionths of a degree, so the result must be rounded; truncation
    // would give -1.
    EXPECT_EQ(out.latitude, -2);
    EXPECT_EQ(out.cog, 10);
    EXPECT_EQ(out.heading, 100);
    EXPECT_EQ(out.second, 59);
}

TEST(AisClassBPosition, RefusesOtherTypesAndLengths)
{
    AisClassBPosition out;
    for (int count : {167, 169, 312}) {
        EXPECT_FALSE(DecodeClassBPosition(PackedBits(EncodeClassBPosition(Sample()), count).View(), out)) << count;
    }
    // A message 19 cut to 168 bits has the right length here, so only the type can refuse it.
    TestSupport::RawClassBExtended extended;
    extended.position = Sample();
    EXPECT_FALSE(DecodeClassBPosition(PackedBits(TestSupport::EncodeClassBExtended(extended), 168).View(), out));
    EXPECT_EQ(out.mmsi, 0u);
}

}  // namespace
}  // namespace Velkor
