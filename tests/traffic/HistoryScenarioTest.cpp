// Two days of traffic across a midnight, recorded from dispatched sentences into a temporary history folder on a
// fake clock, then played back at speed 10: every window shows the own ship and the targets as they were at the
// window's last recorded second, and the second day follows the first with its static data read again.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/AisWriter.h"
#include "tests/traffic/HistoryFixture.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/SentenceDispatch.h"

namespace Velkor {
namespace {

using Strings = std::vector<std::string>;
using TestSupport::HistoryTest;
using TestSupport::LocalTime;

constexpr uint32_t kOwn = 413000001;
constexpr uint32_t kAlpha = 413000100;  // with static data
constexpr uint32_t kBravo = 413000200;  // without
constexpr int kSteps = 25;              // every 10 s from 23:58:00 to 00:02:00

struct Sample {
    int32_t own = 0;
    int32_t alpha = 0;
    int32_t bravo = 0;
};

void Dispatch(const std::vector<std::string>& sentences)
{
    for (const std::string& sentence : sentences) {
        DispatchSentence(sentence);
    }
}

int32_t OwnLatitude()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    return own.ownShip.latitude;
}

std::string OwnName()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    return own.ownShip.name;
}

int32_t TargetLatitude(uint32_t mmsi, std::string* name = nullptr)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const ShipRecord* record = table.Find(mmsi);
    if (record == nullptr) {
        return 0;
    }
    if (name != nullptr) {
        *name = record->name;
    }
    return record->latitude;
}

class HistoryScenarioTest : public HistoryTest {};

TEST_F(HistoryScenarioTest, TwoDaysRecordedAndPlayedBackAtSpeedTen)
{
    const int64_t t0 = LocalTime(2024, 3, 9, 23, 58, 0);
    std::vector<Sample> recorded(kSteps);

    // Recording: the own transponder and two targets report every 10 s; the recorder writes each step before the
    // next, the own ship first so that the targets of the same second find its record.
    clock_.SetCalendarSeconds(t0);
    EXPECT_FALSE(AppCore::StartHistoryRecorder());
    for (int k = 0; k < kSteps; ++k) {
        clock_.SetCalendarSeconds(t0 + 10 * k);
        DispatchSentence(TestSupport::PositionSentence(kOwn, true, 31.0 + 0.001 * k, 122.0));
        if (k == 0) {
            Dispatch(TestSupport::StaticVoyageSentences(kOwn, "PILOT BOAT", true));
        }
        ASSERT_TRUE(TestSupport::WaitRecorderIdle());
        DispatchSentence(TestSupport::PositionSentence(kAlpha, false, 31.02 + 0.002 * k, 122.01));
        DispatchSentence(TestSupport::PositionSentence(kBravo, false, 30.98 - 0.002 * k, 121.99));
        if (k == 0) {
            Dispatch(TestSupport::StaticVoyageSentences(kAlpha, "ALPHA", false));
        }
        ASSERT_TRUE(TestSupport::WaitRecorderIdle());
        recorded[static_cast<size_t>(k)] = {OwnLatitude(), TargetLatitude(kAlpha), TargetLatitude(kBravo)};
    }
    StopHistoryRecorder();

    // What the files hold: each day its own rows, every target fix, the static rows and the own ship's companion.
    Strings firstDay;
    Strings secondDay;
    for (int k = 0; k < kSteps; ++k) {
        (k < 12 ? firstDay : secondDay).push_back(std::to_string(t0 + 10 * k));
    }
    EXPECT_EQ(TestSupport::OwnTimes("20240309"), firstDay);
    EXPECT_EQ(TestSupport::OwnTimes("20240310"), secondDay);
    EXPECT_EQ(TestSupport::TargetRows("20240309").size(), 24u);
    EXPECT_EQ(TestSupport::TargetRows("20240310").size(), 26u);
    for (const char* day : {"20240309", "20240310"}) {
        SCOPED_TRACE(day);
        EXPECT_EQ(TestSupport::StaticMmsis(day), (Strings{std::to_string(kOwn), std::to_string(kAlpha)}));
        EXPECT_EQ(AppCore::DescribeHistory(day), "PILOT BOAT");
    }

    // Playback: the program's state is emptied, as the playback form does, and the first day opened at 23:58.
    TestSupport::ResetTrafficState();
    HistoryPlayer& player = HistoryPlayer::Instance();
    player.TakeStores();
    PlaybackClock& playbackClock = PlaybackClock::Instance();
    player.ReloadNames();
    std::vector<std::string> names{"stale"};
    AppCore::ListHistoryNames(names);
    EXPECT_EQ(names, (Strings{"20240309", "20240310"}));
    playbackClock.Start(clock_.CalendarSeconds());
    player.speed.store(10);
    ASSERT_TRUE(player.Open("20240309", 23, 58));
    EXPECT_EQ(player.EndTime(), t0 + 110);
    ASSERT_TRUE(player.StartThread());

    // Window w plays the ten recorded seconds from its first row g to g + 9: one step each, as the steps lie 10 s
    // apart. The first day ends after twelve windows, the second begins at its midnight.
    uint64_t played = 0;
    for (int step = 0; step < kSteps; ++step) {
        SCOPED_TRACE("through step " + std::to_string(step));
        ASSERT_TRUE(TestSupport::WaitFor([&] { return player.WindowsPlayed() > played; }));
        played = player.WindowsPlayed();
        ASSERT_EQ(played, static_cast<uint64_t>(step + 1));
        const int64_t t = t0 + 10 * step;
        EXPECT_EQ(playbackClock.NowSeconds(), t);
        EXPECT_EQ(ProgramNowSeconds(), t);
        EXPECT_EQ(player.FileName(), step < 12 ? "20240309" : "20240310");
        const Sample& expected = recorded[static_cast<size_t>(step)];
        EXPECT_EQ(OwnLatitude(), expected.own);
        std::string alphaName;
        EXPECT_EQ(TargetLatitude(kAlpha, &alphaName), expected.alpha);
        EXPECT_EQ(TargetLatitude(kBravo), expected.bravo);
        EXPECT_EQ(OwnShipState::Instance().sourceMode.load(), SourceMode::OwnAis);
        EXPECT_EQ(OwnName(), "PILOT BOAT");
        EXPECT_EQ(alphaName, "ALPHA");

        if (step == 11) {
            // Forget the names: the second day must read them again from its own file.
            {
                OwnShipState& own = OwnShipState::Instance();
                std::lock_guard lock(own.Mutex());
                own.ownShip.name[0] = '\0';
            }
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            table.Find(kAlpha)->name[0] = '\0';
        }
        clock_.AdvanceSeconds(1);
        WakePlayback();
    }
    EXPECT_TRUE(TestSupport::WaitFor([&] { return player.ended.load() != 0; }));
    EXPECT_EQ(player.WindowsPlayed(), played);
    StopPlayback();
    playbackClock.Stop();
    EXPECT_EQ(ProgramNowSeconds(), clock_.CalendarSeconds());
}

}  // namespace
}  // namespace Velkor
