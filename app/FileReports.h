// The pilot's files that cannot be read, told to the pilot: a line on standard error at once, naming the file and
// saying why, and a toast naming the file once the main window shows (at once while it shows). The stores find the
// fault and keep the file as it is; this only tells of it. Toasts reported before the main window exists are kept
// and shown together as one toast, since a newer toast replaces the one shown.
//
// The reports may come from any thread (the history recorder reports from its own); ShowKeptFileReports and
// ForgetKeptFileReports are for the UI thread, and the writer is replaced only while no report is being made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/SqliteBase.h"
#include "platform/FileLockHolders.h"
#include "platform/UnwritableEntries.h"

namespace Velkor {

struct StoreRenewal;

// The toast's words after the file names: "usermark.lst 读取失败".
constexpr const char* kFileReadFailedText = "读取失败";
// The toast's words after the settings store's name, which was moved aside: the program runs on default settings.
constexpr const char* kSettingsResetText = "读取失败，已改用默认设置";

// A file of the pilot's that cannot be read and is kept as it is; why is a short English phrase ("is damaged"). The
// entries that keep this user from writing it and were not told yet (TakeUntoldUnwritable) are named with their mend.
void ReportUnreadableFile(const std::string& path, std::string_view why);
// The settings store could not be read: moved aside to movedTo (nothing deleted), a new, empty store used instead.
void ReportSettingsStoreSetAside(const std::string& path, std::string_view why, const std::string& movedTo);
// The settings store could not be opened and the program cannot start: a line on standard error only (the start's
// failure message names it on screen, SettingsStoreScreenText); detail, where given, follows why after "; ".
void ReportSettingsStoreUnusable(const std::string& path, std::string_view why, std::string_view detail = {});
// The settings store is locked by another process, and the start waits for it at most limitMs: a line on standard
// error, naming the processes that hold it (LockHoldersWords).
void ReportSettingsStoreLocked(const std::string& path, int64_t limitMs);
// The settings store's file was removed or replaced while the program ran (base/KeyValueTable.h): a line on standard
// error and a toast saying so, and what was done: made anew with every setting it held (what was put in its place
// moved aside, named), or why it could not be, and that a setting changed is then not saved until it can be.
void ReportSettingsStoreRenewed(const StoreRenewal& renewal);

// A file of the pilot's told of in the caller's own words: the line on standard error after the program's name
// ("Helmward - Corvane: " + line), and the toast "<file name> <toastWords>" (files reported with the same words
// share one toast while kept).
void ReportFile(std::string_view line, const std::string& path, std::string_view toastWords);
// A line alone, after the program's name, for a file whose toast the caller shows itself.
void ReportFileLine(std::string_view line);

// A short English phrase for why a store did not open, such as "is damaged".
std::string_view StoreOpenErrorText(StoreOpenError error);
// Why the settings store did not open where a journal SQLite left beside it (the journal of a write cut short, which
// SQLite must roll back first; a write-ahead log or its index) is another account's that this user may not read and
// write (UnusableJournalsBeside).
constexpr const char* kStoreJournalUnusableText =
    "cannot be read: the journal SQLite left beside it may not be read and written";
// The settings store that kept the program from starting, for the failure message on screen: "设置文件", why in a
// short Chinese phrase ("正被其他程序占用" for a store locked by another process, "没有读取权限" for one that may not
// be read, "旁的日志文件无法读写" with journalInTheWay), then "：" and the path on a line of its own;
// folderInPlace when a folder stands at the path.
std::string SettingsStoreScreenText(const std::string& path, StoreOpenError error, bool folderInPlace,
                                    bool journalInTheWay = false);

// Entries of the working folder that this user may not write and that are another account's (platform/
// UnwritableEntries.h), with what gives them back. Each entry is told once in a run: a report names only the entries
// not told before, and marks them told.
struct UnwritableFinding {
    std::vector<UnwritableEntry> entries;
    EntryMend mend;
};

// The entries that keep this user from writing the file or folder at the path: with onTheWay the entry, the journals
// SQLite left beside it that he may not read and write (UnusableJournalsBeside: the file cannot be used until the
// write they hold is rolled back) and the folders from it up to the working folder (chart/EngineServices.h; where the
// path is not in it, the folder holding the entry), else the entry alone. Those told before are left out; the rest
// are marked told. Nothing where none is left.
std::optional<UnwritableFinding> TakeUntoldUnwritable(const std::string& path, bool onTheWay);
// The same (on the way), told or not, marking them told; top is the working folder (the command's folder).
std::optional<UnwritableFinding> FindUnwritable(const std::string& path, const std::string& top);
// Whether the entries of the finding hold a journal SQLite left beside a database (UnusableJournalsBeside).
bool NamesJournal(const UnwritableFinding& finding);
// Forgets which entries were told (a new run's start, and tests).
void ForgetToldUnwritableEntries();

// The entries and their mend on standard error, after what was said of subject (named "it" where it is among them),
// with the loss (what cannot be done for them) where given: "it is user root's (uid 0), mode 0644, and /w/Velkor.Pilot
// is user root's (uid 0), mode 0755, which user pilot may not write: nothing can be saved in it; to give the working
// folder back to user pilot: sudo chown -R pilot: /w/Velkor.Pilot". A link among them is named as the link, whose it
// is and where it leads ("/w/Velkor.Pilot/hisdb is user mate's (uid 1001) link to /home/third/private, which is user
// third's (uid 1002), mode 0700"), and said to be given no command, the file or folder itself to be put in its place.
// A journal is named as such ("/w/x.hdb-journal, the journal of a write that was cut short, which must be rolled back
// before the file can be read, is ..."; a write-ahead log and its index as what they are), and the user then "may not
// read and write" them.
std::string UnwritableLine(const std::string& subject, const UnwritableFinding& finding, std::string_view loss = {});
// The same for the failure message, on lines of their own: each entry (subject as "该文件", a folder "该文件夹") with
// its owner and mode, then what mends them, the command on the last line, whole, so that it can be copied.
std::string UnwritableScreenText(const std::string& subject, const UnwritableFinding& finding);
// The toast's words after the entry's name: "属于用户 root，无法写入；请运行 sudo chown -R pilot: /w/Velkor.Pilot"; for
// a link "是指向 /home/third/private 的符号链接，属于用户 third，无法写入；请以文件或文件夹本身替换该链接"
// ("其日志文件属于用户 mate，无法读写；..." where the first is a journal beside it).
std::string UnwritableToastWords(const UnwritableFinding& finding);

// Tells of an entry of the working folder that the start meets (what: "the history day file"; loss: what cannot be
// done for it, "today's traffic cannot be recorded in it") where it is another account's and this user may not write
// it: a line on standard error and a toast naming it, its owner and mode, and what gives it back; once a run. Where a
// link on its way stands in for it (UnwritableEntryAt), the line names the entry, then the link. True when told now.
bool ReportUnwritableEntry(const std::string& path, std::string_view what, std::string_view loss);

// --- Symbolic links inside the working folder (base/WorkingFolderLinks.h) ---
//
// Nothing is opened, made or written through a link at an entry's name or at a folder below the working folder. The
// link is told with where it leads and whose it is, as the link itself says (platform/SymbolicLink.h); what it leads
// to is never looked at.

// The words after a link's path: "is a symbolic link to /home/pilot/private/20250101.hdb, owned by user colleague
// (uid 1001)"; "is a symbolic link" alone where the link can no longer be read.
std::string LinkWords(const std::string& link);
// The same in the toasts' words: "是符号链接（属于用户 colleague，指向 /home/pilot/private/20250101.hdb）".
std::string LinkToastWords(const std::string& link);
// The same for the failure message, on a line of its own: "该链接指向 /home/pilot/other/.velkor.cfg，属于用户
// colleague（uid 1001）".
std::string LinkScreenText(const std::string& link);
// What the first link on the way to the path is (LinkOnTheWay), after the path: LinkWords where the path itself is
// the link; "lies in a folder that is a symbolic link: /w/hisdb is a symbolic link to ..." where a folder on its way
// is. Empty where there is none.
std::string LinkOnTheWayWords(const std::string& path);
// The command that removes the link itself, never what it leads to: "rm /w/Velkor.Pilot/.velkor.cfg", the path
// quoted where a shell needs it.
std::string RemoveLinkCommand(const std::string& link);
// A link met at an entry of the working folder (what: "the list file") was moved aside to movedTo, the link itself,
// and what it led to left as it is: a line on standard error naming it, where it led and whose it is, and a toast
// naming it; the program makes a new entry at the path where it needs one.
void ReportLinkSetAside(std::string_view what, const std::string& path, const std::string& movedTo);
// The same link could not be moved aside (error: the system's error): nothing is read or written through it.
void ReportLinkKept(std::string_view what, const std::string& path, int error);
// The chart data folder is a symbolic link, left in its place (the charts in it are read through it): nothing is
// downloaded or written into it, which a line on standard error and a toast say, naming where it leads and whose it is.
void ReportDataFolderLinked(const std::string& path);

// Who holds the file locked, as the system's list of file locks names them (platform/FileLockHolders.h: the locks
// that keep SQLite out, flock's not among them), to follow a line that says the file is locked: "it is held by
// process 4321 (sqlite3) of user pilot2 (uid 1001)"; for the lock of an open file description, "a process the program
// cannot name (...)"; "the system's list of file locks names no process holding it now"; where the system does not
// tell, why. Empty where
// only this process holds it (another connection of the program's own). lockList: the list read (tests give their own).
std::string LockHoldersWords(const std::string& path, const std::string& lockList = kSystemLockList);
// The same for the failure message: "占用进程：4321（sqlite3，用户 pilot2）"; empty as above.
std::string LockHoldersScreenText(const std::string& path, const std::string& lockList = kSystemLockList);

// Shows the kept toasts as one toast on the main window's root pack (app/ShellState.h) and forgets them; nothing
// while there is no root pack. The main dialog calls it once its main window exists.
void ShowKeptFileReports();
// Forgets the kept toasts without showing them.
void ForgetKeptFileReports();
// The text the kept toasts would be shown as; empty when none are kept.
std::string KeptFileReportText();

// Where the lines go: standard error unless replaced (tests record them); an empty function restores it. Set it
// only while no report is being made.
using FileReportWriter = std::function<void(std::string_view line)>;
void SetFileReportWriter(FileReportWriter writer);

}  // namespace Velkor
