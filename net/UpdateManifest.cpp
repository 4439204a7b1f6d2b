/*
 * Sorts the answer to an update check into one of four outcomes and picks this platform's build
 * out of a manifest. EvaluateUpdateManifest runs its tests in a fixed order and returns at the
 * first that settles the matter, so later fields matter only once earlier ones pass.
 * ReadPlatformBuild is asked last and sets only the installable flag: a new version without a
 * usable build is still reported. The accepted manifest travels on in the result, and the download
 * task reads its build from it with the same function. The functions share no changing state.
 */
#include "net/UpdateManifest.h"

#include <cstddef>

#include "base/JsonFields.h"

namespace PPU {

namespace {

using nlohmann::json;

constexpr const char* kProgramVersion = "1.0.0.0";
constexpr size_t kSha256HexDigits = 64;

#if defined(__x86_64__)
// The compiler's target decides, not the machine: a 32-bit x86 build running on a 64-bit system
// still looks for "linux-i386".
constexpr const char* kProcessor = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kProcessor = "aarch64";
#elif defined(__i386__)
constexpr const char* kProcessor = "i386";
#elif defined(__arm__)
constexpr const char* kProcessor = "arm";
#else
constexpr const char* kProcessor = "unknown";
#endif

char AsciiUpper(char c)
{
    // Only a to z change; other bytes, UTF-8 ones included, pass as they are whatever the locale.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Equal sizes are required first, which also keeps b[i] in range below.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}

// The space is listed in "wsp" (which the caller found to be an array).
bool SpaceListed(const json& spaces, const std::string& spaceName)
{
    for (const json& entry : spaces) {
        // Declared inside the loop so that each entry starts from an empty name and never inherits
        // the text of the one before.
        std::string name;
        Velkor::JsonReadString(entry, name);
        if (EqualIgnoringAsciiCase(name, spaceName)) {
            return true;
        }
    }
    return false;
}

// 64 hexadecimal digits, turned to lower case.
bool ReadSha256(const std::string& text, std::string& out)
{
    if (text.size() != kSha256HexDigits) {
        return false;
    }
    // Works on a copy, so out stays untouched when a later character is refused.
    std::string digits = text;
    for (char& c : digits) {
        if (c >= 'A' && c <= 'F') {
            // 'C' becomes 'c'. Lower case matters because the download compares this text byte for
            // byte with a digest written in lower case.
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    out = std::move(digits);
    return true;
}

}  // namespace

const char* UpdateCheckToast(UpdateCheckOutcome outcome)
{
    switch (outcome) {
    case UpdateCheckOutcome::NetworkDown: return kUpdateNetworkDownText;
    case UpdateCheckOutcome::UpToDate: return kUpdateUpToDateText;
    case UpdateCheckOutcome::Unreadable: return kUpdateUnreadableText;
    case UpdateCheckOutcome::NewVersion: return nullptr;
    }
    return nullptr;
}

UpdateCheckResult EvaluateUpdateManifest(const std::string& body, int32_t status, const std::string& runningVersion,
                                         const std::string& spaceName)
{
    UpdateCheckResult result;
    // Returns a copy of the shared result, so fields filled in before the call go out with the
    // outcome.
    auto outcome = [&result](UpdateCheckOutcome value) {
        result.outcome = value;
        return result;
    };
    if (body.empty()) {
        return outcome(status == -1 ? UpdateCheckOutcome::NetworkDown : UpdateCheckOutcome::UpToDate);
    }
    if (status != 200) {
        return outcome(UpdateCheckOutcome::UpToDate);
    }
    // With false as the third argument a syntax error throws nothing; it yields a discarded value,
    // tested next.
    json root = json::parse(body, nullptr, false);
    if (root.is_discarded()) {
        return outcome(UpdateCheckOutcome::Unreadable);
    }
    // Must precede the object test, which would turn a null root into "unreadable".
    if (root.is_null()) {
        return outcome(UpdateCheckOutcome::UpToDate);
    }
    if (!root.is_object()) {
        return outcome(UpdateCheckOutcome::Unreadable);
    }
    // Tested before version and note, so a space that is not offered the update never sees an
    // error about them. An empty array lists nobody and ends here too.
    if (const json* spaces = Velkor::JsonFindMember(root, "wsp")) {
        if (!spaces->is_array() || !SpaceListed(*spaces, spaceName)) {
            return outcome(UpdateCheckOutcome::UpToDate);
        }
    }
    std::string version;
    if (!Velkor::JsonGetString(root, "version", version)) {
        return outcome(UpdateCheckOutcome::Unreadable);
    }
    if (version == runningVersion) {
        return outcome(UpdateCheckOutcome::UpToDate);
    }
    const json* note = Velkor::JsonFindMember(root, "note");
    if (note == nullptr || !note->is_string()) {
        return outcome(UpdateCheckOutcome::Unreadable);
    }
    PlatformBuild build;
    // Has to run before root is moved away on the next line. Only the yes or no is kept; the build
    // itself is dropped.
    result.installable = ReadPlatformBuild(root, ThisPlatformName(), build);
    result.manifest = std::move(root);
    return outcome(UpdateCheckOutcome::NewVersion);
}

bool ReadPlatformBuild(const json& manifest, std::string_view platform, PlatformBuild& build)
{
    const json* builds = Velkor::JsonFindObject(manifest, "builds");
    if (builds == nullptr) {
        return false;
    }
    const json* entry = Velkor::JsonFindObject(*builds, platform);
    if (entry == nullptr) {
        return false;
    }
    PlatformBuild found;
    if (!Velkor::JsonGetString(*entry, "host", found.host) || !Velkor::JsonGetString(*entry, "path", found.path) ||
        found.host.empty() || found.path.empty()) {
        return false;
    }
    // A missing hash leaves sha256 empty, but one that is present and malformed, say 63 digits
    // long, fails the whole entry instead of counting as missing.
    if (const json* hash = Velkor::JsonFindMember(*entry, "sha256")) {
        std::string text;
        if (!Velkor::JsonReadString(*hash, text) || !ReadSha256(text, found.sha256)) {
            return false;
        }
    }
    build = std::move(found);
    return true;
}

std::string ThisPlatformName()
{
    return std::string("linux-") + kProcessor;
}

std::string GetProgramVersion()
{
    return kProgramVersion;
}

}  // namespace PPU
