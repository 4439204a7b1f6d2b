// History day files that cannot be used, told to the pilot (app/FileReports.h): a line on standard error naming
// the file and why, and a toast naming the file and why in the toasts' words.
//
// Any thread: the recorder reports from its own thread, the playback form from the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "traffic/HistoryDb.h"

namespace Velkor {

// The fault in the toasts' words, such as "已损坏".
std::string_view DayFileFaultWords(DayFileFault fault);

// A day file that will never open as one (IsDayFileDamage) was moved aside to movedTo, nothing deleted, and the
// day is recorded in a new file. companionsMoved false: something belonging to it (its companion, a journal) stayed.
void ReportDayFileSetAside(const std::string& path, DayFileFault fault, const std::string& movedTo,
                           bool companionsMoved);
// What stood at a day file's path once the file open for recording was found removed or replaced (DayFileFault::
// Moved): the recorder makes the day file anew, or opens the one that stands there now, at once.
enum class DayFileGone : uint8_t {
    No = 0,             // the file was not found removed or replaced
    NothingInItsPlace,  // nothing stood at its path: it was removed (or moved elsewhere)
    OtherInItsPlace,    // another file (or a folder) stood at its path: it was replaced
};

// The day file cannot be written for now: it could not be opened, made or written for the fault, or it is damaged
// and could not be moved aside (damagedNotMoved). The file is left as it is and tried again every 10 s; the day's
// rows are kept meanwhile (at most HistoryRecorder::kKeptRows of every day together). A locked file is told with the
// processes that hold it, as the system's list of file locks names them; one that may not be opened, made or written
// with the file or folder on its way that is another account's and this user may not write (its owner, its mode and
// the command that gives it back), where that was not told before (app/FileReports.h). gone: the open file was found
// removed or replaced just before, and the fault is that of the new one that could not be made, or of the one in its
// place ("... was removed while the program ran, and a new one cannot be made, ...").
void ReportDayFileNotRecorded(const std::string& path, DayFileFault fault, bool damagedNotMoved,
                              DayFileGone gone = DayFileGone::No);
// Today's day file is another account's and this user may not write it: said once a run, with its owner, its mode and
// the command that gives it back (app/FileReports.h); nothing where it is not there or may be written.
void ReportUnwritableDayFile(const std::string& path);
// A number of rows and the span of their times (calendar seconds): first and last are 0 while no row with a time was
// counted (the static data of a ship has none).
struct RowSpan {
    uint64_t rows = 0;
    int64_t first = 0;
    int64_t last = 0;

    // Counts one row of the time.
    void Add(int64_t time);
    // Counts rows that have no time.
    void AddUntimed(uint64_t count) { rows += count; }
    // Counts the other's rows and widens the span to hold its span.
    void Add(const RowSpan& other);
};

// What a day file written again after its trouble is for the recorder.
enum class DayFileWrittenAgain {
    // The file of the day being recorded, the recorder running on: the day's traffic is recorded from now on.
    RecordingOn,
    // The file of a day that is over (after midnight, yesterday's file came free): its kept rows were its last.
    DayOver,
    // Written once the recorder's stop was asked (the program ending, playback entered): nothing more is recorded.
    AtTheStop,
};

// The day file that could not be written is written again: the rows kept meanwhile went into it, with the static
// data of staticShips ships ("..., with the static data of 3 ships"); givenUp older ones had been given up (their
// count and span told in local time). Recording on, the day's traffic is recorded from now on ("已恢复记录"); for a
// day that is over, or at the recorder's stop, the kept rows were its last ("暂存航迹已写入"), and nothing is said of
// recording on.
void ReportDayFileRecordedAgain(const std::string& path, const RowSpan& written, uint64_t staticShips,
                                const RowSpan& givenUp, DayFileWrittenAgain when = DayFileWrittenAgain::RecordingOn);
// The day file open for recording was removed (gone NothingInItsPlace) or replaced (OtherInItsPlace) while the
// program ran: SQLite wrote no more into it, though nobody's permission changed. At once a new day file was made at
// its path (madeAnew: nothing stood there, or what did was empty, or damaged and moved aside, which was told), or the
// day file that stands there now was opened; the rows kept since (those that had not gone into the file when it went:
// written, with the static data of staticShips ships) were written into it, and the day goes on in it, or (when) its
// kept rows were its last.
void ReportDayFileRenewed(const std::string& path, DayFileGone gone, bool madeAnew, const RowSpan& written,
                          uint64_t staticShips, DayFileWrittenAgain when = DayFileWrittenAgain::RecordingOn);
// Rows kept for a day file that were never written (the recorder stopped, or the rows of later days took their
// place) are lost, a line on standard error: their count, the span of their times, and givenUp older ones given up
// before, then the ships whose static data kept for it is lost with them (", and so is the static data of 3 ships
// kept for it"); fault is why the file could not be written at its last try (a lock: with the processes that hold
// it).
void ReportKeptRowsLost(const std::string& path, DayFileFault fault, const RowSpan& kept, uint64_t staticShips,
                        const RowSpan& givenUp);
// The recorder's stop without waiting went on before the recorder's thread had read the static data of the ships
// whose change it had taken from the ship stores (another thread held a store's mutex for longer than the stop's
// bound): the caller may have emptied the stores, or a replay filled them, since, so what the thread read is not
// written. A line on standard error with the count of ships (the own ship among them, when hers was noted).
void ReportStaticDataNotRead(size_t ships, int64_t boundMilliseconds);
// Rows for a day file that had no trouble were given up because the recorder fell behind the traffic (its thread
// held up while more fixes came than wait for it), a line on standard error with their count and span.
void ReportRowsGivenUp(const std::string& path, const RowSpan& givenUp);
// A day file chosen for playback cannot be played, or (whilePlaying) read on, for the fault: the line on standard
// error, and the toast text for the caller to show, "<file name> <why>，无法回放" ("，回放中止" while playing).
std::string ReportDayFileNotPlayed(const std::string& path, DayFileFault fault, bool whilePlaying);

}  // namespace Velkor
