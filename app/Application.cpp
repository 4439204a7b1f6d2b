#include "app/Application.h"

#include <cmath>

#include "app/InstanceStart.h"
#include "app/MessageBox.h"
#include "app/RestartRequest.h"
#include "app/SettingsRecord.h"
#include "app/ShellCore.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"

namespace Velkor {

namespace {

// A stored screen size this close to 0 counts as none.
constexpr float kNoScreenSize = 1e-6f;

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

StartOutcome Application::InitInstance()
{
    if (parts_.lock != nullptr) {
        switch (CheckSingleInstance(*parts_.lock)) {
        case InstanceCheck::Run: break;
        case InstanceCheck::OtherShown: return StartOutcome::OtherInstanceShown;
        case InstanceCheck::Failed:
            ShowMessageBox(kStartFailedMessage);
            startFailed_ = true;
            return StartOutcome::StartFailed;
        }
    }
    if (parts_.core == nullptr || !parts_.core->Startup()) {
        // The failure, and what caused it when the core can say (a settings store locked or unreadable).
        const std::string why = parts_.core != nullptr ? parts_.core->StartFailureText() : std::string();
        ShowMessageBox(why.empty() ? std::string(kStartFailedMessage) : std::string(kStartFailedMessage) + "\n" + why);
        startFailed_ = true;
        return StartOutcome::StartFailed;
    }
    if (ScreenSizeMissing() && parts_.askScreenSize &&
        parts_.askScreenSize(kInitialScreenSizeText) == DialogResult::Cancel) {
        return StartOutcome::ScreenSizeCancelled;
    }
    parts_.core->LoadSettings();
    if (parts_.runMainDialog) {
        parts_.runMainDialog();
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
