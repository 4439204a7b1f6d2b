/*
 * Connects the settings dialogs to the tasks and the main dialog by filling their hooks, and adds
 * the agreement to the building of the main screen. The update path runs from the about form's
 * check through ShowCheckAnswer to the version form, then from its download hook to
 * ShowDownloadOutcome, which offers the restart. InstallDialogServices has to run before these
 * hooks are used.
 */
#include "panels/settings/DialogServices.h"

#include <string>
#include <utility>

#include "app/AppCoreHooks.h"
#include "app/MainDialogControl.h"
#include "app/RestartRequest.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "panels/settings/AboutForm.h"
#include "panels/settings/DialogTasks.h"
#include "panels/settings/MainMenuPage.h"
#include "panels/settings/PanelForm.h"
#include "panels/settings/VersionForm.h"
#include "ui/ConfirmForm.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

constexpr const char* kSaveFailed = "保存失败";
constexpr const wchar_t* kDownloadDoneTitle = L"下载完毕";
constexpr const wchar_t* kDownloadDoneMessage = L"需要重启Helmward";
constexpr uint32_t kConfirmMask = 0x50000000u;

void ShowDownloadOutcome(bool installed)
{
    uiRootPack* root = RootPack();
    // A failure is reported even without a root pack, since the toast does not need one. A
    // finished download without a root pack passes silently and requests no restart.
    if (!installed) {
        ShowShellToast(kSaveFailed);
        return;
    }
    if (root == nullptr) {
        return;
    }
    auto* confirm = new UI::ConfirmForm;
    confirm->SetTitle(kDownloadDoneTitle);
    confirm->SetMessage(kDownloadDoneMessage);
    // Only a verified build renamed over the executable gets here: the program ends through the main dialog's
    // normal shutdown and starts the new executable once it has ended.
    confirm->OnConfirm = [] {
        if (MainDialogControl* dialog = CurrentMainDialog()) {
            // Requested before Quit, so that the shutdown already finds the request, and only with
            // a dialog at hand, so that no request is left pending when nothing quits.
            RequestRestartAfterExit();
            dialog->Quit();
        }
    };
    // When the form is not taken, it is still owned here and must be deleted.
    if (root->ShowForm(confirm, kConfirmMask, false) == nullptr) {
        delete confirm;
        return;
    }
    root->Layout();
    root->repaint = true;
}

void ShowCheckAnswer(const UpdateCheckAnswer& answer)
{
    uiRootPack* root = RootPack();
    // A new version takes precedence over a toast; an answer with neither shows nothing.
    if (answer.newVersion) {
        UI::ShowVersionForm(root, answer.manifest, answer.installable);
    } else if (answer.toast != nullptr) {
        ShowShellToast(answer.toast);
    }
}

}  // namespace

bool ShowAgreementAtStart(uiRootPack& root, KeyValueTable* store)
{
    // A missing store counts like one without consent. The result is true only when the form was
    // really shown, not merely needed.
    const bool needed = store == nullptr || UI::AgreementNeeded(*store);
    return needed && UI::ShowAboutForm(&root, false) != nullptr;
}

void InstallDialogServices(AppCoreHooks& hooks)
{
    UI::MainMenuServices& menu = UI::MainMenuServicesInUse();
    menu.openPanelSettings = [](uiRootPack* root) { UI::ShowFunctionForm(root); };
    menu.openAbout = [](uiRootPack* root) { UI::ShowAboutForm(root, true); };
    UI::AboutForm::CheckVersionHook() = [](const std::string& version) { SubmitUpdateCheck(version, &ShowCheckAnswer); };
    UI::VersionForm::DownloadHook() = [](const nlohmann::json& manifest, uiRootPack*) {
        SubmitProgramDownload(manifest, &ShowDownloadOutcome);
    };
    // The agreement stands over the finished screen.
    auto build = std::move(hooks.panels.buildMainScreen);
    // Wraps the builder installed so far, so that one must be set beforehand; assigning the hook
    // later would drop the agreement, and installing twice would show it twice.
    hooks.panels.buildMainScreen = [build](uiRootPack& root, KeyValueTable* store) {
        if (build) {
            build(root, store);
        }
        ShowAgreementAtStart(root, store);
    };
}

}  // namespace Velkor
