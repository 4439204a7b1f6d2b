// The update check and the update download, both tasks of type 101 (net/AsyncTask.h).
//
// UpdateTask: GET "/download/vurevadi64.json" on the web host (OnlineEndpoints::WebHost, plain HTTP; at most
// kUpdateManifestLimit bytes, deadline kSmallAnswerDeadlineSeconds), decided on the UI thread and handed to
// onResult, which shows the toast or the version form (with its install action only when the manifest names a build
// for this platform). Only a complete answer is evaluated (EvaluateUpdateManifest, net/UpdateManifest.h): a request
// that failed, cut short or timed out included, is "network down", and an answer larger than the limit
// "unreadable".
//
// DownLoadTask: fetches this platform's build named by the manifest (its "builds" entry; plain HTTP on the
// download port, OnlineEndpoints::DownloadPort) and installs it over the executable:
// - on the worker, the answer is accepted only with status 200 and a Content-Length of at most kMaxDownloadBytes;
//   its body is written to a new temporary file beside the executable. An answer that grows past the limit fails
//   as too large; the whole download has 30 minutes. The download counts only when the whole answer arrived, the bytes
//   written match the Content-Length (and are not none), the file's SHA-256 matches the manifest's when it gives
//   one, and the file was flushed to disk; the file then gets mode 0755;
// - on the UI thread (OnComplete) the finished file is renamed over the executable in one step. A running program
//   keeps its own file open, so the rename never disturbs it, and the executable is never a partial file: a short,
//   failed, cancelled or mismatching download deletes its temporary file and leaves the executable as it was.
// onResult then reports the outcome: installed (the confirmation "下载完毕" / "需要重启Helmward", whose OK sets the
// application's restart flag and ends the program, which starts the new executable on exit) or the reason it was
// not ("保存失败").
//
// Both tasks honour Cancel through their request's abort flag, so the task manager's shutdown while a download
// stalls or trickles is bounded; a cancelled task is deleted without OnComplete and installs nothing.
//
// Thread safety: Run on a task worker, OnComplete on the UI thread (the task manager's Poll); Cancel and
// IsCancelled from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/types.h>

#include "net/AsyncTask.h"
#include "net/RawHttp.h"
#include "net/UpdateManifest.h"

namespace PPU {

class UpdateTask : public Velkor::AsyncTask {
public:
    explicit UpdateTask(std::string version);
    ~UpdateTask() override;

    int32_t TypeId() const override { return kUpdateTaskType; }
    void Cancel() override;
    bool IsCancelled() const override;
    void Run() override;
    // Decides (see the file comment) with the current space name and calls onResult.
    void OnComplete() override;
    // The decision on what the request left.
    UpdateCheckResult Decide(const std::string& spaceName) const;

    // The request's client: tests point it at their own connection pool.
    Velkor::RawHttp& Http() { return http_; }

    // The current cloud space name, asked on the UI thread; empty when not set.
    std::function<std::string()> spaceName;
    // Receives the decision on the UI thread.
    std::function<void(const UpdateCheckResult& result)> onResult;

private:
    Velkor::RawHttp http_;
    std::string body_;
    std::string version_;
};

// The largest update manifest taken: the document is a few kilobytes.
inline constexpr uint64_t kUpdateManifestLimit = uint64_t{1} << 20;

// The largest download accepted: far more than the program's size, far less than fills a disk by mistake.
inline constexpr int64_t kMaxDownloadBytes = int64_t{512} * 1024 * 1024;

// Why a download installed nothing.
enum class DownloadFailure : int32_t {
    None = 0,            // installed
    NoBuild = 1,         // the manifest names no build for this platform
    RequestFailed = 2,   // no complete answer: refused, cut short, timed out
    BadStatus = 3,       // a status other than 200
    NoLength = 4,        // no Content-Length
    LengthMismatch = 5,  // the body's length is not the Content-Length, or it is empty
    HashMismatch = 6,    // the body's SHA-256 is not the manifest's
    WriteFailed = 7,     // the temporary file could not be made, written or flushed
    InstallFailed = 8,   // the rename over the executable failed (or there is no executable path)
    TooLarge = 9,        // the Content-Length announces more than kMaxDownloadBytes, or the body grows past it
};

struct DownloadResult {
    bool installed = false;
    DownloadFailure failure = DownloadFailure::None;
    std::string executablePath;  // where the new executable went (or was meant to go)
};

class DownLoadTask : public Velkor::AsyncTask {
public:
    // The manifest as the version form received it.
    explicit DownLoadTask(nlohmann::json manifest);
    // Deletes a temporary file that was not installed.
    ~DownLoadTask() override;

    int32_t TypeId() const override { return kUpdateTaskType; }
    void Cancel() override;
    bool IsCancelled() const override;
    void Run() override;
    // Installs a finished download and calls onResult.
    void OnComplete() override;

    Velkor::RawHttp& Http() { return http_; }

    // The executable to replace; the running program's own file unless set.
    std::string executablePath;
    // Receives the outcome on the UI thread.
    std::function<void(const DownloadResult& result)> onResult;

private:
    void OnHeaders();
    void OnBody(const char* bytes, uint32_t length);
    // Rejects the download: the reason is kept and the transfer stopped.
    void Reject(DownloadFailure failure);
    // Checks the finished transfer and flushes the file; the failure, or None when the file is ready.
    DownloadFailure Finish();
    void CloseFile();
    void RemoveFile();

    Velkor::RawHttp http_;
    nlohmann::json manifest_;
    std::atomic<bool> cancelled_{false};
    // Worker state, read by OnComplete after Run returned.
    DownloadFailure failure_ = DownloadFailure::None;
    std::string tempPath_;
    int file_ = -1;
    int64_t written_ = 0;
    std::string expectedSha256_;
    EVP_MD_CTX* digest_ = nullptr;
};

// The toast of a failed download, kDownloadSaveFailedText for every failure; null for None.
const char* DownloadFailureToast(DownloadFailure failure);

}  // namespace PPU
