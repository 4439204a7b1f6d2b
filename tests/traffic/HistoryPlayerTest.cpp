// History playback: opening a day by its name, applying recorded rows (malformed ones included), the windows of the
// playback thread at a speed, seeking, pausing and stopping, a thread a stop left running, the ships of the day
// before at the change to the next listed day, and the progress of the clock.
#include "traffic/HistoryPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/traffic/HistoryFixture.h"
#include "tests/traffic/MeetingFixtures.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/ProgramTime.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/ShipDisplaySettings.h"

namespace Velkor {
namespace {

using Bytes = std::vector<uint8_t>;
using TestSupport::HistoryTest;
using TestSupport::LocalTime;
using TestSupport::Micro;
using TestSupport::OwnAisBlock;
using TestSupport::OwnGpsBlock;
using TestSupport::StaticBlock;
using TestSupport::TargetBlock;
using TestSupport::WaitFor;

struct OwnRow {
    int64_t t;
    Bytes block;
};
struct TargetRow {
    uint32_t mmsi;
    int64_t t;
    Bytes block;
};
struct StaticRow {
    uint32_t mmsi;
    Bytes block;
};

// A day file made with the history files' own writer.
void WriteDay(const std::string& name, const std::vector<OwnRow>& own, const std::vector<TargetRow>& targets = {},
              const std::vector<StaticRow>& statics = {})
{
    HistoryDb db;
    ASSERT_TRUE(db.Create(HistoryFilePath(name), true));
    ASSERT_TRUE(db.Source().Begin());
    for (const OwnRow& row : own) {
        ASSERT_TRUE(db.AppendOwn(row.t, row.block));
    }
    for (const TargetRow& row : targets) {
        ASSERT_TRUE(db.AppendTarget(row.mmsi, row.t, row.block));
    }
    for (const StaticRow& row : statics) {
        db.WriteStatic(row.mmsi, row.block);
    }
    ASSERT_TRUE(db.Source().Commit());
}

struct OwnView {
    SourceMode mode;
    uint32_t mmsi;
    int32_t latitude;
    int64_t time;
    std::string name;
};

OwnView ReadOwn()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    return {own.sourceMode.load(), own.ownShip.mmsi, own.ownShip.latitude, own.ownShip.time, own.ownShip.name};
}

// A target's latitude and name; false when the table does not hold it.
bool ReadTarget(uint32_t mmsi, int32_t& latitude, std::string& name)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    const ShipRecord* record = table.Find(mmsi);
    if (record == nullptr) {
        return false;
    }
    latitude = record->latitude;
    name = record->name;
    return true;
}

// A target's latitude; 0 when the table does not hold it.
int32_t TargetLatitudeOf(uint32_t mmsi)
{
    int32_t latitude = 0;
    std::string name;
    return ReadTarget(mmsi, latitude, name) ? latitude : 0;
}

class HistoryPlayerTest : public HistoryTest {
protected:
    // The stores taken for a playback session, as the playback form takes them.
    HistoryPlayerTest() { player_.TakeStores(); }

    HistoryPlayer& player_ = HistoryPlayer::Instance();
    PlaybackClock& playbackClock_ = PlaybackClock::Instance();
    const int64_t t0_ = LocalTime(2024, 3, 9, 10, 0, 0);

    // Lets the playback thread go on to its next window.
    void NextSecond()
    {
        clock_.AdvanceSeconds(1);
        WakePlayback();
    }
    bool WaitWindows(uint64_t count)
    {
        return WaitFor([this, count] { return player_.WindowsPlayed() >= count; }) && player_.WindowsPlayed() == count;
    }
};

TEST_F(HistoryPlayerTest, OpensAListedDayByItsName)
{
    WriteDay("20240309", {{t0_ + 600, OwnGpsBlock(31.0, 122.0)}});
    WriteDay("ship_20240309", {{t0_ + 3600, OwnGpsBlock(31.0, 122.0)}});
    WriteDay("2024030a", {});
    WriteDay("20240230", {});
    {
        DataSource source;  // without "oth"
        ASSERT_TRUE(source.Create(HistoryFilePath("20240311")));
        FieldList fields;
        fields.AddField("i", kFieldInt);
        fields.AddField("d", kFieldBlob);
        ASSERT_NE(source.CreateLayer("sta", fields), nullptr);
        fields.RemoveFirst();
        fields.InsertFieldFirst("t", kFieldInt64);
        ASSERT_NE(source.CreateLayer("own", fields), nullptr);
    }
    player_.ReloadNames();
    WriteDay("20240313", {});  // made after the listing
    playbackClock_.Start(clock_.CalendarSeconds());

    const struct {
        const char* name;
        int hour, minute;
        bool opened;
        int64_t start, end;
    } cases[] = {
        {"20240309", 8, 30, true, LocalTime(2024, 3, 9, 8, 30), t0_ + 600},
        {"ship_20240309", 0, 0, true, LocalTime(2024, 3, 9), t0_ + 3600},  // its own file, the date of its tail
        {"2024030a", 0, 0, false, 0, 0},
        {"20240230", 0, 0, false, 0, 0},
        {"20240311", 0, 0, false, 0, 0},
        {"20240313", 0, 0, false, 0, 0},
        {"20240312", 0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player_.Open(c.name, c.hour, c.minute), c.opened);
        SqlCursor cursor;
        EXPECT_EQ(player_.QueryOwn(0, cursor), c.opened);
        cursor.Close();
        if (c.opened) {
            EXPECT_EQ(player_.FileName(), c.name);
            EXPECT_EQ(player_.StartTime(), c.start);
            EXPECT_EQ(player_.EndTime(), c.end);
            EXPECT_EQ(playbackClock_.NowSeconds(), c.start);
            EXPECT_EQ(ProgramNowSeconds(), c.start);
            EXPECT_EQ(player_.progress.load(), 0);
        } else {
            EXPECT_EQ(player_.FileName(), "");
        }
    }
    EXPECT_EQ(player_.Names(),
              (std::set<std::string>{"20240230", "20240309", "2024030a", "20240311", "ship_20240309"}));
}

TEST_F(HistoryPlayerTest, ADayFileThatCannotBeOpenedIsNamedWithWhy)
{
    WriteDay("20240301", {{t0_, OwnGpsBlock(31.0, 122.0)}});
    const std::string sound = TestSupport::ReadWholeFile(HistoryFilePath("20240301"));
    Touch("20240302.hdb");
    Touch("20240303.hdb", sound.substr(0, sound.size() / 2));
    Touch("20240304.hdb", "no database at all, only text");
    WriteDay("20240306", {{t0_, OwnGpsBlock(31.0, 122.0)}});
    ASSERT_TRUE(TestSupport::DamageSchemaRecordLength(HistoryFilePath("20240306")));
    WriteDay("20240307", {{t0_, OwnGpsBlock(31.0, 122.0)}});
    {
        SqliteBase other;
        ASSERT_TRUE(other.Open(HistoryFilePath("20240307")));
        ASSERT_TRUE(other.Exec("ALTER TABLE own RENAME COLUMN d TO e"));
    }
    player_.ReloadNames();
    std::filesystem::remove(HistoryFilePath("20240301"));  // gone after the listing
    playbackClock_.Start(clock_.CalendarSeconds());
    const struct {
        const char* name;
        DayFileFault fault;
    } cases[] = {
        {"20240301", DayFileFault::Missing},     {"20240302", DayFileFault::Empty},
        {"20240303", DayFileFault::Damaged},     {"20240304", DayFileFault::NotADatabase},
        {"20240305", DayFileFault::None},         // not listed: no file was tried
        {"20240306", DayFileFault::Damaged},      // a schema record SQLite answers "out of memory" for
        {"20240307", DayFileFault::WrongLayout},  // the own table without the column d
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(player_.Open(c.name, 0, 0));
        const PlaybackFault fault = player_.LastFault();
        EXPECT_EQ(fault.fault, c.fault);
        EXPECT_EQ(fault.path, c.fault == DayFileFault::None ? "" : HistoryFilePath(c.name));
        EXPECT_FALSE(fault.whilePlaying);
        EXPECT_EQ(player_.FileName(), "");
    }
    EXPECT_EQ(TestSupport::ReadWholeFile(HistoryFilePath("20240303")), sound.substr(0, sound.size() / 2));
}

TEST_F(HistoryPlayerTest, RecordedRowsBecomeTheOwnShipAndTheTargets)
{
    const uint32_t kOwn = 413000001;
    Bytes shortGps = OwnGpsBlock(31.0, 122.0);
    shortGps.pop_back();
    Bytes shortAis = OwnGpsBlock(31.0, 122.0);
    shortAis[0] = 3;
    Bytes unknownMode = OwnGpsBlock(31.0, 122.0);
    unknownMode[0] = 7;
    Bytes shortTarget = TargetBlock(31.2, 122.2);
    shortTarget.pop_back();
    Bytes shortStatic = StaticBlock("CUT");
    shortStatic.pop_back();
    WriteDay("20240309",
             {
                 {t0_ + 1, OwnGpsBlock(31.0, 122.0)},
                 {t0_ + 2, OwnAisBlock(kOwn, 31.1, 122.1)},
                 {t0_ + 3, Bytes{0}},
                 {t0_ + 4, OwnGpsBlock(31.3, 122.3, SourceMode::Recorded)},
                 {t0_ + 5, shortGps},
                 {t0_ + 6, OwnGpsBlock(31.4, 122.4)},
                 {t0_ + 7, shortAis},
                 {t0_ + 8, OwnGpsBlock(31.5, 122.5)},
                 {t0_ + 9, unknownMode},
                 {t0_ + 10, OwnAisBlock(kOwn, 31.6, 122.6)},
                 {t0_ + 11, Bytes{}},
             },
             {
                 {100, t0_ + 1, TargetBlock(31.2, 122.2)},
                 {200, t0_ + 2, shortTarget},
                 {300, t0_ + 3, TargetBlock(31.3, 122.3)},
                 {100, t0_ + 4, TargetBlock(31.25, 122.2)},
             },
             {
                 {kOwn, StaticBlock("OWNSHIP")},
                 {100, StaticBlock("ALPHA")},
                 {300, shortStatic},
             });
    player_.ReloadNames();
    playbackClock_.Start(clock_.CalendarSeconds());
    ASSERT_TRUE(player_.Open("20240309", 0, 0));

    // The own record after each row; its time is that of the row that last moved it (0 after a reset).
    const struct {
        SourceMode mode;
        uint32_t mmsi;
        int32_t latitude;
        const char* name;
        int64_t movedAt;
    } expected[] = {
        {SourceMode::OwnGps, 0, Micro(31.0), "", t0_ + 1},
        {SourceMode::OwnAis, kOwn, Micro(31.1), "OWNSHIP", t0_ + 2},  // static data read once
        {SourceMode::None, 0, kNoPosition, "", 0},                    // a single 0 byte
        {SourceMode::Recorded, 0, Micro(31.3), "", t0_ + 4},          // mode 2 as recorded
        {SourceMode::None, 0, kNoPosition, "", 0},                    // 14 bytes of mode 1
        {SourceMode::OwnGps, 0, Micro(31.4), "", t0_ + 6},
        {SourceMode::None, 0, kNoPosition, "", 0},  // 15 bytes of mode 3
        {SourceMode::OwnGps, 0, Micro(31.5), "", t0_ + 8},
        {SourceMode::None, 0, kNoPosition, "", 0},  // an unknown mode
        {SourceMode::OwnAis, kOwn, Micro(31.6), "OWNSHIP", t0_ + 10},
        {SourceMode::OwnAis, kOwn, Micro(31.6), "OWNSHIP", t0_ + 10},  // an empty block changes nothing
    };
    SqlCursor own;
    ASSERT_TRUE(player_.QueryOwn(t0_, own));
    for (const auto& e : expected) {
        ASSERT_TRUE(own.Next());
        const int64_t t = own.GetInt64("t");
        SCOPED_TRACE(t - t0_);
        player_.ApplyOwnRow(t, own);
        const OwnView view = ReadOwn();
        EXPECT_EQ(view.mode, e.mode);
        EXPECT_EQ(view.mmsi, e.mmsi);
        EXPECT_EQ(view.latitude, e.latitude);
        EXPECT_EQ(view.name, e.name);
        EXPECT_EQ(view.time, e.movedAt);
    }
    EXPECT_FALSE(own.Next());

    SqlCursor targets;
    ASSERT_TRUE(player_.QueryTargets(t0_, targets));
    while (targets.Next()) {
        player_.ApplyTargetRow(targets.GetInt64("t"), targets);
    }
    int32_t latitude = 0;
    std::string name;
    ASSERT_TRUE(ReadTarget(100, latitude, name));
    EXPECT_EQ(latitude, Micro(31.25));
    EXPECT_EQ(name, "ALPHA");
    EXPECT_FALSE(ReadTarget(200, latitude, name));  // 18 bytes: skipped
    ASSERT_TRUE(ReadTarget(300, latitude, name));
    EXPECT_EQ(latitude, Micro(31.3));
    EXPECT_EQ(name, "");  // its static block is one byte short
}

TEST_F(HistoryPlayerTest, ProgressOfTheClock)
{
    WriteDay("20240309", {{t0_ + 100, OwnGpsBlock(31.0, 122.0)}, {t0_ + 200, OwnGpsBlock(31.0, 122.0)}});
    WriteDay("20240310", {});                                                        // no own rows: end 0
    WriteDay("20240311", {{LocalTime(2024, 3, 11, 10), OwnGpsBlock(31.0, 122.0)}});  // end = start
    player_.ReloadNames();
    playbackClock_.Start(clock_.CalendarSeconds());
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    const int64_t t2 = LocalTime(2024, 3, 10, 10);
    const int64_t t3 = LocalTime(2024, 3, 11, 10);
    const struct {
        const char* day;
        int64_t t;
        int32_t progress;
    } cases[] = {
        {"20240309", t0_ - 5, 0},    {"20240309", t0_, 0},         {"20240309", t0_ + 100, 50},
        {"20240309", t0_ + 199, 99}, {"20240309", t0_ + 200, 100}, {"20240309", t0_ + 1000, 100},
        {"20240309", max, 100},      {"20240309", min, 0},         {"20240310", t2, 0},
        {"20240310", t2 + 1, 100},   {"20240311", t3, 0},          {"20240311", t3 + 1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.day) + " " + std::to_string(c.t));
        ASSERT_TRUE(player_.Open(c.day, 10, 0));
        player_.SetClock(c.t);
        EXPECT_EQ(player_.progress.load(), c.progress);
    }
    // The clock's 32-bit offset saturates instead of wrapping.
    player_.SetClock(max);
    EXPECT_EQ(playbackClock_.offset.load(), std::numeric_limits<int32_t>::max());
    player_.SetClock(min);
    EXPECT_EQ(playbackClock_.offset.load(), std::numeric_limits<int32_t>::min());
}

TEST_F(HistoryPlayerTest, DayFilesWithTwoOwnRowsInOneSecondPlayInTheirOrder)
{
    // Files recorded before the own ship had one row a second can hold two of a second, the same or not.
    WriteDay("20240309",
             {
                 {t0_ + 1, OwnGpsBlock(31.0, 122.0)},
                 {t0_ + 1, OwnGpsBlock(31.0, 122.0)},
                 {t0_ + 2, OwnGpsBlock(31.1, 122.0)},
                 {t0_ + 2, OwnGpsBlock(31.2, 122.0)},
                 {t0_ + 3, OwnGpsBlock(31.3, 122.0)},
             },
             {});
    player_.ReloadNames();
    playbackClock_.Start(clock_.CalendarSeconds());
    ASSERT_TRUE(player_.Open("20240309", 0, 0));
    const struct {
        int64_t t;
        int32_t latitude;
    } expected[] = {
        {t0_ + 1, Micro(31.0)}, {t0_ + 1, Micro(31.0)}, {t0_ + 2, Micro(31.1)},
        {t0_ + 2, Micro(31.2)}, {t0_ + 3, Micro(31.3)},
    };
    SqlCursor own;
    ASSERT_TRUE(player_.QueryOwn(t0_, own));
    for (const auto& e : expected) {
        ASSERT_TRUE(own.Next());
        const int64_t t = own.GetInt64("t");
        EXPECT_EQ(t, e.t);
        player_.ApplyOwnRow(t, own);
        EXPECT_EQ(ReadOwn().latitude, e.latitude) << t - t0_;
        EXPECT_EQ(ReadOwn().time, e.t);
    }
    EXPECT_FALSE(own.Next());
}

class HistoryPlaybackThreadTest : public HistoryPlayerTest {
protected:
    void SetUp() override
    {
        // Own rows with a five-minute gap, and a target whose first row ties with an own row.
        WriteDay("20240309",
                 {
                     {t0_, OwnGpsBlock(31.000, 122.0)},
                     {t0_ + 5, OwnGpsBlock(31.001, 122.0)},
                     {t0_ + 10, OwnGpsBlock(31.002, 122.0)},
                     {t0_ + 11, OwnGpsBlock(31.003, 122.0)},
                     {t0_ + 311, OwnGpsBlock(31.004, 122.0)},
                     {t0_ + 312, OwnGpsBlock(31.005, 122.0)},
                 },
                 {
                     {100, t0_ + 10, TargetBlock(31.2, 122.2)},
                     {100, t0_ + 312, TargetBlock(31.3, 122.2)},
                 });
        player_.ReloadNames();
        playbackClock_.Start(clock_.CalendarSeconds());
        player_.speed.store(10);
        ASSERT_TRUE(player_.Open("20240309", 10, 0));
        ASSERT_TRUE(player_.StartThread());
    }

    static int32_t TargetLatitude() { return TargetLatitudeOf(100); }
};

TEST_F(HistoryPlaybackThreadTest, EachSecondPlaysTheNextWindow)
{
    // Window 1 plays the ten recorded seconds t0 to t0 + 9: the own rows of t0 and t0 + 5.
    ASSERT_TRUE(WaitWindows(1));
    EXPECT_EQ(playbackClock_.NowSeconds(), t0_ + 5);
    EXPECT_EQ(ProgramNowSeconds(), t0_ + 5);
    EXPECT_EQ(ReadOwn().latitude, Micro(31.001));
    EXPECT_EQ(TargetLatitude(), 0);  // the target's first row is of t0 + 10
    EXPECT_EQ(player_.RowsPlayed(), 2u);
    EXPECT_EQ(player_.progress.load(), 1);  // 5 of 312 s

    // Window 2 starts at the next row, t0 + 10: two own rows and the target, the own row first on the tie; the
    // rows after the gap lie beyond t0 + 19.
    NextSecond();
    ASSERT_TRUE(WaitWindows(2));
    EXPECT_EQ(playbackClock_.NowSeconds(), t0_ + 11);
    EXPECT_EQ(ReadOwn().latitude, Micro(31.003));
    EXPECT_EQ(TargetLatitude(), Micro(31.2));
    EXPECT_EQ(player_.RowsPlayed(), 5u);
    EXPECT_EQ(player_.progress.load(), 3);  // 11 of 312 s

    // The five minutes without rows cost no window: the third starts at t0 + 311.
    NextSecond();
    ASSERT_TRUE(WaitWindows(3));
    EXPECT_EQ(playbackClock_.NowSeconds(), t0_ + 312);
    EXPECT_EQ(ReadOwn().latitude, Micro(31.005));
    EXPECT_EQ(TargetLatitude(), Micro(31.3));
    EXPECT_EQ(player_.RowsPlayed(), 8u);
    EXPECT_EQ(player_.progress.load(), 100);

    // No further day is listed: the thread ends.
    NextSecond();
    EXPECT_TRUE(WaitFor([this] { return player_.ended.load() != 0; }));
    EXPECT_EQ(player_.running.load(), 1);
    EXPECT_TRUE(player_.Stop());
    EXPECT_EQ(player_.running.load(), 0);
}

TEST_F(HistoryPlaybackThreadTest, SeekRestartsAtTheClock)
{
    ASSERT_TRUE(WaitWindows(1));
    player_.SetClock(t0_ + 311);
    player_.seek.store(1);
    NextSecond();
    ASSERT_TRUE(WaitWindows(2));
    EXPECT_EQ(playbackClock_.NowSeconds(), t0_ + 312);
    EXPECT_EQ(ReadOwn().latitude, Micro(31.005));
    EXPECT_EQ(ReadOwn().time, t0_ + 312);
    EXPECT_EQ(player_.seek.load(), 0);
}

TEST_F(HistoryPlaybackThreadTest, PauseHoldsTheThreadAndStopEndsIt)
{
    ASSERT_TRUE(WaitWindows(1));
    player_.paused.store(1);
    NextSecond();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(player_.WindowsPlayed(), 1u);
    // Resumed, it plays on.
    player_.paused.store(0);
    WakePlayback();
    ASSERT_TRUE(WaitWindows(2));
    EXPECT_EQ(playbackClock_.NowSeconds(), t0_ + 11);

    // Paused again, a stop still ends the thread at once.
    player_.paused.store(1);
    NextSecond();
    EXPECT_TRUE(player_.Stop());
    EXPECT_EQ(player_.ended.load(), 1);
    EXPECT_EQ(player_.WindowsPlayed(), 2u);
    // The day file is closed with the stop.
    SqlCursor cursor;
    EXPECT_FALSE(player_.QueryOwn(0, cursor));
}

TEST_F(HistoryPlaybackThreadTest, TheFileStaysWithTheThreadWhileItLives)
{
    ASSERT_TRUE(WaitWindows(1));
    EXPECT_FALSE(player_.StartThread());
    EXPECT_FALSE(player_.Open("20240309", 0, 0));
    player_.Close();
    EXPECT_EQ(player_.FileName(), "20240309");
    NextSecond();
    ASSERT_TRUE(WaitWindows(2));
    EXPECT_EQ(ReadOwn().latitude, Micro(31.003));
    StopPlayback();
    EXPECT_FALSE(player_.StartThread());  // no day file open
    EXPECT_TRUE(player_.Open("20240309", 10, 0));
}

TEST_F(HistoryPlaybackThreadTest, AThreadAStopLeftRunningWritesIntoNeitherTheLiveStoresNorALaterSessions)
{
    // The playback thread is held just before its first row (of t0: the own ship at 31.000), ahead of everything
    // the row's writing does, as a thread is that the system leaves unscheduled for longer than a stop waits. The
    // stop gives up on it and leaves it running. Then the stores are emptied and handed on: back to the live
    // inputs, where a live sentence puts a ship, or to a later playback session, the player's latest. Let go, the
    // thread writes as the session it was started in, finds its row refused and ends: the stores hold nothing of
    // it.
    const uint32_t kLive = 413222222;
    const struct {
        const char* name;
        bool live;
    } cases[] = {
        {"given back to the live inputs", true},
        {"taken for a later session", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopPlayback();
        player_.TakeStores();
        playbackClock_.Start(clock_.CalendarSeconds());
        ASSERT_TRUE(player_.Open("20240309", 10, 0));
        TestSupport::ThreadHold row;
        HistoryPlayer::SetRowHook([&row] { row.Pass(); });
        // Whatever fails below, the thread is let go and has ended before the hold goes.
        struct LetGo {
            TestSupport::ThreadHold& row;
            HistoryPlayer& player;
            ~LetGo()
            {
                row.Release();
                EXPECT_TRUE(WaitFor([this] { return !player.ThreadLives(); }));
                HistoryPlayer::SetRowHook({});
            }
        } letGo{row, player_};
        ASSERT_TRUE(player_.StartThread());
        ASSERT_TRUE(row.WaitHeld());

        // The stop's bound runs out while the thread is held.
        EXPECT_FALSE(player_.Stop(std::chrono::milliseconds(1)));
        EXPECT_EQ(player_.running.load(), 0);
        EXPECT_TRUE(player_.ThreadLives());
        if (c.live) {
            player_.ReturnStores();
            DispatchSentence(TestSupport::PositionSentence(kLive, false, 30.5, 121.5));
        } else {
            player_.TakeStores();
        }

        row.Release();
        ASSERT_TRUE(WaitFor([this] { return !player_.ThreadLives(); }));
        EXPECT_EQ(player_.ended.load(), 1);
        EXPECT_EQ(player_.RowsPlayed(), 0u);
        const OwnView own = ReadOwn();
        EXPECT_EQ(own.mode, SourceMode::None);
        EXPECT_EQ(own.latitude, kNoPosition);
        EXPECT_EQ(own.time, 0);
        EXPECT_EQ(TargetLatitude(), 0);
        // 30.5 degrees are 18,300,000 ten-thousandths of a minute in the report: 30,500,000 millionths of a degree.
        EXPECT_EQ(TargetLatitudeOf(kLive), c.live ? 30500000 : 0);
    }
}

// The target table's name index goes with the table: what the ship search lists while a day plays are the
// recording's ships, and once the stores are given back the live ones only; a live ship whose MMSI the recording
// named otherwise is known by no name until she gives hers, and then by hers.
class HistoryPlaybackNamesThreadTest : public HistoryPlayerTest {
protected:
    static constexpr uint32_t kShared = 413100001;    // live "MIN DONG 375", recorded "LUCKY STAR"
    static constexpr uint32_t kLiveOnly = 413100002;  // live "LIVE ONLY"
    static constexpr uint32_t kReplayed = 413100003;  // recorded "REPLAYED"

    // Every (name, MMSI) pair the index holds, in the order of the names.
    static std::vector<std::pair<std::string, uint32_t>> Listed()
    {
        return TargetTable::Instance().NameIndex().FindByPrefix("", 100);
    }
    static void DispatchAll(const std::vector<std::string>& sentences)
    {
        for (const std::string& sentence : sentences) {
            DispatchSentence(sentence);
        }
    }
};

TEST_F(HistoryPlaybackNamesThreadTest, TheSearchListsTheShipsOfTheSideThatHoldsTheStores)
{
    using Listing = std::vector<std::pair<std::string, uint32_t>>;
    WriteDay("20240309", {{t0_, OwnGpsBlock(31.0, 122.0)}},
             {{kShared, t0_ + 1, TargetBlock(31.1, 122.1)}, {kReplayed, t0_ + 2, TargetBlock(31.2, 122.2)}},
             {{kShared, StaticBlock("LUCKY STAR")}, {kReplayed, StaticBlock("REPLAYED")}});
    player_.ReloadNames();

    // Live ships with their names.
    player_.ReturnStores();
    DispatchAll(TestSupport::StaticVoyageSentences(kShared, "MIN DONG 375", false));
    DispatchAll(TestSupport::StaticVoyageSentences(kLiveOnly, "LIVE ONLY", false));
    ASSERT_EQ(Listed(), (Listing{{"LIVE ONLY", kLiveOnly}, {"MIN DONG 375", kShared}}));

    for (int entry = 1; entry <= 2; ++entry) {
        SCOPED_TRACE(entry);
        // Playback entered: no live ship is listed, the recording's are once played.
        player_.TakeStores();
        EXPECT_EQ(Listed(), Listing{});
        playbackClock_.Start(clock_.CalendarSeconds());
        player_.speed.store(10);
        ASSERT_TRUE(player_.Open("20240309", 10, 0));
        ASSERT_TRUE(player_.StartThread());
        ASSERT_TRUE(WaitFor([this] { return player_.RowsPlayed() >= 3; }));
        EXPECT_EQ(Listed(), (Listing{{"LUCKY STAR", kShared}, {"REPLAYED", kReplayed}}));
        EXPECT_EQ(TargetTable::Instance().NameIndex().NameOf(kShared), "LUCKY STAR");

        // Left: no recorded ship is listed. The live ship of the shared MMSI, back with a position report, has no
        // name of the recording; her static data gives her her own.
        StopPlayback();
        playbackClock_.Stop();
        player_.ReturnStores();
        EXPECT_EQ(Listed(), Listing{});
        DispatchSentence(TestSupport::PositionSentence(kShared, false, 31.05, 122.05));
        EXPECT_EQ(TargetTable::Instance().NameIndex().NameOf(kShared), "");
        DispatchAll(TestSupport::StaticVoyageSentences(kShared, "MIN DONG 375", false));
        DispatchAll(TestSupport::StaticVoyageSentences(kLiveOnly, "LIVE ONLY", false));
        EXPECT_EQ(TargetTable::Instance().NameIndex().NameOf(kShared), "MIN DONG 375");
        EXPECT_EQ(Listed(), (Listing{{"LIVE ONLY", kLiveOnly}, {"MIN DONG 375", kShared}}));
    }
}

// At a playback switch the own ship is handed over before the table, as her name is kept in the table's name index:
// a name the side that held her gives her while the stores change hands (her transponder's static data as playback
// is entered, the recording's as it is left) is refused by her once she is handed over, or emptied with the table,
// so the ship search of the side that has the stores then lists no name of the other's. Each switch is made with the
// side that held the stores writing her name in the middle of it; the index holds no name after it. The same write
// once her side holds the stores again (the control) names her there.
TEST_F(HistoryPlayerTest, ANameGivenTheOwnShipDuringASwitchIsNotListedByTheOtherSide)
{
    using Listing = std::vector<std::pair<std::string, uint32_t>>;
    constexpr uint32_t kOwnShip = 413200001;
    WriteDay("20240309", {{t0_ + 1, OwnAisBlock(kOwnShip, 31.0, 122.0)}}, {},
             {{kOwnShip, StaticBlock("REPLAYED OWN")}});
    player_.ReloadNames();
    playbackClock_.Start(clock_.CalendarSeconds());
    ASSERT_TRUE(player_.Open("20240309", 0, 0));
    SqlCursor ownRows;
    ASSERT_TRUE(player_.QueryOwn(t0_, ownRows));
    ASSERT_TRUE(ownRows.Next());
    const int64_t t = ownRows.GetInt64("t");
    const auto listed = [] { return TargetTable::Instance().NameIndex().FindByPrefix("", 100); };
    struct Case {
        const char* name;
        bool entering;  // playback entered, else left
        std::function<void()> writeName;  // as the side that holds the stores before the switch
        Listing named;  // what that write lists while that side holds them
    };
    const Case cases[] = {
        {"playback entered while her transponder names her", true,
         [] {
             for (const std::string& sentence : TestSupport::StaticVoyageSentences(kOwnShip, "OWN LIVE", true)) {
                 DispatchSentence(sentence);
             }
         },
         {{"OWN LIVE", kOwnShip}}},
        {"playback left while the recording names her", false, [&] { player_.ApplyOwnRow(t, ownRows); },
         {{"REPLAYED OWN", kOwnShip}}},
    };
    const auto handTo = [this](bool playback) {
        if (playback) {
            player_.TakeStores();
        } else {
            player_.ReturnStores();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handTo(!c.entering);
        ASSERT_EQ(listed(), Listing{});
        int passed = 0;
        HistoryPlayer::SetHandoverHook([&c, &passed] {
            ++passed;
            c.writeName();
        });
        handTo(c.entering);
        HistoryPlayer::SetHandoverHook({});
        EXPECT_EQ(passed, 1);
        EXPECT_EQ(listed(), Listing{});
        EXPECT_EQ(TargetTable::Instance().NameIndex().NameOf(kOwnShip), "");

        handTo(!c.entering);
        c.writeName();
        EXPECT_EQ(listed(), c.named);
    }
    handTo(true);
}

// Days of one own row and one target row every recorded second, played through at a speed: each window the thread
// plays takes one wall-clock second, so the windows count the wall-clock seconds a playback lasts.
class HistoryPlaybackPaceThreadTest : public HistoryPlayerTest {
protected:
    // The latitude of the own ship's row of a recorded second; the target's lies 0.1 degree north of it.
    static double OwnLatitudeAt(int second) { return 31.0 + second * 1e-4; }

    // Writes the day of the recorded seconds (after t0) afresh and starts playing it from t0.
    void PlayDay(uint8_t speed, const std::vector<int>& seconds)
    {
        StopPlayback();
        player_.Close();
        TestSupport::ResetTrafficState();
        player_.TakeStores();
        std::filesystem::remove(HistoryFilePath("20240309"));
        std::filesystem::remove(HistoryCompanionPath("20240309"));
        std::vector<OwnRow> own;
        std::vector<TargetRow> targets;
        for (int second : seconds) {
            own.push_back({t0_ + second, OwnGpsBlock(OwnLatitudeAt(second), 122.0)});
            targets.push_back({100, t0_ + second, TargetBlock(OwnLatitudeAt(second) + 0.1, 122.2)});
        }
        WriteDay("20240309", own, targets);
        player_.ReloadNames();
        playbackClock_.Start(clock_.CalendarSeconds());
        player_.speed.store(speed);
        ASSERT_TRUE(player_.Open("20240309", 10, 0));
        ASSERT_TRUE(player_.StartThread());
    }
};

std::vector<int> SecondsFrom(int first, int last)
{
    std::vector<int> seconds;
    for (int second = first; second <= last; ++second) {
        seconds.push_back(second);
    }
    return seconds;
}

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(HistoryPlaybackPaceThreadTest, EachWallClockSecondPlaysSpeedRecordedSeconds)
{
    const struct {
        const char* name;
        uint8_t speed;
        std::vector<int> seconds;  // recorded seconds after t0 with rows
        uint64_t windows;          // wall-clock seconds the playback takes
    } cases[] = {
        {"30 s at 1x: the recording's own pace", 1, SecondsFrom(0, 29), 30},
        {"30 s at 10x", 10, SecondsFrom(0, 29), 3},
        {"30 s at 7x: the last window plays what is left", 7, SecondsFrom(0, 29), 5},
        {"300 s at 128x", 128, SecondsFrom(0, 299), 3},
        {"a gap of nearly 5 minutes at 10x costs no window", 10, Joined(SecondsFrom(0, 9), SecondsFrom(300, 309)), 2},
        {"the gap at 1x", 1, Joined(SecondsFrom(0, 4), SecondsFrom(300, 304)), 10},
        {"a gap inside a window at 10x", 10, Joined(SecondsFrom(0, 3), SecondsFrom(8, 14)), 2},
        {"speed 0 plays as 1x", 0, SecondsFrom(0, 4), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayDay(c.speed, c.seconds);
        const int last = c.seconds.back();
        const uint8_t span = std::max<uint8_t>(c.speed, 1);
        // Each window starts at the next recorded second g with rows and plays those up to g + speed - 1.
        size_t played = 0;  // recorded seconds played so far
        for (uint64_t window = 1; window <= c.windows; ++window) {
            SCOPED_TRACE("window " + std::to_string(window));
            ASSERT_LT(played, c.seconds.size());
            const int g = c.seconds[played];
            while (played < c.seconds.size() && c.seconds[played] <= g + span - 1) {
                ++played;
            }
            const int end = c.seconds[played - 1];
            ASSERT_TRUE(WaitWindows(window));
            // Every row of the window applied once, none of the next: an own and a target row a second.
            EXPECT_EQ(player_.RowsPlayed(), 2 * played);
            // What the form shows: the clock at the window's last row, the own ship and the target there, and the
            // progress of that clock through the day's span.
            EXPECT_EQ(playbackClock_.NowSeconds(), t0_ + end);
            const OwnView own = ReadOwn();
            EXPECT_EQ(own.time, t0_ + end);
            EXPECT_EQ(own.latitude, Micro(OwnLatitudeAt(end)));
            EXPECT_EQ(TargetLatitudeOf(100), Micro(OwnLatitudeAt(end) + 0.1));
            EXPECT_EQ(player_.progress.load(), end * 100 / last);
            NextSecond();
        }
        // Played through in those wall-clock seconds, every row once.
        ASSERT_TRUE(WaitFor([this] { return player_.ended.load() != 0; }));
        EXPECT_EQ(player_.WindowsPlayed(), c.windows);
        EXPECT_EQ(played, c.seconds.size());
        EXPECT_EQ(player_.RowsPlayed(), 2 * c.seconds.size());
        EXPECT_EQ(player_.progress.load(), 100);
        EXPECT_TRUE(player_.Stop());
    }
}

// Two listed days played on from the first into the second. The first ends at 23:59:50 with the own ship and two
// targets on an east-going route: one last heard of at 23:49:55 ("STALE", at 1.5 m/s ahead of the own ship: not
// lost 595 s later at 3 knots or less, traffic/TargetLoss.h, so that the meeting analysis still lists her), one
// reporting every 10 s up to midnight and on into the second day, as the recorder writes a ship that sails across
// midnight into both files ("GOING ON"). The drop time is 600 s. At the change the clock jumps to the second day's
// first row: STALE, whose last fix is then more than 600 s old, goes from the table, with the pick when she has it,
// from the ship search's names and from the meeting analysis; GOING ON keeps her record, her track and her pick. A
// second day that begins only at 08:00 (the recorder was off overnight) leaves both behind: GOING ON comes back with
// her first row as a ship newly heard of.
class HistoryPlaybackNextDayThreadTest : public HistoryPlayerTest {
protected:
    static constexpr uint32_t kStale = 413200001;
    static constexpr uint32_t kGoingOn = 413200002;
    static constexpr double kOwnSpeed = 4.0;     // m/s along the route
    static constexpr double kTargetSpeed = 6.0;  // m/s: GOING ON comes up from behind
    static constexpr double kStaleSpeed = 1.5;   // m/s: the own ship comes up on STALE from behind

    ~HistoryPlaybackNextDayThreadTest() override
    {
        ResetMeetingTable();
        ShipDisplaySettings::Instance().targetDeleteTime.store(dropTime_);
    }

    // A block of a ship at a place along the route, sailing east at a speed (m/s).
    Bytes OwnAt(double along) const { return Block(along, kOwnSpeed, true); }
    Bytes TargetAt(double along, double speed = kTargetSpeed) const { return Block(along, speed, false); }
    Bytes Block(double along, double speed, bool own) const
    {
        const TestSupport::ShipFix fix = TestSupport::ShipAlong(route_, along);
        ShipRecord record;
        record.latitude = Micro(fix.latitude);
        record.longitude = Micro(fix.longitude);
        record.sog = static_cast<uint16_t>(speed * 1000.0);
        record.cog = 9000;
        record.heading = 9000;
        record.source = own ? kSourceGpsSentence : kSourceAisSentence;
        Bytes bytes;
        if (own) {
            record.WriteOwnBlock(SourceMode::OwnGps, bytes);
        } else {
            record.WriteTargetBlock(bytes);
        }
        return bytes;
    }

    // The first day, then the second beginning at the local time given, GOING ON's rows in it 10 s apart from there.
    void WriteDays(int secondDayHour)
    {
        const int64_t evening = LocalTime(2024, 3, 9, 23, 59, 40);
        WriteDay("20240309", {{evening, OwnAt(1000.0)}, {evening + 10, OwnAt(1040.0)}},
                 {
                     {kStale, LocalTime(2024, 3, 9, 23, 30, 0), TargetAt(2000.0, kStaleSpeed)},
                     {kStale, LocalTime(2024, 3, 9, 23, 49, 55), TargetAt(3000.0, kStaleSpeed)},
                     {kGoingOn, evening, TargetAt(400.0)},
                     {kGoingOn, evening + 10, TargetAt(460.0)},
                 },
                 {{kStale, StaticBlock("STALE")}, {kGoingOn, StaticBlock("GOING ON")}});
        const int64_t morning = LocalTime(2024, 3, 10, secondDayHour, 0, 0);
        WriteDay("20240310", {{morning, OwnAt(1080.0)}, {morning + 10, OwnAt(1120.0)}},
                 {{kGoingOn, morning, TargetAt(520.0)}, {kGoingOn, morning + 10, TargetAt(580.0)}},
                 {{kGoingOn, StaticBlock("GOING ON")}});
        player_.ReloadNames();
    }

    // Lets the thread play its next window and waits for it.
    bool PlayWindow()
    {
        const uint64_t played = player_.WindowsPlayed();
        NextSecond();
        return WaitFor([this, played] { return player_.WindowsPlayed() > played; });
    }

    // The MMSIs the meeting analysis publishes.
    static std::vector<uint32_t> Meetings()
    {
        MeetingSummary summary;
        GetMeetingSummary(summary);
        std::vector<uint32_t> mmsis;
        for (const ShipMeeting::ShipInfo& item : summary.items) {
            mmsis.push_back(item.mmsi);
        }
        std::sort(mmsis.begin(), mmsis.end());
        return mmsis;
    }

    struct TargetView {
        bool held = false;
        int64_t trackFrom = 0;  // the time of her track's first point; 0 without a track
    };
    static TargetView Target(uint32_t mmsi)
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        const ShipRecord* record = table.Find(mmsi);
        if (record == nullptr) {
            return {};
        }
        return {true, record->track && !record->track->Empty() ? (*record->track)[0].time : 0};
    }

    const RouteSnapshot route_ =
        TestSupport::RouteFromLegs("east", 31.0, 122.0, {{90.0, 5000.0}, {90.0, 5000.0}, {90.0, 5000.0}});
    // The drop time in force before, put back after.
    const int32_t dropTime_ = ShipDisplaySettings::Instance().targetDeleteTime.load();
};

TEST_F(HistoryPlaybackNextDayThreadTest, TheShipsOfTheDayBeforeThatTheNextDayLeavesStaleGoWithTheirPick)
{
    const int64_t evening = LocalTime(2024, 3, 9, 23, 59, 40);
    const struct {
        const char* what;
        int secondDayHour;
        uint32_t picked;
        uint32_t pickedAfter;
        std::vector<uint32_t> gone;
        int64_t goingOnTrackFrom;  // 0: she comes back without a track
    } cases[] = {
        {"the stale ship picked", 0, kStale, kNoMmsi, {kStale}, evening},
        {"the ship going on picked", 0, kGoingOn, kGoingOn, {kStale}, evening},
        {"a second day from 08:00, the ship going on picked", 8, kGoingOn, kNoMmsi, {kStale, kGoingOn}, 0},
    };
    ShipDisplaySettings::Instance().targetDeleteTime.store(600);
    MeetingRadiusSetting().store(0.5);
    TrialSpeed().store(0.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StopPlayback();
        player_.Close();
        std::filesystem::remove(HistoryFilePath("20240309"));
        std::filesystem::remove(HistoryFilePath("20240310"));
        TestSupport::ResetTrafficState();
        ResetMeetingTable();
        ASSERT_TRUE(MeetingState::Instance().FindRouteJunctions(route_, {}));
        player_.TakeStores();
        WriteDays(c.secondDayHour);
        playbackClock_.Start(clock_.CalendarSeconds());
        player_.speed.store(10);
        ASSERT_TRUE(player_.Open("20240309", 23, 30));
        ASSERT_TRUE(player_.StartThread());

        // The first day's four windows (23:30:00, 23:49:55, 23:59:40, 23:59:50); then the pilot picks, and the
        // meeting analysis finds both targets coming up on the own ship.
        ASSERT_TRUE(WaitFor([this] { return player_.WindowsPlayed() >= 1; }));
        for (int window = 2; window <= 4; ++window) {
            ASSERT_TRUE(PlayWindow());
        }
        ASSERT_EQ(playbackClock_.NowSeconds(), evening + 10);
        uint64_t listChanges = 0;
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            table.pickedMmsi = c.picked;
            listChanges = table.ShipListChanges();
        }
        MeetingState::Instance().RunCycle(OwnShipState::Instance(), TargetTable::Instance());
        ASSERT_EQ(Meetings(), (std::vector<uint32_t>{kStale, kGoingOn}));
        ASSERT_EQ(TargetTable::Instance().NameIndex().NameOf(kStale), "STALE");

        // The second day's first window.
        ASSERT_TRUE(PlayWindow());
        EXPECT_EQ(player_.FileName(), "20240310");
        EXPECT_EQ(playbackClock_.NowSeconds(), LocalTime(2024, 3, 10, c.secondDayHour, 0, 0));
        EXPECT_FALSE(Target(kStale).held);
        EXPECT_EQ(TargetTable::Instance().NameIndex().NameOf(kStale), "");
        const TargetView goingOn = Target(kGoingOn);
        EXPECT_TRUE(goingOn.held);
        EXPECT_EQ(goingOn.trackFrom, c.goingOnTrackFrom);
        EXPECT_EQ(TargetTable::Instance().NameIndex().NameOf(kGoingOn), "GOING ON");
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            EXPECT_EQ(table.FindLight(kStale), nullptr);
            EXPECT_EQ(table.pickedMmsi, c.pickedAfter);
            EXPECT_EQ(table.ShipListChanges(), listChanges + 1);
            EXPECT_EQ(table.TakeSwept(), c.gone);
        }
        // The meeting analysis let the ships that went go at once, and kept the one going on.
        std::vector<uint32_t> meetings{kStale, kGoingOn};
        for (uint32_t mmsi : c.gone) {
            meetings.erase(std::find(meetings.begin(), meetings.end(), mmsi));
        }
        EXPECT_EQ(Meetings(), meetings);
    }
}

// A day with ships of the morning and of the afternoon, on the route of the day change's fixture: MORNING heard of at
// 08:00:00 and 08:00:10 only, NEAR at 13:57:50 and 13:58:00, AFTERNOON at 14:00:00 and 14:00:10; the own ship at
// 08:00:00, 08:00:10, 13:58:00, 14:00:00 and 14:00:10. Every ship comes up on the own ship from behind, so the
// meeting analysis lists each one it holds. The drop time is 20 minutes.
class HistoryPlaybackSeekThreadTest : public HistoryPlaybackNextDayThreadTest {
protected:
    static constexpr uint32_t kMorning = 413300001;
    static constexpr uint32_t kNear = 413300002;
    static constexpr uint32_t kAfternoon = 413300003;

    static int64_t At(int hour, int minute, int second) { return LocalTime(2024, 3, 9, hour, minute, second); }

    void SetUp() override
    {
        WriteDay("20240309",
                 {{At(8, 0, 0), OwnAt(1000.0)},
                  {At(8, 0, 10), OwnAt(1040.0)},
                  {At(13, 58, 0), OwnAt(1000.0)},
                  {At(14, 0, 0), OwnAt(1000.0)},
                  {At(14, 0, 10), OwnAt(1040.0)}},
                 {{kMorning, At(8, 0, 0), TargetAt(400.0)},
                  {kMorning, At(8, 0, 10), TargetAt(460.0)},
                  {kNear, At(13, 57, 50), TargetAt(440.0)},
                  {kNear, At(13, 58, 0), TargetAt(500.0)},
                  {kAfternoon, At(14, 0, 0), TargetAt(600.0)},
                  {kAfternoon, At(14, 0, 10), TargetAt(660.0)}},
                 {{kMorning, StaticBlock("MORNING")}, {kNear, StaticBlock("NEAR")},
                  {kAfternoon, StaticBlock("AFTERNOON")}});
        player_.ReloadNames();
        ShipDisplaySettings::Instance().targetDeleteTime.store(1200);
        MeetingRadiusSetting().store(0.5);
        TrialSpeed().store(0.0);
    }

    // A fresh session of the day from hour:minute, the meeting analysis on the route, the first window played.
    void Begin(int hour, int minute)
    {
        StopPlayback();
        player_.Close();
        player_.paused.store(0);
        TestSupport::ResetTrafficState();
        ResetMeetingTable();
        ASSERT_TRUE(MeetingState::Instance().FindRouteJunctions(route_, {}));
        player_.TakeStores();
        playbackClock_.Start(clock_.CalendarSeconds());
        player_.speed.store(10);
        ASSERT_TRUE(player_.Open("20240309", hour, minute));
        ASSERT_TRUE(player_.StartThread());
        ASSERT_TRUE(WaitFor([this] { return player_.WindowsPlayed() >= 1; }));
    }

    // Plays window after window until the clock reads t (at most 10).
    bool PlayTo(int64_t t)
    {
        for (int window = 0; window < 10 && playbackClock_.NowSeconds() != t; ++window) {
            if (!PlayWindow()) {
                return false;
            }
        }
        return playbackClock_.NowSeconds() == t;
    }

    // Seeks and waits for the first window played at the time sought: a seek ends the thread's wait for the next
    // wall-clock second, so it is played at once.
    bool SeekAndPlay(int64_t t)
    {
        const uint64_t played = player_.WindowsPlayed();
        player_.SeekTo(t);
        return WaitFor([this, played] { return player_.WindowsPlayed() > played; });
    }

    static std::vector<uint32_t> Held()
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        std::vector<uint32_t> held;
        for (const auto& target : table.Targets()) {
            held.push_back(target->mmsi);
        }
        std::sort(held.begin(), held.end());
        return held;
    }
};

// A seek either way is a switch: the ships whose last fix lies more than the drop time before the time sought, or
// after it, go with their pick, their light record, their name (the ship search), their track and their meetings, and
// are given as gone (their cards close); one heard of within the drop time before the time sought stays with her
// pick and her track. The ships of the new time come from its rows. What goes is worked by hand from the times.
TEST_F(HistoryPlaybackSeekThreadTest, ASeekLetsTheShipsOfAnotherTimeGoWithTheirPickAndMeetings)
{
    struct Kept {
        uint32_t mmsi;
        int64_t trackFrom;  // her first row, where her track begins
    };
    const struct {
        const char* what;
        int openHour;
        int openMinute;
        int64_t playTo;  // the clock when the seek is made
        uint32_t picked;
        std::vector<uint32_t> meetingsBefore;
        int64_t seekTo;
        std::vector<uint32_t> gone;
        uint32_t pickedAfter;
        std::vector<Kept> kept;
        std::vector<uint32_t> heldAfter;  // after the first window at the time sought
        int64_t clockAfter;
    } cases[] = {
        {"forward: a ship of the morning only, picked", 8, 0, At(8, 0, 10), kMorning, {kMorning}, At(14, 0, 0),
         {kMorning}, kNoMmsi, {}, {kAfternoon}, At(14, 0, 0)},
        {"forward: a ship heard of two minutes before the time sought stays, picked", 13, 57, At(13, 58, 0), kNear,
         {kNear}, At(14, 0, 10), {}, kNear, {{kNear, At(13, 57, 50)}}, {kNear, kAfternoon}, At(14, 0, 10)},
        {"back to the morning: every ship of the afternoon goes, the picked one too", 13, 57, At(14, 0, 10),
         kAfternoon, {kNear, kAfternoon}, At(8, 0, 0), {kNear, kAfternoon}, kNoMmsi, {}, {kMorning}, At(8, 0, 0)},
        {"back a minute: the ship heard of after the time sought goes, the one before it stays, picked", 13, 57,
         At(14, 0, 10), kNear, {kNear, kAfternoon}, At(13, 59, 0), {kAfternoon}, kNear, {{kNear, At(13, 57, 50)}},
         {kNear, kAfternoon}, At(14, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(c.openHour, c.openMinute);
        ASSERT_TRUE(PlayTo(c.playTo));
        uint64_t listChanges = 0;
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            table.pickedMmsi = c.picked;
            listChanges = table.ShipListChanges();
        }
        MeetingState::Instance().RunCycle(OwnShipState::Instance(), TargetTable::Instance());
        ASSERT_EQ(Meetings(), c.meetingsBefore);

        ASSERT_TRUE(SeekAndPlay(c.seekTo));
        EXPECT_EQ(playbackClock_.NowSeconds(), c.clockAfter);
        EXPECT_EQ(Held(), c.heldAfter);
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            EXPECT_EQ(table.pickedMmsi, c.pickedAfter);
            EXPECT_EQ(table.ShipListChanges(), listChanges + (c.gone.empty() ? 0u : 1u));
            EXPECT_EQ(table.TakeSwept(), c.gone);
            for (uint32_t mmsi : c.gone) {
                // A ship gone that the new time's rows brought back is a new record: no light or name of before.
                if (std::find(c.heldAfter.begin(), c.heldAfter.end(), mmsi) == c.heldAfter.end()) {
                    EXPECT_EQ(table.FindLight(mmsi), nullptr) << mmsi;
                    EXPECT_EQ(table.NameIndex().NameOf(mmsi), "") << mmsi;
                }
            }
        }
        for (const Kept& kept : c.kept) {
            EXPECT_EQ(Target(kept.mmsi).trackFrom, kept.trackFrom) << kept.mmsi;
        }
        // The meetings of the ships gone went with the sweep, before any cycle ran again.
        std::vector<uint32_t> meetings = c.meetingsBefore;
        for (uint32_t mmsi : c.gone) {
            meetings.erase(std::find(meetings.begin(), meetings.end(), mmsi));
        }
        EXPECT_EQ(Meetings(), meetings);
    }
}

// A seek while paused: the ships of the other time go at once, and nothing of the new time is applied until
// playback is resumed, which goes on from the time sought.
TEST_F(HistoryPlaybackSeekThreadTest, ASeekWhilePausedLetsTheShipsOfTheOtherTimeGoAtOnceAndAppliesNothing)
{
    Begin(8, 0);
    ASSERT_TRUE(PlayTo(At(8, 0, 10)));
    player_.paused.store(1);
    const uint64_t rows = player_.RowsPlayed();
    const uint64_t windows = player_.WindowsPlayed();
    player_.SeekTo(At(14, 0, 0));
    EXPECT_TRUE(WaitFor([] { return Held().empty(); }));
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        EXPECT_EQ(table.TakeSwept(), std::vector<uint32_t>{kMorning});
    }
    EXPECT_EQ(player_.RowsPlayed(), rows);
    EXPECT_EQ(playbackClock_.NowSeconds(), At(14, 0, 0));

    player_.paused.store(0);
    WakePlayback();
    ASSERT_TRUE(WaitFor([this, windows] { return player_.WindowsPlayed() > windows; }));
    EXPECT_EQ(Held(), std::vector<uint32_t>{kAfternoon});
    EXPECT_EQ(playbackClock_.NowSeconds(), At(14, 0, 0));
    EXPECT_EQ(ReadOwn().time, At(14, 0, 0));
}

// A seek asked while the thread applies a row (the row then moves the clock on past the time sought) still restarts
// at the time sought.
TEST_F(HistoryPlaybackSeekThreadTest, ASeekAskedWhileARowIsAppliedRestartsAtTheTimeSought)
{
    Begin(8, 0);
    ASSERT_EQ(playbackClock_.NowSeconds(), At(8, 0, 0));
    std::atomic<bool> asked{false};
    HistoryPlayer::SetRowHook([this, &asked] {
        if (!asked.exchange(true)) {
            player_.SeekTo(At(14, 0, 0));
        }
    });
    // The second window's first row, 08:00:10, is applied after the seek is asked.
    const bool played = PlayWindow();
    HistoryPlayer::SetRowHook({});
    ASSERT_TRUE(played);
    ASSERT_TRUE(asked.load());
    EXPECT_EQ(playbackClock_.NowSeconds(), At(14, 0, 0));
    EXPECT_EQ(ReadOwn().time, At(14, 0, 0));
    EXPECT_EQ(Held(), std::vector<uint32_t>{kAfternoon});
}

// The slider moved back and forth while the meeting thread cycles: once a seek's first window has played, the
// meeting analysis publishes no ship of the other time, and the table holds none; each time it has found the ships of
// the time on screen first.
TEST_F(HistoryPlaybackSeekThreadTest, SeeksBackAndForthWhileTheMeetingThreadCyclesLeaveNoShipOfTheOtherTime)
{
    constexpr int kRounds = 8;
    Begin(8, 0);
    MeetingState& meetings = MeetingState::Instance();
    meetings.StartThread(OwnShipState::Instance(), TargetTable::Instance(), std::chrono::milliseconds(1));
    struct StopMeetings {
        ~StopMeetings() { MeetingState::Instance().StopThread(); }
    } stopMeetings;
    const auto lists = [](uint32_t mmsi) {
        const std::vector<uint32_t> published = Meetings();
        return std::find(published.begin(), published.end(), mmsi) != published.end();
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WaitFor([&lists] { return lists(kMorning); }));
        ASSERT_TRUE(SeekAndPlay(At(14, 0, 0)));
        EXPECT_EQ(Held(), std::vector<uint32_t>{kAfternoon});
        EXPECT_FALSE(lists(kMorning));
        ASSERT_TRUE(WaitFor([&lists] { return lists(kAfternoon); }));
        EXPECT_FALSE(lists(kMorning));

        ASSERT_TRUE(SeekAndPlay(At(8, 0, 0)));
        EXPECT_EQ(Held(), std::vector<uint32_t>{kMorning});
        EXPECT_FALSE(lists(kAfternoon));
        EXPECT_FALSE(lists(kNear));
    }
}

// A day whose targets lie on a damaged page: the day file opens (its schema and length are sound), and the playback
// thread meets the damage when it reads the targets.
class HistoryPlaybackDamageThreadTest : public HistoryPlayerTest {};

TEST_F(HistoryPlaybackDamageThreadTest, APlaybackThatMeetsADamagedPageEndsSayingSo)
{
    std::vector<TargetRow> targets;
    for (int k = 0; k < 3000; ++k) {
        targets.push_back({static_cast<uint32_t>(100 + k % 40), t0_ + k, TargetBlock(31.2, 122.2)});
    }
    WriteDay("20240309", {{t0_, OwnGpsBlock(31.0, 122.0)}, {t0_ + 5000, OwnGpsBlock(31.1, 122.0)}}, targets);
    WriteDay("20240310", {{t0_ + 86400, OwnGpsBlock(31.0, 122.0)}});
    ASSERT_TRUE(TestSupport::DamageTargetPage("20240309"));
    player_.ReloadNames();
    playbackClock_.Start(clock_.CalendarSeconds());
    player_.speed.store(10);
    ASSERT_TRUE(player_.Open("20240309", 0, 0));
    EXPECT_EQ(player_.LastFault().fault, DayFileFault::None);
    ASSERT_TRUE(player_.StartThread());
    ASSERT_TRUE(WaitFor([this] {
        NextSecond();
        return player_.ended.load() != 0;
    }));
    const PlaybackFault fault = player_.LastFault();
    EXPECT_EQ(fault.fault, DayFileFault::Damaged);
    EXPECT_EQ(fault.path, HistoryFilePath("20240309"));
    EXPECT_TRUE(fault.whilePlaying);
    // It did not pass on to the next day as if this one had ended.
    EXPECT_EQ(player_.FileName(), "20240309");
    EXPECT_TRUE(player_.Stop());
}

}  // namespace
}  // namespace Velkor
