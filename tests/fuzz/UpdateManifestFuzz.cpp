// Feeds arbitrary bytes to the update check's decision as the manifest the web host answered, with the status and
// the space name taken from the input, and reads this platform's build from it. Checks that only a new version
// carries the manifest and a form, that every other outcome has its toast, and that a build read has a host, a
// path and a hash of 64 lower-case digits or none.
//
// Input: one byte of options (bit 0: status 404 instead of 200; bit 1: no answer, status -1), one byte giving the
// length of the space name that follows, the space name, then the manifest's bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "net/UpdateManifest.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint8_t options = data[0];
    const size_t spaceLength = data[1] <= size - 2 ? data[1] : size - 2;
    const std::string space(reinterpret_cast<const char*>(data + 2), spaceLength);
    const std::string body(reinterpret_cast<const char*>(data + 2 + spaceLength), size - 2 - spaceLength);
    const int32_t status = (options & 2) != 0 ? -1 : ((options & 1) != 0 ? 404 : 200);

    const PPU::UpdateCheckResult result = PPU::EvaluateUpdateManifest(body, status, "1.0.0.0", space);
    if (result.outcome == PPU::UpdateCheckOutcome::NewVersion) {
        Check(status == 200);
        Check(result.manifest.is_object());
        Check(PPU::UpdateCheckToast(result.outcome) == nullptr);
        PPU::PlatformBuild build;
        Check(PPU::ReadPlatformBuild(result.manifest, PPU::ThisPlatformName(), build) == result.installable);
        if (result.installable) {
            Check(!build.host.empty() && !build.path.empty());
            Check(build.sha256.empty() || build.sha256.size() == 64);
            for (char c : build.sha256) {
                Check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
            }
        }
    } else {
        Check(result.manifest.is_null());
        Check(!result.installable);
        Check(PPU::UpdateCheckToast(result.outcome) != nullptr);
    }
    if (result.outcome == PPU::UpdateCheckOutcome::NetworkDown) {
        Check(body.empty() && status == -1);
    }
    return 0;
}
