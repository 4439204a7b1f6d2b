// The framing loop of the position sources' receive buffers.
#include "traffic/SentenceFraming.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/AisWriter.h"
#include "tests/traffic/SentenceRecorder.h"

namespace Velkor {
namespace {

const std::string kRmc = TestSupport::NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kGga = TestSupport::NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

class SentenceFramingTest : public ::testing::Test {
protected:
    void Append(const std::string& bytes)
    {
        framer.Append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::string Held() const { return std::string(framer.Bytes().begin(), framer.Bytes().end()); }

    TestSupport::SentenceRecorder recorder;
    SentenceFramer framer{recorder.Sink()};
};

TEST_F(SentenceFramingTest, TwoSentencesInOneReadGoOutInOrder)
{
    Append(kRmc + "\r\n" + kGga + "\r\n");
    EXPECT_EQ(recorder.Sentences(), (std::vector<std::string>{kRmc, kGga}));
    EXPECT_EQ(Held(), "\r\n");
}

TEST_F(SentenceFramingTest, SentenceSplitOverTwoReadsGoesOutAfterTheSecond)
{
    Append(kRmc.substr(0, 30));
    EXPECT_TRUE(recorder.Sentences().empty());
    Append(kRmc.substr(30) + "\r\n");
    EXPECT_EQ(recorder.Sentences(), std::vector<std::string>{kRmc});
}

TEST_F(SentenceFramingTest, NoiseBeforeAPartialSentenceIsDroppedDownTo128Bytes)
{
    const std::string noise(200, 'x');
    Append(noise + kRmc.substr(0, 20));
    EXPECT_TRUE(recorder.Sentences().empty());
    EXPECT_EQ(framer.Size(), 128u);
    EXPECT_EQ(Held().substr(108), kRmc.substr(0, 20));
    Append(kRmc.substr(20) + "\r\n");
    EXPECT_EQ(recorder.Sentences(), std::vector<std::string>{kRmc});
    EXPECT_EQ(Held(), "\r\n");
}

TEST_F(SentenceFramingTest, APartialSentenceThatNeverEndsIsDroppedByteByByte)
{
    // A start with no checksum for 140 bytes: once it is more than 128 bytes behind, its start goes and the rest
    // is noise.
    Append("$GPRMC," + std::string(140, '1'));
    EXPECT_TRUE(recorder.Sentences().empty());
    EXPECT_LE(framer.Size(), 10u);
}

TEST_F(SentenceFramingTest, AStartInTheLastTenBytesIsKept)
{
    // The cutter examines no position in the last ten bytes, so a sentence start there must wait for more data
    // rather than go with the noise in front of it.
    const std::string noise(20, 'x');
    Append(noise + kRmc.substr(0, 9));
    EXPECT_EQ(Held(), "x" + kRmc.substr(0, 9));
    Append(kRmc.substr(9) + "\r\n");
    EXPECT_EQ(recorder.Sentences(), std::vector<std::string>{kRmc});
}

TEST_F(SentenceFramingTest, NoiseAloneKeepsOnlyTheLastTenBytes)
{
    Append(std::string(5000, 'z') + "0123456789");
    EXPECT_EQ(Held(), "0123456789");
    Append("abc");
    EXPECT_EQ(Held(), "3456789abc");
}

TEST_F(SentenceFramingTest, ClearForgetsAPartialSentence)
{
    Append(kRmc.substr(0, 30));
    framer.Clear();
    Append(kRmc.substr(30) + "\r\n");
    EXPECT_TRUE(recorder.Sentences().empty());
}

}  // namespace
}  // namespace Velkor
