#include "app/Application.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "app/FileReports.h"
#include "app/InstanceStart.h"
#include "app/MainDialog.h"
#include "app/MessageBox.h"
#include "app/RestartRequest.h"
#include "app/SettingsRecord.h"
#include "app/ShellCore.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "platform/instance/InstanceLock.h"

namespace Velkor {

namespace {

// A stored screen size this close to 0 counts as none.
constexpr float kNoScreenSize = 1e-6f;

std::string Seconds(int milliseconds)
{
    return std::to_string((milliseconds + 999) / 1000);
}

// Why another copy took no request, in English after "another copy (pid N)" and in the pilot's words.
struct NotAnsweringWords {
    std::string line;
    std::string screen;
};

NotAnsweringWords NotAnswering(ActivationAnswer answer)
{
    const std::string seconds = Seconds(kActivationAnswerMs);
    switch (answer) {
    case ActivationAnswer::QueueFull:
        return {"took no request within " + seconds + " s (its queue of requests stayed full)",
                seconds + " 秒内未接受请求（请求队列已满）"};
    case ActivationAnswer::NotListening:
        return {"holds the lock and takes no requests (nothing listens at its socket)", "不接受请求"};
    default: return {"did not answer within " + seconds + " s", seconds + " 秒内未应答"};
    }
}

// Why the working folder's holder cannot be brought to the front, in English after "cannot be brought to the
// front: " and in the pilot's words.
NotAnsweringWords OutOfReach(const InstanceCheckResult& check, const std::string& lockFile)
{
    switch (check.outOfReach) {
    case HolderOutOfReach::OtherUser: return {"it is another user's copy", "属于其他用户"};
    case HolderOutOfReach::OtherMachine: return {"it runs on another machine", "在其他计算机上运行"};
    case HolderOutOfReach::NoSocket:
        return {"it takes no requests (its single-instance lock could not be made)", "不接受请求"};
    case HolderOutOfReach::SocketDenied:
        return {"its socket " + check.socket + " may not be reached by this user", "无权访问其套接字"};
    case HolderOutOfReach::NothingRecorded:
    case HolderOutOfReach::None: break;
    }
    return {"it records nothing in the working folder's lock " + lockFile, "未记录进程信息"};
}

// The folder of a file's path (the path itself where it names no folder).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? path : path.substr(0, slash);
}

// Why a lock file could not be used, in the pilot's words.
std::string ScreenReason(const InstanceLockProblem& problem)
{
    switch (problem.kind) {
    case InstanceLockProblem::Kind::FolderMissing: return "文件夹不存在";
    case InstanceLockProblem::Kind::Link: return "是符号链接";
    case InstanceLockProblem::Kind::OtherUsersFile: return "属于其他用户";
    case InstanceLockProblem::Kind::NotPlainFile: return "不是普通文件";
    case InstanceLockProblem::Kind::NotAFolder: return "不是文件夹";
    case InstanceLockProblem::Kind::OpenToOthers: return "其他用户可写入";
    case InstanceLockProblem::Kind::NotASocket: return "不是套接字";
    case InstanceLockProblem::Kind::HardLinked: return "有多个硬链接";
    case InstanceLockProblem::Kind::CannotUse: break;
    }
    return "无法使用：" + problem.reason;
}

// What keeps root off the folder, in the pilot's words.
std::string RootRefusalScreenWords(const RootFolderRefusal& refusal)
{
    const std::string owner = refusal.ownerName.empty()
                                  ? std::to_string(refusal.owner)
                                  : refusal.ownerName + "（" + std::to_string(refusal.owner) + "）";
    switch (refusal.reason) {
    case RootRefusalReason::OtherOwner: return "属于用户 " + owner;
    case RootRefusalReason::AccessListWrite: return "访问控制列表允许其他用户写入：" + refusal.writer;
    case RootRefusalReason::Unexamined: return "无法检查";
    case RootRefusalReason::OpenToOthers: break;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(refusal.mode & 07777));
    return std::string("其他用户可写入（权限 ") + mode + "）";
}

// Whom to start the program as, or what to change, in the pilot's words: both ways the line on standard error gives
// (RootRefusalAdvice). A folder of root's that others may write is never mended by starting as its owner, root,
// whose start was just refused.
std::string RootRefusalScreenAdvice(const RootFolderRefusal& refusal)
{
    constexpr const char* kAsThatUser = "请以该用户身份启动程序";
    constexpr const char* kRootAlone = "使该文件夹只有 root 可以写入";
    switch (refusal.reason) {
    case RootRefusalReason::OtherOwner: return kAsThatUser;
    case RootRefusalReason::AccessListWrite: return std::string(kAsThatUser) + "，或" + kRootAlone;
    case RootRefusalReason::OpenToOthers:
    case RootRefusalReason::Unexamined: break;
    }
    return std::string("请") + kRootAlone + "，或以使用本程序的用户身份启动程序";
}

}  // namespace

const std::vector<std::string>& WorkingFolderNames()
{
    static const std::vector<std::string> names = [] {
        const std::string working = kApplicationName;
        std::vector<std::string> list = {working};
        for (const char* inside : {"data", "hisdb", "userdb", "cacheDb"}) {
            list.push_back(working + "/" + inside);
        }
        return list;
    }();
    return names;
}

StartRefusal RootStartRefusal(const RootFolderRefusal& refusal, const std::string& programFolder)
{
    std::string folder = programFolder;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    StartRefusal result;
    result.line = "a start as root does not run on the program folder " + folder + ", as " + refusal.folder + " " +
                  RootRefusalWords(refusal) + ": what another account can change there could turn what root writes; " +
                  RootRefusalAdvice(refusal);
    result.screenText = "以 root 身份启动时不使用此程序文件夹：\n" + refusal.folder + "\n" +
                        RootRefusalScreenWords(refusal) + "\n" + RootRefusalScreenAdvice(refusal) +
                        "\n读取串口设备无需 root：加入设备所属的组即可（Debian 上为 dialout）";
    return result;
}

Application::Application(ApplicationParts parts) : parts_(std::move(parts)) {}

bool Application::ScreenSizeMissing() const
{
    KeyValueTable* store = parts_.store;
    if (store == nullptr || !store->IsOpen()) {
        return false;
    }
    const float inches = static_cast<float>(LeadingDecimal(store->Get(SettingsKey::ScreenSize)));
    return std::fabs(inches) <= kNoScreenSize;
}

std::string Application::ProgramPath(const std::string& name) const
{
    if (parts_.programFolder.empty()) {
        return name;
    }
    return JoinPath(parts_.programFolder) + name;
}

void Application::ReportLine(const std::string& line) const
{
    if (parts_.reportLine) {
        parts_.reportLine(line);
    } else {
        ReportFileLine(line);
    }
}

void Application::OutputLine(const std::string& line) const
{
    if (parts_.outputLine) {
        parts_.outputLine(line);
    } else {
        std::printf("%s: %s\n", kMainWindowTitle, line.c_str());
        std::fflush(stdout);
    }
}

bool Application::EndRequested() const
{
    return parts_.endRequested && parts_.endRequested();
}

StartOutcome Application::FailStart(const std::string& line, const std::string& screenText, const std::string& reason)
{
    if (!line.empty()) {
        ReportLine(line + "; the program cannot start");
    }
    // Another start now brings this message to the front and names the reason, instead of waiting for this copy or
    // showing its own message over this one.
    Announce(InstanceState::Failed, reason.empty() ? line : reason, "this message");
    ShowMessageBox(screenText.empty() ? std::string(kStartFailedMessage)
                                      : std::string(kStartFailedMessage) + "\n" + screenText);
    startFailed_ = true;
    return StartOutcome::StartFailed;
}

StartOutcome Application::EndAsAsked(const std::string& line) const
{
    ReportLine(line);
    return StartOutcome::EndRequested;
}

void Application::Announce(InstanceState state, const std::string& reason, const char* shown) const
{
    InstanceLock* lock = parts_.lock;
    if (lock == nullptr || !(lock->Held() || lock->HoldsWorkingFolder()) || lock->Announce(state, reason)) {
        return;
    }
    // It is recorded all the same, so that another start does not show its message over this one: it finds nobody
    // answering and says so.
    ReportLine(NotListeningLine(*lock, shown));
}

void Application::ReportWorkingFolderProblem(const InstanceLockProblem& problem) const
{
    ReportFile("the working folder's lock " + parts_.lock->WorkingLockFile() + " cannot be taken (" + problem.path +
                   " " + problem.reason +
                   "); the program starts without it, and a copy started with another XDG_RUNTIME_DIR, TMPDIR, HOME "
                   "or host name may run on the same working folder",
               problem.path, "无法建立工作文件夹锁（" + ScreenReason(problem) + "），可能有另一份程序同时运行");
}

void Application::ReportLockProblems() const
{
    InstanceLock& lock = *parts_.lock;
    const std::optional<InstanceLockProblem> working = lock.WorkingFolderProblem();
    if (working && lock.Held()) {
        ReportWorkingFolderProblem(*working);
    }
    std::vector<InstanceLockProblem> problems = lock.Problems();
    if (problems.empty()) {
        return;
    }
    // Neither lock made: the working folder's problem is named first, as it was tried first.
    if (working && !lock.Held()) {
        problems.insert(problems.begin(), *working);
    }
    std::string list;
    for (const InstanceLockProblem& problem : problems) {
        list += (list.empty() ? "" : "; ") + problem.path + " " + problem.reason;
    }
    if (lock.Held()) {
        // Every other place was looked at before the lock was taken: the line names those with a lock file.
        std::string checked;
        for (const std::string& lockFile : parts_.lock->Checked()) {
            checked += (checked.empty() ? "" : " or ") + lockFile;
        }
        ReportLine("the single-instance lock cannot be taken where it is looked for first (" + list +
                   "); it is taken at " + parts_.lock->LockFile() + " instead, and " +
                   (checked.empty() ? "no other place has a lock file that another copy could hold"
                                    : "no other copy holds it at " + checked));
        return;
    }
    if (lock.HoldsWorkingFolder()) {
        // The working folder's lock keeps every other copy off this working folder, not off another one.
        ReportFile("the single-instance lock cannot be made (" + list +
                       "); the program starts with the working folder's lock " + lock.WorkingLockFile() +
                       " alone: no other copy runs on this working folder, but another copy may run on another one",
                   problems.back().path,
                   "无法建立单实例锁（" + ScreenReason(problems.back()) +
                       "），其他工作文件夹中可能有另一份程序同时运行");
        return;
    }
    // The pilot needs the chart: the program runs, and says that nothing keeps a second copy from running beside it.
    ReportFile("the single-instance lock cannot be made (" + list +
                   "); the program starts without it, and another copy may run on the same working folder",
               problems.back().path,
               "无法建立单实例锁（" + ScreenReason(problems.back()) + "），可能有另一份程序同时运行");
}

std::optional<StartOutcome> Application::CheckInstance(bool alreadyHeld)
{
    const auto waiting = [this](int32_t pid) {
        ReportLine(OtherCopyName(pid) + " is still starting; waiting up to " + Seconds(kStartingCopyWaitMs) +
                   " s for it");
    };
    const auto ended = [this] { return EndRequested(); };
    const InstanceCheckResult check = alreadyHeld ? MeetInstanceHolder(*parts_.lock, waiting, ended)
                                                  : CheckSingleInstance(*parts_.lock, waiting, ended);
    const int32_t pid = check.pid;
    switch (check.outcome) {
    case InstanceCheck::Run: ReportLockProblems(); return std::nullopt;
    case InstanceCheck::OtherShown:
        OutputLine(check.state == InstanceState::Asking
                       ? OtherCopyName(pid) + " is starting and asks a question; the question was brought to the front"
                       : OtherCopyName(pid) + " is running; it was brought to the front");
        return StartOutcome::OtherInstanceShown;
    case InstanceCheck::OtherEnded:
        ReportLine(OtherCopyName(pid) + " ended while this start waited for it; this start ends too");
        return StartOutcome::OtherInstanceEnded;
    case InstanceCheck::OtherStarting:
        return FailStart(OtherCopyName(pid) + " is still starting", OtherCopyScreenName(pid) + "\n仍在启动", {});
    case InstanceCheck::OtherNotAnswering: {
        if (check.state == InstanceState::Asking) {
            // Its question is open: a message of this start's would cover it.
            ReportLine(OtherCopyName(pid) + " asks a question and did not answer within " +
                       Seconds(kStartingCopyWaitMs) + " s; the program cannot start");
            startFailed_ = true;
            return StartOutcome::StartFailed;
        }
        const NotAnsweringWords words = NotAnswering(check.answer);
        return FailStart(OtherCopyName(pid) + " " + words.line, OtherCopyScreenName(pid) + "\n" + words.screen, {});
    }
    case InstanceCheck::OtherFailed:
        // Its message, brought to the front, says why; a second message over it would hide that.
        ReportLine(OtherCopyName(pid) + " could not start: " + check.reason);
        startFailed_ = true;
        return StartOutcome::OtherInstanceFailed;
    case InstanceCheck::EndRequested:
        return EndAsAsked("the program was asked to end while it waited for " + OtherCopyName(pid) +
                          "; it ends without starting");
    case InstanceCheck::OtherUnreachable: {
        // It keeps this start off the working folder: named with whose it is, since it cannot come to the front.
        const std::string lockFile = parts_.lock->WorkingLockFile();
        const std::string folder = FolderOf(lockFile);
        const NotAnsweringWords words = OutOfReach(check, lockFile);
        return FailStart(OtherCopyName(pid, check.user, check.host) + " runs on the working folder " + folder +
                             " and cannot be brought to the front: " + words.line,
                         OtherCopyScreenName(pid, check.user, check.host) + "正在使用工作文件夹：\n" + folder +
                             "\n无法切换到该程序：" + words.screen,
                         {});
    }
    }
    return std::nullopt;
}

std::optional<StartOutcome> Application::TakeWorkingFolder()
{
    InstanceLock* lock = parts_.lock;
    if (lock == nullptr) {
        return std::nullopt;
    }
    switch (lock->TakeWorkingFolder()) {
    case InstanceLockResult::Owned: break;
    case InstanceLockResult::AlreadyHeld:
        // Another start made the folder at the same time and took its lock first: that copy is met as a second start
        // meets it (its question brought to the front), never covered by a message of this one's.
        ReportLine("another copy took the working folder's lock " + lock->WorkingLockFile() +
                   " while this start made the working folder; this start meets it");
        return CheckInstance(true);
    case InstanceLockResult::Failed:
        if (const std::optional<InstanceLockProblem> problem = lock->WorkingFolderProblem()) {
            ReportWorkingFolderProblem(*problem);
        }
        break;
    }
    return std::nullopt;
}

StartOutcome Application::InitInstance()
{
    if (parts_.refusal) {
        // Before anything below the program folder is made or opened: no lock tried, no core started.
        FailStart(parts_.refusal->line, parts_.refusal->screenText, {});
        refused_ = true;
        return StartOutcome::Refused;
    }
    if (parts_.lock != nullptr) {
        if (const std::optional<StartOutcome> ended = CheckInstance()) {
            return *ended;
        }
    }
    if (parts_.core == nullptr || !parts_.core->Startup()) {
        if (EndRequested()) {
            return EndAsAsked("the program was asked to end while it was starting; it ends without starting");
        }
        // The failure, and what caused it when the core can say (the core has said so on standard error).
        return FailStart(std::string(), parts_.core != nullptr ? parts_.core->StartFailureText() : std::string(),
                         parts_.core != nullptr ? parts_.core->StartFailureLine() : std::string());
    }
    if (EndRequested()) {
        return EndAsAsked("the program was asked to end while it was starting; it ends without starting");
    }
    if (const std::optional<StartOutcome> ended = TakeWorkingFolder()) {
        return *ended;
    }
    if (ScreenSizeMissing() && parts_.askScreenSize) {
        // While the question is open another start brings it to the front instead of waiting for this copy.
        Announce(InstanceState::Asking, {}, "the screen-size question");
        const DialogResult answer = parts_.askScreenSize(kInitialScreenSizeText);
        Announce(InstanceState::Starting, {}, "this copy");
        if (answer == DialogResult::Cancel) {
            return StartOutcome::ScreenSizeCancelled;
        }
    }
    parts_.core->LoadSettings();
    // Its window not made, the dialog has said why on standard error.
    if (parts_.runMainDialog && parts_.runMainDialog() == MainDialogEnd::NotShown) {
        return FailStart(std::string(), kMainWindowNotMadeText, "the main window could not be made");
    }
    if (!parts_.executableName.empty()) {
        const std::string old = ProgramPath(kOldExecutablePrefix + parts_.executableName);
        if (FileExists(old)) {
            DeletePath(Utf8ToWide(old));
        }
    }
    return StartOutcome::MainDialogClosed;
}

int Application::ExitInstance()
{
    if (parts_.core != nullptr) {
        parts_.core->Shutdown();
    }
    const bool restart = restartRequested || RestartAfterExitRequested();
    if (restart && parts_.startProgram && !parts_.executableName.empty()) {
        parts_.startProgram(ProgramPath(parts_.executableName));
    }
    if (refused_) {
        return kRootRefusedExitCode;
    }
    return startFailed_ ? kStartFailedExitCode : 0;
}

}  // namespace Velkor
