/*
 * Checks how a ship's track takes in fixes, trims itself and manages its storage. Append either
 * updates the newest point or adds one, and gives up the oldest at the limit it is passed.
 * DropOlderThan then cuts the front of the track by age and may hand storage back. The cases pin
 * down sizes, times, positions and exact capacities, so a change to the growth or shrink rule
 * shows up here even when the points kept are still right.
 */
#include "traffic/TrackPoints.h"

#include <vector>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

std::vector<int64_t> Times(const TrackPoints& track)
{
    std::vector<int64_t> times;
    for (const TrackPoint& point : track.Points()) {
        times.push_back(point.time);
    }
    return times;
}

TEST(TrackPoints, SamePositionOnlyRefreshesTheTime)
{
    TrackPoints track;
    track.Append(100, 10.0, 20.0);
    track.Append(101, 10.0, 20.0);
    // Both axes move by 9e-7, about 1.27e-6 along the diagonal, and this still counts as the same
    // position: the tolerance of 1e-6 holds for each axis by itself, not for the distance.
    track.Append(102, 10.0 + 9e-7, 20.0 - 9e-7);
    ASSERT_EQ(track.Size(), 1u);
    EXPECT_EQ(track[0].time, 102);
    // The stored position stays the first one.
    EXPECT_DOUBLE_EQ(track[0].x, 10.0);
    track.Append(103, 10.0 + 3e-6, 20.0);
    EXPECT_EQ(track.Size(), 2u);
}

TEST(TrackPoints, AppendKeepsOnePointASecondWithinTheLimit)
{
    struct Fix {
        int64_t time;
        double x;
        double y;
    };
    const struct {
        const char* what;
        std::vector<Fix> fixes;
        size_t limit;
        // What must be left, oldest first, after every fix was appended with the same limit.
        std::vector<Fix> kept;
    } cases[] = {
        {"a new second adds a point", {{100, 0, 0}, {101, 5, 0}}, 10, {{100, 0, 0}, {101, 5, 0}}},
        {"the same second takes the newest position",
         {{100, 0, 0}, {101, 5, 0}, {101, 6, 1}, {101, 7, 2}},
         10,
         {{100, 0, 0}, {101, 7, 2}}},
        {"the same second on the only point", {{100, 0, 0}, {100, 3, 4}}, 10, {{100, 3, 4}}},
        {"the same position moves the time", {{100, 0, 0}, {101, 5, 0}, {107, 5, 0}}, 10, {{100, 0, 0}, {107, 5, 0}}},
        {"the same position within 1e-6 keeps the old position", {{100, 0, 0}, {100, 9e-7, 0}}, 10, {{100, 0, 0}}},
        {"an earlier second is still a point of its own", {{100, 0, 0}, {99, 5, 0}}, 10, {{100, 0, 0}, {99, 5, 0}}},
        {"the limit gives up the oldest",
         {{100, 0, 0}, {101, 1, 0}, {102, 2, 0}, {103, 3, 0}},
         3,
         {{101, 1, 0}, {102, 2, 0}, {103, 3, 0}}},
        {"a replaced point does not count against the limit",
         {{100, 0, 0}, {101, 1, 0}, {102, 2, 0}, {102, 3, 0}},
         3,
         {{100, 0, 0}, {101, 1, 0}, {102, 3, 0}}},
        {"a limit of 0 keeps the newest point", {{100, 0, 0}, {101, 1, 0}}, 0, {{101, 1, 0}}},
    };
    for (const auto& c : cases) {
        TrackPoints track;
        for (const Fix& fix : c.fixes) {
            track.Append(fix.time, fix.x, fix.y, c.limit);
        }
        // Stops here on a wrong size, since the loop below indexes the track by the expected
        // count.
        ASSERT_EQ(track.Size(), c.kept.size()) << c.what;
        for (size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(track[i].time, c.kept[i].time) << c.what << ", point " << i;
            EXPECT_DOUBLE_EQ(track[i].x, c.kept[i].x) << c.what << ", point " << i;
            EXPECT_DOUBLE_EQ(track[i].y, c.kept[i].y) << c.what << ", point " << i;
        }
    }
}

TEST(TrackPoints, LimitForTheTrackTime)
{
    // The limit is the track time, held between 0 and 86400 s, plus 61: 600 gives 661, -5 gives
    // 61, and 2^40 gives 86400 + 61 = 86461.
    const struct {
        int64_t trackTime;
        size_t limit;
    } cases[] = {
        {600, 661}, {180, 241}, {0, 61}, {-5, 61}, {86400, 86461}, {int64_t{1} << 40, 86461},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrackPoints::LimitFor(c.trackTime), c.limit) << c.trackTime;
    }
    EXPECT_EQ(TrackPoints::kDefaultLimit, 86461u);
}

TEST(TrackPoints, StorageGrowsGeometricallyUpToTheLimit)
{
    // 50,000 points in doubling steps from four take 15 reallocations; growth by a fixed step would take thousands.
    TrackPoints track;
    size_t reallocations = 0;
    size_t capacity = track.Capacity();
    // 50000 lies below the default limit of 86461, so no point is given up. Capacities run 4, 8,
    // 16 and so on to 65536, which is 4 doubled 14 times.
    for (int64_t i = 0; i < 50000; ++i) {
        track.Append(i, static_cast<double>(i), 0.0);
        if (track.Capacity() != capacity) {
            ++reallocations;
            capacity = track.Capacity();
        }
    }
    EXPECT_EQ(track.Size(), 50000u);
    EXPECT_LE(reallocations, 15u);
    EXPECT_GE(track.Capacity(), track.Size());

    // A bounded track stops growing at its limit and gives up its oldest points instead.
    TrackPoints bounded;
    for (int64_t i = 0; i < 1000; ++i) {
        bounded.Append(i, static_cast<double>(i), 0.0, 100);
    }
    EXPECT_EQ(bounded.Size(), 100u);
    // Doubling from 64 would give 128; the limit caps it at 100.
    EXPECT_EQ(bounded.Capacity(), 100u);
    EXPECT_EQ(bounded[0].time, 900);
    EXPECT_EQ(bounded[99].time, 999);
}

// Builds a track from ages in seconds before now, in the order given; a negative age is a fix
// after now. Ages 700, 100, -5 at 10000 give the times 9300, 9900, 10005.
TrackPoints AgedTrack(int64_t now, std::initializer_list<int64_t> ages)
{
    TrackPoints track;
    double x = 0.0;
    for (int64_t age : ages) {
        track.Append(now - age, x, 0.0);
        // Each point needs a position of its own, or Append would only refresh the time of the one
        // before.
        x += 1.0;
    }
    return track;
}

// Points go from the front up to the first whose age lies from 0 to maxAge, both ends included;
// everything behind that one stays. So a future point goes when it comes first but stays when it
// comes last.
TEST(TrackPoints, DropOlderThan)
{
    const int64_t now = 10000;
    const struct {
        const char* what;
        std::initializer_list<int64_t> ages;
        int64_t maxAge;
        std::vector<int64_t> kept;
    } cases[] = {
        {"two too old", {900, 700, 500, 100}, 600, {now - 500, now - 100}},
        {"a future point first", {-5, 500, 100}, 600, {now - 500, now - 100}},
        {"all in the window", {600, 0}, 600, {now - 600, now}},
        {"none in the window", {900, 700}, 600, {}},
        {"only points before the first in the window go", {700, 100, -5}, 600, {now - 100, now + 5}},
        {"no age", {10, 5}, 0, {}},
        {"negative age", {10, 5}, -1, {}},
    };
    for (const auto& c : cases) {
        TrackPoints track = AgedTrack(now, c.ages);
        track.DropOlderThan(now, c.maxAge);
        EXPECT_EQ(Times(track), c.kept) << c.what;
        // A track left with no points gives up its storage too.
        if (c.kept.empty()) {
            EXPECT_EQ(track.Capacity(), 0u) << c.what;
        }
    }
    TrackPoints empty;
    empty.DropOlderThan(now, 600);
    EXPECT_TRUE(empty.Empty());
}

TEST(TrackPoints, StorageShrinksAfterTrimming)
{
    const int64_t now = 1000;
    TrackPoints track;
    // Twelve points with ages 110, 100 and so on down to 0; growth by doubling from 4 makes room
    // for 16.
    for (int64_t i = 0; i < 12; ++i) {
        track.Append(now - 110 + i * 10, static_cast<double>(i), 0.0);
    }
    ASSERT_EQ(track.Capacity(), 16u);
    // Two points go: ten left in room for sixteen, no shrink.
    track.DropOlderThan(now, 90);
    EXPECT_EQ(track.Size(), 10u);
    EXPECT_EQ(track.Capacity(), 16u);
    // Four more go: six left, room for sixteen is not more than twice six plus four, no shrink.
    track.DropOlderThan(now, 50);
    EXPECT_EQ(track.Size(), 6u);
    EXPECT_EQ(track.Capacity(), 16u);
    // Four more go: two left, room for sixteen, shrink to exactly two.
    track.DropOlderThan(now, 10);
    EXPECT_EQ(track.Size(), 2u);
    EXPECT_EQ(track.Capacity(), 2u);
    // Full: grows to twice, at least four points.
    track.Append(now + 1, 100.0, 0.0);
    EXPECT_EQ(track.Capacity(), 4u);
    EXPECT_EQ(Times(track), (std::vector<int64_t>{now - 10, now, now + 1}));
}

TEST(TrackPoints, TrimmingOnceASecondDoesNotReallocate)
{
    // A track of ten minutes, trimmed once a second and appended to between: its storage stays where it is.
    TrackPoints track;
    int64_t now = 10000;
    for (int64_t i = 0; i <= 600; ++i) {
        // 601 points with ages 600 to 0 stay under the limit of 661, so below only age takes
        // points out.
        track.Append(now - 600 + i, static_cast<double>(i), 0.0, TrackPoints::LimitFor(600));
    }
    // Taken after the filling, which itself moves the storage as it grows.
    const TrackPoint* storage = track.Points().data();
    const size_t capacity = track.Capacity();
    for (int k = 0; k < 300; ++k) {
        ++now;
        // The oldest point is now 601 s old and goes, leaving 600; the append brings the track
        // back to 601. Room for at most 661 is far below twice 600 plus four, so no shrink sets
        // in.
        track.DropOlderThan(now, 600);
        track.Append(now, static_cast<double>(now), 0.0, TrackPoints::LimitFor(600));
        ASSERT_EQ(track.Size(), 601u) << k;
    }
    EXPECT_EQ(track.Capacity(), capacity);
    // Equal capacity alone would not reveal a move to a new block of the same size; the address
    // does.
    EXPECT_EQ(track.Points().data(), storage);
}

}  // namespace
}  // namespace Velkor
