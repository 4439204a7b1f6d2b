// History day files that cannot be used, told to the pilot (app/FileReports.h): a line on standard error naming
// the file and why, and a toast naming the file and why in the toasts' words.
//
// Any thread: the recorder reports from its own thread, the playback form from the UI thread.
#pragma once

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
// The day's traffic is not recorded for now: the day file could not be opened or made for the fault, or it is
// damaged and could not be moved aside (damagedNotMoved). The file is left as it is and tried again later.
void ReportDayFileNotRecorded(const std::string& path, DayFileFault fault, bool damagedNotMoved);
// The day file that could not be used is recorded in again.
void ReportDayFileRecordedAgain(const std::string& path);
// A day file chosen for playback cannot be played, or (whilePlaying) read on, for the fault: the line on standard
// error, and the toast text for the caller to show, "<file name> <why>，无法回放" ("，回放中止" while playing).
std::string ReportDayFileNotPlayed(const std::string& path, DayFileFault fault, bool whilePlaying);

}  // namespace Velkor
