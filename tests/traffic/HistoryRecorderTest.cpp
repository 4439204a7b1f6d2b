// The history recorder on a fake clock: the recording period and the own ship's silence, the range limit, day
// files by local date (a late fix reopens yesterday's), static rows, the companion, the 90 kept day files and the
// older ones left alone, the thread's start, wake-ups and stop, and the bound on the rows kept while a day file cannot
// be written, against ten minutes of the busiest harbour.
#include "traffic/HistoryRecorder.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/SqliteBase.h"
#include "tests/support/traffic/HarbourTraffic.h"
#include "tests/traffic/HistoryFixture.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/SentenceDispatch.h"

namespace Velkor {
namespace {

using Strings = std::vector<std::string>;
using TestSupport::DayOf;
using TestSupport::DayRows;
using TestSupport::HistoryTest;
using TestSupport::LocalTime;
using TestSupport::MoveOwn;
using TestSupport::MoveTarget;
using TestSupport::OwnTimes;
using TestSupport::ReadWholeFile;
using TestSupport::StaticMmsis;
using TestSupport::TargetRows;
using TestSupport::WaitRecorderIdle;

std::string Row(uint32_t mmsi, int64_t t)
{
    return std::to_string(mmsi) + "@" + std::to_string(t);
}

std::vector<std::string> DayFilesOnDisk(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class HistoryRecorderTest : public HistoryTest {
protected:
    // Noon of 2024-03-09, China Standard Time.
    const int64_t noon_ = LocalTime(2024, 3, 9, 12, 0, 0);
    const std::string today_ = "20240309";
};

TEST_F(HistoryRecorderTest, OwnShipSilenceEndsTheRecordingPeriod)
{
    const int64_t t = noon_;
    clock_.SetCalendarSeconds(t);
    EXPECT_FALSE(AppCore::StartHistoryRecorder());
    MoveOwn(t, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());

    clock_.SetCalendarSeconds(t + 5);
    MoveTarget(100, t + 5, 31.01, 122.0);
    // 30 s after the last own notification targets are still taken.
    clock_.SetCalendarSeconds(t + 30);
    MoveTarget(200, t + 30, 31.01, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    // 31 s: the notification ends the period and is dropped.
    clock_.SetCalendarSeconds(t + 31);
    MoveTarget(300, t + 31, 31.01, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_EQ(TargetRows(today_), (Strings{Row(100, t + 5), Row(200, t + 30)}));

    // The next own fix starts a new period at t + 40: target fixes from t + 11 on are recorded, older ones not.
    clock_.SetCalendarSeconds(t + 40);
    MoveOwn(t + 40, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    clock_.SetCalendarSeconds(t + 41);
    MoveTarget(400, t + 10, 31.01, 122.0);
    MoveTarget(500, t + 11, 31.01, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_EQ(TargetRows(today_), (Strings{Row(100, t + 5), Row(200, t + 30), Row(500, t + 11)}));
    EXPECT_EQ(OwnTimes(today_), (Strings{std::to_string(t), std::to_string(t + 40)}));
}

TEST_F(HistoryRecorderTest, NoTargetBeforeTheFirstOwnRecord)
{
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    // The own ship notified, but its record has no time yet: nothing is written and no own record exists, so the
    // target that follows is not written either.
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        RecordOwnShipUpdate(own.ownShip);
    }
    ASSERT_TRUE(WaitRecorderIdle());
    MoveTarget(100, noon_, 31.01, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_TRUE(DayFilesOnDisk(folder_).empty());
}

// The clock in use (the fixture's), except that the first read from a thread other than the test's (the recorder
// thread's, as it starts) waits until the test lets it go: the notifications made meanwhile all wait for the thread's
// first cycle. Installed for its lifetime; as it goes, it stops the recorder, which reads it, and puts back the clock
// it stood in front of.
class ThreadStartHoldingClock : public Clock, public TestSupport::ThreadHold {
public:
    explicit ThreadStartHoldingClock(Clock& clock) : clock_(clock) { SetClock(this); }
    ~ThreadStartHoldingClock() override
    {
        Release();
        HistoryRecorder::Instance().Stop();
        SetClock(&clock_);
    }

    int64_t CalendarSeconds() override
    {
        Pass();
        return clock_.CalendarSeconds();
    }
    uint64_t TickMilliseconds() override
    {
        Pass();
        return clock_.TickMilliseconds();
    }
    uint64_t MonotonicNanoseconds() override
    {
        Pass();
        return clock_.MonotonicNanoseconds();
    }

private:
    Clock& clock_;
};

TEST_F(HistoryRecorderTest, TargetsNotedWithTheFirstOwnFixOfARecordingKeepTheirRows)
{
    // The recorder's thread is held as it starts while the first own fix of the recording and the fixes of two
    // targets of the same second are noted, as a feed's first second comes (the own ship's GPS first): its first
    // cycle takes them all at once, and each has her row.
    clock_.SetCalendarSeconds(noon_);
    {
        ThreadStartHoldingClock holding(clock_);
        AppCore::StartHistoryRecorder();
        ASSERT_TRUE(holding.WaitHeld());
        MoveOwn(noon_, 31.0, 122.0);
        MoveTarget(100, noon_, 31.01, 122.0);
        MoveTarget(200, noon_, 31.02, 122.0);
        holding.Release();
        ASSERT_TRUE(WaitRecorderIdle());
    }
    EXPECT_EQ(OwnTimes(today_), Strings{std::to_string(noon_)});
    EXPECT_EQ(TargetRows(today_), (Strings{Row(100, noon_), Row(200, noon_)}));
}

std::string LatitudeText(double latitude)
{
    return std::to_string(TestSupport::Micro(latitude));
}

std::string OwnRowText(int64_t t, double latitude)
{
    return std::to_string(t) + ":" + LatitudeText(latitude);
}

// Every fix of one second of a ship moves her a little further north (1e-5 degrees, a metre, each), and the row of the
// second is to hold the last, whether the fixes came between two writes or over many: for each case a second of fix
// time from noon on, move(t, latitude) for each fix, then rows() is to hold one row per second so far, row(t, the
// last latitude) each.
void ExpectOneRowASecondWithItsLatestFix(double firstLatitude, const std::function<void(int64_t, double)>& move,
                                         const std::function<Strings()>& rows,
                                         const std::function<std::string(int64_t, double)>& row, int64_t noon)
{
    const struct {
        const char* what;
        int fixes;
        int idleEvery;  // wait for the thread after this many fixes (0: only at the end)
    } cases[] = {
        {"two fixes noted together", 2, 0},
        {"two fixes, the first written before the second", 2, 1},
        {"a thousand fixes, some noted together, some after a write", 1000, 97},
        {"a thousand fixes noted as fast as they come", 1000, 0},
        {"thirty fixes, each written before the next", 30, 1},
    };
    Strings expected;
    int64_t t = noon;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double latitude = firstLatitude;
        for (int fix = 1; fix <= c.fixes; ++fix) {
            latitude = firstLatitude + fix * 1e-5;
            move(t, latitude);
            if (c.idleEvery > 0 && fix % c.idleEvery == 0) {
                ASSERT_TRUE(WaitRecorderIdle());
            }
        }
        ASSERT_TRUE(WaitRecorderIdle());
        expected.push_back(row(t, latitude));
        EXPECT_EQ(rows(), expected);
        ++t;
    }
}

TEST_F(HistoryRecorderTest, EachSecondOfOwnFixesGivesOneRowWithItsLatestFix)
{
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    ExpectOneRowASecondWithItsLatestFix(
        31.0,
        [this](int64_t t, double latitude) {
            clock_.SetCalendarSeconds(t);
            MoveOwn(t, latitude, 122.0);
        },
        [this] { return TestSupport::OwnTimesAndLatitudes(today_); }, OwnRowText, noon_);
}

// An own GPS whose RMC gives the course and leaves the speed empty, followed each second by a VTG that gives neither:
// every own row keeps its 15 bytes of mode 1, with the RMC's course (045.00) and the speed not available as AIS's
// 1023 is kept (52628 mm/s), never 0; played back, the rows give the own ship the same.
TEST_F(HistoryRecorderTest, OwnRowsOfAGpsThatLeavesFieldsEmptyKeepTheirFormat)
{
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    Strings expected;
    for (int64_t second = 0; second < 3; ++second) {
        DispatchSentence(TestSupport::Rmc(31.0, 122.0, 'A', "", "045.0"));
        clock_.AdvanceMilliseconds(300);
        DispatchSentence(TestSupport::Vtg("", ""));
        ASSERT_TRUE(WaitRecorderIdle());
        clock_.AdvanceMilliseconds(700);
        // Mode 1, then at offset 9 the SOG 52628 (0xCD94) and the COG 4500 (0x1194), little-endian.
        expected.push_back(std::to_string(noon_ + second) + "|15|01|94CD9411");
    }
    StopHistoryRecorder();
    EXPECT_EQ(DayRows(today_, "SELECT t, length(d), hex(substr(d, 1, 1)), hex(substr(d, 10, 4)) FROM own ORDER BY "
                              "VELKOR_ID"),
              expected);

    TestSupport::ResetTrafficState();
    HistoryPlayer& player = HistoryPlayer::Instance();
    player.TakeStores();
    player.ReloadNames();
    PlaybackClock::Instance().Start(clock_.CalendarSeconds());
    ASSERT_TRUE(player.Open(today_, 12, 0));
    SqlCursor rows;
    ASSERT_TRUE(player.QueryOwn(noon_, rows));
    size_t played = 0;
    while (rows.Next()) {
        player.ApplyOwnRow(rows.GetInt64("t"), rows);
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.ownShip.sog, kSogNotAvailable);
        EXPECT_FALSE(IsValidSog(own.ownShip.sog));
        EXPECT_EQ(own.ownShip.cog, 4500);
        EXPECT_EQ(own.sourceMode.load(), SourceMode::OwnGps);
        ++played;
    }
    EXPECT_EQ(played, expected.size());
}

TEST_F(HistoryRecorderTest, EachSecondOfATargetsFixesGivesOneRowWithItsLatestFix)
{
    // A fast feed of one target, the own ship written once before it.
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    MoveOwn(noon_, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    ExpectOneRowASecondWithItsLatestFix(
        31.01,
        [this](int64_t t, double latitude) {
            clock_.SetCalendarSeconds(t);
            MoveTarget(100, t, latitude, 122.0);
        },
        [this] { return TestSupport::TargetRowsAndLatitudes(today_); },
        [](int64_t t, double latitude) { return Row(100, t) + ":" + LatitudeText(latitude); }, noon_);
}

TEST_F(HistoryRecorderTest, EverySecondWithAnOwnFixHasItsRowWhileTheThreadIsHeldUp)
{
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    MoveOwn(noon_, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    Strings expected{OwnRowText(noon_, 31.0)};
    // The thread waits for the target table (a target's static data was noted) while three seconds of own fixes come,
    // two each: it finds the own ship at her last fix. Another thread holds the table, so that no thread holds the
    // table and the own ship at once.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&held, released = release.get_future()] {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        held.set_value();
        released.wait();
    });
    held.get_future().wait();
    RecordTargetStatic(100);
    for (int second = 1; second <= 3; ++second) {
        const int64_t t = noon_ + second;
        clock_.SetCalendarSeconds(t);
        MoveOwn(t, 31.0 + second * 1e-3, 122.0);
        MoveOwn(t, 31.0 + second * 1e-3 + 1e-5, 122.0);
        expected.push_back(OwnRowText(t, 31.0 + second * 1e-3 + 1e-5));
    }
    release.set_value();
    holder.join();
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_EQ(TestSupport::OwnTimesAndLatitudes(today_), expected);
}

TEST_F(HistoryRecorderTest, TargetsWithinTheRangeOfTheOwnShip)
{
    // On the equator a projected metre is a metre on the ground, so the distances are exact.
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(SourceMode::OwnGps);
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.time = noon_;
        own.ownShip.latitude = 0;
        own.ownShip.longitude = 0;
        own.ownShip.x = 0.0;
        own.ownShip.y = 0.0;
        RecordOwnShipUpdate(own.ownShip);
    }
    ASSERT_TRUE(WaitRecorderIdle());
    const struct {
        uint32_t mmsi;
        double x, y;
    } targets[] = {
        {100, 92600.0, 0.0}, {200, 92601.0, 0.0},     {300, 0.0, -92600.0},
        {400, 0.0, 92601.0}, {500, 55560.0, 74080.0},  // 92600 diagonally
    };
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        for (const auto& target : targets) {
            ShipRecord* record = table.FindOrAdd(target.mmsi);
            record->time = noon_;
            record->latitude = 1;
            record->longitude = 1;
            record->x = target.x;
            record->y = target.y;
            RecordTargetUpdate(*record);
        }
    }
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_EQ(TargetRows(today_), (Strings{Row(100, noon_), Row(300, noon_), Row(500, noon_)}));
}

TEST_F(HistoryRecorderTest, RowsGoToTheFileOfTheirLocalDay)
{
    const int64_t beforeMidnight = LocalTime(2024, 3, 9, 23, 59, 50);
    const int64_t afterMidnight = LocalTime(2024, 3, 10, 0, 0, 5);
    const int64_t lateFix = LocalTime(2024, 3, 9, 23, 59, 59);
    clock_.SetCalendarSeconds(beforeMidnight);
    AppCore::StartHistoryRecorder();
    MoveOwn(beforeMidnight, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    MoveTarget(100, beforeMidnight, 31.01, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());

    clock_.SetCalendarSeconds(afterMidnight);
    MoveOwn(afterMidnight, 31.0, 122.001);
    ASSERT_TRUE(WaitRecorderIdle());
    MoveTarget(100, afterMidnight, 31.01, 122.001);
    ASSERT_TRUE(WaitRecorderIdle());
    // A fix of 23:59:59 after one of 00:00:05: yesterday's file is opened again and written to.
    clock_.SetCalendarSeconds(afterMidnight + 1);
    MoveTarget(100, lateFix, 31.01, 122.002);
    ASSERT_TRUE(WaitRecorderIdle());

    EXPECT_EQ(DayOf(lateFix), "20240309");
    EXPECT_EQ(TargetRows("20240309"), (Strings{Row(100, beforeMidnight), Row(100, lateFix)}));
    EXPECT_EQ(OwnTimes("20240309"), Strings{std::to_string(beforeMidnight)});
    EXPECT_EQ(TargetRows("20240310"), Strings{Row(100, afterMidnight)});
    EXPECT_EQ(OwnTimes("20240310"), Strings{std::to_string(afterMidnight)});
    EXPECT_EQ(DayFilesOnDisk(folder_), (Strings{"20240309.hdb", "20240310.hdb"}));
}

TEST_F(HistoryRecorderTest, StaticRowsAndTheCompanion)
{
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        std::strcpy(own.ownShip.name, "PILOT ONE");
    }
    // The own MMSI makes the own fix tell its static data too.
    MoveOwn(noon_, 31.0, 122.0, SourceMode::OwnAis, 413000001);
    ASSERT_TRUE(WaitRecorderIdle());
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        const struct {
            uint32_t mmsi;
            const char* name;
            uint16_t length, beam;
        } ships[] = {
            {100, "NAMED", 0, 0},
            {200, "", 1200, 0},  // only a length: not written
            {300, "", 1200, 200},
            {400, "", 0, 0},
        };
        for (const auto& ship : ships) {
            ShipRecord* record = table.FindOrAdd(ship.mmsi);
            std::strcpy(record->name, ship.name);
            record->length = ship.length;
            record->beam = ship.beam;
            RecordTargetStatic(ship.mmsi);
        }
    }
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_EQ(StaticMmsis(today_), (Strings{"100", "300", "413000001"}));
    EXPECT_EQ(ReadWholeFile(HistoryCompanionPath(today_)), R"([413000001,"PILOT ONE"])");

    // A renamed own ship is renamed in the companion.
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        std::strcpy(own.ownShip.name, "PILOT TWO");
    }
    clock_.SetCalendarSeconds(noon_ + 1);
    MoveOwn(noon_ + 1, 31.0, 122.0, SourceMode::OwnAis, 413000001);
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_EQ(ReadWholeFile(HistoryCompanionPath(today_)), R"([413000001,"PILOT TWO"])");
    EXPECT_EQ(DayRows(today_, "SELECT length(d) FROM own"), (Strings{"24", "24"}));
}

TEST_F(HistoryRecorderTest, DayFilesOlderThanTrackedAreLeftAtStartHoweverManyThereAre)
{
    clock_.SetCalendarSeconds(noon_);
    const int64_t day = 86400;
    // Day files of 30 and 90 days ago (tracked), of 92 and 120 (older than the 91 days tracked), and more old ones
    // than a limited listing returns, one with its companion, all of the recorder's own name form.
    Strings names;
    for (int64_t age : {30, 90, 92, 120}) {
        names.push_back(DayOf(noon_ - age * day) + ".hdb");
    }
    for (int i = 0; i < 320; ++i) {
        names.push_back(DayOf(noon_ - (400 + i) * day) + ".hdb");
    }
    names.push_back(DayOf(noon_ - 400 * day) + ".hdb.txt");
    names.push_back(DayOf(noon_ - 91 * day) + ".hdb");  // 91 days and 12 hours old: not tracked
    // Other names, however old.
    for (const char* other : {"ship_20150101.hdb", "2015010.hdb", "2015O101.hdb", "20150230.hdb"}) {
        names.push_back(other);
    }
    for (const std::string& name : names) {
        Touch(name);
    }
    std::sort(names.begin(), names.end());

    // None goes at the start, nor when today's file is opened: three day files are tracked.
    AppCore::StartHistoryRecorder();
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_EQ(DayFilesOnDisk(folder_), names);
    MoveOwn(noon_, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    names.push_back(today_ + ".hdb");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(DayFilesOnDisk(folder_), names);
}

TEST_F(HistoryRecorderTest, NinetyDayFilesAreKeptButNeverTheOpenOne)
{
    clock_.SetCalendarSeconds(noon_);
    const int64_t day = 86400;
    for (int i = 1; i <= 90; ++i) {
        Touch(DayOf(noon_ - i * day) + ".hdb");
    }
    // Older than the days tracked at the start: never pruned.
    const std::string untracked[] = {DayOf(noon_ - 92 * day), DayOf(noon_ - 120 * day)};
    for (const std::string& name : untracked) {
        Touch(name + ".hdb");
    }
    AppCore::StartHistoryRecorder();
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_EQ(DayFilesOnDisk(folder_).size(), 92u);

    // Today's file makes 91 tracked: the oldest tracked goes.
    MoveOwn(noon_, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_FALSE(FileExists(HistoryFilePath(DayOf(noon_ - 90 * day))));
    EXPECT_TRUE(FileExists(HistoryFilePath(DayOf(noon_ - 89 * day))));
    EXPECT_TRUE(FileExists(HistoryFilePath(today_)));
    EXPECT_EQ(DayFilesOnDisk(folder_).size(), 92u);

    // A late own fix opens a day older than every other: as the open file it is the oldest, and nothing goes.
    const int64_t late = noon_ - 95 * day;
    clock_.SetCalendarSeconds(noon_ + 1);
    MoveOwn(late, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_TRUE(FileExists(HistoryFilePath(DayOf(late))));
    EXPECT_TRUE(FileExists(HistoryFilePath(DayOf(noon_ - 89 * day))));

    // Once another day is open, the oldest goes with its companion.
    clock_.SetCalendarSeconds(noon_ + 2);
    MoveOwn(noon_ + 2, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_FALSE(FileExists(HistoryFilePath(DayOf(late))));
    EXPECT_FALSE(FileExists(HistoryCompanionPath(DayOf(late))));
    EXPECT_TRUE(FileExists(HistoryFilePath(DayOf(noon_ - 89 * day))));
    // The day files that were never tracked are still there.
    for (const std::string& name : untracked) {
        EXPECT_TRUE(FileExists(HistoryFilePath(name))) << name;
    }
}

TEST_F(HistoryRecorderTest, StartingTwiceStartsOneThread)
{
    EXPECT_FALSE(AppCore::StartHistoryRecorder());
    EXPECT_TRUE(AppCore::StartHistoryRecorder());
    EXPECT_EQ(HistoryRecorder::LiveThreads(), 1);
    EXPECT_TRUE(HistoryRecorder::Instance().IsRunning());
    StopHistoryRecorder();
    EXPECT_FALSE(HistoryRecorder::Instance().IsRunning());
    EXPECT_EQ(HistoryRecorder::LiveThreads(), 0);
    // Stopped, it takes no notification.
    clock_.SetCalendarSeconds(noon_);
    MoveOwn(noon_, 31.0, 122.0);
    EXPECT_FALSE(HistoryRecorder::Instance().IsIdle());
    EXPECT_TRUE(DayFilesOnDisk(folder_).empty());
}

TEST_F(HistoryRecorderTest, EveryNotificationIsWrittenWithoutAnotherToFollow)
{
    // Fixes arrive while the thread writes; when they stop, the last one is in the file without any further
    // notification.
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    constexpr int kFixes = 300;
    for (int k = 0; k < kFixes; ++k) {
        clock_.SetCalendarSeconds(noon_ + k);
        MoveOwn(noon_ + k, 31.0 + k * 1e-4, 122.0);
    }
    ASSERT_TRUE(WaitRecorderIdle());
    const Strings times = OwnTimes(today_);
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.back(), std::to_string(noon_ + kFixes - 1));
    // Rows in time order; a fix noted while its own cycle was already reading it may be written once more.
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_LE(std::stoll(times[i - 1]), std::stoll(times[i]));
    }
}

TEST_F(HistoryRecorderTest, StopWritesWhatWasNotedAndNeverHangs)
{
    clock_.SetCalendarSeconds(noon_);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        AppCore::StartHistoryRecorder();
        MoveOwn(noon_ + round, 31.0, 122.0 + round * 1e-4);
        EXPECT_TRUE(HistoryRecorder::Instance().Stop());
        ASSERT_EQ(OwnTimes(today_).size(), static_cast<size_t>(round + 1));
    }
    EXPECT_EQ(HistoryRecorder::LiveThreads(), 0);
}

TEST_F(HistoryRecorderTest, AStuckThreadIsLeftBehindAfterTheBound)
{
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    MoveOwn(noon_, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    TargetTable& table = TargetTable::Instance();
    {
        // The thread needs the target-table mutex for the change noted here (the static data of a ship), and cannot
        // have it.
        std::lock_guard lock(table.Mutex());
        RecordTargetStatic(100);
        EXPECT_FALSE(HistoryRecorder::Instance().Stop(std::chrono::milliseconds(100)));
        EXPECT_FALSE(HistoryRecorder::Instance().IsRunning());
        EXPECT_EQ(HistoryRecorder::LiveThreads(), 1);
    }
    // Released, it finishes by itself; a new start shares nothing with it.
    EXPECT_TRUE(TestSupport::WaitFor([] { return HistoryRecorder::LiveThreads() == 0; }));
    EXPECT_FALSE(AppCore::StartHistoryRecorder());
    EXPECT_TRUE(HistoryRecorder::Instance().Stop());
}

TEST_F(HistoryRecorderTest, NotificationsRaceStartsAndStops)
{
    // The position inputs keep notifying on their own threads while the recorder is started and stopped.
    clock_.SetCalendarSeconds(noon_);
    std::atomic<bool> done{false};
    std::thread own([&] {
        for (int k = 0; !done.load(); ++k) {
            MoveOwn(noon_ + k % 600, 31.0 + (k % 600) * 1e-4, 122.0, SourceMode::OwnAis, 413000001);
        }
    });
    std::thread targets([&] {
        for (int k = 0; !done.load(); ++k) {
            const auto mmsi = static_cast<uint32_t>(100 + k % 7);
            MoveTarget(mmsi, noon_ + k % 600, 31.01 + (k % 600) * 1e-4, 122.0);
            RecordTargetStatic(mmsi);
        }
    });
    for (int round = 0; round < 10; ++round) {
        AppCore::StartHistoryRecorder();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(HistoryRecorder::Instance().Stop());
    }
    done.store(true);
    own.join();
    targets.join();
    EXPECT_EQ(HistoryRecorder::LiveThreads(), 0);
    EXPECT_EQ(DayRows(today_, "PRAGMA integrity_check"), Strings{"ok"});
    EXPECT_FALSE(OwnTimes(today_).empty());
}

// Half an hour of 200 targets reporting every 10 s: the day file grows by megabytes, the recorder's memory does not.
// The pages written in a cycle are not kept for the next, so what SQLite holds after the first minutes stays.
TEST_F(HistoryRecorderTest, MemoryStaysFlatWhileTheDayFileGrows)
{
    constexpr int kTargets = 200;
    constexpr int kSeconds = 30 * 60;
    constexpr int kSettled = 5 * 60;
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    int64_t settled = 0;
    for (int second = 0; second <= kSeconds; second += 10) {
        const int64_t t = noon_ + second;
        clock_.SetCalendarSeconds(t);
        MoveOwn(t, 31.0 + second * 1e-5, 122.0);
        ASSERT_TRUE(WaitRecorderIdle());  // the own record first, so that every target is taken
        for (int k = 0; k < kTargets; ++k) {
            MoveTarget(static_cast<uint32_t>(1000 + k), t, 31.01 + k * 1e-3 + second * 1e-5, 122.01);
        }
        ASSERT_TRUE(WaitRecorderIdle());
        if (second == kSettled) {
            settled = SqliteMemoryInUse();
        }
    }
    const int64_t grown = SqliteMemoryInUse() - settled;
    EXPECT_EQ(DayRows(today_, "SELECT count(*) FROM oth"), Strings{std::to_string(kTargets * (kSeconds / 10 + 1))});
    EXPECT_GT(std::filesystem::file_size(HistoryFilePath(today_)), 1024u * 1024u);
    EXPECT_LT(grown, 128 * 1024) << "SQLite's heap grew by " << grown << " bytes after the first minutes";
}

TEST_F(HistoryRecorderTest, NoFolderNoFile)
{
    SetHistoryFolder("");
    clock_.SetCalendarSeconds(noon_);
    AppCore::StartHistoryRecorder();
    MoveOwn(noon_, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    EXPECT_FALSE(FileExists(today_ + ".hdb"));
}

// Counts the rows the notifications ask the recorder to write: one per target fix due for recording, and the ships
// whose static data changed (each written once per day file).
class RowCountingReceiver : public HistoryNotificationReceiver {
public:
    void TargetUpdate(const ShipRecord&) override { ++targetRows; }
    void TargetStatic(uint32_t mmsi) override { staticShips.insert(mmsi); }
    size_t targetRows = 0;
    std::set<uint32_t> staticShips;
};

// The rows kept while a day file cannot be written hold ten minutes of the busiest harbour of the benchmarks (2,000
// class A and B ships fed through the decoder as their transponders send) and the own ship's fix every second, and
// not many times more; the target fixes that wait for a held-up thread hold two minutes of it (a fifth of the ten
// minutes' target fixes, each at most one per target and second), and not many times more.
TEST(HistoryRecorderBoundTest, KeptRowsHoldTenMinutesOfTheBusiestHarbour)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    TestSupport::ResetTrafficState();
    RowCountingReceiver counter;
    SetHistoryNotificationReceiver(&counter);
    TestSupport::HarbourTrafficOptions options;
    options.ships = 2000;
    options.seconds = 600;
    TestSupport::FeedHarbourTraffic(options, clock);
    SetHistoryNotificationReceiver(nullptr);
    TestSupport::ResetTrafficState();

    const size_t rows = counter.targetRows + 600;
    RecordProperty("rows_in_ten_minutes", std::to_string(rows));
    EXPECT_GT(counter.targetRows, 60000u);  // the harbour is as busy as its description says
    EXPECT_LE(rows, HistoryRecorder::kKeptRows);
    EXPECT_LT(HistoryRecorder::kKeptRows, 2 * rows);
    EXPECT_EQ(HistoryRecorder::kKeptBytes, HistoryRecorder::kKeptRows * HistoryRecorder::kKeptRowBytes);
    EXPECT_LE(counter.staticShips.size(), HistoryRecorder::kKeptStatics);
    const size_t twoMinutes = counter.targetRows / 5;
    EXPECT_LE(twoMinutes, HistoryRecorder::kNotedTargetFixes);
    EXPECT_LT(HistoryRecorder::kNotedTargetFixes, 2 * twoMinutes);
}

}  // namespace
}  // namespace Velkor
