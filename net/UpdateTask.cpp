/*
 * Runs the update check and the update download, each as blocking work in Run followed by a report
 * in OnComplete. In the download, OnHeaders vets the answer and opens a temporary file, OnBody
 * feeds the file and a running digest, and Finish checks both before Run closes the file.
 * OnComplete then renames it into place. The first reason stored in failure_ stands for the rest
 * of Run and makes later callbacks do nothing. A non-empty tempPath_ means a file on disk that
 * this task still has to install or delete.
 */
#include "net/UpdateTask.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include "base/FileSystem.h"
#include "net/OnlineEndpoints.h"
#include "platform/Process.h"

namespace PPU {

namespace {

// The program's own download: up to kMaxDownloadBytes over a ship's link.
constexpr uint32_t kProgramDownloadDeadlineSeconds = 1800;
constexpr mode_t kExecutableMode = 0755;

// Finalises the context, so it can serve only once per download. A failure gives an empty text,
// which no 64-digit hash equals.
std::string HexDigest(EVP_MD_CTX* digest)
{
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (digest == nullptr || EVP_DigestFinal_ex(digest, bytes, &length) != 1) {
        return {};
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2u);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3A gives "3", then "a".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// One write may take only part of the data: if 600 of 1000 bytes go out, the loop continues with
// the other 400. A call interrupted by a signal is repeated.
bool WriteAll(int file, const char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t wrote = ::write(file, bytes, length);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += wrote;
        length -= static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

UpdateTask::UpdateTask(std::string version) : version_(std::move(version))
{
    http_.timeout = Velkor::kInactivityTimeoutSeconds;
    http_.deadline = Velkor::kSmallAnswerDeadlineSeconds;
    http_.bodyLimit = kUpdateManifestLimit;
}

UpdateTask::~UpdateTask() = default;

void UpdateTask::Cancel()
{
    http_.abortFlag.store(1);
}

bool UpdateTask::IsCancelled() const
{
    // In this class only Cancel raises the abort flag, so it doubles as the cancelled mark.
    return http_.abortFlag.load() != 0;
}

void UpdateTask::Run()
{
    const Velkor::Endpoint web = Velkor::OnlineEndpoints::Instance().WebHost();
    http_.method = Velkor::HttpMethod::Get;
    http_.tls = 0;
    http_.host = web.host;
    http_.port = web.port;
    http_.path = kUpdateManifestPath;
    http_.requestHeaders = {{"Host", web.host}};
    http_.OnBody = [this](Velkor::HttpCli& client, const char* bytes, uint32_t length) {
        Velkor::AppendBodyPiece(body_, bytes, length, client.bodyLimit);
    };
    http_.Perform();
    // Drops the callback that holds this task once the request is over.
    http_.OnBody = nullptr;
}

// Reads what Run left behind, so it is meaningful only after Run has returned.
UpdateCheckResult UpdateTask::Decide(const std::string& space) const
{
    if (http_.done == 0) {
        // A manifest cut short is no manifest: it must not offer a version.
        UpdateCheckResult failed;
        failed.outcome = http_.failure == Velkor::HttpFailure::TooLarge ? UpdateCheckOutcome::Unreadable
                                                                        : UpdateCheckOutcome::NetworkDown;
        return failed;
    }
    return EvaluateUpdateManifest(body_, http_.status, version_, space);
}

void UpdateTask::OnComplete()
{
    // The space name is asked for here, not in Run, so the decision uses the one current on the UI
    // thread.
    const UpdateCheckResult result = Decide(spaceName ? spaceName() : std::string());
    if (onResult) {
        onResult(result);
    }
}

DownLoadTask::DownLoadTask(nlohmann::json manifest) : manifest_(std::move(manifest))
{
    http_.timeout = Velkor::kInactivityTimeoutSeconds;
    // A file of the full 512 MiB has to average about 298 KB/s to arrive within these 1800
    // seconds.
    http_.deadline = kProgramDownloadDeadlineSeconds;
    http_.bodyLimit = static_cast<uint64_t>(kMaxDownloadBytes);
}

DownLoadTask::~DownLoadTask()
{
    // Covers a task deleted without OnComplete, whose finished file still lies beside the
    // executable. After an install tempPath_ is empty and nothing is removed.
    RemoveFile();
    if (digest_ != nullptr) {
        EVP_MD_CTX_free(digest_);
    }
}

void DownLoadTask::Cancel()
{
    // Kept apart from the abort flag because Reject raises that one too; otherwise a rejected
    // download would pass for a cancelled one.
    cancelled_.store(true);
    http_.abortFlag.store(1);
}

bool DownLoadTask::IsCancelled() const
{
    return cancelled_.load();
}

void DownLoadTask::Run()
{
    // Resolved before the build is looked up, so that even a NoBuild result names the executable.
    if (executablePath.empty()) {
        executablePath = Velkor::RunningExecutablePath();
    }
    PlatformBuild build;
    if (!ReadPlatformBuild(manifest_, ThisPlatformName(), build)) {
        failure_ = DownloadFailure::NoBuild;
        return;
    }
    if (executablePath.empty()) {
        failure_ = DownloadFailure::InstallFailed;
        return;
    }
    expectedSha256_ = build.sha256;
    http_.method = Velkor::HttpMethod::Get;
    http_.tls = 0;
    http_.host = build.host;
    http_.port = Velkor::OnlineEndpoints::Instance().DownloadPort();
    http_.path = build.path;
    http_.requestHeaders = {{"Host", build.host}};
    http_.OnHeaders = [this](Velkor::HttpCli&) { OnHeaders(); };
    http_.OnBody = [this](Velkor::HttpCli&, const char* bytes, uint32_t length) { OnBody(bytes, length); };
    http_.Perform();
    http_.OnHeaders = nullptr;
    http_.OnBody = nullptr;
    // A rejection also aborts the request, so an existing reason is kept here; a 404 stays
    // BadStatus instead of becoming RequestFailed.
    if (failure_ == DownloadFailure::None) {
        if (http_.done != 0) {
            failure_ = Finish();
        } else {
            failure_ = http_.failure == Velkor::HttpFailure::TooLarge ? DownloadFailure::TooLarge
                                                                      : DownloadFailure::RequestFailed;
        }
    }
    // Closing can itself turn None into WriteFailed, so it comes before the test that deletes the
    // file.
    CloseFile();
    if (failure_ != DownloadFailure::None) {
        RemoveFile();
    }
}

void DownLoadTask::OnHeaders()
{
    // The transfer stops only at its next check, so callbacks may still arrive after a rejection.
    if (failure_ != DownloadFailure::None) {
        return;
    }
    if (file_ >= 0) {
        // A second head in one answer: nothing this download expects.
        Reject(DownloadFailure::BadStatus);
        return;
    }
    if (http_.status != 200) {
        Reject(DownloadFailure::BadStatus);
        return;
    }
    if (http_.contentLength < 0) {
        Reject(DownloadFailure::NoLength);
        return;
    }
    if (static_cast<int64_t>(http_.contentLength) > kMaxDownloadBytes) {
        Reject(DownloadFailure::TooLarge);
        return;
    }
    // A new file beside the executable, so the rename stays within one file system.
    const size_t slash = executablePath.find_last_of('/');
    // For "/opt/app/run" the folder is "/opt/app/" and the pattern
    // "/opt/app/.run.download-XXXXXX"; without a slash the file lands in the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : executablePath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
    std::string pattern = folder + "." + name + ".download-XXXXXX";
    // mkostemp overwrites the six X in place, so it needs a writable buffer with a closing zero.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // Made anew under a name of its own, never through a link at that name.
    file_ = ::mkostemp(path.data(), O_CLOEXEC | O_NOFOLLOW);
    if (file_ < 0) {
        Reject(DownloadFailure::WriteFailed);
        return;
    }
    // Set only once the file exists, so RemoveFile unlinks nothing this task did not create.
    tempPath_ = path.data();
    digest_ = EVP_MD_CTX_new();
    if (digest_ == nullptr || EVP_DigestInit_ex(digest_, EVP_sha256(), nullptr) != 1) {
        Reject(DownloadFailure::WriteFailed);
    }
}

void DownLoadTask::OnBody(const char* bytes, uint32_t length)
{
    if (failure_ != DownloadFailure::None || file_ < 0 || bytes == nullptr) {
        return;
    }
    // File and digest take the same bytes in the same order, so the hash needs no second reading
    // of the file.
    if (!WriteAll(file_, bytes, length) || EVP_DigestUpdate(digest_, bytes, length) != 1) {
        Reject(DownloadFailure::WriteFailed);
        return;
    }
    written_ += static_cast<int64_t>(length);
}

void DownLoadTask::Reject(DownloadFailure failure)
{
    if (failure_ == DownloadFailure::None) {
        failure_ = failure;
    }
    // Ends the transfer at its next check; Cancel alone marks the task cancelled.
    http_.abortFlag.store(1);
}

DownloadFailure DownLoadTask::Finish()
{
    // A Content-Length of 0 passes OnHeaders and would match written_, hence the separate test for
    // an empty body.
    if (file_ < 0 || written_ == 0 || written_ != static_cast<int64_t>(http_.contentLength)) {
        return DownloadFailure::LengthMismatch;
    }
    if (!expectedSha256_.empty() && HexDigest(digest_) != expectedSha256_) {
        return DownloadFailure::HashMismatch;
    }
    // mkostemp creates the file with mode 0600. Mode and data are settled while the descriptor is
    // open, before the executable's name can point at this file.
    if (::fchmod(file_, kExecutableMode) != 0 || ::fsync(file_) != 0) {
        return DownloadFailure::WriteFailed;
    }
    return DownloadFailure::None;
}

void DownLoadTask::CloseFile()
{
    if (file_ >= 0) {
        // close can report a late write error, but must not replace an earlier reason. The
        // descriptor is given up either way.
        if (::close(file_) != 0 && failure_ == DownloadFailure::None) {
            failure_ = DownloadFailure::WriteFailed;
        }
        file_ = -1;
    }
}

// Resets both fields, so repeated calls from Run, OnComplete and the destructor do nothing more.
void DownLoadTask::RemoveFile()
{
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

void DownLoadTask::OnComplete()
{
    DownloadResult result;
    result.executablePath = executablePath;
    result.failure = failure_;
    if (result.failure == DownloadFailure::None) {
        // Renamed over the executable with the folder synced, so the new name survives a power cut.
        if (tempPath_.empty() || !Velkor::PublishFile(tempPath_, executablePath, Velkor::PublishMode::Replace)) {
            result.failure = DownloadFailure::InstallFailed;
        } else {
            // The file now bears the executable's name; forgetting the old one leaves RemoveFile
            // below nothing to unlink.
            tempPath_.clear();
        }
    }
    RemoveFile();
    result.installed = result.failure == DownloadFailure::None;
    if (onResult) {
        onResult(result);
    }
}

const char* DownloadFailureToast(DownloadFailure failure)
{
    return failure == DownloadFailure::None ? nullptr : kDownloadSaveFailedText;
}

}  // namespace PPU
