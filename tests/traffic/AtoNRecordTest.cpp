/*
 * Tests how an aid-to-navigation record is filled from its two sources, a decoded AIS report and
 * the server's packed binary batches. FromAisReport takes a whole report or, if its position is
 * invalid, nothing. ReadPacked reads one record at a position in a byte vector and moves the
 * position on, so that a batch can be read record by record. The sources meet in the record's time
 * and source, which decide whether server data may replace what a sentence supplied. A fake clock
 * makes those ages exact.
 */
#include "traffic/AtoNRecord.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/PackedAidWriter.h"

namespace Velkor {
namespace {

using Bytes = std::vector<uint8_t>;
using TestSupport::AppendPackedAid;
using TestSupport::PackedAid;

// Gives each test its own fake clock, starting at 1700000000, and the default projection.
class AtoNRecordTest : public testing::Test {
protected:
    AtoNRecordTest() { clock_.SetCalendarSeconds(1700000000); }

    FakeClock clock_;
    // Has to stay below clock_: members are built in this order and destroyed in reverse, so the
    // installation ends while the clock still exists.
    ScopedClock installed_{clock_};
    const MercatorProjection& projection_ = DefaultProjection();
};

// A valid report as the decoder would deliver it, with fullName made of the name and its
// extension. The copies are unbounded, so callers have to keep within the report's arrays; the
// longest used here are 20 and 14 characters.
AisAtoNReport Report(const char* name, const char* extension)
{
    AisAtoNReport report;
    report.mmsi = 993000001;
    report.aidType = 9;
    std::strcpy(report.name, name);
    report.accuracy = 1;
    report.longitude = 121500000;
    report.latitude = 31250000;
    report.length = 100;
    report.beam = 60;
    report.portOffset = 30;
    report.sternOffset = 50;
    report.epfd = 7;
    report.offPosition = 1;
    report.virtualAid = 1;
    report.assignedMode = 0;
    std::strcpy(report.nameExtension, extension);
    std::strcpy(report.fullName, name);
    std::strcat(report.fullName, extension);
    return report;
}

TEST_F(AtoNRecordTest, NewRecord)
{
    AtoNRecord record(993000001);
    EXPECT_EQ(record.mmsi, 993000001u);
    EXPECT_EQ(record.updated, 0);
    // A new record has sentinels instead of zeros, because 0, 0 is a real position.
    EXPECT_EQ(record.latitude, kNoPosition);
    EXPECT_EQ(record.longitude, kNoPosition);
    EXPECT_EQ(record.x, kNotProjected);
    EXPECT_EQ(record.y, kNotProjected);
    EXPECT_TRUE(record.name.empty());
    EXPECT_EQ(record.source, AtoNSource::None);
}

TEST_F(AtoNRecordTest, FromAisReport)
{
    AtoNRecord record(993000001);
    record.FromAisReport(Report("ABC", "DEF"), true, projection_);
    EXPECT_EQ(record.updated, 1700000000);
    EXPECT_EQ(record.aidType, 9);
    EXPECT_EQ(record.accuracy, 1);
    EXPECT_EQ(record.latitude, 31250000);
    EXPECT_EQ(record.longitude, 121500000);
    double x = 0.0;
    double y = 0.0;
    // The projection takes longitude first, in degrees, while the report holds millionths of a
    // degree.
    projection_.Forward(121.5, 31.25, x, y);
    EXPECT_DOUBLE_EQ(record.x, x);
    EXPECT_DOUBLE_EQ(record.y, y);
    EXPECT_EQ(record.length, 100);
    EXPECT_EQ(record.beam, 60);
    EXPECT_EQ(record.portOffset, 30);
    EXPECT_EQ(record.sternOffset, 50);
    EXPECT_EQ(record.epfdType, 7);
    EXPECT_EQ(record.offPosition, 1);
    EXPECT_EQ(record.virtualAid, 1);
    EXPECT_EQ(record.assignedMode, 0);
    EXPECT_EQ(record.name, "ABCDEF");
    EXPECT_EQ(record.source, AtoNSource::Sentence);

    // Without the name, the name stays; with an empty name and extension, there is none.
    record.FromAisReport(Report("OTHER", "X"), false, projection_);
    EXPECT_EQ(record.name, "ABCDEF");
    // An empty name that is asked for does replace the old one; only the false flag above keeps
    // it.
    record.FromAisReport(Report("", ""), true, projection_);
    EXPECT_TRUE(record.name.empty());
    // The longest name: 20 characters and 14 of extension.
    record.FromAisReport(Report("ABCDEFGHIJKLMNOPQRST", "UVWXYZ01234567"), true, projection_);
    EXPECT_EQ(record.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567");
}

// Each coordinate is made invalid in turn while the other stays good, so either one alone has to
// stop the update.
TEST_F(AtoNRecordTest, InvalidPositionLeavesTheRecord)
{
    AtoNRecord record(993000001);
    record.FromAisReport(Report("ABC", ""), true, projection_);
    // Five seconds pass so that a time stamp written by a refused report would differ from the
    // first.
    clock_.AdvanceMilliseconds(5000);
    AisAtoNReport report = Report("NEW", "");
    report.latitude = 91000000;
    record.FromAisReport(report, true, projection_);
    // Starts again from a good report, or the bad latitude would still be there and hide the
    // longitude check.
    report = Report("NEW", "");
    report.longitude = 181000000;
    record.FromAisReport(report, true, projection_);
    EXPECT_EQ(record.name, "ABC");
    EXPECT_EQ(record.updated, 1700000000);
    EXPECT_EQ(record.latitude, 31250000);
}

// A kind 1 record with all its fields, taking 26 bytes plus the name. The four dimensions differ
// from each other so that swapped fields are noticed, and the latitude is negative to test the
// sign.
PackedAid Full(const std::string& name)
{
    PackedAid aid;
    aid.kind = 1;
    aid.age = 12;
    aid.aidType = 30;
    aid.accuracy = 1;
    aid.latitude = -33850000;
    aid.longitude = 151250000;
    aid.length = 1;
    aid.beam = 2;
    aid.portOffset = 3;
    aid.sternOffset = 4;
    aid.epfd = 1;
    aid.offPosition = 1;
    aid.virtualAid = 0;
    aid.assignedMode = 1;
    aid.name = name;
    return aid;
}

TEST_F(AtoNRecordTest, ReadPackedFullRecord)
{
    // A leading byte of something else makes the read start at 1, so offsets counted from the
    // start of the vector would fail.
    Bytes bytes = {0xAA};
    AppendPackedAid(bytes, Full("SOUTH HEAD"));
    AtoNRecord record(503000001);
    size_t position = 1;
    // Starts with a value other than the expected one, to prove that the call sets it.
    PackedAidStatus status = PackedAidStatus::Truncated;
    ASSERT_TRUE(record.ReadPacked(bytes, position, projection_, &status));
    EXPECT_EQ(status, PackedAidStatus::Applied);
    EXPECT_EQ(position, bytes.size());
    EXPECT_EQ(position, 1 + 26 + 10u);
    // The server sends an age and not a time: the record's time is the clock's minus those 12
    // seconds.
    EXPECT_EQ(record.updated, 1700000000 - 12);
    EXPECT_EQ(record.aidType, 30);
    EXPECT_EQ(record.accuracy, 1);
    EXPECT_EQ(record.latitude, -33850000);
    EXPECT_EQ(record.longitude, 151250000);
    double x = 0.0;
    double y = 0.0;
    projection_.Forward(151.25, -33.85, x, y);
    EXPECT_DOUBLE_EQ(record.x, x);
    EXPECT_DOUBLE_EQ(record.y, y);
    EXPECT_EQ(record.length, 1);
    EXPECT_EQ(record.beam, 2);
    EXPECT_EQ(record.portOffset, 3);
    EXPECT_EQ(record.sternOffset, 4);
    EXPECT_EQ(record.epfdType, 1);
    EXPECT_EQ(record.offPosition, 1);
    EXPECT_EQ(record.virtualAid, 0);
    EXPECT_EQ(record.assignedMode, 1);
    EXPECT_EQ(record.name, "SOUTH HEAD");
    EXPECT_EQ(record.source, AtoNSource::Server);
}

TEST_F(AtoNRecordTest, ReadPackedNamesAndPartialKinds)
{
    AtoNRecord record(1);
    record.name = "OLD";
    // A name stops at its first zero byte; a name length of 0 leaves no name; 255 bytes are taken whole.
    const struct {
        std::string name;
        // The explicit length 5 keeps the zero byte and "CD" in the string. 255 is the most that
        // the one-byte length can express.
        std::string stored;
    } names[] = {{std::string("AB\0CD", 5), "AB"}, {"", ""}, {std::string(255, 'N'), std::string(255, 'N')}};
    for (const auto& n : names) {
        Bytes bytes;
        AppendPackedAid(bytes, Full(n.name));
        size_t position = 0;
        ASSERT_TRUE(record.ReadPacked(bytes, position, projection_));
        EXPECT_EQ(record.name, n.stored);
        // The position moves by the stored length, not by the shortened name: "AB\0CD" ends at 26
        // + 5 = 31. Otherwise the next record would be read from the middle of this one.
        EXPECT_EQ(position, 26 + n.name.size());
    }

    // Kind 0: nothing follows, only the source changes. Kind 3: the age only.
    record.name = "KEEP";
    // Values that neither record holds, so that a change can be told from a field left alone.
    record.updated = 5;
    record.source = AtoNSource::None;
    Bytes bytes;
    PackedAid nothing;
    nothing.kind = 0;
    PackedAid ageOnly;
    ageOnly.kind = 3;
    ageOnly.age = 100;
    AppendPackedAid(bytes, nothing);
    AppendPackedAid(bytes, ageOnly);
    size_t position = 0;
    ASSERT_TRUE(record.ReadPacked(bytes, position, projection_));
    // One byte for kind 0; the kind and the two-byte age then bring the position to 1 + 3 = 4.
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(record.updated, 5);
    EXPECT_EQ(record.source, AtoNSource::Server);
    ASSERT_TRUE(record.ReadPacked(bytes, position, projection_));
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(record.updated, 1700000000 - 100);
    EXPECT_EQ(record.name, "KEEP");
    // Still the latitude of the last full record read in the loop above, since kind 3 touches only
    // the age and the source.
    EXPECT_EQ(record.latitude, -33850000);
}

// A record filled from a sentence refuses server data for 30 seconds. The age of the sentence fill
// alone decides: after 29 seconds the server's data, 12 seconds old, is 17 seconds newer than the
// sentence and is still refused. At exactly 30 it is applied.
TEST_F(AtoNRecordTest, FresherSentenceFillWins)
{
    // A batch of two records: the first for an aid filled from a sentence, the second for another aid.
    Bytes bytes;
    AppendPackedAid(bytes, Full("SERVER NAME"));
    size_t second = bytes.size();
    AppendPackedAid(bytes, Full("NEXT"));

    const struct {
        int64_t sentenceAge;
        bool applied;
    } cases[] = {{10, false}, {29, false}, {30, true}, {40, true}};
    for (const auto& c : cases) {
        AtoNRecord aid(993000001);
        aid.FromAisReport(Report("FROM SENTENCE", ""), true, projection_);
        clock_.AdvanceMilliseconds(static_cast<uint64_t>(c.sentenceAge) * 1000);
        size_t position = 0;
        PackedAidStatus status = PackedAidStatus::Truncated;
        EXPECT_EQ(aid.ReadPacked(bytes, position, projection_, &status), c.applied) << c.sentenceAge;
        // The call returns false both for a refused and for a truncated record; only the status
        // tells them apart.
        EXPECT_EQ(status, c.applied ? PackedAidStatus::Applied : PackedAidStatus::KeptFresher);
        // A refused record has to be stepped over all the same, or the next aid in the batch would
        // read the wrong bytes.
        EXPECT_EQ(position, second) << c.sentenceAge;
        EXPECT_EQ(aid.name, c.applied ? "SERVER NAME" : "FROM SENTENCE") << c.sentenceAge;
        EXPECT_EQ(aid.source, c.applied ? AtoNSource::Server : AtoNSource::Sentence);

        AtoNRecord next(993000002);
        ASSERT_TRUE(next.ReadPacked(bytes, position, projection_));
        EXPECT_EQ(next.name, "NEXT");
        EXPECT_EQ(position, bytes.size());
        // Back to the start, so that each age is counted from the same moment.
        clock_.SetCalendarSeconds(1700000000);
    }

    // A recent fill from the server itself does not hold the next one back.
    AtoNRecord server(993000003);
    size_t position = 0;
    ASSERT_TRUE(server.ReadPacked(bytes, position, projection_));
    position = 0;
    // No time has passed since the first read, so it is the record's source that lets the second
    // one through.
    EXPECT_TRUE(server.ReadPacked(bytes, position, projection_));
}

// Cuts a full record at each length from 0 to one byte short. The read must leave the position and
// the record as they were, which means checking the whole length before storing a field.
TEST_F(AtoNRecordTest, TruncatedRecordsReadNothing)
{
    Bytes whole;
    AppendPackedAid(whole, Full("TRUNCATED"));
    AtoNRecord reference(1);
    for (size_t size = 0; size < whole.size(); ++size) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        AtoNRecord record(1);
        size_t position = 0;
        // Preset to the opposite result, so an unset status would fail.
        PackedAidStatus status = PackedAidStatus::Applied;
        EXPECT_FALSE(record.ReadPacked(cut, position, projection_, &status)) << size;
        EXPECT_EQ(status, PackedAidStatus::Truncated) << size;
        EXPECT_EQ(position, 0u) << size;
        EXPECT_EQ(record.source, AtoNSource::None) << size;
        EXPECT_EQ(record.latitude, kNoPosition) << size;
    }
    // The skip path reads to the end of the record too, so a short skipped record is reported as well.
    AtoNRecord fresh(1);
    fresh.FromAisReport(Report("A", ""), true, projection_);
    // Only the last byte of the name is missing. Truncation therefore takes precedence over
    // keeping the fresher sentence.
    Bytes cut(whole.begin(), whole.end() - 1);
    size_t position = 0;
    PackedAidStatus status = PackedAidStatus::Applied;
    EXPECT_FALSE(fresh.ReadPacked(cut, position, projection_, &status));
    EXPECT_EQ(status, PackedAidStatus::Truncated);
    // A position past the end.
    position = whole.size() + 1;
    // A start beyond the end counts as truncated too, and the position is not pulled back to the
    // end.
    EXPECT_FALSE(reference.ReadPacked(whole, position, projection_, &status));
    EXPECT_EQ(status, PackedAidStatus::Truncated);
    EXPECT_EQ(position, whole.size() + 1);
}

// An AIS report without a valid position is dropped whole, but a packed record without one is
// applied. Only the projection is skipped, which keeps the sentinels from being turned into map
// coordinates.
TEST_F(AtoNRecordTest, PackedRecordWithoutPositionIsNotProjected)
{
    PackedAid aid = Full("NOWHERE");
    aid.latitude = kNoPosition;
    aid.longitude = kNoPosition;
    Bytes bytes;
    AppendPackedAid(bytes, aid);
    AtoNRecord record(1);
    size_t position = 0;
    ASSERT_TRUE(record.ReadPacked(bytes, position, projection_));
    EXPECT_EQ(record.latitude, kNoPosition);
    EXPECT_EQ(record.x, kNotProjected);
    EXPECT_EQ(record.y, kNotProjected);
}

}  // namespace
}  // namespace Velkor
