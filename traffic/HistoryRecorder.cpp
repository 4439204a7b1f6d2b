#include "traffic/HistoryRecorder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/SqliteFault.h"
#include "base/Text.h"
#include "platform/TerminationSignals.h"
#include "traffic/DayFileReports.h"
#include "traffic/HistoryDb.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipRecord.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

// The largest block of an "own" or "oth" row (an own block of source mode 3).
constexpr size_t kLargestRowBlock = 24;

}  // namespace

// The own ship as one notification found her: what her row and the recorder's own position are made of.
struct OwnFix {
    int64_t time = 0;
    uint32_t mmsi = 0;
    double x = 0.0;
    double y = 0.0;
    int32_t latitude = kNoPosition;
    int32_t longitude = kNoPosition;
    uint8_t size = 0;  // bytes of the block
    std::array<uint8_t, kLargestRowBlock> block{};
    std::array<char, sizeof(ShipRecord::name)> name{};
};

// A target as one notification found her: what her row is made of.
struct TargetFix {
    int64_t time = 0;
    double x = 0.0;
    double y = 0.0;
    uint32_t mmsi = 0;
    uint8_t size = 0;  // bytes of the block
    std::array<uint8_t, kLargestRowBlock> block{};
};

// A ship's static data as the recorder found it when her change was taken: what her "sta" row is made of.
struct StaticRow {
    uint32_t mmsi = 0;
    std::array<uint8_t, kStaticBlockSize> block{};
};

// Fixes noted for the recorder's thread, in the order in which each ship's second first came, one per ship and
// second of fix time: a later fix of the second a ship last had noted takes the place of the one before. At most
// Bound wait; beyond that the oldest is given up and counted. Its storage goes to the thread at a take and the
// thread's comes back, so that noting a fix allocates nothing once the storage has grown to what a cycle takes.
template <typename Fix, size_t Bound>
class NotedFixes {
public:
    // Notes the fix of a ship; latest is the number of the fix noted last for her (0: none), kept up to date here.
    // True when the fix waits as a new one, false when it took the place of the one before.
    bool Note(const Fix& fix, uint64_t& latest)
    {
        const size_t waiting = fixes_.size() - head_;
        if (latest < next_ && next_ - latest <= waiting) {
            Fix& last = fixes_[fixes_.size() - (next_ - latest)];
            if (last.time == fix.time) {
                last = fix;
                return false;
            }
        }
        if (waiting >= Bound) {
            givenUp_.Add(fixes_[head_].time);
            ++head_;
            if (head_ * 4 >= Bound) {
                fixes_.erase(fixes_.begin(), fixes_.begin() + static_cast<std::ptrdiff_t>(head_));
                head_ = 0;
            }
        }
        fixes_.push_back(fix);
        latest = next_++;
        return true;
    }

    // Hands the fixes noted, oldest first, to taken, whose storage (emptied) is kept for the next notes, and the count
    // and span of those given up since the last take to givenUp.
    void Take(std::vector<Fix>& taken, RowSpan& givenUp)
    {
        fixes_.erase(fixes_.begin(), fixes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
        taken.clear();
        taken.swap(fixes_);
        givenUp = std::exchange(givenUp_, RowSpan{});
    }

private:
    std::vector<Fix> fixes_;  // those from head_ on wait, numbered up to next_ - 1
    size_t head_ = 0;         // those before were given up
    uint64_t next_ = 1;       // the number of the next fix noted
    RowSpan givenUp_;
};

namespace {

// Copies the block that write appends to a byte vector into a fix; false when it does not fit. The bytes pass through
// a buffer of the calling thread's, so that a notification allocates nothing once that buffer has grown.
template <typename Fix, typename Write>
bool CaptureBlock(Fix& fix, Write write)
{
    thread_local std::vector<uint8_t> bytes;
    bytes.clear();
    write(bytes);
    if (bytes.size() > kLargestRowBlock) {
        return false;
    }
    fix.size = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), fix.block.begin());
    return true;
}

// Forgets the entries, by MMSI, of ships whose fix is more than kShipAge older than the newest: a fix of their
// second is not to be expected any more (one that still comes is noted, or makes a row, of its own).
constexpr int64_t kShipAge = 60;

template <typename Entry>
void ForgetOldShips(std::unordered_map<uint32_t, Entry>& ships, int64_t newest)
{
    std::erase_if(ships, [newest](const auto& ship) { return ship.second.time < newest - kShipAge; });
}

}  // namespace

// What one run of the recorder thread shares with the notifications and with Stop. Each start makes a new one, so a
// thread that Stop left running shares nothing with the next.
struct RecorderRun {
    // The thread waits on wakeSignal until pending (set by every accepted notification) or stop.
    std::mutex wakeMutex;
    std::condition_variable wakeSignal;
    bool pending = false;
    bool waiting = false;   // the thread is inside its wait
    bool finished = false;  // the thread is about to end
    std::atomic<bool> stop{false};
    // The stop was asked (Stop, StopWithoutWaiting, or the program ending, AnnounceStop): a day file written from
    // now on is said to be written at the stop, and nothing of recording on.
    std::atomic<bool> stopAsked{false};
    // The thread is blocked in its wait for a run that was ending when it started (it begins its work after).
    std::atomic<bool> waitingForEarlier{false};

    std::mutex changeMutex;  // guards the change fields
    // The own ship's fixes noted since the last cycle, one per second of fix time.
    NotedFixes<OwnFix, HistoryRecorder::kNotedOwnFixes> ownFixes;
    uint64_t latestOwnFix = 0;
    // The targets' fixes noted since the last cycle, one per target and second of fix time, and the number and time
    // of each target's latest (those of targets silent for a minute forgotten by the thread).
    NotedFixes<TargetFix, HistoryRecorder::kNotedTargetFixes> targetFixes;
    struct LatestFix {
        uint64_t number = 0;
        int64_t time = 0;
    };
    std::unordered_map<uint32_t, LatestFix> latestTargetFixes;
    bool ownStaticChanged = false;
    std::unordered_set<uint32_t> staticTargets;
    // The thread reads the stores for the static data of the changes it took (from its take to its keeping them),
    // and capturedSignal tells when it has done so.
    bool capturing = false;
    std::condition_variable capturedSignal;
    // The stop without waiting has taken the static data still noted from the stores, which the caller may now empty
    // (or a replay fill): the run reads them no more, and a reading of the thread's that the stop could not wait for
    // is not kept.
    bool storesLeft = false;
    int64_t storesWaitMs = 0;  // how long the stop waited for the thread's reading
    // The static data of the changes still noted when the recorder was asked to stop without waiting, made by the
    // stop from the stores before they were emptied: the last cycle keeps them as they are.
    std::vector<StaticRow> stopStatics;
    std::optional<StaticRow> stopOwnStatic;

    std::atomic<int64_t> lastOwnUpdate{0};   // seconds of the last own-ship notification, 0 none
    std::atomic<int64_t> recordingStart{0};  // seconds of the first own-ship notification of the period, 0 none

    void Signal()
    {
        {
            std::lock_guard lock(wakeMutex);
            pending = true;
        }
        wakeSignal.notify_all();
    }

    // Asks the thread to end: its wait ends, and its next cycle is its last.
    void RequestStop()
    {
        stopAsked.store(true);
        {
            std::lock_guard lock(wakeMutex);
            stop.store(true);
        }
        wakeSignal.notify_all();
    }

    bool IsFinished()
    {
        std::lock_guard lock(wakeMutex);
        return finished;
    }

    // Waits until the thread has ended its work, at most until the deadline; true when it has. blocked (when given)
    // is set while the caller is blocked in the wait.
    bool WaitFinished(std::chrono::steady_clock::time_point deadline, std::atomic<bool>* blocked = nullptr)
    {
        std::unique_lock lock(wakeMutex);
        const bool ended = wakeSignal.wait_until(lock, deadline, [this, blocked] {
            if (blocked != nullptr) {
                blocked->store(!finished);
            }
            return finished;
        });
        if (blocked != nullptr) {
            blocked->store(false);
        }
        return ended;
    }
};

namespace {

std::atomic<int> g_liveThreads{0};

// Called on the recorder's thread as it begins to read the stores for static data (tests hold it there).
std::mutex g_staticReadingHookMutex;
std::function<void()> g_staticReadingHook;

void PassStaticReadingHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_staticReadingHookMutex);
        hook = g_staticReadingHook;
    }
    if (hook) {
        hook();
    }
}

// Seconds from a local midnight that surely fall into the next day, also on days of 23 or 25 hours.
constexpr int64_t kIntoNextDay = 97200;

int64_t Now()
{
    return CurrentClock().CalendarSeconds();
}

// A target or static notification while the own ship has been silent for more than 30 s ends the recording
// period and is dropped.
bool OwnShipSilent(RecorderRun& run)
{
    if (Now() - run.lastOwnUpdate.load() > HistoryRecorder::kOwnSilenceSeconds) {
        run.recordingStart.store(0);
        return true;
    }
    return false;
}

bool HasStaticData(const ShipRecord& record)
{
    return record.name[0] != '\0' || (record.length > 0 && record.beam > 0);
}

// The static row of a ship that has static data to record (a name, or both length and beam); false for one without.
bool MakeStaticRow(const ShipRecord& record, uint32_t mmsi, StaticRow& row)
{
    if (!HasStaticData(record)) {
        return false;
    }
    thread_local std::vector<uint8_t> bytes;
    bytes.clear();
    record.WriteStaticBlock(bytes);
    if (bytes.size() != row.block.size()) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), row.block.begin());
    row.mmsi = mmsi;
    return true;
}

// The static rows of the targets (those gone from the target table or without static data left out) and, with own,
// the own ship's (none while her MMSI is not known, or without static data). Each store's mutex is taken in turn,
// never both: the caller holds neither.
void MakeStaticRows(const std::vector<uint32_t>& mmsis, bool own, std::vector<StaticRow>& rows,
                    std::optional<StaticRow>& ownRow)
{
    rows.clear();
    ownRow.reset();
    if (!mmsis.empty()) {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        for (uint32_t mmsi : mmsis) {
            const ShipRecord* target = table.Find(mmsi);
            StaticRow row;
            if (target != nullptr && MakeStaticRow(*target, mmsi, row)) {
                rows.push_back(row);
            }
        }
    }
    if (own) {
        OwnShipState& state = OwnShipState::Instance();
        std::lock_guard lock(state.Mutex());
        const ShipRecord& record = state.ownShip;
        StaticRow row;
        if (record.mmsi != 0 && record.mmsi != kNoMmsi && MakeStaticRow(record, record.mmsi, row)) {
            ownRow = row;
        }
    }
}

bool IsEightDigits(const std::string& name)
{
    if (name.size() != 8) {
        return false;
    }
    for (char c : name) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

void DeleteDayFile(const std::string& name)
{
    DeletePath(Utf8ToWide(HistoryFilePath(name)));
    DeletePath(Utf8ToWide(HistoryCompanionPath(name)));
}

// A row waiting for its day file: an "own" row (with the own MMSI) or an "oth" row (with the target's).
struct KeptRow {
    int64_t time = 0;
    uint32_t mmsi = 0;
    bool own = false;
    bool replaces = false;  // for a second whose row of the ship the file has already: that row takes its block
    uint8_t size = 0;       // bytes of the block
    std::array<uint8_t, kLargestRowBlock> block{};
};
static_assert(sizeof(KeptRow) <= HistoryRecorder::kKeptRowBytes);

// What waits to be written into the file of one local day: the rows in the order they came, the ships whose
// static data changed, the own ships for the companion; and the day file's trouble while it cannot be written.
struct KeptDay {
    int64_t end = 0;  // the next local midnight
    std::deque<KeptRow> rows;
    uint64_t firstRow = 0;                           // the number of rows.front(): rows are numbered as they come
    std::unordered_map<uint32_t, uint64_t> targets;  // the number of each target's last row
    std::map<uint32_t, std::array<uint8_t, kStaticBlockSize>> statics;  // the static data of ships, by MMSI
    std::optional<StaticRow> ownStatic;
    std::vector<std::pair<uint32_t, std::string>> owners;  // own MMSI and name
    RowSpan givenUp;                                       // rows given up to stay within the bounds
    bool troubled = false;                                 // the file could not be written: told, tried again
    bool setAside = false;                                 // its damaged file was moved aside, which was told
    bool damagedNotMoved = false;
    DayFileFault fault = DayFileFault::None;
    uint64_t nextTry = 0;  // monotonic nanoseconds
};

// Own ships named in one day's companion while its rows wait.
constexpr size_t kKeptOwners = 16;

uint64_t Nanoseconds(std::chrono::seconds span)
{
    return static_cast<uint64_t>(std::chrono::nanoseconds(span).count());
}

// The thread's own state: the open day file and its day, the rows waiting for their day files, the tracked day
// files, the last own record written.
class RecorderWorker {
public:
    explicit RecorderWorker(RecorderRun& run) : run_(run) {}

    void Run()
    {
        // Links at day files' names go aside before any day file is tracked or opened.
        for (const DayFileSetAside& file : SetDayFileLinksAside(Now())) {
            ReportDayFileSetAside(file.path, DayFileFault::Link, file.movedTo, file.companionsMoved);
        }
        TrackDayFiles();
        TellOfUnwritableDayFile();
        for (;;) {
            bool stopping = false;
            {
                std::unique_lock lock(run_.wakeMutex);
                run_.waiting = true;
                run_.wakeSignal.wait(lock, [this] { return run_.pending || run_.stop.load(); });
                run_.waiting = false;
                run_.pending = false;
                stopping = run_.stop.load();
            }
            if (stopping) {
                // The wake-up of a stop request still writes every change noted before it, and tries every day file
                // in trouble once more at once, however recently it failed: within a bound, so that the stop
                // ends in time.
                lastTries_ = true;
                lastTriesEnd_ = CurrentClock().MonotonicNanoseconds() + Nanoseconds(HistoryRecorder::kLastTriesBound);
            }
            Cycle();
            if (stopping) {
                TryHeldDaysUntilTheBound();
                break;
            }
        }
        file_.CloseWithoutWaiting();
        // What could not be written by now is lost: said, day by day, with why its file failed at the last try.
        while (!days_.empty()) {
            GiveUpDay(days_.begin());
        }
        PublishKept();
    }

private:
    // Tracks the day files of the recorder's own name form (eight digits) of the last 91 days, which the pruning
    // keeps to 90. Older day files, and other names, are neither tracked nor deleted: they stay for the user to keep
    // or remove (a passage may be needed months later, and a clock set ahead must not take every day file at once).
    void TrackDayFiles()
    {
        std::set<std::string> names;
        ListHistoryFiles(names);
        const int64_t now = Now();
        for (const std::string& name : names) {
            int year = 0;
            int month = 0;
            int day = 0;
            if (!IsEightDigits(name) || !HistoryNameDate(name, year, month, day)) {
                continue;
            }
            const int64_t midnight = LocalMidnightOfDate(year, month, day);
            if (now - midnight <= HistoryRecorder::kDayFileAgeLimit) {
                tracked_.insert(name);
            }
        }
    }

    // Today's day file where it is another account's and this user may not write it (left root's by a start as root
    // of an earlier version, or made by a colleague's copy without this user's access): said once a run, before a
    // row is kept for it.
    void TellOfUnwritableDayFile()
    {
        const int64_t midnight = LocalMidnight(Now());
        const std::string name = midnight < 0 ? std::string() : DayFileName(midnight);
        if (!name.empty()) {
            ReportUnwritableDayFile(HistoryFilePath(name));
        }
    }

    // Tells of a day file that could not be used, once per fault, and sets when it is tried again: always 10 s on,
    // so that a file coming free is written again within 10 s, however long it was held. At the stop's last tries
    // nothing is tried again: the rows given up are told with the fault instead.
    // gone: the file was found removed or replaced just before, which is told with the fault however it was before.
    void NoteTrouble(KeptDay& day, const std::string& name, DayFileFault fault, bool damagedNotMoved, uint64_t now,
                     DayFileGone gone = DayFileGone::No)
    {
        if (!lastTries_ && (!day.troubled || day.fault != fault || day.damagedNotMoved != damagedNotMoved ||
                            gone != DayFileGone::No)) {
            ReportDayFileNotRecorded(HistoryFilePath(name), fault, damagedNotMoved, gone);
        }
        day.troubled = true;
        day.setAside = false;
        day.fault = fault;
        day.damagedNotMoved = damagedNotMoved;
        day.nextTry = now + Nanoseconds(HistoryRecorder::kDayFileRetry);
    }

    // Opens the file of the day. One that will never open as a day file is moved aside and a new one made. gone: the
    // day's open file was just found removed or replaced (told with a failure).
    bool OpenDay(int64_t midnight, const std::string& name, KeptDay& day, uint64_t now,
                 DayFileGone gone = DayFileGone::No)
    {
        DayFileFault fault = DayFileFault::None;
        bool opened = HistoryRecorder::OpenDayFile(file_, dayStart_, midnight, checked_.count(name) == 0, &fault);
        bool damagedNotMoved = false;
        if (!opened && IsDayFileDamage(fault)) {
            const std::string path = HistoryFilePath(name);
            bool companionsMoved = true;
            const std::string movedTo = SetDayFileAside(path, Now(), &companionsMoved);
            if (movedTo.empty()) {
                damagedNotMoved = true;
            } else {
                ReportDayFileSetAside(path, fault, movedTo, companionsMoved);
                day.setAside = true;
                opened = HistoryRecorder::OpenDayFile(file_, dayStart_, midnight, false, &fault);
            }
        }
        if (!opened) {
            openName_.clear();
            if (fault != DayFileFault::None) {
                NoteTrouble(day, name, fault, damagedNotMoved, now, gone);
            }
            return false;
        }
        openName_ = name;
        tracked_.insert(name);
        checked_.insert(name);
        return true;
    }

    // The local day of t: its midnight and the next; false when t has no local day.
    bool DayOf(int64_t t, int64_t& midnight, int64_t& end)
    {
        if (t < lastDayStart_ || t >= lastDayEnd_) {
            const int64_t start = LocalMidnight(t);
            if (start < 0) {
                return false;
            }
            int64_t next = LocalMidnight(start + kIntoNextDay);
            if (next <= start) {
                next = start + 86400;
            }
            lastDayStart_ = start;
            lastDayEnd_ = next;
        }
        midnight = lastDayStart_;
        end = lastDayEnd_;
        return true;
    }

    // The kept rows of a day, made when there are none. Days beyond kKeptDays give up the oldest day's rows.
    KeptDay& DayEntry(int64_t midnight, int64_t end)
    {
        auto found = days_.find(midnight);
        if (found != days_.end()) {
            return found->second;
        }
        while (days_.size() >= HistoryRecorder::kKeptDays) {
            GiveUpDay(days_.begin());
        }
        KeptDay& day = days_[midnight];
        day.end = end;
        return day;
    }

    // Tells of the rows of a day that were never written, and forgets the day.
    std::map<int64_t, KeptDay>::iterator GiveUpDay(std::map<int64_t, KeptDay>::iterator entry)
    {
        KeptDay& day = entry->second;
        if (!day.rows.empty() || day.givenUp.rows > 0 || StaticShips(day) > 0) {
            ReportKeptRowsLost(HistoryFilePath(DayFileName(entry->first)), day.fault, TimeSpan(day.rows),
                               StaticShips(day), day.givenUp);
        }
        return ForgetDay(entry);
    }

    // The ships whose static data is kept for the day, the own ship among them.
    static uint64_t StaticShips(const KeptDay& day) { return day.statics.size() + (day.ownStatic ? 1 : 0); }

    // Forgets a day and what it kept.
    std::map<int64_t, KeptDay>::iterator ForgetDay(std::map<int64_t, KeptDay>::iterator entry)
    {
        keptRows_ -= entry->second.rows.size();
        keptStatics_ -= entry->second.statics.size();
        return days_.erase(entry);
    }

    // The count of the rows and the span of their times.
    static RowSpan TimeSpan(const std::deque<KeptRow>& rows)
    {
        RowSpan span;
        for (const KeptRow& row : rows) {
            span.Add(row.time);
        }
        return span;
    }

    // Keeps a row for its day file; the oldest rows go, counted, beyond kKeptRows.
    void Keep(int64_t t, uint32_t mmsi, bool own, const std::vector<uint8_t>& block, bool replaces = false)
    {
        int64_t midnight = 0;
        int64_t end = 0;
        if (block.size() > kLargestRowBlock || !DayOf(t, midnight, end)) {
            return;
        }
        KeptRow row;
        row.time = t;
        row.mmsi = mmsi;
        row.own = own;
        row.replaces = replaces;
        row.size = static_cast<uint8_t>(block.size());
        std::copy(block.begin(), block.end(), row.block.begin());
        KeptDay& kept = DayEntry(midnight, end);
        kept.rows.push_back(row);
        if (!own) {
            kept.targets[mmsi] = kept.firstRow + kept.rows.size() - 1;
        }
        ++keptRows_;
        currentDay_ = midnight;
        currentDayEnd_ = end;
        newestDay_ = std::max(newestDay_, midnight);
        for (auto entry = days_.begin(); keptRows_ > HistoryRecorder::kKeptRows && entry != days_.end(); ++entry) {
            KeptDay& day = entry->second;
            while (keptRows_ > HistoryRecorder::kKeptRows && !day.rows.empty()) {
                day.givenUp.Add(day.rows.front().time);
                day.rows.pop_front();
                ++day.firstRow;
                --keptRows_;
            }
        }
    }

    // Keeps a ship's static row for the file of the day the rows last went to: one row a ship and day, the latest.
    void KeepStatic(const StaticRow& row, bool own)
    {
        if (currentDay_ < 0) {
            return;
        }
        KeptDay& day = DayEntry(currentDay_, currentDayEnd_);
        if (own) {
            day.ownStatic = row;
        } else if (day.statics.insert_or_assign(row.mmsi, row.block).second) {
            ++keptStatics_;
        }
        for (auto entry = days_.begin(); keptStatics_ > HistoryRecorder::kKeptStatics && entry != days_.end();
             ++entry) {
            KeptDay& older = entry->second;
            while (keptStatics_ > HistoryRecorder::kKeptStatics && !older.statics.empty()) {
                older.statics.erase(older.statics.begin());
                --keptStatics_;
                older.givenUp.AddUntimed(1);
            }
        }
    }

    void Cycle()
    {
        RowSpan ownFixesGivenUp;
        RowSpan targetFixesGivenUp;
        bool ownStaticChanged = false;
        std::optional<StaticRow> stopOwnStatic;
        bool reading = false;  // static data is to be made from the stores this cycle
        {
            std::lock_guard lock(run_.changeMutex);
            run_.ownFixes.Take(ownFixes_, ownFixesGivenUp);
            run_.targetFixes.Take(targetFixes_, targetFixesGivenUp);
            ownStaticChanged = std::exchange(run_.ownStaticChanged, false);
            staticMmsis_.assign(run_.staticTargets.begin(), run_.staticTargets.end());
            run_.staticTargets.clear();
            stopStatics_.swap(run_.stopStatics);
            run_.stopStatics.clear();
            stopOwnStatic = std::exchange(run_.stopOwnStatic, std::nullopt);
            reading = ownStaticChanged || !staticMmsis_.empty();
            run_.capturing = reading;
        }

        // The own fixes first: a target fix is kept only once the own position is known, and those of the cycle
        // that brings the first own fix are kept with it.
        for (const OwnFix& fix : ownFixes_) {
            KeepOwn(fix);
        }
        KeepTargets();
        CountGivenUp(ownFixesGivenUp);
        CountGivenUp(targetFixesGivenUp);

        // The static data of the ships noted, made from the stores now: once kept, it is written without reading
        // them again.
        std::optional<StaticRow> ownStatic;
        if (reading) {
            PassStaticReadingHook();
        }
        MakeStaticRows(staticMmsis_, ownStaticChanged, staticRows_, ownStatic);
        bool readTooLate = false;
        int64_t stopWaitedMs = 0;
        {
            std::lock_guard lock(run_.changeMutex);
            run_.capturing = false;
            // A stop without waiting that gave up waiting for this reading has let the caller empty the stores (or a
            // replay fill them) meanwhile: what was read may not be the live ships' any more.
            readTooLate = reading && run_.storesLeft;
            stopWaitedMs = run_.storesWaitMs;
        }
        run_.capturedSignal.notify_all();
        if (readTooLate) {
            ReportStaticDataNotRead(staticMmsis_.size() + (ownStaticChanged ? 1 : 0), stopWaitedMs);
            staticRows_.clear();
            ownStatic.reset();
        }
        for (const std::vector<StaticRow>* rows : {&stopStatics_, &staticRows_}) {
            for (const StaticRow& row : *rows) {
                KeepStatic(row, false);
            }
        }
        for (const std::optional<StaticRow>& row : {stopOwnStatic, ownStatic}) {
            if (row) {
                KeepStatic(*row, true);
            }
        }
        PublishKept();
        WriteKept();
        PublishKept();
        Prune();
    }

    // Tells the process how many rows, and ships' static data, are kept and not yet written (counted as the line of
    // rows lost counts them), for a signal that ends it at once.
    void PublishKept()
    {
        const auto count = static_cast<int64_t>(keptRows_);
        if (count != published_) {
            AddKeptRowsNotWritten(count - published_);
            published_ = count;
        }
        int64_t ships = 0;
        for (const auto& [midnight, day] : days_) {
            ships += static_cast<int64_t>(StaticShips(day));
        }
        if (ships != publishedStatics_) {
            AddKeptStaticDataNotWritten(ships - publishedStatics_);
            publishedStatics_ = ships;
        }
    }

    // Fixes that more fixes pushed out while the thread was held up count with the day of the last of them: they are
    // told when the thread writes that day.
    void CountGivenUp(const RowSpan& givenUp)
    {
        int64_t midnight = 0;
        int64_t end = 0;
        if (givenUp.rows > 0 && DayOf(givenUp.last, midnight, end)) {
            DayEntry(midnight, end).givenUp.Add(givenUp);
        }
    }

    // Keeps the rows of the target fixes taken, in the order they came.
    void KeepTargets()
    {
        const MercatorProjection projection = CurrentTrafficProjection();
        // Only fixes from at most 30 s before the start of the recording period on.
        const int64_t start = run_.recordingStart.load();
        for (const TargetFix& fix : targetFixes_) {
            if (start <= HistoryRecorder::kOwnSilenceSeconds ||
                fix.time <= start - HistoryRecorder::kOwnSilenceSeconds) {
                continue;
            }
            if (!IsValidPosition(ownLatitude_, ownLongitude_)) {
                continue;
            }
            const double distance =
                std::hypot(fix.x - ownX_, fix.y - ownY_) * projection.ParallelRadius(ownLatitude_ / 1e6) / projection.a;
            if (!(distance <= HistoryRecorder::kRecordRange)) {
                continue;
            }
            blob_.assign(fix.block.begin(), fix.block.begin() + fix.size);
            KeepTarget(fix.time, fix.mmsi);
        }
        // Once a minute of fix time: the rows written for targets, and the run's latest fixes of targets, that have
        // been silent for a minute are forgotten.
        if (newestTargetTime_ - lastTargetPrune_ >= kShipAge) {
            lastTargetPrune_ = newestTargetTime_;
            ForgetOldShips(writtenTargets_, newestTargetTime_);
            std::lock_guard lock(run_.changeMutex);
            ForgetOldShips(run_.latestTargetFixes, newestTargetTime_);
        }
    }

    // Keeps the target's row of her fix's second (the block in blob_), as KeepOwn does the own ship's: the first fix
    // of a second makes its row, a later one of the same second gives that row its block, kept or (marked so) in the
    // file. So a fast feed gives a target one row a second however often she reports.
    void KeepTarget(int64_t t, uint32_t mmsi)
    {
        int64_t midnight = 0;
        int64_t end = 0;
        if (blob_.size() > kLargestRowBlock || !DayOf(t, midnight, end)) {
            return;
        }
        newestTargetTime_ = std::max(newestTargetTime_, t);
        auto day = days_.find(midnight);
        if (day != days_.end()) {
            KeptDay& kept = day->second;
            auto last = kept.targets.find(mmsi);
            if (last != kept.targets.end() && last->second >= kept.firstRow &&
                last->second - kept.firstRow < kept.rows.size()) {
                KeptRow& row = kept.rows[last->second - kept.firstRow];
                if (!row.own && row.mmsi == mmsi && row.time == t) {
                    row.size = static_cast<uint8_t>(blob_.size());
                    std::copy(blob_.begin(), blob_.end(), row.block.begin());
                    return;
                }
            }
        }
        auto written = writtenTargets_.find(mmsi);
        const bool inFile = written != writtenTargets_.end() && written->second.midnight == midnight &&
                            written->second.time == t;
        Keep(t, mmsi, false, blob_, inFile);
    }

    // Keeps the own ship's row of the fix's second: the first fix of a second makes its row, a later one of the same
    // second gives that row its block, kept or (marked so) in the file.
    void KeepOwn(const OwnFix& fix)
    {
        ownX_ = fix.x;
        ownY_ = fix.y;
        ownLatitude_ = fix.latitude;
        ownLongitude_ = fix.longitude;
        blob_.assign(fix.block.begin(), fix.block.begin() + fix.size);
        if (fix.time != lastOwnTime_ || !ReplaceKeptOwn(fix)) {
            Keep(fix.time, fix.mmsi, true, blob_, fix.time == lastOwnTime_);
        }
        lastOwnTime_ = fix.time;
        const uint32_t ownMmsi = fix.mmsi;
        if (ownMmsi == 0 || ownMmsi == kNoMmsi || currentDay_ < 0 || fix.time < currentDay_ ||
            fix.time >= currentDayEnd_) {
            return;
        }
        // The day's companion names the own ship once its row is written.
        std::string ownName(fix.name.data(), strnlen(fix.name.data(), fix.name.size()));
        std::vector<std::pair<uint32_t, std::string>>& owners = DayEntry(currentDay_, currentDayEnd_).owners;
        auto owner =
            std::find_if(owners.begin(), owners.end(), [ownMmsi](const auto& o) { return o.first == ownMmsi; });
        if (owner != owners.end()) {
            owner->second = std::move(ownName);
        } else if (owners.size() < kKeptOwners) {
            owners.emplace_back(ownMmsi, std::move(ownName));
        }
    }

    // Gives the fix's block to the last own row kept for its day when that row is of the fix's second. False when
    // the last own row kept is of another second, or none is kept.
    bool ReplaceKeptOwn(const OwnFix& fix)
    {
        int64_t midnight = 0;
        int64_t end = 0;
        if (!DayOf(fix.time, midnight, end)) {
            return false;
        }
        auto day = days_.find(midnight);
        if (day == days_.end()) {
            return false;
        }
        std::deque<KeptRow>& rows = day->second.rows;
        auto last = std::find_if(rows.rbegin(), rows.rend(), [](const KeptRow& row) { return row.own; });
        if (last == rows.rend() || last->time != fix.time) {
            return false;
        }
        last->mmsi = fix.mmsi;
        last->size = fix.size;
        last->block = fix.block;
        return true;
    }

    // Nothing is kept for the day.
    static bool Nothing(const KeptDay& day)
    {
        return day.rows.empty() && day.statics.empty() && !day.ownStatic && day.owners.empty();
    }

    // A day with rows kept whose file another program held at its last try.
    static bool IsHeld(const KeptDay& day) { return day.troubled && day.fault == DayFileFault::Busy && !Nothing(day); }

    // The stop's last tries go on for the day files another program holds, as long as their bound lasts, so that a
    // lock that goes within it loses nothing: each held file is tried again, in date order, until it is written or
    // the bound is reached. No try begins after the bound, and each waits for the lock once at most (SQLite's busy
    // time-out, 1 s), so the thread ends within kStopBound; a round of tries that failed at once is followed by the
    // next after a short pause.
    void TryHeldDaysUntilTheBound()
    {
        constexpr auto kPause = std::chrono::milliseconds(50);
        for (;;) {
            const bool held =
                std::any_of(days_.begin(), days_.end(), [](const auto& day) { return IsHeld(day.second); });
            if (!held || CurrentClock().MonotonicNanoseconds() >= lastTriesEnd_) {
                return;
            }
            std::this_thread::sleep_for(kPause);
            WriteKept(true);
            PublishKept();
        }
    }

    // Writes the kept rows of every day whose file is not waiting to be tried again (with heldOnly, of every day
    // whose file another program held), each day in one transaction into its own file, the days in date order.
    void WriteKept(bool heldOnly = false)
    {
        const uint64_t now = CurrentClock().MonotonicNanoseconds();
        for (auto entry = days_.begin(); entry != days_.end();) {
            KeptDay& day = entry->second;
            // The stop's last tries: every day at once, as long as their bound lasts.
            const bool waiting = lastTries_ ? CurrentClock().MonotonicNanoseconds() >= lastTriesEnd_
                                            : day.troubled && now < day.nextTry;
            const bool nothing = Nothing(day);
            if (waiting || (nothing && day.troubled) || (heldOnly && !IsHeld(day))) {
                ++entry;
                continue;
            }
            DayFileFault fault = DayFileFault::None;
            if (nothing || WriteDay(entry->first, day, now, fault)) {
                EndTrouble(entry->first, day);
                entry = ForgetDay(entry);
            } else if (fault == DayFileFault::None) {
                // No file can be had for the day (no history folder, a time without a local date): nothing to wait
                // for, and nothing to tell.
                entry = ForgetDay(entry);
            } else {
                ++entry;
            }
        }
        if (dayStart_ >= 0) {
            // The day file only grows and its rows are not read back: the pages a cycle wrote are not kept for the
            // next, or the connection's cache would grow with the day (up to its 6000 pages).
            file_.Source().ReleaseMemory();
        }
    }

    // Tells that a day file in trouble was written again, with the rows kept meanwhile, and of rows given up for a
    // day whose file had no trouble.
    void EndTrouble(int64_t midnight, const KeptDay& day)
    {
        if (!day.troubled) {
            if (day.givenUp.rows > 0) {
                ReportRowsGivenUp(HistoryFilePath(DayFileName(midnight)), day.givenUp);
            }
            return;
        }
        if (day.setAside && day.givenUp.rows == 0) {
            return;
        }
        ReportDayFileRecordedAgain(HistoryFilePath(DayFileName(midnight)), TimeSpan(day.rows), StaticShips(day),
                                   day.givenUp, WhenWritten(day));
    }

    // What a day file written after its trouble is for the recorder. Once the stop is asked (or the program asked to
    // end by a signal, before its shutdown tells the recorder), whichever try writes the file, nothing more is
    // recorded; and after its day nothing more goes into it but a late fix.
    DayFileWrittenAgain WhenWritten(const KeptDay& day) const
    {
        if (lastTries_ || run_.stopAsked.load() || TerminationSignal() != 0) {
            return DayFileWrittenAgain::AtTheStop;
        }
        return day.end <= newestDay_ ? DayFileWrittenAgain::DayOver : DayFileWrittenAgain::RecordingOn;
    }

    // One try of a day: its file opened unless it is the open one, every kept row appended, the static data
    // written, the transaction committed. The try ends at the first failure (so it waits for another program's
    // lock once at most): rolled back, the file closed and tried again 10 s later, the rows kept. fault tells why.
    //
    // A day file removed or replaced while it was open (a clean-up, a move to a stick) takes no more rows: SQLite
    // refuses to write into a file that is no longer at its path. The rows are not lost with it: the day file is made
    // anew at once (or the one that stands at its path now is opened) and the try is made again there; the rows
    // written before the removal went with the removed file.
    bool WriteDay(int64_t midnight, KeptDay& day, uint64_t now, DayFileFault& fault)
    {
        const std::string name = DayFileName(midnight);
        if (name.empty()) {
            return false;
        }
        DayFileGone gone = DayFileGone::No;
        for (;;) {
            const bool setAsideBefore = day.setAside;
            bool emptyInItsPlace = false;
            if (gone != DayFileGone::No) {
                // What stands at the path now: nothing, or a file of 0 bytes, is made anew by the open.
                emptyInItsPlace = PathHoldsNothing(HistoryFilePath(name));
            }
            if (dayStart_ != midnight || !file_.IsOpen()) {
                if (!OpenDay(midnight, name, day, now, gone)) {
                    fault = day.troubled ? day.fault : DayFileFault::None;
                    return false;
                }
            }
            if (WriteRows(midnight, name, day, fault)) {
                if (gone != DayFileGone::No) {
                    const bool madeAnew = emptyInItsPlace || (day.setAside && !setAsideBefore);
                    ReportDayFileRenewed(HistoryFilePath(name), gone, madeAnew, TimeSpan(day.rows), StaticShips(day),
                                         WhenWritten(day));
                }
                return true;
            }
            if (fault != DayFileFault::Moved || gone != DayFileGone::No) {
                NoteTrouble(day, name, fault, false, now, gone);
                return false;
            }
            // Nothing there (or a link that leads nowhere, which the open moves aside as no file): it was removed.
            gone = GetPathKind(Utf8ToWide(HistoryFilePath(name))) == PathKind::Missing ? DayFileGone::NothingInItsPlace
                                                                                        : DayFileGone::OtherInItsPlace;
            ForgetRowsWritten(midnight);
        }
    }

    // Writes the day's kept rows and static data into the open file in one transaction; the companion names the own
    // ships once they are in. On a failure the transaction is rolled back and the file closed; fault tells why.
    bool WriteRows(int64_t midnight, const std::string& name, const KeptDay& day, DayFileFault& fault)
    {
        DataSource& source = file_.Source();
        bool written = source.InTransaction() || source.Begin();
        WrittenRow lastOwn = writtenOwn_;
        targetsWritten_.clear();
        for (auto row = day.rows.begin(); written && row != day.rows.end(); ++row) {
            blob_.assign(row->block.begin(), row->block.begin() + row->size);
            if (!row->own) {
                written = WriteTarget(midnight, *row);
                continue;
            }
            if (row->replaces && lastOwn.midnight == midnight && lastOwn.time == row->time) {
                written = file_.ReplaceOwn(lastOwn.id, row->time, blob_);
            } else {
                written = file_.AppendOwn(row->time, blob_, &lastOwn.id);
            }
            lastOwn.midnight = midnight;
            lastOwn.time = row->time;
        }
        written = written && WriteStatics(day);
        if (written && source.Commit()) {
            writtenOwn_ = lastOwn;
            for (const auto& [mmsi, row] : targetsWritten_) {
                writtenTargets_[mmsi] = row;
            }
            for (const auto& [mmsi, ownName] : day.owners) {
                AddCompanionEntry(file_.Companion(), mmsi, ownName);
            }
            return true;
        }
        // What SQLite said of the statement that failed (its extended code, which tells a file removed or replaced
        // under the connection), before the rollback answers for itself.
        const SqliteFault said = LastSqliteFault(source.Handle());
        fault = said == SqliteFault::None ? DayFileFault::CannotOpen : DayFileFaultOf(said);
        if (source.InTransaction()) {
            source.Rollback();
        }
        file_.CloseWithoutWaiting();
        dayStart_ = -1;
        openName_.clear();
        if (IsDayFileDamage(fault) || fault == DayFileFault::Moved) {
            // Opened again, every page of it is checked, and it is moved aside when damaged.
            checked_.erase(name);
        }
        return false;
    }

    // Appends a target's row, or gives its block to her row of the second in the file; what was written is noted in
    // targetsWritten_ until the commit.
    bool WriteTarget(int64_t midnight, const KeptRow& row)
    {
        WrittenRow written{midnight, row.time, 0};
        auto inFile = writtenTargets_.find(row.mmsi);
        bool saved = false;
        if (row.replaces && inFile != writtenTargets_.end() && inFile->second.midnight == midnight &&
            inFile->second.time == row.time) {
            written.id = inFile->second.id;
            saved = file_.ReplaceTarget(written.id, row.mmsi, row.time, blob_);
        } else {
            saved = file_.AppendTarget(row.mmsi, row.time, blob_, &written.id);
        }
        targetsWritten_.emplace_back(row.mmsi, written);
        return saved;
    }

    // Forgets the rows of the day committed to its file (so a later fix of their second appends a row of its own): the
    // file that held them is gone.
    void ForgetRowsWritten(int64_t midnight)
    {
        if (writtenOwn_.midnight == midnight) {
            writtenOwn_ = WrittenRow{};
        }
        std::erase_if(writtenTargets_, [midnight](const auto& target) { return target.second.midnight == midnight; });
    }

    // The static data of the day's noted ships, as it was when their changes were taken.
    bool WriteStatics(const KeptDay& day)
    {
        for (const auto& [mmsi, block] : day.statics) {
            blob_.assign(block.begin(), block.end());
            if (!file_.WriteStatic(mmsi, blob_)) {
                return false;
            }
        }
        if (!day.ownStatic) {
            return true;
        }
        blob_.assign(day.ownStatic->block.begin(), day.ownStatic->block.end());
        return file_.WriteStatic(day.ownStatic->mmsi, blob_);
    }

    // At most one day file goes per cycle, never the open one.
    void Prune()
    {
        if (tracked_.size() <= HistoryRecorder::kKeptDayFiles) {
            return;
        }
        const std::string oldest = *tracked_.begin();
        if (dayStart_ >= 0 && oldest == openName_) {
            return;
        }
        DeleteDayFile(oldest);
        tracked_.erase(tracked_.begin());
    }

    RecorderRun& run_;
    HistoryDb file_;
    int64_t dayStart_ = -1;  // local midnight of the open file's day, -1 when none is open
    std::string openName_;
    std::map<int64_t, KeptDay> days_;  // rows waiting for their day files, by local midnight
    size_t keptRows_ = 0;              // rows of every kept day
    size_t keptStatics_ = 0;           // noted ships of every kept day
    int64_t currentDay_ = -1;          // the local day the last row went to, and the next midnight
    int64_t currentDayEnd_ = -1;
    int64_t newestDay_ = -1;        // the newest local day a row was kept for
    int64_t published_ = 0;         // the rows kept as last told to the process (PublishKept)
    int64_t publishedStatics_ = 0;  // the ships whose static data is kept, as last told to the process
    int64_t lastDayStart_ = 0;      // the local day DayOf found last
    int64_t lastDayEnd_ = 0;
    std::set<std::string> tracked_;  // sorted, so the oldest date comes first
    std::set<std::string> checked_;  // day files whose every page was checked in this run (or made by it)
    std::vector<uint8_t> blob_;
    double ownX_ = 0.0;
    double ownY_ = 0.0;
    int32_t ownLatitude_ = kNoPosition;
    int32_t ownLongitude_ = kNoPosition;
    int64_t lastOwnTime_ = 0;  // the second of the last own row kept, 0 none
    // A row committed to a day file: its day, second and row id (midnight -1: none).
    struct WrittenRow {
        int64_t midnight = -1;
        int64_t time = 0;
        int64_t id = 0;
    };
    WrittenRow writtenOwn_;  // the last own row
    // Each target's last row committed, and those of the day being written until its commit.
    std::unordered_map<uint32_t, WrittenRow> writtenTargets_;
    std::vector<std::pair<uint32_t, WrittenRow>> targetsWritten_;
    int64_t newestTargetTime_ = 0;  // the newest target fix kept
    int64_t lastTargetPrune_ = 0;   // the newest target fix when the targets silent for a minute were last forgotten
    // The fixes taken from the run at the last cycle; their storage goes back to the run at the next.
    std::vector<OwnFix> ownFixes_;
    std::vector<TargetFix> targetFixes_;
    // The ships whose static data changed, taken at the last cycle, their rows, and those a stop made.
    std::vector<uint32_t> staticMmsis_;
    std::vector<StaticRow> staticRows_;
    std::vector<StaticRow> stopStatics_;
    // The stop's last tries of the day files, and when their bound ends (monotonic nanoseconds).
    bool lastTries_ = false;
    uint64_t lastTriesEnd_ = 0;
};

}  // namespace

HistoryRecorder& HistoryRecorder::Instance()
{
    // Never destroyed: notifications may arrive from other threads until the very end of the process.
    static HistoryRecorder* recorder = new HistoryRecorder();
    return *recorder;
}

std::shared_ptr<RecorderRun> HistoryRecorder::CurrentRun() const
{
    std::lock_guard lock(runMutex_);
    return run_;
}

bool HistoryRecorder::Start()
{
    SetHistoryNotificationReceiver(this);
    std::lock_guard lock(runMutex_);
    if (run_) {
        return true;
    }
    // Threads asked to stop that have ended are joined; the new thread waits for those still ending before it
    // touches a file, so that two threads never write the same day file.
    std::vector<std::shared_ptr<RecorderRun>> ending;
    for (auto entry = stopping_.begin(); entry != stopping_.end();) {
        if (entry->run->IsFinished()) {
            entry->thread.join();
            entry = stopping_.erase(entry);
        } else {
            ending.push_back(entry->run);
            ++entry;
        }
    }
    auto run = std::make_shared<RecorderRun>();
    g_liveThreads.fetch_add(1);
    try {
        thread_ = std::thread(&HistoryRecorder::ThreadProc, run, std::move(ending));
    } catch (...) {
        g_liveThreads.fetch_sub(1);
        throw;
    }
    run_ = std::move(run);
    return false;
}

bool HistoryRecorder::Stop(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::vector<EndingRun> ending;
    {
        std::lock_guard lock(runMutex_);
        if (run_) {
            ending.push_back({std::move(run_), std::move(thread_)});
        }
        std::move(stopping_.begin(), stopping_.end(), std::back_inserter(ending));
        stopping_.clear();
    }
    bool ended = true;
    for (EndingRun& entry : ending) {
        entry.run->RequestStop();
        if (entry.thread.get_id() == std::this_thread::get_id()) {
            entry.thread.detach();
            ended = false;
            continue;
        }
        if (entry.run->WaitFinished(deadline)) {
            entry.thread.join();
        } else {
            entry.thread.detach();
            ended = false;
        }
    }
    return ended;
}

void HistoryRecorder::AnnounceStop()
{
    if (std::shared_ptr<RecorderRun> run = CurrentRun()) {
        run->stopAsked.store(true);
    }
}

void HistoryRecorder::StopWithoutWaiting(std::chrono::milliseconds bound)
{
    std::shared_ptr<RecorderRun> run;
    bool fromItsThread = false;
    {
        std::lock_guard lock(runMutex_);
        if (!run_) {
            return;
        }
        run = run_;
        fromItsThread = thread_.get_id() == std::this_thread::get_id();
        stopping_.push_back({std::move(run_), std::move(thread_)});
    }
    run->stopAsked.store(true);
    if (!fromItsThread) {
        // The static data still noted is made from the stores now, before the caller empties them (or a replay
        // fills them): once the thread has made that of the changes it took, which takes no file and no lock of
        // another program's, only the store mutexes. Waited for as every stop waits for a thread, within the bound;
        // a reading still under way then is not kept by the thread, which says so. From here on the run reads the
        // stores no more.
        std::vector<uint32_t> mmsis;
        bool own = false;
        {
            std::unique_lock lock(run->changeMutex);
            run->capturedSignal.wait_for(lock, bound, [&run] { return !run->capturing; });
            mmsis.assign(run->staticTargets.begin(), run->staticTargets.end());
            run->staticTargets.clear();
            own = std::exchange(run->ownStaticChanged, false);
            run->storesLeft = true;
            run->storesWaitMs = static_cast<int64_t>(bound.count());
        }
        std::vector<StaticRow> rows;
        std::optional<StaticRow> ownRow;
        MakeStaticRows(mmsis, own, rows, ownRow);
        std::lock_guard lock(run->changeMutex);
        run->stopStatics.insert(run->stopStatics.end(), rows.begin(), rows.end());
        if (ownRow) {
            run->stopOwnStatic = ownRow;
        }
    }
    run->RequestStop();
}

bool HistoryRecorder::IsRunning() const
{
    return CurrentRun() != nullptr;
}

bool HistoryRecorder::WaitsForEarlierThreads() const
{
    std::shared_ptr<RecorderRun> run = CurrentRun();
    return run && run->waitingForEarlier.load();
}

void HistoryRecorder::SetStaticReadingHook(std::function<void()> hook)
{
    std::lock_guard lock(g_staticReadingHookMutex);
    g_staticReadingHook = std::move(hook);
}

bool HistoryRecorder::IsIdle() const
{
    std::shared_ptr<RecorderRun> run = CurrentRun();
    if (!run) {
        return false;
    }
    std::lock_guard lock(run->wakeMutex);
    return run->waiting && !run->pending;
}

int HistoryRecorder::LiveThreads()
{
    return g_liveThreads.load();
}

void HistoryRecorder::ThreadProc(std::shared_ptr<RecorderRun> run, std::vector<std::shared_ptr<RecorderRun>> ending)
{
    // The threads asked to stop before this one started write their last rows first (at most kStopBound).
    const auto deadline = std::chrono::steady_clock::now() + kStopBound;
    for (const std::shared_ptr<RecorderRun>& earlier : ending) {
        earlier->WaitFinished(deadline, &run->waitingForEarlier);
    }
    ending.clear();
    {
        RecorderWorker worker(*run);
        worker.Run();
    }
    {
        std::lock_guard lock(run->wakeMutex);
        run->finished = true;
    }
    run->wakeSignal.notify_all();
    g_liveThreads.fetch_sub(1);
}

void HistoryRecorder::OwnShipUpdate(const ShipRecord& own)
{
    std::shared_ptr<RecorderRun> run = CurrentRun();
    if (!run) {
        return;
    }
    const int64_t now = Now();
    if (run->recordingStart.load() <= 0) {
        run->recordingStart.store(now);
    }
    run->lastOwnUpdate.store(now);
    // The row is made of the record as it is now: by the time the thread runs, a later fix may have replaced it.
    OwnFix fix;
    fix.time = own.time;
    const SourceMode mode = OwnShipState::Instance().sourceMode.load();
    if (fix.time >= 1 &&
        CaptureBlock(fix, [&own, mode](std::vector<uint8_t>& bytes) { own.WriteOwnBlock(mode, bytes); })) {
        fix.mmsi = own.mmsi;
        fix.x = own.x;
        fix.y = own.y;
        fix.latitude = own.latitude;
        fix.longitude = own.longitude;
        std::copy(std::begin(own.name), std::end(own.name), fix.name.begin());
        fix.name.back() = '\0';
        std::lock_guard lock(run->changeMutex);
        run->ownFixes.Note(fix, run->latestOwnFix);
    }
    run->Signal();
}

void HistoryRecorder::OwnStaticChange()
{
    std::shared_ptr<RecorderRun> run = CurrentRun();
    if (!run || OwnShipSilent(*run)) {
        return;
    }
    {
        std::lock_guard lock(run->changeMutex);
        // After a stop without waiting the stores are no longer the run's to read.
        if (run->storesLeft) {
            return;
        }
        run->ownStaticChanged = true;
    }
    run->Signal();
}

void HistoryRecorder::TargetUpdate(const ShipRecord& target)
{
    std::shared_ptr<RecorderRun> run = CurrentRun();
    if (!run || OwnShipSilent(*run)) {
        return;
    }
    // The row is made of the record as it is now: by the time the thread runs, her later reports may have replaced it.
    TargetFix fix;
    fix.time = target.time;
    fix.mmsi = target.mmsi;
    fix.x = target.x;
    fix.y = target.y;
    if (!CaptureBlock(fix, [&target](std::vector<uint8_t>& bytes) { target.WriteTargetBlock(bytes); })) {
        return;
    }
    bool added = false;
    {
        std::lock_guard lock(run->changeMutex);
        RecorderRun::LatestFix& latest = run->latestTargetFixes[fix.mmsi];
        latest.time = fix.time;
        added = run->targetFixes.Note(fix, latest.number);
    }
    // A fix that took the place of one the thread has not taken yet finds the thread woken already.
    if (added) {
        run->Signal();
    }
}

void HistoryRecorder::TargetStatic(uint32_t mmsi)
{
    std::shared_ptr<RecorderRun> run = CurrentRun();
    if (!run || OwnShipSilent(*run)) {
        return;
    }
    {
        std::lock_guard lock(run->changeMutex);
        if (run->storesLeft) {
            return;
        }
        run->staticTargets.insert(mmsi);
    }
    run->Signal();
}

bool HistoryRecorder::OpenDayFile(HistoryDb& file, int64_t& dayStart, int64_t time, bool wholeCheck,
                                  DayFileFault* fault)
{
    if (fault != nullptr) {
        *fault = DayFileFault::None;
    }
    if (dayStart >= 0 && file.Source().InTransaction() && !file.Source().Commit()) {
        file.Source().Rollback();
    }
    file.CloseWithoutWaiting();
    dayStart = -1;
    if (HistoryFolder().empty()) {
        return false;
    }
    const int64_t midnight = LocalMidnight(time);
    if (midnight < 0) {
        return false;
    }
    const std::string name = DayFileName(midnight);
    if (name.empty()) {
        return false;
    }
    if (!file.Create(HistoryFilePath(name), true, wholeCheck)) {
        if (fault != nullptr) {
            *fault = file.LastFault();
        }
        return false;
    }
    dayStart = midnight;
    file.Source().Begin();
    return true;
}

void StopHistoryRecorder()
{
    HistoryRecorder::Instance().Stop();
}

void StopHistoryRecorderWithoutWaiting()
{
    HistoryRecorder::Instance().StopWithoutWaiting();
}

void AnnounceHistoryRecorderStop()
{
    HistoryRecorder::Instance().AnnounceStop();
}

}  // namespace Velkor
