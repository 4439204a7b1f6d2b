// History playback: the playback clock that stands in for the system clock while a recorded day is replayed, and
// the player that replays a day file (traffic/HistoryDb.h) into the own ship and the target table.
//
// The playback form drives both on the UI thread: it stops the recorder, lists the day names (ReloadNames), starts
// the clock with the system time as its base, empties the stores and takes them for a playback session
// (TakeStores), opens a day (Open) and starts the playback thread (StartThread); it pauses and resumes (paused, then
// WakePlayback) and seeks (SeekTo); on leaving it stops the playback (StopPlayback), stops the clock, empties the
// stores and gives them back to the live inputs (ReturnStores) and restarts the recorder.
//
// The playback thread reads the day's own and target rows in time order through two cursors. Each window applies
// the rows of speed recorded seconds, from the time g of the next row to g + speed - 1 (both ends included), the
// clock following every row, and then lasts until the wall-clock second changes; so each real second replays the
// next speed seconds of recorded time ("1x" is the recording's own pace), every row is applied once, and stretches
// without rows cost no real time. After the last row of a day it goes on with the next listed day from its
// midnight, reading every ship's static data again from the new file. A day file that cannot be read on (a damaged
// page met, the next day's file not opening) ends the playback with the fault noted (LastFault).
//
// At that change the clock jumps from the day before's last row to the next day's first (its midnight when it has
// none); at a seek it jumps to the time sought, either way. Before any row of the new time is applied, the ships
// whose last fix the jump leaves older than the drop time, or after the new time (a seek back), go from the target
// table, the picked one too (TargetTable::SweepStale), and from the meeting analysis (MeetingState::ForgetTargets), in
// one hold of the table's mutex: the panels learn of it from the table (ShipListChanges, TakeSwept) and close their
// cards, and a meeting cycle that copied its targets before publishes nothing. The ships of the new time come from
// its rows. A ship the recording goes on with across midnight (the recorder writes her into both days) stays, with
// her track and her pick, and so does one heard of within the drop time before the time sought. A seek while
// paused restarts at once (the ships of the other time swept) and applies nothing until resumed.
//
// The playback thread takes the own-ship mutex and the target-table mutex one at a time, only while applying a row.
// It writes under the session the stores were last taken for when it was started (traffic/StoreOwner.h): a thread
// that a stop left running cannot write into the stores once they are the live inputs' again or another session's,
// and it finishes at the first row they refuse.
// The clock, the flags, the speed and the progress are atomics any thread may read; the day file is used by the UI
// thread only while no playback thread lives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/SqlCursor.h"
#include "traffic/HistoryDb.h"
#include "traffic/ProgramTime.h"
#include "traffic/StoreOwner.h"

namespace Velkor {

// While its mode is set, the program's current time in seconds is base + offset (traffic/ProgramTime.h).
class PlaybackClock : public PlaybackTimeSource {
public:
    PlaybackClock(const PlaybackClock&) = delete;
    PlaybackClock& operator=(const PlaybackClock&) = delete;

    static PlaybackClock& Instance();

    // Installs the clock as the program's playback time source, sets base (offset 0), then the mode: from here on
    // the program's time stands at base until playback moves the clock.
    void Start(int64_t baseSeconds);
    // Clears the mode: the program's time is the system clock again.
    void Stop();

    bool Active() const override { return mode.load() != 0; }
    // base + offset.
    int64_t NowSeconds() const override { return base.load() + offset.load(); }

    std::atomic<uint8_t> mode{0};
    std::atomic<int64_t> base{0};
    std::atomic<int32_t> offset{0};

private:
    PlaybackClock() = default;
};

// Why a day file chosen for playback could not be played (HistoryPlayer::LastFault).
struct PlaybackFault {
    DayFileFault fault = DayFileFault::None;
    std::string path;           // the day file
    bool whilePlaying = false;  // the playback thread met it after playing rows of the day
};

class HistoryPlayer {
public:
    // The playback thread's longest single wait for the next wall-clock second.
    static constexpr std::chrono::milliseconds kWaitStep{50};
    // How long StopPlayback waits for the thread.
    static constexpr std::chrono::milliseconds kStopBound{5000};

    HistoryPlayer(const HistoryPlayer&) = delete;
    HistoryPlayer& operator=(const HistoryPlayer&) = delete;

    // The program's player; it lives for the whole run.
    static HistoryPlayer& Instance();

    // Empties the set of recorded day names and fills it again from the history folder (ListHistoryFiles).
    void ReloadNames();
    // A copy of the names, ascending.
    std::set<std::string> Names() const;

    // Opens a listed day for playback and sets the clock to hour:minute of that day. The name's date is its last 8
    // characters (a name with a prefix carries an "_"). Closes what was open and empties the file name first. False
    // for a malformed name or an impossible date, a name that is not listed, a day file that cannot be opened
    // (missing, empty, damaged, cut short, without the three layers, locked, unreadable: LastFault says why), and
    // when called while a playback thread lives (from any other thread than that one).
    bool Open(const std::string& name, int hour, int minute);
    // Forgets the layers, closes the day file and clears its companion; nothing while a playback thread lives.
    void Close();
    // Starts the playback thread with stop and ended cleared and running set. False when a thread lives or no day
    // file is open. A thread that cannot be created raises the standard library's system error.
    bool StartThread();
    // When running: asks the thread to end, wakes it and joins it, waiting at most bound; then running and wake
    // are cleared and the day file is closed. A thread that does not end in time is left to end by itself and
    // keeps the day file until then; once the stores are given back or taken for another session (ReturnStores,
    // TakeStores) none of its rows reaches them. True when no thread ran or it ended in time.
    bool Stop(std::chrono::milliseconds bound = kStopBound);
    // Whether a playback thread lives, one that a stop left running included.
    bool ThreadLives() const;
    // Under the wake mutex: wake, and signal.
    void Wake();
    // While paused and asked neither to stop nor to seek: waits (without time limit) until woken; each wake-up is
    // used up.
    void WaitWhilePaused();

    // A seek to t: the clock is set to t, then the thread is asked to restart its replay there (seek) and woken, a
    // paused one too. The thread restarts at t whatever the clock shows by then (a row it was applying may have moved
    // it), letting the ships of another time go first. Before a thread starts, nothing lasting: StartThread drops the
    // request. Any thread.
    void SeekTo(int64_t t);

    // Sets the clock to t (offset = t - base, saturated to 32 bits) and the progress to the percentage of the span
    // from the start time to the end time that t has reached, 0 to 100; with no span (the end time not after the
    // start, as in a day without own rows) 100 once t has passed the start time, else 0.
    void SetClock(int64_t t);

    // Cursors over the open day file: own and target rows from a time on, in time order, and the static rows of
    // an MMSI. False without the layer.
    bool QueryOwn(int64_t from, SqlCursor& cursor) const;
    bool QueryTargets(int64_t from, SqlCursor& cursor) const;
    bool QueryStatic(uint32_t mmsi, SqlCursor& cursor) const;
    // Empties the target table and the own ship, each under its own mutex, and hands both to a new playback
    // session: from here on they take only the rows this player applies under it, those of the threads started
    // hereafter and of ApplyOwnRow and ApplyTargetRow. A thread started before (one a stop left running) writes
    // under its older session and is refused; and nothing live reaches them. UI thread.
    void TakeStores();
    // Empties both stores, each under its own mutex, and gives them back to the live inputs: no row of any session
    // reaches them from here on. UI thread.
    void ReturnStores();

    // Makes the own ship the recorded one (under the own-ship mutex): a 15-byte block of source mode 1 or 2, a
    // 24-byte block of mode 3 (reading the ship's static data once per day), or anything else, which resets the
    // own record to no source. False, changing nothing, when the own ship is not this player's session's (the
    // last TakeStores); true otherwise.
    bool ApplyOwnRow(int64_t t, const SqlCursor& cursor);
    // Moves one target to its recorded fix (under the target-table mutex), reading its static data once per day;
    // a block that is not 19 bytes is skipped. False, changing nothing, when the table is not this player's
    // session's; true otherwise.
    bool ApplyTargetRow(int64_t t, const SqlCursor& cursor);
    // Called on the playback thread before each row it applies, under no lock and ahead of everything the row's
    // writing does (the session it writes as named, the store's mutex taken); tests hold the thread there and hand
    // the stores on meanwhile. Empty: nothing. Any thread.
    static void SetRowHook(std::function<void()> hook);
    // Called while TakeStores or ReturnStores hands the two ship stores over, on the calling thread under no lock,
    // once the first store has been handed and before the second is; tests write there as the side that held the
    // stores. Empty: nothing. Any thread.
    static void SetHandoverHook(std::function<void()> hook);

    // The name of the day file being played; empty when none.
    std::string FileName() const;
    // Why the last Open failed on its day file (none when it opened, or failed for its name or date), or why the
    // playback thread ended before the last row of its day: the day file could not be read on (a damaged page, a
    // lock, an I/O error), also the next day's when it does not open. Cleared by every Open. Any thread.
    PlaybackFault LastFault() const;
    int64_t StartTime() const { return startTime_.load(); }
    int64_t EndTime() const { return endTime_.load(); }
    // Windows the playback thread has finished since it started; after each it waits for the next wall-clock
    // second, so a reader that sees the count move knows the window's rows are all applied.
    uint64_t WindowsPlayed() const { return windowsPlayed_.load(); }
    // Own and target rows the playback thread has applied since it started.
    uint64_t RowsPlayed() const { return rowsPlayed_.load(); }

    std::atomic<int32_t> progress{0};
    std::atomic<uint8_t> running{0};
    std::atomic<uint8_t> paused{0};
    std::atomic<uint8_t> ended{0};
    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> seek{0};
    // Recorded seconds one window plays, that is recorded seconds per wall-clock second; set by the playback form,
    // 1 at start (0 plays as 1).
    std::atomic<uint8_t> speed{1};

private:
    HistoryPlayer() = default;

    // The playback thread, writing under the session given.
    void ThreadProc(StoreOwner writer);
    // Plays the open day from the clock on; false when the thread is to finish. A next listed day first lets the
    // ships of the day before go that the clock's jump to its first row leaves stale, and every seek those of
    // another time than the one sought (SweepOtherTimes).
    bool PlayDay(SqlCursor& own, SqlCursor& others, StoreOwner writer, bool nextDay);
    // The ships whose last fix lies more than the drop time before now, or after now, leave the table and the
    // meeting analysis; false when the table is not the session's.
    bool SweepOtherTimes(int64_t now, StoreOwner writer);
    // ApplyOwnRow and ApplyTargetRow under the session given.
    bool ApplyOwnRowAs(int64_t t, const SqlCursor& cursor, StoreOwner writer);
    bool ApplyTargetRowAs(int64_t t, const SqlCursor& cursor, StoreOwner writer);
    // The session of the last TakeStores; Playback(0), which no store is ever handed, before the first.
    StoreOwner Session() const;
    // Waits while the system clock still shows second; false when asked to stop.
    bool WaitForNextSecond(int64_t second);
    bool CalledFromOtherThread() const;
    void SetFileName(const std::string& name);
    void SetFault(PlaybackFault fault);
    // The cursor ended its rows on a failed step: the fault is noted and true returned.
    bool ReadFailed(const SqlCursor& cursor);
    void CloseFile();

    HistoryDb file_;
    mutable std::mutex nameMutex_;  // guards fileName_, names_ and fault_
    std::string fileName_;
    PlaybackFault fault_;
    std::set<std::string> names_;
    std::atomic<int64_t> startTime_{0};
    std::atomic<int64_t> endTime_{0};
    std::atomic<uint64_t> windowsPlayed_{0};
    std::atomic<uint64_t> rowsPlayed_{0};
    std::atomic<uint64_t> session_{0};  // the number of the last TakeStores' session
    // The time the last seek asked for, until the thread restarts there; kNoSeekTime for none.
    static constexpr int64_t kNoSeekTime = std::numeric_limits<int64_t>::min();
    std::atomic<int64_t> seekTime_{kNoSeekTime};

    mutable std::mutex wakeMutex_;  // guards wake_ and threadDone_
    std::condition_variable wakeSignal_;
    bool wake_ = false;
    bool threadDone_ = true;  // no playback thread lives
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
};

// The program's player: HistoryPlayer::Stop, Wake and WaitWhilePaused.
void StopPlayback();
void WakePlayback();
void WaitWhilePaused();

}  // namespace Velkor
