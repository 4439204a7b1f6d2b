#include "traffic/HistoryRecorder.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/Text.h"
#include "traffic/DayFileReports.h"
#include "traffic/HistoryDb.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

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

    std::mutex changeMutex;  // guards the change fields
    bool ownChanged = false;
    bool ownStaticChanged = false;
    std::unordered_set<uint32_t> changedTargets;
    std::vector<uint32_t> targetOrder;  // changedTargets in order of first arrival
    std::unordered_set<uint32_t> staticTargets;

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
};

namespace {

std::atomic<int> g_liveThreads{0};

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

// The thread's own state: the open day file and its day, the tracked day files, the last own record written.
class RecorderWorker {
public:
    explicit RecorderWorker(RecorderRun& run) : run_(run) {}

    void Run()
    {
        TrackDayFiles();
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
            // The wake-up of a stop request still writes every change noted before it.
            Cycle();
            if (stopping) {
                break;
            }
        }
        file_.Close();
    }

private:
    // Tracks the day files of the last 91 days and deletes the older ones of the recorder's own name form (eight
    // digits); other names are left alone.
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
            } else {
                DeleteDayFile(name);
            }
        }
    }

    // A day file that could not be used and waits to be tried again.
    struct DayFileTrouble {
        DayFileFault fault = DayFileFault::None;
        bool damagedNotMoved = false;
        uint64_t nextTry = 0;  // monotonic nanoseconds
    };
    // Troubles of more days than this are not kept: the oldest day's is forgotten (it is tried again at once).
    static constexpr size_t kKeptTroubles = 4;

    static uint64_t Nanoseconds(std::chrono::seconds span)
    {
        return static_cast<uint64_t>(std::chrono::nanoseconds(span).count());
    }

    // Tells of a day file that could not be used, once per fault, and sets when it is tried again: always 10 s on,
    // so that a file coming free is written again within 10 s, however long it was held.
    void NoteTrouble(const std::string& name, DayFileFault fault, bool damagedNotMoved, uint64_t now)
    {
        auto [entry, added] = troubles_.try_emplace(name);
        DayFileTrouble& trouble = entry->second;
        if (added || trouble.fault != fault || trouble.damagedNotMoved != damagedNotMoved) {
            ReportDayFileNotRecorded(HistoryFilePath(name), fault, damagedNotMoved);
        }
        trouble.fault = fault;
        trouble.damagedNotMoved = damagedNotMoved;
        trouble.nextTry = now + Nanoseconds(HistoryRecorder::kDayFileRetry);
        while (troubles_.size() > kKeptTroubles) {
            troubles_.erase(troubles_.begin());
        }
    }

    // Opens the file of t's day. One that will never open as a day file is moved aside and a new one made.
    bool OpenDay(int64_t t, const std::string& name, uint64_t now)
    {
        DayFileFault fault = DayFileFault::None;
        bool opened = HistoryRecorder::OpenDayFile(file_, dayStart_, t, checked_.count(name) == 0, &fault);
        bool damagedNotMoved = false;
        bool setAside = false;
        if (!opened && IsDayFileDamage(fault)) {
            const std::string path = HistoryFilePath(name);
            bool companionsMoved = true;
            const std::string movedTo = SetDayFileAside(path, Now(), &companionsMoved);
            if (movedTo.empty()) {
                damagedNotMoved = true;
            } else {
                setAside = true;
                ReportDayFileSetAside(path, fault, movedTo, companionsMoved);
                opened = HistoryRecorder::OpenDayFile(file_, dayStart_, t, false, &fault);
            }
        }
        if (!opened) {
            if (fault != DayFileFault::None) {
                NoteTrouble(name, fault, damagedNotMoved, now);
            }
            return false;
        }
        const auto trouble = troubles_.find(name);
        if (trouble != troubles_.end()) {
            if (!setAside) {
                ReportDayFileRecordedAgain(HistoryFilePath(name));
            }
            troubles_.erase(trouble);
        }
        checked_.insert(name);
        return true;
    }

    // Makes the file of t's day the open one unless it is already. A day file waiting to be tried again is not
    // tried before its time: the row is dropped and the open file stays open.
    bool EnsureDay(int64_t t)
    {
        if (dayStart_ >= 0 && t >= dayStart_ && t < dayEnd_) {
            return true;
        }
        const int64_t midnight = LocalMidnight(t);
        const std::string name = midnight >= 0 ? DayFileName(midnight) : std::string();
        const uint64_t now = CurrentClock().MonotonicNanoseconds();
        const auto trouble = troubles_.find(name);
        if (trouble != troubles_.end() && now < trouble->second.nextTry) {
            return false;
        }
        if (!OpenDay(t, name, now)) {
            openName_.clear();
            inTransaction_ = false;
            return false;
        }
        openName_ = DayFileName(dayStart_);
        dayEnd_ = LocalMidnight(dayStart_ + kIntoNextDay);
        if (dayEnd_ <= dayStart_) {
            dayEnd_ = dayStart_ + 86400;
        }
        tracked_.insert(openName_);
        inTransaction_ = true;
        return true;
    }

    void Cycle()
    {
        bool ownChanged = false;
        bool ownStaticChanged = false;
        std::vector<uint32_t> targets;
        std::vector<uint32_t> statics;
        {
            std::lock_guard lock(run_.changeMutex);
            ownChanged = std::exchange(run_.ownChanged, false);
            ownStaticChanged = std::exchange(run_.ownStaticChanged, false);
            targets.swap(run_.targetOrder);
            run_.changedTargets.clear();
            statics.assign(run_.staticTargets.begin(), run_.staticTargets.end());
            run_.staticTargets.clear();
        }

        if (dayStart_ >= 0) {
            inTransaction_ = file_.Source().Begin();
        }
        WriteTargets(targets);
        if (ownChanged) {
            WriteOwn();
        }
        if (dayStart_ >= 0) {
            WriteStatics(statics, ownStaticChanged);
            if (inTransaction_ && !file_.Source().Commit()) {
                file_.Source().Rollback();
            }
            inTransaction_ = false;
            // The day file only grows and its rows are not read back: the pages a cycle wrote are not kept for the
            // next, or the connection's cache would grow with the day (up to its 6000 pages).
            file_.Source().ReleaseMemory();
        }
        Prune();
    }

    void WriteTargets(const std::vector<uint32_t>& targets)
    {
        TargetTable& table = TargetTable::Instance();
        const MercatorProjection projection = CurrentTrafficProjection();
        for (uint32_t mmsi : targets) {
            int64_t t = 0;
            blob_.clear();
            {
                std::lock_guard lock(table.Mutex());
                const ShipRecord* target = table.Find(mmsi);
                if (target == nullptr) {
                    continue;
                }
                t = target->time;
                // Only fixes from at most 30 s before the start of the recording period on.
                const int64_t start = run_.recordingStart.load();
                if (start <= HistoryRecorder::kOwnSilenceSeconds || t <= start - HistoryRecorder::kOwnSilenceSeconds) {
                    continue;
                }
                if (!IsValidPosition(ownLatitude_, ownLongitude_)) {
                    continue;
                }
                const double distance = std::hypot(target->x - ownX_, target->y - ownY_) *
                                        projection.ParallelRadius(ownLatitude_ / 1e6) / projection.a;
                if (!(distance <= HistoryRecorder::kRecordRange)) {
                    continue;
                }
                target->WriteTargetBlock(blob_);
            }
            if (!EnsureDay(t)) {
                return;
            }
            file_.AppendTarget(mmsi, t, blob_);
        }
    }

    void WriteOwn()
    {
        OwnShipState& own = OwnShipState::Instance();
        int64_t t = 0;
        uint32_t ownMmsi = 0;
        std::string ownName;
        blob_.clear();
        {
            std::lock_guard lock(own.Mutex());
            const ShipRecord& record = own.ownShip;
            t = record.time;
            if (t < 1) {
                return;
            }
            record.WriteOwnBlock(own.sourceMode.load(), blob_);
            ownX_ = record.x;
            ownY_ = record.y;
            ownLatitude_ = record.latitude;
            ownLongitude_ = record.longitude;
            ownMmsi = record.mmsi;
            ownName = record.name;
        }
        if (!EnsureDay(t)) {
            return;
        }
        file_.AppendOwn(t, blob_);
        AddCompanionEntry(file_.Companion(), ownMmsi, ownName);
    }

    static bool HasStaticData(const ShipRecord& record)
    {
        return record.name[0] != '\0' || (record.length > 0 && record.beam > 0);
    }

    void WriteStatics(const std::vector<uint32_t>& statics, bool ownStaticChanged)
    {
        TargetTable& table = TargetTable::Instance();
        for (uint32_t mmsi : statics) {
            blob_.clear();
            {
                std::lock_guard lock(table.Mutex());
                const ShipRecord* target = table.Find(mmsi);
                if (target == nullptr || !HasStaticData(*target)) {
                    continue;
                }
                target->WriteStaticBlock(blob_);
            }
            file_.WriteStatic(mmsi, blob_);
        }
        if (!ownStaticChanged) {
            return;
        }
        OwnShipState& own = OwnShipState::Instance();
        uint32_t ownMmsi = 0;
        blob_.clear();
        {
            std::lock_guard lock(own.Mutex());
            const ShipRecord& record = own.ownShip;
            ownMmsi = record.mmsi;
            if (ownMmsi == 0 || ownMmsi == kNoMmsi || !HasStaticData(record)) {
                return;
            }
            record.WriteStaticBlock(blob_);
        }
        file_.WriteStatic(ownMmsi, blob_);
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
    int64_t dayEnd_ = -1;    // the next local midnight
    std::string openName_;
    bool inTransaction_ = false;
    std::set<std::string> tracked_;  // sorted, so the oldest date comes first
    std::set<std::string> checked_;  // day files whose every page was checked in this run (or made by it)
    std::map<std::string, DayFileTrouble> troubles_;  // day files waiting to be tried again, by name
    std::vector<uint8_t> blob_;
    double ownX_ = 0.0;
    double ownY_ = 0.0;
    int32_t ownLatitude_ = kNoPosition;
    int32_t ownLongitude_ = kNoPosition;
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
    auto run = std::make_shared<RecorderRun>();
    g_liveThreads.fetch_add(1);
    try {
        thread_ = std::thread(&HistoryRecorder::ThreadProc, run);
    } catch (...) {
        g_liveThreads.fetch_sub(1);
        throw;
    }
    run_ = std::move(run);
    return false;
}

bool HistoryRecorder::Stop(std::chrono::milliseconds bound)
{
    std::shared_ptr<RecorderRun> run;
    std::thread thread;
    {
        std::lock_guard lock(runMutex_);
        run = std::move(run_);
        thread = std::move(thread_);
    }
    if (!run) {
        return true;
    }
    {
        std::lock_guard lock(run->wakeMutex);
        run->stop.store(true);
    }
    run->wakeSignal.notify_all();
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
        return false;
    }
    bool ended = false;
    {
        std::unique_lock lock(run->wakeMutex);
        ended = run->wakeSignal.wait_for(lock, bound, [&run] { return run->finished; });
    }
    if (ended) {
        thread.join();
    } else {
        thread.detach();
    }
    return ended;
}

bool HistoryRecorder::IsRunning() const
{
    return CurrentRun() != nullptr;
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

void HistoryRecorder::ThreadProc(std::shared_ptr<RecorderRun> run)
{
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

void HistoryRecorder::OwnShipUpdate()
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
    {
        std::lock_guard lock(run->changeMutex);
        run->ownChanged = true;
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
        run->ownStaticChanged = true;
    }
    run->Signal();
}

void HistoryRecorder::TargetUpdate(uint32_t mmsi)
{
    std::shared_ptr<RecorderRun> run = CurrentRun();
    if (!run || OwnShipSilent(*run)) {
        return;
    }
    bool added = false;
    {
        std::lock_guard lock(run->changeMutex);
        added = run->changedTargets.insert(mmsi).second;
        if (added) {
            run->targetOrder.push_back(mmsi);
        }
    }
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
    if (dayStart >= 0) {
        if (!file.Source().Commit()) {
            file.Source().Rollback();
        }
    }
    file.Close();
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

}  // namespace Velkor
