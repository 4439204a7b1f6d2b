// The update manifest ("/download/vurevadi64.json" on the web host) and what the update check decides from it.
//
// The manifest is a JSON object: "wsp" (optional array of cloud space names offered the update), "version" (text,
// compared byte for byte with the running version), "note" (the release note for the version form), and "host" and
// "path" of a build for another platform. A build this program can install is named in "builds", an object keyed
// by platform name (ThisPlatformName, for example "linux-x86_64"), each entry an object with the texts "host" and
// "path" and, optionally, "sha256": the file's SHA-256 as 64 hexadecimal digits. Other keys are ignored.
//
// The check's decision (EvaluateUpdateManifest), in order:
// 1. an empty body: "network down" when no answer arrived (status -1), else "up to date";
// 2. a status other than 200: "up to date";
// 3. a body that is not JSON: "unreadable"; a null root: "up to date"; a root that is not an object: "unreadable";
// 4. with "wsp": null or not an array gives "up to date"; otherwise an entry (a non-text entry counts as "") must
//    equal the space name with ASCII letters compared without case, else "up to date";
// 5. "version" not a text: "unreadable"; equal to the running version: "up to date"; any other text, older ones
//    included, is a new version;
// 6. "note" not a text: "unreadable"; else the version form is shown with the whole manifest, with its install
//    action only when the manifest names a build for this platform (installable).
//
// Thread safety: plain functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace PPU {

inline constexpr int32_t kUpdateTaskType = 101;
inline constexpr const char* kUpdateManifestPath = "/download/vurevadi64.json";

// The texts the user sees.
inline constexpr const char* kUpdateNetworkDownText = "网络断开，无法获取版本信息";
inline constexpr const char* kUpdateUpToDateText = "已经是最新版本";
inline constexpr const char* kUpdateUnreadableText = "未能读取正确的版本信息";
inline constexpr const char* kDownloadStartedText = "开始下载,请稍候";
inline constexpr const char* kDownloadSaveFailedText = "保存失败";
inline constexpr const char* kDownloadDoneTitle = "下载完毕";
inline constexpr const char* kDownloadDoneMessage = "需要重启Helmward";

enum class UpdateCheckOutcome : int32_t {
    NetworkDown = 0,  // toast kUpdateNetworkDownText
    UpToDate = 1,     // toast kUpdateUpToDateText
    Unreadable = 2,   // toast kUpdateUnreadableText
    NewVersion = 3,   // the version form with the manifest
};

struct UpdateCheckResult {
    UpdateCheckOutcome outcome = UpdateCheckOutcome::UpToDate;
    // The whole manifest, for the version form (NewVersion only; null otherwise).
    nlohmann::json manifest;
    // The manifest names a build for this platform: the version form offers its install action.
    bool installable = false;
};

// The toast of an outcome; null for NewVersion, which shows the version form.
const char* UpdateCheckToast(UpdateCheckOutcome outcome);

UpdateCheckResult EvaluateUpdateManifest(const std::string& body, int32_t status, const std::string& runningVersion,
                                         const std::string& spaceName);

// A build of the program named by a manifest.
struct PlatformBuild {
    std::string host;
    std::string path;
    std::string sha256;  // 64 lower-case hexadecimal digits; empty when the manifest gives none
};

// The manifest's build for the platform: an object entry of "builds" with the texts "host" and "path" (neither
// empty) and, when present, a "sha256" text of 64 hexadecimal digits. False otherwise (build unchanged).
bool ReadPlatformBuild(const nlohmann::json& manifest, std::string_view platform, PlatformBuild& build);

// This program's platform name in the manifest: "linux-" and the processor ("x86_64", "aarch64", ...).
std::string ThisPlatformName();

// The running program's version, "major.minor.build.revision", fixed when the program is built.
std::string GetProgramVersion();

}  // namespace PPU
