// The network tasks the about and version forms start: the update check and the download of a new build. They live
// in a file of their own because the network headers bring OpenSSL's global type named UI, which clashes with the
// panels' namespace of the same name; callers see only the outcome.
//
// UI thread only; the tasks' results arrive on the UI thread through the task manager's poll.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace Velkor {

class AsyncTask;

// What the update check decided: a toast text, or a new version with its manifest (installable when it names a
// build for this platform).
struct UpdateCheckAnswer {
    bool newVersion = false;
    nlohmann::json manifest;
    bool installable = false;
    // UTF-8; null for a new version.
    const char* toast = nullptr;
};

// Where the dialogs' tasks go: the program's task manager unless set (tests collect the tasks, which then run nowhere;
// the shared pointer deletes them with their complete type).
std::function<void(std::shared_ptr<AsyncTask> task)>& DialogTaskSubmitter();

// Submits one update check for the version; the answer goes to onAnswer.
void SubmitUpdateCheck(const std::string& version, std::function<void(const UpdateCheckAnswer& answer)> onAnswer);
// Calls the update check's result handler as its completion does (for tests of the forms' reaction); false for a
// task that is not an update check.
bool AnswerUpdateCheck(AsyncTask& task, const nlohmann::json& manifest, bool installable);

// Submits the download of the manifest's build; onDone gets whether it was installed.
void SubmitProgramDownload(const nlohmann::json& manifest, std::function<void(bool installed)> onDone);
// The task is a download of a build.
bool IsProgramDownload(const AsyncTask& task);
// Calls the download's result handler as its completion does, installed or not (for tests of the outcome shown);
// false for a task that is not a download.
bool AnswerProgramDownload(AsyncTask& task, bool installed);
// The task is an update check.
bool IsUpdateCheck(const AsyncTask& task);

}  // namespace Velkor
