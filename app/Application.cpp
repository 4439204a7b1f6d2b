#include "app/Application.h"

#include <cmath>
#include <cstdio>

#include "app/InstanceStart.h"
#include "app/MainDialog.h"
#include "app/MessageBox.h"
#include "app/RestartRequest.h"
#include "app/SettingsRecord.h"
#include "app/ShellCore.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "platform/InstanceLock.h"

namespace Velkor {

namespace {

// A stored screen size this close to 0 counts as none.
constexpr float kNoScreenSize = 1e-6f;

// The other copy as the lines on standard error name it: "another copy (pid 1234)".
std::string OtherCopy(int32_t pid)
{
    return pid > 0 ? "another copy (pid " + std::to_string(pid) + ")" : std::string("another copy");
}

// The same below the failure message, on a line of its own: "另一个程序副本（进程 1234）".
std::string OtherCopyScreenText(int32_t pid)
{
    return pid > 0 ? "另一个程序副本（进程 " + std::to_string(pid) + "）" : std::string("另一个程序副本");
}

std::string Seconds(int milliseconds)
{
    return std::to_string((milliseconds + 999) / 1000);
}

}  // namespace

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
        std::fprintf(stderr, "%s: %s\n", kMainWindowTitle, line.c_str());
    }
}

StartOutcome Application::FailStart(const std::string& line, const std::string& screenText)
{
    if (!line.empty()) {
        ReportLine(line + "; the program cannot start");
    }
    ShowMessageBox(screenText.empty() ? std::string(kStartFailedMessage)
                                      : std::string(kStartFailedMessage) + "\n" + screenText);
    startFailed_ = true;
    return StartOutcome::StartFailed;
}

StartOutcome Application::InitInstance()
{
    if (parts_.lock != nullptr) {
        const InstanceCheckResult check = CheckSingleInstance(*parts_.lock, [this](int32_t pid) {
            ReportLine(OtherCopy(pid) + " is still starting; waiting up to " + Seconds(kStartingCopyWaitMs) +
                       " s for it");
        });
        const int32_t pid = check.pid;
        switch (check.outcome) {
        case InstanceCheck::Run: break;
        case InstanceCheck::OtherShown: return StartOutcome::OtherInstanceShown;
        case InstanceCheck::OtherEnded:
            ReportLine(OtherCopy(pid) + " ended while this start waited for it; this start ends too");
            return StartOutcome::OtherInstanceEnded;
        case InstanceCheck::OtherStarting:
            return FailStart(OtherCopy(pid) + " is still starting", OtherCopyScreenText(pid) + "\n仍在启动");
        case InstanceCheck::OtherNotAnswering:
            return FailStart(OtherCopy(pid) + " did not answer within " + Seconds(kActivationAnswerMs) + " s",
                             OtherCopyScreenText(pid) + "\n" + Seconds(kActivationAnswerMs) + " 秒内未应答");
        }
    }
    if (parts_.core == nullptr || !parts_.core->Startup()) {
        // The failure, and what caused it when the core can say (a settings store locked or unreadable; the core
        // has said so on standard error).
        return FailStart(std::string(), parts_.core != nullptr ? parts_.core->StartFailureText() : std::string());
    }
    if (ScreenSizeMissing() && parts_.askScreenSize &&
        parts_.askScreenSize(kInitialScreenSizeText) == DialogResult::Cancel) {
        return StartOutcome::ScreenSizeCancelled;
    }
    parts_.core->LoadSettings();
    // Its window not made, the dialog has said why on standard error.
    if (parts_.runMainDialog && parts_.runMainDialog() == MainDialogEnd::NotShown) {
        return FailStart(std::string(), kMainWindowNotMadeText);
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
    return startFailed_ ? kStartFailedExitCode : 0;
}

}  // namespace Velkor
