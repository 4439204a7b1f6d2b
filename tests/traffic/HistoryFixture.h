// What the history tests share: a temporary history folder, a fake clock the recorder and playback threads may read
// while the test moves it, a pinned time zone, the program's traffic state reset before and after, and readers of
// the rows a day file holds.
#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/SqliteBase.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/TestClock.h"
#include "tests/traffic/TrafficFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/HistoryDb.h"
#include "traffic/HistoryNotifications.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/HistoryRecorder.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor::TestSupport {

// Seconds since 1970 of a local time in the zone in force.
inline int64_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

// The day-file name of the local day that holds the time.
inline std::string DayOf(int64_t time)
{
    return DayFileName(LocalMidnight(time));
}

// Polls the condition every millisecond until it holds, for at most bound of real time (10 s unless given).
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds bound = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The recorder has written everything noted so far, within bound (10 s unless given).
inline bool WaitRecorderIdle(std::chrono::seconds bound = std::chrono::seconds(10))
{
    return WaitFor([] { return HistoryRecorder::Instance().IsIdle(); }, bound);
}

// Every row of a query over a day file of the history folder, each row its columns as text joined by "|" (the
// query selects hex(d) for a block); empty when the file cannot be opened.
inline std::vector<std::string> DayRows(const std::string& name, const std::string& query)
{
    std::vector<std::string> rows;
    SqliteBase database;
    if (!FileExists(HistoryFilePath(name)) || !database.Open(HistoryFilePath(name))) {
        return rows;
    }
    SqlStatement statement(database, query);
    while (statement.Step() == kSqlRow) {
        std::string row;
        for (int column = 0; column < statement.ColumnCount(); ++column) {
            if (column > 0) {
                row += '|';
            }
            row += std::string(statement.ColumnText(column));
        }
        rows.push_back(row);
    }
    return rows;
}

// Overwrites a leaf page of a day file's "oth" table, one in the middle of them, with bytes that are no page: the file
// keeps its length, its schema and its other tables, and SQLite finds the damage when it reads that page. False
// when the file has no such page (or SQLite cannot list its pages).
inline bool DamageTargetPage(const std::string& name)
{
    const std::string path = HistoryFilePath(name);
    int64_t page = 0;
    int64_t pageSize = 0;
    {
        SqliteBase database;
        if (!database.Open(path)) {
            return false;
        }
        SqlStatement pages(database, "SELECT pageno FROM dbstat WHERE name='oth' AND pagetype='leaf' ORDER BY pageno");
        std::vector<int64_t> leaves;
        while (pages.Step() == kSqlRow) {
            leaves.push_back(pages.ColumnInt64(0));
        }
        SqlStatement size(database, "PRAGMA page_size");
        if (leaves.size() < 3 || size.Step() != kSqlRow) {
            return false;
        }
        page = leaves[leaves.size() / 2];
        pageSize = size.ColumnInt64(0);
    }
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) {
        return false;
    }
    const std::string junk(static_cast<size_t>(pageSize), '\x5A');
    const bool written = std::fseek(file, static_cast<long>((page - 1) * pageSize), SEEK_SET) == 0 &&
                         std::fwrite(junk.data(), 1, junk.size(), file) == junk.size();
    return std::fclose(file) == 0 && written;
}

// Packs the day file into SQLite's smallest pages (512 bytes), on which its schema records run on into overflow
// pages, then overwrites the first bytes of the schema record of the "sta" table (its length, its row id and its
// header, the 9 bytes before the text "table") with 0xFF: the record's length becomes a 9-byte number far beyond
// anything SQLite allocates, and SQLite answers "out of memory" whenever it reads the schema. False when the file
// cannot be packed or has no such record.
inline bool DamageSchemaRecordLength(const std::string& path)
{
    {
        SqliteBase packed;
        if (!packed.Open(path) || !packed.Exec("PRAGMA page_size=512") || !packed.Exec("VACUUM")) {
            return false;
        }
    }
    std::string bytes = ReadWholeFile(path);
    const size_t at = bytes.find("tablestasta");
    if (at == std::string::npos || at < 9 || bytes.find("tablestasta", at + 1) != std::string::npos) {
        return false;
    }
    bytes.replace(at - 9, 9, 9, '\xFF');
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// "mmsi@t" of every target row of a day file, in row order.
inline std::vector<std::string> TargetRows(const std::string& name)
{
    return DayRows(name, "SELECT i || '@' || t FROM oth ORDER BY VELKOR_ID");
}

// The times of the own rows of a day file, in row order.
inline std::vector<std::string> OwnTimes(const std::string& name)
{
    return DayRows(name, "SELECT t FROM own ORDER BY VELKOR_ID");
}

// The rows of a query that selects a text and the hex of a little-endian 32-bit latitude, as "text:latitude".
inline std::vector<std::string> RowsWithLatitudes(const std::string& name, const std::string& query)
{
    std::vector<std::string> rows;
    for (const std::string& row : DayRows(name, query)) {
        const size_t bar = row.find('|');
        uint32_t latitude = 0;
        for (size_t byte = 4; bar != std::string::npos && row.size() == bar + 9 && byte-- > 0;) {
            latitude = latitude << 8 |
                       static_cast<uint32_t>(std::stoul(row.substr(bar + 1 + 2 * byte, 2), nullptr, 16));
        }
        rows.push_back(row.substr(0, bar) + ":" + std::to_string(static_cast<int32_t>(latitude)));
    }
    return rows;
}

// The own rows of a day file as "time:latitude" (the latitude in millionths of a degree, from a block of source mode 1
// or 2), in row order.
inline std::vector<std::string> OwnTimesAndLatitudes(const std::string& name)
{
    return RowsWithLatitudes(name, "SELECT t, hex(substr(d, 2, 4)) FROM own ORDER BY VELKOR_ID");
}

// The target rows of a day file as "mmsi@time:latitude" (millionths of a degree, the first field of a target block),
// in row order.
inline std::vector<std::string> TargetRowsAndLatitudes(const std::string& name)
{
    return RowsWithLatitudes(name, "SELECT i || '@' || t, hex(substr(d, 1, 4)) FROM oth ORDER BY VELKOR_ID");
}

// The MMSIs of the static rows of a day file, ascending.
inline std::vector<std::string> StaticMmsis(const std::string& name)
{
    return DayRows(name, "SELECT i FROM sta ORDER BY i");
}

// Positions in degrees.
inline int32_t Micro(double degrees)
{
    return static_cast<int32_t>(std::lround(degrees * 1e6));
}

// The blocks of the rows of a day file, as the ship record writes them: an own block of source mode 1 (or 2), one of
// mode 3 with its MMSI, a target block and a static block.
inline std::vector<uint8_t> OwnGpsBlock(double latitude, double longitude, SourceMode mode = SourceMode::OwnGps)
{
    ShipRecord record;
    record.latitude = Micro(latitude);
    record.longitude = Micro(longitude);
    record.sog = 3000;
    record.cog = 18000;
    record.accuracy = 1;
    record.source = kSourceGpsSentence;
    std::vector<uint8_t> bytes;
    record.WriteOwnBlock(mode, bytes);
    return bytes;
}

inline std::vector<uint8_t> OwnAisBlock(uint32_t mmsi, double latitude, double longitude)
{
    ShipRecord record(mmsi);
    record.latitude = Micro(latitude);
    record.longitude = Micro(longitude);
    record.sog = 4000;
    record.cog = 9000;
    record.heading = 9100;
    record.rot = -12;
    record.navigationStatus = 0;
    record.source = kSourceAisSentence;
    std::vector<uint8_t> bytes;
    record.WriteOwnBlock(SourceMode::OwnAis, bytes);
    return bytes;
}

inline std::vector<uint8_t> TargetBlock(double latitude, double longitude, uint16_t sog = 1500)
{
    ShipRecord record;
    record.latitude = Micro(latitude);
    record.longitude = Micro(longitude);
    record.sog = sog;
    record.cog = 27000;
    record.heading = 27100;
    record.navigationStatus = 5;
    record.source = kSourceAisServer;
    std::vector<uint8_t> bytes;
    record.WriteTargetBlock(bytes);
    return bytes;
}

inline std::vector<uint8_t> StaticBlock(const char* name, uint16_t length = 1800, uint16_t beam = 300)
{
    ShipRecord record;
    std::strcpy(record.name, name);
    record.length = length;
    record.beam = beam;
    std::vector<uint8_t> bytes;
    record.WriteStaticBlock(bytes);
    return bytes;
}

// Moves the own ship to a fix at time t through the ship record's own path, which tells the recorder.
inline void MoveOwn(int64_t t, double latitude, double longitude, SourceMode mode = SourceMode::OwnGps,
                    uint32_t mmsi = 0)
{
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(mode);
    std::lock_guard lock(own.Mutex());
    own.ownShip.mmsi = mmsi;
    own.ownShip.sog = 2000;
    own.ownShip.cog = 9000;
    own.ownShip.source = kSourceGpsSentence;
    own.ownShip.MoveTo(true, t, Micro(longitude), Micro(latitude), CurrentTrafficProjection());
}

// Moves a target to a fix at time t through the ship record's own path.
inline void MoveTarget(uint32_t mmsi, int64_t t, double latitude, double longitude)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    ShipRecord* target = table.FindOrAdd(mmsi);
    ASSERT_NE(target, nullptr);
    target->sog = 1000;
    target->source = kSourceAisSentence;
    target->MoveTo(false, t, Micro(longitude), Micro(latitude), CurrentTrafficProjection());
}

// Holds the first thread other than the test's own that passes it until the test lets it go, at most for a bound
// (10 s unless given): for a test that must know another thread is held at a given point. Later passes go on at once.
class ThreadHold {
public:
    explicit ThreadHold(std::chrono::milliseconds bound = std::chrono::seconds(10)) : bound_(bound) {}
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;

    // Where another thread is to be held.
    void Pass()
    {
        if (std::this_thread::get_id() == test_) {
            return;
        }
        std::unique_lock lock(mutex_);
        if (held_) {
            return;
        }
        held_ = true;
        changed_.notify_all();
        waitedOut_ = !changed_.wait_for(lock, bound_, [this] { return released_; });
    }
    // Waits (at most 10 s) until a thread is held.
    bool WaitHeld()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // The held thread went on because the bound ran out, before it was let go.
    bool WaitedOut()
    {
        std::lock_guard lock(mutex_);
        return waitedOut_;
    }

private:
    const std::chrono::milliseconds bound_;
    const std::thread::id test_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    bool waitedOut_ = false;
};

// The own ship reports at t and a target of the MMSI beside her (each written before the next comes); then the target
// gets the name and her static data is noted: the recorder's thread begins to read the target table for it and is
// held there by reading (the reading of her first fix, without static data, is over before the hold is set). For a
// test of what may happen to the stores while the recorder reads them.
inline void HoldRecorderReadingANamedTarget(ThreadHold& reading, uint32_t mmsi, int64_t t, const char* name)
{
    MoveOwn(t, 31.0, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    MoveTarget(mmsi, t, 31.01, 122.0);
    ASSERT_TRUE(WaitRecorderIdle());
    HistoryRecorder::SetStaticReadingHook([&reading] { reading.Pass(); });
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        std::strncpy(table.Find(mmsi)->name, name, sizeof(ShipRecord::name) - 1);
        RecordTargetStatic(mmsi);
    }
    ASSERT_TRUE(reading.WaitHeld());
}

// A ship of the MMSI with the name in the emptied target table, as a replay puts her there.
inline void PutReplayedShip(uint32_t mmsi, const char* name)
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    ShipRecord* replayed = table.FindOrAdd(mmsi);
    ASSERT_NE(replayed, nullptr);
    std::strncpy(replayed->name, name, sizeof(ShipRecord::name) - 1);
}

// Moves a shared fake clock on with real time while it lives, as the system's clocks move: for a recorder's stop whose
// last tries wait for another program's lock until a bound the recorder measures on that clock.
class ClockFollowingRealTime {
public:
    explicit ClockFollowingRealTime(SharedFakeClock& clock) : clock_(clock), thread_([this] { Follow(); }) {}
    ~ClockFollowingRealTime()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ClockFollowingRealTime(const ClockFollowingRealTime&) = delete;
    ClockFollowingRealTime& operator=(const ClockFollowingRealTime&) = delete;

private:
    void Follow()
    {
        auto last = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, std::chrono::milliseconds(5), [this] { return done_; })) {
            const auto now = std::chrono::steady_clock::now();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
            clock_.AdvanceMilliseconds(static_cast<uint64_t>(elapsed.count()));
            last += elapsed;
        }
    }

    SharedFakeClock& clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

// A temporary history folder, the shared fake clock and TZ pinned to China Standard Time (no daylight saving);
// the recorder, the player and the playback clock are stopped and the traffic state reset around every test.
class HistoryTest : public ::testing::Test {
protected:
    HistoryTest() : zone_("CST-8"), scopedClock_(clock_)
    {
        folder_ = temp_.MakeDir("hisdb") + "/";
        SetHistoryFolder(folder_);
        ResetTrafficState();
    }

    ~HistoryTest() override
    {
        HistoryRecorder::Instance().Stop();
        StopPlayback();
        HistoryPlayer::Instance().Close();
        HistoryPlayer::Instance().paused.store(0);
        HistoryPlayer::Instance().speed.store(1);
        PlaybackClock::Instance().Stop();
        SetHistoryNotificationReceiver(nullptr);
        SetHistoryFolder("");
        ResetTrafficState();
    }

    // Writes an empty file (or one with the given text) into the history folder.
    std::string Touch(const std::string& fileName, const std::string& text = "") const
    {
        return temp_.WriteFile("hisdb/" + fileName, text);
    }

    ScopedTimeZone zone_;
    SharedFakeClock clock_;
    ScopedClock scopedClock_;
    TempDir temp_;
    std::string folder_;
};

}  // namespace Velkor::TestSupport
