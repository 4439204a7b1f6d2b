/*
 * Builds the update check and the program download as tasks and turns their results into the short
 * answers that the forms read. Both tasks go through one submit step, which picks the replacement
 * submitter when one is set and the task manager otherwise. AnswerUpdateCheck and
 * AnswerProgramDownload call the same onResult handler that the submit functions install, so a
 * made-up result takes the path of a real one from there on.
 */
#include "panels/settings/DialogTasks.h"

#include <utility>

#include "net/SpaceManager.h"
#include "net/TaskManager.h"
#include "net/UpdateManifest.h"
#include "net/UpdateTask.h"

namespace Velkor {

namespace {

void SubmitDialogTask(std::unique_ptr<AsyncTask> task)
{
    // An empty std::function tests false, so the task manager is used until a submitter is
    // assigned.
    if (const auto& submit = DialogTaskSubmitter()) {
        submit(std::shared_ptr<AsyncTask>(std::move(task)));
    } else {
        TaskManager::Instance().Submit(std::move(task));
    }
}

UpdateCheckAnswer AnswerOf(const PPU::UpdateCheckResult& result)
{
    UpdateCheckAnswer answer;
    answer.newVersion = result.outcome == PPU::UpdateCheckOutcome::NewVersion;
    answer.manifest = result.manifest;
    answer.installable = result.installable;
    answer.toast = PPU::UpdateCheckToast(result.outcome);
    return answer;
}

}  // namespace

std::function<void(std::shared_ptr<AsyncTask>)>& DialogTaskSubmitter()
{
    // The reference returned is to this one object, so a submitter assigned through it serves all
    // later submissions until it is replaced or emptied.
    static std::function<void(std::shared_ptr<AsyncTask>)> submitter;
    return submitter;
}

void SubmitUpdateCheck(const std::string& version, std::function<void(const UpdateCheckAnswer&)> onAnswer)
{
    auto task = std::make_unique<PPU::UpdateTask>(version);
    task->spaceName = [] { return SpaceManager::Instance().SpaceName(); };
    task->onResult = [onAnswer = std::move(onAnswer)](const PPU::UpdateCheckResult& result) {
        if (onAnswer) {
            onAnswer(AnswerOf(result));
        }
    };
    SubmitDialogTask(std::move(task));
}

bool AnswerUpdateCheck(AsyncTask& task, const nlohmann::json& manifest, bool installable)
{
    auto* check = dynamic_cast<PPU::UpdateTask*>(&task);
    // A task without a handler gives false as well, so true means that the handler was called.
    if (check == nullptr || !check->onResult) {
        return false;
    }
    PPU::UpdateCheckResult result;
    result.outcome = PPU::UpdateCheckOutcome::NewVersion;
    result.manifest = manifest;
    result.installable = installable;
    check->onResult(result);
    return true;
}

void SubmitProgramDownload(const nlohmann::json& manifest, std::function<void(bool installed)> onDone)
{
    auto task = std::make_unique<PPU::DownLoadTask>(manifest);
    task->onResult = [onDone = std::move(onDone)](const PPU::DownloadResult& result) {
        if (onDone) {
            onDone(result.installed);
        }
    };
    SubmitDialogTask(std::move(task));
}

bool IsProgramDownload(const AsyncTask& task)
{
    return dynamic_cast<const PPU::DownLoadTask*>(&task) != nullptr;
}

bool AnswerProgramDownload(AsyncTask& task, bool installed)
{
    auto* download = dynamic_cast<PPU::DownLoadTask*>(&task);
    if (download == nullptr || !download->onResult) {
        return false;
    }
    PPU::DownloadResult result;
    result.installed = installed;
    // The handler from SubmitProgramDownload passes on installed alone, so the failure kind set
    // here does not reach onDone.
    result.failure = installed ? PPU::DownloadFailure::None : PPU::DownloadFailure::HashMismatch;
    download->onResult(result);
    return true;
}

bool IsUpdateCheck(const AsyncTask& task)
{
    return dynamic_cast<const PPU::UpdateTask*>(&task) != nullptr;
}

}  // namespace Velkor
