// The ship record's reader of the AIS server's target records.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/AisServerWriter.h"
#include "tests/traffic/TrafficFakes.h"
#include "traffic/ShipRecord.h"

namespace Velkor {
namespace {

using TestSupport::AppendTargetRecord;
using TestSupport::Bytes;
using TestSupport::ServerTarget;
using Strings = std::vector<std::string>;

// Writes AIS server records into a byte buffer, reads them back through ShipRecord::ReadFromBatch
// and checks the fields, the returned status and where the read position ends up. A record holds a
// dynamic flag, an age, the dynamic part, a static flag and the static part, and the flags decide
// which of these are present. Ages are seconds before the current time, so the fake clock is set
// to this constant and a record aged 12 gets the time kNow - 12. The tests also cover when a
// server position may replace a stored one, and that an incomplete record leaves both the ship and
// the read position alone.
constexpr int64_t kNow = 1700000000;

// A record with all its parts present. Tests switch parts off through the flags, which also
// changes how many bytes are written.
ServerTarget FullTarget()
{
    ServerTarget target;
    target.dynamicFlag = 1;
    target.age = 12;
    target.longitude = 121500000;
    target.latitude = 31250000;
    // Filler that no check expects in the record. It is not zero, so a reader that took it for
    // data would fail the comparisons.
    target.reserved = 0xEE;
    target.sog = 5144;
    target.cog = 27000;
    target.heading = 27100;
    target.rot = -250;
    target.accuracy = 1;
    target.navigationStatus = 5;
    target.staticFlag = 1;
    target.length = 1800;
    target.beam = 300;
    target.portOffset = 150;
    target.sternOffset = 400;
    target.callSign = "bqr.4412X";               // 9 bytes: the first 7 are kept, then cleaned
    target.name = "EVER  GIVEN@@@@ EXTRA NAME";  // cut at 20, then cleaned
    target.shipType = 70;
    target.epfd = 1;
    target.voyageFlag = 1;
    target.imo = 9811000;
    target.eta[0] = 6;
    target.eta[1] = 15;
    target.eta[2] = 14;
    target.eta[3] = 30;
    target.draught = 12500;
    target.destination = "shanghai, yangshan port";  // 20 bytes kept as sent
    return target;
}

class ShipRecordBatchTest : public testing::Test {
protected:
    ShipRecordBatchTest() { clock_.SetCalendarSeconds(kNow); }

    FakeClock clock_;
    ScopedClock installed_{clock_};
    // Reading a record also reaches the recorder and the table without either being passed in, so
    // they have to outlive the ship records made in the tests.
    TestSupport::ScopedTimeZone zone_{"UTC0"};
    TestSupport::RecordingHistory history_;
    TestSupport::RecordingTable table_;
    const MercatorProjection& projection_ = DefaultProjection();
};

// The fourth argument of ReadFromBatch selects the width of the age: true means two bytes, false
// means eight. The writer has to be given the same choice, or the fields after the age would be
// read from the wrong place.
TEST_F(ShipRecordBatchTest, FullRecordWithTheShortAge)
{
    Bytes bytes{0xAA};  // a byte before the record: reading starts at the position given
    AppendTargetRecord(bytes, FullTarget(), true);
    bytes.push_back(0xBB);
    ShipRecord target(412000001);
    size_t position = 1;
    // Starts with a value the call must replace, so that Taken below can only come from the
    // reader.
    BatchRecordStatus status = BatchRecordStatus::Truncated;
    ASSERT_TRUE(target.ReadFromBatch(bytes, position, projection_, true, &status));
    EXPECT_EQ(status, BatchRecordStatus::Taken);
    // Reading stops on the 0xBB byte, which shows that the record's own length was consumed and
    // nothing after it.
    EXPECT_EQ(position, bytes.size() - 1);

    EXPECT_EQ(target.time, kNow - 12);
    EXPECT_EQ(target.longitude, 121500000);
    EXPECT_EQ(target.latitude, 31250000);
    EXPECT_EQ(target.sog, 5144);
    EXPECT_EQ(target.cog, 27000);
    EXPECT_EQ(target.heading, 27100);
    EXPECT_EQ(target.rot, -250);
    EXPECT_EQ(target.accuracy, 1);
    EXPECT_EQ(target.navigationStatus, 5);
    EXPECT_EQ(target.source, kSourceAisServer);
    double x = 0.0, y = 0.0;
    // The expected point comes from the same projection, given degrees: 121500000 and 31250000
    // millionths are 121.5 and 31.25.
    projection_.Forward(121.5, 31.25, x, y);
    EXPECT_DOUBLE_EQ(target.x, x);
    EXPECT_DOUBLE_EQ(target.y, y);

    EXPECT_EQ(target.length, 1800);
    EXPECT_EQ(target.beam, 300);
    EXPECT_EQ(target.portOffset, 150);
    EXPECT_EQ(target.sternOffset, 400);
    // The first seven bytes are "bqr.441", and cleaning drops the dot. Case is kept here, unlike
    // in the messages applied one by one, which end up in capitals.
    EXPECT_STREQ(target.callSign, "bqr441");
    // Twenty bytes leave "EVER  GIVEN@@@@ EXTR". Cleaning ends the text at the first @ and turns
    // the double space into a single one.
    EXPECT_STREQ(target.name, "EVER GIVEN");
    EXPECT_EQ(target.shipType, 70);
    EXPECT_EQ(target.epfd, 1);
    EXPECT_EQ(target.imo, 9811000);
    EXPECT_EQ(std::vector<uint8_t>(target.eta, target.eta + 4), (std::vector<uint8_t>{6, 15, 14, 30}));
    EXPECT_EQ(target.draught, 12500);
    EXPECT_STREQ(target.destination, "shanghai, yangshan p");

    // The recorder hears of the move and of the static data; the name index is left alone.
    EXPECT_EQ(history_.Take(), (Strings{"target 412000001", "target-static 412000001", "target-static 412000001"}));
    EXPECT_TRUE(table_.names.empty());
    ASSERT_EQ(table_.lights.size(), 1u);
    EXPECT_EQ(table_.lights[0].time, kNow - 12);
}

TEST_F(ShipRecordBatchTest, DetailRecordHasAnEightByteAge)
{
    ServerTarget record = FullTarget();
    record.age = 3600;
    record.staticFlag = 0;
    Bytes bytes;
    AppendTargetRecord(bytes, record, false);
    // One byte of dynamic flag, eight of age, 19 of dynamic data and one of static flag, 29 in
    // all. The check is on the writer, so that a wrong layout is not blamed on the reader.
    ASSERT_EQ(bytes.size(), 1u + 8 + 19 + 1);
    ShipRecord target(1);
    size_t position = 0;
    ASSERT_TRUE(target.ReadFromBatch(bytes, position, projection_, false));
    EXPECT_EQ(position, bytes.size());
    EXPECT_EQ(target.time, kNow - 3600);
    EXPECT_EQ(target.latitude, 31250000);
}

// The eight-byte age is bounded at both ends before it is subtracted. Values with the top bit set,
// negative as signed numbers, count as 0 and give kNow. The largest positive one is cut to
// 0x7FFFFFFF, which gives 1700000000 - 2147483647 = -447483647.
TEST_F(ShipRecordBatchTest, AgesOutsideTheRangeAreBounded)
{
    ServerTarget record = FullTarget();
    // Flag 2 sends the age without a position, which is enough to see the resulting time.
    record.dynamicFlag = 2;
    record.staticFlag = 0;
    struct Case {
        uint64_t age;
        int64_t time;
    };
    for (const Case& c : {Case{0xFFFFFFFFFFFFFFFFull, kNow}, Case{0x8000000000000000ull, kNow},
                          Case{0x7FFFFFFFFFFFFFFFull, kNow - 0x7FFFFFFF}}) {
        record.age = c.age;
        Bytes bytes;
        AppendTargetRecord(bytes, record, false);
        ShipRecord target(1);
        size_t position = 0;
        ASSERT_TRUE(target.ReadFromBatch(bytes, position, projection_, false));
        EXPECT_EQ(target.time, c.time);
    }
}

// A recent position from an AIS sentence outranks the server's. Here it is 10 s old, so the
// dynamic part is refused while the static part is still stored; a false result therefore does not
// mean that the ship is unchanged.
TEST_F(ShipRecordBatchTest, AFreshSentencePositionIsKeptButTheStaticPartTaken)
{
    ShipRecord target(412000001);
    target.MoveToQuiet(false, kNow - 10, 121000000, 31000000, projection_);
    // Set by hand because the source, together with the time, decides whether the server may
    // replace the position.
    target.source = kSourceAisSentence;
    target.sog = 100;

    // Two records back to back: the first is stepped over exactly (its flag counted once), the second read.
    Bytes bytes;
    AppendTargetRecord(bytes, FullTarget(), true);
    // Carries only an age, enough to prove that reading went on at the right byte.
    ServerTarget second;
    second.dynamicFlag = 2;
    second.age = 7;
    AppendTargetRecord(bytes, second, true);

    size_t position = 0;
    BatchRecordStatus status = BatchRecordStatus::Taken;
    EXPECT_FALSE(target.ReadFromBatch(bytes, position, projection_, true, &status));
    EXPECT_EQ(status, BatchRecordStatus::KeptFresher);
    EXPECT_EQ(target.latitude, 31000000);
    EXPECT_EQ(target.time, kNow - 10);
    EXPECT_EQ(target.sog, 100);
    EXPECT_EQ(target.source, kSourceAisSentence);
    EXPECT_STREQ(target.name, "EVER GIVEN");
    EXPECT_EQ(target.length, 1800);

    // 30 s after the sentence the server's data counts again.
    clock_.AdvanceMilliseconds(20000);
    ShipRecord other(2);
    EXPECT_TRUE(other.ReadFromBatch(bytes, position, projection_, true));
    EXPECT_EQ(position, bytes.size());
    // The age is counted from the clock at the moment of reading, 20 s later: kNow + 13.
    EXPECT_EQ(other.time, kNow + 20 - 7);
    // The assignment yields the variable itself, so the call starts at the first record again and
    // can still move the position on.
    EXPECT_TRUE(target.ReadFromBatch(bytes, position = 0, projection_, true));
    EXPECT_EQ(target.latitude, 31250000);
    EXPECT_EQ(target.source, kSourceAisServer);
}

// Only sentence positions are held back. This one is 1 s old but came from the server, so it gives
// way at once, even to a record aged 12 s.
TEST_F(ShipRecordBatchTest, AServerPositionIsReplacedAtOnce)
{
    ShipRecord target(5);
    target.MoveToQuiet(false, kNow - 1, 121000000, 31000000, projection_);
    target.source = kSourceAisServer;
    Bytes bytes;
    AppendTargetRecord(bytes, FullTarget(), true);
    size_t position = 0;
    EXPECT_TRUE(target.ReadFromBatch(bytes, position, projection_, true));
    EXPECT_EQ(target.latitude, 31250000);
}

// Flag 0 has neither age nor position, flag 2 the age alone, flag 1 both. With the two-byte age
// that makes 2, then 1 + 2 + 1 = 4, then 1 + 2 + 19 + 1 = 23 bytes.
TEST_F(ShipRecordBatchTest, DynamicFlags)
{
    struct Case {
        uint8_t flag;
        int64_t time;
        int32_t latitude;
        size_t size;
    };
    const Case cases[] = {
        {0, 0, kNoPosition, 2},          // nothing dynamic: the flags only
        {2, kNow - 12, kNoPosition, 4},  // the age only
        {1, kNow - 12, 31250000, 23},
    };
    for (const Case& c : cases) {
        ServerTarget record = FullTarget();
        record.dynamicFlag = c.flag;
        record.staticFlag = 0;
        Bytes bytes;
        AppendTargetRecord(bytes, record, true);
        ASSERT_EQ(bytes.size(), c.size);
        ShipRecord target(9);
        size_t position = 0;
        // A record with nothing dynamic still counts as taken and still marks the ship as coming
        // from the server, although its time stays 0.
        EXPECT_TRUE(target.ReadFromBatch(bytes, position, projection_, true)) << int{c.flag};
        EXPECT_EQ(position, c.size);
        EXPECT_EQ(target.time, c.time);
        EXPECT_EQ(target.latitude, c.latitude);
        EXPECT_EQ(target.source, kSourceAisServer);
    }
}

// Cuts the record at each length short of its full size. Even a cut deep in the static part must
// leave the time at 0, so the whole record has to be known to fit before its dynamic part is
// stored.
TEST_F(ShipRecordBatchTest, ATruncatedRecordChangesNothing)
{
    Bytes bytes;
    AppendTargetRecord(bytes, FullTarget(), true);
    for (size_t size = 0; size < bytes.size(); ++size) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        ShipRecord target(3);
        size_t position = 0;
        BatchRecordStatus status = BatchRecordStatus::Taken;
        EXPECT_FALSE(target.ReadFromBatch(cut, position, projection_, true, &status)) << size;
        EXPECT_EQ(status, BatchRecordStatus::Truncated);
        EXPECT_EQ(position, 0u);
        EXPECT_EQ(target.time, 0);
        EXPECT_EQ(target.name[0], '\0');
        EXPECT_EQ(target.source, 0);
        size_t skipped = 0;
        // Skipping follows the same rule as reading: a record that does not fit is refused and the
        // position stays put.
        EXPECT_FALSE(ShipRecord::SkipBatchRecord(cut, skipped, true));
        EXPECT_EQ(skipped, 0u);
    }
    // A start beyond the end is refused as well. Sizes are unsigned, so the bytes left would come
    // out as a huge number instead of a negative one.
    size_t beyond = bytes.size() + 1;
    ShipRecord target(3);
    EXPECT_FALSE(target.ReadFromBatch(bytes, beyond, projection_, true));
    size_t skipped = 0;
    EXPECT_TRUE(ShipRecord::SkipBatchRecord(bytes, skipped, true));
    EXPECT_EQ(skipped, bytes.size());
    EXPECT_TRUE(history_.Take().empty());
}

}  // namespace
}  // namespace Velkor
