/*
 * Turns what happens to a history day file into text: an English line with the full path and, for
 * several of the events, a Chinese toast. Each report function builds its line piece by piece,
 * with small helpers supplying counts, time spans and matching verbs, and hands the result to the
 * functions of app/FileReports.h. RowSpan carries the counts and times and is filled by the
 * callers before they report. Nothing is remembered here between calls, and the order of the
 * appended pieces is what makes the sentences read properly.
 */
#include "traffic/DayFileReports.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "app/FileReports.h"
#include "traffic/HistoryRecorder.h"

namespace Velkor {

namespace {

// Accepts both kinds of slash; a path without one is returned whole. Used for the toasts, which
// have no room for folders.
std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Why(DayFileFault fault)
{
    return std::string(DayFileFaultText(fault));
}

// The toast's counterpart of Why. Both give a std::string, so that the result can be joined with
// +.
std::string Words(DayFileFault fault)
{
    return std::string(DayFileFaultWords(fault));
}

// The local time of day of calendar seconds, "hh:mm:ss"; "--:--:--" when it cannot be had.
std::string ClockText(int64_t seconds)
{
    const auto when = static_cast<time_t>(seconds);
    struct tm local = {};
    char text[16];
    // localtime_r fills this call's own struct. Reports come from more than one thread, and
    // localtime would have them share a buffer.
    if (localtime_r(&when, &local) == nullptr) {
        return "--:--:--";
    }
    return std::string(text, std::strftime(text, sizeof text, "%H:%M:%S", &local));
}

// "41 rows of 12:00:05 to 12:00:45" ("41 older rows of ..." with the word), "41 rows" without a span.
std::string RowsText(const RowSpan& span, const char* word = "")
{
    // The word goes in directly after the number, so it must bring its own leading space, as "
    // older" does.
    std::string text = std::to_string(span.rows) + word + (span.rows == 1 ? " row" : " rows");
    // Both ends are 0 when no counted row had a time, and a span would then show a meaningless
    // clock time.
    if (span.first != 0 || span.last != 0) {
        text += " of " + ClockText(span.first) + " to " + ClockText(span.last);
    }
    return text;
}

std::string GivenUpText(const RowSpan& givenUp)
{
    return RowsText(givenUp, " older");
}

// "the static data of 3 ships" ("of 1 ship").
std::string StaticDataText(uint64_t ships)
{
    return "the static data of " + std::to_string(ships) + (ships == 1 ? " ship" : " ships");
}

// The leading space lets the verb follow a phrase directly. A count of 1 gives " is"; 0 and 2 give
// " are".
const char* Are(uint64_t count)
{
    return count == 1 ? " is" : " are";
}

const char* Were(uint64_t count)
{
    return count == 1 ? " was" : " were";
}

// "; it is held by process 4321 (sqlite3) of user pilot2 (uid 1001)" for a locked day file, as the system's list of
// file locks names its holders (app/FileReports.h); nothing where only this process holds it.
std::string HeldBy(const std::string& path)
{
    const std::string holders = LockHoldersWords(path);
    return holders.empty() ? std::string() : "; " + holders;
}

// A fault that a file or folder this user may not write can cause.
bool MayBeForWantOfAccess(DayFileFault fault)
{
    // For these faults ReportDayFileNotRecorded looks for a file or folder that this user may not
    // write; for others, such as a full disk, the search would explain nothing.
    switch (fault) {
    case DayFileFault::NoPermission:
    case DayFileFault::CannotOpen:
    case DayFileFault::CannotCreate:
    case DayFileFault::ReadOnly: return true;
    default: return false;
    }
}

}  // namespace

void RowSpan::Add(int64_t time)
{
    // A first of 0 means no time yet, even when untimed rows were counted. After AddUntimed(3),
    // Add(500) gives 4 rows with first and last 500; a plain minimum would keep first at 0.
    first = rows == 0 || first == 0 ? time : std::min(first, time);
    last = std::max(last, time);
    ++rows;
}

void RowSpan::Add(const RowSpan& other)
{
    // A span without times must stay out of the minimum, or its 0 would become first. Adding 3
    // rows of 90 to 120 to 2 rows of 100 to 140 gives 5 rows of 90 to 140.
    if (other.first != 0 || other.last != 0) {
        first = first == 0 ? other.first : std::min(first, other.first);
        last = std::max(last, other.last);
    }
    rows += other.rows;
}

std::string_view DayFileFaultWords(DayFileFault fault)
{
    // With no default case, a compiler can point out an enumerator that has no words yet; the text
    // after the switch serves values that match no case.
    switch (fault) {
    case DayFileFault::None: return "可以使用";
    case DayFileFault::Missing: return "不存在";
    case DayFileFault::Empty: return "是空文件";
    case DayFileFault::NotAFile: return "不是文件";
    case DayFileFault::NotADatabase: return "不是数据库文件";
    case DayFileFault::Damaged: return "已损坏";
    case DayFileFault::WrongLayout: return "不是历史轨迹文件";
    case DayFileFault::Busy: return "被其他程序占用";
    case DayFileFault::NoPermission: return "没有读写权限";
    case DayFileFault::IoError: return "读写出错";
    case DayFileFault::DiskFull: return "磁盘已满";
    case DayFileFault::NoMemory: return "内存不足";
    case DayFileFault::CannotOpen: return "无法打开";
    case DayFileFault::CannotCreate: return "无法新建";
    case DayFileFault::ReadOnly: return "只能读取，无法写入";
    case DayFileFault::Moved: return "在程序运行中被删除或替换";
    case DayFileFault::Link: return "是符号链接";
    case DayFileFault::InLinkedFolder: return "所在文件夹是符号链接";
    }
    return "无法使用";
}

void ReportDayFileSetAside(const std::string& path, DayFileFault fault, const std::string& movedTo,
                           bool companionsMoved)
{
    // A link, moved itself, is told with where it leads and whose it is; nothing it leads to was touched.
    const bool link = fault == DayFileFault::Link;
    // The link is described from movedTo, because the link itself was moved and no longer stands
    // at path.
    std::string line = "the history day file " + path + " " +
                       (link ? LinkWords(movedTo) + ": nothing is read or written through it" : Why(fault)) +
                       "; it was moved to " + movedTo;
    if (!companionsMoved) {
        line += " (a file of its beside it, its companion or journal, could not be moved with it)";
    }
    line += link ? " (what it leads to is left as it is), and the day's traffic is recorded in a new day file"
                 : " and the day's traffic is recorded in a new day file";
    // The toast names the new file without its folder, while the line gives the full path.
    ReportFile(
        line, path,
        (link ? LinkToastWords(movedTo) : Words(fault)) + "，已另存为 " + NameOf(movedTo) + "，当天航迹记入新文件");
}

void ReportDayFileNotRecorded(const std::string& path, DayFileFault fault, bool damagedNotMoved, DayFileGone gone)
{
    // A link on its way is told with where it leads and whose it is.
    const std::string linkWords =
        fault == DayFileFault::Link || fault == DayFileFault::InLinkedFolder ? LinkOnTheWayWords(path) : std::string();
    std::string line = "the history day file " + path + " ";
    std::string words;
    // Each text for a vanished or replaced file ends open, so that the fault completes it: "...
    // and a new one " is followed by the reason that one could not be made.
    switch (gone) {
    case DayFileGone::No: break;
    case DayFileGone::NothingInItsPlace:
        line += "was removed while the program ran, and a new one ";
        words = "在程序运行中被删除，";
        break;
    case DayFileGone::OtherInItsPlace:
        line += "was replaced by another file while the program ran, and that file ";
        words = "在程序运行中被替换，";
        break;
    }
    // Link words are asked for only with the two link faults and may come back empty; the plain
    // fault text then takes their place.
    line += linkWords.empty() ? Why(fault) : linkWords;
    // A damaged file that could not be moved is told first, whatever gone says. With nothing at
    // the path, "left as it is" would speak of a file that does not exist, so it is left out.
    if (damagedNotMoved) {
        line += " and cannot be moved aside";
    } else if (gone != DayFileGone::NothingInItsPlace) {
        line += "; it is left as it is";
    }
    // The limit is taken from the recorder's own constant, so the text follows when that changes.
    line += ", and the day's traffic is kept until it can be written (tried again every 10 s; at most " +
            std::to_string(HistoryRecorder::kKeptRows) + " rows are kept, the oldest given up first)";
    words += Words(fault) + "，航迹暂存，稍后写入";
    // The holders of a lock go into the line only; the toast stays with the short fault words.
    if (fault == DayFileFault::Busy) {
        line += HeldBy(path);
    } else if (MayBeForWantOfAccess(fault)) {
        // The file, or a folder on its way, another account's that this user may not write: whose, and the mend.
        if (const std::optional<UnwritableFinding> finding = TakeUntoldUnwritable(path, true)) {
            line += "; " + UnwritableLine(path, *finding);
            words += "；" + UnwritableToastWords(*finding);
        }
    }
    ReportFile(line, path, words);
}

void ReportUnwritableDayFile(const std::string& path)
{
    // Passes only the wording; whether there is something to tell is left to the called function.
    ReportUnwritableEntry(path, "the history day file", "today's traffic cannot be recorded in it");
}

void ReportDayFileRecordedAgain(const std::string& path, const RowSpan& written, uint64_t staticShips,
                                const RowSpan& givenUp, DayFileWrittenAgain when)
{
    const bool atTheStop = when == DayFileWrittenAgain::AtTheStop;
    const bool recordingOn = when == DayFileWrittenAgain::RecordingOn;
    std::string line = "the history day file " + path +
                       (atTheStop ? " could be written at the recorder's stop" : " can be written again");
    // With 41 rows and 3 ships this adds "; the 41 rows of ... kept meanwhile are written into it,
    // with the static data of 3 ships". With neither, the line says only that the file can be
    // written.
    if (written.rows > 0) {
        line += "; the " + RowsText(written) + " kept meanwhile" + Are(written.rows) + " written into it";
        if (staticShips > 0) {
            line += ", with " + StaticDataText(staticShips);
        }
    } else if (staticShips > 0) {
        // The verb is fixed here because its subject is the static data, singular for any number
        // of ships.
        line += "; " + StaticDataText(staticShips) + " kept meanwhile is written into it";
    }
    // Stands apart from the branches above, so that lost rows are told even when nothing was left
    // to write.
    if (givenUp.rows > 0) {
        line += "; " + GivenUpText(givenUp) + Were(givenUp.rows) + " given up, more than could be kept";
    }
    if (recordingOn) {
        line += "; the day's traffic is recorded from now on";
    }
    // A day that is over and the recorder's stop share one wording, since recording does not go on
    // in either case.
    std::string words = recordingOn ? "已恢复记录" : "暂存航迹已写入";
    if (givenUp.rows > 0) {
        words += "，" + std::to_string(givenUp.rows) + " 条较早的航迹记录未能保存";
    }
    ReportFile(line, path, words);
}

void ReportDayFileRenewed(const std::string& path, DayFileGone gone, bool madeAnew, const RowSpan& written,
                          uint64_t staticShips, DayFileWrittenAgain when)
{
    // Anything but NothingInItsPlace is told as a replacement, so callers must not pass
    // DayFileGone::No.
    const bool removed = gone == DayFileGone::NothingInItsPlace;
    std::string line = "the history day file " + path +
                       (removed ? " was removed while the program ran; it was made anew"
                                : " was replaced by another file while the program ran; ");
    // The removed case has already said that the file was made anew; only the replaced case still
    // lacks its second half.
    if (!removed) {
        line += madeAnew ? "a new day file was made at its path" : "that file, a day file, was opened";
    }
    // Collected apart from the line, so that one joining text and one verb serve rows, static data
    // or both. Static data alone gets no ", with " before it.
    std::string what = written.rows > 0 ? "the " + RowsText(written) + " kept since" : std::string();
    if (staticShips > 0) {
        what += (what.empty() ? "" : ", with ") + StaticDataText(staticShips);
    }
    if (!what.empty()) {
        // Only two or more rows take the plural: a single row and static data alone both read
        // "was".
        line += ", and " + what + (written.rows > 1 ? " were" : " was") + " written into it";
    }
    // A file that was found at the path and opened may hold earlier rows, so this is said only of
    // a new one.
    if (madeAnew) {
        line += " (what was recorded before is not in the new file)";
    }
    const bool recordingOn = when == DayFileWrittenAgain::RecordingOn;
    if (recordingOn) {
        line += "; the day's traffic is recorded from now on";
    }
    std::string words = removed ? "在程序运行中被删除，已新建，" : madeAnew ? "在程序运行中被替换，已新建，"
                                                                          : "在程序运行中被替换，改记入新放入的文件，";
    words += recordingOn ? "继续记录" : "暂存航迹已写入";
    ReportFile(line, path, words);
}

void ReportKeptRowsLost(const std::string& path, DayFileFault fault, const RowSpan& kept, uint64_t staticShips,
                        const RowSpan& givenUp)
{
    // A day whose file had not failed yet gave way to the rows of later days.
    std::string line = "the history day file " + path + " " +
                       (fault != DayFileFault::None ? Why(fault) : "was not written in time") + ": ";
    // Static data is the only loss here. Returning early keeps the row sentences below from
    // telling of 0 rows.
    if (kept.rows == 0 && givenUp.rows == 0) {
        ReportFileLine(line + StaticDataText(staticShips) + " kept for it was never written and is lost");
        return;
    }
    if (kept.rows > 0) {
        line += "the " + RowsText(kept) + " kept for it" + Were(kept.rows) + " never written and" + Are(kept.rows) +
                " lost";
        // With 2 rows kept and 1 given up the line ends "are lost, as is 1 older row ... given up
        // before".
        if (givenUp.rows > 0) {
            // The explicit std::string is needed: Are returns a const char*, and two character
            // pointers cannot be joined with +.
            line += std::string(", as") + Are(givenUp.rows) + " " + GivenUpText(givenUp) + " given up before";
        }
    } else {
        // Reached when rows were given up and none were left waiting, so the given-up rows become
        // the subject of the sentence.
        line +=
            GivenUpText(givenUp) + " kept for it" + Were(givenUp.rows) + " given up and" + Are(givenUp.rows) + " lost";
    }
    // Follows either row sentence; the case without rows has returned above and named the ships
    // itself.
    if (staticShips > 0) {
        line += ", and so is " + StaticDataText(staticShips) + " kept for it";
    }
    if (fault == DayFileFault::Busy) {
        line += HeldBy(path);
    }
    ReportFileLine(line);
}

void ReportStaticDataNotRead(size_t ships, int64_t boundMilliseconds)
{
    // The wait is printed from the argument, so the line shows the bound the caller really used.
    // It goes out as a line only, with no toast.
    ReportFileLine("the history recorder's stop went on before the recorder had read the static data of " +
                   std::to_string(ships) + (ships == 1 ? " ship" : " ships") +
                   " from the ship stores (another thread held them for more than " +
                   std::to_string(boundMilliseconds) +
                   " ms); the stores may have been emptied or filled by a playback since, so that static data is not "
                   "recorded");
}

void ReportRowsGivenUp(const std::string& path, const RowSpan& givenUp)
{
    // The sentence begins with the recorder and not with the file, because the file had no fault;
    // that is also why no fault is passed in.
    ReportFileLine("the history recorder fell behind the traffic: the " + RowsText(givenUp) +
                   " for the history day file " + path + Were(givenUp.rows) + " given up and" + Are(givenUp.rows) +
                   " lost");
}

std::string ReportDayFileNotPlayed(const std::string& path, DayFileFault fault, bool whilePlaying)
{
    // Only the line is put out here. The toast text is returned instead, and whilePlaying chooses
    // the ending of both.
    ReportFileLine(
        "the history day file " + path + " " + Why(fault) +
        (whilePlaying ? "; its playback stopped where it could not be read on" : "; it cannot be played back"));
    return NameOf(path) + " " + Words(fault) + (whilePlaying ? "，回放中止" : "，无法回放");
}

}  // namespace Velkor
