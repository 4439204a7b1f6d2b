// The sentence dispatch: where the own ship's position comes from (source modes), targets and aids from AIS,
// GPS fixes, the rate of turn, server records of the own ship and virtual boarding.
#include "traffic/SentenceDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/traffic/TrafficFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "traffic/StoreOwner.h"
#include "traffic/TrafficInterface.h"

namespace Velkor {
namespace {

using TestSupport::AisSentence;
using TestSupport::AisSentenceOptions;
using TestSupport::AisSentences;
using TestSupport::Gga;
using TestSupport::PositionSentence;
using TestSupport::Rmc;
using TestSupport::Rot;
using TestSupport::Vtg;

constexpr int64_t kStart = 1700000000;
constexpr uint32_t kOwn = 413000001;
constexpr uint32_t kOther = 413000002;

// A copy of the own ship, taken under its mutex.
ShipRecord OwnCopy()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    return own.ownShip;
}

// A copy of a target (a record with MMSI kNoMmsi when absent).
ShipRecord TargetCopy(uint32_t mmsi)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const ShipRecord* target = table.Find(mmsi);
    return target != nullptr ? *target : ShipRecord(kNoMmsi);
}

size_t TargetCount()
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    return table.Targets().size();
}

SourceMode Mode()
{
    return OwnShipState::Instance().sourceMode.load();
}

class DispatchTest : public testing::Test {
protected:
    DispatchTest()
    {
        clock_.AdvanceMilliseconds(3600000);  // the steady clock well past 0
        clock_.SetCalendarSeconds(kStart);
        TestSupport::ResetTrafficState();
    }
    ~DispatchTest() override { TestSupport::ResetTrafficState(); }

    void Advance(int64_t seconds) { clock_.AdvanceMilliseconds(static_cast<uint64_t>(seconds) * 1000); }
    int64_t Now() { return clock_.CalendarSeconds(); }

    FakeClock clock_;
    ScopedClock scoped_{clock_};
    TestSupport::ScopedTimeZone zone_{"UTC0"};
};

TEST_F(DispatchTest, OwnTransponderFirstThenGpsAfterTwentyFiveSeconds)
{
    DispatchSentence(PositionSentence(kOwn, true, 31.0, 122.0));
    EXPECT_EQ(Mode(), SourceMode::OwnAis);
    ShipRecord own = OwnCopy();
    EXPECT_EQ(own.mmsi, kOwn);
    EXPECT_EQ(own.latitude, 31000000);
    EXPECT_EQ(own.longitude, 122000000);
    EXPECT_EQ(own.source, kSourceAisSentence);
    EXPECT_EQ(own.time, kStart);
    EXPECT_EQ(LastOwnAisTime().load(), kStart);
    EXPECT_EQ(TargetCount(), 0u);  // without an own MMSI the own transponder is the own ship only

    // GPS within 25 s of the own AIS leaves the own ship alone: the GPS takes over a little before her last AIS
    // position is judged too old (30 s).
    EXPECT_EQ(kOwnAisHoldSeconds, 25);
    for (int64_t step : {10, 20}) {
        Advance(step - (Now() - kStart));
        DispatchSentence(Rmc(31.5, 122.5));
        EXPECT_EQ(Mode(), SourceMode::OwnAis) << step;
        EXPECT_EQ(OwnCopy().latitude, 31000000) << step;
    }
    Advance(5);  // exactly 25 s: still held
    DispatchSentence(Rmc(31.5, 122.5));
    EXPECT_EQ(Mode(), SourceMode::OwnAis);

    Advance(1);
    DispatchSentence(Rmc(31.5, 122.5));
    EXPECT_EQ(Mode(), SourceMode::OwnGps);
    own = OwnCopy();
    EXPECT_EQ(own.latitude, 31500000);
    EXPECT_EQ(own.longitude, 122500000);
    EXPECT_EQ(own.source, kSourceGpsSentence);
    EXPECT_EQ(own.epfd, 1);
    EXPECT_EQ(own.time, kStart + 26);
    EXPECT_EQ(own.mmsi, kOwn);  // a GPS fix does not clear what the transponder told
    {
        OwnShipState& state = OwnShipState::Instance();
        std::lock_guard lock(state.Mutex());
        EXPECT_EQ(state.talker, "GP");
    }

    // Own AIS again takes over at once.
    DispatchSentence(PositionSentence(kOwn, true, 31.25, 122.0));
    EXPECT_EQ(Mode(), SourceMode::OwnAis);
    EXPECT_EQ(OwnCopy().latitude, 31250000);
}

TEST_F(DispatchTest, GpsWithoutAnyAisAndInvalidFixes)
{
    DispatchSentence(Rmc(30.0, 121.0, 'V'));  // refused by the parser: no mode change
    EXPECT_EQ(Mode(), SourceMode::None);
    DispatchSentence(Gga(30.0, 121.0, 7));
    EXPECT_EQ(Mode(), SourceMode::OwnGps);
    ShipRecord own = OwnCopy();
    EXPECT_EQ(own.latitude, 30000000);
    EXPECT_EQ(own.accuracy, 1);  // HDOP 0.9
    OwnShipState& state = OwnShipState::Instance();
    {
        std::lock_guard lock(state.Mutex());
        EXPECT_EQ(state.satellites, 7);
        EXPECT_EQ(state.satellitesTime, kStart);
        EXPECT_EQ(state.talker, "GN");
    }
    // An RMC marked invalid leaves the fix invalid: a following VTG moves nothing.
    Advance(5);
    DispatchSentence(Rmc(30.5, 121.0, 'V'));
    DispatchSentence(TestSupport::NmeaSentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"));
    EXPECT_EQ(OwnCopy().time, kStart);
}

// The GPS sentences of the motion tables below: the own ship at 31N 122E on 045 at 10 kn, each field given or empty.
struct MotionSentences {
    std::string rmc = Rmc(31.0, 122.0, 'A', "010.0", "045.0");
    std::string rmcNoCourse = Rmc(31.0, 122.0, 'A', "010.0", "");
    std::string rmcNoSpeed = Rmc(31.0, 122.0, 'A', "", "045.0");
    std::string vtg = Vtg("045.0", "010.0");
    std::string vtgNoCourse = Vtg("", "010.0");
    std::string vtgNoSpeed = Vtg("045.0", "");
    std::string vtgNotValid = Vtg("090.0", "020.0", 'N');  // its data marked not valid
    std::string gga = Gga(31.0, 122.0, 8);
};

// By hand: 045.0 degrees is 4500 hundredths; 10 kn is 10 * 1852 m / 3600 s = 5144.4 mm/s.
constexpr uint16_t kMotionCourse = 4500;
constexpr uint16_t kMotionSpeed = 5144;

// A receiver's sentences, each at its millisecond of the second, sent every second: from the second second on, after
// every sentence the own course and speed are what the last two seconds gave. A field one sentence leaves empty keeps
// what the other type gave a moment before, whichever comes first; a field no sentence gives is not available, never
// 0; a VTG marked not valid gives nothing.
TEST_F(DispatchTest, OwnCourseAndSpeedFromTheSentencesOfEachSecond)
{
    const MotionSentences m;
    struct Timed {
        uint64_t atMs;
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<Timed> second;
        uint16_t cog;
        uint16_t sog;
    };
    const Case cases[] = {
        {"RMC then VTG, the VTG's course empty", {{0, m.rmc}, {300, m.vtgNoCourse}}, kMotionCourse, kMotionSpeed},
        {"RMC then VTG, the VTG's speed empty", {{0, m.rmc}, {300, m.vtgNoSpeed}}, kMotionCourse, kMotionSpeed},
        {"RMC then VTG, the RMC's course empty", {{0, m.rmcNoCourse}, {300, m.vtg}}, kMotionCourse, kMotionSpeed},
        {"RMC then VTG, the RMC's speed empty", {{0, m.rmcNoSpeed}, {300, m.vtg}}, kMotionCourse, kMotionSpeed},
        {"VTG then RMC, the RMC's course empty", {{0, m.vtg}, {300, m.rmcNoCourse}}, kMotionCourse, kMotionSpeed},
        {"VTG then RMC, the RMC's speed empty", {{0, m.vtg}, {300, m.rmcNoSpeed}}, kMotionCourse, kMotionSpeed},
        {"VTG then RMC, the VTG's course empty", {{0, m.vtgNoCourse}, {300, m.rmc}}, kMotionCourse, kMotionSpeed},
        {"VTG then RMC, the VTG's speed empty", {{0, m.vtgNoSpeed}, {300, m.rmc}}, kMotionCourse, kMotionSpeed},
        {"GGA then VTG", {{0, m.gga}, {300, m.vtg}}, kMotionCourse, kMotionSpeed},
        {"VTG then GGA", {{0, m.vtg}, {300, m.gga}}, kMotionCourse, kMotionSpeed},
        {"GGA with VTG, the VTG's course empty", {{0, m.gga}, {300, m.vtgNoCourse}}, kCogLimit, kMotionSpeed},
        {"GGA with VTG, the VTG's speed empty", {{0, m.gga}, {300, m.vtgNoSpeed}}, kMotionCourse, kSogNotAvailable},
        {"RMC, GGA and VTG, the VTG's course empty",
         {{0, m.rmc}, {100, m.gga}, {300, m.vtgNoCourse}},
         kMotionCourse,
         kMotionSpeed},
        {"RMC and VTG, both speeds empty", {{0, m.rmcNoSpeed}, {300, m.vtgNoSpeed}}, kMotionCourse, kSogNotAvailable},
        {"RMC and VTG, both courses empty", {{0, m.rmcNoCourse}, {300, m.vtgNoCourse}}, kCogLimit, kMotionSpeed},
        {"RMC alone, the speed empty", {{0, m.rmcNoSpeed}}, kMotionCourse, kSogNotAvailable},
        {"RMC alone, the course empty", {{0, m.rmcNoCourse}}, kCogLimit, kMotionSpeed},
        {"GGA alone", {{0, m.gga}}, kCogLimit, kSogNotAvailable},
        {"RMC then a VTG marked not valid", {{0, m.rmc}, {300, m.vtgNotValid}}, kMotionCourse, kMotionSpeed},
        {"RMC without a course then a VTG marked not valid",
         {{0, m.rmcNoCourse}, {300, m.vtgNotValid}},
         kCogLimit,
         kMotionSpeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetTrafficState();
        const uint64_t start = clock_.TickMilliseconds();
        for (uint64_t second = 0; second < 3; ++second) {
            for (const Timed& sentence : c.second) {
                clock_.AdvanceMilliseconds(start + second * 1000 + sentence.atMs - clock_.TickMilliseconds());
                DispatchSentence(sentence.text);
                if (second > 0) {
                    const ShipRecord own = OwnCopy();
                    EXPECT_EQ(own.cog, c.cog) << "second " << second << " after " << sentence.text;
                    EXPECT_EQ(own.sog, c.sog) << "second " << second << " after " << sentence.text;
                }
            }
        }
        // Past the last second, to the next case's.
        clock_.AdvanceMilliseconds(start + 3000 - clock_.TickMilliseconds());
    }
}

// A value one sentence gave stands for the field another leaves empty for 2 s, and no longer, while that sentence
// type's interval is not yet known. The own ship's time is that of the last RMC or GGA: a VTG carries no position.
TEST_F(DispatchTest, AFieldAnotherSentenceGaveStandsForTwoSeconds)
{
    const MotionSentences m;
    const struct {
        const char* name;
        std::string first;
        uint64_t gapMs;
        std::string then;
        uint16_t cog;
        uint16_t sog;
    } cases[] = {
        {"a VTG without a course 2.0 s after the RMC's", m.rmc, 2000, m.vtgNoCourse, kMotionCourse, kMotionSpeed},
        {"a VTG without a course 2.001 s after the RMC's", m.rmc, 2001, m.vtgNoCourse, kCogLimit, kMotionSpeed},
        {"a VTG without a speed 2.001 s after the RMC's", m.rmc, 2001, m.vtgNoSpeed, kMotionCourse, kSogNotAvailable},
        {"an RMC without a course 1.9 s after the VTG's", m.vtg, 1900, m.rmcNoCourse, kMotionCourse, kMotionSpeed},
        {"an RMC without a course 2.1 s after the VTG's", m.vtg, 2100, m.rmcNoCourse, kCogLimit, kMotionSpeed},
        {"a GGA 2.0 s after the VTG", m.vtg, 2000, m.gga, kMotionCourse, kMotionSpeed},
        {"a GGA 2.1 s after the VTG", m.vtg, 2100, m.gga, kCogLimit, kSogNotAvailable},
        // A sentence never stands for itself: a receiver of RMC alone that has lost its course has none.
        {"an RMC without a course 0.5 s after an RMC with one", m.rmc, 500, m.rmcNoCourse, kCogLimit, kMotionSpeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetTrafficState();
        DispatchSentence(c.first);
        const int64_t firstSecond = Now();
        clock_.AdvanceMilliseconds(c.gapMs);
        DispatchSentence(c.then);
        const ShipRecord own = OwnCopy();
        EXPECT_EQ(own.cog, c.cog);
        EXPECT_EQ(own.sog, c.sog);
        EXPECT_EQ(own.time, c.then == m.vtgNoCourse || c.then == m.vtgNoSpeed ? firstSecond : Now());
        clock_.AdvanceMilliseconds(5000);
    }
}

// How many times the own ship was handed to the history recorder (each an own row of the day file).
size_t OwnRows(TestSupport::RecordingHistory& history)
{
    const std::vector<std::string> calls = history.Take();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), "own"));
}

// RMC, GGA and VTG each second, then the RMC and GGA fall silent while VTG goes on for 60 s (a filter that passes
// VTG alone, or the device that sent RMC and GGA gone quiet). A VTG has no position: the own ship stays at the last
// RMC's place under that RMC's second, no own row is noted for a second of VTG alone, and her course and speed
// follow the VTG. So the fix ages: past 30 s the card no longer shows it. The same for an own GPS and for a ship
// boarded with the own GPS.
TEST_F(DispatchTest, VtgAloneKeepsThePositionAndItsTime)
{
    struct Case {
        const char* name;
        bool boarded;
        uint8_t source;  // the own source tag the RMC and GGA leave, which a VTG keeps
    };
    const Case cases[] = {
        {"own GPS", false, kSourceGpsSentence},
        {"boarded with the own GPS", true, kSourceAisSentence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetTrafficState();
        if (c.boarded) {
            OwnMmsi().store(kOther);  // as BoardTarget(true, true) leaves them
            BoardedWithOwnGps().store(1);
        }
        TestSupport::RecordingHistory history;
        const uint64_t startMs = clock_.TickMilliseconds();
        const int64_t start = Now();
        auto to = [&](int64_t second, uint64_t ms) {
            clock_.AdvanceMilliseconds(startMs + static_cast<uint64_t>(second) * 1000 + ms - clock_.TickMilliseconds());
        };
        // The control: each second's RMC and GGA move her (one row each), at 31N plus a ten-thousandth of a degree
        // a second; the VTG notes none.
        for (int64_t second = 0; second < 5; ++second) {
            const double latitude = 31.0 + 1e-4 * static_cast<double>(second);
            to(second, 0);
            DispatchSentence(Rmc(latitude, 122.0, 'A', "010.0", "045.0"));
            to(second, 100);
            DispatchSentence(Gga(latitude, 122.0, 8));
            to(second, 300);
            DispatchSentence(Vtg("045.0", "010.0"));
            const ShipRecord own = OwnCopy();
            EXPECT_EQ(own.time, start + second) << second;
            EXPECT_EQ(own.latitude, 31000000 + 100 * second) << second;
            EXPECT_EQ(OwnRows(history), 2u) << second;
        }
        // VTG alone: the course turns a degree a second from 046.0 (4600 hundredths on), at 12.0 kn
        // (12 * 1852 m / 3600 s = 6173.3 mm/s).
        for (int64_t second = 5; second < 65; ++second) {
            to(second, 300);
            DispatchSentence(Vtg(std::to_string(41 + second) + ".0", "012.0"));
            const ShipRecord own = OwnCopy();
            EXPECT_EQ(own.time, start + 4) << second;
            EXPECT_EQ(own.latitude, 31000400) << second;
            EXPECT_EQ(own.longitude, 122000000) << second;
            EXPECT_EQ(own.cog, (41 + second) * 100) << second;
            EXPECT_EQ(own.sog, 6173) << second;
            EXPECT_EQ(own.source, c.source) << second;
            EXPECT_EQ(OwnRows(history), 0u) << second;
            std::vector<int32_t> status;
            GetOwnShipStatus(status);
            ASSERT_FALSE(status.empty());
            EXPECT_EQ(status[0], second - 4) << second;  // the fix age the connection block shows
            EXPECT_EQ(OwnFixShown(status[0]), second - 4 <= 30) << second;
        }
        to(66, 0);
    }
}

// A receiver that says it has lost its fix gives the own ship nothing, and a VTG after it gives nothing either: her
// position stays with its time, and the course and speed the receiver gave before end with its fix.
TEST_F(DispatchTest, AVtgAfterALostFixGivesNothing)
{
    const struct {
        const char* name;
        std::string lost;
    } cases[] = {
        {"RMC status V", Rmc(31.1, 122.1, 'V', "020.0", "090.0")},
        {"GGA fix quality 0", TestSupport::NmeaSentence("GNGGA,120001,3106.000,N,12206.000,E,0,00,99.9,,M,,M,,")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetTrafficState();
        DispatchSentence(Rmc(31.0, 122.0, 'A', "010.0", "045.0"));
        const int64_t fixSecond = Now();
        TestSupport::RecordingHistory history;
        Advance(1);
        DispatchSentence(c.lost);
        clock_.AdvanceMilliseconds(300);
        DispatchSentence(Vtg("090.0", "020.0"));
        const ShipRecord own = OwnCopy();
        EXPECT_EQ(own.time, fixSecond);
        EXPECT_EQ(own.latitude, 31000000);
        EXPECT_EQ(own.cog, kCogLimit);  // not the 045.0 and 10.0 kn of the last good RMC, nor the VTG's
        EXPECT_EQ(own.sog, kSogNotAvailable);
        EXPECT_EQ(OwnRows(history), 0u);
        Advance(5);
    }
}

// Receivers that send the course and speed less often than the position. After the GGA of each second (the own row
// of that second) the own course and speed read the values the last RMC or VTG gave, 'v', or not available, '-'.
// They stand for three of that sentence type's intervals (the shortest of its last four), at least 2 s, at most
// 30 s, and for 2 s while no interval is known. Each second the GGA comes at .000, the RMC at .050, the VTG at .100.
// By hand: 213.7 degrees is 21370 hundredths; 7.30 kn is 7.3 * 1852 m / 3600 s = 3755.4 mm/s.
TEST_F(DispatchTest, CourseAndSpeedStandByTheReceiversOwnRate)
{
    constexpr uint16_t kCourse = 21370;
    constexpr uint16_t kSpeed = 3755;
    const std::string rmc = Rmc(31.0, 122.0, 'A', "007.30", "213.7");
    const std::string rmcNoCourse = Rmc(31.0, 122.0, 'A', "007.30", "");
    const std::string vtg = Vtg("213.7", "007.30");
    const std::string gga = Gga(31.0, 122.0, 8);
    auto every = [](int period, int from, int until) {
        return [=](int second) { return second >= from && second < until && (second - from) % period == 0; };
    };
    struct Case {
        const char* name;
        std::function<bool(int)> rmcAt;  // whether the second has an RMC
        std::function<bool(int)> vtgAt;
        const std::string* rmcText;
        std::string course;  // per second from 0
        std::string speed;
    };
    const Case cases[] = {
        // The first RMC's values stand 2 s (GGAs at 1 and 2 s); from the second RMC on, 15 s: no gap between RMCs.
        {"GGA each second, RMC each fifth second",
         every(5, 0, 100), every(1, 0, 0), &rmc,
         "-vv---" + std::string(30, 'v'),
         "-vv---" + std::string(30, 'v')},
        // 1-Hz RMC: they stand 3 s; the last RMC at 9.050 s, its values are gone at the GGA of 13 s (3.95 s on).
        {"RMC and GGA each second, the RMC stopping after 10 s",
         every(1, 0, 10), every(1, 0, 0), &rmc,
         "-" + std::string(12, 'v') + std::string(8, '-'),
         "-" + std::string(12, 'v') + std::string(8, '-')},
        // RMC each tenth second: they stand 30 s (3 * 10 s, the upper bound), no longer after the last at 30 s.
        {"GGA each second, RMC each tenth second until 40 s",
         every(10, 0, 40), every(1, 0, 0), &rmc,
         "-vv" + std::string(8, '-') + std::string(50, 'v') + std::string(10, '-'),
         "-vv" + std::string(8, '-') + std::string(50, 'v') + std::string(10, '-')},
        // An RMC without a course each second takes the course of a VTG each fifth second under the VTG's 15 s.
        {"GGA and RMC without a course each second, VTG each fifth second",
         every(1, 0, 100), every(5, 0, 100), &rmcNoCourse,
         "-vv---" + std::string(30, 'v'),
         std::string("-") + std::string(35, 'v')},
        // After a minute of RMC silence the one RMC's values stand the longest hold, 30 s (the GGAs of 66 to 95 s,
        // 29.95 s after it at most), as long as the fix itself: its interval is the last one known.
        {"RMC and GGA each second, a minute without RMC, one RMC, none again",
         [](int second) { return second < 5 || second == 65; }, every(1, 0, 0), &rmc,
         "-" + std::string(7, 'v') + std::string(58, '-') + std::string(30, 'v') + std::string(4, '-'),
         "-" + std::string(7, 'v') + std::string(58, '-') + std::string(30, 'v') + std::string(4, '-')},
        // From each second to each fifth second: the RMC at 10 s, 6 s after the one before, makes its values stand
        // 18 s, and each later one 15 s; no gap.
        {"RMC and GGA each second for 5 s, then GGA each second and RMC each fifth second",
         [](int second) { return second < 5 || (second >= 10 && second % 5 == 0); }, every(1, 0, 0), &rmc,
         "-" + std::string(7, 'v') + "---" + std::string(30, 'v'),
         "-" + std::string(7, 'v') + "---" + std::string(30, 'v')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.course.size(), c.speed.size());
        TestSupport::ResetTrafficState();
        const uint64_t startMs = clock_.TickMilliseconds();
        const int64_t start = Now();
        auto to = [&](int second, uint64_t ms) {
            clock_.AdvanceMilliseconds(startMs + static_cast<uint64_t>(second) * 1000 + ms - clock_.TickMilliseconds());
        };
        for (int second = 0; second < static_cast<int>(c.course.size()); ++second) {
            to(second, 0);
            DispatchSentence(gga);
            const ShipRecord own = OwnCopy();
            EXPECT_EQ(own.time, start + second) << second;
            EXPECT_EQ(own.cog, c.course[static_cast<size_t>(second)] == 'v' ? kCourse : kCogLimit) << second;
            EXPECT_EQ(own.sog, c.speed[static_cast<size_t>(second)] == 'v' ? kSpeed : kSogNotAvailable) << second;
            if (c.rmcAt(second)) {
                to(second, 50);
                DispatchSentence(*c.rmcText);
            }
            if (c.vtgAt(second)) {
                to(second, 100);
                DispatchSentence(vtg);
            }
        }
        to(static_cast<int>(c.course.size()) + 60, 0);
    }
}

// One receiver as a pilot may meet it: RMC, GGA and VTG each second for 10 s; then VTG alone for 18 s (its RMC and
// GGA filtered out); then GGA each second and RMC each fifth second. Course 000.0 (0) and 10.0 kn (10 * 1852 / 3.6 =
// 5144.4 mm/s) throughout. The VTG stretch notes no own row and leaves her time at the last GGA's second; after it,
// each GGA notes her row with the course and speed of the RMC before it: never "not available".
TEST_F(DispatchTest, AControlThenVtgAloneThenASlowRmc)
{
    constexpr uint16_t kSpeed = 5144;
    TestSupport::RecordingHistory history;
    const uint64_t startMs = clock_.TickMilliseconds();
    const int64_t start = Now();
    auto to = [&](int second, uint64_t ms) {
        clock_.AdvanceMilliseconds(startMs + static_cast<uint64_t>(second) * 1000 + ms - clock_.TickMilliseconds());
    };
    auto latitude = [](int second) { return 15.075 + 1e-5 * second; };
    for (int second = 0; second < 43; ++second) {
        SCOPED_TRACE(second);
        const bool control = second < 10;
        const bool vtgAlone = second >= 10 && second < 28;
        if (control || (!vtgAlone && (second - 28) % 5 == 0)) {
            to(second, 0);
            DispatchSentence(Rmc(latitude(second), -5.067, 'A', "010.0", "000.0"));
        }
        if (!vtgAlone) {
            to(second, 100);
            DispatchSentence(Gga(latitude(second), -5.067, 8));
        }
        if (control || vtgAlone) {
            to(second, 200);
            DispatchSentence(Vtg("000.0", "010.0"));
        }
        const ShipRecord own = OwnCopy();
        EXPECT_EQ(own.cog, 0);
        EXPECT_EQ(own.sog, kSpeed);
        EXPECT_EQ(own.time, vtgAlone ? start + 9 : start + second);
        const size_t rows = OwnRows(history);
        if (vtgAlone) {
            EXPECT_EQ(rows, 0u);
        } else {
            EXPECT_EQ(rows, control || (second - 28) % 5 == 0 ? 2u : 1u);
        }
    }
}

TEST_F(DispatchTest, OwnMmsiTargetUpdatesTargetAndOwnShip)
{
    OwnMmsi().store(kOwn);
    DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 90, 64));
    EXPECT_EQ(Mode(), SourceMode::OwnAis);
    const ShipRecord target = TargetCopy(kOwn);
    ASSERT_EQ(target.mmsi, kOwn);
    EXPECT_EQ(target.latitude, 31000000);
    const ShipRecord own = OwnCopy();
    EXPECT_EQ(own.mmsi, kOwn);
    EXPECT_EQ(own.latitude, 31000000);
    EXPECT_EQ(own.heading, 9000);
    EXPECT_EQ(own.rot, target.rot);
    EXPECT_EQ(LastOwnAisTime().load(), kStart);

    // Another ship's report from the own transponder only makes a target, but counts as own AIS.
    Advance(40);
    DispatchSentence(PositionSentence(kOther, true, 30.0, 121.0));
    EXPECT_EQ(TargetCopy(kOther).latitude, 30000000);
    EXPECT_EQ(OwnCopy().latitude, 31000000);
    EXPECT_EQ(OwnCopy().mmsi, kOwn);
    EXPECT_EQ(LastOwnAisTime().load(), kStart + 40);

    // Another vessel's report updates the table only, and is no own AIS.
    Advance(5);
    DispatchSentence(PositionSentence(kOther, false, 30.5, 121.0));
    EXPECT_EQ(TargetCopy(kOther).latitude, 30500000);
    EXPECT_EQ(LastOwnAisTime().load(), kStart + 40);

    // With the own MMSI set, GPS never takes the own ship back, however long the AIS is silent.
    Advance(100);
    DispatchSentence(Rmc(29.0, 120.0));
    EXPECT_EQ(Mode(), SourceMode::OwnAis);
    EXPECT_EQ(OwnCopy().latitude, 31000000);
}

TEST_F(DispatchTest, OwnTransponderReportOfTheOwnMmsi)
{
    OwnMmsi().store(kOwn);
    {
        OwnShipState& state = OwnShipState::Instance();
        std::lock_guard lock(state.Mutex());
        state.ownShip.mmsi = 999;
    }
    DispatchSentence(PositionSentence(kOwn, true, 31.0, 122.0));
    EXPECT_EQ(Mode(), SourceMode::OwnAis);
    EXPECT_EQ(TargetCopy(kOwn).latitude, 31000000);
    const ShipRecord own = OwnCopy();
    EXPECT_EQ(own.latitude, 31000000);
    EXPECT_EQ(own.mmsi, 999u);  // the own record's MMSI is not written from the own transponder here
    EXPECT_EQ(LastOwnAisTime().load(), kStart);
}

TEST_F(DispatchTest, StaticMessagesGoWhereTheirSourceSays)
{
    TestSupport::RawStaticVoyage raw;
    raw.mmsi = kOwn;
    raw.name = "OWN SHIP";
    raw.callSign = "BXYZ";
    raw.a = 80;
    raw.b = 20;
    raw.c = 5;
    raw.d = 10;
    raw.destination = "SHANGHAI";
    AisSentenceOptions own;
    own.own = true;

    // From the own transponder without an own MMSI: the own ship, not the table.
    for (const std::string& sentence : AisSentences(TestSupport::EncodeStaticVoyage(raw), own)) {
        DispatchSentence(sentence);
    }
    ShipRecord record = OwnCopy();
    EXPECT_EQ(record.mmsi, kOwn);
    EXPECT_STREQ(record.name, "OWN SHIP");
    EXPECT_STREQ(record.destination, "SHANGHAI");
    EXPECT_EQ(record.length, 1000);
    EXPECT_EQ(TargetCount(), 0u);
    EXPECT_EQ(Mode(), SourceMode::None);  // static messages never change the mode
    EXPECT_EQ(LastOwnAisTime().load(), 0);

    // From the own transponder with the own MMSI set: the table only.
    OwnMmsi().store(kOwn);
    raw.name = "RENAMED";
    for (const std::string& sentence : AisSentences(TestSupport::EncodeStaticVoyage(raw), own)) {
        DispatchSentence(sentence);
    }
    EXPECT_STREQ(TargetCopy(kOwn).name, "RENAMED");
    EXPECT_STREQ(OwnCopy().name, "OWN SHIP");

    // Message 24 of another vessel: the table.
    TestSupport::RawStaticPartA partA;
    partA.mmsi = kOther;
    partA.name = "OTHER";
    DispatchSentence(AisSentence(TestSupport::EncodeStaticPartA(partA)));
    TestSupport::RawStaticPartB partB;
    partB.mmsi = kOther;
    partB.callSign = "BOTH";
    partB.a = 10;
    partB.b = 10;
    partB.c = 2;
    partB.d = 2;
    DispatchSentence(AisSentence(TestSupport::EncodeStaticPartB(partB)));
    const ShipRecord other = TargetCopy(kOther);
    EXPECT_STREQ(other.name, "OTHER");
    EXPECT_STREQ(other.callSign, "BOTH");
    EXPECT_EQ(other.length, 200);
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    EXPECT_TRUE(table.NameIndex().Contains("OTHER", kOther));
}

TEST_F(DispatchTest, OwnAndReceivedTwoPartMessagesUnderOneIdKeepTheirShips)
{
    // A multiplexer mixes the own transponder (talker AI, "VDO") with a receiver (AB, "VDM"); both number their
    // two-part messages from 1 on channel A, and the parts arrive interleaved.
    TestSupport::RawStaticVoyage ownShip;
    ownShip.mmsi = kOwn;
    ownShip.name = "OWN SHIP";
    ownShip.destination = "SHANGHAI";
    TestSupport::RawStaticVoyage otherShip;
    otherShip.mmsi = 211000012;
    otherShip.name = "SHIP 2";
    otherShip.destination = "HAMBURG";
    AisSentenceOptions own;
    own.talker = "AI";
    own.own = true;
    own.sequenceId = "1";
    AisSentenceOptions received = own;
    received.talker = "AB";
    received.own = false;
    const std::vector<std::string> vdo = AisSentences(TestSupport::EncodeStaticVoyage(ownShip), own);
    const std::vector<std::string> vdm = AisSentences(TestSupport::EncodeStaticVoyage(otherShip), received);
    ASSERT_EQ(vdo.size(), 2u);
    ASSERT_EQ(vdm.size(), 2u);

    for (const std::string* sentence : {&vdo[0], &vdm[0], &vdo[1], &vdm[1]}) {
        DispatchSentence(*sentence);
    }
    const ShipRecord record = OwnCopy();
    EXPECT_EQ(record.mmsi, kOwn);
    EXPECT_STREQ(record.name, "OWN SHIP");
    EXPECT_STREQ(record.destination, "SHANGHAI");
    const ShipRecord target = TargetCopy(211000012);
    EXPECT_EQ(target.mmsi, 211000012u);
    EXPECT_STREQ(target.name, "SHIP 2");
    EXPECT_STREQ(target.destination, "HAMBURG");
    EXPECT_EQ(TargetCount(), 1u);
}

TEST_F(DispatchTest, ClassBExtendedFromTheOwnTransponder)
{
    TestSupport::RawClassBExtended raw;
    raw.position.mmsi = kOwn;
    raw.position.sog = 50;
    raw.position.latitude = TestSupport::AisAngle(31.0);
    raw.position.longitude = TestSupport::AisAngle(122.0);
    raw.position.cog = 900;
    raw.position.heading = 90;
    raw.name = "SMALL CRAFT";
    raw.a = 8;
    raw.b = 4;
    raw.c = 2;
    raw.d = 2;
    AisSentenceOptions own;
    own.own = true;
    DispatchSentence(AisSentence(TestSupport::EncodeClassBExtended(raw), own));
    EXPECT_EQ(Mode(), SourceMode::OwnAis);
    ShipRecord record = OwnCopy();
    EXPECT_EQ(record.latitude, 31000000);
    EXPECT_EQ(record.heading, 9000);
    EXPECT_STREQ(record.name, "SMALL CRAFT");
    EXPECT_EQ(record.length, 120);

    // The same report carrying the own MMSI from another vessel: the own ship takes the position only.
    OwnMmsi().store(kOwn);
    raw.name = "NEW NAME";
    raw.position.latitude = TestSupport::AisAngle(31.5);
    DispatchSentence(AisSentence(TestSupport::EncodeClassBExtended(raw)));
    record = OwnCopy();
    EXPECT_EQ(record.latitude, 31500000);
    EXPECT_STREQ(record.name, "SMALL CRAFT");
    EXPECT_STREQ(TargetCopy(kOwn).name, "NEW NAME");
}

TEST_F(DispatchTest, AidsToNavigation)
{
    TestSupport::RawAtoN raw;
    raw.mmsi = 994130001;
    raw.aidType = 14;
    raw.name = "BUOY";
    raw.nameExtension = "EAST";
    raw.latitude = TestSupport::AisAngle(31.1);
    raw.longitude = TestSupport::AisAngle(122.1);
    DispatchSentence(AisSentence(TestSupport::EncodeAtoN(raw)));
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const AtoNRecord* aid = table.FindAtoN(994130001);
    ASSERT_NE(aid, nullptr);
    EXPECT_EQ(aid->aidType, 14);
    EXPECT_EQ(aid->latitude, 31100000);
    // The name ends at its '@' padding, which ends the extension too.
    EXPECT_EQ(aid->name, "BUOY");
    EXPECT_EQ(aid->source, AtoNSource::Sentence);
    EXPECT_TRUE(table.Targets().empty());
}

TEST_F(DispatchTest, RateOfTurnSentences)
{
    OwnShipState& own = OwnShipState::Instance();
    DispatchSentence(Rot("12.5", 'V'));
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.rotFromSentence, 0.0f);
        EXPECT_EQ(own.rotSentenceTime, 0);
    }
    DispatchSentence(Rot("-12.5", 'A'));
    std::lock_guard lock(own.Mutex());
    EXPECT_EQ(own.rotFromSentence, -12.5f);
    EXPECT_EQ(own.rotSentenceTime, kStart);
}

TEST_F(DispatchTest, RateOfTurnBySource)
{
    OwnShipState& own = OwnShipState::Instance();
    struct Case {
        RotSource source;
        float sentenceRate;    // degrees per minute
        int64_t sentenceAge;   // seconds
        double predictorRate;  // degrees per minute
        int16_t expected;      // hundredths of a degree per second
    };
    const Case cases[] = {
        {RotSource::Ais, 30.0f, 0, 30.0, 77},         // the AIS value stays
        {RotSource::Sentence, 30.0f, 30, 0.0, 50},    // 30 / 60 degrees per second
        {RotSource::Sentence, -0.9f, 0, 0.0, -2},     // -1.5 rounds away from zero
        {RotSource::Sentence, 30.0f, 31, 0.0, 0},     // too old
        {RotSource::Sentence, 720.0f, 0, 0.0, 1200},  // the limit itself
        {RotSource::Predictor, 0.0f, 0, 800.0, 0},    // 1333 is out of range
        {RotSource::Predictor, 0.0f, 0, -45.0, -75},
        {static_cast<RotSource>(7), 30.0f, 0, 30.0, 77},  // any other source leaves it alone
    };
    for (const Case& c : cases) {
        std::lock_guard lock(own.Mutex());
        own.ownShip.rot = 77;
        own.rotSource = c.source;
        own.rotFromSentence = c.sentenceRate;
        own.rotSentenceTime = Now() - c.sentenceAge;
        own.predictor.rateOfTurn = c.predictorRate;  // the predictor is invalid: no fix changes it
        RefreshOwnShipDerived();
        EXPECT_EQ(own.ownShip.rot, c.expected) << static_cast<int>(c.source) << " " << c.sentenceRate;
    }
}

TEST_F(DispatchTest, TheStoredRotSettingTakesEffect)
{
    SetRotSource(RotSource::Sentence);
    DispatchSentence(Rot("6.0", 'A'));
    OwnMmsi().store(kOwn);
    DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 90, 64));
    EXPECT_EQ(OwnCopy().rot, 10);  // 6 degrees a minute from the ROT sentence, not the AIS value
    SetRotSource(RotSource::Ais);
    DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 90, 64));
    EXPECT_EQ(OwnCopy().rot, TargetCopy(kOwn).rot);
}

TEST_F(DispatchTest, PredictorFollowsTheOwnShip)
{
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard lock(own.Mutex());
        own.ownDimensions = {1500, 250, 100, 300};
    }
    // The settings' dimensions come with the next refresh; a report without heading feeds no fix.
    OwnMmsi().store(kOwn);
    DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 511));
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_TRUE(own.predictor.valid);
        EXPECT_EQ(own.predictor.length, 150.0);
        EXPECT_EQ(own.predictor.fromStern, 30.0);
        EXPECT_EQ(own.predictor.firstFixTime, 0.0);  // no heading: no fix
        EXPECT_DOUBLE_EQ(own.predictor.filters[0]->observationNoise.data[0][0], 6e-4);
    }
    DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 90));
    const double firstFix = 3600.0;
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.predictor.firstFixTime, firstFix);
    }
    // The AIS record's own dimensions win in source mode 3 unless the manual flag is set.
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.length = 1500;  // as the own ship's own static data would set it
        own.ownShip.beam = 200;
        own.ownShip.portOffset = 100;
        own.ownShip.sternOffset = 500;
    }
    Advance(1);
    DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 90));
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.predictor.beam, 20.0);
        EXPECT_EQ(own.predictor.fromStern, 50.0);
        EXPECT_EQ(own.predictor.firstFixTime, firstFix + 1.0);  // re-initialised, then this fix
    }
    own.manualDimensions.store(1);
    Advance(1);
    DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 90));
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.predictor.beam, 25.0);
        EXPECT_EQ(own.predictor.firstFixTime, firstFix + 2.0);
    }
    // A fix more than 30 s after the last one starts the tracking again.
    Advance(10);
    DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 90));
    Advance(31);
    DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 90));
    std::lock_guard lock(own.Mutex());
    EXPECT_EQ(own.predictor.firstFixTime, firstFix + 43.0);
    EXPECT_EQ(own.predictor.lastFixTime, firstFix + 43.0);
}

// A ship boarded with the own GPS takes her heading from her AIS and her position from the GPS. Each GPS position is
// fed to the predictor once; a heading that comes without a new position feeds none, so that once the GPS falls
// silent the AIS headings never pass her last position off as one given now: the predictor's last fix stays the last
// GPS one, and its speeds are not shown once that is more than 30 s old.
TEST_F(DispatchTest, AHeadingWithoutANewPositionFeedsThePredictorNone)
{
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard lock(own.Mutex());
        own.ownDimensions = {1500, 250, 100, 300};
    }
    OwnMmsi().store(kOther);  // as BoardTarget(true, true) leaves them
    BoardedWithOwnGps().store(1);
    const double firstTick = static_cast<double>(clock_.TickMilliseconds()) / 1000.0;
    auto lastFix = [&own] {
        std::lock_guard lock(own.Mutex());
        return own.predictor.lastFixTime;
    };
    // A heading first, then each second's RMC, GGA and the ship's own report: one fix a second, at the RMC.
    DispatchSentence(PositionSentence(kOther, false, 31.0, 122.0, 90));
    for (int64_t second = 0; second < 3; ++second) {
        const double latitude = 31.0 + 1e-4 * static_cast<double>(second);
        DispatchSentence(Rmc(latitude, 122.0, 'A', "010.0", "000.0"));
        EXPECT_EQ(lastFix(), firstTick + static_cast<double>(second)) << second;
        clock_.AdvanceMilliseconds(100);
        DispatchSentence(Gga(latitude, 122.0, 8));
        clock_.AdvanceMilliseconds(100);
        DispatchSentence(PositionSentence(kOther, false, 31.0, 122.0, 91));
        EXPECT_EQ(lastFix(), firstTick + static_cast<double>(second)) << "the GGA and the report bring no new position";
        clock_.AdvanceMilliseconds(800);
    }
    std::vector<double> speeds;
    EXPECT_TRUE(GetRecentOwnShipPrediction(speeds));
    // The GPS falls silent; her reports go on every two seconds for a minute.
    const double lastGpsFix = firstTick + 2.0;
    for (int64_t second = 3; second < 63; second += 2) {
        DispatchSentence(PositionSentence(kOther, false, 31.0, 122.0, 92));
        EXPECT_EQ(lastFix(), lastGpsFix) << second;
        EXPECT_EQ(OwnCopy().heading, 9200) << second;
        clock_.AdvanceMilliseconds(2000);
    }
    EXPECT_FALSE(GetRecentOwnShipPrediction(speeds)) << "the speeds of a position 60 s old";
    // The GPS again: its position is fed.
    DispatchSentence(Rmc(31.001, 122.0, 'A', "010.0", "000.0"));
    EXPECT_EQ(lastFix(), static_cast<double>(clock_.TickMilliseconds()) / 1000.0);
}

// A VTG carries no position: after the own transponder falls silent it does not make the GPS the source of her
// position; the next RMC or GGA does.
TEST_F(DispatchTest, AVtgDoesNotMakeTheGpsHerPositionSource)
{
    for (const bool rmc : {true, false}) {
        SCOPED_TRACE(rmc ? "RMC" : "GGA");
        TestSupport::ResetTrafficState();
        DispatchSentence(PositionSentence(kOwn, true, 31.0, 122.0));
        ASSERT_EQ(Mode(), SourceMode::OwnAis);
        const int64_t aisTime = Now();
        Advance(31);
        DispatchSentence(Vtg("045.0", "010.0"));
        EXPECT_EQ(Mode(), SourceMode::OwnAis);
        EXPECT_EQ(OwnCopy().time, aisTime);
        Advance(1);
        DispatchSentence(rmc ? Rmc(31.5, 122.5, 'A', "010.0", "045.0") : Gga(31.5, 122.5, 8));
        EXPECT_EQ(Mode(), SourceMode::OwnGps);
        EXPECT_EQ(OwnCopy().latitude, 31500000);
        EXPECT_EQ(OwnCopy().time, Now());
    }
}

TEST_F(DispatchTest, OwnShipFromServerRecord)
{
    ShipRecord record(kOther);
    record.latitude = 31000000;
    record.longitude = 122000000;
    record.sog = 3000;
    record.cog = 4500;
    record.heading = 4400;
    record.rot = 12;
    record.navigationStatus = 0;
    record.source = kSourceAisServer;
    record.time = kStart;  // a position of this second

    ApplyOwnShipFromServer(record);  // no own MMSI: nothing
    EXPECT_EQ(Mode(), SourceMode::None);
    OwnMmsi().store(kOwn);
    ApplyOwnShipFromServer(record);  // another MMSI: nothing
    EXPECT_EQ(Mode(), SourceMode::None);

    record.mmsi = kOwn;
    ApplyOwnShipFromServer(record);
    EXPECT_EQ(Mode(), SourceMode::OwnAis);
    ShipRecord own = OwnCopy();
    EXPECT_EQ(own.mmsi, kOwn);
    EXPECT_EQ(own.latitude, 31000000);
    EXPECT_EQ(own.sog, 3000);
    EXPECT_EQ(own.heading, 4400);
    EXPECT_EQ(own.navigationStatus, 0);
    EXPECT_EQ(own.source, kSourceAisSentence);
    EXPECT_EQ(own.time, kStart);

    // Boarded with own GPS: only heading and rate of turn, the source kind becoming AIS.
    BoardedWithOwnGps().store(1);
    {
        OwnShipState& state = OwnShipState::Instance();
        std::lock_guard lock(state.Mutex());
        state.ownShip.source = kSourceGpsSentence;
    }
    record.latitude = 30000000;
    record.heading = 27000;
    record.rot = -30;
    Advance(1);
    record.time = kStart + 1;  // newer than the record that gave her heading
    ApplyOwnShipFromServer(record);
    own = OwnCopy();
    EXPECT_EQ(own.latitude, 31000000);
    EXPECT_EQ(own.heading, 27000);
    EXPECT_EQ(own.rot, -30);
    EXPECT_EQ(own.source, kSourceAisSentence);
}

// A server record of the own MMSI is the target table's copy of her: its time is that of its last position, however
// old the server says it is, and a record that brought static data only keeps the position and time the table had.
// The own ship moves only to a position newer than hers, under the record's time, and takes the course, speed and
// heading given with it; a record not newer than her, or with a time ahead of the clock, changes none of them and
// notes no own row. Her position before: a VDM of the own MMSI at 31N 122E, heading 045, course 044.0 (4400), speed
// 10.0 kn (100 tenths: 10 * 1852 m / 3600 s = 5144.4 mm/s), some seconds before now (none: no position).
TEST_F(DispatchTest, OwnShipFromServerRecordTakesOnlyANewerPosition)
{
    struct Case {
        const char* name;
        std::optional<int64_t> ownBefore;       // seconds before now of the own ship's VDM (negative: ahead)
        std::optional<int64_t> recordAge;       // seconds before now of the record's position; none: the table's copy
        bool moves;
        int64_t expectedAge;  // of the own ship's time after it
    };
    const Case cases[] = {
        {"static data only: the table's copy, as the VDM 300 s ago left it", 300, std::nullopt, false, 300},
        {"a fix the server gives as 5 min old, the own ship without a position", std::nullopt, 300, true, 300},
        {"a fix 5 min old, the own ship's 400 s old", 400, 300, true, 300},
        {"a fix 5 min old, the own ship's 10 s old", 10, 300, false, 10},
        {"a fix 2 s old, the own ship's 10 s old", 10, 2, true, 2},
        {"another place at the own ship's second, arriving after hers", 10, 10, true, 10},
        {"a fix 60 s ahead of the clock", 10, -60, false, 10},
        {"a fix 60 s ahead of the clock, the own ship without a position", std::nullopt, -60, false, 0},
        {"the own ship's fix an hour ahead of the clock (set back since), a fix 5 s old", -3600, 5, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetTrafficState();
        OwnMmsi().store(kOwn);
        const int64_t now = Now();
        if (c.ownBefore) {
            clock_.SetCalendarSeconds(now - *c.ownBefore);
            DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 45));
            clock_.SetCalendarSeconds(now);
        }
        ShipRecord record = TargetCopy(kOwn);
        if (c.recordAge) {
            record = ShipRecord(kOwn);
            record.latitude = 31500000;
            record.longitude = 122500000;
            record.sog = 3000;
            record.cog = 9000;
            record.heading = 9100;
            record.navigationStatus = 0;
            record.source = kSourceAisServer;
            record.time = now - *c.recordAge;
        }
        TestSupport::RecordingHistory history;
        ApplyOwnShipFromServer(record);
        EXPECT_EQ(Mode(), SourceMode::OwnAis);
        const ShipRecord own = OwnCopy();
        EXPECT_EQ(own.time, c.ownBefore || c.moves ? now - c.expectedAge : 0);
        EXPECT_EQ(OwnRows(history), c.moves ? 1u : 0u);
        if (c.moves) {
            EXPECT_EQ(own.latitude, 31500000);
            EXPECT_EQ(own.longitude, 122500000);
            EXPECT_EQ(own.sog, 3000);
            EXPECT_EQ(own.cog, 9000);
            EXPECT_EQ(own.heading, 9100);
            EXPECT_EQ(own.source, kSourceAisSentence);
        } else if (c.ownBefore) {
            EXPECT_EQ(own.latitude, 31000000);
            EXPECT_EQ(own.longitude, 122000000);
            EXPECT_EQ(own.sog, 5144);
            EXPECT_EQ(own.cog, 4400);
            EXPECT_EQ(own.heading, 4500);
        } else {
            EXPECT_EQ(own.latitude, kNoPosition);
        }
        Advance(1);
    }
}

TEST_F(DispatchTest, BoardingResults)
{
    TargetTable& table = TargetTable::Instance();
    EXPECT_EQ(BoardTarget(true, false), BoardResult::NoPickedTarget);
    EXPECT_EQ(TargetCount(), 0u);

    // A picked target with no record gets one, which has never moved: too old.
    {
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = kOther;
    }
    EXPECT_EQ(BoardTarget(true, true), BoardResult::StaleTarget);
    EXPECT_EQ(TargetCount(), 1u);
    EXPECT_EQ(BoardedWithOwnGps().load(), 0);  // a refused boarding changes nothing
    EXPECT_EQ(OwnMmsi().load(), kNoMmsi);

    DispatchSentence(PositionSentence(kOther, false, 31.0, 122.0, 180));
    Advance(61);
    EXPECT_EQ(BoardTarget(true, false), BoardResult::StaleTarget);

    // Within 60 s: the own ship becomes the target.
    DispatchSentence(Rmc(30.0, 121.0));
    ASSERT_EQ(Mode(), SourceMode::OwnGps);
    DispatchSentence(PositionSentence(kOther, false, 31.0, 122.0, 180));
    Advance(60);
    EXPECT_EQ(BoardTarget(true, false), BoardResult::Done);
    EXPECT_EQ(Mode(), SourceMode::OwnAis);
    EXPECT_EQ(OwnMmsi().load(), kOther);
    EXPECT_EQ(SavedSourceMode().load(), SourceMode::OwnGps);
    ShipRecord own = OwnCopy();
    EXPECT_EQ(own.mmsi, kOther);
    EXPECT_EQ(own.latitude, 31000000);
    EXPECT_EQ(own.heading, 18000);

    // Leaving restores the mode saved at boarding, with the own ship reset.
    EXPECT_EQ(BoardTarget(false, false), BoardResult::Done);
    EXPECT_EQ(Mode(), SourceMode::OwnGps);
    EXPECT_EQ(OwnMmsi().load(), kNoMmsi);
    own = OwnCopy();
    EXPECT_EQ(own.mmsi, 0u);
    EXPECT_EQ(own.latitude, kNoPosition);
}

TEST_F(DispatchTest, BoardingWithOwnGps)
{
    DispatchSentence(Rmc(30.0, 121.0));
    DispatchSentence(PositionSentence(kOther, false, 31.0, 122.0, 180, 20));
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = kOther;
    }
    ASSERT_EQ(BoardTarget(true, true), BoardResult::Done);
    EXPECT_EQ(BoardedWithOwnGps().load(), 1);
    ShipRecord own = OwnCopy();
    EXPECT_EQ(own.latitude, 30000000);  // the position stays with the own GPS
    EXPECT_EQ(own.heading, 18000);
    EXPECT_EQ(own.rot, TargetCopy(kOther).rot);

    // The target's AIS gives only heading and rate of turn; the GPS gives the position.
    Advance(1);
    DispatchSentence(PositionSentence(kOther, false, 31.5, 122.0, 190, 0));
    own = OwnCopy();
    EXPECT_EQ(own.latitude, 30000000);
    EXPECT_EQ(own.heading, 19000);
    EXPECT_EQ(own.rot, 0);
    EXPECT_EQ(TargetCopy(kOther).latitude, 31500000);
    DispatchSentence(Rmc(30.1, 121.0));
    own = OwnCopy();
    EXPECT_EQ(own.latitude, 30100000);
    EXPECT_EQ(own.source, kSourceAisSentence);  // GPS position, AIS heading

    EXPECT_EQ(BoardTarget(false, false), BoardResult::Done);
    EXPECT_EQ(BoardedWithOwnGps().load(), 0);
}

TEST_F(DispatchTest, BoardingAgesByThePlaybackClock)
{
    DispatchSentence(PositionSentence(kOther, false, 31.0, 122.0, 180));
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = kOther;
    }
    Advance(300);
    TestSupport::FakePlayback playback;
    playback.now = kStart + 30;  // the recorded day's time, not the wall clock
    EXPECT_EQ(BoardTarget(true, false), BoardResult::Done);
    playback.now = kStart + 61;
    EXPECT_EQ(BoardTarget(true, false), BoardResult::StaleTarget);
    playback.active = false;
    EXPECT_EQ(BoardTarget(true, false), BoardResult::StaleTarget);
}

TEST_F(DispatchTest, MalformedInputChangesNothing)
{
    const std::string inputs[] = {
        "",
        "!AIVDM,1,1,,A,15M67FC000G?ufbE`FepT@3n00Sa,0*00",  // checksum
        "$GPRMC,123519,A,4807.038,N*00",
        "garbage without any frame",
        std::string(300, '!'),
    };
    for (const std::string& input : inputs) {
        DispatchSentence(input);
    }
    EXPECT_EQ(Mode(), SourceMode::None);
    EXPECT_EQ(TargetCount(), 0u);
    EXPECT_EQ(OwnCopy().latitude, kNoPosition);
}

// The own ship as every reader takes her (ShipNow), under the own-ship mutex.
ShipRecord OwnNow()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    return own.ShipNow();
}

// A GPS's course and speed lapse by the clock once their hold has passed, read between sentences as well as at them,
// and a receiver that says it has lost its fix ends them at once. RMC, GGA and VTG come each second for 10 s (GGA at
// .000, RMC at .050, VTG at .100; course 045.0 = 4500, 10.0 kn = 10 * 1852 / 3.6 = 5144.4 mm/s), then each case goes
// on its own way (the slow case from the start); the motion is read every 250 ms through the sailing block's status (GetOwnShipStatus) and the own
// record as the readers take it. By hand: 1-s sentences hold 3 s, so the VTG of 9.100 s stands until 12.100 s; an
// RMC every fifth second holds 15 s, so the RMC of 15.050 s stands until 30.050 s.
TEST_F(DispatchTest, GpsCourseAndSpeedLapseByTheClock)
{
    const std::string rmc = Rmc(31.0, 122.0, 'A', "010.0", "045.0");
    const std::string vtg = Vtg("045.0", "010.0");
    const std::string vtgNew = Vtg("090.0", "020.0");
    const std::string gga = Gga(31.0, 122.0, 8);
    const std::string rmcLost = Rmc(31.0, 122.0, 'V', "010.0", "045.0");
    const std::string ggaLost = TestSupport::NmeaSentence("GNGGA,120000,,,,,0,00,,,M,,M,,");
    struct Sent {
        const std::string* gga;  // at .000, null for none
        const std::string* rmc;  // at .050
        const std::string* vtg;  // at .100
    };
    struct Case {
        const char* name;
        std::function<Sent(int)> after;  // what each second from 10 s on sends
        std::function<Sent(int)> before;  // what each second before 10 s sends
        uint64_t readFromMs;             // read from this time on (ms from the start)
        uint64_t standsUntilMs;          // the course and speed read until this time, none after
        int seconds;                     // how long the run is read
    };
    auto everySecond = [&](int) { return Sent{&gga, &rmc, &vtg}; };
    const Case cases[] = {
        {"every sentence stops", [](int) { return Sent{}; }, everySecond, 1000, 12100, 40},
        {"RMC status V and GGA quality 0, VTG going on with the same values",
         [&](int) { return Sent{&ggaLost, &rmcLost, &vtg}; }, everySecond, 1000, 9999, 30},
        {"RMC status V and GGA quality 0, VTG going on with new values",
         [&](int) { return Sent{&ggaLost, &rmcLost, &vtgNew}; }, everySecond, 1000, 9999, 30},
        {"RMC status V alone, VTG going on", [&](int) { return Sent{nullptr, &rmcLost, &vtg}; }, everySecond, 1000,
         10049, 30},
        {"GGA quality 0 alone, VTG going on", [&](int) { return Sent{&ggaLost, nullptr, &vtg}; }, everySecond, 1000,
         9999, 30},
        {"GGA each second and RMC each fifth second until 20 s, then nothing",
         [&](int second) {
             return second < 20 ? Sent{&gga, second % 5 == 0 ? &rmc : nullptr, nullptr} : Sent{};
         },
         [&](int second) { return Sent{&gga, second % 5 == 0 ? &rmc : nullptr, nullptr}; }, 6000, 30050, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetTrafficState();
        const uint64_t startMs = clock_.TickMilliseconds();
        auto to = [&](uint64_t ms) { clock_.AdvanceMilliseconds(startMs + ms - clock_.TickMilliseconds()); };
        auto send = [&](const std::string* sentence, uint64_t ms) {
            if (sentence != nullptr) {
                to(ms);
                DispatchSentence(*sentence);
            }
        };
        for (int second = 0; second < c.seconds; ++second) {
            const Sent sent = second < 10 ? c.before(second) : c.after(second);
            const uint64_t base = static_cast<uint64_t>(second) * 1000;
            for (uint64_t at : {uint64_t{0}, uint64_t{250}, uint64_t{500}, uint64_t{750}}) {
                if (at == 0) {
                    send(sent.gga, base);
                    // Read after the GGA of the second, before its RMC and VTG.
                } else if (at == 250) {
                    send(sent.rmc, base + 50);
                    send(sent.vtg, base + 100);
                }
                to(base + at);
                if (base + at < c.readFromMs) {
                    continue;  // before the receiver's rate is known
                }
                const bool stands = base + at <= c.standsUntilMs;
                std::vector<int32_t> status;
                GetOwnShipStatus(status);
                ASSERT_GE(status.size(), 5u);
                EXPECT_EQ(status[4], stands ? 4500 : kCogLimit) << base + at;
                EXPECT_EQ(status[3], stands ? 5144 : kSogNotAvailable) << base + at;
                const ShipRecord own = OwnNow();
                EXPECT_EQ(own.cog, stands ? 4500 : kCogLimit) << base + at;
                EXPECT_EQ(own.sog, stands ? 5144 : kSogNotAvailable) << base + at;
            }
        }
        to(static_cast<uint64_t>(c.seconds + 60) * 1000);
    }
}

// Two talkers giving the same slow RMC 50 ms apart ($GPRMC at .050 and $GNRMC at .100 each fifth second, GGA each
// second): each talker's rate is 5 s, so from the second pair on the course and speed stand 15 s and read without a
// gap; after the first pair alone, 2 s (no interval known), and the GGA of 5 s comes before the second pair. Read
// after each GGA: 'v' the values, '-' none.
TEST_F(DispatchTest, TwoTalkersOfOneSlowRmcKeepTheirOwnRates)
{
    const std::string gp = Rmc(31.0, 122.0, 'A', "010.0", "045.0");
    std::string gnBody = "GNRMC,120000,A," + TestSupport::Angle(31.0, 2) + ",N," + TestSupport::Angle(122.0, 3) +
                         ",E,010.0,045.0,010124,,";
    const std::string gn = TestSupport::NmeaSentence(gnBody);
    const std::string gga = Gga(31.0, 122.0, 8);
    const std::string expected = "-vv---" + std::string(30, 'v');
    const uint64_t startMs = clock_.TickMilliseconds();
    auto to = [&](int second, uint64_t ms) {
        clock_.AdvanceMilliseconds(startMs + static_cast<uint64_t>(second) * 1000 + ms - clock_.TickMilliseconds());
    };
    for (int second = 0; second < static_cast<int>(expected.size()); ++second) {
        to(second, 0);
        DispatchSentence(gga);
        const ShipRecord own = OwnNow();
        const bool stands = expected[static_cast<size_t>(second)] == 'v';
        EXPECT_EQ(own.cog, stands ? 4500 : kCogLimit) << second;
        EXPECT_EQ(own.sog, stands ? 5144 : kSogNotAvailable) << second;
        if (second % 5 == 0) {
            to(second, 50);
            DispatchSentence(gp);
            to(second, 100);
            DispatchSentence(gn);
        }
    }
}

// An own transponder whose reports carry no position (latitude 91, longitude 181: its own GNSS has no fix) beside a
// GPS sending a fix each second at .500 (latitude 31 + second / 1000). Such a report makes nothing her source and
// does not count as own AIS, so the GPS has her within 25 s of the transponder's last report with a position, and
// she is never without a fresh fix: read at .000 and after each fix, her fix age stays within 30 s, and from the
// second the GPS has her she is where the GPS says. The transponder reports every 2 s at .250; read right after each
// report, her source is what the fix before it left (none before the first fix, unless the report carries a
// position): a report without a position never makes the transponder her source, not even until the next fix.
//
// With an own MMSI set she follows the reports of that MMSI (her transponder's, or hers heard as another vessel's
// through a receiver beside it), never the GPS: a report of hers without a position makes her AIS her source no
// more than without an own MMSI, and counts as no own AIS. She has a source and a place (latitude 30) only once a
// report with a position came, and her fix is shown while that report is at most 30 s old.
TEST_F(DispatchTest, OwnTransponderWithoutAPositionLeavesHerToTheGps)
{
    constexpr int kNever = 1000;
    struct Case {
        const char* name;
        uint32_t ownMmsi;  // kNoMmsi: none set
        bool heardAsVdm;   // her reports come as another vessel's ("VDM"), not her transponder's own ("VDO")
        int validUntil;    // the transponder's reports carry a position before this second, none from it
        int silentFrom;    // it sends nothing from this second
        int gpsFrom;       // the first second whose fix is hers (by hand: the report at the last even second below
                           // validUntil, plus 26, the first whole second more than 25 s after it); never with an own
                           // MMSI set
    };
    const Case cases[] = {
        {"no position from the start", kNoMmsi, false, 0, kNever, 0},
        {"no position from 10 s", kNoMmsi, false, 10, kNever, 34},
        {"silent from 20 s", kNoMmsi, false, kNever, 20, 44},
        {"own MMSI set, no position from the start", kOwn, false, 0, kNever, kNever},
        {"own MMSI set, heard as another vessel's, no position from the start", kOwn, true, 0, kNever, kNever},
        {"own MMSI set, heard as another vessel's, no position from 10 s", kOwn, true, 10, kNever, kNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetTrafficState();
        OwnMmsi().store(c.ownMmsi);
        const bool mmsiSet = c.ownMmsi != kNoMmsi;
        clock_.AdvanceMilliseconds(1000 - clock_.TickMilliseconds() % 1000);  // at the start of a calendar second
        const uint64_t startMs = clock_.TickMilliseconds();
        const int64_t start = Now();
        auto to = [&](int second, uint64_t ms) {
            clock_.AdvanceMilliseconds(startMs + static_cast<uint64_t>(second) * 1000 + ms -
                                       clock_.TickMilliseconds());
        };
        int64_t lastWithPosition = 0;
        // With an own MMSI set: her source and place come from her reports with a position only, and her fix is
        // shown while the last of them is at most 30 s old.
        const auto checkByMmsi = [&](int second, const char* when) {
            std::vector<int32_t> status;
            GetOwnShipStatus(status);
            const bool placed = lastWithPosition != 0;
            EXPECT_EQ(Mode(), placed ? SourceMode::OwnAis : SourceMode::None) << second << when;
            EXPECT_EQ(OwnCopy().latitude, placed ? 30000000 : kNoPosition) << second << when;
            EXPECT_EQ(OwnFixShown(status[0]), placed && start + second - lastWithPosition <= 30)
                << second << when << " age " << status[0];
        };
        for (int second = 0; second < 70; ++second) {
            to(second, 0);
            std::vector<int32_t> status;
            GetOwnShipStatus(status);
            if (second > 0 && !mmsiSet) {
                EXPECT_TRUE(OwnFixShown(status[0])) << second << " age " << status[0];
            }
            if (second % 2 == 0 && second < c.silentFrom) {
                to(second, 250);
                const bool valid = second < c.validUntil;
                DispatchSentence(PositionSentence(kOwn, !c.heardAsVdm, valid ? 30.0 : 91.0, valid ? 121.0 : 181.0));
                if (valid) {
                    lastWithPosition = start + second;
                }
                EXPECT_EQ(LastOwnAisTime().load(), lastWithPosition) << second;
                if (mmsiSet) {
                    checkByMmsi(second, " after the report");
                } else {
                    const SourceMode before = second == 0 ? SourceMode::None
                                              : second - 1 >= c.gpsFrom ? SourceMode::OwnGps
                                                                        : SourceMode::OwnAis;
                    EXPECT_EQ(Mode(), valid ? SourceMode::OwnAis : before) << second << " after the report";
                }
            }
            to(second, 500);
            const double latitude = 31.0 + second / 1000.0;
            DispatchSentence(Rmc(latitude, 122.0));
            if (mmsiSet) {
                checkByMmsi(second, " after the fix");
                continue;
            }
            GetOwnShipStatus(status);
            EXPECT_TRUE(OwnFixShown(status[0])) << second << " age " << status[0];
            const ShipRecord own = OwnNow();
            if (second >= c.gpsFrom) {
                EXPECT_EQ(Mode(), SourceMode::OwnGps) << second;
                EXPECT_EQ(own.latitude, static_cast<int32_t>(std::lround(latitude * 1e6))) << second;
                EXPECT_EQ(own.time, start + second) << second;
            } else {
                EXPECT_EQ(Mode(), SourceMode::OwnAis) << second;
                EXPECT_EQ(own.latitude, 30000000) << second;
            }
        }
    }
}

// A heading no report renews reads as none once it is more than 30 s old, the age at which her fix no longer counts:
// her transponder's heading (075) while its later reports carry no position, and a boarded ship's heading while her
// position comes from the own GPS each second. Read each second after the report of 0 s.
TEST_F(DispatchTest, AHeadingNoReportRenewsLapsesAfterThirtySeconds)
{
    const struct {
        const char* name;
        bool boarded;
    } cases[] = {{"own transponder, later reports without a position", false}, {"boarded with the own GPS", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetTrafficState();
        if (c.boarded) {
            OwnMmsi().store(kOwn);
            BoardedWithOwnGps().store(1);
        }
        DispatchSentence(PositionSentence(kOwn, !c.boarded, 31.0, 122.0, 75));
        for (int second = 1; second <= 40; ++second) {
            Advance(1);
            if (c.boarded) {
                DispatchSentence(Rmc(31.0 + second / 1000.0, 122.0));
            } else if (second % 2 == 0) {
                DispatchSentence(PositionSentence(kOwn, true, 91.0, 181.0, 75));
            }
            EXPECT_EQ(OwnNow().heading, second <= 30 ? 7500 : kOwnHeadingNotAvailable) << second;
            std::vector<int32_t> status;
            GetOwnShipStatus(status);
            EXPECT_EQ(status[5], second <= 30 ? 7500 : kOwnHeadingNotAvailable) << second;
        }
    }
}

// Boarded with the own GPS, a server record of her MMSI gives her heading and rate of turn only when it is newer than
// the report that last gave her heading (the boarded ship's own report of 090 at 100 s), and only when it has a
// heading; a record ahead of the clock is none.
TEST_F(DispatchTest, AServerRecordGivesABoardedShipOnlyANewerHeading)
{
    const struct {
        const char* name;
        int64_t time;  // the record's, from the start; the clock reads 110 s
        uint16_t heading;
        bool taken;
    } cases[] = {
        {"120 s older than her heading", -20, 8000, false},
        {"of the second of her heading", 100, 8000, false},
        {"newer", 105, 8000, true},
        {"newer, without a heading", 105, kOwnHeadingNotAvailable, false},
        {"no dynamic part: no time, heading 0", 0 - kStart, 0, false},
        {"ahead of the clock", 115, 8000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ResetTrafficState();
        clock_.SetCalendarSeconds(kStart + 100);
        OwnMmsi().store(kOwn);
        BoardedWithOwnGps().store(1);
        DispatchSentence(PositionSentence(kOwn, false, 31.0, 122.0, 90, 10));
        const ShipRecord before = OwnNow();
        ASSERT_EQ(before.heading, 9000);
        clock_.SetCalendarSeconds(kStart + 110);
        ShipRecord record(kOwn);
        record.time = kStart + c.time;
        record.latitude = 30000000;
        record.longitude = 121000000;
        record.heading = c.heading;
        record.rot = -30;
        ApplyOwnShipFromServer(record);
        const ShipRecord own = OwnNow();
        EXPECT_EQ(own.heading, c.taken ? c.heading : 9000);
        EXPECT_EQ(own.rot, c.taken ? -30 : before.rot);
        EXPECT_EQ(own.latitude, before.latitude);  // her position stays the GPS's
    }
    clock_.SetCalendarSeconds(kStart);
}

// A GGA of any fix quality but 0 is a fix: 6 (the receiver's own estimate, dead reckoning) and 8 (a simulator) as 1
// (a satellite fix) is, also where the same receiver's RMC of that second says 'V'. Each second an RMC 'V', a GGA
// 0.1 s later and a VTG (090.0 at 10.0 kn = 10 * 1852 / 3.6 = 5144.4 mm/s) 0.1 s after it: the RMC 'V' ends her
// course and speed, the GGA moves her to its place (a ten-thousandth of a degree north each second) with the age of a
// fix of that second, 0, and a row in the day file, and the VTG after it gives her course and speed again.
TEST_F(DispatchTest, AGgaOfAnyFixQualityButZeroIsAFixAlsoBesideAnRmcV)
{
    const auto gga = [](double latitude, int quality) {
        return TestSupport::NmeaSentence("GPGGA,120000," + TestSupport::Angle(latitude, 2) + ",N," +
                                         TestSupport::Angle(122.0, 3) + ",E," + std::to_string(quality) +
                                         ",05,1.2,10.0,M,0.0,M,,");
    };
    for (const int quality : {1, 6, 8}) {
        SCOPED_TRACE(quality);
        TestSupport::ResetTrafficState();
        TestSupport::RecordingHistory history;
        for (int second = 0; second < 4; ++second) {
            const double latitude = 31.0 + 1e-4 * second;
            DispatchSentence(Rmc(latitude, 122.0, 'V', "010.0", "090.0"));
            if (second > 0) {  // before her first fix she has no course or speed to end
                EXPECT_EQ(OwnNow().cog, kCogLimit) << second;
                EXPECT_EQ(OwnNow().sog, kSogNotAvailable) << second;
            }
            clock_.AdvanceMilliseconds(100);
            DispatchSentence(gga(latitude, quality));
            const ShipRecord own = OwnNow();
            EXPECT_EQ(own.latitude, 31000000 + 100 * second) << second;
            EXPECT_EQ(own.longitude, 122000000) << second;
            EXPECT_EQ(own.time, Now()) << second;
            std::vector<int32_t> status;
            GetOwnShipStatus(status);
            ASSERT_EQ(status.size(), 8u);
            EXPECT_EQ(status[0], 0) << second;
            EXPECT_EQ(OwnRows(history), 1u) << second;
            clock_.AdvanceMilliseconds(100);
            DispatchSentence(Vtg("090.0", "010.0"));
            EXPECT_EQ(OwnNow().cog, 9000) << second;
            EXPECT_EQ(OwnNow().sog, 5144) << second;
            clock_.AdvanceMilliseconds(800);
        }
    }
}

// The position input switched through its own steps: the own ship emptied for a new generation, the new source
// started in it. The old source sent an RMC of 045.0 and 10.0 kn and the first fragment of ship A's voyage message;
// the new one sends a GGA and the second fragment of ship B's voyage message under the same key. Her first position
// from the new source has no course or speed, and no voyage message is made of A's first fragment and B's second;
// a late line of the old source after the new one began changes neither.
TEST_F(DispatchTest, ANewGenerationOfThePositionInputStartsTheDecodersAfresh)
{
    constexpr uint32_t kShipA = 413000010;
    constexpr uint32_t kShipB = 413000011;
    auto voyage = [](uint32_t mmsi, const char* name, const char* destination) {
        TestSupport::RawStaticVoyage raw;
        raw.mmsi = mmsi;
        raw.name = name;
        raw.callSign = "BXYZ";
        raw.destination = destination;
        return AisSentences(TestSupport::EncodeStaticVoyage(raw));
    };
    const std::vector<std::string> a = voyage(kShipA, "SHIP A", "XXXXXXXXXXXXXXXXXXXX");
    const std::vector<std::string> b = voyage(kShipB, "SHIP B", "YYYYYYYYYYYYYYYYYYYY");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);

    LiveSourceWriter oldSource(LiveInput::Position);
    oldSource.Start();
    oldSource.TakeUp();
    DispatchSentence(Rmc(31.0, 122.0, 'A', "010.0", "045.0"), oldSource.Writer());
    ASSERT_EQ(OwnNow().cog, 4500);
    DispatchSentence(a[0], oldSource.Writer());

    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ResetFor(NewLiveGeneration(LiveInput::Position));
    }
    LiveSourceWriter newSource(LiveInput::Position);
    newSource.Start();
    newSource.TakeUp();
    clock_.AdvanceMilliseconds(200);
    DispatchSentence(Gga(31.5, 122.5, 8), newSource.Writer());
    ShipRecord own = OwnNow();
    EXPECT_EQ(own.latitude, 31500000);
    EXPECT_EQ(own.cog, kCogLimit);
    EXPECT_EQ(own.sog, kSogNotAvailable);
    DispatchSentence(b[1], newSource.Writer());
    EXPECT_EQ(std::string(TargetCopy(kShipA).destination), "");

    // The new source's RMC (090.0 = 9000, 12.0 kn = 12 * 1852 / 3.6 = 6173.3 mm/s), then a late line of the old
    // source: neither its course reaches the new source's next fix, nor does it cost the new source its own.
    clock_.AdvanceMilliseconds(200);
    DispatchSentence(Rmc(31.5, 122.5, 'A', "012.0", "090.0"), newSource.Writer());
    clock_.AdvanceMilliseconds(200);
    DispatchSentence(Rmc(31.0, 122.0, 'A', "010.0", "045.0"), oldSource.Writer());
    clock_.AdvanceMilliseconds(200);
    DispatchSentence(Gga(31.5, 122.5, 8), newSource.Writer());
    own = OwnNow();
    EXPECT_EQ(own.cog, 9000);
    EXPECT_EQ(own.sog, 6173);
    TestSupport::ResetTrafficState();
}

}  // namespace
}  // namespace Velkor
