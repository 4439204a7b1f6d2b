#include "traffic/HistoryPlayer.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "base/ByteCursor.h"
#include "base/Clock.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

int64_t SystemSeconds()
{
    return CurrentClock().CalendarSeconds();
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) {
        return std::numeric_limits<int64_t>::max();
    }
    return a + b;
}

int32_t ClampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// The difference a - b, saturated to the 32-bit range.
int32_t Difference32(int64_t a, int64_t b)
{
    if (b < 0 && a > std::numeric_limits<int64_t>::max() + b) {
        return std::numeric_limits<int32_t>::max();
    }
    if (b > 0 && a < std::numeric_limits<int64_t>::min() + b) {
        return std::numeric_limits<int32_t>::min();
    }
    return ClampToInt32(a - b);
}

// The last recorded second of the window that starts at g: a window plays speed seconds, g to g + speed - 1, so
// that one window a wall-clock second replays the recording at speed times its pace (a speed of 0 counts as 1).
int64_t WindowEnd(int64_t g, uint8_t speed)
{
    return SaturatingAdd(g, std::max<int64_t>(speed, 1) - 1);
}

// The percentage of the span from start to end that t has reached, 0 to 100.
int32_t ProgressOf(int64_t t, int64_t start, int64_t end)
{
    if (end <= start) {
        return t > start ? 100 : 0;
    }
    if (t <= start) {
        return 0;
    }
    if (t >= end) {
        return 100;
    }
    // start < t < end, so neither difference overflows and the quotient lies below 100.
    const auto done = static_cast<unsigned __int128>(static_cast<uint64_t>(t - start)) * 100u;
    return static_cast<int32_t>(done / static_cast<uint64_t>(end - start));
}

// Reads the 67-byte static block of the MMSI's first "sta" row into the record.
void LoadStatic(const HistoryPlayer& player, ShipRecord& record, uint32_t mmsi)
{
    SqlCursor cursor;
    if (player.QueryStatic(mmsi, cursor) && cursor.Next()) {
        size_t size = 0;
        const uint8_t* block = cursor.GetBlob("d", size);
        if (block != nullptr && size == kStaticBlockSize) {
            record.ReadStaticBlock(block, size);
        }
    }
    cursor.Close();
}

// Called between the two stores' handovers (tests write there as the side that held the stores).
std::mutex g_handoverHookMutex;
std::function<void()> g_handoverHook;

void PassHandoverHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_handoverHookMutex);
        hook = g_handoverHook;
    }
    if (hook) {
        hook();
    }
}

// Both ship stores emptied and handed to owner, each under its own mutex, one after the other: the own ship first,
// the table last, as the own ship's name is kept in the table's name index, which the table empties. So no name the
// own ship took from the side that had her before her handover stays in the index of the side that has her now.
void EmptyShipStores(StoreOwner owner)
{
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ResetFor(owner);
    }
    PassHandoverHook();
    TargetTable::Instance().ClearFor(owner);
}

// Called on the playback thread before each row it applies, ahead of all the row's writing does (tests hold the
// thread there). The flag spares the rows the hook's mutex while none is set.
std::mutex g_rowHookMutex;
std::function<void()> g_rowHook;
std::atomic<bool> g_rowHookSet{false};

void PassRowHook()
{
    if (!g_rowHookSet.load()) {
        return;
    }
    std::function<void()> hook;
    {
        std::lock_guard lock(g_rowHookMutex);
        hook = g_rowHook;
    }
    if (hook) {
        hook();
    }
}

}  // namespace

PlaybackClock& PlaybackClock::Instance()
{
    static PlaybackClock* clock = new PlaybackClock();
    return *clock;
}

void PlaybackClock::Start(int64_t baseSeconds)
{
    SetPlaybackTimeSource(this);
    base.store(baseSeconds);
    offset.store(0);
    mode.store(1);
}

void PlaybackClock::Stop()
{
    mode.store(0);
}

HistoryPlayer& HistoryPlayer::Instance()
{
    // Never destroyed: a playback thread that a stop had to leave running may still use it at the end.
    static HistoryPlayer* player = new HistoryPlayer();
    return *player;
}

void HistoryPlayer::ReloadNames()
{
    std::set<std::string> fresh;
    ListHistoryFiles(fresh);
    std::lock_guard lock(nameMutex_);
    names_ = std::move(fresh);
}

std::set<std::string> HistoryPlayer::Names() const
{
    std::lock_guard lock(nameMutex_);
    return names_;
}

std::string HistoryPlayer::FileName() const
{
    std::lock_guard lock(nameMutex_);
    return fileName_;
}

void HistoryPlayer::SetFileName(const std::string& name)
{
    std::lock_guard lock(nameMutex_);
    fileName_ = name;
}

PlaybackFault HistoryPlayer::LastFault() const
{
    std::lock_guard lock(nameMutex_);
    return fault_;
}

void HistoryPlayer::SetFault(PlaybackFault fault)
{
    std::lock_guard lock(nameMutex_);
    fault_ = std::move(fault);
}

bool HistoryPlayer::ReadFailed(const SqlCursor& cursor)
{
    if (!cursor.Failed()) {
        return false;
    }
    const std::string path = HistoryFilePath(FileName());
    SetFault({DayFileFaultOfFile(SqliteFaultOfResult(cursor.EndResult()), path), path, true});
    return true;
}

bool HistoryPlayer::ThreadLives() const
{
    std::lock_guard lock(wakeMutex_);
    return !threadDone_;
}

bool HistoryPlayer::CalledFromOtherThread() const
{
    return threadId_.load() != std::this_thread::get_id();
}

void HistoryPlayer::CloseFile()
{
    file_.Close();
}

void HistoryPlayer::Close()
{
    if (ThreadLives()) {
        return;
    }
    CloseFile();
}

bool HistoryPlayer::Open(const std::string& name, int hour, int minute)
{
    if (CalledFromOtherThread() && ThreadLives()) {
        return false;
    }
    CloseFile();
    SetFileName({});
    SetFault({});

    int year = 0;
    int month = 0;
    int day = 0;
    if (!HistoryNameDate(name, year, month, day)) {
        return false;
    }
    {
        std::lock_guard lock(nameMutex_);
        if (names_.count(name) == 0) {
            return false;
        }
    }
    const int64_t midnight = LocalMidnightOfDate(year, month, day);
    if (midnight < 0) {
        return false;
    }
    const std::string path = HistoryFilePath(name);
    if (!file_.Create(path, false)) {
        SetFault({file_.LastFault(), path, false});
        return false;
    }
    SetFileName(name);

    startTime_.store(midnight + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60);
    int64_t end = 0;
    {
        SqlStatement last(file_.Source(), "SELECT MAX(t) as max from own");
        if (last.Step() == kSqlRow) {
            end = last.ColumnInt64(0);
        }
    }
    endTime_.store(end);
    SetClock(startTime_.load());
    return true;
}

void HistoryPlayer::TakeStores()
{
    EmptyShipStores(StoreOwner::Playback(session_.fetch_add(1) + 1));
}

void HistoryPlayer::ReturnStores()
{
    EmptyShipStores(StoreOwner::Live());
}

StoreOwner HistoryPlayer::Session() const
{
    return StoreOwner::Playback(session_.load());
}

void HistoryPlayer::SetRowHook(std::function<void()> hook)
{
    std::lock_guard lock(g_rowHookMutex);
    g_rowHookSet.store(static_cast<bool>(hook));
    g_rowHook = std::move(hook);
}

void HistoryPlayer::SetHandoverHook(std::function<void()> hook)
{
    std::lock_guard lock(g_handoverHookMutex);
    g_handoverHook = std::move(hook);
}

bool HistoryPlayer::StartThread()
{
    if (ThreadLives() || !file_.IsOpen()) {
        return false;
    }
    stop.store(0);
    ended.store(0);
    // A seek asked before the start changes nothing: the thread starts where Open set the clock.
    seek.store(0);
    seekTime_.store(kNoSeekTime);
    running.store(1);
    windowsPlayed_.store(0);
    rowsPlayed_.store(0);
    {
        std::lock_guard lock(wakeMutex_);
        threadDone_ = false;
    }
    try {
        thread_ = std::thread(&HistoryPlayer::ThreadProc, this, Session());
    } catch (...) {
        {
            std::lock_guard lock(wakeMutex_);
            threadDone_ = true;
        }
        running.store(0);
        throw;
    }
    return true;
}

bool HistoryPlayer::Stop(std::chrono::milliseconds bound)
{
    if (running.load() == 0) {
        return true;
    }
    stop.store(1);
    Wake();
    if (!CalledFromOtherThread()) {
        return false;
    }
    bool done = false;
    {
        std::unique_lock lock(wakeMutex_);
        done = wakeSignal_.wait_for(lock, bound, [this] { return threadDone_; });
    }
    if (thread_.joinable()) {
        if (done) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }
    running.store(0);
    {
        std::lock_guard lock(wakeMutex_);
        wake_ = false;
    }
    if (done) {
        CloseFile();
    }
    return done;
}

void HistoryPlayer::Wake()
{
    {
        std::lock_guard lock(wakeMutex_);
        wake_ = true;
    }
    wakeSignal_.notify_all();
}

void HistoryPlayer::WaitWhilePaused()
{
    while (paused.load() != 0 && stop.load() == 0 && seek.load() == 0) {
        std::unique_lock lock(wakeMutex_);
        wakeSignal_.wait(lock, [this] { return wake_; });
        wake_ = false;
    }
}

void HistoryPlayer::SeekTo(int64_t t)
{
    seekTime_.store(t);
    SetClock(t);
    // The time is in place before the thread is told to restart from it.
    seek.store(1);
    Wake();
}

void HistoryPlayer::SetClock(int64_t t)
{
    PlaybackClock& clock = PlaybackClock::Instance();
    clock.offset.store(Difference32(t, clock.base.load()));
    progress.store(ProgressOf(t, startTime_.load(), endTime_.load()));
}

bool HistoryPlayer::QueryOwn(int64_t from, SqlCursor& cursor) const
{
    DataSourceLayer* layer = file_.Own();
    if (layer == nullptr) {
        return false;
    }
    DataSourceFilter filter;
    filter.condition = "t>=" + std::to_string(from);
    filter.tail = "ORDER BY t";
    return layer->OpenQuery(filter, cursor, layer->Fields(), false, false);
}

bool HistoryPlayer::QueryTargets(int64_t from, SqlCursor& cursor) const
{
    DataSourceLayer* layer = file_.Others();
    if (layer == nullptr) {
        return false;
    }
    DataSourceFilter filter;
    filter.condition = "t>=" + std::to_string(from);
    filter.tail = "ORDER BY t";
    return layer->OpenQuery(filter, cursor, layer->Fields(), false, false);
}

bool HistoryPlayer::QueryStatic(uint32_t mmsi, SqlCursor& cursor) const
{
    DataSourceLayer* layer = file_.Static();
    if (layer == nullptr) {
        return false;
    }
    DataSourceFilter filter;
    filter.condition = "i=" + std::to_string(static_cast<int32_t>(mmsi));
    return layer->OpenQuery(filter, cursor, layer->Fields(), false, false);
}

bool HistoryPlayer::ApplyOwnRow(int64_t t, const SqlCursor& cursor)
{
    return ApplyOwnRowAs(t, cursor, Session());
}

bool HistoryPlayer::ApplyTargetRow(int64_t t, const SqlCursor& cursor)
{
    return ApplyTargetRowAs(t, cursor, Session());
}

bool HistoryPlayer::ApplyOwnRowAs(int64_t t, const SqlCursor& cursor, StoreOwner writer)
{
    size_t size = 0;
    const uint8_t* block = cursor.GetBlob("d", size);
    if (block == nullptr || size == 0) {
        return true;
    }
    const uint8_t mode = block[0];
    const MercatorProjection projection = CurrentTrafficProjection();
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    if (!own.Takes(writer)) {
        return false;
    }
    ShipRecord& record = own.ownShip;
    const auto current = static_cast<uint8_t>(own.sourceMode.load());
    ByteCursor reader(block, size, 1);
    int32_t latitude = 0;
    int32_t longitude = 0;
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint8_t accuracy = 0;
    uint8_t source = 0;

    if ((mode == static_cast<uint8_t>(SourceMode::OwnGps) || mode == static_cast<uint8_t>(SourceMode::Recorded)) &&
        size == kOwnGpsBlockSize) {
        reader.ReadI32(latitude);
        reader.ReadI32(longitude);
        reader.ReadU16(sog);
        reader.ReadU16(cog);
        reader.ReadU8(accuracy);
        reader.ReadU8(source);
        if (current != mode) {
            record.Reset();
        }
        record.MoveToQuiet(true, t, longitude, latitude, projection);
        record.sog = sog;
        record.cog = cog;
        record.accuracy = accuracy;
        record.source = source;
        own.sourceMode.store(static_cast<SourceMode>(mode));
        return true;
    }
    if (mode == static_cast<uint8_t>(SourceMode::OwnAis) && size == kOwnAisBlockSize) {
        uint32_t mmsi = 0;
        uint16_t heading = 0;
        int16_t rot = 0;
        uint8_t status = 0;
        reader.ReadU32(mmsi);
        reader.ReadI32(latitude);
        reader.ReadI32(longitude);
        reader.ReadU16(sog);
        reader.ReadU16(cog);
        reader.ReadU8(accuracy);
        reader.ReadU8(source);
        reader.ReadU16(heading);
        reader.ReadI16(rot);
        reader.ReadU8(status);
        if (current != mode || mmsi != record.mmsi) {
            record.Reset();
        }
        record.mmsi = mmsi;
        record.MoveToQuiet(true, t, longitude, latitude, projection);
        record.sog = sog;
        record.cog = cog;
        record.accuracy = accuracy;
        record.source = source;
        record.heading = heading;
        record.rot = rot;
        record.navigationStatus = status;
        own.sourceMode.store(SourceMode::OwnAis);
        if (record.dayStart < 0) {
            record.dayStart = 0;
            LoadStatic(*this, record, mmsi);
        }
        return true;
    }
    record.Reset();
    own.sourceMode.store(SourceMode::None);
    return true;
}

bool HistoryPlayer::ApplyTargetRowAs(int64_t t, const SqlCursor& cursor, StoreOwner writer)
{
    const auto mmsi = static_cast<uint32_t>(static_cast<int32_t>(cursor.GetInt64("i")));
    size_t size = 0;
    const uint8_t* block = cursor.GetBlob("d", size);
    if (block == nullptr || size != kTargetBlockSize) {
        return true;
    }
    ByteCursor reader(block, size);
    int32_t latitude = 0;
    int32_t longitude = 0;
    uint16_t sog = 0;
    uint16_t cog = 0;
    uint8_t accuracy = 0;
    uint8_t source = 0;
    uint16_t heading = 0;
    int16_t rot = 0;
    uint8_t status = 0;
    reader.ReadI32(latitude);
    reader.ReadI32(longitude);
    reader.ReadU16(sog);
    reader.ReadU16(cog);
    reader.ReadU8(accuracy);
    reader.ReadU8(source);
    reader.ReadU16(heading);
    reader.ReadI16(rot);
    reader.ReadU8(status);

    const MercatorProjection projection = CurrentTrafficProjection();
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    if (!table.Takes(writer)) {
        return false;
    }
    ShipRecord* record = table.FindOrAdd(mmsi);
    if (record == nullptr) {
        return true;
    }
    record->MoveToQuiet(false, t, longitude, latitude, projection);
    record->sog = sog;
    record->cog = cog;
    record->accuracy = accuracy;
    record->source = source;
    record->heading = heading;
    record->rot = rot;
    record->navigationStatus = status;
    if (record->dayStart < 0) {
        record->dayStart = 0;
        LoadStatic(*this, *record, mmsi);
    }
    return true;
}

bool HistoryPlayer::WaitForNextSecond(int64_t second)
{
    // A seek ends the wait: the replay restarts at its time at once.
    while (SystemSeconds() == second && seek.load() == 0) {
        if (stop.load() != 0) {
            return false;
        }
        std::unique_lock lock(wakeMutex_);
        if (!wake_) {
            wakeSignal_.wait_for(lock, kWaitStep);
        }
        wake_ = false;
    }
    return true;
}

bool HistoryPlayer::SweepOtherTimes(int64_t now, StoreOwner writer)
{
    const int64_t dropTime = ShipDisplaySettings::Instance().targetDeleteTime.load();
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    if (!table.Takes(writer)) {
        return false;
    }
    const std::vector<uint32_t> swept = table.SweepStale(now, dropTime);
    if (!swept.empty()) {
        MeetingState::Instance().ForgetTargets(swept);
    }
    return true;
}

bool HistoryPlayer::PlayDay(SqlCursor& own, SqlCursor& others, StoreOwner writer, bool nextDay)
{
    for (;;) {
        // (Re)start at the clock: after opening a day, and after every seek, at the time the seek asked for (the
        // clock may have moved on with a row applied while the seek was being asked).
        const bool seeking = seek.exchange(0) != 0;
        const int64_t asked = seekTime_.exchange(kNoSeekTime);
        const bool jumped = seeking || asked != kNoSeekTime;
        if (asked != kNoSeekTime) {
            SetClock(asked);
        }
        const int64_t from = PlaybackClock::Instance().NowSeconds();
        bool ownHas = QueryOwn(from, own) && own.Next();
        int64_t e = ownHas ? own.GetInt64("t") : 0;
        bool othersHave = QueryTargets(from, others) && others.Next();
        int64_t f = othersHave ? others.GetInt64("t") : 0;
        // A day file that cannot be read on ends the playback, saying why (LastFault), rather than passing for a
        // day that has ended.
        if (ReadFailed(own) || ReadFailed(others)) {
            return false;
        }
        // The ships of another time go before any row of the new one is applied. A seek jumps to its time: the
        // ships not heard of within the drop time before it go, and those heard of after it (a seek back). The next
        // listed day jumps to its first row: the day before's ships that it leaves stale go, and one that sails on
        // across midnight has rows of its first seconds and stays.
        if (jumped || nextDay) {
            const int64_t first = ownHas || othersHave ? (ownHas && (!othersHave || e <= f) ? e : f) : from;
            if (!SweepOtherTimes(jumped ? from : first, writer)) {
                return false;
            }
            nextDay = false;
        }
        bool restart = false;

        while ((ownHas || othersHave) && !restart) {
            // Paused: nothing is applied until resumed; a seek meanwhile restarts at its time (its ships swept at
            // once) and waits again.
            if (paused.load() != 0) {
                WaitWhilePaused();
            }
            if (stop.load() != 0) {
                return false;
            }
            if (seek.load() != 0) {
                restart = true;
                break;
            }
            const int64_t g = ownHas && (!othersHave || e <= f) ? e : f;
            SetClock(g);
            const int64_t second = SystemSeconds();
            const int64_t windowEnd = WindowEnd(g, speed.load());
            for (;;) {
                if (seek.load() != 0) {
                    restart = true;
                    break;
                }
                if (stop.load() != 0) {
                    return false;
                }
                // A row the stores refuse ends the thread: they belong to the live inputs or to a later session
                // since a stop left this thread running.
                if (ownHas && e <= windowEnd && !(othersHave && f < e)) {
                    PassRowHook();
                    if (!ApplyOwnRowAs(e, own, writer)) {
                        return false;
                    }
                    rowsPlayed_.fetch_add(1);
                    SetClock(e);
                    ownHas = own.Next();
                    e = ownHas ? own.GetInt64("t") : 0;
                    if (ReadFailed(own)) {
                        return false;
                    }
                } else if (othersHave && f <= windowEnd) {
                    PassRowHook();
                    if (!ApplyTargetRowAs(f, others, writer)) {
                        return false;
                    }
                    rowsPlayed_.fetch_add(1);
                    SetClock(f);
                    othersHave = others.Next();
                    f = othersHave ? others.GetInt64("t") : 0;
                    if (ReadFailed(others)) {
                        return false;
                    }
                } else {
                    break;
                }
            }
            if (restart) {
                break;
            }
            windowsPlayed_.fetch_add(1);
            if (!WaitForNextSecond(second)) {
                return false;
            }
        }
        own.Close();
        others.Close();
        if (!restart) {
            return true;
        }
    }
}

void HistoryPlayer::ThreadProc(StoreOwner writer)
{
    threadId_.store(std::this_thread::get_id());
    SqlCursor own;
    SqlCursor others;
    bool nextDay = false;
    while (file_.IsOpen()) {
        if (paused.load() != 0) {
            WaitWhilePaused();
        }
        if (stop.load() != 0 || !PlayDay(own, others, writer, nextDay)) {
            break;
        }
        if (paused.load() != 0) {
            WaitWhilePaused();
        }
        if (stop.load() != 0) {
            break;
        }
        // A seek after the day's last row plays the same day again from its time.
        if (seek.load() != 0) {
            continue;
        }
        // The next listed day, from its midnight.
        std::string next;
        {
            std::lock_guard lock(nameMutex_);
            auto current = names_.find(fileName_);
            if (current != names_.end() && ++current != names_.end()) {
                next = *current;
            }
        }
        if (next.empty() || !Open(next, 0, 0)) {
            break;
        }
        // Every ship reads its static data again from the new file.
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            if (!table.Takes(writer)) {
                break;
            }
            for (const auto& target : table.Targets()) {
                target->dayStart = -1;
            }
        }
        {
            OwnShipState& ownShip = OwnShipState::Instance();
            std::lock_guard lock(ownShip.Mutex());
            if (!ownShip.Takes(writer)) {
                break;
            }
            ownShip.ownShip.dayStart = -1;
        }
        nextDay = true;
    }
    ended.store(1);
    own.Close();
    others.Close();
    threadId_.store(std::thread::id());
    {
        std::lock_guard lock(wakeMutex_);
        threadDone_ = true;
    }
    wakeSignal_.notify_all();
}

void StopPlayback()
{
    HistoryPlayer::Instance().Stop();
}

void WakePlayback()
{
    HistoryPlayer::Instance().Wake();
}

void WaitWhilePaused()
{
    HistoryPlayer::Instance().WaitWhilePaused();
}

}  // namespace Velkor
