// An hour of a busy harbour through the dispatch and the traffic monitor on a fake clock, then twenty-one minutes of
// the own ship alone: what the target table holds stays within its bounds the whole time. Each target's past track
// spans at most the other ships' track time and the own ship's at most the own track time, however long the run;
// the table holds one record, one light record and at most one name per ship; ships not heard of for the drop time
// are removed with their light records and names.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/traffic/HarbourRecording.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceFraming.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficMonitor.h"

namespace Velkor {
namespace {

constexpr int32_t kHourOtherTrackSeconds = 360;  // the settings' defaults
constexpr int32_t kHourOwnTrackSeconds = 600;
constexpr int32_t kHourDropSeconds = 1200;

struct HourCounts {
    size_t targets = 0;
    size_t lights = 0;
    size_t names = 0;
    size_t points = 0;
    size_t capacity = 0;
    size_t longestTrack = 0;
    int64_t oldestPointAge = 0;  // seconds, over every target's track
    int64_t oldestOwnPointAge = 0;
};

HourCounts CountHourTable(int64_t now)
{
    HourCounts counts;
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        counts.targets = table.Targets().size();
        counts.lights = table.Lights().size();
        for (const auto& target : table.Targets()) {
            if (!target->track) {
                continue;
            }
            const TrackPoints& track = *target->track;
            counts.points += track.Size();
            counts.capacity += track.Capacity();
            counts.longestTrack = std::max(counts.longestTrack, track.Size());
            counts.oldestPointAge = std::max(counts.oldestPointAge, now - track[0].time);
        }
    }
    counts.names = table.NameIndex().Size();
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    if (own.ownShip.track && !own.ownShip.track->Empty()) {
        counts.oldestOwnPointAge = now - (*own.ownShip.track)[0].time;
    }
    return counts;
}

class HarbourHourTest : public ::testing::Test {
protected:
    HarbourHourTest() : scopedClock_(clock_)
    {
        TestSupport::ResetTrafficState();
        OwnTargetSlot().store(kNoMmsi);
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        savedOtherTrack_ = display.targetTrackTime.load();
        savedOwnTrack_ = display.ownTrackTime.load();
        savedDrop_ = display.targetDeleteTime.load();
        display.targetTrackTime.store(kHourOtherTrackSeconds);
        display.ownTrackTime.store(kHourOwnTrackSeconds);
        display.targetDeleteTime.store(kHourDropSeconds);
    }

    ~HarbourHourTest() override
    {
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        display.targetTrackTime.store(savedOtherTrack_);
        display.ownTrackTime.store(savedOwnTrack_);
        display.targetDeleteTime.store(savedDrop_);
        TestSupport::ResetTrafficState();
        OwnTargetSlot().store(kNoMmsi);
    }

    // One second of the recording: its sentences, then one monitor cycle.
    void Second(int64_t now, const std::vector<std::string>& lines)
    {
        clock_.SetCalendarSeconds(now);
        for (const std::string& text : lines) {
            const std::string line = text + "\r\n";
            framer_.Append(reinterpret_cast<const uint8_t*>(line.data()), line.size());
        }
        monitor_.RunCycle();
    }

    FakeClock clock_;
    ScopedClock scopedClock_;
    SentenceFramer framer_;
    TrafficMonitor monitor_;
    int32_t savedOtherTrack_ = 0;
    int32_t savedOwnTrack_ = 0;
    int32_t savedDrop_ = 0;
};

TEST_F(HarbourHourTest, TableAndTracksStayWithinTheirBounds)
{
    TestSupport::HarbourRecordingOptions options;
    options.traffic.ships = 200;
    options.traffic.seconds = 3600;
    const int64_t start = options.traffic.endTime - options.traffic.seconds;
    const std::vector<TestSupport::TimedSentence> sentences = TestSupport::HarbourRecording(options);

    auto next = sentences.begin();
    std::vector<HourCounts> minutes;
    for (int64_t now = start; now <= options.traffic.endTime; ++now) {
        std::vector<std::string> lines;
        for (; next != sentences.end() && next->time <= now; ++next) {
            lines.push_back(next->text);
        }
        Second(now, lines);
        if ((now - start) % 60 == 0) {
            minutes.push_back(CountHourTable(now));
        }
    }
    ASSERT_EQ(minutes.size(), 61u);
    const HourCounts& settled = minutes[10];
    for (size_t minute = 10; minute < minutes.size(); ++minute) {
        SCOPED_TRACE(minute);
        const HourCounts& counts = minutes[minute];
        EXPECT_EQ(counts.targets, options.traffic.ships);
        EXPECT_EQ(counts.lights, options.traffic.ships);
        EXPECT_LE(counts.names, options.traffic.ships);
        EXPECT_LE(counts.oldestPointAge, kHourOtherTrackSeconds);
        EXPECT_LE(counts.oldestOwnPointAge, kHourOwnTrackSeconds);
        // A report every 4 s at the most (a turning ship): no track holds more than its track time of them.
        EXPECT_LE(counts.longestTrack, static_cast<size_t>(kHourOtherTrackSeconds / 4 + 2));
        // The storage follows the points: at most four points of room per track beyond a half of its points.
        EXPECT_LE(counts.capacity, counts.points + counts.points / 2 + 4 * counts.targets);
        // As many points as ten minutes in, give or take the ships' changes of pace.
        EXPECT_LE(counts.points, settled.points + settled.points / 10);
    }

    // The own ship alone for the drop time and a minute: every target goes, with its light record and its name.
    for (int64_t now = options.traffic.endTime + 1; now <= options.traffic.endTime + kHourDropSeconds + 60; ++now) {
        Second(now, TestSupport::OwnShipSentences(options, now));
    }
    const HourCounts after = CountHourTable(options.traffic.endTime + kHourDropSeconds + 60);
    EXPECT_EQ(after.targets, 0u);
    EXPECT_EQ(after.lights, 0u);
    EXPECT_EQ(after.names, 0u);
    EXPECT_LE(after.oldestOwnPointAge, kHourOwnTrackSeconds);
}

}  // namespace
}  // namespace Velkor
