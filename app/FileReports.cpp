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

// One file's toast: its name and the words after it.
struct FileToast {
    std::string name;
    std::string words;
    friend bool operator==(const FileToast&, const FileToast&) = default;
};

struct Reports {
    std::mutex mutex;
    FileReportWriter writer;
    // The files whose toasts are not shown yet, in the order reported.
    std::vector<FileToast> kept;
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

// The toast of the files: the settings store's words first, then the other files' names, those with the same words
// joined under them, in the order their words were first reported.
std::string ToastText(const std::vector<FileToast>& files)
{
    std::vector<std::pair<std::string, std::string>> groups;  // words, names
    for (const FileToast& file : files) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == file.words; });
        if (group == groups.end()) {
            groups.emplace_back(file.words, std::string());
            group = groups.end() - 1;
        }
        if (!group->second.empty()) {
            group->second += "、";
        }
        group->second += file.name;
    }
    std::stable_partition(groups.begin(), groups.end(), [](const auto& g) { return g.first == kSettingsResetText; });
    std::string text;
    for (const auto& [words, names] : groups) {
        if (!text.empty()) {
            text += "；";
        }
        text += names + " " + words;
    }
    return text;
}

// Shows the toast now when the main window is there, else keeps it for ShowKeptFileReports. The main window is
// looked for under the mutex, so a toast kept from another thread is never left behind by the kept toasts being
// shown meanwhile.
void Toast(const std::string& path, std::string_view words)
{
    FileToast file{NameOf(path), std::string(words)};
    Reports& reports = TheReports();
    {
        std::lock_guard lock(reports.mutex);
        if (RootPack() == nullptr) {
            if (std::find(reports.kept.begin(), reports.kept.end(), file) == reports.kept.end()) {
                reports.kept.push_back(std::move(file));
            }
            return;
        }
    }
    ShowShellToast(ToastText({file}));
}

}  // namespace

void ReportUnreadableFile(const std::string& path, std::string_view why)
{
    WriteLine(std::string(kMainWindowTitle) + ": " + path + " " + std::string(why) +
              "; the file is kept as it is, and nothing can be saved in it");
    Toast(path, kFileReadFailedText);
}

void ReportSettingsStoreSetAside(const std::string& path, std::string_view why, const std::string& movedTo)
{
    WriteLine(std::string(kMainWindowTitle) + ": the settings store " + path + " " + std::string(why) +
              "; it was moved to " + movedTo + " and the program starts with default settings");
    Toast(path, kSettingsResetText);
}

void ReportFile(std::string_view line, const std::string& path, std::string_view toastWords)
{
    ReportFileLine(line);
    Toast(path, toastWords);
}

void ReportFileLine(std::string_view line)
{
    WriteLine(std::string(kMainWindowTitle) + ": " + std::string(line));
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
    // Taken and forgotten in one step: a report made meanwhile on another thread is either among them or toasts
    // by itself.
    std::vector<FileToast> kept;
    {
        Reports& reports = TheReports();
        std::lock_guard lock(reports.mutex);
        kept.swap(reports.kept);
    }
    if (!kept.empty()) {
        ShowShellToast(ToastText(kept));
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
