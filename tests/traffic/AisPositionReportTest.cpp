// Messages 1, 2 and 3.
#include <gtest/gtest.h>

#include "tests/traffic/AisTestBits.h"
#include "traffic/AisMessages.h"

namespace Velkor {
namespace {

using TestSupport::EncodePositionReport;
using TestSupport::PackedBits;
using TestSupport::RawPositionReport;

// Raw values at or near the limits of their fields are packed as types 1, 2 and 3, which share one
// layout, and decoded into the decoder's units. The other tests cover the "not available" codes
// and the refusal of wrong lengths and types, where the output has to stay as it was.
RawPositionReport Sample()
{
    RawPositionReport raw;
    raw.mmsi = 477553000;
    raw.status = 5;
    raw.rot = -64;
    raw.sog = 1022;
    raw.accuracy = 1;
    raw.longitude = -108000000;  // -180 degrees
    raw.latitude = -54000000;    // -90 degrees
    raw.cog = 3599;
    raw.heading = 359;
    raw.second = 61;
    raw.radio = 0x7FFFF;
    return raw;
}

TEST(AisPositionReport, DecodesEveryFieldOfEachType)
{
    for (uint32_t type : {1u, 2u, 3u}) {
        RawPositionReport raw = Sample();
        raw.type = type;
        AisPositionReport out;
        ASSERT_TRUE(DecodePositionReport(PackedBits(EncodePositionReport(raw)).View(), out)) << type;
        EXPECT_EQ(out.mmsi, 477553000u);
        EXPECT_EQ(out.navigationStatus, 5);
        // The raw turn rate is 4.733 times the square root of degrees per minute: (64 / 4.733)² is
        // 182.9, or 3.05 degrees per second, held in hundredths with the sign put back.
        EXPECT_EQ(out.rot, -305);
        EXPECT_EQ(out.sog, 52576);
        EXPECT_EQ(out.accuracy, 1);
        EXPECT_EQ(out.longitude, -180000000);
        EXPECT_EQ(out.latitude, -90000000);
        EXPECT_EQ(out.cog, 35990);
        EXPECT_EQ(out.heading, 35900);
        EXPECT_EQ(out.second, 61);
        EXPECT_EQ(out.vdm, 0);  // the sentence decoder sets it
    }
}

TEST(AisPositionReport, NotAvailableValues)
{
    RawPositionReport raw;  // the writer's defaults are the "not available" codes
    raw.mmsi = 1;
    AisPositionReport out;
    ASSERT_TRUE(DecodePositionReport(PackedBits(EncodePositionReport(raw)).View(), out));
    EXPECT_EQ(out.rot, 0);
    // Apart from the turn rate, which becomes 0, these codes are scaled like real values: 1023
    // turns into 52628, so callers must compare with the scaled number.
    EXPECT_EQ(out.sog, 52628);
    EXPECT_EQ(out.longitude, 181000000);
    EXPECT_EQ(out.latitude, 91000000);
    EXPECT_EQ(out.cog, 36000);
    EXPECT_EQ(out.heading, 51100);
}

TEST(AisPositionReport, RefusesOtherTypesAndLengths)
{
    RawPositionReport raw = Sample();
    AisPositionReport out;
    // A value other than the default shows that a refusal neither writes nor clears the MMSI.
    out.mmsi = 99;
    for (int count : {167, 169, 0, 38}) {
        EXPECT_FALSE(DecodePositionReport(PackedBits(EncodePositionReport(raw), count).View(), out)) << count;
    }
    for (uint32_t type : {0u, 4u, 18u}) {
        raw.type = type;
        EXPECT_FALSE(DecodePositionReport(PackedBits(EncodePositionReport(raw)).View(), out)) << type;
    }
    EXPECT_EQ(out.mmsi, 99u);
}

}  // namespace
}  // namespace Velkor
