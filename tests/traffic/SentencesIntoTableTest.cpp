// Sentences as a position source receives them, through the framing, the decoder and the dispatch into the target
// table: two-part messages with long first parts and interleaved with others, the static reports of auxiliary
// craft, the rate of turn of a fast turn, and the names of aids to navigation. The table's records are checked.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/AisWriter.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/SentenceFraming.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

using TestSupport::AisSentenceOptions;
using TestSupport::AisSentences;

class SentencesIntoTableTest : public testing::Test {
protected:
    SentencesIntoTableTest()
    {
        clock_.SetCalendarSeconds(1700000000);
        TestSupport::ResetTrafficState();
    }
    ~SentencesIntoTableTest() override { TestSupport::ResetTrafficState(); }

    // Each sentence with its line end, in one stream, as the serial port or the TCP source hands it on.
    static void Receive(const std::vector<std::string>& sentences)
    {
        SentenceFramer framer;
        std::string stream;
        for (const std::string& sentence : sentences) {
            stream += sentence + "\r\n";
        }
        framer.Append(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    }

    // A copy of the target (MMSI kNoMmsi when the table has none).
    static ShipRecord Target(uint32_t mmsi)
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        const ShipRecord* target = table.Find(mmsi);
        return target != nullptr ? *target : ShipRecord(kNoMmsi);
    }

    static std::string AidName(uint32_t mmsi)
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        const AtoNRecord* aid = table.FindAtoN(mmsi);
        return aid != nullptr ? aid->name : "(no aid)";
    }

    FakeClock clock_;
    ScopedClock scoped_{clock_};
};

TEST_F(SentencesIntoTableTest, AFirstPartOfSixtyFourCharactersIsTaken)
{
    // A recorded first part of 64 characters (an 84-character sentence): a small harbour craft.
    const std::string recorded = "!AIVDM,2,1,2,A,542M92h00001@<7;?G0PD4i@R0<tqA8tj37>220o0h:2240Ht500000000000000,0*3C";
    Receive({recorded, "!AIVDM,2,2,2,A,0000000,2*26"});
    const ShipRecord craft = Target(271010059);
    ASSERT_EQ(craft.mmsi, 271010059u);
    EXPECT_STREQ(craft.name, "HEALTH CONTROL 13");
    EXPECT_STREQ(craft.callSign, "TCA2350");
    EXPECT_EQ(craft.shipType, 55);
    EXPECT_EQ(craft.length, 160);
    EXPECT_EQ(craft.beam, 40);
    EXPECT_EQ(craft.draught, 2000);

    // The destination of a message cut after 64 characters arrives whole from both parts.
    TestSupport::RawStaticVoyage voyage;
    voyage.mmsi = 244000001;
    voyage.name = "LONG FIRST PART";
    voyage.destination = "ROTTERDAM EUROPOORT";
    AisSentenceOptions options;
    options.maxPayloadChars = 64;
    options.sequenceId = "5";
    const std::vector<std::string> parts = AisSentences(TestSupport::EncodeStaticVoyage(voyage), options);
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_EQ(parts[0].size(), 84u);
    Receive(parts);
    const ShipRecord ship = Target(244000001);
    EXPECT_STREQ(ship.name, "LONG FIRST PART");
    EXPECT_STREQ(ship.destination, "ROTTERDAM EUROPOORT");
}

// The two parts of a message 5.
std::vector<std::string> VoyageParts(uint32_t mmsi, const char* name, const char* destination, const char* channel,
                                     const char* sequenceId)
{
    TestSupport::RawStaticVoyage voyage;
    voyage.mmsi = mmsi;
    voyage.name = name;
    voyage.destination = destination;
    AisSentenceOptions options;
    options.channel = channel;
    options.sequenceId = sequenceId;
    return AisSentences(TestSupport::EncodeStaticVoyage(voyage), options);
}

TEST_F(SentencesIntoTableTest, InterleavedTwoPartMessagesKeepTheirOwnTexts)
{
    // Two ships' reports on one channel under different ids, and on both channels under the same or different ids.
    const struct {
        const char* channelA;
        const char* idA;
        const char* channelB;
        const char* idB;
    } placements[] = {
        {"A", "1", "A", "2"},
        {"A", "3", "B", "3"},
        {"A", "4", "B", "7"},
    };
    // Every order that keeps each message's parts in order: a1 a2 b1 b2 as 0 1 2 3.
    std::vector<int> order = {0, 1, 2, 3};
    for (const auto& place : placements) {
        std::sort(order.begin(), order.end());
        do {
            const auto position = [&order](int part) { return std::find(order.begin(), order.end(), part); };
            if (position(0) > position(1) || position(2) > position(3)) {
                continue;
            }
            TestSupport::ResetTrafficState();
            const std::vector<std::string> a =
                VoyageParts(211000001, "NORDLICHT", "HAMBURG", place.channelA, place.idA);
            const std::vector<std::string> b =
                VoyageParts(244000002, "MAAS TRADER", "ROTTERDAM EUROPOORT", place.channelB, place.idB);
            const std::string sentences[] = {a[0], a[1], b[0], b[1]};
            std::vector<std::string> stream;
            std::string trace;
            for (int part : order) {
                stream.push_back(sentences[part]);
                trace += std::string(part < 2 ? "a" : "b") + std::to_string(part % 2 + 1) + " ";
            }
            SCOPED_TRACE(trace + place.channelA + place.idA + " " + place.channelB + place.idB);
            Receive(stream);
            const ShipRecord first = Target(211000001);
            const ShipRecord second = Target(244000002);
            EXPECT_STREQ(first.name, "NORDLICHT");
            EXPECT_STREQ(first.destination, "HAMBURG");
            EXPECT_STREQ(second.name, "MAAS TRADER");
            EXPECT_STREQ(second.destination, "ROTTERDAM EUROPOORT");
            EXPECT_EQ(AisDecoder::Instance().pending.Waiting(), 0u);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST_F(SentencesIntoTableTest, AStraySecondPartJoinsNothing)
{
    // A second part whose first part never came, on the channel and id a waiting report uses on the other channel.
    const std::vector<std::string> a = VoyageParts(211000001, "NORDLICHT", "HAMBURG", "A", "2");
    const std::vector<std::string> b = VoyageParts(244000002, "MAAS TRADER", "ROTTERDAM EUROPOORT", "B", "2");
    Receive({a[0], b[1], a[1]});
    EXPECT_STREQ(Target(211000001).destination, "HAMBURG");
    EXPECT_EQ(Target(244000002).mmsi, kNoMmsi);
}

TEST_F(SentencesIntoTableTest, AuxiliaryCraftLeaveTheirDimensionsUnknown)
{
    // Part B of an auxiliary craft (98MIDxxxx) carries the mother ship's MMSI where the dimensions would be.
    constexpr uint32_t kMother = 247123456;
    const struct {
        uint32_t mmsi;
        uint16_t length;  // decimetres
        uint16_t beam;
    } cases[] = {
        {982471234, 0, 0},       // a tender of the mother ship
        {980000000, 0, 0},       // the first and the last of the range
        {989999999, 0, 0},       //
        {247000001, 5450, 560},  // an ordinary ship: the same bits are its dimensions, 545 m by 56 m
        {979999999, 5450, 560},  // just outside the range
        {990000001, 5450, 560},  //
    };
    for (const auto& c : cases) {
        TestSupport::RawStaticPartB partB;
        partB.mmsi = c.mmsi;
        partB.shipType = 31;
        partB.callSign = "TENDER";
        partB.a = kMother >> 21;
        partB.b = (kMother >> 12) & 0x1FFu;
        partB.c = (kMother >> 6) & 0x3Fu;
        partB.d = kMother & 0x3Fu;
        Receive({TestSupport::AisSentence(TestSupport::EncodeStaticPartB(partB))});
        const ShipRecord record = Target(c.mmsi);
        ASSERT_EQ(record.mmsi, c.mmsi);
        EXPECT_EQ(record.length, c.length) << c.mmsi;
        EXPECT_EQ(record.beam, c.beam) << c.mmsi;
        EXPECT_STREQ(record.callSign, "TENDER") << c.mmsi;
        EXPECT_EQ(record.shipType, 31) << c.mmsi;
    }
}

TEST_F(SentencesIntoTableTest, TheRateOfTurnOfAFastTurnIsItsLeastRate)
{
    // Indicator and the stored rate, hundredths of a degree per second.
    const struct {
        int32_t indicator;
        int16_t rot;
    } cases[] = {
        {127, 17},                 // faster than 5 degrees per 30 s to starboard, no rate known
        {-127, -17},               // the same to port
        {126, 1181},               // the fastest rate the indicator tells
        {-126, -1181}, {-128, 0},  // no rate
        {0, 0},
    };
    uint32_t mmsi = 412000001;
    for (const auto& c : cases) {
        Receive({TestSupport::PositionSentence(mmsi, false, 31.0, 122.0, 90, c.indicator)});
        const ShipRecord record = Target(mmsi);
        ASSERT_EQ(record.mmsi, mmsi);
        EXPECT_EQ(record.rot, c.rot) << c.indicator;
        ++mmsi;
    }
}

TEST_F(SentencesIntoTableTest, AnAidsNameAndItsExtensionAreCleanedAsOne)
{
    const struct {
        const char* name;  // the 20 characters as sent ('@' pads)
        const char* extension;
        const char* shown;
    } cases[] = {
        {"FORT PIERCE INLET LB", " 6", "FORT PIERCE INLET LB 6"},  // the extension's space stays
        {"AHAAHA ROCKS NORTH", "SN", "AHAAHA ROCKS NORTH"},        // '@' ended the name: nothing follows
        {"BUOY                ", "EAST", "BUOY EAST"},             // space padding before the extension
        {"NO 12 BUOY", "", "NO 12 BUOY"},
        {"  LIGHT   A-1       ", "  HARBOUR  ", "LIGHT A1 HARBOUR"},
    };
    uint32_t mmsi = 993660001;
    for (const auto& c : cases) {
        TestSupport::RawAtoN aid;
        aid.mmsi = mmsi;
        aid.aidType = 14;
        aid.name = c.name;
        aid.nameExtension = c.extension;
        aid.latitude = TestSupport::AisAngle(27.47);
        aid.longitude = TestSupport::AisAngle(-80.29);
        Receive(AisSentences(TestSupport::EncodeAtoN(aid)));
        EXPECT_EQ(AidName(mmsi), c.shown) << c.name << "|" << c.extension;
        ++mmsi;
    }
}

}  // namespace
}  // namespace Velkor
