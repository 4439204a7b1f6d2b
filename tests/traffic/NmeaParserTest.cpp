// The GPS sentences: RMC, GGA, VTG, ROT and HDT.
#include "traffic/NmeaParser.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/AisWriter.h"
#include "traffic/ShipUnits.h"

namespace Velkor {
namespace {

using TestSupport::NmeaSentence;

class NmeaParserTest : public testing::Test {
protected:
    NmeaParserTest() { clock_.SetCalendarSeconds(1700000000); }

    FakeClock clock_;
    ScopedClock installed_{clock_};
    NmeaParser parser_;
};

TEST_F(NmeaParserTest, RmcPositions)
{
    const struct {
        const char* latitude;
        const char* north;
        const char* longitude;
        const char* east;
        int32_t expectedLatitude;
        int32_t expectedLongitude;
    } cases[] = {
        {"4807.038", "N", "01131.000", "E", 48117300, 11516667},
        {"4807.038", "S", "01131.000", "W", -48117300, -11516667},
        {"4807.038", "s", "01131.000", "w", -48117300, -11516667},
        {"0000.0000", "N", "00000.0000", "E", 0, 0},
        {"9000.000", "N", "18000.000", "E", 90000000, 180000000},
        {"3100", "N", "12130", "E", 31000000, 121500000},
        // Minutes to the millionth, the seventh decimal rounding: 30.0000005' -> 30.000001' -> 0.50000002 deg.
        {"3130.0000005", "N", "12130.0000004", "E", 31500000, 121500000},
        // 0.000029' is 0.48 millionths of a degree (down), 0.00003' is 0.5 (up).
        {"0000.000029", "N", "00000.00003", "E", 0, 1},
        {"4807.038", "", "01131.000", "", 48117300, 11516667},
    };
    for (const auto& c : cases) {
        std::string body = std::string("GPRMC,123519,A,") + c.latitude + "," + c.north + "," + c.longitude + "," +
                           c.east + ",022.4,084.4,230394,003.1,W";
        ASSERT_EQ(parser_.Parse(NmeaSentence(body)), NmeaSentence::Rmc) << body;
        EXPECT_EQ(parser_.fix.latitude, c.expectedLatitude) << body;
        EXPECT_EQ(parser_.fix.longitude, c.expectedLongitude) << body;
    }
}

TEST_F(NmeaParserTest, RmcSpeedAndCourse)
{
    const struct {
        const char* sog;
        const char* cog;
        uint16_t expectedSog;
        uint16_t expectedCog;
    } cases[] = {
        {"022.4", "084.4", 11524, 8440},
        // An empty course is not available (as AIS's 3600 reads in the records), never north; at any speed. An empty
        // speed likewise (as AIS's 1023 reads), never at rest: 52628 mm/s.
        {"", "", kSogNotAvailable, kCogLimit},
        {"10.0", "", 5144, kCogLimit},
        {"", "045.0", 52628, 4500},
        {"0", "0", 0, 0},
        // The third decimal rounds the second; a course that reads 360.00 then is north.
        {"1.235", "359.995", 638, 0},
        {"1.234", "359.994", 633, 35999},
        {"10", "359.90", 5144, 35990},
        {"10", "359.97", 5144, 35997},
        {"10", "359.99", 5144, 35999},
        {"10", "360.00", 5144, 0},
        {"10", "360", 5144, 0},
        {"10", "360.004", 5144, 0},
        {"10", "360.005", 5144, 36001},  // beyond north: not valid
        {"10", "90", 5144, 9000},
        {"99999", "99999", 65535, 65535},  // out of range saturates, and so reads as not valid
        {"184467440737095516160000000001", "184467440737095516160000000001.5", 65535, 65535},
    };
    for (const auto& c : cases) {
        std::string body = std::string("GPRMC,123519,A,4807.038,N,01131.000,E,") + c.sog + "," + c.cog + ",230394,,";
        ASSERT_EQ(parser_.Parse(NmeaSentence(body)), NmeaSentence::Rmc) << body;
        EXPECT_EQ(parser_.fix.sog, c.expectedSog) << body;
        EXPECT_EQ(parser_.fix.cog, c.expectedCog) << body;
    }
}

TEST_F(NmeaParserTest, RmcFailuresMarkTheFixInvalid)
{
    ASSERT_EQ(parser_.Parse(NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")),
              NmeaSentence::Rmc);
    int64_t fixTime = parser_.fix.fixTime;
    clock_.AdvanceMilliseconds(5000);
    const struct {
        std::string body;
        NmeaParseError error;
    } cases[] = {
        {"GPRMC,123520,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", NmeaParseError::Status},
        {"GPRMC,123520,,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", NmeaParseError::Status},
        {"GPRMC,123520,A,480.038,N,01131.000,E,022.4,084.4,230394,003.1,W", NmeaParseError::Position},
        {"GPRMC,123520,A,4807.038,N,1131.000,E,022.4,084.4,230394,003.1,W", NmeaParseError::Position},
        {"GPRMC,123520,A,480,N,01131.000,E,022.4,084.4,230394,003.1,W", NmeaParseError::Position},
        {"GPRMC,123520,A,4807.0x8,N,01131.000,E,022.4,084.4,230394,003.1,W", NmeaParseError::Position},
        {"GPRMC,123520,A,,,,,022.4,084.4,230394,003.1,W", NmeaParseError::Position},
        {"GPRMC,123520,A,4807.038,N,01131.000,E,-22.4,084.4,230394,003.1,W", NmeaParseError::Number},
        {"GPRMC,123520,A,4807.038,N,01131.000,E,022.4,08x,230394,003.1,W", NmeaParseError::Number},
    };
    for (const auto& c : cases) {
        parser_.fix.status = 'A';
        EXPECT_EQ(parser_.Parse(NmeaSentence(c.body)), NmeaSentence::None) << c.body;
        EXPECT_EQ(parser_.lastError, c.error) << c.body;
        EXPECT_EQ(parser_.fix.status, 'V') << c.body;
        EXPECT_EQ(parser_.fix.latitude, 48117300) << c.body;
        EXPECT_EQ(parser_.fix.fixTime, fixTime) << c.body;
    }
}

TEST_F(NmeaParserTest, FramingAndChecksum)
{
    const std::string good = NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    std::string lower = good;
    lower.replace(lower.size() - 2, 2, "6a");
    EXPECT_EQ(parser_.Parse(lower), NmeaSentence::Rmc);
    EXPECT_EQ(parser_.Parse(good + "\r\n"), NmeaSentence::Rmc);
    EXPECT_EQ(parser_.Parse("IIRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"), NmeaSentence::None);
    EXPECT_EQ(parser_.lastError, NmeaParseError::Framing);
    const struct {
        std::string sentence;
        NmeaParseError error;
    } cases[] = {
        {"$GPRMC*00", NmeaParseError::Framing},
        {"$GPRMC,12*", NmeaParseError::Framing},
        {good.substr(0, good.size() - 1), NmeaParseError::Framing},
        {NmeaSentence("GPRMCX,123519,A,4807.038,N,01131.000,E,,,,,"), NmeaParseError::Framing},
        {good.substr(0, good.size() - 2) + "6B", NmeaParseError::Checksum},
        {NmeaSentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00"), NmeaParseError::Unsupported},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parser_.Parse(c.sentence), NmeaSentence::None) << c.sentence;
        EXPECT_EQ(parser_.lastError, c.error) << c.sentence;
    }
}

TEST_F(NmeaParserTest, GgaFixQualitySatellitesAndHdop)
{
    const struct {
        const char* quality;
        const char* satellites;
        const char* hdop;
        uint8_t expectedSatellites;
        uint16_t expectedHdop;
    } cases[] = {
        {"1", "08", "0.9", 8, 9},
        {"2", "12", "1.25", 12, 13},  // the second decimal rounds the first
        {"1", "5", "12.04", 5, 120},
        {"4", "", "", 0, 0},
    };
    for (const auto& c : cases) {
        std::string body = std::string("GNGGA,123519,4807.038,N,01131.000,E,") + c.quality + "," + c.satellites + "," +
                           c.hdop + ",545.4,M,46.9,M,,";
        ASSERT_EQ(parser_.Parse(NmeaSentence(body)), NmeaSentence::Gga) << body;
        EXPECT_EQ(parser_.fix.status, 'A');
        EXPECT_EQ(parser_.fix.satellites, c.expectedSatellites) << body;
        EXPECT_EQ(parser_.fix.hdop, c.expectedHdop) << body;
        EXPECT_EQ(parser_.fix.fixTime, 1700000000);
        EXPECT_STREQ(parser_.fix.talker, "GN");
    }
}

TEST_F(NmeaParserTest, GgaWithoutFix)
{
    ASSERT_EQ(parser_.Parse(NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")),
              NmeaSentence::Gga);
    for (const char* body : {"GPGGA,123520,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,",
                             "GPGGA,123520,4807.038,N,01131.000,E,,08,0.9,545.4,M,46.9,M,,"}) {
        EXPECT_EQ(parser_.Parse(NmeaSentence(body)), NmeaSentence::None) << body;
        EXPECT_EQ(parser_.lastError, NmeaParseError::NoFix);
        EXPECT_EQ(parser_.fix.status, 'V');
        EXPECT_EQ(parser_.fix.satellites, 0);
        EXPECT_EQ(parser_.fix.hdop, 0);
        EXPECT_EQ(parser_.fix.fixQuality, 0);
    }
    // Receivers without a fix often leave the position empty as well.
    EXPECT_EQ(parser_.Parse(NmeaSentence("GPGGA,123520,,,,,0,00,99.9,,M,,M,,")), NmeaSentence::None);
    EXPECT_EQ(parser_.fix.status, 'V');
}

// The true course of a VTG reads as an RMC's: 360.00 is north, an empty one not available.
TEST_F(NmeaParserTest, VtgCourseReadsAsAnRmcCourse)
{
    const std::pair<const char*, uint16_t> cases[] = {
        {"359.97", 35997}, {"359.995", 0}, {"360.00", 0}, {"360.1", 36010}, {"", kCogLimit}};
    for (const auto& [course, expected] : cases) {
        const std::string body = std::string("IIVTG,") + course + ",T,,M,005.5,N,010.2,K";
        ASSERT_EQ(parser_.Parse(NmeaSentence(body)), NmeaSentence::Vtg) << body;
        EXPECT_EQ(parser_.fix.cog, expected) << body;
    }
}

// The speed in knots of a VTG reads as an RMC's; an empty one is not available, whatever the km/h field holds.
TEST_F(NmeaParserTest, VtgSpeedReadsAsAnRmcSpeed)
{
    const std::pair<const char*, uint16_t> cases[] = {
        {"005.5", 2829}, {"10", 5144}, {"0.00", 0}, {"", kSogNotAvailable}};
    for (const auto& [speed, expected] : cases) {
        const std::string body = std::string("GPVTG,0.00,T,,M,") + speed + ",N,18.5,K,A";
        ASSERT_EQ(parser_.Parse(NmeaSentence(body)), NmeaSentence::Vtg) << body;
        EXPECT_EQ(parser_.fix.sog, expected) << body;
    }
}

// A VTG whose mode says its data is not valid gives neither its course nor its speed: the RMC's of a moment before
// stand. Any other mode, or none (receivers before NMEA 0183 2.3), is taken.
TEST_F(NmeaParserTest, VtgWhoseModeSaysNotValidGivesNoCourseOrSpeed)
{
    ASSERT_EQ(parser_.Parse(NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A")),
              NmeaSentence::Rmc);
    clock_.AdvanceMilliseconds(300);
    for (const char* mode : {"N", "n"}) {
        const std::string body = std::string("GPVTG,090.0,T,,M,020.0,N,37.0,K,") + mode;
        EXPECT_EQ(parser_.Parse(NmeaSentence(body)), NmeaSentence::None) << body;
        EXPECT_EQ(parser_.lastError, NmeaParseError::Status) << body;
        EXPECT_EQ(parser_.fix.cog, 4500) << body;
        EXPECT_EQ(parser_.fix.sog, 5144) << body;
    }
    const std::pair<const char*, uint16_t> taken[] = {
        {"GPVTG,090.0,T,,M,020.0,N,37.0,K,A", 9000},
        {"GPVTG,091.0,T,,M,020.0,N,37.0,K,D", 9100},
        {"GPVTG,092.0,T,,M,020.0,N,37.0,K,E", 9200},
        {"GPVTG,093.0,T,,M,020.0,N,37.0,K", 9300},
    };
    for (const auto& [body, course] : taken) {
        EXPECT_EQ(parser_.Parse(NmeaSentence(body)), NmeaSentence::Vtg) << body;
        EXPECT_EQ(parser_.fix.cog, course) << body;
        EXPECT_EQ(parser_.fix.sog, 10289) << body;
    }
}

// A field no sentence gives is not available: a GGA alone gives neither course nor speed, and a sentence never keeps
// its own earlier value when it leaves a field empty (a receiver that sends only RMC and has lost its course).
TEST_F(NmeaParserTest, AFieldNoSentenceGivesIsNotAvailable)
{
    ASSERT_EQ(parser_.Parse(NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")),
              NmeaSentence::Gga);
    EXPECT_EQ(parser_.fix.cog, kCogLimit);
    EXPECT_EQ(parser_.fix.sog, kSogNotAvailable);

    ASSERT_EQ(parser_.Parse(NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A")),
              NmeaSentence::Rmc);
    clock_.AdvanceMilliseconds(1000);
    ASSERT_EQ(parser_.Parse(NmeaSentence("GPRMC,123520,A,4807.038,N,01131.000,E,,,230394,,,A")), NmeaSentence::Rmc);
    EXPECT_EQ(parser_.fix.cog, kCogLimit);
    EXPECT_EQ(parser_.fix.sog, kSogNotAvailable);

    // Reset forgets what the sentences gave: an RMC that leaves both fields empty has the VTG's of the moment before
    // (045.0, 10.0 kn) until then, and none after.
    ASSERT_EQ(parser_.Parse(NmeaSentence("GPVTG,045.0,T,,M,010.0,N,18.5,K,A")), NmeaSentence::Vtg);
    ASSERT_EQ(parser_.Parse(NmeaSentence("GPRMC,123521,A,4807.038,N,01131.000,E,,,230394,,,A")), NmeaSentence::Rmc);
    EXPECT_EQ(parser_.fix.cog, 4500);
    EXPECT_EQ(parser_.fix.sog, 5144);
    parser_.Reset();
    ASSERT_EQ(parser_.Parse(NmeaSentence("GPRMC,123521,A,4807.038,N,01131.000,E,,,230394,,,A")), NmeaSentence::Rmc);
    EXPECT_EQ(parser_.fix.cog, kCogLimit);
    EXPECT_EQ(parser_.fix.sog, kSogNotAvailable);
}

// One parser over a receiver's seconds: a field one sentence type gives and the other leaves empty stands for the
// empty field while it is at most 2 s old, and is gone once it is older, no sentence having given it again. The
// giving sentence at 0 s, the leaving one at 1.5 s and at 2.5 s. By hand: 045.0 degrees is 4500 hundredths, 10.0 kn
// is 10 * 1852 / 3.6 = 5144.4 mm/s.
TEST_F(NmeaParserTest, AFieldTheOtherSentenceGaveGoesOnceItIsOlderThanTwoSeconds)
{
    struct Case {
        const char* name;
        const char* giving;
        const char* leaving;
        uint16_t cog[3];  // after the giving sentence, then after the leaving one at 1.5 s and at 2.5 s
        uint16_t sog[3];
    };
    const Case cases[] = {
        {"a VTG's course for an RMC without one",
         "GPVTG,045.0,T,,M,010.0,N,18.5,K,A",
         "GPRMC,123519,A,4807.038,N,01131.000,E,010.0,,230394,,,A",
         {4500, 4500, kCogLimit},
         {5144, 5144, 5144}},
        {"an RMC's speed for a VTG without one",
         "GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A",
         "GPVTG,045.0,T,,M,,N,,K,A",
         {4500, 4500, 4500},
         {5144, 5144, kSogNotAvailable}},
        {"an RMC's course and speed for a GGA",
         "GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A",
         "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
         {4500, 4500, kCogLimit},
         {5144, 5144, kSogNotAvailable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NmeaParser parser;
        ASSERT_NE(parser.Parse(NmeaSentence(c.giving)), NmeaSentence::None);
        EXPECT_EQ(parser.fix.cog, c.cog[0]);
        EXPECT_EQ(parser.fix.sog, c.sog[0]);
        for (int step = 1; step <= 2; ++step) {
            clock_.AdvanceMilliseconds(step == 1 ? 1500 : 1000);
            ASSERT_NE(parser.Parse(NmeaSentence(c.leaving)), NmeaSentence::None) << step;
            EXPECT_EQ(parser.fix.cog, c.cog[step]) << step;
            EXPECT_EQ(parser.fix.sog, c.sog[step]) << step;
        }
    }
}

// How long a course or speed an RMC or VTG gave stands: three of that type's own intervals, the shortest of its last
// four, at least 2 s (also while no interval is known) and at most 30 s. Each type by its own sentences only. The
// holds worked by hand from the arrival times (milliseconds of the steady clock from the first sentence).
TEST_F(NmeaParserTest, MotionHoldFollowsEachSentenceTypesOwnRate)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> rmcAt;
        std::vector<uint64_t> vtgAt;
        uint64_t rmcHold;
        uint64_t vtgHold;
    };
    const Case cases[] = {
        {"none yet", {}, {}, 2000, 2000},
        {"one RMC", {0}, {}, 2000, 2000},
        {"RMC each second", {0, 1000, 2000}, {}, 3000, 2000},
        {"RMC each half second: no less than 2 s", {0, 500, 1000}, {}, 2000, 2000},
        {"RMC each fifth second, VTG each second", {0, 5000, 10000}, {0, 1000, 2000}, 15000, 3000},
        {"RMC each tenth second", {0, 10000}, {}, 30000, 2000},
        {"RMC each 20 s: no more than 30 s", {0, 20000, 40000}, {}, 30000, 2000},
        {"two RMCs within one millisecond", {0, 1000, 1000}, {}, 2000, 2000},
        // The last interval is 60000: 3 x 60 s, beyond the longest hold.
        {"each second, a minute's silence", {0, 1000, 2000, 3000, 4000, 64000}, {}, 30000, 2000},
        {"each second, a minute's silence, each second again", {0, 1000, 2000, 64000, 65000}, {}, 3000, 2000},
        // From each second to each fifth second: the first interval of 5000 sets it.
        {"each second, then each fifth second once", {0, 1000, 2000, 7000}, {}, 15000, 2000},
        {"each fifth second, then each second once", {0, 5000, 10000, 11000}, {}, 3000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NmeaParser parser;
        const uint64_t start = clock_.TickMilliseconds();
        std::vector<std::pair<uint64_t, const char*>> sentences;
        for (uint64_t at : c.rmcAt) {
            sentences.emplace_back(at, "GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A");
        }
        for (uint64_t at : c.vtgAt) {
            sentences.emplace_back(at, "GPVTG,045.0,T,,M,010.0,N,18.5,K,A");
        }
        std::stable_sort(sentences.begin(), sentences.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [at, body] : sentences) {
            clock_.AdvanceMilliseconds(start + at - clock_.TickMilliseconds());
            ASSERT_NE(parser.Parse(NmeaSentence(body)), NmeaSentence::None) << body;
        }
        EXPECT_EQ(parser.MotionHoldMilliseconds(NmeaSentence::Rmc), c.rmcHold);
        EXPECT_EQ(parser.MotionHoldMilliseconds(NmeaSentence::Vtg), c.vtgHold);
        clock_.AdvanceMilliseconds(100000);
    }
}

// Until when the course and speed stand (steady-clock milliseconds from the first sentence): the time of the sentence
// that gave what stands plus that sentence type's hold by the rate of its own talker; none when nothing stands. A
// receiver that says it has lost its fix (RMC status V, GGA fix quality 0 also with empty position fields) ends them,
// and no VTG gives any until an RMC or GGA brings a fix again. Rates by hand: 1000 ms apart, 3000; 5000 apart, 15000.
TEST_F(NmeaParserTest, CourseAndSpeedStandUntilTheirHoldAndEndWithALostFix)
{
    const char* gprmc = "GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A";
    const char* gnrmc = "GNRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A";
    const char* vtg = "GPVTG,045.0,T,,M,010.0,N,18.5,K,A";
    const char* gga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    const char* rmcLost = "GPRMC,123519,V,4807.038,N,01131.000,E,010.0,045.0,230394,,,N";
    const char* ggaLost = "GPGGA,123519,,,,,0,00,99.9,,M,,M,,";
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, const char*>> sentences;
        std::optional<uint64_t> until;  // none: no course or speed stands
    };
    const Case cases[] = {
        {"one RMC", {{0, gprmc}}, 2000},
        {"RMC each second", {{0, gprmc}, {1000, gprmc}, {2000, gprmc}}, 5000},
        {"RMC each second, a GGA after", {{0, gprmc}, {1000, gprmc}, {1500, gga}}, 4000},
        {"two talkers 50 ms apart each fifth second",
         {{0, gprmc}, {50, gnrmc}, {5000, gprmc}, {5050, gnrmc}},
         20050},
        {"RMC each second, then status V", {{0, gprmc}, {1000, gprmc}, {1500, rmcLost}}, std::nullopt},
        {"RMC each second, then GGA quality 0 without a position", {{0, gprmc}, {1000, gprmc}, {1500, ggaLost}},
         std::nullopt},
        {"a lost fix, then a VTG with values", {{0, gprmc}, {1000, rmcLost}, {1100, vtg}}, std::nullopt},
        {"a lost fix, a GGA with a fix, then a VTG", {{0, gprmc}, {1000, ggaLost}, {1500, gga}, {1600, vtg}}, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NmeaParser parser;
        const uint64_t start = clock_.TickMilliseconds();
        for (const auto& [at, body] : c.sentences) {
            clock_.AdvanceMilliseconds(start + at - clock_.TickMilliseconds());
            parser.Parse(NmeaSentence(body));
        }
        const std::optional<uint64_t> course = parser.CourseStandsUntil();
        const std::optional<uint64_t> speed = parser.SpeedStandsUntil();
        ASSERT_EQ(course.has_value(), c.until.has_value());
        ASSERT_EQ(speed.has_value(), c.until.has_value());
        if (c.until) {
            EXPECT_EQ(*course - start, *c.until);
            EXPECT_EQ(*speed - start, *c.until);
            EXPECT_EQ(parser.fix.cog, 4500);
        } else {
            EXPECT_EQ(parser.fix.cog, kCogLimit);
            EXPECT_EQ(parser.fix.sog, kSogNotAvailable);
        }
        clock_.AdvanceMilliseconds(100000);
    }
    // A GGA without a fix says so by its quality, whatever its position fields hold.
    NmeaParser parser;
    EXPECT_EQ(parser.Parse(NmeaSentence(ggaLost)), NmeaSentence::None);
    EXPECT_EQ(parser.lastError, NmeaParseError::NoFix);
    EXPECT_TRUE(parser.FixLost());
}

// A GGA carries neither course nor speed: it changes neither. It hands on what the last RMC or VTG left standing,
// and so never brings back a value an RMC or VTG has since left empty; a VTG marked not valid (mode N) leaves what
// stands (an RMC of status V is a lost fix, which ends it: LostFixEndsCourseAndSpeed). By hand: 045.0 degrees is 4500 hundredths, 10.0 kn is 10 * 1852 / 3.6 = 5144.4 mm/s.
TEST_F(NmeaParserTest, AGgaChangesNeitherCourseNorSpeed)
{
    const char* gga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    const struct {
        const char* name;
        std::vector<const char*> before;  // 300 ms apart
        uint16_t cog;
        uint16_t sog;
    } cases[] = {
        {"after an RMC", {"GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A"}, 4500, 5144},
        {"after an RMC with both, then one with neither",
         {"GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A",
          "GPRMC,123519,A,4807.038,N,01131.000,E,,,230394,,,A"},
         kCogLimit,
         kSogNotAvailable},
        {"after a VTG with both, then one without a course",
         {"GPVTG,045.0,T,,M,010.0,N,18.5,K,A", "GPVTG,,T,,M,010.0,N,18.5,K,A"},
         kCogLimit,
         5144},
        {"after an RMC, then a VTG marked not valid",
         {"GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A", "GPVTG,090.0,T,,M,020.0,N,37.0,K,N"},
         4500,
         5144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NmeaParser parser;
        for (const char* body : c.before) {
            parser.Parse(NmeaSentence(body));
            clock_.AdvanceMilliseconds(300);
        }
        ASSERT_EQ(parser.Parse(NmeaSentence(gga)), NmeaSentence::Gga);
        EXPECT_EQ(parser.fix.cog, c.cog);
        EXPECT_EQ(parser.fix.sog, c.sog);
        clock_.AdvanceMilliseconds(100000);
    }
}

// A VTG carries no position: it takes the course and the speed, and leaves the status and the position with the time
// of the sentence that gave them (none yet, 0; then the RMC's second, however many VTGs follow).
TEST_F(NmeaParserTest, VtgTakesCourseAndSpeedButNotTheStatusOrThePositionsTime)
{
    parser_.fix.status = 'V';
    ASSERT_EQ(parser_.Parse(NmeaSentence("IIVTG,054.7,T,034.4,M,005.5,N,010.2,K")), NmeaSentence::Vtg);
    EXPECT_EQ(parser_.fix.cog, 5470);
    EXPECT_EQ(parser_.fix.sog, 2829);
    EXPECT_EQ(parser_.fix.status, 'V');
    EXPECT_EQ(parser_.fix.fixTime, 0);
    EXPECT_STREQ(parser_.fix.talker, "II");

    ASSERT_EQ(parser_.Parse(NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,010.0,045.0,230394,,,A")),
              NmeaSentence::Rmc);
    for (int second = 1; second <= 60; ++second) {
        clock_.AdvanceMilliseconds(1000);
        ASSERT_EQ(parser_.Parse(NmeaSentence("GPVTG,046.0,T,,M,011.0,N,20.4,K,A")), NmeaSentence::Vtg);
        EXPECT_EQ(parser_.fix.fixTime, 1700000000) << second;
        EXPECT_EQ(parser_.fix.latitude, 48117300) << second;
        EXPECT_EQ(parser_.fix.status, 'A') << second;
    }
    // 46.0 degrees is 4600 hundredths; 11.0 kn is 11 * 1852 / 3.6 = 5658.9 mm/s.
    EXPECT_EQ(parser_.fix.cog, 4600);
    EXPECT_EQ(parser_.fix.sog, 5659);
}

TEST_F(NmeaParserTest, RateOfTurnAndHeading)
{
    ASSERT_EQ(parser_.Parse(NmeaSentence("HEROT,-012.3,A")), NmeaSentence::Rot);
    EXPECT_FLOAT_EQ(parser_.fix.rot, -12.3f);
    EXPECT_EQ(parser_.fix.rotStatus, 'A');
    EXPECT_EQ(parser_.fix.rotTime, 1700000000);
    clock_.AdvanceMilliseconds(2000);
    ASSERT_EQ(parser_.Parse(NmeaSentence("HEHDT,274.07,T")), NmeaSentence::Hdt);
    EXPECT_FLOAT_EQ(parser_.fix.heading, 274.07f);
    EXPECT_EQ(parser_.fix.headingStatus, 'A');
    EXPECT_EQ(parser_.fix.headingTime, 1700000002);
    ASSERT_EQ(parser_.Parse(NmeaSentence("TIROT,+5,a")), NmeaSentence::Rot);
    EXPECT_FLOAT_EQ(parser_.fix.rot, 5.0f);
    ASSERT_EQ(parser_.Parse(NmeaSentence("HEHDT,.5,t")), NmeaSentence::Hdt);
    EXPECT_FLOAT_EQ(parser_.fix.heading, 0.5f);

    const struct {
        const char* body;
        NmeaParseError error;
    } cases[] = {
        {"HEROT,3.0,V", NmeaParseError::Status},
        {"HEROT,,A", NmeaParseError::Number},
        {"HEROT,1e3,A", NmeaParseError::Number},
        {"HEROT,nan,A", NmeaParseError::Number},
        {"HEHDT,274.07,M", NmeaParseError::Status},
        {"HEHDT,,T", NmeaParseError::Number},
        {"HEHDT,-,T", NmeaParseError::Number},
        {"HEROT,1000000000000000000000000000000000000000.0,A", NmeaParseError::Number},  // beyond a float
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parser_.Parse(NmeaSentence(c.body)), NmeaSentence::None) << c.body;
        EXPECT_EQ(parser_.lastError, c.error) << c.body;
    }
    EXPECT_EQ(parser_.fix.rotStatus, 'V');
    EXPECT_EQ(parser_.fix.headingStatus, 'V');
    EXPECT_FLOAT_EQ(parser_.fix.rot, 5.0f);
    EXPECT_FLOAT_EQ(parser_.fix.heading, 0.5f);
}

}  // namespace
}  // namespace Velkor
