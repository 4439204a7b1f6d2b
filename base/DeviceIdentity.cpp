#include "base/DeviceIdentity.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/Text.h"

namespace Velkor {

namespace {

constexpr std::string_view kLabel = "Helmward device id";
constexpr size_t kIdBytes = 8;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string ReadIdentityFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    // A machine identity is a short line; anything longer than a few hundred bytes is not one.
    std::string text;
    text.resize(256);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    Trim(text);
    return text;
}

}  // namespace

bool IsDeviceIdText(std::string_view text)
{
    if (text.size() != 16) {
        return false;
    }
    for (char c : text) {
        if (!IsHexDigit(c)) {
            return false;
        }
    }
    return true;
}

std::string DeviceIdFromMachineText(std::string_view machineText)
{
    if (machineText.empty()) {
        return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    if (HMAC(EVP_sha256(), machineText.data(), static_cast<int>(machineText.size()),
             reinterpret_cast<const unsigned char*>(kLabel.data()), kLabel.size(), digest.data(),
             &digestLength) == nullptr ||
        digestLength < kIdBytes) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (size_t i = 0; i < kIdBytes; ++i) {
        id.push_back(kDigits[digest[i] >> 4]);
        id.push_back(kDigits[digest[i] & 0x0F]);
    }
    return id;
}

std::string DeriveDeviceId(const std::vector<std::string>& identityFiles)
{
    static const std::vector<std::string> kDefaultFiles = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    for (const std::string& path : identityFiles.empty() ? kDefaultFiles : identityFiles) {
        const std::string text = ReadIdentityFile(path);
        if (!text.empty()) {
            return DeviceIdFromMachineText(text);
        }
    }
    std::array<char, 256> host{};
    std::string text = "host:";
    if (::gethostname(host.data(), host.size() - 1) == 0) {
        text += host.data();
    }
    return DeviceIdFromMachineText(text);
}

}  // namespace Velkor
