// The ship record's operations that take decoded messages and GPS fixes.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/traffic/TrafficFakes.h"
#include "traffic/ShipRecord.h"

namespace Velkor {
namespace {

using Strings = std::vector<std::string>;

// Feeds hand-built AIS messages and GPS fixes into ship records and checks the stored fields, the
// calls that reach the recorder and the names that enter or leave the index. The record is never
// handed the recorder or the table, yet its calls arrive in them, so both must exist before a
// record is touched. Time comes from a fake clock set to 1700000000, which makes the stored times
// exact. Taking the recorded calls also empties the list, so a later check sees just what happened
// since.
class ShipRecordApplyTest : public testing::Test {
protected:
    ShipRecordApplyTest() { clock_.SetCalendarSeconds(1700000000); }

    FakeClock clock_;
    // Holds on to clock_, so it has to be declared after it: members are built in this order and
    // torn down in reverse, which leaves the clock alive for as long as it is installed.
    ScopedClock installed_{clock_};
    TestSupport::ScopedTimeZone zone_{"UTC0"};
    TestSupport::RecordingHistory history_;
    TestSupport::RecordingTable table_;
    const MercatorProjection& projection_ = DefaultProjection();
};

// A valid report that tests alter one field at a time. Positions are in millionths of a degree, so
// 31000000 is 31 degrees north and 122000000 is 122 degrees east.
AisPositionReport Report()
{
    AisPositionReport report;
    report.vdm = 1;
    report.mmsi = 412000001;
    report.navigationStatus = 0;
    report.rot = -305;
    report.sog = 5144;
    report.accuracy = 1;
    report.longitude = 122000000;
    report.latitude = 31000000;
    report.cog = 9000;
    report.heading = 9100;
    report.second = 30;
    return report;
}

// The first argument of ApplyPositionReport decides whom the recorder hears about: false gives
// entries with the MMSI, true gives the plain own-ship entries.
TEST_F(ShipRecordApplyTest, PositionReport)
{
    ShipRecord target(412000001);
    target.ApplyPositionReport(false, Report(), projection_);
    EXPECT_EQ(target.time, 1700000000);
    EXPECT_EQ(target.latitude, 31000000);
    EXPECT_EQ(target.longitude, 122000000);
    EXPECT_EQ(target.navigationStatus, 0);
    EXPECT_EQ(target.rot, -305);
    EXPECT_EQ(target.sog, 5144);
    EXPECT_EQ(target.accuracy, 1);
    EXPECT_EQ(target.cog, 9000);
    EXPECT_EQ(target.heading, 9100);
    EXPECT_EQ(target.source, kSourceAisSentence);
    EXPECT_NE(target.x, kNotProjected);
    // One position report makes two calls, the position first and the static entry second,
    // although no static field was set.
    EXPECT_EQ(history_.Take(), (Strings{"target 412000001", "target-static 412000001"}));

    // The record is 412000002 while the report still says 412000001, and the recorder is told all
    // the same. Choosing the record that belongs to a message is left to the caller.
    ShipRecord own(412000002);
    own.ApplyPositionReport(true, Report(), projection_);
    EXPECT_EQ(history_.Take(), (Strings{"own", "own-static"}));
}

// A report with an unusable position is dropped whole: time, speed and the rest stay as they were,
// for the long and the short form alike.
TEST_F(ShipRecordApplyTest, InvalidPositionsChangeNothing)
{
    ShipRecord target(412000001);
    target.ApplyPositionReport(false, Report(), projection_);
    history_.Take();
    // Without this step a time refreshed by mistake would still read 1700000000 and go unnoticed.
    clock_.AdvanceMilliseconds(10000);
    // The cases are a latitude above 90 degrees, a longitude above 180, a latitude one millionth
    // past the south pole, and the marker for no position. The third one pins the limit exactly:
    // -90000001 is refused.
    const struct {
        int32_t latitude;
        int32_t longitude;
    } positions[] = {{91000000, 122000000}, {31000000, 181000000}, {-90000001, 0}, {kNoPosition, kNoPosition}};
    for (const auto& p : positions) {
        AisPositionReport report = Report();
        report.latitude = p.latitude;
        report.longitude = p.longitude;
        // Differs from the 5144 already stored, so a report applied in part shows up in the speed
        // check.
        report.sog = 1;
        target.ApplyPositionReport(false, report, projection_);
        AisClassBPosition shortReport;
        shortReport.latitude = p.latitude;
        shortReport.longitude = p.longitude;
        shortReport.sog = 1;
        target.ApplyShortPosition(false, shortReport, projection_);
        EXPECT_EQ(target.time, 1700000000);
        EXPECT_EQ(target.latitude, 31000000);
        EXPECT_EQ(target.sog, 5144);
    }
    EXPECT_TRUE(history_.calls.empty());
}

// The short form supplies neither navigation status nor rate of turn, so the values of the earlier
// full report, 0 and -305, must survive while the other dynamic fields are replaced.
TEST_F(ShipRecordApplyTest, ShortPositionKeepsStatusAndRateOfTurn)
{
    ShipRecord target(412000001);
    target.ApplyPositionReport(false, Report(), projection_);
    AisClassBPosition report;
    report.sog = 100;
    report.accuracy = 0;
    report.longitude = 122000100;
    report.latitude = 31000100;
    report.cog = 100;
    // Stored exactly as it arrives; the record does not clamp it to a full circle.
    report.heading = 51100;
    clock_.AdvanceMilliseconds(3000);
    target.ApplyShortPosition(false, report, projection_);
    EXPECT_EQ(target.time, 1700000003);
    EXPECT_EQ(target.latitude, 31000100);
    EXPECT_EQ(target.sog, 100);
    EXPECT_EQ(target.accuracy, 0);
    EXPECT_EQ(target.cog, 100);
    EXPECT_EQ(target.heading, 51100);
    EXPECT_EQ(target.navigationStatus, 0);
    EXPECT_EQ(target.rot, -305);
    EXPECT_EQ(target.source, kSourceAisSentence);
}

// A fix is applied only with status 'A' and a latitude within range. The accuracy flag comes from
// the HDOP, with the limit at 100: 100 gives 1, 101 gives 0, and 0 also counts as accurate. In the
// two refused cases the HDOP of 9 would have given 1, so the expected 0 shows that the flag was
// not touched.
TEST_F(ShipRecordApplyTest, GpsFix)
{
    GpsFix fix;
    fix.status = 'A';
    fix.latitude = 48117300;
    fix.longitude = 11516667;
    fix.sog = 11524;
    fix.cog = 8440;
    const struct {
        uint8_t status;
        int32_t latitude;
        uint16_t hdop;
        bool applied;
        uint8_t accuracy;
    } cases[] = {
        {'A', 48117300, 100, true, 1}, {'A', 48117300, 101, true, 0}, {'A', 48117300, 0, true, 1},
        {'V', 48117300, 9, false, 0},  {'A', 95000000, 9, false, 0},
    };
    for (const auto& c : cases) {
        // A new record for each case, so that a refused fix leaves the initial values to compare
        // with: no position, and zero for the time, source and speed.
        ShipRecord own(0);
        fix.status = c.status;
        fix.latitude = c.latitude;
        fix.hdop = c.hdop;
        own.ApplyGpsFix(fix, projection_);
        EXPECT_EQ(own.latitude, c.applied ? c.latitude : kNoPosition);
        EXPECT_EQ(own.accuracy, c.accuracy);
        EXPECT_EQ(own.epfd, c.applied ? 1 : 0);
        EXPECT_EQ(own.source, c.applied ? kSourceGpsSentence : 0);
        EXPECT_EQ(own.sog, c.applied ? 11524 : 0);
        EXPECT_EQ(own.time, c.applied ? 1700000000 : 0);
    }
    // Three of the five fixes were applied, with one call each. Unlike a position report, a fix
    // adds no static entry.
    EXPECT_EQ(history_.Take(), (Strings{"own", "own", "own"}));
}

// The call sign and name are in lower and mixed case on purpose: the record is expected to store
// them in capitals.
AisStaticVoyage Voyage()
{
    AisStaticVoyage message;
    message.mmsi = 351759000;
    message.imo = 9134270;
    std::strcpy(message.callSign, "3fof8");
    std::strcpy(message.name, "Ever Diadem");
    message.shipType = 70;
    message.length = 2950;
    message.beam = 320;
    message.portOffset = 10;
    message.sternOffset = 700;
    message.epfd = 1;
    message.eta[0] = 5;
    message.eta[1] = 15;
    message.eta[2] = 14;
    message.eta[3] = 0;
    message.draught = 12200;
    std::strcpy(message.destination, "NEW YORK");
    return message;
}

TEST_F(ShipRecordApplyTest, StaticVoyage)
{
    ShipRecord target(351759000);
    // The last argument says whether the destination may be taken; all other fields are taken
    // either way.
    target.ApplyStaticVoyage(false, Voyage(), false);
    EXPECT_EQ(target.imo, 9134270);
    EXPECT_STREQ(target.callSign, "3FOF8");
    EXPECT_STREQ(target.name, "EVER DIADEM");
    EXPECT_EQ(target.shipType, 70);
    EXPECT_EQ(target.length, 2950);
    EXPECT_EQ(target.beam, 320);
    EXPECT_EQ(target.portOffset, 10);
    EXPECT_EQ(target.sternOffset, 700);
    EXPECT_EQ(target.epfd, 1);
    EXPECT_EQ(target.eta[0], 5);
    EXPECT_EQ(target.eta[3], 0);
    EXPECT_EQ(target.draught, 12200);
    EXPECT_STREQ(target.destination, "");  // not taken without withDestination
    EXPECT_EQ(history_.Take(), (Strings{"target-static 351759000"}));
    // The table notes a name entering the index with a plus and one leaving it with a minus,
    // followed by the MMSI.
    EXPECT_EQ(table_.names, (Strings{"+EVER DIADEM 351759000"}));

    // The same data again: nothing changed, nobody told.
    target.ApplyStaticVoyage(false, Voyage(), false);
    EXPECT_TRUE(history_.calls.empty());
    // Now with the destination.
    target.ApplyStaticVoyage(false, Voyage(), true);
    EXPECT_STREQ(target.destination, "NEW YORK");
    EXPECT_EQ(history_.Take(), (Strings{"target-static 351759000"}));
}

// Two rules for later voyage messages: a missing IMO number does not erase a known one, and a
// changed name moves the ship in the index.
TEST_F(ShipRecordApplyTest, StaticVoyageIgnoresMissingImoAndMovesRenamedShips)
{
    ShipRecord own(351759000);
    own.ApplyStaticVoyage(true, Voyage(), true);
    history_.Take();
    // The name list is compared as a whole further down, so the entry from the first message has
    // to go.
    table_.names.clear();

    // Both 0 and kNoImo stand for a missing number. As the rest of the message is unchanged, the
    // recorder must hear nothing.
    for (int32_t imo : {0, kNoImo}) {
        AisStaticVoyage message = Voyage();
        message.imo = imo;
        own.ApplyStaticVoyage(true, message, true);
        EXPECT_EQ(own.imo, 9134270);
    }
    EXPECT_TRUE(history_.calls.empty());

    AisStaticVoyage renamed = Voyage();
    std::strcpy(renamed.name, "Ever Dainty");
    // A second change in the same message: name and arrival time together still make one recorder
    // entry.
    renamed.eta[3] = 30;
    own.ApplyStaticVoyage(true, renamed, true);
    EXPECT_STREQ(own.name, "EVER DAINTY");
    EXPECT_EQ(own.eta[3], 30);
    EXPECT_EQ(history_.Take(), (Strings{"own-static"}));
    // The old name leaves before the new one enters, so the ship is not listed under both.
    EXPECT_EQ(table_.names, (Strings{"-EVER DIADEM 351759000", "+EVER DAINTY 351759000"}));

    // A name that becomes empty leaves the index and adds nothing.
    AisStaticVoyage unnamed = Voyage();
    unnamed.name[0] = '\0';
    own.ApplyStaticVoyage(true, unnamed, true);
    EXPECT_EQ(table_.names.back(), "-EVER DAINTY 351759000");
    EXPECT_STREQ(own.name, "");
}

// Class B ships send their static data in several forms, which all write to the same record. Each
// form is compared with what is stored, in capitals, and the recorder is told only when something
// differs.
TEST_F(ShipRecordApplyTest, ClassBStaticData)
{
    ShipRecord target(503000001);
    AisClassBExtended extended;
    std::strcpy(extended.name, "lady jane");
    extended.shipType = 37;
    extended.length = 120;
    extended.beam = 40;
    extended.portOffset = 20;
    extended.sternOffset = 30;
    extended.epfd = 1;
    target.ApplyExtendedStatic(false, extended);
    EXPECT_STREQ(target.name, "LADY JANE");
    EXPECT_EQ(target.shipType, 37);
    EXPECT_EQ(target.length, 120);
    EXPECT_EQ(target.beam, 40);
    EXPECT_EQ(target.portOffset, 20);
    EXPECT_EQ(target.sternOffset, 30);
    EXPECT_EQ(target.epfd, 1);
    // Repeats the message before the calls are taken, so the single entry below covers both: the
    // lower-case name counts as equal to the stored capitals.
    target.ApplyExtendedStatic(false, extended);
    EXPECT_EQ(history_.Take(), (Strings{"target-static 503000001"}));

    AisStaticPartA partA;
    std::strcpy(partA.name, "LADY JANE");
    target.ApplyStaticName(false, partA);
    EXPECT_TRUE(history_.calls.empty());
    std::strcpy(partA.name, "lady jane ii");
    target.ApplyStaticName(false, partA);
    EXPECT_STREQ(target.name, "LADY JANE II");
    EXPECT_EQ(history_.Take(), (Strings{"target-static 503000001"}));

    AisStaticPartB partB;
    partB.shipType = 36;
    partB.length = 200;
    partB.beam = 50;
    partB.portOffset = 30;
    partB.sternOffset = 80;
    std::strcpy(partB.callSign, "vk2ab");
    target.ApplyStaticPartB(false, partB);
    EXPECT_EQ(target.shipType, 36);
    EXPECT_EQ(target.length, 200);
    EXPECT_STREQ(target.callSign, "VK2AB");
    // The same data under the own-ship flag stays silent, so the check for changes comes before
    // the choice of whom to report. The single target entry below belongs to the first call.
    target.ApplyStaticPartB(true, partB);
    EXPECT_EQ(history_.Take(), (Strings{"target-static 503000001"}));
    std::strcpy(partB.callSign, "VK2AC");
    target.ApplyStaticPartB(true, partB);
    EXPECT_EQ(history_.Take(), (Strings{"own-static"}));
    // The whole history of the index for this test: two names entered, one left. Part B carries no
    // name and adds nothing here.
    EXPECT_EQ(table_.names, (Strings{"+LADY JANE 503000001", "-LADY JANE 503000001", "+LADY JANE II 503000001"}));
}

}  // namespace
}  // namespace Velkor
