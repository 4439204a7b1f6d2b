// The history recorder: a thread that writes what the pilot saw into one day file per local day (traffic/HistoryDb.h)
// in the history folder, and keeps that folder from growing beyond 90 day files of its own: those of the last 91 days
// when it starts and those it opens are tracked, and while more than 90 are, the oldest goes (never the open one).
// Day files older than that at the start are left as they are, for the user to keep or remove.
//
// The ship record's update operations tell it which ships changed through the four notifications of
// traffic/HistoryNotifications.h; the recorder receives them while it runs. A notification only notes the change
// (a position update its fix, taken from the record handed over) and wakes the thread: it never touches a file and
// never waits for the thread. Each wake-up the thread takes the changes noted so far and writes the rows, each day's
// in one transaction:
//   - a target's fix when it is at most 30 s older than the start of the recording period, an own record has been
//     kept (a cycle keeps the own fixes it takes before its target fixes, so the targets noted with the first own
//     fix of a recording keep theirs), and it lies within 92600 m of the last own record kept: one row for each
//     second of her fix time with the second's latest fix, so that a fast feed does not fill the disk (a later fix
//     of a second whose row is kept or written gives that row its block, as the own ship's do). Her row is made of
//     the fix as the notification found it (one per target and second waits for the thread, a later fix of her
//     latest second taking its place, at most kNotedTargetFixes in all, the oldest given up beyond), so a second
//     that her later reports have left behind in the target table by the time the thread runs keeps its row;
//   - the own ship's record, one row for each second of fix time with the second's latest fix, adding the own MMSI
//     and name to the day's companion. The notification hands over the own record and its row is made then (at most
//     kNotedOwnFixes seconds of fixes wait for the thread, the oldest given up beyond), so a second whose fix the
//     record has left behind by the time the thread runs keeps its row; a later fix of a second whose row is kept
//     takes that row's place, and one of a second whose row the file has already gives that row its block;
//   - the static data of the ships whose static data changed and that have a name or both length and beam, as it is
//     when the thread takes the change (so the stores are not read again for it, however long its file waits).
// A row goes into the file of its own local day, so a late fix of yesterday reopens yesterday's file.
//
// The rows of a cycle are kept, each for the file of its local day, and written at the end of the cycle. A day
// file that cannot be used is told of (traffic/DayFileReports.h) and never written into as it is. One that will never
// open as a day file (damaged, also where SQLite calls the damage a want of memory at every open, cut short, not a
// database, not a file, without the day's tables or their columns; HistoryDb.h) is moved aside whole with what belongs
// to it (SetDayFileAside) and the day is recorded in a new file; one of 0 bytes is made anew without a word. Any other
// failure, to open or to write (a lock another program holds, no permission, an I/O error, a full disk, a passing want
// of memory, a file format newer than is written here), leaves the file where it is: the day's rows stay kept, and the
// file is tried again every 10 s for as long as it fails (so is a damaged one that cannot be moved aside), each try
// ending at its first failure, so that it waits for another program's lock once at most; between tries rows of that day
// go straight to the kept ones, touching no file. Once a try succeeds, every row kept for the day is in its file (the
// player reads rows by time, so late rows play in order). The rows kept are bounded (kKeptRows of kKeptRowBytes,
// kKeptStatics ships of static data, and kKeptDays days): beyond that the oldest are given up and counted. The trouble
// is told once when it starts (once per file and reason) and once when it ends, with the rows then written and those
// given up, and the ships whose static data was written with them; rows still kept when the thread ends are told of
// on standard error with their count and time span, then the ships whose static data is lost with them. The
// first time a run opens an existing day file, SQLite checks every page of it; a file whose write SQLite finds damaged
// is checked whole again at its next try. Files set aside are never deleted by the recorder: they do not bear a day
// file's name.
//
// The open day file removed while the program runs (a clean-up, a move to a stick), or replaced by another file, takes
// no more rows (SQLite writes nothing more into a file no longer at its path; nobody's permission changed): the write
// that finds it so is tried again at once in a day file made anew at its path (or, replaced, in the day file that
// stands there now, checked whole first), so every row kept since goes into the file at the path, and that is told
// once (ReportDayFileRenewed); what was recorded in the removed file went with it.
//
// Rows given up for any reason are told on standard error with their count and span: those of a day file in trouble
// when it can be written again or when the thread ends, and own and target fixes that more fixes pushed out while the
// thread was held up (a day file without trouble) as soon as the thread writes that day again.
//
// A recording period starts with the first own-ship notification and ends when a target or static notification
// finds the own ship silent for more than 30 s.
//
// The thread waits on a pending flag that every accepted notification sets, so no notification is lost while the
// thread is busy, and a stop request always ends the wait. Stopping runs one last cycle for the changes still
// noted, in which every day file in trouble is tried once more at once (however recently it was tried), and one that
// another program holds is tried again and again until it is written or kLastTriesBound into the cycle is reached
// (each try waiting for a lock once at most, none begun later than the bound), so that rows kept for a file that
// comes free within the bound are written and only those that still cannot be are given up, told with why their
// file failed at that last try. Once the stop is asked (also announced ahead by the program's shutdown, which stops
// the recorder after the other services, AnnounceStop, or the program asked to end by a termination signal), a day
// file in trouble that gets written, by whichever try, is said to be written at the stop, and nothing of recording
// on; so is one of a day that is over (yesterday's, after midnight). The rows kept and not yet written, and the ships
// whose static data is kept with them, are counted for the process (AddKeptRowsNotWritten,
// AddKeptStaticDataNotWritten, platform/TerminationSignals.h), so that a signal that ends it at once names those it
// loses.
// Stop then joins the thread, waiting at most 5 s: a thread that does not end by then is left to end by itself (it
// owns its state, so a later start does not share anything with it). StopWithoutWaiting (entering playback, on the
// UI thread) waits only for the thread's reading of the ship stores, if one is under way, and leaves the last cycle to
// the thread; the next start's thread waits for it.
//
// Lock order: the notifications are called while the dispatch holds the target-table or the own-ship mutex; they
// take the recorder's change mutex and then its wake mutex, one after the other. The thread holds at most one of
// those and the two store mutexes at a time (it takes the store mutexes only for the static data), and writes files
// holding none.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "traffic/HistoryDb.h"
#include "traffic/HistoryNotifications.h"

namespace Velkor {

struct RecorderRun;

class HistoryRecorder : public HistoryNotificationReceiver {
public:
    // A target or static notification more than this long after the last own-ship notification ends the period.
    static constexpr int64_t kOwnSilenceSeconds = 30;
    // Targets farther from the own ship than this are not recorded (metres on the ground).
    static constexpr double kRecordRange = 92600.0;
    // Day files kept in the history folder: of the day files tracked, the oldest is deleted, one a cycle, while more
    // than this are tracked (never the open one).
    static constexpr size_t kKeptDayFiles = 90;
    // The day files whose date lies at most this far back when the thread starts (91 days) are tracked, with every
    // day file the thread opens. Older ones are neither tracked nor deleted: they are left for the user.
    static constexpr int64_t kDayFileAgeLimit = 7862400;
    // How long Stop waits for the thread.
    static constexpr std::chrono::milliseconds kStopBound{5000};
    // The stop's last cycle tries a day file that another program holds again and again until this long after it
    // started, and begins no try later: with the try under way (one wait of SQLite's busy time-out, 1 s, at most)
    // the thread ends within kStopBound.
    static constexpr std::chrono::seconds kLastTriesBound{3};

    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // The program's recorder; it lives for the whole run, and shutdown stops it.
    static HistoryRecorder& Instance();

    // Installs this recorder as the receiver of the notifications and, when it is not running, starts its thread.
    // True when it was running already, false when it was started now. A thread that cannot be created raises the
    // standard library's system error (resource unavailable, try again).
    bool Start();
    // When running: asks the thread to end, wakes it and joins it, waiting at most bound; then forgets the noted
    // changes and the own-ship times. Threads asked to stop without waiting are waited for and joined as well,
    // within the same bound. True when no thread ran or every one ended in time, false when one was left running.
    // Called from the recorder thread itself it only asks the thread to end.
    bool Stop(std::chrono::milliseconds bound = kStopBound);
    // When running: asks the thread to end and returns without waiting for its last cycle, which writes what was
    // noted and tries the day files in trouble as any stop does, and tells its outcome as it comes. The static data
    // still noted is made from the stores before it returns, so that the caller may empty them, or a replay fill
    // them, at once: a reading of the stores that the thread has under way is waited for first (it reads the two
    // stores under their mutexes, nothing else, so it takes microseconds unless another thread holds one of them),
    // at most bound. A reading that outlasts the bound is not kept by the thread, which says so on standard error
    // (ReportStaticDataNotRead); after the stop the run reads the stores no more. A later Start's thread begins once
    // this one has ended (waiting at most kStopBound); Stop waits for it. For the UI thread, which must not wait for
    // another program's lock on a day file; the caller holds neither store mutex.
    void StopWithoutWaiting(std::chrono::milliseconds bound = kStopBound);
    // The program is ending and will stop the recorder once the services that feed it have stopped: from now on a
    // day file in trouble that gets written is said to be written at the stop, nothing of recording on. The thread
    // records on until Stop. Nothing when not running.
    void AnnounceStop();

    bool IsRunning() const;
    // The thread waits for a notification and none is pending: everything noted so far is written.
    bool IsIdle() const;
    // Recorder threads that have not ended yet, including any left running by a Stop.
    static int LiveThreads();
    // The running recorder's thread has not begun its work yet: it is blocked waiting for a thread asked to stop
    // without waiting to end (at most kStopBound), touching no file meanwhile.
    bool WaitsForEarlierThreads() const;
    // Called on the recorder's thread as it begins to read the ship stores for the static data of the changes it
    // took, under no lock (tests hold the thread there); empty: nothing. Any thread.
    static void SetStaticReadingHook(std::function<void()> hook);

    // The notifications (traffic/HistoryNotifications.h). Ignored while the recorder does not run.
    void OwnShipUpdate(const ShipRecord& own) override;
    void OwnStaticChange() override;
    void TargetUpdate(const ShipRecord& target) override;
    void TargetStatic(uint32_t mmsi) override;

    // Own fixes waiting for the thread, one a second of fix time: ten minutes. Beyond that the oldest is given up.
    static constexpr size_t kNotedOwnFixes = 600;
    // Target fixes waiting for the thread, one per target and second of fix time, of every target together: beyond
    // that the oldest is given up, counted. The thread is held up for seconds by what it waits for itself (another
    // program's lock, 1 s a try; the stop's last tries, some 4 s), longer only by a stalling disk; the benchmarks'
    // busiest harbour (2,000 ships) brings some 150 target fixes a second, so this holds about two minutes of it,
    // 1.1 MB (twice that while the thread takes one batch and the next waits).
    static constexpr size_t kNotedTargetFixes = 20000;

    // A day file that cannot be written for another reason than damage (a lock, a permission, the system failing)
    // is left as it is and tried again at the first cycle at least this long after the last try, however often it
    // has failed, and at the stop.
    static constexpr std::chrono::seconds kDayFileRetry{10};
    // Rows kept meanwhile, of every day together: at most this many, each held in at most kKeptRowBytes bytes
    // (kKeptBytes in all, 4.8 MB); beyond that the oldest are given up, those of the oldest day first, and counted.
    // Ten minutes of the benchmarks' busiest harbour (2,000 ships, tests/support/traffic/HarbourTraffic.h) ask for
    // some 90,000 target rows and 600 own rows (a fix a second): 120,000 rows hold about 13 minutes of it.
    static constexpr size_t kKeptRows = 120000;
    static constexpr size_t kKeptRowBytes = 40;
    static constexpr size_t kKeptBytes = kKeptRows * kKeptRowBytes;
    // Ships whose static data waits for its day file, of every day together (a ship is kept once for a day however
    // often its static data changes, with its latest); beyond that the oldest day's go first, counted with the rows.
    static constexpr size_t kKeptStatics = 4096;
    // Days whose rows are kept: the day being recorded and a few more whose files are in trouble (yesterday's, for a
    // late fix); a further day gives up the oldest day's rows, which is told.
    static constexpr size_t kKeptDays = 4;

    // Makes the file of the local day of time the open one: commits a transaction of the open file (dayStart >= 0)
    // and closes it without waiting for a lock (HistoryDb::CloseWithoutWaiting), opens or creates the day file in
    // the history folder (with wholeCheck checking every page of an existing one, HistoryDb::Create) and begins a
    // transaction. dayStart receives the day's local midnight, or -1 when no file
    // could be opened; fault (when given) why not: None without a history folder or a day for the time, else the
    // day file's fault (HistoryDb::LastFault).
    static bool OpenDayFile(HistoryDb& file, int64_t& dayStart, int64_t time, bool wholeCheck = false,
                            DayFileFault* fault = nullptr);

private:
    HistoryRecorder() = default;
    ~HistoryRecorder() override = default;

    std::shared_ptr<RecorderRun> CurrentRun() const;
    // The thread of run; it begins its work once the runs ending before it have ended (at most kStopBound).
    static void ThreadProc(std::shared_ptr<RecorderRun> run, std::vector<std::shared_ptr<RecorderRun>> ending);

    // A run asked to stop, and its thread, not joined yet.
    struct EndingRun {
        std::shared_ptr<RecorderRun> run;
        std::thread thread;
    };

    mutable std::mutex runMutex_;  // guards run_, thread_ and stopping_
    std::shared_ptr<RecorderRun> run_;
    std::thread thread_;
    std::vector<EndingRun> stopping_;  // asked to stop without waiting
};

// Stops the program's recorder (HistoryRecorder::Stop).
void StopHistoryRecorder();
// Asks the program's recorder to stop and returns at once (HistoryRecorder::StopWithoutWaiting).
void StopHistoryRecorderWithoutWaiting();
// Tells the program's recorder that the program is ending (HistoryRecorder::AnnounceStop).
void AnnounceHistoryRecorderStop();

}  // namespace Velkor
