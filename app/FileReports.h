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
#include <string>
#include <string_view>

#include "base/SqliteBase.h"

namespace Velkor {

// The toast's words after the file names: "usermark.lst 读取失败".
constexpr const char* kFileReadFailedText = "读取失败";
// The toast's words after the settings store's name, which was moved aside: the program runs on default settings.
constexpr const char* kSettingsResetText = "读取失败，已改用默认设置";

// A file of the pilot's that cannot be read and is kept as it is; why is a short English phrase ("is damaged").
void ReportUnreadableFile(const std::string& path, std::string_view why);
// The settings store could not be read: moved aside to movedTo (nothing deleted), a new, empty store used instead.
void ReportSettingsStoreSetAside(const std::string& path, std::string_view why, const std::string& movedTo);
// The settings store could not be opened and the program cannot start: a line on standard error only (the start's
// failure message names it on screen, SettingsStoreScreenText).
void ReportSettingsStoreUnusable(const std::string& path, std::string_view why);
// The settings store is locked by another process, and the start waits for it at most limitMs: a line on standard
// error.
void ReportSettingsStoreLocked(const std::string& path, int64_t limitMs);

// A file of the pilot's told of in the caller's own words: the line on standard error after the program's name
// ("Helmward - Corvane: " + line), and the toast "<file name> <toastWords>" (files reported with the same words
// share one toast while kept).
void ReportFile(std::string_view line, const std::string& path, std::string_view toastWords);
// A line alone, after the program's name, for a file whose toast the caller shows itself.
void ReportFileLine(std::string_view line);

// A short English phrase for why a store did not open, such as "is damaged".
std::string_view StoreOpenErrorText(StoreOpenError error);
// The settings store that kept the program from starting, for the failure message on screen: "设置文件", why in a
// short Chinese phrase ("正被其他程序占用" for a store locked by another process, "没有读取权限" for one that may not
// be read), then "：" and the path on a line of its own; folderInPlace when a folder stands at the path.
std::string SettingsStoreScreenText(const std::string& path, StoreOpenError error, bool folderInPlace);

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
