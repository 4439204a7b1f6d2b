// The ship record: reset, copy, and moving to a new fix (track, light mirror, day bookkeeping, notifications).
#include "traffic/ShipRecord.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/traffic/TrafficFakes.h"
#include "traffic/ShipDisplaySettings.h"

namespace Velkor {
namespace {

using Strings = std::vector<std::string>;

// 2023-11-14 22:13:20 UTC, 2023-11-15 06:13:20 in UTC+8.
constexpr int64_t kStart = 1700000000;
// A latitude near Shanghai; one millionth of a degree of latitude is about 0.11 m there.
constexpr int32_t kLatitude = 31000000;
constexpr int32_t kLongitude = 122000000;

class ShipRecordTest : public testing::Test {
protected:
    TestSupport::ScopedTimeZone zone_{"CST-8"};
    TestSupport::RecordingHistory history_;
    TestSupport::RecordingTable table_;
    const MercatorProjection& projection_ = DefaultProjection();
};

TEST_F(ShipRecordTest, NewAndResetRecords)
{
    ShipRecord record(412000001);
    EXPECT_EQ(record.mmsi, 412000001u);
    EXPECT_EQ(record.latitude, kNoPosition);
    EXPECT_EQ(record.longitude, kNoPosition);
    EXPECT_EQ(record.imo, kNoImo);
    EXPECT_EQ(record.navigationStatus, 15);
    EXPECT_EQ(record.dayStart, -1);
    EXPECT_EQ(record.x, kNotProjected);
    EXPECT_EQ(record.y, kNotProjected);
    EXPECT_FALSE(record.track);

    record.MoveTo(false, kStart, kLongitude, kLatitude, projection_);
    record.MoveTo(false, kStart + 1, kLongitude, kLatitude + 45, projection_);
    record.sog = 100;
    record.alarm = 1;
    std::copy_n("NAME", 5, record.name);
    ASSERT_TRUE(record.track);
    record.Reset();
    EXPECT_EQ(record.mmsi, 0u);
    EXPECT_EQ(record.time, 0);
    EXPECT_EQ(record.latitude, kNoPosition);
    EXPECT_EQ(record.sog, 0);
    EXPECT_EQ(record.alarm, 0);
    EXPECT_STREQ(record.name, "");
    EXPECT_EQ(record.navigationStatus, 15);
    EXPECT_EQ(record.dayStart, -1);
    EXPECT_EQ(record.lastRecordedTime, 0);
    EXPECT_EQ(record.x, kNotProjected);
    EXPECT_FALSE(record.track);
}

TEST_F(ShipRecordTest, CopiesDuplicateTheTrack)
{
    ShipRecord source(1);
    source.MoveTo(false, kStart, kLongitude, kLatitude, projection_);
    source.MoveTo(false, kStart + 1, kLongitude, kLatitude + 45, projection_);
    std::copy_n("SOURCE", 7, source.name);
    ASSERT_TRUE(source.track);

    ShipRecord copy(2);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.mmsi, 1u);
    EXPECT_STREQ(copy.name, "SOURCE");
    EXPECT_EQ(copy.latitude, kLatitude + 45);
    ASSERT_TRUE(copy.track);
    EXPECT_NE(copy.track.get(), source.track.get());
    EXPECT_EQ(copy.track->Size(), 2u);
    source.track->Append(kStart + 2, 0.0, 0.0);
    EXPECT_EQ(copy.track->Size(), 2u);

    // A source without a track frees the destination's.
    ShipRecord bare(3);
    copy.CopyFrom(bare);
    EXPECT_FALSE(copy.track);
    EXPECT_EQ(copy.mmsi, 3u);

    // Copying onto itself changes nothing; copy construction and assignment copy the track too.
    source.CopyFrom(source);
    EXPECT_EQ(source.track->Size(), 3u);
    ShipRecord constructed(source);
    ShipRecord assigned;
    assigned = source;
    EXPECT_EQ(constructed.track->Size(), 3u);
    EXPECT_EQ(assigned.track->Size(), 3u);
    EXPECT_NE(assigned.track.get(), source.track.get());
}

TEST_F(ShipRecordTest, TrackRules)
{
    ShipRecord record(7);
    // First fix: projected, timed, no track.
    record.MoveTo(false, kStart, kLongitude, kLatitude, projection_);
    double x0 = 0.0;
    double y0 = 0.0;
    projection_.Forward(122.0, 31.0, x0, y0);
    EXPECT_DOUBLE_EQ(record.x, x0);
    EXPECT_DOUBLE_EQ(record.y, y0);
    EXPECT_EQ(record.time, kStart);
    EXPECT_FALSE(record.track);

    // About 5 m north: a track of the previous and the new point.
    record.MoveTo(false, kStart + 2, kLongitude, kLatitude + 45, projection_);
    ASSERT_TRUE(record.track);
    ASSERT_EQ(record.track->Size(), 2u);
    EXPECT_EQ((*record.track)[0].time, kStart);
    EXPECT_DOUBLE_EQ((*record.track)[0].y, y0);
    EXPECT_EQ((*record.track)[1].time, kStart + 2);
    EXPECT_DOUBLE_EQ((*record.track)[1].y, record.y);

    // No move: the time changes, the track does not.
    record.MoveTo(false, kStart + 3, kLongitude, kLatitude + 45, projection_);
    EXPECT_EQ(record.time, kStart + 3);
    EXPECT_EQ(record.track->Size(), 2u);

    // Another 5 m: one more point.
    record.MoveTo(false, kStart + 4, kLongitude, kLatitude + 90, projection_);
    EXPECT_EQ(record.track->Size(), 3u);

    // About 12 km away: a jump; the track is dropped.
    record.MoveTo(false, kStart + 5, kLongitude, kLatitude + 108000, projection_);
    EXPECT_FALSE(record.track);

    // Moving on from there starts a new track.
    record.MoveTo(false, kStart + 6, kLongitude, kLatitude + 108045, projection_);
    ASSERT_TRUE(record.track);
    EXPECT_EQ(record.track->Size(), 2u);
}

// Track times of the display settings, put back after each test.
class ShipRecordTrackBoundTest : public ShipRecordTest {
protected:
    void SetUp() override
    {
        savedOwnTrackTime_ = display_.ownTrackTime.load();
        savedTargetTrackTime_ = display_.targetTrackTime.load();
    }
    void TearDown() override
    {
        display_.ownTrackTime.store(savedOwnTrackTime_);
        display_.targetTrackTime.store(savedTargetTrackTime_);
    }

    // The traffic monitor's trim of a track, once a cycle.
    void TrimOwnTrack(ShipRecord& own, int64_t now) const
    {
        if (own.track) {
            own.track->DropOlderThan(now, display_.ownTrackTime.load());
            if (own.track->Empty()) {
                own.FreeTrack();
            }
        }
    }

    ShipDisplaySettings& display_ = ShipDisplaySettings::Instance();
    int32_t savedOwnTrackTime_ = 0;
    int32_t savedTargetTrackTime_ = 0;
};

TEST_F(ShipRecordTrackBoundTest, BurstOfFixesKeepsOnePointASecondWithinTheBound)
{
    // 200,000 fixes within one second over 30 positions about 5 m apart, then ten minutes of one fix a second, each
    // somewhere new, with the monitor's trim once a second.
    display_.ownTrackTime.store(600);
    const size_t limit = TrackPoints::LimitFor(600);
    ShipRecord own(413000001);
    for (int i = 0; i < 200000; ++i) {
        own.MoveTo(true, kStart, kLongitude, kLatitude + 45 * (i % 30), projection_);
        if (own.track) {
            ASSERT_LE(own.track->Size(), limit) << "fix " << i << " of the burst";
        }
    }
    history_.Take();
    TrimOwnTrack(own, kStart);
    ASSERT_TRUE(own.track);
    ASSERT_EQ(own.track->Size(), 1u);
    const TrackPoint burst = (*own.track)[0];
    EXPECT_EQ(burst.time, kStart);
    EXPECT_DOUBLE_EQ(burst.x, own.x);
    EXPECT_DOUBLE_EQ(burst.y, own.y);
    double lastX = 0.0;
    double lastY = 0.0;
    projection_.Forward(kLongitude / 1e6, (kLatitude + 45 * (199999 % 30)) / 1e6, lastX, lastY);
    EXPECT_DOUBLE_EQ(burst.y, lastY);

    size_t reallocations = 0;
    size_t capacity = own.track->Capacity();
    for (int64_t second = 1; second <= 600; ++second) {
        own.MoveTo(true, kStart + second, kLongitude + 60 * static_cast<int32_t>(second), kLatitude, projection_);
        TrimOwnTrack(own, kStart + second);
        ASSERT_TRUE(own.track) << second;
        ASSERT_LE(own.track->Size(), limit) << second;
        ASSERT_EQ(own.track->Size(), static_cast<size_t>(second) + 1) << second;
        if (own.track->Capacity() != capacity) {
            ++reallocations;
            capacity = own.track->Capacity();
        }
    }
    history_.Take();
    // Doubling from one point to 601 takes ten reallocations; steps of four, or a shrink at every trim, far more.
    EXPECT_LE(reallocations, 12u);
    // The window of 600 s still holds the burst's second, as its one point at the last position of the burst.
    EXPECT_EQ((*own.track)[0].time, burst.time);
    EXPECT_DOUBLE_EQ((*own.track)[0].x, burst.x);
    EXPECT_DOUBLE_EQ((*own.track)[0].y, burst.y);
    EXPECT_EQ((*own.track)[600].time, kStart + 600);
}

TEST_F(ShipRecordTrackBoundTest, TrackBoundFollowsTheOwnOrTargetTrackTime)
{
    // 100 s of one fix a second and no trim: a track keeps what the bound of its own track time allows.
    display_.ownTrackTime.store(600);
    display_.targetTrackTime.store(10);
    const struct {
        bool isOwn;
        size_t kept;
    } cases[] = {
        {true, 101},
        {false, TrackPoints::LimitFor(10)},
    };
    for (const auto& c : cases) {
        ShipRecord ship(c.isOwn ? 413000001 : 413000002);
        for (int32_t second = 0; second <= 100; ++second) {
            ship.MoveToQuiet(c.isOwn, kStart + second, kLongitude, kLatitude + 45 * second, projection_);
        }
        ASSERT_TRUE(ship.track) << c.isOwn;
        EXPECT_EQ(ship.track->Size(), c.kept) << c.isOwn;
        EXPECT_EQ(ship.track->Points().back().time, kStart + 100) << c.isOwn;
    }
}

TEST_F(ShipRecordTest, TargetsMirrorTheirPositionIntoTheLightRecords)
{
    ShipRecord target(412000001);
    target.MoveTo(false, kStart, kLongitude, kLatitude, projection_);
    ASSERT_EQ(table_.lights.size(), 1u);
    EXPECT_EQ(table_.lights[0].id, 412000001u);
    EXPECT_EQ(table_.lights[0].time, kStart);
    EXPECT_EQ(table_.lights[0].latitude, kLatitude);
    EXPECT_EQ(table_.lights[0].longitude, kLongitude);
    EXPECT_DOUBLE_EQ(table_.lights[0].x, target.x);
    EXPECT_DOUBLE_EQ(table_.lights[0].y, target.y);
    target.MoveToQuiet(false, kStart + 1, kLongitude, kLatitude + 1, projection_);
    ASSERT_EQ(table_.lights.size(), 2u);
    EXPECT_EQ(table_.lights[1].latitude, kLatitude + 1);

    ShipRecord own(412000002);
    own.MoveTo(true, kStart, kLongitude, kLatitude, projection_);
    own.MoveToQuiet(true, kStart + 1, kLongitude, kLatitude, projection_);
    EXPECT_EQ(table_.lights.size(), 2u);
}

TEST_F(ShipRecordTest, LocalMidnightFollowsTheTimeZone)
{
    // 06:13:20 on 15 November in UTC+8: midnight was 16:00 UTC the day before.
    EXPECT_EQ(LocalMidnight(kStart), 1699977600);  // 2023-11-14 16:00 UTC
    EXPECT_EQ(LocalMidnight(0), -1);
    EXPECT_EQ(LocalMidnight(-5), -1);
    {
        // Central Europe on the day summer time starts: midnight is still UTC+1.
        TestSupport::ScopedTimeZone europe("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(LocalMidnight(1711900800), 1711839600);  // 2024-03-31 16:00 UTC -> 2024-03-30 23:00 UTC
        EXPECT_EQ(LocalMidnight(1711839600), 1711839600);
    }
}

TEST_F(ShipRecordTest, FirstFixOfTheDayNotifiesUpdateAndStatic)
{
    ShipRecord target(412000001);
    target.MoveTo(false, kStart, kLongitude, kLatitude, projection_);
    EXPECT_EQ(history_.Take(), (Strings{"target 412000001", "target-static 412000001"}));
    EXPECT_EQ(target.dayStart, LocalMidnight(kStart));
    EXPECT_EQ(target.lastRecordedTime, kStart);

    ShipRecord own(412000002);
    own.MoveTo(true, kStart, kLongitude, kLatitude, projection_);
    EXPECT_EQ(history_.Take(), (Strings{"own", "own-static"}));

    // An own ship without an MMSI has no static data to record.
    ShipRecord anonymous(0);
    anonymous.MoveTo(true, kStart, kLongitude, kLatitude, projection_);
    ShipRecord unset(kNoMmsi);
    unset.MoveTo(true, kStart, kLongitude, kLatitude, projection_);
    EXPECT_EQ(history_.Take(), (Strings{"own", "own"}));

    // A time that cannot be a day: no day start, and the next fix is a first fix again.
    ShipRecord undated(5);
    undated.MoveTo(false, 0, kLongitude, kLatitude, projection_);
    EXPECT_EQ(undated.dayStart, -1);
    undated.MoveTo(false, kStart, kLongitude, kLatitude, projection_);
    EXPECT_EQ(history_.Take(), (Strings{"target 5", "target-static 5", "target 5", "target-static 5"}));
}

TEST_F(ShipRecordTest, TargetRecordedWhenDue)
{
    // Each case starts from a fix recorded at kStart; the second fix comes after the given seconds and latitude
    // step (about 0.11 m each).
    const struct {
        const char* what;
        int64_t seconds;
        int32_t step;
        uint16_t sog;
        bool recorded;
    } cases[] = {
        {"30 s, 0.5 m, stopped", 30, 4, 0, false},   {"30 s, 0.5 m, moving", 30, 4, 10, true},
        {"30 s, no move, moving", 30, 0, 10, false}, {"30 s, 2 m, stopped", 30, 20, 0, true},
        {"60 s, no move", 60, 0, 0, false},          {"61 s, no move", 61, 0, 0, true},
    };
    for (const auto& c : cases) {
        ShipRecord target(9);
        target.MoveTo(false, kStart, kLongitude, kLatitude, projection_);
        history_.Take();
        target.sog = c.sog;
        target.MoveTo(false, kStart + c.seconds, kLongitude, kLatitude + c.step, projection_);
        EXPECT_EQ(history_.Take(), c.recorded ? Strings{"target 9"} : Strings{}) << c.what;
        // Recorded or not, the last recorded position is the current one.
        EXPECT_EQ(target.lastRecordedTime, kStart + c.seconds) << c.what;
        EXPECT_DOUBLE_EQ(target.lastRecordedY, target.y) << c.what;
    }
}

TEST_F(ShipRecordTest, OwnShipIsAlwaysRecorded)
{
    ShipRecord own(412000002);
    own.MoveTo(true, kStart, kLongitude, kLatitude, projection_);
    history_.Take();
    own.MoveTo(true, kStart + 1, kLongitude, kLatitude, projection_);
    own.MoveTo(true, kStart + 2, kLongitude, kLatitude, projection_);
    EXPECT_EQ(history_.Take(), (Strings{"own", "own"}));
}

TEST_F(ShipRecordTest, NewLocalDayNotifiesBothAgain)
{
    ShipRecord target(9);
    int64_t midnight = LocalMidnight(kStart) + 86400;
    target.MoveTo(false, midnight - 5, kLongitude, kLatitude, projection_);
    target.MoveTo(false, midnight - 1, kLongitude, kLatitude, projection_);
    history_.Take();
    target.MoveTo(false, midnight, kLongitude, kLatitude, projection_);
    EXPECT_EQ(history_.Take(), (Strings{"target 9", "target-static 9"}));
    EXPECT_EQ(target.dayStart, midnight);
    // A late fix of yesterday goes back to yesterday.
    target.MoveTo(false, midnight - 2, kLongitude, kLatitude, projection_);
    EXPECT_EQ(history_.Take(), (Strings{"target 9", "target-static 9"}));
    EXPECT_EQ(target.dayStart, midnight - 86400);
}

TEST_F(ShipRecordTest, QuietMovesKeepNoDayAndTellNobody)
{
    ShipRecord target(9);
    target.MoveToQuiet(false, kStart, kLongitude, kLatitude, projection_);
    target.MoveToQuiet(false, kStart + 1, kLongitude, kLatitude + 45, projection_);
    EXPECT_TRUE(history_.calls.empty());
    EXPECT_EQ(target.dayStart, -1);
    EXPECT_EQ(target.time, kStart + 1);
    ASSERT_TRUE(target.track);
    EXPECT_EQ(target.track->Size(), 2u);
}

}  // namespace
}  // namespace Velkor
