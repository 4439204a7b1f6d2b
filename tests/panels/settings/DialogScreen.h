// The settings screen of SettingsScreen.h with an information shelf (view 111) whose blocks are small stand-ins of
// the panel's kind, the dialogs' services installed, the tide download and the dialogs' tasks collected instead of run,
// and a main dialog that notes a quit.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppCoreHooks.h"
#include "app/MainDialogControl.h"
#include "app/ShellState.h"
#include "panels/main/MainViewIds.h"
#include "panels/settings/AboutForm.h"
#include "panels/settings/DialogServices.h"
#include "panels/settings/DialogTasks.h"
#include "panels/settings/PanelForm.h"
#include "panels/settings/VersionForm.h"
#include "tests/panels/settings/SettingsScreen.h"

namespace Velkor::SettingsTesting {

// A block of a panel's kind, 10 mm high.
class KindBlock : public uiBlock {
public:
    explicit KindBlock(int kind) : kind_(kind) {}
    int BlockId() const override { return kind_; }
    float Width() const override { return 300.0f; }
    float Height() const override { return 50.0f; }

private:
    int kind_;
};

class QuitNoter : public MainDialogControl {
public:
    void SetWindowed(bool) override {}
    void Minimize() override {}
    void Quit() override { ++quits; }
    int quits = 0;
};

class DialogScreen : public SettingsScreen {
public:
    DialogScreen()
    {
        AppCoreHooks hooks;
        hooks.settings.push_back(&consumers);
        for (int kind = 0; kind < PanelHooks::kInfoBlockSlots; ++kind) {
            if (kind != 5) {
                hooks.panels.infoBlockMakers[kind] = [kind]() -> uiBlock* { return new KindBlock(kind); };
            }
        }
        InstallDialogServices(hooks);
        SetAppCoreHooks(std::move(hooks));
        UI::FunctionForm::TideFetch() = [this] { ++tideFetches; };
        DialogTaskSubmitter() = [this](std::shared_ptr<AsyncTask> task) { tasks.push_back(std::move(task)); };
        SetCurrentMainDialog(&dialog);
        SetRootPack(&host->root);
        info = new UI::TransShelf;
        info->id = MainViewId::kInformationShelf;
        info->SetX(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
        info->SetWidth(uiDimension::Fixed(uiLength::Mm(60)));
        info->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        info->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
        host->root.AddToRoot(info);
        host->root.Layout();
    }

    ~DialogScreen()
    {
        while (host->root.CloseTopForm()) {
        }
        tasks.clear();
        UI::FunctionForm::TideFetch() = nullptr;
        UI::AboutForm::CheckVersionHook() = nullptr;
        UI::VersionForm::DownloadHook() = nullptr;
        DialogTaskSubmitter() = nullptr;
        SetCurrentMainDialog(nullptr);
        SetRootPack(nullptr);
    }

    std::vector<int> InfoKinds()
    {
        std::vector<int> kinds;
        for (const uiBlock* shelfBlock : info->Model().blocks) {
            kinds.push_back(shelfBlock->BlockId());
        }
        return kinds;
    }

    template <typename Form>
    Form* TopForm(uiViewId formId)
    {
        return dynamic_cast<Form*>(host->root.FindView(formId));
    }

    // Lays the root out and runs a timer step so lists place their items.
    void Settle()
    {
        host->root.Layout();
        Wait(20);
        host->root.Layout();
    }

    QuitNoter dialog;
    UI::TransShelf* info = nullptr;
    int tideFetches = 0;
    std::vector<std::shared_ptr<AsyncTask>> tasks;
};

}  // namespace Velkor::SettingsTesting
