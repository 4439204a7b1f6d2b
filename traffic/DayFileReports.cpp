#include "traffic/DayFileReports.h"

#include "app/FileReports.h"

namespace Velkor {

namespace {

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Why(DayFileFault fault)
{
    return std::string(DayFileFaultText(fault));
}

std::string Words(DayFileFault fault)
{
    return std::string(DayFileFaultWords(fault));
}

}  // namespace

std::string_view DayFileFaultWords(DayFileFault fault)
{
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
    }
    return "无法使用";
}

void ReportDayFileSetAside(const std::string& path, DayFileFault fault, const std::string& movedTo,
                           bool companionsMoved)
{
    std::string line = "the history day file " + path + " " + Why(fault) + "; it was moved to " + movedTo;
    if (!companionsMoved) {
        line += " (a file of its beside it, its companion or journal, could not be moved with it)";
    }
    line += " and the day's traffic is recorded in a new day file";
    ReportFile(line, path, Words(fault) + "，已另存为 " + NameOf(movedTo) + "，当天航迹记入新文件");
}

void ReportDayFileNotRecorded(const std::string& path, DayFileFault fault, bool damagedNotMoved)
{
    std::string line = "the history day file " + path + " " + Why(fault);
    line += damagedNotMoved ? " and cannot be moved aside" : "; it is left as it is";
    line += ", and the day's traffic is not recorded until it can be written (tried again every 10 s)";
    ReportFile(line, path, Words(fault) + "，暂停记录当天航迹，稍后重试");
}

void ReportDayFileRecordedAgain(const std::string& path)
{
    ReportFile("the history day file " + path + " can be written again; the day's traffic is recorded from now on",
               path, "已恢复记录");
}

std::string ReportDayFileNotPlayed(const std::string& path, DayFileFault fault, bool whilePlaying)
{
    ReportFileLine(
        "the history day file " + path + " " + Why(fault) +
        (whilePlaying ? "; its playback stopped where it could not be read on" : "; it cannot be played back"));
    return NameOf(path) + " " + Words(fault) + (whilePlaying ? "，回放中止" : "，无法回放");
}

}  // namespace Velkor
