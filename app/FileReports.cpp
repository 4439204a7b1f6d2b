#include "app/FileReports.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/MainDialog.h"
#include "app/ShellState.h"

namespace Velkor {

namespace {

struct Reports {
    std::mutex mutex;
    FileReportWriter writer;
    // The names of the files whose toasts are not shown yet, in the order reported, and whether each was the
    // settings store set aside.
    std::vector<std::pair<std::string, bool>> kept;
};

Reports& TheReports()
{
    static Reports reports;
    return reports;
}

// The file's name without its folders.
std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteLine(const std::string& line)
{
    Reports& reports = TheReports();
    FileReportWriter writer;
    {
        std::lock_guard lock(reports.mutex);
        writer = reports.writer;
    }
    if (writer) {
        writer(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// The toast of the files: the settings store's words first, then the other files' names under one ending.
std::string ToastText(const std::vector<std::pair<std::string, bool>>& files)
{
    std::string settings;
    std::string others;
    for (const auto& [name, settingsStore] : files) {
        std::string& part = settingsStore ? settings : others;
        if (!part.empty()) {
            part += "、";
        }
        part += name;
    }
    if (!settings.empty()) {
        settings += std::string(" ") + kSettingsResetText;
    }
    if (!others.empty()) {
        others += std::string(" ") + kFileReadFailedText;
    }
    return settings.empty() || others.empty() ? settings + others : settings + "；" + others;
}

// Shows the toast now when the main window is there, else keeps it for ShowKeptFileReports.
void Toast(const std::string& path, bool settingsStore)
{
    std::pair<std::string, bool> file{NameOf(path), settingsStore};
    if (RootPack() != nullptr) {
        ShowShellToast(ToastText({file}));
        return;
    }
    Reports& reports = TheReports();
    std::lock_guard lock(reports.mutex);
    if (std::find(reports.kept.begin(), reports.kept.end(), file) == reports.kept.end()) {
        reports.kept.push_back(std::move(file));
    }
}

}  // namespace

void ReportUnreadableFile(const std::string& path, std::string_view why)
{
    WriteLine(std::string(kMainWindowTitle) + ": " + path + " " + std::string(why) +
              "; the file is kept as it is, and nothing can be saved in it");
    Toast(path, false);
}

void ReportSettingsStoreSetAside(const std::string& path, std::string_view why, const std::string& movedTo)
{
    WriteLine(std::string(kMainWindowTitle) + ": the settings store " + path + " " + std::string(why) +
              "; it was moved to " + movedTo + " and the program starts with default settings");
    Toast(path, true);
}

void ReportSettingsStoreUnusable(const std::string& path, std::string_view why)
{
    WriteLine(std::string(kMainWindowTitle) + ": the settings store " + path + " " + std::string(why) +
              "; the program cannot start");
}

void ReportSettingsStoreLocked(const std::string& path, int64_t limitMs)
{
    WriteLine(std::string(kMainWindowTitle) + ": the settings store " + path + " " +
              std::string(StoreOpenErrorText(StoreOpenError::Busy)) + "; waiting up to " +
              std::to_string((limitMs + 999) / 1000) + " s for it");
}

std::string_view StoreOpenErrorText(StoreOpenError error)
{
    switch (error) {
    case StoreOpenError::None: return "can be used";
    case StoreOpenError::BadArgument: return "has no usable name";
    case StoreOpenError::CannotOpen: return "cannot be opened";
    case StoreOpenError::ReadOnly: return "cannot be written";
    case StoreOpenError::Damaged: return "is damaged";
    case StoreOpenError::CannotCreateTable: return "cannot take the settings table";
    case StoreOpenError::Busy: return "is locked by another process";
    case StoreOpenError::NoPermission: return "cannot be read: permission denied";
    case StoreOpenError::ReadFailed: return "cannot be read";
    }
    return "cannot be used";
}

std::string SettingsStoreScreenText(const std::string& path, StoreOpenError error, bool folderInPlace)
{
    std::string_view why = "无法使用";
    switch (error) {
    case StoreOpenError::None: break;
    case StoreOpenError::BadArgument: why = "名称无效"; break;
    case StoreOpenError::CannotOpen: why = "无法打开"; break;
    case StoreOpenError::ReadOnly: why = "无法写入"; break;
    case StoreOpenError::Damaged: why = "已损坏"; break;
    case StoreOpenError::CannotCreateTable: why = "无法建立设置表"; break;
    case StoreOpenError::Busy: why = "正被其他程序占用"; break;
    case StoreOpenError::NoPermission: why = "没有读取权限"; break;
    case StoreOpenError::ReadFailed: why = "读取出错"; break;
    }
    if (folderInPlace) {
        why = "是一个文件夹";
    }
    return "设置文件" + std::string(why) + "：\n" + path;
}

std::string KeptFileReportText()
{
    Reports& reports = TheReports();
    std::lock_guard lock(reports.mutex);
    return reports.kept.empty() ? std::string() : ToastText(reports.kept);
}

void ShowKeptFileReports()
{
    if (RootPack() == nullptr) {
        return;
    }
    const std::string text = KeptFileReportText();
    ForgetKeptFileReports();
    if (!text.empty()) {
        ShowShellToast(text);
    }
}

void ForgetKeptFileReports()
{
    Reports& reports = TheReports();
    std::lock_guard lock(reports.mutex);
    reports.kept.clear();
}

void SetFileReportWriter(FileReportWriter writer)
{
    Reports& reports = TheReports();
    std::lock_guard lock(reports.mutex);
    reports.writer = std::move(writer);
}

}  // namespace Velkor
