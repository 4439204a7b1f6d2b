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
    track.Append(102, 10.0 + 9e-7, 20.0 - 9e-7);
    ASSERT_EQ(track.Size(), 1u);
    EXPECT_EQ(track[0].time, 102);
    EXPECT_DOUBLE_EQ(track[0].x, 10.0);
    track.Append(103, 10.0 + 3e-6, 20.0);
    EXPECT_EQ(track.Size(), 2u);
}

TEST(TrackPoints, StorageGrowsInStepsOfFour)
{
    TrackPoints track;
    track.Append(0, 0.0, 0.0);
    EXPECT_EQ(track.Capacity(), 4u);
    const struct {
        size_t size;
        size_t capacityAfterNextAppend;
    } cases[] = {{4, 8}, {8, 12}, {12, 16}};
    int64_t time = 1;
    for (const auto& c : cases) {
        while (track.Size() < c.size) {
            track.Append(time, static_cast<double>(time), 0.0);
            ++time;
        }
        EXPECT_EQ(track.Capacity(), c.size) << c.size;
        track.Append(time, static_cast<double>(time), 0.0);
        ++time;
        EXPECT_EQ(track.Capacity(), c.capacityAfterNextAppend) << c.size;
    }
}

TrackPoints AgedTrack(int64_t now, std::initializer_list<int64_t> ages)
{
    TrackPoints track;
    double x = 0.0;
    for (int64_t age : ages) {
        track.Append(now - age, x, 0.0);
        x += 1.0;
    }
    return track;
}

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
    for (int64_t i = 0; i < 12; ++i) {
        track.Append(now - 110 + i * 10, static_cast<double>(i), 0.0);
    }
    ASSERT_EQ(track.Capacity(), 12u);
    // Two points go: ten left, room for twelve, no shrink.
    track.DropOlderThan(now, 90);
    EXPECT_EQ(track.Size(), 10u);
    EXPECT_EQ(track.Capacity(), 12u);
    // Eight more go: two left, room for twelve, shrink to exactly two.
    track.DropOlderThan(now, 10);
    EXPECT_EQ(track.Size(), 2u);
    EXPECT_EQ(track.Capacity(), 2u);
    // Full and not at a multiple of four: grows by half, at least one point.
    track.Append(now + 1, 100.0, 0.0);
    EXPECT_EQ(track.Capacity(), 3u);
    EXPECT_EQ(Times(track), (std::vector<int64_t>{now - 10, now, now + 1}));
}

}  // namespace
}  // namespace Velkor
